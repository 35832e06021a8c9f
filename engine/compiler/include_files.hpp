#pragma once
// Include and library files: the include stack, the $LIB subsection (INCLUD), and the opening and
// closing of the files of an include level that the driver does between subsections.
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

constexpr int kLibraryFilesPerLevel = NWWINC;  // 25

struct IncludeStack {
  Table1<int, kMaxIncludeLevel> fileCount;    // library files recorded for the level (levels 2 to 4)
  Table1<int, kMaxIncludeLevel> currentFile;  // the file being read at the level, 0 before the first
  Table1<int, kMaxIncludeLevel> savedColumn;  // the level's reading column while a level below is read
  Table2<FixedText<NWWCH>, kLibraryFilesPerLevel, kMaxIncludeLevel> fileNames;  // full paths, NUL-ended
  Table2<int, kLibraryFilesPerLevel, kMaxIncludeLevel> showFlags;
  // The file now read at each level (a library file or the file of an "INCLUDE=<" statement).
  Table1<FixedText<NWWCH>, kMaxIncludeLevel> readingName;
  Table1<int, kMaxIncludeLevel> includeStatementLevel;  // 1: the level holds an "INCLUDE=<" file
  Table1<int, kMaxIncludeLevel> echoOff;                // 1: the level's lines are not echoed
  Table1<int, kMaxIncludeLevel> fileEnded;              // 1: the level's file has ended
  FixedText<NWWCH> lastClosedName;                      // the last file of the most recently closed level
};
extern IncludeStack Includes;

// Decodes one $LIB subsection: records its files for the next level and raises the level (true).
// False after an error, or when the file ended before END (the end-of-input flag is then set).
// reportIndex is the next free row of the file report.
bool INCLUD(int& reportIndex);
// Opens the next file of the current level; false after an error (the open reported message 147).
bool OpenNextLevelFile();
// Closes the file of the current level at its end; opens the level's next file, or pops the level
// and resumes the parent level where it stood. False after an error.
bool CloseLevelFile();
// The file of an "INCLUDE=<" statement has ended: back to the parent level, right after the
// include statement, so that the included text reads as if it stood in place of the statement.
void PopIncludeStatementLevel();
// Closes every file level still open (the end of the description met inside a file).
void CloseAllLevels();
// The listing and output-file units as the current level wants them (no echo of a hidden file).
void ApplyLevelEcho();

// Units of the main input kept while files are read.
struct MainUnits {
  int listing = 0;
  int output = 0;
  int levelOne = 0;
};
extern MainUnits SavedUnits;

void ResetIncludeStack();

}  // namespace tirmex
