// MorvEdit's main window: menu bar, pull-downs, keyboard menu access, status fields and the
// document it shows.
#include "gui/editor/editor_window.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/frame/file_state.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/block_selection.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_links.hpp"
#include "gui/editor/text_search.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;

namespace {

constexpr int kMenus = 5;
constexpr int kMaxItems = 7;
constexpr int kItemHeight = 24;
constexpr int kBarTop = 4;
constexpr int kPullDownTop = 28;
// X numbers its function keys consecutively, so F1 plus 2 is F3.
constexpr KeySym kF3 = XK_F1 + 2;

// An underline is a zero-based index into the text beside it and serves both as the drawn mark and
// as the mnemonic letter. A value of -1 means neither: DrawUnderline and Matches both reject it.
struct MenuText {
  const char* english;
  int englishUnderline;
  const char* french;
  int frenchUnderline;
};

// Titles, then the items of each menu, in command-code order.
constexpr MenuText kMenuTitles[kMenus] = {
    {"File", 0, "Fichier", 0}, {"Edit", 0, "Edition", 0}, {"Options", 0, "Options", 0}, {"Help", 0, "Aide", 1},
    {"Tirmex", 2, "Tirmex", 2}};
constexpr int kMenuItemCounts[kMenus] = {5, 4, 4, 7, 0};
// A command code is the one-based item plus its menu's base: Copy, item 2 of the Edit menu, is 5 +
// 2 = 7. RunEditorCommand splits the codes up again by range.
constexpr int kMenuBase[kMenus] = {0, 5, 9, 13, 20};
// Checked at compile time: 0 + 5 = 5, 5 + 4 = 9, 9 + 4 = 13 and 13 + 7 = 20. An item added to one
// menu without moving the later bases would make two items share a code, and the build stops
// instead.
constexpr bool MenuBasesFollowCounts() {
  for (int m = 1; m < kMenus; ++m)
    if (kMenuBase[m] != kMenuBase[m - 1] + kMenuItemCounts[m - 1]) return false;
  return true;
}
static_assert(MenuBasesFollowCounts(), "each menu's command codes follow the previous menu's items");
constexpr MenuText kMenuItems[kMenus][kMaxItems] = {
    {{"New", 0, "Nouveau", 0},
     {"Load", 0, "Ouvrir", 0},
     {"Save", 0, "Enregistrer", 0},
     {"Save as", 5, "Enregistrer sous", 1},
     {"Exit", 1, "Sortir", 0}},
    {{"Cut", -1, "Couper", -1}, {"Copy", -1, "Copier", -1}, {"Paste", -1, "Coller", -1}, {"Clear", -1, "Rafraichir", -1}},
    {{"Tab", 0, "Tabulation", 0},
     {"Find", 0, "Rechercher", 2},
     {"Change", 0, "Changer", 1},
     {"BlockStyle", 0, "Style Bloc", 6}},
    {{"General", 0, "G\xe9neral", 0},
     {"Menus & commandes", 0, "Menus & commandes", 0},
     {"Shortcut keys", 9, "Raccourcis", 0},
     {"'File' menu", 1, "Menu 'Fichier'", 6},
     {"'Edit' menu", 1, "Menu 'Edition'", 6},
     {"'Option' menu", 1, "Menu 'Option'", 6},
     {"Facilities", 1, "Fonctionnalit\xe9s", 4}},
    {{"Go", 0, "Lancer", 0}, {"Help", 0, "Aide", 1}}};
// Indexed by item - 1, so the order must follow the Edit items above. These are labels for
// drawing; no key is matched against them here.
constexpr const char* kEditAccelerators[4] = {"Shift+Del", "Ctrl+Ins", "Shift+Ins", "Delete"};
constexpr const char* kUnnamed[2] = {"(Unnamed)", "(Sans titre)"};
constexpr const char* kOverwrite[2] = {"Overwrite", "Remplacer"};
constexpr const char* kReadOnly[2] = {"  [Read only]", "  [Lire seulement]"};
constexpr const char* kYankOne[2] = {"Yanked %d line", "Copie de %d ligne"};
constexpr const char* kYankMany[2] = {"Yanked %d lines", "Copie de %d lignes"};
// Its width reserves room for the position field, so the labels to the left of that field stay put
// while the digits change.
constexpr const char* kPositionTemplate = "00000:000";

// Any setting other than 1 counts as English, which keeps the result a valid index into the
// two-entry text tables.
int Language() { return GetLanguage() == 1 ? 1 : 0; }
const char* TextOf(const MenuText& t) { return Language() == 1 ? t.french : t.english; }
int UnderlineOf(const MenuText& t) { return Language() == 1 ? t.frenchUnderline : t.englishUnderline; }

// The whole state of the one editor window. A default-constructed value means that no editor
// exists, because topLevel is 0; creation and reset both assign such a value first.
struct EditorWindowState {
  Display display = 0;
  Window topLevel = 0, pullDown = 0;
  GC gc = 0;
  int mainEditbox = kMainEditbox;
  Pixel black = 0, white = 0, grey20 = 0, grey90 = 0, grey35 = 0, grey75 = 0, grey40 = 0, orange = 0, navy = 0;
  Pixel background = 0;
  XFontStruct* font = nullptr;
  char title[100] = {};
  char fileName[100] = {};
  int x = 0, y = 0, width = 0, height = 0;
  int requestedWidth = 0, requestedHeight = 0;
  int screenWidth = 0, screenHeight = 0;
  // Kept between calls because FitEditorToText adds flags and limits to what creation put here.
  XSizeHints hints;
  // Menus and items count from 1, and 0 means none. currentMenu can be set while open is 0: the
  // bar is then being browsed by keyboard with no pull-down showing.
  int open = 0, currentMenu = 0, highlighted = 0, itemUnderPointer = 0, menuUnderPointer = 0, chosen = 0;
  // Alt handling runs through altState. Pressing Alt gives kAltDown; another key before the
  // release makes it kAltMnemonic, while a release straight away activates the bar
  // (kAltBarActive). Pressing Alt on an active bar closes it and gives kAltSwallow, which eats
  // keys until Alt is released.
  int dialogActive = 0, altState = kAltIdle;
  // The fifth title stays hidden until AddEditorAppMenu raises this to kMenus.
  int menuCount = 4;
  int itemCounts[kMenus] = {5, 4, 4, 7, 0};
  int titleX[kMenus] = {}, titleWidth[kMenus] = {}, pullDownWidth[kMenus] = {};
  int widestEditItem = 0;
  char appTitle[30] = {};
  char appItems[2][30] = {};
  int appUnderlines[2] = {};
  EditorCommandProc appCallback = nullptr;
  // Cursor values count from 1. The drawn pair starts at -1, which no cursor position equals, so
  // the first unforced draw is not skipped.
  int cursorLine = 1, cursorColumn = 1, drawnLine = -1, drawnColumn = -1;
  char positionText[24] = {};
  char yankText[50] = {};
  int yankShown = 0;
  int overwriteShown = 0;
  int mapped = 0, hasFocus = 0, ctrlDigitsPending = 0;
  // Set while the editor itself hands the focus to its editbox: the top-level's focus-out that
  // follows is a move inside the editor, not a loss of it.
  int focusIntoBox = 0;
  char shownTitle[200] = {};
  TextGrid* document = nullptr;
};

EditorWindowState gState;
// Backs the reference returned by MenuBarYankText.
std::string gYankCopy;

bool Created() { return gState.topLevel != 0; }
// Without a font each width is 0, so the layout can still be computed.
int TextWidth(const char* text) { return gState.font ? XTextWidth(gState.font, text, static_cast<int>(std::strlen(text))) : 0; }

// ---- Layout ----

const char* ItemText(int menu, int item) {
  if (menu == 5) return TextOf(kMenuItems[4][item - 1]);
  return TextOf(kMenuItems[menu - 1][item - 1]);
}
int ItemUnderline(int menu, int item) { return UnderlineOf(kMenuItems[menu - 1][item - 1]); }

// Places the titles end to end, each as wide as its text plus 18 pixels. A first text of 30 pixels
// gives a width of 48, so the second title starts at 48. The offsets leave out the bar's left
// margin of 6, which users of titleX add themselves.
void LayoutMenuTitles() {
  int x = 0;
  for (int m = 0; m < kMenus; ++m) {
    gState.titleX[m] = x;
    gState.titleWidth[m] = TextWidth(TextOf(kMenuTitles[m])) + 18;
    x += gState.titleWidth[m];
  }
}

// Sizes each pull-down to its widest item plus 14 pixels of margin, but at least as wide as its
// title. The Edit menu also gets a column for the accelerators with a gap of 7.
void LayoutPullDowns() {
  gState.widestEditItem = 0;
  for (int i = 1; i <= 4; ++i) gState.widestEditItem = std::max(gState.widestEditItem, TextWidth(ItemText(2, i)));
  int accelerators = 0;
  for (const char* a : kEditAccelerators) accelerators = std::max(accelerators, TextWidth(a));
  for (int m = 1; m <= kMenus; ++m) {
    int widest = 0;
    for (int i = 1; i <= gState.itemCounts[m - 1]; ++i) widest = std::max(widest, TextWidth(ItemText(m, i)));
    const int accelerator = m == 2 ? accelerators + 7 : 0;
    gState.pullDownWidth[m - 1] = std::max(widest + accelerator + 14, gState.titleWidth[m - 1]);
  }
}

// Both layouts follow the language of the moment.
void Layout() {
  // The titles come first, since LayoutPullDowns reads titleWidth as its lower limit.
  LayoutMenuTitles();
  LayoutPullDowns();
}

// ---- Drawing ----

void DrawUnderline(Window w, int x, int y, const char* text, int position) {
  // An index outside the text draws nothing, which is how items marked -1 stay without an
  // underline.
  if (position < 0 || position >= static_cast<int>(std::strlen(text))) return;
  // Measuring the text before the letter finds its left edge in a proportional font as well.
  const int from = x + XTextWidth(gState.font, text, position);
  const int width = XTextWidth(gState.font, text + position, 1);
  XDrawLine(gState.display, w, gState.gc, from, y, from + width - 1, y);
}

void DrawMenuTitles() {
  if (!Created()) return;
  // Measured again at each draw, so a change of language since the last one moves the titles
  // correctly.
  Layout();
  for (int m = 1; m <= gState.menuCount; ++m) {
    const int x = gState.titleX[m - 1] + 6, width = gState.titleWidth[m - 1];
    const bool current = m == gState.currentMenu;
    XSetForeground(gState.display, gState.gc, current ? gState.grey35 : gState.background);
    XFillRectangle(gState.display, gState.topLevel, gState.gc, x, kBarTop, width, 24);
    if (current)
      DrawSingleBevel(gState.display, gState.topLevel, gState.gc, gState.grey90, gState.grey20, 1, x, kBarTop, width,
                      24);
    const char* text = TextOf(kMenuTitles[m - 1]);
    XSetForeground(gState.display, gState.gc, current ? gState.white : gState.black);
    XDrawString(gState.display, gState.topLevel, gState.gc, x + 9, 21, text, static_cast<int>(std::strlen(text)));
    DrawUnderline(gState.topLevel, x + 9, 23, text, UnderlineOf(kMenuTitles[m - 1]));
  }
}

void DrawMenuItem(int item, bool highlighted) {
  const int m = gState.currentMenu;
  // Item 0 reaches this point when Highlight moves from or to "nothing highlighted", and is
  // dropped here.
  if (m < 1 || item < 1 || item > gState.itemCounts[m - 1]) return;
  const int width = gState.pullDownWidth[m - 1];
  const int top = (item - 1) * kItemHeight;
  XSetForeground(gState.display, gState.gc, highlighted ? gState.grey35 : gState.background);
  XFillRectangle(gState.display, gState.pullDown, gState.gc, 2, top + 2, width - 4, 22);
  XSetForeground(gState.display, gState.gc, highlighted ? gState.white : gState.black);
  const char* text = ItemText(m, item);
  XDrawString(gState.display, gState.pullDown, gState.gc, 7, top + 18, text, static_cast<int>(std::strlen(text)));
  if (m == 2) {
    const char* a = kEditAccelerators[item - 1];
    // The column starts after a margin of 7, the widest Edit item and a gap of 7. With another
    // margin of 7 on the right this adds up to the width computed in LayoutPullDowns.
    XDrawString(gState.display, gState.pullDown, gState.gc, gState.widestEditItem + 14, top + 18, a,
                static_cast<int>(std::strlen(a)));
  } else if (m == 5) {
    DrawUnderline(gState.pullDown, 7, top + 20, text, UnderlineOf(kMenuItems[4][item - 1]));
  } else {
    DrawUnderline(gState.pullDown, 7, top + 20, text, ItemUnderline(m, item));
  }
}

void DrawPullDown() {
  const int m = gState.currentMenu;
  if (m < 1) return;
  // Each item takes 24 pixels and the last 2 close the border: five items make 122. Every caller
  // that sizes the window or tests the pointer against it uses the same sum.
  const int width = gState.pullDownWidth[m - 1], height = gState.itemCounts[m - 1] * kItemHeight + 2;
  DrawSingleBevel(gState.display, gState.pullDown, gState.gc, gState.grey90, gState.grey20, 2, 0, 0, width, height);
  DrawSingleBevel(gState.display, gState.pullDown, gState.gc, gState.grey75, gState.grey40, 2, 1, 1, width - 2,
                  height - 2);
  for (int i = 1; i <= gState.itemCounts[m - 1]; ++i) DrawMenuItem(i, i == gState.highlighted);
}

// A status field's bevel around text drawn right-aligned to `right` on baseline 21.
void DrawFieldBevel(int left, int textWidth, Pixel light, Pixel dark) {
  const int top = 21 - gState.font->ascent - 3, height = gState.font->ascent + gState.font->descent + 6;
  DrawSingleBevel(gState.display, gState.topLevel, gState.gc, light, dark, 1, left - 5, top, textWidth + 10, height);
}

void DrawCursorPosition(bool force) {
  if (!Created()) return;
  if (!force && gState.cursorLine == gState.drawnLine && gState.cursorColumn == gState.drawnColumn) return;
  std::snprintf(gState.positionText, sizeof gState.positionText, "%05d:%03d", gState.cursorLine, gState.cursorColumn);
  gState.drawnLine = gState.cursorLine;
  gState.drawnColumn = gState.cursorColumn;
  const int tw = TextWidth(gState.positionText);
  // A line number above 99999 is wider than the template, so the area cleared grows with it.
  const int widest = std::max(tw, TextWidth(kPositionTemplate));
  const int left = gState.width - 15 - tw;
  XSetForeground(gState.display, gState.gc, gState.background);
  XFillRectangle(gState.display, gState.topLevel, gState.gc, gState.width - 15 - widest - 6, kBarTop, widest + 12, 22);
  DrawFieldBevel(left, tw, gState.grey90, gState.grey20);
  XSetForeground(gState.display, gState.gc, gState.black);
  XDrawString(gState.display, gState.topLevel, gState.gc, left, 21, gState.positionText,
              static_cast<int>(std::strlen(gState.positionText)));
}

// Right edge of the overwrite label, measured from the template and not from the current digits,
// so that drawing and erasing meet at the same place.
int OverwriteRight() { return gState.width - 15 - TextWidth(kPositionTemplate) - 15; }

// Erasing paints the same bevel and text again in the background colour. It therefore works only
// at the place and with the text used when the label was drawn.
void PaintOverwriteLabel(bool shown) {
  if (!Created()) return;
  const char* text = kOverwrite[Language()];
  const int tw = TextWidth(text), left = OverwriteRight() - tw;
  if (shown) {
    DrawFieldBevel(left, tw, gState.grey90, gState.grey20);
  } else {
    DrawFieldBevel(left, tw, gState.background, gState.background);
  }
  XSetForeground(gState.display, gState.gc, shown ? gState.orange : gState.background);
  XDrawString(gState.display, gState.topLevel, gState.gc, left, 21, text, static_cast<int>(std::strlen(text)));
}

// Erases in the same way as the overwrite label, by repainting yankText in the background colour.
// The old text must still be in yankText at that moment, so erase before writing a new message.
void PaintYankMessage(bool shown) {
  if (!Created() || gState.yankText[0] == '\0') return;
  // Leaves room for the overwrite label whether or not it is showing, so the two cannot overlap.
  const int right = gState.width - 30 - TextWidth(kPositionTemplate) - TextWidth(kOverwrite[Language()]) - 15;
  const int tw = TextWidth(gState.yankText), left = right - tw;
  DrawFieldBevel(left, tw, shown ? gState.grey90 : gState.background, shown ? gState.grey20 : gState.background);
  XSetForeground(gState.display, gState.gc, shown ? gState.navy : gState.background);
  XDrawString(gState.display, gState.topLevel, gState.gc, left, 21, gState.yankText,
              static_cast<int>(std::strlen(gState.yankText)));
}

void DrawEditorFrame() {
  DrawBevelBox(gState.display, gState.topLevel, 2, 2, gState.width - 4, 28, gState.grey90, gState.grey20, -2);
  DrawBevelBox(gState.display, gState.topLevel, 2, 32, gState.width - 4, gState.height - 34, gState.grey90,
               gState.grey20, -2);
  DrawMenuTitles();
  DrawCursorPosition(true);
  // The editbox's own record decides here, not overwriteShown.
  if (GetEditboxRecords()[gState.mainEditbox].overwrite) PaintOverwriteLabel(true);
  if (gState.yankShown) PaintYankMessage(true);
}

// ---- Pull-downs ----

void PlacePullDown(int map, int menu, int clear) {
  // With no current menu the window shrinks to 1 by 1 pixel, since X refuses a window of size
  // zero.
  if (menu < 1) {
    XMoveResizeWindow(gState.display, gState.pullDown, 0, 0, 1, 1);
  } else {
    XMoveResizeWindow(gState.display, gState.pullDown, gState.titleX[menu - 1] + 6, kPullDownTop,
                      gState.pullDownWidth[menu - 1], gState.itemCounts[menu - 1] * kItemHeight + 2);
  }
  if (map) {
    XMapRaised(gState.display, gState.pullDown);
    gState.open = 1;
  }
  // For a pull-down that is already mapped and moves to another menu: the old items are wiped
  // before the new ones are drawn.
  if (clear) {
    XClearWindow(gState.display, gState.pullDown);
    DrawPullDown();
  }
}

void GiveFocusToBox() {
  // Set before the focus moves, so that the focus-out this causes on the top-level is taken as
  // internal by EditorWindowEvent.
  gState.focusIntoBox = 1;
  FocusEditbox(gState.mainEditbox);
}

// Hides the pull-down, clears the menu selection and hands the keys back to the text. Callers must
// work out the chosen command beforehand, because currentMenu and highlighted are 0 afterwards.
// altState is left alone: each caller sets it, to kAltIdle or, when Alt closed the menu, to
// kAltSwallow.
void ClosePullDown() {
  XUnmapWindow(gState.display, gState.pullDown);
  gState.open = 0;
  gState.currentMenu = gState.highlighted = gState.itemUnderPointer = gState.menuUnderPointer = 0;
  DrawMenuTitles();
  GiveFocusToBox();
  SetAltDigitsActive(0);
}

// Repaints just the item that loses the highlight and the one that gains it. Item 0 removes the
// highlight.
void Highlight(int item) {
  if (item == gState.highlighted) return;
  if (gState.open) DrawMenuItem(gState.highlighted, false);
  gState.highlighted = item;
  if (gState.open) DrawMenuItem(item, true);
}

// Opens a menu with its first item highlighted, ready for the arrow keys. Mapping comes before
// drawing because X discards what is drawn into an unmapped window.
void OpenPullDownOf(int menu) {
  gState.currentMenu = menu;
  gState.highlighted = 1;
  DrawMenuTitles();
  PlacePullDown(1, menu, 0);
  XClearWindow(gState.display, gState.pullDown);
  DrawPullDown();
}

// The bar's current title moves to another menu; an open pull-down follows it.
void SwitchMenu(int menu) {
  gState.currentMenu = menu;
  DrawMenuTitles();
  // With the pull-down closed only the title moves, and the highlight is left as it is until a
  // menu opens.
  if (gState.open) {
    gState.highlighted = 1;
    PlacePullDown(0, menu, 1);
  }
}

// Returns the one-based title under x, or 0 to the right of the last visible title or in the left
// margin.
int MenuTitleAt(int x) {
  Layout();
  for (int m = 1; m <= gState.menuCount; ++m) {
    const int left = gState.titleX[m - 1] + 6;
    if (x >= left && x < left + gState.titleWidth[m - 1]) return m;
  }
  return 0;
}

// Turns a height inside the pull-down into an item. A row ends at i * 24, so y = 24 is item 1 and
// y = 25 is item 2. Below the seventh row the result would be 8, more than any menu holds, and so
// becomes 0, as does a row past the current menu's own count.
int MenuItemAt(int y) {
  int item = 8;
  for (int i = 1; i <= 7; ++i) {
    if (y < i * kItemHeight + 1) {
      item = i;
      break;
    }
  }
  const int m = gState.currentMenu;
  return m < 1 || item > gState.itemCounts[m - 1] ? 0 : item;
}

// ---- Mnemonics ----

bool Matches(char typed, const char* text, int position) {
  if (position < 0 || position >= static_cast<int>(std::strlen(text))) return false;
  // tolower and toupper are defined for unsigned char values; a plain char may be negative for
  // accented letters such as those in the French texts.
  const unsigned char letter = static_cast<unsigned char>(text[position]);
  const unsigned char c = static_cast<unsigned char>(typed);
  return c == std::tolower(letter) || c == std::toupper(letter);
}

// The first title that matches wins, and titles beyond menuCount are not looked at.
int FindMenuByMnemonic(char typed) {
  for (int m = 1; m <= gState.menuCount; ++m)
    if (Matches(typed, TextOf(kMenuTitles[m - 1]), UnderlineOf(kMenuTitles[m - 1]))) return m;
  return 0;
}

int FindItemByMnemonic(int menu, char typed) {
  if (menu == 2) return 0;  // the Edit items show accelerators instead
  // The application menu accepts G and H in both languages. In French the underlined letters, L of
  // "Lancer" and i of "Aide", work as well through the loop below.
  if (menu == 5) {
    if (typed == 'g' || typed == 'G') return gState.itemCounts[4] >= 1 ? 1 : 0;
    if (typed == 'h' || typed == 'H') return gState.itemCounts[4] >= 2 ? 2 : 0;
  }
  for (int i = 1; i <= gState.itemCounts[menu - 1]; ++i) {
    const MenuText& t = menu == 5 ? kMenuItems[4][i - 1] : kMenuItems[menu - 1][i - 1];
    if (Matches(typed, TextOf(t), UnderlineOf(t))) return i;
  }
  return 0;
}

// ---- Commands ----

void EditMenuCommand(int command) {
  switch (command) {
    case kCommandCut:
      // Cut and Clear without an active block return here or below, before the flag at the end is
      // set.
      if (!IsBlockActive()) return;
      // The copy must run first, while the block is still there to be taken.
      EditBlockCommand(kBlockCopy);
      EditClearCommand();
      break;
    case kCommandCopy:
      EditBlockCommand(kBlockCopy);
      break;
    case kCommandPaste:
      EditBlockCommand(kBlockPaste);
      SetRowsRepaintFlag(1);
      UpdateEditboxView(gState.mainEditbox, 0);
      break;
    case kCommandClear:
      if (!IsBlockActive()) return;
      EditClearCommand();
      break;
    default:
      return;
  }
  // Copy leaves the text as it was, so it alone of the four skips the flag.
  if (command != kCommandCopy) SetMainEditboxFlag(1);
}

int IsAltKey(KeySym k) { return k == XK_Menu || k == XK_Alt_L || k == XK_Meta_L; }
int IsControlKey(KeySym k) { return k == XK_Control_L || k == XK_Control_R; }

// ---- Events of the two windows ----

void ButtonPressOnBar(const XButtonEvent& b) {
  // A click counts once the window has the focus, no question is waiting and the pointer is inside
  // the bar, y from 5 to 29.
  if (!gState.hasFocus || gState.dialogActive || !(b.y > 4 && b.y < 30)) return;
  const int m = MenuTitleAt(b.x);
  // The second condition lets a click open the title that the keyboard has already made current.
  // Without it nothing would happen, since the menu does not change.
  if (m != gState.currentMenu || (gState.altState == kAltBarActive && !gState.open)) {
    // m is 0 when the click misses the titles while a menu is current. The pull-down then becomes
    // the 1 by 1 window with open still set, and the button release closes it.
    gState.currentMenu = m;
    DrawMenuTitles();
    if (!gState.open) {
      gState.highlighted = 0;
      PlacePullDown(1, m, 0);
      XClearWindow(gState.display, gState.pullDown);
      DrawPullDown();
      gState.altState = kAltBarActive;
    } else {
      gState.highlighted = 0;
      PlacePullDown(0, m, 1);
    }
  }
}

// Follows the pointer while a pull-down is open. Motion can be reported against the top-level or
// against the pull-down, so the item is worked out in the coordinates of whichever window the
// event names.
void MotionOverMenus(const XEvent& e) {
  if (!gState.open) return;
  const int x = e.xmotion.x, y = e.xmotion.y, m = gState.currentMenu;
  int item = 0;
  if (e.xany.window == gState.topLevel) {
    if (y > 4 && y < 30) {
      const int over = MenuTitleAt(x);
      // Crossing another title switches the open menu at once, with nothing highlighted until the
      // pointer reaches an item.
      if (over != 0 && over != m) {
        gState.currentMenu = over;
        gState.highlighted = gState.itemUnderPointer = 0;
        DrawMenuTitles();
        PlacePullDown(0, over, 1);
        return;
      }
    }
    if (m >= 1) {
      const int left = gState.titleX[m - 1] + 6;
      // Here x and y belong to the top-level, so the pull-down's offset is taken off first: y = 60
      // becomes 32, which is item 2.
      if (x > left && x < left + gState.pullDownWidth[m - 1] && y > kPullDownTop &&
          y < gState.itemCounts[m - 1] * kItemHeight + 30)
        item = MenuItemAt(y - kPullDownTop);
    }
  } else if (m >= 1 && x > 0 && x < gState.pullDownWidth[m - 1] && y > 0 &&
             y < gState.itemCounts[m - 1] * kItemHeight + 2) {
    item = MenuItemAt(y);
  }
  gState.itemUnderPointer = item;
  Highlight(item);
}

// Runs a command after the menu has closed. Code 0, a release with no item highlighted, does
// nothing.
void RunChosen(int command) {
  gState.chosen = command;
  if (command > 0) RunEditorCommand(command);
  gState.chosen = 0;
}

// Ends a click or drag that began on the bar. A release on the current title keeps the pull-down
// open for the keyboard or a second click, one on an item runs it, and one elsewhere closes the
// menu.
void ButtonReleaseOnBar(const XButtonEvent& b) {
  if (gState.dialogActive) return;
  const int m = gState.currentMenu;
  if (m < 1) {
    if (gState.open) {
      ClosePullDown();
      gState.altState = kAltIdle;
    }
    return;
  }
  const int left = gState.titleX[m - 1] + 6, width = gState.pullDownWidth[m - 1];
  const int bottom = gState.itemCounts[m - 1] * kItemHeight + 30;
  const bool onTitle = b.y > 4 && b.y < 28 && b.x >= left && b.x < left + gState.titleWidth[m - 1];
  if (!onTitle && (b.x <= left || b.x >= left + width || b.y >= bottom)) {
    ClosePullDown();
    gState.altState = kAltIdle;
  } else if (onTitle) {
    if (!gState.open) PlacePullDown(1, m, 0);
    // The first item is highlighted so that Return and the arrow keys have a starting point.
    Highlight(1);
    XClearWindow(gState.display, gState.pullDown);
    DrawPullDown();
    gState.altState = kAltBarActive;
    // The keys go to the editbox's window, which must not rise over the open pull-down.
    gState.focusIntoBox = 1;
    XSetInputFocus(gState.display, GetEditboxWindow(gState.mainEditbox), 0, 0);
  } else {
    // Worked out before ClosePullDown clears the highlight. Item 2 of Options gives 2 + 9 = 11.
    const int command = b.y > 4 && gState.highlighted > 0 ? gState.highlighted + kMenuBase[m - 1] : 0;
    ClosePullDown();
    gState.altState = kAltIdle;
    RunChosen(command);
  }
}

void ConfigureEditor(const XConfigureEvent& c) {
  // An unchanged size means a plain move, and the editbox needs no resizing.
  if (c.width == gState.width && c.height == gState.height) {
    gState.x = c.x;
    gState.y = c.y;
    return;
  }
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, px = 0, py = 0;
  std::uint32_t mask = 0;
  XQueryPointer(gState.display, gState.topLevel, &root, &child, &rootX, &rootY, &px, &py, &mask);
  // A drag of the left or upper edge moves the window as it grows. The layer reports the corner
  // with every change (the move of such a drag comes as an event of its own, before the new size),
  // so the stored corner takes the reported one; deducting the growth as well would count the move
  // twice. A drag by the left or upper edge stops the corner at -4.
  const int leftEdge = gState.mapped && px < c.width / 2 ? 1 : 0;
  const int upperEdge = gState.mapped && py < c.height / 2 ? 1 : 0;
  gState.x = leftEdge ? std::max(-4, c.x) : c.x;
  gState.y = upperEdge ? std::max(-4, c.y) : c.y;
  gState.width = c.width;
  gState.height = c.height;
  // The editbox sits at 4, 34 with 4 pixels free to the right and below, hence 8 off the width and
  // 38 off the height. The lower limit of 0 covers a window smaller than its frame.
  if (gState.mapped)
    ResizeEditbox(gState.mainEditbox, leftEdge, upperEdge, std::max(0, gState.width - 8),
                  std::max(0, gState.height - 38));
}

// Redraws the whole content but clips it to the exposed rectangle, so the rest of the window does
// not flicker.
void ExposeEditor(const XEvent& e) {
  XRectangle clip;
  clip.x = static_cast<std::int16_t>(e.xexpose.x);
  clip.y = static_cast<std::int16_t>(e.xexpose.y);
  clip.width = static_cast<std::uint16_t>(e.xexpose.width);
  clip.height = static_cast<std::uint16_t>(e.xexpose.height);
  XSetClipRectangles(gState.display, gState.gc, 0, 0, &clip, 1, Unsorted);
  if (e.xany.window == gState.pullDown)
    DrawPullDown();
  else
    DrawEditorFrame();
  // The same GC serves all other drawing, which would stay cut to this rectangle if the clip were
  // left in place.
  XSetClipMask(gState.display, gState.gc, 0);
}

// The size callback of the main editbox: the window follows the text's wanted size.
void FitEditorToText(int width, int height, int maxWidth, int maxHeight) {
  // The requested size is remembered apart from the current one, because ShowEditorWindow and
  // RelayoutEditorWindow go back to it after the user has resized the window.
  gState.width = gState.requestedWidth = width + 8;
  gState.height = gState.requestedHeight = height + 38;
  gState.hints.max_width = std::min(maxWidth + 8, gState.screenWidth);
  gState.hints.max_height = std::min(maxHeight + 38, gState.screenHeight);
  gState.hints.flags |= PMaxSize;
  // The window is moved left or up if it would come closer than 22 pixels to the right or 44 to
  // the bottom of the screen. On a screen 1024 wide, x = 300 and width 800 reach 1122, so x
  // becomes 1024 - 800 - 22 = 202. A window too large to fit starts at 0.
  if (gState.x + gState.width + 22 > gState.screenWidth || gState.y + gState.height + 44 > gState.screenHeight) {
    if (gState.x + gState.width + 22 > gState.screenWidth) gState.x = std::max(0, gState.screenWidth - gState.width - 22);
    if (gState.y + gState.height + 44 > gState.screenHeight)
      gState.y = std::max(0, gState.screenHeight - gState.height - 44);
    gState.hints.flags |= PPosition;
  }
  gState.hints.x = gState.x;
  gState.hints.y = gState.y;
  XSetWMNormalHints(gState.display, gState.topLevel, &gState.hints);
  XMoveResizeWindow(gState.display, gState.topLevel, gState.x, gState.y, gState.width, gState.height);
}

}  // namespace

