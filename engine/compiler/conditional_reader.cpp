// The IF-THEN-ELSE constructs of a network or model body: each IF(condition)THEN prefix becomes a
// condition component and a jump record; ELSE and ENDIF patch the jump records of their construct,
// so that the evaluation skips the THEN part when the condition fails and the ELSE part after it.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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
namespace {

constexpr int kMaxConstructs = 9999;

StatementText gCondition;  // the condition statement of one prefix

// Moves text(from + 1 .. last) to the start of the statement buffer.
void KeepRest(int from, int& last) {
  const int rest = last - from;
  for (int p = 1; p <= last; ++p) StatementBuffer(p) = p <= rest ? StatementBuffer(p + from) : ' ';
  last = rest > 0 ? rest : 0;
}

// Why a jump label could not be written.
enum class JumpLabelRoom { kWritten, kNamesFull, kCodeFull };

// A label "?21" at the end of the component-name range for a jump record 21, 0, 0 written at the
// record position; the label's index, or 0 when the range or the code register is full.
int AppendJumpLabel(NetworkScope& scope, JumpLabelRoom& room) {
  room = JumpLabelRoom::kWritten;
  const int slot = RUNCOM.rangeTop(3) + 1;
  if (slot > RUNCOM.rangeStart(4) - 1) {
    room = JumpLabelRoom::kNamesFull;
    return 0;
  }
  if (scope.KPOS + 2 > KK(1)) {
    room = JumpLabelRoom::kCodeFull;
    return 0;
  }
  char name[] = "?21";
  PutStringSlot(slot, name);
  RUNCOM.rangeTop(3) = slot;
  II(slot) = scope.KPOS;
  ComponentLevel(slot) = static_cast<unsigned char>(IfConstructs.depth);
  const JumpRecord jump(KK, scope.KPOS);
  jump.TypeWord() = kTypeJump;
  jump.JumpWord() = 0;
  jump.Spare() = 0;
  scope.KLEN = JumpRecord::kWords;
  scope.KPOS += JumpRecord::kWords;
  return slot - RUNCOM.rangeStart(3) + 1;
}

// The KK position of the jump record behind a label index.
int JumpRecordOf(int label) { return std::abs(II(RUNCOM.rangeStart(3) + label - 1)); }

// The IF(condition)THEN prefixes of a statement: each opens a construct, its condition a component
// and its jump record a label.
class ConditionPrefixes {
 public:
  ConditionPrefixes(int& position, int& last, NetworkScope& scope) : position_(position), last_(last), scope_(scope) {}
  void Run();

 private:
  // CONDI's errors by local index; kMessages gives their message numbers.
  enum Error {
    kNestedTooDeeply = 1,  // 200
    kTooManyConstructs,    // 262
    kNamesFull,            // 228: the component-name range, when the jump label is written
    kCodeFull              // 201: the code register, likewise
  };
  static constexpr int kMessages[kCodeFull + 1] = {0, 200, 262, 228, 201};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  // The statement's prefixes as written, before the pre-scan rewrites their conditions.
  void KeepWrittenPrefixes();
  // One prefix at position: false when it is none or after an error; stopped when the run ended.
  bool Prefix(bool& stopped);

  int& position_;
  int& last_;
  NetworkScope& scope_;
  std::vector<std::string> written_;
  std::size_t opened_ = 0;  // prefixes of the statement opened so far
  int error_ = 0;
};

void ConditionPrefixes::KeepWrittenPrefixes() {
  const std::string_view text = StatementBuffer.View();
  int at = position_;
  while (at + 3 <= last_ && text.substr(static_cast<std::size_t>(at), 3) == "IF(") {
    int depth = 0, close = 0;
    for (int p = at + 3; p <= last_ && close == 0; ++p) {
      if (TextAt(text, p) == '(') ++depth;
      if (TextAt(text, p) == ')' && --depth == 0) close = p;
    }
    if (close == 0 || close + 4 > last_ || text.substr(static_cast<std::size_t>(close), 4) != "THEN") return;
    written_.emplace_back(text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(close + 4 - at)));
    at = close + 4;
  }
}

