// Analysis parameters: the $PAR subsection of an analysis section. Its
// statements set the parameter row of the section's analysis kind, the sweep of
// the independent variable (the interval records and the interval table), the
// dump of the last solution, and through SWEEP, ACCEPT and METHOD the parameter
// lists of the description.
#include "engine/compiler/parameter_subsection.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {

Table1<double, 2> AnalysisTimeRange;

namespace {

constexpr int kParamMessages[kParamReported + 1] = {
    0,   3,   15,  78,  377, 73,  74,  399, 400, 401, 402, 230, 403, 404, 14,  299, 201, 229,
    261, 140, 431, 194, 35,  420, 231, 112, 4,   405, 406, 407, 242, 243, 426, 396, 429, 36,
    227, 430, 432, 433, 425, 234, 427, 39,  45,  40,  43,  44,  756, 757, 213, 629, 632, 0};

// Parameters of the rows by index.
constexpr int kError = 1, kNextrap = 2, kPeriod = 3, kM = 4, kNper = 5, kHmin = 6, kHmax = 7, kFft = 12, kPolzer = 13,
              kHfirst = 14, kQ = 15;
constexpr int kShowvar = 23, kElock = 21, kEventin = 24;
constexpr int kOmega = -3, kTime = -1, kLastdump = 0;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kValueText = 80;
constexpr int kDumpPool = 240;

// KONVAL on a text; a pooled number is given back at once, so that values of
// $PAR take no room in VV. code: as KONVAL gives it; value: the register's
// value when code > 0.
int DecodeValue(const std::string &text, double &value) {
  char buffer[kValueText];
  if (text.size() > sizeof buffer) return -2;
  int n = static_cast<int>(text.size());
  for (int i = 0; i < n; ++i) buffer[i] = text[static_cast<std::size_t>(i)];
  const int count = RUNCOM.registerCount;
  const int code = KONVAL(std::span<char>(buffer, static_cast<std::size_t>(n)), n);
  if (code > 0) value = VV(RegisterOfCode(code));
  RUNCOM.registerCount = count;
  return code;
}

class ParameterDecoder {
 public:
  explicit ParameterDecoder(int kind) { subsection_.kind = kind; }
  void Run();

 private:
  bool Fail(ParamError error) {
    error_ = error;
    return false;
  }
  bool Statement(int length, bool &done);
  bool Interval(int index, int length, int equals, const std::string &fileText, bool ascii);
  bool Parameter(int index, int length, int equals);
  bool LastDump(int length, int equals, bool ascii);
  bool End(int length, int readerResult);
  bool AddInterval(double start, double stop, double step, double logarithmic, int type);
  bool HasInterval() const;
  bool StepLimitsAgree(int index, const std::string &statement);

