// Model definitions: the $MOD subsection with its head statement, the head statements DEF and PREFIX
// of the body, the rewriting of the body into the model's local numbering with the header block that
// the instances and the model expansion read, and the user prefixes that mark model references.
#include <algorithm>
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
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// MODEL's errors by local index.
enum ModelError {
  kTooLong = 1,          // 3
  kFormat,               // 5
  kDelimiter,            // 2
  kTooManyModels,        // 210
  kModelExists,          // 320
  kReferenceNode,        // 321
  kVariablesFull,        // 216
  kNodeTwice,            // 322
  kInternalParameter,    // 323: a reserved name (TIME, FREQ ...) as a model parameter
  kConstantParameter,    // 323: a parameter of $CON as a model parameter
  kTooManyConstants,     // 222
  kParameterTwice,       // 324
  kReferenceNodeInHead,  // 325
  kNodeNamesFull,        // 209
  kArgumentTwice,        // 324
  kCodeFull,             // 209
  kTooManyComponents,    // 228: the component-name range, for the entry of the header block
  kHeadTooLong           // 3: a head statement that would not fit the statement buffer
};
constexpr int kModelMessages[kHeadTooLong + 1] = {0,   3,   5,   2,   210, 320, 321, 216, 322, 323,
                                                  323, 222, 324, 325, 209, 324, 209, 228, 3};

constexpr int kPrefixRows = NWWPRF;
constexpr int kPrefixWidth = 7;
constexpr int kLongName = 30;

// A row is a prefix of up to 7 characters and the model number in three digits; "000" marks it free.
Table1<FixedText<10>, kPrefixRows> UserPrefixes;
// Per model number: a DEF statement turned its parameters into registers that hold the defaults.
Table<unsigned char, 0, kModelNames> ModelDefaults;

std::string Statement(int length) {
  return std::string(
      StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
}

// The items of a text with their delimiters (the index in the set, the set's length + 1 at the end).
struct DelimitedText {
  std::string text;
  int delimiter = 0;
};
std::vector<DelimitedText> Items(std::string_view text, std::string_view delimiters, std::string_view skip) {
  std::vector<DelimitedText> items;
  const int last = static_cast<int>(text.size());
  std::vector<char> buffer(text.size() + 1);
  int position = 1;
  while (position <= last) {
    int length = 0, delimiter = 0;
    ITEM(text, last, position, std::span<char>(buffer), length, delimiter, delimiters, skip);
    items.push_back({std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0))), delimiter});
    if (delimiter > static_cast<int>(delimiters.size())) break;
  }
  // A text that ends with a delimiter leaves an empty item before its end.
  if (items.empty() || items.back().delimiter <= static_cast<int>(delimiters.size()))
    items.push_back({std::string(), static_cast<int>(delimiters.size()) + 1});
  return items;
}

int ModelNumberOf(int slot) { return slot - RUNCOM.rangeStart(2) + 1; }

// The head statement and the rewriting of one model.
class ModelDefinition {
 public:
  void Run();

 private:
  bool Fail(ModelError error, std::string_view object = "") {
    if (!object.empty()) ShowContextObject(object);
    error_ = error;
    return false;
  }
  bool Head();
  bool ModelName(const std::string& item);
  bool Node(const std::string& item, int delimiter);
  bool Parameter(const std::string& item);
  void AddKind(int kind);
  bool Rewrite();

  int error_ = 0;
  int slot_ = 0;            // the model's slot in range 2
  int sysfst_ = 0;          // its first system-variable slot
  int e4_ = 0;              // last slot of range 4 in use
  int firstParameter_ = 0;  // the slot after the last register name
  int lastParameter_ = 0;
  int plain_ = 0;
  int nodes_ = 0;
  bool longName_ = false;
  std::vector<int> kinds_;                            // per parameter in head order: 0 plain, 3 "%"
  // The argument kind words of the header block, by their word number there (from kFirstKindWord).
  std::vector<int> header_ = std::vector<int>(ModelHeader::kFirstKindWord + 1, 0);
  int kindIndex_ = ModelHeader::kFirstKindWord;
  int multiplier_ = 1;
  int firstBody_ = 0;
  int eventsBefore_ = 0;
};

