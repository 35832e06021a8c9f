#pragma once
// The editor's record of the file its text came from.

namespace tirmex {

int FileExists(const char* name);
int IsFileReadable(const char* name);
// Records the access state of the named file (an empty name records "no file").
void CheckFileAccess(const char* name);

}  // namespace tirmex
