#pragma once
// What the window manager offers the drawing layer (device contexts) and the hosts, beyond the
// Win32 calls of user32.hpp.
//
// Pixels: each shown top-level keeps its own store (a 24-bit Surface), the whole window with its
// frame; its children draw into it. A hidden or minimised top-level keeps nothing: showing it
// again erases and paints anew.
#include <memory>
#include <vector>

#include "platform/win32/surface.hpp"
#include "platform/win32/region.hpp"
#include "platform/win32/win32_types.hpp"

namespace w32 {

// ---- For device contexts ----
// The top-level window holding hwnd (hwnd itself for a top-level), 0 for no window.
HWND TopLevelWindowOf(HWND hwnd);
// The pixel store of hwnd's top-level, nullptr while that is not shown. A resize changes the store
// in place; a hide drops it and the next show makes a new one. The store covers the whole window
// unless the window is larger than 32767 pixels a side or 2^25 pixels in all: then only its top-left
// part.
std::shared_ptr<Surface> TopLevelPixels(HWND hwnd);
// Where hwnd's point (0, 0) lies in its top-level's store: the window's outer corner
// (wholeWindow) or its client area's.
POINT WindowOriginInStore(HWND hwnd, bool wholeWindow);
// Where hwnd may draw, in its top-level's store coordinates: its client area (or whole window),
// cut by the client areas of its parents, by the siblings above it and above each parent (for
// windows with WS_CLIPSIBLINGS) and by its own visible children (WS_CLIPCHILDREN). Empty while the
// window is not shown.
Region VisibleRegion(HWND hwnd, bool wholeWindow);
// Drawing changed the pixels of hwnd's top-level within `area` (store coordinates): the host
// shows them.
void NotifyPixelsChanged(HWND hwnd, const RECT& area);
// Draws the title of a frame into its caption band (store coordinates); the frame's band, boxes and
// border are drawn already. Installed by a host that shows our frames; none after ResetWindowSystem.
using CaptionTextPainter = void (*)(HWND topLevel, const std::shared_ptr<Surface>& store, const RECT& band,
                                    bool active);
void SetCaptionTextPainter(CaptionTextPainter painter);
// The painter of our own frames: the window's text in the system font, white on an active band and
// light grey on an inactive one, cut at the band's end.
void PaintCaptionText(HWND topLevel, const std::shared_ptr<Surface>& store, const RECT& band, bool active);

// ---- For hosts ----
// Shown, not minimised top-levels, bottom of the Z order first.
std::vector<HWND> ShownTopLevelsBottomUp();
// The window under a screen point that mouse input would reach: the deepest visible, enabled
// child of the topmost shown top-level there; 0 for none (or a disabled top-level).
HWND WindowFromScreenPoint(int x, int y);
// The screen point at the middle of a frame part (HTCAPTION, HTCLOSE, HTMINBUTTON, HTLEFT ...
// HTBOTTOMRIGHT, HTVSCROLL) of a shown top-level; false when it has no such part.
bool FramePartPoint(HWND hwnd, LRESULT part, POINT* point);

// The host's own window system gave the keyboard to a top-level (0: to none of ours): it becomes
// the active window, raised, as a click makes it, or the active one is deactivated (WM_ACTIVATE WA_INACTIVE, the focus cleared). Hidden, disabled or child windows are
// left alone.
void ActivateFromHost(HWND topLevel);
// The track sizes the user may resize a top-level to (outer sizes), as the window answers
// WM_GETMINMAXINFO at the start of a resize; false for a window that is not a top-level.
bool TrackSizeLimits(HWND topLevel, POINT* minimum, POINT* maximum);

// Input as it arrives from the user; it waits in the queue and becomes a message when the
// program's next retrieval reaches it. Buttons: 0 left, 1 right, 2 middle.
void InjectMouseMove(int x, int y);
void InjectButton(int button, bool down);
void InjectKey(BYTE virtualKey, bool down);
// A Latin-1 character without a key of its own (VK_PACKET press or release).
void InjectCharacter(BYTE character, bool down);
// The keyboard as it is now (0x80 down, 0x01 toggled), ahead of the messages still queued.
BYTE AsyncKeyState(BYTE virtualKey);
// The keyboard as the host finds it where its input did not say (a modifier held or a lock toggled
// while another program had the keyboard): the key's state changes without a message.
void SetKeyState(BYTE virtualKey, bool down, bool toggled);
// The key of the United States layout that types a Latin-1 character, and whether it needs Shift;
// false for a character that no key of that layout types.
bool KeyOfCharacter(BYTE character, BYTE* virtualKey, bool* shift);
// A request of the host's own window furniture (a taskbar restore, say): sent at once.
void InjectSystemCommand(HWND hwnd, WPARAM command);

// The records that WM_WINDOWPOSCHANGED, WM_GETMINMAXINFO and WM_CREATE carry in lParam, while the
// message is handled; nullptr for any other lParam.
WINDOWPOS* WindowPosFromLParam(LPARAM lParam);
MINMAXINFO* MinMaxInfoFromLParam(LPARAM lParam);
CREATESTRUCTA* CreateStructFromLParam(LPARAM lParam);

// Ends the window session at once: every window, class, queued message and timer goes without a
// message, capture, focus and keys are cleared, and no host is chosen.
void ResetWindowSystem();

}  // namespace w32
