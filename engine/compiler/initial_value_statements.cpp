// Initial-value statements of networks and model bodies: INIT_DC, INIT_TRANS, INIT_PER and INIT_AC
// give system variables their start values for one kind of analysis, compiled into one
// initial-value record in KK that is registered like a component.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

struct InitialValueKeyword {
  const char* word;
  int mode;
};
constexpr InitialValueKeyword kKeywords[kAnalysisKinds] = {
    {"INIT_DC", kDcKind}, {"INIT_TRANS", kTransientKind}, {"INIT_PER", kPeriodicKind}, {"INIT_AC", kAcKind}};

constexpr std::string_view kValueDelimiters = "(),=+-/*";
constexpr int kClose = 2, kComma = 3, kEquals = 4, kPlus = 5, kMinus = 6, kEnd = 9;

// An item of an initial-value statement: a length past kTokenItemChars marks one that was too long.
struct ValueItem {
  char text[kTokenItemChars];
  int length = 0;
  int delimiter = 0;
  std::string Str() const {
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
  }
};

void Next(std::string_view text, int last, int& position, ValueItem& item, std::string_view delimiters) {
  if (ITEM(text, last, position, item.text, item.length, item.delimiter, delimiters, " ") == -1)
    item.length = kTokenItemChars + 1;
  if (item.length == 0 && item.delimiter == 0) item.delimiter = static_cast<int>(delimiters.size()) + 1;
}

// The target as written: the two "#" of a node or branch reference become "(" and ")".
std::string Shown(std::string target, int kind) {
  if (kind == 1 || kind == 2) {
    std::size_t first = target.find('#');
    if (first != std::string::npos) target[first] = '(';
    std::size_t second = target.find('#');
    if (second != std::string::npos) target[second] = ')';
  }
  return target;
}

}  // namespace

namespace {

// INIT_DC(target=value,...) and its kin in a network or model body: a record of targets (system
// variables, or branches for their currents) and the codes of their start values.
class InitialValueStatement {
 public:
  InitialValueStatement(StatementText& text, int to, NetworkScope& scope, int e3, int e4, int firstArgument,
                        int lastArgument)
      : t_(text.View()),
        last_(std::abs(to)),
        scope_(scope),
        e3_(e3),
        e4_(e4),
        firstArgument_(firstArgument),
        lastArgument_(lastArgument),
        slot_(e3 + 1),
        record_(KK, scope.KPOS) {}
  void Run(int mode, int targets);

 private:
  // INICHK's errors by local index; kInichkMessages gives their message numbers.
  enum Error {
    kOperator = 1,      // 79: an item not followed by "=", or a value not by "," or ")"
    kNotVariable,       // 150
    kVariableTooLong,   // 70
    kReferenceForm,     // 150: no V#name# form
    kReferenceTooLong,  // 70
    kWrongKind,         // 151
    kUnknownVariable,   // 152
    kUnknownBranch,     // 153
    kNoBranch,          // 154
    kUnterminated,      // 80: the statement ends inside the list
    kSignedItem,        // 79: an operator other than a sign before a value
    kRegisterFull,      // 201: the code register, or the literal pool
    kUndefinedValue,    // 155
    kUnusedIndex,       // 155: no longer raised, its index kept
    kTextAfterList,     // 80
    kNegatedName,       // 97
    kValueTooLong,      // 299
    kNamesFull          // 228: the component-name range
  };
  static constexpr int kInichkMessages[kNamesFull + 1] = {0,  79, 150, 70,  150, 70, 151, 152, 153, 154,
                                                          80, 79, 201, 155, 155, 80, 97,  299, 228};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Open(int mode);
  bool Entry(int& position, bool& closed);
  bool Target(int& word1, int& word2);
  bool ValueCode(std::string value, int& code);
  bool NamedValue(const std::string& value, int& code);
  bool Close(int position);

