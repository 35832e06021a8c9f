/*
 * Asks the user for a line of text in an X window and hands it back in the caller's buffer.
 * ShowErrorPrompt runs the whole job: it opens the display, makes or reuses the window and field,
 * loads a font, lays the window out and then reads events itself until Return. The layout and
 * drawing functions take only the message as argument and read the rest from gPrompt, so they work
 * only once ShowErrorPrompt has filled it. Without a display the message goes to stderr and the
 * process exits.
 */
#include "gui/app/error_prompt.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/display/colour_base.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

constexpr const char* kPromptTitle = "TIRMEX error";
constexpr const char* kPromptFont = "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1";
constexpr int kMargin = 15;
// The field covers y 40 to 65. The 65 in LayoutErrorPrompt is this sum, so the values must change
// together.
constexpr int kFieldY = 40;
constexpr int kFieldHeight = 25;
constexpr int kPromptFocusSlot = 1;

// The context and font are made and released within one ShowErrorPrompt call, while window,
// colormap and field carry over to the next. A window of 0 or a field below 0 means that it has
// still to be made.
struct PromptState {
  Display display = 0;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  int colormapMade = 0;
  Atom deleteAtom = 0;
  Pixel black = 0;
  Pixel grey75 = 0;
  GC gc = 0;
  XFontStruct* font = nullptr;
  int width = 0, height = 0, x = 0, y = 0;
  int field = -1;
  // The field edits the prompt's own buffer: a hidden field keeps pointing at it between calls.
  char reply[kPromptReplySize] = {};
};
PromptState gPrompt;

int TextWidthOf(const std::string& text) {
  return gPrompt.font != nullptr ? XTextWidth(gPrompt.font, text.c_str(), static_cast<int>(text.size())) : 0;
}
int LineHeight() { return gPrompt.font != nullptr ? gPrompt.font->ascent + gPrompt.font->descent : 0; }

// No display to ask on: a script learns what was wrong, and nothing waits for an answer.
[[noreturn]] void EndWithoutDisplay(const char* prompt) {
  std::fprintf(stderr, "%s\n", prompt);
  // XDisplayName(nullptr) gives the name that XOpenDisplay(nullptr) tried, normally the value of
  // DISPLAY.
  std::fprintf(stderr, "Cannot connect to X server [%s].\n", XDisplayName(nullptr));
  std::fflush(stderr);
  SpyWindowPrintf("Cannot connect to X server [%s].\n", XDisplayName(nullptr));
  std::exit(1);
}

void MakeWindow(Display display, Window root) {
  const int screen = DefaultScreen(display);
  gPrompt.visual = DefaultVisual(display, screen);
  gPrompt.depth = DefaultDepth(display, screen);
  XSetWindowAttributes a;
  a.background_pixel = WhitePixel(display, screen);
  a.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
  // The 10 by 10 size is a placeholder: LayoutErrorPrompt sets the real one before the window is
  // mapped.
  gPrompt.window = XCreateWindow(display, root, 0, 0, 10, 10, 0, gPrompt.depth, 0, gPrompt.visual,
                                 CWBackPixel | CWEventMask, &a);
  XStoreName(display, gPrompt.window, kPromptTitle);
  gPrompt.deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  // With this protocol set, a close request arrives as a ClientMessage, which the event loop
  // drops. Without it the window manager could cut the whole connection.
  XSetWMProtocols(display, gPrompt.window, &gPrompt.deleteAtom, 1);
}

bool IsReturn(XEvent& e) {
  if (e.type != KeyPress) return false;
  int state = 0;
  KeySym keysym = 0;
  GetEventKeysym(&e, &state, &keysym);
  return keysym == XK_Return;
}

}  // namespace

unsigned GetErrorPromptWindow() { return static_cast<unsigned>(gPrompt.window); }
int GetErrorPromptField() { return gPrompt.field; }
void ResetErrorPrompt() { gPrompt = PromptState{}; }

void LayoutErrorPrompt(const char* prompt) {
  const std::string text = platform::Latin1FromUtf8(prompt);
  // A message 200 pixels wide in a font 17 high gives a window of 230 by 82, placed at x 285, y
  // 259.
  gPrompt.width = TextWidthOf(text) + 2 * kMargin;
  gPrompt.height = LineHeight() + 65;
  // Centred on an 800x600 area whatever the screen: a long message reaches past the left edge.
  gPrompt.x = (kPromptAreaWidth - gPrompt.width) / 2;
  gPrompt.y = (kPromptAreaHeight - gPrompt.height) / 2;
  XMoveResizeWindow(gPrompt.display, gPrompt.window, gPrompt.x, gPrompt.y, gPrompt.width, gPrompt.height);
}

