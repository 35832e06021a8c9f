// The matrix table and the definition of a matrix: the head MAT(name)(rows,columns), its values
// from a list, a matrix file or a matrix expression, and the rewriting of a matrix expression into
// an assignment over the names of the matrices' first elements.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/cleared_records.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/file_units.hpp"
#include "platform/paths.hpp"

namespace tirmex {

// Matrix statements are parsed here into the shared matrix table, and their expressions are
// rewritten into ordinary assignments. MATDEF splits off the name and hands over to MatrixHead,
// which adds an entry, reads the dimensions and either loads a matrix file through MATFIL or
// leaves the right side to the caller. MATCOD then turns an expression into an assignment over
// first-element names, in place in StatementBuffer. The two halves meet only in the table: MATCOD
// works on entry NMAT, so it must follow the MATDEF that made that entry, once NMATEL already
// counts the new matrix's elements.
MatrixTableRecord MatrixTable;
CoefficientStoreRecord CoefficientStore;

namespace {

// These are positions in kMatrixDelimiters, counted from 1, so a change to that string must be
// carried over here. kEnd is one past its nine characters.
constexpr int kOpen = 1, kClose = 2, kPlus = 3, kMinus = 4, kComma = 7, kEquals = 8, kEnd = 10;

constexpr int kMatrixFileLine = 255;
constexpr int kMatrixFileField = 80;
constexpr int kFileNameChars = 79;

// The next item of StatementBuffer(position..last) over the matrix delimiters.
void NextItem(int last, int& position, MatrixItem& item, std::string_view delimiters = kMatrixDelimiters) {
  NextMatrixItem(StatementBuffer.View(), last, position, item, delimiters);
}

int NamesInRegisterRange() { return RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1; }

// The name of element (1,1) of matrix k as a matrix expression names it; false when the matrix's
// address names no element that the expression can use.
bool FirstElementText(int k, int base, std::string& name) {
  const int adr = MatrixTable.MATADR(k);
  const int kind = MatrixTable.MATKND(k);
  if (IsComponentCode(adr)) {
    // Component codes count from 1, hence the - 1: component 5 with a range starting at slot 100
    // has its name in slot 104.
    name = SlotText(RUNCOM.rangeStart(3) + ComponentOfCode(adr) - 1);
  } else if (IsRegisterCode(adr)) {
    if (RegisterOfCode(adr) > NamesInRegisterRange()) return false;
    name = SlotText(RUNCOM.rangeStart(5) + RegisterOfCode(adr) - 1);
  } else if (kind == kMatrixInternal) {
    name = "%" + SlotText(base + adr - 1);
  } else {
    const int at = RUNCOM.IPCOMP + adr;
    // The record may be read only if the component list exists and the address lies inside it; the
    // name word gets its own range test below.
    if (RUNCOM.IPCOMP <= 0 || !Table1<int, NWWCOD>::InRange(at)) return false;
    const ComponentRecord record = ComponentList().Record(adr);
    if (!Table1<int, NWWCOD>::InRange(record.Position() + ComponentRecord::kNameAt - 1)) return false;
    // The name slot may carry a minus sign, which plays no part in finding the name.
    name = (kind == kMatrixInternalCopy ? "%" : "") + SlotText(std::abs(record.NameSlot()));
  }
  // A blank slot yields "" or a bare "%", and neither can stand as an operand.
  return !name.empty() && name != "%";
}

}  // namespace

void NextMatrixItem(std::string_view text, int last, int& position, MatrixItem& item, std::string_view delimiters) {
  item.tooLong = ITEM(text, last, position, item.text, item.length, item.delimiter, delimiters, "") == -1;
}

std::string MatrixElementName(int e, bool internal) {
  char digits[16];
  // The leading 1 keeps the zeros of small numbers and is then overwritten. Element 42 gives
  // "10000042", which becomes "__000042", or "%__00042" for an internal matrix, so both forms are
  // 8 characters long.
  std::snprintf(digits, sizeof digits, "%08d", 10000000 + e % 1000000);
  std::string name(digits);
  if (internal)
    name.replace(0, 3, "%__");
  else
    name.replace(0, 2, "__");
  return name;
}

int FirstElementNumber(int k) {
  std::string_view first = MatrixTable.MATFST(k).Trimmed();
  long e = 0;
  // Reading starts after the two underscores and stops at the first character that is no digit:
  // "__000042" gives 42, and a blank name gives 0.
  for (std::size_t i = 2; i < first.size(); ++i) {
    int d = DIGVAL(first[i]);
    if (d < 0) break;
    e = e * 10 + d;
  }
  return static_cast<int>(e);
}

// The clamp keeps callers that loop to this count inside the table's bounds.
int OutputMatrixCount() { return std::clamp(MatrixTable.NMAT, 0, NWWMAT); }

// An index outside the table returns false and leaves the caller's record untouched.
bool OutputMatrixAt(int k, OutputMatrix& matrix) {
  if (k < 1 || k > OutputMatrixCount()) return false;
  const MatrixTableRecord& T = MatrixTable;
  matrix.name = T.MATNAM(k);
  matrix.kind = T.MATKND(k);
  matrix.rows = T.MATROW(k);
  matrix.columns = T.MATCOL(k);
  matrix.base = T.MATADR(k);
  matrix.path = T.MATPTH(k);
  return true;
}

void ResetMatrixRecords() {
  MatrixTable = MatrixTableRecord{};
  ClearZeroRecord(CoefficientStore);
  ResetMatrixStatementRecords();
}

namespace {

// The head of a matrix definition MAT(name)(rows,columns), and what follows its "=".
class MatrixHead {
 public:
  MatrixHead(MatrixValues& values, int ctx, int last, std::string name, bool internal)
      : values_(values), ctx_(ctx), last_(last), name_(std::move(name)), internal_(internal) {}
  // 1 when matrix NMAT was defined, 0 after an error.
  int Run(int& pos, int& nel, int& rhs);

