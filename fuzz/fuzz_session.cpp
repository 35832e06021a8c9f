#include "fuzz_session.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/evaluation/table_records.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/text_grid.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/xlayer/program_entry.hpp"

namespace tirmex_fuzz {
namespace {

namespace fs = std::filesystem;
using namespace tirmex;

struct Directories {
  fs::path root, work, input, tmp;
};
Directories gDirs;

// What the directories must hold after a session: name -> contents.
FileSet gExpectedInput, gExpectedWork;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "\n==== decoding check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) Fail("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names below dir, relative to it ("a/b" for files in subdirectories, "a/" for a directory).
std::set<std::string> Tree(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  std::string prefix = dir.string() + "/";
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().string().substr(prefix.size());
    if (it->is_directory()) name += "/";
    names.insert(name);
  }
  return names;
}

// What the runs of a session may write besides the listing: the files their analyses write (dumps,
// saved solutions, "state.var") once a run reached its analyses, and then only new files or files
// the description names. The description itself is never written.
struct Writable {
  bool newFiles = false;
  std::string_view description;
};

void CheckDirectory(const fs::path& dir, const FileSet& expected, const std::set<std::string>& alsoAllowed,
                    const Writable& writable = {}) {
  for (const std::string& name : Tree(dir)) {
    if (expected.count(name) != 0 || alsoAllowed.count(name) != 0) continue;
    if (!writable.newFiles || name.back() == '/') Fail("a file was left where none may be: " + (dir / name).string());
    // A file the analyses wrote: it goes, so that the next session starts from the same files.
    std::error_code ec;
    fs::remove(dir / name, ec);
  }
  for (const auto& [name, text] : expected) {
    if (!fs::exists(dir / name)) Fail("a file was removed: " + (dir / name).string());
    if (ReadFile(dir / name) == text) continue;
    const bool named = writable.newFiles && name != kDescriptionName &&
                       writable.description.find(name) != std::string_view::npos;
    if (!named) Fail("a file was written that only may be read: " + (dir / name).string());
    WriteFile(dir / name, text);
  }
}

// TIRMEX_FUZZ_VERBOSE=1 shows each run's outcome and the listing (to see what an input does).
bool Verbose() {
  static const bool verbose = std::getenv("TIRMEX_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

bool IsCatalogued(int number) {
  return !MessageText(number, 0).empty() && !MessageText(number, 1).empty();
}

// The window side of the fuzzed sessions: a batch session whose status window exists only as its
// polls. The analyses poll it at every iteration and step; once the run has used its share of polls
// or of time, the poll answers as a confirmed close of the status window does, and the run stops
// there with the results computed so far. Nothing is shown: a shown line would be a console line.
class FuzzConsole : public SessionWindows {
 public:
  // Arms the limits for the analyses of one run; the decoding runs unlimited.
  void Arm(int polls, std::chrono::milliseconds time) {
    armed_ = true;
    pollsLeft_ = polls;
    deadline_ = std::chrono::steady_clock::now() + time;
    closed_ = false;
  }
  void Disarm() { armed_ = false; closed_ = false; }
  bool Closed() const { return closed_; }

  void CreateStatusWindow() override {}
  void SetStatusText(const char*) override {}
  int IsIconified() override { return 0; }
  void SetTableHeader(int, int, const char* const*) override {}
  void AppendTableLine(int, const char*) override {}
  void CloseSession(int) override {}
  void PollEchoPane(int, int& abort, int& restart) override {
    abort = 0;
    restart = 0;
  }
  void ShowConsoleAndWait(const char* text) override {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
  }
  int PollStatusEvents() override {
    if (!armed_) return 1;
    // The clock is read every few polls only: a poll is made at every iteration.
    if (!closed_ && (--pollsLeft_ < 0 || (pollsLeft_ % 16 == 0 && std::chrono::steady_clock::now() > deadline_)))
      closed_ = true;
    return closed_ ? 0 : 1;
  }

 private:
  bool armed_ = false, closed_ = false;
  int pollsLeft_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};
FuzzConsole gConsole;

// A fingerprint of what a decoding leaves in the compiler's stores: the name store, the attribute
// words, the function code, the final KK and VV (the lists and the literal pool when the decoding
// stopped before the end of input), the tables and the analysis parameters.
class Fingerprint {
 public:
  template <class T>
  void Add(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};

// TIRMEX_FUZZ_VERBOSE shows the fingerprint part by part, to find what differs between the runs.
void ShowPart(const char* part, const Fingerprint& f) {
  if (Verbose()) std::fprintf(stderr, "  stores after %s: %016llx\n", part, static_cast<unsigned long long>(f.Value()));
}

std::uint64_t StoresFingerprint() {
  Fingerprint f;
  for (int r = 1; r <= 6; ++r) {
    f.Add(RUNCOM.rangeTop(r));
    for (int k = RUNCOM.rangeStart(r); k <= RUNCOM.rangeTop(r) && k <= NWWCOF; ++k) {
      char name[40] = {};
      GetStringSlot(k, name);
      for (char c : name) f.Add(c);
      f.Add(II(k));
    }
  }
  ShowPart("names", f);
  f.Add(KFTOP);
  for (int i = 1; i <= KFTOP && i <= kFunctionCodeWords; ++i) f.Add(KF(i));
  for (int i = 1; i <= kFunctionHeads; ++i) f.Add(KFADR(i));
  // The code and real-number registers as the end of input leaves them; a decoding that stopped
  // before it has its lists in the list store and its literals in the pool.
  ShowPart("function code", f);
  if (RUNCOM.KKUSED > 0) {
    f.Add(RUNCOM.KKUSED);
    for (int i = 1; i <= RUNCOM.KKUSED && i <= NWWCOD; ++i) f.Add(KK(i));
    ShowPart("KK", f);
    f.Add(RUNCOM.registerCount);
    if (Verbose())
      for (int i = 1; i <= RUNCOM.registerCount && i <= NWWREL && i <= 200; ++i) std::fprintf(stderr, "  VV(%d) = %.17g\n", i, VV(i));
    for (int i = 1; i <= RUNCOM.registerCount && i <= NWWREL; ++i) f.Add(VV(i));
  } else {
    f.Add(ListStore.count);
    for (int i = 1; i <= ListStore.count && i <= kListStoreWords; ++i) f.Add(ListStore.word(i));
    f.Add(RUNCOM.registerCount);
    for (int i = kLiteralPoolStart; i <= RUNCOM.registerCount && i <= NWWREL; ++i) f.Add(VV(i));
  }
  ShowPart("registers", f);
  f.Add(RUNCOM.IPJW);
  f.Add(RUNCOM.NSYSV);
  // What the end of input leaves beside the registers: the explicit variables and the blocs.
  f.Add(RUNCOM.NSYSTO);
  const ExplicitVariableTables& X = ExplicitVariables;
  f.Add(X.NEXPL);
  for (int k = 1; k <= X.NEXPL && k <= kMaxSystemVariables; ++k) f.Add(X.IEXLST(k));
  for (int d : X.IEXDEP) f.Add(d);
  for (int v = 0; v <= RUNCOM.NSYSV && v <= kMaxSystemVariables; ++v) f.Add(PostInput.IBLOC(v));
  ShowPart("explicit variables", f);
  for (int t = 1; t <= TableCount(); ++t) {
    const TableRecord* r = FindTable(t);
    f.Add(r->form);
    f.Add(r->blockCount);
    for (int b = 0; b < r->blockCount; ++b) {
      const TableBlock& block = r->blocks[b];
      f.Add(block.columns);
      f.Add(block.points);
      for (int j = 0; j <= block.columns; ++j)
        for (int row = 0; row <= block.points; ++row) f.Add(block.Element(j, row));
    }
  }
  ShowPart("tables", f);
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    f.Add(RUNCOM.KOMAND(k));
    for (int i = 1; i <= kParameterSlots; ++i) f.Add(RUNCOM.PAR(i, k));
  }
  ShowPart("parameters", f);
  return f.Value();
}

// The outcome of one decoding.
struct Outcome {
  int status = 0;
  int message = 0;
  std::uint64_t stores = 0;
};

// The real-number registers as the session start left them.
std::vector<double> gRegistersAtStart;

// Decodings that ended in the register listing of "-db i".
int gRegisterListings = 0;

// What every decoding must end in: a clean decoding, or a numbered error of the catalogue, or the
// quiet stop that a decoder asked for.
Outcome CheckDecoding(bool returned, int run) {
  Outcome o{RUNCOM.KSTAT, ERRCOM.messageNumber, StoresFingerprint()};
  std::string where = "run " + std::to_string(run) + ": ";
  if (returned != (o.status > 0)) Fail(where + "inpdat's result disagrees with KSTAT " + std::to_string(o.status));
  if (o.status > 0) {
    if (o.message != 0) Fail(where + "a clean decoding left message " + std::to_string(o.message));
  } else if (o.status == kErrorStatus && o.message == 0 && OPTCOM.debugI != 0) {
    // "-db i": the register listing ends the run on purpose, with no message; the listing must
    // then hold it (checked at the end of the session).
    gRegisterListings += 1;
  } else if (o.status == kErrorStatus) {
    if (o.message <= 0) Fail(where + "an error without a message number");
    if (!IsCatalogued(o.message) && !IsUncataloguedNumber(o.message))
      Fail(where + "message " + std::to_string(o.message) + " is missing from a catalogue");
  } else if (o.status == kStopped) {
    if (QuietStopText.IsEmptyText()) Fail(where + "the decoding stopped without an error or a quiet stop");
  } else {
    Fail(where + "KSTAT " + std::to_string(o.status) + " after decoding");
  }
  return o;
}

// The option words a description asks for on a first line "OPTIONS: <letters>" (the title of its
// first run): s "-stop", p "-piv", j "-j 2", b "-show blocit", i "-db i".
std::vector<std::string> ChosenOptions(std::string_view description) {
  static constexpr std::string_view kHead = "OPTIONS:";
  static constexpr struct {
    char letter;
    const char* words[2];
  } kChoices[] = {{'s', {"-stop", nullptr}}, {'p', {"-piv", nullptr}}, {'j', {"-j", "2"}}, {'b', {"-show", "blocit"}}, {'i', {"-db", "i"}}};
  std::vector<std::string> words;
  if (description.substr(0, kHead.size()) != kHead) return words;
  const std::string_view letters = description.substr(kHead.size(), description.find('\n') - kHead.size());
  for (const auto& choice : kChoices) {
    if (letters.find(choice.letter) == std::string_view::npos) continue;
    for (const char* w : choice.words)
      if (w != nullptr) words.push_back(w);
  }
  return words;
}

std::vector<std::string> gOptionWords;

void StartSession() {
  static std::vector<std::string> words;
  static std::vector<char*> argv;
  words = {"tirmex", "-batch", "-noecho"};
  words.insert(words.end(), gOptionWords.begin(), gOptionWords.end());
  words.push_back((gDirs.input / kDescriptionName).string());
  argv.clear();
  for (std::string& w : words) argv.push_back(w.data());
  ResetOptionFlags();
  // As the program starts: the session windows are the window side of a batch session.
  gConsole.Disarm();
  SetWindowPort(gConsole);
  SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  // As TIRMEX starts a session.
  TIMSTA();
  CLRCOM();
  RUNCOM.outputLineCount = 0;
  RUNCOM.analysisMask = 15;
  PROCNM("TIRMEX");
  // The line store is allocated once for the process (a fresh 2 MB each session would cost more
  // than the decoding) and emptied as a new one would be.
  static bool lineStore = false;
  if (!lineStore && !InitLineStore(NWWINL, 80)) Fail("no line store");
  lineStore = true;
  ClearInputText();
  SetStoredLineCount(0);
  SetLoadStatus(kLoadStatusLoaded);
  STARTU("");
  if (RUNCOM.KSTAT != kRunning) Fail("the session did not start");
  if (RUNCOM.OutputUnit() <= 0) Fail("no listing");
}

// The description as the editor's text of the description file; a text the editor refuses is a
// load failure of the run, as for a file.
void PutDescription(std::string_view description) {
  int status = LoadTextGridFromMemory(*GetInputText(), (gDirs.input / kDescriptionName).c_str(), description);
  if (status == kGridLoaded) {
    Windows().SetUseEditorText(1);
    CopyDescriptionLines();
  } else {
    Windows().SetUseEditorText(0);
    SetStoredLineCount(0);
    SetLoadStatus(status);
  }
}

// The limits of the analyses of a fuzzed run: few iterations per solution and few periods, then a
// share of polls and of time (every iteration and every step polls the status window).
constexpr int kMaxitParameter = 9, kNperParameter = 5;
constexpr double kFewIterations = 30.0, kFewPeriods = 3.0;
constexpr int kPollsPerRun = 4000;
constexpr std::chrono::milliseconds kTimePerRun{2500};

// A grid of at most kFewOutputs points, or kFewPerDecade points a decade: a step between two grid
// times can otherwise hold millions of rows, written before the next poll.
constexpr double kFewOutputs = 2000.0, kFewPerDecade = 50.0;
void LimitGrid(double start, double stop, double& step, double logarithmic) {
  if (logarithmic != 0.0) {
    if (!(std::fabs(step) <= kFewPerDecade)) step = kFewPerDecade;
    return;
  }
  const double span = std::fabs(stop - start);
  if (std::isfinite(span) && span > 0.0 && !(std::fabs(step) >= span / kFewOutputs))
    step = std::copysign(span / kFewOutputs, step == 0.0 ? 1.0 : step);
}

void LimitAnalyses() {
  constexpr int kIntervalRows = 10;  // the rows of the interval table
  for (int i = 1; i <= std::min(RUNCOM.NINTVL, kIntervalRows); ++i) {
    const OutputInterval grid(i);
    LimitGrid(grid.Start(), grid.Stop(), grid.Step(), grid.Logarithmic());
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    const AnalysisInterval range(k);
    if (range.Stop() != range.Start()) LimitGrid(range.Start(), range.Stop(), range.Step(), range.Logarithmic());
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    double& maxit = RUNCOM.PAR(kMaxitParameter, k);
    if (!(maxit <= kFewIterations)) maxit = kFewIterations;
    double& nper = RUNCOM.PAR(kNperParameter, k);
    if (!(nper <= kFewPeriods)) nper = kFewPeriods;
  }
}

bool AnyAnalysis() {
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (RUNCOM.KOMAND(k) > 0) return true;
  return false;
}

// Runs that reached the set-up of their equations (which may write "state.var") and their analyses,
// and those stopped at the limits.
int gSetUpRuns = 0, gAnalysedRuns = 0, gStoppedRuns = 0;
// The run's analyses ended in the Abort of the status window's close: its listing has no end.
bool gRunAborted = false;

// The analyses of the run as trxwrk makes them (Compute), within the limits: the run ends with its
// results (KSTAT above 0), stopped at a poll (only once the limits were reached: KSTAT 0, or the
// Abort of the status window's confirmed close by which the limits stop it) or with a numbered error
// that both catalogues hold.
void RunAnalyses(int run) {
  const std::string where = "run " + std::to_string(run) + ": ";
  gAnalysedRuns += 1;
  gConsole.Arm(kPollsPerRun, kTimePerRun);
  TraceEnter("trxwrk");
  Compute();
  const bool stopped = gConsole.Closed();
  gConsole.Disarm();
  const int status = RUNCOM.KSTAT, message = ERRCOM.messageNumber;
  if (Verbose()) std::fprintf(stderr, "run %d analyses: KSTAT %d, message %d%s\n", run, status, message,
                              stopped ? " (limits reached)" : "");
  if (status > 0) {
    if (message != 0) Fail(where + "the analyses ended well but left message " + std::to_string(message));
  } else if (status == kStopped || status == kAbortRequested) {
    if (!stopped) Fail(where + "the analyses stopped with nobody asking");
    gRunAborted = status == kAbortRequested;
    gStoppedRuns += 1;
  } else if (status == kErrorStatus) {
    if (message <= 0) Fail(where + "the analyses failed without a message number");
    if (!IsCatalogued(message) && !IsUncataloguedNumber(message))
      Fail(where + "message " + std::to_string(message) + " of the analyses is missing from a catalogue");
  } else {
    Fail(where + "KSTAT " + std::to_string(status) + " after the analyses");
  }
}

// The equations generated as trxwrk does, then the residual and the Jacobian at a point: whatever
// the description, each result agrees with the run status.
void Evaluate(int run) {
  TraceEnter("trxwrk");
  if (AllocateJacobian() == 0 || !conel()) {
    if (RUNCOM.KSTAT > 0) Fail("run " + std::to_string(run) + ": the equation generation failed with a good status");
    return;
  }
  // A description with analyses runs them as a run does; one without is evaluated at a point.
  if (AnyAnalysis()) {
    RunAnalyses(run);
    return;
  }
  if (InitializeNumOperations() == 0) {
    if (RUNCOM.KSTAT > 0) Fail("run " + std::to_string(run) + ": the equation generation failed with a good status");
    return;
  }
  const std::size_t n = static_cast<std::size_t>(std::max(Description.N, 0));
  std::vector<double> x(n + 2), x0(n + 2), xdot(n + 2), f(n + 2);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = 0.25 * static_cast<double>(i % 7) - 0.5;
    x0[i] = 0.1 * static_cast<double>(i % 3);
  }
  const int kind = RUNCOM.IMODE;
  RUNCOM.IMODE = 2;
  if (BuildFunctionVector(x, x0, xdot, f, 2.0) != (RUNCOM.KSTAT > 0))
    Fail("run " + std::to_string(run) + ": the residual's result disagrees with KSTAT");
  double rowSum = 0.0;
  int linear = 0;
  if (RUNCOM.KSTAT > 0 && BuildJacobian(x, xdot, 2.0, rowSum, linear, 0, 0) != (RUNCOM.KSTAT > 0))
    Fail("run " + std::to_string(run) + ": the Jacobian's result disagrees with KSTAT");
  RUNCOM.IMODE = kind;
  if (RUNCOM.KSTAT <= 0) return;
  TraceEnter("trxwrk");
}

// One run as trxwrk makes it, up to and including the input decoding.
Outcome DecodeRun(std::string_view description, int run) {
  if (!NXTRUN()) Fail("run " + std::to_string(run) + " was not started");
  gRunAborted = false;
  int depth = TRCSTK.depth;
  TraceEnter("trxwrk");
  SetTableValueBase(&VV(1));
  PutDescription(description);
  int work = 0;
  bool returned = inpdat(work);
  Outcome o = CheckDecoding(returned, run);
  if (Verbose()) std::fprintf(stderr, "run %d: KSTAT %d, message %d\n", run, o.status, o.message);
  if (returned) {
    TraceEnter("trxwrk");
    // Every routine of a clean decoding has left the trace as it entered it; only an error leaves
    // its chain behind for the report.
    if (TRCSTK.depth != depth)
      Fail("run " + std::to_string(run) + ": the routine trace holds " + std::to_string(TRCSTK.depth) +
           " names after a clean decoding, " + std::to_string(depth) + " before it");
    // The set-up of the equation system follows, as in trxwrk: whatever the description, it ends
    // with a result that agrees with the run status and leaves its storage to the end of the run.
    TraceEnter("trxwrk");
    LimitAnalyses();
    gSetUpRuns += 1;
    const bool setUp = matri(work);
    if (Verbose()) std::fprintf(stderr, "run %d set-up: %d, KSTAT %d, message %d\n", run, setUp ? 1 : 0, RUNCOM.KSTAT,
                                ERRCOM.messageNumber);
    // "-stop" ends the run after a good set-up: matri answers false with the status still good.
    const bool stopped = !setUp && OPTCOM.stop != 0 && RUNCOM.KSTAT > 0;
    if (setUp != (RUNCOM.KSTAT > 0) && !stopped)
      Fail("run " + std::to_string(run) + ": matri's result disagrees with KSTAT");
    if (setUp) {
      TraceEnter("trxwrk");
      Evaluate(run);
    }
  }
  return o;
}

}  // namespace

bool IsUncataloguedNumber(int) { return false; }

const FileSet& DefaultInputFiles() {
  static const FileSet files = {
      {kDescriptionName, "$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n"},
      {"tab.txt", "# x  y\n0 0\n1 1\n2 4\n"},
      {"inc.trx", "R2(A,0)=1;\n"},
      {"lib.trx", "$CON:\nK=1;\nEND;\n$TAB: TL:\n0,0,1,1;\nEND;\n"},
      {"mat.txt", "1 -1\n-1 1\n"},
      {"models.lib", "$MOD:DIODE(A,K):IS,N;\nR1(A,K)=1;\nEND;\n$MOD:BJT(C,B,E):TYPE,IS,BF;\nR1(C,E)=1;\nEND;\n"},
      {"lib.sp",
       "* a SPICE library\n"
       ".subckt X1 a b\n"
       "R1 a b 1k\n"
       "D1 a b D1\n"
       "X2 a b X2\n"
       ".ends\n"
       ".subckt X2 a b\n"
       "C1 a b 1u\n"
       "E1 a 0 poly(2) a 0 b 0 0 1e5 -1e5\n"
       ".ends\n"
       ".model D1 D(IS=1e-14 N=2)\n"
       ".model Q1 NPN(IS=1e-16 BF=100\n"
       "+ VAF=50)\n"},
  };
  return files;
}

const FileSet& DefaultWorkFiles() {
  static const FileSet files = {
      {"spice.trx",
       "# SPICE types and the models that implement them\n"
       "spice_type=D{ tirmex_model=DIODE; tirmex_file=models.lib; tirmex_nodes=(1,2); }\n"
       "spice_type=NPN{ tirmex_type=NPN; tirmex_model=BJT; tirmex_file=models.lib;\n"
       "  tirmex_nodes=(1,2,3); }\n"},
  };
  return files;
}

void SetUpDirectories() {
  if (!gDirs.root.empty()) return;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tirmex-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make " + pattern);
  gDirs.root = pattern;
  gDirs.work = gDirs.root / "work";
  gDirs.input = gDirs.root / "input";
  gDirs.tmp = gDirs.root / "tmp";
  for (const fs::path& d : {gDirs.work, gDirs.input, gDirs.tmp}) fs::create_directory(d);
  // The engine's temporary files (the SPICE model files) go below tmp.
  setenv("TMPDIR", gDirs.tmp.c_str(), 1);
  // The console is a file that must stay empty (the fuzzer itself writes to standard error only).
  std::fflush(stdout);
  if (std::freopen((gDirs.root / "console").c_str(), "w", stdout) == nullptr) Fail("no console file");
  fs::current_path(gDirs.work);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gDirs.root, ec);
  });
  PutFiles({}, {});
}

