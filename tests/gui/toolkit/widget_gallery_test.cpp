// The widget gallery: one window with a sample of everything the toolkit draws (a button grid with
// a pressed, an insensitive and arrow-labelled buttons, the 3D frames of every kind, variant and
// relief, bevels, bevel boxes, arrows, check marks, text in boxes and a numbered text pane), kept as
// a snapshot reference so that any change of a pixel shows up for review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/toolkit/toolkit_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

class WidgetGallery : public ToolkitTest {};

TEST_F(WidgetGallery, SnapshotOfEverythingTheToolkitDraws) {
  host->SetScreenSize(620, 460);
  const Pixel paper = Grey("grey80"), black = Grey("black");
  Window w = ShownTopLevel(560, 390, paper);
  XStoreName(display, w, "Widget gallery");
  Pump();

  // A grid of panel buttons: one pressed, one insensitive, two with arrow labels.
  const char* names[] = {"Run", "\x01", "\x02", "\x03", "\x04", "Stop", "Help"};
  std::vector<GridLabel> labels(7, GridLabel{});
  for (std::size_t i = 0; i < 7; ++i)
    for (std::size_t c = 0; names[i][c] != '\0'; ++c) labels[i][c] = names[i][c];
  const std::vector<Pixel> text(7, black), face(7, paper);
  const std::vector<int> groups{3, 3, 3, 3, 3, 3, 4};
  const std::vector<ButtonActivateProc> activates(7, nullptr);
  std::vector<int> buttons(7);
  CreateButtonGrid(display, w, font, 1, 7, 10, 10, 540, 30, text, face, groups, activates, labels, buttons, nullptr);
  SetButtonState(buttons[0], 1);
  SetButtonInsensitive(buttons[5]);
  for (int b : buttons) MapButton(b);
  Pump();
  DrawButtonFrame(display, w, buttons[6], Grey("grey25"), Grey("white"));

  // The 3D frames: kind 1 in both variants and reliefs, then kinds 2 to 6.
  struct Frame {
    int kind, variant, relief;
  };
  const Frame frames[] = {{1, 1, 1}, {1, 1, 2}, {1, 4, 1}, {1, 4, 2}, {2, 1, 2}, {3, 1, 1},
                          {3, 2, 1}, {4, 1, 1}, {4, 2, 1}, {5, 1, 1}, {6, 1, 1}};
  for (int i = 0; i < 11; ++i) {
    const int x = 12 + (i % 6) * 90, y = 60 + (i / 6) * 36;
    Draw3DFrame(display, w, x, y, 76, 24, frames[i].kind, frames[i].variant, frames[i].relief);
  }

  // Bevels through a context of the caller's, and bevel boxes of both styles and reliefs.
  const GC gc = CreateForegroundGC(display, w, black, paper);
  XSetFont(display, gc, font);
  const Pixel dark = Grey("grey50"), light = Grey("grey95");
  DrawDoubleBevel(display, w, gc, dark, light, 1, 10, 140, 60, 30);
  DrawDoubleBevel(display, w, gc, dark, light, 2, 80, 140, 60, 30);
  DrawSingleBevel(display, w, gc, dark, light, 1, 150, 140, 60, 30);
  DrawSingleBevel(display, w, gc, dark, light, 2, 220, 140, 60, 30);
  DrawBevelBox(display, w, 290, 140, 60, 30, light, dark, 1);
  DrawBevelBox(display, w, 360, 140, 60, 30, light, dark, -1);
  DrawBevelBox(display, w, 430, 140, 60, 30, light, dark, 2);
  DrawBevelBox(display, w, 500, 140, 50, 30, light, dark, -2);
  DrawEtchedHLine(display, w, 10, 182, 540);

  // Arrows of both sizes in the four directions, and the check marks.
  XSetForeground(display, gc, black);
  int x = 20;
  for (int size : {1, 2})
    for (int direction : {0, 90, 180, 270}) {
      DrawArrow(display, w, gc, direction, x, 200, size);
      x += 20;
    }
  DrawCheckMark(display, w, gc, x + 10, 200);
  DrawLargeCheckMark(display, w, gc, x + 40, 200);

  // Text in boxes: centred text, a filled box, inverse text.
  const int baseline = 230;
  DrawTextInBox(display, w, gc, font, black, Grey("white"), 12, baseline, 120, "-1.2345");
  FillTextBox(display, w, gc, font, black, Grey("light blue"), 150, baseline, 60);
  DrawInverseText(display, w, gc, black, Grey("white"), 230, baseline, "Inverse");
  Draw3DFrame(display, w, 12, baseline - font->ascent, 120, FontHeight(font), 1, 4, 1);

  // A numbered text pane of four rows after six lines.
  const int pane = CreateTextPane(display, w, font, 4, 300);
  for (int i = 1; i <= 6; ++i) {
    const std::string line = "echo line " + std::to_string(i);
    AppendTextPaneLine(pane, line.c_str(), static_cast<int>(line.size()), 1, 1);
  }
  const GC paneGc = CreateForegroundGC(display, w, black, Grey("white"));
  CopyTextPane(pane, w, paneGc, 0, 0, 12, 260);
  Draw3DFrame(display, w, 12, 260, 300, 4 * FontHeight(font), 1, 4, 1);
  Pump();

  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(Handle(w)), "toolkit_widget_gallery"));
}

}  // namespace
