// The run display's controls on the headless host: the button bar and the "C" and "O" buttons,
// Stop, Abort with its Confirm/Undo pane, the main window's close box, Continue between parts, the
// rolling-tables pane, and what each leaves to the engine's poll.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gui/app/bar_panes.hpp"
#include "gui/app/colour_dialog.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

using tirmex::RealTimeDisplay;
using tirmex::HoldDisplay;

// Posted to the main window by the OnIdle hook, so that a wait with no scripted input left gets a
// message and comes to an end.
constexpr w32::UINT kWake = w32::WM_USER + 0x3FE;

// The buffer starts as all zeros, so a label that is not written reads as an empty string and the
// comparison fails cleanly.
std::string ButtonText(int button) {
  char text[96] = {};
  tirmex::ButtonGetLabel(button, text, static_cast<int>(sizeof text));
  return text;
}

class RunWindows : public RunDisplayTest {
 protected:
  // The order matters: the base fixture supplies host, display and main window, stale table and
  // text records are dropped, a derived fixture may change font and size, and only then are the
  // run windows built from those values.
  void SetUp() override {
    RunDisplayTest::SetUp();
    tirmex::RealTimeDisplayState& d = RealTimeDisplay();
    // The last argument 0 lets the atom be created if it does not exist yet. By the X convention,
    // a close request reaches a window as a message only when the window lists this atom among its
    // protocols, which the close-box tests depend on.
    d.deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
    XSetWMProtocols(display, main, &d.deleteWindowAtom, 1);
    tirmex::ResetTableWindows();
    // A text window left by an earlier test could claim a reused window number.
    tirmex::ResetTextWindows();
    BeforeRunWindows();
    tirmex::CreateRunWindows();
    // Handles what the creation queued, so that a test's first poll meets the test's own input and
    // not leftover exposures.
    Drain();
  }
  // Runs after the base setup and before CreateRunWindows, the point where a changed font or
  // window size still decides the layout.
  virtual void BeforeRunWindows() {}
  void TearDown() override {
    // The hook goes first: its action usually refers to locals of the test body, which no longer
    // exist here, and a wait during the closing calls would run it.
    host->SetIdleHook(nullptr);
    // The tables a test opened give their fonts back before the records are dropped.
    tirmex::CloseTableWindows();
    tirmex::ResetTableWindows();
    RunDisplayTest::TearDown();
  }
  // Mode 0 counts the events already queued without waiting for more. Each poll may queue further
  // ones, so the loop runs until none is left, then takes the virtual clock anew.
  void Drain() {
    while (XEventsQueued(display, 0) != 0) tirmex::PollRunDisplay();
    clock_ = host->NowMilliseconds();
  }
  // A click on a button, delivered; the engine's next poll handles it.
  void Click(int button) {
    // A failed ASSERT leaves this helper alone, not the test that called it, so ClickAndPoll still
    // makes its poll afterwards.
    ASSERT_GE(button, 0);
    const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(button), 5, 5);
    // The click is scripted 50 ms ahead and the sleep of 100 ms carries the virtual clock past it,
    // so the input has been delivered before the caller polls.
    clock_ = host->NowMilliseconds() + 50;
    ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
    host->Sleep(100);
  }
  // Returns the poll's answer to the engine: in these tests 1 means go on, 0 stopped and -1
  // aborted.
  int ClickAndPoll(int button) {
    Click(button);
    return tirmex::PollRunDisplay();
  }
  // The hook stays installed until it is replaced or cleared, so the action can run at several
  // waits. An action that must happen once keeps its own guard, and whatever it captures by
  // reference must outlive the hook.
  void OnIdle(std::function<void()> action) {
    host->SetIdleHook([this, action] {
      action();
      return w32::PostMessageA(Handle(main), kWake, 0, 0) != 0;
    });
  }
  bool Shown(Window w) const { return w != 0 && w32::IsWindowVisible(Handle(w)) != 0; }
  // Looks at five of the seven bar buttons; IndepVar and XYGraph are not asked. True means all
  // five accept clicks, while false proves no more than that at least one of them does not.
  static bool BarSensitive() {
    for (int b : {tirmex::GetHelpButton(), tirmex::GetAbortButton(), tirmex::GetStopButton(),
                  tirmex::GetTablesButton(), tirmex::GetScalesButton()})
      if (tirmex::IsButtonSensitive(b) == 0) return false;
    return true;
  }
  // The window's place inside the main window.
  void PlaceIn(Window w, int& x, int& y, int& width, int& height) {
    // XGetGeometry gives x and y relative to the parent, so the result is a place in the main
    // window just for its direct children. Root, border and depth are required by the call and
    // dropped.
    Window root = 0;
    int border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
  }
};

