/*
 * Decodes a subsection of output statements into one output list in the list store, and peels the
 * optional wrappers off each statement. All parsing works on StatementBuffer through a pair of
 * positions, pos and last; a wrapper that is recognised narrows the pair to the text inside it, so
 * the next routine sees a plainer statement. A statement loses its display marks first, then its
 * label, its DER or SEN part and its column list, and the remaining items become records. Labels,
 * sensitivity parameters and the display table are shared records that last beyond one subsection,
 * until they are reset for a new decoding.
 */
#include "engine/compiler/output_subsection.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/cleared_records.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

OutputLabelRecords OutputLabels;
SensitivityParameterLists SensitivityLists;
RealTimeDisplayTable DisplayTable;

namespace {

// OUTDAT's errors by local index; kOutdatMessages gives their message numbers.
enum OutdatError {
  kTooLong = 1,           // 3
  kLabelWithAll,          // 439
  kDepth,                 // 78
  kMissingEnd,            // 112
  kIllegal,               // 4
  kUnusedIndex,           // 112: no longer raised, its index kept
  kUnbalanced,            // 27
  kColumns,               // 59: a FOR= list of columns
  kSeveralParameters,     // 257: with a label
  kConnexInAc,            // 446
  kWildcard,              // 141
  kDisplayInDescription,  // 185
  kDisplayWildcard,       // 178
  kDisplayFull,           // 179
  kNoFft,                 // 182
  kModeNotFirst,          // 183
  kSecondList,            // 184: the analysis has its list already
  kNoDcSweep,             // 598
  kSecondAxis,            // 434: a second independent variable on the display
  kDisplayHere,           // 465
  kDerivative,            // 755
  kListStoreFull,         // 213
  kParameterListsFull     // 254: not raised here, its index kept
};
// The enumerators index this table, so a new error needs its message number at the same place. The
// bound follows the last enumerator; a number left out at the end would silently become 0.
constexpr int kOutdatMessages[kParameterListsFull + 1] = {0,   3,   439, 78,  112, 4,   112, 27,  59,  257, 446, 141,
                                                          185, 178, 179, 182, 183, 184, 598, 434, 465, 755, 213, 254};

constexpr int kListHeadWords = OutputList::kHeadWords;

std::string_view Statement() { return StatementBuffer.View(); }
char At(int p) { return TextAt(Statement(), p); }

// First and last non-blank positions of pos..last (0 when none).
int FirstNonBlank(int pos, int last) {
  for (int p = pos; p <= last; ++p)
    if (At(p) != ' ') return p;
  return 0;
}
int LastNonBlankIn(int pos, int last) {
  for (int p = last; p >= pos; --p)
    if (At(p) != ' ') return p;
  return 0;
}

// The text of from..to without its blanks, so keywords match however they are spaced: "LABEL =" is
// read as "LABEL=". An empty range gives an empty text.
std::string Text(int from, int to) {
  std::string text;
  for (int p = from; p <= to; ++p)
    if (At(p) != ' ') text += At(p);
  return text;
}

// The comma at nesting 0 inside the outer parentheses at open and close (the last one, or the
// first); 0 when there is none, -1 when a ")" has no "(" or the nesting does not return to 0.
int CommaAtLevelZero(int open, int close, bool lastOne) {
  int level = 0, comma = 0;
  for (int p = open + 1; p < close; ++p) {
    char c = At(p);
    if (c == '(') ++level;
    // A level below 0 shows that the outer parentheses are not a pair. In "(A)+(B)" the ")" after
    // A takes the level from 0 to -1, because the "(" at open is not counted.
    if (c == ')' && --level < 0) return -1;
    if (c == ',' && level == 0 && (lastOne || comma == 0)) comma = p;
  }
  // A "(" left open gives -2, which lets the label code tell it from the -1 above. The other
  // callers take a value of 0 or below as no wrapper.
  return level != 0 ? -2 : comma;
}

// Blanks the object part of the error context, so that a later message does not name the item
// handled before. Columns 1 to 7 stay as they are.
void BlankContextObject() {
  for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
}

class OutputSubsectionDecoder {
 public:
  OutputSubsectionDecoder(int kind, MatchTable& match, SubOutputTable& subOutputs, int& outputsGiven,
                          RealTimeDisplayTable& display, Table1<int, kOutputSlots>& videoMarks)
      : kind_(kind),
        calledKind_(kind),
        match_(match),
        subOutputs_(subOutputs),
        outputsGiven_(outputsGiven),
        display_(display),
        videoMarks_(videoMarks) {}

