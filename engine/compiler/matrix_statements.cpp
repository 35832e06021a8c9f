// Matrix statements: a matrix defined in the network or a model becomes one ordinary statement
// per element; references name.(i,j) to single elements become the element's internal name.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {
namespace {

constexpr int kOpen = 1, kClose = 2, kPlus = 3, kMinus = 4, kComma = 7, kEnd = 10;

// The matrix of the network or model defined last, while element updates may still follow it.
int gOpenMatrix = 0;

bool IsInteger(std::string_view text, int& value) {
  double real = 0;
  float shortReal = 0;
  return NUMVAL(text, static_cast<int>(text.size()), real, shortReal, value) == kIntegerNumber;
}

bool IsNumber(std::string_view text) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  return NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber;
}

// The matrix that a reference names ("%" and the name for an internal matrix): the first one
// whose context is ctx, or, when globalToo, a matrix of $CON.
int MatrixNamed(std::string_view name, int ctx, bool globalToo) {
  const MatrixTableRecord& T = MatrixTable;
  for (int k = 1; k <= T.NMAT; ++k) {
    std::string_view stored = T.MATNAM(k).Trimmed();
    const bool same =
        name == stored || (name.size() == stored.size() + 1 && name[0] == '%' && name.substr(1) == stored);
    if (same && (T.MATCTX(k) == ctx || (globalToo && T.MATCTX(k) == -1))) return k;
  }
  return 0;
}

// The value text of an element: a number in the form E16.9 without blanks.
std::string ValueText(double value) {
  std::string text = platform::EditE(value, 16, 9);
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Replaces the element references name.(i,j) of text(from..last): on the right side of the first
// "=" only (the network's rewriting), or in the whole text (the component decoder and $CON, which
// name elements by where they live). 1 when some were replaced, 0 when none or after an error
// (error: the local index of the shared list).
enum class ReferenceScope { RightSide, WholeText };
int ReplaceElementReferences(StatementText& text, int from, int last, int& newLast, int ctx, ReferenceScope scope,
                             int& error) {
  const MatrixTableRecord& T = MatrixTable;
  const bool whole = scope == ReferenceScope::WholeText;
  const std::string_view view = text.View();
  int start = from;
  if (!whole) {
    const int equals = STMPOS("=", from, last, view);
    if (equals == 0) return 0;
    start = equals + 1;
  }
  if (STMPOS(".(", start, last, view) == 0) return 0;
  std::string out(view.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(start - from)));
  bool replaced = false;
  int p = start;
  MatrixItem item;
  while (p <= last) {
    NextMatrixItem(view, last, p, item);
    const std::string_view t = item.View();
    bool candidate = item.delimiter == kOpen && !item.tooLong && item.length >= 2 && t.back() == '.';
    const std::string_view name = candidate ? t.substr(0, t.size() - 1) : std::string_view();
    if (candidate) candidate = name.find('.') == std::string_view::npos && (whole ? name.size() <= 8 : t.size() <= 32);
    const int k = candidate ? MatrixNamed(name, ctx, whole) : 0;
    if (k == 0) {
      if (candidate && whole) {
        ShowContextObject(name);
        error = 5;
        return 0;
      }
      out += t;
      if (item.delimiter < kEnd) out += kMatrixDelimiters[static_cast<std::size_t>(item.delimiter - 1)];
      continue;
    }
    ShowContextObject(name);
    int index[2] = {0, 0};
    int count = 0;
    MatrixItem part;
    do {
      NextMatrixItem(view, last, p, part);
      if (part.delimiter != kComma && part.delimiter != kClose) return (error = 1, 0);
      if (++count > 2) return (error = 2, 0);
      if (!IsInteger(part.View(), index[count - 1])) return (error = 3, 0);
    } while (part.delimiter == kComma);
    if (count < 2) return (error = 4, 0);
    const int row = index[0], column = index[1];
    if (column < 1 || column > T.MATCOL(k)) return (error = 7, 0);
    if (row < 1 || row > T.MATROW(k)) return (error = 6, 0);
    const int offset = (row - 1) * T.MATCOL(k) + column - 1;
    const int e = FirstElementNumber(k) + offset;
    const bool percent = name[0] == '%';
    std::string replacement;
    if (!whole) {
      replacement = MatrixElementName(e, percent);
    } else {
      const int adr = T.MATADR(k);
      if (IsBelowRegisters(adr)) {
        // An internal matrix of the network: its elements are named through the component that
        // identifies it in the component list.
        bool identified = false;
        const ComponentList list;
        if (list.Exists()) {
          const int n = list.Count();
          for (int i = 1; i <= n && !identified && KK.InRange(list.Position() + i); ++i) {
            const ComponentRecord record = list.Record(i);
            identified = KK.InRange(record.Position() + ComponentRecord::kConnectionAt - 1) &&
                         record.TypeWord() >= 0 && record.Kind() == kTypeVariable && record.Connection(1) == adr;
          }
        }
        const std::string variable = identified ? SlotText(RUNCOM.range4Start + adr + offset - 1) : std::string();
        if (!variable.empty()) replacement = "%" + variable;
      } else if (IsRegisterCode(adr)) {
        replacement = SlotText(RUNCOM.rangeStart(5) + RegisterOfCode(adr) + offset - 1);
      } else {
        replacement = MatrixElementName(e, false);
      }
      // A reference is never left half written: without a name for the element it is refused.
      if (replacement.empty()) return (error = 5, 0);
    }
    out += replacement;
    replaced = true;
  }
  if (!replaced) return 0;
  if (from - 1 + static_cast<int>(out.size()) > kStatementChars) {
    ShowContextObject("");
    return (error = 8, 0);
  }
  const int length = static_cast<int>(out.size());
  for (int q = from; q <= std::max(last, from + length - 1); ++q)
    text(q) = q - from < length ? out[static_cast<std::size_t>(q - from)] : ' ';
  newLast = from + length - 1;
  return 1;
}

