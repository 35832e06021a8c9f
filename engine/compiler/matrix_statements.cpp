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
// name elements by where they live).
enum class ReferenceScope { RightSide, WholeText };
class ElementReferences {
 public:
  ElementReferences(StatementText& text, int from, int last, int ctx, ReferenceScope scope)
      : text_(text), from_(from), last_(last), ctx_(ctx), whole_(scope == ReferenceScope::WholeText) {}
  // 1 when some were replaced (newLast the new last position), 0 when none or after an error.
  int Run(int& newLast);

 private:
  // The errors of MATOPS and MATELE by local index; kMessages gives their message numbers.
  enum Error {
    kFormat = 1,      // 488: an index not followed by "," or ")"
    kTooManyIndexes,  // 489
    kNotInteger,      // 490
    kTooFewIndexes,   // 491
    kNoMatrix,        // 492: no matrix of the name, or no name for its element
    kRowOutside,      // 497
    kColumnOutside,   // 498
    kTooLong          // 3: the rewritten statement would not fit
  };
  static constexpr int kMessages[kTooLong + 1] = {0, 488, 489, 490, 491, 492, 497, 498, 3};

  int Fail(Error error) {
    error_ = error;
    return 0;
  }
  int Replace(int& newLast);
  int Indexes(int k, int& p, int& offset);
  std::string Replacement(int k, int offset, bool percent) const;

  StatementText& text_;
  int from_;
  int last_;
  int ctx_;
  bool whole_;
  int error_ = 0;
};

// The indexes (row,column) after a reference to matrix k: 1 with the element's offset in the
// matrix, 0 after an error.
int ElementReferences::Indexes(int k, int& p, int& offset) {
  const MatrixTableRecord& T = MatrixTable;
  int index[2] = {0, 0};
  int count = 0;
  MatrixItem part;
  do {
    NextMatrixItem(text_.View(), last_, p, part);
    if (part.delimiter != kComma && part.delimiter != kClose) return Fail(kFormat);
    if (++count > 2) return Fail(kTooManyIndexes);
    if (!IsInteger(part.View(), index[count - 1])) return Fail(kNotInteger);
  } while (part.delimiter == kComma);
  if (count < 2) return Fail(kTooFewIndexes);
  const int row = index[0], column = index[1];
  if (column < 1 || column > T.MATCOL(k)) return Fail(kColumnOutside);
  if (row < 1 || row > T.MATROW(k)) return Fail(kRowOutside);
  offset = (row - 1) * T.MATCOL(k) + column - 1;
  return 1;
}

// The name that stands for the element at offset of matrix k; empty when it has none.
std::string ElementReferences::Replacement(int k, int offset, bool percent) const {
  const MatrixTableRecord& T = MatrixTable;
  const int e = FirstElementNumber(k) + offset;
  if (!whole_) return MatrixElementName(e, percent);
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
        identified = KK.InRange(record.Position() + ComponentRecord::kConnectionAt - 1) && record.TypeWord() >= 0 &&
                     record.Kind() == kTypeVariable && record.Connection(1) == adr;
      }
    }
    const std::string variable = identified ? SlotText(RUNCOM.range4Start + adr + offset - 1) : std::string();
    return variable.empty() ? std::string() : "%" + variable;
  }
  if (IsRegisterCode(adr)) return SlotText(RUNCOM.rangeStart(5) + RegisterOfCode(adr) + offset - 1);
  return MatrixElementName(e, false);
}

