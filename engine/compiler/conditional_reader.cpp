// The IF-THEN-ELSE constructs of a network or model body: each IF(condition)THEN prefix becomes a
// condition component and a jump record; ELSE and ENDIF patch the jump records of their construct,
// so that the evaluation skips the THEN part when the condition fails and the ELSE part after it.
#include <cstdio>
#include <cstring>
#include <string>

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

// CONDI's errors by local index; 3 and 4 (the component-name range or the code register full when
// the jump record is written) are ELSEND's 4 and 5 too.
constexpr int kCondiMessages[5] = {0, 200, 262, 228, 201};
constexpr int kElsendMessages[6] = {0, 331, 332, 448, 228, 201};

StatementText gCondition;  // the condition statement of one prefix

// Moves text(from + 1 .. last) to the start of the statement buffer.
void KeepRest(int from, int& last) {
  const int rest = last - from;
  for (int p = 1; p <= last; ++p) StatementBuffer(p) = p <= rest ? StatementBuffer(p + from) : ' ';
  last = rest > 0 ? rest : 0;
}

// A label "?21" at the end of the component-name range for a jump record 21, 0, 0 written at the
// record position; the label's index, or 0 with the error (3 range full, 4 code register full).
int AppendJumpLabel(NetworkScope& scope, int& error) {
  const int slot = RUNCOM.rangeTop(3) + 1;
  if (slot > RUNCOM.rangeStart(4) - 1) {
    error = 3;
    return 0;
  }
  if (scope.KPOS + 2 > KK(1)) {
    error = 4;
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

}  // namespace

void CONDI(int& position, int& last, NetworkScope& scope) {
  if (StatementBuffer.View().substr(static_cast<std::size_t>(position), 3) != "IF(") return;
  TraceScope trace("CONDI");
  int error = 0;
  bool consumed = false;
  while (error == 0 && position + 3 <= last &&
         StatementBuffer.View().substr(static_cast<std::size_t>(position), 3) == "IF(") {
    // The threshold arguments of the whole statement are compiled once, before the construct
    // opens, so that their auxiliary variables do not depend on the condition.
    if (!ThresholdsCompiled) {
      if (!PRESCN(StatementBuffer, last, "VITQ")) return;
      THRARG(scope, StatementBuffer, 1, last);
      if (RUNCOM.KSTAT <= 0) return;
      ThresholdsCompiled = true;
    }
    const std::string_view text = StatementBuffer.View();
    const int open = position + 3;
    int depth = 0, close = 0;
    for (int p = open; p <= last && close == 0; ++p) {
      if (TextAt(text, p) == '(') ++depth;
      if (TextAt(text, p) == ')' && --depth == 0) close = p;
    }
    if (close == 0 || text.substr(static_cast<std::size_t>(close), 4) != "THEN" || close + 4 > last) break;
    if (IfConstructs.depth >= kIfLevels) {
      error = 1;
      break;
    }
    if (IfConstructs.constructCount >= kMaxConstructs) {
      error = 2;
      break;
    }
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
      StatementBuffer(position + 1 + static_cast<int>(i)) = condition[i];
    // The condition is compiled from its own copy, so that nothing the component decoder does to
    // its text can reach the statement after THEN.
    gCondition = condition;
    DECOMP(scope, gCondition, 1, static_cast<int>(condition.size()));
    if (RUNCOM.KSTAT <= 0) return;
    position = close + 4;
    const int label = AppendJumpLabel(scope, error);
    if (label == 0) break;
    IfConstructs.ifLabel(IfConstructs.depth) = label;
    IfConstructs.elseLabel(IfConstructs.depth) = 0;
    consumed = true;
  }
  if (error != 0) {
    ERRMSG(error, kCondiMessages[error], " ");
    return;
  }
  if (consumed) KeepRest(position, last);
}

bool ELSEND(int& last, NetworkScope& scope) {
  const std::string_view text = StatementBuffer.View();
  const bool isElse = last >= 4 && text.substr(0, 4) == "ELSE";
  const bool isEndif = !isElse && last >= 5 && text.substr(0, 5) == "ENDIF";
  if (!isElse && !isEndif) return false;
  TraceScope trace("ELSEND");
  const int level = IfConstructs.depth;
  int error = 0;
  if (isElse) {
    // A second ELSE of one construct would leave the first one's jump record unpatched.
    if (level == 0 || IfConstructs.ifLabel(level) == 0 || IfConstructs.elseLabel(level) != 0) {
      error = 1;
    } else {
      int failure = 0;
      const int label = AppendJumpLabel(scope, failure);
      if (label == 0) {
        error = failure + 1;
      } else {
        IfConstructs.elseLabel(level) = label;
        JumpRecord(KK, JumpRecordOf(IfConstructs.ifLabel(level))).SetJump(label - IfConstructs.ifLabel(level));
      }
    }
  } else if (level == 0) {
    error = 2;
  } else if (IfConstructs.elseLabel(level) == 0) {
    error = 3;
  } else {
    const int lastIndex = RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1;
    const int elseLabel = IfConstructs.elseLabel(level);
    JumpRecord(KK, JumpRecordOf(elseLabel)).SetJump(lastIndex - elseLabel);
    IfConstructs.ifLabel(level) = 0;
    IfConstructs.elseLabel(level) = 0;
    --IfConstructs.depth;
  }
  if (error != 0) {
    ERRMSG(error, kElsendMessages[error], " ");
    return true;
  }
  KeepRest(isElse ? 4 : 5, last);
  return true;
}

}  // namespace tirmex