TEST_F(RunWindows, TheBarHoldsSevenButtonsAlongTheBottomAndCAndOAtTheRight) {
  const char* labels[7] = {"Help", "Abort", "Stop", "Tables", "Scales", "IndepVar", "XYGraph"};
  // The bar's buttons have consecutive numbers in the order of the labels, so Help plus an offset
  // names each one. The dialog cases further down use the same offsets.
  const int first = tirmex::GetHelpButton();
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ButtonText(first + i), labels[i]) << i;
    EXPECT_EQ(tirmex::GetButtonGroup(first + i), tirmex::kControlPanelGroup);
  }
  EXPECT_EQ(tirmex::GetAbortButton(), first + 1);
  EXPECT_EQ(tirmex::GetStopButton(), first + 2);
  EXPECT_EQ(tirmex::GetScalesButton(), first + 4);
  const int h = FontHeight(font);
  int x = 0, y = 0, width = 0, height = 0;
  PlaceIn(RealTimeDisplay().controlPanel, x, y, width, height);
  EXPECT_EQ(x, 3);
  // With the height h + 12 checked below, the bar ends at 600 - 3 = 597: three pixels above the
  // window's bottom, the same as its margin at the left.
  EXPECT_EQ(y, 600 - h - 15);
  EXPECT_EQ(width, 796);
  EXPECT_EQ(height, h + 12);
  EXPECT_TRUE(Shown(RealTimeDisplay().controlPanel));
  int bx = 0, by = 0, bw = 0, bh = 0;
  tirmex::GetButtonGeometry(tirmex::GetColoursButton(), &bx, &by, &bw, &bh);
  EXPECT_EQ(bx, 800 - h - 12);
  EXPECT_EQ(by, 4);
  EXPECT_EQ(bw, h + 5);
  tirmex::GetButtonGeometry(tirmex::GetConsoleButton(), &bx, &by, &bw, &bh);
  EXPECT_EQ(by, h + 11);
  EXPECT_EQ(ButtonText(tirmex::GetColoursButton()), "C");
  EXPECT_EQ(ButtonText(tirmex::GetConsoleButton()), "O");
  // A wider window takes the bar and the corner buttons with it.
  ASSERT_TRUE(host->DragFrame(host->NowMilliseconds() + 10, Handle(main), w32::HTRIGHT, 60, 0));
  host->Sleep(50);
  // The drag has been delivered by now, but the layout follows when the display handles the
  // resize, so the places are read after the drain.
  Drain();
  PlaceIn(RealTimeDisplay().controlPanel, x, y, width, height);
  // The main window went from 800 to 860 wide and the bar keeps the same four pixels of
  // difference: 796 became 856.
  EXPECT_EQ(width, 856);
  tirmex::GetButtonGeometry(tirmex::GetColoursButton(), &bx, &by, &bw, &bh);
  EXPECT_EQ(bx, 860 - h - 12);
}

