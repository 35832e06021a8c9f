/*
 * Runs two message windows: an error window placed from the owner's right edge, and a DEBUG OUTPUT
 * window whose lines are collected first and shown later. Error text passes from ShowEngineErrors
 * or ShowErrorLines into LayoutErrorWindow, which copies, measures, maps and draws it;
 * RedrawErrorWindow repaints from those copies. Debug text gathers in a fixed pool through
 * AddDebugLine until ShowDebugOutput puts it up. The two meet in one place: the first debug line
 * makes the error window taller. Each window must be created before it can be laid out or drawn.
 */
#include "gui/app/error_window.hpp"

#include <array>
#include <cstring>
#include <string>

#include "engine/frame/error_report.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/status_window.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/fonts.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr const char* kErrorFont = "fixedsys";
constexpr const char* kErrorTitleEnglish = "Tirmex error!";
constexpr const char* kErrorTitleFrench = "Tirmex, Erreur!";
constexpr int kLineX = 5;

// A new y takes effect at the next layout, not at once. laidOut turns 1 at the first layout and
// stays so until the reset; redraws do nothing before that.
struct ErrorWindowState {
  Display display = 0;
  Window owner = 0;
  Window window = 0;
  Pixel textPixel = 0;
  Pixel background = 0;
  std::array<Pixel, 5> colours{};
  // The lines are kept as copies: a caller's buffer may be reused before the next redraw.
  std::array<std::string, kErrorWindowLines> lines{};
  int count = 0;
  int height = 0;
  int y = kErrorWindowInitialY;
  int laidOut = 0;
};
ErrorWindowState gError;

// Lines lie back to back in the pool, each with its NUL, and fill is the first free byte. After
// "ab" and "xyz" the starts are 0 and 3, and fill is 7.
struct DebugOutputState {
  Display display = 0;
  Window parent = 0;
  Window root = 0;
  XFontStruct* font = nullptr;
  GC gc = 0;
  Pixel text = 0, light = 0, background = 0;
  Window window = 0;
  std::array<int, kDebugLines> lineStart{};  // offsets into the pool
  std::array<char, kDebugPoolSize> pool{};
  int fill = 0;
  int count = 0;
  int shown = 0;
  int shownCount = 0, shownLineHeight = 0;
};
DebugOutputState gDebug;

// A font and context made for one drawing only, freed when it ends.
struct ErrorDrawing {
  XFontStruct* font = nullptr;
  GC gc = 0;
  int h = 0;
  // The context is created on gError.window, so that window must exist first. If no font loads, h
  // stays 0 and the context keeps its default font.
  ErrorDrawing() {
    font = LoadFontWithFallback(gError.display, kErrorFont);
    XGCValues v;
    v.foreground = gError.textPixel;
    v.background = gError.background;
    std::uint32_t mask = GCForeground | GCBackground;
    if (font != nullptr) {
      v.font = font->fid;
      mask |= GCFont;
      h = FontHeight(font);
    }
    gc = XCreateGC(gError.display, gError.window, mask, &v);
  }
  ~ErrorDrawing() {
    XFreeGC(gError.display, gc);
    if (font != nullptr) XFreeFont(gError.display, font);
  }
  // A copy would free the same context and font a second time.
  ErrorDrawing(const ErrorDrawing&) = delete;
  ErrorDrawing& operator=(const ErrorDrawing&) = delete;
  int Width(const std::string& s) const {
    return font != nullptr ? XTextWidth(font, s.c_str(), static_cast<int>(s.size())) : 0;
  }
  void DrawLines() const {
    for (int i = 0; i < gError.count; ++i) {
      const std::string& s = gError.lines[static_cast<std::size_t>(i)];
      // XDrawImageString paints the background of each character cell too, so a redraw needs no
      // clearing first. With h 16 the baselines fall at 18, 34 and 50.
      XDrawImageString(gError.display, gError.window, gc, kLineX, (i + 1) * h + 2, s.c_str(),
                       static_cast<int>(s.size()));
    }
  }
};

void KeepLines(int count, const char* const* lines) {
  // A negative count becomes 0 and a large one is cut to kErrorWindowLines. A null entry still
  // takes up a row, as an empty line.
  const int n = count < 0 ? 0 : (count > kErrorWindowLines ? kErrorWindowLines : count);
  for (int i = 0; i < n; ++i)
    gError.lines[static_cast<std::size_t>(i)] = platform::Latin1FromUtf8(lines[i] != nullptr ? lines[i] : "");
  gError.count = n;
}

int DebugLineHeight() { return gDebug.font != nullptr ? FontHeight(gDebug.font) : 0; }

}  // namespace