// Local error indexes of MATOPS and MATELE; 8 is a rewritten statement that would not fit.
constexpr int kReferenceMessages[9] = {0, 488, 489, 490, 491, 492, 497, 498, 3};

}  // namespace

void ResetMatrixStatementRecords() { gOpenMatrix = 0; }

bool NETMAT(int length, int& newLength, NetworkScope& scope) {
  newLength = 0;
  const int ctx = CONTXT.View().substr(4, 3) == "NET" ? 0 : RUNCOM.rangeTop(2) + 1;
  static MatrixValues values;
  int pos = 0, nel = 0, internal = 0, rhs = 0;
  if (MATDEF(values, ctx, pos, length, nel, internal, rhs) == 0) return false;
  TraceScope trace("NETMAT");
  // Local error indexes; 4 is a matrix without elements, 5 a full system-variable range, 6 a value
  // that cannot be written as a number of the description, 7 an internal matrix whose element
  // numbers pass the five digits of its names.
  constexpr int kMessages[8] = {0, 263, 481, 199, 495, 216, 199, 278};
  constexpr int kInternalNames = 99999;
  MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  const std::string matrixName = (internal ? "%" : "") + T.MATNAM(k).Str();
  ShowContextObject(matrixName);
  if (RUNCOM.rangeTop(5) + nel >= RUNCOM.rangeStart(6)) {
    ERRMSG(1, kMessages[1], ContextObject());
    return false;
  }
  const int recordStart = scope.KPOS;
  const bool expression = T.MATRHS(k) == 1;
  const bool list = rhs == 1 && !expression;
  int error = 0;
  static StatementText work;  // blank beyond workLength
  static int workLength = 0;

  // Decodes the statement of element i (1 to nel, NMATEL already counts it) with its value text.
  auto element = [&](int i, std::string_view value) -> bool {
    const int e = T.NMATEL;
    const std::string name = MatrixElementName(e, internal != 0);
    if (i == 1) {
      T.MATFST(k) = internal ? name.substr(1) : name;
      if (expression) return true;
    }
    const std::string statement = name + "=" + std::string(value);
    const int n = static_cast<int>(std::min<std::size_t>(statement.size(), kStatementChars));
    for (int c = 1; c <= std::max(n, workLength); ++c)
      work(c) = c <= n ? statement[static_cast<std::size_t>(c - 1)] : ' ';
    // The component decoder may rewrite the statement in place, never by more than a card.
    workLength = std::min(n + kCardWidth, kStatementChars);
    DECOMP(scope, work, 1, n);
    if (RUNCOM.KSTAT <= 0) return false;
    // The component code that follows the element's record, its last word written.
    if (i == 1) T.MATEXP(k) = KK(scope.KPOS - 1);
    return true;
  };

  auto decode = [&]() -> bool {
    if (nel == 0) return (error = 4, false);
    if (internal && T.NMATEL + nel > kInternalNames) return (error = 7, false);
    if (internal) {
      T.MATADR(k) = RUNCOM.rangeTop(4) + 1 - scope.SYSFST + 1;
      // The elements' system variables come first, so that they stay consecutive whatever new
      // names the element values bring.
      for (int i = 1; i <= nel; ++i) {
        if (RUNCOM.rangeTop(4) > RUNCOM.rangeStart(5) - 2) return (error = 5, false);
        const int slot = ++RUNCOM.rangeTop(4);
        std::string name = MatrixElementName(T.NMATEL + i, true).substr(1);
        PutStringSlot(slot, name.data());
        II(slot) = 3;
      }
    }
    if (expression) {
      if (internal) T.MATFST(k) = MatrixElementName(T.NMATEL + 1, true).substr(1);
      T.NMATEL += nel;
      const int coded = MATCOD(length, pos, scope.SYSFST, newLength, internal);
      T.NMATEL -= nel;
      if (coded == 0) return false;
      DECOMP(scope, StatementBuffer, 1, newLength);
      if (RUNCOM.KSTAT <= 0) return false;
      T.MATEXP(k) = KK(scope.KPOS - 1);
    }
    if (!list) {
      for (int i = 1; i <= nel; ++i) {
        ++T.NMATEL;
        const std::string value = ValueText(values(i));
        if (!(i == 1 && expression) && !IsNumber(value)) {
          ShowContextObject(value);
          return (error = 6, false);
        }
        if (!element(i, value)) return false;
      }
    } else {
      int p = pos + 1;
      int count = 0;
      MatrixItem item;
      do {
        std::string sign;
        NextMatrixItem(StatementBuffer.View(), length, p, item);
        if (item.length == 0 && (item.delimiter == kPlus || item.delimiter == kMinus)) {
          sign = item.delimiter == kPlus ? "+" : "-";
          NextMatrixItem(StatementBuffer.View(), length, p, item);
        }
        ShowContextObject(item.View());
        if (item.length == 0 || item.tooLong || (item.delimiter != kClose && item.delimiter != kComma))
          return (error = 3, false);
        if (++count > nel) {
          ShowContextObject(matrixName);
          return (error = 2, false);
        }
        ++T.NMATEL;
        if (!element(count, sign + std::string(item.View()))) return false;
      } while (item.delimiter == kComma);
      if (count != nel) {
        ShowContextObject(matrixName);
        return (error = 2, false);
      }
    }
    // A plain matrix is found by the component code of its first element's value statement.
    if (!internal) T.MATADR(k) = BranchRecord(KK, recordStart, BranchRecord::NodesOf(kTypeAssignment)).Node(1);
    return true;
  };
  decode();
  T.MATOK(k) = 1;
  gOpenMatrix = k;
  if (error != 0) ERRMSG(error, kMessages[error], ContextObject());
  return true;
}

