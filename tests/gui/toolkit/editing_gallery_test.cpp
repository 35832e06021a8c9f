// The editing widgets' gallery: a focused field with its I-beam, a field with its whole text
// selected, a list box with a highlighted row, value cells and a row marker, check boxes on and off,
// and a menu opened three levels deep, kept as snapshot references for review.
#include <gtest/gtest.h>

#include <string>

#include "gui/toolkit/toolkit_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

int gGalleryPixmap = -1;
void GalleryRow(int row) {
  const char* names[] = {"Tstop", "Rload", "Cbias", "Gain", "Offset", "Slope"};
  DrawRowPixmapText(gGalleryPixmap, row, 12, names[row]);
}

class EditingGallery : public ToolkitTest {
 protected:
  void PumpAll() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      if (DispatchFieldEvent(&copy) == 0) ButtonDispatchEvent(&copy);
    });
  }
};

TEST_F(EditingGallery, SnapshotOfFieldsListBoxCheckBoxesAndAnOpenMenu) {
  host->SetScreenSize(640, 480);
  const Pixel paper = Grey("grey80"), black = Grey("black"), white = Grey("white");
  Window w = ShownTopLevel(420, 260, paper);
  XStoreName(display, w, "Editing gallery");
  PumpAll();

  static char focused[256] = "focused", selected[256] = "selected";
  const int f1 = CreateTextField(display, nullptr, w, 10, 10, 120, 0, focused, 1, 1, "");
  const int f2 = CreateTextField(display, nullptr, w, 140, 10, 120, 0, selected, 2, 1, "");
  static int on = 1, off = 0;
  CreateCheckBox(display, nullptr, w, 280, 12, 18, 3, 0, &on, nullptr);
  CreateCheckBox(display, nullptr, w, 310, 12, 18, 4, 0, &off, nullptr);

  static MenuItem files[2] = {{"a.trx", 0, 0, nullptr}, {"b.trx", 0, 0, nullptr}};
  static MenuLevel recent{0, 0, 0, 0, 2, 0, 0, 0, files};
  static MenuItem fileItems[2] = {{"Open", 0, 0, nullptr}, {"Recent", 0, 1, &recent}};
  static MenuLevel fileLevel{0, 0, 0, 0, 2, 0, 0, 0, fileItems};
  static MenuItem top[2] = {{"File", 0, 1, &fileLevel}, {"Edit", 0, 0, nullptr}};
  static MenuLevel first{0, 0, 0, 0, 2, 0, 0, 0, top};
  const int menu = CreateMenu(display, nullptr, w, 10, 50, 110, Grey("grey40"), 5, 1, 3, &first, nullptr, nullptr, "");

  const int fh = font->ascent + font->descent;
  // The list box fills its owner below a heading line, as in the list dialogs.
  const int rh = fh + 4, listHeight = 6 * fh + rh + 6;
  const Window owner = Child(w, 140, 50, 270, listHeight, ExposureMask);
  XSetWindowBackground(display, owner, white);
  const GC gc = XCreateGC(display, owner, 0, nullptr);
  const int lb = CreateListBox(display, owner, 1, fh, 264, listHeight - fh - rh - 7, gc, black, white, 20, font, 6,
                               270, nullptr, &gGalleryPixmap, nullptr);
  SetListBoxUserData(lb, owner);
  SetListBoxCallbacks(lb, GalleryRow, nullptr, nullptr);
  XMapSubwindows(display, owner);
  XMapSubwindows(display, w);
  FillListBox(lb, GalleryRow);
  PumpAll();
  for (int r = 0; r < 6; ++r) SetListBoxItem(lb, r, 150, 60, black, Grey("light blue"), ("1.0e" + std::to_string(r)).c_str());
  SetListBoxRowColor(lb, 3, Grey("red"));
  RepaintListBoxRows(lb);

  SetFieldFocus(f2, 1);
  SetFieldFocus(f1, 0);
  // Focusing f1 drew f2 plainly; show the selection again as a second focus would.
  {
    TextFieldRecord* r2 = const_cast<TextFieldRecord*>(FindTextFieldRecord(f2));
    r2->selected = 1;
    DrawTextField(f2, 1);
  }
  PumpAll();

  // A pick highlights row 2 (its value cell stays), then the menu opens three levels deep.
  const ScreenXY row2 = ScreenPoint(GetButtonWindow(lb), 30, 2 * fh + 2);
  ASSERT_TRUE(host->Click(clock_ += 100, row2.x, row2.y));
  PumpAll();
  const MenuRecord& m = *FindMenuRecord(menu);
  const ScreenXY title = ScreenPoint(m.title, 5, 5);
  ASSERT_TRUE(host->Click(clock_ += 100, title.x, title.y));
  PumpAll();
  ASSERT_EQ(m.open[0], 1);
  const int ih = m.height - 4;
  for (int level : {0, 1}) {
    const ScreenXY p = ScreenPoint(m.levels[static_cast<std::size_t>(level)], 10, 1 + ih * level + ih / 2);
    ASSERT_TRUE(host->MoveTo(clock_ += 100, p.x, p.y));
    PumpAll();
    ASSERT_EQ(m.open[static_cast<std::size_t>(level + 1)], 1) << level << " " << m.current[0] << " " << m.current[1];
  }
  PumpAll();

  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(Handle(w)), "toolkit_editing_gallery"));
  for (int level = 0; level < 3; ++level)
    EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(Handle(m.levels[static_cast<std::size_t>(level)])),
                                "toolkit_editing_menu_level_" + std::to_string(level)));
  XFreeGC(display, gc);
}

}  // namespace