  void Run() {
    Decode();
    // Decode also returns false when the run has stopped, so error_ and not its result decides
    // whether there is a message to give.
    if (error_ != 0) ERRMSG(error_, kOutdatMessages[error_], ContextObject());
    // Parameters named in the description apply to every analysis.
    if (calledKind_ == kDescriptionSlot && RUNCOM.MSENS(kDescriptionSlot) != 0) {
      // The pairs are copied in the same order and replace what each analysis held at those
      // numbers, so the parameter numbers already packed into the description's records mean the
      // same parameter in every analysis. An analysis decoded later finds these pairs in its list
      // and adds its own behind them.
      for (int k = 1; k <= kAnalysisKinds; ++k) {
        RUNCOM.MSENS(k) = RUNCOM.MSENS(kDescriptionSlot);
        for (int i = 1; i <= RUNCOM.MSENS(kDescriptionSlot) && i <= kSensitivityPairs; ++i) {
          SensitivityLists.type(i, k) = SensitivityLists.type(i, kDescriptionSlot);
          SensitivityLists.code(i, k) = SensitivityLists.code(i, kDescriptionSlot);
        }
      }
    }
  }

 private:
  bool Fail(OutdatError error) {
    error_ = error;
    return false;
  }

  // The next statement: false when the run stops, or when a first statement is unbalanced.
  bool Read(bool first) {
    length_ = 0;
    result_ = NEXTA1(length_, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (first && TXTLEV(1, length_)) return Fail(kUnbalanced);
    return true;
  }

  // False after an error (error_ is set) or when the run stopped.
  bool Decode() {
    if (!Read(true)) return false;
    // Only a first statement that is exactly MODE=FFT switches the list to the spectrum. From here
    // on kind_ is the slot being filled, while calledKind_ keeps the slot of the call.
    bool fft = length_ == 8 && Statement().substr(0, 8) == "MODE=FFT";
    if (fft) {
      if (!IsPeriodic(kind_)) return Fail(kNoFft);
      kind_ = kSpectrumSlot;
    }
    // A position other than 0 means that the slot has its list. The test follows the MODE=FFT
    // switch, so a periodic section can give one list for itself and another for its spectrum.
    if (RUNCOM.IPOUT(kind_) != 0) return Fail(kSecondList);
    if (ListStore.count + kListHeadWords > kListStoreWords) return Fail(kListStoreFull);
    head_ = ListStore.count + 1;
    // The list is entered before its statements are read. It therefore counts as given even when
    // one of them fails, and a second subsection for the same slot is refused.
    RUNCOM.IPOUT(kind_) = head_;
    // An empty list counts 0 whatever the store held before.
    const OutputList list(ListStore.word, head_);
    for (int w = 1; w <= kListHeadWords; ++w) list.Word(w) = 0;
    ListStore.count += kListHeadWords;
    records_ = 0;
    item_.Blank();
    // MODE=FFT has used up the first statement, so the next one is read with the same balance
    // check that a first statement gets.
    if (fft && !Read(true)) return false;
    for (;;) {
      if (result_ < 0) return Fail(kTooLong);
      if (result_ != 1) break;
      std::string whole = Text(1, length_);
      // Cutting at the first "(" leaves the leading word. With no "(" find returns npos and the
      // whole statement is compared.
      std::string head = whole.substr(0, whole.find('('));
      if (head == "END") break;
      if (head == "MODE=FFT") return Fail(kModeNotFirst);
      if (!OneStatement() || !Read(false)) return false;
    }
    int next = GTNEXT(length_, result_);
    if (next == 5) return false;
    if (next == 2 || next == 4) return Fail(kMissingEnd);
    if (next == 3) return Fail(kIllegal);
    // Only a list with at least one plain output sets the flag; groups, connex outputs and
    // wildcards alone leave it as it was. The flag is not cleared here, so an earlier subsection's
    // 1 survives.
    if ((IsPeriodic(kind_) || kind_ == kDescriptionSlot) && ordinary_) outputsGiven_ = 1;
    BlankContextObject();
    return true;
  }

  // One output statement.
  bool OneStatement() {
    int pos = 1, last = length_;
    // The wrappers come off from the outside in, so this order is also the order in which they may
    // be nested. "((X,FOR=DB),LABEL='a')!" loses the mark here, then LBL leaves "(X,FOR=DB)",
    // ISDAT finds no parameter list, and OUTFOR returns 16 and leaves "X".
    int marks = OUTEXC(pos, last);
    if (marks > 0) {
      int type = 0, code = 0;
      if (IsDc(kind_) && !DcSweepParameter(type, code)) return Fail(kNoDcSweep);
      if (IsFrequencyDomain(kind_)) return Fail(kDisplayHere);
    }
    int labelNumber = 0;
    LBL(pos, last, labelNumber);
    if (RUNCOM.KSTAT <= 0) return false;
    std::array<int, kSensitivityPairs> parameters{};
    int mode = 0;
    int count = ISDAT(subOutputs_, pos, last, kind_, parameters, mode);
    if (RUNCOM.KSTAT <= 0) return false;
    // Several parameters make several records of one item, and a single label could not tell them
    // apart.
    if (count > 1 && labelNumber > 0) return Fail(kSeveralParameters);
    int mask = OUTFOR(pos, last);
    if (mask == -1) return Fail(kColumns);

    // depth starts at 1 for the statement's own level and must be back at 1 after the last item;
    // it is carried through the NEXTOU calls, so it can only be judged after the loop.
    int depth = 1, more = 1;
    while (more == 1) {
      NEXTOU(Statement(), pos, last, depth, more, item_);
      if (RUNCOM.KSTAT <= 0) return false;
      if (item_.pattern.LastNonBlank() > 0) {
        if (IsFrequencyDomain(kind_) || kind_ == kDescriptionSlot) return Fail(kWildcard);
        if (marks > 0) return Fail(kDisplayWildcard);
        WLDOUT(item_.pattern.View(), match_, record_, head_, records_);
        if (RUNCOM.KSTAT <= 0) return false;
        continue;
      }
      // One record for each sensitivity parameter, or a single one when there is none. The item is
      // coded again in each pass because the lines below add to the record's words.
      for (int j = 1; j <= std::max(count, 1); ++j) {
        OUTCOD(subOutputs_, calls_, record_, item_);
        if (RUNCOM.KSTAT <= 0) return false;
        int type = record_(kRecordType);
        if (!ApplyTimeDerivative(record_, item_)) return Fail(kDerivative);
        // The label number shares the path word: it is added in multiples of kLabelScale above the
        // path. Label number 0 leaves the path unchanged.
        record_(kRecordPath) += OutputEntry::kLabelScale * labelNumber;
        // The remainder catches the group form too: type 108 gives 8, the same as a single connex
        // output.
        if (IsAc(kind_) && type % 100 == kOutConnex) return Fail(kConnexInAc);
        if (mask >= 1 && mask <= 31) {
          record_(kRecordFlags) += mask;
          // A group's stored entry ends before the flags word, so its mask must also go into the
          // word after the path.
          if (type >= kOutGroup) record_(kRecordFirst) += mask;
        }
        if (count > 0) {
          if (count > 1 && marks > 0) return Fail(kDisplayWildcard);
          // The parameter number lies above the column bits in the flags word. With the factor 256
          // named in the header, parameter 3 adds 768, and a mask of 5 (REAL and MAGN) makes that
          // 773.
          record_(kRecordFlags) += OutputEntry::kParameterScale * parameters[static_cast<std::size_t>(j - 1)];
          if (mode == 2) record_(kRecordFlags) += OutputEntry::kSenFlag;
        }
        if (!AppendOutputRecord(head_, records_, record_)) return false;
        // A group keeps its three words: type, path and column mask.
        if (type >= kOutGroup) --ListStore.count;
        BlankContextObject();
        if (labelNumber > 0 && type > kOutGroup) return Fail(kLabelWithAll);
        if (type < kOutGroup && type != kOutConnex) ordinary_ = true;
      }
      // Display places only the record coded last, so a marked statement must hold exactly one
      // item.
      if (more == 1 && marks > 0) return Fail(kDisplayWildcard);
    }
    if (depth != 1) return Fail(kDepth);
    if (marks > 0) return Display(marks);
    return true;
  }

  // Places the statement's output in the real-time display table.
  bool Display(int marks) {
    if (kind_ == kDescriptionSlot) return Fail(kDisplayInDescription);
    int count = display_.count(kind_);
    if (count == 0) {
      // The first output of a kind also sets up entry 0, the default independent variable: time in
      // the time domain, the swept parameter in a DC analysis. Role 2 marks it as the axis.
      display_.Word(1, 0, kind_) = kOutRegister;
      display_.Word(9, 0, kind_) = 2;
      if (IsTimeDomain(kind_)) {
        display_.Word(3, 0, kind_) = RUNCOM.rangeStart(5);
        display_.Word(5, 0, kind_) = RegisterCode(kTimeRegister);
      } else if (IsDc(kind_)) {
        PutDcSweepAxis(display_, kind_);
      }
    } else {
      // Entries may come from an earlier subsection, which had its own decoder, so the axis flag
      // is recovered from the stored roles. Entry 0 is left out of the search because its default
      // axis may still be replaced.
      for (int e = 1; e <= count; ++e)
        if (display_.Word(9, e, kind_) == 2) independentPlaced_ = true;
    }
    int entry = count + 1;
    if (entry > kDisplayEntries) return Fail(kDisplayFull);
    // Words 1 to 7 take record words 2 to 8: type, path, first, second, the two codes and the
    // flags. Entry 0 uses the same places, with its type in word 1, its slot in word 3 and its
    // code in word 5.
    for (int w = 1; w <= 7; ++w) display_.Word(w, entry, kind_) = record_(w + 1);
    display_.Word(9, entry, kind_) = marks;
    // Entry 5 is kept for an output marked "!!"; a plotted output is refused there. The count has
    // not been raised yet, so the words just written stay outside the entries in use.
    if (marks == 1 && entry > 4) return Fail(kDisplayFull);
    if (marks == 2) {
      if (independentPlaced_) return Fail(kSecondAxis);
      // The marked output takes over as the independent variable, so entry 0 gives up role 2. Two
      // entries with that role would leave the axis ambiguous.
      display_.Word(9, 0, kind_) = 0;
      independentPlaced_ = true;
    }
    // The count goes up only after all checks, which keeps a refused output out of the display.
    display_.count(kind_) = entry;
    videoMarks_(kind_) = 1;
    return true;
  }

  int kind_;
  // The slot given by the caller. Run needs it after Decode, when kind_ may have become the
  // spectrum's.
  int calledKind_;
  MatchTable& match_;
  SubOutputTable& subOutputs_;
  int& outputsGiven_;
  RealTimeDisplayTable& display_;
  Table1<int, kOutputSlots>& videoMarks_;
  int length_ = 0;
  int result_ = 0;
  // Position of the list's head in the list store, not of its first record.
  int head_ = 0;
  int records_ = 0;
  int calls_ = 0;
  bool ordinary_ = false;
  bool independentPlaced_ = false;
  // Blanked once for each subsection and then handed to NEXTOU for item after item, across
  // statements.
  OutputItem item_;
  OutputCodeRecord record_;
  int error_ = 0;
};

}  // namespace

// Each call builds a new decoder, so record counts and flags start afresh; what must outlast the
// subsection goes through the references and the global records.
void OUTDAT(int kind, MatchTable& match, SubOutputTable& subOutputs, int& outputsGiven, RealTimeDisplayTable& display,
            Table1<int, kOutputSlots>& videoMarks) {
  TraceScope trace("OUTDAT");
  OutputSubsectionDecoder decoder(kind, match, subOutputs, outputsGiven, display, videoMarks);
  decoder.Run();
}

void OutputSubsection(DecoderCall& call) {
  OUTDAT(call.form, OutputWork.match, OutputWork.subOutputs, call.outputsGiven, DisplayTable, call.videoMarks);
}

int OUTEXC(int& pos, int& last) {
  int marks = 0;
  // At most two marks are taken, and blanks may stand between them: "X ! !" gives 2. A third "!"
  // would stay in the text as part of the item.
  for (int i = 0; i < 2; ++i) {
    int p = LastNonBlankIn(pos, last);
    if (p == 0 || At(p) != '!') break;
    ++marks;
    last = p - 1;
  }
  return marks;
}

int LBLPUT(std::string_view text) {
  int n = LastNonBlank(text);
  FixedText<kLabelPoolChars>& pool = OutputLabels.pool;
  int start = 0;
  // A NUL in the first place means an empty pool. Otherwise the used part ends at the first double
  // NUL, and the new label starts on the second of the two: after "AB" in places 1 and 2 the NULs
  // are in 3 and 4, and the next label starts at 4.
  if (pool(1) == '\0') {
    start = 1;
  } else {
    for (int p = 1; p < kLabelPoolChars && start == 0; ++p)
      if (pool(p) == '\0' && pool(p + 1) == '\0') start = p + 1;
  }
  // Leaves room for the text and both closing NULs inside the pool. Without the second NUL the
  // next call could not find the end of the used part.
  if (start == 0 || start + n >= kLabelPoolChars - 1) return -1;
  for (int i = 0; i < n; ++i) pool(start + i) = text[static_cast<std::size_t>(i)];
  // A blank text has n = 0 and writes only these two NULs. It gets a position but uses no room,
  // and the next label starts at the same place.
  pool(start + n) = '\0';
  pool(start + n + 1) = '\0';
  return start;
}

namespace {

// A label (items,LABEL='text') around an output statement: its entry in the label table and its
// text in the label pool; pos and last then take the items inside the parentheses.
class OutputLabel {
 public:
  OutputLabel(int& pos, int& last, int open, int close) : pos_(pos), last_(last), open_(open), close_(close) {}
  // The label's place in the pool, 0 when the statement has none or after an error.
  int Run(int& labelNumber);

