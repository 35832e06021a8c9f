// Threshold and event arguments: every ZEROREF call of a network statement becomes a time event (a
// comparison of TIME with a fixed value), a reference event (a crossing of one system variable) or
// an expression event (a crossing of an auxiliary "%" variable that holds the expression); the
// transient and periodic sections get one event record per time event.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

EventArgumentRecord EventArguments;
bool ThresholdsCompiled = false;

// The events counted since the last EVTGEN: a model's header keeps how many its body counted.
int& ThresholdReferenceCount() { return EventArguments.counter; }
int LaplaceAuxiliaryCount = 0;

namespace {

constexpr int kEventRecordWords = EventRecord::kWords;

// An expression event of the run: the expression as the statement holds it, the scope whose
// variables it names (the first component slot of the network or model body) and its auxiliary.
struct ExpressionEvent {
  int scope;
  std::string expression;
  std::string auxiliary;
};
std::vector<ExpressionEvent> gExpressions;

StatementText gAuxiliary;  // the statement aux=expression

bool IsDelimiter(char c) { return std::string_view("();,=+-*/.").find(c) != std::string_view::npos; }

// The next "ZEROREF(" of text(from..last) that stands as a name of its own.
int FindZerorefCall(std::string_view text, int from, int first, int last) {
  for (int at = STMPOS("ZEROREF(", from, last, text); at > 0; at = STMPOS("ZEROREF(", at + 1, last, text))
    if (at == first || IsDelimiter(TextAt(text, at - 1))) return at;
  return 0;
}

bool IsDirection(std::string_view a) { return a == "UP" || a == "DOWN" || a == "UPDOWN"; }

// The code of a value text (a pooled number or a register name), as the constant lookup gives it.
int ConstantCode(const std::string& value) {
  char buffer[kTokenItemChars];
  int n = static_cast<int>(std::min<std::size_t>(value.size(), sizeof buffer));
  std::memcpy(buffer, value.data(), static_cast<std::size_t>(n));
  return KONVAL(std::span<char>(buffer, static_cast<std::size_t>(n)), n);
}

bool IsRegisterName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  int top = RUNCOM.rangeTop(5);
  int slot = 0;
  return SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) == 1;
}

bool IsShortNumber(const std::string& text) {
  if (text.empty() || text.size() > 16) return false;
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  return NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber;
}

// TIME+x (1), TIME-x (-1), x+TIME (2), x-TIME (-2), with x a register name or a number; 0 otherwise.
int TimeEventSign(const std::string& a, std::string& x) {
  int sign = 0;
  if (a.size() > 5 && a.compare(0, 5, "TIME+") == 0) {
    sign = 1;
    x = a.substr(5);
  } else if (a.size() > 5 && a.compare(0, 5, "TIME-") == 0) {
    sign = -1;
    x = a.substr(5);
  } else if (a.size() > 5 && a.compare(a.size() - 5, 5, "+TIME") == 0) {
    sign = 2;
    x = a.substr(0, a.size() - 5);
  } else if (a.size() > 5 && a.compare(a.size() - 5, 5, "-TIME") == 0) {
    sign = -2;
    x = a.substr(0, a.size() - 5);
  }
  if (sign != 0 && !IsRegisterName(x) && !IsShortNumber(x)) sign = 0;
  return sign;
}

// A single system-variable reference: "%" name, or V, I, T, Q with "#" in the pre-scanned form.
bool IsReference(const std::string& a) {
  if (a.empty() || a.size() >= 20) return false;
  bool shape =
      a[0] == '%' || (a.size() >= 2 && std::string_view("VITQ").find(a[0]) != std::string_view::npos && a[1] == '#');
  if (!shape) return false;
  char item[kTokenItemChars];
  int length = 0, code = 0, status = 0, p = 1;
  NXTOKN(a, static_cast<int>(a.size()), p, item, length, code, status);
  return status == 0 && code == kTokenEnd && length == static_cast<int>(a.size());
}

// The name of the watched variable: without "%", "V#" and the closing "#", and without a final "'".
std::string WatchedName(std::string a) {
  if (!a.empty() && a.back() == '\'') a.pop_back();
  if (!a.empty() && a[0] == '%') return a.substr(1);
  a = a.substr(2);
  if (!a.empty() && a.back() == '#') a.pop_back();
  return a;
}

// The expression as a user wrote it: the two "#" of each pre-scanned reference become "(" and ")".
std::string Unscanned(const std::string& e) {
  std::string out = e;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    bool letter = std::string_view("VITQ").find(out[i]) != std::string_view::npos;
    if (!letter || out[i + 1] != '#' || (i > 0 && !IsDelimiter(out[i - 1]))) continue;
    std::size_t close = out.find('#', i + 2);
    if (close == std::string::npos) break;
    out[i + 1] = '(';
    out[close] = ')';
    i = close;
  }
  return out;
}

