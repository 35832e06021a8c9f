// The end-of-session countdown: the report lines of the last run and "Tirmex will close in 30
// seconds", counted down on the layer's timer; Output stops the count and opens the listing, Exit
// and the close box end at once, and the windows are closed down when it ends.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/bridge.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/hello_pane_parts.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr Bilingual kCloseIn = {"Tirmex will close in ", "Terminaison dans "};
constexpr Bilingual kSeconds = {" seconds", " secondes"};
constexpr Bilingual kOutputLabel = {"Output", "Résultats"};
constexpr Bilingual kExitLabel = {"Exit", "Quitter"};
constexpr int kPanelWidth = 495;
constexpr int kTimerPeriod = 1000;
constexpr int kReportLineCount = 10;

HelloPaneState& P() { return HelloPane(); }
// False once the GUI is closed or while the display or pane window is missing. Drawing and timer
// calls test it first, as the flags they work with outlive the windows.
bool Usable() { return P().guiClosed == 0 && P().display != 0 && P().paneWindow != 0; }
// Without a font, 16 pixels a line and 8 a character stand in, so the layout arithmetic still
// gives usable sizes.
int FontH() { return P().font != nullptr ? FontHeight(P().font) : 16; }
int TextW(const std::string& s) {
  return P().font != nullptr ? XTextWidth(P().font, s.c_str(), static_cast<int>(s.size()))
                             : static_cast<int>(s.size()) * 8;
}
void Draw(int x, int y, const std::string& s) {
  XDrawString(P().display, P().paneWindow, P().textGc, x, y, s.c_str(), static_cast<int>(s.size()));
}

std::vector<std::string> ReportLines() {
  const char* lines[kReportLineCount] = {};
  // The clamp keeps the loop inside the array whatever count comes back. A null entry becomes an
  // empty string and so still takes up its row.
  const int n = std::clamp(GetReportLines(lines), 0, kReportLineCount);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(lines[i] != nullptr ? lines[i] : "");
  return out;
}

// Text baseline of a row, counted from 0. It needs countdownPanelY to be set: with a 16-pixel font
// row 0 lies 40 pixels below the panel's top and each further row 20 more.
int LineY(int lineCount) { return P().countdownPanelY + 20 + (lineCount + 1) * (FontH() + 4); }

// Draws the words around a gap two digits wide and leaves the number to DrawCountdownSeconds,
// which finds the gap through secondsX. With erase set, only the background is filled.
void DrawCountdownLine(bool erase) {
  HelloPaneState& p = P();
  const std::string before = Text(kCloseIn), after = Text(kSeconds);
  const int gap = TextW("00");
  const int w = TextW(before) + gap + TextW(after);
  const int x = (p.width - w) / 2;
  const int y = p.secondsY;
  XSetForeground(p.display, p.textGc, p.grey80);
  XFillRectangle(p.display, p.paneWindow, p.textGc, x - 2, y - FontH(), w + 4, FontH() + 4);
  if (erase) return;
  XSetForeground(p.display, p.textGc, p.black);
  Draw(x, y, before);
  Draw(x + TextW(before) + gap, y, after);
  p.secondsX = x + TextW(before);
}

void StopCountdownTimer() {
  HelloPaneState& p = P();
  if (Usable()) SetWindowTimer(0, p.paneWindow, 0);
  // Cleared even when the windows are gone, since the tick handler and the panel drawing go by
  // this flag.
  p.timerRunning = 0;
}

void EraseCountdownLine() {
  if (Usable()) DrawCountdownLine(true);
}

// Holding keeps the windows until Exit or the close box: the timer stops and the line goes.
void HoldCountdown() {
  HelloPaneState& p = P();
  if (p.timerRunning != 0) StopCountdownTimer();
  EraseCountdownLine();
}

