// Initial values: the $INI subsection of an analysis section. Each statement gives a start value to
// a variable, a class of variables or the variables whose names match a pattern; SET statements of
// the D.C section freeze a capacitor voltage or an inductor current; DC_SOLUTION starts from the DC
// solution; LASTOUT reads the statements from a saved-solution file. One counted list of pairs
// (quantity word, value word) per analysis kind in the list store, located by INITL.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

namespace {

// INIDAT's errors by local index.
constexpr int kInidatMessages[28] = {0,   3,   27,  365, 19,  30,  14,  366, 2,   367, 368, 369, 412, 371,
                                     372, 4,   112, 110, 201, 156, 157, 270, 494, 267, 268, 271, 114, 4};
// The values index kInidatMessages, so the order here must match that table: kMissingEquals is 5
// and selects message 30. Counting starts at 1 because an error_ of 0 means that no local error
// was recorded.
enum InidatError {
  kTooLong = 1,
  kUnbalanced,
  kSetOutsideDc,
  kFileName,
  kMissingEquals,
  kIllegalNumber,
  kLabel,
  kSeveralItems,
  kSeveralArguments,
  kUnknownPath,
  kIllegalQuantity,
  kNoSuchBranch,
  kNotFreezable,
  kUndefinedVariable,
  kPathDepth,
  kMissingEnd,
  kEmptySubsection,
  kRegisterFull,
  kDcSolutionInDc,
  kNoDcSection,
  kMatrixKind,
  kMatrixIndex,
  kMatrixColumn,
  kMatrixRow,
  kUndefinedMatrix,
  kDamagedRecord,
  kIllegalStatement
};
constexpr int kRecordChars = 80;
// Names are compared on their first eight characters, and the place in the table becomes the code:
// V*ALL gives B_ + 1 and SYSVAR*A gives B_ + 6. Reordering the names changes the stored codes.
constexpr std::string_view kClassNames[6] = {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL", "SYSVAR*A"};

// Decodes one subsection for one analysis kind. Run fetches statements from the description or a
// saved-solution file, Statement sorts out the keywords, and ValueStatement appends the pairs. A
// method that returns false ends the decoding.
class InitialValueDecoder {
 public:
  explicit InitialValueDecoder(int kind) : kind_(kind), B_(RUNCOM.CodeBoundary) {}
  void Run();

 private:
  // Only records the error, so that a caller can write "return Fail(...)"; Run issues the message
  // once, after its loop.
  bool Fail(int index) {
    error_ = index;
    return false;
  }
  // Appends a word of the list: each entry is its variable, then its value code (InitialValueList).
  bool Append(int word) {
    // The count goes up before the store, so the word lands just after the last used one. The
    // KSTAT test lets a stopped run end the decoding without a local error.
    ListStore.word(++ListStore.count) = word;
    return RUNCOM.KSTAT > 0;
  }
  bool ReadRecord(bool& ended, int& length);
  bool OpenSavedSolution(int from, int to);
  bool Statement(int from, int to, bool& ended);
  bool ValueStatement(int from, int to);
  bool ValueWord(int registerCode, double value);
  bool MatrixElement(OutputItem& item, std::string& first, std::size_t dot);

  int kind_;
  int B_;
  // Pairs appended so far; Run writes it into the head word of the list only when END is reached.
  int entries_ = 0;
  int unit_ = 0;       // the saved-solution file's unit, 0 when statements come from the description
  bool set_ = false;   // the SET mark of the statement last read from the description
  std::string fileName_;
  int error_ = 0;
};

// The next record of the saved-solution file into the statement buffer; ended at the end of the file.
bool InitialValueDecoder::ReadRecord(bool& ended, int& length) {
  ended = false;
  std::vector<unsigned char> record;
  const int status = platform::ReadUnformatted(unit_, record);
  if (status == platform::kEndOfFile) {
    // Clearing unit_ sends Run back to the description within the same pass of its loop.
    CLOSUN(unit_);
    unit_ = 0;
    ended = true;
    return true;
  }
  // Each record is one 80-character text: a damaged, short or long one is not read on.
  if (status != 0 || record.size() != static_cast<std::size_t>(kRecordChars)) {
    ShowContextObject("File: " + fileName_);
    return Fail(kDamagedRecord);
  }
  // The whole buffer is blanked first, because a record fills only its first 80 columns and an
  // earlier statement may have been longer.
  StatementBuffer.Blank();
  for (int i = 0; i < kRecordChars; ++i) StatementBuffer(i + 1) = static_cast<char>(record[static_cast<std::size_t>(i)]);
  length = LastNonBlank(StatementBuffer.View().substr(0, kRecordChars));
  return true;
}

bool InitialValueDecoder::OpenSavedSolution(int from, int to) {
  std::string name = "LAST.DAT";
  // LASTOUT takes up from to from + 6, so anything beyond is a file name in the form =<name>. For
  // LASTOUT=<A.DAT> the rest is =<A.DAT>, eight characters, and the five from index 2 give A.DAT.
  if (to > from + 6) {
    const std::string rest = StatementTextOf(from + 7, to);
    if (rest.size() < 3 || rest.substr(0, 2) != "=<" || rest.back() != '>') return Fail(kFileName);
    name = rest.substr(2, rest.size() - 3);
  }
  fileName_ = name;
  const std::string path = GetInputDirPath() + name;
  int unit = 0;
  // A failed open returns without a local index, so Run adds no message of its own.
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Unformatted, UnitKeep::Permanent)) return false;
  unit_ = unit;
  RUNCOM.UNIT(2) = unit;
  return true;
}

