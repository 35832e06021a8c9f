/*
 * Keeps a session's directories and output names in one shared record and turns the names a user
 * gives into paths by working on their text, asking the platform layer about access. A relative
 * output or dump name is split into a climb count and a tail, climbed up from the input directory,
 * cut to its directory and joined to its file name again. Library names that do not climb are
 * searched for instead. InitDirectories has to run before relative names are resolved, because it
 * stores the input directory they start from. ResetRunEnvironment clears these records together
 * with the state of the CPU clock.
 */
#include "engine/frame/run_environment.hpp"

#include <cstdio>
#include <vector>

#include "engine/frame/window_port.hpp"
#include "platform/clocks.hpp"
#include "platform/paths.hpp"
#include "platform/win32/clock.hpp"

namespace tirmex {
namespace {

constexpr char kSep = platform::kPathSeparator;

struct Directories {
  std::string application;
  std::string applicationDirectory;
  std::string workingDirectory;
  std::string inputDirectory;
  std::string outputName = "tirmex.out";
  std::string outputFile;
  // Position in the listing given by ReportDirectories; only a session reset takes it back to the
  // first line.
  int reportCalls = 0;
};
Directories gDirs;

// The last raw count and the seconds added for wraps so far; CpuSeconds needs both to keep its
// result rising when the 32-bit count starts again at zero.
struct CpuClock {
  std::uint32_t last = 0;
  double offset = 0;
};
CpuClock gCpu;

constexpr const char* kDefaultDumpNames[3] = {"tirmex.dmp", "tirmex1.dmp", "tirmex2.dmp"};

// The "./" skip, the count of leading "../" groups and the tail ("/" + the rest) of a relative name.
void SplitRelative(std::string_view name, int& climbs, std::string& tail) {
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[0] == '.' && rest[1] == kSep) rest.remove_prefix(2);
  climbs = 0;
  std::string_view scan = rest;
  // Only leading groups count: "a/../b" gives no climbs and keeps its ".." as text.
  while (scan.size() >= 3 && scan[0] == '.' && scan[1] == '.' && scan[2] == kSep) {
    ++climbs;
    scan.remove_prefix(3);
  }
  // The climbing groups stay in the tail, and ClimbDirectory cuts them off. "../../x.dat" gives 2
  // climbs and, with '/' as separator, the tail "/../../x.dat".
  tail = std::string(1, kSep) + std::string(rest);
}

// dir + name, where name may begin with the separator.
std::string Join(std::string_view dir, std::string_view name) {
  while (!name.empty() && name[0] == kSep) name.remove_prefix(1);
  // The tails made by SplitRelative begin with a separator, so "/x" is passed on as "x".
  return platform::JoinPath(dir, name);
}

// The path an output file name stands for, with the status of ResolveFilePath.
std::string OutputFilePath(std::string_view name, int& status) {
  status = 0;
  std::string path = ResolveRelativePath(name);
  path = Join(path, FileNamePart(name));
  // A name ending in "/." means the default output name inside that directory. The directory must
  // exist, and an empty rest after the cut stands for the root.
  if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
    path.resize(path.size() - 2);
    if (!platform::CheckAccess(path.empty() ? "/" : path, platform::Access::Directory)) status = 1;
    path = Join(path.empty() ? "/" : path, gDirs.outputName);
  } else if (platform::IsDirectory(path)) {
    status = 2;
  }
  // Tested only when nothing failed before, so the first status is kept. The path is returned
  // whatever the status.
  if (status == 0 && !platform::CheckAccess(path, platform::Access::Write)) status = 3;
  return path;
}

}  // namespace

void ResetRunEnvironment() {
  gDirs = Directories{};
  gCpu = CpuClock{};
}

std::string GetAppFileName() { return std::string(platform::FileNamePart(platform::ProgramFilePath())); }

std::string GetAppDirectory() {
  std::string dir = platform::DirectoryPart(platform::ProgramFilePath());
  return dir.empty() ? platform::CurrentDirectory() : dir;
}

std::string DirectoryOf(std::string_view path) { return platform::DirectoryPart(path); }

std::string_view FileNamePart(std::string_view path) { return platform::FileNamePart(path); }

