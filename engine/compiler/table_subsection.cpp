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
#include "engine/evaluation/evaluation.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

// Delimiters of an element: "," ":" ";" (or the end of inline data) and "$".
constexpr int kComma = 1, kColon = 2, kEnd = 3, kDollar = 4;
constexpr int kTableFileLine = 255;
constexpr double kReferenceFactor = 1.0000000000000005e+200;
constexpr double kReferenceDecoding = 9.999999999999998e-201;

// What the table routines share: the error met, with the text that names its object (at most 73
// characters unless the routine shows it whole, a blank for none), reported at the routine's one exit with its local index.
class TableRoutine {
 protected:
  bool Fail(int error, std::string_view text, std::size_t shown = 73) {
    error_ = error;
    text_ = text.empty() ? std::string(" ") : std::string(text.substr(0, shown));
    return false;
  }
  // messages: the routine's message numbers by local index.
  void Report(std::span<const int> messages) const {
    if (error_ > 0 && static_cast<std::size_t>(error_) < messages.size())
      ERRMSG(error_, messages[static_cast<std::size_t>(error_)], text_);
  }
  int error_ = 0;

 private:
  std::string text_ = " ";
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
      ERRMSG(kTooLong, kTooLongMessage, ContextObject());
      return false;
    }
    // The end of the input inside the data reads as a "$": the data end without their ";".
    delimiter = result > kDollar ? kDollar : result;
    element.assign(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
    return true;
  }

 private:
  // The reader's error by local index.
  enum Error { kTooLong = 1 };  // 3: a statement too long for the buffer
  static constexpr int kTooLongMessage = 3;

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
  enum TabaddError { kUnknownElement = 1 };  // 162
  constexpr int kMessages[kUnknownElement + 1] = {0, 162};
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
    ERRMSG(kUnknownElement, kMessages[kUnknownElement], context.empty() ? element : context);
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

// TBL11: a flat list x1,y1,x2,y2,...; optionally REPEAT.
class FlatListReader : TableRoutine {
 public:
  FlatListReader(ElementReader& reader, TableForm& form, int pwl) : reader_(reader), form_(form), pwl_(pwl) {}
  bool Run(std::string element, int delimiter);

 private:
  enum Error {
    kNotIncreasing = 1,   // 436
    kNotPeriodic,         // 302
    kOddCount,            // 137
    kRepeatInPwl,         // 167
    kColonInList,         // 10
    kMissingEnd,          // 112
    kRepeatNotLast        // 6
  };
  static constexpr int kMessages[kRepeatNotLast + 1] = {0, 436, 302, 137, 167, 10, 112, 6};
  bool Read(std::string& element, int& delimiter);

  ElementReader& reader_;
  TableForm& form_;
  int pwl_;
};

bool FlatListReader::Read(std::string& element, int& delimiter) {
  if (initab(1) == 0) return false;
  int count = 0;
  bool periodic = false;
  double previous = 0;
  for (;;) {
    if (element == "REPEAT" && count > 0) {
      if (delimiter != kEnd) return Fail(kRepeatNotLast, element);
      if (pwl_ != 0) return Fail(kRepeatInPwl, element);
      periodic = true;
      break;
    }
    double value = 0;
    if (TABADD(element, count, value) == 0) return false;
    if (count % 2 == 1) {
      if (count > 1 && !(value > previous)) return Fail(kNotIncreasing, element);
      previous = value;
    }
    if (delimiter == kEnd) break;
    if (delimiter == kColon) return Fail(kColonInList, element);
    if (delimiter != kComma) return Fail(kMissingEnd, ContextObject());
    if (!reader_.Next(element, delimiter)) return false;
  }
  if (count % 2 != 0) return Fail(kOddCount, ContextObject());
  form_.word[0] = pwl_ != 0 ? 2 : 1;
  form_.word[1] = 1;
  form_.word[2] = count / 2;
  form_.word[3] = 1;
  form_.word[4] = periodic ? RUNCOM.CodeBoundary : 0;
  if (!Terminate(form_, 1)) return false;
  int unused = 0;
  if (periodic && CheckPeriodicTable(unused) == 0) return Fail(kNotPeriodic, ContextObject());
  return true;
}