// A non-zero register code is stored as it is. Otherwise the number goes through StoreCoefficient,
// whose 0 is taken as a full register.
bool InitialValueDecoder::ValueWord(int registerCode, double value) {
  if (registerCode != 0) return Append(registerCode);
  const int code = StoreCoefficient(value);
  if (code == 0) return Fail(kRegisterFull);
  return Append(code);
}

// An element M.(row,column) of an internal matrix names the component that holds it.
bool InitialValueDecoder::MatrixElement(OutputItem& item, std::string& first, std::size_t dot) {
  const std::string name = first.substr(0, std::min<std::size_t>(dot, 32));
  ShowContextObject(name);
  int path = 0;
  if (item.pathCount > 1)
    FNDNAM(item.pathCount, path, std::span<const FixedText<32>>(&item.pathNames(1), kPathNames));
  OutputMatrix matrix;
  bool found = false;
  // The name and the path must both agree, since the same matrix name may stand under different
  // paths; the first match ends the search.
  for (int k = 1; k <= OutputMatrixCount() && !found; ++k)
    found = OutputMatrixAt(k, matrix) && matrix.name.Trimmed() == name && matrix.path == path;
  if (!found) return Fail(kUndefinedMatrix);
  if (matrix.kind == kMatrixPlain || matrix.kind == kMatrixPlainCopy) return Fail(kMatrixKind);
  const std::size_t comma = first.find(',', dot);
  const std::size_t close = first.find(')', dot);
  if (comma == std::string::npos || close == std::string::npos || close < comma) return Fail(kMatrixIndex);
  // dot points at the period and dot + 1 at the parenthesis. In M.(2,3) dot is 1, the comma is at
  // 4 and the closing parenthesis at 6, giving row text 2 and column text 3.
  const std::string rowText = first.substr(dot + 2, comma - dot - 2);
  const std::string columnText = first.substr(comma + 1, close - comma - 1);
  double real = 0;
  float shortReal = 0;
  int row = 0, column = 0;
  // Only integer kinds are accepted: an index such as 2.0 is a real number to NUMVAL and is
  // refused.
  if (rowText.empty() || NUMVAL(rowText, static_cast<int>(rowText.size()), real, shortReal, row) != kIntegerNumber ||
      columnText.empty() ||
      NUMVAL(columnText, static_cast<int>(columnText.size()), real, shortReal, column) != kIntegerNumber)
    return Fail(kMatrixIndex);
  if (column < 1 || column > matrix.columns) return Fail(kMatrixColumn);
  if (row < 1 || row > matrix.rows) return Fail(kMatrixRow);
  // Elements lie row by row from base. With base 10 and 3 columns, element (2,3) is component 10 +
  // 3 + 2 = 15.
  const int q = matrix.base + (row - 1) * matrix.columns + column - 1;
  const ComponentList list;
  const int count = list.Position() > 0 ? list.Count() : 0;
  // The computed position is checked against the component count before the record is read.
  if (q < 1 || q > count) return Fail(kUndefinedMatrix);
  char buffer[kSlotNameMax + 1] = {};
  const int n = GetStringSlot(std::abs(list.Record(q).NameSlot()), buffer);
  // The component name replaces the matrix reference both in first and in the item, so
  // ValueStatement goes on as if the component had been written.
  first.assign(buffer, static_cast<std::size_t>(std::clamp(n, 0, kSlotNameMax)));
  item.arguments(1) = FixedText<80>(first);
  return true;
}

