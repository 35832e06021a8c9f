// The network subsection and model bodies: the statement loop that hands each statement to the
// decoder that accepts it, the generated port conductances at the END of $NET, and ALIAS_NODE.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/cleared_records.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

IfConstructRecord IfConstructs;
Table1<unsigned char, NWWCOF> ComponentLevel;
AliasNodeTable AliasNodes;
ZerorefListRecord ZerorefList;
int UserBlocCount = 0;
Table<int, 0, kModelNames> ModelVariableLimits;

void ResetNetworkRecords() {
  IfConstructs = IfConstructRecord{};
  ComponentLevel.Fill(0);
  for (int i = 1; i <= kAliasNodeEntries; ++i) {
    AliasNodes.first(i).SetEmpty();
    AliasNodes.second(i).SetEmpty();
    AliasNodes.mark(i) = 0;
  }
  ClearZeroRecord(ZerorefList);
  UserBlocCount = 0;
  ModelVariableLimits.Fill(0);
  QuotedTexts = QuotedTextTable{};
  ResetFunctionSharing();
  ResetConstructRecords();
  ResetStatementDecoderRecords();
}

namespace {

bool Contains(int length, std::string_view pattern) { return STMPOS(pattern, 1, length, StatementBuffer.View()) > 0; }

void SetContextObject(std::string_view text) {
  for (int c = 8; c <= 80; ++c) {
    std::size_t i = static_cast<std::size_t>(c - 8);
    CONTXT(c) = i < text.size() ? text[i] : ' ';
  }
}

// The last name of the component-name range that a statement of the description gave, passing
// over the labels and conditions of IF constructs and the names the compiler makes.
std::string LastComponentName() {
  for (int slot = RUNCOM.rangeTop(3); slot >= RUNCOM.rangeStart(3); --slot) {
    const std::string name = SlotText(slot);
    if (!name.empty() && name[0] != '?' && name.find('#') == std::string::npos) return name;
  }
  return " ";
}

// The statement buffer holds `text` alone.
void PutStatement(std::string_view text, int& length) {
  for (int p = 1; p <= std::max(length, static_cast<int>(text.size())); ++p)
    StatementBuffer(p) = p <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(p - 1)] : ' ';
  length = static_cast<int>(text.size());
}

// A network subsection, or the body of a model: its statements, each through the IF constructs,
// the loop collector and the statement decoder, up to the END that closes it.
class NetworkDecoder {
 public:
  NetworkDecoder(int& length, int firstArgument, int lastArgument, int longNameFlag)
      : length_(length),
        firstArgument_(firstArgument),
        lastArgument_(lastArgument),
        longNameFlag_(longNameFlag),
        network_(CONTXT.View().substr(4, 3) == "NET"),
        headStatements_(firstArgument >= 0),
        inBuffer_(length != 0) {}
  void Run(NetworkScope& scope);

 private:
  // NETWRK's errors by local index; kNetworkMessages gives their message numbers. The head
  // statements of a model report under the indexes after these.
  enum Error {
    kTooLong = 1,      // 3
    kIllegal,          // 4
    kMissingEnd,       // 112
    kUnusedIndex4,     // no message
    kEndOfMainFile,    // 113
    kTooManyStrings,   // 251
    kTooManyEndifs,    // 332
    kMissingEndif,     // 333
    kStringUse,        // 174
    kUnusedIndex10,    // no message
    kHeadTooLong,      // 3: a statement among the head statements of a model
    kEmptySubsection,  // 110
    kNoRoomForPorts    // 228: the port conductances of the END find the component names full
  };
  static constexpr int kNetworkMessages[kNoRoomForPorts + 1] = {0,   3,   4,   112, 0, 113, 251,
                                                                332, 333, 174, 0,   3, 110, 228};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // One statement; more when the next one is to be read.
  bool Statement(NetworkScope& scope, bool& more);
  // The statement after its IF prefixes; endCheck when it may have been the body's last.
  bool Body(NetworkScope& scope, bool consumed, bool& endCheck);
  bool SubsectionEnd(NetworkScope& scope);
  // False after an error, or when the run stopped or the input ended.
  bool Decode(NetworkScope& scope);

  int& length_;
  int firstArgument_;
  int lastArgument_;
  int longNameFlag_;
  bool network_;
  bool headStatements_;
  bool inBuffer_;  // the first statement is in the buffer already
  int result_ = 1;
  int error_ = 0;
};

