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

// Local error indexes of OUTDAT and their messages; 22 and 23 are the limits of the list store
// and of the sensitivity parameter lists.
constexpr int kOutdatMessages[24] = {0,   3,   439, 78,  112, 4,   112, 27,  59,  257, 446, 141,
                                     185, 178, 179, 182, 183, 184, 598, 434, 465, 755, 213, 254};
constexpr int kLblMessages[6] = {0, 78, 78, 75, 75, 256};
// 4: the sensitivity parameter list is full; 5: the list of the spectrum has no parameters.
constexpr int kIsdatMessages[6] = {0, 171, 172, 173, 254, 173};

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
    if (c == ')' && --level < 0) return -1;
    if (c == ',' && level == 0 && (lastOne || comma == 0)) comma = p;
  }
  return level != 0 ? -2 : comma;
}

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
    int error = Decode();
    if (error > 0) ERRMSG(error, kOutdatMessages[error], ContextObject());
    // Parameters named in the description apply to every analysis.
    if (calledKind_ == kDescriptionSlot && RUNCOM.MSENS(kDescriptionSlot) != 0) {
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
  // The next statement: false when the run stops; an unbalanced first statement is error 7.
  bool Read(bool first, int& error) {
    length_ = 0;
    result_ = NEXTA1(length_, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (first && TXTLEV(1, length_)) error = 7;
    return true;
  }

  // 0 at a normal end, -1 when the run stopped, else the local error index.
  int Decode() {
    int error = 0;
    if (!Read(true, error)) return -1;
    if (error != 0) return error;
    bool fft = length_ == 8 && Statement().substr(0, 8) == "MODE=FFT";
    if (fft) {
      if (!IsPeriodic(kind_)) return 15;
      kind_ = kSpectrumSlot;
    }
    if (RUNCOM.IPOUT(kind_) != 0) return 17;
    if (ListStore.count + kListHeadWords > kListStoreWords) return 22;
    head_ = ListStore.count + 1;
    RUNCOM.IPOUT(kind_) = head_;
    // An empty list counts 0 whatever the store held before.
    const OutputList list(ListStore.word, head_);
    for (int w = 1; w <= kListHeadWords; ++w) list.Word(w) = 0;
    ListStore.count += kListHeadWords;
    records_ = 0;
    item_.Blank();
    if (fft) {
      if (!Read(true, error)) return -1;
      if (error != 0) return error;
    }
    for (;;) {
      if (result_ < 0) return 1;
      if (result_ != 1) break;
      std::string whole = Text(1, length_);
      std::string head = whole.substr(0, whole.find('('));
      if (head == "END") break;
      if (head == "MODE=FFT") return 16;
      if (int e = OneStatement(); e != 0) return e;
      if (!Read(false, error)) return -1;
    }
    int next = GTNEXT(length_, result_);
    if (next == 5) return -1;
    if (next == 2 || next == 4) return 4;
    if (next == 3) return 5;
    if ((IsPeriodic(kind_) || kind_ == kDescriptionSlot) && ordinary_) outputsGiven_ = 1;
    BlankContextObject();
    return 0;
  }

  // One output statement.
  int OneStatement() {
    int pos = 1, last = length_;
    int marks = OUTEXC(pos, last);
    if (marks > 0) {
      int type = 0, code = 0;
      if (IsDc(kind_) && !DcSweepParameter(type, code)) return 18;
      if (IsFrequencyDomain(kind_)) return 20;
    }
    int labelNumber = 0;
    LBL(pos, last, labelNumber);
    if (RUNCOM.KSTAT <= 0) return -1;
    std::array<int, kSensitivityPairs> parameters{};
    int mode = 0;
    int count = ISDAT(subOutputs_, pos, last, kind_, parameters, mode);
    if (RUNCOM.KSTAT <= 0) return -1;
    if (count > 1 && labelNumber > 0) return 9;
    int mask = OUTFOR(pos, last);
    if (mask == -1) return 8;

    int depth = 1, more = 1;
    while (more == 1) {
      NEXTOU(Statement(), pos, last, depth, more, item_);
      if (RUNCOM.KSTAT <= 0) return -1;
      if (item_.pattern.LastNonBlank() > 0) {
        if (IsFrequencyDomain(kind_) || kind_ == kDescriptionSlot) return 11;
        if (marks > 0) return 13;
        WLDOUT(item_.pattern.View(), match_, record_, head_, records_);
        if (RUNCOM.KSTAT <= 0) return -1;
        continue;
      }
      for (int j = 1; j <= std::max(count, 1); ++j) {
        OUTCOD(subOutputs_, calls_, record_, item_);
        if (RUNCOM.KSTAT <= 0) return -1;
        int type = record_(kRecordType);
        if (!ApplyTimeDerivative(record_, item_)) return 21;
        record_(kRecordPath) += OutputEntry::kLabelScale * labelNumber;
        if (IsAc(kind_) && type % 100 == kOutConnex) return 10;
        if (mask >= 1 && mask <= 31) {
          record_(kRecordFlags) += mask;
          if (type >= kOutGroup) record_(kRecordFirst) += mask;
        }
        if (count > 0) {
          if (count > 1 && marks > 0) return 13;
          record_(kRecordFlags) += OutputEntry::kParameterScale * parameters[static_cast<std::size_t>(j - 1)];
          if (mode == 2) record_(kRecordFlags) += OutputEntry::kSenFlag;
        }
        if (!AppendOutputRecord(head_, records_, record_)) return -1;
        // A group keeps its three words: type, path and column mask.
        if (type >= kOutGroup) --ListStore.count;
        BlankContextObject();
        if (labelNumber > 0 && type > kOutGroup) return 2;
        if (type < kOutGroup && type != kOutConnex) ordinary_ = true;
      }
      if (more == 1 && marks > 0) return 13;
    }
    if (depth != 1) return 3;
    if (marks > 0) return Display(marks);
    return 0;
  }

  // Places the statement's output in the real-time display table.
  int Display(int marks) {
    if (kind_ == kDescriptionSlot) return 12;
    int count = display_.count(kind_);
    if (count == 0) {
      display_.Word(1, 0, kind_) = kOutRegister;
      display_.Word(9, 0, kind_) = 2;
      if (IsTimeDomain(kind_)) {
        display_.Word(3, 0, kind_) = RUNCOM.rangeStart(5);
        display_.Word(5, 0, kind_) = RegisterCode(kTimeRegister);
      } else if (IsDc(kind_)) {
        PutDcSweepAxis(display_, kind_);
      }
    } else {
      for (int e = 1; e <= count; ++e)
        if (display_.Word(9, e, kind_) == 2) independentPlaced_ = true;
    }
    int entry = count + 1;
    if (entry > kDisplayEntries) return 14;
    for (int w = 1; w <= 7; ++w) display_.Word(w, entry, kind_) = record_(w + 1);
    display_.Word(9, entry, kind_) = marks;
    if (marks == 1 && entry > 4) return 14;
    if (marks == 2) {
      if (independentPlaced_) return 19;
      display_.Word(9, 0, kind_) = 0;
      independentPlaced_ = true;
    }
    display_.count(kind_) = entry;
    videoMarks_(kind_) = 1;
    return 0;
  }

  int kind_;
  int calledKind_;
  MatchTable& match_;
  SubOutputTable& subOutputs_;
  int& outputsGiven_;
  RealTimeDisplayTable& display_;
  Table1<int, kOutputSlots>& videoMarks_;
  int length_ = 0;
  int result_ = 0;
  int head_ = 0;
  int records_ = 0;
  int calls_ = 0;
  bool ordinary_ = false;
  bool independentPlaced_ = false;
  OutputItem item_;
  OutputCodeRecord record_;
};

}  // namespace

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
  if (pool(1) == '\0') {
    start = 1;
  } else {
    for (int p = 1; p < kLabelPoolChars && start == 0; ++p)
      if (pool(p) == '\0' && pool(p + 1) == '\0') start = p + 1;
  }
  if (start == 0 || start + n >= kLabelPoolChars - 1) return -1;
  for (int i = 0; i < n; ++i) pool(start + i) = text[static_cast<std::size_t>(i)];
  pool(start + n) = '\0';
  pool(start + n + 1) = '\0';
  return start;
}

