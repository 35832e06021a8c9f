// The component decoder: one component statement becomes one record in KK. The statement is read
// item by item through a small automaton (name, node list, value or model name and arguments); the
// component's name and the system variables it names are entered in the name store.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// DECOMP's errors by local index.
constexpr int kDecompMessages[ComponentDecoder::kFunctionCodeFull + 1] = {
    0,   342, 228, 343, 201, 202, 344, 216, 345, 339, 346, 221, 347, 348, 349, 5,
    350, 351, 352, 353, 354, 355, 356, 357, 358, 232, 415, 18,  291, 116, 117, 131,
    139, 158, 165, 166, 457, 259, 274, 275, 276, 206, 751, 752, 753, 3,   209};

// The component-type table: the longest key that begins the name wins.
struct TypeRow {
  const char* key;
  int code;
};
constexpr TypeRow kComponentTypes[22] = {
    {"%", kTypeVariable}, {"R", kTypeR},   {"r", kTypeR},   {"C", kTypeC},   {"c", kTypeC},   {"L", kTypeL},
    {"l", kTypeL},        {"G", kTypeG},   {"g", kTypeG},   {"J", kTypeJ},   {"j", kTypeJ},   {"E", kTypeE},
    {"e", kTypeE},        {"M", kTypeM},   {"m", kTypeM},   {"DN", kTypeDN}, {"dn", kTypeDN}, {"QS", kTypeQS},
    {"qs", kTypeQS},      {"BN", kTypeBN}, {"bn", kTypeBN}, {"#", kTypeModel},
};

// Returns null when no key begins the name: "DN1" finds the row "DN", while "X1" finds none.
const TypeRow* TypeRowOf(std::string_view name) {
  for (std::size_t width = 7; width >= 1; --width) {
    if (name.size() < width) continue;
    for (const TypeRow& row : kComponentTypes)
      if (std::strlen(row.key) == width && name.substr(0, width) == row.key) return &row;
  }
  return nullptr;
}

// The statement automaton: per delimiter (1 "(", 2 ")", 3 ",", 4 "=", 5 ":", 6 end) and state 1
// to 6, the branch times 8 plus the next state; 0 ends the statement.
constexpr int kTransitions[6][6] = {
    {10, 63, 29, 29, 63, 63}, {63, 19, 63, 63, 38, 63}, {63, 18, 63, 63, 37, 63},
    {12, 63, 44, 63, 63, 63}, {12, 63, 44, 63, 63, 63}, {0, 63, 63, 30, 63, 55},
};

// Indexed by type. A node entry is 100 times the variable kind plus the record word: 102 puts a
// kind 1 variable in word 2, 203 a kind 2 variable in word 3.
constexpr ComponentData kComponentData[9] = {
    {0, 0, {0, 0}, 0, 0},         {3002, 0, {0, 0}, 1, 5},  // %
    {-2124, 2, {102, 103}, 1, 7},                           // R
    {2124, 2, {102, 103}, 1, 7},                            // L
    {-2124, 2, {102, 103}, 1, 7},                           // C
    {-2124, 2, {102, 103}, 1, 7},                           // G
    {-2124, 2, {102, 103}, 1, 7},                           // J
    {2124, 2, {102, 103}, 1, 7},                            // E
    {0, 2, {202, 203}, 1, 6},                               // M
};

}  // namespace

// Null for types without a fixed layout, such as models and assignments; callers then work out the
// record length another way.
const ComponentData* ComponentDataOf(int type) {
  return type >= kTypeVariable && type <= kTypeM ? &kComponentData[type] : nullptr;
}

// Gives the KK position of the model's head, or 0 when the slot or the position is out of range.
// The head is reached through the model's last component slot, and the six words after it must
// still lie in KK.
int ModelHeadPosition(int modelSlot) {
  if (modelSlot < RUNCOM.rangeStart(2) || modelSlot + 1 > NWWCOF) return 0;
  // The next model's II word is the number of its first component, so one slot earlier is this
  // model's last. With rangeStart(3) = 1001 and the word 8, the next model starts at slot 1008 and
  // c is 1007.
  int c = II(modelSlot + 1) + RUNCOM.rangeStart(3) - 2;
  if (c < RUNCOM.rangeStart(3) || c > NWWCOF) return 0;
  // The II word of a redefined component is negated, so the record position is its absolute value.
  int r = std::abs(II(c));
  return r >= 1 && r + 6 <= NWWCOD ? r : 0;
}