bool NetworkDecoder::Body(NetworkScope& scope, bool consumed, bool& endCheck) {
  bool loopOffered = false;
  for (;;) {
    // An ENDDO inside an IF construct goes to the loop collector too, which refuses it.
    if (IfConstructs.depth == 0 || StatementBuffer.View().substr(0, 5) == "ENDDO") {
      int loopPosition = 0;
      bool loop = FORDO(loopPosition, length_, scope);
      if (RUNCOM.KSTAT <= 0) return false;
      if (loop) return true;
    }
    if (Contains(length_, "[")) {
      DecodeBracketStatement(length_, scope);
      return RUNCOM.KSTAT > 0;
    }
    while (IfConstructs.depth > 0 && !consumed && length_ > 0 && ELSEND(length_, scope)) {
      if (RUNCOM.KSTAT <= 0) return false;
      if (length_ == 0) break;
      int position = 0;
      CONDI(position, length_, scope);
      if (RUNCOM.KSTAT <= 0) return false;
      consumed = position != 0;
    }
    if (RUNCOM.KSTAT <= 0) return false;
    if (length_ == 0) return true;
    // A loop header behind IF prefixes goes back to the loop collector once; the component
    // decoder then refuses a loop inside an IF construct.
    if (Contains(length_, ")DO") && !loopOffered) {
      loopOffered = true;
      continue;
    }
    DEKOD(scope, length_);
    if (RUNCOM.KSTAT <= 0) return false;
    endCheck = scope.RCODE == 0;
    return true;
  }
}

bool NetworkDecoder::Statement(NetworkScope& scope, bool& more) {
  if (result_ < 0) {
    char limit[40];
    std::snprintf(limit, sizeof limit, "Max.length: %5d chars", kStatementChars);
    SetContextObject(limit);
    return Fail(headStatements_ ? kHeadTooLong : kTooLong);
  }
  if (headStatements_) {
    if (ModelHeadStatement(length_, firstArgument_, lastArgument_, longNameFlag_)) {
      if (RUNCOM.KSTAT <= 0) return false;
      length_ = 0;
      more = true;
      return true;
    }
    if (RUNCOM.KSTAT <= 0) return false;
    headStatements_ = false;
  }
  INTARG(length_);
  if (RUNCOM.KSTAT <= 0) return false;
  // Names that the statement added to the register-name range lie below the local names.
  scope.LOCEND = std::max(scope.LOCEND, RUNCOM.rangeTop(5));
  int position = 0;
  ThresholdsCompiled = false;
  CONDI(position, length_, scope);
  if (RUNCOM.KSTAT <= 0) return false;
  bool endCheck = false;
  if (!Body(scope, position != 0, endCheck)) return false;
  if (!endCheck) {
    length_ = 0;
    more = true;
  }
  return true;
}

// The end of the subsection. A model whose subsection ends before its first body statement (no END
// either) is an empty subsection.
bool NetworkDecoder::SubsectionEnd(NetworkScope& scope) {
  const int next = GTNEXT(length_, result_);
  if (headStatements_ && next != 1 && next != 5) return Fail(kEmptySubsection);
  switch (next) {
    case 1:
      if (network_) {
        // The two port conductances take the last two component names: when they find no room,
        // the report names the description's last component, not a name the user never wrote.
        if (RUNCOM.rangeTop(3) > RUNCOM.rangeStart(4) - 3) {
          SetContextObject(LastComponentName());
          return Fail(kNoRoomForPorts);
        }
        PutStatement("G_P_1_(0,0)=0", length_);
        DEKOD(scope, length_);
        if (RUNCOM.KSTAT <= 0) return false;
        PutStatement("G_P_2_(0,0)=0", length_);
        DEKOD(scope, length_);
        if (RUNCOM.KSTAT <= 0) return false;
      }
      KK(2) = scope.KPOS - 1;
      if (IfConstructs.depth > 0) {
        SetContextObject(IfConstructs.ifText(IfConstructs.depth).View());
        return Fail(kMissingEndif);
      }
      length_ = 0;
      return true;
    case 2: return Fail(kMissingEnd);
    case 3: return Fail(length_ == 5 && StatementBuffer.View().substr(0, 5) == "ENDIF" ? kTooManyEndifs : kIllegal);
    case 4: return Fail(kEndOfMainFile);
    default: return false;
  }
}

bool NetworkDecoder::Decode(NetworkScope& scope) {
  for (;;) {
    if (!inBuffer_) {
      result_ = NEXTA1(length_, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
    }
    inBuffer_ = false;
    const QuotedTextScan quoted = QUOSCN(length_);
    if (quoted == QuotedTextScan::kTableFull) return Fail(kTooManyStrings);
    if (quoted == QuotedTextScan::kBuiltinArgument) return Fail(kStringUse);
    if (std::abs(result_) == 1 && quoted == QuotedTextScan::kTooLong) result_ = -1;
    if (std::abs(result_) == 1) {
      bool more = false;
      if (!Statement(scope, more)) return false;
      if (more) continue;
    }
    return SubsectionEnd(scope);
  }
}

void NetworkDecoder::Run(NetworkScope& scope) {
  if (!Decode(scope) && error_ != 0) ERRMSG(error_, kNetworkMessages[error_], ContextObject());
}

}  // namespace