void MATOPS(int& length, int ctx) {
  if (MatrixTable.NMAT <= 0) return;
  TraceScope trace("MATOPS");
  int error = 0, newLast = length;
  if (ReplaceElementReferences(StatementBuffer, 1, length, newLast, ctx, ReferenceScope::RightSide, error) == 1)
    length = newLast;
  if (error != 0) ERRMSG(error, kReferenceMessages[error], ContextObject());
}

int MATELE(StatementText& text, int from, int last, int& newLast, int ctx) {
  if (MatrixTable.NMAT <= 0) return 0;
  TraceScope trace("MATELE");
  int error = 0;
  newLast = last;
  const int replaced = ReplaceElementReferences(text, from, last, newLast, ctx, ReferenceScope::WholeText, error);
  if (error != 0) ERRMSG(error, kReferenceMessages[error], ContextObject());
  return error == 0 ? replaced : 0;
}

int PARMAT(int last, int& newLength, int& adr) {
  newLength = 0;
  adr = 0;
  ShowContextObject("");
  static MatrixValues values;
  int pos = 0, nel = 0, internal = 0, rhs = 0;
  if (MATDEF(values, -1, pos, last, nel, internal, rhs) == 0 || RUNCOM.KSTAT <= 0) return 0;
  TraceScope trace("PARMAT");
  constexpr int kMessages[8] = {0, 496, 495, 263, 313, 207, 481, 480};
  // The predefined parameter DOWN (value -1) and the built-in "#Z" of the parameter records.
  constexpr int kDownRegister = 21, kIdentityFunction = 19;
  MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  const std::string matrixName = (internal ? "%" : "") + T.MATNAM(k).Str();
  ShowContextObject(matrixName);
  int error = 0;
  auto define = [&]() -> int {
    if (internal) return (error = 1, 1);
    if (nel == 0) return (error = 2, 1);
    if (RUNCOM.rangeTop(5) + nel >= RUNCOM.rangeStart(6)) return (error = 3, 1);
    const int firstRegister = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 2;
    T.MATADR(k) = RegisterCode(firstRegister);
    T.MATEXP(k) = T.MATADR(k);
    adr = T.MATADR(k);
    for (int i = 1; i <= nel; ++i) {
      std::string name = MatrixElementName(++T.NMATEL, false);
      const int slot = ++RUNCOM.rangeTop(5);
      PutStringSlot(slot, name.data());
      II(slot) = 0;
      VV(slot - RUNCOM.rangeStart(5) + 1) = values(i);
      if (i == 1) T.MATFST(k) = name;
    }
    if (rhs == 0) return 1;
    if (T.MATRHS(k) == 1) return MATCOD(last, pos, 0, newLength, 0);
    int p = pos + 1;
    int count = 0;
    MatrixItem item;
    do {
      double sign = 1;
      NextMatrixItem(StatementBuffer.View(), last, p, item);
      if (item.length == 0 && (item.delimiter == kPlus || item.delimiter == kMinus)) {
        sign = item.delimiter == kMinus ? -1 : 1;
        NextMatrixItem(StatementBuffer.View(), last, p, item);
      }
      ShowContextObject(item.View());
      if (item.length == 0 || item.tooLong || (item.delimiter != kClose && item.delimiter != kComma))
        return (error = 7, 1);
      if (++count > nel) break;
      const int reg = firstRegister + count - 1;
      const int slot = RUNCOM.rangeStart(5) + reg - 1;
      double real = 0;
      float shortReal = 0;
      int integer = 0;
      if (NUMVAL(item.View(), item.length, real, shortReal, integer) != kNotANumber) {
        VV(reg) = sign * real;
        continue;
      }
      // A parameter defined before: the element follows it whenever parameters are computed again.
      int found = 0;
      int high = slot;
      if (item.length > kSlotNameMax || SYMSRC(item.View(), RUNCOM.rangeStart(5), high, found, kBackward, kSearch) != 1)
        return (error = 4, 1);
      const int parameter = found - RUNCOM.rangeStart(5) + 1;
      VV(reg) = sign * VV(parameter);
      // The words of a ParameterStatement: the element, scaled by DOWN when negated, is the
      // identity of the parameter.
      const int record[ParameterStatement::kHeadWords + 1] = {
          0, 0, slot, RegisterCode(reg), sign < 0 ? RegisterCode(kDownRegister) : 0, kIdentityFunction, 1,
          RegisterCode(parameter)};
      if (!AppendParameterStatement(record)) return (error = 5, 1);
    } while (item.delimiter == kComma);
    if (count != nel) {
      ShowContextObject(matrixName);
      return (error = 6, 1);
    }
    return 1;
  };
  const int result = define();
  if (error != 0) ERRMSG(error, kMessages[error], ContextObject());
  return result;
}