void HandleCountdownEvent(XEvent& e) {
  HelloPaneState& p = P();
  if (e.type == TimerNotify) {
    // A tick still queued when the timer was stopped must not lower the count.
    if (p.timerRunning == 0) return;
    --p.secondsLeft;
    // Zero is not drawn: clearing the flag ends the inner loop of RunCloseCountdown, which goes on
    // to the close.
    if (p.secondsLeft <= 0)
      p.countdownRunning = 0;
    else
      DrawCountdownSeconds(p.secondsLeft);
    return;
  }
  if (ButtonDispatchEvent(&e) != 0 || EditorWindowEvent(&e) != 0 || TableWindowEvent(&e) != 0) return;
  if (HandleSharedEvent(e)) return;
  if (e.type == Expose) {
    // Expose events come in batches; count is zero on the last, so the pane is redrawn once for a
    // batch.
    if (e.xexpose.count == 0) RedrawHelloPane();
    return;
  }
  if (IsDeleteWindowEvent(e, p.mainWindow) != 0) {
    // With the window iconified, a close request brings it back instead of ending the session.
    if (GetIconified() != 0) {
      XMapWindow(p.display, p.mainWindow);
      return;
    }
    p.countdownRunning = 0;
  }
}

}  // namespace

// Repaints just the two-digit gap, so a tick does not redraw the whole line. It relies on secondsX
// and secondsY from an earlier panel drawing; "%2d" pads 9 to " 9", overwriting a former 10.
void DrawCountdownSeconds(int n) {
  HelloPaneState& p = P();
  if (!Usable()) return;
  char text[8];
  std::snprintf(text, sizeof text, "%2d", n);
  XSetForeground(p.display, p.textGc, p.grey80);
  XFillRectangle(p.display, p.paneWindow, p.textGc, p.secondsX, p.secondsY - FontH(), TextW("00"), FontH() + 4);
  XSetForeground(p.display, p.textGc, p.black);
  Draw(p.secondsX, p.secondsY, text);
}

// Both buttons start unmapped at 0,0, because their place depends on the report's length;
// DrawCountdownPanel moves and maps them.
void CreateCountdownButtons() {
  HelloPaneState& p = P();
  const int width = TextW("ClearEntry") + 6, height = FontH() + 7;
  p.outputButton = CreatePanelButton(p.display, p.paneWindow, p.font, 0, 0, width, height, p.black, p.grey80,
                                     Text(kOutputLabel).c_str(), OutputButton, GetDisplayVisual());
  p.countdownExitButton = CreatePanelButton(p.display, p.paneWindow, p.font, 0, 0, width, height, p.black, p.grey80,
                                            Text(kExitLabel).c_str(), CountdownExitButton, GetDisplayVisual());
  if (p.outputButton >= 0) UnmapButton(p.outputButton);
  if (p.countdownExitButton >= 0) UnmapButton(p.countdownExitButton);
}