// Enters the k-th event's watched name after the model names; false when that runs into the
// component names.
bool EnterEventName(const std::string& name, int k) {
  const int slot = RUNCOM.rangeTop(2) + k;
  if (slot >= RUNCOM.rangeStart(3)) return false;
  char buffer[kSlotNameMax + 1];
  std::size_t n = std::min<std::size_t>(name.size(), kSlotNameMax);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  PutStringSlot(slot, buffer);
  return true;
}

}  // namespace

void ResetConstructRecords() {
  EventArguments = EventArgumentRecord{};
  gExpressions.clear();
  ThresholdsCompiled = false;
  LaplaceAuxiliaryCount = 0;
  ResetLaplaceNotes();
}

namespace {

// The ZEROREF calls of a statement: a call on a fixed time becomes an entry of the event-time table
// and a step function of TIME, a call on a reference or an expression an entry of the event-name
// list, an expression through an auxiliary variable shared by identical expressions of one body.
class ZerorefArguments {
 public:
  ZerorefArguments(NetworkScope& scope, StatementText& text, int from, int& end)
      : scope_(scope), text_(text), from_(from), end_(end) {}
  void Run();

 private:
  // THRARG's errors by local index; kThrargMessages gives their message numbers.
  enum Error {
    kDirection = 1,   // 282
    kHint,            // 299
    kTooManyEvents,   // 283: beyond the event-time table or the event-name list
    kFourthArgument,  // 83
    kPoolFull,        // 201: the literal pool
    kTooLong          // 3: the rewritten statement
  };
  static constexpr int kThrargMessages[kTooLong + 1] = {0, 282, 299, 283, 83, 201, 3};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // The call at position at, p set after it; done when the rest of the text was taken as it is.
  bool Call(int at, int& p, bool& done);
  bool TimeEvent(int sign, int code, const std::string& x, const std::vector<std::string>& args);
  bool WatchedExpression(const std::string& expression, const std::vector<int>& commas, int close);
  // False after an error, or when the run stopped.
  bool Rewrite();

  NetworkScope& scope_;
  StatementText& text_;
  int from_;
  int& end_;
  int used_ = 0;  // entries of the event-time table
  std::string out_;
  int error_ = 0;
};

bool ZerorefArguments::TimeEvent(int sign, int code, const std::string& x, const std::vector<std::string>& args) {
  EventArgumentRecord& ev = EventArguments;
  if (used_ >= kEventTimes) return Fail(kTooManyEvents);
  int hint = -1;
  if (args.size() == 3) {
    hint = ConstantCode(args[2]);
    if (hint <= 0) return Fail(kHint);
  }
  ++used_;
  ev.time(used_) = sign > 0 ? -code : code;
  ev.hint(used_) = hint;
  ++ev.counter;
  out_ += std::string("IF") + (sign == -2 ? "L" : "G") + "T(TIME," + (sign > 0 ? "-" : "") + x + ",1,-1)";
  return true;
}

// Identical expressions of one network or model body share one auxiliary variable.
bool ZerorefArguments::WatchedExpression(const std::string& expression, const std::vector<int>& commas, int close) {
  EventArgumentRecord& ev = EventArguments;
  std::string auxiliary;
  for (const ExpressionEvent& e : gExpressions)
    if (e.scope == scope_.COMPFST && e.expression == expression) auxiliary = e.auxiliary;
  if (auxiliary.empty()) {
    char name[10] = {};
    INSAUX(std::span<char>(name, 9), ev.auxiliaryCounter);
    name[2] = 'Z';
    auxiliary = name;
    if (!EnterEventName(auxiliary.substr(1), ev.counter + 1)) return Fail(kTooManyEvents);
    ++ev.counter;
    gExpressions.push_back({scope_.COMPFST, expression, auxiliary});
    const std::string entry = auxiliary + "=" + Unscanned(expression);
    PutKeyValue(++ev.expressionCount, entry.c_str());
    const std::string statement = auxiliary + "=" + expression;
    gAuxiliary = statement;
    DECOMP(scope_, gAuxiliary, 1, static_cast<int>(statement.size()));
    if (RUNCOM.KSTAT <= 0) return false;
  }
  out_ += "ZEROREF(" + auxiliary;
  const int rest = commas.empty() ? close : commas.front();
  out_.append(text_.View().substr(static_cast<std::size_t>(rest - 1), static_cast<std::size_t>(close - rest + 1)));
  return true;
}

bool ZerorefArguments::Call(int at, int& p, bool& done) {
  EventArgumentRecord& ev = EventArguments;
  const std::string_view t = text_.View();
  // The arguments at depth 1, up to the ")" that closes the call.
  const int open = at + 7;
  std::vector<std::string> args(1);
  std::vector<int> commas;
  int depth = 0, close = 0;
  for (int q = open; q <= end_ && close == 0; ++q) {
    char c = TextAt(t, q);
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) {
      close = q;
      continue;
    }
    if (c == ',' && depth == 1) {
      commas.push_back(q);
      args.emplace_back();
      continue;
    }
    if (c != ' ') args.back() += c;
  }
  if (close == 0) {
    // An unclosed call is left to the expression compiler, which reports the parentheses.
    out_.append(t.substr(static_cast<std::size_t>(at - 1), static_cast<std::size_t>(end_ - at + 1)));
    done = true;
    return true;
  }
  if (args.size() > 3) return Fail(kFourthArgument);
  if (args.size() >= 2 && !IsDirection(args[1])) return Fail(kDirection);
  p = close + 1;
  if (args[0].empty()) {
    // No first argument: the call is left to the value compiler, which reports it.
    out_.append(t.substr(static_cast<std::size_t>(at - 1), static_cast<std::size_t>(close - at + 1)));
    return true;
  }
  std::string x;
  int sign = TimeEventSign(args[0], x);
  // A name that is no usable register (a code of 0) is no fixed time: the call stays as written.
  const int code = sign != 0 ? ConstantCode(x) : 0;
  if (code < 0) return Fail(kPoolFull);
  if (code == 0) sign = 0;
  if (sign != 0) return TimeEvent(sign, code, x, args);
  if (!IsReference(args[0])) return WatchedExpression(args[0], commas, close);
  if (!EnterEventName(WatchedName(args[0]), ev.counter + 1)) return Fail(kTooManyEvents);
  ++ev.counter;
  out_.append(t.substr(static_cast<std::size_t>(at - 1), static_cast<std::size_t>(close - at + 1)));
  return true;
}

