// The real-time display: one $PLO (or $VID) subsection says which result is the horizontal axis
// (X) and which results are plotted (Y), each with default, automatic or fixed scaling, into the
// display table that the display marks of $OUT and $DUM also fill. FFT and IMPULSE as the first
// statement turn the subsection into the display of the spectrum or of the impulse response.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

namespace {

// PLODAT's errors by local index; kPlodatMessages gives their message numbers.
enum PlodatError {
  kTooLong = 1,        // 3: the first statement
  kNoFft,              // 182
  kFftNotAsked,        // 421
  kTooLongLater,       // 3: a later statement
  kMarks,              // 187
  kModeFirst,          // 183
  kNoEqual,            // 30
  kTooManyOutputs,     // 434
  kArguments,          // 220
  kSecondAxis,         // 464
  kSpecifier,          // 389
  kNumber,             // 14
  kTimeHere,           // 388
  kFreqHere,           // 388
  kHarmonicHere,       // 388
  kWildcard,           // 141
  kUnbalanced,         // 27
  kMissingEnd,         // 112
  kIllegal,            // 4
  kUnusedIndex,        // 112: not raised; it keeps the later indexes in place
  kSensitivities,      // 258
  kNoDcSweep,          // 186
  kDerivative          // 755
};
constexpr int kPlodatMessages[kDerivative + 1] = {0,   3,   182, 421, 3,   187, 183, 30,  434, 220, 464, 389,
                                                  14,  388, 388, 388, 141, 27,  112, 4,   112, 258, 186, 755};

constexpr int kFftParameter = 12;
constexpr int kMaxParameters = 400;

bool ModeKeyword(const std::string& s) {
  return s == "FFT" || s == "MODE=FFT" || s == "IMPULSE" || s == "MODE=IMPULSE";
}

// Splits a name and its argument list (at commas at depth 0) into the name and at most maximum
// arguments; true when it fails: a ")" without "(", too many arguments, unbalanced parentheses.
bool SPLARG(std::string_view text, int maximum, int& count, FixedText<8>& name, std::span<FixedText<40>> arguments) {
  count = 0;
  name.Blank();
  for (auto& a : arguments) a.Blank();
  int n = LastNonBlank(text);
  std::string_view t = text.substr(0, static_cast<std::size_t>(n));
  std::size_t open = t.find('(');
  if (n == 0 || t.back() != ')') {
    name = t;
    return t.find(')') != std::string_view::npos;
  }
  if (open == std::string_view::npos) return true;
  name = t.substr(0, open);
  int level = 0;
  std::string current;
  for (std::size_t i = open + 1; i + 1 < t.size(); ++i) {
    char c = t[i];
    if (c == '(') ++level;
    if (c == ')' && --level < 0) return true;
    if (c == ',' && level == 0) {
      if (count >= maximum || count >= static_cast<int>(arguments.size())) return true;
      arguments[static_cast<std::size_t>(count++)] = current;
      current.clear();
      continue;
    }
    current += c;
  }
  if (level != 0) return true;
  if (count >= maximum || count >= static_cast<int>(arguments.size())) return true;
  arguments[static_cast<std::size_t>(count++)] = current;
  return false;
}

// One $PLO subsection into the display table of its slot.
class PlotDecoder {
 public:
  explicit PlotDecoder(DecoderCall& call)
      : call_(call),
        slot_(call.kind),
        axisMode_(IsFrequencyDomain(call.kind) ? 2 : IsTimeDomain(call.kind) ? 1 : 0),
        B_(RUNCOM.CodeBoundary) {}
  void Run();

 private:
  bool Fail(int error) {
    error_ = error;
    return false;
  }
  bool Decode();
  bool NextStatement(int tooLong);
  bool ModeStatement(bool& modeRead);
  void DefaultAxis();
  bool OutputStatement();
  bool Scaling(int entry, std::string_view head);
  bool OutputCode(int entry, int pos, int last);
  bool SubsectionEnd();

