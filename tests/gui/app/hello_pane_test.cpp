// The interactive session from start to end on the headless host with the real engine: the hello
// pane's input line and buttons, the editor link, the echo pane's waits and buttons, the
// end-of-session countdown and the close-down.
#include <string>

#include "engine/frame/line_store.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/text_grid.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/toolkit/text_panes.hpp"
#include "platform/win32/window_manager.hpp"
#include "support/snapshot_check.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kGood = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
constexpr int kCountdown = 30;
constexpr const char* kErrorOnLine3 = "$$DES\n$NET:\nR1(A,0)=QQ;\nEND;\n$$STOP\n";
constexpr const char* kFourResistors = "$$DES\n$NET:\nR1(A,0)=1k;\nR2(A,0)=1k;\nR3(A,0)=1k;\nR4(A,0)=1k;\nEND;\n$$STOP\n";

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
    Check([c] {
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
      EXPECT_EQ(tirmex::GetButtonState(Pane().helloRow[1]), 0) << "Clear Entry comes back up";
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
  Answer(tirmex::kDialogNo);  // the countdown's end asks about the changes never saved to rc.trx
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

// Text dropped with File, Exit, No stays dropped: the next Edit opens on an empty text without
// asking again, Go on it starts nothing, and the session ends without a question.
TEST_F(HelloPaneSession, TextDroppedAtTheEditorsExitStaysDropped) {
  Click([] { return Pane().helloRow[2]; });  // Edit on an empty line: an unnamed text
  Type("R1(A,0)=1k;");
  Key('F', w32::kAltKey), Key('X');  // File, Exit
  Answer(tirmex::kDialogNo);         // "Current file has no name."
  Check([] { EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 0); });
  Click([] { return Pane().helloRow[2]; });  // Edit again
  Check([] {
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 1);
    EXPECT_EQ(w32::IsWindowVisible(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetEditorDialogWindow())]), 0)
        << "asked again";
    const tirmex::TextGrid& g = *tirmex::GetInputText();
    EXPECT_EQ(g.lineCount, 1);
    EXPECT_EQ(g.lineLength[g.lineIndex[0]], 0) << "the dropped text is back";
  });
  Go();
  Check([] {
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 0);
    EXPECT_EQ(Pane().start, 0);
  });
  Click([] { return Pane().helloRow[0]; });  // Exit: nothing to ask
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().runStarted, 0);
  EXPECT_FALSE(fs::exists("trx.bak"));
}

// The echo of a three-line description shows its three lines: the reader's count, which passes
// the last line where it meets the end of the text (after the final line feed too), is not echoed.
TEST_F(HelloPaneSession, TheEchoEndsWithTheDescriptionsLastLine) {
  for (const char* end : {"\n", ""}) {
    SCOPED_TRACE(*end == '\0' ? "no final line feed" : "final line feed");
    FreshHost();
    Write("three.trx", std::string("$$DES\n$NET: R1(A,0)=1k; END;\n$$STOP") + end);
    Run({"-echo", (dir_ / "three.trx").string()});
    EXPECT_NE(Read("tirmex.out").find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
    EXPECT_EQ(Pane().linesShown, 3);
    const tirmex::TextPane* pane = tirmex::FindTextPane(Pane().textPane);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->lineCount, 3);
  }
}

// The echo's later phases are not held to the description's length: a five-line description whose
// diode takes the DC solution 14 iterations, with echo on, shows all 14 in the DC phase (its count,
// the lines echoed and those written to the list).
TEST_F(HelloPaneSession, TheDcPhaseEchoesEveryIterationPastTheDescriptionsLineCount) {
  Write("diode.trx",
        "$$DES\n$NET: E1(IN,0)=5; R1(IN,A)=1k; J1(A,0)=1E-14*(EXP(V(A)/0.025)-1); END;\n$$D.C\n"
        "$OUT: V(A); END;\n$$STOP\n");
  Run({"-echo", (dir_ / "diode.trx").string()});
  const std::string listing = Read("tirmex.out");
  ASSERT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << listing;
  ASSERT_NE(listing.find("Number of factorizations:         14"), std::string::npos) << listing;
  EXPECT_NE(Pane().phaseText.find("stationary solution"), std::string::npos) << Pane().phaseText;
  EXPECT_EQ(Pane().count, 14);
  EXPECT_EQ(Pane().linesShown, 14);
  const tirmex::TextPane* pane = tirmex::FindTextPane(Pane().textPane);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->lineCount, 14);
}

