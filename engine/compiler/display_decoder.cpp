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
#include "engine/compiler/output_specifications.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

namespace {

constexpr int kPlodatMessages[24] = {0,   3,   182, 421, 3,   187, 183, 30,  434, 220, 464, 389,
                                     14,  388, 388, 388, 141, 27,  112, 4,   112, 258, 186, 755};
// Indexes into kPlodatMessages; the order of the two must agree. Different errors may share a
// text: kTimeHere, kFreqHere and kHarmonicHere (13 to 15) all give message 388.
constexpr int kTooLong = 1, kNoFft = 2, kFftNotAsked = 3, kTooLongLater = 4, kMarks = 5, kModeFirst = 6,
              kNoEqual = 7, kTooManyOutputs = 8, kArguments = 9, kSecondAxis = 10, kSpecifier = 11, kNumber = 12,
              kTimeHere = 13, kFreqHere = 14, kHarmonicHere = 15, kWildcard = 16, kUnbalanced = 17,
              kMissingEnd = 18, kIllegal = 19, kSensitivities = 21, kNoDcSweep = 22, kDerivative = 23;

// The row of RUNCOM.PAR that tells whether a spectrum was asked for, looked up in the periodic
// column for FFT and in the AC column for IMPULSE.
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
  // Trailing blanks are dropped first, so that the last character decides whether there is an
  // argument list; the test n == 0 keeps back() off an empty text.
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
  // The closing parenthesis at the end is left out of the scan, so level returns to 0 for a
  // balanced list. "Y(A(1,2),3)" gives the name Y and the arguments "A(1,2)" and "3", because the
  // comma at level 1 does not split.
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
  // The last argument has no comma behind it and is stored here under the same limits. "Y()"
  // therefore counts one blank argument.
  if (count >= maximum || count >= static_cast<int>(arguments.size())) return true;
  arguments[static_cast<std::size_t>(count++)] = current;
  return false;
}

}  // namespace