// A bare file name has no directory part and so counts as lying in the current directory.
std::string GetFileDirectory(std::string_view name) {
  std::string dir = DirectoryOf(name);
  return dir.empty() ? platform::CurrentDirectory() : dir;
}

void InitDirectories(const std::string& firstWord, const std::string& lastWord) {
  gDirs.workingDirectory = platform::CurrentDirectory();
  // Must be set before OutputFilePath is called below, which resolves the default output name
  // against it.
  gDirs.inputDirectory = GetFileDirectory(lastWord);
  gDirs.applicationDirectory = GetAppDirectory();
  gDirs.application = GetAppFileName();
  // A listing that cannot be written keeps its name all the same: its open fails naming it.
  int status = 0;
  gDirs.outputFile = OutputFilePath(gDirs.outputName, status);
}

std::string ClimbDirectory(std::string_view directory, std::string_view name, int n) {
  // Climbing stops at the root of an absolute directory; a relative directory climbs on into "..".
  bool absolute = platform::IsAbsolutePath(directory);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= directory.size()) {
    std::size_t next = directory.find(kSep, pos);
    std::string_view part = directory.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    // Empty parts are dropped, so doubled or trailing separators do not count as a level to climb.
    if (!part.empty()) parts.emplace_back(part);
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  // With n = 2, "/a/b/c" becomes "/a", "/a" stops at "/", and the relative "a" becomes "..".
  for (int k = 0; k < n; ++k) {
    if (!parts.empty() && parts.back() != "..")
      parts.pop_back();
    else if (!absolute)
      parts.emplace_back("..");
  }
  std::string dir = absolute ? std::string(1, kSep) : std::string();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) dir += kSep;
    dir += parts[i];
  }
  // Each climb takes three characters off the name, the length of "/..": "/../../x.dat" with n = 2
  // leaves "/x.dat". The size test keeps substr from throwing when the name is shorter than that.
  std::string_view tail = name.size() > static_cast<std::size_t>(3 * n) ? name.substr(3 * n) : std::string_view();
  // A relative directory climbed down to nothing must not leave a leading separator, which would
  // turn the relative result into a path from the root.
  if (dir.empty()) {
    while (!tail.empty() && tail[0] == kSep) tail.remove_prefix(1);
    return std::string(tail);
  }
  return Join(dir, tail);
}

// Gives only the directory of the resolved name; callers join the file name part themselves.
std::string ResolveRelativePath(std::string_view name) {
  std::string path;
  if (platform::IsAbsolutePath(name)) {
    path = std::string(name);
  } else {
    int n = 0;
    std::string tail;
    SplitRelative(name, n, tail);
    path = ClimbDirectory(gDirs.inputDirectory, tail, n);
  }
  return DirectoryOf(path);
}

// On failure only status is set and full keeps its old value.
bool ResolveFilePath(std::string_view name, std::string& full, int& status) {
  std::string path = OutputFilePath(name, status);
  if (status != 0) return false;
  full = path;
  return true;
}

bool CheckPathAccess(std::string_view directory, std::string_view name, int mode) {
  // An empty name tests the directory itself.
  std::string path = name.empty() ? std::string(directory) : Join(directory, name);
  return platform::CheckAccess(path, static_cast<platform::Access>(mode));
}

std::string GetPathEntry(int i) { return platform::PathEntry(i); }

// Gives the first directory in which the name passes the access test, not the full path, so the
// caller joins the two. The given directories come before PATH, and an empty entry ends either
// list even if count is not reached.
bool SearchPathList(std::string_view name, int mode, const std::string* directories, int count, bool usePath,
                    std::string& result) {
  for (int i = 0; i < count && !directories[i].empty(); ++i) {
    if (CheckPathAccess(directories[i], name, mode)) {
      result = directories[i];
      return true;
    }
  }
  if (usePath) {
    for (int i = 0;; ++i) {
      std::string entry = GetPathEntry(i);
      if (entry.empty()) break;
      if (CheckPathAccess(entry, name, mode)) {
        result = entry;
        return true;
      }
    }
  }
  result.clear();
  return false;
}

