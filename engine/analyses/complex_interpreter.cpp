// CMPFUN, the interpreter of the AC post-processing code: a postfix stack machine over complex
// entries with their frequency and parameter derivatives; CMPMUL, CMPDIV and CMPPOW, the product,
// quotient and power of two entries with all their derivatives; FUNCOD, the call and return of a
// compiled function, whose slots are bound to the codes of their actual arguments or to four fresh
// registers above the pooled constants.
#include "engine/analyses/complex_interpreter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

namespace {

constexpr int kFrequencyMultiple = 100000;      // B + 100000 m + i: j omega times register i
constexpr int kFunctionResultRegister = 99996;  // VV(99996 .. 99999): slot 1 of every frame
constexpr int kPortParameters = 16;
constexpr double kInverseTwoPi = 0.1591549430918954;

// CMPFUN's errors by local index.
enum InterpreterError {
  kDivideByZero = 1,
  kZeroToAPower,
  kStackOverflow,
  kTableAsFunction,
  kNestingTooDeep,
  kSlotsExhausted,
  kInvalidCode,
};
constexpr int kInterpreterMessages[] = {0, 551, 552, 553, 758, 564, 565, 566};

// One active compiled-function call.
struct ComplexCallLevel {
  int returnPosition = 0;
  int firstSlot = 1;
  int pooledCount = 0;
  int endPosition = 0;  // the function's last word, which holds the return word while it runs
  int savedEndWord = 0;
};

// Work areas of the interpreter: fixed in size, reused by every call.
struct ComplexInterpreterWork {
  Table1<int, kComplexStackEntries> operandCodes;  // the code of each stack entry's operand
  Table1<int, kSlotBindings> slotMap;               // slot s of a frame from b: entry b + s - 1
  Table<ComplexCallLevel, 0, kComplexCallLevels> levels;
  int fill = 0;
  double rowRe[kMaxSensitivityParameters + 1] = {};
  double rowIm[kMaxSensitivityParameters + 1] = {};
  // The parameter rows of the registers of function frames, which the AC sensitivity store does not
  // cover: row 0 the result register VV(99996), row s the s-th local above the pooled constants.
  double frameRows[kSlotBindings + 1][2 * kMaxSensitivityParameters] = {};
};
ComplexInterpreterWork gC;

// Base-4 digits of a function's memory word: its hidden argument slots.
class ComplexInterpreter {
 public:
  ComplexInterpreter(std::span<double> S, int NP, std::span<const double> A, int NA)
      : S_(S, NP), NP_(NP), A_(A), NA_(NA), B_(RUNCOM.CodeBoundary) {}
  void Run();

 private:
  bool Fail(InterpreterError error) {
    RestorePlantedWords();
    ERRMSG(error, kInterpreterMessages[error], " ");
    return false;
  }
  void RestorePlantedWords() {
    for (; depth_ > 0; --depth_) {
      const ComplexCallLevel& level = gC.levels(depth_);
      KK(level.endPosition) = level.savedEndWord;
    }
  }
  bool Step(bool& done);
  bool Operand(int c);
  void LoadRegister(ComplexStackEntry e, int i, bool timesJOmega);
  void LoadVariable(ComplexStackEntry e, int v, bool timesJOmega);
  bool TwoOperands(int w);
  bool Store(int t, ComplexStackEntry from);
  bool FUNCOD(int w);
  bool Call(int n);
  bool Return();
  bool IsComplexRegister(int i) const {
    return i > pooledAtStart_ || (i >= firstPost_ && i <= lastPost_) ||
           (ports_ >= 1 && i >= firstPort_ && i <= firstPort_ + kPortParameters - 1);
  }
  ComplexStackEntry Top() const { return S_.Entry(k_); }
  // The row of the frame table that holds the parameter rows of register t, or -1 for a register
  // of the AC sensitivity store.
  int FrameRow(int t) const {
    if (t == kFunctionResultRegister) return 0;
    if (t <= pooledAtStart_ || t > pooledAtStart_ + 4 * kSlotBindings || (t - pooledAtStart_ - 1) % 4 != 0) return -1;
    return (t - pooledAtStart_ - 1) / 4 + 1;
  }
  void GetRows(int code, int t) {
    const int row = FrameRow(t);
    if (row < 0) {
      GetRegisterSensitivities(code, gC.rowRe, gC.rowIm);
      return;
    }
    for (int j = 0; j < NP_; ++j) {
      gC.rowRe[j] = gC.frameRows[row][j];
      gC.rowIm[j] = gC.frameRows[row][NP_ + j];
    }
  }