// Fills the display slot k of DisplayTable: row 0 is the default horizontal axis, rows 1 to 5 are
// the statements. Rows already there are kept and new ones go behind them. The body stops at the
// first failure; where a called routine has lowered KSTAT, error stays 0 and no message is added
// here.
void PLODAT(DecoderCall& call) {
  TraceScope trace("PLODAT");
  const int B = RUNCOM.CodeBoundary;
  int error = 0;
  auto body = [&]() -> bool {
    int k = call.kind;
    // 1 is a time axis, 2 a frequency axis and 0 a DC sweep; 3 is set later when the spectrum is
    // shown over HARMONIC.
    int axisMode = IsFrequencyDomain(k) ? 2 : IsTimeDomain(k) ? 1 : 0;
    bool impulse = false;
    int sweepType = 0, sweepCode = 0;
    DcSweepParameter(sweepType, sweepCode);
    // The default axis of a DC display is the swept parameter, so without a sweep there is nothing
    // to plot against.
    if (IsDc(k) && sweepType == 0 && sweepCode == 0) return error = kNoDcSweep, false;
    int length = 0;
    int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return error = kTooLong, false;
    bool modeRead = false;
    if (result == 1) {
      std::string first = StatementTextOf(1, length);
      if (first == "FFT" || first == "MODE=FFT") {
        if (!IsPeriodic(k)) return error = kNoFft, false;
        if (RUNCOM.PAR(kFftParameter, kPeriodicKind) == 0) return error = kFftNotAsked, false;
        call.videoMarks(kSpectrumSlot) = 1;
        // From here k is the spectrum's slot, while call.kind remains the analysis kind, which
        // ISDAT still needs.
        k = kSpectrumSlot;
        axisMode = 2;
        modeRead = true;
      } else if (first == "IMPULSE" || first == "MODE=IMPULSE") {
        if (!IsAc(k)) return error = kNoFft, false;
        if (RUNCOM.PAR(kFftParameter, kAcKind) == 0) return error = kFftNotAsked, false;
        // FFT and IMPULSE share the spectrum's slot, so this flag is what tells them apart in the
        // later tests of k; the impulse response runs over time.
        impulse = true;
        k = kSpectrumSlot;
        axisMode = 1;
        modeRead = true;
      }
    }
    bool axisGiven = false;
    // An empty slot gets its default axis in row 0, with role 2 in word 9. A slot that already has
    // rows is searched for an X instead, so that a second X is refused across subsections too.
    if (DisplayTable.count(k) == 0) {
      DisplayTable.Word(1, 0, k) = kOutRegister;
      DisplayTable.Word(9, 0, k) = 2;
      if (IsTimeDomain(k) || impulse) {
        DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5);
        DisplayTable.Word(5, 0, k) = RegisterCode(kTimeRegister);
      } else if (IsFrequencyDomain(k)) {
        DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5) + 1;
        DisplayTable.Word(5, 0, k) = RegisterCode(kFreqRegister);
      } else {
        PutDcSweepAxis(DisplayTable, k);
      }
    } else {
      for (int e = 1; e <= DisplayTable.count(k); ++e)
        if (DisplayTable.Word(9, e, k) == 2) axisGiven = true;
    }
    if (modeRead) {
      // The mode keyword used up the first statement, so the loop needs a fresh one.
      result = NEXTA1(length, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (result < 0) return error = kTooLong, false;
    }

    OutputItem item;
    OutputRecord record;
    int callCount = 0;
    int parameters[kMaxParameters] = {};
    while (result == 1) {
      item.Blank();
      int last = length;
      while (last > 0 && StatementBuffer(last) == ' ') --last;
      // A display mark at the end of a statement is refused, because the statements here are
      // display outputs already.
      if (last > 0 && StatementBuffer(last) == '!') return error = kMarks, false;
      std::string all = StatementTextOf(1, length);
      if (all == "END") break;
      if (ModeKeyword(all)) return error = kModeFirst, false;
      std::size_t equal = all.find('=');
      if (equal == std::string::npos) return error = kNoEqual, false;
      int& count = DisplayTable.count(k);
      // Five rows are the limit. The row is counted before the rest of the statement is checked,
      // so e is already its place in the table.
      if (count > 4) return error = kTooManyOutputs, false;
      int e = ++count;
      call.videoMarks(k) = 1;

      int argumentCount = 0;
      FixedText<8> name;
      FixedText<40> arguments[3];
      if (SPLARG(std::string_view(all).substr(0, equal), 3, argumentCount, name, arguments))
        return error = kArguments, false;
      int role = 0;
      if (name(1) == 'X') {
        if (axisGiven) return error = kSecondAxis, false;
        axisGiven = true;
        // The X row takes over the role of axis, so the default in row 0 must give it up;
        // otherwise two rows would carry role 2.
        DisplayTable.Word(9, 0, k) = 0;
        role = 2;
      } else if (name(1) == 'Y') {
        // The fifth row is reserved for X: at most four curves fit, and a fifth Y is accepted only
        // when one of the earlier rows is the axis.
        if (e == 5 && !axisGiven) return error = kTooManyOutputs, false;
        role = 1;
      } else {
        return error = kSpecifier, false;
      }
      // 0 is default scaling, 1 automatic and 2 fixed: "Y(AUT)" gives 1, and "Y(0,5)" gives 2 with
      // the limits 0 and 5.
      int scaling = 0;
      double limits[2] = {0, 0};
      if (argumentCount == 1 && arguments[0].Trimmed() == "AUT") {
        scaling = 1;
      } else if (argumentCount >= 2) {
        for (int i = 0; i < 2; ++i) {
          float shortReal = 0;
          int integer = 0;
          if (NUMVAL(arguments[i].View(), arguments[i].LastNonBlank(), limits[i], shortReal, integer) == kNotANumber)
            return error = kNumber, false;
        }
        scaling = 2;
      }
      DisplayTable.Word(8, e, k) = scaling;
      DisplayTable.Word(9, e, k) = role;
      if (scaling == 2) {
        for (int i = 0; i < 2; ++i) {
          double v = limits[i];
          // Each limit is kept as an integer mantissa and a power of ten. For 250 the exponent is
          // 2 - 3 = -1 and the mantissa 2500; for 0.05 they are -4 and 500. Zero is taken apart
          // because it has no logarithm. The 0.1 added below keeps a product just under a whole
          // number from losing a unit when it is cut.
          int exponent = v == 0 ? 0 : static_cast<int>(std::trunc(std::log10(std::fabs(v)))) - 3;
          double scaled = std::trunc(std::fabs(v) * std::pow(10.0, -exponent) + 0.1);
          // A mantissa beyond an integer word cannot be held: the limit is kept at its largest.
          int mantissa = static_cast<int>(std::min(scaled, 2147483647.0));
          // Words 10 and 11 hold the first limit, 12 and 13 the second; the sign goes with the
          // mantissa.
          DisplayTable.Word(10 + 2 * i, e, k) = v < 0 ? -mantissa : mantissa;
          DisplayTable.Word(11 + 2 * i, e, k) = exponent;
        }
      }

      // equal counts from 0 and statement positions from 1, so the text after "=" starts at equal
      // + 2: in "Y=V1" equal is 1 and pos is 3.
      int pos = static_cast<int>(equal) + 2;
      std::string output = StatementTextOf(pos, length);
      if (output == "TIME" && !(IsTimeDomain(k) || impulse)) return error = kTimeHere, false;
      if (output == "FREQ" && !(IsAc(k) || (k == kSpectrumSlot && !impulse))) return error = kFreqHere, false;
      if (output == "HARMONIC" && k != kSpectrumSlot) return error = kHarmonicHere, false;

      int labelNumber = 0;
      LBL(pos, last, labelNumber);
      if (RUNCOM.KSTAT <= 0) return false;
      int mode = 0;
      int parameterCount =
          ISDAT(OutputWork.subOutputs, pos, last, std::min(call.kind, kSensitivityKinds), std::span<int>(parameters), mode);
      if (RUNCOM.KSTAT <= 0) return false;
      // A row has room for one parameter number, so an output that stands for several
      // sensitivities is refused.
      if (parameterCount > 1) return error = kSensitivities, false;
      int column = 0;
      static const char* const kColumns[6] = {"REAL(", "IMAG(", "MAGN(", "ANGLE(", "DB(", "DELAY("};
      std::string inner = StatementTextOf(pos, last);
      for (int c = 1; c <= 6 && column == 0; ++c) {
        std::string_view head = kColumns[c - 1];
        if (inner.size() > head.size() && inner.compare(0, head.size(), head) == 0 && inner.back() == ')') {
          // The function's number from 1 (REAL) to 6 (DELAY) is kept, and pos and last close in on
          // its argument. For "Y=DB(V1)" column is 5, pos goes from 3 to 6 and last from 8 to 7.
          column = c;
          pos += static_cast<int>(head.size());
          last -= 1;
        }
      }

      int depth = 1, more = 0;
      NEXTOU(StatementBuffer.View(), pos, last, depth, more, item);
      if (RUNCOM.KSTAT <= 0) return false;
      if (item.pattern.LastNonBlank() > 0) return error = kWildcard, false;
      // Axis mode 1 is left out, so an impulse response does not enter HARMONIC here. Mode 3 is
      // let through so that the name may occur again.
      if (k == kSpectrumSlot && (axisMode == 2 || axisMode == 3) && item.pathCount <= 1 && item.kind == ' ' &&
          item.arguments(1).Trimmed() == "HARMONIC") {
        axisMode = 3;
        int top = RUNCOM.rangeTop(5), slot = 0;
        SYMSRC("HARMONIC", RUNCOM.rangeStart(5), top, slot, kForward, kAdd);
        // The name may have been added, so the new top goes back to the range; the register is
        // kept as a number counted from 1 within it.
        RUNCOM.rangeTop(5) = top;
        OutputIntervals.harmonicRegister = slot - RUNCOM.rangeStart(5) + 1;
      }
      OUTCOD(OutputWork.subOutputs, callCount, record, item);
      if (RUNCOM.KSTAT <= 0) return false;
      int type = record(kRecordType);
      if (item.derivative != 0) {
        // A derivative needs a type from kOutVoltage to kOutQ whose codes are not derivatives
        // already; a code above the offset would be shifted twice.
        if (type < kOutVoltage || type > kOutQ || record(kRecordCode) > kDerivativeCodeOffset ||
            record(kRecordSecondCode) > kDerivativeCodeOffset)
          return error = kDerivative, false;
        if (record(kRecordCode) > 0) record(kRecordCode) = TimeDerivativeCode(record(kRecordCode));
        if (record(kRecordSecondCode) > 0) record(kRecordSecondCode) = TimeDerivativeCode(record(kRecordSecondCode));
      }
      // Type and column function share one word: B, the type's magnitude and the scaled column are
      // added up, and the sign of the type is put back last. Working on the magnitude keeps a
      // negative type from subtracting from the sum.
      record(kRecordType) = (type < 0 ? -1 : 1) * (B + std::abs(type) + OutputEntry::kColumnScale * column);
      if (labelNumber != 0) record(kRecordPath) += OutputEntry::kLabelScale * labelNumber;
      if (depth != 1) return error = kUnbalanced, false;
      if (mode != 0 && parameterCount > 0) {
        record(kRecordFlags) += OutputEntry::kParameterScale * parameters[0];
        if (mode == 2) record(kRecordFlags) += OutputEntry::kSenFlag;
      }
      // The table's word w is the record's word w + 1; the record's first word is not kept. This
      // comes last because the type, path and flag words are completed above.
      for (int w = 1; w <= 7; ++w) DisplayTable.Word(w, e, k) = record(w + 1);

      result = NEXTA1(length, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (result < 0) return error = kTooLongLater, false;
    }
    // The end of the input is passed on through SetEndOfInput and is no error here.
    if (result == 3) {
      SetEndOfInput(true);
      return false;
    }
    int next = GTNEXT(length, result);
    if (next == 1 || next == 5) return true;
    if (next == 2 || next == 4) return error = kMissingEnd, false;
    return error = kIllegal, false;
  };
  body();
  // The result of body is not needed: error alone tells whether a message is still due.
  if (error != 0) ERRMSG(error, kPlodatMessages[error], " ");
}

}  // namespace tirmex