xl::Window CreateErrorWindow(xl::Display display, xl::Window root, xl::Window owner, std::int32_t eventMask) {
  gError.display = display;
  gError.owner = owner;
  gError.textPixel = GetColorPixel("grey85");
  gError.background = GetColorPixel("firebrick");
  GetDisplayColours(gError.colours[0], gError.colours[1], gError.colours[2], gError.colours[3], gError.colours[4]);
  XSetWindowAttributes a;
  a.background_pixel = gError.background;
  a.event_mask = eventMask;
  // The window stays unmapped at a placeholder size until LayoutErrorWindow gives it its place.
  gError.window = XCreateWindow(display, root, 0, 0, 10, 10, 0, GetDisplayDepth(), 0, GetDisplayVisual(),
                                CWBackPixel | CWEventMask, &a);
  XSetTransientForHint(display, gError.window, owner);
  SetStandardWindowProperties(display, gError.window, 0, 0, 100, 100, "tirmex", "Tirmex",
                              GetLanguage() == 1 ? kErrorTitleFrench : kErrorTitleEnglish);
  return gError.window;
}

void ShowErrorLines(int count, const char* const* lines) {
  if (lines == nullptr) count = 0;
  LayoutErrorWindow(count, lines);
}

void LayoutErrorWindow(int count, const char* const* lines) {
  if (gError.window == 0) return;
  // Null lines leave the stored text and its count alone and ignore the count argument;
  // RelayoutErrorWindow relies on this.
  if (lines != nullptr) KeepLines(count, lines);
  const int room = gDebug.count >= 1 ? 1 : 0;
  ErrorDrawing drawing;
  Window root = 0;
  int ox = 0, oy = 0, ownerWidth = 0, oh = 0, ob = 0, od = 0;
  XGetGeometry(gError.display, gError.owner, &root, &ox, &oy, &ownerWidth, &oh, &ob, &od);
  int widest = 0;
  for (int i = 0; i < gError.count; ++i) {
    const int w = drawing.Width(gError.lines[static_cast<std::size_t>(i)]);
    if (w > widest) widest = w;
  }
  const int h = drawing.h;
  // Three lines of height 16 give 58. Once a debug line exists, one more line and 19 pixels are
  // added, which makes 93, however many debug lines there are.
  int height = gError.count * h + 10;
  if (room != 0) height += h + 19;
  const int width = widest + 9;
  // The right edge stays kErrorWindowRightGap short of the owner's width, so longer text widens
  // the window to the left.
  const int x = ownerWidth - kErrorWindowRightGap - width;
  XMoveResizeWindow(gError.display, gError.window, x, gError.y, width, height);
  gError.height = height;
  // The title is set again at each layout, so a language changed since creation shows here.
  XStoreName(gError.display, gError.window, GetLanguage() == 1 ? kErrorTitleFrench : kErrorTitleEnglish);
  // The main window is raised before the error window, which therefore ends up on top.
  if (GetIconified() != 0 && GetMainWindow() != 0) XMapRaised(gError.display, GetMainWindow());
  XMapRaised(gError.display, gError.window);
  gError.laidOut = 1;
  drawing.DrawLines();
}

// The stored lines, laid out again (the DEBUG OUTPUT window's first line makes room below them).
void RelayoutErrorWindow() { LayoutErrorWindow(gError.count, nullptr); }

void RedrawErrorWindow() {
  if (gError.window == 0 || gError.laidOut == 0) return;
  ErrorDrawing drawing;
  drawing.DrawLines();
}

void SetErrorWindowY(int y) { gError.y = y; }
xl::Window GetErrorWindow() { return gError.window; }
xl::Window GetErrorWindowOwner() { return gError.owner; }
int GetErrorWindowHeight() { return gError.height; }
int GetErrorWindowLineCount() { return gError.count; }
void FlushErrorWindow(int) { XFlush(gError.display); }
// The window must belong to the error window's display, whose connection is used. The flush sends
// the request at once instead of leaving it in Xlib's buffer.
void UnmapAndFlush(xl::Window w) {
  XUnmapWindow(gError.display, w);
  XFlush(gError.display);
}

void ShowEngineErrors() {
  if (gError.window == 0) return;
  RealTimeDisplay().errorWindowUp = 1;
  const char* lines[kErrorWindowLines];
  // Only the first count pointers are filled in, and KeepLines copies their text during the
  // layout.
  const int count = GetErrorLines(lines, kErrorWindowLines);
  FlushErrorWindow(0);
  ShowErrorLines(count, lines);
  // The display stays until the user has read the message.
  HoldDisplay(1);
  RealTimeDisplay().countdownActive = 0;
  // Repaints from the kept copies once the hold call has returned; the layout above has already
  // set laidOut, so this is not skipped.
  RedrawErrorWindow();
}