  DecoderCall& call_;
  int slot_;           // the display's slot: the section's kind, or the spectrum slot after FFT or IMPULSE
  int axisMode_;       // 0 the DC sweep, 1 time, 2 frequency, 3 harmonics
  int B_;
  bool impulse_ = false;
  bool axisGiven_ = false;
  int length_ = 0;
  int result_ = 0;     // NEXTA1's result for the statement last read
  OutputItem item_;
  OutputCodeRecord record_;
  int callCount_ = 0;
  int parameters_[kMaxParameters] = {};
  int error_ = 0;
};

// The next statement; tooLong is the error of a statement beyond the buffer.
bool PlotDecoder::NextStatement(int tooLong) {
  result_ = NEXTA1(length_, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result_ < 0) return Fail(tooLong);
  return true;
}

// FFT or IMPULSE as the first statement moves the display to the spectrum slot.
bool PlotDecoder::ModeStatement(bool& modeRead) {
  modeRead = false;
  if (result_ != 1) return true;
  const std::string first = StatementTextOf(1, length_);
  if (first == "FFT" || first == "MODE=FFT") {
    if (!IsPeriodic(slot_)) return Fail(kNoFft);
    if (RUNCOM.PAR(kFftParameter, kPeriodicKind) == 0) return Fail(kFftNotAsked);
    call_.videoMarks(kSpectrumSlot) = 1;
    slot_ = kSpectrumSlot;
    axisMode_ = 2;
    modeRead = true;
  } else if (first == "IMPULSE" || first == "MODE=IMPULSE") {
    if (!IsAc(slot_)) return Fail(kNoFft);
    if (RUNCOM.PAR(kFftParameter, kAcKind) == 0) return Fail(kFftNotAsked);
    impulse_ = true;
    slot_ = kSpectrumSlot;
    axisMode_ = 1;
    modeRead = true;
  }
  return true;
}

// A display not yet filled by $OUT or $DUM marks gets the analysis' own axis, which an X statement
// may replace; one filled already may hold its axis.
void PlotDecoder::DefaultAxis() {
  const int k = slot_;
  if (DisplayTable.count(k) == 0) {
    DisplayTable.Word(1, 0, k) = kOutRegister;
    DisplayTable.Word(9, 0, k) = 2;
    if (IsTimeDomain(k) || impulse_) {
      DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5);
      DisplayTable.Word(5, 0, k) = RegisterCode(kTimeRegister);
    } else if (IsFrequencyDomain(k)) {
      DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5) + 1;
      DisplayTable.Word(5, 0, k) = RegisterCode(kFreqRegister);
    } else {
      PutDcSweepAxis(DisplayTable, k);
    }
    return;
  }
  for (int e = 1; e <= DisplayTable.count(k); ++e)
    if (DisplayTable.Word(9, e, k) == 2) axisGiven_ = true;
}

// The scaling of an entry from the arguments of its X or Y: none (default), AUT, or fixed limits
// held as a mantissa and a power of ten each.
bool PlotDecoder::Scaling(int entry, std::string_view head) {
  const int k = slot_;
  int argumentCount = 0;
  FixedText<8> name;
  FixedText<40> arguments[3];
  if (SPLARG(head, 3, argumentCount, name, arguments)) return Fail(kArguments);
  int role = 0;
  if (name(1) == 'X') {
    if (axisGiven_) return Fail(kSecondAxis);
    axisGiven_ = true;
    DisplayTable.Word(9, 0, k) = 0;
    role = 2;
  } else if (name(1) == 'Y') {
    if (entry == 5 && !axisGiven_) return Fail(kTooManyOutputs);
    role = 1;
  } else {
    return Fail(kSpecifier);
  }
  int scaling = 0;
  double limits[2] = {0, 0};
  if (argumentCount == 1 && arguments[0].Trimmed() == "AUT") {
    scaling = 1;
  } else if (argumentCount >= 2) {
    for (int i = 0; i < 2; ++i) {
      float shortReal = 0;
      int integer = 0;
      if (NUMVAL(arguments[i].View(), arguments[i].LastNonBlank(), limits[i], shortReal, integer) == kNotANumber)
        return Fail(kNumber);
    }
    scaling = 2;
  }
  DisplayTable.Word(8, entry, k) = scaling;
  DisplayTable.Word(9, entry, k) = role;
  if (scaling == 2) {
    for (int i = 0; i < 2; ++i) {
      double v = limits[i];
      int exponent = v == 0 ? 0 : static_cast<int>(std::trunc(std::log10(std::fabs(v)))) - 3;
      double scaled = std::trunc(std::fabs(v) * std::pow(10.0, -exponent) + 0.1);
      // A mantissa beyond an integer word cannot be held: the limit is kept at its largest.
      int mantissa = static_cast<int>(std::min(scaled, 2147483647.0));
      DisplayTable.Word(10 + 2 * i, entry, k) = v < 0 ? -mantissa : mantissa;
      DisplayTable.Word(11 + 2 * i, entry, k) = exponent;
    }
  }
  return true;
}

