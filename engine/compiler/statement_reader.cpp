#include "engine/compiler/statement_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/file_units.hpp"
#include "platform/paths.hpp"

namespace tirmex {

FixedText<kStatementChars> StatementBuffer;
ReadingState Reading;
Table1<FixedText<kCardWidth>, kMaxIncludeLevel> STMTXT;
StatementPositionMaps PositionMaps;

namespace {

constexpr std::string_view kStartIncludeBanner = "******************************* START INCLUDE **";
constexpr int kStatementEchoPiece = 72;

int Level() { return std::clamp(Reading.level, 1, kMaxIncludeLevel); }
bool AtMainLevel() { return Reading.level <= 1; }

std::string_view SetOf(std::string_view set) { return set.empty() || set[0] == '\0' ? std::string_view() : set; }

bool StatusWindowUp() { return OPTCOM.batch != 0 && OPTCOM.noWindows == 0; }

// The lines of the description as its file counts them: the empty line after a final line feed
// (the text keeps one so that it is written back with it) is no line of the file.
int DescriptionLineCount() {
  int count = std::abs(GetStoredLineCount());
  if (count > 0) {
    FixedText<80> last;
    GetStoredLine(count - 1, last);
    if (last.Trimmed().empty()) --count;
  }
  return count;
}

// Echoes the first n characters of the level's current line (the "INCLUDE" mark NUL shows as a blank).
void EchoLine(int unit, int n) {
  if (unit <= 0) return;
  n = std::clamp(n, 0, kCardWidth);
  std::string text(STMTXT(Level()).View().substr(0, static_cast<std::size_t>(n)));
  std::replace(text.begin(), text.end(), '\0', ' ');
  DWRITE(unit, 1, text);
}

void FirstCallOfRun() {
  if (StatusWindowUp()) Windows().SetStatusText(Windows().GetLanguage() == 1 ? "décodage" : "decoding");
  if (OPTCOM.noWindows == 0 && Windows().IsIconified() != 0) Windows().SetStatusText("decode");
  Reading.mainLine = 0;
  ERRCOM.inputLineNumber = 0;
  Reading.column = 79;
  char count[15];
  const int lines = DescriptionLineCount();
  Reading.fileLines = lines;
  ECHLIN(lines, count);
  char line[256];
  Windows().FormatEchoMessage(0, 1, count, line);
  if (ECHOON() != 0) Windows().SetEchoInputPhase(NWWINL, lines, 48, 1, 1, line, "");
}

void MoveStartMaps(int line, int column) {
  if (!AtMainLevel()) return;
  int i = PositionMapIndex(Reading.statementCounter);
  PositionMaps.startLine(i) = line;
  PositionMaps.startColumn(i) = column;
}

enum class LineRead { Read, Ended, Stopped };

LineRead ReadNextLine(std::string_view terminators, bool leading, bool& readError) {
  int level = Level();
  if (level > 1) {
    int unit = RUNCOM.UNIT(level);
    if (Includes.fileEnded(level) != 0 || unit <= 0) {
      Includes.fileEnded(level) = 1;
      return LineRead::Ended;
    }
    std::string record;
    int status = platform::ReadRecord(unit, record);
    if (status == platform::kEndOfFile) {
      // The file is not read again: a later call sees the end at once and echoes nothing twice.
      Includes.fileEnded(level) = 1;
      return LineRead::Ended;
    }
    if (status != 0) {
      STMTXT(level).Blank();
      if (!terminators.empty()) STMTXT(level)(1) = terminators[0];
      readError = true;
      return LineRead::Read;
    }
    STMTXT(level) = record;
    return LineRead::Read;
  }
  if (Includes.fileEnded(1) != 0) return LineRead::Ended;
  if (Reading.mainLine >= NWWINL) {
    Includes.fileEnded(1) = 1;
    return LineRead::Ended;
  }
  if (StatusWindowUp() && Reading.mainLine % 10 == 0 && Windows().PollStatusEvents() == 0) {
    RUNCOM.KSTAT = kAbortRequested;
    return LineRead::Stopped;
  }
  ++Reading.mainLine;
  ERRCOM.inputLineNumber = Reading.mainLine;
  if (leading) {
    Reading.startLine = Reading.mainLine;
    Reading.startColumn = 1;
    MoveStartMaps(Reading.mainLine, 1);
  }
  if (Reading.mainLine > std::abs(GetStoredLineCount())) {
    Includes.fileEnded(1) = 1;
    return LineRead::Ended;
  }
  GetStoredLine(Reading.mainLine - 1, STMTXT(1));
  return LineRead::Read;
}

// NEXTA1: the next statement, assembled across lines and include files up to one of the
// terminators; the characters of skip are left out.
class StatementAssembler {
 public:
  StatementAssembler(std::string_view terminators, std::string_view skip)
      : terminators_(terminators), skip_(skip), inputEnded_(static_cast<int>(terminators.size()) + 1) {}
  // The terminator's number (negative when the statement filled the buffer), or the count of
  // terminators plus one when the input has ended.
  int Run(int& length);

