// Whole sessions run in-process: the session start, the run loop and the reset between runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/main_routine.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "gui/app/options.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/app/display_state.hpp"
#include "support/scripted_windows.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

// Sessions run on process-wide globals, so the fixture clears the option flags and the poll script
// before each test and gives the test a directory of its own, named by the process id. TearDown
// removes that directory with the input and with any listing, tirmex.out, that the session left
// there; a later test can therefore take the absence of that file as proof that no listing was
// opened.
class Session : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tirmex_loop_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    input_ = (dir_ / "run.trx").string();
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a session opens it.
    std::ofstream(input_) << "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
    ResetOptionFlags();
    ClearPollScript();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs one complete session. The words are kept in the member args_, so the strings behind argv
  // outlive the call and last until the next Run; the argv array itself is gone when Run returns.
  // GoogleTest permits one capture per stream at a time, so a caller must not hold a stdout
  // capture when it calls this; a stderr capture is fine.
  void Run(std::vector<std::string> words) {
    args_ = {"tirmex"};
    for (auto& w : words) args_.push_back(w);
    // The pointers are taken only once args_ is complete. A push_back after that could move the
    // strings and leave argv pointing at freed memory.
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    testing::internal::CaptureStdout();
    ETMAIN();
    testing::internal::GetCapturedStdout();
  }
  fs::path dir_;
  std::string input_;
  std::vector<std::string> args_;
};

TEST_F(Session, StartFillsNameStoreRegistersAndParameterRows) {
  Run({"-B", input_});
  EXPECT_EQ(SessionExitStatus(), 0);
  EXPECT_EQ(RUNCOM.CodeBoundary, 100000000);
  EXPECT_EQ(RUNCOM.NSTF, 41);
  EXPECT_EQ(RUNCOM.reservedNameCount, 65);
  EXPECT_EQ(RUNCOM.parameterCount, 25);
  // Ranges: 1 functions, 2 models, 3 components, 4 system variables, 5 registers, 6 the rest.
  const int starts[7] = {1, 6251, 7501, 30001, 42501, 47501, 50001};
  // There are six ranges but seven starts: the seventh closes the sixth range, which thus runs
  // from 47501 to 50000. In the same way range 5 has 47501 - 42501 = 5000 slots.
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(RUNCOM.rangeStart(r), starts[r - 1]);
  // A top is the last slot in use, not a count. For range 1 the two agree because it starts at 1;
  // for range 5, 66 registers give 42501 + 66 - 1 = 42566.
  EXPECT_EQ(RUNCOM.rangeTop(1), 41);
  EXPECT_EQ(RUNCOM.rangeTop(5), 42501 + 66 - 1);
  char name[32];
  // Slots count from the start of the range and VV counts from 1, so the name at offset n belongs
  // to the value VV(n + 1): offset 16 goes with VV(17), offset 45 with VV(46).
  GetStringSlot(42501 + 16, name);
  EXPECT_STREQ(name, "SHORTCIR");
  EXPECT_DOUBLE_EQ(VV(17), 1.234542247616e-32);
  GetStringSlot(42501 + 45, name);
  EXPECT_STREQ(name, "STR#0001");
  EXPECT_EQ(VV(46), 199999999.0);
  EXPECT_EQ(VV(65), 199999980.0);
  // Offset 65 is the 66th and last register, the slot that rangeTop(5) points at.
  GetStringSlot(42501 + 65, name);
  EXPECT_STREQ(name, "@0");
  EXPECT_EQ(RUNCOM.nstepRegister, 10);
  EXPECT_EQ(RUNCOM.iperRegister, 43);
  // In range 1 the slot number is the function number, hence slot 41 is SPLINE and splineFunction
  // is 41 as well.
  GetStringSlot(41, name);
  EXPECT_STREQ(name, "SPLINE");
  EXPECT_EQ(RUNCOM.functionArgCount(38), 4);
  EXPECT_EQ(RUNCOM.splineFunction, 41);
  EXPECT_EQ(RUNCOM.stepsFunction, 40);
  // Parameter rows: common defaults and the per-kind overrides.
  EXPECT_EQ(RUNCOM.PAR(1, kDcKind), 1e-8);
  EXPECT_EQ(RUNCOM.PAR(1, kPeriodicKind), 1e-4);
  EXPECT_EQ(RUNCOM.PAR(9, kTransientKind), -2);
  EXPECT_EQ(RUNCOM.PAR(7, kAcKind), 1e38);
  EXPECT_EQ(RUNCOM.PAR(17, kDcKind), 1e-7);
  EXPECT_EQ(RUNCOM.parameterNames(11).View(), "DUMP   N");
  // The parameter names have entries below index 1. Names are blank-padded to eight characters,
  // and View() keeps the padding.
  EXPECT_EQ(RUNCOM.parameterNames(-3).View(), "OMEGA   ");
  EXPECT_EQ(RUNCOM.parameterFlags(7), 1);
}

