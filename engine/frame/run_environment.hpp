#pragma once
// The session's directories and file names: relative names given by the user resolve against the
// input directory (the directory of the input file), library files are searched in the input
// directory, the application directory and along PATH. Also the two clocks of the phase timer.
#include <string>
#include <string_view>

namespace tirmex {

void InitDirectories(const std::string& firstWord, const std::string& lastWord);
std::string GetFileDirectory(std::string_view name);
std::string DirectoryOf(std::string_view path);
std::string_view FileNamePart(std::string_view path);
std::string ClimbDirectory(std::string_view directory, std::string_view name, int n);
std::string ResolveRelativePath(std::string_view name);
// Resolves a name for an output file: true and status 0 when usable, else false with status 1 (the
// directory does not exist), 2 (the name is a directory) or 3 (not writable).
bool ResolveFilePath(std::string_view name, std::string& full, int& status);
// mode: 1 execute, 2 write, 3 read, 4 is a directory.
bool CheckPathAccess(std::string_view directory, std::string_view name, int mode);
std::string GetPathEntry(int i);
bool SearchPathList(std::string_view name, int mode, const std::string* directories, int count, bool usePath,
                    std::string& result);
bool ResolveLibraryPath(std::string_view name, std::string& result, int mode);
bool ReportLibraryFile(std::string_view name, std::string& path, std::string& report, int& status);
void SetDumpFileNames(std::string_view descriptionName, int n, std::string& result, int& length, std::string& report,
                      int& status);
void SetOutputFile(std::string_view name);
void SetDefaultOutputName(std::string_view name);
std::string GetOutputFile();
// The input directory followed by one separator; callers append a file name.
std::string GetInputDirPath();
std::string GetWorkingDirectory();
// Each call gives the next of the five directory lines; false (and an empty line, once) after them.
bool ReportDirectories(std::string& line);
double CpuSeconds();
double WallClockSeconds();

// The program file's name and directory (no trailing separator).
std::string GetAppFileName();
std::string GetAppDirectory();

// Reset of the environment at a new session.
void ResetRunEnvironment();

}  // namespace tirmex
