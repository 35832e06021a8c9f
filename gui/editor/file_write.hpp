#pragma once
// The editor's one way of writing a user's file: the old file stays whole until the new text is on
// disk.
#include <string_view>

namespace tirmex {

// Writes bytes to a temporary file in the file's directory, checks every write and the close,
// flushes it to disk, gives it `mode` and renames it over the file (over the file a symbolic link
// names). 1 on success; on any failure the file is untouched, the temporary gone, and the result 0.
int ReplaceFileContents(const char* name, std::string_view bytes, unsigned mode);

}  // namespace tirmex
