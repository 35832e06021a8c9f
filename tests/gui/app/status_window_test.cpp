// The batch status window: its place and size, the user's clicks, close box and keys against its
// label and poll results in both languages, the progress texts it shows, the Console's click, the
// main window's icon and the close at the end of the session.
#include "gui/app/status_window.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/window_manager.hpp"
#include "small_windows_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

class StatusWindow : public SmallWindowsTest {
 protected:
  Window Status() const { return GetStatusWindow(); }
  // A script step at `ms` from now.
  std::int64_t At(int ms) const { return Now() + ms; }
  // The window manager's close request, as the close box gives it. (A scripted click on the headless
  // frame's box is tracked by the system until its release, which a poll that looks ahead in the
  // queue has already taken.)
  void RequestClose() { w32::SendMessageA(Handle(Status()), w32::WM_CLOSE, 0, 0); }
  void ClickAt(int ms, Window w) {
    const ScreenXY p = ScreenPoint(w, 30, 30);
    ASSERT_TRUE(host->Click(At(ms), p.x, p.y)) << host->Refusal();
  }
  void TypeAt(int ms, const char* text) { ASSERT_TRUE(host->Type(At(ms), text)) << host->Refusal(); }
  // The status window's label band: the pixels of the label's row of text.
  std::string Label() const {
    const StatusWindowState& s = StatusState();
    if (s.closing != 0) return "close";
    return s.paused != 0 ? "paused" : "status";
  }
  // The leftmost and rightmost white columns of a band of the window (-1 when it holds none).
  std::pair<int, int> WhiteSpan(int top, int bottom) const {
    Picture p = PictureOf(Status());
    int first = -1, last = -1;
    for (int x = 0; x < StatusState().width; ++x)
      for (int y = top; y < bottom; ++y)
        if (p.At(x, y) == 0xFFFFFF) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }
  int TextWidth(const char* text) const { return XTextWidth(StatusState().font, text, static_cast<int>(std::strlen(text))); }
};

TEST_F(StatusWindow, StandsAtTenTenWithItsFixedSizeAndTitle) {
  CreateStatusWindow();
  RunScript();
  ASSERT_NE(Status(), 0u);
  const Geometry g = GeometryOf(Status());
  EXPECT_EQ(g.width, kStatusWidth);
  EXPECT_EQ(g.height, kStatusHeight);
  EXPECT_EQ(TitleOf(Status()), "Tirmex");
  EXPECT_EQ(IsStatusWindowMode(), 1);
  const WindowRecord& r = Table().windows[Status()];
  EXPECT_EQ(r.minWidth, r.maxWidth);  // the size is fixed
  EXPECT_EQ(r.minHeight, r.maxHeight);
  EXPECT_EQ(GeometryOf(Status()).x, 10);
  EXPECT_EQ(GeometryOf(Status()).y, 10);
  EXPECT_TRUE(r.takesDeleteWindow);
  // The label is centred at the top: "  status:  " as image text, white box on the black window.
  RedrawStatus();
  const auto span = WhiteSpan(kStatusLabelBaseline - 10, kStatusLabelBaseline);
  const int w = TextWidth("  status:  ");
  EXPECT_EQ(span.first, (kStatusWidth - w) / 2);
  EXPECT_EQ(span.second, (kStatusWidth - w) / 2 + w - 1);
}

TEST_F(StatusWindow, ProgressTextsAreCentredCutAndRedrawnAfterABlank) {
  CreateStatusWindow();
  RunScript();
  SetStatusText("decoding");
  const int w = TextWidth("decoding");
  auto span = WhiteSpan(kStatusTextBaseline - 10, kStatusTextBaseline);
  EXPECT_EQ(span.first, (kStatusWidth - w) / 2);
  EXPECT_EQ(span.second, (kStatusWidth - w) / 2 + w - 1);
  // A text longer than its 15 characters is cut, never written past its store.
  SetStatusText("equation set-up of a long run");
  EXPECT_EQ(std::string(StatusState().text.data()), "equation set-up");
  // The blank clears the window: nothing of the longer text stays beside a shorter one.
  SetStatusText(" ");
  SetStatusText("50%");
  const int w50 = TextWidth("50%");
  span = WhiteSpan(kStatusTextBaseline - 10, kStatusTextBaseline);
  EXPECT_EQ(span.first, (kStatusWidth - w50) / 2);
  EXPECT_EQ(span.second, (kStatusWidth - w50) / 2 + w50 - 1);
}

