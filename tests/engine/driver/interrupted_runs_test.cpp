// Runs stopped or aborted from the real-time display at every poll of their analyses: the operating
// point's iterations, the points of a DC sweep, the steps of a transient, the frequencies of an AC
// sweep (after a pole-zero analysis, with sensitivities), the ramp and the pseudo-transient of a DC
// continuation, the cycles, final period and spectrum of a periodic steady state and the redone steps
// of event location. A Stop ends the run with the results computed so far and the listing's end; an
// Abort ends the run at once. Neither touches the description, and neither leaves the listing or a
// dump file with a line cut or a result made up. A Continue runs the analysis again to the same
// results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/main_routine.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/options.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "support/scripted_windows.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A run to cut short, and the text each of its printed results carries.
struct InterruptedCase {
  const char* what;
  std::string description;
  std::string result;
};

class InterruptedRuns : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tirmex_interrupted_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    input_ = (dir_ / "run.trx").string();
  }
  void TearDown() override {
    ClearPollScript();
    fs::remove_all(dir_);
  }
  // An interactive session (its display up) on the description; the answer of the display's poll-th
  // poll is given (0 none).
  std::string Run(const std::string& description, int poll, int answer) {
    return RunScripted(description, [&] {
      if (poll > 0) ScriptRunStatusAtPoll(poll, answer);
    });
  }
  // As Run, the display's run status set at the point-th plot point instead of at a poll.
  std::string RunToPlotPoint(const std::string& description, int point, int status) {
    return RunScripted(description, [&] { ScriptRunStatusAtPlotPoint(point, status); });
  }
  std::string RunScripted(const std::string& description, const std::function<void()>& script) {
    std::ofstream(input_) << description;
    fs::remove(dir_ / "tirmex.out");
    ResetOptionFlags();
    ClearPollScript();
    // The display's run windows are up: the analyses' polls ask it.
    RealTimeDisplay().runWindowsExist = 1;
    if (leaveAtHold_) ScriptPauseRunDisplay(LeaveAtHold);
    script();
    args_ = {"tirmex", input_};
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    testing::internal::CaptureStdout();
    ETMAIN();
    testing::internal::GetCapturedStdout();
    return ReadText(dir_ / "tirmex.out");
  }
  // Every dump file the run left holds whole records: its label record, then value records of as
  // many fields, each ended by its line end.
  void ExpectWholeDumpFiles() {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() != ".dmp") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string text = ReadText(entry.path());
      if (text.empty()) continue;
      EXPECT_EQ(text.back(), '\n');
      std::istringstream lines(text);
      std::string line;
      int nul = 0;
      std::size_t labels = 0;
      while (std::getline(lines, line)) {
        if (line == std::string(1, '\0')) {
          ++nul;
          continue;
        }
        const std::size_t fields = Count(line, "\t") + 1;
        if (nul == 1) labels = fields;
        if (nul == 2) {
          EXPECT_EQ(fields, labels) << line;
        }
      }
      EXPECT_EQ(text.find("NaN"), std::string::npos);
    }
  }
  // The description and files of the whole run set the bounds for one cut short at a poll.
  std::size_t ExpectStoppedWithResultsSoFar(const std::string& description, const std::string& listing,
                                            const std::string& result, std::size_t results) {
    EXPECT_EQ(SessionExitStatus(), 0);
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
    EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1u) << listing;
    EXPECT_LE(Count(listing, result), results);
    EXPECT_EQ(listing.find("NaN"), std::string::npos);
    EXPECT_EQ(ReadText(input_), description);
    EXPECT_FALSE(fs::exists(dir_ / "infoev.dat"));
    ExpectWholeDumpFiles();
    return Count(listing, result);
  }
  // The display's Abort ends the run as its answer -1 says, with no error of its own to report.
  void ExpectAborted(const std::string& description, const std::string& listing, const std::string& result,
                     std::size_t results) {
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, 0);
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" TIRMEX"), std::string::npos);
    EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1u) << listing;
    EXPECT_LE(Count(listing, result), results);
    EXPECT_EQ(listing.find("NaN"), std::string::npos);
    EXPECT_EQ(ReadText(input_), description);
    EXPECT_FALSE(fs::exists(dir_ / "infoev.dat"));
    ExpectWholeDumpFiles();
  }
  // A Stop and an Abort at each of the count interruptions that run(description, k, status) sets;
  // the results kept by the Stop at the first.
  template <class RunAt>
  std::size_t ExpectEachInterruptionClean(const std::string& description, const std::string& result,
                                          std::size_t results, int count, const char* what, RunAt run) {
    std::size_t first = results;
    for (int k = 1; k <= count; ++k) {
      SCOPED_TRACE(what + std::to_string(k));
      const std::size_t kept =
          ExpectStoppedWithResultsSoFar(description, run(description, k, kStop), result, results);
      if (k == 1) first = kept;
      ExpectAborted(description, run(description, k, kAbort), result, results);
    }
    return first;
  }
  static constexpr int kStop = 0, kAbort = -1;
  auto Polled() {
    return [this](const std::string& d, int k, int status) { return Run(d, k, status); };
  }
  auto Plotted() {
    return [this](const std::string& d, int k, int status) { return RunToPlotPoint(d, k, status); };
  }
  // The user leaves the display in its end-of-part hold: a display that only went on would have the
  // analysis run again and again.
  static int LeaveAtHold(int, int&, int) { return 1; }
  bool leaveAtHold_ = false;
  fs::path dir_;
  std::string input_;
  std::vector<std::string> args_;
};

