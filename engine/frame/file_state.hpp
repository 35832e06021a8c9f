#pragma once
// The record of the file the editor's text belongs to: whether it exists, whether it may be written
// and its permission mode, so that a save can give the written file the mode the user had.

namespace tirmex {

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
void SetReadOnly(int flag);
int IsReadOnly();

}  // namespace tirmex