int MatrixElementReferences(StatementText& text, int from, int& to, int ctx) {
  const MatrixTableRecord& T = MatrixTable;
  if (T.NMAT <= 0) return 0;
  const std::string_view view = text.View();
  const int last = std::abs(to);
  const int window = std::min(last, from + 79);
  int update = 0;
  const int at = STMPOS(".(", from, window, view);
  if (at > 0 && at - from + 1 >= 7) {
    auto ends = [&](std::string_view op) {
      const int begin = at - static_cast<int>(op.size()) + 1;
      return begin >= from && view.substr(static_cast<std::size_t>(begin - 1), op.size()) == op;
    };
    const bool logical = ends(".AND.") || ends(".NOT.") || ends(".OR.");
    if (!logical && STMPOS("=", at + 2, window, view) > 0) {
      const std::string_view name =
          view.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from));
      update = MatrixNamed(name, ctx, true);
      if (update == 0) {
        ShowContextObject(name);
        ERRMSG(38, 274, ContextObject());
        return 0;
      }
      if (update != gOpenMatrix) {
        ShowContextObject(name);
        ERRMSG(40, 276, ContextObject());
        return 0;
      }
    }
  }
  if (update == 0 && gOpenMatrix > 0 && T.MATCTX(gOpenMatrix) == ctx) gOpenMatrix = 0;
  int newLast = last;
  if (MATELE(text, from, last, newLast, ctx) == 1) to = to < 0 ? -newLast : newLast;
  return RUNCOM.KSTAT > 0 ? update : 0;
}

}  // namespace tirmex