TEST_F(RunWindows, StopEndsTheRunWithItsResultsKept) {
  EXPECT_EQ(ClickAndPoll(tirmex::GetStopButton()), 0);
  EXPECT_EQ(RealTimeDisplay().stopPressed, 1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_FALSE(Shown(main));
  // The rest of the run's calls draw nothing and keep the answer.
  int due = -1;
  // The stop is remembered: the poll and the feed go on answering 0, so the engine gets the same
  // answer wherever it asks next.
  EXPECT_EQ(tirmex::PollRunDisplay(), 0);
  EXPECT_EQ(Feed(1e-3, 0.5, 1), 0);
  // The hold answers 1 even after a stop. Its 0 has another meaning, a sweep step still to run.
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 0), 1);
}

TEST_F(RunWindows, AbortAsksFirstUndoGoesOnConfirmEnds) {
  const int abort = tirmex::GetAbortButton();
  // The answer is still 1: the press merely raises the question, and the engine keeps computing
  // until Confirm is pressed.
  EXPECT_EQ(ClickAndPoll(abort), 1);
  EXPECT_EQ(RealTimeDisplay().abortPending, 1);
  const Window pane = RealTimeDisplay().confirmPane;
  EXPECT_TRUE(Shown(pane));
  EXPECT_FALSE(BarSensitive());
  EXPECT_EQ(tirmex::GetButtonState(abort), 1);
  // The pane lies over the Abort button's column, along the bottom.
  int px = 0, py = 0, pw = 0, ph = 0, ax = 0, ay = 0, aw = 0, ah = 0;
  PlaceIn(pane, px, py, pw, ph);
  tirmex::GetButtonGeometry(abort, &ax, &ay, &aw, &ah);
  // With a font height of 13, b is 19, the pane is 2 * 19 + 5 = 43 high and its top is at 600 - 43
  // - 19 - 10 = 528. It ends at 571, one pixel above the bar's top at 600 - 13 - 15 = 572.
  const int b = FontHeight(font) + 6;
  EXPECT_EQ(px, ax + 1);
  EXPECT_EQ(pw, aw + 8);
  EXPECT_EQ(ph, 2 * b + 5);
  EXPECT_EQ(py, 600 - ph - b - 10);
  EXPECT_EQ(ButtonText(tirmex::GetConfirmButton()), "Confirm");
  EXPECT_EQ(ButtonText(tirmex::GetUndoButton()), "Undo");

  EXPECT_EQ(ClickAndPoll(tirmex::GetUndoButton()), 1);
  EXPECT_FALSE(Shown(pane));
  EXPECT_TRUE(BarSensitive());
  EXPECT_EQ(tirmex::GetButtonState(abort), 0);
  EXPECT_EQ(RealTimeDisplay().abortPending, 0);

  // Asking again after Undo shows that the first question left nothing behind that would block or
  // skip the second.
  EXPECT_EQ(ClickAndPoll(abort), 1);
  EXPECT_EQ(ClickAndPoll(tirmex::GetConfirmButton()), -1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 1);
  EXPECT_FALSE(Shown(main));
  // Like a stop, the abort is remembered, with -1 as the lasting answer.
  EXPECT_EQ(tirmex::PollRunDisplay(), -1);
}

