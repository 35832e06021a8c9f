// FUNVAL, the engine's evaluator of compiled function code: a postfix stack machine whose entries
// carry a value with its derivative columns, so that one pass gives the value, the derivatives by
// two sets of variables and the mixed second derivatives between the sets.
#include <cmath>
#include <cstring>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/model/model_work.hpp"

namespace tirmex {

// Entries lie end to end, each gI.width words long. With n1 first and n2 second variables, word 0
// is the value, word i a first derivative, word (n1 + 1) * j a derivative by second variable j,
// and word i + (n1 + 1) * j the mixed one. For n1 = 2 and n2 = 1 an entry has 6 words: value, d1,
// d2, e1, d1e1, d2e1.
Table1<double, kInterpreterWords, 502> ValueStack;
// Slots have the same layout as stack entries, so loads, stores and argument passing copy whole
// entries and the derivatives travel with the value.
Table1<double, kInterpreterWords, 503> SlotArea;
// Both input and output of FUNVAL: the request codes set before a call are replaced by column
// numbers during it, so they must be filled again before the next call.
DerivativeRequestRecord DerivativeRequest;
DelayTraceRecord DelayTrace;

namespace {

constexpr int kIntegralSites = 5;
constexpr int kDepths = kMaxNesting + 1;  // the outermost function and 11 nested ones
// The test is level > 12, so level 13 with its 2048 new points is the last one evaluated.
constexpr int kIntegralLevels = 12;       // beyond this level count the integral is taken as it stands
// Relative to the previous Simpson value. If that value is 0, only an exactly equal estimate
// counts as converged.
constexpr double kIntegralTolerance = 1e-7;
// Starting value of the previous estimates. It is so far from an ordinary integral that neither of
// the first two levels can pass the convergence test, so at least three are computed.
constexpr double kIntegralMarker = -1e36;

// Built-ins that need the machine itself.
constexpr int kOld = 21, kDel = 25, kRandom = 28, kZeroref = 29, kTabl = 30, kLaplace = 37, kIntegral = 38, kSteps = 40,
              kSpline = 41;

// Errors by local index.
struct ErrorEntry {
  // Tells apart failures that share a message: 503 is raised under indices 2, 3 and 23.
  int index;
  int message;
};
constexpr ErrorEntry kStackOverflow{1, 502}, kSetUpSlots{2, 503}, kStoreSlot{3, 503}, kTooDeep{4, 504},
    kDivideByZero{5, 505}, kNegativePower{6, 506}, kTooManySlots{7, 516}, kUnresolvedArgument{8, 516},
    kTooManyIntegrals{9, 522}, kDelayNotPositive{10, 524}, kSplineRange{11, 754}, kTableColumn{12, 760},
    kSplineMemory{13, 915}, kTableNumberRange{14, 517}, kNotATable{15, 518}, kMalformedCode{16, 515},
    kTooManyDerivatives{17, 501}, kTableNotIncreasingError{18, 520}, kTableTooSmallError{19, 759},
    kTooManyDelays{20, 513}, kNotFinite{21, 515}, kIntegralVariable{22, 515}, kCallSlots{23, 503};

// Frame 0 belongs to the outermost function and frame d to the call nested d deep. A frame holds
// what the return needs to put back the caller's position, slot base and extent, and the closing
// word that was overwritten in the callee's body.
struct Frame {
  int function = 0;
  // Position of the call word itself; the increment at the head of the loop then moves on to the
  // word after it.
  int returnPc = 0;
  int callerBase = 0;
  int callerExtent = 0;
  int endPosition = 0;  // 0: nothing planted
  // In a recursive call this is the marker planted by the outer activation, not the compiled word,
  // so frames must be undone from the innermost outwards.
  int savedEndWord = 0;
  bool outputArguments = false;
  int argumentSlots = 0;
  // Highest slot number, relative to the frame's base, that a procedure has stored into; outputs
  // above it are not copied back.
  int highestStored = 0;
};

// Progress of one INTEGRAL call word. The integral is not computed in an inner loop: the machine
// runs the integrand's code again for each abscissa and comes back to the same word, and this
// record says what the arriving value stands for.
struct IntegralSite {
  int position = 0;
  // -1 before the first arrival, 0 when the next integrand value belongs to the low limit, and k
  // >= 1 when it is the k-th new point of the current level.
  int state = -1;
  int integrandEntry = 0;
  // Word at which the integrand's code starts, taken from pushedAt for the integrand's stack
  // entry.
  int reentry = 0;
  double lo = 0, hi = 0;
  double lowValue = 0, highValue = 0;
  double step = 0, next = 0;
  int level = 0, points = 0;
  double previousSimpson = 0;
};

// Work areas of the interpreter: fixed in size, reused by every call.
struct InterpreterWork {
  // Words per entry, (n1 + 1) * (n2 + 1); it stays fixed while a call's code runs, since every
  // stack and slot address depends on it.
  int width = 1;
  int n1 = 0, n2 = 0;
  bool first = false, second = false;
  int boundary = 0;
  int* words = nullptr;
  int size = 0;
  const int* heads = nullptr;
  int headCount = 0;
  int top = 0;
  int depth = 0;
  int base = 0;
  // Highest slot in use relative to base. A nested call puts its frame above it, so the caller's
  // locals survive.
  int extent = 0;
  int pc = 0;
  Frame frames[kDepths];
  // Becomes 0 once the entry holds a computed result. INTEGRAL and output arguments need the slot
  // behind a value and cannot work with an expression.
  int loadedSlot[kInterpreterWords + 1];        // per stack entry: the absolute slot it came from
  // An operator leaves its result in the left operand's entry, so the recorded word remains the
  // start of the whole expression. The depth index keeps pushes inside a nested call from
  // overwriting the caller's record for the same entry.
  int pushedAt[kDepths][kInterpreterWords + 1];  // per depth and entry: the word that pushed it
  int copyBack[kInterpreterWords + 1];          // per absolute slot: the caller slot of an output
  IntegralSite sites[kIntegralSites];
  int siteCount = 0;
  double siteSum[kIntegralSites][kInterpreterWords];
  double siteTrapezoid[kIntegralSites][kInterpreterWords];
  double sitePreviousTrapezoid[kIntegralSites][kInterpreterWords];
  int firstRegisterCodes[kRequestEntries], firstRegisterColumns[kRequestEntries], firstRegisterCount = 0;
  int secondRegisterCodes[kRequestEntries], secondRegisterColumns[kRequestEntries], secondRegisterCount = 0;
  double tableOutput[kRequestEntries];
  double delaySensitivities[kRequestEntries];
  // Room for one load per argument slot, the call word and the end word.
  int synthetic[kMaxArgumentSlots + 2];
};
// There is one machine for the whole program, so an evaluation started while another is running
// would overwrite its stack, slots and frames.
InterpreterWork gI;

// Entries and slots count from 1: with width 6, entry 3 starts 12 words into the stack.
double* Entry(int e) { return ValueStack.Data() + static_cast<long>(e - 1) * gI.width; }
double* Slot(int absolute) { return SlotArea.Data() + static_cast<long>(absolute - 1) * gI.width; }
bool SlotFits(int absolute) { return absolute >= 1 && static_cast<long>(absolute) * gI.width <= kInterpreterWords; }

// Base-4 digits of the memory word: the hidden argument slots after the declared ones.
int MemoryDigits(int word) {
  if (word <= 0) return 0;
  long limit = 4;
  for (int j = 1; j <= 8; ++j, limit *= 4)
    if (word < limit) return j;
  return 8;
}

// Goes from the innermost frame outwards because one body may be active twice. The inner frame
// then puts back the outer marker and the outer frame the compiled word; the other order would
// leave a marker in the code. Clearing endPosition makes a second call harmless.
void RestorePlantedWords() {
  for (int d = gI.depth; d >= 0; --d) {
    Frame& f = gI.frames[d];
    if (f.endPosition > 0) gI.words[f.endPosition - 1] = f.savedEndWord;
    f.endPosition = 0;
  }
}

// The error exit: the chain of functions stays in ERRCOM for the report; the bodies get their
// closing words back, so that the code register is left as the compiler wrote it.
double Fail(const ErrorEntry& e, const char* context = " ") {
  PROCNM("FUNVAL");
  ERRMSG(e.index, e.message, context);
  PROCNM("FUNVAL");
  RestorePlantedWords();
  return 0.0;
}

// Failure already reported by a routine called from here.
double Unwind() {
  RestorePlantedWords();
  return 0.0;
}

void ZeroColumns(double* e) {
  for (int c = 1; c < gI.width; ++c) e[c] = 0.0;
}

// The zero columns make the integration variable a constant for the derivatives; the effect of the
// limits is added once the integral has converged.
void SetSlotValue(int absolute, double value) {
  double* s = Slot(absolute);
  s[0] = value;
  ZeroColumns(s);
}

// Chain rule of a two-operand function, the result in place of a.
void ChainBinary(double* a, const double* b, double fa, double fb, double faa, double fab, double fbb) {
  const int stride = gI.n1 + 1;
  if (gI.first) {
    for (int i = 1; i <= gI.n1; ++i) {
      if (gI.second) {
        for (int j = 1; j <= gI.n2; ++j) {
          const int ij = i + stride * j, j0 = stride * j;
          double r = (fbb * b[i] + fab * a[i]) * b[j0] + (fab * b[i] + faa * a[i]) * a[j0];
          if (fa == 0.0)
            r += fb * b[ij];
          else if (fb == 0.0)
            r += fa * a[ij];
          else
            r += fa * a[ij] + fb * b[ij];
          a[ij] = r;
        }
      }
      // A zero partial drops its term instead of multiplying by it, since zero times an infinite
      // column would give a value that is not a number.
      if (fa == 0.0)
        a[i] = fb * b[i];
      else if (fb == 0.0)
        a[i] = fa * a[i];
      else
        a[i] = fa * a[i] + fb * b[i];
    }
  }
  if (gI.second) {
    for (int j = 1; j <= gI.n2; ++j) {
      const int j0 = stride * j;
      if (fa == 0.0)
        a[j0] = fb * b[j0];
      else if (fb == 0.0)
        a[j0] = fa * a[j0];
      else
        a[j0] = fa * a[j0] + fb * b[j0];
    }
  }
}

// Loads one operand. Words below the boundary are slots relative to the frame base; those above it
// are registers, so boundary + 7 reads VV(7). It returns false, with the stack unchanged, when
// another entry would not fit.
bool Push(int word) {
  if (static_cast<long>(gI.top + 1) * gI.width > kInterpreterWords) return false;
  ++gI.top;
  gI.pushedAt[gI.depth][gI.top] = gI.pc;
  gI.loadedSlot[gI.top] = 0;
  double* e = Entry(gI.top);
  if (word < gI.boundary) {
    if (word == 0) {  // an omitted argument
      e[0] = 0.0;
      ZeroColumns(e);
      return true;
    }
    // The absolute slot is kept so that a later call can write an output argument back to it, or
    // INTEGRAL can vary it.
    int absolute = gI.base + word;
    std::memcpy(e, Slot(absolute), sizeof(double) * static_cast<std::size_t>(gI.width));
    gI.loadedSlot[gI.top] = absolute;
    return true;
  }
  e[0] = VV(word - gI.boundary);
  if (gI.width == 1) return true;
  ZeroColumns(e);
  // A register has no slot to carry its derivatives, so its unit derivative is set at each load if
  // it is one of the requested variables.
  for (int k = 0; k < gI.firstRegisterCount; ++k)
    if (gI.firstRegisterCodes[k] == word) {
      e[gI.firstRegisterColumns[k]] = 1.0;
      break;
    }
  for (int k = 0; k < gI.secondRegisterCount; ++k)
    if (gI.secondRegisterCodes[k] == word) {
      e[(gI.n1 + 1) * gI.secondRegisterColumns[k]] = 1.0;
      break;
    }
  return true;
}

// Table numbers from the head table: a word -t names the table t.
int TableOfHead(int function) {
  if (function < 1 || function > gI.headCount) return 0;
  int head = gI.heads[function - 1];
  return head < 0 ? -head : 0;
}

// A $TABLE function on the entries a (the result place) and b.
bool TableCall(int aEntry, int bEntry, int table, const ErrorEntry*& error) {
  double* a = Entry(aEntry);
  double* b = Entry(bEntry);
  // These places are read back for the first columns below, so clearing them makes an entry that
  // the evaluation leaves untouched add nothing.
  for (int i = 1; i <= gI.n1; ++i) {
    int e = DerivativeRequest.firstIndex(i);
    if (e >= 1 && e <= kRequestEntries) gI.tableOutput[e - 1] = 0.0;
  }
  double fa = 0, fb = 0;
  int status = 0;
  int k = gI.second ? gI.n2 : 0;
  double a1 = a[0], a2 = b[0];
  double value = EvaluateTableFunction(a1, a2, fa, fb, std::span<double>(gI.tableOutput, kRequestEntries), table, k,
                                       std::span<const int>(DerivativeRequest.secondRegister.Data(), kRequestEntries),
                                       std::span<const int>(DerivativeRequest.secondIndex.Data(), kRequestEntries),
                                       status);
  if (status != 0) {
    error = status == 1                     ? &kTableColumn
            : status == kTableNotIncreasing ? &kTableNotIncreasingError
            : status == kTableTooSmall      ? &kTableTooSmallError
                                            : &kNotATable;
    return false;
  }
  a[0] = value;
  if (gI.width == 1) return true;
  // The second partials are passed as zero, so a mixed column receives only fa and fb times the
  // arguments' own mixed columns.
  ChainBinary(a, b, fa, fb, 0.0, 0.0, 0.0);
  if (gI.first && gI.firstRegisterCount > 0)
    for (int i = 1; i <= gI.n1; ++i) {
      int e = DerivativeRequest.firstIndex(i);
      if (e >= 1 && e <= kRequestEntries) a[i] += gI.tableOutput[e - 1];
    }
  if (gI.second && gI.secondRegisterCount > 0)
    for (int j = 1; j <= gI.n2; ++j) {
      int e = DerivativeRequest.secondIndex(j);
      if (e >= 1 && e <= kRequestEntries) a[(gI.n1 + 1) * j] += gI.tableOutput[e - 1];
    }
  return true;
}

// The table named by an argument that holds a function number (rounded).
int TableOfArgument(double value) {
  double f = std::round(value);
  // The test is written in the negative so that a value that is not a number also fails it, and it
  // comes before the conversion to int, which is undefined outside the int range.
  if (!(f >= 1 && f <= gI.headCount)) return 0;
  return TableOfHead(static_cast<int>(f));
}

// Status 1 and 2 have their own meaning for STEPS and SPLINE; for a $TABLE evaluation status 1 is
// a column error, so the two mappings cannot be merged.
const ErrorEntry* InterpolationError(int status) {
  switch (status) {
    case 1:
      return &kSplineMemory;
    case 2:
      return &kSplineRange;
    case kTableNotIncreasing:
      return &kTableNotIncreasingError;
    case kTableTooSmall:
      return &kTableTooSmallError;
    default:
      return &kNotATable;
  }
}

}  // namespace

FunctionCodeView DecodingFunctionCode() { return {KF.Data(), kFunctionCodeWords, KFADR.Data(), NWWCOF}; }
// Here the heads are the first words of the same array as the code, while the decoding view keeps
// them in an array of their own.
FunctionCodeView RunFunctionCode() { return {KK.Data(), NWWCOD, KK.Data(), NWWCOD}; }
// Holds for the latest FUNVAL call; a caller needs it to find the derivative columns in the first
// stack entry.
int EntryWidth() { return gI.width; }

void ResetInterpreterWork() {
  ValueStack.Fill(0.0);
  SlotArea.Fill(0.0);
  DerivativeRequest = DerivativeRequestRecord{};
  DelayTrace = DelayTraceRecord{};
  ArgumentPositions.Fill(0);
  ArgumentPartials.Fill(0.0);
  TABMAP.Fill(0);
  gI.width = 1;
  gI.n1 = gI.n2 = 0;
  gI.top = gI.depth = gI.base = gI.extent = gI.pc = 0;
  // Setting the count to 0 is enough for the integral sites, since a site's record is built afresh
  // when it is added.
  gI.siteCount = 0;
  for (Frame& f : gI.frames) f = Frame{};
  std::memset(gI.copyBack, 0, sizeof gI.copyBack);
}

// Evaluates function n and returns its value, with the derivative columns left in stack entry 1.
// Each argument code names a register, a component of firstValues or, for a time derivative code,
// one of secondValues; code 0 gives 0. Closing words in the code are overwritten while it runs and
// put back on every exit.
double FUNVAL(int n, std::span<const int> argumentCodes, const FunctionCodeView& code,
              std::span<const double> firstValues, std::span<const double> secondValues, int firstFlag,
              int secondFlag, int delaySensitivityCount) {
  const int B = RUNCOM.CodeBoundary;
  const int NSTF = RUNCOM.NSTF;
  DerivativeRequestRecord& R = DerivativeRequest;
  gI.boundary = B;
  gI.words = code.words;
  gI.size = code.size;
  gI.heads = code.heads;
  gI.headCount = code.headCount;
  // Depth and frame 0 are reset before the first possible failure, because the error exit walks
  // the frames from the current depth down.
  gI.depth = 0;
  gI.frames[0] = Frame{};
  gI.width = 1;

  // 1. Set-up of the call.
  if (secondFlag != 0)
    for (int k = 1; k <= kMaxArgumentSlots; ++k) R.secondIndex(k) = 0;
  gI.n1 = gI.n2 = 0;
  R.firstCount = R.secondCount = 0;
  DelayTrace.count = 0;
  gI.siteCount = 0;
  ERRCOM.functionDepth = 0;
  ERRCOM.functionNumbers(0) = n;
  ERRCOM.callPositions(0) = 0;
  gI.frames[0].function = n;
  if (n < 1 || n > gI.headCount) return Fail(kMalformedCode);

  // 2. Argument slots.
  const int head = gI.heads[n - 1];
  // Numbers up to NSTF are built-ins. Above that, a positive head is the position of a compiled
  // body, a negative one names a table and zero is an error.
  const bool compiled = n > NSTF && head > 0;
  const bool tableFunction = n > NSTF && head < 0;
  if (n > NSTF && head == 0) return Fail(kMalformedCode);
  int s = 0, declared = 0, bodyStart = 0;
  if (compiled) {
    // The header holds the closing position, negative for a procedure, then the argument count in
    // the last three digits, then the memory word. A procedure has s + 1 more words before its
    // body. With p = 41, two declared arguments and memory word 5, s is 4 and the body starts at
    // 44, or at 49 for a procedure.
    const int p = head;
    if (p + 2 > gI.size) return Fail(kMalformedCode);
    int closing = std::abs(gI.words[p - 1]);
    const bool procedure = gI.words[p - 1] < 0;
    declared = gI.words[p] % 1000;
    int d = MemoryDigits(gI.words[p + 1]);
    s = declared + d;
    bodyStart = p + 3 + (procedure ? s + 1 : 0);
    if (declared < 0 || closing < bodyStart || closing > gI.size) return Fail(kMalformedCode);
    Frame& f0 = gI.frames[0];
    f0.endPosition = closing;
    f0.savedEndWord = gI.words[closing - 1];
    f0.outputArguments = procedure;
    f0.argumentSlots = s;
    // With an end word planted over the closing word, the loop finds the end by the word alone,
    // without comparing positions at each step.
    gI.words[closing - 1] = -2 * B;
  } else if (tableFunction) {
    s = declared = 2;
  } else {
    // For the built-ins not listed here the head word itself is the number of arguments.
    s = n == kOld ? 2 : n == kRandom ? 1 : (n == kZeroref || n == kDel) ? 4 : (n == kTabl || n == kLaplace) ? 3 : head;
    declared = s;
  }

  // 3.
  if (s > kMaxArgumentSlots || s < 0) return Fail(kTooManySlots);
  if (static_cast<int>(argumentCodes.size()) < s) return Fail(kUnresolvedArgument);

  // 4. Column assignment.
  gI.firstRegisterCount = gI.secondRegisterCount = 0;
  const int entries = s + R.extraCount;
  // Without declared arguments or extra entries there is nothing to differentiate by, and the
  // width stays 1 even if the flags are set.
  if ((firstFlag != 0 || secondFlag != 0) && declared + R.extraCount >= 1) {
    if (entries > kRequestEntries || R.extraCount < 0) return Fail(kTooManyDerivatives);
    if (firstFlag != 0) {
      for (int i = 1; i <= entries; ++i) {
        R.firstRegister(i) = 0;
        int request = R.firstRequest(i);
        if (request == 0) continue;
        ++gI.n1;
        // Columns are numbered without gaps, and the two arrays become inverse maps: requests (5,
        // 0, 9) give n1 = 2, firstRequest (1, 0, 2) and firstIndex (1, 3).
        R.firstIndex(gI.n1) = i;
        // A request above the boundary names a register, which is also noted for Push so that
        // loading it anywhere in the code sets its column.
        if (request > B) {
          R.firstRegister(i) = request;
          gI.firstRegisterCodes[gI.firstRegisterCount] = request;
          gI.firstRegisterColumns[gI.firstRegisterCount++] = gI.n1;
        }
        R.firstRequest(i) = gI.n1;
      }
    }
    if (secondFlag != 0) {
      for (int i = 1; i <= entries; ++i) {
        R.secondRegister(i) = 0;
        int request = R.secondRequest(i);
        if (request == 0) continue;
        ++gI.n2;
        R.secondIndex(gI.n2) = i;
        if (request > B) {
          R.secondRegister(i) = request;
          gI.secondRegisterCodes[gI.secondRegisterCount] = request;
          gI.secondRegisterColumns[gI.secondRegisterCount++] = gI.n2;
        }
        R.secondRequest(i) = gI.n2;
      }
    }
    // Three first and two second variables give 4 * 3 = 12 words per entry.
    gI.width = (gI.n1 + 1) * (gI.n2 + 1);
  }
  R.firstCount = gI.n1;
  R.secondCount = gI.n2;
  gI.first = firstFlag != 0 && gI.n1 > 0;
  gI.second = secondFlag != 0 && gI.n2 > 0;
  const int W = gI.width;

  // 5. The outermost slots must fit the slot area.
  if (static_cast<long>(W + 1) * s + 1 > kInterpreterWords || static_cast<long>(W) * (s + 1) > kInterpreterWords)
    return Fail(kSetUpSlots);

  // 6. Argument slots of the outermost frame.
  for (int i = 1; i <= s; ++i) {
    const int c = argumentCodes[i - 1];
    double value = 0.0;
    if (c < 0 || c == 3 * B) return Fail(kUnresolvedArgument);
    if (c >= B) {
      if (c - B > NWWREL) return Fail(kUnresolvedArgument);
      value = VV(c - B);
    } else if (c >= 1) {
      const int v = VariableOfCode(c);
      const std::span<const double> values = IsTimeDerivativeCode(c) ? secondValues : firstValues;
      if (v > static_cast<int>(values.size())) return Fail(kUnresolvedArgument);
      value = values[static_cast<std::size_t>(v - 1)];
    }
    double* slot = Slot(i + 1);
    slot[0] = value;
    if (W == 1) continue;
    ZeroColumns(slot);
    // The hidden slots after the declared arguments get no unit derivative and count as constants.
    if (i > declared) continue;
    if (firstFlag != 0 && R.firstRequest(i) != 0) slot[R.firstRequest(i)] = 1.0;
    if (secondFlag != 0 && R.secondRequest(i) != 0) slot[(gI.n1 + 1) * R.secondRequest(i)] = 1.0;
  }

  // 7. Where execution starts: the body, or a synthesised one for a built-in or a table.
  if (compiled) {
    gI.pc = bodyStart - 1;
  } else {
    // A built-in or table gets a small program of its own and runs through the same loop as when
    // called from code. For DEL, number 25 with four arguments, the words are 2, 3, 4, 5, -125 and
    // the end word.
    for (int i = 1; i <= s; ++i) gI.synthetic[i - 1] = i + 1;
    gI.synthetic[s] = -(100 + n);
    gI.synthetic[s + 1] = -2 * B;
    gI.words = gI.synthetic;
    gI.size = s + 2;
    gI.pc = 0;
  }
  ERRCOM.callPositions(0) = gI.pc + 1;
  gI.top = 0;
  gI.base = 0;
  gI.extent = s + 1;

  double* const stack = ValueStack.Data();
  for (;;) {
    // The position is advanced before the fetch, so code that wants to continue at word q must set
    // pc to q - 1.
    ++gI.pc;
    if (gI.pc < 1 || gI.pc > gI.size) return Fail(kMalformedCode);
    // The range of a word tells its kind: from 0 up a load, -1 to -100 an operator, -101 to -99999
    // a call, from -100000 down to above -B a store, from -B down to above -2B a jump, -2B the
    // outer end and -2B - 1 a nested return.
    const int w = gI.words[gI.pc - 1];

    if (w >= 0) {
      if (w < B && w >= 1 && !SlotFits(gI.base + w)) return Fail(kStoreSlot);
      if (w >= B && (w - B < 1 || w - B > NWWREL)) return Fail(kMalformedCode);
      if (!Push(w)) return Fail(kStackOverflow);
      continue;
    }

    if (w <= -100000 && w > -B) {  // store
      const int k = -w - 100000;
      const int absolute = gI.base + k;
      if (k < 1 || gI.top < 1) return Fail(kMalformedCode);
      if (!SlotFits(absolute)) return Fail(kStoreSlot);
      std::memcpy(Slot(absolute), Entry(gI.top), sizeof(double) * static_cast<std::size_t>(W));
      --gI.top;
      // The extent must follow each store, or the frame of the next nested call would be laid over
      // this slot.
      if (k > gI.extent) gI.extent = k;
      Frame& f = gI.frames[gI.depth];
      if (f.outputArguments && k > f.highestStored) f.highestStored = k;
      ERRCOM.callPositions(gI.depth) = gI.pc;
      continue;
    }

    if (w <= -B && w > -2 * B) {  // jump
      // Jumps go forward: -B - 5 adds 5, and the loop's own increment then lands on the sixth word
      // after the jump.
      gI.pc += -w - B;
      ERRCOM.callPositions(gI.depth) = gI.pc;
      continue;
    }

    if (w == -2 * B) {  // the outermost function is done
      RestorePlantedWords();
      // Depth -1 marks a finished evaluation; it goes back to 0 if the check below fails, so that
      // the report still names the function.
      ERRCOM.functionDepth = -1;
      R.extraCount = 0;
      if (gI.top >= 1) {
        // A value that is no longer a number would only spread through the solution.
        for (int c = 0; c < W; ++c)
          if (!std::isfinite(stack[c])) {
            ERRCOM.functionDepth = 0;
            return Fail(kNotFinite, "Value not a finite number");
          }
      }
      return ValueStack(1);
    }

    // Outputs are copied while base still points to the callee's frame; then the closing word,
    // position, base and extent of the caller are put back.
    if (w == -2 * B - 1) {  // return from a nested call
      Frame& f = gI.frames[gI.depth];
      if (f.outputArguments) {
        for (int k = 2; k <= f.argumentSlots + 1; ++k) {
          const int absolute = gI.base + k;
          const int target = gI.copyBack[absolute];
          // Each output up to the highest stored slot is copied. One the callee did not assign
          // still holds the entry it was passed, so copying it changes nothing.
          if (target != 0 && k <= f.highestStored)
            std::memcpy(Slot(target), Slot(absolute), sizeof(double) * static_cast<std::size_t>(W));
          gI.copyBack[absolute] = 0;
        }
      }
      gI.words[f.endPosition - 1] = f.savedEndWord;
      f.endPosition = 0;
      gI.pc = f.returnPc;
      gI.base = f.callerBase;
      gI.extent = f.callerExtent;
      --gI.depth;
      // After a procedure the word following the call is passed over, unless it is a planted end
      // or return marker, which must still run to close the caller.
      if (f.outputArguments) {
        if (gI.pc + 1 <= gI.size) {
          int next = gI.words[gI.pc];
          if (next != -2 * B && next != -2 * B - 1) ++gI.pc;
        }
      } else if (gI.top >= 1) {
        gI.loadedSlot[gI.top] = 0;
      }
      ERRCOM.functionDepth = gI.depth;
      ERRCOM.callPositions(gI.depth) = gI.pc;
      continue;
    }

    if (w < -2 * B - 1) return Fail(kMalformedCode);

    if (w <= -101) {  // call of function fn
      const int fn = -w - 100;
      if (fn > gI.headCount) return Fail(kMalformedCode);
      const int fhead = gI.heads[fn - 1];

      if (fn > NSTF && fhead > 0) {
        if (gI.depth >= kMaxNesting) return Fail(kTooDeep);
        const int p = fhead;
        if (p + 2 > gI.size) return Fail(kMalformedCode);
        const int closing = std::abs(gI.words[p - 1]);
        const bool procedure = gI.words[p - 1] < 0;
        const int a = gI.words[p] % 1000;
        const int cs = a + MemoryDigits(gI.words[p + 1]);
        const int start = p + 3 + (procedure ? cs + 1 : 0);
        if (a < 0 || closing < start || closing > gI.size || gI.top < cs) return Fail(kMalformedCode);
        // Output arguments go back into the caller slots they were loaded from: the callee's frame
        // must lie above every one of them.
        int callerExtent = gI.extent;
        // A word of 100 or more in the procedure's list marks an output argument. With extent 6
        // and one output loaded from relative slot 9, the extent becomes 7 and then 9, so the
        // callee's arguments start at relative slot 11.
        if (procedure) {
          for (int i = 1; i <= cs; ++i) {
            if (gI.words[p + 2 + i] < 100) continue;
            ++callerExtent;
            int from = gI.loadedSlot[gI.top - cs + i];
            if (from - gI.base > callerExtent) callerExtent = from - gI.base;
          }
        }
        const int newBase = gI.base + callerExtent;
        if (!SlotFits(newBase + cs + 1)) return Fail(kCallSlots);
        const int newDepth = gI.depth + 1;
        Frame& f = gI.frames[newDepth];
        f.function = fn;
        f.returnPc = gI.pc;
        f.callerBase = gI.base;
        f.callerExtent = callerExtent;
        f.endPosition = closing;
        f.savedEndWord = gI.words[closing - 1];
        f.outputArguments = procedure;
        f.argumentSlots = cs;
        f.highestStored = 0;
        // The word saved just before may itself be a marker if this function is already active;
        // the return puts it back for the outer activation.
        gI.words[closing - 1] = -2 * B - 1;
        for (int i = 1; i <= cs; ++i) {
          const int e = gI.top - cs + i;
          const int absolute = newBase + i + 1;
          std::memcpy(Slot(absolute), Entry(e), sizeof(double) * static_cast<std::size_t>(W));
          // An output argument passed as an expression has no slot behind it; the 0 recorded here
          // means its result is dropped on return.
          gI.copyBack[absolute] = (procedure && gI.words[p + 2 + i] >= 100) ? gI.loadedSlot[e] : 0;
        }
        gI.top -= cs;
        // A call without arguments is itself the start of the value it leaves.
        if (cs == 0 && gI.top + 1 <= kInterpreterWords) gI.pushedAt[gI.depth][gI.top + 1] = gI.pc;
        // The depth changes only now because the start word above has to be recorded at the
        // caller's depth.
        gI.depth = newDepth;
        gI.base = newBase;
        gI.extent = cs + 1;
        ERRCOM.functionDepth = gI.depth;
        ERRCOM.functionNumbers(gI.depth) = fn;
        ERRCOM.callPositions(gI.depth) = start;
        gI.pc = start - 1;
        continue;
      }

      if (fn > NSTF && fhead < 0) {  // a $TABLE
        if (gI.top < 2) return Fail(kMalformedCode);
        const ErrorEntry* error = nullptr;
        if (!TableCall(gI.top - 1, gI.top, -fhead, error)) return Fail(*error);
        --gI.top;
        gI.loadedSlot[gI.top] = 0;
        continue;
      }
      if (fn > NSTF) return Fail(kMalformedCode);

      // Takes a table number and two arguments. The number is rounded and mapped through TABMAP;
      // the table result appears in the second of the three entries and is then moved down to the
      // first.
      if (fn == kTabl) {
        if (gI.top < 3) return Fail(kMalformedCode);
        double c = std::round(Entry(gI.top - 2)[0]);
        if (!(c >= 0 && c <= 255)) return Fail(kTableNumberRange);
        int internal = TABMAP(static_cast<int>(c));
        int table = internal > NSTF ? TableOfHead(internal) : 0;
        if (table == 0) return Fail(kNotATable);
        const ErrorEntry* error = nullptr;
        if (!TableCall(gI.top - 1, gI.top, table, error)) return Fail(*error);
        gI.top -= 2;
        std::memcpy(Entry(gI.top), Entry(gI.top + 1), sizeof(double) * static_cast<std::size_t>(W));
        gI.loadedSlot[gI.top] = 0;
        continue;
      }

      // The operands are x, the table, then a width for STEPS or the two end slopes for SPLINE.
      // Derivatives are carried through x alone.
      if (fn == kSteps || fn == kSpline) {
        const int count = fn == kSteps ? 3 : 4;
        if (gI.top < count) return Fail(kMalformedCode);
        const int xEntry = gI.top - count + 1;
        double* x = Entry(xEntry);
        int table = TableOfArgument(Entry(xEntry + 1)[0]);
        if (table == 0) return Fail(kNotATable);
        double derivative = 0.0, value = 0.0;
        int status = 0;
        double xv = x[0];
        if (fn == kSteps) {
          double width = Entry(xEntry + 2)[0];
          value = EvaluateSteps(xv, width, derivative, table, status);
        } else {
          double startSlope = Entry(xEntry + 2)[0], endSlope = Entry(xEntry + 3)[0];
          value = EvaluateSpline(xv, startSlope, endSlope, derivative, table, status);
        }
        if (status != 0) return Fail(*InterpolationError(status));
        x[0] = value;
        // The second operand is a mere placeholder: its partials are all zero.
        if (W > 1) ChainBinary(x, Entry(xEntry + 2), derivative, 0.0, 0.0, 0.0, 0.0);
        gI.top = xEntry;
        gI.loadedSlot[gI.top] = 0;
        continue;
      }

      // With IMODE 4 this branch is skipped and DEL goes to the library call further down.
      if (fn == kDel && RUNCOM.IMODE != 4) {
        if (gI.top < 4) return Fail(kMalformedCode);
        const int xEntry = gI.top - 3;
        double* x = Entry(xEntry);
        const double* tau = Entry(xEntry + 1);
        double number = std::round(Entry(gI.top)[0]);
        if (!(number >= -2147483647.0 && number <= 2147483647.0)) return Fail(kMalformedCode);
        int delay = static_cast<int>(number);
        if (DelayTrace.count >= kDelayReferences) return Fail(kTooManyDelays);
        const int r = ++DelayTrace.count;
        const bool derivatives = gI.first || (secondFlag != 0 && delaySensitivityCount > 0);
        // The columns of the first operand are recorded before the result overwrites them. Without
        // delay sensitivities these are the first-variable columns, otherwise the second-variable
        // ones.
        if (derivatives) {
          DelayTrace.delayNumber(r) = delay;
          if (delaySensitivityCount == 0) {
            DelayTrace.columnCount(r) = gI.n1;
            for (int i = 1; i <= gI.n1; ++i) DelayTrace.columns(i, r) = x[i];
          } else {
            DelayTrace.columnCount(r) = gI.n2;
            for (int j = 1; j <= gI.n2; ++j) DelayTrace.columns(j, r) = x[(gI.n1 + 1) * j];
          }
        }
        double t = tau[0];
        if (t <= 0) return Fail(kDelayNotPositive);
        int count = delaySensitivityCount < kRequestEntries ? delaySensitivityCount : kRequestEntries;
        double xv = x[0], slope = 0.0;
        double value = GetDelayedValue(delay, xv, t, slope, gI.delaySensitivities, count);
        // KSTAT at or below zero means that the delayed value could not be had and the error has
        // been reported, so only the planted words are put back.
        if (RUNCOM.KSTAT <= 0) return Unwind();
        x[0] = value;
        if (derivatives && RUNCOM.IMODE != 1 && W > 1) {
          const int stride = gI.n1 + 1;
          // The operand's columns are replaced, not added to: what remains is the slope times the
          // columns of the lag tau.
          if (gI.first)
            for (int i = 1; i <= gI.n1; ++i) x[i] = slope * tau[i];
          if (gI.second)
            for (int j = 1; j <= gI.n2; ++j) {
              x[stride * j] = slope * tau[stride * j];
              if (gI.first)
                for (int i = 1; i <= gI.n1; ++i) x[i + stride * j] = slope * tau[i + stride * j];
            }
        }
        // Parameter sensitivities are added last, since the assignments above would wipe them out.
        // A parameter whose column is 0 is skipped.
        if (gI.second)
          for (int k = 1; k <= count; ++k) {
            int column = R.parameterColumn(k);
            if (column >= 1 && column <= gI.n2) x[(gI.n1 + 1) * column] += gI.delaySensitivities[k - 1];
          }
        gI.top = xEntry;
        gI.loadedSlot[gI.top] = 0;
        continue;
      }

      // The operands are the integrand, its variable, the low and the high limit. The variable
      // must come straight from a slot, because each new abscissa is written there before the
      // integrand runs again.
      if (fn == kIntegral) {
        if (gI.top < 4) return Fail(kMalformedCode);
        const int fEntry = gI.top - 3;
        const int xSlot = gI.loadedSlot[fEntry + 1];
        if (xSlot == 0) return Fail(kIntegralVariable, "INTEGRAL");
        int si = 0;
        while (si < gI.siteCount && gI.sites[si].position != gI.pc) ++si;
        // Sites are told apart by the position of the call word, so one call may meet at most five
        // different INTEGRAL words.
        if (si == gI.siteCount) {
          if (gI.siteCount == kIntegralSites) return Fail(kTooManyIntegrals);
          gI.sites[gI.siteCount++] = IntegralSite{gI.pc};
        }
        IntegralSite& site = gI.sites[si];
        double* f = Entry(fEntry);
        double* sum = gI.siteSum[si];
        double* T = gI.siteTrapezoid[si];
        double* previousT = gI.sitePreviousTrapezoid[si];
        bool done = false;
        // On the first arrival the integrand was computed with whatever the variable held, so its
        // value is discarded and the code is run again at the low limit.
        if (site.state == -1) {
          site.integrandEntry = fEntry;
          site.reentry = gI.pushedAt[gI.depth][fEntry];
          SetSlotValue(xSlot, Entry(fEntry + 2)[0]);
          site.state = 0;
        } else if (site.state == 0) {
          site.integrandEntry = fEntry;
          site.reentry = gI.pushedAt[gI.depth][fEntry];
          site.lo = Entry(fEntry + 2)[0];
          site.hi = Entry(fEntry + 3)[0];
          site.lowValue = f[0];
          for (int c = 0; c < W; ++c) {
            sum[c] = f[c];
            T[c] = 0.0;
            previousT[c] = kIntegralMarker;
          }
          site.previousSimpson = kIntegralMarker;
          site.level = 1;
          site.points = 1;
          site.step = site.hi - site.lo;
          SetSlotValue(xSlot, site.hi);
          site.state = 1;
        } else {
          // The value at the high limit is kept for the derivative of the integral by that limit,
          // as lowValue is for the other.
          if (site.level == 1 && site.state == 1) site.highValue = f[0];
          for (int c = 0; c < W; ++c) sum[c] += f[c];
          if (site.state == site.points) {
            // Halves the step of the trapezoid rule, with the old sum reused. For x squared on 0
            // to 1, level 1 gives T = 0.5; level 2 adds the point 0.5 and gives (0.25 + 0.5) / 2 =
            // 0.375, and the Simpson value is (1.5 - 0.5) / 3 = 1/3.
            for (int c = 0; c < W; ++c) T[c] = (site.step * sum[c] + T[c]) * 0.5;
            double simpson = (4 * T[0] - previousT[0]) / 3;
            // Only the value is tested; the derivative columns stop at the same level without a
            // test of their own.
            if (std::fabs(simpson - site.previousSimpson) <= std::fabs(site.previousSimpson) * kIntegralTolerance ||
                site.level > kIntegralLevels) {
              // Converged: the derivatives of the limits enter by the Leibniz rule.
              const double* lo = Entry(fEntry + 2);
              const double* hi = Entry(fEntry + 3);
              f[0] = simpson;
              for (int c = 1; c < W; ++c)
                f[c] = (4 * T[c] - previousT[c]) / 3 + site.highValue * hi[c] - site.lowValue * lo[c];
              // The variable is put back to the low limit because state 0 makes the next arrival
              // here take its integrand value as the one at that limit.
              SetSlotValue(xSlot, site.lo);
              site.state = 0;
              gI.top = fEntry;
              gI.loadedSlot[gI.top] = 0;
              done = true;
            } else {
              ++site.level;
              // Each level adds only the midpoints of the previous intervals: one at level 2, two
              // at level 3, four at level 4. T is kept, as the next halving builds on it.
              site.points = 1 << (site.level - 2);
              site.step = (site.hi - site.lo) / site.points;
              site.next = site.lo + site.step / 2;
              for (int c = 0; c < W; ++c) {
                sum[c] = 0.0;
                previousT[c] = T[c];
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
          // The stack is cut below the integrand and the code runs again from its first word, so
          // the variable and both limits are pushed afresh before the call word is reached.
          gI.top = site.integrandEntry - 1;
          gI.pc = site.reentry - 1;
        }
        continue;
      }

      // The library proper.
      int m = fhead;
      // The library works with word positions: with width 6, entry 3 is at word 13, and a returned
      // position 7 means that entry 2 is now the top.
      int topPosition = (gI.top - 1) * W + 1;
      int status = 0;
      const int n1Before = R.firstCount;
      MORVFU(fn, m, topPosition, W, firstFlag, secondFlag, status);
      if (status > 0) return Unwind();
      // Columns that the library routine added to the request are entered after the argument
      // slots: with s = 2 and no extras so far, the first new one becomes entry 3.
      for (int column = n1Before + 1; column <= R.firstCount; ++column) {
        int e = s + R.extraCount + 1;
        if (e > kRequestEntries) break;
        R.firstRequest(e) = column;
        R.firstIndex(column) = e;
        ++R.extraCount;
      }
      const int newTop = (topPosition - 1) / W + 1;
      // A library function without arguments opens a new entry, so its own call word is the start
      // of that value.
      if (newTop > gI.top) gI.pushedAt[gI.depth][newTop] = gI.pc;
      gI.top = newTop;
      gI.loadedSlot[gI.top] = 0;
      continue;
    }

    // Operators.
    switch (w) {
      case -20: {
        if (gI.top < 1) return Fail(kMalformedCode);
        double v = Entry(gI.top)[0];
        --gI.top;
        // A value above zero skips the next word; zero or a negative value lets it run. This fits
        // the comparisons, which give 1 for true and -1 for false.
        if (v > 0) ++gI.pc;
        ERRCOM.callPositions(gI.depth) = gI.pc;
        break;
      }
      case -100: {
        if (gI.top < 1) return Fail(kMalformedCode);
        double* e = Entry(gI.top);
        for (int c = 0; c < W; ++c) e[c] = -e[c];
        gI.loadedSlot[gI.top] = 0;
        break;
      }
      // Ends the whole evaluation from any depth, so the planted words of all active functions are
      // put back here. The bottom entry is returned without the test for finite numbers.
      case -8:
        RestorePlantedWords();
        ERRCOM.functionDepth = -1;
        R.extraCount = 0;
        return gI.top >= 1 ? ValueStack(1) : 0.0;
      default: {
        if (w < -20 || w > -6 || w == -8) return Fail(kMalformedCode);
        if (gI.top < 2) return Fail(kMalformedCode);
        double* a = Entry(gI.top - 1);
        const double* b = Entry(gI.top);
        // The operand values are copied first, because the result is written over the left one.
        const double av = a[0], bv = b[0];
        --gI.top;
        gI.loadedSlot[gI.top] = 0;
        // Sums and differences are linear, so every column, mixed ones included, is combined
        // directly without the chain rule.
        if (w == -15 || w == -16) {
          if (w == -15)
            for (int c = 0; c < W; ++c) a[c] += b[c];
          else
            for (int c = 0; c < W; ++c) a[c] -= b[c];
          break;
        }
        if (w >= -14 && w != -8) {
          bool truth = false;
          switch (w) {
            case -6: truth = av > 0 || bv > 0; break;
            case -7: truth = av > 0 && bv > 0; break;
            case -9: truth = av > bv; break;
            case -10: truth = av >= bv; break;
            case -11: truth = av < bv; break;
            case -12: truth = av <= bv; break;
            case -13: truth = av == bv; break;
            case -14: truth = av != bv; break;
            default: return Fail(kMalformedCode);
          }
          a[0] = truth ? 1.0 : -1.0;
          // A truth value is piecewise constant, so its derivatives are set to zero.
          ZeroColumns(a);
          break;
        }
        double f = 0, fa = 0, fb = 0, faa = 0, fab = 0, fbb = 0;
        if (w == -17) {
          f = av * bv;
          fa = bv;
          fb = av;
          fab = 1.0;
        } else if (w == -18) {
          if (bv == 0.0) return Fail(kDivideByZero);
          f = av / bv;
          fa = 1 / bv;
          fb = -av / (bv * bv);
          // The second partials enter only the mixed columns, so they are not computed when there
          // are no second variables.
          if (gI.second) {
            fab = -1 / (bv * bv);
            fbb = 2 * av / (bv * bv * bv);
          }
        } else if (w == -19) {
          // The base must be above zero because its logarithm is needed for the derivative by the
          // exponent; even 0 to the power 2 is refused. For 2 to the power 3, f = 8, fa = 3 * 8 /
          // 2 = 12 and faa = 2 * 12 / 2 = 12.
          if (av <= 0) return Fail(kNegativePower);
          f = std::pow(av, bv);
          const double ln = std::log(av);
          fa = bv * f / av;
          fb = f * ln;
          if (gI.second) {
            faa = (bv - 1) * fa / av;
            fab = (bv * ln + 1) * f / av;
            fbb = f * ln * ln;
          }
        } else {
          return Fail(kMalformedCode);
        }
        a[0] = f;
        if (W > 1) ChainBinary(a, b, fa, fb, faa, fab, fbb);
        break;
      }
    }
  }
}

}  // namespace tirmex