bool ConditionPrefixes::Prefix(bool& stopped) {
  stopped = true;
  // The threshold arguments of the whole statement are compiled once, before the construct
  // opens, so that their auxiliary variables do not depend on the condition.
  if (!ThresholdsCompiled) {
    if (!PRESCN(StatementBuffer, last_, "VITQ")) return false;
    THRARG(scope_, StatementBuffer, 1, last_);
    if (RUNCOM.KSTAT <= 0) return false;
    ThresholdsCompiled = true;
  }
  stopped = false;
  const std::string_view text = StatementBuffer.View();
  const int open = position_ + 3;
  int depth = 0, close = 0;
  for (int p = open; p <= last_ && close == 0; ++p) {
    if (TextAt(text, p) == '(') ++depth;
    if (TextAt(text, p) == ')' && --depth == 0) close = p;
  }
  if (close == 0 || text.substr(static_cast<std::size_t>(close), 4) != "THEN" || close + 4 > last_) return false;
  if (IfConstructs.depth >= kIfLevels) return Fail(kNestedTooDeeply);
  if (IfConstructs.constructCount >= kMaxConstructs) return Fail(kTooManyConstructs);
  ++IfConstructs.depth;
  ++IfConstructs.constructCount;
  // IF(condition)THEN takes exactly the room of ?20nnnn=condition; the count is right-aligned
  // behind "?" fill.
  char digits[8];
  std::snprintf(digits, sizeof digits, "%4d", IfConstructs.constructCount);
  for (char* c = digits; *c != '\0'; ++c)
    if (*c == ' ') *c = '?';
  const std::string condition =
      std::string("?20") + digits + "=" + std::string(text.substr(static_cast<std::size_t>(open), close - open - 1));
  for (std::size_t i = 0; i < condition.size(); ++i)
    StatementBuffer(position_ + 1 + static_cast<int>(i)) = condition[i];
  // The condition is compiled from its own copy, so that nothing the component decoder does to
  // its text can reach the statement after THEN.
  gCondition = condition;
  DECOMP(scope_, gCondition, 1, static_cast<int>(condition.size()));
  if (RUNCOM.KSTAT <= 0) {
    stopped = true;
    return false;
  }
  position_ = close + 4;
  JumpLabelRoom room = JumpLabelRoom::kWritten;
  const int label = AppendJumpLabel(scope_, room);
  if (label == 0) return Fail(room == JumpLabelRoom::kNamesFull ? kNamesFull : kCodeFull);
  IfConstructs.ifLabel(IfConstructs.depth) = label;
  IfConstructs.elseLabel(IfConstructs.depth) = 0;
  IfConstructs.ifText(IfConstructs.depth) = opened_ < written_.size() ? std::string_view(written_[opened_]) : "IF";
  IfConstructs.written.resize(static_cast<std::size_t>(IfConstructs.constructCount));
  IfConstructs.written.back() = opened_ < written_.size() ? written_[opened_] : std::string("IF");
  ++opened_;
  return true;
}

void ConditionPrefixes::Run() {
  bool consumed = false;
  bool stopped = false;
  KeepWrittenPrefixes();
  while (position_ + 3 <= last_ && StatementBuffer.View().substr(static_cast<std::size_t>(position_), 3) == "IF(") {
    if (!Prefix(stopped)) break;
    consumed = true;
  }
  if (stopped) return;
  if (error_ != 0) {
    ERRMSG(error_, kMessages[error_], " ");
    return;
  }
  if (consumed) KeepRest(position_, last_);
}

// ELSE or ENDIF: patches the jump records of the innermost open construct.
class ElseEndif {
 public:
  ElseEndif(int& last, NetworkScope& scope, bool isElse) : last_(last), scope_(scope), isElse_(isElse) {}
  void Run();

 private:
  // ELSEND's errors by local index; kMessages gives their message numbers.
  enum Error {
    kElseWithoutIf = 1,  // 331
    kEndifWithoutIf,     // 332
    kIncomplete,         // 448: ENDIF without ELSE
    kNamesFull,          // 228: the component-name range, when the jump label is written
    kCodeFull            // 201: the code register, likewise
  };
  static constexpr int kMessages[kCodeFull + 1] = {0, 331, 332, 448, 228, 201};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Else(int level);
  bool Endif(int level);

  int& last_;
  NetworkScope& scope_;
  bool isElse_;
  int error_ = 0;
};

// A second ELSE of one construct would leave the first one's jump record unpatched.
bool ElseEndif::Else(int level) {
  if (level == 0 || IfConstructs.ifLabel(level) == 0 || IfConstructs.elseLabel(level) != 0) return Fail(kElseWithoutIf);
  JumpLabelRoom room = JumpLabelRoom::kWritten;
  const int label = AppendJumpLabel(scope_, room);
  if (label == 0) return Fail(room == JumpLabelRoom::kNamesFull ? kNamesFull : kCodeFull);
  IfConstructs.elseLabel(level) = label;
  JumpRecord(KK, JumpRecordOf(IfConstructs.ifLabel(level))).SetJump(label - IfConstructs.ifLabel(level));
  return true;
}

bool ElseEndif::Endif(int level) {
  if (level == 0) return Fail(kEndifWithoutIf);
  if (IfConstructs.elseLabel(level) == 0) return Fail(kIncomplete);
  const int lastIndex = RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1;
  const int elseLabel = IfConstructs.elseLabel(level);
  JumpRecord(KK, JumpRecordOf(elseLabel)).SetJump(lastIndex - elseLabel);
  IfConstructs.ifLabel(level) = 0;
  IfConstructs.elseLabel(level) = 0;
  --IfConstructs.depth;
  return true;
}

void ElseEndif::Run() {
  const int level = IfConstructs.depth;
  if (isElse_ ? Else(level) : Endif(level)) {
    KeepRest(isElse_ ? 4 : 5, last_);
    return;
  }
  ERRMSG(error_, kMessages[error_], " ");
}

}  // namespace

void CONDI(int& position, int& last, NetworkScope& scope) {
  if (StatementBuffer.View().substr(static_cast<std::size_t>(position), 3) != "IF(") return;
  TraceScope trace("CONDI");
  ConditionPrefixes prefixes(position, last, scope);
  prefixes.Run();
}

bool ELSEND(int& last, NetworkScope& scope) {
  const std::string_view text = StatementBuffer.View();
  const bool isElse = last >= 4 && text.substr(0, 4) == "ELSE";
  const bool isEndif = !isElse && last >= 5 && text.substr(0, 5) == "ENDIF";
  if (!isElse && !isEndif) return false;
  TraceScope trace("ELSEND");
  ElseEndif statement(last, scope, isElse);
  statement.Run();
  return true;
}

std::string_view WrittenCondition(int construct) {
  const std::vector<std::string>& written = IfConstructs.written;
  return construct >= 1 && static_cast<std::size_t>(construct) <= written.size()
             ? std::string_view(written[static_cast<std::size_t>(construct) - 1])
             : std::string_view();
}

}  // namespace tirmex
