/*
 * Keeps a stack of reading levels, with the main input at level 1 and included files above it.
 * INCLUD decodes a subsection into the next level's file table and raises Reading.level.
 * OpenNextLevelFile then opens the recorded files one at a time, and CloseLevelFile either moves
 * on to the next or drops back to the saved column of the level below. These functions share
 * Includes, Reading and the units in RUNCOM, and SavedUnits must hold the main units before any
 * echo change.
 */
#include "engine/compiler/include_files.hpp"

#include <algorithm>
#include <string>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"

namespace tirmex {

IncludeStack Includes;
MainUnits SavedUnits;

namespace {

constexpr std::string_view kEndIncludeBanner = "******************************* END INCLUDE ****";

// The clamp keeps table indexes in range even when Reading.level is not.
int Level() { return std::clamp(Reading.level, 1, kMaxIncludeLevel); }

std::string_view Statement(int length) {
  return StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars)));
}

// Stored paths end in a NUL, so what follows it is cut before trailing blanks are trimmed. Without
// a NUL the whole text counts.
std::string UpToNul(std::string_view text) {
  std::size_t nul = text.find('\0');
  return std::string(TrimRight(nul == std::string_view::npos ? text : text.substr(0, nul)));
}

// Reads and ignores statements up to the next "$"; the reader's result of the last one.
int SkipToDollar() {
  int result = 0;
  do {
    int n = 0;
    result = NEXTA1(n, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return result;
  } while (result != 2 && result != -2 && result != 3);
  return result;
}

// One $LIB subsection: its library files, and the SPICE references that translate into files of
// their own, for the next include level.
class IncludeDecoder {
 public:
  // At the deepest level next_ lies past the tables, so Run checks the depth before using it.
  explicit IncludeDecoder(int& reportIndex) : reportIndex_(reportIndex), level_(Level()), next_(level_ + 1) {}
  // True when the next level is ready to be read; false at an error or at the end of the input.
  bool Run();

 private:
  // INCLUD's errors by local index; kIncludMessages gives their message numbers.
  enum Error {
    kNestedTooDeeply = 1,  // 217
    kMissingEnd,           // 112
    kTooLong,              // 3
    kNotBracketed,         // 19: a file name not between < and >
    kTooManyFiles,         // 218
    kEndOfMainFile,        // 113
    kDirectory,            // 703
    kNotReadable,          // 704
    kNotFound              // 147
  };
  // Index 0 is a filler, because error_ 0 means that no error was recorded here.
  static constexpr int kIncludMessages[kNotFound + 1] = {0, 217, 112, 3, 19, 218, 113, 703, 704, 147};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Statements();
  bool FileNames(std::string_view statement, int length);
  void Report(const std::string& report);

  int& reportIndex_;
  int level_;
  int next_;
  // Set by a SHOW statement and kept to the end of the subsection; files named before it keep
  // their own flag.
  int showAll_ = 0;
  int spiceCount_ = 0;
  FixedText<NWWCH> work_;  // the file name for the error context
  int error_ = 0;
};

// A line of the file report; it has 50 rows: further lines are dropped, the files are still read.
void IncludeDecoder::Report(const std::string& report) {
  if (reportIndex_ < 1 || reportIndex_ > kFileReportRows) return;
  FILRPT(reportIndex_) = report;
  if (OPTCOM.showDir != 0) DWRITE(kConsoleUnit, 1, report.substr(0, 79));
  ++reportIndex_;
  // Empties the row after the newest one, so that older text does not follow the report.
  if (reportIndex_ <= kFileReportRows) FILRPT(reportIndex_).SetEmpty();
}

// A statement of file names "<name>" or "<name/SHOW>", separated by commas.
bool IncludeDecoder::FileNames(std::string_view statement, int length) {
  int position = 1;
  int showThis = 0;
  while (position <= length) {
    char buffer[NWWCH + 2];
    std::span<char> item(buffer, sizeof buffer);
    int itemLength = 0, delimiter = 0;
    ITEM(statement, length, position, item, itemLength, delimiter, ",", "");
    std::string name(buffer, static_cast<std::size_t>(itemLength));
    std::size_t show = name.find("/SHOW");
    // The switch is split off only when no ">" follows it: "<a.lib>/SHOW" becomes "<a.lib>" with
    // the flag set, while in "<a.lib/SHOW>" it stays part of the name.
    if (show != std::string::npos && name.find('>', show) == std::string::npos) {
      name.resize(show);
      showThis = 1;
    }
    if (name.size() < 2 || name.front() != '<' || name.back() != '>') return Fail(kNotBracketed);
    // Tested before counting, so the count never exceeds the table's rows.
    if (Includes.fileCount(next_) >= kLibraryFilesPerLevel) return Fail(kTooManyFiles);
    const int f = ++Includes.fileCount(next_);
    name = name.substr(1, name.size() - 2);
    // Held only while the file is looked up, so that an error there names it; blanked again after
    // success.
    work_ = name;
    Includes.showFlags(f, next_) = (showAll_ != 0 || showThis != 0) ? 1 : 0;
    showThis = 0;
    std::string path, report;
    int status = 0;
    if (!ReportLibraryFile(name, path, report, status))
      return Fail(status == 1 ? kDirectory : status == 2 ? kNotReadable : kNotFound);
    Includes.fileNames(f, next_) = path + '\0';
    Report(report);
    work_.Blank();
  }
  return true;
}

// The subsection's statements up to its END; true when the next level was entered.
bool IncludeDecoder::Statements() {
  int result = 0;
  for (;;) {
    // Looks at the previous statement's result: a "$" that came before END closed the subsection
    // too early.
    if (result == 2 || result == -2) return Fail(kMissingEnd);
    int length = 0;
    result = NEXTA1(length, ";$", " ");
    // Returns with error_ still 0, so Run adds no message of its own.
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return Fail(kTooLong);
    if (result == 3) {
      // The file ended before END: the driver closes it.
      SetEndOfInput(true);
      return false;
    }
    std::string_view statement = Statement(length);
    if (statement == "SHOW") {
      showAll_ = 1;
      continue;
    }
    if (SPITRX(spiceCount_, length, showAll_) == 1) continue;
    if (RUNCOM.KSTAT <= 0) return false;
    if (statement == "END") {
      // END may be closed by ";" instead of "$"; the rest up to "$" is then skipped, so that the
      // saved column lies past the subsection.
      const int last = result == 1 ? SkipToDollar() : result;
      if (RUNCOM.KSTAT <= 0) return false;
      // Input ending right after END is an error only in the main input; an included file may end
      // there.
      if (last == 3 && level_ == 1) return Fail(kEndOfMainFile);
      Includes.savedColumn(level_) = Reading.column;
      // Raised only after everything succeeded. For "<a.lib>,<b.lib>/SHOW;END$" at level 1, level
      // 2 gets two files with show flags 0 and 1, and reading moves to level 2.
      Reading.level = next_;
      return true;
    }
    if (!FileNames(statement, length)) return false;
  }
}

bool IncludeDecoder::Run() {
  if (level_ >= kMaxIncludeLevel) {
    Fail(kNestedTooDeeply);
  } else {
    // Drops the files of an earlier subsection, which would otherwise be opened again.
    Includes.fileCount(next_) = 0;
    if (Statements()) return true;
    if (error_ == 0) return false;
  }
  ERRMSG(error_, kIncludMessages[error_], work_.View());
  return false;
}

}  // namespace

