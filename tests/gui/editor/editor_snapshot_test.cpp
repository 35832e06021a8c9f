// MorvEdit as the user sees it: the File pull-down, the save question, the Change dialog and a help
// page, against reference pictures. A dialog is pictured while it waits: a click on a window of
// the test's own reaches the application's filter, which takes the picture.
#include <optional>

#include "tests/gui/editor/editor_fixture.hpp"
#include "tests/support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

std::optional<w32::Surface>& Captured() {
  static std::optional<w32::Surface> picture;
  return picture;
}

class EditorSnapshotTest : public EditorTest {
 public:
  void SetUp() override {
    EditorTest::SetUp();
    Captured().reset();
  }
  void TearDown() override {
    tirmex::SetDialogApplicationFilter(nullptr);
    EditorTest::TearDown();
  }
  // A small window of the test's own, away from the editor and its dialogs.
  Window Trigger() {
    XSetWindowAttributes a;
    a.background_pixel = Grey("white");
    a.event_mask = ButtonPressMask;
    const Window w =
        XCreateWindow(display, kRootWindow, 900, 680, 60, 40, 0, 0, 0, nullptr, CWBackPixel | CWEventMask, &a);
    XMapWindow(display, w);
    return w;
  }
  // The dialog's picture once it is drawn and waits, then the keys that end it.
  void CaptureDialog(Window trigger) {
    gHost = host;
    tirmex::SetDialogApplicationFilter([](XEvent* e) {
      if (e->type != ButtonPress) return 0;
      Captured() = gHost->WindowPicture(LayerTest::Handle(tirmex::GetEditorDialogWindow()));
      return 1;
    });
    clock_ += 300;
    ClickIn(trigger, 10, 10);
  }
  static inline w32::HeadlessHost* gHost = nullptr;
};

TEST_F(EditorSnapshotTest, TheFilePullDown) {
  OpenEditor({"* a description", "R1 1 0 1K"});
  ClickTitle(1);
  Pump();
  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(Handle(top)), "editor_file_pulldown"));
}

TEST_F(EditorSnapshotTest, TheSaveQuestion) {
  Write(Path("run1.txt"), "text");
  OpenEditor({"text"}, "run1.txt");
  tirmex::SetMainEditboxFlag(1);
  const Window trigger = Trigger();
  Pump();
  CaptureDialog(trigger);
  Key(w32::VK_ESCAPE);
  EXPECT_EQ(tirmex::AskSaveChanges(), 0);
  ASSERT_TRUE(Captured().has_value());
  EXPECT_TRUE(MatchesSnapshot(*Captured(), "editor_save_question"));
}

TEST_F(EditorSnapshotTest, TheChangeDialog) {
  OpenEditor({"R1 1 0 1K"});
  const Window trigger = Trigger();
  Pump();
  Type("1K");
  Key(w32::VK_RETURN);
  Type("2K");
  CaptureDialog(trigger);
  Key(w32::VK_ESCAPE);
  tirmex::OptionsMenuCommand(tirmex::kCommandChange);
  ASSERT_TRUE(Captured().has_value());
  EXPECT_TRUE(MatchesSnapshot(*Captured(), "editor_change_dialog"));
}

TEST_F(EditorSnapshotTest, AHelpPage) {
  OpenEditor();
  const Window trigger = Trigger();
  Pump();
  CaptureDialog(trigger);
  Key(w32::VK_ESCAPE);
  tirmex::HelpMenuCommand(tirmex::kCommandHelpFirst + 4);
  ASSERT_TRUE(Captured().has_value());
  EXPECT_TRUE(MatchesSnapshot(*Captured(), "editor_help_edit_menu"));
}

}  // namespace
}  // namespace tirmex_test