int ElementReferences::Replace(int& newLast) {
  const std::string_view view = text_.View();
  int start = from_;
  if (!whole_) {
    const int equals = STMPOS("=", from_, last_, view);
    if (equals == 0) return 0;
    start = equals + 1;
  }
  if (STMPOS(".(", start, last_, view) == 0) return 0;
  std::string out(view.substr(static_cast<std::size_t>(from_ - 1), static_cast<std::size_t>(start - from_)));
  bool replaced = false;
  int p = start;
  MatrixItem item;
  while (p <= last_) {
    NextMatrixItem(view, last_, p, item);
    const std::string_view t = item.View();
    bool candidate = item.delimiter == kOpen && !item.tooLong && item.length >= 2 && t.back() == '.';
    const std::string_view name = candidate ? t.substr(0, t.size() - 1) : std::string_view();
    if (candidate) candidate = name.find('.') == std::string_view::npos && (whole_ ? name.size() <= 8 : t.size() <= 32);
    const int k = candidate ? MatrixNamed(name, ctx_, whole_) : 0;
    if (k == 0) {
      if (candidate && whole_) {
        ShowContextObject(name);
        return Fail(kNoMatrix);
      }
      out += t;
      if (item.delimiter < kEnd) out += kMatrixDelimiters[static_cast<std::size_t>(item.delimiter - 1)];
      continue;
    }
    ShowContextObject(name);
    int offset = 0;
    if (Indexes(k, p, offset) == 0) return 0;
    const std::string replacement = Replacement(k, offset, name[0] == '%');
    // A reference is never left half written: without a name for the element it is refused.
    if (replacement.empty()) return Fail(kNoMatrix);
    out += replacement;
    replaced = true;
  }
  if (!replaced) return 0;
  if (from_ - 1 + static_cast<int>(out.size()) > kStatementChars) {
    ShowContextObject("");
    return Fail(kTooLong);
  }
  const int length = static_cast<int>(out.size());
  for (int q = from_; q <= std::max(last_, from_ + length - 1); ++q)
    text_(q) = q - from_ < length ? out[static_cast<std::size_t>(q - from_)] : ' ';
  newLast = from_ + length - 1;
  return 1;
}

int ElementReferences::Run(int& newLast) {
  const int replaced = Replace(newLast);
  if (error_ == 0) return replaced;
  ERRMSG(error_, kMessages[error_], ContextObject());
  return 0;
}

// A matrix definition of the network or of a model: its elements become value statements of the
// component decoder, named by their element numbers, or system variables for an internal matrix.
class NetworkMatrix {
 public:
  NetworkMatrix(NetworkScope& scope, const MatrixValues& values, int length, int pos, int nel, bool internal, int rhs)
      : scope_(scope),
        values_(values),
        length_(length),
        pos_(pos),
        nel_(nel),
        internal_(internal),
        k_(MatrixTable.NMAT),
        matrixName_((internal ? "%" : "") + MatrixTable.MATNAM(k_).Str()),
        recordStart_(scope.KPOS),
        expression_(MatrixTable.MATRHS(k_) == 1),
        list_(rhs == 1 && !expression_) {}
  bool Run(int& newLength);

 private:
  // NETMAT's errors by local index; kMessages gives their message numbers.
  enum Error {
    kRegisterFull = 1,     // 263
    kCountDiffers,         // 481
    kElementSyntax,        // 199
    kEmpty,                // 495
    kSystemVariablesFull,  // 216
    kNotANumber,           // 199: a value that cannot be written as a number of the description
    kTooManyInternal       // 278: element numbers past the five digits of internal names
  };
  static constexpr int kMessages[kTooManyInternal + 1] = {0, 263, 481, 199, 495, 216, 199, 278};
  static constexpr int kInternalNames = 99999;

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Decode(int& newLength);
  bool InternalVariables();
  bool Expression(int& newLength);
  bool StoredValues();
  bool ListedValues();
  bool Element(int i, std::string_view value);

  NetworkScope& scope_;
  const MatrixValues& values_;
  int length_;
  int pos_;
  int nel_;
  bool internal_;
  int k_;
  std::string matrixName_;
  int recordStart_;
  bool expression_;  // the right side is a matrix expression
  bool list_;        // the right side lists the values
  int error_ = 0;
};

// Decodes the statement of element i (1 to nel, NMATEL already counts it) with its value text.
bool NetworkMatrix::Element(int i, std::string_view value) {
  static StatementText work;  // blank beyond workLength
  static int workLength = 0;
  MatrixTableRecord& T = MatrixTable;
  const int e = T.NMATEL;
  const std::string name = MatrixElementName(e, internal_);
  if (i == 1) {
    T.MATFST(k_) = internal_ ? name.substr(1) : name;
    if (expression_) return true;
  }
  const std::string statement = name + "=" + std::string(value);
  const int n = static_cast<int>(std::min<std::size_t>(statement.size(), kStatementChars));
  for (int c = 1; c <= std::max(n, workLength); ++c)
    work(c) = c <= n ? statement[static_cast<std::size_t>(c - 1)] : ' ';
  // The component decoder may rewrite the statement in place, never by more than a card.
  workLength = std::min(n + kCardWidth, kStatementChars);
  DECOMP(scope_, work, 1, n);
  if (RUNCOM.KSTAT <= 0) return false;
  // The component code that follows the element's record, its last word written.
  if (i == 1) T.MATEXP(k_) = KK(scope_.KPOS - 1);
  return true;
}

