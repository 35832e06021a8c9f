// The matrix table and the definition of a matrix: the head MAT(name)(rows,columns), its values
// from a list, a matrix file or a matrix expression, and the rewriting of a matrix expression into
// an assignment over the names of the matrices' first elements.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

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

MatrixTableRecord MatrixTable;
CoefficientStoreRecord CoefficientStore;

namespace {

// The delimiters of a matrix statement, numbered 1 to 9; 10 is the end of the statement.
constexpr std::string_view kMatrixDelimiters = "()+-*/,=:";
constexpr int kOpen = 1, kClose = 2, kPlus = 3, kMinus = 4, kComma = 7, kEquals = 8, kEnd = 10;

constexpr int kMatrixFileLine = 255;
constexpr int kMatrixFileField = 80;
constexpr int kFileNameChars = 79;

struct Item {
  char text[kTokenItemChars];
  int length = 0;
  int delimiter = 0;
  bool tooLong = false;
  std::string_view View() const { return std::string_view(text, static_cast<std::size_t>(length)); }
};

// The next item of StatementBuffer(position..last) over the matrix delimiters.
void NextItem(int last, int& position, Item& item, std::string_view delimiters = kMatrixDelimiters) {
  item.tooLong =
      ITEM(StatementBuffer.View(), last, position, item.text, item.length, item.delimiter, delimiters, "") == -1;
}

int NamesInRegisterRange() { return RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1; }

// The name of element (1,1) of matrix k as a matrix expression names it; false when the matrix's
// address names no element that the expression can use.
bool FirstElementText(int k, int base, std::string& name) {
  const int adr = MatrixTable.MATADR(k);
  const int kind = MatrixTable.MATKND(k);
  if (IsComponentCode(adr)) {
    name = SlotText(RUNCOM.rangeStart(3) + ComponentOfCode(adr) - 1);
  } else if (IsRegisterCode(adr)) {
    if (RegisterOfCode(adr) > NamesInRegisterRange()) return false;
    name = SlotText(RUNCOM.rangeStart(5) + RegisterOfCode(adr) - 1);
  } else if (kind == kMatrixInternal) {
    name = "%" + SlotText(base + adr - 1);
  } else {
    const int at = RUNCOM.IPCOMP + adr;
    if (RUNCOM.IPCOMP <= 0 || !Table1<int, NWWCOD>::InRange(at)) return false;
    const ComponentRecord record = ComponentList().Record(adr);
    if (!Table1<int, NWWCOD>::InRange(record.Position() + ComponentRecord::kNameAt - 1)) return false;
    name = (kind == kMatrixInternalCopy ? "%" : "") + SlotText(std::abs(record.NameSlot()));
  }
  return !name.empty() && name != "%";
}

}  // namespace

std::string MatrixElementName(int e, bool internal) {
  char digits[16];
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
  for (std::size_t i = 2; i < first.size(); ++i) {
    int d = DIGVAL(first[i]);
    if (d < 0) break;
    e = e * 10 + d;
  }
  return static_cast<int>(e);
}

int OutputMatrixCount() { return std::clamp(MatrixTable.NMAT, 0, NWWMAT); }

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

int MATDEF(MatrixValues& values, int ctx, int& pos, int last, int& nel, int& internal, int& rhs) {
  nel = 0;
  internal = 0;
  rhs = 0;
  if (last < 4 || StatementBuffer.View().substr(0, 4) != "MAT(") return 0;
  // Local error indexes; 11 is the 101st matrix, which the table cannot hold.
  constexpr int kMessages[12] = {0, 206, 269, 197, 195, 196, 197, 198, 273, 278, 27, 278};
  TraceScope trace("MATDEF");
  MatrixTableRecord& T = MatrixTable;
  pos = 5;
  Item item;
  NextItem(last, pos, item);
  if (item.length == 0 || item.delimiter != kClose) return 0;
  std::string name(item.View());
  if (item.tooLong) name += '#';
  ShowContextObject(name);
  internal = name[0] == '%' ? 1 : 0;
  if (internal) name.erase(0, 1);
  NextItem(last, pos, item);
  if (item.length != 0 || item.delimiter != kOpen) return 0;

  int error = 0;
  int afterEquals = 0;
  auto define = [&]() -> bool {
    if (name.size() > 32) return (error = 1, false);
    const std::string_view stored = std::string_view(name).substr(0, kSlotNameMax);
    for (int j = 1; j <= T.NMAT; ++j)
      if (T.MATNAM(j).Trimmed() == stored && (T.MATCTX(j) == ctx || T.MATCTX(j) == -1 || (ctx < 0 && T.MATCTX(j) > kAnalysisKinds)))
        return (error = 2, false);
    if (T.NMAT >= NWWMAT) return (error = 11, false);
    ShowContextObject("");
    int balance = 0;
    for (int p = 1; p <= last; ++p) {
      char c = StatementBuffer(p);
      balance += c == '(' ? 1 : c == ')' ? -1 : 0;
    }
    if (balance != 0) return (error = 10, false);

    const int k = ++T.NMAT;
    T.MATNAM(k) = stored;
    T.MATFST(k).Blank();
    T.MATKND(k) = internal ? kMatrixInternal : kMatrixPlain;
    T.MATINF(k) = T.MATRHS(k) = T.MATOK(k) = T.MATINS(k) = 0;
    T.MATADR(k) = T.MATEXP(k) = T.MATMEL(k) = T.MATDEP(k) = T.MATPTH(k) = 0;
    T.MATCTX(k) = ctx;
    T.MATROW(k) = T.MATCOL(k) = 0;

    int dimensions = 0;
    do {
      NextItem(last, pos, item);
      if (item.length == 0 || (item.delimiter != kClose && item.delimiter != kComma)) return (error = 3, false);
      if (++dimensions > 2) return (error = 5, false);
      double real = 0;
      float shortReal = 0;
      int integer = 0;
      if (NUMVAL(item.View(), item.length, real, shortReal, integer) != kIntegerNumber) return (error = 4, false);
      (dimensions == 1 ? T.MATROW(k) : T.MATCOL(k)) = integer;
    } while (item.delimiter == kComma);
    if (dimensions != 2) return (error = 5, false);

    NextItem(last, pos, item);
    if (item.length != 0) return (error = 6, false);
    const long elements = static_cast<long>(T.MATROW(k)) * T.MATCOL(k);
    if (elements > kMatrixValues) return (error = 9, false);
    nel = static_cast<int>(elements);
    for (int i = 1; i <= nel; ++i) values(i) = 0.0;
    if (item.delimiter == kEnd) return true;
    if (item.delimiter != kEquals) return (error = 7, false);
    afterEquals = pos;

    NextItem(last, pos, item);
    if (item.length > 0 && item.text[0] == '<') {
      // A file name may hold any of the matrix delimiters: it runs up to the ">".
      int p = afterEquals;
      Item file;
      NextItem(last, p, file, ">");
      Item rest;
      NextItem(last, p, rest, ">");
      const bool complete = !file.tooLong && file.delimiter == 1 && file.length - 1 <= kFileNameChars &&
                            rest.length == 0 && rest.delimiter == 2;
      if (complete) {
        int count = 0;
        if (MATFIL(file.View().substr(1), nel, count, values) == 0) return false;
        if (count != nel) return (error = 8, false);
        T.MATINF(k) = 1;
        return true;
      }
    }
    rhs = 1;
    T.MATRHS(k) = 1;
    if (item.length == 0 && item.delimiter == kOpen) {
      NextItem(last, pos, item);
      if (item.length == 0 && (item.delimiter == kPlus || item.delimiter == kMinus)) NextItem(last, pos, item);
      if (item.length > 0 && (item.delimiter == kClose || item.delimiter == kComma)) T.MATRHS(k) = 0;
    }
    pos = afterEquals;
    return true;
  };
  const bool defined = define();
  if (error != 0) ERRMSG(error, kMessages[error], ContextObject());
  return defined && error == 0 ? 1 : 0;
}