void ModelDefinition::AddKind(int kind) {
  if (static_cast<int>(header_.size()) <= kindIndex_) header_.resize(static_cast<std::size_t>(kindIndex_) + 1, 0);
  header_[static_cast<std::size_t>(kindIndex_)] += kind * multiplier_;
  if (multiplier_ > 1024) {
    multiplier_ = 1;
    ++kindIndex_;
    if (static_cast<int>(header_.size()) <= kindIndex_) header_.resize(static_cast<std::size_t>(kindIndex_) + 1, 0);
  } else {
    multiplier_ *= 4;
  }
}

bool ModelDefinition::ModelName(const std::string& item) {
  if (item.empty()) return Fail(kFormat);
  int top2 = RUNCOM.rangeTop(2);
  if (top2 > RUNCOM.rangeStart(2) + 897 || top2 > RUNCOM.rangeStart(3) - 2) return Fail(kTooManyModels, item);
  int position = 0;
  if (SYMSRC(item, RUNCOM.rangeStart(2), top2, position, kForward, kAdd) == 1) return Fail(kModelExists, item);
  RUNCOM.rangeTop(2) = top2;
  slot_ = position;
  II(slot_) = 0;
  return true;
}

bool ModelDefinition::Node(const std::string& item, int delimiter) {
  if (item.empty() && delimiter == 2 && nodes_ == 0) return true;
  if (item.empty()) return Fail(kFormat);
  if (item == "0" || item == "NREF") return Fail(kReferenceNode, item);
  if (e4_ >= RUNCOM.rangeStart(5) - 1) return Fail(kVariablesFull, item);
  int position = 0;
  if (SYMSRC(item, sysfst_, e4_, position, kForward, kAdd) == 1) return Fail(kNodeTwice, item);
  II(position) = 1;
  ++nodes_;
  return true;
}

bool ModelDefinition::Parameter(const std::string& item) {
  if (item.empty()) return kinds_.empty() ? true : Fail(kFormat);
  const int n = static_cast<int>(kinds_.size()) + 1;
  if (static_cast<int>(item.size()) > kLongName) longName_ = true;
  // The originals after the register names and their copies at the end of range 5 must both fit.
  const int limit = RUNCOM.rangeStart(6) - 1 - n;
  int position = 0;
  if (item[0] == '%') {
    const std::string name = item.substr(1);
    if (name == "0" || name == "NREF") return Fail(kReferenceNodeInHead, item);
    if (e4_ >= RUNCOM.rangeStart(5) - 1) return Fail(kNodeNamesFull, item);
    if (SYMSRC(name, sysfst_, e4_, position, kForward, kAdd) == 1) return Fail(kArgumentTwice, item);
    II(position) = -3;
    if (lastParameter_ + 1 > limit) return Fail(kTooManyConstants, item);
    if (SYMSRC(name, firstParameter_, lastParameter_, position, kForward, kAdd) == 1) return Fail(kArgumentTwice, item);
    II(position) = -3;
    kinds_.push_back(3);
    AddKind(3);
    return true;
  }
  int top5 = RUNCOM.rangeTop(5);
  if (SYMSRC(item, RUNCOM.rangeStart(5), top5, position, kForward, kSearch) == 1)
    return Fail(position <= RUNCOM.rangeStart(5) + RUNCOM.reservedNameCount ? kInternalParameter : kConstantParameter,
                item);
  if (lastParameter_ + 1 > limit) return Fail(kTooManyConstants, item);
  if (SYMSRC(item, firstParameter_, lastParameter_, position, kForward, kAdd) == 1) return Fail(kParameterTwice, item);
  II(position) = 0;
  ++plain_;
  kinds_.push_back(0);
  AddKind(0);
  return true;
}

