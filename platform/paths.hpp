#pragma once
// Every rule about file paths lives here: the separator, absolute names, the PATH list, the
// current directory, the program's own file and access tests.
#include <string>
#include <string_view>

namespace platform {

constexpr char kPathSeparator = '/';
constexpr char kPathListSeparator = ':';

bool IsAbsolutePath(std::string_view path);
// The directory part of path (before its last separator), "/" for a file in the root directory,
// empty when path holds no separator.
std::string DirectoryPart(std::string_view path);
// The part after the last separator; the whole path when there is none.
std::string_view FileNamePart(std::string_view path);
// dir + "/" + name (no doubled separator; name alone when dir is empty).
std::string JoinPath(std::string_view dir, std::string_view name);
std::string CurrentDirectory();
// The full name of the running program's file.
std::string ProgramFilePath();

// i-th entry (from 0) of the environment variable PATH; empty when there are fewer entries.
std::string PathEntry(int i);

enum class Access { Execute = 1, Write = 2, Read = 3, Directory = 4 };
// Directory: the path exists and is a directory. Other modes: the path exists, is not a directory
// and passes the test; for Write also when it does not exist but could be created.
bool CheckAccess(const std::string& path, Access mode);
bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);
// Whether both paths lead to one existing file, whatever their names.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform
