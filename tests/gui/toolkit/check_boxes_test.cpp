// Check boxes: the bound integer and its callback under a scripted click, the mark as drawn, the
// table's limit and the reuse of a hidden box.
#include "gui/toolkit/check_boxes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

// Holds the bound integer as it stood while the callback ran; -1 means that no callback has run or
// that the record had no integer.
int gBoundSeenByCallback = -1;
void LogToggle(int value, CheckBoxRecord* record) {
  gBoundSeenByCallback = record->bound != nullptr ? *record->bound : -1;
  CallbackLog().push_back("toggle " + std::to_string(value));
}

class CheckBoxes : public ToolkitTest {
 protected:
  // Passes the waiting events to DispatchFieldEvent. The script hands them out as const and the
  // dispatcher takes a modifiable pointer, hence the copy.
  void PumpFields() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      DispatchFieldEvent(&copy);
    });
  }
  // Black pixels inside the box, its frame left out.
  int MarkPixels(int box) {
    // The record is used without a check, so box must be the number of an existing check box.
    const CheckBoxRecord& b = *FindCheckBoxRecord(box);
    const Picture p = PictureOf(b.window);
    int n = 0;
    for (int y = 3; y < b.height - 3; ++y)
      for (int x = 3; x < b.width - 3; ++x) n += p.At(x, y) == 0x000000u ? 1 : 0;
    return n;
  }
};

TEST_F(CheckBoxes, OneBoundTo1ShowsItsMarkAndAClickSetsTheIntegerTo0) {
  Window parent = ShownTopLevel(300, 200);
  int on = 1, off = 0;
  const int a = CreateCheckBox(display, nullptr, parent, 10, 10, 18, 5, 1, &on, LogToggle);
  const int b = CreateCheckBox(display, nullptr, parent, 40, 10, 18, 6, 1, &off, LogToggle);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  EXPECT_EQ(FindCheckBoxRecord(a)->value, 1);
  PumpFields();  // the exposures draw them
  EXPECT_GT(MarkPixels(a), 5);
  EXPECT_EQ(MarkPixels(b), 0);

  const ScreenXY p = ScreenPoint(FindCheckBoxRecord(a)->window, 9, 9);
  ASSERT_TRUE(host->Click(clock_ += 100, p.x, p.y)) << host->Refusal();
  PumpFields();
  EXPECT_EQ(on, 0);
  EXPECT_EQ(CallbackLog(), std::vector<std::string>{"toggle 0"});
  EXPECT_EQ(gBoundSeenByCallback, 1) << "the callback runs before the integer takes the value";
  EXPECT_EQ(MarkPixels(a), 0);
  EXPECT_EQ(off, 0);

  // A second click at the same point must bring back both the 1 and the mark.
  ASSERT_TRUE(host->Click(clock_ += 100, p.x, p.y)) << host->Refusal();
  PumpFields();
  EXPECT_EQ(on, 1);
  EXPECT_GT(MarkPixels(a), 5);
}

TEST_F(CheckBoxes, TheTableHolds99AndAHiddenBoxIsReusedByItsParent) {
  Window parent = ShownTopLevel(300, 200);
  Window other = ShownTopLevel(100, 100);
  // One integer more than the table has places, so the box that is refused at first has its own to
  // be bound to later.
  static int bound[kMaxCheckBoxes + 1];
  for (int i = 0; i < kMaxCheckBoxes; ++i)
    ASSERT_EQ(CreateCheckBox(display, nullptr, parent, 0, 0, 18, 0, 0, &bound[i], nullptr), i);
  EXPECT_EQ(CreateCheckBox(display, nullptr, parent, 0, 0, 18, 0, 0, &bound[kMaxCheckBoxes], nullptr), -1);
  HideCheckBox(42);
  // CheckBoxAt is asked directly, without the host, so a hand-made press with just its type and
  // window filled in is enough.
  XEvent e{};
  e.type = ButtonPress;
  e.xany.window = FindCheckBoxRecord(42)->window;
  EXPECT_EQ(CheckBoxAt(&e), 0) << "a hidden box takes no events";
  // The table has a hidden box now, but it belongs to parent, so a box for another window is still
  // refused.
  EXPECT_EQ(CreateCheckBox(display, nullptr, other, 0, 0, 18, 0, 0, &bound[kMaxCheckBoxes], nullptr), -1);
  // The other integers are all 0, so a value of 1 in record 42 shows that the reused box took over
  // its new integer.
  bound[kMaxCheckBoxes] = 1;
  EXPECT_EQ(CreateCheckBox(display, nullptr, parent, 5, 5, 18, 0, 0, &bound[kMaxCheckBoxes], nullptr), 42);
  EXPECT_EQ(FindCheckBoxRecord(42)->value, 1);
  // The event still names the window that was read before the reuse, so the box must have kept
  // that window.
  EXPECT_EQ(CheckBoxAt(&e), 1);
}

}  // namespace
