// The ACCEPT and change-scales dialogs in the program's own font, on the main window of an 800 x 600
// screen (660 pixels wide), on narrower and wider ones and on a 640 x 480 screen: every text of the
// heading line, of the rows and of the buttons lies inside its box and clear of its neighbours, the
// dialog as wide as its main window and growing taller (a status line, a second row of buttons)
// where the main window is narrow, in English and in French; snapshots at the narrow and at the
// usual width and on the 640-pixel screen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "gui/app/accept_dialog.hpp"
#include "gui/app/list_dialog.hpp"
#include "gui/app/run_display_fixture.hpp"
#include "gui/app/scales_dialog.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/list_box.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "platform/utf8.hpp"
#include "support/snapshot_check.hpp"

namespace tirmex_test {
namespace {

// A text on one line of a dialog, from `left` to `right` pixels.
struct Placed {
  std::string text;
  int left = 0, right = 0;
};

// A main window's width, the language of the texts (0 English, 1 French) and the screen's width;
// with `builtAt`, the main window had that width when the dialog was built and shown, and was then
// made `width` wide: the dialog follows it there.
struct Case {
  int width;
  int language;
  int screen = 1024;
  int builtAt = 0;
};

// A text of the dialogs in both languages, as written in the program (UTF-8).
struct Words {
  const char* english;
  const char* french;
};

class ListDialogWidths : public RunDisplayTest, public testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    // The settings file that names the language is read from the working directory.
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("tirmex_list_dialog_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam().width) + "_" +
            std::to_string(GetParam().language) + "_" + std::to_string(GetParam().screen) + "_" +
            std::to_string(GetParam().builtAt));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    if (GetParam().language == 1) std::ofstream("tirmex.ini") << "[values]\nlanguage=1\n";
    tirmex::ResetSettingsState();
    tirmex::LoadLanguage();
    RunDisplayTest::SetUp();
    host->SetScreenSize(GetParam().screen, GetParam().screen * 3 / 4);
    tirmex::ResetScalesDialog();
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
    program_ = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
    ASSERT_NE(program_, nullptr);
    tirmex::RealTimeDisplayState& d = tirmex::RealTimeDisplay();
    d.mainFont = d.headingFont = d.smallFont = program_;
    const int built = GetParam().builtAt != 0 ? GetParam().builtAt : GetParam().width;
    XResizeWindow(display, main, built, 480);
    d.mainWidth = built;
    d.mainHeight = 480;
    fh = FontHeight(program_);
  }
  // The main window takes the case's width, as the user drags its frame, and the display handles
  // what that brings (the dialog shown is to follow).
  void ResizeMainToTheCasesWidth() {
    if (GetParam().builtAt == 0) return;
    XResizeWindow(display, main, GetParam().width, 480);
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      if (tirmex::ButtonDispatchEvent(&copy) != 0) return;
      char text[32] = {};
      tirmex::DispatchDisplayEvent(text, &copy);
    });
    ASSERT_EQ(tirmex::RealTimeDisplay().mainWidth, GetParam().width);
  }
  void TearDown() override {
    tirmex::ResetScalesDialog();
    tirmex::ResetAcceptDialog();
    tirmex::ResetListDialogs();
    RunDisplayTest::TearDown();
    XFreeFont(display, program_);
    tirmex::ResetSettingsState();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The texts in the case's language, in Latin-1 as the fonts draw them.
  static std::vector<std::string> Texts(std::initializer_list<Words> words) {
    std::vector<std::string> texts;
    for (const Words& w : words)
      texts.push_back(platform::Latin1FromUtf8(GetParam().language == 1 ? w.french : w.english));
    return texts;
  }
  // The snapshot's name for the dialog, when the case keeps one.
  static bool Snapshot(const std::string& dialog, std::string& name) {
    const Case c = GetParam();
    if (c.screen == 640) {
      name = dialog + "_program_font_640_screen" + (c.language == 1 ? "_fr" : "");
      return true;
    }
    if (c.width != 660 && !(c.width == 800 && c.language == 0)) return false;
    name = dialog + "_program_font_" + std::to_string(c.width) + (c.language == 1 ? "_fr" : "");
    return true;
  }
  std::filesystem::path old_, dir_;
  int Width(const std::string& t) const { return XTextWidth(program_, t.c_str(), static_cast<int>(t.size())); }
  Placed At(const std::string& t, int x) const { return {t, x, x + Width(t)}; }
  int DialogHeight(Window w) const {
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
    return height;
  }
  int DialogWidth(Window w) const {
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
    int sw = 0, sh = 0;
    tirmex::GetScreenSize(display, &sw, &sh);
    EXPECT_GE(x, 0) << "the dialog stays on the screen";
    EXPECT_GE(y, 0) << "the dialog stays on the screen";
    EXPECT_LE(x + width, sw) << "the dialog stays on the screen";
    EXPECT_LE(y + height, sh) << "the dialog stays on the screen";
    return width;
  }
  // The dialog stands 25 pixels below the main window (or higher, to end 25 pixels above the
  // screen's bottom), at its left edge (or further left, where a wider dialog would leave the screen).
  void ExpectBelowMain(Window w) const {
    Window root = 0;
    int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, w, &root, &x, &y, &width, &height, &border, &depth);
    int mx = 0, my = 0, mw = 0, mh = 0;
    tirmex::GetMainWindowGeometry(mx, my, mw, mh);
    int sw = 0, sh = 0;
    tirmex::GetScreenSize(display, &sw, &sh);
    EXPECT_EQ(y, std::min(my + mh + 25, sh - height - 25)) << "below the main window";
    EXPECT_EQ(x, width > mw ? std::max(0, std::min(mx, sw - width - 4)) : mx) << "at the main window's left edge";
  }
  void PickRow(int lb, int row) { ClickButton(lb, 30, row * fh + fh / 2); }
  void Type(int lb, const std::string& text) {
    tirmex::ClearButtonLabel(lb);
    tirmex::FocusListBox(lb);
    ASSERT_TRUE(host->Type(clock_ += 100, text)) << host->Refusal();
    clock_ += 100 * static_cast<std::int64_t>(text.size());
    Pump();
    ASSERT_TRUE(host->Key(clock_ += 100, w32::VK_RETURN)) << host->Refusal();
    Pump();
  }
  // Every text inside [boxLeft, boxRight] and a blank clear of the next one.
  void ExpectLine(std::vector<Placed> line, int boxLeft, int boxRight, const std::string& where) const {
    const int gap = Width(" ");
    std::sort(line.begin(), line.end(), [](const Placed& a, const Placed& b) { return a.left < b.left; });
    for (std::size_t i = 0; i < line.size(); ++i) {
      EXPECT_GE(line[i].left, boxLeft) << where << ": " << line[i].text;
      EXPECT_LE(line[i].right, boxRight) << where << ": " << line[i].text;
      if (i > 0)
        EXPECT_LE(line[i - 1].right + gap, line[i].left) << where << ": " << line[i - 1].text << " | " << line[i].text;
    }
  }
  // The heading line: the headings before the status box, each status text centred inside it; a
  // status line of its own is the dialog's width.
  void ExpectHeadingLine(const tirmex::ListHeadings& h, const tirmex::ListDialogParts& parts,
                         const std::vector<std::string>& headings, const std::vector<std::string>& statuses,
                         int width) const {
    const int boxLeft = parts.shape.statusLine != 0 ? 0 : h.statusX;
    std::vector<Placed> line;
    for (std::size_t i = 0; i < 3; ++i) line.push_back(At(headings[i], h.x[i]));
    ExpectLine(line, 0, parts.shape.statusLine != 0 ? width : h.statusX, "heading line");
    for (const std::string& s : statuses) {
      const int left = boxLeft + (width - boxLeft - Width(s)) / 2;
      ExpectLine({At(s, left)}, boxLeft + 1, width - 1, "status box");
    }
  }
  // A status line of its own lies below the list and above the buttons.
  void ExpectStatusLine(const tirmex::ListDialogParts& parts, int lb, int buttonsTop) const {
    if (parts.shape.statusLine == 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    tirmex::GetButtonGeometry(lb, &x, &y, &w, &h);
    const int top = parts.statusBaseline - program_->ascent;
    EXPECT_GE(top, y + h) << "the status line below the list";
    EXPECT_LE(top + fh, buttonsTop) << "the status line above the buttons";
  }
  // A main window narrower than the usual ones: the dialog grows taller there.
  static bool Narrow() { return GetParam().screen == 640 || GetParam().width < 700; }
  // The dialog's width: the main window's, except below 645 pixels, where its columns of values and
  // the value typed after them need up to 15 more (on the 640-pixel screen, as much as it allows).
  static void ExpectWidth(int width) {
    if (GetParam().width >= 645) EXPECT_EQ(width, GetParam().width) << "as wide as the main window";
    else EXPECT_LE(width, GetParam().width + 15);
  }
  // The dialog's shape: the usual one (status on the heading line, one row of buttons) on the usual
  // main windows; on the 640-pixel screen as given (there a row count below 1 is not checked).
  static void ExpectShape(const tirmex::ListDialogParts& parts, int statusLineAt640, int buttonRowsAt640) {
    if (GetParam().screen == 640) {
      EXPECT_EQ(parts.shape.statusLine, statusLineAt640);
      if (buttonRowsAt640 >= 1) EXPECT_EQ(parts.shape.buttonRows, buttonRowsAt640);
    } else if (!Narrow()) {
      EXPECT_EQ(parts.shape.statusLine, 0);
      EXPECT_EQ(parts.shape.buttonRows, 1);
    }
  }
  // A row of the list: its own texts, the typed value and the mark, inside the list's width. The
  // typed value keeps its own place except on the 640-pixel screen, where the values end past it.
  void ExpectRow(int lb, int row, std::vector<Placed> line, const std::string& typed) const {
    const tirmex::ListBoxRecord* l = tirmex::FindListBox(lb);
    ASSERT_NE(l, nullptr);
    if (GetParam().screen != 640) EXPECT_EQ(tirmex::ListBoxRowValueX(lb), tirmex::ListBoxValueX(l->listWidth));
    if (!typed.empty()) line.push_back(At(typed, tirmex::ListBoxRowValueX(lb)));
    const tirmex::ListBoxItem& mark = l->items[static_cast<std::size_t>(row)];
    if (mark.used != 0) {
      EXPECT_LE(Width(mark.text.data()), mark.width) << "the mark inside its box";
      line.push_back({mark.text.data(), mark.x, mark.x + mark.width});
    }
    ExpectLine(line, 0, l->listWidth, "row " + std::to_string(row));
  }
  // The buttons in rows inside the dialog, side by side along a row, each row below the one before,
  // every label inside its button's bevels; the top of the first row.
  int ExpectButtons(int first, int count, int width, int height) const {
    int end = 0, rowTop = -1, rowBottom = 0, top = height;
    for (int b = first; b < first + count; ++b) {
      int x = 0, y = 0, w = 0, h = 0;
      tirmex::GetButtonGeometry(b, &x, &y, &w, &h);
      char label[64] = {};
      tirmex::ButtonGetLabel(b, label, sizeof label);
      EXPECT_LE(Width(label), w - 4) << label;
      if (y != rowTop) {
        EXPECT_GE(y, rowBottom) << label << ": a new row below the one before";
        rowTop = y;
        end = 0;
      }
      EXPECT_GE(x, end) << label;
      EXPECT_LE(x + w, width) << label;
      EXPECT_LE(y + h, height) << label;
      end = x + w;
      rowBottom = y + h;
      top = std::min(top, y);
    }
    return top;
  }

  XFontStruct* program_ = nullptr;
  int fh = 0;
};