bool FlatListReader::Run(std::string element, int delimiter) {
  TraceScope trace("TBL11");
  const bool ok = Read(element, delimiter);
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

// TBL12: vectors (x1,y11,...,y1k),(x2,y21,...,y2k),...; optionally REPEAT.
class VectorListReader : TableRoutine {
 public:
  VectorListReader(ElementReader& reader, TableForm& form, int pwl) : reader_(reader), form_(form), pwl_(pwl) {}
  // element is the first x value without its "(".
  bool Run(std::string element, int delimiter);

 private:
  enum Error {
    kNotIncreasing = 1,   // 436
    kNotPeriodic,         // 302
    kColumns,             // 22
    kRepeatInPwl,         // 167
    kColonInList,         // 10
    kMissingEnd,          // 112
    kRepeatNotLast,       // 6
    kUnclosedVector,      // 7
    kVectorExpected       // 21
  };
  static constexpr int kMessages[kVectorExpected + 1] = {0, 436, 302, 22, 167, 10, 112, 6, 7, 21};
  bool Read(std::string& element, int& delimiter);
  bool DelimiterError(int delimiter, std::string_view text) {
    return delimiter == kColon ? Fail(kColonInList, text) : Fail(kMissingEnd, ContextObject());
  }

  ElementReader& reader_;
  TableForm& form_;
  int pwl_;
};

bool VectorListReader::Read(std::string& element, int& delimiter) {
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
    if (points > 0 && !(x > previous)) return Fail(kNotIncreasing, element);
    previous = x;
    int values = 0;
    while (!closed) {
      if (delimiter == kEnd) return Fail(kUnclosedVector, element);
      if (delimiter != kComma) return DelimiterError(delimiter, element);
      if (!reader_.Next(element, delimiter)) return false;
      if (StartsWith(element, "(")) return Fail(kUnclosedVector, element);
      closed = EndsWith(element, ')');
      if (closed) element.pop_back();
      double y = 0;
      if (TABADD(element, count, y) == 0) return false;
      ++values;
    }
    if (points == 0) columns = values;
    if (values == 0 || values != columns) return Fail(kColumns, ContextObject());
    ++points;
    if (delimiter == kEnd) break;
    if (delimiter != kComma) return DelimiterError(delimiter, element);
    if (!reader_.Next(element, delimiter)) return false;
    if (element == "REPEAT") {
      if (delimiter != kEnd) return Fail(kRepeatNotLast, element);
      if (pwl_ != 0) return Fail(kRepeatInPwl, element);
      periodic = true;
      break;
    }
    if (!StartsWith(element, "(")) return Fail(kVectorExpected, element);
    element.erase(0, 1);
  }
  form_.word[0] = columns > 1 || pwl_ != 0 ? 2 : 1;
  form_.word[1] = 1;
  form_.word[2] = points;
  form_.word[3] = columns;
  form_.word[4] = periodic ? RUNCOM.CodeBoundary : 0;
  if (!Terminate(form_, 1)) return false;
  int unused = 0;
  if (periodic && CheckPeriodicTable(unused) == 0) return Fail(kNotPeriodic, ContextObject());
  return true;
}

bool VectorListReader::Run(std::string element, int delimiter) {
  TraceScope trace("TBL12");
  const bool ok = Read(element, delimiter);
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

// TBL13: a table file, one point per data line.
class TableFileReader : TableRoutine {
 public:
  TableFileReader(std::string name, TableForm& form) : name_(std::move(name)), form_(form) {}
  bool Run();

 private:
  enum Error {
    kNotFound = 1,   // 703
    kNotAFile,       // 704
    kUnreadable,     // 147
    kBadLine,        // 499: an empty field, a line too long or with fewer than two values
    kBadCount,       // 22: a leading comma, or another count of values than the first line's
    kNotIncreasing,  // 449
    kTooFewLines     // 759
  };
  static constexpr int kMessages[kTooFewLines + 1] = {0, 703, 704, 147, 499, 22, 449, 759};
  bool Read();
  static int SplitLine(std::string_view line, std::vector<std::string>& fields);

  std::string name_;
  TableForm& form_;
  int unit_ = -1;
};

// The fields of a data line: values separated by blanks, TABs or single commas. 0, or the error
// that refuses the line.
int TableFileReader::SplitLine(std::string_view line, std::vector<std::string>& fields) {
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
      if (fields.empty()) return kBadCount;
      if (comma) return kBadLine;
      comma = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') ++i;
    fields.emplace_back(line.substr(start, i - start));
    comma = false;
  }
  return comma ? kBadLine : 0;
}

