#pragma once
// What the rest of the engine calls of the input description compiler.
#include <string>
#include <string_view>

#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// The function code register, its fill pointer and the head-position table by function number
// (a built-in's argument count, a compiled function's head position in KF, a table's negated number).
constexpr int kFunctionCodeWords = 300000;
constexpr int kFunctionHeads = NWWCOF;
extern Table1<int, kFunctionCodeWords, 209> KF;
extern int KFTOP;
extern Table1<int, kFunctionHeads, 219> KFADR;

// The parameter statement register of $CON: one record per parameter that an expression computes
// (words 1 to KQTOP); record k begins at KQPOS(k), and KQPOS(NKQ + 1) = KQTOP + 1.
constexpr int kParameterStatementWords = 50000;
extern Table1<int, kParameterStatementWords, 207> KQ;
extern int KQTOP;
extern int NKQ;
extern Table1<int, kParameterStatementWords + 1, 207> KQPOS;

// The event counter of the threshold decoder: the events counted since the last event generation.
// A model header keeps how many its body counted; the model expansion adds them for every copy.
int& ThresholdReferenceCount();

// The list store: the system-variable and model-path lists while the description is decoded, the
// compiled lists of the analysis sections and the bloc lists; `count` is the last word in use.
constexpr int kListStoreWords = 100000;
struct IntegerListStore {
  Table1<int, kListStoreWords, 213> word;
  int count = 0;
};
extern IntegerListStore ListStore;

// The quoted texts of the run, in the order of their string registers STR#0001 ...; handed to the
// user-function library at the end of input.
constexpr int kQuotedTexts = 20;
struct QuotedTextTable {
  Table1<FixedText<80>, kQuotedTexts> text;
  int count = 0;
};
extern QuotedTextTable QuotedTexts;

// Input decoding of one run. `work` is the empty-description flag: 1 once decoding has begun, 0 as
// soon as a subsection of $$DES other than $LIB is decoded. True while KSTAT > 0.
bool inpdat(int& work);

// The statement reader's position, for the error record and the echo of a failing statement.
struct StatementPosition {
  int line = 0;       // line at which the current statement began
  int column = 0;     // its start column less 1 (0 inside an include file)
  int startLine = 0;  // the statement-position maps at the current statement counter
  int endLine = 0;
  int startColumn = 0;
  int endColumn = 0;
};
int ReaderIncludeLevel();
void SetReaderIncludeLevel(int level);
void SetReaderLineCounter(int counter);
// The include file now being read (empty at the primary level).
std::string ReaderIncludeFileName();
// The current input line up to the character before the reading position.
std::string ReaderLineSoFar();
StatementPosition ReaderStatementPosition();

// Converts one item in the description's number syntax (scale suffixes included); false when the
// item is not a number.
bool ConvertNumberItem(std::string_view item, double& value);

// While the description is compiled, the function code lives in KF: whether function f is a
// procedure (its head word negative).
bool CompiledFunctionIsProcedure(int f);

}  // namespace tirmex