bool InitialValueDecoder::ValueStatement(int from, int to) {
  const int equals = STMPOS("=", from, to, StatementBuffer.View());
  // This catches both a missing equals sign, where STMPOS gives 0, and one with nothing before it.
  if (equals <= from) return Fail(kMissingEquals);
  const int k = equals - 1;
  ShowContextObject(StatementTextOf(from, k));
  // A saved record writes a positive value with a blank sign.
  if (TextAt(StatementBuffer.View(), equals + 1) == ' ') StatementBuffer(equals + 1) = '+';
  std::string value = StatementTextOf(equals + 1, std::min(to, equals + kRecordChars));
  const int length = static_cast<int>(value.size());
  while (!value.empty() && value.back() == ' ') value.pop_back();
  int registerCode = 0;
  double number = 0;
  int position = 0;
  int top = RUNCOM.rangeTop(5);
  // A register name is tried before a number. If the search fails, registerCode stays 0, which
  // tells ValueWord to store the number instead.
  if (length < 32 && !value.empty() &&
      SYMSRC(value, RUNCOM.rangeStart(5), top, position, kBackward, kSearch) == 1) {
    // The code counts from 1 within the range: with a range start of 101, position 103 becomes
    // RegisterCode(3).
    registerCode = RegisterCode(position - RUNCOM.rangeStart(5) + 1);
  } else {
    // A lone plus sign stands for zero; NUMVAL would refuse it because no digit follows.
    if (value == "+") value = "+0";
    float shortReal = 0;
    int integer = 0;
    if (value.empty() || NUMVAL(value, static_cast<int>(value.size()), number, shortReal, integer) == kNotANumber)
      return Fail(kIllegalNumber);
  }

  OutputItem item;
  int pos = from, depth = 1, more = 0;
  // Only the text before the equals sign is parsed. The more and depth results are judged further
  // down, once the pattern case is out of the way.
  NEXTOU(StatementBuffer.View(), pos, k, depth, more, item);
  if (RUNCOM.KSTAT <= 0) return false;

  std::string first(item.arguments(1).Trimmed());
  const std::size_t dot = first.find(".(");
  if (dot != std::string::npos && dot > 0 && !MatrixElement(item, first, dot)) return false;

  if (!item.pattern.Trimmed().empty()) {
    // One pattern can give many pairs, all with the same value. If AINREC finds no record, the
    // statement adds nothing and still succeeds, leaving the check for an empty subsection to Run.
    BRNAME(OutputWork.match, kMatchRows, RUNCOM.rangeStart(5), RUNCOM.rangeTop(5), 6, item.pattern.Trimmed());
    OutputCodeRecord record;
    for (int i = 1; AINREC(OutputWork.match, i, record); ++i) {
      if (!Append(record(kRecordCode))) return false;
      ++entries_;
      if (!ValueWord(registerCode, number)) return false;
    }
    return true;
  }

  if (more != 0) return Fail(kSeveralItems);
  if (item.argumentCount > 1) return Fail(kSeveralArguments);
  int path = 0;
  if (item.pathCount > 1) {
    FNDNAM(item.pathCount, path, std::span<const FixedText<32>>(&item.pathNames(1), kPathNames));
    if (path < 0) return Fail(kUnknownPath);
  }
  if (item.kind == 'B' || item.kind == 'C') return Fail(kIllegalQuantity);
  if (set_) {
    // This number is the branch number and hides the start value inside this block only; the value
    // stored at the end is the outer one.
    int slot = 0, number = 0;
    NAMPOS(first, slot, path, number);
    if (number == 0) return Fail(kNoSuchBranch);
    const char initial = first.empty() ? ' ' : first[0];
    const bool allowed = item.kind == ' ' || (item.kind == 'V' && initial == 'C') ||
                         (item.kind == 'I' && (initial == 'L' || initial == 'R'));
    if (!allowed) return Fail(kNotFreezable);
    // The minus sign sets a frozen branch apart from the quantity codes taken from NAMTYP, which
    // are never negative here.
    if (!Append(-number)) return false;
    RUNCOM.frozenValuesFlag = 1;
  } else {
    int quantity = -1;
    const std::string key = first.substr(0, std::min<std::size_t>(first.size(), 8));
    for (int i = 0; i < 6 && quantity < 0; ++i)
      if (key == kClassNames[i]) quantity = B_ + i + 1;
    if (quantity < 0) {
      const std::size_t letter = std::string_view("VI%TQ").find(item.kind);
      const int kind = letter == std::string_view::npos ? 0 : static_cast<int>(letter) + 1;
      int slots[1] = {0}, groups[1] = {0};
      NAMTYP(1, std::span<const FixedText<80>>(&item.arguments(1), 1), slots, kind, path, groups);
      if (groups[0] < 0) return Fail(kUndefinedVariable);
      ShowContextObject("");
      quantity = groups[0];
    }
    if (!Append(quantity)) return false;
  }
  // By now the quantity word is already stored. A failure leaves it without a value, but the
  // list's count is then never filled in.
  if (depth != 1) return Fail(kPathDepth);
  ++entries_;
  return ValueWord(registerCode, number);
}

