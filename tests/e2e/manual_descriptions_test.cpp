// Every description that the user's manual (docs/*.md) shows is run through the real program, so that
// the manual cannot drift from it. A block opened with ```trx is a description; it must run without an
// error, or give the numbered error its info string names (```trx error=313). Blocks that follow it
// up to the next description say what the run must give:
//   ```listing             lines that must appear in the listing, in this order
//   ```console             lines that must appear on the standard output, in this order
//   ```dump NAME           lines that must appear in the file NAME of the run, in this order
// and a ```file NAME block before a description is written into the run's directory first. A
// description may carry options for the command line (args=-db,t) and a tolerance for the numbers of
// its result blocks (tol=0.01, relative; 1e-3 by default). Numbers are compared with that tolerance,
// every other word of a line exactly, so that a changed result shows while a changed last digit of a
// value that the manual rounds does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunResult;
using tirmex_test::RunTirmex;

namespace {

// The manual lives beside the examples at the top of the source tree.
std::filesystem::path ManualDirectory() { return std::filesystem::path(TIRMEX_EXAMPLES).parent_path() / "docs"; }

struct Expectation {
  std::string kind;  // "listing", "console" or "dump"
  std::string file;  // the dump file's name
  std::vector<std::string> lines;
  int line = 0;  // where the block starts in its chapter
};

struct ManualDescription {
  std::string chapter;
  int line = 0;
  std::string text;
  std::map<std::string, std::string> settings;  // error=, args=, tol=
  std::map<std::string, std::string> files;     // written into the run's directory first
  std::vector<Expectation> expectations;
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Reads the fenced blocks of one chapter; a result block without a description before it is a fault
// of the manual and is reported as such.
std::vector<ManualDescription> ReadChapter(const std::filesystem::path& path, std::vector<std::string>& faults) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<ManualDescription> found;
  std::map<std::string, std::string> pendingFiles;
  const std::string chapter = path.filename().string();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0) continue;
    const std::vector<std::string> info = Words(lines[i].substr(3));
    const int start = static_cast<int>(i) + 1;
    std::string body;
    std::vector<std::string> bodyLines;
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
      body += lines[i] + "\n";
      bodyLines.push_back(lines[i]);
    }
    if (info.empty()) continue;
    const std::string& kind = info[0];
    if (kind == "trx") {
      ManualDescription d{chapter, start, body, {}, pendingFiles, {}};
      for (std::size_t k = 1; k < info.size(); ++k) {
        const auto eq = info[k].find('=');
        if (eq != std::string::npos) d.settings[info[k].substr(0, eq)] = info[k].substr(eq + 1);
      }
      pendingFiles.clear();
      found.push_back(d);
    } else if (kind == "file") {
      if (info.size() < 2)
        faults.push_back(chapter + ":" + std::to_string(start) + ": a file block without a name");
      else
        pendingFiles[info[1]] = body;
    } else if (kind == "listing" || kind == "console" || kind == "dump") {
      if (found.empty() || !pendingFiles.empty()) {
        faults.push_back(chapter + ":" + std::to_string(start) + ": a " + kind + " block with no description before it");
        continue;
      }
      Expectation e{kind, info.size() > 1 ? info[1] : std::string(), {}, start};
      for (const std::string& l : bodyLines)
        if (!Words(l).empty()) e.lines.push_back(l);
      found.back().expectations.push_back(e);
    }
  }
  if (!pendingFiles.empty()) faults.push_back(chapter + ": a file block with no description after it");
  return found;
}

bool ParseNumber(std::string word, double& value) {
  // The listing writes some exponents with D (1.002D+00).
  for (char& c : word)
    if (c == 'D') c = 'E';
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size() && (std::isdigit(static_cast<unsigned char>(word.back())) || word.back() == '.');
}

bool LineMatches(const std::string& expected, const std::string& actual, double tolerance) {
  const std::vector<std::string> e = Words(expected), a = Words(actual);
  if (e.size() != a.size()) return false;
  for (std::size_t k = 0; k < e.size(); ++k) {
    double x = 0.0, y = 0.0;
    if (ParseNumber(e[k], x) && ParseNumber(a[k], y)) {
      if (std::fabs(x - y) > tolerance * std::fabs(x) + 1e-12) return false;
    } else if (e[k] != a[k]) {
      return false;
    }
  }
  return true;
}

// The expected lines in order, each matched by a later line of the text; the first one missing.
std::string FirstMissing(const std::vector<std::string>& expected, const std::string& text, double tolerance) {
  const std::vector<std::string> lines = Lines(text);
  std::size_t at = 0;
  for (const std::string& want : expected) {
    while (at < lines.size() && !LineMatches(want, lines[at], tolerance)) ++at;
    if (at == lines.size()) return want;
    ++at;
  }
  return {};
}

std::vector<ManualDescription> AllDescriptions(std::vector<std::string>& faults) {
  std::vector<std::filesystem::path> chapters;
  for (const auto& entry : std::filesystem::directory_iterator(ManualDirectory()))
    if (entry.path().extension() == ".md") chapters.push_back(entry.path());
  std::sort(chapters.begin(), chapters.end());
  std::vector<ManualDescription> all;
  for (const auto& c : chapters) {
    std::vector<ManualDescription> some = ReadChapter(c, faults);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

TEST(Manual, EveryResultBlockBelongsToADescription) {
  std::vector<std::string> faults;
  const std::vector<ManualDescription> all = AllDescriptions(faults);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_GT(all.size(), 0u) << "no description found in " << ManualDirectory();
}

TEST(Manual, EveryDescriptionRunsAndGivesWhatTheManualShows) {
  std::vector<std::string> faults;
  for (const ManualDescription& d : AllDescriptions(faults)) {
    SCOPED_TRACE(d.chapter + ":" + std::to_string(d.line));
    RunOptions options;
    options.descriptionName = "manual.trx";
    options.files = d.files;
    if (d.settings.count("args")) {
      std::stringstream args(d.settings.at("args"));
      for (std::string a; std::getline(args, a, ',');) options.args.push_back(a);
    }
    const double tolerance = d.settings.count("tol") ? std::stod(d.settings.at("tol")) : 1e-3;
    const RunResult r = RunTirmex(d.text, options);
    if (d.settings.count("error")) {
      EXPECT_EQ(r.exitStatus, 1);
      // The report writes the number in three places: " Error   4 ", " Error 313 ".
      char heading[32];
      std::snprintf(heading, sizeof heading, " Error %3d ", std::stoi(d.settings.at("error")));
      EXPECT_NE(r.listing.find(heading), std::string::npos) << r.listing;
    } else {
      EXPECT_EQ(r.exitStatus, 0) << r.errors;
      EXPECT_EQ(r.listing.find(" Error "), std::string::npos) << r.listing;
      EXPECT_NE(r.listing.find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << r.listing;
    }
    for (const Expectation& e : d.expectations) {
      SCOPED_TRACE(e.kind + " block at line " + std::to_string(e.line));
      const std::string text = e.kind == "listing" ? r.listing : e.kind == "console" ? r.console : r.File(e.file);
      const std::string missing = FirstMissing(e.lines, text, tolerance);
      EXPECT_TRUE(missing.empty()) << "not found in order: [" << missing << "]\n" << text;
    }
  }
}

}  // namespace