// An error met at the end of the text (a section left open) waits with the reader's line number,
// which has passed the last line: the echo, shown from the start or opened by the error, still ends
// with the description's third line, and the phase counts 3.
TEST_F(HelloPaneSession, AnErrorAtTheEndOfTheTextEchoesNoLinePastIt) {
  for (const bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "-echo" : "echo opened by the error");
    FreshHost();
    Write("open.trx", "$$DES\n$NET: R1(A,0)=1k; END;\n$$TRANSIENT\n");
    Check([] {
      EXPECT_EQ(Pane().wait, 1);
      EXPECT_EQ(Pane().echoShown, 1);
      EXPECT_EQ(Pane().count, 3);
      EXPECT_EQ(Pane().linesShown, 3);
      const tirmex::TextPane* pane = tirmex::FindTextPane(Pane().textPane);
      ASSERT_NE(pane, nullptr);
      EXPECT_EQ(pane->lineCount, 3);
    });
    Click([] { return Pane().echoRow[0]; });  // Abort
    std::vector<std::string> words = {(dir_ / "open.trx").string()};
    if (echo) words.insert(words.begin(), "-echo");
    Run(words);
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  }
}

// An error on line 3 with echo on: the pane waits; Abort does nothing while the editor is up with
// changes; Edit shows the editor at the error; the fix and Go restart the run, which succeeds.
TEST_F(HelloPaneSession, AnErrorWaitsUntilTheEditorsFixRestartsTheRun) {
  Write("bad.trx", kErrorOnLine3);
  Check([this] {
    EXPECT_EQ(Pane().wait, 1);
    EXPECT_EQ(Pane().echoShown, 1);
    EXPECT_GT(tirmex::GetErrorWindowLineCount(), 0);
    EXPECT_EQ(Pane().regionFirstLine, 3);
    // The echo window over the pane: the decoded lines, line 3 marked from its error column.
    const w32::HWND main = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
    EXPECT_TRUE(MatchesSnapshot(host_->WindowPicture(main), "echo_pane_error_wait"));
  });
  Click([] { return Pane().echoRow[2]; });  // Edit
  Check([] {
    EXPECT_EQ(tirmex::IsEditorOpen(), 1);
    EXPECT_EQ(tirmex::GetEditorMenuView().mapped, 1);
  });
  // "QQ" becomes "1k".
  Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_BACK), Key(w32::VK_BACK), Type("1k");
  Go();
  Answer(tirmex::kDialogYes);  // at the countdown's end: the fix goes into its file
  Run({"-echo", (dir_ / "bad.trx").string()});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " $$DES"), 2) << listing;
  EXPECT_EQ(Count(listing, " R1(A,0)=1k;"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_NE(Read("trx.bak").find("R1(A,0)=1k;"), std::string::npos);
  EXPECT_EQ(Read("bad.trx"), kGood);
  EXPECT_EQ(Pane().wait, 0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// Keys typed into the editor while the pane waits on an error keep their Shift: capitals stay capitals.
TEST_F(HelloPaneSession, CapitalsTypedDuringTheErrorWaitKeepTheirCase) {
  UseTallScreen();
  Write("bad.trx", kErrorOnLine3);
  Click([] { return Pane().echoRow[2]; });  // Edit, at line 3
  Key(w32::VK_HOME), Type("AB");
  Check([] {
    const tirmex::TextGrid* text = tirmex::GetInputText();
    ASSERT_GE(text->lineCount, 3);
    const char* line = text->chars + static_cast<std::size_t>(text->lineIndex[2]) * text->lineWidth;
    EXPECT_EQ(std::string(line, 13), "ABR1(A,0)=QQ;");
  });
  Click([] { return Pane().echoRow[0]; });  // Abort
  Answer(tirmex::kDialogNo);
  Run({"-echo", (dir_ / "bad.trx").string()});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Read("bad.trx"), kErrorOnLine3);
}

// Abort, or the main window's close box, while the pane waits on an error closes the windows at
// once; the engine's later calls touch nothing and the session ends as aborted. The close box of an
// iconified main window only maps it again.
TEST_F(HelloPaneSession, AbortDuringTheWaitEndsTheSessionCleanly) {
  struct Case {
    const char* name;
    std::function<void(HelloPaneSession&)> abort;
  };
  const auto handle = [] { return tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())]; };
  const Case cases[] = {
      {"Abort", [](HelloPaneSession& t) { t.Click([] { return Pane().echoRow[0]; }); }},
      {"close box", [](HelloPaneSession& t) { t.CloseMain(); }},
      {"close box while iconified, then Abort",
       [handle](HelloPaneSession& t) {
         t.Then([&t, handle] { EXPECT_TRUE(t.host_->Minimise(t.At(), handle())); });
         t.RequestMainClose();
         t.Check([] {
           EXPECT_EQ(tirmex::IsGuiOpen(), 1);
           EXPECT_EQ(tirmex::GetIconified(), 0);  // mapped again
           EXPECT_EQ(Pane().wait, 1);
         });
         t.Click([] { return Pane().echoRow[0]; });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshHost();
    Write("bad.trx", kErrorOnLine3);
    c.abort(*this);
    Run({"-echo", (dir_ / "bad.trx").string()});
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    EXPECT_EQ(Pane().abort, 1);
    EXPECT_EQ(tirmex::SessionExitStatus(), 1);
    EXPECT_EQ(Pane().countdownMode, 0);  // the aborted session has no countdown
    EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
  }
}

// Output stops the countdown and shows the listing; Exit then closes. Where the countdown's buttons
// lie in the pane is learnt from a first session of the same description, ended by the close box.
TEST_F(HelloPaneSession, OutputHoldsTheCountdownUntilExit) {
  Write("rc.trx", kGood);
  // The Output table stays clear of the main window; the Console opens over it, and the countdown
  // comes in front of it: its Output and Exit take the clicks.
  Write("tirmex.ini", "\n[possize]\n6,2,0=700,10,300,100\n");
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
    const w32::HWND main = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
    int mainAt = -1, consoleAt = -1, i = 0;
    for (w32::HWND h : w32::ShownTopLevelsBottomUp()) {
      char title[128] = {};
      w32::GetWindowTextA(h, title, sizeof title);
      if (h == main) mainAt = i;
      if (std::string(title) == "Tirmex Console") consoleAt = i;
      ++i;
    }
    ASSERT_GE(consoleAt, 0) << "the run opened no Console";
    EXPECT_GT(mainAt, consoleAt) << "the Console covers the countdown";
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

// Every way out of the pane with changes never saved asks the editor's question first: Yes saves,
// No leaves the file as it was, Cancel keeps the session (a second Exit then answered No ends it).
TEST_F(HelloPaneSession, LeavingWithUnsavedEditsAsksFirst) {
  enum Reply { kYes, kNo, kCancelThenNo };
  struct Case {
    const char* name;
    Reply answer;
    bool emptyReturn;  // leave by Return on an empty line instead of Exit
    const char* fileAfter;
  };
  const Case cases[] = {
      {"Exit, Yes", kYes, false, "$$DESX\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n"},
      {"Exit, No", kNo, false, kGood},
      {"Exit, Cancel, Exit, No", kCancelThenNo, false, kGood},
      {"empty Return, Yes", kYes, true, "$$DESX\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshHost();
    UseTallScreen();
    Write("rc.trx", kGood);
    Type("rc.trx");
    Click([] { return Pane().helloRow[2]; });  // Edit
    Key(w32::VK_END), Type("X");  // a change at the end of the first line
    const auto leave = [this, &c] {
      if (c.emptyReturn) {
        Click([] { return Pane().helloRow[1]; });  // Clear Entry, then Return on the empty line
        Key(w32::VK_RETURN);
      } else {
        Click([] { return Pane().helloRow[0]; });
      }
    };
    leave();
    if (c.answer == kCancelThenNo) {
      Answer(tirmex::kDialogCancel);
      Check([] {
        EXPECT_EQ(tirmex::IsGuiOpen(), 1);
        EXPECT_EQ(Pane().running, 1);
        EXPECT_EQ(tirmex::IsEditorTextModified(), 1);
      });
      leave();
    }
    Answer(c.answer == kYes ? tirmex::kDialogYes : tirmex::kDialogNo);
    Run({});
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    EXPECT_EQ(Pane().runStarted, 0);
    EXPECT_EQ(Read("rc.trx"), c.fileAfter);
    EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
  }
}

// Abort while the editor holds changes never saved asks first; Cancel keeps the run waiting on its
// error, and the next Abort answered No ends it.
TEST_F(HelloPaneSession, AbortWithUnsavedEditsAsksFirst) {
  UseTallScreen();
  Write("bad.trx", kErrorOnLine3);
  Click([] { return Pane().echoRow[2]; });  // Edit
  Key(w32::VK_END), Type("X");
  Click([] { return Pane().echoRow[0]; });  // Abort
  Answer(tirmex::kDialogCancel);
  Check([] {
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
    EXPECT_EQ(Pane().wait, 1);
    EXPECT_EQ(Pane().abort, 0);
  });
  Click([] { return Pane().echoRow[0]; });  // Abort
  Answer(tirmex::kDialogNo);
  Run({"-echo", (dir_ / "bad.trx").string()});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().abort, 1);
  EXPECT_EQ(Read("bad.trx"), kErrorOnLine3);
  EXPECT_EQ(tirmex::SessionExitStatus(), 1);
}

// The lines of a help text in English, up to the empty line that ends it.
int HelpLines(const tirmex::BilingualHelp& help) {
  int n = 0;
  while (help.english[n][0] != '\0') ++n;
  return n;
}

std::string LongDescription(int lines) {
  std::string d = "$$DES\n$NET:\n";
  for (int i = 1; i <= lines; ++i) d += "R" + std::to_string(i) + "(A,0)=1k;\n";
  return d + "END;\n$$STOP\n";
}

// A key pauses the decoding and a second resumes it; Echo off resumes a paused run; Echo then
// replays the lines decoded so far.
TEST_F(HelloPaneSession, KeysPauseAndEchoOffAndOnReplayTheLines) {
  Write("long.trx", LongDescription(120));
  ASSERT_TRUE(host_->Key(5, 'A'));  // pauses at the first poll that sees it
  int pausedAt = 0;
  Check([&pausedAt] {
    EXPECT_EQ(Pane().paused, 1);
    EXPECT_EQ(Pane().echoShown, 1);
    pausedAt = Pane().count;
    EXPECT_LT(pausedAt, 120);
  });
  Key('B');  // resumes
  Then([this] {
    // Echo off at once (it resumes), and a key a little later pauses again.
    const w32::POINT p = ButtonPoint(Pane().echoRow[1]);
    EXPECT_TRUE(host_->Click(At(), p.x, p.y));
    EXPECT_TRUE(host_->Key(At() + 20, 'C'));
  });
  int offAt = 0;
  Check([&offAt, &pausedAt] {
    EXPECT_EQ(Pane().paused, 1);
    EXPECT_EQ(Pane().echo, 0);
    EXPECT_EQ(Pane().echoShown, 0);
    offAt = Pane().count;
    EXPECT_GT(offAt, pausedAt);
  });
  Click([] { return Pane().runRow[2]; });  // Echo
  Check([&offAt] {
    EXPECT_EQ(Pane().echoShown, 1);
    const tirmex::TextPane* pane = tirmex::FindTextPane(Pane().textPane);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->lineCount, offAt);  // every line so far, within the capacity
  });
  Key('D');  // resumes
  Run({"-echo", (dir_ / "long.trx").string()});
  EXPECT_EQ(Count(Read("tirmex.out"), "(A,0)=1k;"), 120);
  EXPECT_GE(Pane().linesShown, 124);  // every line was shown
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// The pane covers the main window less 4 pixels at every size: as the window opens (a remembered
// size below the window's minimum opens at the minimum), after a resize before the run and after
// one during the countdown.
TEST_F(HelloPaneSession, ThePaneFollowsTheMainWindowsSize) {
  host_->SetScreenSize(1600, 1200);
  Write("rc.trx", kGood);
  Write("tirmex.ini", "\n[possize]\n0,5,0=10,10,640,400\n");
  const auto main = [] { return tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())]; };
  // The pane's layout for a main window of the given inner size.
  const auto laidOutFor = [](int width, int height, const char* when) {
    EXPECT_EQ(Pane().width, width) << when;
    EXPECT_EQ(Pane().height, height) << when;
    EXPECT_EQ(Pane().frameX, (width - Pane().frameWidth) / 2) << when;
    EXPECT_EQ(Pane().frameY, height * 9 / 16) << when;
    int bx = 0, by = 0, bw = 0, bh = 0;
    tirmex::GetButtonGeometry(Pane().helloRow[0], &bx, &by, &bw, &bh);
    EXPECT_EQ(bx, Pane().frameX + 11) << when;
  };
  int width = 0, height = 0;
  const auto covered = [&](const char* when) {
    w32::RECT client{};
    w32::GetClientRect(main(), &client);
    width = client.right, height = client.bottom;
    laidOutFor(width, height, when);
    w32::RECT pane{};
    w32::GetWindowRect(tirmex::xl::Table().handle[static_cast<std::size_t>(Pane().paneWindow)], &pane);
    EXPECT_EQ(pane.right - pane.left, width - 4 + 4) << when;  // with its border of 2
    EXPECT_EQ(pane.bottom - pane.top, height - 4 + 4) << when;
  };
  Check([&] {
    covered("opened");
    EXPECT_GE(height, 465);
  });
  Then([this, main] { EXPECT_TRUE(host_->DragFrame(At(), main(), w32::HTBOTTOMRIGHT, 200, 120)) << host_->Refusal(); });
  Check([&] {
    const int before = width;
    covered("resized before the run");
    EXPECT_EQ(width, before + 200);
  });
  // The countdown waits on its timer, not idle: the resize is given with the line that starts the run.
  Then([this, main] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r")) << host_->Refusal();
    EXPECT_TRUE(host_->DragFrame(At() + 3000, main(), w32::HTRIGHT, -100, 0)) << host_->Refusal();
  });
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().countdownMode, 1);
  laidOutFor(width - 100, height, "resized during the countdown");
}

