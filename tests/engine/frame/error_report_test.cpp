/*
 * Runs errors through the reporting path: ERRMSG, with ERRTXT for extra text, fills the shared
 * ERRCOM, and ERRLST turns that record into lines on unit 11, a temporary file that is read back
 * and compared. PROCNM supplies the chain of routines. The records are globals, so SetUp clears
 * them and is called again inside a test before a second error. The last two tests bring in the
 * scripted window side and check what it is shown and how the session ends.
 */
#include "engine/frame/error_report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/display/settings.hpp"
#include "platform/file_units.hpp"
#include "support/echo_pane_run.hpp"
#include "support/scripted_windows.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class ErrorReport : public testing::Test {
 protected:
  void SetUp() override {
    ERRCOM = ErrorRecord{};
    TRCSTK = TraceStack{};
    OPTCOM = OptionRecord{};
    OPTCOM.batch = 1;
    RUNCOM.KSTAT = kRunning;
    RUNCOM.IMODE = kReadingDescription;
    RUNCOM.IECHO = 0;
    RUNCOM.CodeBoundary = 100000000;
    path_ = (fs::temp_directory_path() / ("tirmex_er_" + std::to_string(::getpid()))).string();
    ASSERT_EQ(platform::OpenUnit(11, path_, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
    ResetSettingsState();
  }
  void TearDown() override {
    platform::CloseUnit(11, true);
    ResetSettingsState();
    old_.clear();
  }
  // Returns the whole listing so far, not just the newest error. The flush is needed because unit
  // 11 stays open while a second stream reads the file. The aborted flag is dropped here, so the
  // Abort case calls ERRLST itself.
  std::string Report() {
    int aborted = 0;
    ERRLST(11, aborted);
    platform::FlushUnit(11);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path_, old_;
};

TEST_F(ErrorReport, MessageContextCodeAndTheChainOfRoutines) {
  PROCNM("TIRMEX");
  PROCNM("trxwrk");
  PROCNM("inpdat");
  ERRMSG(4, 217, "INCLUDE");
  // The repeated names are the routines returning in reverse order after the error. The report
  // must still list all three levels, because ERRMSG stored the depth at the moment of the error.
  PROCNM("inpdat");
  PROCNM("trxwrk");
  EXPECT_EQ(Report(),
            "\n\n"
            " *********\n"
            " Error 217\n"
            " Files nested too deeply (max level 3)\n"
            " [INCLUDE]\n"
            "\n\n"
            " Error code:   4  in suboutine level:\n"
            " [TIRMEX]\n [trxwrk]\n [inpdat]\n");
}

TEST_F(ErrorReport, ContinuationLinesExtraTextAndMissingNumbers) {
  ERRMSG(1, 15, " ");
  // Extra text lands in parentheses on the header line, whether ERRTXT comes after ERRMSG, as
  // here, or before it. The number fills three columns, hence the two blanks before 15.
  ERRTXT("X1");
  std::string r = Report();
  EXPECT_NE(r.find(" Error  15  (X1)\n Commas not allowed as delimiters between statements\n - or -\n non-matching "
                   "parantheses\n"),
            std::string::npos)
      << r;

  SetUp();
  ERRMSG(1, 963, " ");
  EXPECT_NE(Report().find(" Error 963\n  error code not found\n"), std::string::npos);

  SetUp();
  ERRMSG(0, 0, " ");  // nothing recorded, nothing written
  EXPECT_EQ(Report(), "");
}

// An error of the set-up at a component, outside every function, names the component's statement.
TEST_F(ErrorReport, AStatementErrorOutsideFunctionsShowsTheStatement) {
  const int r = 250000;
  KK(r) = -6;
  KK(r + 1) = 0;
  KK(r + 2) = 0;  // an unnamed current source of the network
  ERRTXT("during set-up of equation system");
  ERRMSG(1, 991, " ");
  ERRCOM.statementReference = r;
  const std::string report = Report();
  EXPECT_NE(report.find(" Error 991  (during set-up of equation system)\n"
                        " Too many delay references in one function call or expression (max 10,\n"
                        " incl. delay references in nested levels).\n"
                        " referenced in specification of branch:\n"
                        " $NETWORK:\n"),
            std::string::npos)
      << report;
  // SetUp does not clear KK, so the one nonzero word is put back for later tests.
  KK(r) = 0;
}

TEST_F(ErrorReport, FrenchReport) {
  fs::path old = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  // The stream is a temporary, so the file is closed and complete before LoadLanguage looks for it
  // in the current directory. The removal uses a relative name and must come before the directory
  // is restored.
  std::ofstream("tirmex.ini") << "\n[values]\nlanguage=1\n";
  LoadLanguage();
  fs::remove("tirmex.ini");
  fs::current_path(old);
  ERRMSG(2, 217, " ");
  std::string r = Report();
  EXPECT_NE(r.find(" Erreur 217\n Fichiers 'LIB' trop imbriqués\n"), std::string::npos) << r;
  EXPECT_NE(r.find(" Code d'erreur:   2  au niveau de sous-routine:\n"), std::string::npos) << r;
}

TEST_F(ErrorReport, SingularMatrixDiagnosis) {
  ERRMSG(1, 600, " ");
  // One position serves as both row and column, since the element is on the diagonal: 3 prints as
  // "3,   3".
  ERRCOM.singularPosition = 3;
  std::string r = Report();
  EXPECT_NE(r.find(" First zero or small value on the diagonal was detected at\n row, column:   3,   3\n "
                   "correspondng to the variables:\n Row:\n Column:\n"),
            std::string::npos)
      << r;
  SetUp();
  ERRMSG(1, 147, " ");
  ERRCOM.singularPosition = 3;  // not a matrix message: no diagnosis
  EXPECT_EQ(Report().find("diagonal"), std::string::npos);
}

}  // namespace

namespace {

// The report lines after the first go to the window side: the error window of an interactive
// session, and in batch (which has none) wherever the window side shows them, except when the whole
// report goes to the error stream for want of a listing.
TEST_F(ErrorReport, TheWindowSideGetsTheReportLinesOnce) {
  const std::string errorStream = path_ + "_stream";
  struct Case {
    int batch;
    int unit;
    std::size_t shown;
  } cases[] = {{0, 11, 1}, {1, 11, 1}, {1, kErrorStreamUnit, 0}};
  for (const Case& c : cases) {
    SetUp();
    ClearPollScript();
    OPTCOM.batch = c.batch;
    ASSERT_EQ(platform::OpenUnit(kErrorStreamUnit, errorStream, platform::OpenStatus::Unknown,
                                 platform::RecordForm::Formatted),
              0);
    ERRMSG(4, 217, "INCLUDE");
    int aborted = 0;
    ERRLST(c.unit, aborted);
    platform::CloseUnit(kErrorStreamUnit, true);
    ASSERT_EQ(ShownErrorReports().size(), c.shown) << c.batch << " " << c.unit;
    if (c.shown == 1) {
      // The window gets only header, message and context, without the listing's leading blank and
      // without the error code line that would carry the index 4.
      const std::vector<std::string>& lines = ShownErrorReports()[0];
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[0], "Error 217");
      EXPECT_EQ(lines[1], MessageText(217, 0));
      EXPECT_EQ(lines[2], "[INCLUDE]");
    }
    TearDown();
  }
  ClearPollScript();
  // The loop ended with a TearDown; this opens unit 11 again for the one the test framework runs.
  SetUp();
}

// In an interactive session the report waits in the echo pane: Restart clicked there ends the run
// with nothing written; Abort writes the report and ends the session.
TEST_F(ErrorReport, RestartChosenWhileTheReportWaitsWritesNothing) {
  {
    EchoPaneRun run;
    run.Open();
    OPTCOM.batch = 0;
    RUNCOM.IECHO = 1;  // the pane waits on the error
    // The click is scripted ahead because the wait happens inside ERRLST, and no test code runs
    // until that returns.
    run.ClickRestart();
    ERRMSG(1, 217, " ");
    EXPECT_EQ(Report(), "");
    EXPECT_EQ(RUNCOM.KSTAT, kAnotherRun);
    EXPECT_EQ(ERRCOM.inputLineNumber, -1);
    EXPECT_EQ(IsGuiOpen(), 1);
    EXPECT_EQ(EchoPaneRun::Pane().wait, 0);
  }

  SetUp();
  EchoPaneRun run;
  run.Open();
  OPTCOM.batch = 0;
  RUNCOM.IECHO = 1;
  run.ClickAbort();
  ERRMSG(1, 217, " ");
  int aborted = 0;
  ERRLST(11, aborted);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(IsGuiOpen(), 0);
}

}  // namespace
