// SPICE library references of a $LIB subsection: the reference statement, the conversion file
// "spice.trx", the passes over the SPICE library, and the temporary model files that the next
// include level then reads like any library file. The temporary files live in a private directory
// made for the run and removed when decoding ends, so that nothing is left behind in the working
// directory and no later run or other user can meet them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

ConversionTable SpiceConversion;

namespace {

// The run's private directory of temporary model files, with one subdirectory per $LIB subsection
// that holds SPICE references (their files are numbered from 01 in each subsection).
struct ModelDirectory {
  std::string path;
  std::string subsection;
  int subsections = 0;
  bool removalRegistered = false;
};
ModelDirectory gModels;

void RemoveAtExit() { RemoveSpiceModelFiles(); }

bool OpenSubsectionDirectory(std::string& failed) {
  if (gModels.path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tirmex-spice-XXXXXX";
    std::string buffer = pattern;
    if (mkdtemp(buffer.data()) == nullptr) {
      failed = pattern;
      return false;
    }
    gModels.path = buffer;
    if (!gModels.removalRegistered) {
      std::atexit(RemoveAtExit);
      gModels.removalRegistered = true;
    }
  }
  ++gModels.subsections;
  gModels.subsection = gModels.path + "/lib" + std::to_string(gModels.subsections);
  if (mkdir(gModels.subsection.c_str(), 0700) != 0) {
    failed = gModels.subsection;
    return false;
  }
  return true;
}

using spice::Contains;
using spice::Failure;
using spice::StartsWith;

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", (n + 100) % 100);
  return text;
}

// A subcircuit that calls itself, directly or through others: the name of one on the cycle.
bool FindRecursion(const std::vector<std::pair<std::string, std::string>>& calls, std::string& where) {
  std::map<std::string, int> state;  // 1 on the current path, 2 done
  std::function<bool(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    for (const auto& [caller, called] : calls) {
      if (caller != name) continue;
      int s = state.count(called) != 0 ? state[called] : 0;
      if (s == 1) {
        where = called;
        return true;
      }
      if (s == 0 && visit(called)) return true;
    }
    state[name] = 2;
    return false;
  };
  for (const auto& call : calls)
    if (state.count(call.first) == 0 && visit(call.first)) return true;
  return false;
}

// Whether a file is already one of the include levels' files (levels 2 to `upTo`).
bool IsLevelFile(const std::string& path, int upTo) {
  for (int level = 2; level <= upTo && level <= kMaxIncludeLevel; ++level)
    for (int f = 1; f <= Includes.fileCount(level) && f <= kLibraryFilesPerLevel; ++f) {
      std::string_view name = Includes.fileNames(f, level).View();
      std::size_t nul = name.find('\0');
      if (TrimRight(nul == std::string_view::npos ? name : name.substr(0, nul)) == path) return true;
    }
  return false;
}

}  // namespace

std::string SpiceModelDirectory() { return gModels.path; }

void RemoveSpiceModelFiles() {
  if (!gModels.path.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gModels.path, ec);
  }
  gModels.path.clear();
  gModels.subsection.clear();
  gModels.subsections = 0;
}

void ResetSpiceRecords() {
  RemoveSpiceModelFiles();
  SpiceConversion = ConversionTable{};
}

std::string FindSpiceFile(std::string_view name) {
  std::string path;
  if (ResolveLibraryPath(name, path, 3)) return path;
  return std::string(name);
}

bool ReadTextFile(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  for (int k = 0; k < kWorkUnits; ++k) {
    if (UNITAB.status[k] == ' ' || UNITAB.names[k] != path) continue;
    // Opening it again on a work unit would close the unit that reads it.
    std::ifstream in(path);
    if (!in) break;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return true;
  }
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) {
    CLOSUN(unit);
    return false;
  }
  std::string line;
  int status = 0;
  while ((status = platform::ReadRecord(unit, line)) == 0) lines.push_back(line);
  CLOSUN(unit);
  if (status != platform::kEndOfFile) {
    ERRMSG(2, 147, path);
    return false;
  }
  return true;
}

