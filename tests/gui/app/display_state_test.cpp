// The real-time display's state record and its accessors, before any display window exists and as
// the display's start-up and pump will set its fields.
#include "gui/app/display_state.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/frame/window_port.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/app/status_window.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/layer_fixture.hpp"
#include "support/scripted_windows.hpp"

namespace {

using namespace tirmex;
using namespace tirmex::xl;
namespace fs = std::filesystem;

// The tests set fields of the shared records behind RealTimeDisplay(), Connection() and
// StatusState() directly, then ask the free functions what they answer. Because those records
// outlive a single test, the fixture resets the display and status records both before and after
// each one. Tests that need windows, fonts or colours make them on the display that LayerTest
// provides.
class RunDisplayState : public tirmex_test::LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ResetRealTimeDisplayState();
    ResetStatusRecord();
  }
  void TearDown() override {
    ResetRealTimeDisplayState();
    ResetStatusRecord();
    ResetColourBase();
    LayerTest::TearDown();
  }
};

TEST_F(RunDisplayState, BeforeAnyWindowNothingIsStartedAndTheRunGoesOn) {
  EXPECT_EQ(DisplayStarted(), 0);
  EXPECT_EQ(IsRunDisplayUp(), 0);
  EXPECT_EQ(GetRunStatus(), 1);
  EXPECT_EQ(WasStopPressed(), 0);
  EXPECT_EQ(IsDisplayPaused(), 0);
  EXPECT_EQ(IsDisplayHalted(), 0);
  // This accessor answers the inverse of the endOfPartHold flag, so a cleared flag reads as 1.
  EXPECT_EQ(NoEndOfPartHold(), 1);
  EXPECT_EQ(GetMainWindow(), 0);
  EXPECT_EQ(GetHelpWindow(), 0);
  EXPECT_EQ(GetControlPanelWindow(), 0);
  EXPECT_EQ(GetDisplayDepth(), 0);
  EXPECT_EQ(GetDisplayVisual(), nullptr);
  EXPECT_EQ(GetCurrentDisplay(), 0);
  // The engine's port asks the same record: the session windows' and the tests' alike.
  SessionWindows windows;
  EXPECT_EQ(windows.IsRunDisplayUp(), 0);
  EXPECT_EQ(windows.IsIconified(), 0);
  RealTimeDisplay().runWindowsExist = 1;
  EXPECT_EQ(windows.IsRunDisplayUp(), 1);
  EXPECT_EQ(TestWindows().IsRunDisplayUp(), 1);
  // Clearing the scripted windows' poll script also takes runWindowsExist back to 0, which the
  // next line relies on.
  ClearPollScript();
  EXPECT_EQ(IsRunDisplayUp(), 0);
  SetIconified(1);
  EXPECT_EQ(windows.IsIconified(), 1);
}

TEST_F(RunDisplayState, HaltsAndHoldsAsTheFlagsSay) {
  struct Case {
    int leave, endOfPartHold, paused;
    int halted;
  };
  // Each flag is set alone and then all together, so one flag is enough to halt. {0, 1, 0} gives
  // halted 1, NoEndOfPartHold 0 and paused 0. All three are written in each round, so nothing
  // carries over from the case before.
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 1}, Case{0, 1, 0, 1}, Case{0, 0, 1, 1}, Case{1, 1, 1, 1}}) {
    RealTimeDisplayState& d = RealTimeDisplay();
    d.leave = c.leave;
    d.endOfPartHold = c.endOfPartHold;
    d.paused = c.paused;
    EXPECT_EQ(IsDisplayHalted(), c.halted) << c.leave << c.endOfPartHold << c.paused;
    EXPECT_EQ(NoEndOfPartHold(), c.endOfPartHold == 0 ? 1 : 0);
    EXPECT_EQ(IsDisplayPaused(), c.paused);
  }
  HoldDisplay(1);
  EXPECT_EQ(DisplayHeld(), 1);
  HoldDisplay(0);
  EXPECT_EQ(DisplayHeld(), 0);
  SetDisplaySyncMode(1);
  EXPECT_EQ(RealTimeDisplay().syncMode, 1);
  SetHelpShown(1);
  EXPECT_EQ(RealTimeDisplay().helpShown, 1);
  // Set by hand because no error window exists here; ErrorWindowClosed has to clear it all the
  // same.
  RealTimeDisplay().errorWindowUp = 1;
  ErrorWindowClosed();
  EXPECT_EQ(RealTimeDisplay().errorWindowUp, 0);
  RealTimeDisplay().stopPressed = 1;
  RealTimeDisplay().RunStatus = 0;
  EXPECT_EQ(WasStopPressed(), 1);
  EXPECT_EQ(GetRunStatus(), 0);
}