// ---- Creation ----

void CreateEditorWindow(Display display, Window /*parent*/, Window topLevel, Visual* visual, Pixel background, int x,
                        int y, int width, int height, const char* title, Pixel textBackground, Pixel textPixel,
                        const char* fontName, XFontStruct* font, Window transientFor, int screenWidth,
                        int screenHeight, int fit80Columns, int depth) {
  EditorWindowState& s = gState;
  // Every field returns to its default, so the document and the application menu must be attached
  // after this call.
  s = EditorWindowState{};
  s.display = display;
  s.topLevel = topLevel;
  s.background = background;
  s.font = font;
  s.x = x;
  s.y = y;
  s.width = s.requestedWidth = width;
  s.height = s.requestedHeight = height;
  s.screenWidth = screenWidth;
  s.screenHeight = screenHeight;
  s.hints.flags = PPosition;
  s.hints.x = x;
  s.hints.y = y;
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  // Asks the window manager to send a message when the user closes the window; EditorWindowEvent
  // treats that message as the Exit command.
  XSetWMProtocols(display, topLevel, &deleteWindow, 1);
  if (transientFor != 0) XSetTransientForHint(display, topLevel, transientFor);
  XWMHints wm;
  wm.flags = InputHint;
  wm.input = 1;
  XSetWMHints(display, topLevel, &wm);
  XSetWMNormalHints(display, topLevel, &s.hints);
  std::snprintf(s.title, sizeof s.title, "%s", title != nullptr ? title : "");
  // Must be filled in before UpdateEditorTitle, which reads it.
  std::snprintf(s.fileName, sizeof s.fileName, "%s", kUnnamed[Language()]);
  UpdateEditorTitle();
  s.gc = XCreateGC(display, topLevel, 0, nullptr);
  s.black = GetColorPixel("black");
  s.white = GetColorPixel("white");
  s.grey20 = GetColorPixel("grey20");
  s.grey90 = GetColorPixel("grey90");
  s.grey35 = GetColorPixel("grey35");
  s.grey75 = GetColorPixel("grey75");
  s.grey40 = GetColorPixel("grey40");
  s.orange = GetOrangePixel();
  s.navy = GetNavyBluePixel();
  if (s.font != nullptr) XSetFont(display, s.gc, s.font);
  s.mainEditbox = EditboxCreate(display, topLevel, 4, 34, width - 8, height - 38, textBackground, textPixel,
                                GetColorPixel("grey70"), GetColorPixel("medium spring green"), 0, 0, 4, 4,
                                fontName != nullptr ? fontName : "fixedsys", 0, 1, screenWidth, screenHeight, 1, font,
                                fit80Columns, depth, visual);
  // mainEditbox is used as an index into the editbox records, so a negative failure code must not
  // be stored in it.
  if (s.mainEditbox < 0) s.mainEditbox = kMainEditbox;
  SetEditboxCursorCallback(s.mainEditbox, EditorCursorMoved);
  XSetWindowAttributes a;
  a.background_pixel = background;
  a.event_mask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask | ExposureMask;
  // The size given here is provisional: PlacePullDown sets the real one before the window is
  // mapped.
  s.pullDown = XCreateWindow(display, topLevel, 6, kPullDownTop, 10, 5 * kItemHeight + 2, 0, depth, 0, visual,
                             CWBackPixel | CWEventMask, &a);
  // Comes after the main editbox, whose number it is given.
  CreateEditorDialog(display, visual, topLevel, topLevel, font, background, s.mainEditbox, depth);
  Layout();
}

