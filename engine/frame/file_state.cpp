/*
 * Holds one shared record of a file's access state, taken by CheckFileAccess and used after a save
 * to choose the written file's mode. The check must therefore come before the save, while the old
 * file is still there to be examined. RestoreFileMode then renews the record for the next save.
 */
#include "engine/frame/file_state.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tirmex {
namespace {

EditorFileState gFileState;

constexpr unsigned kNewFileMode = 0644;

bool Accessible(const char* name, int mode) { return name != nullptr && name[0] != '\0' && access(name, mode) == 0; }

}  // namespace

int FileExists(const char* name) { return Accessible(name, F_OK) ? 1 : 0; }

int IsFileReadable(const char* name) { return FileExists(name) && Accessible(name, R_OK) ? 1 : 0; }

int IsFileWritable(const char* name) { return !FileExists(name) || Accessible(name, W_OK) ? 1 : 0; }

void CheckFileAccess(const char* name) {
  gFileState.name = name != nullptr ? name : "";
  gFileState.exists = FileExists(name);
  gFileState.mode = 0;
  gFileState.readOnly = 0;
  if (!gFileState.exists) return;
  struct stat st {};
  if (stat(name, &st) == 0) gFileState.mode = static_cast<unsigned short>(st.st_mode);
  gFileState.readOnly = Accessible(name, W_OK) ? 0 : 1;
}

unsigned RecordedSaveMode() {
  if (!gFileState.exists || gFileState.readOnly) return kNewFileMode;
  // The mask drops the file-type bits: 0100755 gives 0755.
  return gFileState.mode & 07777u;
}

void RestoreFileMode(const char* name) {
  // The mode must be set before CheckFileAccess overwrites the record it is derived from.
  if (name != nullptr && name[0] != '\0') chmod(name, static_cast<mode_t>(RecordedSaveMode()));
  CheckFileAccess(name);
}

EditorFileState RecordedFileState() { return gFileState; }
void RestoreRecordedFileState(const EditorFileState& state) { gFileState = state; }

void SetReadOnly(int flag) { gFileState.readOnly = flag; }
int IsReadOnly() { return gFileState.readOnly; }

}  // namespace tirmex
