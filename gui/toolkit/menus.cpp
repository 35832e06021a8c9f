// Pull-down menus.
#include "gui/toolkit/menus.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gui/display/colour_base.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// Runs pull-down menus of a title with a drop button and cascading level windows, kept as numbered
// records in one table. Two selections live side by side: the record's current rows follow the
// pointer, while the current field of each caller-owned level is the settled choice, which changes
// when an item is chosen. MenuEvent takes X events, finds the menu by window and either repaints
// or passes pointer events on, which track rows, open submenus and finally settle the choice and
// call the select callback. CreateMenu must come first, and a level opens only where the path
// above leads to a submenu.
constexpr std::int32_t kTitleEventMask = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | ExposureMask;
// Levels also ask for plain pointer motion, so rows and submenus follow the pointer with no button
// held; the title needs motion only during a drag.
constexpr std::int32_t kLevelEventMask =
    ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask | ExposureMask;

// A menu's number is its index here. Slots below count hold a record, and count falls back only in
// ResetMenus, which is why the loops below use Menu(i) without a null check.
struct MenuTable {
  std::array<std::unique_ptr<MenuRecord>, kMaxMenus> records;
  int count = 0;
};
MenuTable gMenus;

MenuRecord* Menu(int n) {
  return n >= 0 && n < gMenus.count ? gMenus.records[static_cast<std::size_t>(n)].get() : nullptr;
}
Display MenuDisplay() { return TheToolkitDisplay().display; }
// Tests against the menu's own level count, which CreateMenu clamps to 1..kMaxMenuLevels, so a
// level that passes is also a valid index into the per-level arrays.
bool IsLevel(const MenuRecord& m, int level) { return level >= 0 && level < m.levelCount; }

// The font for one drawing or measure, released on scope exit.
struct MenuFont {
  // The font is null when the name cannot be loaded, so users test it before measuring or drawing
  // text.
  explicit MenuFont(const char* name) : font(XLoadQueryFont(MenuDisplay(), name)) {}
  ~MenuFont() {
    if (font != nullptr) XFreeFont(MenuDisplay(), font);
  }
  // A copy would free the same font twice.
  MenuFont(const MenuFont&) = delete;
  MenuFont& operator=(const MenuFont&) = delete;
  XFontStruct* font;
};

// A title is font height plus 8, so a row is font height plus 4. It stays at 4 even when no font
// loads, which keeps the division in ItemUnderPointer valid.
int ItemHeight(const MenuRecord& m) { return m.height - 4; }
// Also turns away -1, the mark for no row, so callers may pass a current value unchecked.
bool IsItem(const MenuLevel* l, int item) { return l != nullptr && l->items != nullptr && item >= 0 && item < l->itemCount; }

// The 10 by 10 size is only a start value: the window stays unmapped until CreateMenu or
// OpenMenuLevel has placed and sized it.
Window MakeWindow(Display display, Visual* visual, Window parent, Pixel background, std::int32_t mask) {
  XSetWindowAttributes a;
  a.background_pixel = background;
  a.event_mask = mask;
  return XCreateWindow(display, parent, 0, 0, 10, 10, 0, 0, 0, visual, CWBackPixel | CWEventMask, &a);
}

// Returns the new menu's number, or -1 when the table is full or the title window cannot be made;
// the table is then unchanged.
int MakeMenu(Display display, Visual* visual, Window parent) {
  if (gMenus.count >= kMaxMenus) return -1;
  const Pixel white = WhitePixel(display, DefaultScreen(display));
  auto m = std::make_unique<MenuRecord>();
  m->parent = parent;
  m->title = MakeWindow(display, visual, parent, white, kTitleEventMask);
  if (m->title == 0) return -1;
  m->dropButton = MakeWindow(display, visual, m->title, GetColorPixel("grey75"), kTitleEventMask);
  for (Window& w : m->levels) {
    // Levels are children of the root so that they can reach beyond the parent window. Their
    // positions are therefore root coordinates, and they neither move nor vanish with the parent.
    w = MakeWindow(display, visual, kRootWindow, white, kLevelEventMask);
    if (w != 0) XSetTransientForHint(display, w, parent);
  }
  gMenus.records[static_cast<std::size_t>(gMenus.count)] = std::move(m);
  return gMenus.count++;
}