int LBL(int& pos, int& last, int& labelNumber) {
  TraceScope trace("LBL");
  labelNumber = 0;
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  if (open == 0 || At(open) != '(' || At(close) != ')' || Text(pos, last).find('=') == std::string::npos) return 0;
  int error = 0, result = 0;
  int comma = CommaAtLevelZero(open, close, true);
  if (comma < 0) {
    error = comma == -1 ? 1 : 2;
  } else if (comma > 0) {
    int equal = 0;
    for (int p = comma + 1; p < close && equal == 0; ++p)
      if (At(p) == '=') equal = p;
    if (equal == 0 || Text(comma + 1, equal - 1) != "LABEL") return 0;
    int quote = FirstNonBlank(equal + 1, close - 1), end = LastNonBlankIn(equal + 1, close - 1);
    if (quote == 0 || At(quote) != '\'') {
      error = 3;
    } else if (end <= quote || At(end) != '\'') {
      error = 4;
    } else {
      std::string label;
      for (int p = quote + 1; p < end && label.size() < 80; ++p) label += At(p);
      if (LastNonBlank(label) > 0) {
        for (int l = 1; l <= kLabelEntries && labelNumber == 0; ++l)
          if (OutputLabels.table(l) == FixedText<32>()) labelNumber = l;
        if (labelNumber == 0) {
          error = 5;
        } else {
          FixedText<32>& entry = OutputLabels.table(labelNumber);
          std::size_t n = std::min<std::size_t>(label.size(), 31);
          entry.Set(label.substr(0, n));
          entry(static_cast<int>(n) + 1) = '\0';
        }
      }
      if (error == 0) {
        result = LBLPUT(label);
        if (result < 0) {
          error = 5;
          result = 0;
        }
      }
      if (error == 0) {
        pos = open + 1;
        last = comma - 1;
      }
    }
  }
  if (error != 0) {
    labelNumber = 0;
    ERRMSG(error, kLblMessages[error], ContextObject());
  }
  return result;
}