// Looks at the model's first component, where ModelHeadPosition looks at its last.
bool IsMatrixStamp(int modelSlot) {
  if (modelSlot < RUNCOM.rangeStart(2) || modelSlot > NWWCOF) return false;
  const int first = RUNCOM.rangeStart(3) + II(modelSlot) - 1;
  const int r = first >= 1 && first <= NWWCOF ? std::abs(II(first)) : 0;
  return Table1<int, NWWCOD>::InRange(r) && BranchRecord(KK, r, 0).TypeWord() == kTypeStamp;
}

// 0 means an unknown name. The top is copied because SYMSRC takes it by reference; registers are
// numbered from 1 at the start of range 5.
int RegisterCodeOf(std::string_view name) {
  int top = RUNCOM.rangeTop(5);
  int slot = 0;
  if (SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) != 1) return 0;
  return RegisterCode(slot - RUNCOM.rangeStart(5) + 1);
}

// Once one name of an ALIAS_NODE pair gets a slot, the other name is entered as an alias of that
// slot. For the pair A and B, reading A at slot 40 makes a later search for B give 40. The mark
// records which name came first and keeps the pair from being entered twice.
void MapAliasNode(std::string_view item, int slot) {
  for (int i = 1; i <= kAliasNodeEntries && !AliasNodes.first(i).IsEmptyText(); ++i) {
    if (AliasNodes.mark(i) != 0) continue;
    int which = AliasNodes.first(i).Trimmed() == item ? 1 : AliasNodes.second(i).Trimmed() == item ? 2 : 0;
    if (which == 0) continue;
    AliasNodes.mark(i) = which;
    const FixedText<32>& other = which == 1 ? AliasNodes.second(i) : AliasNodes.first(i);
    for (int a = 1; a <= kAliasEntries; ++a)
      if (Aliases.slots(a) == 0) {
        Aliases.names(a) = other.Trimmed();
        Aliases.slots(a) = slot;
        break;
      }
    return;
  }
}

// Writes columns 8 to 80 and blanks the rest. The columns before them hold the context word that
// Prologue reads, so they must stay.
void ShowContextObject(std::string_view text) {
  for (int c = 8; c <= 80; ++c) {
    std::size_t i = static_cast<std::size_t>(c - 8);
    CONTXT(c) = i < text.size() ? text[i] : ' ';
  }
}

// A negative end marks a generated statement, and its absolute value is the last position. The
// tops of ranges 3 and 4 are worked on as copies, which EndOfStatement writes back.
ComponentDecoder::ComponentDecoder(NetworkScope& scope, StatementText& text, int from, int to)
    : scope_(scope),
      text_(text),
      from_(from),
      to_(to),
      generated_(to < 0),
      e3_(RUNCOM.rangeTop(3)),
      e4_(RUNCOM.rangeTop(4)),
      position_(from),
      recordStart_(scope.KPOS) {}

// A failure with error 0 prints nothing here.
void ComponentDecoder::Run() {
  TraceScope trace("DECOMP");
  ShowContextObject("");
  if (!Decode() && error_ != 0) ERRMSG(error_, kDecompMessages[error_], ContextObject());
}

bool ComponentDecoder::Contains(std::string_view pattern) const {
  return STMPOS(pattern, from_, std::abs(to_), text_.View()) > 0;
}

