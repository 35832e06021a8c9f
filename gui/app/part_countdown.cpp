#include "gui/app/part_countdown.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gui/app/display_state.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/clock.hpp"

namespace tirmex {
namespace {

using namespace xl;

// Line 1 before the number, after it, and line 2; by continue mode (0 the end, 1 another part).
constexpr Bilingual kBeforeNumber[2] = {
    {"TIRMEX session terminated. Display will go in",
     "TIRMEX a terminé la session. La connexion au processus se fermera dans"},
    {"Next part of session will start in", "Prochaine partie de la session va commencer dans"}};
constexpr Bilingual kAfterNumber[2] = {{"seconds", "secondes"}, {"seconds. Press", "secondes."}};
constexpr Bilingual kSecondLine[2] = {
    {"Press a key or button to hold the session", "Toucher une clé ou la souris pour retenir la session"},
    {"a key or button to hold display, or press Continue",
     "Toucher une clé ou la souris pour retenir la session, ou appuyer 'Continuer'"}};

struct CountdownRecord {
  Display display = 0;
  Window parent = 0;
  XFontStruct* font = nullptr;
  Window window = 0;
  GC gc = 0;
  Pixel box = 0;
  Pixel foreground = 0;
  Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  int numberX = 0, numberBaseline = 0, numberWidth = 0;
  long long start = 0;
  int lastShown = 0;
  int number = 0;
  Pixel numberPixel = 0;
};
CountdownRecord gCountdown;

// Pixels between the box and the corner box of the "C" and "O" buttons.
constexpr int kCornerGap = 4;

// Whole seconds of the window side's clock: monotonic, so a change of the time of day never makes
// the count jump back or stall.
long long ClockWholeSeconds() { return static_cast<long long>(std::floor(w32::ClockSeconds())); }


int Width(const std::string& text) {
  return XTextWidth(gCountdown.font, text.c_str(), static_cast<int>(text.size()));
}

int Mode(int continueMode) { return continueMode == 1 ? 1 : 0; }

// A line of the box: its text, and on the line that holds it, the number's box and the text after.
struct CountdownLine {
  std::string before;
  bool number = false;
  std::string after;
};

int LineWidth(const CountdownLine& l, int numberWidth) {
  return Width(l.before) + (l.number ? numberWidth + Width(l.after) : 0);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The texts as the box shows them: the first line with the number's box in it, then the second,
// each broken between words onto further lines where it is wider than `room` (a word alone on its
// line stays whole). Where they fit, as they stand: two lines.
std::vector<CountdownLine> LayOutCountdown(const std::string& before, const std::string& after,
                                           const std::string& second, int numberWidth, int room) {
  std::vector<CountdownLine> lines(1);
  auto add = [&](const std::string& word, bool isNumber) {
    CountdownLine next = lines.back();
    std::string& text = next.number ? next.after : next.before;
    if (isNumber) {
      next.number = true;
    } else {
      if (!text.empty()) text += ' ';
      text += word;
    }
    const bool empty = lines.back().before.empty() && !lines.back().number;
    if (empty || LineWidth(next, numberWidth) <= room) {
      lines.back() = next;
      return;
    }
    CountdownLine fresh;
    if (isNumber) fresh.number = true;
    else fresh.before = word;
    lines.push_back(fresh);
  };
  for (const std::string& word : Words(before)) add(word, false);
  add({}, true);
  for (const std::string& word : Words(after)) add(word, false);
  lines.emplace_back();
  for (const std::string& word : Words(second)) add(word, false);
  return lines;
}

// The room for the texts: the box stands at its place in the main window's top-left corner and
// ends short of the corner box of the "C" and "O" buttons at the window's right edge.
int TextRoom(Window w) {
  Window root = 0;
  int x = 0, y = 0, width = 0, height = 0, border = 0, depth = 0;
  int px = 0, py = 0, parentWidth = 0, parentHeight = 0;
  XGetGeometry(gCountdown.display, w, &root, &x, &y, &width, &height, &border, &depth);
  XGetGeometry(gCountdown.display, gCountdown.parent, &root, &px, &py, &parentWidth, &parentHeight, &border, &depth);
  if (parentWidth <= 0) return std::numeric_limits<int>::max() / 2;
  const int h = FontHeight(gCountdown.font);
  const int cornerBox = parentWidth - h - 14;
  return cornerBox - kCornerGap - x - 10;
}

}  // namespace

Window CreatePartCountdownWindow(Display display, Window parent, XFontStruct* font, int x, int y, Pixel textPixel,
                                 Pixel backgroundPixel, Pixel borderPixel, std::int32_t eventMask) {
  gCountdown.display = display;
  gCountdown.parent = parent;
  gCountdown.font = font;
  gCountdown.box = backgroundPixel;
  gCountdown.foreground = textPixel;
  GetDisplayColours(gCountdown.black, gCountdown.white, gCountdown.red, gCountdown.green, gCountdown.blue);
  gCountdown.window = CreateSimpleWindowEx(display, parent, x, y, 10, 10, 0, borderPixel, backgroundPixel, eventMask,
                                           GetDisplayVisual());
  SetStandardWindowProperties(display, gCountdown.window, x, y, 10, 10, "tirmex", "Tirmex", "");
  gCountdown.gc = CreateForegroundGC(display, gCountdown.window, textPixel, backgroundPixel);
  if (font != nullptr) XSetFont(display, gCountdown.gc, font->fid);
  return gCountdown.window;
}

void DrawPartCountdown(Window w, int continueMode) {
  if (w == 0 || gCountdown.font == nullptr) return;
  const int m = Mode(continueMode);
  const int h = FontHeight(gCountdown.font);
  const int wN = XTextWidth(gCountdown.font, "0000", 4);
  const std::vector<CountdownLine> lines =
      LayOutCountdown(Text(kBeforeNumber[m]), Text(kAfterNumber[m]), Text(kSecondLine[m]), wN, TextRoom(w));
  int widest = 0;
  for (const CountdownLine& l : lines) widest = std::max(widest, LineWidth(l, wN));
  const int width = widest + 10;
  const int height = static_cast<int>(lines.size()) * h + 10;
  XResizeWindow(gCountdown.display, w, width, height);
  XSetForeground(gCountdown.display, gCountdown.gc, gCountdown.foreground);
  XSetBackground(gCountdown.display, gCountdown.gc, gCountdown.box);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CountdownLine& l = lines[i];
    const int baseline = static_cast<int>(i + 1) * h;
    XDrawImageString(gCountdown.display, w, gCountdown.gc, 5, baseline, l.before.c_str(),
                     static_cast<int>(l.before.size()));
    if (!l.number) continue;
    gCountdown.numberX = 5 + Width(l.before);
    gCountdown.numberBaseline = baseline;
    gCountdown.numberWidth = wN;
    XDrawImageString(gCountdown.display, w, gCountdown.gc, gCountdown.numberX + wN, baseline, l.after.c_str(),
                     static_cast<int>(l.after.size()));
  }
  DrawBevelBox(gCountdown.display, w, 0, 0, width, height, gCountdown.white, gCountdown.black, 2);
}

namespace {

void DrawNumber() {
  char text[16];
  std::snprintf(text, sizeof text, "%d", gCountdown.number);
  DrawTextInBox(gCountdown.display, gCountdown.window, gCountdown.gc, gCountdown.font, gCountdown.numberPixel,
                gCountdown.box, gCountdown.numberX, gCountdown.numberBaseline, gCountdown.numberWidth, text);
  XSetForeground(gCountdown.display, gCountdown.gc, gCountdown.black);
}

}  // namespace

void RedrawPartCountdown(int continueMode) {
  if (gCountdown.window == 0) return;
  DrawPartCountdown(gCountdown.window, continueMode);
  if (gCountdown.number != 0) DrawNumber();
  XFlush(gCountdown.display);
}

void StartPartCountdown(int continueMode) {
  if (gCountdown.window != 0) {
    XMapRaised(gCountdown.display, gCountdown.window);
    DrawPartCountdown(gCountdown.window, continueMode);
    XFlush(gCountdown.display);
  }
  gCountdown.start = ClockWholeSeconds();
  gCountdown.lastShown = 0;
  gCountdown.number = 0;
}

int TickPartCountdown() {
  const long long elapsed = ClockWholeSeconds() - gCountdown.start;
  if (elapsed > gCountdown.lastShown && gCountdown.window != 0) {
    // Past the end the count stays at its last number rather than going below 1.
    gCountdown.number = static_cast<int>(std::max<long long>(kPartCountdownSeconds + 1 - elapsed, 1));
    gCountdown.numberPixel = elapsed % 2 == 0 ? gCountdown.white : gCountdown.black;
    DrawNumber();
    XFlush(gCountdown.display);
  }
  gCountdown.lastShown = static_cast<int>(std::min<long long>(elapsed, 1 << 30));
  w32::Sleep(1000);
  return elapsed >= kPartCountdownSeconds ? 1 : 0;
}

void StopPartCountdown() {
  if (gCountdown.window == 0) return;
  XUnmapWindow(gCountdown.display, gCountdown.window);
  XFlush(gCountdown.display);
}

int PartCountdownNumber() { return gCountdown.number; }
Pixel PartCountdownNumberPixel() { return gCountdown.numberPixel; }
Window GetPartCountdownWindow() { return gCountdown.window; }

void ResetPartCountdown() { gCountdown = CountdownRecord{}; }

}  // namespace tirmex