void NETWRK(int NARG, int SYSFST, int& length, int firstArgument, int lastArgument, int longNameFlag) {
  TraceScope trace("NETWRK");
  NetworkScope scope;
  scope.NARG = NARG;
  scope.SYSFST = SYSFST;
  scope.KPOS = KK(2) + 1;
  scope.COMPFST = RUNCOM.rangeTop(3) + 1;
  scope.LOCEND = RUNCOM.rangeTop(5);
  IfConstructs.depth = 0;
  IfConstructs.ifLabel.Fill(0);
  IfConstructs.elseLabel.Fill(0);
  IfConstructs.systemDependent(0) = 0;
  NetworkDecoder decoder(length, firstArgument, lastArgument, longNameFlag);
  decoder.Run(scope);
}

void NetworkSubsection(DecoderCall&) {
  int length = 0;
  NETWRK(0, RUNCOM.rangeTop(4) + 1, length, -1, 0, 0);
}

namespace {

// ALIAS_NODE(first,second): two names of one node; when one of them is a node already, the other
// becomes its alias.
class AliasNodeStatement {
 public:
  AliasNodeStatement(int length, int firstNameSlot) : length_(length), firstNameSlot_(firstNameSlot) {}
  void Run();

 private:
  // SAME's errors by local index; kMessages gives their message numbers.
  enum Error {
    kThirdArgument = 1,  // 188
    kUnbalanced,         // 27
    kFormat,             // 189
    kNameTooLong,        // 191
    kBothNodes,          // 192: both names are nodes already
    kTooManyAliases      // 190
  };
  static constexpr int kMessages[kTooManyAliases + 1] = {0, 188, 27, 189, 191, 192, 190};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Arguments(int& comma);
  bool Enter(int entry, const std::string& first, const std::string& second);
  bool Decode();

  int length_;
  int firstNameSlot_;
  int error_ = 0;
};

// The two arguments at depth 1; comma: the position of the one comma between them.
bool AliasNodeStatement::Arguments(int& comma) {
  const std::string_view text = StatementBuffer.View();
  int depth = 1;
  comma = 0;
  for (int p = 12; p <= length_; ++p) {
    const char c = TextAt(text, p);
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 1) {
      if (comma != 0) return Fail(kThirdArgument);
      comma = p;
    }
  }
  if (depth != 0) return Fail(kUnbalanced);
  if (TextAt(text, length_) != ')' || comma == 0) return Fail(kFormat);
  return true;
}

// The pair in entry of the alias-node table; a node already named gives the other name as alias.
bool AliasNodeStatement::Enter(int entry, const std::string& first, const std::string& second) {
  AliasNodes.first(entry) = first;
  AliasNodes.second(entry) = second;
  AliasNodes.mark(entry) = 0;
  if (entry < kAliasNodeEntries) AliasNodes.first(entry + 1).SetEmpty();
  int top = RUNCOM.rangeTop(4);
  int slots[2] = {0, 0};
  bool nodes[2] = {false, false};
  const std::string* names[2] = {&first, &second};
  for (int k = 0; k < 2; ++k)
    if (SYMSRC(*names[k], firstNameSlot_, top, slots[k], kForward, kSearch) == 1)
      nodes[k] = std::abs(II(slots[k])) == 1;
  if (nodes[0] && nodes[1]) return Fail(kBothNodes);
  if (!nodes[0] && !nodes[1]) return true;
  const int defined = nodes[0] ? 0 : 1;
  AliasNodes.mark(entry) = defined + 1;
  for (int a = 1; a <= kAliasEntries; ++a)
    if (Aliases.slots(a) == 0) {
      Aliases.names(a) = *names[1 - defined];
      Aliases.slots(a) = slots[defined];
      break;
    }
  return true;
}

bool AliasNodeStatement::Decode() {
  int comma = 0;
  if (!Arguments(comma)) return false;
  int entry = 0;
  for (int i = 1; i <= kAliasNodeEntries && entry == 0; ++i)
    if (AliasNodes.first(i).IsEmptyText()) entry = i;
  if (entry == 0) return Fail(kTooManyAliases);
  const std::string_view text = StatementBuffer.View();
  const std::string first(text.substr(11, static_cast<std::size_t>(comma - 12)));
  const std::string second(text.substr(static_cast<std::size_t>(comma), static_cast<std::size_t>(length_ - comma - 1)));
  if (first.size() > static_cast<std::size_t>(kSlotNameMax) || second.size() > static_cast<std::size_t>(kSlotNameMax))
    return Fail(kNameTooLong);
  return Enter(entry, first, second);
}

void AliasNodeStatement::Run() {
  Decode();
  if (error_ != 0) ERRMSG(error_, kMessages[error_], " ");
}

}  // namespace

bool SAME(int length, int firstNameSlot) {
  const std::string_view text = StatementBuffer.View();
  if (length < 11 || text.substr(0, 11) != "ALIAS_NODE(") return false;
  TraceScope trace("SAME");
  AliasNodeStatement statement(length, firstNameSlot);
  statement.Run();
  return true;
}

}  // namespace tirmex