// The model arguments are the NARG slots just below range 6: with rangeStart(6) = 900 and two
// arguments, slots 898 and 899. e4 is passed by address so that a top raised by the operand code
// is seen here, while e3 is a plain copy.
OperandScope ComponentDecoder::Operands() {
  OperandScope s;
  s.scope = &scope_;
  s.e3 = e3_;
  s.e4 = &e4_;
  s.firstArgument = RUNCOM.rangeStart(6) - scope_.NARG;
  s.lastArgument = RUNCOM.rangeStart(6) - 1;
  s.type = type_;
  s.componentSlot = componentSlot_;
  return s;
}

// Checks the statement as a whole before any item is read. It must run first because it can change
// the text and sets the flags that the item handlers test.
bool ComponentDecoder::Prologue() {
  const int depth = IfConstructs.depth;
  if (depth > 0 && Contains("FOR(") && Contains(")DO")) return Fail(kLoopInIf);
  modelContext_ = CONTXT.View().substr(4, 3) == "NET" ? 0 : RUNCOM.rangeTop(2) + 1;
  matrixUpdate_ = MatrixElementReferences(text_, from_, to_, modelContext_);
  if (RUNCOM.KSTAT <= 0) return Fail(kReported);
  const int last = std::abs(to_);
  if (INICHK(text_, from_, to_, scope_, e3_, e4_, RUNCOM.rangeStart(6) - scope_.NARG, RUNCOM.rangeStart(6) - 1))
    return Fail(kReported);
  if (RUNCOM.KSTAT <= 0) return Fail(kReported);
  const std::string_view text = text_.View();
  // The table rewrite has replaced a PWL construct by a call of its table, the whole right side.
  int equals = STMPOS("=#", from_, last, text);
  const std::string& table = PiecewiseLinearTableName();
  const int call = table.empty() ? 0 : STMPOS("=" + table + "(", from_, last, text);
  // The offset 5 fits a call whose name is "#" and three more characters: "=" stands at equals and
  // "(" at equals + 5.
  if ((equals > 0 && TextAt(text, equals + 5) == '(') || call > 0) {
    pwl_ = true;
    if (depth > 0) return Fail(kPwlInIf);
  }
  for (int at = STMPOS("SHORTCIR", from_, last, text); at > 0; at = STMPOS("SHORTCIR", at + 1, last, text)) {
    shortcir_ = true;
    // This test comes first so that the character before the word, read below, still belongs to
    // the statement.
    if (at == from_) return Fail(kShortcirContext);
    if (depth > 0) return Fail(kShortcirInIf);
    char before = TextAt(text, at - 1), after = TextAt(text, at + 8);
    // The word is eight characters long, at to at + 7. It must be the whole value up to the end of
    // the statement, or one whole argument of a statement that begins with "#".
    bool wholeValue = at + 7 == last && (before == '=' || before == ':');
    bool wholeArgument =
        TextAt(text, from_) == '#' && (before == '(' || before == ',') && (after == ',' || after == ')');
    if (!wholeValue && !wholeArgument) return Fail(kShortcirContext);
  }
  if (generated_ && depth > 0) return Fail(kProcedureInIf);
  // Replaced by a zero of the same length, "0.00", so that no later position moves.
  for (int at = STMPOS("V#0#", from_, last, text); at > 0; at = STMPOS("V#0#", at + 4, last, text)) {
    text_(at) = '0';
    text_(at + 1) = '.';
    text_(at + 2) = '0';
    text_(at + 3) = '0';
  }
  hasEquals_ = Contains("=") || Contains(":");
  return true;
}

