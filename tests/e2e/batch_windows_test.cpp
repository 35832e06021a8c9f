// Sessions whose small windows need an X server, each on a private Xvfb: "-batch" and "-noecho" with
// their status window and Console, the French error report that only such a session loads, and the
// real program driven as a user drives it: a wrong command line retyped in the prompt window, a
// batch run stopped from its status window's close box, and interactive sessions from the hello
// pane to the end of their countdown (one with an edited run and Output).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e_helper.hpp"
#include "support/driven_program.hpp"
#include "support/resetting_display.hpp"

namespace {

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;
namespace fs = std::filesystem;

const char* kDescription = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
const char* kFrench = "[values]\nlanguage=1\n";
// Where a framed window's client area lies inside the frame the window layer draws round it (no
// window manager runs on the test's server): 4 pixels in, below a title bar of 23.
constexpr int kClientDx = 4;
constexpr int kClientDy = 23;

class BatchWindows : public tirmex_test::XvfbTest {
 protected:
  RunOptions On(std::vector<std::string> args) const {
    RunOptions o;
    o.args = std::move(args);
    o.display = Display();
    return o;
  }
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The lines from the first one equal to `first`, at most count of them.
std::vector<std::string> LinesFrom(const std::string& listing, const std::string& first, std::size_t count) {
  std::vector<std::string> all = Lines(listing);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == first)
      return std::vector<std::string>(all.begin() + static_cast<long>(i),
                                      all.begin() + static_cast<long>(std::min(all.size(), i + count)));
  return {};
}

TEST_F(BatchWindows, NoechoKeepsTheConsoleSilent) {
  auto r = RunTirmex(kDescription, On({"-noecho"}));
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.console.find("TIRMEX 4.15"), std::string::npos);
  EXPECT_NE(r.listing.find("TIRMEX 4.15"), std::string::npos);
}

// "-batch" shows its console lines in the Console table, not on standard output.
TEST_F(BatchWindows, ABatchRunShowsItsConsoleInTheWindows) {
  auto r = RunTirmex(kDescription, On({"-batch"}));
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// A session started while the X server resets after its last client left (Xvfb's default) meets a
// connection closed before its setup is answered: it asks once more and runs.
TEST_F(BatchWindows, ABatchRunStartedDuringTheServersResetStillRuns) {
  std::string problem;
  auto front = tirmex_test::ResettingDisplay::Start(Display(), 1, &problem);
  ASSERT_NE(front, nullptr) << problem;
  RunOptions o = On({"-batch"});
  o.display = front->Display();
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.errors.find("Cannot connect to X server"), std::string::npos) << r.errors;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  EXPECT_EQ(front->SetupsClosed(), 1);
}

// A batch run that ends in an error tells the error stream why, in the session's language.
TEST_F(BatchWindows, AFailedBatchRunTellsTheErrorStreamWhy) {
  const char* kMissingSemicolon = "$$DES\n$NET:\nR1(A,0)=1k\nEND;\n$$STOP\n";
  struct Case {
    std::vector<std::string> args;
    const char* settings;
    const char* head;
    const char* message;
  } cases[] = {
      {{"-batch"}, "", "Error 313", "Parameter has not been defined"},
      {{"-batch"}, kFrench, "Erreur 313", "Le paramètre n'a pas été défini"},
      {{"-noecho"}, kFrench, "Erreur 313", "Le paramètre n'a pas été défini"},
  };
  for (const Case& c : cases) {
    RunOptions o = On(c.args);
    if (c.settings[0] != '\0') o.files = {{"tirmex.ini", c.settings}};
    auto r = RunTirmex(kMissingSemicolon, o);
    const std::string where = c.args[0] + (c.settings[0] != '\0' ? " (French setting)" : "");
    EXPECT_EQ(r.exitStatus, 1) << where;
    const std::string head = std::string(c.head) + "  (during input decoding, section/subsection $$DES $NET)";
    EXPECT_EQ(r.errors, head + "\n" + c.message + "\n[1kEND]\n") << where;
    EXPECT_EQ(Count(r.console, c.head), 0u) << where;
    EXPECT_EQ(Count(r.listing, " " + head + "\n " + c.message + "\n [1kEND]\n"), 1u) << where;
  }
}

