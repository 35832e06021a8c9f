#include "gui/app/part_countdown.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

// Whole seconds of the window side's clock: monotonic, so a change of the time of day never makes
// the count jump back or stall.
long long ClockWholeSeconds() { return static_cast<long long>(std::floor(w32::ClockSeconds())); }


int Width(const std::string& text) {
  return XTextWidth(gCountdown.font, text.c_str(), static_cast<int>(text.size()));
}

int Mode(int continueMode) { return continueMode == 1 ? 1 : 0; }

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
  const std::string before = Text(kBeforeNumber[m]), after = Text(kAfterNumber[m]), second = Text(kSecondLine[m]);
  const int h = FontHeight(gCountdown.font);
  const int wA = Width(before), wN = XTextWidth(gCountdown.font, "0000", 4), wB = Width(after), wC = Width(second);
  const int width = std::max(wA + wN + wB, wC) + 10;
  const int height = 2 * h + 10;
  XResizeWindow(gCountdown.display, w, width, height);
  gCountdown.numberX = wA + 5;
  gCountdown.numberBaseline = h;
  gCountdown.numberWidth = wN;
  XSetForeground(gCountdown.display, gCountdown.gc, gCountdown.foreground);
  XSetBackground(gCountdown.display, gCountdown.gc, gCountdown.box);
  XDrawImageString(gCountdown.display, w, gCountdown.gc, 5, h, before.c_str(), static_cast<int>(before.size()));
  XDrawImageString(gCountdown.display, w, gCountdown.gc, wA + 5 + wN, h, after.c_str(), static_cast<int>(after.size()));
  XDrawImageString(gCountdown.display, w, gCountdown.gc, 5, 2 * h, second.c_str(), static_cast<int>(second.size()));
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