// The value given with -pivot goes into row 17 of the DC and periodic columns, where DC would
// otherwise hold 1e-7. The AC column keeps its own 1e-6, which shows that the option does not
// overwrite the whole row.
TEST_F(Session, PivotValueReplacesSmallDiagonalOfThreeRows) {
  Run({"-B", "-pivot", "0.001", input_});
  EXPECT_EQ(RUNCOM.PAR(17, kDcKind), 0.001);
  EXPECT_EQ(RUNCOM.PAR(17, kPeriodicKind), 0.001);
  EXPECT_EQ(RUNCOM.PAR(17, kAcKind), 1e-6);
  EXPECT_EQ(OPTCOM.jacobianCount, 0);
  EXPECT_EQ(OPTCOM.pivoting, 1);
}

// Each group of state gets a value that the start would not have left there, so that a reset which
// forgets a field, or touches one too many, fails here. The reset is called directly rather than
// through a second session, whose own work would overwrite the state under test.
TEST_F(Session, ResetBeforeAFurtherRunKeepsRestoresAndClears) {
  Run({"-B", input_});
  // What a run may have changed.
  RUNCOM.PAR(1, kTransientKind) = 0.5;
  RUNCOM.parameterNames(3) = "CHANGED";
  // An empty range has its top one below its start, so this makes range 3 look as if it held
  // eleven entries.
  RUNCOM.rangeTop(3) = RUNCOM.rangeStart(3) + 10;
  RUNCOM.functionArgCount(1) = 9;
  // Function 60 lies beyond the 41 built-in ones. Its count must go back to 0, while that of
  // function 1 must go back to its startup value of 1.
  RUNCOM.functionArgCount(60) = 3;
  RUNCOM.registerCount = 5123;
  VV(5001) = 42.0;
  KK(RUNCOM.startupFillMark + 5) = 77;
  const int mark = RUNCOM.startupFillMark;
  // Saved before the reset, because the mark is the last word to survive: KK(mark) must stay and
  // KK(mark + 1) must become 0. Together the two catch a clearing that starts one word early or
  // one word late.
  const int lastStartupWord = KK(mark);
  KK(mark + 1) = 78;
  KK(NWWCOD) = 79;
  RUNCOM.IPOUT(kTransientKind) = 900;
  RUNCOM.KOMAND(kTransientKind) = 1;
  RUNCOM.varListingFlag = 1;
  RUNCOM.parameterBindings(4) = 31;
  RUNCOM.outputLineCount = 33;
  ERRCOM.messageNumber = 217;
  PROCNM("SOMETHING");
  // The analyses move TIME, FREQ and OMEGA (the equation generation sets FREQ and OMEGA to the AC
  // start); a restarted description once decoded with the previous run's frequency.
  VV(1) = 2.5e-3, VV(2) = 10.0, VV(3) = 62.83;
  ResetForNextRun();
  // restored
  EXPECT_EQ(VV(1), 0.0);
  EXPECT_EQ(VV(2), 0.0);
  EXPECT_EQ(VV(3), 0.0);
  EXPECT_EQ(RUNCOM.PAR(1, kTransientKind), 0.01);
  EXPECT_EQ(RUNCOM.parameterNames(3).View(), "PERIOD  ");
  // With range 3 starting at 7501, the restored top is 7500.
  EXPECT_EQ(RUNCOM.rangeTop(3), RUNCOM.rangeStart(3) - 1);
  EXPECT_EQ(RUNCOM.functionArgCount(1), 1);
  EXPECT_EQ(RUNCOM.functionArgCount(60), 0);
  // kept
  EXPECT_EQ(VV(5001), 42.0);
  EXPECT_EQ(RUNCOM.parameterBindings(4), 31);
  EXPECT_EQ(RUNCOM.outputLineCount, 33);
  EXPECT_EQ(RUNCOM.CodeBoundary, 100000000);
  EXPECT_EQ(RUNCOM.NSTF, 41);
  // cleared
  EXPECT_EQ(RUNCOM.registerCount, 0);
  EXPECT_EQ(KK(RUNCOM.startupFillMark + 5), 0);
  EXPECT_EQ(RUNCOM.startupFillMark, mark);
  EXPECT_EQ(KK(mark), lastStartupWord);
  EXPECT_EQ(KK(mark + 1), 0);
  EXPECT_EQ(KK(NWWCOD), 0);
  EXPECT_EQ(RUNCOM.IPOUT(kTransientKind), 0);
  EXPECT_EQ(RUNCOM.KOMAND(kTransientKind), 0);
  EXPECT_EQ(RUNCOM.varListingFlag, 0);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(TRCSTK.depth, 0);
  EXPECT_EQ(RUNCOM.IMODE, kNoAnalysis);
}

