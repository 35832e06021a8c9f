// The colour dialog over the run display on the headless host: "C" opens it while the plot runs
// (bar, "O" and zoom held, display paused), an area and a palette cell recolour the display at
// once, Cancel and the close box put back every pixel, OK saves the colour file that the next
// session reads, and Current / Default act as a radio pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/frame/run_environment.hpp"
#include "gui/app/colour_dialog.hpp"
#include "gui/app/colour_file.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

namespace fs = std::filesystem;
using tirmex::ColorDialog;
using tirmex::RealTimeDisplay;

class ColourDialogTest : public RunDisplayTest {
 protected:
  void SetUp() override {
    RunDisplayTest::SetUp();
    dir_ = fs::temp_directory_path() / ("tirmex_colour_dialog_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    tirmex::InitDirectories("tirmex", (dir_ / "in.trx").string());
    RealTimeDisplay().deleteWindowAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
    tirmex::ResetTableWindows();
    tirmex::ResetTextWindows();
    // The colours in force differ from the defaults in the canvas background.
    tirmex::DefaultColourSlots() = tirmex::DisplayColourSlots();
    Slot(2, "dark slate grey");
    tirmex::CreateRunWindows();
    Offer();
    FeedStep(50);
  }
  void TearDown() override {
    tirmex::FreeColorDialogFont();
    tirmex::CloseTableWindows();
    tirmex::ResetTableWindows();
    fs::remove_all(dir_);
    RunDisplayTest::TearDown();
  }
  using RunDisplayTest::Slot;
  static void Slot(int i, const char* name) {
    tirmex::ColourSlots& s = tirmex::DisplayColourSlots();
    s.pixels[static_cast<std::size_t>(i)] = Grey(name);
    s.names[static_cast<std::size_t>(i)].fill('\0');
    std::snprintf(s.names[static_cast<std::size_t>(i)].data(), tirmex::kColourNameSize, "%s", name);
  }
  // The script run, each event offered as the display's pump offers it.
  void Offer() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      if (tirmex::ButtonDispatchEvent(&copy) != 0 || tirmex::ColorDialogDispatchEvent(&copy) != 0) return;
      char text[32] = {};
      tirmex::DispatchDisplayEvent(text, &copy);
    });
  }
  void ClickAt(Window w, int x, int y) {
    const ScreenXY p = ScreenPoint(w, x, y);
    clock_ += 100;
    ASSERT_TRUE(host->Click(clock_, p.x, p.y)) << host->Refusal();
    Offer();
  }
  void Press(int button) { ClickAt(tirmex::GetButtonWindow(button), 5, 5); }
  void Open() {
    Press(tirmex::GetColoursButton());
    ASSERT_EQ(ColorDialog().open, 1);
  }
  void DialogButton(int k) { Press(ColorDialog().buttons[static_cast<std::size_t>(k)]); }
  void PickArea(int i) { ClickAt(ColorDialog().areaList, 30, 21 + tirmex::kAreaRowHeight * i + 7); }
  // The palette cell of a colour-base name.
  void PickColour(const char* name) {
    for (std::size_t k = 0; k < tirmex::kPaletteOrder.size(); ++k)
      if (std::string(tirmex::kPaletteOrder[k]) == name) {
        const int row = static_cast<int>(k) / tirmex::kPaletteColumns, column = static_cast<int>(k) % tirmex::kPaletteColumns;
        ClickAt(ColorDialog().palette, column * tirmex::kPaletteCellWidth + 10, row * tirmex::kPaletteCellHeight + 8);
        return;
      }
    FAIL() << name;
  }
  std::string ColourFile() const {
    std::ifstream in(dir_ / "tirmex&&.col", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Names(const tirmex::ColourSlots& s) {
    std::string text;
    for (const auto& n : s.names) text += std::string(n.data()) + "\n";
    return text;
  }
  static bool BarSensitive() {
    for (int b : {tirmex::GetHelpButton(), tirmex::GetAbortButton(), tirmex::GetStopButton(), tirmex::GetTablesButton(),
                  tirmex::GetScalesButton()})
      if (tirmex::IsButtonSensitive(b) == 0) return false;
    return true;
  }
  static bool Mapped(Window w) { return w != 0 && tirmex::xl::Table().windows[static_cast<std::size_t>(w)].mapped; }
  fs::path dir_;
};

TEST_F(ColourDialogTest, ColoursOpensOverARunningDisplayAndTheCloseBoxEndsItAsCancel) {
  const tirmex::RealTimeDisplayState& d = RealTimeDisplay();
  ASSERT_EQ(d.paused, 0);
  Open();
  EXPECT_TRUE(Mapped(ColorDialog().dialog));
  EXPECT_FALSE(Mapped(ColorDialog().infoPane));
  EXPECT_EQ(d.colourDialogOpen, 1);
  EXPECT_EQ(d.paused, 1);
  EXPECT_FALSE(BarSensitive());
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetConsoleButton()), 0);
  EXPECT_EQ(tirmex::GetButtonState(tirmex::GetColoursButton()), 1);
  EXPECT_EQ(tirmex::GetButtonState(ColorDialog().buttons[tirmex::kColourCurrent]), 1);
  EXPECT_EQ(tirmex::ZoomAllowed(), 0);
  // A click on the plot keeps the pause while the dialog is up.
  ClickAt(tirmex::GetPlotCanvas(), 50, 50);
  EXPECT_EQ(d.paused, 1);

  PickArea(2);
  PickColour("wheat");
  ASSERT_EQ(tirmex::DisplayColourSlots().pixels[2], Grey("wheat"));
  clock_ += 100;
  ASSERT_TRUE(host->CloseBox(clock_, Handle(ColorDialog().dialog))) << host->Refusal();
  Offer();
  EXPECT_EQ(ColorDialog().open, 0);
  EXPECT_FALSE(Mapped(ColorDialog().dialog));
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels[2], Grey("dark slate grey"));
  EXPECT_EQ(d.colourDialogOpen, 0);
  EXPECT_EQ(d.paused, 0);
  EXPECT_TRUE(BarSensitive());
  EXPECT_EQ(tirmex::IsButtonSensitive(tirmex::GetConsoleButton()), 1);
  EXPECT_EQ(tirmex::GetButtonState(tirmex::GetColoursButton()), 0);
  EXPECT_EQ(tirmex::ZoomAllowed(), 1);
  EXPECT_FALSE(fs::exists(dir_ / "tirmex&&.col"));
}

