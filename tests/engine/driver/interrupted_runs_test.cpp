// Runs stopped or aborted from the real-time display at every poll of their analyses: the operating
// point's iterations, the points of a DC sweep and the steps of a transient. A Stop ends the run with
// the results computed so far and the listing's end; an Abort ends the run at once. Neither
// touches the description, and neither leaves the listing with a line cut or a result made up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    std::ofstream(input_) << description;
    fs::remove(dir_ / "tirmex.out");
    ResetOptionFlags();
    ClearPollScript();
    // The display's run windows are up: the analyses' polls ask it.
    RealTimeDisplay().runWindowsExist = 1;
    if (poll > 0) ScriptRunStatusAtPoll(poll, answer);
    args_ = {"tirmex", input_};
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    testing::internal::CaptureStdout();
    ETMAIN();
    testing::internal::GetCapturedStdout();
    return ReadText(dir_ / "tirmex.out");
  }
  fs::path dir_;
  std::string input_;
  std::vector<std::string> args_;
};

constexpr int kStop = 0, kAbort = -1;

TEST_F(InterruptedRuns, EveryPollOfEachAnalysisStopsOrAbortsCleanly) {
  struct Case {
    const char* what;
    std::string description;
    std::string result;  // the text of a printed result
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string whole = Run(c.description, 0, 0);
    const int polls = RunDisplayPollCount();
    ASSERT_EQ(SessionExitStatus(), 0) << whole;
    ASSERT_GE(polls, 2) << whole;
    const std::size_t results = Count(whole, c.result);
    for (int poll = 1; poll <= polls; ++poll) {
      SCOPED_TRACE("poll " + std::to_string(poll));
      const std::string stopped = Run(c.description, poll, kStop);
      EXPECT_EQ(SessionExitStatus(), 0);
      EXPECT_EQ(stopped.find("Error"), std::string::npos) << stopped;
      EXPECT_EQ(Count(stopped, "EXECUTION OF TIRMEX TERMINATED"), 1u) << stopped;
      EXPECT_LE(Count(stopped, c.result), results);
      EXPECT_EQ(stopped.find("NaN"), std::string::npos);
      EXPECT_EQ(ReadText(input_), c.description);

      // The display's Abort ends the run as its answer -1 says, with no error of its own to report.
      const std::string aborted = Run(c.description, poll, kAbort);
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      EXPECT_EQ(ERRCOM.messageNumber, 0);
      EXPECT_EQ(aborted.find("Error"), std::string::npos) << aborted;
      EXPECT_NE(aborted.find(" TIRMEX"), std::string::npos);
      EXPECT_EQ(Count(aborted, "EXECUTION OF TIRMEX TERMINATED"), 1u) << aborted;
      EXPECT_LE(Count(aborted, c.result), results);
      EXPECT_EQ(aborted.find("NaN"), std::string::npos);
      EXPECT_EQ(ReadText(input_), c.description);
    }
    // The display's polls were all reached: one past the last is never asked.
    const std::string after = Run(c.description, polls + 1, kAbort);
    EXPECT_EQ(SessionExitStatus(), 0);
    EXPECT_EQ(Count(after, c.result), results);
  }
}

}  // namespace
