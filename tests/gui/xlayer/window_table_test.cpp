/*
 * Checks the window table against the native windows behind it. The tests create and change
 * windows through the X calls, then compare the recorded entry, the answer of XGetGeometry and the
 * native window's own rectangle or state. Events come out when RunScript runs, limited by the mask
 * each window selected, so tests often run the script once to clear old events before the step
 * they measure. Drags, minimising and restoring are set 10 ms ahead on the host's clock and
 * likewise happen during RunScript. At the fixture's caption of 20, a framed window is 8 pixels
 * wider and 27 higher than its inside.
 */
#include <gtest/gtest.h>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/win32/gdi.hpp"

namespace {

using namespace tirmex_test;

// Starts at -1 throughout, so a value that XGetGeometry fails to write is noticed.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1, border = -1;
};

// Also checks the answers that are the same for each window, the root 0 and the depth 8. The size
// is that of the inside, without frame or border, while the place of a child includes its parent's
// border.
Geometry GeometryOf(Window w) {
  Geometry g;
  Window root = -1;
  int depth = -1;
  EXPECT_EQ(XGetGeometry(1, w, &root, &g.x, &g.y, &g.width, &g.height, &g.border, &depth), 1);
  EXPECT_EQ(root, 0);
  EXPECT_EQ(depth, 8);
  return g;
}

// The whole native window with its frame or border, in screen coordinates. To get a child's place
// inside its parent, subtract the parent's corner. The id must be a valid one, as it indexes the
// table directly.
w32::RECT Outer(Window w) {
  w32::RECT r;
  w32::GetWindowRect(Table().handle[static_cast<std::size_t>(w)], &r);
  return r;
}

class WindowTable : public LayerTest {};

TEST_F(WindowTable, IdsCountFromOneAreSharedWithPixmapsAndNeverReused) {
  EXPECT_EQ(TopLevel(0, 0, 10, 10), 1);
  EXPECT_EQ(TakeNextId(), 2);  // a pixmap takes the next id
  EXPECT_EQ(TopLevel(0, 0, 10, 10), 3);
  EXPECT_EQ(XCreateWindow(display, 77, 0, 0, 10, 10, 0, 0, 0, nullptr, 0, nullptr), 0);  // no such parent
  // Gets 4 because the refused window with the unknown parent 77 used up no id.
  EXPECT_EQ(TopLevel(0, 0, 10, 10), 4);
}

