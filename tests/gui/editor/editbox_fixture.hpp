#pragma once
// Editboxes in a window of their own on the headless host, over a small grid whose edges are cheap
// to reach; keys and pointer go through the host's script and every event through EditboxEvent.
#include <string>
#include <vector>

#include "engine/frame/text_grid.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editor_links.hpp"
#include "tests/gui/toolkit/toolkit_fixture.hpp"

namespace tirmex_test {

class EditboxTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    tirmex::ResetEditboxes();
    tirmex::SetFindPrefilled(0);
    parent = ShownTopLevel(420, 320);
  }
  void TearDown() override {
    tirmex::ResetEditboxes();
    delete[] grid.lineIndex;
    delete[] grid.lineLength;
    grid.lineIndex = grid.lineLength = nullptr;
    ToolkitTest::TearDown();
  }

  // The main box over a grid of `lines` rows of `width` columns holding the text.
  void MakeBox(int lines, int width, const std::vector<std::string>& text, int boxWidth = 300, int boxHeight = 200) {
    chars.assign(static_cast<std::size_t>(lines) * width, 'Z');  // garbage until the grid blanks it
    tirmex::InitTextGrid(grid, chars.data(), 0, lines, width, 8);
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) joined += text[i] + (i + 1 < text.size() ? "\n" : "");
    ASSERT_EQ(tirmex::LoadTextGridFromMemory(grid, "", joined), tirmex::kGridLoaded);
    box = tirmex::EditboxCreate(display, parent, 10, 10, boxWidth, boxHeight, Grey("white"), Grey("black"),
                                Grey("grey70"), Grey("medium spring green"), 0, 0, 2, 2, "", 0, 1, 0, 0, 0, font, 0,
                                0, nullptr);
    ASSERT_EQ(box, 0);
    tirmex::AttachTextGrid(box, &grid, nullptr);
    tirmex::ShowEditbox(box, 0, 0, 0, 0, nullptr);
    Pump();
  }
  void Pump() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      tirmex::EditboxEvent(&copy);
    });
  }
  void Key(int vk, unsigned modifiers = 0) {
    clock_ += 20;
    ASSERT_TRUE(host->Key(clock_, vk, modifiers)) << host->Refusal();
  }
  void Type(const std::string& text) {
    clock_ += 20;
    ASSERT_TRUE(host->Type(clock_, text)) << host->Refusal();
  }
  // Cursor to (column, line) by keys: Ctrl+Home, Down, Right.
  void MoveTo(int column, int line) {
    Key(w32::VK_HOME, w32::kControlKey);
    for (int i = 0; i < line; ++i) Key(w32::VK_DOWN);
    for (int i = 0; i < column; ++i) Key(w32::VK_RIGHT);
  }
  // The screen point in the middle of a text cell (the view not scrolled).
  ScreenXY Cell(int column, int line) const {
    const int cw = XTextWidth(font, " ", 1);
    const int lh = font->ascent + font->descent;
    return ScreenPoint(tirmex::GetEditboxWindow(box), 2 + column * cw + cw / 2, 2 + line * lh + lh / 2);
  }
  // Button 1 pressed on one cell, moved to another and released there.
  void Drag(int c0, int l0, int c1, int l1) {
    const ScreenXY a = Cell(c0, l0), b = Cell(c1, l1);
    clock_ += 20;
    ASSERT_TRUE(host->MoveTo(clock_, a.x, a.y));
    ASSERT_TRUE(host->Press(clock_ + 1));
    if (c0 != c1 || l0 != l1) ASSERT_TRUE(host->MoveTo(clock_ + 2, b.x, b.y));
    ASSERT_TRUE(host->Release(clock_ + 3));
    clock_ += 3;
  }
  void RightClick(int column, int line) {
    const ScreenXY a = Cell(column, line);
    clock_ += 20;
    ASSERT_TRUE(host->Click(clock_, a.x, a.y, w32::MouseButton::Right));
  }
  std::vector<std::string> Text() const {
    std::vector<std::string> lines;
    for (int i = 0; i < grid.lineCount; ++i) {
      const char* row = grid.chars + static_cast<long>(grid.lineIndex[i]) * grid.lineWidth;
      lines.emplace_back(row, static_cast<std::size_t>(grid.lineLength[grid.lineIndex[i]]));
    }
    return lines;
  }
  // Every position at or past a used row's length is a blank, and used rows are distinct.
  bool GridSound() const {
    std::vector<bool> used(static_cast<std::size_t>(grid.maxLines));
    for (int i = 0; i < grid.lineCount; ++i) {
      const int row = grid.lineIndex[i];
      if (row < 0 || row >= grid.maxLines || used[static_cast<std::size_t>(row)]) return false;
      used[static_cast<std::size_t>(row)] = true;
      const int length = grid.lineLength[row];
      if (length < 0 || length > grid.lineWidth) return false;
      for (int c = length; c < grid.lineWidth; ++c)
        if (grid.chars[static_cast<long>(row) * grid.lineWidth + c] != ' ') return false;
    }
    return true;
  }
  int Column() const { return tirmex::GetEditboxCursor(box) & 0xFFFF; }
  int Line() const { return tirmex::GetEditboxCursor(box) >> 16; }

  Window parent = 0;
  int box = -1;
  std::vector<char> chars;
  tirmex::TextGrid grid;
};

}  // namespace tirmex_test