TEST_F(RunWindows, TheCloseBoxIsAbortWithItsConfirmation) {
  ASSERT_TRUE(host->CloseBox(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  // The request takes the same path as the Abort button: the run goes on and the window stays up
  // while the question is open.
  EXPECT_EQ(tirmex::PollRunDisplay(), 1);
  EXPECT_TRUE(Shown(main));
  EXPECT_EQ(RealTimeDisplay().abortPending, 1);
  EXPECT_TRUE(Shown(RealTimeDisplay().confirmPane));
  // A second close request while the question waits asks nothing more.
  ASSERT_TRUE(host->CloseBox(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  EXPECT_EQ(tirmex::PollRunDisplay(), 1);
  EXPECT_EQ(ClickAndPoll(tirmex::GetConfirmButton()), -1);
}

TEST_F(RunWindows, AnIconifiedWindowIsMappedAgainByItsCloseRequest) {
  ASSERT_TRUE(host->Minimise(host->NowMilliseconds() + 10, Handle(main)));
  host->Sleep(50);
  Drain();
  // Either sign of the iconified state will do, the display's own flag or the window no longer
  // being visible.
  ASSERT_TRUE(tirmex::GetIconified() != 0 || !Shown(main));
  // The Confirm/Undo question is shown on the main window, so the window has to be mapped again
  // for the user to answer it.
  tirmex::MainWindowCloseRequest();
  host->Sleep(50);
  Drain();
  EXPECT_TRUE(Shown(main));
  EXPECT_EQ(RealTimeDisplay().abortPending, 1);
}

TEST_F(RunWindows, BetweenPartsStopReadsContinueAndGoesOn) {
  const int stop = tirmex::GetStopButton();
  int label = -1, waits = 0;
  OnIdle([&] {
    // Acts at the first wait alone. By a later wait the button may read Stop again, and a second
    // click there would end the run instead of continuing it.
    if (waits++ != 0) return;
    label = ButtonText(stop) == "Continue" ? 1 : 0;
    const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(stop), 5, 5);
    host->Click(host->NowMilliseconds() + 10, p.x, p.y);
  });
  HoldDisplay(1);  // no countdown: the hold waits for the user
  int due = -1;
  // The second argument 1 marks a hold between parts. The call returns once the scripted click on
  // Continue has been handled inside its wait.
  EXPECT_EQ(tirmex::PauseRunDisplay(due, 1), 1);
  EXPECT_EQ(label, 1);
  EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
  EXPECT_EQ(RealTimeDisplay().RunStatus, 1);
  // The label goes back with the end of the hold, so the next press in the following part is a
  // stop again.
  EXPECT_EQ(ButtonText(stop), "Stop");
  EXPECT_TRUE(Shown(main));
}

TEST_F(RunWindows, TablesOpensItsPaneAndEachButtonClosesIt) {
  const int tables = tirmex::GetTablesButton();
  EXPECT_EQ(ClickAndPoll(tables), 1);
  EXPECT_TRUE(Shown(RealTimeDisplay().tablesPane));
  EXPECT_FALSE(BarSensitive());
  const char* labels[6] = {"Help", "Cancel", "NonlinSolv", "EventDetInfo", "NumIntegr", "Values"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ButtonText(tirmex::GetTablePaneButton(i)), labels[i]);
  // No table of a part is open yet: only Help, Cancel and Values act.
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetTablePaneButton(i)), 0) << i;
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetTablePaneButton(tirmex::kTablePaneValues)), 1);

  // Choosing a table does three things at once: it closes the pane, releases the Tables button
  // together with the bar, and shows the table.
  EXPECT_EQ(ClickAndPoll(tirmex::GetTablePaneButton(tirmex::kTablePaneValues)), 1);
  EXPECT_FALSE(Shown(RealTimeDisplay().tablesPane));
  EXPECT_TRUE(BarSensitive());
  EXPECT_EQ(tirmex::GetButtonState(tables), 0);
  EXPECT_EQ(tirmex::TableKindOf(tirmex::kValuesTable).shown, 1);

  EXPECT_EQ(ClickAndPoll(tables), 1);
  EXPECT_EQ(ClickAndPoll(tirmex::GetTablePaneButton(tirmex::kTablePaneCancel)), 1);
  EXPECT_FALSE(Shown(RealTimeDisplay().tablesPane));
  EXPECT_TRUE(BarSensitive());

  EXPECT_EQ(ClickAndPoll(tables), 1);
  EXPECT_EQ(ClickAndPoll(tirmex::GetTablePaneButton(tirmex::kTablePaneHelp)), 1);
  EXPECT_EQ(tirmex::IsHelpShown(), 1);
  // The help window does not hold the bar: its buttons accept clicks while the help is still up.
  EXPECT_TRUE(BarSensitive());
}

