/*
 * Takes path texts apart and joins them as plain strings, and asks the system about directories,
 * files and the running program. The string helpers do not touch the disk, so a path need not
 * exist for them. The tests go through stat, which follows symbolic links, and an empty path or a
 * failing stat counts as "not there". CheckAccess falls back on DirectoryPart and IsDirectory when
 * a file to be written does not exist yet.
 */
#include "platform/paths.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path[0] == kPathSeparator; }

std::string DirectoryPart(std::string_view path) {
  std::size_t p = path.rfind(kPathSeparator);
  if (p == std::string_view::npos) return {};
  // For "/name" a cut at 0 would leave an empty text, which means "no directory"; the root is
  // returned instead.
  if (p == 0) return std::string(1, kPathSeparator);
  return std::string(path.substr(0, p));
}

std::string_view FileNamePart(std::string_view path) {
  std::size_t p = path.rfind(kPathSeparator);
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string r(dir);
  if (r.back() != kPathSeparator) r += kPathSeparator;
  r += name;
  return r;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

std::string ProgramFilePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length it returned must bound the text.
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string PathEntry(int i) {
  const char* env = std::getenv("PATH");
  if (env == nullptr || i < 0) return {};
  std::string_view all(env);
  int k = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = all.find(kPathListSeparator, start);
    // With "/bin::/usr/bin", entry 0 is "/bin", entry 1 is empty and entry 2 is "/usr/bin", so an
    // empty result alone does not prove that the list has ended.
    if (k == i) return std::string(all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return {};
    start = end + 1;
    ++k;
  }
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool CheckAccess(const std::string& path, Access mode) {
  if (path.empty()) return false;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (mode == Access::Directory) return exists && S_ISDIR(st.st_mode);
  if (!exists) {
    if (mode != Access::Write) return false;
    // A bare file name has no directory part and would be created in the current directory.
    // Creating a file needs both write and search permission there.
    std::string dir = DirectoryPart(path);
    if (dir.empty()) dir = ".";
    return IsDirectory(dir) && ::access(dir.c_str(), W_OK | X_OK) == 0;
  }
  if (S_ISDIR(st.st_mode)) return false;
  int m = mode == Access::Execute ? X_OK : mode == Access::Write ? W_OK : R_OK;
  return ::access(path.c_str(), m) == 0;
}

}  // namespace platform