 private:
  // NEXTA1's errors by local index; kMessages gives their message numbers.
  enum Error {
    kReadError = 1,  // 114: a line of an include file could not be read
    kNestedTooDeep   // 217
  };
  static constexpr int kMessages[kNestedTooDeep + 1] = {0, 114, 217};
  enum class Assembly { kTerminated, kInputEnded, kStopped };

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  Assembly Assemble(int& length);
  void EchoStatement(int length) const;
  bool SwitchToIncludeFile(int length);
  bool Statement(int& length);

  // What the line shows from the "<" that opened the current bracket on: the file name, up to the
  // end of its statement as the user meant it.
  std::string OpenedName(const FixedText<kCardWidth>& line, int col) const {
    std::string name;
    for (int c = col; c <= kCardWidth; ++c) {
      const char ch = line(c);
      if (terminators_.find(ch) != std::string_view::npos || ch == '#') break;
      name += ch == '\t' ? ' ' : ch;
    }
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  const std::string_view terminators_, skip_;
  const int inputEnded_;
  std::string unclosed_;
  int result_ = 0;
  bool readError_ = false;  // a line could not be read; the statement still ends and is echoed
  int error_ = 0;
};

// Collects the characters of one statement into the buffer, reading lines as needed.
StatementAssembler::Assembly StatementAssembler::Assemble(int& length) {
  length = 0;
  Reading.startLine = Reading.mainLine;
  Reading.startColumn = Reading.column;
  MoveStartMaps(Reading.mainLine, Reading.column);
  StatementBuffer.Blank();
  int depth = 0;
  bool leading = true;
  bool newLine = Reading.column < 1 || Reading.column > kCardWidth;
  int echoLength = Reading.column == 0 ? 1 : kCardWidth;
  int col = Reading.column;
  for (;;) {
    if (newLine) {
      if (Includes.fileEnded(Level()) == 0) EchoLine(RUNCOM.OutputUnit(), echoLength);
      LineRead read = ReadNextLine(terminators_, leading, readError_);
      if (read == LineRead::Stopped) return Assembly::kStopped;
      if (read == LineRead::Ended) {
        if (Reading.level <= 1 || Includes.includeStatementLevel(Level()) == 0) {
          // A "<" never closed has taken the rest of the input into this statement: whatever error
          // the end then gives names the name that lacks its ">", not the last object decoded.
          if (depth > 0) ShowContextObject(unclosed_);
          if (Reading.level <= 1) {
            if (depth > 0)
              Reading.unclosedName = unclosed_;
            else
              Reading.unclosedName.Blank();
          }
          return Assembly::kInputEnded;
        }
        PopIncludeStatementLevel();
        col = Reading.column;
        newLine = col < 1 || col > kCardWidth;
        echoLength = kCardWidth;
        continue;
      }
      col = 1;
      newLine = false;
    }
    const FixedText<kCardWidth>& line = STMTXT(Level());
    for (; col <= kCardWidth; ++col) {
      char c = line(col);
      if (c == '\t') c = ' ';
      if (leading && c == ' ') {
        if (col == kCardWidth)
          MoveStartMaps(Reading.mainLine + 1, 1);
        else
          MoveStartMaps(Reading.mainLine, col + 1);
        continue;
      }
      if (c == '<' && ++depth == 1) unclosed_ = OpenedName(line, col);
      if (c == '>') --depth;
      if (depth <= 0) {
        if (!skip_.empty() && skip_.find(c) != std::string_view::npos) continue;
        std::size_t k = terminators_.find(c);
        if (k != std::string_view::npos) {
          Reading.column = col + 1;
          result_ = length >= kStatementChars ? -static_cast<int>(k + 1) : static_cast<int>(k + 1);
          return Assembly::kTerminated;
        }
        if (c == '#') {
          echoLength = col;
          for (int e = kCardWidth; e > col; --e) {
            if (line(e) != ' ' && line(e) != '\t') {
              echoLength = e;
              break;
            }
          }
          newLine = true;
          break;
        }
      }
      // Every write stays inside the buffer: characters after the 16000th are dropped.
      leading = false;
      if (length < kStatementChars) {
        ++length;
        StatementBuffer(length) = c;
      }
    }
    if (!newLine) {
      echoLength = leading ? Reading.column - 1 : kCardWidth;
      newLine = true;
    }
  }
}

void StatementAssembler::EchoStatement(int length) const {
  int listing = RUNCOM.ConsoleUnit();
  if (listing <= 0) return;
  if (length == 0) DWRITE(listing, 1, " ");
  for (int p = 1; p <= length; p += kStatementEchoPiece)
    DWRITE(listing, 1,
           StatementBuffer.View().substr(static_cast<std::size_t>(p - 1),
                                         static_cast<std::size_t>(std::min(kStatementEchoPiece, length - p + 1))));
}

// The "INCLUDE=<" statement: the rest is read from the named file at the next level. False when
// the call must end, with no error of its own when the open has reported.
bool StatementAssembler::SwitchToIncludeFile(int length) {
  int level = Level();
  int output = RUNCOM.OutputUnit();
  EchoLine(output, Reading.column - 1);
  DWRITE(output, 1, kStartIncludeBanner);
  // The part already echoed is blanked; the NUL marks where the include statement ended.
  for (int i = 1; i <= Reading.column - 2 && i <= kCardWidth; ++i) STMTXT(level)(i) = ' ';
  if (Reading.column - 1 >= 1 && Reading.column - 1 <= kCardWidth) STMTXT(level)(Reading.column - 1) = '\0';
  if (level >= kMaxIncludeLevel) return Fail(kNestedTooDeep);
  std::string name(StatementBuffer.View().substr(9, static_cast<std::size_t>(std::max(length - 10, 0))));
  std::string path = platform::IsAbsolutePath(name) ? name : GetInputDirPath() + name;
  int next = level + 1;
  int unit = RUNCOM.UNIT(next);
  bool opened = OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent);
  RUNCOM.UNIT(next) = unit;
  if (!opened) return false;
  // Reading of this level resumes right after the include statement when the file has ended.
  Includes.savedColumn(level) = Reading.column;
  Reading.level = next;
  Includes.fileCount(next) = 0;
  Includes.currentFile(next) = 0;
  Includes.readingName(next) = path;
  Includes.includeStatementLevel(next) = 1;
  Includes.echoOff(next) = Includes.echoOff(level);
  Includes.fileEnded(next) = 0;
  STMTXT(next).Blank();
  Reading.column = 0;
  return true;
}

// The next statement, an include statement followed into its file. False when the call must end
// at once.
bool StatementAssembler::Statement(int& length) {
  for (;;) {
    switch (Assemble(length)) {
      case Assembly::kStopped: result_ = inputEnded_; return false;
      case Assembly::kInputEnded: result_ = inputEnded_; return true;
      case Assembly::kTerminated: break;
    }
    EchoStatement(length);
    if (readError_) return Fail(kReadError);
    if (length < 9 || StatementBuffer.View().substr(0, 9) != "INCLUDE=<") return true;
    if (!SwitchToIncludeFile(length)) return false;
  }
}

int StatementAssembler::Run(int& length) {
  result_ = inputEnded_;
  if (Reading.mainLine < 0) FirstCallOfRun();
  ERRCOM.inputLineNumber = Reading.mainLine;
  if (AtMainLevel()) ++Reading.statementCounter;
  if (!Statement(length)) {
    if (error_ != 0) ERRMSG(error_, kMessages[error_], " ");
    return result_;
  }
  if (RUNCOM.KSTAT > 0 && ECHOON() != 0) {
    // The reader's count passes the last line when it meets the end of the text: the echo shows
    // the description's lines only.
    int aborted = 0;
    REQSTP(std::min(ERRCOM.inputLineNumber, Reading.fileLines), aborted);
  }
  if (AtMainLevel()) {
    int i = PositionMapIndex(Reading.statementCounter);
    PositionMaps.endLine(i) = Reading.mainLine;
    PositionMaps.endColumn(i) = Reading.column - 1;
  }
  return result_;
}

}  // namespace

void ECHLIN(int n, char (&text)[15]) {
  for (char& c : text) c = ' ';
  std::snprintf(text, sizeof text, "%d", n);
}

void SetEndOfInput(bool ended) { Reading.endOfInput = ended ? 1 : 0; }
bool EndOfInput() { return Reading.endOfInput != 0; }

void ResetReadingState() {
  Reading = ReadingState{};
  PositionMaps.startLine.Fill(0);
  PositionMaps.endLine.Fill(0);
  PositionMaps.startColumn.Fill(0);
  PositionMaps.endColumn.Fill(0);
  StatementBuffer.Blank();
  ResetLevelLines();
}

void ResetLevelLines() {
  for (int l = 1; l <= kMaxIncludeLevel; ++l) STMTXT(l).Blank();
}

int NEXTA1(int& length, std::string_view terminators, std::string_view skip) {
  TraceScope trace("NEXTA1");
  StatementAssembler assembler(terminators, SetOf(skip));
  return assembler.Run(length);
}

// The reader's position as the error record and the echo of a failing statement read it.
int ReaderIncludeLevel() { return Reading.level; }
void SetReaderIncludeLevel(int level) { Reading.level = level; }
void SetReaderLineCounter(int counter) { Reading.mainLine = counter; }

std::string ReaderIncludeFileName() {
  if (Reading.level <= 1) return {};
  return std::string(Includes.readingName(Level()).Trimmed());
}

std::string ReaderLineSoFar() {
  int n = std::clamp(Reading.column - 1, 0, kCardWidth);
  std::string text(STMTXT(Level()).View().substr(0, static_cast<std::size_t>(n)));
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

StatementPosition ReaderStatementPosition() {
  StatementPosition p;
  p.line = Reading.startLine;
  p.column = AtMainLevel() ? Reading.startColumn - 1 : 0;
  int i = PositionMapIndex(Reading.statementCounter);
  p.startLine = PositionMaps.startLine(i);
  p.endLine = PositionMaps.endLine(i);
  p.startColumn = PositionMaps.startColumn(i);
  p.endColumn = PositionMaps.endColumn(i);
  return p;
}

std::string StatementTextOf(int from, int last) {
  // Positions outside the buffer hold nothing.
  from = std::max(from, 1);
  last = std::min(last, static_cast<int>(StatementBuffer.View().size()));
  if (last < from) return std::string();
  return std::string(
      StatementBuffer.View().substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(last - from + 1)));
}

bool InsertStatementText(int p, std::string_view text, int& last) {
  const int n = static_cast<int>(text.size());
  if (last + n > kStatementChars) return false;
  for (int q = last; q >= p; --q) StatementBuffer(q + n) = StatementBuffer(q);
  for (int i = 0; i < n; ++i) StatementBuffer(p + i) = text[static_cast<std::size_t>(i)];
  last += n;
  return true;
}

}  // namespace tirmex