void DrawCountdownPanel() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  const std::vector<std::string> lines = ReportLines();
  int widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, TextW(l));
  const int fh = FontH();
  p.countdownPanelWidth = std::max(kPanelWidth, widest + 16);
  // Ten report lines in a 16-pixel font give 40 + 12 * 20 + 16 + 20 = 316. The seconds line then
  // lies 260 below the panel's top and the buttons start at 276.
  p.countdownPanelHeight = 40 + (static_cast<int>(lines.size()) + 2) * (fh + 4) + fh + 20;
  p.countdownPanelX = (p.width - p.countdownPanelWidth) / 2;
  // In a pane too low for the panel, the top stays visible and the bottom is cut off.
  p.countdownPanelY = std::max((p.height - p.countdownPanelHeight) / 2, 4);
  XSetForeground(p.display, p.textGc, p.grey80);
  XFillRectangle(p.display, p.paneWindow, p.textGc, p.countdownPanelX, p.countdownPanelY, p.countdownPanelWidth,
                 p.countdownPanelHeight);
  XSetForeground(p.display, p.textGc, p.cyan);
  XDrawRectangle(p.display, p.paneWindow, p.textGc, p.countdownPanelX, p.countdownPanelY, p.countdownPanelWidth,
                 p.countdownPanelHeight);
  XSetForeground(p.display, p.textGc, p.black);
  for (std::size_t i = 0; i < lines.size(); ++i)
    Draw((p.width - TextW(lines[i])) / 2, LineY(static_cast<int>(i)), lines[i]);
  // One row is left blank between the report and the seconds line.
  p.secondsY = LineY(static_cast<int>(lines.size()) + 1);
  // A held countdown has no timer, so a redraw leaves the line out. Until the first tick the gap
  // for the number stays blank.
  if (p.timerRunning != 0) {
    DrawCountdownLine(false);
    if (p.secondsLeft < kCountdownSeconds) DrawCountdownSeconds(p.secondsLeft);
  }
  // The buttons side by side under the report lines.
  int bx = 0, by = 0, bw = 0, bh = 0;
  GetButtonGeometry(p.outputButton, &bx, &by, &bw, &bh);
  const int y = p.secondsY + fh;
  MoveButton(p.outputButton, p.width / 2 - bw - 10, y);
  MoveButton(p.countdownExitButton, p.width / 2 + 10, y);
  MapButton(p.outputButton);
  MapButton(p.countdownExitButton);
}

// Runs its own event loop and returns only when the session's windows are closed down or already
// gone.
void RunCloseCountdown() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  XUnmapWindow(p.display, p.echoWindow);
  p.echoShown = 0;
  for (int b : p.runRow)
    if (b >= 0) UnmapButton(b);
  for (int b : p.helloRow)
    if (b >= 0) UnmapButton(b);
  p.countdownMode = 1;
  p.countdownRunning = 1;
  p.timerRunning = 1;
  p.secondsLeft = kCountdownSeconds;
  // The report and the buttons are the session's last word: in front of the tables (the Console
  // opens over the main window), at the window's present size.
  FitHelloPane();
  RaiseMainWindow();
  RedrawHelloPane();
  SetWindowTimer(1, p.paneWindow, kTimerPeriod);
  for (;;) {
    while (p.countdownRunning != 0 && Usable()) {
      XEvent e{};
      XNextEvent(p.display, &e);
      HandleCountdownEvent(e);
    }
    if (!Usable()) return;
    // Stopped before the question about unsaved edits, so no ticks count while it is open.
    if (p.timerRunning != 0) StopCountdownTimer();
    // The close never loses an edit: a cancelled question holds the countdown, as Output does.
    if (SaveEditsBeforeClose() != 0) break;
    EraseCountdownLine();
    // The timer stays off after a cancelled close; the next Exit or close box asks about the edits
    // again.
    p.countdownRunning = 1;
  }
  CloseDownGui();
}

// The flags are set before the listing opens, so a second press does nothing. If opening fails
// they are cleared and the button is released, but the countdown stays held.
void OutputButton(int button) {
  HelloPaneState& p = P();
  if (p.outputWindowOpen != 0) return;
  p.outputWindowOpen = 1;
  RealTimeDisplay().outputWindowOpen = 1;
  if (p.timerRunning != 0) HoldCountdown();
  if (OpenOutputWindow() == 0) {
    ReleasePanelButton(button);
    p.outputWindowOpen = 0;
    RealTimeDisplay().outputWindowOpen = 0;
  }
}

void CountdownExitButton(int button) {
  P().countdownRunning = 0;
  ReleasePanelButton(button);
}

// Lets Output be pressed again without restarting the timer: the session then waits for Exit or
// the close box.
void OutputWindowClosed() {
  HelloPaneState& p = P();
  if (p.outputButton >= 0) ReleasePanelButton(p.outputButton);
  p.outputWindowOpen = 0;
  RealTimeDisplay().outputWindowOpen = 0;
}

}  // namespace tirmex