TEST_F(RunWindows, ATableOpenedInAPartMakesItsButtonSensitiveUntilTheHold) {
  // The pane's buttons exist before the pane is ever opened, so their sensitivity can be followed
  // while it is hidden.
  const int eventButton = tirmex::GetTablePaneButton(tirmex::kTablePaneEventDet);
  tirmex::AppendTableLine(tirmex::kEventTable, "EVENT AT TIME: 1.0E-03");
  EXPECT_EQ(tirmex::IsButtonSensitive(eventButton), 1);
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetTablePaneButton(tirmex::kTablePaneNumIntegr)), 0);
  // The hold between parts; the part after it starts with the table buttons disabled, Values
  // stays usable.
  HoldDisplay(1);
  OnIdle([] { RealTimeDisplay().leave = 1; });
  int due = -1;
  tirmex::PauseRunDisplay(due, 1);
  EXPECT_EQ(tirmex::IsButtonSensitive(eventButton), 1);
  // The hook set leave to end the first hold. Clearing it makes the next call a hold of its own,
  // which the same hook, still installed, ends again.
  RealTimeDisplay().leave = 0;
  tirmex::PauseRunDisplay(due, 0);
  EXPECT_EQ(tirmex::IsButtonSensitive(eventButton), 0);
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetTablePaneButton(tirmex::kTablePaneValues)), 1);
}

TEST_F(RunWindows, TheStepTableShowsTheLogRows) {
  const std::int32_t step = 3, u = 4, f = 2;
  const std::uint8_t m = 0, k = 1;
  const double t = 2e-3, h = 1e-4, e = 3e-7;
  ASSERT_EQ(tirmex::AppendStepLog(step, u, f, m, k, t, h, e), 1);
  const int window = tirmex::TableKindOf(tirmex::kIntegrationTable).window;
  // Zero is a valid window number here; a negative one means that the table has no text window.
  ASSERT_GE(window, 0);
  EXPECT_EQ(tirmex::TableKindOf(tirmex::kIntegrationTable).row(0, 80), std::string(tirmex::StepLogRowText(0)));
  // A width of 80 gives 79 characters, which leaves one place for the terminator, and the log row
  // fills it exactly.
  EXPECT_EQ(std::strlen(tirmex::TableKindOf(tirmex::kIntegrationTable).row(0, 80)), 79u);
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetTablePaneButton(tirmex::kTablePaneNumIntegr)), 1);
}

TEST_F(RunWindows, HelpShowsTheDisplayPageAndReleasesItself) {
  const int help = tirmex::GetHelpButton();
  EXPECT_EQ(ClickAndPoll(help), 1);
  EXPECT_EQ(tirmex::IsHelpShown(), 1);
  EXPECT_EQ(tirmex::GetButtonState(help), 0);
  // The same button works as a switch: the second press hides the page that the first one showed.
  EXPECT_EQ(ClickAndPoll(help), 1);
  EXPECT_EQ(tirmex::IsHelpShown(), 0);
}

TEST_F(RunWindows, TheColoursButtonHoldsTheBarUntilItsDialogCloses) {
  const int b = tirmex::GetColoursButton();
  // The dialog pauses the display: the poll waits until its Cancel.
  OnIdle([b] {
    EXPECT_EQ(tirmex::GetButtonState(b), 1);
    EXPECT_FALSE(BarSensitive());
    // Cancel is called directly from the hook while the poll below is still waiting. Without it
    // the display would stay paused and the poll would not return.
    tirmex::ColorDialogCancel(tirmex::ColorDialog().buttons[tirmex::kColourCancel]);
  });
  EXPECT_EQ(ClickAndPoll(b), 1);
  EXPECT_EQ(tirmex::GetButtonState(b), 0);
  EXPECT_TRUE(BarSensitive());
  EXPECT_EQ(RealTimeDisplay().paused, 0);
}