bool TableFileReader::Read() {
  std::string path, report;
  int status = 0;
  if (!ReportLibraryFile(name_, path, report, status))
    return Fail(status == 1 ? kNotFound : status == 2 ? kNotAFile : kUnreadable, name_);
  if (!OPFILE(unit_, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) return false;
  if (initab(1) == 0) return false;
  int lines = 0, perLine = 0, count = 0;
  double previous = 0;
  std::string line;
  std::vector<std::string> fields;
  for (int number = 1;; ++number) {
    int read = platform::ReadRecord(unit_, line);
    if (read == platform::kEndOfFile) break;
    char where[16];
    std::snprintf(where, sizeof where, " line%5d", number);
    std::string context = "File: " + name_ + where;
    if (read != 0) return Fail(kUnreadable, context);
    // A longer line would lose its end.
    if (static_cast<int>(line.size()) > kTableFileLine) return Fail(kBadLine, context);
    std::string_view text(line);
    text = text.substr(0, std::min(text.size(), text.find('#')));
    if (text.find_first_not_of(" \t") == std::string_view::npos) continue;
    int refused = SplitLine(text, fields);
    if (refused != 0) return Fail(refused, context);
    int values = static_cast<int>(fields.size());
    if (lines == 0 && values < 2) return Fail(kBadLine, context);
    if (lines > 0 && values != perLine) return Fail(kBadCount, context);
    for (int k = 0; k < values; ++k) {
      double value = 0;
      if (TABADD(fields[static_cast<std::size_t>(k)], count, value, context) == 0) return false;
      if (k == 0) {
        if (lines > 0 && !(value > previous)) return Fail(kNotIncreasing, context);
        previous = value;
      }
    }
    if (lines == 0) perLine = values;
    ++lines;
  }
  CLOSUN(unit_);
  if (lines < 2) return Fail(kTooFewLines, "File: " + name_);
  form_.word[0] = perLine > 2 ? 2 : 1;
  form_.word[1] = 1;
  form_.word[2] = lines;
  form_.word[3] = perLine - 1;
  form_.word[4] = 0;
  return Terminate(form_, 1);
}

bool TableFileReader::Run() {
  TraceScope trace("TBL13");
  const bool ok = Read();
  CLOSUN(unit_);
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

// TBL21: a two-variable grid (X:x1,...,xn,(Y=y1):a11,...,a1n,(Y=y2):a21,...,a2n).
class GridReader : TableRoutine {
 public:
  GridReader(ElementReader& reader, TableForm& form) : reader_(reader), form_(form) {}
  bool Run();

 private:
  enum Error {
    kNotIncreasing = 1,  // 436
    kRowLength,          // 22
    kYHeadExpected,      // 5
    kClosing,            // 162
    kMissingEnd          // 112
  };
  static constexpr int kMessages[kMissingEnd + 1] = {0, 436, 22, 5, 162, 112};
  bool Read();

  ElementReader& reader_;
  TableForm& form_;
};

bool GridReader::Read() {
  if (initab(2) == 0) return false;
  int count = 0, n = 0, blocks = 0;
  double previous = 0;
  std::string element;
  int delimiter = 0;
  if (!reader_.Next(element, delimiter)) return false;
  while (delimiter == kComma) {
    double x = 0;
    if (TABADD(element, count, x) == 0) return false;
    if (n > 0 && !(x > previous)) return Fail(kNotIncreasing, element);
    previous = x;
    ++n;
    if (!reader_.Next(element, delimiter)) return false;
  }
  for (;;) {
    // element: a "(Y=" head ended by ":".
    if (delimiter == kEnd) return Fail(kClosing, element);
    if (delimiter != kColon) return Fail(kMissingEnd, ContextObject());
    std::string y;
    if (!YHead(element, y)) return Fail(kYHeadExpected, element);
    double value = 0;
    if (TABADD(y, count, value) == 0) return false;
    ++blocks;
    int values = 0;
    for (;;) {
      if (!reader_.Next(element, delimiter)) return false;
      if (delimiter == kColon) break;
      if (delimiter == kDollar) return Fail(kMissingEnd, ContextObject());
      bool last = delimiter == kEnd;
      // Only the last value of the table closes it, with ")".
      if (EndsWith(element, ')') != last) return Fail(kClosing, element);
      if (last) element.pop_back();
      if (TABADD(element, count, value) == 0) return false;
      ++values;
      if (last) break;
    }
    if (values != n) return Fail(kRowLength, ContextObject());
    if (delimiter == kEnd) break;
  }
  form_.word[0] = 2;
  form_.word[1] = 2;
  form_.word[2] = n;
  form_.word[3] = blocks;
  form_.word[4] = 0;
  return Terminate(form_, -1);
}

bool GridReader::Run() {
  TraceScope trace("TBL21");
  const bool ok = Read();
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

// TBL22: two-variable pairs ((Y=y1):(x,a),(x,a),...,(Y=y2):(x,a),...), one curve per "(Y=" block.
class PairCurveReader : TableRoutine {
 public:
  PairCurveReader(ElementReader& reader, TableForm& form) : reader_(reader), form_(form) {}
  // y is the first curve's value.
  bool Run(const std::string& y);

 private:
  enum Error {
    kNotIncreasing = 1,  // 436
    kPairExpected,       // 5
    kClosing,            // 38
    kMissingEnd          // 112
  };
  static constexpr int kMessages[kMissingEnd + 1] = {0, 436, 5, 38, 112};
  bool Read(const std::string& y);

  ElementReader& reader_;
  TableForm& form_;
};

bool PairCurveReader::Read(const std::string& y) {
  if (initab(2) == 0) return false;
  int count = 0, blocks = 0, points = 0;
  double previous = 0, value = 0;
  if (TABADD(y, count, value) == 0) return false;
  std::string element;
  int delimiter = 0;
  for (;;) {
    if (!reader_.Next(element, delimiter)) return false;
    if (delimiter == kColon) {
      std::string next;
      if (!YHead(element, next)) return Fail(kPairExpected, element);
      if (tabbloc() == 0) return false;
      if (TABADD(next, count, value) == 0) return false;
      ++blocks;
      points = 0;
      continue;
    }
    if (!StartsWith(element, "(") || delimiter != kComma) return Fail(kPairExpected, element);
    std::string x = element.substr(1);
    if (TABADD(x, count, value) == 0) return false;
    if (points > 0 && !(value > previous)) return Fail(kNotIncreasing, "X-value: " + x);
    previous = value;
    if (!reader_.Next(element, delimiter)) return false;
    if (!EndsWith(element, ')')) return Fail(kPairExpected, element);
    element.pop_back();
    if (delimiter == kEnd) {
      // The last value closes its pair and the table.
      if (!EndsWith(element, ')')) return Fail(kClosing, element);
      element.pop_back();
    } else if (delimiter == kDollar) {
      return Fail(kMissingEnd, ContextObject());
    } else if (delimiter != kComma) {
      return Fail(kPairExpected, element);
    }
    if (TABADD(element, count, value) == 0) return false;
    ++points;
    if (delimiter == kEnd) break;
  }
  form_.word[0] = 2;
  form_.word[1] = 2;
  form_.word[2] = -1;
  form_.word[3] = blocks + 1;
  form_.word[4] = 0;
  return Terminate(form_, 1);
}

bool PairCurveReader::Run(const std::string& y) {
  TraceScope trace("TBL22");
  const bool ok = Read(y);
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

// TCODE: recognises the data form on the first element and reads the table into the store.
class TableDataDecoder : TableRoutine {
 public:
  TableDataDecoder(ElementReader& reader, int pwl) : reader_(reader), pwl_(pwl) {}
  bool Run();

 private:
  enum Error {
    kFileNameForm = 1,  // 19: a single element that is no <file name>
    kUnknownForm        // 10
  };
  static constexpr int kMessages[kUnknownForm + 1] = {0, 19, 10};
  bool Read();

  ElementReader& reader_;
  int pwl_;
  TableForm form_;
};

bool TableDataDecoder::Read() {
  std::string element;
  int delimiter = 0;
  if (!reader_.Next(element, delimiter)) return false;
  if (delimiter == kEnd) {
    if (element.size() >= 2 && element.front() == '<' && element.back() == '>')
      return TableFileReader(element.substr(1, element.size() - 2), form_).Run();
    return Fail(kFileNameForm, element, std::string_view::npos);
  }
  if (delimiter == kComma) {
    if (StartsWith(element, "(")) return VectorListReader(reader_, form_, pwl_).Run(element.substr(1), delimiter);
    return FlatListReader(reader_, form_, pwl_).Run(element, delimiter);
  }
  if (delimiter == kColon && (element == "(X" || element == "(x")) return GridReader(reader_, form_).Run();
  if (delimiter == kColon && (StartsWith(element, "((Y=") || StartsWith(element, "((y="))) {
    std::string y = element.substr(4);
    if (EndsWith(y, ')')) y.pop_back();
    return PairCurveReader(reader_, form_).Run(y);
  }
  return Fail(kUnknownForm, element, std::string_view::npos);
}

bool TableDataDecoder::Run() {
  TraceScope trace("TCODE");
  const bool ok = Read();
  Report(kMessages);
  return ok && RUNCOM.KSTAT > 0;
}

bool TCODE(ElementReader& reader, int pwl) { return TableDataDecoder(reader, pwl).Run(); }

// The counter of the anonymous tables' auxiliary names.
int gAnonymousTables = 0;
// The table of the statement's PWL construct, empty when it has none.
std::string gPiecewiseLinearTable;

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

// TABLE: one table of the $TAB subsection, its name or (ID=n) head, its data, and END.
class TableSubsectionDecoder : TableRoutine {
 public:
  void Run();

 private:
  enum Error {
    kTooLong = 1,      // 3
    kNameTooLong,      // 206
    kIdForm,           // 81
    kIdRange,          // 249
    kRangeFull,        // 209
    kDefinedTwice,     // 314
    kMissingEnd,       // 112
    kNoName,           // 24
    kRegistersFull     // 204
  };
  static constexpr int kMessages[kRegistersFull + 1] = {0, 3, 206, 81, 249, 209, 314, 112, 24, 204};
  bool Decode();
  bool Head(int& length, int& result, std::string& name, std::string& shown);
  bool EnterName(const std::string& name, const std::string& shown);
  bool End(const std::string& shown);
};

std::string StatementHead(int length) {
  return std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars))));
}

