// Tables: the $TAB subsection with its five data forms (flat list, vectors, table file,
// two-variable grid, two-variable pairs), the inline TABLE(...)(...) and PWL(...) constructs of a
// statement, and the completion of one-column table references. The data go to the table store;
// the compiler keeps the table's name in the function-and-table range, its KFADR entry negated.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/model/model.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

// Delimiters of an element: "," ":" ";" (or the end of inline data) and "$".
constexpr int kComma = 1, kColon = 2, kEnd = 3, kDollar = 4;
constexpr int kTableFileLine = 255;
constexpr double kReferenceFactor = 1.0000000000000005e+200;
constexpr double kReferenceDecoding = 9.999999999999998e-201;

struct Failure {
  int index = 0;
  std::string text = " ";
  bool Set(int i, std::string_view t) {
    index = i;
    text = t.empty() ? std::string(" ") : std::string(t.substr(0, 73));
    return false;
  }
};

bool StartsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}
bool EndsWith(std::string_view text, char c) { return !text.empty() && text.back() == c; }

// The five words of the table form block as the store reads them.
struct TableForm {
  int word[5] = {1, 1, 0, 0, 0};
};

// The elements of a table: in $TAB each element is a statement of its own; inline data are items
// of a text.
class ElementReader {
 public:
  ElementReader() = default;
  explicit ElementReader(std::string_view text) : inline_(true), text_(text), last_(static_cast<int>(text.size())) {}
  bool Inline() const { return inline_; }

