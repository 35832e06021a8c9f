// FUNVAL, the engine's evaluator of compiled function code: a postfix stack machine whose entries
// carry a value with its derivative columns, so that one pass gives the value, the derivatives by
// two sets of variables and the mixed second derivatives between the sets.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/cleared_records.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/model_work.hpp"

namespace tirmex {

Table1<double, kInterpreterWords, 502> ValueStack;
Table1<double, kInterpreterWords, 503> SlotArea;
DerivativeRequestRecord DerivativeRequest;
DerivativesAheadRecord DerivativesAhead;
DelayTraceRecord DelayTrace;

namespace {

constexpr int kIntegralSites = 5;
constexpr int kDepths = kMaxNesting + 1;  // the outermost function and 11 nested ones
constexpr int kIntegralLevels = 12;       // beyond this level count the integral is taken as it stands
constexpr double kIntegralTolerance = 1e-7;
constexpr double kIntegralMarker = -1e36;
constexpr int kMaxTableNumber = 255;      // "TABL#" identification numbers run from 0 to 255
static_assert(kMaxArgumentSlots <= kRequestEntries, "every argument slot has its request entry");

// FUNVAL's errors by local index.
enum FunvalError {
  kStackOverflow = 1,
  kSetUpSlots,
  kStoreSlot,
  kTooDeep,
  kDivideByZero,
  kNegativePower,
  kTooManySlots,
  kUnresolvedArgument,
  kTooManyIntegrals,
  kDelayNotPositive,
  kSplineRange,
  kTableColumn,
  kSplineMemory,
  kTableNumberRange,
  kNotATable,
  kMalformedCode,
  kTooManyDerivatives,
  kTableNotIncreasingError,
  kTableTooSmallError,
  kTooManyDelays,
  kNotFinite,
  kIntegralVariable,
  kCallSlots,
};
constexpr int kFunvalMessages[kCallSlots + 1] = {0,   502, 503, 503, 504, 505, 506, 516, 516, 522, 524, 754,
                                                 760, 915, 517, 518, 515, 501, 520, 759, 513, 515, 515, 503};

// The record of one active function: the outermost at depth 0, each nested call one deeper.
struct Frame {
  int function = 0;
  int returnPc = 0;
  int callerBase = 0;
  int callerExtent = 0;
  int endPosition = 0;  // 0: nothing planted
  int savedEndWord = 0;
  bool outputArguments = false;
  int argumentSlots = 0;
  int highestStored = 0;  // the highest slot stored, which bounds the copy-back of output arguments
};

// One INTEGRAL call word of the current call: where its integrand is re-run and how far the
// Romberg levels have come.
struct IntegralSite {
  int position = 0;
  int state = -1;  // -1 before the first arrival, else the points evaluated at the current level
  int integrandEntry = 0;
  int reentry = 0;
  double lo = 0, hi = 0;
  double lowValue = 0, highValue = 0;
  double step = 0, next = 0;
  int level = 0, points = 0;
  double previousSimpson = 0;
};

// The head of a compiled function as the interpreter reads it.
// What a call needs of the head of the called function (the words that FunctionHead names, read
// here from the code being run).
struct CalledHead {
  int closing = 0;          // position of the body's closing word
  bool procedure = false;   // kind words follow: the function may have output arguments
  int declared = 0;         // a: the declared argument count
  int slots = 0;            // s = a + d, d the hidden argument slots
  int bodyStart = 0;
};

// The body of an outermost function translated for a loop with no decoding: operands resolved
// to slots and registers, operators to small codes, an operand used at once by the add, subtract or
// arithmetic operator after it taken as one operation with it, EXP apart. Only bodies of operands,
// operators and one-argument built-ins are translated; anything else (stores, skips, jumps, nested
// functions, integrals, delays, tables) runs word by word. The translation runs quietly: a call it
// cannot finish (an error, a value not finite) is made again word by word, which reports it from
// its word.
enum class Step : unsigned char {
  kZero,
  kSlot,
  kRegister,
  kNegate,
  kAdd,
  kSubtract,
  kArithmetic,  // product, quotient, power
  kTruth,       // logical and relational operators
  kElementary,
  kExp,
  kAddRegister,
  kSubtractRegister,
  kArithmeticRegister,
  kAddSlot,
  kSubtractSlot,
  kArithmeticSlot,
  kEnd,  // closes the operations, so that the loop keeps no end of its own
};

// Twelve bytes, so that a body's operations take few cache lines.
struct Operation {
  Step step = Step::kZero;
  std::int16_t word = 0;  // the operator word, or the built-in's number
  int index = 0;          // the register's index from 0, or the slot's number from 0
  int code = 0;           // a register's code word, for its request columns
};
static_assert(sizeof(Operation) == 12);

constexpr int kPlannedFunctions = 4096;  // functions numbered beyond run word by word
// The widths of entries without second-set columns whose translations run with the width fixed:
// a value and up to three first-set columns (a component of up to three variables).
constexpr int kWidestFixedEntry = 4;

// Calls made again from one site with more arguments are made the ordinary way every time.
constexpr int kQuickArguments = 8;
constexpr int kKeptSites = 1 << 20;      // call sites beyond make every call the ordinary way

// A function's translation and its head, made at its first call on the run's code and kept until
// that code is released with the run (nothing changes the run's code while it lives).
struct FunctionPlan {
  bool made = false;
  CalledHead head;
  bool headRead = false;  // the head decodes
  bool translated = false;
  bool runnable = false;
  std::vector<Operation> operations;
  int deepest = 0;       // the most stack entries the body holds
  int highestSlot = 0;   // the highest slot it reads
  int lowestSlot = 0;    // the lowest (0: none read)
};
[[gnu::always_inline]] inline int ArithmeticValue(int word, double av, double bv, bool second, double& f, Partials& p);
[[gnu::always_inline]] inline int ArithmeticValueOnly(int word, double av, double bv, double& f);

// While margins are asked for, a comparison gives how far its operands stand from the level where
// its truth changes instead of the truth itself, positive where it is true: the difference of the
// operands (its magnitude for .NE., the magnitude negated for .EQ.); .AND. and .OR. take the smaller
// and the larger of two margins, which keeps the sign of their truth.
bool gTruthMargins = false;

[[gnu::cold]] double MarginOf(int word, double av, double bv) {
  switch (word) {
    case kOrWord: return std::fmax(av, bv);
    case kAndWord: return std::fmin(av, bv);
    case kGtWord:
    case kGeWord: return av - bv;
    case kLtWord:
    case kLeWord: return bv - av;
    case kEqWord: return -std::fabs(av - bv);
    default: return std::fabs(av - bv);
  }
}

// The truth of a comparison or logical word on two values (a positive value is true); false when
// the word is neither.
[[gnu::always_inline]] inline bool TruthOf(int word, double av, double bv, bool& truth) {
  switch (word) {
    case kOrWord: truth = av > 0 || bv > 0; return true;
    case kAndWord: truth = av > 0 && bv > 0; return true;
    case kGtWord: truth = av > bv; return true;
    case kGeWord: truth = av >= bv; return true;
    case kLtWord: truth = av < bv; return true;
    case kLeWord: truth = av <= bv; return true;
    case kEqWord: truth = av == bv; return true;
    case kNeWord: truth = av != bv; return true;
    default: return false;
  }
}

// The machine. Its work areas are fixed in size and reused by every call; nothing survives a call
// but what the callers read afterwards.
class Interpreter {
 public:
  double Evaluate(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
                  std::span<const double> firstValues, std::span<const double> secondValues, int firstFlag,
                  int secondFlag, int delaySensitivityCount);
  int EvaluateDirect(int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                     std::span<const double> secondValues, bool wantFirst, double& result);
  int EvaluateAgain(int site, int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                    std::span<const double> secondValues, bool wantFirst, double& result);
  void ForgetPendingSite() { pendingSite_ = -1; }
  void BeginRun();
  void ReleaseRun();
  int Width() const { return width_; }
  EntryColumns Columns() const { return columns_; }
  void Reset();

 private:
  bool Fail(FunvalError error, const char* context = " ") {
    error_ = error;
    context_ = context;
    return false;
  }

  // Set-up of one call.
  bool SetUpCall(int n, const FunctionCodeView& code);
  bool ArgumentSlots(int n, int argumentCount);
  bool AssignColumns();
  void AssignColumnsOfSet(Table1<int, kRequestEntries, 501>& request, Table1<int, kRequestEntries, 501>& index,
                          Table1<int, kRequestEntries, 501>& registers, int entries, int& count, int* codes,
                          int* columns, int& registerCount);
  bool FillArgumentSlots(std::span<const int> argumentCodes, std::span<const double> firstValues,
                         std::span<const double> secondValues);
  void StartExecution(int n);

  // Execution.
  bool Execute(double& result);
  FunctionPlan* RunPlanOf(int n);
  const FunctionPlan* PlanOf(int n);
  void Translate(FunctionPlan& plan, const int* body, int length) const;
  bool RunBody(const FunctionPlan* plan, double& result);
  bool RunTranslation(const FunctionPlan& plan, const double* slots, double& result);
  template <int W, bool kRegisterColumns>
  bool RunTranslationOfWidth(const FunctionPlan& plan, const double* slots, double& result);
  template <int W, bool kRegisterColumns>
  void PushRegister(double* entry, const Operation& op) const;
  void KeepShape(int n, std::span<const int> argumentCodes, const FunctionPlan& plan);
  void SetUpEntryOfFirstColumns(int n1);
  bool Stop(double& result);
  bool PushOperand(int word);
  bool OpenEntry();
  bool StoreTop(int word);
  bool ApplyOperator(int word);
  bool ApplyArithmetic(int word, ValueAndDerivatives a, ValueAndDerivatives b);

  // Calls.
  bool Call(int function);
  bool CallCompiledFunction(int function, int head);
  bool CallTableFunction(int head);
  bool CallTableByNumber();
  bool CallStepsOrSpline(int function);
  bool CallDelay();
  bool CallIntegral();
  bool CallLibrary(int function, int head);
  bool TableCall(int aEntry, int bEntry, int table);