// The table's name, or "(ID=n)" that names the n-th numbered table: name is the name entered,
// shown the text that names the table in a message.
bool TableSubsectionDecoder::Head(int& length, int& result, std::string& name, std::string& shown) {
  if (name == "(ID" && result == 1) {
    result = NEXTA1(length, "=:;", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return Fail(kTooLong, " ");
    std::string id = StatementHead(length);
    double real = 0;
    float shortReal = 0;
    int n = 0;
    if (id.size() < 2 || id.size() > 4 || id.back() != ')' ||
        NUMVAL(id, static_cast<int>(id.size()) - 1, real, shortReal, n) != kIntegerNumber)
      return Fail(kIdForm, "(ID=" + id);
    if (n < 1 || n > 255) return Fail(kIdRange, "(ID=" + id);
    name = std::string("#T") + static_cast<char>(n) + "#####";
    shown = "(ID=" + id;
    return true;
  }
  if (name.empty()) return Fail(kNoName, " ");
  if (static_cast<int>(name.size()) > kSlotNameMax) return Fail(kNameTooLong, name);
  return true;
}

// The name in the function-and-table range, and the register "$" + name that passes the table by
// value.
bool TableSubsectionDecoder::EnterName(const std::string& name, const std::string& shown) {
  int slot = 0;
  int top = RUNCOM.rangeTop(1);
  if (top >= RUNCOM.rangeStart(2) - 1) return Fail(kRangeFull, shown);
  if (SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1) return Fail(kDefinedTwice, shown);
  // A name that fills its 31 characters would lose its last one in the register's name, so two
  // such names must not meet.
  std::string byValue = TableValueRegisterName(name);
  int top5 = RUNCOM.rangeTop(5);
  int position = 0;
  if (top5 >= RUNCOM.rangeStart(6) - 1) return Fail(kRegistersFull, shown);
  if (SYMSRC(byValue, RUNCOM.rangeStart(5), top5, position, kForward, kSearch) == 1)
    return Fail(kDefinedTwice, shown);
  slot = AddTableName(name);
  SYMSRC(byValue, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), position, kForward, kAdd);
  II(position) = 0;
  VV(position - RUNCOM.rangeStart(5) + 1) = slot + 0.1;
  return true;
}