bool ModelDefinition::Head() {
  int length = 0;
  int result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result != 1) return Fail(kTooLong);
  // Columns 8 to 80 of the context line show the head until a name is in question.
  ShowContextObject(Statement(std::min(length, 73)));

  sysfst_ = RUNCOM.rangeTop(4) + 1;
  e4_ = RUNCOM.rangeTop(4);
  firstParameter_ = RUNCOM.rangeTop(5) + 1;
  lastParameter_ = RUNCOM.rangeTop(5);
  for (int s = firstParameter_; s <= RUNCOM.rangeStart(6) - 1; ++s) II(s) = 0;
  eventsBefore_ = ThresholdReferenceCount();

  // The head's state table: per state (1 name, 2 nodes, 3 after ")", 4 parameters) and delimiter
  // ("(", ")", ",", ":" or "=", end) the action and the next state; 0 is message 2 (wrong delimiter).
  enum Action { kNone, kName, kNode, kParameter, kEmpty };
  struct Step {
    Action action;
    int next;
  };
  constexpr Step kTable[4][5] = {
      {{kName, 2}, {kNone, 0}, {kNone, 0}, {kName, 4}, {kName, 5}},
      {{kNone, 0}, {kNode, 3}, {kNode, 2}, {kNone, 0}, {kNone, 0}},
      {{kNone, 0}, {kNone, 0}, {kParameter, 4}, {kEmpty, 4}, {kParameter, 5}},
      {{kNone, 0}, {kNone, 0}, {kParameter, 4}, {kNone, 0}, {kParameter, 5}},
  };
  const std::vector<DelimitedText> items = Items(Statement(length), "(),:=", "");
  int state = 1;
  for (const DelimitedText& item : items) {
    const int column = item.delimiter == 5 ? 4 : std::min(item.delimiter, 5);
    const Step step = kTable[state - 1][column - 1];
    if (step.next == 0) return Fail(kDelimiter, item.text);
    bool ok = true;
    switch (step.action) {
      case kName:
        ok = ModelName(item.text);
        break;
      case kNode:
        ok = Node(item.text, item.delimiter);
        break;
      case kParameter:
        ok = Parameter(item.text);
        break;
      case kEmpty: ok = item.text.empty() || Fail(kFormat, item.text); break;
      case kNone:
        break;
    }
    if (!ok) return false;
    state = step.next;
    if (state == 5) break;
  }
  if (state != 5) return Fail(kDelimiter);
  ShowContextObject("");
  return true;
}

bool ModelDefinition::Rewrite() {
  const int n = static_cast<int>(kinds_.size());
  const int c = RUNCOM.rangeTop(4) - sysfst_ + 1;
  const int events = ThresholdReferenceCount() - eventsBefore_;
  const int last = KK(2);

  // Formal arguments: a plain parameter becomes its local number after the system variables; a "%"
  // parameter named without its "%" is the system variable it names.
  std::vector<int> local(static_cast<std::size_t>(n) + 1, 0);
  for (int j = 1, ordinal = 0; j <= n; ++j) {
    if (kinds_[static_cast<std::size_t>(j - 1)] == 0) {
      local[static_cast<std::size_t>(j)] = c + ++ordinal;
    } else {
      int position = 0, top = RUNCOM.rangeTop(4);
      std::string name = SlotText(firstParameter_ + j - 1);
      if (SYMSRC(name, sysfst_, top, position, kForward, kSearch) == 1)
        local[static_cast<std::size_t>(j)] = position - sysfst_ + 1;
    }
  }
  for (int w = firstBody_; w <= last; ++w) {
    const int word = KK(w);
    if (IsComponentCode(word) && ComponentOfCode(word) > kFormalArgumentOffset) {
      const int j = ComponentOfCode(word) - kFormalArgumentOffset;
      KK(w) = j <= n ? local[static_cast<std::size_t>(j)] : 0;
    }
  }

  // Copy variables: each placeholder word B of the body is a variable that every copy of the model
  // creates anew.
  int copies = 0;
  const int firstEntry = RUNCOM.rangeStart(3) + II(slot_) - 1;
  const int lastEntry = RUNCOM.rangeTop(3);
  for (int entry = firstEntry; entry <= lastEntry; ++entry) {
    int from = std::max(std::abs(II(entry)), firstBody_);
    int to = entry < lastEntry ? std::abs(II(entry + 1)) - 1 : last;
    to = std::min(to, last);
    if (from > to) continue;
    int p = from;
    if (KK(from) == kTypeUserBloc) {  // a USERBLOC is scanned from its first word B on
      while (p <= to && KK(p) != PlaceholderCode()) ++p;
      ++p;
    }
    for (; p <= to; ++p) {
      if (KK(p) != PlaceholderCode()) continue;
      KK(p) = c + plain_ + ++copies;
      AddKind(0);
    }
  }

  // The nameless entry that locates the header block, then the header block itself.
  if (RUNCOM.rangeTop(3) > RUNCOM.rangeStart(4) - 2) return Fail(kTooManyComponents);
  const int entry = ++RUNCOM.rangeTop(3);
  PutSlotName(entry, "");
  II(entry) = last + 1;
  const int words = kindIndex_;
  if (static_cast<long>(last) + words >= KK(1)) return Fail(kCodeFull);
  const ModelHeader header(KK, last + 1);
  header.SetParameterCount(n);
  header.SetExternalNodes(nodes_);
  header.SetLocalVariables(c);
  header.SetDefaultSlot(firstParameter_);
  header.SetCopyVariables(copies);
  header.SetThresholdReferences(events);
  for (int i = ModelHeader::kFirstKindWord; i <= words; ++i) header.Word(i) = header_[static_cast<std::size_t>(i)];
  KK(2) = last + words;

  II(slot_ + 1) = entry - RUNCOM.rangeStart(3) + 2;
  for (int s = RUNCOM.rangeTop(5) + 1; s <= lastParameter_; ++s) II(s) = 0;
  ModelVariableLimits(std::clamp(ModelNumberOf(slot_), 0, kModelNames)) = RUNCOM.rangeTop(4) + 1;
  return true;
}