// The output right of "=" (from pos to last) coded into words 1..7 of the entry.
bool PlotDecoder::OutputCode(int entry, int pos, int last) {
  const int k = slot_;
  std::string output = StatementTextOf(pos, length_);
  if (output == "TIME" && !(IsTimeDomain(k) || impulse_)) return Fail(kTimeHere);
  if (output == "FREQ" && !(IsAc(k) || (k == kSpectrumSlot && !impulse_))) return Fail(kFreqHere);
  if (output == "HARMONIC" && k != kSpectrumSlot) return Fail(kHarmonicHere);

  int labelNumber = 0;
  LBL(pos, last, labelNumber);
  if (RUNCOM.KSTAT <= 0) return false;
  int mode = 0;
  int parameterCount = ISDAT(OutputWork.subOutputs, pos, last, std::min(call_.kind, kSensitivityKinds),
                             std::span<int>(parameters_), mode);
  if (RUNCOM.KSTAT <= 0) return false;
  if (parameterCount > 1) return Fail(kSensitivities);
  int column = 0;
  static const char* const kColumns[6] = {"REAL(", "IMAG(", "MAGN(", "ANGLE(", "DB(", "DELAY("};
  std::string inner = StatementTextOf(pos, last);
  for (int c = 1; c <= 6 && column == 0; ++c) {
    std::string_view head = kColumns[c - 1];
    if (inner.size() > head.size() && inner.compare(0, head.size(), head) == 0 && inner.back() == ')') {
      column = c;
      pos += static_cast<int>(head.size());
      last -= 1;
    }
  }

  int depth = 1, more = 0;
  NEXTOU(StatementBuffer.View(), pos, last, depth, more, item_);
  if (RUNCOM.KSTAT <= 0) return false;
  if (item_.pattern.LastNonBlank() > 0) return Fail(kWildcard);
  if (k == kSpectrumSlot && (axisMode_ == 2 || axisMode_ == 3) && item_.pathCount <= 1 && item_.kind == ' ' &&
      item_.arguments(1).Trimmed() == "HARMONIC") {
    axisMode_ = 3;
    int top = RUNCOM.rangeTop(5), slot = 0;
    SYMSRC("HARMONIC", RUNCOM.rangeStart(5), top, slot, kForward, kAdd);
    RUNCOM.rangeTop(5) = top;
    OutputIntervals.harmonicRegister = slot - RUNCOM.rangeStart(5) + 1;
  }
  OUTCOD(OutputWork.subOutputs, callCount_, record_, item_);
  if (RUNCOM.KSTAT <= 0) return false;
  int type = record_(kRecordType);
  if (!ApplyTimeDerivative(record_, item_)) return Fail(kDerivative);
  record_(kRecordType) = (type < 0 ? -1 : 1) * (B_ + std::abs(type) + OutputEntry::kColumnScale * column);
  if (labelNumber != 0) record_(kRecordPath) += OutputEntry::kLabelScale * labelNumber;
  if (depth != 1) return Fail(kUnbalanced);
  if (mode != 0 && parameterCount > 0) {
    record_(kRecordFlags) += OutputEntry::kParameterScale * parameters_[0];
    if (mode == 2) record_(kRecordFlags) += OutputEntry::kSenFlag;
  }
  for (int w = 1; w <= 7; ++w) DisplayTable.Word(w, entry, k) = record_(w + 1);
  return true;
}

// One X or Y statement: a new entry of the display table.
bool PlotDecoder::OutputStatement() {
  item_.Blank();
  int last = length_;
  while (last > 0 && StatementBuffer(last) == ' ') --last;
  if (last > 0 && StatementBuffer(last) == '!') return Fail(kMarks);
  const std::string all = StatementTextOf(1, length_);
  if (ModeKeyword(all)) return Fail(kModeFirst);
  const std::size_t equal = all.find('=');
  if (equal == std::string::npos) return Fail(kNoEqual);
  int& count = DisplayTable.count(slot_);
  if (count > 4) return Fail(kTooManyOutputs);
  const int entry = ++count;
  call_.videoMarks(slot_) = 1;
  if (!Scaling(entry, std::string_view(all).substr(0, equal))) return false;
  return OutputCode(entry, static_cast<int>(equal) + 2, last);
}

// After the statements: END closes the subsection; a "$" before it is an error.
bool PlotDecoder::SubsectionEnd() {
  if (result_ == 3) {
    SetEndOfInput(true);
    return false;
  }
  const int next = GTNEXT(length_, result_);
  if (next == 1 || next == 5) return true;
  if (next == 2 || next == 4) return Fail(kMissingEnd);
  return Fail(kIllegal);
}

bool PlotDecoder::Decode() {
  int sweepType = 0, sweepCode = 0;
  DcSweepParameter(sweepType, sweepCode);
  if (IsDc(slot_) && sweepType == 0 && sweepCode == 0) return Fail(kNoDcSweep);
  if (!NextStatement(kTooLong)) return false;
  bool modeRead = false;
  if (!ModeStatement(modeRead)) return false;
  DefaultAxis();
  if (modeRead && !NextStatement(kTooLong)) return false;
  while (result_ == 1) {
    if (StatementTextOf(1, length_) == "END") break;
    if (!OutputStatement()) return false;
    if (!NextStatement(kTooLongLater)) return false;
  }
  return SubsectionEnd();
}

void PlotDecoder::Run() {
  TraceScope trace("PLODAT");
  Decode();
  if (error_ != 0) ERRMSG(error_, kPlodatMessages[error_], " ");
}

}  // namespace

void PLODAT(DecoderCall& call) {
  PlotDecoder decoder(call);
  decoder.Run();
}

}  // namespace tirmex