// With "-batch" a wrong option still leads to a prompt. Standard input is empty here, so the read
// meets the end of input at once, which counts as the empty answer.
TEST_F(Session, EmptyAnswerToTheRetypePromptEndsWithoutListing) {
  std::istringstream noAnswer("");
  auto* old = std::cin.rdbuf(noAnswer.rdbuf());
  testing::internal::CaptureStderr();
  Run({"-batch", "-nosuch", input_});
  std::string prompt = testing::internal::GetCapturedStderr();
  // The buffer belongs to a local stream, so cin must get its own back before the test returns.
  // Setting a buffer also clears the state flags of cin, and the end of input met here does not
  // reach later tests.
  std::cin.rdbuf(old);
  EXPECT_NE(prompt.find("Illegal option [-nosuch]. Retype, or abort (cr)"), std::string::npos);
  EXPECT_EQ(SessionExitStatus(), 1);
  EXPECT_EQ(RUNCOM.KSTAT, kStopped);
  EXPECT_FALSE(fs::exists(dir_ / "tirmex.out"));
}

// "-B" shows no prompt, wherever it stands on the line: the message, without its request to
// retype, goes to the error stream and the session ends; no answer is read.
TEST_F(Session, WithoutWindowsAWrongLineEndsWithoutAPrompt) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-B", "-nosuch", input_}, std::vector<std::string>{"-nosuch", "-B", input_}}) {
    // SetUp ran once for the whole test, so the flags of the first pass have to be cleared by hand
    // before the second.
    ResetOptionFlags();
    // The answer is a valid command line. A session that read it would run and end with status 0
    // instead of 1.
    std::istringstream answer("-B " + input_ + "\n");
    auto* old = std::cin.rdbuf(answer.rdbuf());
    testing::internal::CaptureStderr();
    Run(words);
    const std::string errors = testing::internal::GetCapturedStderr();
    std::cin.rdbuf(old);
    EXPECT_EQ(errors, "Illegal option [-nosuch]\n");
    // cin shares this stream's buffer, so a read through cin would have moved the position away
    // from 0.
    EXPECT_EQ(answer.tellg(), 0) << "the answer was read";
    EXPECT_EQ(SessionExitStatus(), 1);
    EXPECT_FALSE(fs::exists(dir_ / "tirmex.out"));
  }
}

}  // namespace