// Switches on the fifth menu with up to two items and keeps the callback that RunAppMenuCommand
// calls. Null texts are stored as empty and a null underline array as zeros. The strings are
// copied, so the caller may release its own.
void AddEditorAppMenu(Window /*window*/, const char* title, int itemCount, const char* const* items,
                      const int* underlines, EditorCommandProc callback) {
  EditorWindowState& s = gState;
  s.menuCount = kMenus;
  // The state holds two items; the fixed table draws and matches them.
  s.itemCounts[4] = std::clamp(itemCount, 0, 2);
  std::snprintf(s.appTitle, sizeof s.appTitle, "%s", title != nullptr ? title : "");
  for (int i = 0; i < s.itemCounts[4]; ++i) {
    std::snprintf(s.appItems[i], sizeof s.appItems[i], "%s", items != nullptr && items[i] ? items[i] : "");
    s.appUnderlines[i] = underlines != nullptr ? underlines[i] : 0;
  }
  s.appCallback = callback;
  Layout();
}

int GetGoCommandCode() { return kCommandGo; }

// Needs the editbox made by CreateEditorWindow. FitEditorToText goes along as the callback through
// which the editbox asks for a window size.
void AttachEditorDocument(TextGrid* grid) {
  gState.document = grid;
  AttachTextGrid(gState.mainEditbox, grid, FitEditorToText);
}