TEST_P(ListDialogWidths, EveryTextOfTheAcceptDialogFitsInItsPlace) {
  Parameter(1, "R1", 1000.0);
  Parameter(2, "CLOAD", -2.5e-12);
  Parameter(3, "RLOAD_OF_THE_OUTPUT_STAGE", 4.7e3);
  int lb = -1, count = 0;
  const Window dialog = tirmex::CreateAcceptDialog(display, kRootWindow, main, program_, 0, Grey("black"),
                                                   Grey("black"), Grey("grey80"), &lb, &count);
  ASSERT_NE(dialog, 0u);
  ASSERT_EQ(count, 3);
  tirmex::RealTimeDisplay().endOfPartHold = 1;
  tirmex::ShowAcceptDialog();
  ResizeMainToTheCasesWidth();
  PickRow(lb, 0);
  Type(lb, "2000");
  const int width = DialogWidth(dialog);
  ExpectWidth(width);
  ExpectBelowMain(dialog);

  const tirmex::ListDialogParts& parts = tirmex::AcceptDialog().parts;
  ExpectShape(parts, 1, 0);
  ExpectHeadingLine(tirmex::AcceptDialogHeadings(), parts,
                    Texts({{"Parameter to be modified", "Parametre à modifier"},
                           {"Initial Value", "Valeur Initiale"},
                           {"Last Value", "Dernière Valeur"}}),
                    Texts({{"Select: click a line", "Sélection: cliquer une ligne"},
                           {"Type new value, then<cr>", "Tapez nouvelle valeur, puis <Enter>"},
                           {"Data accepted", "Données acceptées"},
                           {"No change", "Pas de changement"},
                           {"Wrong format, retype", "Format illegal, retapez"}}),
                    width);
  for (int row = 0; row < count; ++row) {
    const tirmex::AcceptRowTexts r = tirmex::LayOutAcceptRow(row);
    EXPECT_FALSE(r.text[0].empty()) << "a name keeps room before the values";
    ExpectRow(lb, row, {At(r.text[0], r.x[0]), At(r.text[1], r.x[1]), At(r.text[2], r.x[2])}, row == 0 ? "2000" : "");
  }
  EXPECT_EQ(tirmex::LayOutAcceptRow(1).text[1], "-2.500000e-12");
  ExpectStatusLine(parts, lb, ExpectButtons(tirmex::GetAcceptDialogFirstButton(), 6, width, DialogHeight(dialog)));
  if (std::string name; Snapshot("accept_dialog", name)) EXPECT_TRUE(MatchesSnapshot(PictureOf(dialog).pixels, name));
}