// Each script of user actions against the label, the status text and the poll's answer; the
// confirming keys act only on an asked question.
TEST_F(StatusWindow, ScriptedActionsAgainstLabelsAndPollResults) {
  struct Case {
    const char* what;
    bool french;
    std::vector<std::string> steps;  // "close", "click", or keys to type
    int poll;
    const char* label;
    const char* text;
  } cases[] = {
      {"close box", false, {"close"}, 1, "close", "confirm: y/n"},
      {"close box, n", false, {"close", "n"}, 1, "status", " "},
      {"close box, N", false, {"close", "N"}, 1, "status", " "},
      {"close box, y", false, {"close", "y"}, 0, "close", "confirm: y/n"},
      {"close box, Y", false, {"close", "Y"}, 0, "close", "confirm: y/n"},
      {"y unasked", false, {"y"}, 1, "status", "decoding"},
      {"two clicks", false, {"click", "click"}, 1, "status", "decoding"},
      {"click, close box, y", false, {"click", "close", "y"}, 0, "close", "confirm: y/n"},
      {"close box (French)", true, {"close"}, 1, "close", "confirmer: o/n"},
      {"close box, y (French)", true, {"close", "y"}, 1, "close", "confirmer: o/n"},
      {"close box, o (French)", true, {"close", "o"}, 0, "close", "confirmer: o/n"},
      {"close box, O (French)", true, {"close", "O"}, 0, "close", "confirmer: o/n"},
      {"close box, n (French)", true, {"close", "n"}, 1, "status", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSmallWindows();
    std::filesystem::remove("tirmex.ini");
    if (c.french) French();
    CreateStatusWindow();
    RunScript();
    XSetInputFocus(display, Status(), 0, 0);
    SetStatusText("decoding");
    for (const std::string& step : c.steps) {
      if (step == "close")
        RequestClose();
      else if (step == "click")
        ClickAt(10, Status());
      else
        TypeAt(10, step.c_str());
      Deliver(20);
    }
    EXPECT_EQ(PollStatusEvents(), c.poll);
    EXPECT_EQ(Label(), c.label);
    EXPECT_EQ(std::string(StatusState().text.data()), c.text);
    EXPECT_EQ(StatusState().paused, 0);
    // A confirmed close stays confirmed for every later poll (a poll whose answer was not looked at
    // cannot lose it).
    EXPECT_EQ(PollStatusEvents(), c.poll);
  }
}

// The close box clicked as a user clicks it: the poll that looks ahead in the queue leaves the
// release to the frame's tracking, and the request arrives.
TEST_F(StatusWindow, AClickOnTheCloseBoxAsksTheQuestion) {
  CreateStatusWindow();
  RunScript();
  ASSERT_TRUE(host->CloseBox(At(10), Handle(Status()))) << host->Refusal();
  TypeAt(20, "y");
  Deliver(30);
  EXPECT_EQ(PollStatusEvents(), 0);
  EXPECT_EQ(StatusState().closing, 1);
  EXPECT_EQ(StatusState().confirmed, 1);
}

TEST_F(StatusWindow, ProgressTextsWaitWhileTheQuestionShows) {
  CreateStatusWindow();
  RunScript();
  SetStatusText("decoding");
  RequestClose();
  ASSERT_EQ(PollStatusEvents(), 1);
  const Picture asked = PictureOf(Status());
  SetStatusText(" ");
  SetStatusText("DC-solve");
  EXPECT_EQ(std::string(StatusState().text.data()), "confirm: y/n");
  EXPECT_TRUE(PictureOf(Status()) == asked);
  EXPECT_TRUE(MatchesSnapshot(PictureOf(Status()).pixels, "status_window_question"));
}

TEST_F(StatusWindow, APausedPollWaitsForTheNextClick) {
  CreateStatusWindow();
  RunScript();
  XSetInputFocus(display, Status(), 0, 0);
  // A click pauses: the poll returns only after the second click, ten seconds later.
  std::int64_t start = Now();
  ClickAt(10, Status());
  ClickAt(10000, Status());
  Deliver(20);
  EXPECT_EQ(PollStatusEvents(), 1);
  EXPECT_GE(Now(), start + 10000);
  EXPECT_EQ(StatusState().paused, 0);
  // Without a pause the poll does not wait for input still to come.
  start = Now();
  TypeAt(5000, "n");
  Deliver(10);
  EXPECT_EQ(PollStatusEvents(), 1);
  EXPECT_LT(Now(), start + 5000);
  Deliver(6000);
  EXPECT_EQ(PollStatusEvents(), 1);
}

TEST_F(StatusWindow, PausedLabelInBothLanguages) {
  for (bool french : {false, true}) {
    ResetSmallWindows();
    std::filesystem::remove("tirmex.ini");
    if (french) French();
    CreateStatusWindow();
    RunScript();
    ToggleStatusPause();
    DrawStatusLabel();
    SetStatusText("decode");
    EXPECT_TRUE(MatchesSnapshot(PictureOf(Status()).pixels, french ? "status_window_paused_fr" : "status_window_paused"));
  }
}

TEST_F(StatusWindow, AClickInTheConsolePausesTheRun) {
  CreateStatusWindow();
  RunScript();
  ShowConsoleAndWait("first console line");
  RunScript([](const XEvent& e) {
    XEvent copy = e;
    TableWindowEvent(&copy);
  });
  const int console = TableKindOf(kConsoleTable).window;
  ASSERT_GE(console, 0);
  const TextWindowRecord* r = FindTextWindowRecord(console);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mapped, 1);
  XSetInputFocus(display, Status(), 0, 0);
  const std::int64_t start = Now();
  const ScreenXY p = ScreenPoint(r->window, 40, 60);
  ASSERT_TRUE(host->Click(At(10), p.x, p.y));
  ASSERT_TRUE(host->Click(At(8000), p.x, p.y));
  Deliver(20);
  EXPECT_EQ(PollStatusEvents(), 1);
  EXPECT_GE(Now(), start + 8000);
  EXPECT_EQ(StatusState().paused, 0);
}

