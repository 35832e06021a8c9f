/*
 * Replaces a file by building its new version beside it and renaming that into place.
 * ReplaceFileContents resolves the name, then writes, sets the mode, syncs and closes; the rename
 * runs only if each of these succeeded.
 */
#include "gui/editor/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace tirmex {
namespace {

// The file the name leads to: a symbolic link is replaced by its target, not by a plain file.
std::string TargetOf(const char* name) {
  struct stat st {};
  if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(name, resolved) != nullptr) return resolved;
  }
  return name;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write only moves the offset on; a zero result counts as failure, since retrying it
    // could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int ReplaceFileContents(const char* name, std::string_view bytes, unsigned mode) {
  if (name == nullptr || name[0] == '\0') return 0;
  const std::string target = TargetOf(name);
  const std::size_t slash = target.rfind('/');
  // The temporary shares the target's directory because rename cannot cross file systems:
  // notes.txt gives ".", /notes.txt gives "/".
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string temporary = directory + "/." + base + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return 0;
  bool ok = WriteAll(fd, bytes) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
  // Closes first, whatever ok holds, so a failed write does not leak the descriptor.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return 0;
  }
  return 1;
}

}  // namespace tirmex