// The elements' system variables come first, so that they stay consecutive whatever new names the
// element values bring.
bool NetworkMatrix::InternalVariables() {
  MatrixTableRecord& T = MatrixTable;
  T.MATADR(k_) = RUNCOM.rangeTop(4) + 1 - scope_.SYSFST + 1;
  for (int i = 1; i <= nel_; ++i) {
    if (RUNCOM.rangeTop(4) > RUNCOM.rangeStart(5) - 2) return Fail(kSystemVariablesFull);
    const int slot = ++RUNCOM.rangeTop(4);
    std::string name = MatrixElementName(T.NMATEL + i, true).substr(1);
    PutStringSlot(slot, name.data());
    II(slot) = 3;
  }
  return true;
}

// A matrix expression: rewritten over the element names and compiled as one statement.
bool NetworkMatrix::Expression(int& newLength) {
  MatrixTableRecord& T = MatrixTable;
  if (internal_) T.MATFST(k_) = MatrixElementName(T.NMATEL + 1, true).substr(1);
  T.NMATEL += nel_;
  const int coded = MATCOD(length_, pos_, scope_.SYSFST, newLength, internal_ ? 1 : 0);
  T.NMATEL -= nel_;
  if (coded == 0) return false;
  DECOMP(scope_, StatementBuffer, 1, newLength);
  if (RUNCOM.KSTAT <= 0) return false;
  T.MATEXP(k_) = KK(scope_.KPOS - 1);
  return true;
}

// The values read with the head (zeros, a file's values, or an expression's first element).
bool NetworkMatrix::StoredValues() {
  for (int i = 1; i <= nel_; ++i) {
    ++MatrixTable.NMATEL;
    const std::string value = ValueText(values_(i));
    if (!(i == 1 && expression_) && !IsNumber(value)) {
      ShowContextObject(value);
      return Fail(kNotANumber);
    }
    if (!Element(i, value)) return false;
  }
  return true;
}

// The values listed after "=(", one a element, signed or not.
bool NetworkMatrix::ListedValues() {
  int p = pos_ + 1;
  int count = 0;
  MatrixItem item;
  do {
    std::string sign;
    NextMatrixItem(StatementBuffer.View(), length_, p, item);
    if (item.length == 0 && (item.delimiter == kPlus || item.delimiter == kMinus)) {
      sign = item.delimiter == kPlus ? "+" : "-";
      NextMatrixItem(StatementBuffer.View(), length_, p, item);
    }
    ShowContextObject(item.View());
    if (item.length == 0 || item.tooLong || (item.delimiter != kClose && item.delimiter != kComma))
      return Fail(kElementSyntax);
    if (++count > nel_) {
      ShowContextObject(matrixName_);
      return Fail(kCountDiffers);
    }
    ++MatrixTable.NMATEL;
    if (!Element(count, sign + std::string(item.View()))) return false;
  } while (item.delimiter == kComma);
  if (count != nel_) {
    ShowContextObject(matrixName_);
    return Fail(kCountDiffers);
  }
  return true;
}

bool NetworkMatrix::Decode(int& newLength) {
  if (nel_ == 0) return Fail(kEmpty);
  if (internal_ && MatrixTable.NMATEL + nel_ > kInternalNames) return Fail(kTooManyInternal);
  if (internal_ && !InternalVariables()) return false;
  if (expression_ && !Expression(newLength)) return false;
  if (!(list_ ? ListedValues() : StoredValues())) return false;
  // A plain matrix is found by the component code of its first element's value statement.
  if (!internal_)
    MatrixTable.MATADR(k_) = BranchRecord(KK, recordStart_, BranchRecord::NodesOf(kTypeAssignment)).Node(1);
  return true;
}

// False only when the real-number register cannot take the elements; after any other error the
// matrix stays defined, so that later references to it do not raise errors of their own.
bool NetworkMatrix::Run(int& newLength) {
  ShowContextObject(matrixName_);
  if (RUNCOM.rangeTop(5) + nel_ >= RUNCOM.rangeStart(6)) {
    ERRMSG(kRegisterFull, kMessages[kRegisterFull], ContextObject());
    return false;
  }
  Decode(newLength);
  MatrixTable.MATOK(k_) = 1;
  gOpenMatrix = k_;
  if (error_ != 0) ERRMSG(error_, kMessages[error_], ContextObject());
  return true;
}

