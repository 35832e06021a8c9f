// Every way an interactive session closes its windows, by the state the editor is in: closed, open
// with its text saved, or holding changes never saved that the user keeps (Yes), drops (No) or, by
// Cancel, keeps the session for (then the same way out again, answered No). On the headless host with
// the real engine: the file on disk, the windows closed and none left, nothing reported by the window
// layer, the session's exit status.
#include <string>

#include "engine/driver/main_routine.hpp"
#include "platform/win32/window_manager.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kGood = "$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n";
constexpr const char* kErrorOnLine3 = "$$DES\n$NET:\nR1(A,0)=QQ;\nEND;\n$$STOP\n";

enum class Way {
  kHelloExit,        // Exit in the hello pane
  kEmptyReturn,      // Return on a cleared input line
  kHelloCloseBox,    // the main window's close box before any run
  kEchoAbort,        // Abort while the echo pane waits on an error
  kCloseDuringRun,   // the main window's close box while the run waits on its error
  kCountdownClose,   // the main window's close box during the end-of-session countdown
  kCountdownExpiry,  // the countdown runs out
};
enum class Editor { kClosed, kSaved, kYes, kNo, kCancelThenNo };

const char* Name(Way w) {
  switch (w) {
    case Way::kHelloExit: return "hello Exit";
    case Way::kEmptyReturn: return "empty Return";
    case Way::kHelloCloseBox: return "hello close box";
    case Way::kEchoAbort: return "echo Abort";
    case Way::kCloseDuringRun: return "close box during the run";
    case Way::kCountdownClose: return "countdown close box";
    case Way::kCountdownExpiry: return "countdown expiry";
  }
  return "";
}
const char* Name(Editor e) {
  switch (e) {
    case Editor::kClosed: return "editor closed";
    case Editor::kSaved: return "editor saved";
    case Editor::kYes: return "unsaved, Yes";
    case Editor::kNo: return "unsaved, No";
    case Editor::kCancelThenNo: return "unsaved, Cancel then No";
  }
  return "";
}

bool DuringRun(Way w) { return w == Way::kEchoAbort || w == Way::kCloseDuringRun; }
bool AtCountdown(Way w) { return w == Way::kCountdownClose || w == Way::kCountdownExpiry; }

class SessionClose : public InteractiveSession {
 protected:
  w32::HWND MainHandle() const {
    return tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())];
  }

  // The change: a character typed where the editor's cursor stands; "saved" also saves it (File, Save).
  void ChangeInEditor(Editor e) {
    Type("X");
    if (e == Editor::kSaved) Key('F', w32::kAltKey), Key('S');
  }

  // The way out, as the user takes it when the session next waits.
  void Leave(Way w) {
    switch (w) {
      case Way::kHelloExit: Click([] { return Pane().helloRow[0]; }); break;
      case Way::kEmptyReturn:
        Click([] { return Pane().helloRow[1]; });  // Clear Entry
        Key(w32::VK_RETURN);
        break;
      case Way::kHelloCloseBox:
      case Way::kCloseDuringRun:
      case Way::kCountdownClose: CloseMain(); break;
      case Way::kEchoAbort: Click([] { return Pane().echoRow[0]; }); break;
      case Way::kCountdownExpiry: break;
    }
  }

  void RunCase(Way w, Editor e) {
    const bool unsaved = e == Editor::kYes || e == Editor::kNo || e == Editor::kCancelThenNo;
    const std::string original = DuringRun(w) ? kErrorOnLine3 : kGood;
    Write("rc.trx", original);
    if (DuringRun(w)) {
      if (e != Editor::kClosed) {
        Click([] { return Pane().echoRow[2]; });  // Edit at the error
        ChangeInEditor(e);
      }
    } else {
      Type("rc.trx");
      if (e != Editor::kClosed) {
        Click([] { return Pane().helloRow[2]; });  // Edit
        ChangeInEditor(e);
      }
      if (AtCountdown(w)) {
        if (e == Editor::kClosed)
          Key(w32::VK_RETURN);
        else
          Go();
        // The close box a few seconds into the countdown, given now: the countdown's waits have a
        // timer, so the session never waits idle before it.
        if (w == Way::kCountdownClose)
          Then([this] { EXPECT_TRUE(host_->CloseBox(At() + 2500, MainHandle())) << host_->Refusal(); });
      }
    }
    if (!AtCountdown(w)) Leave(w);
    if (unsaved) {
      if (e == Editor::kCancelThenNo) {
        Answer(tirmex::kDialogCancel);
        Check([] { EXPECT_EQ(tirmex::IsGuiOpen(), 1); });
        // Again: the expired countdown holds, and its close box is the next way out.
        Leave(w == Way::kCountdownExpiry ? Way::kCountdownClose : w);
      }
      Answer(e == Editor::kYes ? tirmex::kDialogYes : tirmex::kDialogNo);
    }
    if (DuringRun(w))
      Run({"-echo", (dir_ / "rc.trx").string()});
    else
      Run({});

    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    // No window left on the screen.
    for (w32::HWND h : w32::ShownTopLevelsBottomUp()) {
      char title[128] = {};
      w32::GetWindowTextA(h, title, sizeof title);
      ADD_FAILURE() << "window left: " << title;
    }
    const std::string file = Read("rc.trx");
    if (e == Editor::kSaved || e == Editor::kYes) {
      EXPECT_NE(file, original);
    } else {
      EXPECT_EQ(file, original);
    }
    EXPECT_NE(Read("tirmex.ini").find("language="), std::string::npos);
    // The window layer reported nothing: no request reached a window that was gone.
    EXPECT_FALSE(fs::exists("tirmex.log")) << Read("tirmex.log");
    if (DuringRun(w)) {
      EXPECT_EQ(Pane().abort, 1);
      EXPECT_EQ(tirmex::SessionExitStatus(), 1);
    } else if (AtCountdown(w)) {
      EXPECT_EQ(Pane().countdownMode, 1);
      EXPECT_NE(Read("tirmex.out").find("EXECUTION OF TIRMEX TERMINATED"), std::string::npos);
      EXPECT_EQ(tirmex::SessionExitStatus(), 0);
    } else {
      EXPECT_EQ(Pane().runStarted, 0);
    }
  }
};

TEST_F(SessionClose, EveryWayOutByTheEditorsState) {
  const Way ways[] = {Way::kHelloExit,      Way::kEmptyReturn,     Way::kHelloCloseBox,  Way::kEchoAbort,
                      Way::kCloseDuringRun, Way::kCountdownClose, Way::kCountdownExpiry};
  const Editor editors[] = {Editor::kClosed, Editor::kSaved, Editor::kYes, Editor::kNo, Editor::kCancelThenNo};
  for (const Way w : ways) {
    for (const Editor e : editors) {
      SCOPED_TRACE(std::string(Name(w)) + ", " + Name(e));
      // A session of its own, as in a fresh program.
      tirmex::ResetOptionFlags();
      tirmex::ResetSettingsState();
      FreshHost();
      fs::remove("tirmex.out");
      fs::remove("tirmex.ini");
      fs::remove("tirmex.log");
      UseTallScreen();
      RunCase(w, e);
    }
  }
}

}  // namespace
}  // namespace tirmex_test
