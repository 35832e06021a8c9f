#pragma once
// The window layer: the X-style interface that the widgets, the application windows and the editor
// call, and the only code that calls the Win32 stand-in. Every call takes the display handle first
// (there is one display, handle 1, and one screen, 0) and knows windows by the small ids that
// XCreateWindow hands out. Geometry is in X terms (inner size, position in the parent); framed
// windows add 8 in width and the frame height (35, or 27 with a system caption of 20 pixels or
// less) in height. An id the layer never handed out is ignored (queries leave their results
// untouched and return 0).
#include <cstdint>

#include "gui/xlayer/x_types.hpp"

namespace tirmex::xl {

// ---- Windows ----
// Returns the new id, or 0 (with a diagnostic line) when the window table is full. Depth, class and
// visual are not read.
Window XCreateWindow(Display display, Window parent, int x, int y, int width, int height, int borderWidth,
                     int depth, int windowClass, Visual* visual, std::uint32_t valuemask,
                     const XSetWindowAttributes* attributes);
// Mapping appends a VisibilityNotify (unobscured) and a map notification, and shows the window's
// mapped children with theirs; an already mapped window is only restored when iconified.
void XMapWindow(Display display, Window w);
void XMapRaised(Display display, Window w);
void XMapSubwindows(Display display, Window w);
void XUnmapWindow(Display display, Window w);
void XUnmapSubwindows(Display display, Window w);
// Unmaps; nothing is released during the program run.
void XDestroyWindow(Display display, Window w);
void XRaiseWindow(Display display, Window w);
void XLowerWindow(Display display, Window w);
void XMoveWindow(Display display, Window w, int x, int y);
// Children of gravity 107 keep their distance to the lower right corner.
void XResizeWindow(Display display, Window w, int width, int height);
void XMoveResizeWindow(Display display, Window w, int x, int y, int width, int height);
void XConfigureWindow(Display display, Window w, std::uint32_t mask, const XWindowChanges* changes);
// The recorded position (a framed window's outer corner on the screen), the inner size, the border
// (0 for framed windows) and depth 8; root 0.
Status XGetGeometry(Display display, Drawable d, Window* root, int* x, int* y, int* width, int* height,
                    int* borderWidth, int* depth);
Status XGetWindowAttributes(Display display, Window w, XWindowAttributes* attributes);
// The children (ids whose parent is w) in a list the caller releases with XFree.
Status XQueryTree(Display display, Window w, Window* root, Window* parent, Window** children, int* count);
void XChangeWindowAttributes(Display display, Window w, std::uint32_t valuemask,
                             const XSetWindowAttributes* attributes);
void XSetWindowBackground(Display display, Window w, Pixel pixel);
void XStoreName(Display display, Window w, const char* name);
void XSetClassHint(Display display, Window w, const XClassHint* hint);
// Makes a top-level window a transient popup of owner (its Win32 window is made anew); nothing for
// a child.
void XSetTransientForHint(Display display, Window w, Window owner);
void XSetWMNormalHints(Display display, Window w, const XSizeHints* hints);
void XSetWMHints(Display display, Window w, const XWMHints* hints);
// One static record that callers fill and pass to XSetWMHints.
XWMHints* XGetWMHints(Display display, Window w);
// Closing the window then gives a ClientMessage; returns 0.
Status XSetWMProtocols(Display display, Window w, const Atom* protocols, int count);
// kDeleteWindowAtom for any name.
Atom XInternAtom(Display display, const char* name, Bool onlyIfExists);
void XSetIconName(Display display, Window w, const char* name);
void XSetCommand(Display display, Window w, char** argv, int argc);
void XSetWindowColormap(Display display, Window w, Colormap colormap);
void XReparentWindow(Display display, Window w, Window parent, int x, int y);
void XDefineCursor(Display display, Window w, Cursor cursor);

// A bordered child draws its X border itself, inside its Win32 window, and its drawing and geometry
// shift by the border width. HasBorder sets the current border width that drawing calls use.
int HasBorder(Window w);
int CurrentBorderWidth();
void DrawWindowBorder(Window w);
int IsTransientWindow(Window w);
int IsFramedWindow(Window w);
// The first framed window at or above w, or 0.
Window GetTopLevelAncestor(Window w);
void EnableAllWindows(int flag);

// ---- Events ----
// Blocks until it produces one event.
void XNextEvent(Display display, XEvent* event);
// 1 when an event that some window wants is waiting; messages no window wants are dropped.
int XEventsQueued(Display display, int mode);
// Drawing that a widget puts off while its lines come faster than anyone reads them (a table fed at
// every step of a run): XEventsQueued calls the procedure with 0 (draw what the clock says is due),
// XNextEvent with 1 (draw all that waits), so that it shows while a run polls and before the program
// waits. One procedure for the layer; nullptr removes it.
using PutOffDrawProc = void (*)(int all);
void SetPutOffDrawProc(PutOffDrawProc proc);
// Non-blocking, without the selection test: 1 and the event when one of the type is waiting.
Bool XCheckTypedEvent(Display display, int type, XEvent* event);
Bool XCheckTypedWindowEvent(Display display, Window w, int type, XEvent* event);
// One slot: a second put-back replaces the first.
void XPutBackEvent(Display display, const XEvent* event);
// Queues a copy of the event for w, in its place in time among the window system's messages.
Status XSendEvent(Display display, Window w, Bool propagate, std::int32_t eventMask, const XEvent* event);
// Releases every queued client event.
void XCloseDisplay(Display display);
int XFlush(Display display);
void XSync(Display display, Bool discard);
// The layer's one window timer (on 1 starts, 0 stops); its ticks arrive as events of type 275 for w.
unsigned SetWindowTimer(int on, Window w, int milliseconds);
// With 1, Alt-key releases of w are no longer passed to the window system's default processing.
void SetSysKeyUpHandled(Window w, int flag);
void SetFocusToWindow(Window w);

// Writes the key's character (0 or 1 of them) and its keysym; status is set to 0.
int XLookupString(const XKeyEvent* event, char* buffer, int bufferSize, KeySym* keysym, int* status);
// w gets the keyboard when it is mapped and selects KeyPressMask.
void XSetInputFocus(Display display, Window w, int revertTo, Time time);
// The last pointer position on the screen, and relative to w's inside when w is a window.
Bool XQueryPointer(Display display, Window w, Window* root, Window* child, int* rootX, int* rootY, int* x,
                   int* y, std::uint32_t* mask);
int XGrabPointer(Display display, Window w, Bool ownerEvents = 0, std::uint32_t eventMask = 0,
                 int pointerMode = 0, int keyboardMode = 0, Window confineTo = 0, Cursor cursor = 0,
                 Time time = 0);
int XUngrabPointer(Display display, Time time = 0);

// ---- The display ----
// Opens the display named (empty or null: DISPLAY's); 0 when its server cannot be reached.
Display XOpenDisplay(const char* name);
// The name asked for, else DISPLAY's value.
const char* XDisplayName(const char* name);
const char* DisplayString(Display display);
const char* XServerVendor(Display display);
int DefaultScreen(Display display);
Screen XDefaultScreenOfDisplay(Display display);
Window RootWindow(Display display, int screen);
Window XRootWindowOfScreen(Screen screen);
int DefaultDepth(Display display, int screen);
int XDefaultDepth(Display display, int screen);
int DefaultDepthOfScreen(Screen screen);
int XDefaultDepthOfScreen(Screen screen);
Colormap DefaultColormap(Display display, int screen);
Colormap XDefaultColormapOfScreen(Screen screen);
// 0: there are no private colormaps.
Colormap XCreateColormap(Display display, Window w, Visual* visual, int alloc);
// Both give one and the same record (class 3).
Visual* DefaultVisual(Display display, int screen);
Visual* XDefaultVisualOfScreen(Screen screen);
// No visual beyond the default one: count 0 and no list.
XVisualInfo* XGetVisualInfo(Display display, std::int32_t mask, const XVisualInfo* templ, int* count);
int DisplayWidth(Display display, int screen);
int XDisplayWidth(Display display, int screen);
int XWidthOfScreen(Screen screen);
int DisplayHeight(Display display, int screen);
int XDisplayHeight(Display display, int screen);
int XHeightOfScreen(Screen screen);
int XWidthMMOfScreen(Screen screen);
int XHeightMMOfScreen(Screen screen);
Pixel BlackPixel(Display display, int screen);
Pixel XBlackPixel(Display display, int screen);
Pixel XBlackPixelOfScreen(Screen screen);
Pixel WhitePixel(Display display, int screen);
Pixel XWhitePixel(Display display, int screen);
Pixel WhitePixelOfScreen(Screen screen);
Pixel XWhitePixelOfScreen(Screen screen);
// The handlers the display calls on a refused request and on a lost connection (the headless host
// has neither); each returns the one it replaces.
XErrorHandlerProc XSetErrorHandler(XErrorHandlerProc handler);
XIOErrorHandlerProc XSetIOErrorHandler(XIOErrorHandlerProc handler);
// The server's words for the code of the last refused request; an empty text for any other code
// (always ended within length).
void XGetErrorText(Display display, int code, char* buffer, int length);
// Releases what the layer allocated for the caller (XQueryTree's list).
void XFree(void* data);
KeySym XKeycodeToKeysym(Display display, int keycode, int index);
int XKeysymToKeycode(Display display, KeySym keysym);
const char* XKeysymToString(KeySym keysym);
void XRefreshKeyboardMapping(XEvent* event);
void XFreeColors(Display display, Colormap colormap, Pixel* pixels, int count, std::uint32_t planes);
void XFreeCursor(Display display, Cursor cursor);
Cursor XCreateFontCursor(Display display, unsigned shape);
int TestBit(std::uint32_t value, int n);

// ---- Colours ----
// Components 0 to 255; the pixel of the nearest colour the screen shows.
Pixel ColorToPixel(int red, int green, int blue);
// The window system's colour value of a pixel.
std::uint32_t PixelToColorref(Pixel pixel);
std::uint32_t PixelToRGB(Pixel pixel);

// Requests of a colour by its 16-bit components: the pixel of their high bytes; returns 1.
Status XAllocColor(Display display, Colormap colormap, XColor* color);
// The layer's own colour names, matched exactly ("white" is 252, 252, 252); an unknown name prints
// "Colorname [<name>] not found" and returns 0.
Status XAllocNamedColor(Display display, Colormap colormap, const char* name, XColor* screenColor,
                        XColor* exactColor);
// The 16-bit components of one of the layer's colour names, quietly: 0 for an unknown name.
Status XLookupColor(Display display, Colormap colormap, const char* name, XColor* exactColor, XColor* screenColor);

// ---- Fonts ----
// X font names through the layer's alias table, or "W31" descriptions ("W31-face-height-width-
// weight-style-rest"); an unknown name gets the system font, with two diagnostic lines. The record is
// the caller's until XFreeFont.
XFontStruct* XLoadQueryFont(Display display, const char* name);
XFontStruct* LoadFont(Display display, const char* name, int unused);
int FontHeight(const XFontStruct* font);
// Nothing for a null font; graphics contexts that used the font draw in the default one afterwards.
void XFreeFont(Display display, XFontStruct* font);
// Width in pixels of the first count characters (Latin-1), measured on the screen.
int XTextWidth(const XFontStruct* font, const char* text, int count);
// Makes the window system's font of a described record (missing numbers count as 0, a face is cut
// at 31 characters).
void CreateW31Font(XFontStruct* font);
// Free a list of texts ended by a null entry that the caller got with malloc, and the list.
void XFreeFontNames(char** names);
void XFreeFontInfo(char** names, XFontStruct* info, int count);

// ---- Graphics contexts ----
// The first free context with its defaults (copy, black on white, width 1, solid, no font, no
// clipping) and the masked values; 0, with a diagnostic line, when all 148 are in use. A context
// id never handed out, or freed, is ignored by every call.
GC XCreateGC(Display display, Drawable drawable, std::uint32_t valuemask, const XGCValues* values);
void XFreeGC(Display display, GC gc);
void XSetForeground(Display display, GC gc, Pixel pixel);
void XSetBackground(Display display, GC gc, Pixel pixel);
// GXcopy or GXxor; other codes leave the function as it was.
void XSetFunction(Display display, GC gc, int function);
void XSetLineAttributes(Display display, GC gc, int width, int style, int cap, int join);
void XSetFont(Display display, GC gc, Font font);
// With mask 3, drawing on a framed window reaches its frame (negative coordinates).
void XSetPlaneMask(Display display, GC gc, std::uint32_t mask);
// Clips to the bounding box of the rectangles, moved by (clipX, clipY), and of those of earlier calls
// since clipping was last turned off; no rectangles clip everything away.
void XSetClipRectangles(Display display, GC gc, int clipX, int clipY, const XRectangle* rectangles, int count,
                        int ordering);
// With 0: clipping off.
void XSetClipMask(Display display, GC gc, Pixmap pixmap);
void XSetDashes(Display display, GC gc, int offset, const char* dashes, int count);
void XSetGraphicsExposures(Display display, GC gc, Bool exposures);
void XSetFillStyle(Display display, GC gc, int style);
void XSetSubwindowMode(Display display, GC gc, int mode);
// Reads nothing; returns 0.
Status XGetGCValues(Display display, GC gc, std::uint32_t valuemask, XGCValues* values);
GC CreateForegroundGC(Display display, Drawable drawable, Pixel foreground, Pixel background);
// Exclusive or with foreground ^ background: drawing a figure twice gives the picture back.
GC CreateXorGC(Display display, Drawable drawable, Pixel foreground, Pixel background);

// ---- Drawing ----
// Drawables are windows and pixmaps; on a bordered child coordinates are inside its border. A
// horizontal line includes its end point, any other line leaves it out.
void XDrawLine(Display display, Drawable d, GC gc, int x1, int y1, int x2, int y2);
void XDrawPoint(Display display, Drawable d, GC gc, int x, int y);
void XDrawPoints(Display display, Drawable d, GC gc, const XPoint* points, int count, int mode);
void XDrawLines(Display display, Drawable d, GC gc, const XPoint* points, int count, int mode);
// The outline of x..x+width, y..y+height.
void XDrawRectangle(Display display, Drawable d, GC gc, int x, int y, int width, int height);
void XDrawRectangles(Display display, Drawable d, GC gc, const XRectangle* rectangles, int count);
// Fills x..x+width-1, y..y+height-1.
void XFillRectangle(Display display, Drawable d, GC gc, int x, int y, int width, int height);
void XFillPolygon(Display display, Drawable d, GC gc, const XPoint* points, int count, int shape, int mode);
// Angles in 64ths of a degree, counter-clockwise from three o'clock; an extent of 23040 is the whole
// ellipse.
void XDrawArc(Display display, Drawable d, GC gc, int x, int y, int width, int height, int angle1, int angle2);
void XFillArc(Display display, Drawable d, GC gc, int x, int y, int width, int height, int angle1, int angle2);
// Latin-1 text with y its baseline, on a transparent background; with the exclusive-or function the
// text's cell is combined into the drawable with (x, y) its top-left corner.
void XDrawString(Display display, Drawable d, GC gc, int x, int y, const char* text, int length);
// Latin-1 text on its cell filled with the background.
void XDrawImageString(Display display, Drawable d, GC gc, int x, int y, const char* text, int length);
// Fills with the window's background (a width or height of 0: the whole inside); with exposures the
// window then gets an Expose of the area.
void XClearArea(Display display, Window w, int x, int y, int width, int height, Bool exposures);
void XClearWindow(Display display, Window w);
// Copies a rectangle of a pixmap; a plane copy shows one-bits in the foreground and zero-bits in
// the background.
void XCopyPlane(Display display, Drawable source, Drawable target, GC gc, int sourceX, int sourceY, int width,
                int height, int targetX, int targetY, std::uint32_t plane);
void XCopyArea(Display display, Drawable source, Drawable target, GC gc, int sourceX, int sourceY, int width,
               int height, int targetX, int targetY);
// 5000: callers split point lists into requests of (5000 - 3) / 2 points.
int XMaxRequestSize(Display display);
// Names a device context (by the place that holds it) in which XTextWidth measures while flag is 1
// and into which the drawable -1, and text on the root window, draw.
void SetPaintDC(int flag, std::uint32_t* place);

// ---- Pixmaps ----
// Depth 1: a monochrome pixmap (all zero bits); other depths: one like the screen. 0, with the
// window table's message, when no id is left.
Pixmap XCreatePixmap(Display display, Drawable drawable, int width, int height, int depth);
// From X bitmap bits (the leftmost pixel in the low bit), rows padded to an even number of bytes;
// the caller's data is not changed.
Pixmap XCreateBitmapFromData(Display display, Drawable drawable, const char* data, int width, int height);
// The id stays taken.
void XFreePixmap(Display display, Pixmap pixmap);
// Reads an X bitmap file of at most 4096 x 4096; the width given back is rounded up to a multiple
// of 8, and a hot spot not given is -1. A file that cannot be read or is not an X bitmap prints
// "Error: No data in file (<name>)" and gives BitmapFileInvalid.
int XReadBitmapFile(Display display, Drawable drawable, const char* fileName, unsigned* width, unsigned* height,
                    Pixmap* bitmap, int* xHot, int* yHot);
int XWriteBitmapFile(Display display, const char* fileName, Pixmap bitmap, unsigned width, unsigned height,
                     int xHot, int yHot);
void XPutImage(Display display, Drawable d, GC gc, XImage* image, int sourceX, int sourceY, int targetX,
               int targetY, unsigned width, unsigned height);
XImage* XCreateImage(Display display, Visual* visual, unsigned depth, int format, int offset, char* data,
                     unsigned width, unsigned height, int pad, int bytesPerLine);
int XDestroyImage(XImage* image);
XImage* XGetImage(Display display, Drawable d, int x, int y, unsigned width, unsigned height,
                  unsigned long planes, int format);

// ---- Convenience windows and geometry strings ----
// XCreateWindow with the display's depth, the colours and the event mask.
Window CreateSimpleWindowEx(Display display, Window parent, int x, int y, int width, int height, int borderWidth,
                            Pixel borderPixel, Pixel backgroundPixel, std::int32_t eventMask, Visual* visual);
// A window of fixed size, transient for owner, with the standard properties; 0 when none was made.
Window CreateTopLevelWindow(Display display, Window parent, Window owner, int x, int y, int width, int height,
                            int borderWidth, Pixel borderPixel, Pixel backgroundPixel, std::int32_t eventMask,
                            Visual* visual, Colormap colormap, const char* resourceName,
                            const char* resourceClass, const char* title);
void SetStandardWindowProperties(Display display, Window w, int x, int y, int width, int height,
                                 const char* resourceName, const char* resourceClass, const char* title);
void SetNormalHints(Display display, Window w, int minWidth, int minHeight, int maxWidth, int maxHeight, int x,
                    int y, int width, int height);
// A maximum of 10000 or more is no maximum.
void FillSizeHints(int minWidth, int minHeight, int maxWidth, int maxHeight, int x, int y, int width, int height,
                   XSizeHints* hints);
void SetInitialState(Display display, Window w, int state);
// The default visual and depth when they serve (class 3 or 4, depth 8 or more); 1 when found.
int FindVisual(Display display, int screen, Visual** visual, int* depth);
Window CreateWindowStub(Display display, Window parent, int x, int y, int width, int height, int borderWidth,
                        int depth, int windowClass);
// "width x height + x + y": returns the flags of the values given; a number too long for a window
// coordinate is an error that gives no flag.
int XParseGeometry(const char* text, int* x, int* y, unsigned* width, unsigned* height);
constexpr int kGeomValueSize = 200;
// The word after the first word from word 1 on that begins with option (prefix match); the
// matching word itself when it is the last; null when none matches.
const char* GetArgOption(int count, const char** words, const char* option);
// The word after the first argument beginning with "-geom" (that argument itself when it is the
// last), cut to 199 characters; 0 and an empty value when there is none.
int GetGeomOption(int argc, const char** argv, char* value);
// Overwrites what the text gives; a negative x or y counts from the screen's right or bottom edge.
void ApplyGeometryString(const char* text, int screenWidth, int screenHeight, int* x, int* y, int* width,
                         int* height);
void ApplyGeomOption(int argc, const char** argv, int screenWidth, int screenHeight, int* x, int* y, int* width,
                     int* height);

// ---- The display's error reports ----
void InstallXErrorHandlers();
// Prints the report of a refused request on the error stream; returns 0.
int XProtocolErrorHandler(Display display, XErrorEvent* error);
// Prints the two lines of a lost connection on the error stream and ends the program with status 1.
int XIOErrorHandler(Display display);

// Ends the layer's window session: table, queues, pointer state and display (a new session in the
// same process, as the tests run them).
void ResetWindowLayer();

}  // namespace tirmex::xl