// Only a searched name has been tested for access with mode. Absolute and climbing names are
// returned as built, so true does not mean that the file exists.
bool ResolveLibraryPath(std::string_view name, std::string& result, int mode) {
  if (platform::IsAbsolutePath(name)) {
    result = std::string(name);
    return !result.empty();
  }
  int n = 0;
  std::string tail;
  SplitRelative(name, n, tail);
  if (n > 0) {
    result = ClimbDirectory(gDirs.inputDirectory, tail, n);
  } else {
    const std::string dirs[3] = {gDirs.inputDirectory, gDirs.applicationDirectory, std::string()};
    std::string found;
    if (SearchPathList(tail, mode, dirs, 3, true, found))
      result = Join(found, tail);
    else
      result.clear();
  }
  return !result.empty();
}

bool ReportLibraryFile(std::string_view name, std::string& path, std::string& report, int& status) {
  status = 0;
  bool ok = ResolveLibraryPath(name, path, 3);
  // Written before the checks below, so a resolved path that turns out unusable still has its
  // report line.
  if (ok) report = "Library-file:    [" + path + "]";
  if (platform::IsDirectory(path))
    status = 1;
  else if (!platform::CheckAccess(path, platform::Access::Read))
    status = 2;
  if (status != 0) ok = false;
  return ok;
}

void SetDumpFileNames(std::string_view descriptionName, int n, std::string& result, int& length, std::string& report,
                      int& status) {
  // Only the choice of the fallback clamps n to 0..2; the window query and the report line use n
  // as given.
  const char* fallback = kDefaultDumpNames[n < 0 ? 0 : (n > 2 ? 2 : n)];
  std::string base = Windows().GetDumpFileName(n) != nullptr ? Windows().GetDumpFileName(n) : "";
  // The name from the window side comes first, then the description name, then the fallback.
  if (base.empty()) base = descriptionName.empty() ? std::string(fallback) : std::string(descriptionName);
  std::string path = Join(ResolveRelativePath(base), FileNamePart(base));
  // A final dot is replaced by the default name: "/d/." with n = 1 and no description name becomes
  // "/d/tirmex1.dmp".
  if (!path.empty() && path.back() == '.') {
    path.pop_back();
    path += descriptionName.empty() ? std::string(fallback) : std::string(descriptionName);
  }
  result = path;
  length = static_cast<int>(path.size());
  if (platform::IsDirectory(result))
    status = 1;
  else if (!platform::CheckAccess(result, platform::Access::Write))
    status = 2;
  else
    status = 0;
  report = "Dump-file" + std::to_string(n) + ":      [" + result + "]";
}

// Stored as given, without resolving or checking it.
void SetOutputFile(std::string_view name) { gDirs.outputFile = std::string(name); }
// Affects later resolving of names ending in "/."; the output file already stored stays as it is.
void SetDefaultOutputName(std::string_view name) { gDirs.outputName = std::string(name); }
std::string GetOutputFile() { return gDirs.outputFile; }

std::string GetInputDirPath() {
  std::string dir = gDirs.inputDirectory;
  if (dir.empty() || dir.back() != kSep) dir += kSep;
  return dir;
}

std::string GetWorkingDirectory() { return gDirs.workingDirectory; }

bool ReportDirectories(std::string& line) {
  ++gDirs.reportCalls;
  switch (gDirs.reportCalls) {
    case 1: line = "Application:     [" + gDirs.application + "]"; return true;
    case 2: line = "Application dir: [" + gDirs.applicationDirectory + "]"; return true;
    case 3: line = "Working dir:     [" + gDirs.workingDirectory + "]"; return true;
    case 4: line = "Input dir:       [" + gDirs.inputDirectory + "]"; return true;
    case 5: line = "Output-file:     [" + gDirs.outputFile + "]"; return true;
    case 6: line.clear(); return false;
    // Further calls leave line untouched.
    default: return false;
  }
}

double CpuSeconds() {
  std::uint32_t count = platform::CpuHundredths();
  // A count below the last one means the 32-bit counter has wrapped, which is 2^32 hundredths or
  // 42949672.96 seconds. After 4294967290 a count of 5 gives 42949673.01, not 0.05. A wrap is
  // noticed only if calls come often enough for the new count to be below the last.
  if (count < gCpu.last) gCpu.offset += 42949672.96;
  gCpu.last = count;
  return count * 0.01 + gCpu.offset;
}

// The window side's clock: virtual under the headless host, so timed code is exact in tests.
double WallClockSeconds() { return w32::ClockSeconds(); }

}  // namespace tirmex