  ParameterSubsection subsection_;
  Table1<int, kParameterSlots> given_;
  Table1<int, kParameterSlots> valueGiven_;
  std::string hminStatement_, hmaxStatement_;  // as written, for a report that names both
  ParamError error_ = kParamNone;
};

bool ParameterDecoder::HasInterval() const {
  for (int i = 1; i <= RUNCOM.NINTVL && i <= kIntervals; ++i)
    if (OutputInterval(i).Kind() == subsection_.kind) return true;
  return false;
}

bool ParameterDecoder::AddInterval(double start, double stop, double step, double logarithmic, int type) {
  if (RUNCOM.NINTVL >= kIntervals) return Fail(kParamTableFull);
  const OutputInterval interval(++RUNCOM.NINTVL);
  interval.Kind() = subsection_.kind;
  interval.Type() = type;
  interval.Start() = start;
  interval.Stop() = stop;
  interval.Step() = step;
  interval.Logarithmic() = logarithmic;
  // A $PAR interval writes in every period of a periodic transient.
  interval.FirstPeriod() = kEveryPeriod;
  interval.LastPeriod() = kEveryPeriod;
  return true;
}

// TIME, FREQ or OMEGA "=" start [, stop [, step | LOG:n]].
bool ParameterDecoder::Interval(int index, int length, int equals, const std::string &fileText, bool ascii) {
  const int k = subsection_.kind;
  if (equals == 0) return Fail(kParamNeedsValue);
  if ((index == kTime && IsAc(k)) || (index < kTime && IsTimeDomain(k))) return Fail(kParamIllegalMode);
  int n = 0;
  if (!IsDc(k)) {
    if (RUNCOM.NINTVL >= kIntervals) return Fail(kParamTableFull);
    n = ++RUNCOM.NINTVL;
    OutputInterval(n).Kind() = k;
  }
  const AnalysisInterval record(k);
  for (int w = 1; w <= AnalysisInterval::kWords; ++w) record.Word(w) = 0;
  int values = 0;
  std::string item;
  for (int p = equals + 1; p <= length + 1; ++p) {
    const char c = p <= length ? TextAt(StatementBuffer.View(), p) : ',';
    if (c != ',' && c != ':') {
      item += c;
      continue;
    }
    if (c == ':') {
      if (item != "LOG" || values != 2) return Fail(kParamLogFormat);
      record.Logarithmic() = 1;
    } else {
      if (values >= 3) return Fail(kParamTooManyValues);
      double value = 0;
      const int code = DecodeValue(item, value);
      if (code == -2) return Fail(kParamValueTooLong);
      if (code < 0) return Fail(kParamRegisterFull);
      if (code == 0) return Fail(kParamNotNumber);
      record.Word(++values) = value;
    }
    item.clear();
  }
  if (IsDc(k)) RUNCOM.dcIndependentGiven = 1;
  double &start = record.Start();
  double &stop = record.Stop();
  double &step = record.Step();
  // The analyses step frequencies: an OMEGA range is kept as the FREQ range it stands for, so
  // that it sweeps linearly or by decades as written and no angular value is taken for one in Hz.
  if (index == kOmega) {
    start /= kTwoPi;
    stop /= kTwoPi;
    if (record.Logarithmic() == 0) step /= kTwoPi;
  }
  if (record.Logarithmic() > 0.001) {
    if (stop == 0 || step == 0) return Fail(kParamLogIndices);
    if (start <= 0) start = stop * 0.0001;
  }
  if (values == 1 && IsTransient(k)) return Fail(kParamNoTimeSweep);
  if (values == 1) stop = step = start;
  if (values == 2) step = stop - start;
  if (!IsTimeDomain(k)) return true;

  int type = kIntervalPlain;
  if (fileText.empty()) {
    AnalysisTimeRange(1) = start;
    AnalysisTimeRange(2) = stop;
  } else {
    std::string_view current = RUNCOM.intervalFileName.Trimmed();
    if (!current.empty() && current != fileText) return Fail(kParamFileName);
    RUNCOM.intervalFileName = fileText;
    type = ascii ? -kIntervalFile : kIntervalFile;
  }
  const OutputInterval interval(n);
  interval.Type() = type;
  interval.Start() = record.Start();
  interval.Stop() = record.Stop();
  interval.Step() = record.Step();
  interval.Logarithmic() = record.Logarithmic();
  interval.FirstPeriod() = kEveryPeriod;
  interval.LastPeriod() = kEveryPeriod;
  for (int w = 1; w <= AnalysisInterval::kWords; ++w) record.Word(w) = 0;
  return true;
}

bool ParameterDecoder::Parameter(int index, int length, int equals) {
  const int k = subsection_.kind;
  if (index == kElock && !IsDc(k)) return Fail(kParamElock);
  if (index == kEventin) {
    if (!IsTimeDomain(k)) return Fail(kParamEventin);
    RUNCOM.eventUnits(k) = 1;
  }
  if (index == kShowvar) RUNCOM.varListingFlag = 1;
  given_(index) = 1;
  const char type = RUNCOM.parameterNames(index)(8);
  if (equals == 0) {
    if (type == 'N') RUNCOM.PAR(index, k) = 1.0;
    if (type == ' ') return Fail(kParamNeedsValue);
    return true;
  }
  if (type != ' ' && type != 'M') return Fail(kParamNoValue);
  const std::string text = StatementTextOf(equals + 1, length);
  double value = 0;
  const int code = DecodeValue(text, value);
  if (code == -2) return Fail(kParamValueTooLong);
  if (code == 0 && IsTimeDomain(k) && text.size() <= 8 && !text.empty()) {
    // A variable of the description: the analysis reads the parameter from it
    // at every step.
    int top = RUNCOM.rangeTop(4);
    int position = 0;
    if (SYMSRC(text, RUNCOM.rangeStart(4), top, position, kForward, kSearch) == 1) {
      if (RUNCOM.parameterFlags(index) == 0) return Fail(kParamConstantOnly);
      RUNCOM.parameterBindings(index) = position;
      RUNCOM.parameterBindingFlag = 1;
      return true;
    }
  }
  if (code < 0) return Fail(kParamRegisterFull);
  if (code == 0) return Fail(kParamNotNumber);
  // A tolerance of 0 is never met and a negative one is none: a transient would shrink its step to
  // nothing, and a DC iteration would run to MAXIT or, squaring it, stop far from the solution. Below
  // a few units of the last place of double no solve resolves the tolerance either.
  if (index == kError && !(value >= kLeastError)) return Fail(kParamOutOfRange);
  // A first step backwards in time is none.
  if (index == kHfirst && !(value >= 0)) return Fail(kParamOutOfRange);
  RUNCOM.PAR(index, k) = value;
  valueGiven_(index) = 1;
  return StepLimitsAgree(index, StatementTextOf(1, length));
}

// HMIN above HMAX asks for steps that are at once at least the one and at most the other: which of
// the two the integration should break is the user's to say, so the pair is refused, named as
// written. An HMAX of 0 or below sets no limit and contradicts nothing.
bool ParameterDecoder::StepLimitsAgree(int index, const std::string &statement) {
  if (index == kHmin) hminStatement_ = statement;
  if (index == kHmax) hmaxStatement_ = statement;
  const int k = subsection_.kind;
  if ((index != kHmin && index != kHmax) || !IsTimeDomain(k) || valueGiven_(kHmin) == 0 || valueGiven_(kHmax) == 0)
    return true;
  const double hmax = RUNCOM.PAR(kHmax, k);
  if (!(hmax > 0) || !(RUNCOM.PAR(kHmin, k) > hmax)) return true;
  ShowContextObject(hminStatement_ + "; " + hmaxStatement_);
  return Fail(kParamStepLimits);
}

// LASTDUMP [= <name>] and LASTDUMP/ASCII [= <name>].
bool ParameterDecoder::LastDump(int length, int equals, bool ascii) {
  std::string name = "LAST.DAT";
  if (equals != 0) {
    if (TextAt(StatementBuffer.View(), equals + 1) != '<' || TextAt(StatementBuffer.View(), length) != '>')
      return Fail(kParamDumpName);
    name = StatementTextOf(equals + 2, length - 1);
  }
  if (RUNCOM.lastDumpRequest != 0) return Fail(kParamSecondDump);
  RUNCOM.lastDumpRequest = (subsection_.kind * RUNCOM.CodeBoundary + 1) * (ascii ? -1 : 1);
  const int used = RUNCOM.dumpNamePoolUsed;
  if (used + static_cast<int>(name.size()) + 1 > kDumpPool) return Fail(kParamNamePoolFull);
  for (std::size_t i = 0; i < name.size(); ++i) RUNCOM.dumpNamePool(used + 1 + static_cast<int>(i)) = name[i];
  RUNCOM.dumpNamePool(used + static_cast<int>(name.size()) + 1) = '\0';
  RUNCOM.dumpNamePoolUsed = used + static_cast<int>(name.size()) + 1;
  return true;
}

// END (or a statement cut off by "$"): the subsection is complete; the defaults
// that depend on other parameters are completed.
bool ParameterDecoder::End(int length, int readerResult) {
  const int next = GTNEXT(length, readerResult);
  if (next == 5) return false;
  if (next == 2 || next == 4) return Fail(kParamMissingEnd);
  if (next == 3) return Fail(kParamIllegal);
  if (readerResult == 3) SetEndOfInput(true);
  ShowContextObject("");
  const int k = subsection_.kind;
  const double period = RUNCOM.PAR(kPeriod, k);
  if (IsPeriodic(k) && given_(kPeriod) == 0) return Fail(kParamNoPeriod);
  if (IsTransient(k) && period != 0 && !HasInterval()) {
    if (!AddInterval(0, period, period, 0, kIntervalPlain)) return false;
    const AnalysisInterval record(kTransientKind);
    record.Start() = 0;
    record.Stop() = period;
    record.Step() = period;
  }
  if (IsPeriodic(k)) {
    // A period below zero is as unusable as zero.
    if (period <= 0) return Fail(kParamPeriodZero);
    if (!HasInterval() && !AddInterval(0, period, period, 0, kIntervalPlain)) return false;
    if (RUNCOM.PAR(kFft, kPeriodicKind) != 0 && !AddInterval(0, period, period / 1024, 0, kIntervalFftGrid)) return false;
    const double q = RUNCOM.PAR(kQ, kPeriodicKind);
    if (RUNCOM.PAR(kNextrap, kPeriodicKind) >= 0.5) {
      if (q + 2 * RUNCOM.PAR(kM, kPeriodicKind) * RUNCOM.PAR(kNper, kPeriodicKind) > 50) return Fail(kParamTotalPeriods);
    } else if (q > 50) {
      return Fail(kParamPeriods);
    }
  }
  if (IsAc(k) && given_(kPolzer) != 0 && valueGiven_(kPolzer) == 0) {
    const double start = AnalysisInterval(kAcKind).Start(), stop = AnalysisInterval(kAcKind).Stop();
    double polzer;
    if (stop == 0 && start > 0)
      polzer = start;
    else if (start == 0)
      polzer = std::sqrt(std::fabs(stop));
    else
      polzer = std::sqrt(std::fabs(start * stop));  // a negative bound must not give NaN
    RUNCOM.PAR(kPolzer, kAcKind) = polzer == 0 ? 1.0 : polzer;
  }
  if (!HasInterval() && ((IsTransient(k) && period == 0) || (IsAc(k) && RUNCOM.PAR(kPolzer, kAcKind) == 0)))
    return Fail(kParamNoSweep);
  CloseParameterLists(subsection_);
  int top = RUNCOM.rangeTop(5);
  int position = 0;
  if (SYMSRC("LASTSTEP", RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1)
    RUNCOM.laststepRegister = position - RUNCOM.rangeStart(5) + 1;
  return true;
}

bool ParameterDecoder::Statement(int length, bool &done) {
  std::string text = StatementTextOf(1, length);
  ShowContextObject(text.substr(0, 73));

  // The file text: between the first "<" and the first ">".
  std::string fileText;
  const std::size_t lt = text.find('<'), gt = text.find('>');
  if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
    fileText = text.substr(lt + 1, gt - lt - 1);
    const std::size_t first = fileText.find_first_not_of(' ');
    const std::size_t last = fileText.find_last_not_of(' ');
    fileText = first == std::string::npos ? std::string() : fileText.substr(first, last - first + 1);
  }

  int equals = static_cast<int>(text.find('=')) + 1;  // 0 when none
  // The values of every sweep keyword are separated by commas, OMEGA's as well.
  const bool sweepKeyword = equals != 0 && (text.rfind("TIME", 0) == 0 || text.rfind("FREQ", 0) == 0 ||
                                            text.rfind("OMEGA", 0) == 0);
  if (!sweepKeyword) {
    int depth = 0;
    bool unbalanced = false;
    for (char c : text) {
      if (c == '(') ++depth;
      if (c == ')' && --depth < 0) unbalanced = true;
      if (c == ',' && depth == 0) return Fail(kParamCommas);
    }
    // METHOD closes its own argument list: an open TRANSI( or CONTIN( list gets its own message.
    const bool method = text.rfind("METHOD=", 0) == 0;
    if (!method && (unbalanced || depth != 0)) return Fail(kParamParentheses);
  }

  if (text == "END") {
    done = true;
    return End(length, 1);
  }
  if (length > 8 && text.find(",LABEL=") != std::string::npos) return Fail(kParamLabel);

  bool ascii = false;
  bool fileBound = false;
  const std::size_t inner = text.find(">:(");
  if (text.rfind("FILE", 0) == 0 && text.back() == ')' && inner != std::string::npos) {
    if (text.size() > 4 && text[4] == '/') {
      const std::size_t end = text.find("=<", 5);
      const std::size_t size = end == std::string::npos ? 0 : end - 5;
      if (size < 1 || size > 5) return Fail(kParamSlash);
      if (text.substr(5, size) != "ASCII") return Fail(kParamFileOption);
      ascii = true;
    }
    // The interval in parentheses replaces the statement.
    text = text.substr(inner + 3, text.size() - inner - 4);
    length = static_cast<int>(text.size());
    for (int p = 1; p <= kStatementChars; ++p)
      StatementBuffer(p) = p <= length ? text[static_cast<std::size_t>(p - 1)] : ' ';
    equals = static_cast<int>(text.find('=')) + 1;
    fileBound = true;
  }

  if (!fileBound) {
    const std::size_t itemEnd = text.find_first_of("(),=");
    const std::string firstItem = text.substr(0, itemEnd);
    const char after = itemEnd == std::string::npos ? ' ' : text[itemEnd];
    ParamError error = kParamNone;
    bool special = true;
    if (firstItem == "SWEEP" && after == '(')
      error = SweepStatement(subsection_, length);
    else if (firstItem == "ACCEPT" && after == '(')
      error = AcceptStatement(subsection_, length);
    else if (firstItem == "METHOD" && after == '=')
      error = MethodStatement(subsection_, length);
    else
      special = false;
    if (RUNCOM.KSTAT <= 0) return false;
    if (special) return error == kParamNone ? true : Fail(error);
  }

  const std::string keyword = equals == 0 ? text : text.substr(0, static_cast<std::size_t>(equals - 1));
  if (keyword == "LASTDUMP/ASCII") return LastDump(length, equals, true);
  FixedText<7> key(keyword.substr(0, 8));
  int index = 0;
  bool found = false;
  for (int i = -3; i < RUNCOM.parameterCount && !found; ++i) {
    if (RUNCOM.parameterNames(i).View().substr(0, 7) == key.View()) {
      index = i;
      found = true;
    }
  }
  if (!found) return Fail(kParamUnknown);
  if (index < kLastdump) return Interval(index, length, equals, fileText, ascii);
  if (index == kLastdump) return LastDump(length, equals, false);
  return Parameter(index, length, equals);
}

void ParameterDecoder::Run() {
  if (IsDc(subsection_.kind)) {
    RUNCOM.dcMethod = kNoDcMethod;
    RUNCOM.KONTIN = 0;
    RUNCOM.dcSweepKind = 0;
    RUNCOM.dcSweepCode = 0;
    RUNCOM.dcSweepValues.Fill(0);
    DisplayParameter = DisplayParameterRecord{};
  }
  for (;;) {
    int length = 0;
    const int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return;
    if (result < 0) {
      error_ = kParamTooLong;
      break;
    }
    bool done = false;
    if (result == 2 || result == 3) {
      ShowContextObject(StatementTextOf(1, std::min(length, 73)));
      End(length, result);
      break;
    }
    if (!Statement(length, done) || done) break;
  }
  if (error_ != kParamNone && error_ != kParamReported && RUNCOM.KSTAT > 0)
    ERRMSG(error_, kParamMessages[error_], ContextObject());
}

}  // namespace

void PARAM(DecoderCall &call) {
  TraceScope trace("PARAM");
  ParameterDecoder decoder(call.kind);
  decoder.Run();
}

}  // namespace tirmex