  // Return.
  bool ReturnFromOutermost(double& result);
  bool ReturnFromNested();
  void RestorePlantedWords();

  bool ReadHead(int p, CalledHead& head) const;
  bool ReadOutermostHead(int n, int p, CalledHead& head);
  int TableOfHead(int function) const;
  int TableOfArgument(double value) const;

  ValueAndDerivatives Entry(int e) {
    return {ValueStack.Data() + static_cast<long>(e - 1) * width_, columns_};
  }
  ValueAndDerivatives Top() { return Entry(top_); }
  ValueAndDerivatives Slot(int absolute) {
    return {SlotArea.Data() + static_cast<long>(absolute - 1) * width_, columns_};
  }
  bool SlotFits(int absolute) const {
    return absolute >= 1 && static_cast<long>(absolute) * width_ <= kInterpreterWords;
  }
  void SetSlotValue(int absolute, double value) { Slot(absolute).SetConstant(value); }
  // The top entry is a computed value from here on: it no longer names the slot it was loaded from.
  void TopIsComputed() { loadedSlot_[top_] = 0; }

  // The call.
  CodeRanges codes_{0};
  int nstf_ = 0;
  int firstFlag_ = 0, secondFlag_ = 0, delaySensitivityCount_ = 0;
  EntryColumns columns_;
  int width_ = 1;
  int topLimit_ = kInterpreterWords;  // the most entries of width_ words the stack holds
  bool first_ = false, second_ = false;  // first-set (second-set) columns are formed
  int outermostSlots_ = 0;
  int declared_ = 0;
  bool compiled_ = false;
  int bodyStart_ = 0;
  int error_ = 0;
  const char* context_ = " ";

  // The code and the machine state.
  int* words_ = nullptr;
  int size_ = 0;
  const int* heads_ = nullptr;
  int headCount_ = 0;
  int top_ = 0;
  int depth_ = 0;
  int base_ = 0;
  int extent_ = 0;
  int pc_ = 0;
  Frame frames_[kDepths];
  int loadedSlot_[kInterpreterWords + 1];          // per stack entry: the absolute slot it came from
  int pushedAt_[kDepths][kInterpreterWords + 1];   // per depth and entry: the word that pushed it
  int copyBack_[kInterpreterWords + 1];            // per absolute slot: the caller slot of an output
  int synthetic_[kMaxArgumentSlots + 2];           // the body run for a built-in or table function

  // Register requests: the column of each register code whose derivative is wanted.
  int firstRegisterCodes_[kRequestEntries], firstRegisterColumns_[kRequestEntries];
  int firstRegisterCount_ = 0;
  int secondRegisterCodes_[kRequestEntries], secondRegisterColumns_[kRequestEntries];
  int secondRegisterCount_ = 0;

  // The INTEGRAL sites, with their running sums per column.
  IntegralSite sites_[kIntegralSites];
  int siteCount_ = 0;
  double siteSum_[kIntegralSites][kInterpreterWords];
  double siteTrapezoid_[kIntegralSites][kInterpreterWords];
  double sitePreviousTrapezoid_[kIntegralSites][kInterpreterWords];

  double tableOutput_[kRequestEntries];
  // The derivatives of the table's slopes by its referenced entries, for the mixed columns.
  double tableSlopes1_[kRequestEntries];
  double tableSlopes2_[kRequestEntries];
  std::vector<double> tableMixed_;  // n1 x n2, kept from call to call
  double delaySensitivities_[kRequestEntries];

  // The run's code: translations are made and kept only between its hand-over and its release.
  bool runCode_ = false;
  std::vector<FunctionPlan> plans_;  // by function number