namespace {

// A file that cannot be opened gives an empty text, not a failure.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(Session, StopInTheDisplayEndsTheRunAndKeepsItsEnd) {
  // The display's run windows are up and Stop was pressed in them: its polls answer 0.
  RealTimeDisplay().runWindowsExist = 1;
  RealTimeDisplay().RunStatus = 0;
  Run({input_});
  std::string listing = ReadText(dir_ / "tirmex.out");
  EXPECT_EQ(SessionExitStatus(), 0);
  EXPECT_NE(listing.find(" Number of variables:"), std::string::npos);
  EXPECT_NE(listing.find("ELAPSED TIME"), std::string::npos);
  // Exactly one end line: a stopped run still writes its normal end, and does not write it a
  // second time when the session closes.
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
}

// Whichever poll of the run takes the user's "y" (the input's every tenth line, a step of the
// transient), the session ends as aborted: without the normal end line.
TEST_F(Session, ConfirmedCloseOfTheStatusWindowAbortsTheBatchSession) {
  // The description has 34 lines, so the poll at the tenth line comes while the input is still
  // being read.
  std::string resistors = "$$DES\n$NET:\n";
  for (int i = 1; i <= 30; ++i) resistors += "R" + std::to_string(i) + "(A,0)=1k;\n";
  resistors += "END;\n$$STOP\n";
  // The time constant is 1k * 1u = 1 ms and the source runs at about 1 kHz, so the interval of 1 s
  // spans some thousand periods. That takes far more than 200 steps, and poll 200 falls inside the
  // transient.
  const std::string transient =
      "$$DES\n$NET:\nE1(IN,0)=SIN(6.283E3*TIME);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRAN\n"
      "$PAR: TIME=0,1,0.1; END;\n$OUT: V(OUT); END;\n$$STOP\n";
  struct Case {
    const char* phase;
    const std::string& description;
    int poll;
    bool stepsBegun;
  } cases[] = {{"input", resistors, 1, false}, {"transient", transient, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    // Repeated for each case to clear the flags and the poll script. It also writes the default
    // description into input_, so it must come before the case's own text is written, and before
    // the click is scripted.
    SetUp();
    std::ofstream(input_) << c.description;
    UseStatusWindowHost();
    ClickStatusCloseBoxAtPoll(c.poll);
    Run({"-batch", input_});
    EndStatusWindowHost();
    EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
    const std::string listing = ReadText(dir_ / "tirmex.out");
    EXPECT_EQ(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
    // The heading tells which phase was reached: absent when the input was aborted, present once
    // the transient had begun.
    EXPECT_EQ(listing.find(" TRANSIENT ANALYSIS") != std::string::npos, c.stepsBegun) << listing;
  }
}

// The good session first fills the engine's tables; the failed state is then set by hand and
// handed to NXTRUN alone. Both captures start after Run, which captures stdout itself.
TEST_F(Session, ErrorReportGoesToTheErrorStreamWithoutAListing) {
  Run({"-B", input_});
  // The first run's check after a session start that could not open its listing.
  RUNCOM.runMadeFlag = 0;
  // Unit 0 stands for no open listing, which leaves the error stream as the place for the report.
  RUNCOM.OutputUnit() = 0;
  RUNCOM.KSTAT = kErrorStatus;
  ERRCOM.messageNumber = 147;
  ERRCOM.errorIndex = 2;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  NXTRUN();
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" Error 147"), std::string::npos) << err;
  EXPECT_NE(err.find("\n File not found or file could not be opened\n"), std::string::npos) << err;
  EXPECT_EQ(SessionExitStatus(), 1);
}

}  // namespace