// Returns 0 without an editor or a document, and 1 once the window is up. It opens at the stored
// corner in the requested size, not in the size a user last dragged it to.
int ShowEditorWindow(int column, int line, int markFlag, int regionCount, const MarkedRegion* regions) {
  EditorWindowState& s = gState;
  if (!Created() || s.document == nullptr) return 0;
  XMoveResizeWindow(s.display, s.topLevel, s.x, s.y, s.requestedWidth, s.requestedHeight);
  if (s.document->fileName[0] != '\0') {
    std::snprintf(s.fileName, sizeof s.fileName, "%s", s.document->fileName);
  } else {
    std::snprintf(s.fileName, sizeof s.fileName, "%s", kUnnamed[Language()]);
    CheckFileAccess("");
  }
  UpdateEditorTitle();
  XMapRaised(s.display, s.topLevel);
  // Set at once and not left to the MapNotify event, so that IsEditorMapped and IsEditorFocused
  // already answer 1 while ShowEditbox runs.
  s.mapped = 1;
  s.hasFocus = 1;
  ShowEditbox(s.mainEditbox, column, line, markFlag, regionCount, regions);
  ResetSearch();
  return 1;
}

namespace {
void (*gEditorClosedHook)() = nullptr;
}  // namespace

void SetEditorClosedHook(void (*hook)()) { gEditorClosedHook = hook; }