// A matrix definition of $CON: its elements become parameters, each in a register of its own.
class ParameterMatrix {
 public:
  ParameterMatrix(const MatrixValues& values, int last, int pos, int nel, bool internal, int rhs)
      : values_(values),
        last_(last),
        pos_(pos),
        nel_(nel),
        internal_(internal),
        rhs_(rhs),
        k_(MatrixTable.NMAT),
        matrixName_((internal ? "%" : "") + MatrixTable.MATNAM(k_).Str()) {}
  int Run(int& newLength, int& adr);

 private:
  // PARMAT's errors by local index; kMessages gives their message numbers.
  enum Error {
    kSystemVariable = 1,  // 496: an internal matrix
    kEmpty,               // 495
    kRegisterFull,        // 263
    kUndefined,           // 313: a parameter not defined before
    kStatementsFull,      // 207
    kCountDiffers,        // 481
    kOperand              // 480: neither a number nor a parameter
  };
  static constexpr int kMessages[kOperand + 1] = {0, 496, 495, 263, 313, 207, 481, 480};
  // The predefined parameter DOWN (value -1) and the built-in "#Z" of the parameter records.
  static constexpr int kDownRegister = 21, kIdentityFunction = 19;

  // Errors leave the definition read: the result stays 1.
  int Fail(Error error) {
    error_ = error;
    return 1;
  }
  int Define(int& newLength, int& adr);
  int ListedValues(int firstRegister);

  const MatrixValues& values_;
  int last_;
  int pos_;
  int nel_;
  bool internal_;
  int rhs_;
  int k_;
  std::string matrixName_;
  int error_ = 0;
};

// The values listed after "=(": numbers, or parameters defined before, signed or not.
int ParameterMatrix::ListedValues(int firstRegister) {
  int p = pos_ + 1;
  int count = 0;
  MatrixItem item;
  do {
    double sign = 1;
    NextMatrixItem(StatementBuffer.View(), last_, p, item);
    if (item.length == 0 && (item.delimiter == kPlus || item.delimiter == kMinus)) {
      sign = item.delimiter == kMinus ? -1 : 1;
      NextMatrixItem(StatementBuffer.View(), last_, p, item);
    }
    ShowContextObject(item.View());
    if (item.length == 0 || item.tooLong || (item.delimiter != kClose && item.delimiter != kComma))
      return Fail(kOperand);
    if (++count > nel_) break;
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
      return Fail(kUndefined);
    const int parameter = found - RUNCOM.rangeStart(5) + 1;
    VV(reg) = sign * VV(parameter);
    // The words of a ParameterStatement: the element, scaled by DOWN when negated, is the
    // identity of the parameter.
    const int record[ParameterStatement::kHeadWords + 1] = {0,
                                                            0,
                                                            slot,
                                                            RegisterCode(reg),
                                                            sign < 0 ? RegisterCode(kDownRegister) : 0,
                                                            kIdentityFunction,
                                                            1,
                                                            RegisterCode(parameter)};
    if (!AppendParameterStatement(record)) return Fail(kStatementsFull);
  } while (item.delimiter == kComma);
  if (count != nel_) {
    ShowContextObject(matrixName_);
    return Fail(kCountDiffers);
  }
  return 1;
}

int ParameterMatrix::Define(int& newLength, int& adr) {
  MatrixTableRecord& T = MatrixTable;
  if (internal_) return Fail(kSystemVariable);
  if (nel_ == 0) return Fail(kEmpty);
  if (RUNCOM.rangeTop(5) + nel_ >= RUNCOM.rangeStart(6)) return Fail(kRegisterFull);
  const int firstRegister = RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 2;
  T.MATADR(k_) = RegisterCode(firstRegister);
  T.MATEXP(k_) = T.MATADR(k_);
  adr = T.MATADR(k_);
  for (int i = 1; i <= nel_; ++i) {
    std::string name = MatrixElementName(++T.NMATEL, false);
    const int slot = ++RUNCOM.rangeTop(5);
    PutStringSlot(slot, name.data());
    II(slot) = 0;
    VV(slot - RUNCOM.rangeStart(5) + 1) = values_(i);
    if (i == 1) T.MATFST(k_) = name;
  }
  if (rhs_ == 0) return 1;
  if (T.MATRHS(k_) == 1) return MATCOD(last_, pos_, 0, newLength, 0);
  return ListedValues(firstRegister);
}

