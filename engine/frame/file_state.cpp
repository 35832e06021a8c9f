#include "engine/frame/file_state.hpp"

#include <string>

#include "platform/paths.hpp"

namespace tirmex {
namespace {
struct EditorFileState {
  bool hasFile = false;
  bool writable = false;
};
EditorFileState gFileState;
}  // namespace

int FileExists(const char* name) { return name != nullptr && platform::FileExists(name) ? 1 : 0; }

int IsFileReadable(const char* name) {
  return name != nullptr && platform::CheckAccess(name, platform::Access::Read) ? 1 : 0;
}

void CheckFileAccess(const char* name) {
  gFileState.hasFile = name != nullptr && name[0] != '\0';
  gFileState.writable = gFileState.hasFile && platform::CheckAccess(name, platform::Access::Write);
}

}  // namespace tirmex