// END after the data; the statements up to the next ";" are passed over.
bool TableSubsectionDecoder::End(const std::string& shown) {
  int length = 0;
  int result = NEXTA1(length, ",;$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result < 0) return Fail(kTooLong, shown);
  if (result == 4 && length == 0) {
    SetEndOfInput(true);
    return true;
  }
  if (!StartsWith(StatementHead(length), "END")) return Fail(kMissingEnd, shown);
  if (result == 4) SetEndOfInput(true);
  while (result == 1 || result == 2 || result == -1 || result == -2) {
    int n = 0;
    int r = NEXTA1(n, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (r == 3) SetEndOfInput(true);
    result = r == 1 || r == -1 ? 1 : 3;
  }
  return true;
}

bool TableSubsectionDecoder::Decode() {
  int length = 0;
  int result = NEXTA1(length, "=:;,", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result < 0) return Fail(kTooLong, " ");
  if (result == 5) {
    SetEndOfInput(true);
    return true;
  }
  std::string name = StatementHead(length);
  std::string shown = name;
  // A subsection that holds END only defines no table.
  if (name == "END" && result == 3) return GTNEXT(length, 1) != 5;
  if (!Head(length, result, name, shown)) return false;
  for (int c = 8; c <= 80; ++c) CONTXT(c) = TextAt(shown, c - 7);
  if (!EnterName(name, shown)) return false;
  ElementReader reader;
  if (!TCODE(reader, 0)) return false;
  return End(shown);
}

void TableSubsectionDecoder::Run() {
  TraceScope trace("TABLE");
  for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
  Decode();
  Report(kMessages);
}

// TABEXP: the TABLE(data)(arguments) and PWL(argument,data) constructs of the statement, innermost
// first, each into an anonymous table and a call of it.
class ConstructRewriter : TableRoutine {
 public:
  ConstructRewriter(int last, std::string_view delimiters)
      : delimiters_(delimiters),
        s_(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(last, 0, kStatementChars)))) {}
  // 1 when the statement held constructs and was rewritten; newLast is its new length.
  int Run(int& newLast);

 private:
  enum Error {
    kConstructForm = 1,   // 5
    kPwlPlace,            // 164
    kRangeFull,           // 219
    kTooLong,             // 3
    kTooManyConstructs    // 213: more than the tables of the rewriting hold
  };
  static constexpr int kMessages[kTooManyConstructs + 1] = {0, 5, 164, 219, 3, 213};
  static constexpr int kMaxConstructs = 10;
  static constexpr int kTableConstruct = 1, kPwlConstruct = 2;
  int ConstructAt(std::size_t p) const;
  bool Rewrite();
  bool Construct(std::size_t p, int kind);

  std::string_view delimiters_;
  std::string s_;
  int found_ = 0;
  bool pwl_ = false;
};

