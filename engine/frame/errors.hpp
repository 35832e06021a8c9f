#pragma once
// Numbered errors. The routine that finds an error records it in ERRCOM and returns; KSTAT becomes
// -1 so every caller unwinds. The text is looked up only by the end-of-run error report.
#include <string>
#include <string_view>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kExtraErrorLines = 11;
constexpr int kFunctionLevels = 12;  // the outermost function (level 0) and 11 nested calls

struct ErrorRecord {
  int acFlag = 0;
  int perturbationCount = 0;     // modified pivots of a refused correction
  int singularPosition = 0;      // the row of the first modified pivot of the last fixed-order factorisation
  double conditionIndicator = 0; // the condition indicator of a refused correction
  int errorIndex = 0;
  int messageNumber = 0;
  int traceDepth = 0;
  int inputLineNumber = 0;
  int functionDepth = -1;
  Table<int, 0, kFunctionLevels - 1> functionNumbers;
  Table<int, 0, kFunctionLevels - 1> callPositions;
  int statementReference = 0;
  int extraLineCount = 0;
  FixedText<80> context;
  FixedText<80> extraText;
  FixedText<80> statementText;
  Table1<FixedText<80>, kExtraErrorLines> extraLines;
  char libraryText[81] = {};  // NUL-terminated message of the user-function library
};
extern ErrorRecord ERRCOM;

// The statement reader's position, for the error record and the echo of a failing statement.
struct StatementPosition {
  int line = 0;       // line at which the current statement began
  int column = 0;     // its start column less 1 (0 inside an include file)
  int startLine = 0;  // the statement-position maps at the current statement counter
  int endLine = 0;
  int startColumn = 0;
  int endColumn = 0;
};

// Records numbered error `number` with the routine's local index and a context text naming the
// object of the error (a single blank for none). ERRMSG(0, 0, ...) withdraws the error.
void ERRMSG(int index, int number, std::string_view context);
void ERRC(int index, int number);
// Error exit of the engine-side services: records `number` when positive, pops `name` from the
// trace, returns false.
bool TraceErrorExit(const char* name, int site, int number);
void ERRTXT(std::string_view text);
void AppendErrorLine(const char* text);
void ERRADL(std::string_view text);
// Copies the extra lines into lines[0..count-1]; returns the count.
int ERRGTL(FixedText<80>* lines, int capacity);
bool ERROK();
bool RUNEND();

// Clears the record (input line number and library text stay).
void ClearErrorRecord();

}  // namespace tirmex