bool ZerorefArguments::Rewrite() {
  EventArgumentRecord& ev = EventArguments;
  while (used_ < kEventTimes && ev.time(used_ + 1) != 0) ++used_;
  int p = from_;
  while (p <= end_) {
    const std::string_view t = text_.View();
    const int at = FindZerorefCall(t, p, from_, end_);
    if (at == 0) {
      out_.append(t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(end_ - p + 1)));
      break;
    }
    out_.append(t.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(at - p)));
    bool done = false;
    if (!Call(at, p, done)) return false;
    if (done) break;
  }
  if (from_ - 1 + static_cast<int>(out_.size()) > kStatementChars) return Fail(kTooLong);
  if (used_ < kEventTimes + 1) ev.time(used_ + 1) = 0;
  const int newEnd = from_ - 1 + static_cast<int>(out_.size());
  for (int q = from_; q <= std::max(end_, newEnd); ++q)
    text_(q) = q <= newEnd ? out_[static_cast<std::size_t>(q - from_)] : ' ';
  end_ = newEnd;
  return true;
}

void ZerorefArguments::Run() {
  if (!Rewrite() && error_ != 0) ERRMSG(error_, kThrargMessages[error_], " ");
}

// EVTGEN's error by local index.
enum EvtgenError { kTooManyEvents = 1 };  // 283: no room in the list store for the event records
constexpr int kTooManyEventsMessage = 283;

}  // namespace

void THRARG(NetworkScope& scope, StatementText& text, int from, int& end) {
  if (end - from + 1 <= 10 || STMPOS("ZEROREF(", from, end, text.View()) == 0) return;
  TraceScope trace("THRARG");
  ZerorefArguments arguments(scope, text, from, end);
  arguments.Run();
}

void EVTGEN(int kind, int& defaultHint) {
  TraceScope trace("EVTGEN");
  EventArgumentRecord& ev = EventArguments;
  int& head = RUNCOM.IPDET(kind);
  if (ev.counter > 0) {
    const int needed = (head == 0 ? 1 : 0) + kEventRecordWords * ev.counter;
    if (ListStore.count + needed > kListStoreWords) {
      ERRMSG(kTooManyEvents, kTooManyEventsMessage, " ");
      return;
    }
    if (head == 0) {
      head = ListStore.count + 1;
      ListStore.word(head) = 0;
      ++ListStore.count;
    }
    ListStore.count += kEventRecordWords * ev.counter;
  }
  if (head != 0) {
    const EventList list(ListStore.word, head);
    int n = list.Count();
    for (int i = 1; i <= kEventTimes && ev.time(i) != 0; ++i) {
      const EventRecord record = list.Record(n + 1);
      // Only the room reserved above is written.
      if (record.Position() + kEventRecordWords - 1 > ListStore.count) break;
      for (int w = 1; w <= kEventRecordWords; ++w) record.Word(w) = 0;
      const int code = ev.time(i) < 0 ? -ev.time(i) : ev.time(i);
      record.Hint() = ev.hint(i) > 0 ? ev.hint(i) : defaultHint;
      record.Side(1).Code(1) = RegisterCode(kTimeRegister);
      (ev.time(i) < 0 ? record.AddedTimeCode() : record.SubtractedTimeCode()) = code;
      ++n;
    }
    list.Count() = n;
  }
  ev.counter = 0;
}

}  // namespace tirmex
