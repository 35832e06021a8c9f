/*
 * Draws a label with a short progress text below it, and turns clicks, keys and close requests
 * into pause and stop answers for the engine. The functions share one record, gStatus, filled by
 * CreateStatusWindow for a batch window or by CreateStatusIconWindow for an icon; batchWindowMode
 * and iconWindow tell the two apart. SetStatusText brings texts in from the engine, while
 * PollStatusEvents reads user events and hands them to HandleStatusEvent. One of the create calls
 * must come first: until then drawing has no effect, nor has it after a batch session is closed.
 */
#include "gui/app/status_window.hpp"

#include <cstring>
#include <string>

#include "gui/app/display_state.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/options.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/viewports.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"
#include "platform/win32/gdi.hpp"

namespace tirmex {
namespace {

using namespace xl;

StatusWindowState gStatus;

constexpr Bilingual kStatusLabel = {"  status:  ", "  état:  "};
constexpr Bilingual kPausedLabel = {"paused...", "pause..."};
constexpr Bilingual kCloseQuestion = {"close Tirmex?", "fermer Tirmex?"};
constexpr Bilingual kConfirmText = {"confirm: y/n", "confirmer: o/n"};
constexpr const char* kStatusTitle = "Tirmex";
// Positions l and 2 + l confirm, 4 + l and 6 + l refuse, l being the language.
constexpr const char kConfirmKeys[] = "yoYOnnNN";

constexpr std::int32_t kStatusEventMask =
    KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask | FocusChangeMask | VisibilityChangeMask;
constexpr int kIconSize = 32;
constexpr int kIconPlace = 10;
constexpr int kIconWindowSize = 100;
constexpr int kLabelX = 2;  // in the icon

// Window texts are Latin-1.

// The icon: a framed "T" on a clear ground, one bit per pixel, rows of four bytes, low bit first.
constexpr std::array<char, kIconSize * kIconSize / 8> MakeIconBits() {
  // 32 x 32 bits make 128 bytes. Pixel (9, 6) lands in byte 6 * 4 + 9 / 8 = 25 at bit 1, and the
  // OR keeps the pixels already set in that byte.
  std::array<char, kIconSize * kIconSize / 8> bits{};
  auto set = [&bits](int x, int y) {
    bits[static_cast<std::size_t>(y * 4 + x / 8)] = static_cast<char>(bits[static_cast<std::size_t>(y * 4 + x / 8)] | (1 << (x % 8)));
  };
  for (int i = 0; i < kIconSize; ++i) {
    set(i, 0), set(i, kIconSize - 1), set(0, i), set(kIconSize - 1, i);
  }
  for (int y = 6; y < 10; ++y)
    for (int x = 6; x < 26; ++x) set(x, y);
  for (int y = 10; y < 27; ++y)
    for (int x = 14; x < 18; ++x) set(x, y);
  return bits;
}
constexpr auto kIconBits = MakeIconBits();

bool InIconMode() { return gStatus.batchWindowMode == 0 && gStatus.iconWindow != 0; }
bool Usable() { return gStatus.closed == 0 && gStatus.drawable != 0 && gStatus.gc != 0; }
int TextWidth(const char* text) {
  return gStatus.font != nullptr ? XTextWidth(gStatus.font, text, static_cast<int>(std::strlen(text))) : 0;
}

// A text 40 pixels wide in 126 starts at x = 43. A text wider than the space gets a negative x and
// loses about the same at both ends.
void DrawCentred(const char* text, int y, int within) {
  const int n = static_cast<int>(std::strlen(text));
  XDrawImageString(gStatus.display, gStatus.drawable, gStatus.gc, (within - TextWidth(text)) / 2, y, text, n);
}

void DrawStatusTextOnly() {
  gStatus.textWidth = TextWidth(gStatus.text.data());
  const int within = InIconMode() ? kStatusIconTextWidth : kStatusWidth;
  gStatus.textX = (within - gStatus.textWidth) / 2;
  DrawCentred(gStatus.text.data(), kStatusTextBaseline, within);
}

void ClearDrawable() { XClearWindow(gStatus.display, gStatus.drawable); }

void ShowIconBitmap() {
  if (gStatus.iconBitmap == 0) return;
  XSetForeground(gStatus.display, gStatus.gc, gStatus.iconColour);
  XCopyPlane(gStatus.display, gStatus.iconBitmap, gStatus.drawable, gStatus.gc, 0, 0, kIconSize, kIconSize, kIconPlace,
             kIconPlace, 1);
  // Labels and texts share this graphics context, so the foreground goes back to black for them.
  XSetForeground(gStatus.display, gStatus.gc, gStatus.blackPixel);
}

void KeepText(const char* text) {
  // strncpy writes no terminator when the text has 15 or more bytes, so the next line sets it in
  // the sixteenth. SetStatusText passes Latin-1, one byte a character, so the cut cannot split a
  // letter.
  std::strncpy(gStatus.text.data(), text, kStatusTextSize);
  gStatus.text[kStatusTextSize] = '\0';
}

GC MakeStatusGc(Drawable d) {
  XGCValues v;
  v.foreground = gStatus.blackPixel;
  v.background = gStatus.whitePixel;
  std::uint32_t mask = GCForeground | GCBackground;
  // Without a font the mask leaves GCFont out, so v.font is not read and the default font stays.
  if (gStatus.font != nullptr) {
    v.font = gStatus.font->fid;
    mask |= GCFont;
  }
  return XCreateGC(gStatus.display, d, mask, &v);
}

XFontStruct* LoadStatusFont(Display display) {
  XFontStruct* font = XLoadQueryFont(display, kStatusFontName);
  return font != nullptr ? font : XLoadQueryFont(display, "fixed");
}

// Confirming and refusing keys by the table of the current language.
bool IsKeyAt(char c, int first, int second) {
  // With language 1, first 0 and second 2 compare c with 'o' and 'O'; with another language, with
  // 'y' and 'Y'.
  const int l = GetLanguage() == 1 ? 1 : 0;
  return c != '\0' && (c == kConfirmKeys[first + l] || c == kConfirmKeys[second + l]);
}

// 0 when the user confirmed the close, else 1.
int HandleStatusEvent(XEvent& e) {
  switch (e.type) {
    case Expose: RedrawStatus(); break;
    case ButtonPress:
      ToggleStatusPause();
      DrawStatusLabel();
      break;
    case ClientMessage:
      if (e.xclient.message == XInternAtom(gStatus.display, "WM_DELETE_WINDOW", 0) && gStatus.mapped != 0) {
        // closing is set before anything is drawn: the label chooses its question by it, and
        // SetStatusText then lets only the confirm text through.
        gStatus.closing = 1;
        // The window that asks takes the keyboard (the Console, which opened later, had it) and
        // comes to the front: the answer reaches it while the run goes on.
        XRaiseWindow(gStatus.display, gStatus.statusWindow);
        XSetInputFocus(gStatus.display, gStatus.statusWindow, 0, 0);
        DrawStatusLabel();
        SetStatusText(Text(kConfirmText).c_str());
      }
      break;
    case MapNotify: gStatus.mapped = 1; break;
    case UnmapNotify: gStatus.mapped = 0; break;
    case VisibilityNotify: gStatus.visibility = e.xvisibility.state; break;
    case KeyPress: {
      // The call may fill three bytes, so the fourth stays a terminator. A key that gives no
      // character leaves c[0] at '\0', which IsKeyAt refuses.
      char c[4] = {};
      KeySym keysym = 0;
      XLookupString(&e.xkey, c, sizeof c - 1, &keysym, nullptr);
      // Only an asked question is answered: a stray key never stops a run.
      if (gStatus.closing != 0 && IsKeyAt(c[0], 0, 2)) {
        gStatus.paused = 0;
        gStatus.confirmed = 1;
        return 0;
      }
      // A refusing key works without a question too: it ends a pause and blanks the progress text.
      if (IsKeyAt(c[0], 4, 6)) {
        // closing must be 0 before the blank is sent, or SetStatusText would hold it back and the
        // confirm text would stay.
        gStatus.closing = 0;
        gStatus.paused = 0;
        DrawStatusLabel();
        SetStatusText(" ");
      }
      break;
    }
    default: break;
  }
  return 1;
}

}  // namespace

StatusWindowState& StatusState() { return gStatus; }
void ResetStatusRecord() {
  // The batch window's font is its own (the icon's belongs to the display that lent it).
  if (gStatus.batchWindowMode != 0 && gStatus.font != nullptr) XFreeFont(gStatus.display, gStatus.font);
  // The test above needs the old record, so the wipe comes after it. CloseSession has already set
  // the font to null, so a closed session's font is not freed twice.
  gStatus = StatusWindowState{};
  SetIconified(0);
}

int IsStatusWindowMode() { return gStatus.batchWindowMode; }
xl::Display GetStatusDisplay() { return gStatus.display; }
xl::Visual* GetStatusVisual() { return gStatus.visual; }
xl::Window GetStatusRoot() { return gStatus.root; }
xl::Window GetStatusWindow() { return gStatus.statusWindow; }

void CreateStatusWindow() {
  int argc = 0;
  ArgvSlots argv{};
  BuildArgv(argc, argv);
  Display display = OpenAppDisplay(argc, argv.data(), gStatus.screen, gStatus.root, gStatus.blackPixel,
                                    gStatus.whitePixel, kUsageText);
  gStatus.display = display;
  LoadLanguage();
  ComputeScreenSizeClass(DisplayWidth(display, gStatus.screen), DisplayHeight(display, gStatus.screen));
  gStatus.font = LoadStatusFont(display);
  gStatus.width = HasLargeCaption() != 0 ? kStatusWidthLargeCaption : kStatusWidth;

  int depth = 0;
  FindVisual(display, gStatus.screen, &gStatus.visual, &depth);
  XSetWindowAttributes a;
  a.background_pixel = gStatus.blackPixel;
  a.event_mask = kStatusEventMask;
  const Window w = XCreateWindow(display, gStatus.root, 10, 10, gStatus.width, kStatusHeight, 0, depth, 0,
                                 gStatus.visual, CWBackPixel | CWEventMask, &a);
  gStatus.statusWindow = w;
  gStatus.drawable = w;
  SetNormalHints(display, w, gStatus.width, kStatusHeight, gStatus.width, kStatusHeight, 10, 10, gStatus.width,
                 kStatusHeight);
  XStoreName(display, w, kStatusTitle);
  XSetIconName(display, w, kStatusTitle);
  gStatus.iconBitmap = XCreateBitmapFromData(display, w, kIconBits.data(), kIconSize, kIconSize);
  XWMHints hints;
  hints.flags = InputHint;
  hints.input = 1;
  hints.icon_pixmap = gStatus.iconBitmap;
  XSetWMHints(display, w, &hints);
  Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  // With this protocol the window manager asks for the close by a message, which becomes the
  // question in HandleStatusEvent, instead of cutting the connection.
  XSetWMProtocols(display, w, &deleteAtom, 1);
  CreatePrivateColormap(display, gStatus.screen, w, gStatus.visual);

  gStatus.gc = MakeStatusGc(w);
  XMapRaised(display, w);
  // Set without waiting for MapNotify, so a close request that is read first is not ignored.
  gStatus.mapped = 1;
  gStatus.statusWindowUp = 1;
  gStatus.batchWindowMode = 1;
  SetTableButtonCallback(kConsoleTable, ToggleStatusPause);
}

xl::Window CreateStatusIconWindow(xl::Display display, xl::XFontStruct* font, xl::Window mainWindow) {
  gStatus.display = display;
  gStatus.screen = DefaultScreen(display);
  gStatus.root = RootWindow(display, gStatus.screen);
  gStatus.blackPixel = BlackPixel(display, gStatus.screen);
  gStatus.whitePixel = WhitePixel(display, gStatus.screen);
  // The font is borrowed: batchWindowMode stays 0 on this path, and ResetStatusRecord and
  // CloseSession free a font only when it is set.
  gStatus.font = font;
  XSetWindowAttributes a;
  a.background_pixel = gStatus.blackPixel;
  a.event_mask = ExposureMask;
  const Window icon = XCreateWindow(display, gStatus.root, 0, 0, kIconWindowSize, kIconWindowSize, 0, 0, 0, nullptr,
                                    CWBackPixel | CWEventMask, &a);
  XWMHints hints;
  hints.icon_window = icon;
  hints.icon_x = kIconPlace, hints.icon_y = kIconPlace;
  XSetWMHints(display, mainWindow, &hints);
  XSetIconName(display, mainWindow, kStatusTitle);
  gStatus.iconBitmap = XCreateBitmapFromData(display, icon, kIconBits.data(), kIconSize, kIconSize);
  gStatus.gc = MakeStatusGc(icon);
  gStatus.iconColour = GetColorPixel("red");
  gStatus.iconWindow = icon;
  gStatus.drawable = icon;
  return icon;
}

void DrawStatusLabel() {
  if (!Usable()) return;
  // The close question outranks the pause label, since a run can be paused and asked about at
  // once.
  const std::string text = gStatus.closing != 0 ? Text(kCloseQuestion)
                           : gStatus.paused != 0 ? Text(kPausedLabel)
                                                 : Text(kStatusLabel);
  const char* label = text.c_str();
  // Labels differ in width: the band goes first so no letters of the last one stay.
  XClearArea(gStatus.display, gStatus.drawable, 0, 0, gStatus.width, kStatusLabelBaseline + 4, 0);
  const int n = static_cast<int>(std::strlen(label));
  if (gStatus.batchWindowMode != 0)
    DrawCentred(label, kStatusLabelBaseline, gStatus.width);
  else
    XDrawImageString(gStatus.display, gStatus.drawable, gStatus.gc, kLabelX, kStatusLabelBaseline, label, n);
}

void RedrawStatus() {
  if (!Usable()) return;
  // In icon mode textMode decides between text and bitmap; after "100%" it is 0, so an exposure
  // brings back the bitmap.
  if (gStatus.batchWindowMode != 0 || gStatus.textMode != 0) {
    DrawStatusLabel();
    DrawStatusTextOnly();
  } else {
    ShowIconBitmap();
  }
}

void SetStatusText(const char* given) {
  if (!Usable() || given == nullptr) return;
  const std::string latin1 = platform::Latin1FromUtf8(given);
  const char* text = latin1.c_str();
  if (InIconMode()) {
    if (gStatus.completed != 0) return;  // the bitmap stays for good after "100%"
    if (std::strcmp(text, "100%") == 0) {
      gStatus.textMode = 0;
      gStatus.completed = 1;
      ClearDrawable();
      ShowIconBitmap();
      XFlush(gStatus.display);
      return;
    }
    // The first text after the bitmap needs the drawable cleared and the label drawn; later ones
    // only replace the text line.
    if (gStatus.textMode == 0) {
      gStatus.textMode = 1;
      ClearDrawable();
      DrawStatusLabel();
    }
  }
  // The question stays readable: progress texts wait until it is answered.
  if (gStatus.closing != 0 && Text(kConfirmText) != text) return;
  if (text[0] != '\0') KeepText(text);
  // A single blank is stored like other texts but also clears the whole drawable, which
  // DrawStatusTextOnly does not do: it paints just the box of its own letters.
  if (std::strcmp(text, " ") == 0) {
    ClearDrawable();
    RedrawStatus();
  } else {
    DrawStatusTextOnly();
  }
  XFlush(gStatus.display);
}

int PollStatusEvents() {
  if (gStatus.confirmed != 0) return 0;
  if (gStatus.batchWindowMode == 0 || gStatus.closed != 0) return 1;
  // While paused the loop goes on with an empty queue, and XNextEvent then blocks: that wait is
  // what holds the engine. A second click, a refusing key or a confirmed close ends it.
  while (XEventsQueued(gStatus.display, 0) > 0 || gStatus.paused != 0) {
    XEvent e;
    XNextEvent(gStatus.display, &e);
    // Tables get their events first, in a pause as well, so they are served while the run stands
    // still.
    if (TableWindowEvent(&e) != 0) continue;
    if (e.xany.window != gStatus.statusWindow) continue;
    if (HandleStatusEvent(e) == 0) return 0;
  }
  return 1;
}

// The next icon text clears the drawable and draws the label anew. completed is not touched, so
// after "100%" icon texts are still dropped.
void ResetStatusState() { gStatus.textMode = 0; }

void ToggleStatusPause() { gStatus.paused = gStatus.paused != 0 ? 0 : 1; }

void CloseSession(int mode) {
  if (gStatus.batchWindowMode != 0) {
    if (gStatus.closed != 0) return;
    // The run's last lines are on the screen before its windows go: the rows a table held back for
    // its pace are drawn, and the pixels sent rather than left for the next pace.
    DrawPendingViewports(1);
    w32::GdiFlush();
    CloseTableWindows();
    // Graphics context and font are released while the display is still open. Their fields are
    // then zeroed, so drawing stops and ResetStatusRecord finds no font to free.
    XFreeGC(gStatus.display, gStatus.gc);
    if (gStatus.font != nullptr) XFreeFont(gStatus.display, gStatus.font);
    gStatus.gc = 0;
    gStatus.font = nullptr;
    XUnmapWindow(gStatus.display, gStatus.statusWindow);
    gStatus.mapped = 0;
    XCloseDisplay(gStatus.display);
    gStatus.closed = 1;
    gStatus.statusWindowUp = 0;
    return;
  }
  // The end-of-session countdown of an interactive session belongs to the main window, which runs
  // it for modes 0 and 1; a larger mode keeps the windows.
  if ((mode == 0 || mode == 1) && DisplayStarted() != 0 && IsGuiOpen() != 0) RunCloseCountdown();
}

}  // namespace tirmex