bool InitialValueDecoder::Statement(int from, int to, bool& ended) {
  ended = false;
  const int n = std::min(to - from + 1, kRecordChars);
  const std::string keyword = StatementTextOf(from, from + n - 1);
  // The statement is the object of its errors until a value statement names its reference; the
  // context of an earlier subsection must not show.
  ShowContextObject(keyword);
  // Tested before the keywords, so a label is refused on any kind of statement.
  if (n > 8 && keyword.find(",LABEL=") != std::string::npos) return Fail(kLabel);
  if (n == 3 && keyword == "END") {
    ended = true;
    return true;
  }
  if (n == 11 && keyword == "DC_SOLUTION") {
    if (IsDc(kind_)) return Fail(kDcSolutionInDc);
    if (RUNCOM.KOMAND(kDcKind) == 0) return Fail(kNoDcSection);
    // Sets a flag for this kind and appends no pair, so entries_ stays as it was.
    RUNCOM.dcSolutionFlags(kind_) = 1;
    return true;
  }
  // Only the first seven characters are compared, because a file name may follow.
  if (n >= 7 && keyword.substr(0, 7) == "LASTOUT") return OpenSavedSolution(from, to);
  return ValueStatement(from, to);
}

void InitialValueDecoder::Run() {
  TraceScope trace("INIDAT");
  RUNCOM.dcSolutionFlags(kind_) = 0;
  // One word is reserved as the head of the list and its position kept in INITL. If the count was
  // 40, the head is 41 and the first pair takes words 42 and 43.
  RUNCOM.INITL(kind_) = ++ListStore.count;
  const int head = ListStore.count;
  for (;;) {
    int length = 0;
    if (unit_ != 0) {
      bool fileEnded = false;
      if (!ReadRecord(fileEnded, length)) break;
      if (!fileEnded) {
        // File records go straight to ValueStatement, so END, SET( and the other keywords have no
        // meaning in them. They keep the set_ mark of the statement that opened the file.
        if (!ValueStatement(1, length)) break;
        continue;
      }
    }
    const int result = NEXTA1(length, ";$", " ");
    // No file can be open here, since a non-zero unit_ has either left this pass or been cleared
    // at the end of the file; a direct return is enough.
    if (RUNCOM.KSTAT <= 0) return;
    if (result < 0) {
      error_ = kTooLong;
      break;
    }
    bool ended = false;
    if (result == 1 && length > 0) {
      set_ = false;
      int from = 1, to = length;
      if (length >= 4 && StatementTextOf(1, 4) == "SET(") {
        if (TextAt(StatementBuffer.View(), length) != ')') {
          error_ = kUnbalanced;
          break;
        }
        if (!IsDc(kind_)) {
          error_ = kSetOutsideDc;
          break;
        }
        // The value statement lies between the parentheses: SET(C1=5) has length 9, so from is 5
        // and to is 8, which leaves C1=5.
        from = 5;
        to = length - 1;
        set_ = true;
      }
      if (!Statement(from, to, ended)) break;
      if (!ended) continue;
    }
    // The end test.
    const int next = GTNEXT(length, result);
    if (next == 1) {
      if (entries_ == 0) {
        error_ = kEmptySubsection;
        break;
      }
      // The count is written last, so it covers the pairs of the description and of a
      // saved-solution file together.
      InitialValueList(ListStore.word, head).Count() = entries_;
      return;
    }
    if (next == 5) return;
    error_ = next == 3 ? kIllegalStatement : kMissingEnd;
    break;
  }
  // A failure in the middle of a saved-solution file leaves its unit open, so it is closed before
  // the message.
  if (unit_ != 0) CLOSUN(unit_);
  if (error_ != 0) ERRMSG(error_, kInidatMessages[error_], ContextObject());
}

}  // namespace

// Each call has its own decoder, so no count, SET mark or file carries over from another analysis
// kind.
void INIDAT(int kind) {
  InitialValueDecoder decoder(kind);
  decoder.Run();
}

void InitialValueSubsection(DecoderCall& call) { INIDAT(call.kind); }

}  // namespace tirmex
