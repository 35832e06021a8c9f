#pragma once
// What the rest of the engine calls of the model processing and expression evaluation.
#include <span>

#include "engine/frame/fixed_types.hpp"
#include "engine/frame/resets.hpp"
#include "engine/model/value_and_derivatives.hpp"

namespace tirmex {

// The interpreter's work areas, the function-evaluation chain and the table store.
void ResetModelRecords(ResetKind kind);

// Registers the user-library functions after the built-in ones (the session start).
void USRINI();
// The width of a printable system-variable name; longer names are cut.
constexpr int kSystemVariableNameWidth = 80;
// Printable name of system variable `index` (its length is returned).
int SystemVariableName(int index, char* text80);

// What the post-input processing leaves for the equation set-up: the bloc of every system variable
// (element 0 the number of blocs), and per explicit variable v (above the implicit ones) the codes
// of the variables it depends on and its dependence class (2: nonlinear in implicit variables).
std::span<const int> BlocPartition();
std::span<const int> ExplicitVariableDependencies(int v);
int ExplicitVariableClass(int v);
// Formats where in the engine-side description an error arose, as extra lines of the error record.
void FormatErrorContext();
// Release of the engine-side description at the end of a run.
void FreeDescription();
void FreeDescriptionWork();

// Model expansion of the decoded network: every use of a model replaced by its body. It writes the
// $CON list (IPCON), the flat component list (IPCOMP) into KK, the model-path list (IPPATH), the
// system-variable list (IPSYS) and the initial-value lists (IPINIT) into the list store, and sets
// the system-variable count (RUNCOM.nVariables); order is 3, or 2 when both component counts it
// keeps are above 0; dcPath / connection: a component other than C and DN / any component joins
// node 0 (both 1 when no two-terminal branch joins two different nodes).
void XPAND(int& order, int& dcPath, int& connection);
struct ExpansionCounts {
  int first = 0;     // capacitive components and time derivatives that act as capacitances
  int second = 0;    // inductive ones
  int models = 0;    // models and matrix stamps defined
  int branches = 0;  // component entries of the name store
  int paths = 0;     // model copies
};
extern ExpansionCounts XPNCNT;
// The post-input processing at $$STOP (the function code moved into KK, the post-processing blocks
// relinked, the outputs checked, the sensitivity counts filled).
void INTERM(const Table1<int, 6>& videoMarks);
// The end of input's part for the coefficient store: its entries are appended to VV behind the
// register count and the coefficient word of every stamp record (types 50 and 51 of the component
// list) becomes the VV code of the record's first coefficient. False after message 201.
bool AppendCoefficientStore();
// Hands the quoted texts to the user-function library.
void USRTXT();
// Releases the work arrays of table interpolation.
void FreeTableWork();
// The node variables of model path `path` (every node when path is 0) for a CONNEX*ALL output:
// their numbers from record word 7 on, word 6 their count n and word 1 n + 1.
void COLIST(Table1<int, 400>& record, int path);
// Writes the model path of a component entry as text (the names of its model references, each
// followed by "("; NUL-ended, cut to size - 1 characters); returns the number of parentheses opened
// (0, with length 0 and the text untouched, for the top level or an unknown path).
int GetPathText(int pathWord, int& length, char* text, int size);

// ---------------------------------------------------------------------------------------------
// Compiled-expression interpreter.

constexpr int kInterpreterWords = 4000;  // doubles of the value stack and of the slot area
constexpr int kMaxArgumentSlots = 500;
constexpr int kRequestEntries = 2000;    // argument slots plus extra register requests
constexpr int kDelayReferences = 10;     // "DEL" references recorded per evaluation
constexpr int kMaxNesting = 11;          // nested calls below the outermost function

// The value stack: entry e (from 1) holds W doubles from position (e - 1) W + 1, laid out as
// ValueAndDerivatives describes. After a call entry 1 holds the result and its derivative columns
// (ResultEntry). Also the matrix stack of the matrix evaluation.
extern Table1<double, kInterpreterWords, 502> ValueStack;
// The slots of all active frames; slot k of the outermost call at (k - 1) W + 1. Also the product
// work area of the matrix evaluation.
extern Table1<double, kInterpreterWords, 503> SlotArea;

// The callers' derivative requests: filled before a call, rewritten by it into column numbers.
struct DerivativeRequestRecord {
  Table1<int, kRequestEntries, 501> firstRequest;   // per argument slot, then per extra entry
  Table1<int, kRequestEntries, 501> secondRequest;
  int extraCount = 0;   // extra (register) entries behind the argument slots
  int firstCount = 0;   // N1
  int secondCount = 0;  // N2
  Table1<int, kRequestEntries, 501> firstIndex;      // request entry that owns column k
  Table1<int, kRequestEntries, 501> secondIndex;
  Table1<int, kRequestEntries, 501> firstRegister;   // per request entry: the register code, or 0
  Table1<int, kRequestEntries, 501> secondRegister;
  // Filled by the component evaluation before the call: the second-set column of sensitivity
  // parameter p (0: none), where the delay sensitivities of "DEL" are added.
  Table1<int, kRequestEntries, 501> parameterColumn;
};
extern DerivativeRequestRecord DerivativeRequest;

// The "DEL" references met during the last call, with the derivative columns of each delayed
// expression (first-set columns, or second-set ones with delay sensitivities).
struct DelayTraceRecord {
  int count = 0;
  Table1<int, kDelayReferences> delayNumber;
  Table1<int, kDelayReferences> columnCount;
  Table2<double, kInterpreterWords, kDelayReferences> columns;  // (column, reference)
};
extern DelayTraceRecord DelayTrace;

// A code register and its function-head table, both 1-based: while the description is compiled KF
// with KFADR, after the post-input processing KK as both.
struct FunctionCodeView {
  int* words = nullptr;  // words[i - 1] is word i
  int size = 0;
  const int* heads = nullptr;  // heads[n - 1] is the head word of function n
  int headCount = 0;
};
FunctionCodeView DecodingFunctionCode();
FunctionCodeView RunFunctionCode();

// Evaluates function n on its argument codes (one per argument slot): the value, and with the flags
// the derivative columns that DerivativeRequest asks for. Codes 1 to 800 read firstValues[c - 1],
// codes 801 to B - 1 secondValues[c - 801], codes from B the register VV(c - B). After an error the
// result is undefined and KSTAT is negative.
double FUNVAL(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
              std::span<const double> firstValues, std::span<const double> secondValues, int firstFlag,
              int secondFlag, int delaySensitivityCount);
// W of the last evaluation.
int EntryWidth();
// Entry 1 of the value stack after a call: the result with the columns of the last evaluation.
ValueAndDerivatives ResultEntry();

// ---------------------------------------------------------------------------------------------
// Built-in function library.

// Shared with the user-function library and the AC delay: the stack position of each argument's
// value and the partial derivative of the result by each argument.
extern Table1<int, kMaxArgumentSlots, 516> ArgumentPositions;
extern Table1<double, kMaxArgumentSlots, 516> ArgumentPartials;

// Evaluates built-in or library function n on the top m entries of the value stack (top = first
// position of the top entry); the result replaces the first argument's entry, which becomes the
// top. m becomes the count the interpreter sees; status 0, or the index of the error reported.
void MORVFU(int n, int& m, int& top, int width, int firstFlag, int secondFlag, int& status);
// The user-function library's evaluation (value array, partials, argument positions, request
// flag, status, function number).
double USRFUN(Table1<double, kInterpreterWords, 502>& values, Table1<double, kMaxArgumentSlots, 516>& partials,
              const Table1<int, kMaxArgumentSlots, 516>& positions, int& request, int& status, int& function);

// For each table identification number c, the function number of the internal table "#T" c.
extern Table<int, 0, 255> TABMAP;

// ---------------------------------------------------------------------------------------------
// Delayed-value lookup: the polynomial of degree n (0 to 6) through the n + 1 newest points before
// ring position pos, at time t; slope := its negated time derivative; sensitivityValues[p - 1] the
// same interpolation of sensitivity row p (rows of LV values behind row 0, coefficient rows of 7).
// Rings too short for the degree or two points at one time are refused (messages 513, 515).
double TIMDLY(int LT, int LV, const double* timeRing, const double* valueRows, double t, double& slope,
              double* sensitivityValues, double* coefficientRows, int pos, int& recompute, int n, int P);
double POLINT(double t, const double* abscissae, const double* ordinates, double* coefficients, int n,
              int recompute, int derivativeWanted, double& derivative);
double CURTIM();

// ---------------------------------------------------------------------------------------------
// Table store. Tables are numbered from 1 in the order in which they are terminated; the
// reference walk takes the record index (number - 1). Results are 1 for success, 0 for failure.

// Entries above this threshold may encode a register reference.
constexpr double kTableReferenceThreshold = 1.0000000000000001e+200;

void SetTableValueBase(double* base);
void ResetTableStore();
// Opens a table of class 1 (one argument) or 2 (a grid or a family of curves).
int initab(const int& tableClass);
int AppendTableValue(const double& value);
// Closes the current curve of a family and opens the next.
int tabbloc();
// Closes the table. form: the five words of the table form block, word 1 first; layout 1 point
// rows, below 1 a grid. A table that cannot be interpolated is refused with its message: fewer than
// two points, curves or value columns (759), abscissae or neighbouring curve parameters that do
// not grow (436), a column short of values (22).
int termtab(const int* form, const int& layout);
// The "REPEAT" check of the last terminated table (1 when there is none yet): first and last
// values agree to 12 digits; the table's period becomes the span of its abscissae.
int CheckPeriodicTable(int& unused);
int GetTableRefCount(int record);
int NextTableReference(int record, int& code, int& restart);
int CollectTableReferences(const int& record, std::span<int> list);
// The next segment (x_r, y_r) - (x_r+1, y_r+1) of a column of block 1; 0 after the last.
int NextTablePoint(double& x, double& y, double& nextX, double& nextY, const int& table, const int& column);
int GetTableForm(const int& table);
int TableCount();
void FreeTableWork();
void FreeTables();

// Whether a table entry encodes a reference to an existing register; code receives its code.
bool DecodeTableReference(double entry, int& code);

// ---------------------------------------------------------------------------------------------
// Table, spline and step interpolation. Statuses beyond the table function's 1 (no such column)
// and the spline's 1 (no storage) and 2 (outside the table):
constexpr int kTableNotIncreasing = 3;  // abscissae or curve parameters not increasing where used
constexpr int kTableTooSmall = 4;       // fewer than two points, curves or value columns
constexpr int kNoSuchTable = 5;

// output, codes: indexed by request entry (element e - 1 for entry e); positions: the K request
// entries to fill.
double EvaluateTableFunction(double& a1, double& a2, double& dfda1, double& dfda2, std::span<double> output,
                             const int& table, const int& K, std::span<const int> codes,
                             std::span<const int> positions, int& status);
double EvaluateSpline(double& x, double& startSlope, double& endSlope, double& dydx, const int& table,
                      int& status);
double EvaluateSteps(double& x, double& width, double& derivative, const int& table, int& status);

// ---------------------------------------------------------------------------------------------
// Sensitivities of registers by the run's sensitivity parameters, as the complex post-processing
// reads and writes them: the width P of the rows, the AC sensitivity store over the registers
// first to last (a complex register at index i owns rows i - first and i - first + 1), and the two
// rows (real and imaginary part, P doubles each) of a code: from the store inside its range, zeros
// for any other code. A code outside the range is not stored.
void SetSensitivityCount(const int& P);
void AllocateACSensStore(const int& first, const int& last);
void GetRegisterSensitivities(const int& code, double* row1, double* row2);
void SetRegisterSensitivities(const int& code, const double* row1, const double* row2);

}  // namespace tirmex