void DrawText(Display d, Window w, GC gc, XFontStruct* font, int x, int baseline, const char* text) {
  if (font == nullptr || text == nullptr) return;
  XSetFont(d, gc, font);
  XDrawString(d, w, gc, x, baseline, text, static_cast<int>(strnlen(text, 255)));
}

void DrawMenuTitle(const MenuRecord& m) {
  Display d = MenuDisplay();
  Draw3DFrame(d, m.title, 0, 0, m.width, m.height, 1, 4, 2);
  GC gc = XCreateGC(d, m.title, 0, nullptr);
  MenuFont face(m.fontName.data());
  const Pixel white = WhitePixel(d, DefaultScreen(d));
  XSetForeground(d, gc, m.highlighted != 0 ? m.highlight : white);
  // The fill stops where the drop button begins: it starts at x 2 and is dropX - 2 wide, so its
  // last column is dropX - 1.
  XFillRectangle(d, m.title, gc, 2, 2, m.dropX - 2, m.height - 4);
  const MenuLevel* l0 = m.first;
  // The title shows the settled choice of the top level, not the row under the pointer, and stays
  // blank when there is none.
  if (face.font != nullptr && l0 != nullptr && IsItem(l0, l0->current)) {
    XSetForeground(d, gc, m.highlighted != 0 ? white : BlackPixel(d, DefaultScreen(d)));
    DrawText(d, m.title, gc, face.font, 5, BaselineForHeight(m.height, face.font), l0->items[l0->current].text);
  }
  XFreeGC(d, gc);
}