TEST_F(InterruptedRuns, EveryPollOfEachAnalysisStopsOrAbortsCleanly) {
  const InterruptedCase cases[] = {
      // A diode-like source: the operating point takes several Newton iterations.
      {"operating point",
       "Operating point\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-12*(EXP(V(A)/0.025)-1);\nEND;\n$$D.C\n"
       "$OUT: V(A); END;\n$$STOP\n",
       "V(A):"},
      {"DC sweep",
       "Sweep\n$$DES\n$CON:\nU=1;\nEND;\n$NET:\nE1(IN,0)=U;\nR1(IN,A)=1k;\nJ1(A,0)=1E-12*(EXP(V(A)/0.025)-1);\nEND;\n"
       "$$D.C\n$PAR: SWEEP(U=1,4,1); END;\n$OUT: V(A); END;\n$$STOP\n",
       "V(A):"},
      {"transient",
       "Transient\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n"
       "$PAR: TIME=0,2M,0.5M; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       "E-04"},
  };
  for (const InterruptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = Run(c.description, 0, 0);
    const int polls = RunDisplayPollCount();
    ASSERT_EQ(SessionExitStatus(), 0) << whole;
    ASSERT_GE(polls, 2) << whole;
    const std::size_t results = Count(whole, c.result);
    ExpectEachInterruptionClean(c.description, c.result, results, polls, "poll ", Polled());
    // The display's polls were all reached: one past the last is never asked.
    const std::string after = Run(c.description, polls + 1, kAbort);
    EXPECT_EQ(SessionExitStatus(), 0);
    EXPECT_EQ(Count(after, c.result), results);
  }
}

constexpr const char* kRcLowPass = "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n";
constexpr const char* kRcNetwork =
    "$$DES\n$NET:\nE1(IN,0)=SIGN(SIN(2*PI*TIME/1m));\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n";

TEST_F(InterruptedRuns, EveryPollAndPlotPointOfTheSweepsCyclesAndEventSearchesStopsOrAbortsCleanly) {
  const InterruptedCase cases[] = {
      // The AC sweep polls through the plot point of each frequency.
      {"AC sweep",
       std::string("AC sweep\n") + kRcLowPass +
           "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,10k,LOG:2; END;\n$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n"
           "$DUM: MAGN(V(OUT)); END;\n$$STOP\n",
       "E+0"},
      // Cycles with extrapolation, the final period with its events written to infoev.dat, and the
      // spectrum with its dump.
      {"periodic steady state",
       std::string("Periodic\n") + kRcNetwork +
           "$$PER\n$PAR: PERIOD=1m; NEXTRAP=1; FFT; EVENTIN; END;\n$DET: V(OUT)=0; END;\n$OUT: V(OUT); END;\n"
           "$OUT: MODE=FFT; V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n$DUM: MODE=FFT; HARMONIC; MAGN(V(OUT)); END;\n"
           "$$STOP\n",
       "E-0"},
      // The pole-zero analysis ahead of the sweep, with sensitivities.
      {"pole-zero and AC sensitivities",
       "Pole-zero\n$$DES\n$CON: RV=1k; END;\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=RV;\nC1(OUT,0)=1u;\nR2(OUT,0)=2k;\n"
       "END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,10k,LOG:1; POLZER=100; END;\n"
       "$OUT: V(OUT); (V(OUT),SEN(RV)); END;\n$PLO:\nY=V(OUT);\nEND;\n$$STOP\n",
       "E-0"},
      // A diode's operating point reached by ramping its source, then by the pseudo-transient.
      {"DC continuation",
       "Ramp\n$$DES\n$CON: U=5; END;\n$NET:\nE1(IN,0)=U;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\n"
       "END;\n$$D.C\n$PAR: METHOD=CONTIN(4,U); END;\n$OUT: V(A); END;\n$$STOP\n",
       "V(A):"},
      {"DC pseudo-transient",
       "Pseudo-transient\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\n"
       "C1(A,0)=1U;\nEND;\n$$D.C\n$PAR: METHOD=TRANSI; END;\n$OUT: V(A); END;\n$$STOP\n",
       "V(A):"},
      // Crossings located by redone and refined steps, the transient's rows dumped.
      {"event location",
       std::string("Events\n") + kRcNetwork +
           "$$TRA\n$PAR: TIME=0,2m,0.5m; END;\n$DET: V(OUT)=0.25; V(OUT)=0.5; RATE(V(OUT))=0; END;\n"
           "$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n$DUM: V(OUT); END;\n$$STOP\n",
       "E-0"},
  };
  leaveAtHold_ = true;
  for (const InterruptedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = Run(c.description, 0, 0);
    const int polls = RunDisplayPollCount(), points = PlotPointCount();
    ASSERT_EQ(SessionExitStatus(), 0) << whole;
    ASSERT_EQ(whole.find("Error"), std::string::npos) << whole;
    ASSERT_GE(polls + points, 2) << whole;
    const std::size_t results = Count(whole, c.result);
    ExpectWholeDumpFiles();
    // A Stop at the first poll and at the first plot point keeps fewer results than the whole run.
    if (polls > 0) {
      EXPECT_LT(ExpectEachInterruptionClean(c.description, c.result, results, polls, "poll ", Polled()), results);
    }
    if (points > 0) {
      EXPECT_LT(ExpectEachInterruptionClean(c.description, c.result, results, points, "plot point ", Plotted()),
                results);
    }
  }
}

// The display's Continue in the end-of-part hold runs the analysis again in the same run, from the
// same description: every pass lists the same results as the first. The user goes on through the
// holds of the first pass (the final period and the spectrum of a periodic steady state have their
// own) and leaves at the next.
int gHoldsToContinue = 1;
int ContinueThroughTheFirstPass(int call, int&, int) { return call > gHoldsToContinue ? 1 : 0; }

// A display whose point store cannot grow from the third point on ends the DC sweep and the
// transient with 994 at each analysis' own exit: the listing keeps the points printed before.
TEST_F(InterruptedRuns, APlotStoreThatCannotGrowEndsTheAnalysisWithItsError) {
  const struct {
    const char* what;
    std::string description;
    const char* analysis;
    const char* code;
    const char* result;
  } cases[] = {
      {"DC sweep",
       "Sweep\n$$DES\n$CON:\nU=1;\nEND;\n$NET:\nE1(A,0)=U;\nR1(A,0)=1k;\nEND;\n"
       "$$D.C\n$PAR: SWEEP(U=1,4,1); END;\n$OUT: V(A); END;\n$PLO:\nY=V(A);\nEND;\n$$STOP\n",
       " Error 994  (in D.C. ANALYSIS)", " Error code:   5  in suboutine level:", "V(A):"},
      {"transient",
       std::string("Transient\n") + kRcLowPass + "$$TRA\n$PAR: TIME=0,2M,0; END;\n$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n"
                                                        "$$STOP\n",
       " Error 994  (in TRANSIENT ANALYSIS)", " Error code:   9  in suboutine level:", "E-0"},
  };
  leaveAtHold_ = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listing = RunScripted(c.description, [] { ScriptPlotStoreFullAtPoint(3); });
    EXPECT_EQ(ERRCOM.messageNumber, 994);
    EXPECT_NE(listing.find(c.analysis), std::string::npos) << listing;
    EXPECT_NE(listing.find(" Out of memory. Can not increase space for real-time display (video)\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find(c.code), std::string::npos) << listing;
    EXPECT_EQ(PlotPointCount(), 3);
    EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1u) << listing;
    if (std::string(c.what) == "DC sweep") EXPECT_EQ(Count(listing, c.result), 2u) << listing;
  }
}

TEST_F(InterruptedRuns, ASecondPassAfterContinueListsTheResultsOfTheFirst) {
  struct Case {
    const char* what;
    std::string description;
    std::string heading;  // the analysis heading that starts each pass's listing
    int holds = 1;        // end-of-part holds in one pass
  };
  const Case cases[] = {
      {"DC sweep",
       "Sweep\n$$DES\n$CON:\nU=1;\nEND;\n$NET:\nE1(IN,0)=U;\nR1(IN,A)=1k;\nJ1(A,0)=1E-12*(EXP(V(A)/0.025)-1);\nEND;\n"
       "$$D.C\n$PAR: SWEEP(U=1,4,1); END;\n$OUT: V(A); END;\n$PLO:\nY=V(A);\nEND;\n$$STOP\n",
       " D.C. ANALYSIS"},
      {"transient with events", std::string("Events\n") + kRcNetwork +
           "$$TRA\n$PAR: TIME=0,2m,0.5m; END;\n$DET: V(OUT)=0.25; RATE(V(OUT))=0; END;\n$OUT: V(OUT); END;\n"
           "$PLO:\nY=V(OUT);\nEND;\n$$STOP\n",
       " TRANSIENT ANALYSIS"},
      {"periodic steady state", std::string("Periodic\n") + kRcNetwork +
           "$$PER\n$PAR: PERIOD=1m; FFT; END;\n$OUT: V(OUT); END;\n$OUT: MODE=FFT; V(OUT); END;\n"
           "$PLO:\nY=V(OUT);\nEND;\n$$STOP\n",
       " PERIODIC STEADY STATE ANALYSIS", 3},
      {"AC with pole-zero",
       "Pole-zero\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nR2(OUT,0)=2k;\nEND;\n$$A.C\n"
       "$SOU: E1=1; END;\n$PAR: FREQ=10,10k,LOG:1; POLZER=100; END;\n$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n"
       "$$STOP\n",
       " A.C. ANALYSIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(input_) << c.description;
    fs::remove(dir_ / "tirmex.out");
    ResetOptionFlags();
    ClearPollScript();
    RealTimeDisplay().runWindowsExist = 1;
    gHoldsToContinue = c.holds;
    ScriptPauseRunDisplay(ContinueThroughTheFirstPass);
    args_ = {"tirmex", input_};
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    testing::internal::CaptureStdout();
    ETMAIN();
    testing::internal::GetCapturedStdout();
    const std::string listing = ReadText(dir_ / "tirmex.out");
    EXPECT_EQ(SessionExitStatus(), 0);
    EXPECT_EQ(listing.find("Error"), std::string::npos) << listing;
    // Each pass from its heading line to the next (the last to the statistics), by its result lines:
    // those with numbers, without the iteration monitor's.
    static const std::regex number(R"([0-9]\.[0-9]+[ED][-+][0-9]{2})");
    std::vector<std::vector<std::string>> passes;
    const std::string heading = c.heading + "  ";
    for (std::size_t at = listing.find(heading); at != std::string::npos;) {
      const std::size_t next = listing.find(heading, at + 1);
      const std::size_t end = next == std::string::npos ? listing.find("Number of variables", at) : next;
      std::vector<std::string> rows;
      std::istringstream lines(listing.substr(at, end - at));
      std::string line;
      std::getline(lines, line);  // the heading with its date
      while (std::getline(lines, line))
        if (std::regex_search(line, number) && line.find("GAM=") == std::string::npos) rows.push_back(line);
      passes.push_back(rows);
      at = next;
    }
    ASSERT_EQ(passes.size(), 2u) << listing;
    ASSERT_GE(passes[0].size(), 2u) << listing;
    ASSERT_GE(passes[1].size(), 2u) << listing;
    // A pass starts from the point the pass before it left; what it computes from there is the same.
    passes[0].erase(passes[0].begin());
    passes[1].erase(passes[1].begin());
    EXPECT_EQ(passes[1], passes[0]) << listing;
  }
}

}  // namespace
