#pragma once
// The record of the file the editor's text belongs to: whether it exists, whether it may be written
// and its permission mode, so that a save can give the written file the mode the user had.
#include <string>

namespace tirmex {

struct EditorFileState {
  std::string name;  // the file last checked
  int exists = 1;
  int readOnly = 0;
  unsigned short mode = 0;
};

int FileExists(const char* name);
int IsFileReadable(const char* name);
// 1 when the file does not exist (it may be created) or exists and may be written.
int IsFileWritable(const char* name);
// Records the access state of the named file (an empty name records "no file").
void CheckFileAccess(const char* name);
// After a save: gives the file 0644 when the file recorded last was missing or read-only, else the
// mode recorded then; then records the written file's state.
void RestoreFileMode(const char* name);
// The permission mode that RestoreFileMode would give the written file.
unsigned RecordedSaveMode();
// The record as a whole, kept across a save that writes a copy of the text elsewhere.
EditorFileState RecordedFileState();
void RestoreRecordedFileState(const EditorFileState& state);
void SetReadOnly(int flag);
int IsReadOnly();

}  // namespace tirmex