int ParameterMatrix::Run(int& newLength, int& adr) {
  ShowContextObject(matrixName_);
  const int result = Define(newLength, adr);
  if (error_ != 0) ERRMSG(error_, kMessages[error_], ContextObject());
  return result;
}

}  // namespace

void ResetMatrixStatementRecords() { gOpenMatrix = 0; }

bool NETMAT(int length, int& newLength, NetworkScope& scope) {
  newLength = 0;
  const int ctx = CONTXT.View().substr(4, 3) == "NET" ? 0 : RUNCOM.rangeTop(2) + 1;
  static MatrixValues values;
  int pos = 0, nel = 0, internal = 0, rhs = 0;
  if (MATDEF(values, ctx, pos, length, nel, internal, rhs) == 0) return false;
  TraceScope trace("NETMAT");
  NetworkMatrix matrix(scope, values, length, pos, nel, internal != 0, rhs);
  return matrix.Run(newLength);
}

void MATOPS(int& length, int ctx) {
  if (MatrixTable.NMAT <= 0) return;
  TraceScope trace("MATOPS");
  ElementReferences references(StatementBuffer, 1, length, ctx, ReferenceScope::RightSide);
  int newLast = length;
  if (references.Run(newLast) == 1) length = newLast;
}

int MATELE(StatementText& text, int from, int last, int& newLast, int ctx) {
  if (MatrixTable.NMAT <= 0) return 0;
  TraceScope trace("MATELE");
  newLast = last;
  ElementReferences references(text, from, last, ctx, ReferenceScope::WholeText);
  return references.Run(newLast);
}

int PARMAT(int last, int& newLength, int& adr) {
  newLength = 0;
  adr = 0;
  ShowContextObject("");
  static MatrixValues values;
  int pos = 0, nel = 0, internal = 0, rhs = 0;
  if (MATDEF(values, -1, pos, last, nel, internal, rhs) == 0 || RUNCOM.KSTAT <= 0) return 0;
  TraceScope trace("PARMAT");
  ParameterMatrix matrix(values, last, pos, nel, internal != 0, rhs);
  return matrix.Run(newLength, adr);
}

namespace {

// An element update's errors by local index.
enum UpdateError {
  kNoUpdateError = 0,
  kUnknownMatrix = 38,  // 274: the left side names no matrix
  kNotOpenMatrix = 40   // 276: not the matrix just defined
};
constexpr int UpdateMessage(UpdateError error) { return error == kUnknownMatrix ? 274 : 276; }

}  // namespace

int MatrixElementReferences(StatementText& text, int from, int& to, int ctx) {
  const MatrixTableRecord& T = MatrixTable;
  if (T.NMAT <= 0) return 0;
  const std::string_view view = text.View();
  const int last = std::abs(to);
  const int window = std::min(last, from + 79);
  int update = 0;
  const int at = STMPOS(".(", from, window, view);
  // Before position 7 only a plain name (a matrix name of up to five characters) begins an update.
  const auto plainName = [&] {
    if (at <= from) return false;
    const std::string_view name = view.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from));
    return name.find_first_of("=(),:+-*/.<>'\"") == std::string_view::npos;
  };
  if (at > 0 && (at - from + 1 >= 7 || plainName())) {
    auto ends = [&](std::string_view op) {
      const int begin = at - static_cast<int>(op.size()) + 1;
      return begin >= from && view.substr(static_cast<std::size_t>(begin - 1), op.size()) == op;
    };
    const bool logical = ends(".AND.") || ends(".NOT.") || ends(".OR.");
    if (!logical && STMPOS("=", at + 2, window, view) > 0) {
      const std::string_view name =
          view.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(at - from));
      update = MatrixNamed(name, ctx, true);
      const UpdateError error = update == 0 ? kUnknownMatrix : update != gOpenMatrix ? kNotOpenMatrix : kNoUpdateError;
      if (error != kNoUpdateError) {
        ShowContextObject(name);
        ERRMSG(error, UpdateMessage(error), ContextObject());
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