// The font is borrowed: nothing here frees it, and it must stay loaded as long as debug lines are
// measured or drawn. Unlike the error window's, this context is made once and kept.
xl::Window CreateDebugOutputWindow(xl::Display display, xl::Window parent, xl::Window root, xl::XFontStruct* font,
                                   xl::Pixel text, xl::Pixel light, xl::Pixel border, xl::Pixel background,
                                   std::int32_t eventMask) {
  gDebug.display = display;
  gDebug.parent = parent;
  gDebug.root = root;
  gDebug.font = font;
  gDebug.text = text, gDebug.light = light, gDebug.background = background;
  XSetWindowAttributes a;
  a.background_pixel = background;
  a.border_pixel = border;
  a.event_mask = eventMask;
  gDebug.window = XCreateWindow(display, parent, 0, 0, 10, 10, 0, GetDisplayDepth(), 0, GetDisplayVisual(),
                                CWBackPixel | CWBorderPixel | CWEventMask, &a);
  SetStandardWindowProperties(display, gDebug.window, 0, 0, 10, 10, "tirmex", "Tirmex", "DEBUG OUTPUT");
  XGCValues v;
  v.foreground = text;
  v.background = background;
  std::uint32_t mask = GCForeground | GCBackground;
  if (font != nullptr) {
    v.font = font->fid;
    mask |= GCFont;
  }
  gDebug.gc = XCreateGC(display, gDebug.window, mask, &v);
  return gDebug.window;
}

// Works before the window exists, since it only fills the pool. A line that finds no free slot or
// too few bytes is dropped whole: "abc" needs 4 bytes with its NUL, so it fits when 4 are left but
// not when 3 are.
void AddDebugLine(const char* text) {
  if (text == nullptr || gDebug.count >= kDebugLines) return;
  const std::string line = platform::Latin1FromUtf8(text);
  const int need = static_cast<int>(line.size()) + 1;
  if (need > kDebugPoolSize - gDebug.fill) return;
  gDebug.lineStart[static_cast<std::size_t>(gDebug.count)] = gDebug.fill;
  std::memcpy(gDebug.pool.data() + gDebug.fill, line.c_str(), static_cast<std::size_t>(need));
  gDebug.fill += need;
  // Counted before the relayout below, because LayoutErrorWindow reads this count to decide on the
  // extra room.
  ++gDebug.count;
  // An error window already on show makes room; one not shown yet is laid out when it is.
  if (gDebug.count == 1 && gError.laidOut != 0) RelayoutErrorWindow();
}

void ShowDebugOutput(int y) {
  // Shows the window once: shown stays 1 until ResetErrorWindows, and later calls return here.
  if (gDebug.shown != 0 || gDebug.window == 0) return;
  gDebug.shownCount = gDebug.count;
  const int h = DebugLineHeight();
  gDebug.shownLineHeight = h;
  // The width is that of kDebugLineCharacters zeros, whatever the lines contain.
  const std::string eighty(kDebugLineCharacters, '0');
  const int width = gDebug.font != nullptr ? XTextWidth(gDebug.font, eighty.c_str(), kDebugLineCharacters) : 0;
  const int height = gDebug.count * h + 10;
  // With h 13 and y 200 the top edge lands at 183, and three lines make the window 49 high.
  XMoveResizeWindow(gDebug.display, gDebug.window, 0, y - h - 4, width, height);
  XMapRaised(gDebug.display, gDebug.window);
  // The bevel comes before the text, so the lines are drawn over it.
  DrawBevelBox(gDebug.display, gDebug.window, 0, 0, width, height, gDebug.light, gDebug.text, 2);
  DrawDebugLines();
  gDebug.shown = 1;
}

void DrawDebugLines() {
  if (gDebug.window == 0) return;
  const int h = DebugLineHeight();
  for (int i = 0; i < gDebug.count; ++i) {
    const char* s = gDebug.pool.data() + gDebug.lineStart[static_cast<std::size_t>(i)];
    XDrawImageString(gDebug.display, gDebug.window, gDebug.gc, kLineX, (i + 1) * h + 2, s,
                     static_cast<int>(std::strlen(s)));
  }
}

int IsDebugOutputShown() { return gDebug.shown; }
int GetDebugLineCount() { return gDebug.count; }
xl::Window GetDebugOutputWindow() { return gDebug.window; }

// Puts the records back to their defaults and makes no X call. Both window handles become 0, so
// layout and drawing return early until the create functions run again.
void ResetErrorWindows() {
  gError = ErrorWindowState{};
  gDebug = DebugOutputState{};
}

}  // namespace tirmex