TEST_F(StatusWindow, CloseSessionClosesTheTablesAndTheWindowOnce) {
  CreateStatusWindow();
  RunScript();
  ShowConsoleAndWait("a line");
  AppendTableLine(kSolverTable, "an iteration");
  CloseSession(0);
  EXPECT_FALSE(Table().windows[Status()].mapped);
  EXPECT_EQ(TablesClosed(), 1);
  // The settings file keeps the opened tables' places under their kinds + 1: Console 5, solver 4.
  std::ifstream in("tirmex.ini");
  std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(settings.find("\n5,"), std::string::npos) << settings;
  EXPECT_NE(settings.find("\n4,"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("\n3,"), std::string::npos) << settings;
  // After the close nothing touches the closed display: entries return at once.
  SetStatusText("100%");
  ShowConsoleAndWait("late line");
  AppendTableLine(kEventTable, "late event");
  EXPECT_EQ(TableKindOf(kEventTable).window, -1);
  EXPECT_EQ(PollStatusEvents(), 1);
  CloseSession(0);
}

// A run's last Console lines come within the Console's pace of one another; the close draws the ones
// held back before the windows go, or the user last sees the run short of its end.
bool SamePixels(const w32::Surface& a, const w32::Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

TEST_F(StatusWindow, CloseSessionDrawsTheConsolesHeldLinesFirst) {
  CreateStatusWindow();
  RunScript();
  ShowConsoleAndWait("step 1000 of 2000");
  RunScript();
  const TextWindowRecord* console = FindTextWindowRecord(TableKindOf(kConsoleTable).window);
  ASSERT_NE(console, nullptr);
  ASSERT_EQ(console->mapped, 1);
  // The store the Console draws into, kept past the hide that drops the window's hold on it.
  const std::shared_ptr<w32::Surface> store = w32::TopLevelPixels(Handle(console->window));
  ASSERT_TRUE(store);
  const w32::Surface before = *store;
  ShowConsoleAndWait("step 2000 of 2000");
  ShowConsoleAndWait("OUTPUT: x.out");
  ASSERT_TRUE(SamePixels(*store, before)) << "the last lines were drawn at once: nothing is held to test";
  CloseSession(0);
  EXPECT_FALSE(SamePixels(*store, before));
  EXPECT_EQ(TablesClosed(), 1);
}

// The main window's icon shows the progress texts until "100%", which brings the bitmap back for good.
TEST_F(StatusWindow, TheIconShowsTextsUntilOneHundredPercent) {
  Window main = ShownTopLevel(200, 100);
  Window icon = CreateStatusIconWindow(display, font, main);
  XMapWindow(display, icon);
  RunScript();
  RedrawStatus();
  const Picture bitmap = PictureOf(icon);
  EXPECT_TRUE(MatchesSnapshot(bitmap.pixels, "status_icon_bitmap"));
  SetStatusText("decode");
  EXPECT_EQ(StatusState().textMode, 1);
  EXPECT_FALSE(PictureOf(icon) == bitmap);
  SetStatusText("100%");
  EXPECT_EQ(StatusState().textMode, 0);
  EXPECT_EQ(StatusState().completed, 1);
  EXPECT_TRUE(PictureOf(icon) == bitmap);
  SetStatusText("DC-solve");
  EXPECT_EQ(StatusState().textMode, 0);
  EXPECT_TRUE(PictureOf(icon) == bitmap);
  ResetStatusState();
  EXPECT_EQ(StatusState().textMode, 0);
}

}  // namespace
