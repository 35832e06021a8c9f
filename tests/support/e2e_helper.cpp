/*
 * Runs the binary through the shell in a fresh temporary directory and parses the text it leaves.
 * RunTirmex writes the input files, builds one quoted command line, sends the streams to files in
 * that directory and reads them back into a RunResult, whose shared cleanup removes the directory.
 * The parsers can be called on their own: they turn a listing or a data file into lines or rows of
 * numbers and skip what does not fit the form.
 */
#include "support/e2e_helper.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tirmex_test {
namespace {

// A file that cannot be opened gives an empty text, so the error text of a run with merged streams
// is simply empty.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Between single quotes the shell takes each character as it stands except the quote itself, which
// must close the string, add an escaped quote and open it again: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'')
      r += "'\\''";
    else
      r += c;
  }
  return r + "'";
}

}  // namespace

std::string RunResult::File(const std::string& name) const { return ReadFile(dir / name); }

namespace {
constexpr const char* kDropToNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
}  // namespace

// Root passes the permission checks, so for root the answer is whether setpriv can really change
// the user here. The static keeps that trial to one per process.
bool PermissionsBind() {
  if (geteuid() != 0) return true;
  static const bool canDrop = std::system((std::string(kDropToNobody) + " true >/dev/null 2>&1").c_str()) == 0;
  return canDrop;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> ErrorBlock(const std::string& listing, std::size_t count) {
  const std::vector<std::string> lines = Lines(listing);
  std::vector<std::string> block;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != " *********") ++i;
  // The first step skips the star line itself. Without a star line i is already at the end, so the
  // loop does not run and the block stays empty.
  for (++i; i < lines.size() && block.size() < count; ++i) block.push_back(lines[i]);
  return block;
}

std::vector<std::vector<double>> DumpRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  int nuls = 0;
  for (const std::string& line : Lines(text)) {
    // The separator is a line of one NUL byte, built with an explicit length because a "\0"
    // literal would compare as an empty string.
    if (line == std::string(1, '\0')) {
      ++nuls;
      continue;
    }
    if (nuls < 2) continue;
    std::vector<double> row;
    // An empty field converts to 0 and so keeps the later columns in place: 1, TAB, TAB, 3 gives
    // 1, 0, 3. A TAB at the end of the line adds no field.
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t tab = line.find('\t', at);
      row.push_back(std::strtod(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at).c_str(), nullptr));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::vector<double>> WrdataRows(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    // Reading stops at the first word that is not a number, so a line of headings gives an empty
    // row and is dropped.
    for (double v = 0; fields >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> ErrorBlockAfter(const std::string& listing, const std::string& statement, std::size_t count) {
  const std::vector<std::string> lines = Lines(listing);
  // Index 0 stands for not found, so a match on the very first line does not count. Both indices
  // keep the first match, and a star line ahead of the echo gives an empty result.
  std::size_t echo = 0, stars = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == " " + statement && echo == 0) echo = i;
    if (lines[i] == " *********" && stars == 0) stars = i;
  }
  // Unlike ErrorBlock, a block cut short gives nothing at all. With the stars at index 5 and a
  // count of 2, the listing needs at least 8 lines, and those at 6 and 7 are returned.
  if (echo == 0 || stars <= echo || lines.size() < stars + 1 + count) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(stars) + 1,
                                  lines.begin() + static_cast<long>(stars + 1 + count));
}

RunResult RunTirmex(const std::string& description, const RunOptions& options) {
  char pattern[] = "/tmp/tirmex_e2e_XXXXXX";
  char* made = mkdtemp(pattern);
  RunResult r;
  if (made == nullptr) return r;
  r.dir = made;
  std::filesystem::path dir = r.dir;
  std::vector<std::filesystem::path> readOnly;
  for (const std::string& d : options.readOnly) readOnly.push_back(r.dir / d);
  // The pointer is null, but shared_ptr still calls the deleter when the last copy goes. It is set
  // before anything is written, so the early return below cleans up too. Owner permissions come
  // back first, because entries cannot be removed from a directory without write permission.
  r.cleanup = std::shared_ptr<void>(nullptr, [dir, readOnly](void*) {
    std::error_code ec;
    for (const auto& d : readOnly) std::filesystem::permissions(d, std::filesystem::perms::owner_all, ec);
    if (std::getenv("TIRMEX_KEEP_E2E") == nullptr) std::filesystem::remove_all(dir, ec);
  });
  if (!options.descriptionName.empty()) WriteFile(r.dir / options.descriptionName, description);
  for (const auto& [name, text] : options.files) WriteFile(r.dir / name, text);
  for (const auto& [name, target] : options.links) {
    std::error_code ec;
    std::filesystem::create_symlink(target, r.dir / name, ec);
  }
  WriteFile(r.dir / ".stdin", options.input);
  const bool drop = options.unprivileged && geteuid() == 0;
  if (drop) {
    // The other user must reach the directory and read the files written above, and write there
    // what a run writes (the listing, dumps) as the tests' own user would.
    std::string open = "chmod -R a+rX " + Quote(r.dir.string()) + " && chmod a+w " + Quote(r.dir.string());
    if (std::system(open.c_str()) != 0) return r;
  }
  // This comes after the files and links are written, since some of them may lie in these
  // directories; one that no file has created yet is made here.
  for (const auto& d : readOnly) {
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    std::filesystem::permissions(d, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                        std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                        std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 ec);
  }

  // Leaks are looked for by the in-process tests and the fuzz targets; the scan at every exit of the
  // binary would double the time of each run here.
  std::string display = options.display.empty() ? "unset DISPLAY && " : "DISPLAY=" + Quote(options.display) + " ";
  // The caller's ASAN_OPTIONS are appended, with their colon, only when set and not empty. setpriv
  // stands before timeout, so both timeout and the binary run as the other user, while the
  // redirections are opened by the shell as the tests' own user.
  std::string cmd = "cd " + Quote(r.dir.string()) + " && " + display +
                    "ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS} " +
                    (drop ? std::string(kDropToNobody) + " " : std::string()) +
                    (options.timeoutSeconds > 0 ? "timeout " + std::to_string(options.timeoutSeconds) + " " : std::string()) +
                    Quote(TIRMEX_BINARY);
  for (const auto& a : options.args) cmd += " " + Quote(a);
  if (options.appendDescription && !options.descriptionName.empty()) cmd += " " + Quote(options.descriptionName);
  cmd += options.mergeStreams ? " <.stdin >.stdout 2>&1" : " <.stdin >.stdout 2>.stderr";
  int status = std::system(cmd.c_str());
  // A shell that did not exit normally gives -1, the same value a result has when the run never
  // started.
  r.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.console = ReadFile(r.dir / ".stdout");
  r.errors = ReadFile(r.dir / ".stderr");
  if (std::filesystem::exists(r.dir / options.listingName)) r.listing = ReadFile(r.dir / options.listingName);
  return r;
}

std::vector<std::vector<double>> ListingRows(const std::string& listing) {
  std::vector<std::vector<double>> rows;
  const std::regex number(R"(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})");
  // The whole line must consist of such numbers, each after at least one space, before any is
  // picked out; a number inside a message therefore makes no row. "  1.000000E+00 -2.500000E-03"
  // gives 1 and -0.0025.
  const std::regex row(R"(^( +-?[0-9]\.[0-9]{6}E[-+][0-9]{2})+$)");
  for (const std::string& line : Lines(listing)) {
    if (!std::regex_match(line, row)) continue;
    std::vector<double> values;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
      values.push_back(std::stod(it->str()));
    rows.push_back(values);
  }
  return rows;
}

}  // namespace tirmex_test
