/*
 * Decodes an input description by walking its "$$" section heads and "$...:" subsection heads and
 * handing each subsection to its decoder. inpdat builds one InputDriver, whose Run calls Start to
 * find the first "$" and then MainLoop, which dispatches head by head until $$STOP reaches
 * EndProcessing. Head codes are looked up in fixed tables whose positions serve as section and
 * subsection numbers, and also drive the order check. Decoders and driver share RUNCOM, where a
 * KSTAT of zero or less stops everything. The network is expanded before block data, outputs or an
 * analysis subsection is decoded.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "platform/zeroed_array.hpp"

namespace tirmex {

namespace {

struct SectionRow {
  const char* code;
  int kind;
};
// The position counted from 1 is the section number, so kDescriptionSection and kStopSection must
// follow any reordering. $$DES and $$STO carry no analysis kind.
constexpr SectionRow SectionTable[6] = {{"DES", kNoAnalysis}, {"D.C", kDcKind},  {"TRA", kTransientKind},
                                        {"A.C", kAcKind},     {"PER", kPeriodicKind}, {"STO", kNoAnalysis}};
constexpr int kDescriptionSection = 1;
constexpr int kStopSection = 6;

// One entry per subsection, in the order that gives its number. $LIB is read by the driver itself
// and $FFT is refused, so their rows have no decoder.
struct SubsectionEntry {
  const char* code;
  SubsectionDecoder decode;
  int form;
};
// Both rows share this length so that one search loop serves them; the shorter analysis row is
// filled up with a blank code that ends the search.
constexpr int kRowLength = 10;
// clang-format off
constexpr SubsectionEntry kDescriptionRow[kRowLength] = {
    {"LIB", nullptr, 0},  // read by the driver with INCLUD
    {"CON", CONDAT,  0},
    {"TAB", TABLE,   0},
    {"FUN", FunctionSubsection, 0},
    {"PRO", FunctionSubsection, 1},
    {"MOD", MODEL,   0},
    {"MAT", MatrixStampSubsection, 0},
    {"NET", NetworkSubsection, 0},
    {"BLO", BLODAT,  0},
    {"OUT", OutputSubsection, kDescriptionSlot},
};
constexpr SubsectionEntry kAnalysisRow[kRowLength] = {
    {"INI", InitialValueSubsection, 0},
    {"SOU", SourceSubsection, 0},  // A.C only
    {"PAR", PARAM,   0},
    {"POS", PostProcessingSubsection, 0},
    {"DET", EventDetectionSubsection, 0},  // not in D.C and A.C
    {"OUT", OutputSubsection, 0},
    {"PLO", PLODAT,  0},
    {"FFT", nullptr, 0},  // refused
    {"DUM", FILDAT,  0},
    {"   ", nullptr, 0},
};
// clang-format on
constexpr int kLibSubsection = 1, kSouSubsection = 2, kDetSubsection = 5, kFftSubsection = 8;
// These numbers are positions in the two rows above, counted from 1, and have to move with them.
// They also enter the order key built in SubsectionHead.
constexpr int kNetSubsection = 8, kBloSubsection = 9, kOutSubsection = 10;

// inpdat's errors by local index.
enum DriverError {
  kNoSectionStart = 1,    // 1
  kDelimiter,             // 2
  kOutOfData,             // 101
  kIllegalSection,        // 102
  kIllegalSubsection,     // 103
  kSubsectionOrder,       // 104
  kNetworkTwice,          // 105
  kNoNetwork,             // 106
  kNoPoleZeroOutput,      // 107
  kNoVideoForAccept,      // 423
  kNoAcSource,            // 115
  kNoFftOutput,           // 132
  kNoDcConnection,        // 135
  kNoConnection,          // 134
  kTooManyLines,          // 265
  kNoSensitivity,         // 173
  kLongLines,             // 266
  kTooManySensitivities,  // 279
  kSensitivityWork,       // 280
  kNoDescriptionHead,     // 997
  kLibraryError,          // 705
  kInputFileGone,         // 455
  kTooLong                // 3
};
// Indexed by DriverError, with entry 0 unused; a new error needs its message at the same position
// here.
constexpr int kDriverMessages[kTooLong + 1] = {0,   1,   2,   101, 102, 103, 104, 105, 106, 107, 423, 115,
                                               132, 135, 134, 265, 173, 266, 279, 280, 997, 705, 455, 3};

constexpr int kContextWidth = 52;
// The fixed wording takes 41 columns, one blank follows, "$$DES" fills 43 to 47, and " $NET" fills
// 48 to 52, the full context width.
constexpr int kSectionColumn = 43;
constexpr int kSubsectionColumn = 48;
constexpr int kMaxOrderParameter = 10, kFftParameter = 12, kPolzerParameter = 13;

// A: a "$" has been read and a subsection name or a second "$" may follow. B: "$$" has been read
// and a section name must follow. E: the text of the current level has run out.
enum class State { A, B, E };
// How the piece just read ended. L: a "$" with nothing before it; N: a "$" after a name; C: a ":";
// F: neither delimiter.
enum class Class { L, N, C, F };

// Cuts or pads a name to the three characters the tables compare, so "DESCRIPTION" gives "DES" and
// "D." gives "D" and "." with one blank. The view points into a static buffer that the next call
// overwrites; copy it to keep it.
std::string_view Code3(std::string_view statement, int length) {
  static char code[3];
  for (int i = 0; i < 3; ++i) code[i] = i < length ? statement[static_cast<std::size_t>(i)] : ' ';
  return std::string_view(code, 3);
}

// Lets SectionHead accept an A.C analysis without a source when the network holds a user bloc.
// Records are numbered from 1, and the walk ends early where a position leaves the store.
bool NetworkHasUserBloc() {
  const ComponentList list;
  if (!list.Exists()) return false;
  int count = list.Count();
  for (int i = 1; i <= count && KK.InRange(list.Position() + i); ++i) {
    const int r = list.RecordPosition(i);
    if (KK.InRange(r) && list.Record(i).Kind() == kTypeUserBloc) return true;
  }
  return false;
}

// One object serves one decoding. Its steps return false to stop: either Fail has recorded an
// error, or KSTAT has dropped to zero or below with error_ still 0, in which case Run prints no
// message of its own.
class InputDriver {
 public:
  // The caller's integer is held by reference and must outlive the driver. call_ is declared after
  // the members passed to it, so their initializers have run by then.
  explicit InputDriver(int& emptyDescription)
      : emptyDescription_(emptyDescription),
        call_{0, 0, videoMarks_, outputsGiven_, dumpFft_, connection_, defaultHint_} {}

  bool Run();

 private:
  // Only records the error and returns false, so callers can write "return Fail(...)"; Run issues
  // the message later. The text is copied because it may view a local buffer, such as the line
  // limit formatted in Start.
  bool Fail(DriverError error, std::string_view text = " ") {
    error_ = error;
    errorText_ = std::string(text);
    return false;
  }
  void SetContext(std::string_view text) {
    context_ = text;
    ERRTXT(context_.View());
  }
  // Needs section_ to be at least 1, since it indexes SectionTable with section_ - 1. Rebuilding
  // the whole text also wipes the subsection part left by the previous head.
  void SetSectionContext() {
    FixedText<kContextWidth> text("during input decoding, section/subsection");
    text(kSectionColumn) = '$';
    text(kSectionColumn + 1) = '$';
    for (int i = 0; i < 3; ++i) text(kSectionColumn + 2 + i) = SectionTable[section_ - 1].code[i];
    SetContext(text.View());
  }
  // Clears the subsection in both places that show it, the error context and CONTXT 5 to 7, while
  // the section in CONTXT 2 to 4 stays.
  void BlankSubsectionContext() {
    for (int c = kSubsectionColumn; c <= kContextWidth; ++c) context_(c) = ' ';
    ERRTXT(context_.View());
    for (int c = 5; c <= 7; ++c) CONTXT(c) = ' ';
  }

  void ResetForDecoding();
  bool Start();
  bool MainLoop();
  bool EndOfInputHandling();
  bool SectionHead(std::string_view name);
  bool SubsectionHead(std::string_view name);
  bool DescriptionSubsection(int number);
  bool AnalysisSubsection(int number);
  bool Decode(const SubsectionEntry& entry, int form);
  bool Expand();
  bool EndProcessing();

  int& emptyDescription_;
  State state_ = State::A;
  // Row of SectionTable counted from 1; 0 until the first section head is accepted.
  int section_ = 0;
  // Changed by AnalysisSubsection, not by a section head, so it tells the kind of the latest
  // analysis subsection.
  int kind_ = 0;
  // Highest key accepted by the order check in SubsectionHead.
  int orderKey_ = 1;
  int networkNotRead_ = 1;
  int stopLine_ = 0;  // the line of the $$STOP that ended the description (0 in an included file)
  int expanded_ = 0;
  // Keeps EVTGEN to one call, made either ahead of an output-type subsection or in EndProcessing.
  int eventsGenerated_ = 0;
  // dcPath_ and connection_ are passed to XPAND. A zero dcPath_ makes $$D.C an error; a zero
  // connection_ does so for time-domain sections and, after its decoding, for $SOU.
  int dcPath_ = 1;
  int connection_ = 1;
  // Passed to XPAND and then stored as the maximum order parameter of the D.C, transient and
  // periodic kinds.
  int order_ = 3;
  Table1<int, kOutputSlots> videoMarks_;
  int outputsGiven_ = 0;
  int dumpFft_ = 0;
  int defaultHint_ = 0;
  int reportIndex_ = 0;
  int loadStatus_ = kLoadStatusLoaded;
  bool stopped_ = false;  // $$STOP has been processed
  FixedText<kContextWidth> context_;
  DecoderCall call_;
  // Local index into kDriverMessages; 0 means no error of the driver's own.
  int error_ = 0;
  std::string errorText_ = " ";
};

void InputDriver::ResetForDecoding() {
  KFADR.Fill(0);
  // Bounded by the number of functions and by both table sizes; entries past the smallest of the
  // three keep the zero just filled in.
  for (int f = 1; f <= RUNCOM.NSTF && f <= NWWWRK && f <= kFunctionHeads; ++f) KFADR(f) = RUNCOM.functionArgCount(f);
  KF.Fill(0);
  KFTOP = 0;
  II.Fill(0);
  ResetAliasTable();
  ResetIncludeStack();
  ResetLevelLines();
  OuterSweepValues.Fill(0);
  AnalysisTimeRange.Fill(0);
  ListStore.word.Fill(0);
  ListStore.count = 0;
  ResetOutputSpecifications();
  CONTXT.Blank();
  QuietStopText.SetEmpty();
  RUNCOM.registerCount = kLiteralPoolStart - 1;
  ResetLiteralPool();
  ResetFunctionSharing();
  RUNCOM.NSYSV = 0;
  for (int n = 1; n <= 3; ++n) DumpFileNames(n).Blank();
  RUNCOM.frozenValuesFlag = 0;
  // The first model's system variables begin where the description's do.
  ModelVariableLimits(0) = RUNCOM.rangeTop(4) + 1;
  // Taken before any $LIB is met, as INCLUD is given this index.
  reportIndex_ = RUNCOM.fileReportCount;
}

// The units are saved before the first check that can fail, because Run restores them from
// SavedUnits after any failure.
bool InputDriver::Start() {
  SavedUnits.listing = RUNCOM.ConsoleUnit();
  SavedUnits.output = RUNCOM.OutputUnit();
  SavedUnits.levelOne = RUNCOM.UNIT(1);
  if (ERRCOM.libraryText[0] != '\0') {
    // The length search is bounded by the array, so a text without a terminating zero is not
    // overrun; at most 73 characters go into the message.
    std::size_t n = strnlen(ERRCOM.libraryText, sizeof ERRCOM.libraryText);
    return Fail(kLibraryError, std::string_view(ERRCOM.libraryText, std::min<std::size_t>(n, 73)));
  }
  emptyDescription_ = 1;
  RUNCOM.IMODE = kNoAnalysis;
  ResetForDecoding();
  SESTXT.descriptionTitle.Blank();
  if (RUNCOM.KSTAT == kAnotherRun) RUNCOM.KSTAT = kRunning;
  loadStatus_ = GetLoadStatus();

  int top = RUNCOM.rangeTop(5);
  int position = 0;
  // Turns an absolute position into an index counted from 1 within range 5, with 0 for not found:
  // a range starting at 100 and a hit at 104 give 5.
  RUNCOM.IPJW = SYMSRC("s", RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1
                    ? position - RUNCOM.rangeStart(5) + 1
                    : 0;

  // Everything before the first "$" is discarded.
  int length = 0;
  // A result of -1 is accepted here, although MainLoop treats negative results as too long,
  // because the text before the first "$" is not decoded.
  int result = NEXTA1(length, "$", "");
  if (RUNCOM.KSTAT <= 0) return false;
  // Without a "$" the load status is consulted for a more exact cause, and the plain
  // missing-section error comes last.
  if (result != 1 && result != -1) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "Max%6d lines", NWWINL);
    if (loadStatus_ == kLoadStatusCannotOpen) {
      SetContext("during inputfile loading ");
      const char* name = Windows().GetInputFileName();
      return Fail(kInputFileGone, name != nullptr && name[0] != '\0' ? std::string_view(name) : std::string_view(" "));
    }
    if (loadStatus_ == kLoadStatusTooManyLines) {
      SetContext("during inputfile loading ");
      return Fail(kTooManyLines, limit);
    }
    if (loadStatus_ == kLoadStatusLineTooLong) {
      SetContext("during inputfile loading ");
      return Fail(kLongLines);
    }
    SetContext("during input decoding");
    if (GetStoredLineCount() < 0) return Fail(kTooManyLines, limit);
    return Fail(kNoSectionStart);
  }
  SetContext("during input decoding");
  ERRCOM.statementText = StatementBuffer.View().substr(0, kCardWidth);
  // The card before the first "$" names the description: the headings of its listing and dump
  // files repeat it.
  SESTXT.descriptionTitle = ERRCOM.statementText;
  state_ = State::A;
  return true;
}

// At level 1 the main input has ended without $$STOP, which is an error. At a deeper level only an
// included file has ended: its level is closed and reading goes on in state A.
bool InputDriver::EndOfInputHandling() {
  if (Reading.level <= 1) {
    std::string text = " ";
    std::string_view closed = Includes.lastClosedName.Trimmed();
    // "File: " and 67 characters of the name make 73, the same limit as for the library text in
    // Start.
    if (!closed.empty()) text = "File: " + std::string(closed.substr(0, std::min<std::size_t>(closed.size(), 67)));
    // A file name whose ">" is missing took the rest of the input: it is what the user must mend.
    if (!Reading.unclosedName.Trimmed().empty()) text = Reading.unclosedName.Trimmed();
    return Fail(kOutOfData, text);
  }
  if (!CloseLevelFile()) return false;
  state_ = State::A;
  return true;
}

// The end mark is placed only after XPAND has succeeded, as the top of range 5 is read at that
// point. expanded_ is set last, so a failure leaves it at 0.
bool InputDriver::Expand() {
  XPAND(order_, dcPath_, connection_);
  if (RUNCOM.KSTAT <= 0) return false;
  // The end mark above the last register name.
  char mark[2] = {'\1', '\0'};
  PutStringSlot(RUNCOM.rangeTop(5) + 1, mark);
  expanded_ = 1;
  return true;
}

// Decoders return nothing that is looked at here; failure shows in KSTAT. call_ is shared by all
// of them, so its form is set anew each time, and the caller must have set its kind.
bool InputDriver::Decode(const SubsectionEntry& entry, int form) {
  call_.form = form;
  if (entry.decode != nullptr) entry.decode(call_);
  return RUNCOM.KSTAT > 0;
}

// Checks the section being left first, then the new name, then whether the network permits the new
// analysis. section_ changes only after these checks, so until then it still names the old
// section.
bool InputDriver::SectionHead(std::string_view name) {
  BlankSubsectionContext();
  if (section_ > 0) {
    int left = SectionTable[section_ - 1].kind;
    if ((IsTimeDomain(left) || IsAc(left)) && RUNCOM.IPACC(1, left) != 0 && videoMarks_(left) == 0)
      return Fail(kNoVideoForAccept);
  }
  int found = 0;
  for (int i = 1; i <= 6 && found == 0; ++i)
    if (name == SectionTable[i - 1].code) found = i;
  if (found == 0) return Fail(kIllegalSection);
  // KOMAND for A.C is set further down, when its head is accepted, so a missing source is noticed
  // at the next section head, $$STOP included.
  if (RUNCOM.NSYSV > 0 && RUNCOM.KOMAND(kAcKind) != 0 && RUNCOM.NAC == 0 && !NetworkHasUserBloc())
    return Fail(kNoAcSource);
  if (found == kStopSection) {
    stopLine_ = Reading.level <= 1 ? Reading.startLine : 0;
    return EndProcessing();
  }
  int kind = SectionTable[found - 1].kind;
  if (IsDc(kind) && dcPath_ == 0) return Fail(kNoDcConnection);
  if (IsTimeDomain(kind) && connection_ == 0) return Fail(kNoConnection);
  if (IsAnalysisKind(kind)) RUNCOM.KOMAND(kind) = 1;
  section_ = found;
  SetSectionContext();
  for (int i = 0; i < 3; ++i) CONTXT(2 + i) = SectionTable[found - 1].code[i];
  return true;
}

bool InputDriver::SubsectionHead(std::string_view name) {
  if (section_ == 0) return Fail(kNoDescriptionHead);
  const SubsectionEntry* row = section_ == kDescriptionSection ? kDescriptionRow : kAnalysisRow;
  BlankSubsectionContext();
  std::string code(name);
  // $VID is another spelling of $PLO, and the context shows it as $PLO. The description row has
  // neither, so it is refused there.
  if (code == "VID") code = "PLO";
  int number = 0;
  for (int i = 1; i <= kRowLength; ++i) {
    // Stopping before the comparison keeps an empty name, which Code3 turns into three blanks,
    // from matching the filler entry.
    if (row[i - 1].code[0] == ' ') break;
    if (code == row[i - 1].code) {
      number = i;
      break;
    }
  }
  if (number == 0) return Fail(kIllegalSubsection);
  context_(kSubsectionColumn) = ' ';
  context_(kSubsectionColumn + 1) = '$';
  for (int i = 0; i < 3; ++i) {
    context_(kSubsectionColumn + 2 + i) = code[static_cast<std::size_t>(i)];
    CONTXT(5 + i) = code[static_cast<std::size_t>(i)];
  }
  ERRTXT(context_.View());
  // $LIB in the description is exempt, so it neither fails the order check nor moves the key.
  if (!(section_ == kDescriptionSection && number == kLibSubsection)) {
    int key = (section_ - 1) * 100 + number;
    // Description subsections 1 to 6 may come in any order until one numbered 7 or more has set
    // the key. $NET gives key 8, so a later $TAB with key 3 fails. In $$D.C, $PAR gives 103, after
    // which $INI with 101 fails, while another $PAR passes.
    if (orderKey_ > 5 || number >= 7) {
      if (key < orderKey_) return Fail(kSubsectionOrder);
      orderKey_ = key;
    }
  }
  return section_ == kDescriptionSection ? DescriptionSubsection(number) : AnalysisSubsection(number);
}

bool InputDriver::DescriptionSubsection(int number) {
  const SubsectionEntry& entry = kDescriptionRow[number - 1];
  call_.kind = kNoAnalysis;
  // A description holding nothing but $LIB heads still counts as empty.
  if (number != kLibSubsection) emptyDescription_ = 0;
  switch (number) {
    case kLibSubsection: {
      // A false return alone is no error: decoding goes on as long as KSTAT is positive.
      if (!INCLUD(reportIndex_)) return RUNCOM.KSTAT > 0;
      // A $LIB that names no file leaves nothing to read at the new level.
      if (Includes.fileCount(Reading.level) == 0) {
        // The level drops first, because the column to resume at is the one saved for the file
        // that holds the $LIB.
        Reading.level -= 1;
        Reading.column = Includes.savedColumn(Reading.level);
      } else if (!OpenNextLevelFile()) {
        return false;
      }
      state_ = State::A;
      return true;
    }
    case kNetSubsection:
      if (networkNotRead_ == 0) return Fail(kNetworkTwice);
      // Must precede the decoding, as it marks where range 4 stood before the network added to it.
      RUNCOM.range4Start = RUNCOM.rangeTop(4) + 1;
      if (!Decode(entry, entry.form)) return false;
      networkNotRead_ = 0;
      BlankSubsectionContext();
      return Expand();
    case kBloSubsection:
    case kOutSubsection:
      // Covers a description without $NET. No second expansion can follow, since the order check
      // refuses $NET (key 8) after $BLO (9) or $OUT (10).
      if (expanded_ == 0 && !Expand()) return false;
      return Decode(entry, entry.form);
    default:
      return Decode(entry, entry.form);
  }
}

bool InputDriver::AnalysisSubsection(int number) {
  const SubsectionEntry& entry = kAnalysisRow[number - 1];
  // While kind_ still says no analysis, the description has just ended: the network is expanded if
  // nothing did so before, and the order found by XPAND is stored before the analysis decoder
  // runs.
  if (kind_ == kNoAnalysis) {
    if (expanded_ == 0 && !Expand()) return false;
    OuterSweepValues(0) = 0;
    for (int k : {kDcKind, kTransientKind, kPeriodicKind}) RUNCOM.PAR(kMaxOrderParameter, k) = order_;
  }
  kind_ = SectionTable[section_ - 1].kind;
  call_.kind = kind_;
  if (IsPeriodic(kind_) && RUNCOM.MSENS(kDescriptionSlot) != 0) return Fail(kNoSensitivity);
  // Events are generated after subsections 1 to 5 and before $OUT and those behind it. In $$TRA
  // with $PAR, $DET and $OUT, EVTGEN runs between $DET and $OUT.
  if (IsTimeDomain(kind_) && number >= 6 && eventsGenerated_ == 0) {
    EVTGEN(kind_, defaultHint_);
    eventsGenerated_ = 1;
    if (RUNCOM.KSTAT <= 0) return false;
  }
  switch (number) {
    case kSouSubsection:
      if (!IsAc(kind_)) return Fail(kIllegalSubsection);
      if (!Decode(entry, entry.form)) return false;
      if (connection_ == 0) return Fail(kNoConnection);
      return true;
    case kDetSubsection:
      if (!IsTimeDomain(kind_)) return Fail(kIllegalSubsection);
      return Decode(entry, entry.form);
    case kFftSubsection: return Fail(kIllegalSubsection);
    default:
      // OUTDAT of an analysis section writes the output slot of its kind.
      return Decode(entry, number == 6 ? kind_ : entry.form);
  }
}

// Runs once at $$STOP: finishes what the sections left open, checks requests that depend on
// several sections, then passes the tables to INTERM. Setting stopped_ first makes MainLoop leave
// without asking for more input.
bool InputDriver::EndProcessing() {
  stopped_ = true;
  // The span must stay inside the table whatever the count says.
  const int quoted = std::clamp(QuotedTexts.count, 0, kQuotedTexts);
  USRTXT(std::span<const FixedText<80>>(QuotedTexts.text.Data(), static_cast<std::size_t>(quoted)));
  if (RUNCOM.dcMethod == kTransientMethod && RUNCOM.transiArgument == 0 && XPNCNT.second > 0) RUNCOM.PAR(kMaxOrderParameter, kDcKind) = 2.1;
  ELTIME("Input decoding");
  SetContext("after input decoding");
  // Catches an analysis that had no subsection from $OUT onwards, for instance $$TRA with only
  // $PAR.
  if (eventsGenerated_ == 0 && IsTimeDomain(kind_)) {
    EVTGEN(kind_, defaultHint_);
    eventsGenerated_ = 1;
    if (RUNCOM.KSTAT <= 0) return false;
  }
  // A quiet stop returns false without Fail, so Run restores the units but prints no error.
  if (!QuietStopText.IsEmptyText()) {
    RUNCOM.KSTAT = kStopped;
    return false;
  }
  RUNCOM.IMODE = kReadingDescription;
  if (RUNCOM.PAR(kPolzerParameter, kAcKind) != 0 && RUNCOM.IPOUT(kDescriptionSlot) == 0 && RUNCOM.IPOUT(kAcKind) == 0)
    return Fail(kNoPoleZeroOutput);
  if (RUNCOM.PAR(kFftParameter, kPeriodicKind) != 0 && outputsGiven_ == 0) return Fail(kNoFftOutput);
  // Postprocessing in any analysis kind excuses a missing network.
  bool post = false;
  for (int k = 1; k <= kAnalysisKinds; ++k) post = post || RUNCOM.IPPOST(1, k) != 0;
  // A "$" in the title line starts the description there: a title that speaks of $$STOP ends it.
  if (networkNotRead_ != 0 && !post)
    return Fail(kNoNetwork, stopLine_ > 0 ? "no $NETWORK before the $$STOP of line " + std::to_string(stopLine_)
                                          : std::string("no $NETWORK before the $$STOP"));
  QuietStopText.Blank();
  // A description whose $$STOP stands in an included file leaves no file level behind.
  CloseAllLevels();
  WriteLaplaceNotes();
  FreeTableWork();
  platform::ZeroedArray<int> work(kPostInputWorkWords);
  INTERM(std::span<const double>(OuterSweepValues.Data(), kOuterSweepValues + 1),
         std::span<int>(work.data(), work.size()), DisplayTable.count,
         DisplayTable);
  if (RUNCOM.KSTAT <= 0) return false;
  for (int k = 1; k <= kSensitivityKinds; ++k) {
    int count = RUNCOM.MSENS(k);
    if (count > 400) return Fail(kTooManySensitivities);
    // Bounds the product of sensitivities and system variables: 50 with 200 give 10000 and pass,
    // 50 with 201 give 10050 and fail.
    if (static_cast<long>(count) * RUNCOM.NSYSV > 10000) return Fail(kSensitivityWork);
  }
  RUNCOM.UNIT(1) = SavedUnits.levelOne;
  return true;
}

// Reads one delimited piece per turn. For "$$DES$TAB:" Start has taken the first "$"; the second,
// with nothing before it, leads to state B; "DES" ended by "$" goes to SectionHead and back to
// state A; "TAB" ended by ":" goes to SubsectionHead.
bool InputDriver::MainLoop() {
  while (RUNCOM.KSTAT > 0 && !stopped_) {
    if (section_ > 0) SetSectionContext();
    if (EndOfInput() || state_ == State::E) {
      if (!EndOfInputHandling()) return false;
      continue;
    }
    int length = 0;
    int result = NEXTA1(length, "$:", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result < 0) return Fail(kTooLong);
    Class c;
    if (result == 1)
      c = length == 0 && Includes.fileCount(std::clamp(Reading.level, 1, kMaxIncludeLevel)) == 0 ? Class::L : Class::N;
    else if (result == 2)
      c = Class::C;
    else
      c = Class::F;
    std::string_view name = Code3(StatementBuffer.View(), length);
    bool ok = true;
    if (state_ == State::A) {
      switch (c) {
        case Class::L:
          state_ = State::B;
          break;
        case Class::N: return Fail(kDelimiter);
        case Class::C:
          ok = SubsectionHead(name);
          break;
        case Class::F:
          state_ = State::E;
          ok = EndOfInputHandling();
          break;
      }
    } else {
      switch (c) {
        case Class::L:
        case Class::C: return Fail(kDelimiter);
        case Class::N:
          state_ = State::A;
          ok = SectionHead(name);
          break;
        case Class::F:
          // A section name may be the last text of the input, as with a closing $$STOP. Its head
          // is handled first, and state E makes the next turn treat the end of the level.
          state_ = State::E;
          ok = SectionHead(name);
          break;
      }
    }
    if (!ok) return false;
  }
  return RUNCOM.KSTAT > 0;
}

// The units are put back after the levels are closed, so the saved values are what remains. The
// result follows KSTAT rather than ok.
bool InputDriver::Run() {
  bool ok = Start() && MainLoop();
  if (!ok) {
    if (error_ != 0) ERRMSG(error_, kDriverMessages[error_], errorText_);
    // The echo of the main input comes back, whatever file level the error was met in.
    CloseAllLevels();
    RUNCOM.ConsoleUnit() = SavedUnits.listing;
    RUNCOM.OutputUnit() = SavedUnits.output;
    RUNCOM.UNIT(1) = SavedUnits.levelOne;
  }
  return RUNCOM.KSTAT > 0;
}

}  // namespace

// Sets work to 1 when the description holds no subsection other than $LIB, otherwise to 0; a
// library error found at the start leaves it unchanged. The model files are removed after a failed
// decoding too.
bool inpdat(int& work) {
  TraceScope trace("inpdat");
  InputDriver driver(work);
  bool ok = driver.Run();
  // The SPICE model files have been read: none outlives the decoding.
  RemoveSpiceModelFiles();
  return ok;
}

}  // namespace tirmex
