// The shared help window: sized to its text, hidden by a second press of the same button, text and
// size swapped for another button, cut at 24 lines, the empty text, both languages, and the picture.
#include "gui/app/help_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gui/app/display_state.hpp"
#include "platform/utf8.hpp"
#include "small_windows_fixture.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

class HelpWindow : public SmallWindowsTest {
 protected:
  void SetUp() override {
    SmallWindowsTest::SetUp();
    help = CreateHelpWindow(display, kRootWindow, 0, font, 40, 30, BlackPixel(display, 0), WhitePixel(display, 0),
                            BlackPixel(display, 0), ExposureMask);
    fh = FontHeight(font);
  }
  int Width(const char* s) const { return XTextWidth(font, s, static_cast<int>(std::strlen(s))); }
  // The size a text asks for: its widest line + 10, and a band per line and one more + 10.
  Geometry Expected(const std::vector<const char*>& lines) const {
    int widest = 0;
    for (const char* l : lines) widest = std::max(widest, Width(l));
    return {0, 0, widest + 10, (static_cast<int>(lines.size()) + 1) * fh + 10};
  }
  bool Mapped() const { return Table().windows[help].mapped; }
  Window help = 0;
  int fh = 0;
};

TEST_F(HelpWindow, SecondPressHidesAnotherButtonSwapsTextAndSize) {
  EXPECT_EQ(TitleOf(help), "Tirmex - Help");
  ToggleHelp(7, kHelloHelp);
  EXPECT_TRUE(Mapped());
  EXPECT_EQ(IsHelpShown(), 1);
  EXPECT_EQ(RealTimeDisplay().helpShown, 1);
  EXPECT_EQ(GetHelpLineCount(), 7);
  Geometry e = Expected({kHelloHelpEnglish, kHelloHelpEnglish + 7});
  EXPECT_EQ(GeometryOf(help).width, e.width);
  EXPECT_EQ(GeometryOf(help).height, e.height);

  ToggleHelp(9, kEchoHelp);  // another button: its text, its size
  EXPECT_TRUE(Mapped());
  EXPECT_EQ(GetHelpOwnerShown(), 9);
  EXPECT_EQ(GetHelpLineCount(), 10);
  e = Expected({kEchoHelpEnglish, kEchoHelpEnglish + 10});
  EXPECT_EQ(GeometryOf(help).width, e.width);
  EXPECT_EQ(GeometryOf(help).height, e.height);

  ToggleHelp(9, kEchoHelp);  // the same button again: hidden
  EXPECT_FALSE(Mapped());
  EXPECT_EQ(IsHelpShown(), 0);
  EXPECT_EQ(RealTimeDisplay().helpShown, 0);
  EXPECT_EQ(GetHelpOwnerShown(), -1);
  EXPECT_EQ(GetHelpOwner(), 9);
  ToggleHelp(9, kEchoHelp);  // and shown once more
  EXPECT_TRUE(Mapped());
}

TEST_F(HelpWindow, EmptyTextsLongTextsAndBlankLines) {
  // A first line that is empty: a window of one band.
  const char* empty[] = {""};
  ToggleHelp(1, empty);
  EXPECT_EQ(GetHelpLineCount(), 0);
  EXPECT_EQ(GeometryOf(help).width, 10);
  EXPECT_EQ(GeometryOf(help).height, fh + 10);
  // More than 24 lines before the end: 24 shown, never more.
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("line " + std::to_string(i));
  std::vector<const char*> text;
  for (const std::string& s : many) text.push_back(s.c_str());
  text.push_back("");
  ToggleHelp(2, text.data());
  EXPECT_EQ(GetHelpLineCount(), 24);
  EXPECT_EQ(GeometryOf(help).height, 25 * fh + 10);
  // A line of one blank is a line, not the end.
  const char* blanks[] = {"TITLE", " ", "after the blank", ""};
  ToggleHelp(3, blanks);
  EXPECT_EQ(GetHelpLineCount(), 3);
}

TEST_F(HelpWindow, FrenchTextsAndThePicture) {
  ToggleHelp(4, kTablesHelp);
  RunScript();
  DrawHelpWindow(0);
  EXPECT_EQ(GetHelpLineCount(), 22);
  EXPECT_TRUE(MatchesSnapshot(PictureOf(help).pixels, "help_window_tables"));
  HideHelpWindow();
  std::ofstream("tirmex.ini") << "[values]\nlanguage=1\n";
  ResetSettingsState();
  LoadLanguage();
  ToggleHelp(5, kDisplayHelp);
  EXPECT_EQ(GetHelpLineCount(), 18);
  // The French lines are drawn in the window's Latin-1: the widest one sets the width.
  int widest = 0;
  for (int i = 0; i < 18; ++i) {
    const std::string latin1 = platform::Latin1FromUtf8(kDisplayHelpFrench[i]);
    widest = std::max(widest, XTextWidth(font, latin1.c_str(), static_cast<int>(latin1.size())));
  }
  EXPECT_EQ(GeometryOf(help).width, widest + 10);
  ToggleHelp(6, kDisplayContinueHelp);
  RunScript();
  DrawHelpWindow(0);
  EXPECT_TRUE(MatchesSnapshot(PictureOf(help).pixels, "help_window_display_continue_fr"));
}

}  // namespace