// Each item and its delimiter choose a branch and the next state. For "R1(A,B)=5" the items give
// 10 (name, state 2), 18 (node, state 2) and 19 (node, state 3), after which Value takes over.
bool ComponentDecoder::Decode() {
  if (!Prologue()) return false;
  int state = 1;
  for (;;) {
    char item[kTokenItemChars];
    int length = 0, delimiter = 0;
    int taken = ITEM(text_.View(), std::abs(to_), position_, item, length, delimiter, "(),=:", " ");
    // An item that overflows the buffer gets a length above its size, so a name of that kind fails
    // the length test.
    if (taken == -1) length = kTokenItemChars + 1;
    const int d = std::clamp(delimiter, 1, 6);
    // The entry 63 means branch 7, which has no case and ends in the format error.
    const int t = kTransitions[d - 1][state - 1];
    scope_.RCODE = t;
    if (t == 0) {
      done_ = true;
      break;
    }
    const int branch = t / 8;
    state = t % 8;
    std::string_view view(item, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
    if (length > kTokenItemChars) view = std::string_view(item, kTokenItemChars);
    bool ok = true;
    switch (branch) {
      case 1:
        ok = length <= kSlotNameMax ? NameItem(view, d) : (ShowContextObject(view), Fail(kIdentifierTooLong));
        break;
      case 2:
        ok = NodeItem(view, d);
        break;
      case 3:
        ok = ModelName(view);
        break;
      case 4:
        ok = ModelArgument(view);
        break;
      // The "=" after a closed node list comes with nothing to handle; only the state moves on.
      case 5:
        break;
      case 6:
        ok = EndOfInstance();
        break;
      default: return Fail(kFormat);
    }
    if (!ok) return false;
    if (state == 7) break;
    // Components that are not models leave the automaton once name and nodes are read. Model
    // instances stay in it for the model name and its arguments.
    if (type_ < kTypeModel && (state == 3 || state == 4)) {
      if (!Value()) return false;
      break;
    }
  }
  return EndOfStatement();
}

// Handles an item used as a label. A name that is neither a condition nor a jump must have a row
// in the type table, which NameItem has tested; the row is used here without a null test.
bool ComponentDecoder::LocalDefinition(std::string_view item) {
  int top5 = RUNCOM.rangeTop(5);
  int slot = 0;
  if (SYMSRC(item, RUNCOM.rangeStart(5), top5, slot, kForward, kSearch) == 1 && II(slot) == 0)
    return Fail(kConstantName);
  int argument = 0;
  int lastArgument = RUNCOM.rangeStart(6) - 1;
  if (scope_.NARG > 0 &&
      SYMSRC(item, RUNCOM.rangeStart(6) - scope_.NARG, lastArgument, argument, kForward, kSearch) == 1)
    return Fail(kArgumentName);
  // LOCEND is passed itself, so adding the label raises it. The space is tested before the adding
  // call because SYMSRC checks no limit.
  if (SYMSRC(item, RUNCOM.rangeTop(5) + 1, scope_.LOCEND, slot, kForward, kSearch) != 1) {
    if (scope_.LOCEND >= RUNCOM.rangeStart(6) - 1 - scope_.NARG) return Fail(kFunctionsFull);
    SYMSRC(item, RUNCOM.rangeTop(5) + 1, scope_.LOCEND, slot, kForward, kAdd);
    II(slot) = -1;
  }
  if (item.rfind("?20", 0) == 0) {
    type_ = kTypeCondition;
  } else if (item.rfind("?21", 0) == 0) {
    type_ = kTypeJump;
  } else {
    const TypeRow* row = TypeRowOf(item);
    type_ = KindOfLetterCode(row->code);
    fullCode_ = row->code;
  }
  if (shortcir_ && (type_ == kTypeCondition || type_ == kTypeJump)) return Fail(kShortcirContext);
  // One slot must be left below range 4: with rangeStart(4) = 2001, a top of 1999 still passes and
  // slot 2000 is the last one filled.
  if (e3_ > RUNCOM.rangeStart(4) - 2) return Fail(kTooManyComponents);
  componentSlot_ = ++e3_;
  PutSlotName(componentSlot_, item);
  II(componentSlot_) = scope_.KPOS;
  registered_ = std::string(item);
  componentCode_ = type_ == kTypeCondition ? ComponentCode(componentSlot_ - RUNCOM.rangeStart(3) + 1) : 0;
  if (scope_.KPOS + 4 > KK(1)) return Fail(kRegisterFull);
  // The label's register stands where a value statement keeps its component code.
  Record().Node(1) = RegisterCode(slot - RUNCOM.rangeStart(5) + 1);
  localDefinition_ = true;
  L_ = 5;
  valuesLeft_ = 1;
  return true;
}

// The innermost open IF level that has an ELSE decides. A redefinition is allowed only if the
// latest definition came before that ELSE: with the label 12, component 11 may be redefined and 12
// may not. Without an ELSE the answer is no.
bool ComponentDecoder::ElseRuleAllows(int latestSlot) const {
  for (int l = IfConstructs.depth; l >= 1; --l) {
    int elseLabel = IfConstructs.elseLabel(l);
    if (elseLabel != 0) return latestSlot - RUNCOM.rangeStart(3) + 1 < elseLabel;
  }
  return false;
}

// Settles the type, enters the name and reserves the record layout. Labels and conditions go to
// LocalDefinition; the rest take a component slot here even when the name was used before.
bool ComponentDecoder::NameItem(std::string_view item, int delimiter) {
  name_ = std::string(item);
  ShowContextObject(item);
  const TypeRow* row = TypeRowOf(item);
  const bool condition = item.rfind("?20", 0) == 0 || item.rfind("?21", 0) == 0;
  if (condition && delimiter == 1) return Fail(kUnknownType);
  if (condition || (delimiter == 5 && row != nullptr && row->code != kTypeVariable && row->code != kTypeModel))
    return LocalDefinition(item);

  std::string registered(item);
  if (item == "USERBLOC") {
    type_ = kTypeUserBloc;
    ++UserBlocCount;
    char name[16];
    // Adding 1000 before the remainder changes nothing for small counts: the first block is
    // "USERB001", and after 999 the number starts again at 000.
    std::snprintf(name, sizeof name, "USERB%03d", (1000 + UserBlocCount) % 1000);
    registered = name;
  } else if (row == nullptr || (row->code != kTypeVariable && delimiter == 4)) {
    type_ = kTypeAssignment;
  } else {
    fullCode_ = row->code;
    type_ = KindOfLetterCode(row->code);
  }
  // The leading "#" or "%" is dropped from the stored name only; name_ keeps the item as written.
  if (type_ == kTypeModel && !registered.empty() && registered[0] == '#') registered.erase(0, 1);
  if (type_ == kTypeVariable && !registered.empty() && registered[0] == '%') registered.erase(0, 1);
  if (pwl_ && fullCode_ != kTypeJ && fullCode_ != kTypeE) return Fail(kPwlValue);
  if (shortcir_ && (type_ == kTypeVariable || type_ == kTypeM)) return Fail(kShortcirContext);
  if (type_ == kTypeAssignment) {
    int top5 = RUNCOM.rangeTop(5);
    int slot = 0;
    if (SYMSRC(item, RUNCOM.rangeStart(5), top5, slot, kForward, kSearch) == 1 && II(slot) == 0)
      return Fail(kConstantName);
    int lastArgument = RUNCOM.rangeStart(6) - 1;
    if (scope_.NARG > 0 && SYMSRC(item, RUNCOM.rangeStart(6) - scope_.NARG, lastArgument, slot, kForward, kSearch) == 1)
      return Fail(kArgumentName);
  }
  if (e3_ > RUNCOM.rangeStart(4) - 2) return Fail(kTooManyComponents);

  // An update of matrix elements redefines an element of a matrix read from a file.
  const bool elementUpdate = matrixUpdate_ > 0 && registered.rfind("__", 0) == 0;
  // An element can be updated only in a matrix that has its MATINF entry set.
  if (elementUpdate && MatrixTable.MATINF(matrixUpdate_) == 0) return Fail(kMatrixNotFromFile);
  int latest = 0;
  int firstSlot = 0;
  const bool generatedCall = registered.rfind("%P#", 0) == 0;
  // Searched backwards because the latest definition decides whether another is allowed. This must
  // happen before the new slot is taken, or the name would find itself.
  if (!generatedCall && SYMSRC(registered, scope_.COMPFST, e3_, latest, kBackward, kSearch) == 1) {
    if (!elementUpdate && !ElseRuleAllows(latest)) return Fail(kNameUsed);
    redefinition_ = true;
    earlierRecord_ = std::abs(II(latest));
    SYMSRC(registered, scope_.COMPFST, e3_, firstSlot, kForward, kSearch);
  }
  componentSlot_ = ++e3_;
  PutSlotName(componentSlot_, registered);
  registered_ = registered;
  if (firstSlot == 0) firstSlot = componentSlot_;
  // The code is taken from the first slot with this name, so all redefinitions share one component
  // code.
  componentCode_ = ComponentCode(firstSlot - RUNCOM.rangeStart(3) + 1);
  II(componentSlot_) = scope_.KPOS;

  // For types C and G the text behind the node list may hold a stamp instead of a plain value. The
  // bracket count leaves p just after the matching ")". If RELOPS finds a stamp, the type changes
  // and the statement ends at the new end.
  if ((type_ == kTypeC || type_ == kTypeG) && delimiter == 1) {
    // The value begins after the node list.
    int depth = 1, p = position_;
    const int last = std::abs(to_);
    for (; p <= last && depth > 0; ++p) {
      if (text_(p) == '(') ++depth;
      if (text_(p) == ')') --depth;
    }
    int end = last;
    int stamp = 0;
    if (depth == 0 && RELOPS(text_, p, end, stamp)) {
      // The sign is kept, since it marks a generated statement.
      to_ = to_ < 0 ? -end : end;
      stampType_ = StampReference(type_, stamp);
      type_ = stampType_;
    }
  }

  // Types with a table row know their record length now, so the room in KK is tested before any
  // word is written; KK(1) is the last usable position.
  if (const ComponentData* data = ComponentDataOf(type_)) {
    spec_ = data->spec;
    nodesExpected_ = data->nodes;
    nodeSpec_[0] = data->nodeSpec[0];
    nodeSpec_[1] = data->nodeSpec[1];
    valuesLeft_ = data->values;
    L_ = data->words;
    if (scope_.KPOS + L_ - 1 > KK(1)) return Fail(kRegisterFull);
  } else if (type_ == kTypeAssignment) {
    L_ = 5;
    valuesLeft_ = 1;
    if (scope_.KPOS + L_ - 1 > KK(1)) return Fail(kRegisterFull);
    Record().Node(1) = componentCode_;
  } else if (type_ == kTypeUserBloc) {
    valuesLeft_ = 1;
  } else {
    valuesLeft_ = 1;
  }
  return true;
}

// Writes one node into the record under construction. Without a table row, node k goes to word k +
// 1 and is taken as kind 1.
bool ComponentDecoder::NodeItem(std::string_view item, int delimiter) {
  if (!hasEquals_) return Fail(kUnknownProcedure);
  const bool anyNodes = type_ == kTypeUserBloc || type_ >= kTypeModel;
  // "()" is accepted as an empty node list of a model.
  if (type_ >= kTypeModel && item.empty() && delimiter == 2 && nodesRead_ == 0) return true;
  const int k = nodesRead_ + 1;
  int kind = 1, word = 1 + k;
  if (!anyNodes) {
    if (k > nodesExpected_) return Fail(kTypeVariables);
    kind = nodeSpec_[k - 1] / 100;
    word = nodeSpec_[k - 1] % 100;
  }
  if (scope_.KPOS + word - 1 > KK(1)) return Fail(kRegisterFull);
  // The reference node is stored as 0 and gets no slot; numbers of real variables start at 1. Only
  // a kind 1 position may take it.
  if (item == "0" || item == "NREF") {
    if (kind != 1) return Fail(kReferenceNode);
    Record().Word(word) = 0;
  } else {
    if (e4_ > RUNCOM.rangeStart(5) - 2) return Fail(kVariablesFull);
    int slot = 0;
    const bool found = SYMSRC(item, scope_.SYSFST, e4_, slot, kForward, kAdd) == 1;
    if (kind == 1) MapAliasNode(item, slot);
    if (!found) {
      // A kind 2 variable named before its definition gets -2; DefineVariable later turns it into
      // 2. A kind 1 variable counts as defined at once.
      II(slot) = kind == 1 ? 1 : -2;
    } else {
      if (type_ != kTypeUserBloc && std::abs(II(slot)) != kind) return Fail(kArgumentType);
      if (kind == 1) II(slot) = 1;
    }
    Record().Word(word) = slot - scope_.SYSFST + 1;
  }
  ++nodesRead_;
  return true;
}

// Besides the full count, one node is enough for DN, BN and QS.
bool ComponentDecoder::NodesComplete() {
  if (ComponentDataOf(type_) == nullptr || nodesRead_ >= nodesExpected_) return true;
  if (nodesRead_ == 1 && (fullCode_ == kTypeDN || fullCode_ == kTypeBN)) return true;
  if (nodesRead_ == 1 && fullCode_ == kTypeQS) {
    // A QS given one node: it is the second, the first is the reference node.
    const BranchRecord record = Record();
    record.Node(2) = record.Node(1);
    record.Node(1) = 0;
    return true;
  }
  return false;
}

// Needs the node list to be complete, since the count of nodes read is compared with the model's
// head. Names over the limit are refused first, because SYMSRC would cut them to 31 characters and
// could match a different model.
bool ComponentDecoder::ModelName(std::string_view item) {
  int top2 = RUNCOM.rangeTop(2);
  int slot = 0;
  if (item.size() > static_cast<std::size_t>(kSlotNameMax) ||
      SYMSRC(item, RUNCOM.rangeStart(2), top2, slot, kForward, kSearch) != 1)
    return Fail(kUndefinedModel);
  const int r = ModelHeadPosition(slot);
  if (r == 0) return Fail(kUndefinedModel);
  modelSlot_ = slot;
  modelHead_ = r;
  // The instance type carries the model number, counted from 1 above kTypeModel. A type set by a
  // stamp is kept.
  if (stampType_ == 0) type_ = kTypeModel + slot - RUNCOM.rangeStart(2) + 1;
  const ModelHeader header(KK, r);
  parameters_ = header.ParameterCount();
  externalNodes_ = header.ExternalNodes();
  // One type word plus a word for each local variable; the value arguments follow behind them.
  instanceLength_ = header.LocalVariables() + 1;
  defaultSlot_ = header.DefaultSlot();
  copies_ = header.CopyVariables();
  if (nodesRead_ != externalNodes_) return Fail(kExternalNodes);
  return true;
}

// Kind 0 is a value and any other kind a system variable, and it must equal what the head
// declares. The two sorts are collected apart because they go to different places in the instance
// record.
bool ComponentDecoder::ModelArgument(std::string_view item) {
  ++argumentsGiven_;
  if (argumentsGiven_ > parameters_ + copies_) return Fail(kModelArguments);
  const int j = argumentsGiven_;
  // A stamp's head block has no kind words after it: its one argument is a value.
  const int expected = IsMatrixStamp(modelSlot_) ? 0 : ModelHeader(KK, modelHead_).ArgumentKind(j);
  int code = 0, kind = 0;
  int slot = 0;
  int lastDefault = defaultSlot_ + parameters_ - 1;
  // An item such as "#X" that names one of the model's defaults takes the register of that
  // default. A bare "#" leaves code and kind at 0.
  if (!item.empty() && item[0] == '#' && defaultSlot_ > 0 &&
      SYMSRC(item, defaultSlot_, lastDefault, slot, kForward, kSearch) == 1) {
    code = RegisterCode(slot - RUNCOM.rangeStart(5) + 1);
  } else if (item != "#") {
    ACHECK(item, Operands(), code, kind);
    if (RUNCOM.KSTAT <= 0) return Fail(kReported);
  }
  if (kind != expected) return Fail(kModelArgumentKind);
  if (kind == 0)
    valueArguments_.push_back(code);
  else
    systemArguments_.push_back(code);
  return true;
}

// Builds the record as type word, external nodes, system arguments, new local variables, then
// values. With two nodes, one system argument, four local variables and two values,
// instanceLength_ is 5 and the record has 7 words: one variable is new, and the values go to
// Actual(5) and Actual(6).
bool ComponentDecoder::EndOfInstance() {
  if (argumentsGiven_ < parameters_ + copies_) return Fail(kArgumentCount);
  const int r = scope_.KPOS;
  const int words = instanceLength_ + static_cast<int>(valueArguments_.size());
  if (r + words - 1 > KK(1)) return Fail(kRegisterFull);
  const InstanceRecord instance(KK, r);
  instance.TypeWord() = type_;
  int k = externalNodes_ + 1;
  for (int code : systemArguments_) instance.Actual(k++) = code;
  // The remaining local variables of the model get new system variables in every instance.
  const int modelNumber = modelSlot_ - RUNCOM.rangeStart(2) + 1;
  const int localStart = ModelVariableLimits(std::clamp(modelNumber, 0, kModelNames)) - (instanceLength_ - 1);
  for (; k < instanceLength_; ++k) {
    if (e4_ > RUNCOM.rangeStart(5) - 2) return Fail(kVariablesFull);
    int slot = ++e4_;
    PutSlotName(slot, "");
    int local = localStart + k - 1;
    // The new variable takes over the II word of the model's own local variable, and with it the
    // kind; a position out of range gives 1.
    II(slot) = local >= 1 && local <= NWWCOF ? II(local) : 1;
    instance.Actual(k) = slot - scope_.SYSFST + 1;
  }
  for (std::size_t i = 0; i < valueArguments_.size(); ++i)
    instance.Actual(instanceLength_ + static_cast<int>(i)) = valueArguments_[i];
  recordLength_ = words;
  if (!DefineVariable(0)) return false;
  scope_.KLEN = recordLength_;
  scope_.KPOS += recordLength_;
  return true;
}

// spec holds the kind in its thousands and the record word in its last digit, so -2124 means kind
// 2 in word 4. A positive spec creates the variable; a negative one defines it only if something
// has already named it. With 0, a name already in use as a system variable is an error.
bool ComponentDecoder::DefineVariable(int spec) {
  if (registered_.rfind("P##", 0) == 0) return true;
  if (e4_ > RUNCOM.rangeStart(5) - 2) return Fail(kVariablesFull);
  int slot = 0;
  const bool found = SYMSRC(registered_, scope_.SYSFST, e4_, slot, kForward, kAdd) == 1;
  const int kind = std::abs(spec) / 1000;
  if (!found) {
    if (spec <= 0) {
      // SYMSRC has just added the name; lowering the top gives the slot back.
      --e4_;
      return true;
    }
  } else {
    if (spec == 0) return Fail(kNoVariable);
    if (std::abs(II(slot)) != kind) return Fail(kVariableKind);
  }
  const int word = std::abs(spec) % 10;
  if (scope_.KPOS + word - 1 > KK(1)) return Fail(kRegisterFull);
  II(slot) = kind;
  Record().Word(word) = slot - scope_.SYSFST + 1;
  return true;
}

// Makes the new names count by writing back the tops. A statement that failed earlier does not get
// here, so its slots lie above the old tops and are reused.
bool ComponentDecoder::EndOfStatement() {
  RUNCOM.rangeTop(3) = e3_;
  RUNCOM.rangeTop(4) = e4_;
  if (done_ || componentSlot_ == 0) return true;
  // The negated position marks a redefinition; readers take the absolute value to reach the
  // record.
  if (redefinition_) II(componentSlot_) = -std::abs(II(componentSlot_));
  const int r = recordStart_;
  const BranchRecord record(KK, r, L_ - 4);
  if (type_ == kTypeE && record.Node(1) == record.Node(2)) return Fail(kShortedSource);
  // Keeps the IF depth at which the component was defined, 0 outside any IF.
  ComponentLevel(componentSlot_) = static_cast<unsigned char>(IfConstructs.depth);
  return true;
}

void DECOMP(NetworkScope& scope, StatementText& text, int from, int to) {
  ComponentDecoder decoder(scope, text, from, to);
  decoder.Run();
}

}  // namespace tirmex