// Hides the window without destroying it, so ShowEditorWindow can bring it back with the same
// document. A second call stops at the mapped test, which keeps the hook from running twice for
// one closing.
void CloseEditorWindow() {
  EditorWindowState& s = gState;
  if (!Created() || !s.mapped) return;
  ResetEditboxView(s.mainEditbox);
  XUnmapSubwindows(s.display, s.topLevel);
  XUnmapWindow(s.display, s.topLevel);
  s.mapped = 0;
  ClearBlockSelection();
  s.currentMenu = s.highlighted = s.itemUnderPointer = s.menuUnderPointer = s.open = s.chosen = s.dialogActive = 0;
  s.altState = kAltIdle;
  s.cursorLine = s.cursorColumn = 1;
  // Called last, when the state already describes a closed editor.
  if (gEditorClosedHook) gEditorClosedHook();
}

void CloseEditorFromMenu() { CloseEditorWindow(); }

// Gives the window and the editbox back the size last requested, and does nothing if they still
// have it.
void RelayoutEditorWindow() {
  EditorWindowState& s = gState;
  if (!Created() || (s.width == s.requestedWidth && s.height == s.requestedHeight)) return;
  XResizeWindow(s.display, s.topLevel, s.requestedWidth, s.requestedHeight);
  ResizeEditbox(s.mainEditbox, 0, 0, s.requestedWidth - 8, s.requestedHeight - 38);
}