TEST_F(BatchWindows, ErrorsAreReportedInFrench) {
  RunOptions o = On({"-batch"});
  o.files = {{"tirmex.ini", kFrench}};
  auto r = RunTirmex("$$DES\n$OUT:\nEND;\n$NET:\nEND;\n$$STOP\n", o);
  const std::vector<std::string> expected = {" *********",
                                             " Erreur 104  (during input decoding, section/subsection $$DES $NET)",
                                             " Sous-sections spécifiées dans le mauvais ordre"};
  EXPECT_EQ(LinesFrom(r.listing, " *********", expected.size()), expected) << r.listing;
  EXPECT_NE(r.listing.find(" Code d'erreur:   6"), std::string::npos);
}

// The real program in a directory of its own, driven on the test's X server.
class DrivenProgram : public tirmex_test::DrivenProgramTest {
 protected:
  void SetUp() override {
    DrivenProgramTest::SetUp();
    if (!dir_.empty()) fs::create_directories(dir_ / "d");
  }
  // An interactive session with no description named, the Console and Output tables placed clear of
  // the main window, which they would cover: the main window at its saved size, with the keyboard
  // and the pointer once the hello pane is up; 0 when it did not come as expected.
  tirmex_test::XWindowId StartHelloPane() {
    Write("tirmex.ini", "\n[possize]\n5,2,0=760,600,250,100\n6,2,0=760,10,250,100\n");
    Start("");
    const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
    if (main == 0) return 0;
    const tirmex_test::XGeometry g = driver_->Geometry(main);
    EXPECT_EQ(g.width, 742);
    EXPECT_EQ(g.height, 539);
    if (g.width != 742 || g.height != 539) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver_->MovePointerInto(main, 20, 20);
    driver_->SetInputFocus(main);
    return main;
  }
};

// A wrong command line opens "TIRMEX error"; the line typed there runs.
TEST_F(DrivenProgram, AWrongLineIsRetypedInThePromptWindowAndRuns) {
  Write("d/x.trx", kDescription);
  Start("-x d/x.trx");
  const tirmex_test::XWindowId prompt = driver_->FindWindowByTitle("TIRMEX error");
  ASSERT_NE(prompt, 0u);
  // Centred on an 800x600 area (the client area lies inside the layer's frame).
  const tirmex_test::XGeometry g = driver_->Geometry(prompt);
  EXPECT_EQ(g.x - kClientDx, (800 - g.width) / 2);
  EXPECT_EQ(g.y - kClientDy, (600 - g.height) / 2);
  // Its close box does nothing: the prompt waits for Return.
  driver_->SendDeleteWindow(prompt);
  driver_->Sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(driver_->IsShown(prompt));
  driver_->SetInputFocus(prompt);
  ASSERT_TRUE(driver_->Type("-batch -o other.out d/x.trx\n"));
  EXPECT_EQ(program_->Wait(20000), 0);
  EXPECT_NE(Read("d/other.out").find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "d/tirmex.out"));
}

// A batch session has no hello pane: without a file name it asks for one in "TIRMEX error", and the
// name typed there runs, its listing beside it. An empty answer ends the session with status 1.
TEST_F(DrivenProgram, ABatchSessionWithoutAFileNameAsksForIt) {
  Write("d/x.trx", kDescription);
  for (const char* answer : {"d/x.trx\n", "\n"}) {
    SCOPED_TRACE(answer);
    Start("-batch");
    const tirmex_test::XWindowId prompt = driver_->FindWindowByTitle("TIRMEX error");
    ASSERT_NE(prompt, 0u);
    driver_->SetInputFocus(prompt);
    ASSERT_TRUE(driver_->Type(answer));
    const bool named = answer[0] != '\n';
    EXPECT_EQ(program_->Wait(20000), named ? 0 : 1);
    EXPECT_EQ(fs::exists(dir_ / "d/tirmex.out"), named);
    if (named) EXPECT_NE(Read("d/tirmex.out").find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "tirmex.out"));
    fs::remove(dir_ / "d/tirmex.out");
  }
}