TEST_F(ColourDialogTest, APickRecoloursAtOnceAndCancelLeavesEveryPixelAsItWas) {
  // The plot as a redraw leaves it: points fed one at a time can lie under a grid line drawn after
  // them, where a redraw puts the curve over the grid.
  tirmex::FillPlotCanvas(Slot(2));
  tirmex::RedrawPlot();
  const Picture before = PictureOf(main);
  const tirmex::ColourSlots slots = tirmex::DisplayColourSlots();
  Open();
  // A colour before any area: nothing.
  PickColour("red");
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels, slots.pixels);
  const struct {
    int area;
    const char* colour;
  } picks[] = {{0, "wheat"}, {2, "navy blue"}, {3, "yellow"}, {5, "red"}};
  for (const auto& p : picks) {
    PickArea(p.area);
    PickColour(p.colour);
    EXPECT_EQ(tirmex::DisplayColourSlots().pixels[static_cast<std::size_t>(p.area)], Grey(p.colour)) << p.colour;
    // The New box of the area shows it.
    EXPECT_EQ(PictureOf(ColorDialog().areaList).At(230, 21 + tirmex::kAreaRowHeight * p.area + 6), Grey(p.colour));
  }
  // The canvas took its new background at once.
  const tirmex::PlotLayout l = Layout();
  const Picture canvas = PictureOf(tirmex::GetPlotCanvas());
  int navy = 0;
  for (int y = 0; y < l.height; ++y)
    for (int x = 0; x < l.width; ++x) navy += canvas.At(x, y) == Grey("navy blue") ? 1 : 0;
  EXPECT_GT(navy, l.width * l.height / 2);
  EXPECT_FALSE(PictureOf(main) == before);
  DialogButton(tirmex::kColourCancel);
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels, slots.pixels);
  EXPECT_TRUE(PictureOf(main) == before);
}