void ModelDefinition::Run() {
  TraceScope trace("MODEL");
  ShowContextObject("");
  bool ok = Head();
  if (ok) {
    const int m = ModelNumberOf(slot_);
    if (m == 1) ModelVariableLimits(0) = sysfst_;
    ModelDefaults(std::clamp(m, 0, kModelNames)) = 0;
    firstBody_ = KK(2) + 1;
    II(slot_) = RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 2;
    RUNCOM.rangeTop(4) = e4_;
    // The component decoder finds the formal arguments in the last n slots of range 5.
    const int n = static_cast<int>(kinds_.size());
    for (int j = 1; j <= n; ++j) {
      const int copy = RUNCOM.rangeStart(6) - n + j - 1;
      PutSlotName(copy, SlotText(firstParameter_ + j - 1));
      II(copy) = II(firstParameter_ + j - 1);
    }
    int length = 0;
    NETWRK(n, sysfst_, length, firstParameter_, lastParameter_, longName_ ? 1 : 0);
    if (RUNCOM.KSTAT <= 0) return;
    ok = Rewrite();
  }
  if (!ok && error_ != 0) ERRMSG(error_, kModelMessages[error_], ContextObject());
}

// The head statements of a model body, DEF and PREFIX, before its first component.
class ModelHeadStatements {
 public:
  ModelHeadStatements(int length, int firstArgument, int lastArgument, int longNameFlag)
      : text_(Statement(length)),
        firstArgument_(firstArgument),
        lastArgument_(lastArgument),
        longNameFlag_(longNameFlag) {}
  // Whether the statement was a head statement, decoded or refused.
  bool Run();

 private:
  // The head statements' errors, reported under NETWRK's indexes; kHeadMessages gives their
  // message numbers.
  enum Error {
    kLongModelName = 13,  // 223: DEF in a model with a long name
    kDefaultTooLong,      // 223: the DEF word
    kNoArguments,         // 326
    kDefaultsFormat,      // 26: the list does not close
    kDefaultPair,         // 26: a value without a name, or two names
    kNameTooLong,         // 223: a default's name
    kUnknownDefault,      // 341
    kDefaultValue,        // 14
    kSecondPrefix,        // 329
    kPrefixTooLong,       // 224
    kPrefixUsed,          // 328
    kTooManyPrefixes      // 225
  };
  static constexpr int kHeadMessages[kTooManyPrefixes + 1] = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110, 223, 223, 326, 26, 26, 223, 341, 14, 329, 224, 328, 225};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // Each is false after an error; taken tells whether the statement was of its kind.
  bool Default(bool& taken);
  bool DefaultValues();
  bool DefaultValue(const std::string& name, const DelimitedText& item);
  bool Prefix(bool& taken);

  std::string text_;
  int firstArgument_;
  int lastArgument_;
  int longNameFlag_;
  int error_ = 0;
};

