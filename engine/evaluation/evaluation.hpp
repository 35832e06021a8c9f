#pragma once
// What the compiler and the model call of the evaluation core: the interpreter of compiled code,
// the built-in and user-library functions, the delayed-value lookup and the table store. The
// compiler calls it for constants, the model for every component.
#include <cmath>
#include <span>

#include "engine/frame/fixed_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/evaluation/value_and_derivatives.hpp"

namespace tirmex {

// Registers the user-library functions after the built-in ones (the session start).
void USRINI();
// Hands the description's quoted texts, in the order of their string registers, to the
// user-function library.
void USRTXT(std::span<const FixedText<80>> texts);
// Releases the work arrays of table interpolation.
void FreeTableWork();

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

// Derivatives formed ahead of the request for them (the residual evaluated for a Jacobian that may
// not come, when the solver rejects its point): while `ahead` is set, a derivative that has no value
// (SQRT at 0) is noted in `unformed` instead of ending the evaluation, and the Jacobian that does
// come evaluates its records again, which reports it where it always was.
struct DerivativesAheadRecord {
  bool ahead = false;
  bool unformed = false;
};
extern DerivativesAheadRecord DerivativesAhead;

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
FunctionCodeView RunFunctionCode();

// Evaluates function n on its argument codes (one per argument slot): the value, and with the flags
// the derivative columns that DerivativeRequest asks for. Codes 1 to 800 read firstValues[c - 1],
// codes 801 to B - 1 secondValues[c - 801], codes from B the register VV(c - B). After an error the
// result is undefined and KSTAT is negative.
double FUNVAL(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
              std::span<const double> firstValues, std::span<const double> secondValues, int firstFlag,
              int secondFlag, int delaySensitivityCount);
// FUNVAL for the commonest call of a component: a compiled function (no procedure) with one code per
// argument slot, whose body has a translation, asked (wantFirst) for the first-set columns of its
// variable arguments in argument order and for nothing else. It makes those requests itself and
// leaves the request tables, ERRCOM and the entry as FUNVAL does. kDirectNotTaken: the call needs
// FUNVAL (the caller's requests are not made and nothing the caller reads has changed); kDirectFailed:
// the error is reported, KSTAT negative and result 0, as FUNVAL after an error.
constexpr int kDirectNotTaken = -1, kDirectDone = 0, kDirectFailed = 1;
int FUNVALDirect(int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                 std::span<const double> secondValues, bool wantFirst, double& result);
// FUNVALDirect for a call made again and again from one site (a component of an evaluation list,
// site its group): a direct call after a FUNVALAgain that was not taken keeps the shape of the call
// for the site until the run's code is released, and while the call names the same function and
// argument codes the next calls run the translated body alone, leaving entry 1 of the value stack and nothing
// else (no request tables, no ERRCOM chain). kDirectNotTaken: nothing was changed that the caller
// reads; the call must be made the ordinary way (the site stays pending until the next direct call
// or ForgetPendingSite), and an error of the body is reported there.
int FUNVALAgain(int site, int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                std::span<const double> secondValues, bool wantFirst, double& result);
void ForgetPendingSite();
// While on, the comparisons and logical operators of every evaluation give margins, not truths:
// the difference of a comparison's operands, positive where it is true (its magnitude for .NE.,
// negated for .EQ.), and the smaller (.AND.) or larger (.OR.) of two margins. What a condition's
// margin is to the level where its branch changes, its truth value is to the branch.
void AskTruthMargins(bool on);
// The run's code is handed over: from here the interpreter translates each function of it at its
// first call and keeps the translation (and the call shapes of FUNVALAgain) until the release, which
// comes with the run's. Calls on other code, and every call outside a run, go word by word.
void BeginRunTranslations();
void ReleaseRunTranslations();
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
// The functions of one argument (SINH to INV, no user-library function in their place), which the
// interpreter applies through ElementaryOnTop: MORVFU's value and columns for m = 1, the result in
// the entry that starts at top; the status as MORVFU's.
bool IsElementaryFunction(int n);
// EXP with its derivative: a straight line beyond the point where the value reaches 1e15, so that a
// Newton step far out does not overflow, and 0 (derivative 0) below -50.
constexpr double kExpUpper = 34.538776, kExpLineOrigin = 33.538776, kExpSlope = 1e15, kExpLower = -50;
inline void ExpWithDerivative(double x, double& value, double& derivative) {
  if (x > kExpUpper) {
    value = (x - kExpLineOrigin) * kExpSlope;
    derivative = kExpSlope;
  } else if (x > kExpLower) {
    value = std::exp(x);
    derivative = value;
  }
}
int ElementaryOnTop(int n, int top, int width, int firstFlag);
// ElementaryOnTop for an entry of the given columns, without the request tables, that reports
// nothing: the status alone (the caller makes the call again to report it).
int ElementaryOnTopQuiet(int n, int top, EntryColumns columns);

// ---------------------------------------------------------------------------------------------
// The user-function library (its own side in user_library.hpp).

// Library functions are numbered after the built-in ones up to the capacity of the engine's table
// of argument counts.
constexpr int kMaxLibraryFunctions = NWWWRK - kBuiltinFunctions;

// Handed unchanged to every library call; kept by the analyses (the transient integration writes
// the current time into value 2 after copying it into value 1, and the first integer).
struct UserFunctionRunContextRecord {
  Table1<double, 4> values;
  Table1<int, 4> integers;
};
extern UserFunctionRunContextRecord UserFunctionRunContext;
// The context of the last library call as the engine handed it over.
struct UserFunctionExchangeRecord {
  Table1<double, 4> values;
  Table1<int, 4> integers;
};
extern UserFunctionExchangeRecord UserFunctionExchange;

// Evaluates library function `function` (NSTF0 < function <= NSTF) on the argument values at
// positions(1 .. n) of `values`: its value, and the partial derivatives by the arguments in
// partials(1 .. n). request 0 asks the library for the derivatives. A failing call gives status
// non-zero and the value 0, and sets the library's text for the error report.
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
// x(TIME - tau) of delay `delay` from its history in engine/sparse/delay_store.hpp (x itself
// outside the transient and periodic analyses); slope := d x(TIME - tau) / d tau (-1 when the
// description has no time analysis); sensitivityValues[0 .. P - 1] receive the delay sensitivities.
double GetDelayedValue(int& delay, double& x, double& tau, double& slope, double* sensitivityValues, int& P);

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
// entries to fill. slopes1 and slopes2, when given, receive in the same places the derivatives of
// dfda1 and dfda2 by the referenced entries: the mixed columns of a call by variables and parameters.
double EvaluateTableFunction(double& a1, double& a2, double& dfda1, double& dfda2, std::span<double> output,
                             const int& table, const int& K, std::span<const int> codes,
                             std::span<const int> positions, int& status, std::span<double> slopes1 = {},
                             std::span<double> slopes2 = {});
double EvaluateSpline(double& x, double& startSlope, double& endSlope, double& dydx, const int& table,
                      int& status);
double EvaluateSteps(double& x, double& width, double& derivative, const int& table, int& status);

}  // namespace tirmex