  ComplexEvalStack S_;
  int NP_;
  std::span<const double> A_;
  int NA_;
  int B_;
  int p_ = 0, k_ = 0, depth_ = 0, base_ = 0;
  int pooled_ = 0, pooledAtStart_ = 0;
  int firstPost_ = 0, lastPost_ = -1, ports_ = 0, firstPort_ = 0;
};

void ComplexInterpreter::Run() {
  TraceScope trace("CMPFUN");
  if (!S_.Usable() || NA_ < 0 || static_cast<long>(A_.size()) < 2L * NA_) {
    Fail(kInvalidCode);
    return;
  }
  const PostProcessingBlock block(KK, kAcKind);
  p_ = block.Start();
  firstPost_ = block.FirstVariable();
  lastPost_ = block.LastVariable();
  ports_ = RUNCOM.IPPORT(1);
  firstPort_ = RUNCOM.IPPORT(2);
  pooled_ = pooledAtStart_ = RUNCOM.registerCount;
  k_ = depth_ = base_ = 0;
  if (p_ <= 0) return;
  for (bool done = false; !done;)
    if (!Step(done)) return;
}

// One word of the code.
bool ComplexInterpreter::Step(bool& done) {
  ++p_;
  if (p_ < 1 || p_ > NWWCOD) return Fail(kInvalidCode);
  const int w = KK(p_);
  const CodeRanges codes{B_};
  if (w >= 0) return Operand(w);
  if (w == codes.OutermostEndWord()) {
    done = true;
    return true;
  }
  if (w >= kPowerWord) return TwoOperands(w);
  if (w == kSkipWord || w == kIfSkipWord) {
    if (k_ < 1) return Fail(kInvalidCode);
    if (Top().Re() > 0.0) ++p_;
    --k_;
    return true;
  }
  if (w == kNegationWord || w == kNotWord) {  // a truth value turns as it changes sign
    if (k_ < 1) return Fail(kInvalidCode);
    const ComplexStackEntry e = Top();
    e.Re() = -e.Re();
    e.Im() = -e.Im();
    for (int d = 0; d <= NP_; ++d) {
      e.PairRe(d) = -e.PairRe(d);
      e.PairIm(d) = -e.PairIm(d);
    }
    return true;
  }
  if (codes.IsJumpWord(w)) {
    p_ += codes.JumpLength(w);
    return true;
  }
  if (CodeRanges::IsCallWord(w)) {
    const int n = CodeRanges::FunctionOfCallWord(w);
    if (n <= RUNCOM.NSTF) {
      const int count = KK(n);
      if (count < 0 || k_ - count + 1 < 1) return Fail(kInvalidCode);
      CMORVF(S_, k_, n, NP_);
      if (RUNCOM.KSTAT <= 0) {
        RestorePlantedWords();
        return false;
      }
      return true;
    }
    if (KK(n) < 0) return Fail(kTableAsFunction);
    return FUNCOD(w);
  }
  if (codes.IsStoreWord(w)) {  // into a slot, or into a register outside a function
    const int s = CodeRanges::SlotOfStoreWord(w);
    if (k_ < 1) return Fail(kInvalidCode);
    int t = s;
    if (depth_ > 0) {
      if (s < 1 || base_ + s > gC.fill) return Fail(kInvalidCode);
      t = gC.slotMap(base_ + s) - B_;
    }
    if (!Store(t, Top())) return false;
    --k_;
    return true;
  }
  if (w == codes.NestedEndWord()) return FUNCOD(w);
  return Fail(kInvalidCode);
}

// VV(t .. t + 3) and the sensitivity rows of the code B + t receive the value of an entry.
bool ComplexInterpreter::Store(int t, ComplexStackEntry from) {
  if (t < 1 || t > NWWREL - 3) return Fail(kInvalidCode);
  for (int r = 1; r <= 4; ++r) VV(t + r - 1) = from.At(r, 0);
  for (int j = 1; j <= NP_; ++j) {
    gC.rowRe[j - 1] = from.At(1, j);
    gC.rowIm[j - 1] = from.At(2, j);
  }
  const int row = FrameRow(t);
  if (row < 0) {
    SetRegisterSensitivities(B_ + t, gC.rowRe, gC.rowIm);
    return true;
  }
  for (int j = 0; j < NP_; ++j) {
    gC.frameRows[row][j] = gC.rowRe[j];
    gC.frameRows[row][NP_ + j] = gC.rowIm[j];
  }
  return true;
}

bool ComplexInterpreter::Operand(int c) {
  if (depth_ > 0 && c > 0 && c < B_) {  // a slot of the current frame: the code bound to it
    if (base_ + c > gC.fill) return Fail(kInvalidCode);
    c = gC.slotMap(base_ + c);
  }
  if (k_ >= kComplexStackEntries) return Fail(kStackOverflow);
  ++k_;
  gC.operandCodes(k_) = c;
  const ComplexStackEntry e = Top();
  e.Clear();
  if (c <= 0) return c == 0 ? true : Fail(kInvalidCode);
  if (c >= B_) {
    if (c - B_ >= B_) return Fail(kInvalidCode);
    const int r = c - B_;
    const int i = r % kFrequencyMultiple;
    if (i < 1 || i > NWWREL - 3) return Fail(kInvalidCode);
    GetRows(B_ + i, i);
    LoadRegister(e, i, r >= kFrequencyMultiple);
    return true;
  }
  // A system variable, or its time derivative.
  const bool derivative = IsTimeDerivativeCode(c);
  const int v = derivative ? c - kDerivativeCodeOffset : c;
  if (v > NA_) return Fail(kInvalidCode);
  GetRegisterSensitivities(c, gC.rowRe, gC.rowIm);
  LoadVariable(e, v, derivative);
  return true;
}

// Register i, or j omega times it: a complex register from its four entries, a real one with
// imaginary part 0 and the derivatives by OMEGA that FREQ and OMEGA have.
void ComplexInterpreter::LoadRegister(ComplexStackEntry e, int i, bool timesJOmega) {
  const bool complex = IsComplexRegister(i);
  const double a = VV(i);
  double b = 0.0, da = 0.0, db = 0.0;
  if (complex) {
    b = VV(i + 1);
    da = VV(i + 2);
    db = VV(i + 3);
  } else if (i == kFreqRegister) {
    // FREQ / OMEGA is 1/(2 pi) but at OMEGA 0, where the quotient is no number.
    da = VV(kOmegaRegister) != 0.0 ? VV(kFreqRegister) / VV(kOmegaRegister) : kInverseTwoPi;
  } else if (i == kOmegaRegister) {
    da = 1.0;
  }
  if (!timesJOmega) {
    e.Re() = a;
    e.Im() = b;
    e.PairRe(0) = da;
    e.PairIm(0) = db;
    for (int j = 1; j <= NP_; ++j) {
      e.PairRe(j) = gC.rowRe[j - 1];
      e.PairIm(j) = complex ? gC.rowIm[j - 1] : 0.0;
    }
    return;
  }
  const double w = VV(kOmegaRegister);
  e.Re() = -w * b;
  e.Im() = w * a;
  e.PairRe(0) = -(w * db + b);
  e.PairIm(0) = a + w * da;
  for (int j = 1; j <= NP_; ++j) {
    e.PairRe(j) = -w * (complex ? gC.rowIm[j - 1] : 0.0);
    e.PairIm(j) = w * gC.rowRe[j - 1];
  }
}

// System variable v of the AC solution; its time derivative is j omega times it.
void ComplexInterpreter::LoadVariable(ComplexStackEntry e, int v, bool timesJOmega) {
  const double a = A_[static_cast<std::size_t>(v - 1)];
  const double b = A_[static_cast<std::size_t>(NA_ + v - 1)];
  if (!timesJOmega) {
    e.Re() = a;
    e.Im() = b;
    for (int j = 1; j <= NP_; ++j) {
      e.PairRe(j) = gC.rowRe[j - 1];
      e.PairIm(j) = gC.rowIm[j - 1];
    }
    return;
  }
  const double w = VV(kOmegaRegister);
  e.Re() = -w * b;
  e.Im() = w * a;
  e.PairRe(0) = -b;
  e.PairIm(0) = a;
  for (int j = 1; j <= NP_; ++j) {
    e.PairRe(j) = -w * gC.rowIm[j - 1];
    e.PairIm(j) = w * gC.rowRe[j - 1];
  }
}

bool ComplexInterpreter::TwoOperands(int w) {
  if (w > kAssignWord || w == kStopWord || k_ < 2) return Fail(kInvalidCode);
  --k_;
  const ComplexStackEntry a = S_.Entry(k_), b = S_.Entry(k_ + 1);
  switch (w) {
    case kAssignWord: {
      const int code = gC.operandCodes(k_);
      if (code <= B_ || code - B_ >= kFrequencyMultiple) return Fail(kInvalidCode);
      if (!Store(code - B_, b)) return false;
      --k_;
      return true;
    }
    case kAddWord:
    case kSubtractWord: {
      const double s = w == kAddWord ? 1.0 : -1.0;
      a.Re() += s * b.Re();
      a.Im() += s * b.Im();
      for (int d = 0; d <= NP_; ++d) {
        a.PairRe(d) += s * b.PairRe(d);
        a.PairIm(d) += s * b.PairIm(d);
      }
      return true;
    }
    case kMultiplyWord:
      CMPMUL(a, b, a);
      return true;
    case kDivideWord:
      return CMPDIV(a, b, a) ? true : Fail(kDivideByZero);
    case kPowerWord:
      return CMPPOW(a, b, a) ? true : Fail(kZeroToAPower);
    default:
      break;
  }
  // Truth values in the real part; the tests compare moduli, the logical ones real parts.
  bool holds = false;
  if (w == kOrWord || w == kAndWord) {
    holds = w == kOrWord ? (a.Re() > 0.0 || b.Re() > 0.0) : (a.Re() > 0.0 && b.Re() > 0.0);
  } else {
    const double ma = ComplexAbs(a.Re(), a.Im()), mb = ComplexAbs(b.Re(), b.Im());
    switch (w) {
      case kGtWord: holds = ma > mb; break;
      case kGeWord: holds = ma >= mb; break;
      case kLtWord: holds = ma < mb; break;
      case kLeWord: holds = ma <= mb; break;
      case kEqWord: holds = ma == mb; break;
      case kNeWord: holds = ma != mb; break;
      default: return Fail(kInvalidCode);
    }
  }
  a.Re() = holds ? 1.0 : -1.0;
  return true;
}

bool ComplexInterpreter::FUNCOD(int w) {
  return w == CodeRanges{B_}.NestedEndWord() ? Return() : Call(CodeRanges::FunctionOfCallWord(w));
}

// The call of compiled function n: its arguments leave the value stack, its slots are bound.
bool ComplexInterpreter::Call(int n) {
  if (depth_ == 0) gC.fill = 0;
  if (depth_ >= kComplexCallLevels) return Fail(kNestingTooDeep);
  const int head = KK(n);
  if (head < 1 || head + 2 > NWWCOD) return Fail(kInvalidCode);
  const FunctionHead called(KK, head);
  const int e = called.End();
  int a = called.SlotCount();
  const int start = called.BodyStart() - 1;  // the word before the body
  if (a < 0 || e <= start || e > NWWCOD || k_ < a) return Fail(kInvalidCode);
  // The frame: slot 1 the function's result, then the arguments, then the locals the body names.
  int h = a + 1;
  for (int q = start + 1; q <= e - 1; ++q) {
    const int word = KK(q);
    if (word >= 0 && word < B_) h = std::max(h, word);
    if (CodeRanges{B_}.IsStoreWord(word)) h = std::max(h, CodeRanges::SlotOfStoreWord(word));
  }
  if (gC.fill + h > kSlotBindings) return Fail(kSlotsExhausted);
  if (pooled_ + 4L * (h - a - 1) >= kFunctionResultRegister) return Fail(kSlotsExhausted);

  ComplexCallLevel& level = gC.levels(++depth_);
  level.returnPosition = p_;
  level.endPosition = e;
  level.savedEndWord = KK(e);
  KK(e) = CodeRanges{B_}.NestedEndWord();
  level.firstSlot = gC.fill + 1;
  level.pooledCount = pooled_;
  k_ -= a;
  const int b = gC.fill;
  gC.slotMap(b + 1) = B_ + kFunctionResultRegister;
  for (int j = 1; j <= a; ++j) gC.slotMap(b + 1 + j) = gC.operandCodes(k_ + j);
  for (int s = a + 2; s <= h; ++s) {
    pooled_ += 4;
    gC.slotMap(b + s) = B_ + pooled_ - 3;
    const int row = FrameRow(pooled_ - 3);
    if (row > 0) std::fill(std::begin(gC.frameRows[row]), std::end(gC.frameRows[row]), 0.0);
  }
  gC.fill += h;
  p_ = start;
  base_ = level.firstSlot - 1;
  return true;
}

// The return: the locals are released and the caller goes on.
bool ComplexInterpreter::Return() {
  if (depth_ < 1) return Fail(kInvalidCode);
  const ComplexCallLevel& level = gC.levels(depth_);
  KK(level.endPosition) = level.savedEndWord;
  pooled_ = level.pooledCount;
  p_ = level.returnPosition;
  --depth_;
  base_ = depth_ > 0 ? gC.levels(depth_).firstSlot - 1 : 0;
  return true;
}

}  // namespace

