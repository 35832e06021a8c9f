#pragma once
// The statement reader: assembles the next statement of the description from the line store or the
// file of the current include level, drops comments and blanks outside "<" ">", stops at one of
// the caller's terminators and leaves the statement in StatementBuffer. It echoes the input lines
// to the output listing and each statement to the listing unit, keeps the position of every
// statement of the main input, switches to the file of an "INCLUDE=<" statement and polls the
// user's stop requests.
#include <string>
#include <string_view>

#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

constexpr int kStatementCards = NWWSTL;                        // 200 card images
constexpr int kStatementChars = kStatementCards * kCardWidth;  // 16000 characters
constexpr int kMaxIncludeLevel = 4;                            // the main input and three file levels
constexpr int kPositionMapEntries = 100000;

// The statement just read; characters after its length are blank.
extern FixedText<kStatementChars> StatementBuffer;

// The reading state shared by the reader, the include files and the driver.
struct ReadingState {
  int level = 1;      // 1 the main input, 2 to 4 files
  int column = 0;     // where the next statement starts on the current line; 0 or above 80: a new line
  int mainLine = -1;  // last line taken from the line store; -1 before the first statement of a run
  int startLine = 0;  // line and column at which the current statement began
  int startColumn = 0;
  int statementCounter = 0;  // statements read at level 1; runs on through the session
  int endOfInput = 0;        // a decoder met the end of a file; read and cleared by the driver
  int fileLines = 0;         // the description's own lines: the echo counts no further
  // The name whose "<" the end of the main input found still open, as the line shows it from the
  // "<" on; blank when the input ended outside one.
  FixedText<kCardWidth> unclosedName;
};
extern ReadingState Reading;

// The current line of each include level.
extern Table1<FixedText<kCardWidth>, kMaxIncludeLevel> STMTXT;

// Start and end of every statement of the main input, by statement counter. The counter runs on
// through the session; the maps keep the last 100000 statements, so the current statement's entry
// is always right.
struct StatementPositionMaps {
  Table<int, 0, kPositionMapEntries - 1> startLine, endLine, startColumn, endColumn;
};
extern StatementPositionMaps PositionMaps;
inline int PositionMapIndex(int counter) {
  int n = counter % kPositionMapEntries;
  return n < 0 ? n + kPositionMapEntries : n;
}

// Reads the next statement: k (the terminator's position in the set), -k when the statement
// filled the buffer (characters after the 16000th dropped), the set's length + 1 when the input
// ended first. An empty skip set skips nothing.
int NEXTA1(int& length, std::string_view terminators, std::string_view skip);
// Characters from to last of the statement buffer (empty when last < from).
std::string StatementTextOf(int from, int last);
// Inserts text before position p of the statement buffer and raises last; false when it would
// no longer fit.
bool InsertStatementText(int p, std::string_view text, int& last);
// n as a decimal number without leading blanks, NUL-ended, into a text of 15 characters.
void ECHLIN(int n, char (&text)[15]);

void SetEndOfInput(bool ended);
bool EndOfInput();

// The reader's records for a new session, and the per-level lines for a new decoding.
void ResetReadingState();
void ResetLevelLines();

}  // namespace tirmex
