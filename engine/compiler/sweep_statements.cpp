// The statements of $PAR that name parameters of the description instead of
// setting analysis parameters: SWEEP (the DC sweep and the outer sweep levels),
// ACCEPT (parameters the user may change between repetitions) and METHOD (the
// DC solution method and the continuation list), with GETPAR, which decodes one
// parameter reference, and ARGSCN, which finds the end of one argument.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compiler/parameter_subsection.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {
namespace {

constexpr int kMaxSweepLevels = 3;
constexpr int kMaxOuterPoints = 5;
constexpr int kMaxAccept = 5;
constexpr int kOuterLevelValues = 12;  // start, stop, step, logarithmic flag and eight 0
constexpr int kPathNames = 11;

// GETPAR's local error indexes and their messages.
enum GetparError {
  kGetparNone = 0,
  kGetparQuantity,     // 397
  kGetparPath,         // 368
  kGetparType,         // 398
  kGetparUndefined,    // 380
  kGetparNotNumber,    // 422
  kGetparNumber,       // 46
  kGetparWildcard,     // 141
  kGetparIndices,      // 494
  kGetparColumn,       // 267
  kGetparRow,          // 268
  kGetparMatrix,       // 271
  kGetparFormat,       // 5
  kGetparMissing,      // 374
  kGetparParentheses,  // 78
};
constexpr int kGetparMessages[kGetparParentheses + 1] = {0,   397, 368, 398, 380, 422, 46, 141,
                                                         494, 267, 268, 271, 5,   374, 78};

std::string StatementPart(int first, int last) {
  std::string text;
  for (int p = first; p <= last; ++p) text += TextAt(StatementBuffer.View(), p);
  return text;
}

bool NumberOf(std::string_view text, double &value, int &integer, int &kind) {
  float shortReal = 0;
  value = 0;
  integer = 0;
  kind = text.empty() ? kNotANumber : NUMVAL(text, static_cast<int>(text.size()), value, shortReal, integer);
  // A number is the whole text, scale suffix included.
  if (kind != kNotANumber && !ConvertNumberItem(text, value)) kind = kNotANumber;
  return kind != kNotANumber;
}

// The list store grows by one word; false when it is full.
bool AppendList(int value) {
  if (ListStore.count >= kListStoreWords) return false;
  ++ListStore.count;
  ListStore.word(ListStore.count) = value;
  return true;
}

// One parameter reference taken apart as an output item is: the model-call
// names around it, the kind letter ("B" for BRANCH, "V", "I", "%", "T", "Q",
// "C", "M", blank for a bare name) and the name.
struct ReferenceItem {
  std::vector<FixedText<32>> path;  // model-call names, outermost first
  char kindLetter = ' ';
  std::string name;
  bool pattern = false;
  bool group = false;  // a "*ALL" group
};

GetparError ReadReferenceItem(const std::string &text, ReferenceItem &item) {
  if (text.find('*') != std::string::npos) {
    for (const char *group : {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL", "SYSVAR*ALL", "BRANCH*ALL", "CONNEX*ALL"})
      if (text.find(group) != std::string::npos) item.group = true;
    item.pattern = !item.group;
    return kGetparNone;
  }
  std::size_t p = 0;
  int open = 0;
  for (;;) {
    std::size_t d = text.find_first_of("()", p);
    std::string name = text.substr(p, d == std::string::npos ? std::string::npos : d - p);
    if (d == std::string::npos || text[d] == ')') {
      if (name.empty()) return kGetparMissing;
      if (name.find(',') != std::string::npos) return kGetparFormat;
      if (item.kindLetter == ' ' && name[0] == '%') {
        item.kindLetter = '%';
        name.erase(0, 1);
      }
      item.name = name;
      // Only the closing parentheses of the open levels may follow.
      std::size_t q = d;
      for (; q != std::string::npos && q < text.size() && text[q] == ')'; ++q) --open;
      if (q != std::string::npos && q < text.size()) return kGetparFormat;
      return open == 0 ? kGetparNone : kGetparParentheses;
    }
    if (name.empty()) return kGetparMissing;
    ++open;
    if (item.kindLetter != ' ') return kGetparFormat;  // a "(" inside an argument list
    if (name == "V" || name == "I" || name == "T" || name == "Q")
      item.kindLetter = name[0];
    else if (name == "BRANCH")
      item.kindLetter = 'B';
    else if (name == "MUTUAL")
      item.kindLetter = 'M';
    else if (name == "CONNEX")
      item.kindLetter = 'C';
    else if (static_cast<int>(item.path.size()) < kPathNames - 1)
      item.path.emplace_back(name);
    else
      return kGetparFormat;
    p = d + 1;
  }
}

// A matrix element name.(row,column) in the reference text becomes the element's own name: for a
// matrix of $CON the name of its register, otherwise the name of the element's statement. 0 when
// the text holds none or it was replaced, else GETPAR's error (the context naming the matrix).
GetparError MatrixElementReference(std::string &text) {
  const std::size_t at = text.find(".(");
  if (at == std::string::npos || at == 0) return kGetparNone;
  const std::size_t open = text.find_last_of("(", at);
  const std::size_t from = open == std::string::npos ? 0 : open + 1;
  if (from >= at) return kGetparNone;
  const std::string name = text.substr(from, at - from);
  ShowContextObject(name);
  const std::size_t comma = text.find(',', at + 2);
  const std::size_t close = comma == std::string::npos ? std::string::npos : text.find(')', comma + 1);

  // The model path is that of the reference, read with the element standing for its name.
  ReferenceItem probe;
  const std::string after = close == std::string::npos ? std::string() : text.substr(close + 1);
  ReadReferenceItem(text.substr(0, from) + name + after, probe);
  int path = 0;
  if (!probe.path.empty()) FNDNAM(static_cast<int>(probe.path.size()) + 1, path, probe.path);
  const MatrixTableRecord &T = MatrixTable;
  int k = 0;
  for (int j = 1; j <= T.NMAT && k == 0; ++j)
    if (T.MATNAM(j).Trimmed() == name && T.MATPTH(j) == path) k = j;
  if (k == 0) return kGetparMatrix;

  if (close == std::string::npos) return kGetparIndices;
  double value = 0;
  int row = 0, column = 0, kind = 0;
  if (!NumberOf(text.substr(at + 2, comma - at - 2), value, row, kind) || kind != kIntegerNumber)
    return kGetparIndices;
  if (!NumberOf(text.substr(comma + 1, close - comma - 1), value, column, kind) || kind != kIntegerNumber)
    return kGetparIndices;
  if (column < 1 || column > T.MATCOL(k)) return kGetparColumn;
  if (row < 1 || row > T.MATROW(k)) return kGetparRow;
  const int e = (row - 1) * T.MATCOL(k) + column;
  std::string element;
  if (IsRegisterCode(T.MATADR(k))) {
    const int slot = RUNCOM.rangeStart(5) + RegisterOfCode(T.MATADR(k)) + e - 2;
    if (slot >= RUNCOM.rangeStart(5) && slot <= RUNCOM.rangeTop(5)) {
      char buffer[kSlotTextMax + 1] = {};
      const int n = GetStringSlot(slot, buffer);
      element.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
    }
  } else if (!T.MATFST(k).Trimmed().empty()) {
    // An internal matrix's elements are system variables, which no sweep can step.
    const bool internal = T.MATKND(k) == kMatrixInternal || T.MATKND(k) == kMatrixInternalCopy;
    element = MatrixElementName(FirstElementNumber(k) + e - 1, internal);
  }
  // A matrix whose elements were never named (a definition refused) has none to sweep.
  if (element.empty()) return kGetparMatrix;
  text = text.substr(0, from) + element + after;
  return kGetparNone;
}

// The ACCEPT, SWEEP and METHOD references of one subsection must differ.
bool NamedBefore(ParameterSubsection &subsection, int code) {
  for (int c : subsection.named)
    if (c == code) return true;
  subsection.named.push_back(code);
  return false;
}

// The values of a sweep level, "a", "a,b", "a,b,c" or "a,b,LOG:n": start, stop,
// step (points per decade) and the logarithmic flag.
ParamError SweepValues(int first, int last, double (&values)[4]) {
  std::vector<std::string> texts(1);
  for (int p = first; p <= last; ++p) {
    char c = TextAt(StatementBuffer.View(), p);
    if (c == ',')
      texts.emplace_back();
    else
      texts.back() += c;
  }
  if (texts.size() > 3) return kSweepConstants;
  values[3] = 0;
  int count = static_cast<int>(texts.size());
  for (int i = 0; i < count; ++i) {
    std::string &text = texts[static_cast<std::size_t>(i)];
    int integer = 0, kind = 0;
    if (i == 2 && text.rfind("LOG:", 0) == 0) {
      // Points per decade: a whole number above 0, since the analyses divide by
      // it.
      if (!NumberOf(text.substr(4), values[2], integer, kind) || kind != kIntegerNumber || integer <= 0)
        return kSweepPerDecade;
      values[2] = integer;
      values[3] = 1;
      continue;
    }
    if (!NumberOf(text, values[i], integer, kind)) return kParamNotNumber;
  }
  if (count == 1) values[1] = values[2] = values[0];
  if (count == 2) values[2] = values[1] - values[0];
  if (values[3] != 0 && (values[0] <= 0 || values[1] <= 0)) return kParamLogIndices;
  return kParamNone;
}

// An outer level has at most five points.
bool OuterLevelFits(const double (&values)[4]) {
  const double start = values[0], stop = values[1];
  // The analyses take a step that points away from the stop towards it, and count its points so.
  const double step = values[3] == 0 && (stop - start) * values[2] < 0 ? -values[2] : values[2];
  const bool logarithmic = values[3] != 0;
  double x = start;
  for (int point = 1; point <= kMaxOuterPoints; ++point) {
    bool complete;
    if (logarithmic)
      complete = x > 0.999 * stop || x >= stop;
    else if (step == 0)
      complete = x == stop;  // a single value: one point, without dividing by the step
    else
      complete = std::fabs((stop - x) / step) < 0.001 || (step > 0 && x >= stop) || (step < 0 && x <= stop);
    if (complete) return true;
    x = logarithmic ? x * std::pow(10.0, 1.0 / step) : x + step;
  }
  return false;
}

}  // namespace

bool ARGSCN(std::string_view text, int first, int last, int &end) {
  int depth = 0;
  for (int p = first; p <= last; ++p) {
    char c = TextAt(text, p);
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      end = p - 1;
      return true;
    }
  }
  end = last;
  return depth == 0;
}

namespace {

// The swept quantity of a SWEEP statement: a parameter of $CON or the value of a component, whose
// value must be a number of the literal pool so that the sweep can write it.
class SweptQuantity {
 public:
  SweptQuantity(int &code, int &kind, int &position) : code_(code), kind_(kind), position_(position) {}
  bool Run(int first, int last);