  std::string_view t_;
  int last_;
  NetworkScope& scope_;
  int e3_;
  int e4_;
  int firstArgument_;
  int lastArgument_;
  int slot_;  // the record's slot in the component-name range
  InitialValuesRecord record_;
  ValueItem item_;
  int entries_ = 0;
  int error_ = 0;
};

bool InitialValueStatement::Open(int mode) {
  if (slot_ > RUNCOM.rangeStart(4) - 1) return Fail(kNamesFull);
  if (scope_.KPOS > KK(1)) return Fail(kRegisterFull);
  II(slot_) = scope_.KPOS;
  record_.TypeWord() = InitialValuesType(mode);
  ++scope_.KPOS;
  return true;
}

// The target item just read: a system variable of its kind, or for a current a branch of the body.
bool InitialValueStatement::Target(int& word1, int& word2) {
  const std::string target = item_.Str();
  if (item_.delimiter != kEquals) return Fail(kOperator);
  const char letter = target.empty() ? ' ' : target[0];
  const int kind = letter == 'V' || letter == 'T' ? 1 : letter == 'I' || letter == 'Q' ? 2 : letter == '%' ? 3 : 0;
  ShowContextObject(Shown(target, kind));
  if (kind == 0) return Fail(kNotVariable);
  std::string name;
  if (kind == 3) {
    if (target.size() > 32) return Fail(kVariableTooLong);
    name = target.substr(1);
  } else {
    if (target.size() < 3 || target[1] != '#' || target.back() != '#') return Fail(kReferenceForm);
    if (target.size() > 33) return Fail(kReferenceTooLong);
    name = target.substr(2, target.size() - 3);
  }
  int found = 0;
  int high4 = e4_;
  if (!name.empty() && SYMSRC(name, scope_.SYSFST, high4, found, kForward, kSearch) == 1) {
    if (std::abs(II(found)) != kind) return Fail(kWrongKind);
    word1 = kind;
    word2 = found - scope_.SYSFST + 1;
    return true;
  }
  if (kind != 2) return Fail(kUnknownVariable);
  int component = 0;
  int high3 = e3_;
  if (name.empty() || SYMSRC(name, scope_.COMPFST, high3, component, kForward, kSearch) != 1)
    return Fail(kUnknownBranch);
  const int r = std::abs(II(component));
  const int type = Table1<int, NWWCOD>::InRange(r) ? KK(r) : 0;
  if (type == kTypeVariable || type == kTypeM || type >= kTypeCondition) return Fail(kNoBranch);
  word1 = component;
  word2 = 0;
  return true;
}

// A value that is no number: a formal argument of the model, or a component of the body that
// assigns a value.
bool InitialValueStatement::NamedValue(const std::string& value, int& code) {
  if (!value.empty() && value[0] == '-') return Fail(kNegatedName);
  int argument = 0;
  int high = lastArgument_;
  if (firstArgument_ <= lastArgument_ && SYMSRC(value, firstArgument_, high, argument, kForward, kSearch) == 1) {
    code = ComponentCode(kFormalArgumentOffset + argument - firstArgument_ + 1);
    return true;
  }
  int component = 0;
  int low = scope_.COMPFST;
  int high3 = e3_;
  while (low <= high3 && SYMSRC(value, low, high3, component, kForward, kSearch) == 1) {
    const int r = std::abs(II(component));
    if (Table1<int, NWWCOD>::InRange(r) && KK(r) == kTypeAssignment) {
      code = ComponentCode(component - RUNCOM.rangeStart(3) + 1);
      return true;
    }
    low = component + 1;
  }
  return Fail(kUndefinedValue);
}

bool InitialValueStatement::ValueCode(std::string value, int& code) {
  char buffer[kTokenItemChars];
  int n = static_cast<int>(std::min<std::size_t>(value.size(), sizeof buffer));
  std::memcpy(buffer, value.data(), static_cast<std::size_t>(n));
  code = value.size() > sizeof buffer ? -2 : KONVAL(std::span<char>(buffer, static_cast<std::size_t>(n)), n);
  if (code == -2) return Fail(kValueTooLong);
  if (code < 0) return Fail(kRegisterFull);
  return code != 0 || NamedValue(value, code);
}

// One target=value of the list; closed at its ")".
bool InitialValueStatement::Entry(int& position, bool& closed) {
  Next(t_, last_, position, item_, kValueDelimiters);
  int word1 = 0, word2 = 0;
  if (!Target(word1, word2)) return false;
  Next(t_, last_, position, item_, kValueDelimiters);
  std::string value = item_.Str();
  if (item_.length == 0) {
    if (item_.delimiter != kPlus && item_.delimiter != kMinus) return Fail(kSignedItem);
    const bool negative = item_.delimiter == kMinus;
    Next(t_, last_, position, item_, kValueDelimiters);
    value = (negative ? "-" : "") + item_.Str();
  }
  if (item_.delimiter == kEnd) return Fail(kUnterminated);
  if (item_.delimiter != kClose && item_.delimiter != kComma) return Fail(kOperator);
  closed = item_.delimiter == kClose;
  int code = 0;
  if (!ValueCode(value, code)) return false;
  if (scope_.KPOS + 2 > KK(1)) return Fail(kRegisterFull);
  ++entries_;
  record_.Target(entries_) = word1;
  record_.Variable(entries_) = word2;
  record_.ValueCode(entries_) = code;
  scope_.KPOS += InitialValuesRecord::kEntryWords;
  return true;
}

// Nothing may follow the list; the record's slot carries no name, so that a text left there by an
// earlier run is never found.
bool InitialValueStatement::Close(int position) {
  ShowContextObject("");
  if (position <= last_) return Fail(kTextAfterList);
  char empty[] = "";
  PutStringSlot(slot_, empty);
  ComponentLevel(slot_) = static_cast<unsigned char>(IfConstructs.depth);
  RUNCOM.rangeTop(3) = slot_;
  return true;
}

void InitialValueStatement::Run(int mode, int targets) {
  int position = targets;
  bool closed = false;
  bool ok = Open(mode);
  while (ok && !closed) ok = Entry(position, closed);
  if (ok) Close(position);
  if (error_ != 0) ERRMSG(error_, kInichkMessages[error_], ContextObject());
}

}  // namespace

bool INICHK(StatementText& text, int from, int to, NetworkScope& scope, int e3, int e4, int firstArgument,
            int lastArgument) {
  const std::string_view t = text.View();
  const int last = std::abs(to);
  int position = from;
  ValueItem item;
  Next(t, last, position, item, "(");
  if (item.delimiter != 1) return false;
  int mode = 0;
  for (const InitialValueKeyword& k : kKeywords)
    if (item.Str() == k.word) mode = k.mode;
  if (mode == 0) return false;
  const int targets = position;
  Next(t, last, position, item, "()=");
  if (item.delimiter != 3) return false;
  TraceScope trace("INICHK");
  InitialValueStatement statement(text, to, scope, e3, e4, firstArgument, lastArgument);
  statement.Run(mode, targets);
  return true;
}

}  // namespace tirmex