std::string InputDirectory() { return gDirs.input.string(); }
std::string WorkDirectory() { return gDirs.work.string(); }

void PutFiles(const FileSet& input, const FileSet& work) {
  // The files hold what the last session expected (it checked them): only changes are written.
  auto put = [](const fs::path& dir, FileSet& expected, const FileSet& defaults, const FileSet& given, bool all) {
    FileSet wanted = defaults;
    for (const auto& [name, text] : given) wanted[name] = text;
    for (const auto& [name, text] : wanted) {
      auto old = expected.find(name);
      if (all || old == expected.end() || old->second != text) WriteFile(dir / name, text);
    }
    expected = wanted;
  };
  static bool written = false;
  put(gDirs.input, gExpectedInput, DefaultInputFiles(), input, !written);
  put(gDirs.work, gExpectedWork, DefaultWorkFiles(), work, !written);
  written = true;
}

void DecodeTwice(std::string_view description) {
  SetUpDirectories();
  gOptionWords = ChosenOptions(description);
  gRegisterListings = 0;
  gSetUpRuns = gAnalysedRuns = gStoppedRuns = 0;
  StartSession();
  gRegistersAtStart.assign(&VV(1), &VV(1) + NWWREL);
  Outcome first = DecodeRun(description, 1);
  // The report of an error, then a Restart: the per-run reset prepares the second run.
  if (RUNCOM.KSTAT == kErrorStatus) {
    int aborted = 0;
    ERRLST(RUNCOM.OutputUnit(), aborted);
  }
  RUNCOM.KSTAT = kRestartRequested;
  if (!NEWRUN()) Fail("the Restart made no further run");
  ResetTableStore();
  // A further run starts from the register values the previous one left (its analyses moved them)
  // until its decoding stores its own: for the comparison the second decoding starts from the
  // values the first one found.
  std::copy(gRegistersAtStart.begin(), gRegistersAtStart.end(), &VV(1));
  Outcome second = DecodeRun(description, 2);
  if (second.status != first.status || second.message != first.message)
    Fail("the second decoding ended otherwise: KSTAT " + std::to_string(first.status) + " message " +
         std::to_string(first.message) + ", then KSTAT " + std::to_string(second.status) + " message " +
         std::to_string(second.message));
  if (second.stores != first.stores) Fail("the second decoding left other stores than the first");
  // The end of the session.
  if (NEWRUN()) Fail("a further run after the last one");
  PROCNM("TIRMEX");
  for (int k = 0; k < kWorkUnits; ++k)
    if (UNITAB.status[k] != ' ') Fail("work unit " + std::to_string(kFirstWorkUnit + k) + " left open");

  // The listing holds the whole session, from its banner to its last line (none after an Abort).
  std::string listing = ReadFile(gDirs.input / kListingName);
  if (Verbose()) std::fprintf(stderr, "%s", listing.c_str());
  std::string title = " " + std::string(TrimRight(SESTXT.titleLine.View()));
  const std::string last = " EXECUTION OF TIRMEX TERMINATED\n";
  if (listing.find(title) > 100 ||
      (!gRunAborted && (listing.size() < last.size() ||
                        listing.compare(listing.size() - last.size(), last.size(), last) != 0)))
    Fail("the listing lost its beginning or its end");
  if (gRunAborted && listing.find(last) != std::string::npos) Fail("the aborted session's listing has an end");
  // A result the analyses could not compute ends in an error, never in a NaN in the listing (unless
  // the description itself has the word, which the listing echoes).
  if (gAnalysedRuns > 0 && listing.find("NaN") != std::string::npos) {
    std::string lower(description);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("nan") == std::string::npos) Fail("the listing shows a NaN");
  }
  // Both runs of "-db i" wrote the register listing (its capacities come first) to the listing.
  if (gRegisterListings > 0 && (gRegisterListings != 2 || listing.find("NWWCOD=") == std::string::npos))
    Fail("a run ended for the register listing, which the listing lacks");
  std::fflush(stdout);
  // "-show blocit" asks for the bloc iterations on the console, "-db i" for the register listing.
  const bool showsBlocit = std::find(gOptionWords.begin(), gOptionWords.end(), "blocit") != gOptionWords.end();
  const bool mayShow = showsBlocit || gRegisterListings > 0;
  if (!mayShow && std::ftell(stdout) != 0)
    Fail("the session wrote to the console: " + ReadFile(gDirs.root / "console").substr(0, 200));
  // What it showed is emptied, so that the next session starts from an empty console.
  if (mayShow && (ftruncate(fileno(stdout), 0) != 0 || std::fseek(stdout, 0, SEEK_SET) != 0))
    Fail("cannot empty the console");
  // "-j" writes the Jacobian dump beside the listing.
  const Writable writable{gSetUpRuns > 0, description};
  CheckDirectory(gDirs.input, gExpectedInput, {kListingName, "tirmex.jac"}, writable);
  CheckDirectory(gDirs.work, gExpectedWork, {}, writable);
  CheckDirectory(gDirs.tmp, {}, {});
  // The session's storage is given back, so that the fuzzer's leak check sees as many frees as
  // allocations and need not run the input again.
  CLRCOM();
}

}  // namespace tirmex_fuzz
