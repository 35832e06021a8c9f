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

// Local error indexes of INCLUD and their messages.
constexpr int kIncludMessages[10] = {0, 217, 112, 3, 19, 218, 113, 703, 704, 147};

int Level() { return std::clamp(Reading.level, 1, kMaxIncludeLevel); }

std::string_view Statement(int length) {
  return StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars)));
}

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

}  // namespace

void ResetIncludeStack() {
  Includes = IncludeStack{};
  Reading.level = 1;
  Reading.endOfInput = 0;
}

void ApplyLevelEcho() {
  int level = Level();
  bool hidden = Reading.level > 1 && Includes.echoOff(level) != 0;
  RUNCOM.ConsoleUnit() = hidden ? 0 : SavedUnits.listing;
  RUNCOM.OutputUnit() = hidden ? 0 : SavedUnits.output;
}

bool INCLUD(int& reportIndex) {
  TraceScope trace("INCLUD");
  int showAll = 0, showThis = 0;
  FixedText<NWWCH> work;
  int error = 0;
  int level = Level();
  int next = level + 1;
  int spiceCount = 0;
  int result = 0;
  if (level >= kMaxIncludeLevel) {
    error = 1;
  } else {
    Includes.fileCount(next) = 0;
  }
  while (error == 0) {
    if (result == 2 || result == -2) {
      error = 2;
      break;
    }
    int length = 0;
    result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) {
      error = 3;
      break;
    }
    if (result == 3) {
      // The file ended before END: the driver closes it.
      SetEndOfInput(true);
      return false;
    }
    std::string_view statement = Statement(length);
    if (statement == "SHOW") {
      showAll = 1;
      continue;
    }
    if (SPITRX(spiceCount, length, showAll) == 1) continue;
    if (RUNCOM.KSTAT <= 0) return false;
    if (statement == "END") {
      int last = result == 1 ? SkipToDollar() : result;
      if (RUNCOM.KSTAT <= 0) return false;
      if (last == 3 && level == 1) {
        error = 6;
        break;
      }
      Includes.savedColumn(level) = Reading.column;
      Reading.level = next;
      return true;
    }
    int position = 1;
    while (error == 0 && position <= length) {
      char buffer[NWWCH + 2];
      std::span<char> item(buffer, sizeof buffer);
      int itemLength = 0, delimiter = 0;
      ITEM(statement, length, position, item, itemLength, delimiter, ",", "");
      std::string name(buffer, static_cast<std::size_t>(itemLength));
      std::size_t show = name.find("/SHOW");
      if (show != std::string::npos && name.find('>', show) == std::string::npos) {
        name.resize(show);
        showThis = 1;
      }
      if (name.size() < 2 || name.front() != '<' || name.back() != '>') {
        error = 4;
        break;
      }
      if (Includes.fileCount(next) >= kLibraryFilesPerLevel) {
        error = 5;
        break;
      }
      int f = ++Includes.fileCount(next);
      name = name.substr(1, name.size() - 2);
      work = name;
      Includes.showFlags(f, next) = (showAll != 0 || showThis != 0) ? 1 : 0;
      showThis = 0;
      std::string path, report;
      int status = 0;
      if (!ReportLibraryFile(name, path, report, status)) {
        error = status == 1 ? 7 : status == 2 ? 8 : 9;
        break;
      }
      Includes.fileNames(f, next) = path + '\0';
      // The file report has 50 rows: further lines are dropped, the files are still read.
      if (reportIndex >= 1 && reportIndex <= kFileReportRows) {
        FILRPT(reportIndex) = report;
        if (OPTCOM.showDir != 0) DWRITE(kConsoleUnit, 1, report.substr(0, 79));
        ++reportIndex;
        if (reportIndex <= kFileReportRows) FILRPT(reportIndex).SetEmpty();
      }
      work.Blank();
    }
  }
  ERRMSG(error, kIncludMessages[error], work.View());
  return false;
}

bool OpenNextLevelFile() {
  int level = Level();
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
  if (Includes.includeStatementLevel(level) == 0 && Includes.currentFile(level) < Includes.fileCount(level))
    return OpenNextLevelFile();
  bool includeStatement = Includes.includeStatementLevel(level) != 0;
  Includes.lastClosedName = Includes.readingName(level).Trimmed();
  Includes.currentFile(level) = 0;
  Includes.includeStatementLevel(level) = 0;
  Includes.fileEnded(level) = 0;
  Reading.level = level - 1;
  Reading.column = Includes.savedColumn(level - 1);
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