int ISDAT(SubOutputTable& subOutputs, int& pos, int& last, int kind, std::span<int> parameters, int& mode) {
  TraceScope trace("ISDAT");
  mode = 0;
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  if (open == 0 || At(open) != '(' || At(close) != ')') return 0;
  int comma = CommaAtLevelZero(open, close, true);
  if (comma <= 0) return 0;
  int paren = 0;
  for (int p = comma + 1; p < close && paren == 0; ++p)
    if (At(p) == '(') paren = p;
  std::string word = Text(comma + 1, paren > 0 ? paren - 1 : close - 1);
  int inner = LastNonBlankIn(open, close - 1);
  if (paren == 0 || word.size() < 3 || At(inner) != ')') return 0;
  int wanted = word.compare(0, 3, "DER") == 0 ? 1 : word.compare(0, 3, "SEN") == 0 ? 2 : 0;
  if (wanted == 0) return 0;
  mode = wanted;

  int error = 0, count = 0;
  int p = paren + 1, end = inner - 1, depth = 1, more = 1, calls = 0;
  OutputItem item;
  item.Blank();
  OutputCodeRecord record;
  while (more == 1 && error == 0) {
    NEXTOU(Statement(), p, end, depth, more, item);
    if (RUNCOM.KSTAT <= 0) return 0;
    if (item.pattern.LastNonBlank() > 0) {
      error = 1;
      break;
    }
    OUTCOD(subOutputs, calls, record, item);
    if (RUNCOM.KSTAT <= 0) return 0;
    int type = record(kRecordType);
    if (type != kOutComponent && type != kOutBranch && type != kOutRegister) {
      error = 2;
      break;
    }
    // The spectrum has no sensitivity parameter list of its own.
    if (kind < kDcKind || kind > kSensitivityKinds) {
      error = 5;
      break;
    }
    int code = record(kRecordCode);
    int n = RUNCOM.MSENS(kind), number = 0;
    for (int i = 1; i <= n && number == 0; ++i)
      if (SensitivityLists.type(i, kind) == type && SensitivityLists.code(i, kind) == code) number = i;
    if (number == 0) {
      if (n >= kSensitivityPairs) {
        error = 4;
        break;
      }
      number = ++RUNCOM.MSENS(kind);
      SensitivityLists.type(number, kind) = type;
      SensitivityLists.code(number, kind) = code;
    }
    if (static_cast<std::size_t>(count) >= parameters.size()) {
      error = 4;
      break;
    }
    parameters[static_cast<std::size_t>(count++)] = number;
  }
  if (error == 0 && IsPeriodic(kind)) error = 3;
  if (error != 0) {
    ERRMSG(error, kIsdatMessages[error], ContextObject());
    return count;
  }
  pos = open + 1;
  last = comma - 1;
  return count;
}

int OUTFOR(int& pos, int& last) {
  int open = FirstNonBlank(pos, last), close = LastNonBlankIn(pos, last);
  if (open == 0 || At(open) != '(' || At(close) != ')') return 0;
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
    if (found == std::string_view::npos || found % 6 != 0) return -1;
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
  if (column == 0) return 0;
  int close = LastNonBlankIn(open + 1, last);
  if (close == 0 || At(close) != ')') {
    ERRMSG(1, 15, ContextObject());
    return 0;
  }
  pos = open + 1;
  last = close - 1;
  return column;
}

bool DcSweepParameter(int& type, int& code) {
  type = RUNCOM.dcSweepKind;
  code = RUNCOM.dcSweepCode;
  return code != 0;
}

void PutDcSweepAxis(RealTimeDisplayTable& display, int k) {
  int type = 0, code = 0;
  DcSweepParameter(type, code);
  display.Word(1, 0, k) = type;
  display.Word(5, 0, k) = code;
  if (type == kOutRegister) {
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
  OutputLabels.pool(1) = '\0';
  ClearZeroRecord(SensitivityLists);
  DisplayTable.count.Fill(0);
  DisplayTable.words.Fill(0);
}

}  // namespace tirmex