  // The next element and its delimiter; false when the run status fell (a statement too long).
  bool Next(std::string& element, int& delimiter) {
    if (inline_) {
      std::vector<char> buffer(text_.size() + 1);
      int length = 0;
      ITEM(text_, last_, position_, std::span<char>(buffer), length, delimiter, ",:", "");
      element.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    int length = 0;
    int result = NEXTA1(length, ",:;$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) {
      ERRMSG(1, 3, ContextObject());
      return false;
    }
    // The end of the input inside the data reads as a "$": the data end without their ";".
    delimiter = result > kDollar ? kDollar : result;
    element.assign(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
    return true;
  }

 private:
  bool inline_ = false;
  std::string_view text_;
  int last_ = 0;
  int position_ = 1;
};

// The encoding of an element that names a register: the store takes its value at run time.
double ReferenceEntry(int reg) {
  return (static_cast<double>(RegisterCode(reg)) + static_cast<double>(0.1f)) * kReferenceFactor;
}

// Enters one element (a number, or a register name in the reference encoding) and gives its value;
// context names the element in a message (the element itself when empty).
int TABADD(std::string_view element, int& count, double& value, std::string_view context = {}) {
  TraceScope trace("TABADD");
  // Local error indexes: 1 -> 162.
  constexpr int kMessages[2] = {0, 162};
  ++count;
  value = 0;
  double entry = 0;
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  bool ok = true;
  if (NUMVAL(element, static_cast<int>(element.size()), real, shortReal, integer) != kNotANumber) {
    // A number the store could read as a register reference (the register count grows during
    // the run), or one the interpolation cannot use.
    double k = RegisterOfCode(std::trunc(real * kReferenceDecoding));
    ok = std::isfinite(real) && !(real > kTableReferenceThreshold && k >= 1 && k <= NWWREL);
    entry = value = real;
  } else {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    ok = !element.empty() && static_cast<int>(element.size()) <= kSlotNameMax &&
         SYMSRC(element, RUNCOM.rangeStart(5), top, position, kBackward, kSearch) == 1;
    if (ok) {
      int reg = position - RUNCOM.rangeStart(5) + 1;
      entry = ReferenceEntry(reg);
      value = VV(reg);
    }
  }
  if (!ok) {
    ERRMSG(1, kMessages[1], context.empty() ? element : context);
    return 0;
  }
  // A refusal of the store has been reported by the store.
  return AppendTableValue(entry);
}

bool Terminate(TableForm& form, int layout) { return termtab(form.word, layout) != 0; }

// "(Y=" or "(y=", the value and ")": the value text.
bool YHead(std::string_view element, std::string& y) {
  if (!(StartsWith(element, "(Y=") || StartsWith(element, "(y=")) || !EndsWith(element, ')') || element.size() < 5)
    return false;
  y = std::string(element.substr(3, element.size() - 4));
  return true;
}

// Flat list x1,y1,x2,y2,...; optionally REPEAT.
bool TBL11(ElementReader& reader, std::string element, int delimiter, TableForm& form, int pwl) {
  TraceScope trace("TBL11");
  // Local error indexes: 1 -> 436, 2 -> 302, 3 -> 137, 4 -> 167, 5 -> 10, 6 -> 112, 7 -> 6.
  constexpr int kMessages[8] = {0, 436, 302, 137, 167, 10, 112, 6};
  Failure failure;
  auto read = [&]() -> bool {
    if (initab(1) == 0) return false;
    int count = 0;
    bool periodic = false;
    double previous = 0;
    for (;;) {
      if (element == "REPEAT" && count > 0) {
        if (delimiter != kEnd) return failure.Set(7, element);
        if (pwl != 0) return failure.Set(4, element);
        periodic = true;
        break;
      }
      double value = 0;
      if (TABADD(element, count, value) == 0) return false;
      if (count % 2 == 1) {
        if (count > 1 && !(value > previous)) return failure.Set(1, element);
        previous = value;
      }
      if (delimiter == kEnd) break;
      if (delimiter == kColon) return failure.Set(5, element);
      if (delimiter != kComma) return failure.Set(6, ContextObject());
      if (!reader.Next(element, delimiter)) return false;
    }
    if (count % 2 != 0) return failure.Set(3, ContextObject());
    form.word[0] = pwl != 0 ? 2 : 1;
    form.word[1] = 1;
    form.word[2] = count / 2;
    form.word[3] = 1;
    form.word[4] = periodic ? RUNCOM.CodeBoundary : 0;
    if (!Terminate(form, 1)) return false;
    int unused = 0;
    if (periodic && CheckPeriodicTable(unused) == 0) return failure.Set(2, ContextObject());
    return true;
  };
  bool ok = read();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

// Vectors (x1,y11,...,y1k),(x2,y21,...,y2k),...; optionally REPEAT. element is the first x value
// without its "(".
bool TBL12(ElementReader& reader, std::string element, int delimiter, TableForm& form, int pwl) {
  TraceScope trace("TBL12");
  // Local error indexes: 1 -> 436, 2 -> 302, 3 -> 22, 4 -> 167, 5 -> 10, 6 -> 112, 7 -> 6, 8 -> 7,
  // 9 -> 21.
  constexpr int kMessages[10] = {0, 436, 302, 22, 167, 10, 112, 6, 7, 21};
  Failure failure;
  auto delimiterError = [&](int d, std::string_view text) {
    return d == kColon ? failure.Set(5, text) : failure.Set(6, ContextObject());
  };
  auto read = [&]() -> bool {
    if (initab(1) == 0) return false;
    int count = 0, points = 0, columns = 0;
    bool periodic = false;
    double previous = 0;
    for (;;) {
      // element: the x value of a point.
      bool closed = EndsWith(element, ')');
      if (closed) element.pop_back();
      double x = 0;
      if (TABADD(element, count, x) == 0) return false;
      if (points > 0 && !(x > previous)) return failure.Set(1, element);
      previous = x;
      int values = 0;
      while (!closed) {
        if (delimiter == kEnd) return failure.Set(8, element);
        if (delimiter != kComma) return delimiterError(delimiter, element);
        if (!reader.Next(element, delimiter)) return false;
        if (StartsWith(element, "(")) return failure.Set(8, element);
        closed = EndsWith(element, ')');
        if (closed) element.pop_back();
        double y = 0;
        if (TABADD(element, count, y) == 0) return false;
        ++values;
      }
      if (points == 0) columns = values;
      if (values == 0 || values != columns) return failure.Set(3, ContextObject());
      ++points;
      if (delimiter == kEnd) break;
      if (delimiter != kComma) return delimiterError(delimiter, element);
      if (!reader.Next(element, delimiter)) return false;
      if (element == "REPEAT") {
        if (delimiter != kEnd) return failure.Set(7, element);
        if (pwl != 0) return failure.Set(4, element);
        periodic = true;
        break;
      }
      if (!StartsWith(element, "(")) return failure.Set(9, element);
      element.erase(0, 1);
    }
    form.word[0] = columns > 1 || pwl != 0 ? 2 : 1;
    form.word[1] = 1;
    form.word[2] = points;
    form.word[3] = columns;
    form.word[4] = periodic ? RUNCOM.CodeBoundary : 0;
    if (!Terminate(form, 1)) return false;
    int unused = 0;
    if (periodic && CheckPeriodicTable(unused) == 0) return failure.Set(2, ContextObject());
    return true;
  };
  bool ok = read();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

// The fields of a data line of a table file: values separated by blanks, TABs or single commas.
// 0, or the local index of TBL13 that refuses the line (4 an empty field, 5 a leading comma).
int SplitTableLine(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  bool comma = false;  // a comma since the last value
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == ',') {
      if (fields.empty()) return 5;
      if (comma) return 4;
      comma = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') ++i;
    fields.emplace_back(line.substr(start, i - start));
    comma = false;
  }
  return comma ? 4 : 0;
}

// A table file: one point per data line.
bool TBL13(const std::string& name, TableForm& form) {
  TraceScope trace("TBL13");
  // Local error indexes: 1 -> 703, 2 -> 704, 3 -> 147, 4 -> 499, 5 -> 22, 6 -> 449, 7 -> 759.
  constexpr int kMessages[8] = {0, 703, 704, 147, 499, 22, 449, 759};
  Failure failure;
  int unit = -1;
  auto read = [&]() -> bool {
    std::string path, report;
    int status = 0;
    if (!ReportLibraryFile(name, path, report, status)) return failure.Set(status == 1 ? 1 : status == 2 ? 2 : 3, name);
    if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) return false;
    if (initab(1) == 0) return false;
    int lines = 0, perLine = 0, count = 0;
    double previous = 0;
    std::string line;
    std::vector<std::string> fields;
    for (int number = 1;; ++number) {
      int read = platform::ReadRecord(unit, line);
      if (read == platform::kEndOfFile) break;
      char where[16];
      std::snprintf(where, sizeof where, " line%5d", number);
      std::string context = "File: " + name + where;
      if (read != 0) return failure.Set(3, context);
      // A longer line would lose its end.
      if (static_cast<int>(line.size()) > kTableFileLine) return failure.Set(4, context);
      std::string_view text(line);
      text = text.substr(0, std::min(text.size(), text.find('#')));
      if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
      int refused = SplitTableLine(text, fields);
      if (refused != 0) return failure.Set(refused, context);
      int values = static_cast<int>(fields.size());
      if (lines == 0 && values < 2) return failure.Set(4, context);
      if (lines > 0 && values != perLine) return failure.Set(5, context);
      for (int k = 0; k < values; ++k) {
        double value = 0;
        if (TABADD(fields[static_cast<std::size_t>(k)], count, value, context) == 0) return false;
        if (k == 0) {
          if (lines > 0 && !(value > previous)) return failure.Set(6, context);
          previous = value;
        }
      }
      if (lines == 0) perLine = values;
      ++lines;
    }
    CLOSUN(unit);
    if (lines < 2) return failure.Set(7, "File: " + name);
    form.word[0] = perLine > 2 ? 2 : 1;
    form.word[1] = 1;
    form.word[2] = lines;
    form.word[3] = perLine - 1;
    form.word[4] = 0;
    return Terminate(form, 1);
  };
  bool ok = read();
  CLOSUN(unit);
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

// Two-variable grid (X:x1,...,xn,(Y=y1):a11,...,a1n,(Y=y2):a21,...,a2n).
bool TBL21(ElementReader& reader, TableForm& form) {
  TraceScope trace("TBL21");
  // Local error indexes: 1 -> 436, 2 -> 22, 3 -> 5, 4 -> 162, 5 -> 112.
  constexpr int kMessages[6] = {0, 436, 22, 5, 162, 112};
  Failure failure;
  auto read = [&]() -> bool {
    if (initab(2) == 0) return false;
    int count = 0, n = 0, blocks = 0;
    double previous = 0;
    std::string element;
    int delimiter = 0;
    if (!reader.Next(element, delimiter)) return false;
    while (delimiter == kComma) {
      double x = 0;
      if (TABADD(element, count, x) == 0) return false;
      if (n > 0 && !(x > previous)) return failure.Set(1, element);
      previous = x;
      ++n;
      if (!reader.Next(element, delimiter)) return false;
    }
    for (;;) {
      // element: a "(Y=" head ended by ":".
      if (delimiter == kEnd) return failure.Set(4, element);
      if (delimiter != kColon) return failure.Set(5, ContextObject());
      std::string y;
      if (!YHead(element, y)) return failure.Set(3, element);
      double value = 0;
      if (TABADD(y, count, value) == 0) return false;
      ++blocks;
      int values = 0;
      for (;;) {
        if (!reader.Next(element, delimiter)) return false;
        if (delimiter == kColon) break;
        if (delimiter == kDollar) return failure.Set(5, ContextObject());
        bool last = delimiter == kEnd;
        // Only the last value of the table closes it, with ")".
        if (EndsWith(element, ')') != last) return failure.Set(4, element);
        if (last) element.pop_back();
        if (TABADD(element, count, value) == 0) return false;
        ++values;
        if (last) break;
      }
      if (values != n) return failure.Set(2, ContextObject());
      if (delimiter == kEnd) break;
    }
    form.word[0] = 2;
    form.word[1] = 2;
    form.word[2] = n;
    form.word[3] = blocks;
    form.word[4] = 0;
    return Terminate(form, -1);
  };
  bool ok = read();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

// Two-variable pairs ((Y=y1):(x,a),(x,a),...,(Y=y2):(x,a),...): one curve per "(Y=" block. y is
// the first curve's value.
bool TBL22(ElementReader& reader, const std::string& y, TableForm& form) {
  TraceScope trace("TBL22");
  // Local error indexes: 1 -> 436, 2 -> 5, 3 -> 38, 4 -> 112.
  constexpr int kMessages[5] = {0, 436, 5, 38, 112};
  Failure failure;
  auto read = [&]() -> bool {
    if (initab(2) == 0) return false;
    int count = 0, blocks = 0, points = 0;
    double previous = 0, value = 0;
    if (TABADD(y, count, value) == 0) return false;
    std::string element;
    int delimiter = 0;
    for (;;) {
      if (!reader.Next(element, delimiter)) return false;
      if (delimiter == kColon) {
        std::string next;
        if (!YHead(element, next)) return failure.Set(2, element);
        if (tabbloc() == 0) return false;
        if (TABADD(next, count, value) == 0) return false;
        ++blocks;
        points = 0;
        continue;
      }
      if (!StartsWith(element, "(") || delimiter != kComma) return failure.Set(2, element);
      std::string x = element.substr(1);
      if (TABADD(x, count, value) == 0) return false;
      if (points > 0 && !(value > previous)) return failure.Set(1, "X-value: " + x);
      previous = value;
      if (!reader.Next(element, delimiter)) return false;
      if (!EndsWith(element, ')')) return failure.Set(2, element);
      element.pop_back();
      if (delimiter == kEnd) {
        // The last value closes its pair and the table.
        if (!EndsWith(element, ')')) return failure.Set(3, element);
        element.pop_back();
      } else if (delimiter == kDollar) {
        return failure.Set(4, ContextObject());
      } else if (delimiter != kComma) {
        return failure.Set(2, element);
      }
      if (TABADD(element, count, value) == 0) return false;
      ++points;
      if (delimiter == kEnd) break;
    }
    form.word[0] = 2;
    form.word[1] = 2;
    form.word[2] = -1;
    form.word[3] = blocks + 1;
    form.word[4] = 0;
    return Terminate(form, 1);
  };
  bool ok = read();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  return ok && RUNCOM.KSTAT > 0;
}

// Recognises the data form on the first element and reads the table into the store.
bool TCODE(ElementReader& reader, int pwl) {
  TraceScope trace("TCODE");
  // Local error indexes: 1 -> 19, 2 -> 10.
  constexpr int kMessages[3] = {0, 19, 10};
  TableForm form;
  std::string element;
  int delimiter = 0;
  if (!reader.Next(element, delimiter)) return false;
  int error = 0;
  bool ok = false;
  if (delimiter == kEnd) {
    if (element.size() >= 2 && element.front() == '<' && element.back() == '>')
      ok = TBL13(element.substr(1, element.size() - 2), form);
    else
      error = 1;
  } else if (delimiter == kComma) {
    if (StartsWith(element, "("))
      ok = TBL12(reader, element.substr(1), delimiter, form, pwl);
    else
      ok = TBL11(reader, element, delimiter, form, pwl);
  } else if (delimiter == kColon && (element == "(X" || element == "(x")) {
    ok = TBL21(reader, form);
  } else if (delimiter == kColon && (StartsWith(element, "((Y=") || StartsWith(element, "((y="))) {
    std::string y = element.substr(4);
    if (EndsWith(y, ')')) y.pop_back();
    ok = TBL22(reader, y, form);
  } else {
    error = 2;
  }
  if (error != 0) ERRMSG(error, kMessages[error], element.empty() ? std::string_view(" ") : std::string_view(element));
  return ok && RUNCOM.KSTAT > 0;
}

// The counter of the anonymous tables' auxiliary names.
int gAnonymousTables = 0;

// A new entry of the function-and-table range for a table about to be defined: its slot, or 0
// when the range is full.
int AddTableName(std::string_view name) {
  int& top = RUNCOM.rangeTop(1);
  if (top >= RUNCOM.rangeStart(2) - 1) return 0;
  int slot = 0;
  SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kAdd);
  II(slot) = 0;
  // Tables are numbered in the order in which the store completes them.
  KFADR(slot) = -(TableCount() + 1);
  return slot;
}

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '%' || c == '$' || c == '@' ||
         c == '?';
}

// The position of the ")" that closes the "(" at open (0-based), or npos.
std::size_t Closing(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The positions of the commas at depth 0 of an argument text.
std::vector<std::size_t> TopCommas(std::string_view text) {
  std::vector<std::size_t> commas;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')') --depth;
    if (text[i] == ',' && depth == 0) commas.push_back(i);
  }
  return commas;
}

}  // namespace

