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

// NETWRK's errors by local index (4 and 10 unused).
constexpr int kNetworkMessages[25] = {0,   3,   4,   112, 0,  113, 251, 332, 333, 174, 0,   3,  110,
                                      223, 223, 326, 26,  26, 223, 341, 14,  329, 224, 328, 225};

bool Contains(int length, std::string_view pattern) { return STMPOS(pattern, 1, length, StatementBuffer.View()) > 0; }

void SetContextObject(std::string_view text) {
  for (int c = 8; c <= 80; ++c) {
    std::size_t i = static_cast<std::size_t>(c - 8);
    CONTXT(c) = i < text.size() ? text[i] : ' ';
  }
}

// The statement buffer holds `text` alone.
void PutStatement(std::string_view text, int& length) {
  for (int p = 1; p <= std::max(length, static_cast<int>(text.size())); ++p)
    StatementBuffer(p) = p <= static_cast<int>(text.size()) ? text[static_cast<std::size_t>(p - 1)] : ' ';
  length = static_cast<int>(text.size());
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
  const bool network = CONTXT.View().substr(4, 3) == "NET";
  bool headStatements = firstArgument >= 0;

  int error = 0;
  int result = 1;
  bool inBuffer = length != 0;
  while (error == 0) {
    if (!inBuffer) {
      result = NEXTA1(length, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return;
    }
    inBuffer = false;
    int status = 0;
    QUOSCN(length, status);
    if (status == 1) {
      error = 6;
      break;
    }
    if (status == 2) {
      error = 9;
      break;
    }
    if (std::abs(result) == 1 && status == 3) result = -1;
    if (std::abs(result) == 1) {
      if (result < 0) {
        char limit[40];
        std::snprintf(limit, sizeof limit, "Max.length: %5d chars", kStatementChars);
        SetContextObject(limit);
        error = headStatements ? 11 : 1;
        break;
      }
      if (headStatements) {
        if (ModelHeadStatement(length, firstArgument, lastArgument, longNameFlag)) {
          if (RUNCOM.KSTAT <= 0) return;
          length = 0;
          continue;
        }
        if (RUNCOM.KSTAT <= 0) return;
        headStatements = false;
      }
      INTARG(length);
      if (RUNCOM.KSTAT <= 0) return;
      // Names that the statement added to the register-name range lie below the local names.
      scope.LOCEND = std::max(scope.LOCEND, RUNCOM.rangeTop(5));
      int position = 0;
      ThresholdsCompiled = false;
      CONDI(position, length, scope);
      if (RUNCOM.KSTAT <= 0) return;
      bool consumed = position != 0;
      bool loopOffered = false;
      bool endCheck = false;
      for (;;) {
        // An ENDDO inside an IF construct goes to the loop collector too, which refuses it.
        if (IfConstructs.depth == 0 || StatementBuffer.View().substr(0, 5) == "ENDDO") {
          int loopPosition = 0;
          bool loop = FORDO(loopPosition, length, scope);
          if (RUNCOM.KSTAT <= 0) return;
          if (loop) break;
        }
        if (Contains(length, "[")) {
          DecodeBracketStatement(length, scope);
          if (RUNCOM.KSTAT <= 0) return;
          break;
        }
        while (IfConstructs.depth > 0 && !consumed && length > 0 && ELSEND(length, scope)) {
          if (RUNCOM.KSTAT <= 0) return;
          if (length == 0) break;
          position = 0;
          CONDI(position, length, scope);
          if (RUNCOM.KSTAT <= 0) return;
          consumed = position != 0;
        }
        if (RUNCOM.KSTAT <= 0) return;
        if (length == 0) break;
        // A loop header behind IF prefixes goes back to the loop collector once; the component
        // decoder then refuses a loop inside an IF construct.
        if (Contains(length, ")DO") && !loopOffered) {
          loopOffered = true;
          continue;
        }
        DEKOD(scope, length);
        if (RUNCOM.KSTAT <= 0) return;
        endCheck = scope.RCODE == 0;
        break;
      }
      if (!endCheck) {
        length = 0;
        continue;
      }
    }

    // End of the subsection. A model whose subsection ends before its first body statement (no END
    // either) is an empty subsection.
    const int next = GTNEXT(length, result);
    if (headStatements && next != 1 && next != 5) {
      error = 12;
      break;
    }
    switch (next) {
      case 1:
        if (network) {
          PutStatement("G_P_1_(0,0)=0", length);
          DEKOD(scope, length);
          if (RUNCOM.KSTAT <= 0) return;
          PutStatement("G_P_2_(0,0)=0", length);
          DEKOD(scope, length);
          if (RUNCOM.KSTAT <= 0) return;
        }
        KK(2) = scope.KPOS - 1;
        if (IfConstructs.depth > 0) {
          error = 8;
          break;
        }
        length = 0;
        return;
      case 2:
        error = 3;
        break;
      case 3:
        error = length == 5 && StatementBuffer.View().substr(0, 5) == "ENDIF" ? 7 : 2;
        break;
      case 4:
        error = 5;
        break;
      default:
        return;
    }
  }
  ERRMSG(error, kNetworkMessages[error], ContextObject());
}

void NetworkSubsection(DecoderCall&) {
  int length = 0;
  NETWRK(0, RUNCOM.rangeTop(4) + 1, length, -1, 0, 0);
}

bool SAME(int length, int firstNameSlot) {
  const std::string_view text = StatementBuffer.View();
  if (length < 11 || text.substr(0, 11) != "ALIAS_NODE(") return false;
  TraceScope trace("SAME");
  constexpr int kMessages[7] = {0, 188, 27, 189, 191, 192, 190};
  int error = 0;
  int depth = 1, comma = 0;
  for (int p = 12; p <= length && error == 0; ++p) {
    char c = TextAt(text, p);
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 1) {
      if (comma != 0) error = 1;
      comma = p;
    }
  }
  if (error == 0 && depth != 0) error = 2;
  if (error == 0 && (TextAt(text, length) != ')' || comma == 0)) error = 3;
  int entry = 0;
  if (error == 0) {
    for (int i = 1; i <= kAliasNodeEntries && entry == 0; ++i)
      if (AliasNodes.first(i).IsEmptyText()) entry = i;
    if (entry == 0) error = 6;
  }
  std::string first, second;
  if (error == 0) {
    first = std::string(text.substr(11, static_cast<std::size_t>(comma - 12)));
    second = std::string(text.substr(static_cast<std::size_t>(comma), static_cast<std::size_t>(length - comma - 1)));
    if (first.size() > static_cast<std::size_t>(kSlotNameMax) || second.size() > static_cast<std::size_t>(kSlotNameMax))
      error = 4;
  }
  if (error == 0) {
    AliasNodes.first(entry) = first;
    AliasNodes.second(entry) = second;
    AliasNodes.mark(entry) = 0;
    if (entry < kAliasNodeEntries) AliasNodes.first(entry + 1).SetEmpty();
    int top = RUNCOM.rangeTop(4);
    int slots[2] = {0, 0};
    bool nodes[2] = {false, false};
    const std::string* names[2] = {&first, &second};
    for (int k = 0; k < 2; ++k)
      if (SYMSRC(*names[k], firstNameSlot, top, slots[k], kForward, kSearch) == 1)
        nodes[k] = std::abs(II(slots[k])) == 1;
    if (nodes[0] && nodes[1]) {
      error = 5;
    } else if (nodes[0] || nodes[1]) {
      int defined = nodes[0] ? 0 : 1;
      AliasNodes.mark(entry) = defined + 1;
      for (int a = 1; a <= kAliasEntries; ++a)
        if (Aliases.slots(a) == 0) {
          Aliases.names(a) = *names[1 - defined];
          Aliases.slots(a) = slots[defined];
          break;
        }
    }
  }
  if (error != 0) ERRMSG(error, kMessages[error], " ");
  return true;
}

}  // namespace tirmex