// Changes run with Go but never saved to their file: the countdown's end asks first. Yes saves and
// closes; Cancel holds the countdown (as Output does) until Exit, whose question answered No closes.
TEST_F(HelloPaneSession, TheCountdownNeverClosesOverUnsavedEdits) {
  struct Case {
    const char* name;
    bool cancelFirst;
    const char* fileAfter;
  };
  const Case cases[] = {
      {"expiry, Yes", false, "* changed$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n"},
      {"expiry, Cancel, Exit, No", true, kGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshHost();
    UseTallScreen();
    Write("rc.trx", kGood);
    Type("rc.trx");
    Click([] { return Pane().helloRow[2]; });  // Edit
    Type("* changed");
    Go();
    Check([] {  // the countdown ran out: the question waits
      EXPECT_EQ(Pane().countdownMode, 1);
      EXPECT_EQ(Pane().secondsLeft, 0);
      EXPECT_EQ(tirmex::IsGuiOpen(), 1);
    });
    if (c.cancelFirst) {
      Answer(tirmex::kDialogCancel);
      Check([] {
        EXPECT_EQ(tirmex::IsGuiOpen(), 1);
        EXPECT_EQ(Pane().timerRunning, 0);
      });
      Click([] { return Pane().countdownExitButton; });
    }
    Answer(c.cancelFirst ? tirmex::kDialogNo : tirmex::kDialogYes);
    Run({});
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    EXPECT_EQ(Read("rc.trx"), c.fileAfter);
    EXPECT_NE(Read("trx.bak").find("* changed"), std::string::npos);
  }
}

// Restart in the middle of the decoding (the run paused by a key) ends that run and reads the
// description again from its start; the second run ends normally.
TEST_F(HelloPaneSession, RestartDuringTheDecodingRunsTheDescriptionAgain) {
  Write("long.trx", LongDescription(60));
  ASSERT_TRUE(host_->Key(5, 'A'));
  // Resumed, and paused again a few lines further on.
  Then([this] {
    EXPECT_TRUE(host_->Key(At(), 'B'));
    EXPECT_TRUE(host_->Key(At() + 20, 'C'));
  });
  Check([] {
    EXPECT_EQ(Pane().paused, 1);
    EXPECT_GE(Pane().count, 3);
    EXPECT_LT(Pane().count, 60);
  });
  Click([] { return Pane().echoRow[3]; });  // Restart
  Run({"-echo", (dir_ / "long.trx").string()});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " $$DES"), 2) << listing;         // read twice
  EXPECT_EQ(Count(listing, " R60(A,0)=1k;"), 1) << listing;  // the first run stopped before its end
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// A key pauses the first run at its first poll; a second resumes it and a third, a little later,
// pauses it again a line or two further on, before R4 (line 6) is read.
void PauseAtLineTwoOrThree(HelloPaneSession& t) {
  ASSERT_TRUE(t.host_->Key(5, 'A'));
  t.Then([&t] {
    EXPECT_TRUE(t.host_->Key(t.At(), 'B'));
    EXPECT_TRUE(t.host_->Key(t.At() + 4, 'C'));
  });
  t.Check([] {
    EXPECT_EQ(tirmex::HelloPane().paused, 1);
    EXPECT_GE(tirmex::HelloPane().count, 2);
    EXPECT_LT(tirmex::HelloPane().count, 6);
  });
}