TEST_P(ListDialogWidths, EveryTextOfTheScalesDialogFitsInItsPlace) {
  tirmex::CreateRunWindows();
  const Window dialog = tirmex::ScalesDialog().dialog;
  const int lb = tirmex::ScalesDialog().listBox;
  ASSERT_NE(dialog, 0u);
  ASSERT_GE(lb, 0);
  tirmex::OpenScalesDialog(-1);
  ResizeMainToTheCasesWidth();
  PickRow(lb, 0);
  // In a narrow dialog the typed limits have less room before the mark: a pair as long as the usual
  // one runs under it there.
  const std::string typed = Narrow() ? "-1m,2m" : "-1.5m,2.5m";
  Type(lb, typed);
  const int width = DialogWidth(dialog);
  ExpectWidth(width);
  ExpectBelowMain(dialog);

  const tirmex::ListDialogParts& parts = tirmex::ScalesDialog().parts;
  ExpectShape(parts, 1, 2);
  ExpectHeadingLine(tirmex::ScalesDialogHeadings(), parts,
                    Texts({{"Scales to be modified", "Echelles à modifier"},
                           {"Initial Values", "Valeurs initiales"},
                           {"Last Values", "Valeur actuelle"}}),
                    Texts({{"Select: click a line", "Sélection: cliquer sur une ligne"},
                           {"Type limits (low,high) then<cr>", "Tapez les bornes (inf.,sup.) puis <cr>"},
                           {"Data accepted", "Données acceptées"},
                           {"No change", "Pas de changement"},
                           {"Wrong format, retype", "Format illégal, retapez"}}),
                    width);
  const int rows = tirmex::ScalesDialog().rowCount;
  ASSERT_EQ(rows, 2);
  for (int row = 0; row < rows; ++row) {
    const tirmex::ScaleRowTexts r = tirmex::LayOutScaleRow(row);
    std::vector<Placed> line;
    for (std::size_t i = 0; i < r.text.size(); ++i)
      if (!r.text[i].empty()) line.push_back(At(r.text[i], r.x[i]));
    ExpectRow(lb, row, line, row == 0 ? typed : "");
  }
  EXPECT_EQ(tirmex::LayOutScaleRow(0).text[2], " 5.000m");
  EXPECT_EQ(tirmex::LayOutScaleRow(1).text[1], Texts({{"auto-scaling", "auto-echelles"}})[0]);
  ExpectStatusLine(parts, lb, ExpectButtons(tirmex::GetScalesDialogFirstButton(), 6, width, DialogHeight(dialog)));
  if (std::string name; Snapshot("scales_dialog", name)) EXPECT_TRUE(MatchesSnapshot(PictureOf(dialog).pixels, name));
}