// DEF: the parameters become registers named "#" and their names, holding their defaults.
bool ModelHeadStatements::Default(bool& taken) {
  if (text_.compare(0, 3, "DEF") != 0) return true;
  taken = true;
  if (longNameFlag_ != 0) return Fail(kLongModelName);
  const std::vector<DelimitedText> head = Items(text_, "(),:=", "");
  if (static_cast<int>(head[0].text.size()) > kLongName) {
    ShowContextObject(head[0].text);
    return Fail(kDefaultTooLong);
  }
  if (head[0].delimiter != 1 && head[0].delimiter != 4) {
    taken = false;
    return true;
  }
  if (firstArgument_ > lastArgument_) return Fail(kNoArguments);
  for (int s = firstArgument_; s <= lastArgument_; ++s) {
    const std::string name = SlotText(s);
    if (name.empty() || name[0] != '#') VV(s - RUNCOM.rangeStart(5) + 1) = 0;
    PutSlotName(s, "#" + name);
    II(s) = 0;
  }
  RUNCOM.rangeTop(5) = std::max(RUNCOM.rangeTop(5), lastArgument_);
  ModelDefaults(std::clamp(ModelNumberOf(RUNCOM.rangeTop(2)), 0, kModelNames)) = 1;
  if (head[0].delimiter == 4) return true;
  return DefaultValues();
}

// DEF(name=value,...): each value a number or a parameter of $CON.
bool ModelHeadStatements::DefaultValues() {
  if (text_.back() != ')') return Fail(kDefaultsFormat);
  const std::size_t open = text_.find('(');
  const std::string inner = text_.substr(open + 1, text_.size() - open - 2);
  std::string name;
  bool named = false;
  for (const DelimitedText& item : Items(inner, ",=", "%")) {
    if (item.delimiter == 2) {
      if (static_cast<int>(item.text.size()) > kLongName) {
        ShowContextObject(item.text);
        return Fail(kNameTooLong);
      }
      if (named) {
        ShowContextObject(name);
        return Fail(kDefaultPair);
      }
      name = item.text;
      named = true;
      continue;
    }
    if (!named) {
      if (item.text.empty() && item.delimiter == 3 && inner.empty()) break;
      ShowContextObject(item.text);
      return Fail(kDefaultPair);
    }
    named = false;
    if (!DefaultValue(name, item)) return false;
  }
  if (named) {
    ShowContextObject(name);
    return Fail(kDefaultValue);
  }
  return true;
}

bool ModelHeadStatements::DefaultValue(const std::string& name, const DelimitedText& item) {
  int position = 0, high = lastArgument_;
  if (SYMSRC("#" + name, firstArgument_, high, position, kForward, kSearch) != 1) {
    ShowContextObject(name);
    return Fail(kUnknownDefault);
  }
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  double& value = VV(position - RUNCOM.rangeStart(5) + 1);
  if (!item.text.empty() &&
      NUMVAL(item.text, static_cast<int>(item.text.size()), real, shortReal, integer) != kNotANumber) {
    value = real;
    return true;
  }
  int reg = 0, top5 = RUNCOM.rangeTop(5);
  if (item.text.empty() || static_cast<int>(item.text.size()) > kSlotNameMax ||
      SYMSRC(item.text, RUNCOM.rangeStart(5), top5, reg, kForward, kSearch) != 1) {
    ShowContextObject(item.text);
    return Fail(kDefaultValue);
  }
  value = VV(reg - RUNCOM.rangeStart(5) + 1);
  return true;
}