// The button of a dialog by its label.
int Labelled(Window dialog, const std::string& label) {
  // Several dialogs have a Cancel of their own, so the label alone is not enough: the button's
  // window must also be a direct child of the dialog. The lowest matching number wins, and -1
  // means there is none.
  for (int b = 0; b < tirmex::ButtonCount(); ++b) {
    const Window w = tirmex::GetButtonWindow(b);
    // Window 0 is skipped before the number is used as an index into the window table.
    if (w == 0 || tirmex::xl::Table().windows[static_cast<std::size_t>(w)].parent != dialog) continue;
    if (ButtonText(b) == label) return b;
  }
  return -1;
}

// The dialog and its up flag are given as functions because the table is built before any test
// creates the windows; each call reads the current value.
struct DialogButtonCase {
  const char* name;
  int bar;  // place in the bar: Scales 4, IndepVar 5, XYGraph 6
  Window (*dialog)();
  int (*up)();
  // True when the dialog keeps the poll waiting until it closes, false when the poll returns with
  // the dialog still open. The test takes a different path for each.
  bool pauses;
};

const DialogButtonCase kDialogButtons[] = {
    {"Scales", 4, [] { return tirmex::ScalesDialog().dialog; }, [] { return RealTimeDisplay().scalesDialogUp; }, true},
    {"IndepVar", 5, [] { return RealTimeDisplay().indepVarDialog; },
     [] { return RealTimeDisplay().indepVarDialogUp; }, false},
    {"XYGraph", 6, [] { return RealTimeDisplay().xyFormatDialog; },
     [] { return RealTimeDisplay().xyFormatDialogUp; }, false},
};

TEST_F(RunWindows, EachDialogButtonOpensItsDialogAndCancelGivesTheBarBack) {
  for (const DialogButtonCase& c : kDialogButtons) {
    SCOPED_TRACE(c.name);
    const int button = tirmex::GetHelpButton() + c.bar;
    const Window dialog = c.dialog();
    ASSERT_NE(dialog, 0u);
    EXPECT_FALSE(Shown(dialog));
    const int cancel = Labelled(dialog, "Cancel");
    ASSERT_GE(cancel, 0);
    // The Scales dialog numbers its buttons from its Help button, with Cancel directly after it.
    if (c.bar == 4) EXPECT_EQ(cancel, tirmex::GetScalesDialogFirstButton() + 1);
    bool seen = false;
    // What the user sees while the dialog is up; then Cancel.
    auto whileUp = [&] {
      // Set before anything else, so that a further wait before the click has been handled does
      // not script a second click.
      seen = true;
      EXPECT_TRUE(Shown(dialog));
      EXPECT_EQ(c.up(), 1);
      EXPECT_EQ(tirmex::GetButtonState(button), 1) << "the opener stays pressed";
      EXPECT_FALSE(BarSensitive());
      EXPECT_EQ(RealTimeDisplay().paused, c.pauses ? 1 : 0);
      const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(cancel), 5, 5);
      EXPECT_TRUE(host->Click(host->NowMilliseconds() + 10, p.x, p.y)) << host->Refusal();
    };
    // A pausing dialog holds the poll until it closes: the user acts while the display waits.
    OnIdle([&] {
      if (!seen) whileUp();
    });
    EXPECT_EQ(ClickAndPoll(button), 1);
    // Tells which path was taken: a pausing dialog ran whileUp from the hook inside the poll, the
    // others have not run it yet.
    EXPECT_EQ(seen, c.pauses);
    // For a dialog that does not pause, the user's part runs here: the click lands 10 ms later,
    // the sleep passes it and a second poll handles the Cancel.
    if (!seen) {
      whileUp();
      host->Sleep(100);
      EXPECT_EQ(tirmex::PollRunDisplay(), 1);
    }
    // The hook refers to this pass's seen and whileUp, so it must be gone before the next case
    // begins.
    host->SetIdleHook(nullptr);
    EXPECT_FALSE(Shown(dialog));
    EXPECT_EQ(c.up(), 0);
    EXPECT_EQ(tirmex::GetButtonState(button), 0);
    EXPECT_EQ(tirmex::GetButtonState(cancel), 0);
    EXPECT_TRUE(BarSensitive());
    EXPECT_EQ(RealTimeDisplay().paused, 0) << "the close resumes the display";
  }
}

