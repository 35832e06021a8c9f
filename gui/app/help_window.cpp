/*
 * Runs the single help window that the application's panes share. CreateHelpWindow must come
 * first; it makes the window unmapped and at a provisional size. ToggleHelp then copies a text
 * into gHelp and has DrawHelpWindow size, map and paint it, or hides the window when the same
 * owner asks again. Later repaints use the stored copy, so the caller's array is not needed again.
 * The shown flag is kept both in gHelp and through SetHelpShown, and the two are changed together.
 */
#include "gui/app/help_window.hpp"

#include <array>
#include <string>

#include "gui/app/display_state.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr const char* kHelpTitleEnglish = "Tirmex - Help";
constexpr const char* kHelpTitleFrench = "Tirmex - Aide";
// One entry more than can be filled, so that an empty one remains behind the longest text.
constexpr int kHelpEntries = kHelpLines + 1;
constexpr int kHelpMargin = 5;

struct HelpWindowState {
  Display display = 0;
  Window window = 0;
  GC gc = 0;
  XFontStruct* font = nullptr;
  std::array<Pixel, 5> colours{};
  // Copies in the window's Latin-1; an empty entry ends the text.
  std::array<std::string, kHelpEntries> lines{};
  int shown = 0;
  // Owner of the text last opened; -1 after that owner toggled it off. HideHelpWindow leaves it
  // alone, so it means "on screen" only together with shown.
  int ownerShown = -1;
  int lastOwner = -1;
};
HelpWindowState gHelp;

// Gives 0 without a font, so the layout shrinks to its margins instead of failing.
int Width(const std::string& s) {
  return gHelp.font != nullptr ? XTextWidth(gHelp.font, s.c_str(), static_cast<int>(s.size())) : 0;
}
// The bound is tested before the entry is read, so a completely filled array would not be overrun.
int LineCount() {
  int n = 0;
  while (n < kHelpEntries && !gHelp.lines[static_cast<std::size_t>(n)].empty()) ++n;
  return n;
}

}  // namespace

xl::Window CreateHelpWindow(xl::Display display, xl::Window parent, xl::Window transientFor, xl::XFontStruct* font,
                            int x, int y, xl::Pixel foreground, xl::Pixel background, xl::Pixel border,
                            std::int32_t eventMask) {
  gHelp.display = display;
  gHelp.font = font;
  GetDisplayColours(gHelp.colours[0], gHelp.colours[1], gHelp.colours[2], gHelp.colours[3], gHelp.colours[4]);
  XSetWindowAttributes a;
  a.background_pixel = background;
  a.border_pixel = border;
  a.event_mask = eventMask;
  // The 100 by 100 size is provisional: the first DrawHelpWindow(1) replaces it before mapping.
  gHelp.window = XCreateWindow(display, parent, x, y, 100, 100, 0, GetDisplayDepth(), 0, GetDisplayVisual(),
                               CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XSetTransientForHint(display, gHelp.window, transientFor);
  XGCValues v;
  v.foreground = foreground;
  v.background = background;
  std::uint32_t mask = GCForeground | GCBackground;
  // Without a font the GCFont bit stays off, so XCreateGC does not read v.font and uses its
  // default.
  if (font != nullptr) {
    v.font = font->fid;
    mask |= GCFont;
  }
  gHelp.gc = XCreateGC(display, gHelp.window, mask, &v);
  SetStandardWindowProperties(display, gHelp.window, x, y, 100, 100, "tirmex", "Tirmex",
                              GetLanguage() == 1 ? kHelpTitleFrench : kHelpTitleEnglish);
  RealTimeDisplay().helpWindow = gHelp.window;
  return gHelp.window;
}

void ToggleHelp(int owner, const char* const* text) {
  gHelp.lastOwner = owner;
  // Both tests are needed: after a hide by another path the owner still matches but shown is 0,
  // and the next press must open the window again.
  if (owner == gHelp.ownerShown && gHelp.shown != 0) {
    HideHelpWindow();
    gHelp.ownerShown = -1;
    return;
  }
  XFlush(gHelp.display);
  SetHelpShown(1);
  gHelp.shown = 1;
  // At most 24 lines: the last entry always ends the text.
  for (auto& line : gHelp.lines) line.clear();
  // A null text skips the loop and leaves an empty window of margins and one band.
  for (int i = 0; text != nullptr && i < kHelpLines; ++i) {
    if (text[i] == nullptr || text[i][0] == '\0') break;
    gHelp.lines[static_cast<std::size_t>(i)] = platform::Latin1FromUtf8(text[i]);
  }
  DrawHelpWindow(1);
  gHelp.ownerShown = owner;
}

void ToggleHelp(int owner, const BilingualHelp& text) {
  ToggleHelp(owner, GetLanguage() == 1 ? text.french : text.english);
}

// With resize 0 it only repaints the text; otherwise it also fits, raises and clears the window
// first, as drawing the new strings would not erase the old ones.
void DrawHelpWindow(int resize) {
  if (gHelp.window == 0) return;
  const int n = LineCount();
  const int fh = gHelp.font != nullptr ? FontHeight(gHelp.font) : 0;
  int widest = 0;
  for (int i = 0; i < n; ++i) {
    const int w = Width(gHelp.lines[static_cast<std::size_t>(i)]);
    if (w > widest) widest = w;
  }
  const int width = widest + 2 * kHelpMargin;
  const int height = (n + 1) * fh + 2 * kHelpMargin;
  if (resize != 0) {
    XResizeWindow(gHelp.display, gHelp.window, width, height);
    XMapRaised(gHelp.display, gHelp.window);
    XClearWindow(gHelp.display, gHelp.window);
  }
  if (n == 0) return;
  const std::string& title = gHelp.lines[0];
  XDrawString(gHelp.display, gHelp.window, gHelp.gc, (width - Width(title)) / 2, fh + kHelpMargin, title.c_str(),
              static_cast<int>(title.size()));
  // Line i (from 2) sits one band lower than its number: a blank band parts title and body.
  for (int i = 2; i <= n; ++i) {
    const std::string& s = gHelp.lines[static_cast<std::size_t>(i - 1)];
    XDrawString(gHelp.display, gHelp.window, gHelp.gc, kHelpMargin, (i + 1) * fh, s.c_str(),
                static_cast<int>(s.size()));
  }
}

// Clears the flags and returns the focus to the main window even when no help window exists.
void HideHelpWindow() {
  if (gHelp.window != 0) {
    XUnmapWindow(gHelp.display, gHelp.window);
    XFlush(gHelp.display);
  }
  SetHelpShown(0);
  gHelp.shown = 0;
  FocusMainWindow();
}

void MarkHelpShown() {
  XFlush(gHelp.display);
  SetHelpShown(1);
  gHelp.shown = 1;
}

// The owner of the latest ToggleHelp call, even if that call closed the window.
int GetHelpOwner() { return gHelp.lastOwner; }
int GetHelpOwnerShown() { return gHelp.ownerShown; }
int IsHelpShown() { return gHelp.shown; }
int GetHelpLineCount() { return LineCount(); }
// Forgets the handles without any call to the display; until the next CreateHelpWindow,
// DrawHelpWindow returns at once.
void ResetHelpWindow() { gHelp = HelpWindowState{}; }

}  // namespace tirmex