TEST_F(RunDisplayState, TheMainWindowTakesTheFocusOnceTheRunWindowsExistUnlessIconified) {
  Window main = TopLevel(0, 0, 200, 100, KeyPressMask);
  // X refuses the focus to a window that is not viewable, so the window is mapped and its events
  // are run first.
  XMapWindow(display, main);
  RunScript();
  RealTimeDisplayState& d = RealTimeDisplay();
  DisplayConnection& c = Connection();
  c.display = display;
  d.mainWindow = main;
  // No window has the id -1, so finding it still there proves that no focus request was made.
  Pointer().focusWindow = -1;
  FocusMainWindow();  // no run windows yet: nothing
  EXPECT_EQ(Pointer().focusWindow, -1);
  EXPECT_EQ(d.focusPending, 0);
  d.runWindowsExist = 1;
  // While iconified the request is only noted in focusPending; the focus itself stays untouched.
  SetIconified(1);
  FocusMainWindow();
  EXPECT_EQ(Pointer().focusWindow, -1);
  EXPECT_EQ(d.focusPending, 1);
  SetIconified(0);
  FocusMainWindow();
  EXPECT_EQ(Pointer().focusWindow, main);
}

TEST_F(RunDisplayState, TheBatchStatusWindowAnswersForTheDisplayWhileItExists) {
  // Only the address matters: it differs from the default visual, as 9 and 5 serve as ids to tell
  // the status record from the connection.
  Visual statusVisual;
  Connection().visual = DefaultVisual(display, 0);
  Connection().display = display;
  Connection().root = kRootWindow;
  StatusWindowState& s = StatusState();
  s.visual = &statusVisual;
  s.display = 9;
  s.root = 5;
  // The status record is already filled, but batchWindowMode is still 0, so the connection's
  // values are the ones returned.
  EXPECT_EQ(GetDisplayVisual(), DefaultVisual(display, 0));
  EXPECT_EQ(GetCurrentDisplay(), display);
  // This flag alone switches the visual, the display and the root window over to the status
  // record.
  s.batchWindowMode = 1;
  EXPECT_EQ(IsStatusWindowMode(), 1);
  EXPECT_EQ(GetDisplayVisual(), &statusVisual);
  EXPECT_EQ(GetCurrentDisplay(), 9);
  EXPECT_EQ(GetCurrentRootWindow(), 5);
}

TEST_F(RunDisplayState, CloseRequestsAreTheMainWindowsAtomForTheWindowAsked) {
  RealTimeDisplay().deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = 3;
  close.xclient.message = kDeleteWindowAtom;
  // Each refused event differs from the accepted one in a single respect: the window asked for,
  // the message atom or the event type. The key event keeps the same window and atom, so only its
  // type can rule it out.
  XEvent other = close;
  other.xclient.message = 17;
  XEvent key = close;
  key.type = KeyPress;
  EXPECT_EQ(IsDeleteWindowEvent(close, 3), 1);
  EXPECT_EQ(IsDeleteWindowEvent(close, 4), 0);
  EXPECT_EQ(IsDeleteWindowEvent(other, 3), 0);
  EXPECT_EQ(IsDeleteWindowEvent(key, 3), 0);
}