 private:
  // MATDEF's errors by local index; kMessages gives their message numbers.
  enum Error {
    kNameTooLong = 1,  // 206
    kDefinedTwice,     // 269
    kDimensionSyntax,  // 197
    kNotInteger,       // 195
    kDimensionCount,   // 196
    kAfterDimensions,  // 197
    kMissingEquals,    // 198
    kFileCount,        // 273: the file holds another number of values
    kTooManyElements,  // 278
    kUnbalanced,       // 27
    kTableFull         // 278: the matrix the table cannot hold
  };
  // Indexed by Error, so the order must match the enum; entry 0 is unused because 0 means no
  // error.
  static constexpr int kMessages[kTableFull + 1] = {0, 206, 269, 197, 195, 196, 197, 198, 273, 278, 27, 278};

  // Only records the error. Run reports it once, after the steps have unwound through their false
  // returns.
  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Define(int& pos, int& nel, int& rhs);
  bool NewEntry();
  bool Dimensions(int k, int& pos);
  bool RightSide(int k, int& pos, int nel, int& rhs);

  MatrixValues& values_;
  int ctx_;
  int last_;
  std::string name_;
  bool internal_;
  MatrixItem item_;
  int error_ = 0;
};

// A new entry of the matrix table for a name not yet defined in the context.
bool MatrixHead::NewEntry() {
  MatrixTableRecord& T = MatrixTable;
  if (name_.size() > 32) return Fail(kNameTooLong);
  // Names are compared in the form the table stores, so two names that agree up to kSlotNameMax
  // characters count as the same.
  const std::string_view stored = std::string_view(name_).substr(0, kSlotNameMax);
  // A name clashes with an entry of the same context or of context -1. A definition with a
  // negative context also clashes with entries whose context lies above kAnalysisKinds.
  for (int j = 1; j <= T.NMAT; ++j)
    if (T.MATNAM(j).Trimmed() == stored &&
        (T.MATCTX(j) == ctx_ || T.MATCTX(j) == -1 || (ctx_ < 0 && T.MATCTX(j) > kAnalysisKinds)))
      return Fail(kDefinedTwice);
  if (T.NMAT >= NWWMAT) return Fail(kTableFull);
  ShowContextObject("");
  // The whole statement is counted, right side included, before NMAT is raised, so an unbalanced
  // statement adds no entry.
  int balance = 0;
  for (int p = 1; p <= last_; ++p) {
    char c = StatementBuffer(p);
    balance += c == '(' ? 1 : c == ')' ? -1 : 0;
  }
  if (balance != 0) return Fail(kUnbalanced);
  // From here on the entry is in the table, and a failure in a later step does not take it out
  // again.
  const int k = ++T.NMAT;
  T.MATNAM(k) = stored;
  T.MATFST(k).Blank();
  T.MATKND(k) = internal_ ? kMatrixInternal : kMatrixPlain;
  T.MATINF(k) = T.MATRHS(k) = T.MATOK(k) = T.MATINS(k) = 0;
  T.MATADR(k) = T.MATEXP(k) = T.MATMEL(k) = T.MATDEP(k) = T.MATPTH(k) = 0;
  T.MATCTX(k) = ctx_;
  T.MATROW(k) = T.MATCOL(k) = 0;
  return true;
}

// "(rows,columns)": two integers.
bool MatrixHead::Dimensions(int k, int& pos) {
  MatrixTableRecord& T = MatrixTable;
  int dimensions = 0;
  // For "(3,4)" the first item is 3 with a comma and the second is 4 with the closing parenthesis,
  // which ends the loop. A sign is itself a delimiter, so "(-3,4)" starts with an empty item and
  // fails as a syntax error.
  do {
    NextItem(last_, pos, item_);
    if (item_.length == 0 || (item_.delimiter != kClose && item_.delimiter != kComma)) return Fail(kDimensionSyntax);
    if (++dimensions > 2) return Fail(kDimensionCount);
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (NUMVAL(item_.View(), item_.length, real, shortReal, integer) != kIntegerNumber) return Fail(kNotInteger);
    (dimensions == 1 ? T.MATROW(k) : T.MATCOL(k)) = integer;
  } while (item_.delimiter == kComma);
  if (dimensions != 2) return Fail(kDimensionCount);
  return true;
}

// After "=": a matrix file "<name>", whose values are read at once, or a list of values or an
// expression for the caller, pos left just after the "=".
bool MatrixHead::RightSide(int k, int& pos, int nel, int& rhs) {
  MatrixTableRecord& T = MatrixTable;
  const int afterEquals = pos;
  NextItem(last_, pos, item_);
  if (item_.length > 0 && item_.text[0] == '<') {
    // A file name may hold any of the matrix delimiters: it runs up to the ">".
    int p = afterEquals;
    // The name is read again from just after the "=", because the first read stopped at the first
    // matrix delimiter, such as the "-" in "<a-b.dat>".
    MatrixItem file;
    NextItem(last_, p, file, ">");
    MatrixItem rest;
    NextItem(last_, p, rest, ">");
    // With ">" as the only delimiter, 1 means ">" was found and 2 means the statement ended. The
    // name must therefore be closed and followed by nothing; the - 1 leaves out the "<". Otherwise
    // the text is handled as an ordinary right side.
    const bool complete = !file.tooLong && file.delimiter == 1 && file.length - 1 <= kFileNameChars &&
                          rest.length == 0 && rest.delimiter == 2;
    if (complete) {
      int count = 0;
      // When MATFIL fails, error_ stays 0, so Run adds no message of its own.
      if (MATFIL(file.View().substr(1), nel, count, values_) == 0) return false;
      // MATFIL stops at nel + 1 values, so this one test catches files that are too short and too
      // long.
      if (count != nel) return Fail(kFileCount);
      T.MATINF(k) = 1;
      return true;
    }
  }
  rhs = 1;
  T.MATRHS(k) = 1;
  // Looks ahead to tell a list from an expression. "(1.5,2" and "(-1,2" have an item ended by a
  // comma after at most one sign, so MATRHS becomes 0; in "(A+B)*C" the item A ends at "+", so it
  // stays 1.
  if (item_.length == 0 && item_.delimiter == kOpen) {
    NextItem(last_, pos, item_);
    if (item_.length == 0 && (item_.delimiter == kPlus || item_.delimiter == kMinus)) NextItem(last_, pos, item_);
    if (item_.length > 0 && (item_.delimiter == kClose || item_.delimiter == kComma)) T.MATRHS(k) = 0;
  }
  // The look-ahead moved pos, but the caller has to read the right side from its start.
  pos = afterEquals;
  return true;
}

bool MatrixHead::Define(int& pos, int& nel, int& rhs) {
  MatrixTableRecord& T = MatrixTable;
  if (!NewEntry()) return false;
  const int k = T.NMAT;
  if (!Dimensions(k, pos)) return false;
  NextItem(last_, pos, item_);
  if (item_.length != 0) return Fail(kAfterDimensions);
  // The product is checked before it is narrowed to int: 60 x 60 = 3600 values pass, 70 x 60 =
  // 4200 exceed the 4000 that values_ may hold.
  const long elements = static_cast<long>(T.MATROW(k)) * T.MATCOL(k);
  if (elements > kMatrixValues) return Fail(kTooManyElements);
  nel = static_cast<int>(elements);
  for (int i = 1; i <= nel; ++i) values_(i) = 0.0;
  // A head without "=" is a complete definition: the values stay zero and rhs stays 0.
  if (item_.delimiter == kEnd) return true;
  if (item_.delimiter != kEquals) return Fail(kMissingEquals);
  return RightSide(k, pos, nel, rhs);
}

int MatrixHead::Run(int& pos, int& nel, int& rhs) {
  const bool defined = Define(pos, nel, rhs);
  if (error_ != 0) ERRMSG(error_, kMessages[error_], ContextObject());
  return defined && error_ == 0 ? 1 : 0;
}

// A matrix expression rewritten over the element-1 names of its operands.
class MatrixExpression {
 public:
  MatrixExpression(int last, int base) : last_(last), base_(base) {}
  // 1 with the statement in StatementBuffer(1..newLength), 0 after an error.
  int Run(int pos, int internal, int& newLength);