TEST_F(RunWindows, TheScalesDialogsCloseBoxIsCancelAndTheHelpCloseBoxReleasesItsHelpButton) {
  const int scales = tirmex::GetScalesButton();
  const Window dialog = tirmex::ScalesDialog().dialog;
  const int help = tirmex::GetScalesDialogFirstButton();
  ASSERT_GE(help, 0);
  tirmex::RealTimeDisplayState& d = RealTimeDisplay();
  d.helpWindow = tirmex::CreateHelpWindow(display, kRootWindow, main, font, 40, 30, BlackPixel(display, 0),
                                          WhitePixel(display, 0), BlackPixel(display, 0), ExposureMask);
  ASSERT_NE(d.helpWindow, 0u);
  // The help window needs the close protocol as well, since its close box is used below.
  XSetWMProtocols(display, d.helpWindow, &d.deleteWindowAtom, 1);
  // Each step waits for the previous one to be handled: a scripted input lands a little later.
  int step = 0, idles = 0;
  // Three inputs in a chain, all inside the one poll that opens the dialog: press the dialog's
  // Help, close the help window, close the dialog. The step number advances as soon as an input is
  // scripted, so no input is sent twice while it is still on its way.
  OnIdle([&] {
    if (++idles > 200) RealTimeDisplay().leave = 1;  // never reached when the close boxes work
    if (step == 0) {
      const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(help), 5, 5);
      EXPECT_TRUE(host->Click(host->NowMilliseconds() + 10, p.x, p.y)) << host->Refusal();
      step = 1;
    } else if (step == 1 && tirmex::IsHelpShown() != 0) {
      // The help remembers which button opened it; that is the button its close box has to
      // release.
      EXPECT_EQ(tirmex::GetHelpOwnerShown(), help);
      EXPECT_TRUE(host->CloseBox(host->NowMilliseconds() + 10, Handle(d.helpWindow)));
      step = 2;
    } else if (step == 2 && tirmex::IsHelpShown() == 0) {
      EXPECT_EQ(tirmex::GetButtonState(help), 0);
      EXPECT_TRUE(Shown(dialog)) << "the help's close leaves the dialog up";
      EXPECT_EQ(RealTimeDisplay().scalesDialogUp, 1);
      EXPECT_TRUE(host->CloseBox(host->NowMilliseconds() + 10, Handle(dialog)));
      step = 3;
    }
  });
  // A pause the user asked before the opening is lifted at the close too.
  RealTimeDisplay().paused = 1;
  EXPECT_EQ(ClickAndPoll(scales), 1);
  host->SetIdleHook(nullptr);
  // Step 3 shows that the whole chain ran. If the guard on the number of waits had ended the poll,
  // the step would be lower.
  EXPECT_EQ(step, 3);
  EXPECT_FALSE(Shown(dialog));
  EXPECT_EQ(RealTimeDisplay().scalesDialogUp, 0);
  EXPECT_EQ(tirmex::GetButtonState(scales), 0);
  EXPECT_TRUE(BarSensitive());
  EXPECT_EQ(RealTimeDisplay().paused, 0);
}