// Copies the complete field of 100 bytes whatever the length of the name, so the buffer must hold
// at least that many.
void GetEditorFileName(char* buffer) { std::memcpy(buffer, gState.fileName, sizeof gState.fileName); }

void SetEditorFileName(const char* name) {
  // A name the field cannot hold whole would be another file's: the text counts as unnamed, and a
  // save asks for a name.
  if (name == nullptr || std::strlen(name) >= sizeof gState.fileName) name = kUnnamed[Language()];
  std::snprintf(gState.fileName, sizeof gState.fileName, "%s", name);
  // The document keeps its name, so that the editor opens on it again under that name.
  if (gState.document != nullptr)
    std::snprintf(gState.document->fileName, sizeof gState.document->fileName, "%s", GetSaveFileName());
}

// Returns an empty string for a text without a name. Both languages are compared, since the
// language can change after the name was set: "(Sans titre)" still counts as unnamed when the
// editor runs in English.
const char* GetSaveFileName() {
  for (const char* unnamed : kUnnamed)
    if (std::strcmp(gState.fileName, unnamed) == 0) return "";
  return gState.fileName;
}

// Builds "title - NAME" plus the read-only mark. Only a local copy is put in capitals, so fileName
// keeps the spelling needed for saving; notes.txt shows as NOTES.TXT. The unnamed text keeps its
// own case.
void UpdateEditorTitle() {
  EditorWindowState& s = gState;
  char name[100];
  std::snprintf(name, sizeof name, "%s", s.fileName);
  if (GetSaveFileName()[0] != '\0')
    for (char* c = name; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  std::snprintf(s.shownTitle, sizeof s.shownTitle, "%s - %s%s", s.title, name, IsReadOnly() ? kReadOnly[Language()] : "");
  if (s.topLevel != 0) XStoreName(s.display, s.topLevel, s.shownTitle);
}

// A null or empty name means the document's own. The editor does not take over a name given here:
// fileName is unchanged, and the caller gets the save status.
int SaveEditorText(const char* name) {
  const int status = SaveEditboxText(gState.mainEditbox, name != nullptr && name[0] ? name : GetSaveFileName());
  if (status == kSaveDone) UpdateEditorTitle();
  return status;
}

// Saves elsewhere without letting the editor believe its own file was saved: the recorded file
// state and the changed mark are taken before the save and put back after it, whether or not it
// succeeded. The title is refreshed once both are back.
int SaveEditorCopy(const char* name) {
  const EditorFileState own = RecordedFileState();
  const int modified = IsEditorTextModified();
  const int status = SaveEditorText(name);
  RestoreRecordedFileState(own);
  SetEditboxChanged(gState.mainEditbox, modified);
  UpdateEditorTitle();
  return status;
}

int IsEditorTextModified() { return IsEditboxChanged(gState.mainEditbox) ? 1 : 0; }
Window GetEditorWindow() { return gState.topLevel; }
void GetEditorPosition(int& x, int& y) {
  x = gState.x;
  y = gState.y;
}
// The same 8 and 38 by which the window exceeds its editbox at creation and at every resize.
void GetEditboxMargins(int& horizontal, int& vertical) {
  horizontal = 8;
  vertical = 38;
}
// An editbox outside an editor window (no editor made) has nothing to wait for.
int IsEditorMapped() { return !Created() || gState.mapped ? 1 : 0; }
int IsEditorFocused() { return !Created() || gState.hasFocus ? 1 : 0; }

void FreeEditorStorage() {
  FreeDialogStorage();
  FreeEditboxFonts();
}

void LoadEditorFile(const char* name) {
  if (name == nullptr || name[0] == '\0' || gState.document == nullptr) return;
  // The name and title change only after a successful load; any other status ends in the error
  // box.
  const int status = LoadTextGrid(*gState.document, name);
  if (status != kGridLoaded) {
    // The text and its name stay as they were, except after 5 and 6, whose boxes start a new text.
    EditorErrorBox(name, status);
    return;
  }
  RefreshEditbox(gState.mainEditbox);
  SetEditorFileName(name);
  UpdateEditorTitle();
}

void NewEditorDocument() {
  if (gState.document == nullptr) return;
  ClearTextGrid(*gState.document, 0);
  RefreshEditbox(gState.mainEditbox);
  CheckFileAccess("");
  // The unnamed text also empties the document's stored name, by way of GetSaveFileName, so a
  // later ShowEditorWindow finds the document unnamed too.
  SetEditorFileName(kUnnamed[Language()]);
  UpdateEditorTitle();
}

// Offers the event to the push buttons, then to the editboxes, and handles it here only if neither
// took it. Returns 0 for windows that are not the editor's, so the caller can pass the event on;
// an event of its own windows counts as handled even when its type is ignored.
int EditorWindowEvent(XEvent* event) {
  if (ButtonDispatchEvent(event)) return 1;
  if (EditboxEvent(event)) return 1;
  EditorWindowState& s = gState;
  const Window w = event->xany.window;
  if (!Created() || (w != s.topLevel && w != s.pullDown)) return 0;
  switch (event->type) {
    case FocusIn:
      if (w != s.topLevel) break;
      s.hasFocus = 1;
      // An open pull-down or a waiting question keeps the focus from going to the text.
      if (!s.open && !s.dialogActive) GiveFocusToBox();
      break;
    case FocusOut:
      if (w != s.topLevel) break;
      // The flag covers a single focus-out; the next one without it is a real loss of focus.
      if (s.focusIntoBox)
        s.focusIntoBox = 0;
      else
        s.hasFocus = 0;
      break;
    case ClientMessage:
      // Closing is ignored while a question waits for its answer.
      if (w == s.topLevel && event->xclient.message == kDeleteWindowAtom && !s.dialogActive)
        FileMenuCommand(kCommandExit);
      break;
    case Expose:
      ExposeEditor(*event);
      break;
    case ButtonPress:
      if (w == s.topLevel)
        ButtonPressOnBar(event->xbutton);
      else
        Highlight(MenuItemAt(event->xbutton.y));
      break;
    case MotionNotify:
      MotionOverMenus(*event);
      break;
    case ButtonRelease:
      if (w == s.topLevel) {
        ButtonReleaseOnBar(event->xbutton);
      } else if (s.currentMenu >= 1) {
        // Read before ClosePullDown resets both values. With nothing highlighted the menu closes
        // and no command runs.
        const int command = s.highlighted > 0 ? s.highlighted + kMenuBase[s.currentMenu - 1] : 0;
        ClosePullDown();
        s.altState = kAltIdle;
        RunChosen(command);
      }
      break;
    case MapNotify:
      if (w == s.topLevel) s.mapped = 1;
      break;
    case UnmapNotify:
      if (w == s.topLevel) s.mapped = 0;
      break;
    case ConfigureNotify:
      if (w == s.topLevel) ConfigureEditor(event->xconfigure);
      break;
    default:
      break;
  }
  return 1;
}

namespace {

// Decides whether a key belongs to the menus (1, the editbox must not see it) or to the text (0).
// The order of the tests matters: a waiting question comes first, then go-to-line digits and F3,
// then the Alt states, and last the keys of an active bar.
int KeyPressFilter(XEvent* event) {
  EditorWindowState& s = gState;
  char text[8] = {};
  KeySym keysym = 0;
  const int n = XLookupString(&event->xkey, text, sizeof text - 1, &keysym, nullptr);
  const char typed = n > 0 ? text[0] : '\0';
  const int state = event->xkey.state;
  // Going idle here keeps the Alt release that follows from activating the menu bar.
  if (keysym == XK_Tab && (state & (Mod1Mask | 16))) {
    s.altState = kAltIdle;
    return 1;
  }
  const bool inMainBox = event->xany.window == GetEditboxWindow(s.mainEditbox);
  // While a question waits the text takes no keys (a Ctrl+F there would open a second dialog inside
  // the first); the dialog's own boxes are editboxes too and keep theirs.
  if (s.dialogActive) return inMainBox ? 1 : 0;
  if ((state & ControlMask) && inMainBox &&
      ((keysym >= '0' && keysym <= '9') || (keysym >= XK_KP_0 && keysym <= XK_KP_9))) {
    GoToLineDigit(1, keysym);
    // The number is complete when Control is released, which KeyReleaseFilter recognises by this
    // flag.
    s.ctrlDigitsPending = 1;
    return 1;
  }
  if (keysym == kF3) {
    EditorFindNext();
    return 1;
  }
  if (IsAltKey(keysym)) {
    if (s.altState == kAltBarActive) {
      if (s.open) {
        ClosePullDown();
      } else {
        s.currentMenu = 0;
        s.highlighted = 0;
        DrawMenuTitles();
        SetAltDigitsActive(0);
      }
      // Alt is still held. In this state further keys are dropped and the release returns to idle;
      // with kAltDown the release would activate the bar again.
      s.altState = kAltSwallow;
      return 1;
    }
    // A repeated Alt press from a held key finds another state and changes nothing.
    if (s.altState == kAltIdle) s.altState = kAltDown;
    return 0;
  }
  // Modifier keys leave before the kAltDown test, so pressing Shift after Alt does not yet count
  // as the mnemonic key.
  if (IsControlKey(keysym) || keysym == XK_Shift_L || keysym == XK_Shift_R) return s.currentMenu != 0 ? 1 : 0;
  if (s.altState == kAltDown) s.altState = kAltMnemonic;
  if (s.altState == kAltSwallow) return 1;
  if (s.currentMenu == 0) {
    // Without Alt an ordinary key goes to the text. Alt+F in English matches "File" and opens menu
    // 1; a letter that matches no title also goes to the text.
    if (s.altState != kAltMnemonic) return 0;
    const int m = FindMenuByMnemonic(typed);
    if (m == 0) return 0;
    s.altState = kAltBarActive;
    OpenPullDownOf(m);
    return 1;
  }
  // Once the bar is active a bare letter is enough: it picks a title while the pull-down is closed
  // and an item while it is open.
  if (!s.open) {
    const int m = typed != '\0' ? FindMenuByMnemonic(typed) : 0;
    if (m != 0) {
      s.altState = kAltBarActive;
      OpenPullDownOf(m);
      return 1;
    }
  } else {
    const int item = typed != '\0' ? FindItemByMnemonic(s.currentMenu, typed) : 0;
    if (item != 0) {
      const int command = item + kMenuBase[s.currentMenu - 1];
      ClosePullDown();
      s.altState = kAltIdle;
      RunChosen(command);
      return 1;
    }
  }
  // Up and Down open a closed menu and otherwise wrap round: in the five items of File, Down goes
  // from 5 to 1 and Up from 1 to 5. Every other key is swallowed, so nothing typed at the bar
  // lands in the text.
  const int m = s.currentMenu, count = s.itemCounts[m - 1];
  switch (keysym) {
    case XK_Return:
      if (!s.open) {
        OpenPullDownOf(m);
      } else if (s.highlighted > 0) {
        const int command = s.highlighted + kMenuBase[m - 1];
        ClosePullDown();
        s.altState = kAltIdle;
        RunChosen(command);
      }
      break;
    case XK_Down:
      if (!s.open)
        OpenPullDownOf(m);
      else
        Highlight(s.highlighted >= count ? 1 : s.highlighted + 1);
      break;
    case XK_Up:
      if (!s.open)
        OpenPullDownOf(m);
      else
        Highlight(s.highlighted <= 1 ? count : s.highlighted - 1);
      break;
    case XK_Right:
      // Wraps over the visible titles only, so the application menu is reached once it has been
      // added.
      SwitchMenu(m >= s.menuCount ? 1 : m + 1);
      break;
    case XK_Left:
      SwitchMenu(m <= 1 ? s.menuCount : m - 1);
      break;
    default:
      break;
  }
  return 1;
}

int KeyReleaseFilter(XEvent* event) {
  EditorWindowState& s = gState;
  KeySym keysym = 0;
  char text[8] = {};
  XLookupString(&event->xkey, text, sizeof text - 1, &keysym, nullptr);
  // The Alt release is let past while a question waits, so that altState can still return to idle
  // below.
  if (s.dialogActive && event->xany.window == GetEditboxWindow(s.mainEditbox) && !IsAltKey(keysym)) return 1;
  if (!s.dialogActive && IsControlKey(keysym) && s.ctrlDigitsPending &&
      event->xany.window == GetEditboxWindow(s.mainEditbox)) {
    s.ctrlDigitsPending = 0;
    // Ends the line number begun by the Control+digit presses.
    GoToLineDigit(0, 0);
    return 1;
  }
  if (!IsAltKey(keysym)) return 0;
  // Alt was pressed and released with no key between: the first title becomes current, with its
  // pull-down closed until an arrow, Return or a letter opens it.
  if (s.altState == kAltDown && !s.dialogActive) {
    s.currentMenu = 1;
    s.highlighted = 1;
    DrawMenuTitles();
    s.altState = kAltBarActive;
    return 1;
  }
  // An active bar outlives the release, so a menu opened with Alt+F stays open when Alt is let go.
  if (s.altState != kAltBarActive) s.altState = kAltIdle;
  return 0;
}

}  // namespace

int EditorKeyFilter(XEvent* event) {
  if (!Created()) return 0;
  switch (event->type) {
    case KeyPress:
      return KeyPressFilter(event);
    case KeyRelease:
      return KeyReleaseFilter(event);
    case ButtonPress:
      // A click in the text dismisses the open menu and is used up by that, so the editbox does
      // not act on it as well.
      if (gState.open) {
        ClosePullDown();
        gState.altState = kAltIdle;
        return 1;
      }
      if (gState.dialogActive) {
        // The keys stay with the waiting question.
        RefocusEditorDialog();
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// Takes the editbox's zero-based position and keeps it one-based. While the window is unmapped the
// numbers are just stored; the next expose paints them.
void EditorCursorMoved(int line, int column) {
  if (line + 1 == gState.cursorLine && column + 1 == gState.cursorColumn) return;
  gState.cursorLine = line + 1;
  gState.cursorColumn = column + 1;
  if (gState.mapped) DrawCursorPosition(false);
}

// A positive count shows a message, 0 paints the present one again and a negative count erases it.
void ShowYankMessage(int count) {
  EditorWindowState& s = gState;
  if (count > 0) {
    // Must come before the new text is written, because erasing repaints the old yankText in the
    // background colour.
    PaintYankMessage(false);
    std::snprintf(s.yankText, sizeof s.yankText, count == 1 ? kYankOne[Language()] : kYankMany[Language()], count);
    s.yankShown = 1;
    PaintYankMessage(true);
  } else if (count == 0) {
    if (s.yankShown) PaintYankMessage(true);
  } else {
    if (s.yankShown) PaintYankMessage(false);
    s.yankShown = 0;
  }
}

void DrawOverwriteLabel(int shown) {
  // Recorded even while unmapped, so MenuBarOverwriteShown gives the state and not what is on the
  // screen.
  gState.overwriteShown = shown ? 1 : 0;
  if (gState.mapped) PaintOverwriteLabel(shown != 0);
}

void EditorFindNext() {
  EditorWindowState& s = gState;
  // F3 can arrive while the menus are in use. They are put away first, whether a pull-down is open
  // or just a title is current.
  if (s.open) {
    ClosePullDown();
    s.altState = kAltIdle;
  } else if (s.currentMenu != 0) {
    s.currentMenu = s.highlighted = 0;
    DrawMenuTitles();
    s.altState = kAltIdle;
  }
  if (GetEditboxRecords()[s.mainEditbox].grid == nullptr) return;
  short column = 0, line = 0;
  if (FindText(s.mainEditbox, "", column, line, 0)) ShowFoundText(s.mainEditbox, column, line, 0);
}

// While set, menu clicks and closing are ignored and the main editbox gets no keys; the dialog has
// to clear it when it ends.
void SetEditorDialogActive(int flag) { gState.dialogActive = flag; }
int IsEditorDialogActive() { return gState.dialogActive; }

void RunAppMenuCommand(int code) {
  if (gState.appCallback) gState.appCallback(code);
}

// Sends a code to the menu whose range holds it. The application range grows with the registered
// items: on a base of 20, two items give 21 and 22. Codes outside all ranges, 0 included, are
// ignored.
void RunEditorCommand(int code) {
  if (code >= kCommandNew && code <= kCommandExit) {
    FileMenuCommand(code);
  } else if (code >= kCommandCut && code <= kCommandClear) {
    EditMenuCommand(code);
  } else if (code >= kCommandTab && code <= kCommandBlockStyle) {
    OptionsMenuCommand(code);
  } else if (code >= kCommandHelpFirst && code <= kCommandHelpLast) {
    HelpMenuCommand(code);
  } else if (code >= kCommandGo && code <= kCommandHelpLast + gState.itemCounts[4]) {
    RunAppMenuCommand(code);
  }
}

// An index outside 0 to 6 is moved to the nearest end, so the result is a valid topic name.
const char* GetHelpTopicName(int index) { return TextOf(kMenuItems[3][std::clamp(index, 0, 6)]); }
int EchoValue(int value) { return value; }

void OpenCurrentPullDown() {
  if (gState.currentMenu >= 1) OpenPullDownOf(gState.currentMenu);
}

// Needs an editor already created. The hook has the editor's dialog storage and fonts freed when
// the input text is released.
void AttachInputText() {
  AttachEditorDocument(GetInputText());
  SetInputTextReleaseHook(FreeEditorStorage);
}

int OpenEditorOnInput(int column, int line, int markFlag, int regionCount, const MarkedRegion* regions) {
  return ShowEditorWindow(column, line, markFlag, regionCount, regions);
}

EditorMenuView GetEditorMenuView() {
  const EditorWindowState& s = gState;
  // Filled by position, so the order must match the members of EditorMenuView.
  return {s.currentMenu, s.highlighted, s.open, s.altState, s.mapped, s.hasFocus, s.x, s.y, s.width, s.height};
}
const char* GetEditorTitleText() { return gState.shownTitle; }
const char* GetPositionFieldText() { return gState.positionText; }
Window GetEditorPullDownWindow() { return gState.pullDown; }
// menu counts from 1 and is not checked, so it must lie between 1 and kMenus. Measuring first
// makes the answer right even if nothing has been drawn yet.
void GetMenuTitleSpan(int menu, int& x, int& width) {
  Layout();
  x = gState.titleX[menu - 1] + 6;
  width = gState.titleWidth[menu - 1];
}

// The reference stays valid, but the next call changes the text behind it.
const std::string& MenuBarYankText() {
  gYankCopy = gState.yankShown ? gState.yankText : "";
  return gYankCopy;
}
int MenuBarOverwriteShown() { return gState.overwriteShown; }

// Forgets the editor, after which IsEditorMapped and IsEditorFocused answer 1 again. The closing
// hook lives outside the state, so it is cleared separately here and survives a plain
// CreateEditorWindow.
void ResetEditorWindow() {
  gState = EditorWindowState{};
  gEditorClosedHook = nullptr;
  ResetEditorDialog();
}

}  // namespace tirmex