int NAMESP(int length, std::vector<std::string>& names, std::string& file) {
  TraceScope trace("NAMESP");
  // Local error indexes: 1 -> 466, 2 -> 467, 3 -> 468, 4 -> 469, 5 -> 470, 6 -> 471, 7 -> 5, 8 -> 206.
  constexpr int kMessages[9] = {0, 466, 467, 468, 469, 470, 471, 5, 206};
  names.clear();
  file.clear();
  std::string_view statement =
      StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars)));
  std::vector<char> buffer(static_cast<std::size_t>(kStatementChars));
  int position = 1, itemLength = 0, delimiter = 0;
  auto item = [&](std::string_view delimiters) {
    ITEM(statement, length, position, std::span<char>(buffer), itemLength, delimiter, delimiters, "");
    return std::string(buffer.data(), static_cast<std::size_t>(itemLength));
  };
  std::string head = item("<");
  if (delimiter != 1 || (head != "spice:" && head != "SPICE:")) return 0;
  Failure failure;
  auto read = [&]() -> bool {
    file = item(">(");
    if (delimiter != 1) return failure.Set(1, file);
    // Text between ">" and "(" is no list of names in parentheses.
    std::string before = item("(");
    if (delimiter != 1 || !before.empty()) return failure.Set(3, file);
    for (;;) {
      std::string name = item(",)");
      if (delimiter != 1 && delimiter != 2) return failure.Set(5, file);
      if (name.empty()) return failure.Set(2, file);
      if (static_cast<int>(names.size()) >= kSpiceNames) return failure.Set(4, "max 25");
      if (!SpiceNameIsSafe(name)) return failure.Set(7, name);
      if (static_cast<int>(name.size()) > kSpiceRequestedWidth) return failure.Set(8, name);
      // A name asked for twice is translated once.
      if (!Contains(names, name)) names.push_back(name);
      if (delimiter == 2) break;
    }
    if (position <= length) return failure.Set(6, file);
    return true;
  };
  if (read()) return static_cast<int>(names.size());
  ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return -1;
}

bool SPCCFG() {
  TraceScope trace("SPCCFG");
  // Local error indexes: 1 -> 472, 2 -> 473, 3 -> 474, 4 -> 475, 5 -> 469.
  constexpr int kMessages[6] = {0, 472, 473, 474, 475, 469};
  constexpr std::size_t kStatementLimit = 1000;
  SpiceConversion = ConversionTable{};
  std::vector<std::string> lines;
  if (!ReadTextFile("spice.trx", lines)) return false;
  Failure failure;
  auto statement = [&](const std::string& text, ConversionBlock& block) -> bool {
    auto value = [&](std::string_view key) { return text.substr(key.size()); };
    if (StartsWith(text, "tirmex_type=")) {
      block.tirmexType = value("tirmex_type=");
      if (static_cast<int>(block.tirmexType.size()) > kTirmexNameWidth ||
          (!block.tirmexType.empty() && !SpiceNameIsSafe(block.tirmexType)))
        return failure.Set(4, text);
    } else if (StartsWith(text, "tirmex_model=")) {
      block.modelName = value("tirmex_model=");
      if (static_cast<int>(block.modelName.size()) > kTirmexNameWidth || !SpiceNameIsSafe(block.modelName))
        return failure.Set(4, text);
    } else if (StartsWith(text, "tirmex_file=")) {
      block.modelFile = value("tirmex_file=");
      if (block.modelFile.empty() || static_cast<int>(block.modelFile.size()) > kTirmexFileWidth)
        return failure.Set(4, text);
    } else if (StartsWith(text, "tirmex_nodes=")) {
      std::string list = value("tirmex_nodes=");
      if (list.size() < 2 || list.front() != '(' || list.back() != ')') return failure.Set(3, text);
      list = list.substr(1, list.size() - 2);
      block.nodeCount = 0;
      std::size_t p = 0;
      while (!list.empty()) {
        std::size_t comma = list.find(',', p);
        std::string number = list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        double real = 0;
        float shortReal = 0;
        int integer = 0;
        if (number.empty() || number.size() > 5 ||
            NUMVAL(number, static_cast<int>(number.size()), real, shortReal, integer) != kIntegerNumber ||
            integer < 0 || block.nodeCount >= kConversionNodes)
          return failure.Set(3, text);
        block.nodes[static_cast<std::size_t>(block.nodeCount++)] = integer;
        if (comma == std::string::npos) break;
        p = comma + 1;
      }
    } else {
      return failure.Set(4, text);
    }
    return true;
  };
  auto read = [&]() -> bool {
    std::string text;
    ConversionBlock* block = nullptr;
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) continue;
      for (char c : line) {
        if (c == ' ' || c == '\t') continue;
        if (block == nullptr && c == '{') {
          if (!StartsWith(text, "spice_type=") || text.size() == 11) return failure.Set(1, text);
          std::string type = text.substr(11);
          if (static_cast<int>(type.size()) > kSpiceTypeWidth) return failure.Set(2, type);
          if (SpiceConversion.count >= kConversionBlocks) return failure.Set(5, "max 25");
          block = &SpiceConversion.blocks[static_cast<std::size_t>(SpiceConversion.count++)];
          *block = ConversionBlock{};
          block->spiceType = type;
          text.clear();
        } else if (block != nullptr && c == '}') {
          block = nullptr;
          text.clear();
        } else if (block != nullptr && c == ';') {
          if (!statement(text, *block)) return false;
          text.clear();
        } else {
          if (text.size() >= kStatementLimit) return failure.Set(block != nullptr ? 4 : 1, text.substr(0, 60));
          text += c;
        }
      }
    }
    return true;
  };
  if (read()) return true;
  ERRMSG(failure.index, kMessages[failure.index], failure.text.substr(0, 73));
  return false;
}