ComplexStackEntry ComplexEvalStack::Entry(int k) const {
  if (!Usable() || k < 1 || k > kComplexStackEntries) {
    ReportTableOverrun(213);
    static double scratch[ComplexStackEntry::Size(kMaxSensitivityParameters)];
    std::fill(std::begin(scratch), std::end(scratch), 0.0);
    return ComplexStackEntry(scratch, std::clamp(P_, 0, kMaxSensitivityParameters));
  }
  return ComplexStackEntry(words_.data() + static_cast<long>(k - 1) * ComplexStackEntry::Size(P_), P_);
}

void CMPFUN(std::span<double> S, int NP, std::span<const double> A, int NA) {
  ComplexInterpreter interpreter(S, NP, A, NA);
  interpreter.Run();
}

void CMPMUL(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R) {
  const double ar = X.Re(), ai = X.Im(), br = Y.Re(), bi = Y.Im();
  for (int d = 0; d <= X.P(); ++d) {
    const double dar = X.PairRe(d), dai = X.PairIm(d), dbr = Y.PairRe(d), dbi = Y.PairIm(d);
    R.PairRe(d) = ar * dbr + br * dar - ai * dbi - bi * dai;
    R.PairIm(d) = ar * dbi + bi * dar + ai * dbr + br * dai;
  }
  R.Re() = ar * br - ai * bi;
  R.Im() = ar * bi + ai * br;
}