 private:
  // LBL's errors by local index; kMessages gives their message numbers.
  enum Error {
    kUnbalanced = 1,  // 78: a ")" without "("
    kNesting,         // 78: the nesting does not return to 0
    kOpeningQuote,    // 75
    kClosingQuote,    // 75
    kLabelsFull       // 256: the label table or pool
  };
  static constexpr int kMessages[kLabelsFull + 1] = {0, 78, 78, 75, 75, 256};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Label(int comma, int& labelNumber, int& result);

  // References to the caller's positions. They are changed only when a label has been read
  // completely, so a statement without one keeps its range.
  int& pos_;
  int& last_;
  int open_;
  int close_;
  int error_ = 0;
};

// The text between the quotes after LABEL= into the label table and the pool; a blank text gives
// no table entry. False without an error when the statement holds no LABEL=.
bool OutputLabel::Label(int comma, int& labelNumber, int& result) {
  int equal = 0;
  for (int p = comma + 1; p < close_ && equal == 0; ++p)
    if (At(p) == '=') equal = p;
  // Another keyword before the "=", such as FOR, is no error: the statement merely has no label,
  // and its wrapper is left for the routines that follow.
  if (equal == 0 || Text(comma + 1, equal - 1) != "LABEL") return false;
  const int quote = FirstNonBlank(equal + 1, close_ - 1), end = LastNonBlankIn(equal + 1, close_ - 1);
  if (quote == 0 || At(quote) != '\'') return Fail(kOpeningQuote);
  // A lone quote is found as both the first and the last character; comparing the positions
  // catches it.
  if (end <= quote || At(end) != '\'') return Fail(kClosingQuote);
  std::string label;
  // Characters are taken as they stand, blanks included, unlike in Text. What goes beyond 80
  // characters is dropped.
  for (int p = quote + 1; p < end && label.size() < 80; ++p) label += At(p);
  if (LastNonBlank(label) > 0) {
    // The first blank entry is taken without a search for an equal text, so a label used twice
    // gets two numbers.
    for (int l = 1; l <= kLabelEntries && labelNumber == 0; ++l)
      if (OutputLabels.table(l) == FixedText<32>()) labelNumber = l;
    if (labelNumber == 0) return Fail(kLabelsFull);
    FixedText<32>& entry = OutputLabels.table(labelNumber);
    // The table entry keeps 31 characters and a NUL, while the pool takes the whole text. A label
    // of 40 characters is cut to 31 here and stored with all 40 in the pool.
    std::size_t n = std::min<std::size_t>(label.size(), 31);
    entry.Set(label.substr(0, n));
    entry(static_cast<int>(n) + 1) = '\0';
  }
  result = LBLPUT(label);
  if (result < 0) {
    result = 0;
    return Fail(kLabelsFull);
  }
  pos_ = open_ + 1;
  last_ = comma - 1;
  return true;
}

int OutputLabel::Run(int& labelNumber) {
  int result = 0;
  // The last comma is wanted because the labelled items may themselves be a list: in
  // "(A,B,LABEL='x')" it leaves "A,B" as the inner text.
  const int comma = CommaAtLevelZero(open_, close_, true);
  if (comma < 0)
    Fail(comma == -1 ? kUnbalanced : kNesting);
  else if (comma > 0 && !Label(comma, labelNumber, result) && error_ == 0)
    return 0;
  if (error_ != 0) {
    labelNumber = 0;
    ERRMSG(error_, kMessages[error_], ContextObject());
  }
  return result;
}

// The parameters of (items,DER(parameters)) or (items,SEN(parameters)): their numbers in the
// analysis' sensitivity list, which takes the ones it does not hold yet.
class SensitivityParameters {
 public:
  SensitivityParameters(SubOutputTable& subOutputs, int kind, std::span<int> parameters)
      : subOutputs_(subOutputs), kind_(kind), parameters_(parameters) {}
  // The number of parameters read (0 when the run stopped); ok false after an error.
  int Run(int from, int end, bool& ok);

