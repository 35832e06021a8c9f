#pragma once
// What the rest of the engine calls of the input description compiler.
#include <span>
#include <string>
#include <string_view>

#include "engine/frame/errors.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {

// The compiler's records: the session reset empties them all, the per-run reset those of one run.
void ResetCompilerRecords(ResetKind kind);

// The function code register, its fill pointer and the head-position table by function number
// (a built-in's argument count, a compiled function's head position in KF, a table's negated number).
constexpr int kFunctionCodeWords = 300000;
constexpr int kFunctionHeads = NWWCOF;
extern Table1<int, kFunctionCodeWords, 209> KF;
extern int KFTOP;
extern Table1<int, kFunctionHeads, 219> KFADR;
// KF with KFADR as the interpreter reads them while the description is compiled.
FunctionCodeView DecodingFunctionCode();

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

int ReaderIncludeLevel();
void SetReaderIncludeLevel(int level);
void SetReaderLineCounter(int counter);
// The include file now being read (empty at the primary level).
std::string ReaderIncludeFileName();
// The current input line up to the character before the reading position.
std::string ReaderLineSoFar();
StatementPosition ReaderStatementPosition();

// Each IF construct of the run, numbered from 1 in the order read as its condition's name counts
// them, as its statement wrote IF(condition)THEN; empty for a number the run has not read.
std::string_view WrittenCondition(int construct);

// Converts one item in the description's number syntax (scale suffixes included); false when the
// item is not a number.
bool ConvertNumberItem(std::string_view item, double& value);

// While the description is compiled, the function code lives in KF: whether function f is a
// procedure (its head word negative).
bool CompiledFunctionIsProcedure(int f);

// ---------------------------------------------------------------------------------------------
// Matrices.

// The matrices defined by MAT statements (network, models, $CON, $POS), row-major everywhere.
// Model expansion adds the copies of matrices defined inside models.
constexpr int kMatrixPlain = 0, kMatrixInternalCopy = 1, kMatrixInternal = 3, kMatrixPlainCopy = 10;
struct MatrixTableRecord {
  int NMAT = 0;                               // matrices defined
  int NMATEL = 0;                             // elements numbered so far
  int MAXMEL = 0;                             // largest element count met in a matrix expression
  int MAXDEP = 0;                             // largest operand-stack depth met in a matrix expression
  Table1<FixedText<32>, NWWMAT, 278> MATNAM;  // name without the "%" of an internal matrix
  Table1<FixedText<32>, NWWMAT, 278> MATFST;  // name of element (1,1) as its statement names it
  Table1<int, NWWMAT, 278> MATROW, MATCOL;
  Table1<int, NWWMAT, 278> MATADR;          // B + register, 2B + component, or a variable / component-list position
  Table1<int, NWWMAT, 278> MATKND;          // kMatrixPlain ... kMatrixPlainCopy
  Table1<int, NWWMAT, 278> MATCTX;          // 0 network, -1 $CON, analysis kind in $POS, above them a model slot
  Table1<int, NWWMAT, 278> MATRHS;          // the right side is a matrix expression
  Table1<int, NWWMAT, 278> MATINF;          // the values came from a matrix file
  Table1<int, NWWMAT, 278> MATOK;           // the network decoder has handled the definition
  Table1<int, NWWMAT, 278> MATEXP;          // the first generated statement (component code, or MATADR)
  Table1<int, NWWMAT, 278> MATMEL, MATDEP;  // largest element count and stack depth of its expression
  Table1<int, NWWMAT, 278> MATINS;          // a word of the component that model expansion copied it from
  Table1<int, NWWMAT, 278> MATPTH;          // model path of a copy (0 when defined directly)
  // Per matrix kept in elements: the elements of the matrices that its statement refers to
  // (written by the post-input processing).
  Table1<int, NWWMAT, 278> MATREF;
};
extern MatrixTableRecord MatrixTable;

// The coefficient store: coefficients of matrix stamps, numeric literals of post-processing, values
// of initial-value statements and of AC sources; appended to VV at the end of input.
constexpr int kCoefficientEntries = 4000;
struct CoefficientStoreRecord {
  Table1<double, kCoefficientEntries, 201> value;
  int count = 0;
};
extern CoefficientStoreRecord CoefficientStore;

// The model-local reference list of post-processing: for each 0 operand word of the blocks, in
// order, the component-list number of the name that a model reference designates; the post-input
// processing puts the codes in place.
constexpr int kPostModelReferences = 5000;
struct PostReferenceRecord {
  Table1<int, kPostModelReferences, 201> position;
  int count = 0;
};
extern PostReferenceRecord PostModelReferences;
// The matrix whose element (1,1) has operand code `code` (codes below B taken modulo 800), 0 when
// none.
int MATLOC(int code);
// The matrix of kind `kind` that owns the internal element name, with its row and column; 0 when none.
int MATFND(int kind, std::string_view name, int& row, int& col);
// The static check of the compiled matrix function fno on its operand codes: 0 when it may be
// evaluated (its end word becomes the matrix interpreter's end mark), 1 after an error. maxElements
// and depth receive the largest element count and operand-stack depth met.
int MATERR(int fno, std::span<const int> operands, const FunctionCodeView& code, int& maxElements, int& depth);
// Evaluates the matrix function whose head is at position head of `code` for matrix k: the operand
// codes fill its argument slots 2, 3, ... The result, rows x columns elements of the value and its
// derivative columns, is left in entry 1 of the value stack, element i column c at
// ValueStack((i - 1) (ndmax + 1) + c + 1). Derivatives: with matrixVariables 0, nd columns by the
// scalar codes list[0..nd-1]; else by every element of the matrices whose codes are
// list[0..matrixVariables-1]. x and xd are the values of the system variables and of their time
// derivatives. 1, or 0 after an error.
int MATFUN(int k, int head, std::span<const int> operands, const FunctionCodeView& code, std::span<const double> x,
           std::span<const double> xd, int nd, int matrixVariables, int ndmax, std::span<const int> list);

// ---------------------------------------------------------------------------------------------
// Read by the model processing.

// The node variables of model path `path` (every node when path is 0) for a CONNEX*ALL output:
// their numbers from record word 7 on, word 6 their count n and word 1 n + 1.
void COLIST(Table1<int, 400>& record, int path);
// The real-time display's parameter (kind and code as in the parameter lists) and the position in KK
// of the list of $CON statements that depend on it, written by the component checks.
struct DisplayParameterRecord {
  int kind = 0;
  int code = 0;
  int dependents = 0;
};
extern DisplayParameterRecord DisplayParameter;

}  // namespace tirmex
