// The network statement decoder: recognises the shape of a network or model-body statement and
// hands it, rewritten into ordinary component form where needed, to the component decoder.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// DEKOD's errors by local index.
constexpr int kDekodMessages[16] = {0, 338, 206, 28, 339, 340, 341, 27, 309, 78, 306, 417, 417, 454, 250, 78};

// The delimiter set handed to the inline-table rewrite: "(" ")", the bytes 6 to 14 that stand for
// the dotted operators, and "+-*/,=:".
constexpr char kDelimiterBytes[18] = {'(', ')', 6, 7, 8, 9, 10, 11, 12, 13, 14, '+', '-', '*', '/', ',', '=', ':'};

enum class StatementShape { Ordinary, ProcedureReference, ModelReference };

StatementText gWork;  // generated statements of a rewrite

int FirstOf(std::string_view text, int length, std::string_view characters) {
  for (int p = 1; p <= length; ++p)
    if (characters.find(TextAt(text, p)) != std::string_view::npos) return p;
  return 0;
}

}  // namespace

int UNPACK(int modelSlot, int k) {
  const int r = ModelHeadPosition(modelSlot);
  if (r == 0) return -1;
  const int parameters = -(KK(r) + RUNCOM.CodeBoundary);
  if (k < 1 || k > parameters) return -1;
  if (IsMatrixStamp(modelSlot)) return 0;
  return (KK(r + 6 + (k - 1) / 7) >> (2 * ((k - 1) % 7))) & 3;
}

void DEKOD(NetworkScope& scope, int& length) {
  TraceScope trace("DEKOD");
  int error = 0;
  scope.RCODE = -1;
  ShowContextObject("");
  if (SAME(length, scope.SYSFST)) {
    scope.RCODE = 19;
    return;
  }
  if (RUNCOM.KSTAT <= 0) return;
  gWork.Blank();

  const std::string_view text = StatementBuffer.View();
  int balance = 0;
  for (int p = 1; p <= length; ++p) {
    char c = TextAt(text, p);
    if (c == '(') ++balance;
    if (c == ')') --balance;
  }
  if (balance != 0) error = 15;

  bool procedureCandidate = false, xStatement = false;
  if (error == 0) {
    const int assignment = FirstOf(text, length, "=:");
    procedureCandidate = length >= 4 && assignment == 0;
    int saved = 0;
    char savedCharacter = ' ';
    if (!procedureCandidate) {
      const std::string_view head = text.substr(0, 2);
      xStatement = head[0] == 'X' || head[0] == 'x' || head == "BL" || head == "bl";
      // The model name after "=" or ":" must not be taken for a node or branch quantity.
      if (xStatement && assignment > 0 && assignment < length) {
        saved = assignment + 1;
        savedCharacter = StatementBuffer(saved);
        StatementBuffer(saved) = '\1';
      }
    }
    bool fits = PRESCN(StatementBuffer, length, "VITQ");
    if (saved > 0) {
      int at = FirstOf(StatementBuffer.View(), length, std::string_view("\1", 1));
      if (at > 0) StatementBuffer(at) = savedCharacter;
    }
    if (!fits) return;

    int newLength = 0;
    if (NETMAT(length, newLength, scope)) {
      if (RUNCOM.KSTAT > 0) length = newLength;
      return;
    }
    if (RUNCOM.KSTAT <= 0) return;
    const int model = CONTXT.View().substr(4, 3) == "NET" ? 0 : RUNCOM.rangeTop(2) + 1;
    MATOPS(length, model);
    if (RUNCOM.KSTAT <= 0) return;
    if (TABREF(length) == 0) error = 14;
  }
  if (error == 0) {
    int newLength = length;
    TABEXP(length, newLength, std::string_view(kDelimiterBytes, sizeof kDelimiterBytes));
    if (RUNCOM.KSTAT <= 0) return;
    length = newLength;

    StatementShape shape = StatementShape::Ordinary;
    int function = 0, count = 0;
    int positions[NWWFAR + 2] = {};
    if (procedureCandidate) {
      int code = 0;
      PROARG(length, function, positions, count, code);
      if (code == 0) shape = StatementShape::ProcedureReference;
      if (code == 7) error = 9;
      if (code == 8) error = 10;
    }
    if (error == 0 && shape == StatementShape::Ordinary) {
      bool prefixed = false;
      if (!xStatement) {
        int modelSlot = UserPrefixModel(StatementBuffer.View().substr(0, 8));
        if (modelSlot > 0) {
          TOKEDT(modelSlot, length);
          if (RUNCOM.KSTAT <= 0) return;
          prefixed = true;
        }
      }
      if (xStatement || prefixed) {
        const std::string_view now = StatementBuffer.View();
        int open = 0;
        for (int p = 1; p <= std::min(32, length) && open == 0; ++p)
          if (TextAt(now, p) == '(') open = p;
        if (open == 2 || (open > 2 && FirstOf(now, open - 1, "=:") == 0)) shape = StatementShape::ModelReference;
      }
    }
    if (error == 0) {
      // One place per statement shape: the rewrites of the short forms plug in here.
      switch (shape) {
        case StatementShape::ProcedureReference:
          ExpandProcedureReference(scope, length, function, std::span<const int>(positions, NWWFAR + 2), count);
          return;
        case StatementShape::ModelReference:
          RewriteModelReference(scope, length);
          if (RUNCOM.KSTAT <= 0) return;
          break;
        case StatementShape::Ordinary:
          break;
      }
      if (!ThresholdsCompiled) THRARG(scope, StatementBuffer, 1, length);
      ThresholdsCompiled = false;
      if (RUNCOM.KSTAT <= 0) return;
      LAPDAT(scope, 1, length);
      if (RUNCOM.KSTAT <= 0) return;
      DECOMP(scope, StatementBuffer, 1, length);
      return;
    }
  }
  ERRMSG(error, kDekodMessages[error], ContextObject());
}

}  // namespace tirmex