 private:
  // ISDAT's errors by local index; kMessages gives their message numbers.
  enum Error {
    kWildcard = 1,  // 171
    kNotParameter,  // 172
    kPeriodic,      // 173
    kListFull,      // 254: the sensitivity parameter list
    kSpectrum       // 173: the spectrum has no parameter list of its own
  };
  static constexpr int kMessages[kSpectrum + 1] = {0, 171, 172, 173, 254, 173};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Decode(int p, int end, int& count);

  SubOutputTable& subOutputs_;
  int kind_;
  std::span<int> parameters_;
  int error_ = 0;
};

// Reads the parameters with the same item reader and coder as ordinary outputs, and turns each
// into its number in the kind's list. count grows with each parameter stored, so after an error it
// tells how many were read before it.
bool SensitivityParameters::Decode(int p, int end, int& count) {
  int depth = 1, more = 1, calls = 0;
  OutputItem item;
  item.Blank();
  OutputCodeRecord record;
  while (more == 1) {
    NEXTOU(Statement(), p, end, depth, more, item);
    if (RUNCOM.KSTAT <= 0) return false;
    if (item.pattern.LastNonBlank() > 0) return Fail(kWildcard);
    OUTCOD(subOutputs_, calls, record, item);
    if (RUNCOM.KSTAT <= 0) return false;
    const int type = record(kRecordType);
    if (type != kOutComponent && type != kOutBranch && type != kOutRegister) return Fail(kNotParameter);
    // The spectrum has no sensitivity parameter list of its own.
    if (kind_ < kDcKind || kind_ > kSensitivityKinds) return Fail(kSpectrum);
    const int code = record(kRecordCode);
    const int n = RUNCOM.MSENS(kind_);
    int number = 0;
    // The pair of type and code identifies a parameter. If the list holds P and Q, DER(Q,R) yields
    // the numbers 2 and 3 and the count rises from 2 to 3; naming Q twice yields 2 twice and adds
    // nothing.
    for (int i = 1; i <= n && number == 0; ++i)
      if (SensitivityLists.type(i, kind_) == type && SensitivityLists.code(i, kind_) == code) number = i;
    if (number == 0) {
      if (n >= kSensitivityPairs) return Fail(kListFull);
      number = ++RUNCOM.MSENS(kind_);
      SensitivityLists.type(number, kind_) = type;
      SensitivityLists.code(number, kind_) = code;
    }
    // The caller's array is a limit of its own: repeated parameters do not lengthen the list but
    // still take a place each.
    if (static_cast<std::size_t>(count) >= parameters_.size()) return Fail(kListFull);
    parameters_[static_cast<std::size_t>(count++)] = number;
  }
  // Tested after the loop, so an error in a parameter itself is reported in preference to this
  // one.
  if (IsPeriodic(kind_)) return Fail(kPeriodic);
  return true;
}

int SensitivityParameters::Run(int from, int end, bool& ok) {
  int count = 0;
  ok = Decode(from, end, count);
  if (!ok && error_ == 0) return 0;
  if (error_ != 0) ERRMSG(error_, kMessages[error_], ContextObject());
  return count;
}

// KOLUMN's error by local index.
enum KolumnError { kUnclosedSelector = 1 };  // 15: a selector whose "(" has no closing ")"
constexpr int kUnclosedSelectorMessage = 15;

}  // namespace

int LBL(int& pos, int& last, int& labelNumber) {
  TraceScope trace("LBL");
  labelNumber = 0;
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  // The "=" test keeps ordinary statements out. "(A)+(B)" also begins with "(" and ends with ")",
  // and would otherwise be reported as unbalanced.
  if (open == 0 || At(open) != '(' || At(close) != ')' || Text(pos, last).find('=') == std::string::npos) return 0;
  OutputLabel label(pos, last, open, close);
  return label.Run(labelNumber);
}

int ISDAT(SubOutputTable& subOutputs, int& pos, int& last, int kind, std::span<int> parameters, int& mode) {
  TraceScope trace("ISDAT");
  mode = 0;
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  if (open == 0 || At(open) != '(' || At(close) != ')') return 0;
  // The last comma at level zero separates the items from the DER or SEN part. In "(A,B,DER(P,Q))"
  // the comma between P and Q is nested and ignored; the parameters are read from places 10 to 12,
  // and pos and last become 2 and 4.
  int comma = CommaAtLevelZero(open, close, true);
  if (comma <= 0) return 0;
  int paren = 0;
  for (int p = comma + 1; p < close && paren == 0; ++p)
    if (At(p) == '(') paren = p;
  std::string word = Text(comma + 1, paren > 0 ? paren - 1 : close - 1);
  int inner = LastNonBlankIn(open, close - 1);
  if (paren == 0 || word.size() < 3 || At(inner) != ')') return 0;
  // Only the first three letters count, so a longer word that begins with DER or SEN is accepted
  // as well.
  int wanted = word.compare(0, 3, "DER") == 0 ? 1 : word.compare(0, 3, "SEN") == 0 ? 2 : 0;
  if (wanted == 0) return 0;
  mode = wanted;
  SensitivityParameters list(subOutputs, kind, parameters);
  bool ok = false;
  const int count = list.Run(paren + 1, inner - 1, ok);
  // The range is narrowed only on success; after an error or a stopped run the caller still has
  // the wrapped text.
  if (ok) {
    pos = open + 1;
    last = comma - 1;
  }
  return count;
}

int OUTFOR(int& pos, int& last) {
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  if (open == 0 || At(open) != '(' || At(close) != ')') return 0;
  // The first comma, because the column list has commas of its own: in "(X,FOR=REAL,DB)" the last
  // one would split the list. A list of items in front of FOR= is therefore not recognised as this
  // wrapper.
  int comma = CommaAtLevelZero(open, close, false);
  if (comma <= 0) return 0;
  std::string rest = Text(comma + 1, close - 1);
  if (rest.size() < 4 || rest.compare(0, 4, "FOR=") != 0) return 0;
  static constexpr std::string_view kColumns = "REAL ;IMAG ;MAGN ;ANGLE;DB   ;DELAY;";
  int mask = 0;
  std::size_t at = 4;
  for (;;) {
    std::size_t end = rest.find(',', at);
    std::string name = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.empty() || name.size() > 5) return -1;
    name.resize(5, ' ');
    std::size_t found = kColumns.find(name + ";");
    // Each name fills six places with its padding and ";", so the place found, divided by 6, is
    // the bit number. "DB" is found at 24, which gives bit 4 and the value 16; the remainder test
    // rejects a match that starts inside an entry.
    if (found == std::string_view::npos || found % 6 != 0) return -1;
    // A column named twice sets the same bit again and changes nothing.
    mask |= 1 << (found / 6);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  pos = open + 1;
  last = comma - 1;
  return mask;
}

int KOLUMN(int& pos, int& last) {
  TraceScope trace("KOLUMN");
  static constexpr const char* kNames[6] = {"REAL", "IMAG", "MAGN", "ANGLE", "DB", "DELAY"};
  int open = 0;
  for (int p = pos; p <= last && open == 0; ++p)
    if (At(p) == '(') open = p;
  if (open == 0) return 0;
  std::string name = Text(pos, open - 1);
  int column = 0;
  for (int i = 0; i < 6 && column == 0; ++i)
    if (name == kNames[i]) column = i + 1;
  // A name that is no column selector is not an error; the text is left to the caller as an
  // ordinary item. "REAL(X)" gives 1 and narrows the range to place 6.
  if (column == 0) return 0;
  int close = LastNonBlankIn(open + 1, last);
  if (close == 0 || At(close) != ')') {
    ERRMSG(kUnclosedSelector, kUnclosedSelectorMessage, ContextObject());
    return 0;
  }
  pos = open + 1;
  last = close - 1;
  return column;
}

bool DcSweepParameter(int& type, int& code) {
  type = RUNCOM.dcSweepKind;
  code = RUNCOM.dcSweepCode;
  // Code 0 stands for no sweep parameter. type and code are set in either case, so the caller must
  // look at the result.
  return code != 0;
}

void PutDcSweepAxis(RealTimeDisplayTable& display, int k) {
  int type = 0, code = 0;
  DcSweepParameter(type, code);
  display.Word(1, 0, k) = type;
  display.Word(5, 0, k) = code;
  if (type == kOutRegister) {
    // Register numbers count from 1, hence the -1: register 3 lies two slots after the start of
    // the range.
    display.Word(3, 0, k) = RUNCOM.rangeStart(5) + RegisterOfCode(code) - 1;
  } else if (code > 0 && RUNCOM.IPCOMP > 0 && Table1<int, NWWCOD>::InRange(RUNCOM.IPCOMP + code)) {
    const ComponentRecord record = ComponentList().Record(code);
    if (KK.InRange(record.Position() + ComponentRecord::kNameAt - 1)) {
      display.Word(2, 0, k) = record.Path();
      display.Word(3, 0, k) = record.NameSlot();
    }
  }
}

void ResetOutputSpecifications() {
  for (int l = 1; l <= kLabelEntries; ++l) OutputLabels.table(l).Blank();
  OutputLabels.pool.Blank();
  // A blanked pool holds no NUL, and LBLPUT would search it in vain for the end of the used part
  // and call it full. This NUL marks it as empty.
  OutputLabels.pool(1) = '\0';
  // Clears the pairs only. Their counts are in RUNCOM.MSENS, which must be 0 as well for the
  // numbering to begin again at 1.
  ClearZeroRecord(SensitivityLists);
  DisplayTable.count.Fill(0);
  DisplayTable.words.Fill(0);
}

}  // namespace tirmex