void DrawErrorPrompt(const char* prompt) {
  const std::string text = platform::Latin1FromUtf8(prompt);
  // XDrawString paints only the strokes of the letters, so the grey fill has to come first. Both
  // steps share one context, hence the change of foreground between them.
  XSetForeground(gPrompt.display, gPrompt.gc, gPrompt.grey75);
  XFillRectangle(gPrompt.display, gPrompt.window, gPrompt.gc, 0, 0, gPrompt.width, gPrompt.height);
  XSetForeground(gPrompt.display, gPrompt.gc, gPrompt.black);
  XDrawString(gPrompt.display, gPrompt.window, gPrompt.gc, kMargin, LineHeight() + 10, text.c_str(),
              static_cast<int>(text.size()));
}

void ShowErrorPrompt(const char* prompt, char* reply) {
  // Replaced before the pointer is used, since both the stderr path and the UTF-8 conversion
  // receive it.
  if (prompt == nullptr) prompt = "";
  const Display display = XOpenDisplay(nullptr);
  if (display == 0) EndWithoutDisplay(prompt);
  gPrompt.display = display;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  if (gPrompt.window == 0) MakeWindow(display, root);
  if (gPrompt.colormapMade == 0) {
    gPrompt.colormap = CreatePrivateColormap(display, screen, gPrompt.window, gPrompt.visual);
    gPrompt.colormapMade = 1;
  }
  gPrompt.black = BlackPixel(display, screen);
  gPrompt.grey75 = GetColorPixel("grey75");
  XGCValues v;
  v.foreground = gPrompt.black;
  v.background = gPrompt.grey75;
  gPrompt.font = XLoadQueryFont(display, kPromptFont);
  if (gPrompt.font == nullptr) gPrompt.font = XLoadQueryFont(display, "fixed");
  std::uint32_t mask = GCForeground | GCBackground;
  // If neither font loads, GCFont stays out of the mask and the context keeps its default font;
  // text then measures 0 wide and 0 high.
  if (gPrompt.font != nullptr) {
    v.font = gPrompt.font->fid;
    mask |= GCFont;
  }
  gPrompt.gc = XCreateGC(display, gPrompt.window, mask, &v);

  LayoutErrorPrompt(prompt);
  XMapRaised(display, gPrompt.window);
  gPrompt.reply[0] = '\0';
  const int fieldWidth = gPrompt.width - 2 * kMargin;
  if (gPrompt.field < 0) {
    gPrompt.field = CreateTextField(display, gPrompt.visual, gPrompt.window, kMargin, kFieldY, fieldWidth, kFieldHeight,
                                    gPrompt.reply, kPromptFocusSlot, 1, kPromptFont);
  } else {
    ShowTextField(gPrompt.field, gPrompt.reply, fieldWidth);
  }
  if (gPrompt.field >= 0) SetFieldFocus(gPrompt.field, 0);

  // Return ends the waiting; the events already queued are still handled, so that the field and
  // the window are left drawn as the user saw them.
  bool returned = false;
  while (!returned || XEventsQueued(display, 0) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    // The field sees each event first. A nonzero result skips the tests below, so Return ends the
    // prompt only when this call gives 0.
    if (DispatchFieldEvent(&e) != 0) continue;
    if (e.type == ClientMessage) continue;  // only Return ends the prompt
    if (IsReturn(e)) returned = true;
    // Nothing paints the message before the loop: the Expose that follows mapping brings the first
    // drawing.
    if (e.type == Expose && e.xany.window == gPrompt.window) DrawErrorPrompt(prompt);
  }
  if (gPrompt.field >= 0) HideTextField(gPrompt.field);
  XUnmapWindow(display, gPrompt.window);
  // The context and font are released while their connection is still open, so this must stay
  // ahead of XCloseDisplay.
  XFreeGC(display, gPrompt.gc);
  gPrompt.gc = 0;
  if (gPrompt.font != nullptr) XFreeFont(display, gPrompt.font);
  gPrompt.font = nullptr;
  XCloseDisplay(display);
  gPrompt.reply[kPromptReplySize - 1] = '\0';
  // Copies the full 256 bytes however short the answer is, so the caller's buffer must hold at
  // least kPromptReplySize.
  std::memcpy(reply, gPrompt.reply, kPromptReplySize);
}

}  // namespace tirmex
