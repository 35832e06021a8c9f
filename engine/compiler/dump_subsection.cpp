// Dump files: one $DUM subsection compiles its outputs into an output-code list of its own,
// registers the file as an interval of the interval table with the slot's type word (8, 9 or 10),
// and fills the slot's name, prolog, header flag and the formats of its label and value records.
// The file is only named here; the run writes it.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/dump_formats.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// Compiles one $DUM subsection from its statements into a list of output records, an interval of
// the run and a filled dump slot. Decode picks the analysis kind, reserves a list head in
// ListStore and passes statements to Statement until END; output statements append records at
// once, while names, formats and intervals wait in the decoder's members. Finish then builds the
// formats and checks the file name before it fills the slot and registers the interval. Fail
// stores a local error index that Run turns into a message. A called routine that leaves
// RUNCOM.KSTAT at 0 or below ends the work with no message from here.
Table1<DumpSlotRecord, kDumpSlots> DumpSlots;
IntervalWords OutputIntervals;
Table1<FixedText<255>, 3> DumpFileNames;

namespace {

// FILDAT's errors by local index; 19 to 31, 47 and 52 to 54 are those of the dump formats
// (dump_formats.hpp).
enum FildatError {
  kTooLong = 1,              // 3
  kNoBrackets,               // 19
  kAcOutput,                 // 142
  kWildcard,                 // 141
  kOutputType,               // 446
  kGroupLabel,               // 439
  kDepth,                    // 78
  kMissingEnd,               // 112
  kIllegal,                  // 4
  kNoInterval,               // 453
  kLogUse,                   // 452
  kNumber,                   // 14
  kKeyword,                  // 39
  kTooManyFiles,             // 247
  kAcComponents,             // 148
  kGroupDelay,               // 149
  kSecondFft,                // 248
  kAllGroup,                 // 158
  // The jump to 32 leaves 19 to 31 to the format reader, whose indexes Statement passes to Fail
  // unchanged.
  kUnknownMode = 32,         // 177
  kInconsistentMode,         // 176
  kDisplayWildcard,          // 178
  kDisplayCount,             // 179
  kUnbalanced,               // 27
  kDisplayCommas,            // 180
  kDisplaySensitivities,     // 181
  kNoFft,                    // 182
  kModeFirst,                // 183
  kDirectory,                // 252
  kNotWritable,              // 253
  kSecondAxis,               // 434
  kLabelSensitivities = 45,  // 257 (44 has no message)
  kFileName,                 // 286
  kPrologQuotes = 48,        // 596
  kPrologLength,             // 597
  kNoDcSweep,                // 598
  kDerivative                // 755
};
// Subscripted by the local error index, so the order must follow the enumeration and the format
// constants: kAllGroup, index 18, gives 158, and the next thirteen entries serve the format
// faults.
constexpr int kFildatMessages[kValueFormatTooLong + 1] = {
    0,   3,   19,  142, 141, 446, 439, 78,  112, 4,   453, 452, 14,  39,  247, 148, 149, 248, 158,
    84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  177, 176, 178, 179, 27,  180,
    181, 182, 183, 252, 253, 434, 0,   257, 286, 595, 596, 597, 598, 755, 373, 701, 702};
// Ties the two sets of indexes together where they meet. An enumerator inserted before one of
// these points would otherwise shift messages unnoticed.
static_assert(kFormatFirstIndex == kAllGroup + 1 && kTooManyDumpOutputs == kFileName + 1 &&
              kTooManyFormatFields == kDerivative + 1);

constexpr int kFftParameter = 12, kPeriodParameter = 3;
constexpr int kMaxParameters = 400;

std::string_view Text() { return StatementBuffer.View(); }
// Positions count from 1 and both ends are included. A range with to below from gives an empty
// string, which Prolog and FileName rely on for '' and <>.
std::string TextOf(int from, int to) {
  if (to < from) return {};
  return std::string(Text().substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
}
void BlankContextObject() {
  for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
}
// Columns 8 to 80 hold 73 characters; a longer text is cut there. Blanking first keeps the tail of
// a longer earlier object out of the message.
void PutContextObject(std::string_view text) {
  BlankContextObject();
  for (int i = 0; i < static_cast<int>(text.size()) && 8 + i <= 80; ++i) CONTXT(8 + i) = text[static_cast<std::size_t>(i)];
}

// A dump file's name must stay a plain path: no control characters, nothing that a shell or a
// command line would read as more than a name (an option, a pipe, a redirection, a glob).
bool PlainFileName(std::string_view name) {
  // A leading hyphen is refused, but one further on passes. An empty name must leave here before
  // name[0] is read.
  if (name.empty() || name[0] == '-') return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the
    // control-character test; the cast lets them through as part of a name.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (std::string_view("|;&$`\"'*?<>!\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Holds the state of one subsection, from the first statement to the registered interval. A call
// without an analysis kind works on kDescriptionSlot, and Decode may still change kind_ to
// kSpectrumSlot.
class DumpDecoder {
 public:
  explicit DumpDecoder(DecoderCall& call) : call_(call), kind_(call.kind == kNoAnalysis ? kDescriptionSlot : call.kind) {}
  void Run();

 private:
  // Returns false so that a caller can record the fault and leave in one statement. The index must
  // be a valid subscript of kFildatMessages.
  bool Fail(int index) {
    error_ = index;
    return false;
  }
  bool Decode();
  bool Read(int& length, int& result);
  bool Statement(int length, bool& ended);
  bool Interval(std::string_view head, int equal, int length);
  bool Mode(int equal, int length);
  bool FileName(int equal, int length);
  bool Prolog(int equal, int length);
  bool Outputs(int length);
  bool Item(int& pos, int last, int marks, int column, int labelNumber, int parameterCount, int sensitivityMode,
            bool& more);
  bool DisplayEntry(int marks);
  bool Finish();

  DecoderCall& call_;
  int kind_;
  int error_ = 0;
  int number_ = 0;   // the dump number: entry of the file-name table
  // 1 for time, 2 for frequency, 0 for other kinds, and 3 once a spectrum file has a HARMONIC
  // output. It decides whether an interval is allowed, which axis the display gets and where
  // default limits come from, and is packed into the list's count word.
  int dumpMode_ = 0;
  int listHead_ = 0;  // position c of the file's output-code list
  int records_ = 0;
  int callCount_ = 0;
  int reportRow_ = 0;
  int depth_ = 1;
  // Set by records that are neither groups nor kOutConnex; Finish needs it to decide whether this
  // file counts as given outputs.
  bool ordinaryOutput_ = false;
  bool axisPlaced_ = false;
  // Work state of the subsection.
  double values_[3] = {0, 0, 0};
  bool given_[3] = {false, false, false};
  int perDecade_ = 0;
  bool logarithmic_ = false;
  // IPER= with one value replaces the first end and leaves the last at kEveryPeriod.
  double periods_[2] = {kEveryPeriod, kEveryPeriod};
  bool prologGiven_ = false;
  FixedText<80> prolog_;
  std::string name_;
  FixedText<10> formatTag_;
  int headerFlag_ = 1;
  int labelsFlag_ = 1;
  // Element 0 belongs to labels and element 1 to values, so the kind minus 1 is the subscript. A
  // field table with count 0 makes BuildDumpFormat use the default format.
  DumpFormatFields fields_[2];
  OutputItem item_;
  OutputCodeRecord record_;
  int parameters_[kMaxParameters] = {};
};

// Puts the next statement into the statement buffer. True means that result can be examined, not
// that a statement was found: result 1 is a statement, and only then is its nesting checked.
bool DumpDecoder::Read(int& length, int& result) {
  result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result == 1 && TXTLEV(1, length)) return Fail(kUnbalanced);
  return true;
}

// The context object is blanked first, so an error reported here cannot show one left by earlier
// work.
void DumpDecoder::Run() {
  TraceScope trace("FILDAT");
  BlankContextObject();
  Decode();
  if (error_ != 0) ERRMSG(error_, kFildatMessages[error_], ContextObject());
}

// The file's statements up to END into its dump list; false after an error.
bool DumpDecoder::Decode() {
  int length = 0, result = 0;
  bool ended = false;
  if (DumpFileNames(3).LastNonBlank() > 0) return Fail(kTooManyFiles);
  // Entry 3 was just found blank, so stopping at 3 yields a free entry. Entries are filled at the
  // end of Finish, and a subsection that fails leaves its number free.
  for (number_ = 1; number_ < 3 && DumpFileNames(number_).LastNonBlank() > 0; ++number_) {
  }
  if (!Read(length, result)) return false;
  // This statement must come first because it changes kind_, and kind_ selects the dump list
  // reserved below. Statement therefore refuses the same text later with kModeFirst.
  if (result == 1 && length == 8 && TextOf(1, 8) == "MODE=FFT") {
    if (!IsPeriodic(kind_)) return Fail(kNoFft);
    // One spectrum file per description.
    if (call_.dumpFft != 0) return Fail(kSecondFft);
    call_.dumpFft = 1;
    kind_ = kSpectrumSlot;
    if (!Read(length, result)) return false;
  }
  // The file's output-code list, counted in the kind's dump list.
  int& p = RUNCOM.IPDUMP(kind_);
  // A zero position means that the kind has no dump list yet. The new one takes a count word
  // followed by kFiles position words; p is a reference, so the assignment below records it in
  // RUNCOM.
  if (p == 0) {
    if (ListStore.count + 1 + DumpLists::kFiles > kListStoreWords) return Fail(kTooManyFiles);
    ListStore.word(++ListStore.count) = 0;
    p = ListStore.count;
    ListStore.count += DumpLists::kFiles;
  }
  if (ListStore.count + OutputList::kHeadWords > kListStoreWords) return Fail(kTooManyFiles);
  const DumpLists files(ListStore.word, p);
  int f = ++files.Count();
  listHead_ = ListStore.count + 1;
  files.ListPosition(std::min(f, DumpLists::kFiles)) = listHead_;
  // The count stays 0 until Finish stores the real one together with the mode, so a subsection
  // that fails leaves an empty list behind.
  OutputList(ListStore.word, listHead_).CountWord() = 0;
  // ListStore.count is the last word in use. It is moved to the end of the head so that the
  // records follow directly.
  ListStore.count = listHead_ + OutputList::kHeadWords - 1;
  reportRow_ = 0;
  // A NUL in the first character marks a free report row. If none is found, reportRow_ stays 0 and
  // Finish skips the report.
  for (int r = 1; r <= kFileReportRows && reportRow_ == 0; ++r)
    if (FILRPT(r)(1) == '\0') reportRow_ = r;
  item_.Blank();
  dumpMode_ = IsFrequencyDomain(kind_) ? 2 : IsTimeDomain(kind_) ? 1 : 0;

  for (;;) {
    if (result < 0) return Fail(kTooLong);
    if (result != 1) break;
    if (!Statement(length, ended)) return false;
    if (ended) break;
    if (!Read(length, result)) return false;
  }
  if (result == 3) {
    // The end of a file inside the subsection: the driver reports or pops the level.
    SetEndOfInput(true);
    return false;
  }
  // Reached after END, but also when reading stopped at something that is neither a statement nor
  // the end of input. GTNEXT's code tells the cases apart, and Finish runs only when none of the
  // four refused codes comes back.
  int next = GTNEXT(length, result);
  if (next == 5) return false;
  if (next == 2 || next == 4) return Fail(kMissingEnd);
  if (next == 3) return Fail(kIllegal);
  return Finish();
}

// Sorts a statement by the text before its equals sign, or by its opening letters if it has none.
// Whatever matches no keyword is taken as outputs, so a misspelt keyword is reported by the output
// routines.
bool DumpDecoder::Statement(int length, bool& ended) {
  std::string all = TextOf(1, length);
  if (all == "MODE=FFT") return Fail(kModeFirst);
  std::size_t equal = all.find('=');
  std::string head = all.substr(0, equal);
  if (head.find("*ALL") != std::string::npos) return Fail(kAllGroup);
  // The position from 1 of the equals sign, with 0 for none. In FILE=<A> find gives 4, e is 5 and
  // the value starts at 6.
  int e = equal == std::string::npos ? 0 : static_cast<int>(equal) + 1;
  if (e > 0) {
    if (head == "TIME" || head == "FREQ" || head == "IPER" || head == "HARMONIC") return Interval(head, e, length);
    if (head == "PROLOG") return Prolog(e, length);
    if (head == "MODE") return Mode(e, length);
    if (head == "FILENAME" || head == "FILE") return FileName(e, length);
    if (head == "FORMAT") {
      // Keeps at most ten characters, the size of formatTag_: with the equals sign at 7, positions
      // 8 to 17.
      formatTag_ = TextOf(e + 1, std::min(length, e + 10));
      return true;
    }
    return Outputs(length);
  }
  if (all == "END") {
    ended = true;
    return true;
  }
  if (length >= 6 && all.compare(0, 6, "NOHEAD") == 0) {
    headerFlag_ = 0;
    return true;
  }
  if (length >= 8 && all.compare(0, 8, "NOLABELS") == 0) {
    // The later of NOLABELS and LABELFORMAT( wins, since the latter sets this flag back to 1.
    labelsFlag_ = 0;
    return true;
  }
  bool labels = all.compare(0, 12, "LABELFORMAT(") == 0;
  if (length > 13 && (labels || all.compare(0, 12, "VALUEFORMAT(") == 0)) {
    int kind = all[0] == 'L' ? kLabelFormat : kValueFormat;
    // The field table is replaced only after the whole statement has been read without fault, so a
    // second statement of the same kind supersedes the first entirely.
    int index = ReadDumpFormat(Text(), length, kind, fields_[kind - 1]);
    if (index != 0) return Fail(index);
    if (labels) labelsFlag_ = 1;
    return true;
  }
  return Outputs(length);
}

// Reads up to three values, as in TIME=1,10,2, or two and a logarithmic count, as in
// TIME=1,10,LOG:5. The keyword is checked against the kind before the mode, so an unsuitable
// keyword gives kKeyword and a suitable one outside mode 1 gives kNoInterval.
bool DumpDecoder::Interval(std::string_view head, int equal, int length) {
  if (head == "TIME" && (IsDc(kind_) || IsAc(kind_))) return Fail(kKeyword);
  if (head == "FREQ" && !IsFrequencyDomain(kind_)) return Fail(kKeyword);
  if (head == "HARMONIC" && kind_ != kSpectrumSlot) return Fail(kKeyword);
  if (dumpMode_ != 1) return Fail(kNoInterval);
  bool periods = head == "IPER";
  int pos = equal + 1;
  for (int v = 0; v < 3 && pos <= length; ++v) {
    FixedText<80> item;
    int itemLength = 0, delimiter = 0;
    ITEM(Text(), length, pos, item, itemLength, delimiter, ",:", "");
    std::string text(item.View().substr(0, static_cast<std::size_t>(itemLength)));
    // Delimiter 2 is the colon of the set ",:", so the word before it must be LOG. For
    // TIME=1,10,LOG:5 this happens at v = 2 and perDecade_ becomes 5.
    if (delimiter == 2) {
      // LOG: n stands third, and only there.
      if (v != 2 || text != "LOG" || periods) return Fail(kLogUse);
      ITEM(Text(), length, pos, item, itemLength, delimiter, ",", "");
      double real = 0;
      float shortReal = 0;
      int integer = 0;
      if (NUMVAL(item.View(), itemLength, real, shortReal, integer) == kNotANumber) return Fail(kNumber);
      given_[2] = false;
      logarithmic_ = true;
      // The conversion drops a fraction, so 5.7 counts as 5.
      perDecade_ = static_cast<int>(real);
      if (delimiter == 1) return Fail(kLogUse);
      return true;
    }
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (NUMVAL(item.View(), itemLength, real, shortReal, integer) == kNotANumber) return Fail(kNumber);
    if (periods) {
      // A period range has two ends; a third value has no place.
      if (v < 2) periods_[v] = real;
    } else {
      values_[v] = real;
      given_[v] = true;
    }
    if (delimiter != 1) break;
    // A comma after the third value announces a fourth, for which there is no place.
    if (v == 2) return Fail(kNumber);
  }
  return true;
}

bool DumpDecoder::Prolog(int equal, int length) {
  int first = equal + 1, last = length;
  while (first <= last && TextAt(Text(), first) == ' ') ++first;
  while (last >= first && TextAt(Text(), last) == ' ') --last;
  // The difference must be at least 1, so that one lone quote cannot serve as both ends.
  if (last - first < 1 || TextAt(Text(), first) != '\'' || TextAt(Text(), last) != '\'') return Fail(kPrologQuotes);
  // Quotes at 8 and 89 enclose 89 - 8 - 1 = 80 characters, the most that prolog_ holds.
  if (last - first - 1 > 80) return Fail(kPrologLength);
  prolog_ = TextOf(first + 1, last - 1);
  prologGiven_ = true;
  return true;
}

// Checks that the named mode agrees with the analysis kind. Three leading letters and a plausible
// length decide: TRA, TRAN and TRANSIENT all match the first case, while ten letters do not.
bool DumpDecoder::Mode(int equal, int length) {
  std::string mode = TextOf(equal + 1, length);
  int n = static_cast<int>(mode.size());
  auto is = [&](const char* code, int low, int high) {
    return n >= low && n <= high && mode.compare(0, std::min<std::size_t>(3, std::string_view(code).size()), code) == 0;
  };
  bool matches = false;
  if (is("TRA", 3, 9)) {
    matches = IsTimeDomain(kind_);
  } else if (is("PER", 3, 8)) {
    matches = IsPeriodic(kind_);
  } else if (is("D.C", 3, 4) || (n == 2 && mode == "DC")) {
    matches = IsDc(kind_);
  } else if (is("A.C", 3, 4) || (n == 2 && mode == "AC")) {
    matches = IsAc(kind_);
  } else if (n == 3 && mode == "FFT") {
    if (!IsPeriodic(kind_)) return Fail(kInconsistentMode);
    if (call_.dumpFft != 0) return Fail(kSecondFft);
    dumpMode_ = 2;
    call_.dumpFft = 1;
    return true;
  } else {
    return Fail(kUnknownMode);
  }
  return matches ? true : Fail(kInconsistentMode);
}

// Takes the name out of its angle brackets, ends it at a NUL, drops trailing blanks and limits it
// to the 255 characters of a DumpFileNames entry. Only a name that passes every test replaces
// name_, so the last FILE= counts.
bool DumpDecoder::FileName(int equal, int length) {
  int first = equal + 1, last = length;
  while (first <= last && TextAt(Text(), first) == ' ') ++first;
  while (last >= first && TextAt(Text(), last) == ' ') --last;
  if (first > last || TextAt(Text(), first) != '<' || TextAt(Text(), last) != '>') return Fail(kNoBrackets);
  std::string name = TextOf(first + 1, last - 1);
  std::size_t nul = name.find('\0');
  if (nul != std::string::npos) name.resize(nul);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return Fail(kFileName);
  if (name.size() > 255) name.resize(255);
  if (!PlainFileName(name)) {
    // Shows the refused name in the message, since the context object does not otherwise contain
    // it.
    PutContextObject(name.substr(0, 72));
    return Fail(kFileName);
  }
  name_ = name;
  return true;
}

// Handles one output statement: marks, label, sensitivity parameters and column are determined
// once and then apply to each output that Item reads from it.
bool DumpDecoder::Outputs(int length) {
  int pos = 1, last = length;
  int marks = OUTEXC(pos, last);
  int sweepType = 0, sweepCode = 0;
  DcSweepParameter(sweepType, sweepCode);
  if (IsDc(kind_) && sweepType == 0 && sweepCode == 0) return Fail(kNoDcSweep);
  int labelNumber = 0;
  LBL(pos, last, labelNumber);
  if (RUNCOM.KSTAT <= 0) return false;
  int mode = 0;
  int count = ISDAT(OutputWork.subOutputs, pos, last, std::min(kind_, kSensitivityKinds), std::span<int>(parameters_), mode);
  if (RUNCOM.KSTAT <= 0) return false;
  // One label cannot name the several records that a list of parameters produces.
  if (count > 1 && labelNumber != 0) return Fail(kLabelSensitivities);
  int column = KOLUMN(pos, last);
  if (RUNCOM.KSTAT <= 0) return false;
  // Outside AC a column needs a nonzero kFftParameter of the periodic kind, and column 6 is
  // refused even then.
  if (column != 0 && !IsAc(kind_)) {
    if (column == 6) return Fail(kGroupDelay);
    if (RUNCOM.PAR(kFftParameter, kPeriodicKind) == 0) return Fail(kAcOutput);
  }
  depth_ = 1;
  bool more = true;
  while (more) {
    if (!Item(pos, last, marks, column, labelNumber, count, mode, more)) return false;
    // DisplayEntry copies record_, which holds just the latest output. A marked statement must
    // therefore give one record, which is also why Item refuses marks on wildcards and on several
    // parameters.
    if (more && marks > 0) return Fail(kDisplayCommas);
  }
  if (marks > 0 && !DisplayEntry(marks)) return false;
  // NEXTOU updates depth_ from output to output; a value other than 1 here means that a nested
  // group was not closed within the statement.
  if (depth_ != 1) return Fail(kDepth);
  return true;
}

// Codes the next output and appends its records, one for each sensitivity parameter or a single
// one without any. A wildcard goes to WLDOUT instead, with the same list and record counter.
bool DumpDecoder::Item(int& pos, int last, int marks, int column, int labelNumber, int parameterCount,
                       int sensitivityMode, bool& more) {
  int further = 0;
  NEXTOU(Text(), pos, last, depth_, further, item_);
  if (RUNCOM.KSTAT <= 0) return false;
  more = further == 1;
  if (item_.pattern.LastNonBlank() > 0) {
    if (IsFrequencyDomain(kind_) || kind_ == kDescriptionSlot) return Fail(kWildcard);
    if (marks > 0) return Fail(kDisplayWildcard);
    WLDOUT(item_.pattern.Trimmed(), OutputWork.match, record_, listHead_, records_);
    return RUNCOM.KSTAT > 0;
  }
  if (kind_ == kSpectrumSlot && dumpMode_ >= 2 && item_.pathCount <= 1 && item_.kind == ' ' &&
      item_.arguments(1).Trimmed() == "HARMONIC") {
    dumpMode_ = 3;
    int top = RUNCOM.rangeTop(5), slot = 0;
    SYMSRC("HARMONIC", RUNCOM.rangeStart(5), top, slot, kForward, kAdd);
    RUNCOM.rangeTop(5) = top;
    // Stored as an offset counted from 1: with the range starting at 100 and the symbol at 107 the
    // register is 8. DisplayEntry reverses this to find the symbol again.
    OutputIntervals.harmonicRegister = slot - RUNCOM.rangeStart(5) + 1;
  }
  for (int j = 1; j <= std::max(parameterCount, 1); ++j) {
    // Coded anew for each parameter, because the steps below add label, column and parameter to
    // the record.
    OUTCOD(OutputWork.subOutputs, callCount_, record_, item_);
    if (RUNCOM.KSTAT <= 0) return false;
    int type = record_(kRecordType);
    if (!ApplyTimeDerivative(record_, item_)) return Fail(kDerivative);
    if (IsAc(kind_) && std::abs(type) % 100 == kOutConnex) return Fail(kOutputType);
    if (type < kOutGroup && type != kOutConnex) ordinaryOutput_ = true;
    bool systemLetter = std::string_view("VI%TQ").find(item_.kind) != std::string_view::npos && item_.kind != ' ';
    // These quantities need a column in AC and in the frequency modes; without one the output is
    // refused.
    if (systemLetter && column == 0 && (IsAc(kind_) || dumpMode_ >= 2)) return Fail(kAcComponents);
    int sign = type < 0 ? -1 : 1;
    // The sign of the type is separate information, so the column is added to the magnitude and
    // the sign put back: type -7 with column 2 becomes -(7 + 2 * kColumnScale).
    record_(kRecordType) = sign * (std::abs(type) + OutputEntry::kColumnScale * column);
    bool group = OutputEntry::TypeWithoutColumn(record_(kRecordType)) > kOutGroup;
    if (labelNumber != 0) {
      if (group) return Fail(kGroupLabel);
      record_(kRecordPath) += OutputEntry::kLabelScale * labelNumber;
    }
    if (sensitivityMode != 0 && parameterCount > 0) {
      if (parameterCount > 1 && marks > 0) return Fail(kDisplaySensitivities);
      record_(kRecordFlags) += OutputEntry::kParameterScale * parameters_[j - 1];
      if (sensitivityMode == 2) record_(kRecordFlags) += OutputEntry::kSenFlag;
    }
    if (!AppendOutputRecord(listHead_, records_, record_)) return false;
    // A group keeps its type, path and column mask.
    if (group || std::abs(type) >= kOutGroup) ListStore.count -= 1;
    BlankContextObject();
  }
  return true;
}

// Adds the output just coded to the kind's display table. Entry 0 holds the sweep variable and is
// set up with the first output; word 9 of an entry holds its mark, where 2 means the axis.
bool DumpDecoder::DisplayEntry(int marks) {
  const int B = RUNCOM.CodeBoundary;
  const int k = kind_;
  int& count = DisplayTable.count(k);
  if (count == 0) {
    DisplayTable.Word(1, 0, k) = kOutRegister;
    DisplayTable.Word(9, 0, k) = 2;
    if (IsTimeDomain(k)) {
      DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5);
      DisplayTable.Word(5, 0, k) = RegisterCode(kTimeRegister);
    } else if (IsAc(k) || (k == kSpectrumSlot && dumpMode_ == 2)) {
      DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5) + 1;
      DisplayTable.Word(5, 0, k) = RegisterCode(kFreqRegister);
    } else if (k == kSpectrumSlot) {
      DisplayTable.Word(3, 0, k) = RUNCOM.rangeStart(5) + OutputIntervals.harmonicRegister - 1;
      DisplayTable.Word(5, 0, k) = RegisterCode(OutputIntervals.harmonicRegister);
    } else if (IsDc(k)) {
      PutDcSweepAxis(DisplayTable, k);
    }
  } else {
    // The table outlives a decoder, so an axis placed by an earlier subsection is found again
    // here. Entry 0 is left out because its 2 is merely the default.
    for (int e = 1; e <= count; ++e)
      if (DisplayTable.Word(9, e, k) == 2) axisPlaced_ = true;
  }
  int entry = count + 1;
  if (entry > kDisplayEntries) return Fail(kDisplayCount);
  // Mark 1 fits in entries 1 to 4 only; for other marks kDisplayEntries is the limit.
  if (marks == 1 && entry > 4) return Fail(kDisplayCount);
  if (marks == 2 && axisPlaced_) return Fail(kSecondAxis);
  count = entry;
  // Record word 1 is not copied. Word 1 of the entry is replaced just below by the type with the
  // mark packed above it in steps of CodeBoundary.
  for (int w = 1; w <= 7; ++w) DisplayTable.Word(w, entry, k) = record_(w + 1);
  int type = record_(kRecordType);
  DisplayTable.Word(1, entry, k) = (type < 0 ? -1 : 1) * (std::abs(type) + B * marks);
  DisplayTable.Word(9, entry, k) = marks;
  if (marks == 2) {
    axisPlaced_ = true;
    // The sweep variable gives up the axis to this output, so that one entry alone carries mark 2.
    DisplayTable.Word(9, 0, k) = 0;
  }
  call_.videoMarks(std::min(k, kOutputSlots)) = 1;
  return true;
}

