// The interactive session from start to end on the headless host with the real engine: the hello
// pane's input line and buttons, the editor link, the echo pane's waits and buttons, the
// end-of-session countdown and the close-down.
#include <string>

#include "gui/app/error_window.hpp"
#include "gui/app/table_windows.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kGood = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
constexpr int kCountdown = 30;
constexpr const char* kErrorOnLine3 = "$$DES\n$NET:\nR1(A,0)=QQ;\nEND;\n$$STOP\n";

using HelloPaneSession = InteractiveSession;

// What the pane shows for a refused line: the message with the named word, the pane still waiting.
TEST_F(HelloPaneSession, ARefusedLineShowsItsMessageAndTheNextLineRuns) {
  Write("good.trx", kGood);
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"nope.trx", "File [nope.trx] not found. Retype"},
      {"-batch good.trx", "Option [-batch] for commandline invokation only. Retype"},
      {"-noecho good.trx", "Option [-noecho] for commandline invokation only. Retype"},
      {"-x good.trx", "Illegal option [-x]. Retype"},
  };
  for (const Case& c : cases) {
    Type(std::string(c.typed) + "\r");
    Check([this, c] {
      EXPECT_EQ(Pane().inputMode, 0) << c.typed;
      EXPECT_EQ(Pane().message, c.message);
      EXPECT_EQ(Pane().runStarted, 0);
    });
    Click([] { return Pane().helloRow[1]; });  // Clear Entry
    Check([] {
      EXPECT_EQ(Pane().inputMode, 1);
      char label[128] = {};
      tirmex::ButtonGetLabel(Pane().pane, label, sizeof label);
      EXPECT_STREQ(label, "");
    });
  }
  Type("good.trx\r");
  Run({});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " R1(A,0)=1k;"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().secondsLeft, 0);  // the countdown ran out
  const std::string ini = Read("tirmex.ini");
  EXPECT_NE(ini.find("[possize]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("\n0,"), std::string::npos) << ini;
  EXPECT_NE(ini.find("language="), std::string::npos) << ini;
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

// Exit, an empty Return and the main window's close box before any run end the session without a run.
TEST_F(HelloPaneSession, LeavingTheHelloPaneEndsTheSessionWithoutARun) {
  struct Case {
    const char* name;
    std::function<void(HelloPaneSession&)> leave;
  };
  const Case cases[] = {
      {"Exit", [](HelloPaneSession& t) { t.Click([] { return Pane().helloRow[0]; }); }},
      {"empty Return", [](HelloPaneSession& t) { t.Key(w32::VK_RETURN); }},
      {"close box", [](HelloPaneSession& t) { t.CloseMain(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("tirmex.ini");
    FreshHost();
    c.leave(*this);
    Run({});
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    EXPECT_EQ(Pane().runStarted, 0);
    EXPECT_FALSE(fs::exists("tirmex.out") && Read("tirmex.out").find("$$DES") != std::string::npos);
    EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
  }
}

// Edit on the typed line opens the editor on that file; a change and Go save trx.bak and the run
// takes the edited text.
TEST_F(HelloPaneSession, GoRunsTheEditedTextAndKeepsItInTheBackup) {
  Write("rc.trx", kGood);
  Type("rc.trx");
  Click([] { return Pane().helloRow[2]; });  // Edit
  Check([] {
    EXPECT_EQ(tirmex::IsEditorOpen(), 1);
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 1);
  });
  // Line 3 ("R1(A,0)=1k;"): its value becomes 2k.
  Key(w32::VK_DOWN), Key(w32::VK_DOWN), Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_LEFT),
      Key(w32::VK_BACK), Type("2");
  Go();
  Run({});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " R1(A,0)=2k;"), 1) << listing;
  EXPECT_NE(Read("trx.bak").find("R1(A,0)=2k;"), std::string::npos);
  EXPECT_EQ(Read("rc.trx"), kGood);  // the file itself is the user's to save
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// Go on an empty text only closes the editor.
TEST_F(HelloPaneSession, GoOnAnEmptyTextOnlyClosesTheEditor) {
  Click([] { return Pane().helloRow[2]; });  // Edit on an empty line: an empty text
  Go();
  Check([] {
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 0);
    EXPECT_EQ(Pane().runStarted, 0);
    EXPECT_EQ(Pane().start, 0);
  });
  Click([] { return Pane().helloRow[0]; });  // Exit
  Run({});
  EXPECT_FALSE(fs::exists("trx.bak"));
  EXPECT_EQ(Pane().runStarted, 0);
}

// An error on line 3 with echo on: the pane waits; Abort does nothing while the editor is up with
// changes; Edit shows the editor at the error; the fix and Go restart the run, which succeeds.
TEST_F(HelloPaneSession, AnErrorWaitsUntilTheEditorsFixRestartsTheRun) {
  Write("bad.trx", kErrorOnLine3);
  Check([] {
    EXPECT_EQ(Pane().wait, 1);
    EXPECT_EQ(Pane().echoShown, 1);
    EXPECT_GT(tirmex::GetErrorWindowLineCount(), 0);
    EXPECT_EQ(Pane().regionFirstLine, 3);
  });
  Click([] { return Pane().echoRow[2]; });  // Edit
  Check([] {
    EXPECT_EQ(tirmex::IsEditorOpen(), 1);
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 1);
  });
  // "QQ" becomes "1k".
  Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_BACK), Key(w32::VK_BACK), Type("1k");
  Go();
  Run({"-echo", (dir_ / "bad.trx").string()});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " $$DES"), 2) << listing;
  EXPECT_EQ(Count(listing, " R1(A,0)=1k;"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_NE(Read("trx.bak").find("R1(A,0)=1k;"), std::string::npos);
  EXPECT_EQ(Pane().wait, 0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// Abort while the pane waits on an error closes the windows at once; the engine's later calls
// touch nothing and the session ends as aborted.
TEST_F(HelloPaneSession, AbortDuringTheWaitEndsTheSessionCleanly) {
  Write("bad.trx", kErrorOnLine3);
  Click([] { return Pane().echoRow[0]; });  // Abort
  Run({"-echo", (dir_ / "bad.trx").string()});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().abort, 1);
  EXPECT_EQ(tirmex::SessionExitStatus(), 1);
  EXPECT_EQ(Pane().countdownMode, 0);  // the aborted session has no countdown
  EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
}

// Output stops the countdown and shows the listing; Exit then closes. Where the countdown's buttons
// lie in the pane is learnt from a first session of the same description, ended by the close box.
TEST_F(HelloPaneSession, OutputHoldsTheCountdownUntilExit) {
  Write("rc.trx", kGood);
  // The Console and Output tables stay clear of the main window.
  Write("tirmex.ini", "\n[possize]\n5,2,0=700,650,300,100\n6,2,0=700,10,300,100\n");
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    EXPECT_TRUE(host_->CloseBox(At() + 2500, tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())]));
  });
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_GT(Pane().secondsLeft, 20);  // the close box ended the count early
  EXPECT_LT(Pane().secondsLeft, kCountdown);
  int ox = 0, oy = 0, ex = 0, ey = 0, w = 0, h = 0;
  tirmex::GetButtonGeometry(Pane().outputButton, &ox, &oy, &w, &h);
  tirmex::GetButtonGeometry(Pane().countdownExitButton, &ex, &ey, &w, &h);

  FreshHost();
  fs::remove("tirmex.out");
  Then([this, ox, oy] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    const w32::POINT p = PanePoint(ox + 6, oy + 6);
    EXPECT_TRUE(host_->Click(At() + 3500, p.x, p.y)) << host_->Refusal();
  });
  Check([] {
    EXPECT_EQ(Pane().countdownMode, 1);
    EXPECT_EQ(Pane().timerRunning, 0);
    EXPECT_EQ(Pane().outputWindowOpen, 1);
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
  });
  Then([this, ex, ey] {
    const w32::POINT p = PanePoint(ex + 6, ey + 6);
    EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
  });
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_GE(Pane().secondsLeft, 25);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

}  // namespace
}  // namespace tirmex_test