// PREFIX=name: statements that begin with the prefix are references of this model.
bool ModelHeadStatements::Prefix(bool& taken) {
  if (text_.compare(0, 4, "PREF") != 0) return true;
  const std::vector<DelimitedText> items = Items(text_, ",=", " ");
  if (static_cast<int>(items[0].text.size()) > 6) return true;
  taken = true;
  const int model = ModelNumberOf(RUNCOM.rangeTop(2));
  char number[8];
  std::snprintf(number, sizeof number, "%03d", std::clamp(model, 0, 999));
  for (int r = 1; r <= kPrefixRows; ++r)
    if (UserPrefixes(r).View().substr(7, 3) == number) return Fail(kSecondPrefix);
  const std::string prefix = items.size() > 1 ? items[1].text : std::string();
  ShowContextObject(prefix);
  if (prefix.empty() || static_cast<int>(prefix.size()) > kPrefixWidth) return Fail(kPrefixTooLong);
  FixedText<kPrefixWidth> wanted(prefix);
  int free = 0;
  for (int r = 1; r <= kPrefixRows; ++r) {
    const std::string_view row = UserPrefixes(r).View();
    if (row.substr(7, 3) == "000") {
      if (free == 0) free = r;
    } else if (row.substr(0, kPrefixWidth) == wanted.View()) {
      return Fail(kPrefixUsed);
    }
  }
  if (free == 0) return Fail(kTooManyPrefixes);
  UserPrefixes(free) = std::string(wanted.View()) + number;
  ShowContextObject("");
  return true;
}

bool ModelHeadStatements::Run() {
  bool taken = false;
  if (Default(taken) && !taken) Prefix(taken);
  if (error_ != 0) ERRMSG(error_, kHeadMessages[error_], ContextObject());
  return taken;
}

// TOKEDT's error by local index.
enum TokedtError { kTokedtTooLong = 1 };  // 3: the statement with the model's name written in
constexpr int kTokedtTooLongMessage = 3;

}  // namespace

void ResetModelDefinitionRecords() {
  for (int r = 1; r <= kPrefixRows; ++r) UserPrefixes(r) = "       000";
  ModelDefaults.Fill(0);
}

bool ModelHasDefaults(int modelSlot) {
  const int m = ModelNumberOf(modelSlot);
  return m >= 1 && m <= kModelNames && ModelDefaults(m) != 0;
}

void MODEL(DecoderCall&) {
  ModelDefinition definition;
  definition.Run();
}

bool ModelHeadStatement(int& length, int firstArgument, int lastArgument, int longNameFlag) {
  ModelHeadStatements statements(length, firstArgument, lastArgument, longNameFlag);
  return statements.Run();
}

int UserPrefixModel(std::string_view statement) {
  statement = statement.substr(0, std::min<std::size_t>(statement.size(), 8));
  int best = 0;
  std::size_t bestLength = 0;
  for (int r = 1; r <= kPrefixRows; ++r) {
    const std::string_view row = UserPrefixes(r).View();
    if (row.substr(7, 3) == "000") continue;
    const std::string_view prefix = TrimRight(row.substr(0, kPrefixWidth));
    if (prefix.empty() || prefix.size() <= bestLength || statement.substr(0, prefix.size()) != prefix) continue;
    best = (row[7] - '0') * 100 + (row[8] - '0') * 10 + (row[9] - '0');
    bestLength = prefix.size();
  }
  return best > 0 ? best + RUNCOM.rangeStart(2) - 1 : 0;
}

void TOKEDT(int modelSlot, int& length) {
  std::string s = Statement(length);
  const std::size_t close = s.find(')');
  if (close == std::string::npos) return;
  const std::string name = SlotText(modelSlot);
  std::size_t p = close + 1;
  const bool assigned = p < s.size() && (s[p] == '=' || s[p] == ':');
  if (assigned) ++p;
  const std::string before = s.substr(0, p) + (assigned ? "" : "=");
  if (p >= s.size()) {
    s = before + name;
  } else {
    const std::string rest = s.substr(p);
    bool oneGroup = rest.front() == '(';
    int depth = 0;
    for (std::size_t i = 0; i < rest.size() && oneGroup; ++i) {
      if (rest[i] == '(') ++depth;
      if (rest[i] == ')' && --depth == 0 && i + 1 != rest.size()) oneGroup = false;
    }
    s = oneGroup ? before + name + rest : before + name + "(" + rest + ")";
  }
  if (static_cast<int>(s.size()) > kStatementChars) {
    TraceScope trace("TOKEDT");
    ERRMSG(kTokedtTooLong, kTokedtTooLongMessage, ContextObject());
    return;
  }
  for (int q = 1; q <= std::max(length, static_cast<int>(s.size())); ++q)
    StatementBuffer(q) = q <= static_cast<int>(s.size()) ? s[static_cast<std::size_t>(q - 1)] : ' ';
  length = static_cast<int>(s.size());
}

}  // namespace tirmex