// Completes the file once its statements are read. Checks that can fail come before the slot is
// touched, in the order free slot, formats, file name.
bool DumpDecoder::Finish() {
  if ((IsPeriodic(kind_) || kind_ == kDescriptionSlot) && ordinaryOutput_) call_.outputsGiven = 1;
  // The lowest interval type word of a dump file that no interval uses yet.
  int t = 0;
  // Slots are recognised as free by the interval table: if base + 1 and base + 3 are in use, t
  // becomes base + 2 and s is 2.
  for (int candidate = kIntervalDumpBase + 1; candidate <= kIntervalDumpBase + kDumpSlots && t == 0; ++candidate) {
    bool used = false;
    for (int i = 1; i <= RUNCOM.NINTVL && i <= kIntervals; ++i) used = used || OutputInterval(i).Type() == candidate;
    if (!used) t = candidate;
  }
  if (t == 0 || RUNCOM.NINTVL >= kIntervals) return Fail(kTooManyFiles);
  const int s = t - kIntervalDumpBase;

  // Formats first: a fault leaves the slot as it was.
  static FixedText<kDumpFormatText> texts[2];
  // Both buffers are static and keep the contents of the previous file; BuildDumpFormat fills them
  // again before they are copied to the slot.
  static FixedText<kDumpSeparators> separators[2];
  for (int f = kLabelFormat; f <= kValueFormat; ++f) {
    int index = BuildDumpFormat(fields_[f - 1], f, records_, texts[f - 1], separators[f - 1]);
    if (index != 0) return Fail(index);
  }

  std::string result, report;
  int resultLength = 0, status = 0;
  SetDumpFileNames(name_, number_ - 1, result, resultLength, report, status);
  if (status == 1 || status == 2) {
    PutContextObject(std::string_view(result).substr(0, 72));
    return Fail(status == 1 ? kDirectory : kNotWritable);
  }

  // No step from here on reports an error, so list head, slot, interval and file name are
  // completed together.
  DumpSlotRecord& slot = DumpSlots(s);
  // Without PROLOG= the slot keeps the prolog it already has.
  if (prologGiven_) slot.prolog = prolog_.View();
  const OutputList list(ListStore.word, listHead_);
  // Count and mode share one word: 12 records in mode 1 give 12 + kDumpModeScale.
  list.CountWord() = records_ + OutputList::kDumpModeScale * dumpMode_;
  list.IntervalType() = t;
  slot.headerFlag = headerFlag_;
  for (int f = kLabelFormat; f <= kValueFormat; ++f) {
    slot.formatText(f) = texts[f - 1].View();
    slot.separators(f) = separators[f - 1].View();
  }
  // NOLABELS empties the label format by a NUL at its start. It must follow the copying loop,
  // which would write over it.
  if (labelsFlag_ == 0) slot.formatText(kLabelFormat)(1) = '\0';

  const OutputInterval interval(++RUNCOM.NINTVL);
  interval.Type() = t;
  interval.Kind() = kind_;
  double start = 0, stop = 0;
  // Default limits: one whole period for a periodic analysis, the analysis time range for modes 0
  // and 1 otherwise, and in the frequency modes the interval of the analysis itself. A spectrum
  // takes that of the periodic kind.
  if (dumpMode_ <= 1) {
    if (IsPeriodic(kind_)) {
      stop = RUNCOM.PAR(kPeriodParameter, kPeriodicKind);
    } else {
      start = AnalysisTimeRange(1);
      stop = AnalysisTimeRange(2);
    }
  } else {
    int k = kind_ == kSpectrumSlot ? kPeriodicKind : std::clamp(kind_, kDcKind, kAnalysisKinds);
    start = AnalysisInterval(k).Start();
    stop = AnalysisInterval(k).Stop();
  }
  // A step of -1 remains if no TIME= was given. TIME=2 gives start 2, stop 0, step 1; TIME=2,10
  // gives step 8; TIME=2,10,0.5 gives step 0.5.
  double step = -1.0, decade = 0;
  if (given_[0]) {
    start = values_[0];
    stop = 0;
    step = 1.0;
  }
  if (given_[1]) {
    stop = values_[1];
    step = values_[1] - values_[0];
  }
  if (given_[2]) step = values_[2];
  if (logarithmic_) {
    // A zero step goes with a logarithmic interval, whose points are given by decade; this
    // overrides the step derived from the two ends.
    step = 0;
    decade = perDecade_;
  }
  interval.Start() = start;
  interval.Stop() = stop;
  interval.Step() = step;
  interval.Logarithmic() = decade;
  interval.FirstPeriod() = periods_[0];
  interval.LastPeriod() = periods_[1];
  slot.formatTag = formatTag_.View();

  slot.fileName.Set(result.substr(0, 254));
  // At most 254 characters are stored, so the NUL lands at position 255 at the latest.
  slot.fileName(static_cast<int>(std::min<std::size_t>(result.size(), 254)) + 1) = '\0';
  // A nonblank entry is what marks this dump number as taken for the next subsection.
  DumpFileNames(number_) = result;
  if (reportRow_ > 0) {
    FILRPT(reportRow_).Set(report.substr(0, 254));
    FILRPT(reportRow_)(static_cast<int>(std::min<std::size_t>(report.size(), 254)) + 1) = '\0';
    if (OPTCOM.showDir != 0) DWRITE(6, 1, std::string_view(report).substr(0, 79));
    // Moves the end mark to the next row, where the next file's search will stop; the last row has
    // no successor.
    if (reportRow_ < kFileReportRows) FILRPT(reportRow_ + 1)(1) = '\0';
  }
  BlankContextObject();
  return true;
}

}  // namespace

// Each call gets a fresh decoder, so flags, formats and intervals of one subsection do not carry
// over to the next. What must last is kept in the global tables.
void FILDAT(DecoderCall& call) {
  DumpDecoder decoder(call);
  decoder.Run();
}

// Puts slots, interval words and bloc records back to their initial state. The bloc types are
// blanked up to kMaxBlocs, whatever the count was.
void ResetOutputFileRecords() {
  for (int slot = 1; slot <= kDumpSlots; ++slot) DumpSlots(slot) = DumpSlotRecord{};
  OutputIntervals = IntervalWords{};
  BlocTable.count = 0;
  BlocTable.listPosition.Fill(0);
  for (int b = 1; b <= kMaxBlocs; ++b) BlocTable.type(b).Blank();
}

}  // namespace tirmex