void DrawMenuButton(const MenuRecord& m) {
  Display d = MenuDisplay();
  XClearWindow(d, m.dropButton);
  if (m.dropState == kDropPressed)
    Draw3DFrame(d, m.dropButton, 0, 0, m.dropWidth, m.dropHeight, 3, 4, 2);
  else
    Draw3DFrame(d, m.dropButton, 0, 0, m.dropWidth, m.dropHeight, 1, 1, 2);
  GC gc = XCreateGC(d, m.dropButton, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
  DrawArrow(d, m.dropButton, gc, 180, m.dropWidth / 2, m.dropHeight / 2, 1);
  XFreeGC(d, gc);
}

// Paints one whole row, highlighted when it is the record's current row for that level. TrackItem
// relies on an item of -1 drawing nothing when no row was lit before.
void DrawMenuItem(int menu, int level, int item) {
  const MenuRecord* m = Menu(menu);
  MenuLevel* l = MenuLevelOf(menu, level);
  if (m == nullptr || !IsLevel(*m, level) || !IsItem(l, item)) return;
  Display d = MenuDisplay();
  const Window w = m->levels[static_cast<std::size_t>(level)];
  const int ih = ItemHeight(*m);
  const bool under = m->current[static_cast<std::size_t>(level)] == item;
  const Pixel white = WhitePixel(d, DefaultScreen(d));
  const Pixel black = BlackPixel(d, DefaultScreen(d));
  GC gc = XCreateGC(d, w, 0, nullptr);
  MenuFont face(m->fontName.data());
  XSetForeground(d, gc, under ? m->highlight : white);
  // Rows start at y 1 to spare the border: with a row height of 18, row 2 covers y 37 to 54.
  XFillRectangle(d, w, gc, 1, ih * item + 1, m->width - 2, ih);
  XSetForeground(d, gc, under ? white : black);
  if (face.font != nullptr)
    DrawText(d, w, gc, face.font, 5, ih * item + 1 + BaselineForHeight(ih, face.font), l->items[item].text);
  if (l->items[item].hasSubmenu != 0) DrawArrow(d, w, gc, 90, m->width - 8, ih * item + 1 + ih / 2, 1);
  XFreeGC(d, gc);
}

// Uses the width and height that PlaceMenuLevel stored in the level, so the level must have been
// placed before.
void DrawMenuLevel(int menu, int level) {
  const MenuRecord* m = Menu(menu);
  const MenuLevel* l = MenuLevelOf(menu, level);
  if (m == nullptr || l == nullptr || !IsLevel(*m, level)) return;
  Display d = MenuDisplay();
  const Window w = m->levels[static_cast<std::size_t>(level)];
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
  XDrawRectangle(d, w, gc, 0, 0, l->width - 1, l->height - 1);
  XFreeGC(d, gc);
  for (int i = 0; i < l->itemCount; ++i) DrawMenuItem(menu, level, i);
}

// Computes a level's size and root position from the frame offsets, the owner's position callback
// and the rows picked above it, then moves the window. Without a callback its share of the offset
// is 0.
void PlaceMenuLevel(int menu, int level) {
  MenuRecord* m = Menu(menu);
  MenuLevel* l = MenuLevelOf(menu, level);
  if (m == nullptr || l == nullptr) return;
  int fx = 0, fy = 0, px = 0, py = 0;
  GetFrameOffsets(fx, fy);
  if (m->position != nullptr) m->position(&px, &py);
  const int ih = ItemHeight(*m);
  l->width = m->width;
  // The extra 2 pixels are the top and bottom border: 5 rows of 18 give a height of 92.
  l->height = ih * std::max(l->itemCount, 0) + 2;
  // Each level starts 4 pixels inside the right edge of the one before: at a menu width of 120,
  // level 1 lies 116 to the right of level 0.
  l->x = fx + m->x + level * (m->width - 4) + px;
  l->y = fy + m->y + m->height + py;
  for (int upper = 0; upper < level; ++upper) {
    const int c = m->current[static_cast<std::size_t>(upper)];
    // A submenu lines up with the row it belongs to: row 2 above it, at 18 per row, lowers it by
    // 36. No row counts as row 0.
    l->y += ih * std::max(c, 0);
  }
  XMoveResizeWindow(MenuDisplay(), m->levels[static_cast<std::size_t>(level)], l->x, l->y, l->width, l->height);
}

// The open level and item under the pointer, deepest level first; false when it is on none.
bool ItemUnderPointer(const MenuRecord& m, int menu, int* level, int* item) {
  // Neighbouring levels overlap by 4 pixels, and the deeper one is raised on opening, so it has to
  // win there.
  for (int L = m.levelCount - 1; L >= 0; --L) {
    if (m.open[static_cast<std::size_t>(L)] == 0) continue;
    const MenuLevel* l = MenuLevelOf(menu, L);
    if (l == nullptr) continue;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, x = 0, y = 0;
    std::uint32_t mask = 0;
    // The position is asked for relative to each level instead of being read from the event, since
    // during a drag from the title the events still name the title window.
    XQueryPointer(MenuDisplay(), m.levels[static_cast<std::size_t>(L)], &root, &child, &rx, &ry, &x, &y, &mask);
    if (x < 0 || x >= l->width || y < 1 || y >= l->height) continue;
    const int i = (y - 1) / ItemHeight(m);
    // The bottom border passes the range test but is no row: with 5 rows of 18, y 91 gives 90 / 18
    // = 5, which is turned away here.
    if (!IsItem(l, i)) continue;
    *level = L;
    *item = i;
    return true;
  }
  return false;
}

// Moves the highlight to a row and opens its submenu. The menu must exist and the item must be
// valid on that level, as ItemUnderPointer ensures for its callers.
void TrackItem(int menu, int level, int item) {
  MenuRecord& m = *Menu(menu);
  int& under = m.current[static_cast<std::size_t>(level)];
  if (under != item) {
    const int old = under;
    // Set before the two redraws, because DrawMenuItem compares against it to decide which row is
    // lit. The deeper levels belong to the old row and are closed first.
    under = item;
    CloseMenuLevels(menu, level + 1);
    DrawMenuItem(menu, level, old);
    DrawMenuItem(menu, level, item);
  }
  // The level opens with its last choice under the pointer: its submenu opens on the first move too.
  const MenuLevel* l = MenuLevelOf(menu, level);
  // The open test keeps further motion on the same row from placing and drawing the submenu again.
  if (l->items[item].hasSubmenu != 0 && l->items[item].submenu != nullptr && IsLevel(m, level + 1) &&
      m.open[static_cast<std::size_t>(level + 1)] == 0) {
    // A row left from another submenu may not exist in this one, so it starts with none lit.
    m.current[static_cast<std::size_t>(level + 1)] = -1;
    OpenMenuLevel(menu, level + 1);
  }
}

// Settles a choice along the whole path: with row 2 lit on level 0, choosing item 3 on level 1
// stores 2 in the top level and 3 in its submenu.
void ChooseItem(int menu, int level, int item) {
  MenuRecord& m = *Menu(menu);
  // The levels are found through the items under the pointer, so they are written from the top.
  for (int L = 0; L <= level; ++L) {
    MenuLevel* l = MenuLevelOf(menu, L);
    if (l != nullptr) l->current = L == level ? item : m.current[static_cast<std::size_t>(L)];
  }
  // Must come before the next loop: once the levels are closed, MenuLevelOf follows the settled
  // choices instead of the pointer rows.
  CloseMenuLevels(menu, 0);
  for (int L = 0; L < kMaxMenuLevels; ++L) {
    const MenuLevel* l = MenuLevelOf(menu, L);
    // Levels that the new choice does not lead to get -1.
    m.current[static_cast<std::size_t>(L)] = l != nullptr ? l->current : -1;
  }
  DrawMenuTitle(m);
  // Called last, so the owner finds the levels closed, the choice stored and the title repainted.
  if (m.select != nullptr) m.select(&m);
}

// Handles press, drag and release. A part of -1 from MenuEvent means a press outside the menus
// while this one is open.
void PointerEvent(int menu, int part, XEvent* event) {
  MenuRecord& m = *Menu(menu);
  const bool onTitle = part == kMenuTitlePart || part == kMenuDropPart;
  int level = -1, item = -1;
  const bool onItem = ItemUnderPointer(m, menu, &level, &item);
  if (event->type == ButtonPress || event->type == ButtonRelease) SetCurrentFocusSlot(m.focusSlot);
  switch (event->type) {
    case ButtonPress:
      // A press on the title or drop button toggles the menu. The release that follows there is on
      // no item, so the menu stays open for a second click.
      if (onTitle) {
        m.dropState = kDropPressed;
        DrawMenuButton(m);
        if (m.open[0] == 0)
          OpenMenuLevel(menu, 0);
        else
          CloseMenuLevels(menu, 0);
      } else if (onItem) {
        // A press only tracks the row; the choice is made on release, so the pointer can still be
        // dragged to another row.
        TrackItem(menu, level, item);
      } else if (part < 0) {
        CloseOpenMenu();  // a press outside every window of the open menu
      }
      break;
    case MotionNotify:
      if (onItem) TrackItem(menu, level, item);
      break;
    case ButtonRelease: {
      if (onItem) {
        const MenuLevel* l = MenuLevelOf(menu, level);
        // Releasing on a row with a submenu chooses nothing and leaves the menu open.
        if (l->items[item].hasSubmenu == 0) ChooseItem(menu, level, item);
      }
      if (m.dropState != kDropUp) {
        m.dropState = kDropUp;
        DrawMenuButton(m);
      }
      // Hands keyboard input back to the parent window after each release.
      XSetInputFocus(MenuDisplay(), m.parent, 0, 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace

const MenuRecord* FindMenuRecord(int menu) { return Menu(menu); }

int MenuTitleHeight(const char* fontName) {
  MenuFont face(fontName != nullptr && fontName[0] != '\0' ? fontName : kDefaultFieldFont);
  return face.font != nullptr ? face.font->ascent + face.font->descent + 8 : 8;
}

// Walks down from the top level, taking on each level above the wanted one the row under the
// pointer if that level is open and has one, otherwise its settled choice. Returns null when a row
// on the way has no submenu. The result therefore changes as the pointer moves.
MenuLevel* MenuLevelOf(int menu, int level) {
  const MenuRecord* m = Menu(menu);
  if (m == nullptr || !IsLevel(*m, level)) return nullptr;
  MenuLevel* l = m->first;
  for (int L = 0; L < level && l != nullptr; ++L) {
    const int under = m->open[static_cast<std::size_t>(L)] != 0 ? m->current[static_cast<std::size_t>(L)] : -1;
    const int item = under >= 0 ? under : l->current;
    if (!IsItem(l, item) || l->items[item].hasSubmenu == 0) return nullptr;
    l = l->items[item].submenu;
  }
  return l;
}

// Sets up a menu and maps its title, returning its number or -1. The level tree is not copied: it
// must outlive the menu, and choices are written into it.
int CreateMenu(Display display, Visual* visual, Window parent, int x, int y, int width, Pixel highlight,
               int focusSlot, int inRing, int levelCount, MenuLevel* first, MenuPositionProc position,
               MenuSelectProc select, const char* fontName) {
  RememberToolkitDisplay(display);
  int n = -1;
  // A hidden menu is taken over only under the same parent, because its windows were created for
  // that parent.
  for (int i = 0; i < gMenus.count && n < 0; ++i)
    if (Menu(i)->active == 0 && Menu(i)->parent == parent) n = i;
  if (n < 0) n = MakeMenu(display, visual, parent);
  if (n < 0) return -1;
  MenuRecord& m = *Menu(n);
  const char* name = fontName != nullptr && fontName[0] != '\0' ? fontName : kDefaultFieldFont;
  std::strncpy(m.fontName.data(), name, m.fontName.size() - 1);
  m.fontName.back() = '\0';
  m.levelCount = std::clamp(levelCount, 1, kMaxMenuLevels);
  m.first = first;
  m.highlight = highlight;
  m.position = position;
  m.select = select;
  m.x = x;
  m.y = y;
  m.width = width;
  m.height = MenuTitleHeight(name);
  m.dropWidth = m.height - 6;
  m.dropHeight = m.height - 4;
  // With width 120 and height 22 the button is 16 by 18 at x 102, leaving the 2 pixel frame free
  // on the right, top and bottom.
  m.dropX = width - (m.height - 4);
  m.dropY = 2;
  m.focusSlot = focusSlot;
  m.inRing = inRing;
  // A record taken over from a hidden menu still carries its old state, so it is cleared here.
  m.open.fill(0);
  m.current.fill(-1);
  m.onItem.fill(0);
  m.dropState = kDropUp;
  m.highlighted = 0;
  if (first != nullptr) {
    first->itemHeight = m.height - 4;
    // The menu opens with its last choice lit.
    m.current[0] = first->current;
  }
  XMoveResizeWindow(display, m.title, x, y, width, m.height);
  XMoveResizeWindow(display, m.dropButton, m.dropX, m.dropY, m.dropWidth, m.dropHeight);
  XMapRaised(display, m.title);
  XMapRaised(display, m.dropButton);
  m.active = 1;
  if (inRing != 0) SetFocusSlots(focusSlot, 1, 1);
  return n;
}

// Keeps the record and windows for CreateMenu to take over, so the number may later stand for
// another menu. The levels are closed explicitly because, as root children, they would stay on
// screen when the title goes.
void HideMenu(int menu) {
  MenuRecord* m = Menu(menu);
  if (m == nullptr) return;
  CloseMenuLevels(menu, 0);
  XUnmapWindow(MenuDisplay(), m->dropButton);
  XUnmapWindow(MenuDisplay(), m->title);
  m->active = 0;
  m->inRing = 0;
  SetFocusSlots(m->focusSlot, 1, 0);
}

// Finds the menu owning a window and stores the level number or the title or drop part. Nothing is
// stored when no menu matches.
int FindMenu(Window w, int* part) {
  // A level window that could not be made is kept as 0 and must not match.
  if (w == 0) return -1;
  for (int i = 0; i < gMenus.count; ++i) {
    const MenuRecord& m = *Menu(i);
    int found = -1;
    if (w == m.title) found = kMenuTitlePart;
    if (w == m.dropButton) found = kMenuDropPart;
    for (int L = 0; L < kMaxMenuLevels; ++L)
      if (w == m.levels[static_cast<std::size_t>(L)]) found = L;
    if (found == -1) continue;
    if (part != nullptr) *part = found;
    return i;
  }
  return -1;
}

int CurrentOpenMenu() {
  for (int i = 0; i < gMenus.count; ++i)
    if (Menu(i)->active != 0 && Menu(i)->open[0] != 0) return i;
  return -1;
}

// Entry point for X events. Those for foreign windows are dropped, except a press while a menu is
// open, which goes to that menu so that it can close.
void MenuEvent(XEvent* event) {
  if (event == nullptr) return;
  int part = -1;
  int menu = FindMenu(event->xany.window, &part);
  if (menu < 0) {
    if (event->type != ButtonPress || (menu = CurrentOpenMenu()) < 0) return;
    part = -1;
  }
  MenuRecord& m = *Menu(menu);
  if (event->type == Expose) {
    if (part == kMenuTitlePart) DrawMenuTitle(m);
    if (part == kMenuDropPart) DrawMenuButton(m);
    if (part >= 0 && part < kMaxMenuLevels && m.open[static_cast<std::size_t>(part)] != 0) DrawMenuLevel(menu, part);
    return;
  }
  if (event->type == ButtonPress || event->type == ButtonRelease || event->type == MotionNotify)
    PointerEvent(menu, part, event);
}

// Does nothing when the rows above do not lead to a submenu. Placing comes first because drawing
// needs the stored size, and mapping comes before drawing because X discards what is drawn into an
// unmapped window.
void OpenMenuLevel(int menu, int level) {
  MenuRecord* m = Menu(menu);
  if (m == nullptr || !IsLevel(*m, level) || MenuLevelOf(menu, level) == nullptr) return;
  m->open[static_cast<std::size_t>(level)] = 1;
  PlaceMenuLevel(menu, level);
  XMapRaised(MenuDisplay(), m->levels[static_cast<std::size_t>(level)]);
  DrawMenuLevel(menu, level);
  SetCurrentFocusSlot(m->focusSlot);
  UnfocusMenusExcept(menu);
  if (m->highlighted == 0) {
    m->highlighted = 1;
    DrawMenuTitle(*m);
  }
}

// Checks against kMaxMenuLevels instead of the menu's level count and never consults the level
// tree, so it works whatever rows are current. A closed level is left alone.
void CloseMenuLevel(int menu, int level) {
  MenuRecord* m = Menu(menu);
  if (m == nullptr || level < 0 || level >= kMaxMenuLevels || m->open[static_cast<std::size_t>(level)] == 0) return;
  XUnmapWindow(MenuDisplay(), m->levels[static_cast<std::size_t>(level)]);
  m->open[static_cast<std::size_t>(level)] = 0;
}

void CloseMenuLevels(int menu, int level) {
  for (int L = std::max(level, 0); L < kMaxMenuLevels; ++L) CloseMenuLevel(menu, L);
}

// Also removes the title highlights, which CloseMenuLevels leaves on; -1 matches no menu, so none
// is spared.
void CloseOpenMenu() {
  const int open = CurrentOpenMenu();
  if (open >= 0) CloseMenuLevels(open, 0);
  UnfocusMenusExcept(-1);
}

void UnfocusMenusExcept(int menu) {
  for (int i = 0; i < gMenus.count; ++i) {
    MenuRecord& m = *Menu(i);
    if (i == menu || m.highlighted == 0) continue;
    m.highlighted = 0;
    // A hidden menu loses its highlight flag without being painted.
    if (m.active != 0) DrawMenuTitle(m);
  }
}

// Answers 1 or 0, not the menu's number.
int MenuSlotOwner(int slot) {
  for (int i = 0; i < gMenus.count; ++i)
    if (Menu(i)->focusSlot == slot) return 1;
  return 0;
}

// Only highlights the title; no level is opened. Hidden menus are passed over because HideMenu
// clears inRing.
void FocusMenuInSlot(int slot) {
  for (int i = 0; i < gMenus.count; ++i) {
    MenuRecord& m = *Menu(i);
    if (m.focusSlot != slot || m.inRing == 0) continue;
    UnfocusMenusExcept(i);
    m.highlighted = 1;
    DrawMenuTitle(m);
    return;
  }
}

// Open levels do not follow the parent window by themselves, so their root positions are worked
// out again here.
void RelayoutOpenMenus() {
  for (int i = 0; i < gMenus.count; ++i) {
    if (Menu(i)->active == 0) continue;
    for (int L = 0; L < kMaxMenuLevels; ++L)
      if (Menu(i)->open[static_cast<std::size_t>(L)] != 0) PlaceMenuLevel(i, L);
  }
}

// Prints the submenus up to two levels below the given one; rows without a submenu are skipped on
// the given level.
void DumpMenuTree(const MenuLevel* level) {
  if (level == nullptr || level->items == nullptr) return;
  for (int i = 0; i < level->itemCount; ++i) {
    const MenuItem& item = level->items[i];
    const MenuLevel* sub = item.hasSubmenu != 0 ? item.submenu : nullptr;
    if (sub == nullptr || sub->items == nullptr) continue;
    SpyWindowPrintf("  submenu: %d items - current subitem %d\n", sub->itemCount, sub->current);
    for (int j = 0; j < sub->itemCount; ++j) {
      SpyWindowPrintf("  subitem %2d \"%s\"\n", j, sub->items[j].text != nullptr ? sub->items[j].text : "");
      const MenuLevel* subsub = sub->items[j].hasSubmenu != 0 ? sub->items[j].submenu : nullptr;
      if (subsub == nullptr || subsub->items == nullptr) continue;
      SpyWindowPrintf("    subsubmenu: %d items - current subitem %d\n", subsub->itemCount, subsub->current);
      for (int k = 0; k < subsub->itemCount; ++k)
        SpyWindowPrintf("    subsubitem %2d \"%s\"\n", k,
                        subsub->items[k].text != nullptr ? subsub->items[k].text : "");
    }
  }
}

void DumpMenuState(int menu) {
  const MenuRecord* m = Menu(menu);
  if (m == nullptr) return;
  for (int L = 0; L < m->levelCount; ++L) {
    const MenuLevel* l = MenuLevelOf(menu, L);
    // The value printed as temp is the row under the pointer, and curr is the settled choice, or
    // -1 when no level is reached.
    SpyWindowPrintf("level %d: temp %d\n", L, m->current[static_cast<std::size_t>(L)]);
    SpyWindowPrintf("level %d: curr %d\n", L, l != nullptr ? l->current : -1);
  }
}

// Frees the records without any X call, so no window is unmapped or destroyed here. Earlier menu
// numbers and record pointers become invalid, and numbering starts again at 0.
void ResetMenus() {
  for (auto& r : gMenus.records) r.reset();
  gMenus.count = 0;
}

}  // namespace tirmex