TEST_F(RunWindows, ALaterRunKeepsTheDialogsAndResetsTheScalesRows) {
  const Window dialog = tirmex::ScalesDialog().dialog;
  const int rows = tirmex::ScalesDialog().rowCount;
  ASSERT_GE(rows, 1);
  // Puts the first row in a state other than the initial one, so that the reset by the second
  // CreateRunWindows can be seen.
  tirmex::SetScaleRowState(tirmex::kScaleAutomatic, "auto", 0);
  ASSERT_EQ(tirmex::ScalesDialog().rows[0].state, tirmex::kScaleAutomatic);
  // A second call, as a later run makes it: the dialog's window and its row count must stay the
  // same, while the state of the row goes back to unchanged.
  tirmex::CreateRunWindows();
  Drain();
  EXPECT_EQ(tirmex::ScalesDialog().dialog, dialog);
  EXPECT_EQ(tirmex::ScalesDialog().rowCount, rows);
  EXPECT_EQ(tirmex::ScalesDialog().rows[0].state, tirmex::kScaleUnchanged);
}

// The run windows in the program's own font on the main window of an 800 x 600 screen (660 x 480).
class RunWindowsInProgramFont : public RunWindows {
 protected:
  void BeforeRunWindows() override {
    program_ = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
    tirmex::RealTimeDisplayState& d = RealTimeDisplay();
    // One font serves all three roles, so every measure in the layout comes from it.
    d.mainFont = d.headingFont = d.smallFont = program_;
    // The window and the display's own record of its size are changed together, because the layout
    // that follows must agree with the real window.
    XResizeWindow(display, main, 660, 480);
    d.mainWidth = 660;
    d.mainHeight = 480;
  }
  void TearDown() override {
    // The base teardown comes first, as the tables and windows may use the font until they are
    // closed; only then is it freed.
    RunWindows::TearDown();
    XFreeFont(display, program_);
  }
  XFontStruct* program_ = nullptr;
};

// Every label of the tables pane and of the XY-format dialog fits inside its button's bevels, the
// panes growing past the bar's button where a label needs it and staying inside the main window.
TEST_F(RunWindowsInProgramFont, SnapshotOfThePanesWhereTheLabelsFit) {
  FeedStep(50);
  tirmex::FinishPartRescale();
  tirmex::RedrawMainWindow();
  // A first line in the event table makes its button in the pane sensitive, so the picture shows
  // enabled and disabled buttons side by side.
  tirmex::AppendTableLine(tirmex::kEventTable, "event line");
  EXPECT_EQ(ClickAndPoll(tirmex::GetTablesButton()), 1);
  // The exposures from opening the pane are handled here, so the picture is taken after everything
  // has been painted.
  Drain();
  for (int i = 0; i < tirmex::kTablePaneButtons; ++i) {
    const int b = tirmex::GetTablePaneButton(i);
    int x = 0, y = 0, w = 0, h = 0;
    tirmex::GetButtonGeometry(b, &x, &y, &w, &h);
    // Two pixels of bevel on each side are kept free: a label 70 pixels wide needs a button of at
    // least 74.
    EXPECT_LE(XTextWidth(program_, ButtonText(b).c_str(), static_cast<int>(ButtonText(b).size())), w - 4)
        << ButtonText(b);
  }
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_windows_tables_program_font"));
}

// The Confirm/Undo pane over Abort and the tables pane over Tables, as the user sees them.
TEST_F(RunWindows, SnapshotsOfThePanes) {
  FeedStep(50);
  tirmex::FinishPartRescale();
  tirmex::RedrawMainWindow();
  EXPECT_EQ(ClickAndPoll(tirmex::GetAbortButton()), 1);
  Drain();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_windows_confirm"));
  // The open question disables the bar, so Undo has to come before the click on Tables can work.
  EXPECT_EQ(ClickAndPoll(tirmex::GetUndoButton()), 1);
  tirmex::AppendTableLine(tirmex::kSolverTable, "solver line");
  EXPECT_EQ(ClickAndPoll(tirmex::GetTablesButton()), 1);
  Drain();
  EXPECT_TRUE(MatchesSnapshot(PictureOf(main).pixels, "run_windows_tables"));
}

}  // namespace
}  // namespace tirmex_test