bool CMPDIV(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R) {
  const double ar = X.Re(), ai = X.Im(), br = Y.Re(), bi = Y.Im();
  if (br == 0.0 && bi == 0.0) return false;
  const double d = 1.0 / (br * br + bi * bi);
  const double qr = (ar * br + ai * bi) * d, qi = (ai * br - ar * bi) * d;
  // (a / b)' = (a' - q b') / b.
  for (int k = 0; k <= X.P(); ++k) {
    const double dbr = Y.PairRe(k), dbi = Y.PairIm(k);
    const double ur = X.PairRe(k) - (qr * dbr - qi * dbi);
    const double ui = X.PairIm(k) - (qr * dbi + qi * dbr);
    R.PairRe(k) = (ur * br + ui * bi) * d;
    R.PairIm(k) = (ui * br - ur * bi) * d;
  }
  R.Re() = qr;
  R.Im() = qi;
  return true;
}

bool CMPPOW(ComplexStackEntry X, ComplexStackEntry Y, ComplexStackEntry R) {
  const double ar = X.Re(), ai = X.Im(), br = Y.Re(), bi = Y.Im();
  if (ar == 0.0 && ai == 0.0) return false;
  const double m = ar * ar + ai * ai;
  const double L = 0.5 * std::log(m), theta = std::atan2(ai, ar);
  const double gr = br * L - bi * theta, gi = br * theta + bi * L;
  const double scale = std::exp(gr);
  const double cr = scale * std::cos(gi), ci = scale * std::sin(gi);
  // (a ** b)' = c ((b / a) a' + (L + i theta) b').
  const double qr = (br * ar + bi * ai) / m, qi = (bi * ar - br * ai) / m;
  for (int k = 0; k <= X.P(); ++k) {
    const double dar = X.PairRe(k), dai = X.PairIm(k), dbr = Y.PairRe(k), dbi = Y.PairIm(k);
    double ur = 0.0, ui = 0.0;
    if (dar != 0.0 || dai != 0.0) {
      ur += qr * dar - qi * dai;
      ui += qr * dai + qi * dar;
    }
    if (dbr != 0.0 || dbi != 0.0) {
      ur += L * dbr - theta * dbi;
      ui += L * dbi + theta * dbr;
    }
    R.PairRe(k) = cr * ur - ci * ui;
    R.PairIm(k) = cr * ui + ci * ur;
  }
  R.Re() = cr;
  R.Im() = ci;
  return true;
}

}  // namespace tirmex