TEST_F(RunDisplayState, TheMainWindowsGeometryIsRecordedAndSavedUnderWindowZero) {
  fs::path old = fs::current_path();
  fs::path dir = fs::temp_directory_path() / ("tirmex_display_state_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The settings file is opened as tirmex.ini in the current directory, so the move has to come
  // before anything is saved.
  fs::current_path(dir);
  ResetSettingsState();
  SetScreenSize(1024, 768, 0);
  XEvent configure{};
  configure.xconfigure.type = ConfigureNotify;
  configure.xconfigure.x = 10;
  configure.xconfigure.y = 20;
  configure.xconfigure.width = 640;
  configure.xconfigure.height = 480;
  RecordMainWindowGeometry(configure);
  XEvent expose{};
  expose.type = Expose;
  // The expose event must not overwrite the record: 10, 20, 640, 480 are still expected below.
  RecordMainWindowGeometry(expose);  // no configure: nothing
  int x = 0, y = 0, width = 0, height = 0;
  GetMainWindowGeometry(x, y, width, height);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  SaveMainWindowGeometry();
  std::stringstream text;
  text << std::ifstream("tirmex.ini").rdbuf();
  // After the equals sign come x, y, width and height. The newlines on both sides keep the search
  // from matching part of a longer line.
  EXPECT_NE(text.str().find("\n0,2,0=10,20,640,480\n"), std::string::npos) << text.str();
  ResetSettingsState();
  // The old directory is restored before the temporary one is removed, so the process is not left
  // in a deleted directory.
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST_F(RunDisplayState, TheFontsAreFreedOnceEach) {
  RealTimeDisplayState& d = RealTimeDisplay();
  d.mainFont = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
  // Both fields hold one pointer, so freeing field by field would free that font twice.
  d.headingFont = d.mainFont;  // the same name is one font
  d.smallFont = XLoadQueryFont(display, "8x13");
  FreeDisplayFonts();
  EXPECT_EQ(d.mainFont, nullptr);
  EXPECT_EQ(d.headingFont, nullptr);
  EXPECT_EQ(d.smallFont, nullptr);
  FreeDisplayFonts();  // nothing left
  d.mainFont = XLoadQueryFont(display, "8x13");
  // Now the two fields hold different fonts, so the heading font has to be released on its own
  // account.
  d.headingFont = XLoadQueryFont(display, "fixed");
  FreeDisplayFonts();
  EXPECT_EQ(d.headingFont, nullptr);
}

TEST_F(RunDisplayState, TheFixedColoursComeWithTheDefaultColours) {
  // The colours are allocated in this colormap, so it has to exist before the defaults are set.
  CreatePrivateColormap(display, 0, 0, DefaultVisual(display, 0));
  Connection().whitePixel = WhitePixel(display, 0);
  SetDefaultDisplayColours();
  // None of the expected pixels is 1, so a value left unset would show up.
  Pixel black = 1, white = 1, red = 1, green = 1, blue = 1;
  GetDisplayColours(black, white, red, green, blue);
  EXPECT_EQ(black, 0x000000u);
  EXPECT_EQ(white, 0xFFFFFFu);
  // Red is the lowest byte of a pixel and blue the highest. The light blue 0xD8D8BF below is
  // therefore red 191, green 216 and blue 216.
  EXPECT_EQ(red, 0x0000FFu);
  EXPECT_EQ(green, 0x426F42u);  // medium sea green 66, 111, 66
  EXPECT_EQ(blue, 0xFF0000u);
  const RealTimeDisplayState& d = RealTimeDisplay();
  EXPECT_EQ(d.paleGreen, 0x8FBC8Fu);  // this screen has more than 20 colours
  EXPECT_EQ(d.grey80[0], 0xCDCDCDu);
  EXPECT_EQ(d.grey80[1], 0xCDCDCDu);
  EXPECT_EQ(d.lightBlue, 0xD8D8BFu);
}

TEST_F(RunDisplayState, OptionsForTheCommandLineOnlyAreRefusedOnceTheDisplayStarted) {
  std::string file, message;
  const char* words[] = {"tirmex", "-batch"};
  CheckCommandLine(2, words, file, message);
  EXPECT_EQ(message.find("for commandline invokation only"), std::string::npos) << message;
  // The same words are checked twice with only displayStarted changed. Clearing the flags in
  // between means that the final GetBatchOption reflects the refused call alone.
  ResetOptionFlags();
  RealTimeDisplay().displayStarted = 1;
  EXPECT_EQ(DisplayStarted(), 1);
  CheckCommandLine(2, words, file, message);
  EXPECT_NE(message.find("for commandline invokation only. Retype"), std::string::npos) << message;
  EXPECT_EQ(GetBatchOption(), 0);
  ResetOptionFlags();
}

}  // namespace