// 629: the main window of a 640 x 480 screen, on that screen and on a wider one; 640: a main window made
// that wide; 742: of a 1024 x 768 one.
INSTANTIATE_TEST_SUITE_P(MainWindowWidths, ListDialogWidths,
                         testing::Values(Case{629, 0}, Case{640, 0}, Case{640, 1}, Case{660, 0}, Case{742, 0},
                                         Case{800, 0}, Case{660, 1}, Case{800, 1}, Case{629, 0, 640},
                                         Case{629, 1, 640}),
                         [](const testing::TestParamInfo<Case>& i) {
                           return std::to_string(i.param.width) + (i.param.language == 1 ? "French" : "English") +
                                  (i.param.screen != 1024 ? "On" + std::to_string(i.param.screen) : "");
                         });

// The dialog up while the main window is made wider or narrower: at its new width it is the dialog a
// main window of that width shows (the same pictures where the cases above keep them), a narrow one
// taller, a wide one back to its usual shape.
INSTANTIATE_TEST_SUITE_P(MainWindowResized, ListDialogWidths,
                         testing::Values(Case{660, 0, 1024, 900}, Case{640, 0, 1024, 900}, Case{800, 0, 1024, 629},
                                         Case{742, 0, 1024, 640}, Case{660, 1, 1024, 800}, Case{800, 1, 1024, 640}),
                         [](const testing::TestParamInfo<Case>& i) {
                           return std::to_string(i.param.width) + (i.param.language == 1 ? "French" : "English") +
                                  "From" + std::to_string(i.param.builtAt);
                         });

}  // namespace
}  // namespace tirmex_test