// While the program waits for a person no run can reach a safe point: a signal ends it at once.
TEST_F(DrivenProgram, ASignalEndsTheWaitingPromptAtOnce) {
  Start("-batch");
  ASSERT_NE(driver_->FindWindowByTitle("TIRMEX error"), 0u);
  program_->Signal(SIGTERM);
  EXPECT_EQ(program_->Wait(20000), -1);
  EXPECT_EQ(program_->EndingSignal(), SIGTERM);
}

// A click pauses a batch run; its close box asks, and y stops the run as a confirmed abort.
TEST_F(DrivenProgram, ABatchRunStoppedFromItsStatusWindow) {
  // A transient that steps through a 1 kHz sine for 1000 s: it is still running, however slow the
  // machine, when the test clicks.
  Write("d/x.trx",
        "$$DES\n$NET:\nE1(IN,0)=SIN(6.283E3*TIME);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRAN\n"
        "$PAR: TIME=0,1000,100; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  Start("-batch d/x.trx");
  const tirmex_test::XWindowId status = driver_->FindWindowByTitle("Tirmex");
  ASSERT_NE(status, 0u);
  // The console opens with the run's first progress line; a click before it would pause the run
  // ahead of it on a loaded machine.
  const tirmex_test::XWindowId console = driver_->FindWindowByTitle("Tirmex Console", 30000);
  EXPECT_NE(console, 0u);
  driver_->Click(status, 60, 26);  // paused: the run waits for the next event of its windows
  const tirmex_test::XGeometry g = driver_->Geometry(status);
  EXPECT_EQ(g.x - kClientDx, 10);
  EXPECT_EQ(g.y - kClientDy, 10);
  EXPECT_EQ(g.width, 126);
  EXPECT_EQ(g.height, 52);
  driver_->SendDeleteWindow(status);
  driver_->Sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  driver_->SetInputFocus(status);
  ASSERT_TRUE(driver_->Type("y"));
  EXPECT_EQ(program_->Wait(30000), 1);
  const std::string listing = Read("d/tirmex.out");
  EXPECT_NE(listing.find(" TIRMEX 4.15"), std::string::npos) << listing;
  EXPECT_EQ(Lines(listing).back(), " RUN ABORTED BY THE USER") << listing;
  EXPECT_EQ(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
}

// The close box's question takes its answer while the run goes on: the status window comes to the
// front with the keyboard (the Console, opened after it, had it), and y aborts the run at once.
TEST_F(DrivenProgram, TheStatusWindowsQuestionIsAnsweredWhileTheRunGoesOn) {
  // Thirty seconds of a sine through two RC sections in steps of at most 2 us: minutes of work.
  Write("d/long.trx",
        "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=SIN(2*PI*50*TIME);\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\n"
        "  R2(OUT,B)=1k;\n  C2(B,0)=10u;\nEND;\n$$TRANSIENT\n$PARAMETERS:\n  TIME=0,30,1m;\n  HMAX=2u;\nEND;\n"
        "$OUTPUT:\n  V(OUT);\n  V(B);\nEND;\n$$STOP\n");
  Start("-batch d/long.trx");
  const tirmex_test::XWindowId status = driver_->FindWindowByTitle("Tirmex");
  ASSERT_NE(status, 0u);
  ASSERT_NE(driver_->FindWindowByTitle("Tirmex Console", 30000), 0u);
  // The label band ("  status:  ") as it stands before the question.
  const auto label = [&](const w32::Surface& s) {
    std::vector<w32::COLORREF> band;
    for (int y = 4; y < 24 && y < s.Height(); ++y)
      for (int x = 0; x < s.Width(); ++x) band.push_back(s.Pixel(x, y));
    return band;
  };
  const std::vector<w32::COLORREF> running = label(driver_->CaptureSettled(status));
  driver_->SendDeleteWindow(status);
  const w32::Surface asked =
      driver_->CaptureUntil(status, [&](const w32::Surface& s) { return s.Width() > 0 && label(s) != running; });
  ASSERT_NE(label(asked), running) << "close Tirmex? is shown";
  // The pointer on the window and the keyboard given to it, as a user without a window manager has
  // it; no click, which would pause the run.
  driver_->MovePointerInto(status, 60, 26);
  driver_->SetInputFocus(status);
  ASSERT_TRUE(driver_->Type("y"));
  EXPECT_EQ(program_->Wait(30000), 1);
  const std::string listing = Read("d/tirmex.out");
  EXPECT_EQ(Lines(listing).back(), " RUN ABORTED BY THE USER") << listing;
  EXPECT_EQ(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
}

// The interactive session: the description's name typed into the hello pane and Return run it; the
// close box during the end-of-session countdown closes the windows, which store the main window's
// place and the language in "tirmex.ini"; the program then ends with status 0.
TEST_F(DrivenProgram, AnInteractiveSessionFromTheHelloPaneToItsClose) {
  Write("d/x.trx", kDescription);
  Start("");
  const tirmex_test::XWindowId main = driver_->FindWindowByTitle("T I R M E X");
  ASSERT_NE(main, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  driver_->MovePointerInto(main, 20, 20);
  driver_->SetInputFocus(main);
  ASSERT_TRUE(driver_->Type("d/x.trx\n"));
  // The small run is over within a second, even on a loaded machine within eight: the countdown of
  // thirty seconds then shows, which the close box ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(8000));
  EXPECT_TRUE(driver_->IsShown(main));
  driver_->SendDeleteWindow(main);
  driver_->Sync();
  EXPECT_EQ(program_->Wait(20000), 0);
  // The listing lies in the working directory, as no command-line word named a description.
  const std::string listing = Read("tirmex.out");
  EXPECT_NE(listing.find(" R1(A,0)=1k;"), std::string::npos) << listing;
  EXPECT_NE(listing.find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
  const std::string ini = Read("tirmex.ini");
  EXPECT_NE(ini.find("[possize]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("language="), std::string::npos) << ini;
  EXPECT_FALSE(driver_->Exists(main));
}

// The keysyms the next test presses (X's values; its headers stay in the driver).
constexpr unsigned long kKeyDown = 0xff54, kKeyEnd = 0xff57, kKeyLeft = 0xff51, kKeyBackSpace = 0xff08,
                        kKeyAltL = 0xffe9;

// The first top-level window whose title begins with `prefix`, waited for up to `timeoutMs`.
tirmex_test::XWindowId WindowTitled(tirmex_test::XDriver& driver, const std::string& prefix, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    for (const tirmex_test::XWindowId w : driver.TopLevelWindows())
      if (driver.Title(w).rfind(prefix, 0) == 0 && driver.IsShown(w)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// Edit on the typed name opens the editor; a component value changed there, saved and run with Go
// shows in the listing; Output during the countdown holds it and opens the listing's window, and
// Exit then closes the session. The pane's buttons lie where the main window's client area of
// 742 x 539 that a 1024 x 768 screen gets puts them: Edit in the hello row, Output and Exit under
// the three report lines of a run without a display.
TEST_F(DrivenProgram, AnEditedRunAndOutputDuringTheCountdown) {
  Write("d/x.trx", kDescription);
  const tirmex_test::XWindowId main = StartHelloPane();
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(driver_->Type("d/x.trx"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  driver_->Click(main, 426, 365);  // Edit
  const tirmex_test::XWindowId editor = WindowTitled(*driver_, "MorvEdit", 10000);
  ASSERT_NE(editor, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  driver_->SetInputFocus(editor);
  // Line 3, "R1(A,0)=1k;": its value becomes 2k; File, Save; Tirmex, Go.
  for (const unsigned long key : {kKeyDown, kKeyDown, kKeyEnd, kKeyLeft, kKeyLeft, kKeyBackSpace})
    ASSERT_TRUE(driver_->Key(key));
  ASSERT_TRUE(driver_->Type("2"));
  ASSERT_TRUE(driver_->Key('f', {kKeyAltL}));
  ASSERT_TRUE(driver_->Key('s'));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(driver_->Key('r', {kKeyAltL}));
  ASSERT_TRUE(driver_->Key('g'));
  // The small run is over within a second, even on a loaded machine within eight; the countdown of
  // thirty seconds then shows. The editor, which lies over the pane, leaves by File, Exit meanwhile
  // (the countdown hands it its events).
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  driver_->SetInputFocus(editor);
  ASSERT_TRUE(driver_->Key('f', {kKeyAltL}));
  ASSERT_TRUE(driver_->Key('x'));
  EXPECT_TRUE(driver_->WaitForViewable(editor, false));
  std::this_thread::sleep_for(std::chrono::milliseconds(5000));
  driver_->Click(main, 321, 332);  // Output
  EXPECT_NE(driver_->FindWindowByTitle("Tirmex Output", 10000), 0u);
  EXPECT_TRUE(driver_->IsShown(main));
  driver_->Click(main, 428, 332);  // Exit
  EXPECT_EQ(program_->Wait(20000), 0);
  EXPECT_NE(Read("tirmex.out").find(" R1(A,0)=2k;"), std::string::npos) << Read("tirmex.out");
  EXPECT_NE(Read("d/x.trx").find("R1(A,0)=2k;"), std::string::npos);
  EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
  EXPECT_FALSE(driver_->Exists(main));
}

// A description with an error on line 3, echo on: the pane waits; its Edit opens the editor at the
// error, the fix is saved and Go restarts the run, which succeeds; the close box then ends the
// countdown. Edit lies in the echo window's button row of the same client area.
TEST_F(DrivenProgram, AnErrorFixedInTheEditorAndRunAgain) {
  Write("d/e.trx", "$$DES\n$NET:\nR1(A,0)=QQ;\nEND;\n$$STOP\n");
  const tirmex_test::XWindowId main = StartHelloPane();
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(driver_->Type("-echo d/e.trx\n"));
  EXPECT_NE(driver_->FindWindowByTitle("Tirmex error!", 10000), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  driver_->Click(main, 370, 514);  // Edit
  const tirmex_test::XWindowId editor = WindowTitled(*driver_, "MorvEdit", 10000);
  ASSERT_NE(editor, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  driver_->SetInputFocus(editor);
  // At line 3: "QQ" becomes "1k"; File, Save; Tirmex, Go.
  for (const unsigned long key : {kKeyEnd, kKeyLeft, kKeyBackSpace, kKeyBackSpace}) ASSERT_TRUE(driver_->Key(key));
  ASSERT_TRUE(driver_->Type("1k"));
  ASSERT_TRUE(driver_->Key('f', {kKeyAltL}));
  ASSERT_TRUE(driver_->Key('s'));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(driver_->Key('r', {kKeyAltL}));
  ASSERT_TRUE(driver_->Key('g'));
  std::this_thread::sleep_for(std::chrono::milliseconds(6000));
  EXPECT_TRUE(driver_->IsShown(main));
  driver_->SendDeleteWindow(main);
  driver_->Sync();
  EXPECT_EQ(program_->Wait(20000), 0);
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " $$DES"), 2u) << listing;
  EXPECT_EQ(Count(listing, " R1(A,0)=1k;"), 1u) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1u);
  EXPECT_EQ(Read("d/e.trx"), kDescription);
  EXPECT_FALSE(driver_->Exists(main));
}

}  // namespace