TEST_F(WindowTable, AFullTableCreatesNothingAndIdsNotHandedOutAreIgnored) {
  Window top = TopLevel(0, 0, 50, 50);
  // The top-level window is 1, so the children take 2 to 199 and fill the table.
  for (Window id = 2; id <= 199; ++id) ASSERT_EQ(Child(top, 0, 0, 5, 5), id);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Child(top, 0, 0, 5, 5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: windows[] array not large enough for creating more windows\n");
  // 200 is the first id past the end; the others are the refusal value, a negative one and one far
  // outside.
  for (Window bad : {200, 0, -1, 12345}) {
    XMapWindow(display, bad);
    XUnmapWindow(display, bad);
    XMoveResizeWindow(display, bad, 1, 2, 3, 4);
    XStoreName(display, bad, "x");
    XSetTransientForHint(display, bad, top);
    // A marker, to show that a failed query leaves the caller's variable alone.
    int x = -7;
    EXPECT_EQ(XGetGeometry(display, bad, nullptr, &x, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(x, -7) << bad;
    EXPECT_EQ(XSendEvent(display, bad, 0, 0, nullptr), 0);
  }
  // Makes sure that the queue is not empty, or the loop below would pass without looking at a
  // single message.
  EXPECT_TRUE(Waiting().pending.size() > 0);  // only the creation's own messages
  for (const PendingNode& n : Waiting().pending) EXPECT_NE(n.msg.message, kMapMessage);
}

TEST_F(WindowTable, FramedWindowsRecordTheirOuterSizeByTheCaptionSetting) {
  struct Case {
    int caption;
    int outerHeight;
  };
  // The width is 400 + 2 * 4 = 408 for both captions. The height is 300 + 27 = 327 at caption 20
  // and 300 + 35 = 335 at 21, where the large title bar begins.
  for (const Case& c : {Case{20, 327}, Case{21, 335}}) {
    // The caption metrics are taken when a session starts, so each case needs a new one.
    StartSession(c.caption);
    Window top = TopLevel(30, 40, 400, 300);
    EXPECT_EQ(Record(top).width, 408);
    EXPECT_EQ(Record(top).height, c.outerHeight);
    w32::RECT outer = Outer(top), client;
    EXPECT_EQ(outer.right - outer.left, 408);
    EXPECT_EQ(outer.bottom - outer.top, c.outerHeight);
    w32::GetClientRect(Handle(top), &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    Geometry g = GeometryOf(top);
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.y, 40);
    EXPECT_EQ(g.width, 400);
    EXPECT_EQ(g.height, 300);
    EXPECT_EQ(g.border, 0);
    XMoveWindow(display, top, 70, 80);  // a framed window's place is its frame's corner
    EXPECT_EQ(Outer(top).left, 70);
    EXPECT_EQ(Outer(top).top, 80);
  }
}

TEST_F(WindowTable, ABorderedChildDrawsItsBorderInsideAndShiftsItsChildren) {
  Window top = TopLevel(100, 50, 400, 300);
  Window parent = Child(top, 10, 10, 200, 100, 0, 3);
  Window child = Child(parent, 10, 10, 100, 20, 0, 2);
  // The place asked for is 10, and the parent's border of 3 moves it to 13. The child's own border
  // adds to its size on both sides: 100 + 2 * 2 = 104 and 20 + 2 * 2 = 24.
  EXPECT_EQ(Record(child).x, 13);
  EXPECT_EQ(Record(child).y, 13);
  EXPECT_EQ(Record(child).width, 104);
  EXPECT_EQ(Record(child).height, 24);
  Geometry g = GeometryOf(child);
  EXPECT_EQ(g.x, 13);
  EXPECT_EQ(g.y, 13);
  EXPECT_EQ(g.width, 100);
  EXPECT_EQ(g.height, 20);
  EXPECT_EQ(g.border, 2);
  EXPECT_EQ(Outer(child).left - Outer(parent).left, 13);
  EXPECT_EQ(Outer(child).right - Outer(child).left, 104);
  // The order matters: CurrentBorderWidth answers for the window that HasBorder was last asked
  // about, so the two calls belong together.
  EXPECT_EQ(HasBorder(child), 1);
  EXPECT_EQ(CurrentBorderWidth(), 2);
  EXPECT_EQ(HasBorder(top), 0);
  EXPECT_EQ(CurrentBorderWidth(), 0);

  // Moves keep the parent's border in the recorded place; a coordinate left out stays put.
  XWindowChanges changes;
  // Again the parent's border is added, 20 + 3 = 23. The same structure is used for the next
  // calls, where the mask keeps this old x from being applied again.
  changes.x = 20;
  XConfigureWindow(display, child, CWX, &changes);
  EXPECT_EQ(Record(child).x, 23);
  EXPECT_EQ(Record(child).y, 13);
  changes.width = 50;
  XConfigureWindow(display, child, CWWidth, &changes);
  EXPECT_EQ(GeometryOf(child).width, 50);
  EXPECT_EQ(GeometryOf(child).height, 20);
  changes.border_width = 4;  // the inside keeps its size
  XConfigureWindow(display, child, CWBorderWidth, &changes);
  EXPECT_EQ(GeometryOf(child).width, 50);
  EXPECT_EQ(GeometryOf(child).border, 4);
  // The outer width is the kept inside plus the new border on both sides, 50 + 2 * 4 = 58.
  EXPECT_EQ(Outer(child).right - Outer(child).left, 58);
}

TEST_F(WindowTable, MappingGivesVisibilityMapAndExposeUnmappingVisibilityAndUnmap) {
  Window top = TopLevel(100, 50, 400, 300, VisibilityChangeMask | StructureNotifyMask | ExposureMask);
  // Takes the creation's events out of the queue, so that the list after mapping holds the
  // mapping's events alone.
  EXPECT_EQ(Types(RunScript()), (std::vector<int>{ConfigureNotify, ConfigureNotify}));  // the creation's size and place
  XMapWindow(display, top);
  std::vector<XEvent> events = RunScript();
  // The order is part of the check, and the test stops here if it differs, because the lines below
  // read each event as the type expected at its place.
  ASSERT_EQ(Types(events), (std::vector<int>{VisibilityNotify, MapNotify, Expose}));
  EXPECT_EQ(events[0].xvisibility.state, VisibilityUnobscured);
  EXPECT_EQ(events[0].xany.window, top);
  const XExposeEvent& x = events[2].xexpose;
  EXPECT_EQ(x.count, 0);
  EXPECT_EQ(x.x, 0);
  EXPECT_EQ(x.y, 0);
  // The first exposure covers the whole inside, 400 by 300, in a single event, hence the count of
  // 0.
  EXPECT_EQ(x.width, 400);
  EXPECT_EQ(x.height, 300);
  EXPECT_TRUE(w32::IsWindowVisible(Handle(top)));

  XMapRaised(display, top);  // mapped already: nothing more
  EXPECT_TRUE(RunScript().empty());

  XUnmapWindow(display, top);
  events = RunScript();
  // Visibility comes before the unmapping, just as it comes before the mapping above.
  ASSERT_EQ(Types(events), (std::vector<int>{VisibilityNotify, UnmapNotify}));
  EXPECT_EQ(events[0].xvisibility.state, VisibilityFullyObscured);
  EXPECT_FALSE(w32::IsWindowVisible(Handle(top)));
}

TEST_F(WindowTable, MappedChildrenComeBackWithTheirParent) {
  Window top = TopLevel(100, 50, 400, 300);
  Window a = Child(top, 0, 0, 50, 50, StructureNotifyMask);
  Window b = Child(a, 0, 0, 10, 10, StructureNotifyMask);
  Window hidden = Child(top, 60, 0, 50, 50, StructureNotifyMask);
  // Both are mapped while the top-level window is still hidden, so they are marked as mapped but
  // cannot be seen yet.
  XMapWindow(display, b);
  XMapWindow(display, a);
  // Clears whatever the two calls above gave, so the count of 2 below belongs to mapping the
  // top-level window.
  RunScript();
  XMapWindow(display, top);
  std::vector<XEvent> events = RunScript({MapNotify});
  ASSERT_EQ(events.size(), 2u);
  // A parent reports before its child. The window that was not mapped itself reports nothing and
  // stays hidden.
  EXPECT_EQ(events[0].xany.window, a);
  EXPECT_EQ(events[1].xany.window, b);
  EXPECT_TRUE(w32::IsWindowVisible(Handle(b)));
  EXPECT_FALSE(w32::IsWindowVisible(Handle(hidden)));

  XUnmapSubwindows(display, top);
  EXPECT_FALSE(Record(a).mapped);
  // Only direct children are unmapped; the grandchild keeps its mark and so can come back together
  // with its parent.
  EXPECT_TRUE(Record(b).mapped);
  XMapSubwindows(display, top);
  EXPECT_TRUE(Record(a).mapped);
  // This window had not been mapped before, so the call maps each direct child and does not just
  // restore those shown earlier.
  EXPECT_TRUE(Record(hidden).mapped);
}

TEST_F(WindowTable, AGravitySouthEastChildKeepsItsDistanceToTheLowerRightCorner) {
  Window top = TopLevel(100, 50, 300, 200);
  XSetWindowAttributes a;
  a.win_gravity = SouthEastGravity;
  Window corner = XCreateWindow(display, top, 250, 150, 40, 30, 0, 0, 0, nullptr, CWWinGravity, &a);
  Window still = Child(top, 250, 150, 40, 30);
  XResizeWindow(display, top, 400, 260);
  // The window grows by 100 and 60, and the child moves by as much: 250 + 100 = 350 and 150 + 60 =
  // 210. It stays 50 pixels from both edges.
  EXPECT_EQ(GeometryOf(corner).x, 350);
  EXPECT_EQ(GeometryOf(corner).y, 210);
  // The native place is counted from the corner of the frame, whose left edge adds 4.
  EXPECT_EQ(Outer(corner).left - Outer(top).left, 350 + 4);
  EXPECT_EQ(GeometryOf(still).x, 250);
  XMoveResizeWindow(display, top, 0, 0, 280, 190);
  // Shrinking works the same way: 400 to 280 takes 120 off, 350 - 120 = 230, and 260 to 190 takes
  // 70 off, 210 - 70 = 140.
  EXPECT_EQ(GeometryOf(corner).x, 230);
  EXPECT_EQ(GeometryOf(corner).y, 140);
}

TEST_F(WindowTable, SizeHintsGrowTheWindowAtOnceAndStopAFrameDrag) {
  Window top = TopLevel(100, 50, 400, 300, StructureNotifyMask);
  XSizeHints hints;
  hints.flags = PMinSize;
  hints.min_width = 450;
  hints.min_height = 320;
  XSetWMNormalHints(display, top, &hints);
  // Checked before any event is taken, which shows that the hint itself resized the window from
  // 400 by 300.
  EXPECT_EQ(GeometryOf(top).width, 450);
  EXPECT_EQ(GeometryOf(top).height, 320);
  XMapWindow(display, top);
  RunScript();
  // Without the limit, this drag would leave 250 by 120.
  host->DragFrame(host->NowMilliseconds() + 10, Handle(top), w32::HTBOTTOMRIGHT, -200, -200);
  std::vector<XEvent> configures = RunScript({ConfigureNotify});
  EXPECT_EQ(GeometryOf(top).width, 450);
  EXPECT_EQ(GeometryOf(top).height, 320);
  // No step on the way may report a width below the minimum either, not just the last one.
  for (const XEvent& e : configures) EXPECT_GE(e.xconfigure.width, 450);

  // Replaces the flag instead of adding to it. The structure still holds the minimum of 450, but
  // without its flag that does not count, so the maximum of 420 can take effect. The height of 320
  // is already below 400 and stays.
  hints.flags = PMaxSize;
  hints.max_width = 420;
  hints.max_height = 400;
  XSetWMNormalHints(display, top, &hints);  // shrinks at once too
  EXPECT_EQ(GeometryOf(top).width, 420);
  EXPECT_EQ(GeometryOf(top).height, 320);
}

TEST_F(WindowTable, AUserResizeGivesConfigureWithTheInnerSize) {
  Window top = TopLevel(100, 50, 400, 300, StructureNotifyMask);
  XMapWindow(display, top);
  RunScript();
  host->DragFrame(host->NowMilliseconds() + 10, Handle(top), w32::HTBOTTOMRIGHT, 50, 20);
  std::vector<XEvent> configures = RunScript({ConfigureNotify});
  ASSERT_FALSE(configures.empty());
  // A drag may give more than one event, so the last one is read. It carries the inside, 400 + 50
  // by 300 + 20, while the record holds the outer width, 450 + 8 = 458.
  EXPECT_EQ(configures.back().xconfigure.width, 450);
  EXPECT_EQ(configures.back().xconfigure.height, 320);
  EXPECT_EQ(GeometryOf(top).width, 450);
  EXPECT_EQ(Record(top).width, 458);

  // A window that does not select the notifications keeps its recorded size all the same.
  SetMask(top, ExposureMask);
  host->DragFrame(host->NowMilliseconds() + 10, Handle(top), w32::HTBOTTOMRIGHT, 30, 30);
  EXPECT_TRUE(RunScript({ConfigureNotify}).empty());
  EXPECT_EQ(GeometryOf(top).width, 480);
  EXPECT_EQ(GeometryOf(top).height, 350);
}

TEST_F(WindowTable, IconifyHidesTheOwnedTransientAndRestoreBringsBothBack) {
  Window main = TopLevel(100, 50, 400, 300, StructureNotifyMask);
  Window popup = TopLevel(200, 100, 150, 100, StructureNotifyMask);
  // Makes the popup owned by the main window, which is why it disappears and returns with it.
  XSetTransientForHint(display, popup, main);
  EXPECT_EQ(IsTransientWindow(popup), 1);
  XMapWindow(display, main);
  XMapWindow(display, popup);
  RunScript();
  host->Minimise(host->NowMilliseconds() + 10, Handle(main));
  std::vector<XEvent> events = RunScript({MapNotify, UnmapNotify});
  // Both windows select these events, yet only the main one reports. The popup is marked as
  // unmapped without an UnmapNotify, though its return gives a MapNotify.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, UnmapNotify);
  EXPECT_EQ(events[0].xany.window, main);
  EXPECT_TRUE(Record(main).iconic);
  EXPECT_FALSE(Record(popup).mapped);
  EXPECT_FALSE(w32::IsWindowVisible(Handle(popup)));

  host->Restore(host->NowMilliseconds() + 10, Handle(main));
  events = RunScript({MapNotify, UnmapNotify});
  ASSERT_EQ(events.size(), 2u);
  // The owner comes back first and the popup after it.
  EXPECT_EQ(events[0].type, MapNotify);
  EXPECT_EQ(events[0].xany.window, main);
  EXPECT_EQ(events[1].type, MapNotify);
  EXPECT_EQ(events[1].xany.window, popup);
  EXPECT_TRUE(Record(popup).mapped);
  EXPECT_TRUE(w32::IsWindowVisible(Handle(popup)));
  EXPECT_FALSE(w32::IsIconic(Handle(main)));
}

TEST_F(WindowTable, TheTransientHintMakesTheWindowAnewInEitherOrderWithTheClassHint) {
  for (bool classHintFirst : {true, false}) {
    // A new session for each order, so that the second starts with an empty table and the same
    // ids.
    StartSession(20);
    Window owner = TopLevel(0, 0, 300, 200);
    Window popup = TopLevel(50, 60, 100, 80);
    Window inside = Child(popup, 5, 5, 20, 20);
    XStoreName(display, popup, "Popup");
    XClassHint hint;
    hint.res_name = "dialog";
    hint.res_class = "Dialog";
    // Kept because the hint replaces the native window behind an unchanged X id. Code that holds
    // on to a handle across this call would be left with a dead one.
    w32::HWND before = Handle(popup);
    if (classHintFirst) XSetClassHint(display, popup, &hint);
    XSetTransientForHint(display, popup, owner);
    if (!classHintFirst) XSetClassHint(display, popup, &hint);
    EXPECT_NE(Handle(popup), before) << classHintFirst;
    EXPECT_FALSE(w32::IsWindow(before));
    ASSERT_TRUE(w32::IsWindow(Handle(popup))) << classHintFirst;
    // For an owned top-level window, Win32 gives the owner here, so this does not make the popup a
    // child.
    EXPECT_EQ(w32::GetParent(Handle(popup)), Handle(owner));  // owned by its owner's window
    // The children have to move over to the new native window, or they would be lost with the old
    // one.
    EXPECT_EQ(w32::GetParent(Handle(inside)), Handle(popup));
    char title[32];
    w32::GetWindowTextA(Handle(popup), title, sizeof title);
    EXPECT_STREQ(title, "Popup");
    EXPECT_EQ(Record(popup).owner, owner);
    EXPECT_EQ(IsFramedWindow(popup), 1);
    EXPECT_EQ(GeometryOf(popup).width, 100);
    // The search upwards ends at the popup and does not go on to its owner.
    EXPECT_EQ(GetTopLevelAncestor(inside), popup);
  }
  // A child is never made transient.
  Window top = TopLevel(0, 0, 100, 100);
  Window child = Child(top, 0, 0, 10, 10);
  w32::HWND before = Handle(child);
  XSetTransientForHint(display, child, top);
  // The unchanged handle shows that the hint was ignored and nothing was made anew.
  EXPECT_EQ(Handle(child), before);
  EXPECT_EQ(IsTransientWindow(child), 0);
  EXPECT_EQ(IsFramedWindow(child), 0);
}

// Names cannot be told apart by their atom, as even an empty or null name gives the same one,
// whatever the last argument.
TEST_F(WindowTable, OneAtomForEveryName) {
  for (const char* name : {"WM_DELETE_WINDOW", "WM_PROTOCOLS", "", "ANYTHING"})
    EXPECT_EQ(XInternAtom(display, name, 0), -32000) << name;
  EXPECT_EQ(XInternAtom(display, nullptr, 1), -32000);
}

TEST_F(WindowTable, QueryTreeListsTheChildren) {
  Window top = TopLevel(0, 0, 100, 100);
  Window a = Child(top, 0, 0, 10, 10);
  Window b = Child(top, 0, 0, 10, 10);
  // A grandchild, which must not be counted among the children of the top-level window.
  Child(a, 0, 0, 5, 5);
  Window root = -1, parent = -1;
  Window* children = nullptr;
  int count = -1;
  ASSERT_EQ(XQueryTree(display, top, &root, &parent, &children, &count), 1);
  EXPECT_EQ(root, 0);
  EXPECT_EQ(parent, 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(children[0], a);
  EXPECT_EQ(children[1], b);
  // The list belongs to the caller, who frees it. A window without children gives a null list, so
  // after the second query there is nothing to free.
  XFree(children);
  ASSERT_EQ(XQueryTree(display, b, &root, &parent, &children, &count), 1);
  EXPECT_EQ(parent, top);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(children, nullptr);
}

TEST_F(WindowTable, AttributesChangeTheMaskTheBackgroundBrushAndTheGravity) {
  Window top = TopLevel(0, 0, 100, 100);
  // Remembered so that its deletion can be checked after the background has changed. The brush
  // hangs on the window's class, so replacing it must also release the old one.
  w32::HBRUSH old = w32::GetClassLongA(Handle(top), w32::GCL_HBRBACKGROUND);
  XSetWindowAttributes a;
  a.event_mask = ExposureMask;
  a.background_pixel = ColorToPixel(10, 20, 30);
  a.win_gravity = SouthEastGravity;
  XChangeWindowAttributes(display, top, CWEventMask | CWBackPixel | CWWinGravity, &a);
  EXPECT_EQ(Record(top).eventMask, ExposureMask);
  w32::COLORREF colour = 0;
  EXPECT_TRUE(w32::BrushColour(w32::GetClassLongA(Handle(top), w32::GCL_HBRBACKGROUND), &colour));
  EXPECT_EQ(colour, w32::RGB(10, 20, 30));
  EXPECT_FALSE(w32::BrushColour(old, &colour));  // the old brush is deleted
  XWindowAttributes got;
  ASSERT_EQ(XGetWindowAttributes(display, top, &got), 1);
  EXPECT_EQ(got.win_gravity, SouthEastGravity);
  EXPECT_EQ(got.width, 100);
  EXPECT_EQ(got.visual, DefaultVisual(display, 0));
}

TEST_F(WindowTable, EnableAllWindowsReachesEveryWindow) {
  Window top = TopLevel(0, 0, 100, 100);
  Window child = Child(top, 0, 0, 10, 10);
  EnableAllWindows(0);
  EXPECT_FALSE(w32::IsWindowEnabled(Handle(top)));
  // In Win32 a disabled parent leaves the child's own state as it is, so the child is asked
  // separately.
  EXPECT_FALSE(w32::IsWindowEnabled(Handle(child)));
  EnableAllWindows(1);
  EXPECT_TRUE(w32::IsWindowEnabled(Handle(top)));
  EXPECT_TRUE(w32::IsWindowEnabled(Handle(child)));
}

TEST_F(WindowTable, ABorderedChildsBorderIsDrawnWhenItIsExposed) {
  Window top = TopLevel(100, 50, 400, 300, ExposureMask);
  XSetWindowAttributes a;
  a.event_mask = ExposureMask;
  a.background_pixel = ColorToPixel(255, 255, 255);
  a.border_pixel = ColorToPixel(255, 0, 0);
  Window child = XCreateWindow(display, top, 10, 10, 30, 20, 2, 0, 0, nullptr, CWEventMask | CWBackPixel | CWBorderPixel, &a);
  // The child is mapped first, so it appears and is painted together with the top-level window.
  XMapWindow(display, child);
  XMapWindow(display, top);
  RunScript();
  w32::Surface picture = host->WindowPicture(Handle(top));
  // The child's outer corner lies at its place in the top-level's inside (4, 23 in the picture).
  const int x0 = 4 + 10, y0 = 23 + 10, w = 34, h = 24;
  const w32::COLORREF red = w32::RGB(255, 0, 0), white = w32::RGB(255, 255, 255);
  struct Probe {
    int x, y;
    w32::COLORREF colour;
  };
  // Goes in from two opposite corners: the pixels at 0 and 1 are border and the one at 2 is
  // inside, so the border is exactly two pixels thick there. The middle of each side and the
  // centre follow.
  for (const Probe& p : {Probe{0, 0, red}, Probe{1, 1, red}, Probe{2, 2, white}, Probe{w - 1, h - 1, red},
                         Probe{w - 2, h - 2, red}, Probe{w - 3, h - 3, white}, Probe{w / 2, 0, red},
                         Probe{w / 2, h - 1, red}, Probe{0, h / 2, red}, Probe{w - 1, h / 2, red},
                         Probe{w / 2, h / 2, white}})
    EXPECT_EQ(picture.Pixel(x0 + p.x, y0 + p.y), p.colour) << p.x << "," << p.y;
  EXPECT_NE(picture.Pixel(x0 + w, y0), red);  // nothing outside the child
}

}  // namespace