TEST_F(ColourDialogTest, OkSavesTheColoursForTheNextSessionAndDefaultThenOkSavesTheDefaults) {
  tirmex::ColourSlots expected = tirmex::DisplayColourSlots();
  std::snprintf(expected.names[0].data(), tirmex::kColourNameSize, "wheat");
  std::snprintf(expected.names[9].data(), tirmex::kColourNameSize, "white");
  Open();
  PickArea(0);
  PickColour("wheat");
  // The spare tenth area: its slot and its line change, no window shows it.
  const Picture before = PictureOf(main);
  PickArea(9);
  PickColour("white");
  EXPECT_TRUE(PictureOf(main) == before);
  DialogButton(tirmex::kColourOk);
  EXPECT_EQ(ColorDialog().open, 0);
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels[0], Grey("wheat"));
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels[9], Grey("white"));
  EXPECT_EQ(ColourFile(), Names(expected));

  // The next session reads it back.
  tirmex::ColourSlots read = tirmex::DefaultColourSlots(), kept;
  tirmex::ReadColorFile(kept, read);
  EXPECT_EQ(read.pixels[0], Grey("wheat"));
  EXPECT_EQ(read.pixels[2], Grey("dark slate grey"));

  Open();
  DialogButton(tirmex::kColourDefault);
  DialogButton(tirmex::kColourOk);
  EXPECT_EQ(ColourFile(), Names(tirmex::DefaultColourSlots()));
  EXPECT_EQ(ColourFile().substr(ColourFile().size() - 2), " \n") << "the tenth line of the defaults";
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels, tirmex::DefaultColourSlots().pixels);
}

TEST_F(ColourDialogTest, CurrentAndDefaultActAsARadioPair) {
  const auto committed = tirmex::DisplayColourSlots().pixels;
  const auto defaults = tirmex::DefaultColourSlots().pixels;
  ASSERT_NE(committed, defaults);
  Open();
  const int current = ColorDialog().buttons[tirmex::kColourCurrent];
  const int byDefault = ColorDialog().buttons[tirmex::kColourDefault];
  const auto oldBox = [this](int i) { return PictureOf(ColorDialog().areaList).At(180, 21 + tirmex::kAreaRowHeight * i + 6); };
  struct Step {
    int button;
    bool defaultsShown;
  };
  // Default; Default again changes nothing; Current brings the committed colours back; Current again.
  const Step steps[] = {{byDefault, true}, {byDefault, true}, {current, false}, {current, false}};
  for (const Step& s : steps) {
    Press(s.button);
    const auto& shown = s.defaultsShown ? defaults : committed;
    EXPECT_EQ(tirmex::DisplayColourSlots().pixels, shown);
    EXPECT_EQ(oldBox(2), shown[2]);
    EXPECT_EQ(tirmex::GetButtonState(byDefault), s.defaultsShown ? 1 : 0);
    EXPECT_EQ(tirmex::GetButtonState(current), s.defaultsShown ? 0 : 1);
  }
  // Reset after a pick: the Old column stays and is in force again.
  PickArea(4);
  PickColour("gold");
  DialogButton(tirmex::kColourReset);
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels, committed);
  DialogButton(tirmex::kColourCancel);
}

TEST_F(ColourDialogTest, ThePaletteShowsTheColourBaseInItsOrderAndItsWideLastColumnPicks) {
  Open();
  const Picture palette = PictureOf(ColorDialog().palette);
  for (int cell = 0; cell < 81; ++cell) {
    const int row = cell / 9, column = cell % 9;
    EXPECT_EQ(palette.At(column * 29 + 14, row * 17 + 8), Grey(tirmex::kPaletteOrder[static_cast<std::size_t>(cell)]))
        << cell;
  }
  PickArea(6);
  // The last three pixels of row 3 take the cell of its column 8.
  ClickAt(ColorDialog().palette, 262, 3 * 17 + 8);
  EXPECT_EQ(tirmex::DisplayColourSlots().pixels[6], Grey("grey75"));
  DialogButton(tirmex::kColourHelp);
  EXPECT_TRUE(Mapped(ColorDialog().infoPane));
  EXPECT_TRUE(MatchesSnapshot(PictureOf(ColorDialog().dialog).pixels, "colour_dialog"));
  DialogButton(tirmex::kColourHelp);
  EXPECT_FALSE(Mapped(ColorDialog().infoPane));
  DialogButton(tirmex::kColourCancel);
  tirmex::FreeColorDialogFont();
  EXPECT_EQ(ColorDialog().smallFont, nullptr);
  tirmex::FreeColorDialogFont();
}

}  // namespace
}  // namespace tirmex_test