// The reader asks the echo pane after each statement. Restart clicked while the first run is paused
// by a key reads the description again after the reset between runs; the first run stopped before
// its end and wrote nothing of its own end.
TEST_F(HelloPaneSession, RestartFromTheEchoPaneGivesASecondRunAfterTheReset) {
  Write("four.trx", kFourResistors);
  PauseAtLineTwoOrThree(*this);
  Click([] { return Pane().echoRow[3]; });  // Restart
  Run({"-echo", (dir_ / "four.trx").string()});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
  EXPECT_EQ(Count(listing, " $$DES"), 2) << listing;        // the description was read twice
  EXPECT_EQ(Count(listing, " R4(A,0)=1k;"), 1) << listing;  // the first run stopped before its end
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(Count(listing, "ELAPSED TIME"), 1);  // the restarted run wrote nothing of its own end
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// Abort in the run row (echo off) while the first run is paused: the session ends at once, as
// aborted, without the final lines.
TEST_F(HelloPaneSession, AbortFromTheEchoPaneEndsTheSessionWithoutTheFinalLine) {
  Write("four.trx", kFourResistors);
  PauseAtLineTwoOrThree(*this);
  Check([] { EXPECT_EQ(Pane().echoShown, 0); });
  Click([] { return Pane().runRow[1]; });  // Abort
  Run({(dir_ / "four.trx").string()});
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(tirmex::RUNCOM.KSTAT, tirmex::kAbortRequested);
  EXPECT_EQ(tirmex::SessionExitStatus(), 1);
  EXPECT_EQ(Count(listing, " $$DES"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 0);
  EXPECT_EQ(Count(listing, "ELAPSED TIME"), 0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Pane().countdownMode, 0);
}

// The error wait with the editor's Save as running inside the engine's poll: Abort clicked meanwhile
// does nothing, as the dialog holds the input; the fixed text goes to its new file. Restart then
// asks whether the run's own file takes the text (Yes), and the restarted run succeeds.
TEST_F(HelloPaneSession, SaveAsInsideTheErrorWaitAndRestartAfterwards) {
  UseTallScreen();
  Write("bad.trx", kErrorOnLine3);
  Click([] { return Pane().echoRow[2]; });  // Edit, at line 3
  Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_BACK), Key(w32::VK_BACK), Type("1k");
  Key('F', w32::kAltKey), Key('A');  // File, Save as
  Check([] {
    EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindSaveName);
    EXPECT_EQ(Pane().wait, 1);
  });
  Click([] { return Pane().echoRow[0]; });  // Abort, while the dialog waits
  Check([] {
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
    EXPECT_EQ(Pane().abort, 0);
    EXPECT_EQ(Pane().wait, 1);
  });
  Type((dir_ / "fixed.trx").string() + "\r");
  Check([] {
    EXPECT_EQ(tirmex::IsEditorTextModified(), 0);
    EXPECT_EQ(Pane().wait, 1);
  });
  Click([] { return Pane().echoRow[3]; });  // Restart
  Check([] { EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindSaveChanges); });
  Answer(tirmex::kDialogYes);
  Run({"-echo", (dir_ / "bad.trx").string()});
  EXPECT_EQ(Read("fixed.trx"), kGood);
  EXPECT_EQ(Read("bad.trx"), kGood);
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " $$DES"), 2) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