bool GETLIB(SpiceReference& reference, const SpiceCards& library) {
  TraceScope trace("GETLIB");
  // Local error indexes: 1 -> 476, 2 -> 213.
  constexpr int kMessages[3] = {0, 476, 213};
  constexpr std::size_t kNestedSubcircuits = 25;
  reference.found.clear();
  reference.needed.clear();
  Failure failure;
  auto allFound = [&]() {
    for (const std::string& name : reference.requested)
      if (!Contains(reference.found, name)) return false;
    return true;
  };
  auto model = [&](const SpiceCards& cards) {
    std::size_t found = reference.found.size();
    int first = static_cast<int>(reference.lines.size());
    if (!reference.lines.empty() && reference.lines.back().empty()) --first;
    if (!CHKMOD(reference, cards, "")) return false;
    if (reference.found.size() > found)
      reference.translations.push_back(
          {reference.found.back(), reference.pass, first, static_cast<int>(reference.lines.size()) - 1});
    return true;
  };
  auto scan = [&]() -> bool {
    SpiceCards pending;            // a ".model" card with its continuations
    std::vector<SpiceCards> open;  // subcircuits being collected, the innermost last
    for (const SpiceCard& card : library) {
      const std::string& text = card.text;
      if (!pending.empty()) {
        if (text[0] == '+') {
          if (pending.size() > static_cast<std::size_t>(kSpiceBlockCards)) return failure.Set(2, pending[0].text);
          pending.push_back(card);
          continue;
        }
        SpiceCards cards = std::move(pending);
        pending.clear();
        if (!model(cards)) return false;
        if (allFound()) return true;
      }
      if (!open.empty()) {
        if (StartsWith(text, ".subckt")) {
          // A subcircuit defined inside another is translated on its own, before the outer one.
          if (open.size() >= kNestedSubcircuits) return failure.Set(2, text.substr(0, 60));
          open.push_back(SpiceCards{card});
          continue;
        }
        open.back().push_back(card);
        if (!StartsWith(text, ".ends")) continue;
        SpiceCards block = std::move(open.back());
        open.pop_back();
        bool ok = true;
        CHKSUB(reference, block, ok);
        if (!ok) return false;
        if (allFound()) return true;
        continue;
      }
      if (StartsWith(text, ".model"))
        pending.push_back(card);
      else if (StartsWith(text, ".subckt"))
        open.push_back(SpiceCards{card});
    }
    if (!pending.empty() && !model(pending)) return false;
    for (const std::string& name : reference.requested)
      if (!Contains(reference.found, name)) return failure.Set(1, name);
    return true;
  };
  bool ok = scan();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

int SPITRX(int& spiceCount, int length, int showAll) {
  TraceScope trace("SPITRX");
  // Local error indexes: 1 -> 477, 2 -> 147 (a model file cannot be made or written), 3 -> 210 (a
  // recursive subcircuit), 4 -> 3 (a library line too long).
  constexpr int kMessages[5] = {0, 477, 147, 210, 3};
  std::vector<std::string> names;
  std::string file;
  if (NAMESP(length, names, file) <= 0) return 0;
  ++spiceCount;
  Failure failure;
  int next = std::clamp(Reading.level, 1, kMaxIncludeLevel - 1) + 1;
  auto addFile = [&](const std::string& path) {
    if (Includes.fileCount(next) >= kLibraryFilesPerLevel) return failure.Set(1, path);
    int f = ++Includes.fileCount(next);
    Includes.fileNames(f, next) = path + '\0';
    Includes.showFlags(f, next) = showAll != 0 ? 1 : 0;
    return true;
  };
  auto convert = [&]() -> bool {
    if (spiceCount == 1) {
      if (!SPCCFG()) return false;
      std::string failed;
      if (!OpenSubsectionDirectory(failed)) return failure.Set(2, failed);
    }
    SpiceReference reference;
    reference.library = FindSpiceFile(file);
    std::vector<std::string> lines;
    if (!ReadTextFile(reference.library, lines)) return false;
    SpiceCards library;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string text = lines[i];
      for (char& c : text)
        if (c == '\t') c = ' ';
      std::size_t start = text.find_first_not_of(' ');
      if (start == std::string::npos || text[start] == '*') continue;
      text = std::string(TrimRight(std::string_view(text).substr(start)));
      if (static_cast<int>(text.size()) > kSpiceCardWidth) {
        char where[16];
        std::snprintf(where, sizeof where, " line%5d", static_cast<int>(i + 1));
        return failure.Set(4, "File: " + file + where);
      }
      library.push_back({text, static_cast<int>(i + 1)});
    }

    // Pass 0 translates the names asked for; each further pass the subcircuits and models that
    // the previous pass called but had not translated.
    reference.requested = names;
    for (reference.pass = 0;; ++reference.pass) {
      if (!GETLIB(reference, library)) return false;
      std::string where;
      if (FindRecursion(reference.calls, where)) return failure.Set(3, where);
      if (reference.needed.empty()) break;
      if (reference.pass + 1 >= kSpicePasses) return failure.Set(3, reference.needed[0]);
      reference.requested = reference.needed;
    }

    for (int b = 0; b < SpiceConversion.count; ++b) {
      const std::string& name = SpiceConversion.blocks[static_cast<std::size_t>(b)].modelFile;
      if (name.empty()) continue;
      std::string path = FindSpiceFile(name);
      if (!IsLevelFile(path, next) && !addFile(path)) return false;
    }
    std::string path = gModels.subsection + "/spice#" + TwoDigits(spiceCount) + ".lib";
    if (!addFile(path)) return false;

    // The last pass first, so that every model is defined before the models that call it; a model
    // translated in several passes is written where its last pass puts it.
    std::map<std::string, int> lastPass;
    for (const auto& t : reference.translations) lastPass[t.name] = std::max(lastPass[t.name], t.pass);
    int unit = -1;
    if (!OPFILE(unit, path, UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent)) {
      CLOSUN(unit);
      return false;
    }
    int status = 0;
    for (int pass = reference.pass; pass >= 0 && status == 0; --pass)
      for (const auto& t : reference.translations) {
        if (t.pass != pass || lastPass[t.name] != pass) continue;
        for (int l = t.firstLine; l <= t.lastLine && status == 0; ++l) {
          std::string_view text = reference.lines[static_cast<std::size_t>(l)];
          status =
              platform::WriteRecord(unit, text.substr(0, std::min<std::size_t>(text.size(), kSpiceWrittenColumns)));
        }
      }
    CLOSUN(unit);
    if (status != 0) return failure.Set(2, path);
    return true;
  };
  bool ok = convert();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text.substr(0, 73));
  return ok && RUNCOM.KSTAT > 0 ? 1 : 0;
}

}  // namespace tirmex