void ResetTableDecoderRecords() { gAnonymousTables = 0; }

void TABLE(DecoderCall&) {
  TraceScope trace("TABLE");
  // Local error indexes: 1 -> 3, 2 -> 206, 3 -> 81, 4 -> 249, 5 -> 209, 6 -> 314, 7 -> 112,
  // 8 -> 24, 9 -> 204.
  constexpr int kMessages[10] = {0, 3, 206, 81, 249, 209, 314, 112, 24, 204};
  Failure failure;
  for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
  auto statement = [](int length) {
    return std::string(
        StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
  };
  auto decode = [&]() -> bool {
    int length = 0;
    int result = NEXTA1(length, "=:;,", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return failure.Set(1, " ");
    if (result == 5) {
      SetEndOfInput(true);
      return true;
    }
    std::string name = statement(length);
    std::string shown = name;
    // A subsection that holds END only defines no table.
    if (name == "END" && result == 3) return GTNEXT(length, 1) != 5;
    if (name == "(ID" && result == 1) {
      result = NEXTA1(length, "=:;", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (result < 0) return failure.Set(1, " ");
      std::string id = statement(length);
      double real = 0;
      float shortReal = 0;
      int n = 0;
      if (id.size() < 2 || id.size() > 4 || id.back() != ')' ||
          NUMVAL(id, static_cast<int>(id.size()) - 1, real, shortReal, n) != kIntegerNumber)
        return failure.Set(3, "(ID=" + id);
      if (n < 1 || n > 255) return failure.Set(4, "(ID=" + id);
      name = std::string("#T") + static_cast<char>(n) + "#####";
      shown = "(ID=" + id;
    } else {
      if (name.empty()) return failure.Set(8, " ");
      if (static_cast<int>(name.size()) > kSlotNameMax) return failure.Set(2, name);
    }
    for (int c = 8; c <= 80; ++c) CONTXT(c) = TextAt(shown, c - 7);
    int slot = 0;
    int top = RUNCOM.rangeTop(1);
    if (top >= RUNCOM.rangeStart(2) - 1) return failure.Set(5, shown);
    if (SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1) return failure.Set(6, shown);
    // The register "$" + name passes the table by value; a name that fills its 31 characters
    // would lose its last one there, so two such names must not meet.
    std::string byValue = "$" + name;
    int top5 = RUNCOM.rangeTop(5);
    int position = 0;
    if (top5 >= RUNCOM.rangeStart(6) - 1) return failure.Set(9, shown);
    if (SYMSRC(byValue, RUNCOM.rangeStart(5), top5, position, kForward, kSearch) == 1) return failure.Set(6, shown);
    slot = AddTableName(name);
    SYMSRC(byValue, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), position, kForward, kAdd);
    II(position) = 0;
    VV(position - RUNCOM.rangeStart(5) + 1) = slot + 0.1;

    ElementReader reader;
    if (!TCODE(reader, 0)) return false;

    result = NEXTA1(length, ",;$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return failure.Set(1, shown);
    if (result == 4 && length == 0) {
      SetEndOfInput(true);
      return true;
    }
    if (!StartsWith(statement(length), "END")) return failure.Set(7, shown);
    if (result == 4) SetEndOfInput(true);
    while (result == 1 || result == 2 || result == -1 || result == -2) {
      int n = 0;
      int r = NEXTA1(n, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (r == 3) SetEndOfInput(true);
      result = r == 1 || r == -1 ? 1 : 3;
    }
    return true;
  };
  bool ok = decode();
  if (!ok && failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
}

namespace {
std::string gPiecewiseLinearTable;
}  // namespace

const std::string& PiecewiseLinearTableName() { return gPiecewiseLinearTable; }

int TABEXP(int last, int& newLast, std::string_view delimiters) {
  TraceScope trace("TABEXP");
  gPiecewiseLinearTable.clear();
  // Local error indexes: 1 -> 5, 2 -> 164, 3 -> 219, 4 -> 3, 5 -> 213 (more constructs than the
  // tables of the rewriting hold).
  constexpr int kMessages[6] = {0, 5, 164, 219, 3, 213};
  constexpr int kMaxConstructs = 10;
  Failure failure;
  newLast = last;
  std::string s(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(last, 0, kStatementChars))));
  auto constructAt = [&](std::size_t p) -> int {
    if (p > 0 && delimiters.find(s[p - 1]) == std::string_view::npos) return 0;
    if (s.compare(p, 6, "TABLE(") == 0) return 1;
    if (s.compare(p, 4, "PWL(") == 0) return 2;
    return 0;
  };
  int found = 0;
  bool pwl = false;
  for (std::size_t p = 0; p < s.size(); ++p) {
    int kind = constructAt(p);
    found += kind != 0 ? 1 : 0;
    pwl = pwl || kind == 2;
  }
  if (found == 0) return 0;
  auto rewrite = [&]() -> bool {
    if (found > kMaxConstructs) return failure.Set(5, s.substr(0, 60));
    // A PWL construct is the whole right side of its assignment.
    if (pwl && found > 1) return failure.Set(2, s.substr(0, 60));
    for (int done = 0; done < found; ++done) {
      // The construct that starts last holds no other: the innermost ones go first.
      std::size_t p = s.size();
      int kind = 0;
      while (p > 0 && kind == 0) kind = constructAt(--p);
      if (kind == 0) break;
      std::size_t open = s.find('(', p);
      std::size_t close = Closing(s, open);
      if (close == std::string::npos) return failure.Set(1, s.substr(p, 60));
      std::string data, arguments;
      std::size_t end = close;
      if (kind == 1) {
        if (close + 1 >= s.size() || s[close + 1] != '(') return failure.Set(1, s.substr(p, 60));
        end = Closing(s, close + 1);
        if (end == std::string::npos) return failure.Set(1, s.substr(p, 60));
        data = s.substr(open + 1, close - open - 1);
        arguments = s.substr(close + 2, end - close - 2);
        std::size_t commas = TopCommas(arguments).size();
        if (arguments.empty() || commas > 1) return failure.Set(1, s.substr(p, 60));
        if (commas == 0) arguments = "1," + arguments;
      } else {
        if (close + 1 < s.size() && s[close + 1] == '(') return failure.Set(2, s.substr(p, 60));
        if (p == 0 || s[p - 1] != '=' || close + 1 != s.size()) return failure.Set(2, s.substr(p, 60));
        std::string inner = s.substr(open + 1, close - open - 1);
        std::vector<std::size_t> commas = TopCommas(inner);
        if (commas.empty() || commas[0] == 0) return failure.Set(1, s.substr(p, 60));
        // The built-in "PWL#" takes the curve's argument first and the system variable "@0" last.
        arguments = inner.substr(0, commas[0]) + ",@0";
        data = inner.substr(commas[0] + 1);
      }
      char name[10] = {};
      std::string table;
      int slot = 0;
      do {
        INSAUX(std::span<char>(name, 9), gAnonymousTables);
        table.assign(name, 9);
        int top = RUNCOM.rangeTop(1);
        slot = 0;
        if (SYMSRC(table, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 0) slot = 0;
      } while (slot != 0);
      if (AddTableName(table) == 0) return failure.Set(3, s.substr(p, 60));
      ElementReader reader(data);
      if (!TCODE(reader, kind == 2 ? 1 : 0)) return false;
      s = s.substr(0, p) + table + "(" + arguments + ")" + s.substr(end + 1);
      if (kind == 2) gPiecewiseLinearTable = table;
    }
    if (static_cast<int>(s.size()) > kStatementChars) return failure.Set(4, " ");
    return true;
  };
  bool ok = rewrite();
  if (failure.index != 0) ERRMSG(failure.index, kMessages[failure.index], failure.text);
  if (!ok || RUNCOM.KSTAT <= 0) return 0;
  StatementBuffer.Blank();
  for (std::size_t i = 0; i < s.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = s[i];
  newLast = static_cast<int>(s.size());
  return 1;
}

int TABREF(int& last) {
  std::string s(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(last, 0, kStatementChars))));
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '(') continue;
    std::size_t j = i;
    while (j > 0 && IsNameCharacter(s[j - 1])) --j;
    std::size_t length = i - j;
    if (length < 1 || static_cast<int>(length) > kSlotNameMax) continue;
    int top = RUNCOM.rangeTop(1);
    int slot = 0;
    if (SYMSRC(s.substr(j, length), RUNCOM.rangeStart(1), top, slot, kForward, kSearch) != 1) continue;
    if (slot <= RUNCOM.NSTF || KFADR(slot) >= 0 || GetTableForm(-KFADR(slot)) != 1) continue;
    std::size_t close = Closing(s, i);
    if (close == std::string::npos || close == i + 1) continue;
    if (!TopCommas(std::string_view(s).substr(i + 1, close - i - 1)).empty()) continue;
    if (static_cast<int>(s.size()) + 2 > kStatementChars) return 0;
    s.insert(i + 1, "1,");
  }
  for (std::size_t i = 0; i < s.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = s[i];
  last = static_cast<int>(s.size());
  return 1;
}

}  // namespace tirmex