 private:
  // MATCOD's errors by local index; kMessages gives their message numbers.
  enum Error {
    kFunctionCall = 1,  // 485
    kNumber,            // 493
    kNameTooLong,       // 70
    kNoMatrix,          // 492
    kTooLong            // 3: the rewritten statement would not fit the statement buffer
  };
  static constexpr int kMessages[kTooLong + 1] = {0, 485, 493, 70, 492, 3};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Operand(const MatrixItem& item, std::string& out);

  int last_;
  int base_;
  int error_ = 0;
};

// An operand of the expression: the name of a matrix of the same kind, "%" for an internal one,
// with "'" for its derivative.
bool MatrixExpression::Operand(const MatrixItem& item, std::string& out) {
  const MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  std::string_view text = item.View();
  ShowContextObject(text);
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (item.delimiter == kOpen) return Fail(kFunctionCall);
  if (NUMVAL(text, item.length, real, shortReal, integer) != kNotANumber) return Fail(kNumber);
  const bool percent = text[0] == '%';
  // Only a "%" name can carry the derivative mark; on a plain name the quote stays part of the
  // name looked up.
  const bool derivative = percent && text.size() >= 2 && text.back() == '\'';
  // For "%A'" this takes one character from position 1, giving "A"; "%A" gives the same name
  // without the mark.
  std::string_view name = percent ? text.substr(1, text.size() - (derivative ? 2 : 1)) : text;
  if (item.tooLong || name.size() >= 32) return Fail(kNameTooLong);
  int found = 0;
  std::string first;
  // The first entry that fits in kind, name and context wins, but one whose address yields no
  // usable name is passed over and the search goes on.
  for (int j = 1; j <= T.NMAT && found == 0; ++j) {
    const int kind = T.MATKND(j);
    const bool kindMatches = percent ? (kind == kMatrixInternal || kind == kMatrixInternalCopy)
                                     : (kind == kMatrixPlain || kind == kMatrixPlainCopy);
    if (kindMatches && T.MATNAM(j).Trimmed() == name && (T.MATCTX(j) <= kAnalysisKinds || T.MATCTX(j) == T.MATCTX(k)) &&
        FirstElementText(j, base_, first))
      found = j;
  }
  if (found == 0) return Fail(kNoMatrix);
  out += first;
  if (derivative) out += '\'';
  return true;
}

int MatrixExpression::Run(int pos, int internal, int& newLength) {
  const MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  const int elements = T.MATROW(k) * T.MATCOL(k);
  // NMATEL already includes the new matrix: with NMATEL 12 and a 2 x 3 matrix, the first element
  // is 12 - 6 + 1 = 7 and the text starts with "__000007=". The result grows in a separate string
  // because the source is still being read from StatementBuffer.
  std::string out = MatrixElementName(T.NMATEL - elements + 1, internal != 0) + "=";
  int p = pos;
  MatrixItem item;
  while (p <= last_) {
    NextItem(last_, p, item);
    if (item.length > 0 && !Operand(item, out)) break;
    // Delimiters are copied as they stand, so the expression keeps its structure; the end mark 10
    // has no character to copy.
    if (item.delimiter < kEnd) out += kMatrixDelimiters[static_cast<std::size_t>(item.delimiter - 1)];
  }
  // Checked before anything is written back, so a failed rewrite leaves the statement as it was.
  if (error_ == 0 && out.size() > static_cast<std::size_t>(kStatementChars)) {
    ShowContextObject("");
    Fail(kTooLong);
  }
  if (error_ != 0) {
    ERRMSG(error_, kMessages[error_], ContextObject());
    return 0;
  }
  const int length = static_cast<int>(out.size());
  // Runs to the longer of the two lengths, so that a shorter result blanks the tail of the old
  // statement: going from 20 to 15 characters clears positions 16 to 20.
  for (int q = 1; q <= std::max(length, last_); ++q)
    StatementBuffer(q) = q <= length ? out[static_cast<std::size_t>(q - 1)] : ' ';
  newLength = length;
  return 1;
}

// MATFIL's error by local index.
enum MatfilError { kWrongFormat = 1 };  // 272: a matrix file line that cannot be read as numbers
constexpr int kWrongFormatMessage = 272;

}  // namespace

int MATDEF(MatrixValues& values, int ctx, int& pos, int last, int& nel, int& internal, int& rhs) {
  nel = 0;
  internal = 0;
  rhs = 0;
  // Returns 0 without a message, as do the two shape tests below; such a statement is simply no
  // matrix definition.
  if (last < 4 || StatementBuffer.View().substr(0, 4) != "MAT(") return 0;
  TraceScope trace("MATDEF");
  pos = 5;
  MatrixItem item;
  NextItem(last, pos, item);
  if (item.length == 0 || item.delimiter != kClose) return 0;
  std::string name(item.View());
  // A name that was cut gets one more character, which counts in the length test of NewEntry.
  if (item.tooLong) name += '#';
  ShowContextObject(name);
  internal = name[0] == '%' ? 1 : 0;
  // The table stores the name without "%"; the entry's kind tells internal matrices apart.
  if (internal) name.erase(0, 1);
  NextItem(last, pos, item);
  if (item.length != 0 || item.delimiter != kOpen) return 0;
  MatrixHead head(values, ctx, last, std::move(name), internal != 0);
  return head.Run(pos, nel, rhs);
}

int MATFIL(std::string_view name, int limit, int& count, MatrixValues& values) {
  TraceScope trace("MATFIL");
  count = 0;
  const std::string path = platform::IsAbsolutePath(name) ? std::string(name) : GetInputDirPath() + std::string(name);
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) return 0;
  bool wrong = false;
  std::string line;
  // Letting count reach limit + 1 is what shows that a file is too long: with a limit of 4, the
  // fifth value ends both loops.
  while (!wrong && count <= limit) {
    const int status = platform::ReadRecord(unit, line);
    if (status == platform::kEndOfFile) break;
    if (status != 0) {
      wrong = true;
      break;
    }
    if (line.size() > static_cast<std::size_t>(kMatrixFileLine)) line.resize(kMatrixFileLine);
    std::size_t i = 0;
    while (i < line.size() && !wrong && count <= limit) {
      // A run of separators counts as one, so "1,,2" holds two values, not three. Line ends also
      // separate values, and rows need not match lines.
      auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\0'; };
      while (i < line.size() && separator(line[i])) ++i;
      if (i >= line.size()) break;
      const std::size_t start = i;
      while (i < line.size() && !separator(line[i])) ++i;
      const std::string_view field = std::string_view(line).substr(start, i - start);
      double real = 0;
      float shortReal = 0;
      int integer = 0;
      // A field longer than the reader takes would lose its end and give another number.
      if (field.size() > static_cast<std::size_t>(kMatrixFileField) ||
          NUMVAL(field, static_cast<int>(field.size()), real, shortReal, integer) == kNotANumber) {
        wrong = true;
        break;
      }
      // The value past the limit is counted but not stored, which keeps the write within the
      // caller's nel elements.
      if (++count <= limit) values(count) = real;
    }
  }
  // The unit is closed on the good and the bad path alike, before any error is reported.
  CLOSUN(unit);
  if (wrong) ERRMSG(kWrongFormat, kWrongFormatMessage, " ");
  return wrong ? 0 : 1;
}

int MATCOD(int last, int pos, int base, int& newLength, int internal) {
  TraceScope trace("MATCOD");
  MatrixExpression expression(last, base);
  return expression.Run(pos, internal, newLength);
}

}  // namespace tirmex