  // The shape of a call made again and again from one site (a component of an evaluation list):
  // what a direct call found out about it, kept for the run, for calls with the first-set columns
  // and without. The operations are those of the function's translation for such calls.
  struct CallShape {
    bool valid = false;
    int function = 0;
    int variables = 0;  // variable arguments: the first-set columns of a call that wants them
    const int* arguments = nullptr;
    int slots = 0;
    long lastFirst = 0, lastSecond = 0;  // the highest element read of each vector
  };
  std::vector<CallShape> shapes_;  // by site
  int pendingSite_ = -1;           // the site whose next direct call gives its shape
};

// Static storage: the work areas start as zeros without an initialiser of their own, so they cost
// the program neither file size nor start-up time.
Interpreter gInterpreter;

// ---------------------------------------------------------------------------------------------
// Set-up of one call.

// Nothing of an earlier call is left in the column maps, the delay trace or the integral sites, and
// the call stack names the called function alone.
[[gnu::always_inline]] inline bool Interpreter::SetUpCall(int n, const FunctionCodeView& code) {
  DerivativeRequestRecord& R = DerivativeRequest;
  codes_ = CurrentCodeRanges();
  nstf_ = RUNCOM.NSTF;
  words_ = code.words;
  size_ = code.size;
  heads_ = code.heads;
  headCount_ = code.headCount;
  depth_ = 0;
  frames_[0] = Frame{};
  columns_ = EntryColumns{};
  width_ = 1;
  topLimit_ = kInterpreterWords;

  if (secondFlag_ != 0)
    for (int k = 1; k <= kMaxArgumentSlots; ++k) R.secondIndex(k) = 0;
  R.firstCount = R.secondCount = 0;
  DelayTrace.count = 0;
  siteCount_ = 0;
  ERRCOM.functionDepth = 0;
  ERRCOM.functionNumbers(0) = n;
  ERRCOM.callPositions(0) = 0;
  frames_[0].function = n;
  if (n < 1 || n > headCount_) return Fail(kMalformedCode);
  return true;
}

inline bool Interpreter::ReadHead(int p, CalledHead& head) const {
  if (p + 2 > size_) return false;
  head.closing = std::abs(words_[p - 1]);
  head.procedure = words_[p - 1] < 0;
  head.declared = words_[p] % kTypeKindModulus;
  head.slots = head.declared + FunctionHead::SlotDigits(words_[p + 1]);
  head.bodyStart = p + FunctionHead::kHeadWords + (head.procedure ? head.slots + 1 : 0);
  return head.declared >= 0 && head.closing >= head.bodyStart && head.closing <= size_;
}

// The plan of function n of the run's code (its head read, its body not yet translated), or nullptr
// for any other code or a function numbered beyond the plans.
[[gnu::always_inline]] inline FunctionPlan* Interpreter::RunPlanOf(int n) {
  if (!runCode_ || words_ != KK.Data() || size_ != NWWCOD || n < 1 || n >= kPlannedFunctions) return nullptr;
  if (static_cast<int>(plans_.size()) <= n) plans_.resize(static_cast<std::size_t>(n) + 1);
  FunctionPlan& plan = plans_[static_cast<std::size_t>(n)];
  if (!plan.made) {
    plan.made = true;
    plan.headRead = ReadHead(heads_[n - 1], plan.head);
  }
  return &plan;
}

// The head of outermost compiled function n at p: read once a run for the run's code.
[[gnu::always_inline]] inline bool Interpreter::ReadOutermostHead(int n, int p, CalledHead& head) {
  if (const FunctionPlan* plan = RunPlanOf(n)) {
    head = plan->head;
    return plan->headRead;
  }
  return ReadHead(p, head);
}

// The argument slots s of the called function: a compiled body gets its end marker planted over
// its closing word for the duration of the call.
[[gnu::always_inline]] inline bool Interpreter::ArgumentSlots(int n, int argumentCount) {
  const int head = heads_[n - 1];
  compiled_ = n > nstf_ && head > 0;
  if (n > nstf_ && head == 0) return Fail(kMalformedCode);
  int s = 0;
  if (compiled_) {
    CalledHead h;
    if (!ReadOutermostHead(n, head, h)) return Fail(kMalformedCode);
    Frame& f0 = frames_[0];
    f0.endPosition = h.closing;
    f0.savedEndWord = words_[h.closing - 1];
    f0.outputArguments = h.procedure;
    f0.argumentSlots = h.slots;
    words_[h.closing - 1] = codes_.OutermostEndWord();
    s = h.slots;
    declared_ = h.declared;
    bodyStart_ = h.bodyStart;
  } else if (n > nstf_) {  // a $TABLE as a function of two arguments
    s = declared_ = 2;
  } else {
    // The slots the interpreter sees: hidden state arguments, LAPLACE's gain in front.
    switch (n) {
      case kFunctionOld: s = 2; break;
      case kFunctionRandom: s = 1; break;
      case kFunctionZeroref:
      case kFunctionDel: s = 4; break;
      case kFunctionTabl:
      case kFunctionLaplace: s = 3; break;
      default: s = head;
    }
    declared_ = s;
  }
  if (s > kMaxArgumentSlots || s < 0) return Fail(kTooManySlots);
  if (argumentCount < s) return Fail(kUnresolvedArgument);
  outermostSlots_ = s;
  return true;
}

// The columns of one set: each request entry that asks for a derivative gets the next column, and
// a request above B names the register whose derivative the column carries.
void Interpreter::AssignColumnsOfSet(Table1<int, kRequestEntries, 501>& request,
                                     Table1<int, kRequestEntries, 501>& index,
                                     Table1<int, kRequestEntries, 501>& registers, int entries, int& count,
                                     int* codes, int* columns, int& registerCount) {
  // The caller has checked entries against the tables' extent, and count never passes i.
  int* const requests = request.Data() - 1;
  int* const indexes = index.Data() - 1;
  int* const registerCodes = registers.Data() - 1;
  for (int i = 1; i <= entries; ++i) {
    registerCodes[i] = 0;
    const int wanted = requests[i];
    if (wanted == 0) continue;
    ++count;
    indexes[count] = i;
    if (codes_.RegisterOfCode(wanted) > 0) {
      registerCodes[i] = wanted;
      codes[registerCount] = wanted;
      columns[registerCount++] = count;
    }
    requests[i] = count;
  }
}

// Column assignment: the requests of the caller become column numbers, which fix the entry width.
[[gnu::always_inline]] inline bool Interpreter::AssignColumns() {
  DerivativeRequestRecord& R = DerivativeRequest;
  firstRegisterCount_ = secondRegisterCount_ = 0;
  const int entries = outermostSlots_ + R.extraCount;
  int n1 = 0, n2 = 0;
  if ((firstFlag_ != 0 || secondFlag_ != 0) && declared_ + R.extraCount >= 1) {
    if (entries > kRequestEntries || R.extraCount < 0) return Fail(kTooManyDerivatives);
    if (firstFlag_ != 0)
      AssignColumnsOfSet(R.firstRequest, R.firstIndex, R.firstRegister, entries, n1, firstRegisterCodes_,
                         firstRegisterColumns_, firstRegisterCount_);
    if (secondFlag_ != 0)
      AssignColumnsOfSet(R.secondRequest, R.secondIndex, R.secondRegister, entries, n2, secondRegisterCodes_,
                         secondRegisterColumns_, secondRegisterCount_);
  }
  columns_ = EntryColumns{n1, n2};
  width_ = columns_.Width();
  topLimit_ = kInterpreterWords / width_;
  R.firstCount = n1;
  R.secondCount = n2;
  first_ = firstFlag_ != 0 && n1 > 0;
  second_ = secondFlag_ != 0 && n2 > 0;

  // The outermost slots must fit the slot area.
  const int s = outermostSlots_;
  if (static_cast<long>(width_ + 1) * s + 1 > kInterpreterWords ||
      static_cast<long>(width_) * (s + 1) > kInterpreterWords)
    return Fail(kSetUpSlots);
  return true;
}

// Slots 2 to s + 1 of the outermost frame from the argument codes; a requested argument is the
// variable of its own column.
[[gnu::always_inline]] inline bool Interpreter::FillArgumentSlots(std::span<const int> argumentCodes, std::span<const double> firstValues,
                                    std::span<const double> secondValues) {
  // The outermost slots are fewer than the request entries (ArgumentSlots has checked them).
  const int* const firstRequests = DerivativeRequest.firstRequest.Data() - 1;
  const int* const secondRequests = DerivativeRequest.secondRequest.Data() - 1;
  for (int i = 1; i <= outermostSlots_; ++i) {
    const int c = argumentCodes[i - 1];
    double value = 0.0;
    // A delay slot still unnumbered means the code reorganisation never saw this call.
    if (c < 0 || c == codes_.StateSlotCode(kDelaySlotKind)) return Fail(kUnresolvedArgument);
    if (codes_.IsVariableCode(c)) {
      // The caller's value arrays: a time derivative's code names the second one.
      if (c <= kDerivativeCodeOffset) {
        if (c > static_cast<int>(firstValues.size())) return Fail(kUnresolvedArgument);
        value = firstValues[c - 1];
      } else {
        const int k = c - kDerivativeCodeOffset;
        if (k > static_cast<int>(secondValues.size())) return Fail(kUnresolvedArgument);
        value = secondValues[k - 1];
      }
    } else if (c != 0) {
      const int k = codes_.RegisterOfCode(c);
      if (k > NWWREL) return Fail(kUnresolvedArgument);
      value = VV(k);
    }
    const ValueAndDerivatives slot = Slot(i + 1);
    slot.Value() = value;
    if (width_ == 1) continue;
    slot.ClearDerivatives();
    if (i > declared_) continue;
    if (firstFlag_ != 0 && firstRequests[i] != 0) slot.First(firstRequests[i]) = 1.0;
    if (secondFlag_ != 0 && secondRequests[i] != 0) slot.Second(secondRequests[i]) = 1.0;
  }
  return true;
}

// Where execution starts: the body, or for a built-in or table function a synthesised one that
// pushes the argument slots, calls the function and ends.
[[gnu::always_inline]] inline void Interpreter::StartExecution(int n) {
  const int s = outermostSlots_;
  if (compiled_) {
    pc_ = bodyStart_ - 1;
  } else {
    for (int i = 1; i <= s; ++i) synthetic_[i - 1] = i + 1;
    synthetic_[s] = codes_.CallWord(n);
    synthetic_[s + 1] = codes_.OutermostEndWord();
    words_ = synthetic_;
    size_ = s + 2;
    pc_ = 0;
  }
  ERRCOM.callPositions(0) = pc_ + 1;
  top_ = 0;
  base_ = 0;
  extent_ = s + 1;
}

// ---------------------------------------------------------------------------------------------
// Execution: one word at a time until an end marker.

bool Interpreter::Execute(double& result) {
  const CodeRanges codes = codes_;
  for (;;) {
    ++pc_;
    if (static_cast<unsigned>(pc_ - 1) >= static_cast<unsigned>(size_)) return Fail(kMalformedCode);
    const int w = words_[pc_ - 1];
    // The operators, the skip and the stop are tested first as the commonest words after the
    // operands: no store, jump, end or call word lies in their range.
    bool operatorWord = false;
    if (w >= 0) {
      if (!PushOperand(w)) return false;
    } else if (w >= kNegationWord && w > -codes.B) {
      operatorWord = true;
    } else if (codes.IsStoreWord(w)) {
      if (!StoreTop(w)) return false;
    } else if (codes.IsJumpWord(w)) {
      pc_ += codes.JumpLength(w);
      ERRCOM.callPositions(depth_) = pc_;
    } else if (w == codes.OutermostEndWord()) {
      return ReturnFromOutermost(result);
    } else if (w == codes.NestedEndWord()) {
      if (!ReturnFromNested()) return false;
    } else if (w < codes.NestedEndWord()) {
      return Fail(kMalformedCode);
    } else if (codes.IsCallWord(w)) {
      if (!Call(codes.FunctionOfCallWord(w))) return false;
    } else {
      operatorWord = true;
    }
    if (operatorWord) {
      if (w == kStopWord) return Stop(result);
      if (!ApplyOperator(w)) return false;
    }
  }
}

// The stop word ends the interpretation where it stands.
bool Interpreter::Stop(double& result) {
  RestorePlantedWords();
  ERRCOM.functionDepth = -1;
  DerivativeRequest.extraCount = 0;
  result = top_ >= 1 ? ValueStack(1) : 0.0;
  return true;
}

// The translation of outermost function n, when its body has one that fits this call's entry
// width; nullptr sends the call word by word. The head has been read and its end planted.
[[gnu::always_inline]] inline const FunctionPlan* Interpreter::PlanOf(int n) {
  FunctionPlan* const plan = RunPlanOf(n);
  if (plan == nullptr) return nullptr;
  if (!plan->translated) {
    plan->translated = true;
    const int length = frames_[0].endPosition - bodyStart_;
    if (length >= 0) Translate(*plan, words_ + (bodyStart_ - 1), length);
  }
  if (!plan->runnable || plan->deepest > topLimit_ || (plan->highestSlot > 0 && !SlotFits(plan->highestSlot)))
    return nullptr;
  return plan;
}

// Each word is told apart by the tests Execute makes, in their order; a word the loop does not take,
// or one that Execute would refuse, leaves the body untranslated.
void Interpreter::Translate(FunctionPlan& plan, const int* body, int length) const {
  const CodeRanges codes = codes_;
  std::vector<Operation> words;  // one operation a word
  words.reserve(static_cast<std::size_t>(length));
  int top = 0;
  for (int i = 0; i < length; ++i) {
    const int w = body[i];
    Operation op;
    if (w >= 0) {
      if (w == 0) {
        op.step = Step::kZero;
      } else if (codes.IsVariableCode(w)) {
        op.step = Step::kSlot;
        op.index = w - 1;
        if (w > plan.highestSlot) plan.highestSlot = w;
        if (plan.lowestSlot == 0 || w < plan.lowestSlot) plan.lowestSlot = w;
      } else {
        const int k = codes.RegisterOfCode(w);
        if (k < 1 || k > NWWREL) return;
        op.step = Step::kRegister;
        op.index = k - 1;
        op.code = w;
      }
      ++top;
    } else if (w >= kNegationWord && w > -codes.B) {
      if (w == kStopWord || w == kSkipWord) return;
      if (w == kNegationWord) {
        if (top < 1) return;
        op.step = Step::kNegate;
      } else {
        if (w < kSkipWord || w > kOrWord || top < 2) return;
        op.step = w == kAddWord        ? Step::kAdd
                  : w == kSubtractWord ? Step::kSubtract
                  : (w == kMultiplyWord || w == kDivideWord || w == kPowerWord) ? Step::kArithmetic
                                                                                : Step::kTruth;
        op.word = static_cast<std::int16_t>(w);  // between the negation word and -1
        --top;
      }
    } else if (codes.IsStoreWord(w) || codes.IsJumpWord(w) || w == codes.OutermostEndWord() ||
               w <= codes.NestedEndWord() || !codes.IsCallWord(w)) {
      return;
    } else {
      // Only a one-argument built-in on the entry at top: everything else goes through Call.
      const int f = codes.FunctionOfCallWord(w);
      if (f > headCount_ || f > nstf_ || top < 1) return;
      if (f == kFunctionTabl || f == kFunctionSteps || f == kFunctionSpline || f == kFunctionIntegral ||
          f == kFunctionDel)
        return;
      const int head = heads_[f - 1];
      if (head != 1 || !IsElementaryFunction(f) || f > std::numeric_limits<std::int16_t>::max()) return;
      op.step = f == kFunctionExp ? Step::kExp : Step::kElementary;
      op.word = static_cast<std::int16_t>(f);
    }
    if (top > plan.deepest) plan.deepest = top;
    words.push_back(op);
  }
  // An operand and the add, subtract or arithmetic operator after it become one operation; the
  // operand's entry, counted among the deepest, is where it is pushed when its columns are asked for.
  // The closing operation comes last.
  for (std::size_t k = 0; k <= words.size(); ++k) {
    Operation op = k < words.size() ? words[k] : Operation{Step::kEnd};
    const Step after = k + 1 < words.size() ? words[k + 1].step : Step::kZero;
    const bool operand = op.step == Step::kSlot || op.step == Step::kRegister;
    if (operand && (after == Step::kAdd || after == Step::kSubtract || after == Step::kArithmetic)) {
      const bool slot = op.step == Step::kSlot;
      op.word = words[k + 1].word;
      op.step = after == Step::kAdd        ? (slot ? Step::kAddSlot : Step::kAddRegister)
                : after == Step::kSubtract ? (slot ? Step::kSubtractSlot : Step::kSubtractRegister)
                                           : (slot ? Step::kArithmeticSlot : Step::kArithmeticRegister);
      ++k;
    }
    plan.operations.push_back(op);
  }
  plan.runnable = true;
}

// The translated body from where the call's set-up leaves the machine, finished as
// ReturnFromOutermost finishes it; a call it cannot finish is made again word by word.
[[gnu::always_inline]] inline bool Interpreter::RunBody(const FunctionPlan* plan, double& result) {
  if (plan != nullptr && RunTranslation(*plan, SlotArea.Data(), result)) {
    RestorePlantedWords();
    ERRCOM.functionDepth = -1;
    DerivativeRequest.extraCount = 0;
    return true;
  }
  top_ = 0;
  return Execute(result);
}

// The translation on entries of the call's width, the slots' entries at slots (slot k at (k - 1)
// times the width). Entries of a value and up to three first-set columns, the commonest, have
// loops with the width fixed.
[[gnu::always_inline]] inline bool Interpreter::RunTranslation(const FunctionPlan& plan, const double* slots,
                                                               double& result) {
  if (columns_.n2 == 0) {
    switch (width_) {
      case 1: return RunTranslationOfWidth<1, true>(plan, slots, result);
      case 2: return RunTranslationOfWidth<2, true>(plan, slots, result);
      case 3: return RunTranslationOfWidth<3, true>(plan, slots, result);
      case kWidestFixedEntry: return RunTranslationOfWidth<kWidestFixedEntry, true>(plan, slots, result);
      default: break;
    }
  }
  return RunTranslationOfWidth<0, true>(plan, slots, result);
}

// What the translation does to an entry of W doubles (0: of the call's width w), b the value and
// columns of the other operand.
template <int W>
[[gnu::always_inline]] inline void NegateEntry(double* t, int w) {
  const int n = W > 0 ? W : w;
  for (int c = 0; c < n; ++c) t[c] = -t[c];
}
template <int W>
[[gnu::always_inline]] inline void AddToEntry(double* a, const double* b, int w) {
  const int n = W > 0 ? W : w;
  for (int c = 0; c < n; ++c) a[c] += b[c];
}
template <int W>
[[gnu::always_inline]] inline void SubtractFromEntry(double* a, const double* b, int w) {
  const int n = W > 0 ? W : w;
  for (int c = 0; c < n; ++c) a[c] -= b[c];
}
// A product, quotient or power replacing a; an entry without columns forms the value alone. At a
// width that is not fixed the columns may include second-set and mixed ones. 0, or the error.
template <int W>
[[gnu::always_inline]] inline int ArithmeticOnEntry(int word, double* a, const double* b, EntryColumns columns) {
  double f = 0;
  if constexpr (W == 1) {
    if (const int error = ArithmeticValueOnly(word, a[0], b[0], f); error != 0) return error;
  } else if constexpr (W > 1) {
    Partials p;
    if (const int error = ArithmeticValue(word, a[0], b[0], false, f, p); error != 0) return error;
    for (int c = 1; c < W; ++c) a[c] = chain_rule::Combine(p.fa, a[c], p.fb, b[c]);
  } else {
    Partials p;
    if (const int error = ArithmeticValue(word, a[0], b[0], columns.n2 > 0, f, p); error != 0)
      return error;
    if (columns.Width() > 1)
      ApplyChainRule(ValueAndDerivatives(a, columns), ValueAndDerivatives(const_cast<double*>(b), columns), p);
  }
  a[0] = f;
  return 0;
}

// A register's value as a new entry; its column is 1.0 where a request names its code (none
// without kRegisterColumns).
template <int W, bool kRegisterColumns>
[[gnu::always_inline]] inline void Interpreter::PushRegister(double* entry, const Operation& op) const {
  const int w = W > 0 ? W : width_;
  entry[0] = VV.Data()[op.index];
  if (W == 1) return;
  for (int c = 1; c < w; ++c) entry[c] = 0.0;
  if (!kRegisterColumns) return;
  for (int r = 0; r < firstRegisterCount_; ++r)
    if (firstRegisterCodes_[r] == op.code) {
      entry[firstRegisterColumns_[r]] = 1.0;
      break;
    }
  if (W > 0) return;  // no second-set column at the fixed widths
  for (int r = 0; r < secondRegisterCount_; ++r)
    if (secondRegisterCodes_[r] == op.code) {
      ValueAndDerivatives(entry, columns_).Second(secondRegisterColumns_[r]) = 1.0;
      break;
    }
}

// The operations on the value stack from entry 1, the same on the same entries in the same order as
// Execute. False, with nothing reported, for an error or a result that is not a finite number.
// Without kRegisterColumns no request gives a register a column (a call whose requests are made by
// its variable arguments alone).
template <int W, bool kRegisterColumns>
[[gnu::always_inline]] inline bool Interpreter::RunTranslationOfWidth(const FunctionPlan& plan, const double* slots,
                                                                      double& result) {
  const int w = W > 0 ? W : width_;
  const EntryColumns columns = columns_;
  double* const stack = ValueStack.Data();
  const double* const registers = VV.Data();
  // An operand taken with its operator is read in place unless a request gives a register a column.
  const bool registerColumns = kRegisterColumns && W != 1 && firstRegisterCount_ + secondRegisterCount_ > 0;
  double* next = stack;  // the entry above the top
  for (const Operation* o = plan.operations.data(); o->step != Step::kEnd; ++o) {
    const Operation& op = *o;
    switch (op.step) {
      case Step::kZero:
        for (int c = 0; c < w; ++c) next[c] = 0.0;
        next += w;
        break;
      case Step::kSlot: {
        const double* const from = slots + static_cast<long>(op.index) * w;
        for (int c = 0; c < w; ++c) next[c] = from[c];
        next += w;
        break;
      }
      case Step::kRegister:
        PushRegister<W, kRegisterColumns>(next, op);
        next += w;
        break;
      case Step::kNegate:
        NegateEntry<W>(next - w, w);
        break;
      case Step::kAdd:
        next -= w;
        AddToEntry<W>(next - w, next, w);
        break;
      case Step::kSubtract:
        next -= w;
        SubtractFromEntry<W>(next - w, next, w);
        break;
      case Step::kArithmetic:
        next -= w;
        if (ArithmeticOnEntry<W>(op.word, next - w, next, columns) != 0) return false;
        break;
      case Step::kTruth: {
        next -= w;
        double* const a = next - w;
        const double av = a[0], bv = next[0];
        bool truth = false;
        if (!TruthOf(op.word, av, bv, truth)) return false;
        a[0] = truth ? 1.0 : -1.0;
        if (gTruthMargins) [[unlikely]]
          a[0] = MarginOf(op.word, av, bv);
        for (int c = 1; c < w; ++c) a[c] = 0.0;
        break;
      }
      case Step::kAddRegister:
        if (W == 0 || registerColumns) {
          PushRegister<W, kRegisterColumns>(next, op);
          AddToEntry<W>(next - w, next, w);
        } else {
          const double b[W > 0 ? W : 1] = {registers[op.index]};
          AddToEntry<W>(next - w, b, w);
        }
        break;
      case Step::kSubtractRegister:
        if (W == 0 || registerColumns) {
          PushRegister<W, kRegisterColumns>(next, op);
          SubtractFromEntry<W>(next - w, next, w);
        } else {
          const double b[W > 0 ? W : 1] = {registers[op.index]};
          SubtractFromEntry<W>(next - w, b, w);
        }
        break;
      case Step::kArithmeticRegister:
        if (W == 0 || registerColumns) {
          PushRegister<W, kRegisterColumns>(next, op);
          if (ArithmeticOnEntry<W>(op.word, next - w, next, columns) != 0) return false;
        } else {
          const double b[W > 0 ? W : 1] = {registers[op.index]};
          if (ArithmeticOnEntry<W>(op.word, next - w, b, columns) != 0) return false;
        }
        break;
      case Step::kAddSlot:
        AddToEntry<W>(next - w, slots + static_cast<long>(op.index) * w, w);
        break;
      case Step::kSubtractSlot:
        SubtractFromEntry<W>(next - w, slots + static_cast<long>(op.index) * w, w);
        break;
      case Step::kArithmeticSlot:
        if (ArithmeticOnEntry<W>(op.word, next - w, slots + static_cast<long>(op.index) * w, columns) != 0)
          return false;
        break;
      case Step::kExp:
        if (W > 0) {
          double* const t = next - W;
          double value = 0.0, derivative = 0.0;
          ExpWithDerivative(t[0], value, derivative);
          t[0] = value;
          for (int c = 1; c < W; ++c) t[c] *= derivative;
          break;
        }
        [[fallthrough]];
      case Step::kElementary:
        if (ElementaryOnTopQuiet(op.word, static_cast<int>(next - w - stack) + 1,
                                 W > 0 ? EntryColumns{W - 1, 0} : columns) > 0)
          return false;
        break;
      default: __builtin_unreachable();  // kEnd: the loop stops before it
    }
  }
  // A value that is no longer a number goes word by word, to be reported.
  if (next == stack) return false;
  for (int c = 0; c < w; ++c)
    if (!std::isfinite(stack[c])) return false;
  top_ = static_cast<int>((next - stack) / w);
  result = stack[0];
  return true;
}

// A new entry on top of the stack, remembered as pushed by the current word.
bool Interpreter::OpenEntry() {
  if (top_ >= topLimit_) return false;
  ++top_;
  pushedAt_[depth_][top_] = pc_;
  loadedSlot_[top_] = 0;
  return true;
}

// An operand word: an omitted argument (0), a slot of the current frame (below B) or a register
// entry, whose derivative is 1.0 in the column of a request that names its code.
bool Interpreter::PushOperand(int word) {
  if (word == 0) {
    if (!OpenEntry()) return Fail(kStackOverflow);
    Top().SetConstant(0.0);
    return true;
  }
  if (codes_.IsVariableCode(word)) {
    const int absolute = base_ + word;
    if (!SlotFits(absolute)) return Fail(kStoreSlot);
    if (!OpenEntry()) return Fail(kStackOverflow);
    Top().CopyFrom(Slot(absolute));
    loadedSlot_[top_] = absolute;
    return true;
  }
  const int k = codes_.RegisterOfCode(word);
  if (k < 1 || k > NWWREL) return Fail(kMalformedCode);
  if (!OpenEntry()) return Fail(kStackOverflow);
  const ValueAndDerivatives e = Top();
  e.Value() = VV(k);
  if (width_ == 1) return true;
  e.ClearDerivatives();
  for (int r = 0; r < firstRegisterCount_; ++r)
    if (firstRegisterCodes_[r] == word) {
      e.First(firstRegisterColumns_[r]) = 1.0;
      break;
    }
  for (int r = 0; r < secondRegisterCount_; ++r)
    if (secondRegisterCodes_[r] == word) {
      e.Second(secondRegisterColumns_[r]) = 1.0;
      break;
    }
  return true;
}

// Stores the top entry into slot k of the current frame and pops it; the frame grows to k.
bool Interpreter::StoreTop(int word) {
  const int k = codes_.SlotOfStoreWord(word);
  const int absolute = base_ + k;
  if (k < 1 || top_ < 1) return Fail(kMalformedCode);
  if (!SlotFits(absolute)) return Fail(kStoreSlot);
  Slot(absolute).CopyFrom(Top());
  --top_;
  if (k > extent_) extent_ = k;
  Frame& f = frames_[depth_];
  if (f.outputArguments && k > f.highestStored) f.highestStored = k;
  ERRCOM.callPositions(depth_) = pc_;
  return true;
}

// The conditional skip, the negation and the two-operand operators, whose result replaces the left
// operand a. Logical and relational results are truth values with no derivative.
bool Interpreter::ApplyOperator(int word) {
  if (word == kSkipWord) {
    if (top_ < 1) return Fail(kMalformedCode);
    const double v = Top().Value();
    --top_;
    if (v > 0) ++pc_;
    ERRCOM.callPositions(depth_) = pc_;
    return true;
  }
  if (word == kNegationWord) {
    if (top_ < 1) return Fail(kMalformedCode);
    const ValueAndDerivatives e = Top();
    for (int c = 0; c < width_; ++c) e.Column(c) = -e.Column(c);
    TopIsComputed();
    return true;
  }
  if (word < kSkipWord || word > kOrWord) return Fail(kMalformedCode);
  if (top_ < 2) return Fail(kMalformedCode);
  const ValueAndDerivatives a = Entry(top_ - 1);
  const ValueAndDerivatives b = Entry(top_);
  const double av = a.Value(), bv = b.Value();
  --top_;
  TopIsComputed();
  bool truth = false;
  switch (word) {
    // An entry of one derivative column, the commonest, is done without the loop's set-up.
    case kAddWord:
      if (width_ == 2) {
        a.Column(0) += b.Column(0);
        a.Column(1) += b.Column(1);
        return true;
      }
      for (int c = 0; c < width_; ++c) a.Column(c) += b.Column(c);
      return true;
    case kSubtractWord:
      if (width_ == 2) {
        a.Column(0) -= b.Column(0);
        a.Column(1) -= b.Column(1);
        return true;
      }
      for (int c = 0; c < width_; ++c) a.Column(c) -= b.Column(c);
      return true;
    case kMultiplyWord:
    case kDivideWord:
    case kPowerWord:
      return ApplyArithmetic(word, a, b);
    default:
      if (!TruthOf(word, av, bv, truth)) return Fail(kMalformedCode);
  }
  a.SetConstant(gTruthMargins ? MarginOf(word, av, bv) : truth ? 1.0 : -1.0);
  return true;
}

// Product, quotient and power of the values av, bv, for an entry without columns. 0, or the error that
// stops the evaluation.
[[gnu::always_inline]] inline int ArithmeticValueOnly(int word, double av, double bv, double& f) {
  if (word == kMultiplyWord) {
    f = av * bv;
  } else if (word == kDivideWord) {
    if (bv == 0.0) return kDivideByZero;
    f = av / bv;
  } else {
    if (av <= 0) return kNegativePower;
    f = std::pow(av, bv);
  }
  return 0;
}

// The same with the partials; the second-order ones only where mixed columns are formed.
[[gnu::always_inline]] inline int ArithmeticValue(int word, double av, double bv, bool second, double& f, Partials& p) {
  if (const int error = ArithmeticValueOnly(word, av, bv, f); error != 0) return error;
  if (word == kMultiplyWord) {
    p.fa = bv;
    p.fb = av;
    p.fab = 1.0;
  } else if (word == kDivideWord) {
    p.fa = 1 / bv;
    p.fb = -av / (bv * bv);
    if (second) {
      p.fab = -1 / (bv * bv);
      p.fbb = 2 * av / (bv * bv * bv);
    }
  } else {
    const double ln = std::log(av);
    p.fa = bv * f / av;
    p.fb = f * ln;
    if (second) {
      p.faa = (bv - 1) * p.fa / av;
      p.fab = (bv * ln + 1) * f / av;
      p.fbb = f * ln * ln;
    }
  }
  return 0;
}

bool Interpreter::ApplyArithmetic(int word, ValueAndDerivatives a, ValueAndDerivatives b) {
  double f = 0;
  Partials p;
  if (const int error = ArithmeticValue(word, a.Value(), b.Value(), second_, f, p); error != 0)
    return Fail(static_cast<FunvalError>(error));
  a.Value() = f;
  if (width_ > 1) ApplyChainRule(a, b, p);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Calls.

bool Interpreter::Call(int function) {
  if (function > headCount_) return Fail(kMalformedCode);
  const int head = heads_[function - 1];
  if (function > nstf_) {
    if (head > 0) return CallCompiledFunction(function, head);
    if (head < 0) return CallTableFunction(head);
    return Fail(kMalformedCode);
  }
  switch (function) {
    case kFunctionTabl: return CallTableByNumber();
    case kFunctionSteps:
    case kFunctionSpline: return CallStepsOrSpline(function);
    case kFunctionIntegral: return CallIntegral();
    case kFunctionDel:
      // In the AC analysis the delay is a phase factor, which the library computes.
      if (!IsAc(RUNCOM.IMODE)) return CallDelay();
      break;
    default: break;
  }
  return CallLibrary(function, head);
}

// A compiled function: its frame opens above the caller's, its arguments are the top s entries.
bool Interpreter::CallCompiledFunction(int function, int p) {
  if (depth_ >= kMaxNesting) return Fail(kTooDeep);
  CalledHead h;
  if (!ReadHead(p, h) || top_ < h.slots) return Fail(kMalformedCode);
  const int cs = h.slots;
  // Output arguments go back into the caller slots they were loaded from: the callee's frame
  // must lie above every one of them.
  int callerExtent = extent_;
  if (h.procedure) {
    for (int i = 1; i <= cs; ++i) {
      if (words_[p + 2 + i] < FunctionHead::kOutputArgument) continue;
      ++callerExtent;
      const int from = loadedSlot_[top_ - cs + i];
      if (from - base_ > callerExtent) callerExtent = from - base_;
    }
  }
  const int newBase = base_ + callerExtent;
  if (!SlotFits(newBase + cs + 1)) return Fail(kCallSlots);
  const int newDepth = depth_ + 1;
  Frame& f = frames_[newDepth];
  f.function = function;
  f.returnPc = pc_;
  f.callerBase = base_;
  f.callerExtent = callerExtent;
  f.endPosition = h.closing;
  f.savedEndWord = words_[h.closing - 1];
  f.outputArguments = h.procedure;
  f.argumentSlots = cs;
  f.highestStored = 0;
  words_[h.closing - 1] = codes_.NestedEndWord();
  for (int i = 1; i <= cs; ++i) {
    const int e = top_ - cs + i;
    const int absolute = newBase + i + 1;
    Slot(absolute).CopyFrom(Entry(e));
    copyBack_[absolute] = (h.procedure && words_[p + 2 + i] >= FunctionHead::kOutputArgument) ? loadedSlot_[e] : 0;
  }
  top_ -= cs;
  // A call without arguments is itself the start of the value it leaves.
  if (cs == 0 && top_ + 1 <= kInterpreterWords) pushedAt_[depth_][top_ + 1] = pc_;
  depth_ = newDepth;
  base_ = newBase;
  extent_ = cs + 1;
  ERRCOM.functionDepth = depth_;
  ERRCOM.functionNumbers(depth_) = function;
  ERRCOM.callPositions(depth_) = h.bodyStart;
  pc_ = h.bodyStart - 1;
  return true;
}

// Table numbers from the head table: a word -t names the table t.
int Interpreter::TableOfHead(int function) const {
  if (function < 1 || function > headCount_) return 0;
  const int head = heads_[function - 1];
  return head < 0 ? -head : 0;
}

// The table named by an argument that holds a function number (rounded).
int Interpreter::TableOfArgument(double value) const {
  const double f = std::round(value);
  if (!(f >= 1 && f <= headCount_)) return 0;
  return TableOfHead(static_cast<int>(f));
}

FunvalError InterpolationError(int status) {
  switch (status) {
    case 1: return kSplineMemory;
    case 2: return kSplineRange;
    case kTableNotIncreasing: return kTableNotIncreasingError;
    case kTableTooSmall: return kTableTooSmallError;
    default: return kNotATable;
  }
}

// A $TABLE on the entries a (the result place) and b. The table's derivatives by the registers of
// second-set requests come back by request entry and are added to the columns those entries own.
bool Interpreter::TableCall(int aEntry, int bEntry, int table) {
  const DerivativeRequestRecord& R = DerivativeRequest;
  const ValueAndDerivatives a = Entry(aEntry);
  const ValueAndDerivatives b = Entry(bEntry);
  for (int i = 1; i <= columns_.n1; ++i) {
    const int e = R.firstIndex(i);
    if (e >= 1 && e <= kRequestEntries) tableOutput_[e - 1] = 0.0;
  }
  Partials p;
  int status = 0;
  const int k = second_ ? columns_.n2 : 0;
  double a1 = a.Value(), a2 = b.Value();
  // Mixed columns exist where both sets are asked for: the slopes then move with the entries.
  const bool mixed = width_ > 1 && second_ && secondRegisterCount_ > 0 && columns_.n1 > 0 && columns_.n2 > 0;
  const double value = EvaluateTableFunction(
      a1, a2, p.fa, p.fb, std::span<double>(tableOutput_, kRequestEntries), table, k,
      std::span<const int>(R.secondRegister.Data(), kRequestEntries),
      std::span<const int>(R.secondIndex.Data(), kRequestEntries), status,
      mixed ? std::span<double>(tableSlopes1_, kRequestEntries) : std::span<double>(),
      mixed ? std::span<double>(tableSlopes2_, kRequestEntries) : std::span<double>());
  if (status != 0) {
    return Fail(status == 1                     ? kTableColumn
                : status == kTableNotIncreasing ? kTableNotIncreasingError
                : status == kTableTooSmall      ? kTableTooSmallError
                                                : kNotATable);
  }
  a.Value() = value;
  if (width_ == 1) return true;
  // d2f/(dx de) = d(dfda1)/de a_x + d(dfda2)/de b_x, from the operands' columns before the rule.
  if (mixed) {
    tableMixed_.assign(static_cast<std::size_t>(columns_.n1) * columns_.n2, 0.0);
    for (int i = 1; i <= columns_.n1; ++i)
      for (int j = 1; j <= columns_.n2; ++j)
        if (const int e = R.secondIndex(j); e >= 1 && e <= kRequestEntries)
          tableMixed_[static_cast<std::size_t>(i - 1) * columns_.n2 + (j - 1)] =
              tableSlopes1_[e - 1] * a.First(i) + tableSlopes2_[e - 1] * b.First(i);
  }
  ApplyChainRule(a, b, p);
  if (mixed)
    for (int i = 1; i <= columns_.n1; ++i)
      for (int j = 1; j <= columns_.n2; ++j)
        a.Mixed(i, j) += tableMixed_[static_cast<std::size_t>(i - 1) * columns_.n2 + (j - 1)];
  if (first_ && firstRegisterCount_ > 0)
    for (int i = 1; i <= columns_.n1; ++i) {
      const int e = R.firstIndex(i);
      if (e >= 1 && e <= kRequestEntries) a.First(i) += tableOutput_[e - 1];
    }
  if (second_ && secondRegisterCount_ > 0)
    for (int j = 1; j <= columns_.n2; ++j) {
      const int e = R.secondIndex(j);
      if (e >= 1 && e <= kRequestEntries) a.Second(j) += tableOutput_[e - 1];
    }
  return true;
}

bool Interpreter::CallTableFunction(int head) {
  if (top_ < 2) return Fail(kMalformedCode);
  if (!TableCall(top_ - 1, top_, -head)) return false;
  --top_;
  TopIsComputed();
  return true;
}

// "TABL#": the identification number selects the internal table function of that number; the
// result moves down over the number.
bool Interpreter::CallTableByNumber() {
  if (top_ < 3) return Fail(kMalformedCode);
  const double c = std::round(Entry(top_ - 2).Value());
  if (!(c >= 0 && c <= kMaxTableNumber)) return Fail(kTableNumberRange);
  const int internal = TABMAP(static_cast<int>(c));
  const int table = internal > nstf_ ? TableOfHead(internal) : 0;
  if (table == 0) return Fail(kNotATable);
  if (!TableCall(top_ - 1, top_, table)) return false;
  top_ -= 2;
  Top().CopyFrom(Entry(top_ + 1));
  TopIsComputed();
  return true;
}

// "STEPS" (x, table, width) and "SPLINE" (x, table, start slope, end slope): the interpolation
// gives the value and its derivative by x.
bool Interpreter::CallStepsOrSpline(int function) {
  const int count = function == kFunctionSteps ? 3 : 4;
  if (top_ < count) return Fail(kMalformedCode);
  const int xEntry = top_ - count + 1;
  const ValueAndDerivatives x = Entry(xEntry);
  const int table = TableOfArgument(Entry(xEntry + 1).Value());
  if (table == 0) return Fail(kNotATable);
  Partials p;
  double value = 0.0;
  int status = 0;
  double xv = x.Value();
  if (function == kFunctionSteps) {
    double width = Entry(xEntry + 2).Value();
    value = EvaluateSteps(xv, width, p.fa, table, status);
  } else {
    double startSlope = Entry(xEntry + 2).Value(), endSlope = Entry(xEntry + 3).Value();
    value = EvaluateSpline(xv, startSlope, endSlope, p.fa, table, status);
  }
  if (status != 0) return Fail(InterpolationError(status));
  x.Value() = value;
  if (width_ > 1) ApplyChainRule(x, Entry(xEntry + 2), p);
  top_ = xEntry;
  TopIsComputed();
  return true;
}

// "DEL" (x, tau, -, delay number) outside the AC analysis: x(t - tau) from the delay history. The
// delayed expression's columns are traced for the caller; the result's columns are those of tau
// times the slope (in DC the delay has no effect and x keeps its own).
bool Interpreter::CallDelay() {
  const DerivativeRequestRecord& R = DerivativeRequest;
  if (top_ < 4) return Fail(kMalformedCode);
  const int xEntry = top_ - 3;
  const ValueAndDerivatives x = Entry(xEntry);
  const ValueAndDerivatives tau = Entry(xEntry + 1);
  const double number = std::round(Top().Value());
  if (!(number >= -2147483647.0 && number <= 2147483647.0)) return Fail(kMalformedCode);
  int delay = static_cast<int>(number);
  if (DelayTrace.count >= kDelayReferences) return Fail(kTooManyDelays);
  const int r = ++DelayTrace.count;
  const bool derivatives = first_ || (secondFlag_ != 0 && delaySensitivityCount_ > 0);
  if (derivatives) {
    DelayTrace.delayNumber(r) = delay;
    if (delaySensitivityCount_ == 0) {
      DelayTrace.columnCount(r) = columns_.n1;
      for (int i = 1; i <= columns_.n1; ++i) DelayTrace.columns(i, r) = x.First(i);
    } else {
      DelayTrace.columnCount(r) = columns_.n2;
      for (int j = 1; j <= columns_.n2; ++j) DelayTrace.columns(j, r) = x.Second(j);
    }
  }
  double t = tau.Value();
  if (t <= 0) return Fail(kDelayNotPositive);
  int count = delaySensitivityCount_ < kRequestEntries ? delaySensitivityCount_ : kRequestEntries;
  double xv = x.Value(), slope = 0.0;
  const double value = GetDelayedValue(delay, xv, t, slope, delaySensitivities_, count);
  if (RUNCOM.KSTAT <= 0) return false;
  x.Value() = value;
  if (derivatives && !IsDc(RUNCOM.IMODE) && width_ > 1) {
    if (first_)
      for (int i = 1; i <= columns_.n1; ++i) x.First(i) = slope * tau.First(i);
    if (second_)
      for (int j = 1; j <= columns_.n2; ++j) {
        x.Second(j) = slope * tau.Second(j);
        if (first_)
          for (int i = 1; i <= columns_.n1; ++i) x.Mixed(i, j) = slope * tau.Mixed(i, j);
      }
  }
  if (second_)
    for (int k = 1; k <= count; ++k) {
      const int column = R.parameterColumn(k);
      if (column >= 1 && column <= columns_.n2) x.Second(column) += delaySensitivities_[k - 1];
    }
  top_ = xEntry;
  TopIsComputed();
  return true;
}

// "INTEGRAL" (f, x, lo, hi): each arrival at the call word re-runs the integrand's code at the next
// abscissa, by resetting the stack below f and jumping back to the word that pushed f's first
// operand, until two Romberg-Simpson levels agree. The columns are integrated alongside; the
// limits' derivatives enter by the Leibniz rule.
bool Interpreter::CallIntegral() {
  if (top_ < 4) return Fail(kMalformedCode);
  const int fEntry = top_ - 3;
  const int xSlot = loadedSlot_[fEntry + 1];
  if (xSlot == 0) return Fail(kIntegralVariable, "INTEGRAL");
  int si = 0;
  while (si < siteCount_ && sites_[si].position != pc_) ++si;
  if (si == siteCount_) {
    if (siteCount_ == kIntegralSites) return Fail(kTooManyIntegrals);
    sites_[siteCount_++] = IntegralSite{pc_};
  }
  IntegralSite& site = sites_[si];
  const ValueAndDerivatives f = Entry(fEntry);
  const ValueAndDerivatives sum(siteSum_[si], columns_);
  const ValueAndDerivatives T(siteTrapezoid_[si], columns_);
  const ValueAndDerivatives previousT(sitePreviousTrapezoid_[si], columns_);
  bool done = false;
  if (site.state == -1) {
    site.integrandEntry = fEntry;
    site.reentry = pushedAt_[depth_][fEntry];
    SetSlotValue(xSlot, Entry(fEntry + 2).Value());
    site.state = 0;
  } else if (site.state == 0) {
    site.integrandEntry = fEntry;
    site.reentry = pushedAt_[depth_][fEntry];
    site.lo = Entry(fEntry + 2).Value();
    site.hi = Entry(fEntry + 3).Value();
    site.lowValue = f.Value();
    for (int c = 0; c < width_; ++c) {
      sum.Column(c) = f.Column(c);
      T.Column(c) = 0.0;
      previousT.Column(c) = kIntegralMarker;
    }
    site.previousSimpson = kIntegralMarker;
    site.level = 1;
    site.points = 1;
    site.step = site.hi - site.lo;
    SetSlotValue(xSlot, site.hi);
    site.state = 1;
  } else {
    if (site.level == 1 && site.state == 1) site.highValue = f.Value();
    for (int c = 0; c < width_; ++c) sum.Column(c) += f.Column(c);
    if (site.state == site.points) {
      for (int c = 0; c < width_; ++c) T.Column(c) = (site.step * sum.Column(c) + T.Column(c)) * 0.5;
      const double simpson = (4 * T.Value() - previousT.Value()) / 3;
      if (std::fabs(simpson - site.previousSimpson) <= std::fabs(site.previousSimpson) * kIntegralTolerance ||
          site.level > kIntegralLevels) {
        const ValueAndDerivatives lo = Entry(fEntry + 2);
        const ValueAndDerivatives hi = Entry(fEntry + 3);
        f.Value() = simpson;
        for (int c = 1; c < width_; ++c)
          f.Column(c) = (4 * T.Column(c) - previousT.Column(c)) / 3 + site.highValue * hi.Column(c) -
                        site.lowValue * lo.Column(c);
        SetSlotValue(xSlot, site.lo);
        site.state = 0;
        top_ = fEntry;
        TopIsComputed();
        done = true;
      } else {
        ++site.level;
        site.points = 1 << (site.level - 2);
        site.step = (site.hi - site.lo) / site.points;
        site.next = site.lo + site.step / 2;
        for (int c = 0; c < width_; ++c) {
          sum.Column(c) = 0.0;
          previousT.Column(c) = T.Column(c);
        }
        site.previousSimpson = simpson;
        SetSlotValue(xSlot, site.next);
        site.state = 1;
      }
    } else {
      site.next += site.step;
      SetSlotValue(xSlot, site.next);
      ++site.state;
    }
  }
  if (!done) {  // evaluate the integrand again at the new abscissa
    top_ = site.integrandEntry - 1;
    pc_ = site.reentry - 1;
  }
  return true;
}

// The library proper: the function works in place on the top entries. A column it opens itself
// is recorded as an extra first-set request behind the argument slots.
bool Interpreter::CallLibrary(int function, int head) {
  if (head == 1 && top_ >= 1 && IsElementaryFunction(function)) {
    if (ElementaryOnTop(function, (top_ - 1) * width_ + 1, width_, firstFlag_) > 0) return false;
    TopIsComputed();
    return true;
  }
  DerivativeRequestRecord& R = DerivativeRequest;
  int m = head;
  int topPosition = (top_ - 1) * width_ + 1;
  int status = 0;
  const int n1Before = R.firstCount;
  MORVFU(function, m, topPosition, width_, firstFlag_, secondFlag_, status);
  if (status > 0) return false;
  for (int column = n1Before + 1; column <= R.firstCount; ++column) {
    const int e = outermostSlots_ + R.extraCount + 1;
    if (e > kRequestEntries) break;
    R.firstRequest(e) = column;
    R.firstIndex(column) = e;
    ++R.extraCount;
  }
  const int newTop = (topPosition - 1) / width_ + 1;
  if (newTop > top_) pushedAt_[depth_][newTop] = pc_;
  top_ = newTop;
  TopIsComputed();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Return.

// The outermost function is done: its result is entry 1, the closing word is given back.
[[gnu::always_inline]] inline bool Interpreter::ReturnFromOutermost(double& result) {
  RestorePlantedWords();
  ERRCOM.functionDepth = -1;
  DerivativeRequest.extraCount = 0;
  if (top_ >= 1) {
    // A value that is no longer a number would only spread through the solution.
    const ValueAndDerivatives e = Entry(1);
    for (int c = 0; c < width_; ++c)
      if (!std::isfinite(e.Column(c))) {
        ERRCOM.functionDepth = 0;
        return Fail(kNotFinite, "Value not a finite number");
      }
  }
  result = ValueStack(1);
  return true;
}

// A nested function is done: a procedure's output arguments go back into the caller slots they
// came from, with their columns, and the caller goes on after the call word (and after the store
// of the procedure's value, which has no place when the results went back by argument).
bool Interpreter::ReturnFromNested() {
  // Only a planted marker ends a nested body, and none is planted at depth 0.
  if (depth_ < 1) return Fail(kMalformedCode);
  Frame& f = frames_[depth_];
  if (f.outputArguments) {
    for (int k = 2; k <= f.argumentSlots + 1; ++k) {
      const int absolute = base_ + k;
      const int target = copyBack_[absolute];
      if (target != 0 && k <= f.highestStored) Slot(target).CopyFrom(Slot(absolute));
      copyBack_[absolute] = 0;
    }
  }
  words_[f.endPosition - 1] = f.savedEndWord;
  f.endPosition = 0;
  pc_ = f.returnPc;
  base_ = f.callerBase;
  extent_ = f.callerExtent;
  --depth_;
  if (f.outputArguments) {
    if (pc_ + 1 <= size_) {
      const int next = words_[pc_];
      if (next != codes_.OutermostEndWord() && next != codes_.NestedEndWord()) ++pc_;
    }
  } else if (top_ >= 1) {
    TopIsComputed();
  }
  ERRCOM.functionDepth = depth_;
  ERRCOM.callPositions(depth_) = pc_;
  return true;
}

// The bodies get their closing words back, so that the code register is left as the compiler
// wrote it; after an error the chain of functions stays in ERRCOM for the report.
[[gnu::always_inline]] inline void Interpreter::RestorePlantedWords() {
  for (int d = depth_; d >= 0; --d) {
    Frame& f = frames_[d];
    if (f.endPosition > 0) words_[f.endPosition - 1] = f.savedEndWord;
    f.endPosition = 0;
  }
}

// ---------------------------------------------------------------------------------------------

double Interpreter::Evaluate(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
                             std::span<const double> firstValues, std::span<const double> secondValues,
                             int firstFlag, int secondFlag, int delaySensitivityCount) {
  firstFlag_ = firstFlag;
  secondFlag_ = secondFlag;
  delaySensitivityCount_ = delaySensitivityCount;
  error_ = 0;
  context_ = " ";
  double result = 0.0;
  if (SetUpCall(n, code) && ArgumentSlots(n, static_cast<int>(argumentCodes.size())) && AssignColumns() &&
      FillArgumentSlots(argumentCodes, firstValues, secondValues)) {
    StartExecution(n);
    if (RunBody(compiled_ ? PlanOf(n) : nullptr, result)) return result;
  }
  // FUNVAL enters the trace only for its error report; an error a called routine reported has
  // already left its own.
  if (error_ != 0) {
    PROCNM("FUNVAL");
    ERRMSG(error_, kFunvalMessages[error_], context_);
    PROCNM("FUNVAL");
  }
  RestorePlantedWords();
  return 0.0;
}

// The entry of a call asked for the first-set columns by its n1 variable arguments and for nothing
// else: its width, columns and flags, no register asked for.
inline void Interpreter::SetUpEntryOfFirstColumns(int n1) {
  firstFlag_ = n1 > 0 ? 1 : 0;
  secondFlag_ = 0;
  columns_ = EntryColumns{n1, 0};
  width_ = n1 + 1;
  topLimit_ = kInterpreterWords / width_;
  first_ = n1 > 0;
  second_ = false;
  firstRegisterCount_ = secondRegisterCount_ = 0;
}

// The set-up of Evaluate for one shape of call, with the requests that FX would make read from the
// argument codes instead of the request tables. Every check that Evaluate could fail, and every body
// without a translation, leaves the call to Evaluate before anything is changed.
int Interpreter::EvaluateDirect(int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                                std::span<const double> secondValues, bool wantFirst, double& result) {
  codes_ = CurrentCodeRanges();
  nstf_ = RUNCOM.NSTF;
  words_ = KK.Data();
  size_ = NWWCOD;
  heads_ = KK.Data();
  headCount_ = NWWCOD;
  if (n <= nstf_ || n > headCount_ || heads_[n - 1] <= 0) return kDirectNotTaken;
  CalledHead h;
  if (!ReadOutermostHead(n, heads_[n - 1], h) || h.procedure || h.slots != h.declared || h.slots > kMaxArgumentSlots ||
      static_cast<std::size_t>(h.slots) != argumentCodes.size())
    return kDirectNotTaken;
  const int s = h.slots;
  int n1 = 0;
  for (int i = 0; i < s; ++i) {
    const int c = argumentCodes[static_cast<std::size_t>(i)];
    if (c < 0 || c == codes_.StateSlotCode(kDelaySlotKind)) return kDirectNotTaken;
    if (codes_.IsVariableCode(c)) {
      const bool fits = c <= kDerivativeCodeOffset
                            ? c <= static_cast<int>(firstValues.size())
                            : c - kDerivativeCodeOffset <= static_cast<int>(secondValues.size());
      if (!fits) return kDirectNotTaken;
      if (wantFirst) ++n1;
    } else if (c != 0) {
      const int k = codes_.RegisterOfCode(c);
      if (k < 1 || k > NWWREL) return kDirectNotTaken;
    }
  }
  const int width = n1 + 1;
  if (static_cast<long>(width + 1) * s + 1 > kInterpreterWords || static_cast<long>(width) * (s + 1) > kInterpreterWords)
    return kDirectNotTaken;
  // The call as Evaluate sets it up; PlanOf reads the closing word's place, the body and the width.
  SetUpEntryOfFirstColumns(n1);
  delaySensitivityCount_ = 0;
  error_ = 0;
  context_ = " ";
  depth_ = 0;
  frames_[0] = Frame{};
  frames_[0].function = n;
  compiled_ = true;
  declared_ = s;
  bodyStart_ = h.bodyStart;
  outermostSlots_ = s;
  frames_[0].endPosition = h.closing;
  const FunctionPlan* const plan = PlanOf(n);
  if (plan == nullptr) {
    frames_[0].endPosition = 0;
    return kDirectNotTaken;
  }

  // The requests and their columns, as FX asks and AssignColumns numbers them.
  DerivativeRequestRecord& R = DerivativeRequest;
  R.extraCount = 0;
  int column = 0;
  for (int i = 1; i <= s; ++i) {
    const bool variable = codes_.IsVariableCode(argumentCodes[static_cast<std::size_t>(i - 1)]);
    R.secondRequest(i) = 0;
    if (n1 > 0) {
      R.firstRegister(i) = 0;
      R.firstRequest(i) = variable ? ++column : 0;
      if (variable) R.firstIndex(column) = i;
    } else {
      R.firstRequest(i) = 0;
    }
  }
  R.firstCount = n1;
  R.secondCount = 0;
  DelayTrace.count = 0;
  siteCount_ = 0;
  ERRCOM.functionDepth = 0;
  ERRCOM.functionNumbers(0) = n;
  ERRCOM.callPositions(0) = h.bodyStart;

  Frame& f0 = frames_[0];
  f0.savedEndWord = words_[h.closing - 1];
  f0.outputArguments = false;
  f0.argumentSlots = s;
  words_[h.closing - 1] = codes_.OutermostEndWord();

  column = 0;
  for (int i = 1; i <= s; ++i) {
    const int c = argumentCodes[static_cast<std::size_t>(i - 1)];
    double value = 0.0;
    const bool variable = codes_.IsVariableCode(c);
    if (variable)
      value = c <= kDerivativeCodeOffset ? firstValues[static_cast<std::size_t>(c - 1)]
                                         : secondValues[static_cast<std::size_t>(c - kDerivativeCodeOffset - 1)];
    else if (c != 0)
      value = VV.Data()[codes_.RegisterOfCode(c) - 1];
    const ValueAndDerivatives slot = Slot(i + 1);
    slot.Value() = value;
    if (width_ == 1) continue;
    slot.ClearDerivatives();
    if (variable) slot.First(++column) = 1.0;
  }
  pc_ = bodyStart_ - 1;
  top_ = 0;
  base_ = 0;
  extent_ = s + 1;
  result = 0.0;
  if (RunTranslation(*plan, SlotArea.Data(), result)) {
    RestorePlantedWords();
    ERRCOM.functionDepth = -1;
    R.extraCount = 0;
    if (pendingSite_ >= 0) KeepShape(n, argumentCodes, *plan);
    pendingSite_ = -1;
    return kDirectDone;
  }
  pendingSite_ = -1;
  // What the translation could not finish, word by word: the error is reported from its word.
  top_ = 0;
  if (Execute(result)) return kDirectDone;
  if (error_ != 0) {
    PROCNM("FUNVAL");
    ERRMSG(error_, kFunvalMessages[error_], context_);
    PROCNM("FUNVAL");
  }
  RestorePlantedWords();
  result = 0.0;
  return kDirectFailed;
}

// After a direct call from the pending site: the call is kept for the site when its translation
// reads its slots only among the arguments, at an entry width of one or two. A call of
// more columns leaves the site's shape as it was, for the calls without columns.
void Interpreter::KeepShape(int n, std::span<const int> argumentCodes, const FunctionPlan& plan) {
  const int site = pendingSite_;
  if (site < 0 || site > kKeptSites || width_ > 2 || columns_.n2 != 0) return;
  if (static_cast<int>(shapes_.size()) <= site) shapes_.resize(static_cast<std::size_t>(site) + 1);
  CallShape& q = shapes_[static_cast<std::size_t>(site)];
  q.valid = false;
  const int s = static_cast<int>(argumentCodes.size());
  // The calls made again have entries of one or two doubles: the body's deepest stack must hold two.
  if (s > kQuickArguments || (plan.lowestSlot != 0 && (plan.lowestSlot < 2 || plan.highestSlot > s + 1)) ||
      static_cast<long>(plan.deepest) * 2 > kInterpreterWords)
    return;
  q.function = n;
  q.arguments = argumentCodes.data();
  q.slots = s;
  q.variables = 0;
  q.lastFirst = q.lastSecond = 0;
  for (const int c : argumentCodes) {
    if (!codes_.IsVariableCode(c)) continue;
    ++q.variables;
    if (c <= kDerivativeCodeOffset)
      q.lastFirst = std::max<long>(q.lastFirst, c);
    else
      q.lastSecond = std::max<long>(q.lastSecond, c - kDerivativeCodeOffset);
  }
  q.valid = true;
}

// The call from a site whose shape is kept: the arguments into their slots, the shape's operations,
// nothing else. Any difference from the kept shape, and any error, leaves the call to the ordinary
// way (kDirectNotTaken), the site pending so that a direct call renews its shape.
int Interpreter::EvaluateAgain(int site, int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                               std::span<const double> secondValues, bool wantFirst, double& result) {
  if (site < 0 || site > kKeptSites) return kDirectNotTaken;
  pendingSite_ = site;
  if (site >= static_cast<int>(shapes_.size())) return kDirectNotTaken;
  const CallShape& q = shapes_[static_cast<std::size_t>(site)];
  const int s = static_cast<int>(argumentCodes.size());
  const int n1 = wantFirst ? q.variables : 0;
  if (!q.valid || q.function != n || q.arguments != argumentCodes.data() || q.slots != s || n1 > 1 ||
      static_cast<long>(firstValues.size()) < q.lastFirst || static_cast<long>(secondValues.size()) < q.lastSecond)
    return kDirectNotTaken;
  // A shape is kept only from a call on the run's code, whose plans live as long as the shapes.
  const FunctionPlan& plan = plans_[static_cast<std::size_t>(n)];

  // The entry as the direct call sets it up.
  const int width = n1 + 1;
  codes_ = CurrentCodeRanges();
  SetUpEntryOfFirstColumns(n1);
  // The slots' entries as the direct call fills them (slot k + 1 at k times the width).
  double slots[(kQuickArguments + 1) * 2];
  for (int k = 1; k <= s; ++k) {
    const int c = argumentCodes[static_cast<std::size_t>(k - 1)];
    const bool variable = codes_.IsVariableCode(c);
    double& value = slots[k * width];
    if (variable)
      value = c <= kDerivativeCodeOffset ? firstValues[static_cast<std::size_t>(c - 1)]
                                         : secondValues[static_cast<std::size_t>(c - kDerivativeCodeOffset - 1)];
    else
      value = c != 0 ? VV.Data()[codes_.RegisterOfCode(c) - 1] : 0.0;
    if (width == 2) slots[k * width + 1] = variable ? 1.0 : 0.0;  // one variable argument at most
  }
  const bool done = width == 2 ? RunTranslationOfWidth<2, false>(plan, slots, result)
                               : RunTranslationOfWidth<1, false>(plan, slots, result);
  if (!done) return kDirectNotTaken;
  pendingSite_ = -1;
  return kDirectDone;
}

void Interpreter::Reset() {
  columns_ = EntryColumns{};
  width_ = 1;
  topLimit_ = kInterpreterWords;
  top_ = depth_ = base_ = extent_ = pc_ = 0;
  siteCount_ = 0;
  for (Frame& f : frames_) f = Frame{};
  for (int& slot : copyBack_) slot = 0;
  ReleaseRun();
}

void Interpreter::BeginRun() {
  ReleaseRun();
  runCode_ = true;
}

// The translations and the shapes go with the run's code; calls on other code run word by word.
void Interpreter::ReleaseRun() {
  runCode_ = false;
  std::vector<FunctionPlan>().swap(plans_);
  std::vector<CallShape>().swap(shapes_);
  pendingSite_ = -1;
}

}  // namespace

FunctionCodeView RunFunctionCode() { return {KK.Data(), NWWCOD, KK.Data(), NWWCOD}; }
int EntryWidth() { return gInterpreter.Width(); }
ValueAndDerivatives ResultEntry() { return {ValueStack.Data(), gInterpreter.Columns()}; }

void ResetInterpreterWork() {
  ValueStack.Fill(0.0);
  SlotArea.Fill(0.0);
  ClearZeroRecord(DerivativeRequest);
  DerivativesAhead = DerivativesAheadRecord{};
  DelayTrace.count = 0;
  DelayTrace.delayNumber.Fill(0);
  DelayTrace.columnCount.Fill(0);
  DelayTrace.columns.Fill(0.0);
  ArgumentPositions.Fill(0);
  ArgumentPartials.Fill(0.0);
  TABMAP.Fill(0);
  gInterpreter.Reset();
}

int FUNVALDirect(int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                 std::span<const double> secondValues, bool wantFirst, double& result) {
  return gInterpreter.EvaluateDirect(n, argumentCodes, firstValues, secondValues, wantFirst, result);
}

int FUNVALAgain(int site, int n, std::span<const int> argumentCodes, std::span<const double> firstValues,
                std::span<const double> secondValues, bool wantFirst, double& result) {
  return gInterpreter.EvaluateAgain(site, n, argumentCodes, firstValues, secondValues, wantFirst, result);
}

void ForgetPendingSite() { gInterpreter.ForgetPendingSite(); }

void AskTruthMargins(bool on) { gTruthMargins = on; }

void BeginRunTranslations() { gInterpreter.BeginRun(); }
void ReleaseRunTranslations() { gInterpreter.ReleaseRun(); }

double FUNVAL(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
              std::span<const double> firstValues, std::span<const double> secondValues, int firstFlag,
              int secondFlag, int delaySensitivityCount) {
  return gInterpreter.Evaluate(n, argumentCodes, code, firstValues, secondValues, firstFlag, secondFlag,
                               delaySensitivityCount);
}

}  // namespace tirmex