 private:
  bool Fail(GetparError error) {
    error_ = error;
    return false;
  }
  bool Decode(std::string text);
  bool Component(int index, const ReferenceItem &item);
  bool Parameter(const ReferenceItem &item);

  int &code_;
  int &kind_;
  int &position_;
  GetparError error_ = kGetparNone;
};

// Component index; for a branch quantity the branch, else a value statement.
bool SweptQuantity::Component(int index, const ReferenceItem &item) {
  code_ = index;
  kind_ = item.kindLetter == 'B' ? 7 : 0;
  const ComponentList list;
  const ComponentRecord record = list.Record(index);
  if (kind_ == 0 && record.Kind() != kTypeAssignment) return Fail(kGetparType);
  position_ = record.ValueWordPosition();
  // The value must be a number of the literal pool, not computed by a function: the record ends
  // with its value word and its value code.
  const int pooled = RUNCOM.rangeStart(6) - RUNCOM.rangeStart(5);
  bool simple = true;
  if (index < list.Count()) simple = list.RecordEnd(index) <= position_ + 2;
  if (!simple || RegisterOfCode(record.ValueWord()) <= pooled) return Fail(kGetparNotNumber);
  return true;
}

// A parameter of $CON that no expression of $CON computes.
bool SweptQuantity::Parameter(const ReferenceItem &item) {
  double value = 0;
  int integer = 0, numberKind = 0;
  if (NumberOf(item.name, value, integer, numberKind)) return Fail(kGetparNumber);
  if (item.kindLetter != ' ' || !item.path.empty()) return Fail(kGetparUndefined);
  int top = RUNCOM.rangeTop(5);
  int found = 0;
  if (SYMSRC(item.name, RUNCOM.rangeStart(5), top, found, kForward, kSearch) != 1) return Fail(kGetparUndefined);
  code_ = RegisterCode(found - RUNCOM.rangeStart(5) + 1);
  kind_ = 9;
  // A parameter computed by an expression of $CON would lose its new value at the next
  // recomputation.
  for (int k = 1; k <= NKQ; ++k)
    if (ParameterStatement(KQ, KQPOS(k)).Target() == code_) return Fail(kGetparNotNumber);
  return true;
}

bool SweptQuantity::Decode(std::string text) {
  if (const GetparError error = MatrixElementReference(text); error != kGetparNone) return Fail(error);
  ReferenceItem item;
  ShowContextObject(text);
  if (const GetparError error = ReadReferenceItem(text, item); error != kGetparNone) return Fail(error);
  if (item.pattern) return Fail(kGetparWildcard);
  if (item.group || (item.kindLetter != ' ' && item.kindLetter != 'B')) return Fail(kGetparQuantity);
  int path = 0;
  FNDNAM(static_cast<int>(item.path.size()) + 1, path, item.path);
  if (path < 0) return Fail(kGetparPath);
  int slot = 0, index = 0;
  NAMPOS(item.name, slot, path, index);
  return index > 0 ? Component(index, item) : Parameter(item);
}

bool SweptQuantity::Run(int first, int last) {
  code_ = 0;
  kind_ = 0;
  position_ = 0;
  std::string text = StatementPart(first, last);
  ShowContextObject(text);
  if (Decode(std::move(text))) return true;
  ERRMSG(error_, kGetparMessages[error_], ContextObject());
  return false;
}

}  // namespace

bool GETPAR(int first, int last, int &code, int &kind, int &position) {
  TraceScope trace("GETPAR");
  SweptQuantity quantity(code, kind, position);
  return quantity.Run(first, last);
}

ParamError SweepStatement(ParameterSubsection &subsection, int length) {
  const int k = subsection.kind;
  if (IsPeriodic(k)) return kSweepMode;
  constexpr int kOpen = 6;  // the "(" of "SWEEP("
  int last = kOpen;
  while (last < length && TextAt(StatementBuffer.View(), last + 1) == '(') ++last;
  const int levels = last - kOpen + 1;
  if (levels > kMaxSweepLevels) return kSweepNesting;
  if (levels > 1 && !IsDc(k)) return kSweepOneLevel;
  StatementBuffer(last) = ',';
  // Level L runs from its start to the ")" that closes it, innermost first.
  int start[kMaxSweepLevels + 1] = {}, close[kMaxSweepLevels + 1] = {};
  int level = 1, depth = 0;
  start[1] = last;
  for (int p = last + 1; p <= length && level <= levels; ++p) {
    char c = TextAt(StatementBuffer.View(), p);
    if (c == '(') ++depth;
    if (c != ')') continue;
    if (depth > 0) {
      --depth;
      continue;
    }
    close[level] = p;
    if (level < levels) start[level + 1] = p + 1;
    ++level;
  }
  if (level <= levels) return kParamParentheses;
  if (close[levels] < length) return kSweepTerminated;

  for (int L = 1; L <= levels; ++L) {
    const int from = start[L], to = close[L] - 1;
    if (TextAt(StatementBuffer.View(), from) != ',') return kParamIllegal;
    int equals = 0;
    for (int p = from + 1; p <= to && equals == 0; ++p)
      if (TextAt(StatementBuffer.View(), p) == '=') equals = p;
    if (equals == 0) return kParamIllegal;
    int code = 0, kind = 0, position = 0;
    if (!GETPAR(from + 1, equals - 1, code, kind, position)) return kParamReported;
    ShowContextObject(StatementPart(1, length));
    if (NamedBefore(subsection, code)) return kSweepTwice;
    double values[4] = {};
    const ParamError error = SweepValues(equals + 1, to, values);
    if (error != kParamNone) return error;
    if (IsDc(k) && L == 1) {
      RUNCOM.dcSweepKind = kind;
      RUNCOM.dcSweepCode = code;
      for (int i = 1; i <= 4; ++i) RUNCOM.dcSweepValues(i) = values[i - 1];
      // The swept parameter is the display's: what depends on it is evaluated at every point.
      DisplayParameter.kind = kind;
      DisplayParameter.code = code;
      continue;
    }
    if (!OuterLevelFits(values)) return kSweepOuterSteps;
    int count = static_cast<int>(OuterSweepValues(0));
    if (count + kOuterLevelValues > kOuterSweepValues) return kParamTableFull;
    if (subsection.outerLevels == 0) {
      if (!AppendList(0)) return kParamTableFull;
      RUNCOM.IPSWEP(1, k) = ListStore.count;
      RUNCOM.IPSWEP(3, k) = count + 1;
    }
    for (int word : {kind, code, 0, 0, 0, 0})
      if (!AppendList(word)) return kParamTableFull;
    for (int i = 0; i < kOuterLevelValues; ++i) OuterSweepValues(count + 1 + i) = i < 4 ? values[i] : 0.0;
    OuterSweepValues(0) = count + kOuterLevelValues;
    ++subsection.outerLevels;
  }
  return kParamNone;
}

ParamError AcceptStatement(ParameterSubsection &subsection, int length) {
  const int k = subsection.kind;
  if (IsPeriodic(k)) return kAcceptMode;
  if (subsection.acceptCount >= kMaxAccept) return kAcceptCount;
  if (OPTCOM.batch != 0) return kAcceptBatch;
  constexpr int kOpen = 7;  // the "(" of "ACCEPT("
  if (TextAt(StatementBuffer.View(), length) != ')') return kParamIllegal;
  if (subsection.acceptCount == 0) {
    if (!AppendList(0)) return kParamTableFull;
    RUNCOM.IPACC(1, k) = ListStore.count;
  }
  int code = 0, kind = 0, position = 0;
  if (!GETPAR(kOpen + 1, length - 1, code, kind, position)) return kParamReported;
  ShowContextObject(StatementPart(1, length));
  if (NamedBefore(subsection, code)) return kSweepTwice;
  if (!AppendList(kind) || !AppendList(code)) return kParamTableFull;
  ++subsection.acceptCount;
  return kParamNone;
}

ParamError MethodStatement(ParameterSubsection &subsection, int length) {
  if (!IsDc(subsection.kind)) return kMethodMode;
  if (subsection.methodGiven != 0) return kMethodTwice;
  subsection.methodGiven = 1;
  constexpr int kNameStart = 8;  // after "METHOD="
  int open = 0;
  for (int p = kNameStart; p <= length && open == 0; ++p)
    if (TextAt(StatementBuffer.View(), p) == '(') open = p;
  const int nameEnd = open == 0 ? length : open - 1;
  const std::string name = StatementPart(kNameStart, nameEnd);
  constexpr const char *kMethods[kTransientMethod] = {"NEWTON", "GRADIE", "HYBRID", "CONTIN", "TRANSI"};
  int method = kNoDcMethod;
  if (name.size() >= 6)
    for (int m = kNewtonMethod; m <= kTransientMethod && method == kNoDcMethod; ++m)
      if (name.compare(0, 6, kMethods[m - 1]) == 0) method = m;
  if (method == kNoDcMethod) return kMethodUnknown;
  RUNCOM.dcMethod = method;

  if (method == kContinuationMethod) {
    if (open == 0) return kMethodParameters;
    if (!AppendList(0)) return kParamTableFull;
    const int header = ListStore.count;
    RUNCOM.IPCOME(1) = header;
    if (TextAt(StatementBuffer.View(), length) != ')') return kMethodClose;
    RUNCOM.KONTIN = 10;
    int references = 0;
    int p = open + 1;
    bool firstArgument = true;
    while (p <= length - 1) {
      int end = 0;
      if (!ARGSCN(StatementBuffer.View(), p, length - 1, end)) return kParamParentheses;
      const std::string argument = StatementPart(p, end);
      double value = 0;
      int integer = 0, kind = 0;
      if (firstArgument && NumberOf(argument, value, integer, kind) && kind == kIntegerNumber) {
        // The continuation divides by its step count.
        if (integer <= 0) return kMethodFormat;
        RUNCOM.KONTIN = integer;
      } else {
        int code = 0, referenceKind = 0, position = 0;
        if (!GETPAR(p, end, code, referenceKind, position)) return kParamReported;
        ShowContextObject(StatementPart(1, length));
        if (!AppendList(referenceKind) || !AppendList(code)) return kParamTableFull;
        ++references;
      }
      firstArgument = false;
      p = end + 2;
    }
    if (references == 0) return kMethodParameters;
    ParameterList(ListStore.word, header).Count() = references;
    return kParamNone;
  }
  if (method == kTransientMethod && open != 0) {
    int close = 0;
    for (int p = open + 1; p <= length && close == 0; ++p)
      if (TextAt(StatementBuffer.View(), p) == ')') close = p;
    if (close == 0) return kMethodFormat;
    if (close < length) return kParamIllegal;
    double value = 0;
    int integer = 0, kind = 0;
    if (!NumberOf(StatementPart(open + 1, close - 1), value, integer, kind)) return kMethodNumber;
    RUNCOM.transiArgument = value;
  }
  return kParamNone;
}

void CloseParameterLists(const ParameterSubsection &subsection) {
  const int k = subsection.kind;
  if (subsection.outerLevels > 0)
    ParameterList(ListStore.word, RUNCOM.IPSWEP(1, k)).Count() = ParameterList::kSweepLevelPairs * subsection.outerLevels;
  if (subsection.acceptCount > 0) ParameterList(ListStore.word, RUNCOM.IPACC(1, k)).Count() = subsection.acceptCount;
}

}  // namespace tirmex
