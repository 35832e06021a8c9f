#pragma once
// Pull-down menus of up to three cascading levels, shown as a title field with a drop button. They
// share the text fields' focus ring and event filter. The caller owns the levels and their items;
// a choice is written back into the levels' current items and reported to the selection callback.
// Numbered in creation order, never freed; a hidden menu is taken again by its parent's creator.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxMenus = 39;
constexpr int kMaxMenuLevels = 3;
constexpr int kMenuFontNameSize = 256;
// Parts of a menu that FindMenu names, beside the level numbers 0 to 2.
constexpr int kMenuTitlePart = 11;
constexpr int kMenuDropPart = 12;
constexpr int kDropUp = 1;
constexpr int kDropPressed = 2;

struct MenuLevel;
struct MenuItem {
  const char* text = nullptr;
  int word = 0;  // the caller's
  int hasSubmenu = 0;
  MenuLevel* submenu = nullptr;
};

struct MenuLevel {
  int x = 0, y = 0, width = 0, height = 0;  // of its pop-up, written when the level opens
  int itemCount = 0;
  int current = 0;
  int itemHeight = 0;  // written at creation for the first level
  int flags = 0;
  MenuItem* items = nullptr;
};

struct MenuRecord;
// Fills the parent's screen origin.
using MenuPositionProc = void (*)(int* x, int* y);
using MenuSelectProc = void (*)(MenuRecord* menu);

struct MenuRecord {
  xl::Window title = 0;
  std::array<xl::Window, kMaxMenuLevels> levels{};
  xl::Window dropButton = 0;
  xl::Window parent = 0;
  int levelCount = 1;
  int active = 0;
  std::array<int, kMaxMenuLevels> open{};
  int dropState = kDropUp;
  int highlighted = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int focusSlot = 0;
  int dropX = 0, dropY = 0, dropWidth = 0, dropHeight = 0;
  int inRing = 0;
  std::array<int, kMaxMenuLevels> current{};  // the item under the pointer per level, -1 none
  std::array<int, kMaxMenuLevels> onItem{};
  MenuLevel* first = nullptr;
  xl::Pixel highlight = 0;
  MenuPositionProc position = nullptr;
  MenuSelectProc select = nullptr;
  std::array<char, kMenuFontNameSize> fontName{};
};

const MenuRecord* FindMenuRecord(int menu);
// -1 when 39 menus exist and none is reusable. A level count outside 1 to 3 is brought into it.
int CreateMenu(xl::Display display, xl::Visual* visual, xl::Window parent, int x, int y, int width,
               xl::Pixel highlight, int focusSlot, int inRing, int levelCount, MenuLevel* first,
               MenuPositionProc position, MenuSelectProc select, const char* fontName);
void HideMenu(int menu);
// The menu owning the window, its part in *part; -1 when none.
int FindMenu(xl::Window w, int* part);
int CurrentOpenMenu();
void MenuEvent(xl::XEvent* event);
void OpenMenuLevel(int menu, int level);
void CloseMenuLevel(int menu, int level);
void CloseMenuLevels(int menu, int level);
void CloseOpenMenu();
void UnfocusMenusExcept(int menu);
int MenuSlotOwner(int slot);
void FocusMenuInSlot(int slot);
void RelayoutOpenMenus();
void DumpMenuTree(const MenuLevel* level);
void DumpMenuState(int menu);
int MenuTitleHeight(const char* fontName);
// The level's MenuLevel: level 0 the first, each deeper one the submenu of the item above it (the
// one under the pointer while the menu is open). nullptr when there is none.
MenuLevel* MenuLevelOf(int menu, int level);

// A new window session: no menus.
void ResetMenus();

}  // namespace tirmex
