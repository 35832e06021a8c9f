#pragma once
// The record of the file the shared text came from, kept for the editor (whether the file exists
// and may be written).

namespace tirmex {

int FileExists(const char* name);
int IsFileReadable(const char* name);
// Records the access state of the named file (an empty name records "no file").
void CheckFileAccess(const char* name);

}  // namespace tirmex