// The construct that starts at p, after a delimiter: 0 none.
int ConstructRewriter::ConstructAt(std::size_t p) const {
  if (p > 0 && delimiters_.find(s_[p - 1]) == std::string_view::npos) return 0;
  if (s_.compare(p, 6, "TABLE(") == 0) return kTableConstruct;
  if (s_.compare(p, 4, "PWL(") == 0) return kPwlConstruct;
  return 0;
}

// One construct starting at p into its table and the call that replaces it.
bool ConstructRewriter::Construct(std::size_t p, int kind) {
  std::size_t open = s_.find('(', p);
  std::size_t close = Closing(s_, open);
  if (close == std::string::npos) return Fail(kConstructForm, s_.substr(p, 60));
  std::string data, arguments;
  std::size_t end = close;
  if (kind == kTableConstruct) {
    if (close + 1 >= s_.size() || s_[close + 1] != '(') return Fail(kConstructForm, s_.substr(p, 60));
    end = Closing(s_, close + 1);
    if (end == std::string::npos) return Fail(kConstructForm, s_.substr(p, 60));
    data = s_.substr(open + 1, close - open - 1);
    arguments = s_.substr(close + 2, end - close - 2);
    std::size_t commas = TopCommas(arguments).size();
    if (arguments.empty() || commas > 1) return Fail(kConstructForm, s_.substr(p, 60));
    if (commas == 0) arguments = "1," + arguments;
  } else {
    if (close + 1 < s_.size() && s_[close + 1] == '(') return Fail(kPwlPlace, s_.substr(p, 60));
    if (p == 0 || s_[p - 1] != '=' || close + 1 != s_.size()) return Fail(kPwlPlace, s_.substr(p, 60));
    std::string inner = s_.substr(open + 1, close - open - 1);
    std::vector<std::size_t> commas = TopCommas(inner);
    if (commas.empty() || commas[0] == 0) return Fail(kConstructForm, s_.substr(p, 60));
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
  if (AddTableName(table) == 0) return Fail(kRangeFull, s_.substr(p, 60));
  ElementReader reader(data);
  if (!TCODE(reader, kind == kPwlConstruct ? 1 : 0)) return false;
  s_ = s_.substr(0, p) + table + "(" + arguments + ")" + s_.substr(end + 1);
  if (kind == kPwlConstruct) gPiecewiseLinearTable = table;
  return true;
}

bool ConstructRewriter::Rewrite() {
  if (found_ > kMaxConstructs) return Fail(kTooManyConstructs, s_.substr(0, 60));
  // A PWL construct is the whole right side of its assignment.
  if (pwl_ && found_ > 1) return Fail(kPwlPlace, s_.substr(0, 60));
  for (int done = 0; done < found_; ++done) {
    // The construct that starts last holds no other: the innermost ones go first.
    std::size_t p = s_.size();
    int kind = 0;
    while (p > 0 && kind == 0) kind = ConstructAt(--p);
    if (kind == 0) break;
    if (!Construct(p, kind)) return false;
  }
  if (static_cast<int>(s_.size()) > kStatementChars) return Fail(kTooLong, " ");
  return true;
}

int ConstructRewriter::Run(int& newLast) {
  for (std::size_t p = 0; p < s_.size(); ++p) {
    int kind = ConstructAt(p);
    found_ += kind != 0 ? 1 : 0;
    pwl_ = pwl_ || kind == kPwlConstruct;
  }
  if (found_ == 0) return 0;
  const bool ok = Rewrite();
  Report(kMessages);
  if (!ok || RUNCOM.KSTAT <= 0) return 0;
  StatementBuffer.Blank();
  for (std::size_t i = 0; i < s_.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = s_[i];
  newLast = static_cast<int>(s_.size());
  return 1;
}

}  // namespace

std::string TableValueRegisterName(std::string_view table) { return "$" + std::string(table); }

void ResetTableDecoderRecords() { gAnonymousTables = 0; }

void TABLE(DecoderCall&) {
  TableSubsectionDecoder decoder;
  decoder.Run();
}

const std::string& PiecewiseLinearTableName() { return gPiecewiseLinearTable; }

int TABEXP(int last, int& newLast, std::string_view delimiters) {
  TraceScope trace("TABEXP");
  gPiecewiseLinearTable.clear();
  newLast = last;
  ConstructRewriter rewriter(last, delimiters);
  return rewriter.Run(newLast);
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