// Each row's Help shows its own text; a second press hides it, and so does the help window's close box.
TEST_F(HelloPaneSession, EachRowsHelpShowsItsText) {
  Write("bad.trx", kErrorOnLine3);
  Click([] { return Pane().helloRow[3]; });
  Check([] {
    EXPECT_EQ(tirmex::IsHelpShown(), 1);
    EXPECT_EQ(tirmex::GetHelpOwnerShown(), Pane().helloRow[3]);
    EXPECT_EQ(tirmex::GetHelpLineCount(), HelpLines(tirmex::kHelloHelp));
  });
  Click([] { return Pane().helloRow[3]; });
  Check([] { EXPECT_EQ(tirmex::IsHelpShown(), 0); });
  // The help window's close box, as the session start made the window, hides it and keeps it.
  Click([] { return Pane().helloRow[3]; });
  Then([this] {
    ASSERT_EQ(tirmex::IsHelpShown(), 1);
    const auto help = static_cast<std::size_t>(tirmex::RealTimeDisplay().helpWindow);
    EXPECT_TRUE(host_->CloseBox(At(), tirmex::xl::Table().handle[help])) << host_->Refusal();
  });
  Check([] {
    EXPECT_EQ(tirmex::IsHelpShown(), 0);
    const auto help = static_cast<std::size_t>(tirmex::RealTimeDisplay().helpWindow);
    EXPECT_NE(w32::IsWindow(tirmex::xl::Table().handle[help]), 0) << "the close box keeps the window";
  });
  Type("-echo bad.trx\r");
  Click([] { return Pane().echoRow[4]; });  // while the pane waits on the error
  Check([] {
    EXPECT_EQ(tirmex::IsHelpShown(), 1);
    EXPECT_EQ(tirmex::GetHelpOwnerShown(), Pane().echoRow[4]);
    EXPECT_EQ(tirmex::GetHelpLineCount(), HelpLines(tirmex::kEchoHelp));
  });
  Click([] { return Pane().echoRow[0]; });  // Abort
  Run({});
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// A poll whose count is far ahead of the lines shown (an engine count of steps, not of lines) does
// a bounded amount of work: only the lines the list can still show are echoed.
TEST_F(HelloPaneSession, AHugeCountIsPolledInBoundedWork) {
  std::vector<std::string> words_ = {"tirmex"};
  std::vector<char*> argv = {words_[0].data()};
  tirmex::SetProgramArguments(1, argv.data());
  float idle = 0;
  tirmex::InitRealTimeDisplay(&idle);
  static const std::string store(80 * 4, 'x');
  for (const bool echo : {true, false}) {
    SCOPED_TRACE(echo ? "echo on" : "echo off");
    if (echo) {
      Pane().echo = 1;
      tirmex::OpenEchoWindow();
    } else {
      tirmex::EchoOffButton(Pane().echoRow[1]);
    }
    tirmex::SetEchoPhase(4, 10, 0, 0, store.data(), 80, "Steps #", "");
    const int before = tirmex::FindTextPane(Pane().textPane)->lineCount;
    int abort = 0, restart = 0;
    tirmex::PollEchoPane(2000000000, abort, restart);
    EXPECT_EQ(abort, 0);
    EXPECT_EQ(restart, 0);
    EXPECT_EQ(Pane().linesShown, 2000000000);
    const tirmex::TextPane* pane = tirmex::FindTextPane(Pane().textPane);
    ASSERT_NE(pane, nullptr);
    if (echo)
      EXPECT_LE(pane->lineCount, Pane().listRows);
    else
      EXPECT_EQ(pane->lineCount, before);  // echo off: only the status line
  }
  tirmex::CloseDownGui();
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  int abort = 1, restart = 1;
  tirmex::PollEchoPane(5, abort, restart);  // after the close-down: "go on", nothing touched
  EXPECT_EQ(abort, 0);
  EXPECT_EQ(restart, 0);
}

// The session's window port after the close-down of an interactive session's windows: the status
// poll says "go on" (the run that is ending goes on to its end, not to another run) and the entries
// that would touch the closed display return at once.
TEST_F(HelloPaneSession, AfterTheCloseDownTheStatusPollSaysGoOn) {
  std::vector<std::string> words_ = {"tirmex"};
  std::vector<char*> argv = {words_[0].data()};
  tirmex::SetProgramArguments(1, argv.data());
  float idle = 0;
  tirmex::SessionWindows port;
  port.InitRealTimeDisplay(&idle);
  tirmex::CloseDownGui();
  ASSERT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(port.PollStatusEvents(), tirmex::kRunning);
  port.SetStatusText("50%");
  port.CloseSession(0);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
}

// The windows as the session start leaves them (the input text's store included), given the pane's
// session texts in place of the clock's so that the pictures stay the same.
void StartPaneWithFixedTexts() {
  static std::string program = "tirmex";
  static char* argv[] = {program.data()};
  tirmex::SetProgramArguments(1, argv);
  ASSERT_TRUE(tirmex::InitLineStore(tirmex::NWWINL, 80));
  static float idle = 0;
  tirmex::InitRealTimeDisplay(&idle);
}
constexpr const char* kVersion = "4.15";
constexpr const char* kVersionDate = "151226";
constexpr const char* kStartStamp = "15 Dec 2026 10:00:00";

// The debug window as the session start makes it writes in the small font: its lines are that
// font's height apart and 80 of its characters wide.
TEST_F(HelloPaneSession, TheDebugWindowWritesInTheSmallFont) {
  StartPaneWithFixedTexts();
  const tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
  ASSERT_NE(d.smallFont, nullptr);
  ASSERT_NE(tirmex::xl::FontHeight(d.smallFont), tirmex::xl::FontHeight(d.mainFont));
  tirmex::AddDebugLine("first");
  tirmex::AddDebugLine("second");
  tirmex::ShowDebugOutput(200);
  ASSERT_EQ(tirmex::IsDebugOutputShown(), 1);
  tirmex::xl::Window root = 0;
  int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
  tirmex::xl::XGetGeometry(tirmex::GetCurrentDisplay(), tirmex::GetDebugOutputWindow(), &root, &x, &y, &width,
                           &height, &border, &depth);
  EXPECT_EQ(height, 2 * tirmex::xl::FontHeight(d.smallFont) + 10);
  EXPECT_EQ(width, 80 * tirmex::xl::XTextWidth(d.smallFont, "0", 1));
  tirmex::CloseDownGui();
  tirmex::ReleaseLineStore();
}

// The hello pane refusing a typed line: the message in red, the named word red in the input line.
TEST_F(HelloPaneSession, SnapshotOfTheHelloPaneWithAMessage) {
  StartPaneWithFixedTexts();
  Type("nope.trx\r");
  Check([this] {
    EXPECT_EQ(Pane().message, "File [nope.trx] not found. Retype");
    const w32::HWND main = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
    EXPECT_TRUE(MatchesSnapshot(host_->WindowPicture(main), "hello_pane_message"));
  });
  Click([] { return Pane().helloRow[0]; });  // Exit
  EXPECT_EQ(tirmex::RunHelloPane(kVersion, kVersionDate, kStartStamp), 0);
  tirmex::CloseDownGui();
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  tirmex::ReleaseLineStore();
}

// The countdown after a run whose edits were never saved to their file: it runs out, holds and asks
// first; the pane still shows the report lines, the last second and Output and Exit.
TEST_F(HelloPaneSession, SnapshotOfTheCountdownAtItsEnd) {
  UseTallScreen();
  Write("rc.trx", kGood);
  StartPaneWithFixedTexts();
  Type("rc.trx");
  Click([] { return Pane().helloRow[2]; });  // Edit
  Type("* changed");
  Go();
  ASSERT_EQ(tirmex::RunHelloPane(kVersion, kVersionDate, kStartStamp), 1);
  // The report lines of a run with no display, with a file name of no temporary directory.
  tirmex::SESTXT.reportLines(1) = "TIRMEX-run terminated. No video output was generated";
  tirmex::SESTXT.reportLines(2) = "OutFile: rc.out";
  tirmex::SESTXT.reportLines(3).SetEmpty();
  Check([this] {
    EXPECT_EQ(Pane().secondsLeft, 0);
    EXPECT_EQ(tirmex::IsGuiOpen(), 1);
    const w32::HWND main = tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
    EXPECT_TRUE(MatchesSnapshot(host_->WindowPicture(main), "hello_pane_countdown_end"));
  });
  Answer(tirmex::kDialogNo);
  tirmex::RunCloseCountdown();
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Read("rc.trx"), kGood);
  tirmex::ReleaseLineStore();
}

// The time integration switches the echo off for the rest of the session: Echo does nothing after.
TEST_F(HelloPaneSession, TheTimeIntegrationSwitchesTheEchoOffForGood) {
  Write("rc.trx",
        "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRAN\n$PAR:\nTIME=0,1m,100u;\nEND;\n"
        "$OUT:\nV(OUT);\nEND;\n$$STOP\n");
  Run({"-echo", (dir_ / "rc.trx").string()});
  EXPECT_NE(Read("tirmex.out").find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
  EXPECT_EQ(Pane().echoDisabled, 1);
  EXPECT_EQ(Pane().echo, 0);
  EXPECT_EQ(Pane().echoShown, 0);
  tirmex::EchoOnButton(Pane().runRow[2]);  // disabled: nothing happens
  EXPECT_EQ(Pane().echo, 0);
}

}  // namespace
}  // namespace tirmex_test