// Closes no units and leaves SavedUnits alone.
void ResetIncludeStack() {
  Includes = IncludeStack{};
  Reading.level = 1;
  Reading.endOfInput = 0;
}

void ApplyLevelEcho() {
  int level = Level();
  // Level 1 is never hidden, whatever its echo flag says.
  bool hidden = Reading.level > 1 && Includes.echoOff(level) != 0;
  RUNCOM.ConsoleUnit() = hidden ? 0 : SavedUnits.listing;
  RUNCOM.OutputUnit() = hidden ? 0 : SavedUnits.output;
}

bool INCLUD(int& reportIndex) {
  TraceScope trace("INCLUD");
  IncludeDecoder decoder(reportIndex);
  return decoder.Run();
}

bool OpenNextLevelFile() {
  int level = Level();
  // Counted before the open, so a file that fails to open is still passed over.
  int f = ++Includes.currentFile(level);
  STMTXT(level).Blank();
  std::string name = f <= kLibraryFilesPerLevel ? UpToNul(Includes.fileNames(f, level).View()) : std::string();
  Includes.readingName(level) = name;
  Includes.includeStatementLevel(level) = 0;
  Includes.fileEnded(level) = 0;
  int unit = RUNCOM.UNIT(level);
  bool opened = OPFILE(unit, name, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent);
  RUNCOM.UNIT(level) = unit;
  if (!opened) return false;
  Includes.echoOff(level) = Includes.showFlags(f, level) != 0 ? 0 : 1;
  ApplyLevelEcho();
  // The text before the file's first "$" is discarded.
  Reading.column = 0;
  int length = 0;
  NEXTA1(length, "$:", " ");
  return RUNCOM.KSTAT > 0;
}

bool CloseLevelFile() {
  int level = Level();
  CLOSUN(RUNCOM.UNIT(level));
  SetEndOfInput(false);
  if (level <= 1) return true;
  // With three files recorded, closing the first opens the second, and closing the third pops the
  // level. An include-statement file never advances the list.
  if (Includes.includeStatementLevel(level) == 0 && Includes.currentFile(level) < Includes.fileCount(level))
    return OpenNextLevelFile();
  // Read before the flag is cleared below, since the banner depends on it.
  bool includeStatement = Includes.includeStatementLevel(level) != 0;
  Includes.lastClosedName = Includes.readingName(level).Trimmed();
  Includes.currentFile(level) = 0;
  Includes.includeStatementLevel(level) = 0;
  Includes.fileEnded(level) = 0;
  Reading.level = level - 1;
  Reading.column = Includes.savedColumn(level - 1);
  // Must precede the banner, which then goes to the parent's output unit.
  ApplyLevelEcho();
  if (includeStatement) DWRITE(RUNCOM.OutputUnit(), 1, kEndIncludeBanner);
  return true;
}

void PopIncludeStatementLevel() {
  int level = Level();
  if (level <= 1) return;
  CLOSUN(RUNCOM.UNIT(level));
  Includes.lastClosedName = Includes.readingName(level).Trimmed();
  Includes.includeStatementLevel(level) = 0;
  Includes.fileEnded(level) = 0;
  Reading.level = level - 1;
  Reading.column = Includes.savedColumn(level - 1);
  ApplyLevelEcho();
  DWRITE(RUNCOM.OutputUnit(), 1, kEndIncludeBanner);
}

// Unwinds from the innermost level, so the column left at the end is the one saved for level 1.
// Echo is restored once, and no banner is written.
void CloseAllLevels() {
  while (Reading.level > 1) {
    int level = Level();
    CLOSUN(RUNCOM.UNIT(level));
    Includes.currentFile(level) = 0;
    Includes.includeStatementLevel(level) = 0;
    Includes.fileEnded(level) = 0;
    Reading.level = level - 1;
    Reading.column = Includes.savedColumn(level - 1);
  }
  ApplyLevelEcho();
}

}  // namespace tirmex