int MATFIL(std::string_view name, int limit, int& count, MatrixValues& values) {
  TraceScope trace("MATFIL");
  count = 0;
  const std::string path = platform::IsAbsolutePath(name) ? std::string(name) : GetInputDirPath() + std::string(name);
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) return 0;
  bool wrong = false;
  std::string line;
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
      if (++count <= limit) values(count) = real;
    }
  }
  CLOSUN(unit);
  if (wrong) ERRMSG(1, 272, " ");
  return wrong ? 0 : 1;
}

int MATCOD(int last, int pos, int base, int& newLength, int internal) {
  TraceScope trace("MATCOD");
  // Local error indexes; 5 is a rewritten statement that would not fit the statement buffer.
  constexpr int kMessages[6] = {0, 485, 493, 70, 492, 3};
  const MatrixTableRecord& T = MatrixTable;
  const int k = T.NMAT;
  const int elements = T.MATROW(k) * T.MATCOL(k);
  std::string out = MatrixElementName(T.NMATEL - elements + 1, internal != 0) + "=";
  int error = 0;
  int p = pos;
  Item item;
  while (error == 0 && p <= last) {
    NextItem(last, p, item);
    if (item.length > 0) {
      std::string_view text = item.View();
      ShowContextObject(text);
      double real = 0;
      float shortReal = 0;
      int integer = 0;
      if (item.delimiter == kOpen) {
        error = 1;
        break;
      }
      if (NUMVAL(text, item.length, real, shortReal, integer) != kNotANumber) {
        error = 2;
        break;
      }
      const bool percent = text[0] == '%';
      const bool derivative = percent && text.size() >= 2 && text.back() == '\'';
      std::string_view name = percent ? text.substr(1, text.size() - (derivative ? 2 : 1)) : text;
      if (item.tooLong || name.size() >= 32) {
        error = 3;
        break;
      }
      int found = 0;
      std::string first;
      for (int j = 1; j <= T.NMAT && found == 0; ++j) {
        const int kind = T.MATKND(j);
        const bool kindMatches = percent ? (kind == kMatrixInternal || kind == kMatrixInternalCopy)
                                         : (kind == kMatrixPlain || kind == kMatrixPlainCopy);
        if (kindMatches && T.MATNAM(j).Trimmed() == name && (T.MATCTX(j) <= kAnalysisKinds || T.MATCTX(j) == T.MATCTX(k)) &&
            FirstElementText(j, base, first))
          found = j;
      }
      if (found == 0) {
        error = 4;
        break;
      }
      out += first;
      if (derivative) out += '\'';
    }
    if (item.delimiter < kEnd) out += kMatrixDelimiters[static_cast<std::size_t>(item.delimiter - 1)];
  }
  if (error == 0 && out.size() > static_cast<std::size_t>(kStatementChars)) {
    ShowContextObject("");
    error = 5;
  }
  if (error != 0) {
    ERRMSG(error, kMessages[error], ContextObject());
    return 0;
  }
  const int length = static_cast<int>(out.size());
  for (int q = 1; q <= std::max(length, last); ++q)
    StatementBuffer(q) = q <= length ? out[static_cast<std::size_t>(q - 1)] : ' ';
  newLength = length;
  return 1;
}

}  // namespace tirmex
