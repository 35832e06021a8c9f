#pragma once
// Our Win32 USER stand-in: window classes and windows, the message queue, painting, input and
// timers, with Win32's names, numbers and sequences of sent messages. A handle never handed out,
// or one already destroyed, makes a call fail as Win32's does (0 or FALSE) and change nothing.
//
// Sequences the layer above relies on:
// - CreateWindowExA sends WM_CREATE, WM_SIZE, WM_MOVE; the window is hidden unless WS_VISIBLE.
// - ShowWindow sends WM_SHOWWINDOW when the visibility changes; SetWindowPos does not. Both send
//   WM_WINDOWPOSCHANGED, which DefWindowProcA turns into WM_MOVE and WM_SIZE when those changed.
// - Showing (without SWP_NOACTIVATE / SW_SHOWNA) or clicking an inactive top-level activates it:
//   WM_ACTIVATE, whose default processing moves the focus (WM_KILLFOCUS to the old focus window,
//   WM_SETFOCUS to the new one).
// - Minimise and restore send WM_WINDOWPOSCHANGED with IsIconic changed (WM_SIZE SIZE_MINIMIZED 0x0,
//   then SIZE_RESTORED with the client size).
// - The close box and Alt+F4 send WM_SYSCOMMAND SC_CLOSE, whose default processing sends WM_CLOSE;
//   only DefWindowProcA's WM_CLOSE destroys the window.
// - A user move or resize: WM_ENTERSIZEMOVE, WM_GETMINMAXINFO (its track sizes are obeyed), a
//   WM_WINDOWPOSCHANGED per step, WM_EXITSIZEMOVE.
// - Pointer moves and presses send WM_NCHITTEST to the window under the pointer; HTCLIENT gives the
//   client messages, any other part the WM_NC... ones with the part in wParam.
// Queue order: posted and input messages in arrival order; WM_PAINT only when nothing else in the
// filter waits, then WM_TIMER; WM_PAINT comes back until the update area is validated, and a timer
// never has two WM_TIMER waiting.
#include <cstddef>

#include "platform/win32/win32_types.hpp"

namespace w32 {

// ---- Classes ----
ATOM RegisterClassA(const WNDCLASSA* wc);
// Refused while windows of the class exist.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
// GCL_HBRBACKGROUND, GCL_HCURSOR, GCL_HICON of the window's class; Set returns the old value.
DWORD GetClassLongA(HWND hwnd, int index);
DWORD SetClassLongA(HWND hwnd, int index, LONG value);

// ---- Windows ----
// With WS_CHILD the parent is required; otherwise a parent makes the new window owned by the
// parent's top-level (an owned popup stays above its owner). Fails when no host is chosen.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     std::uint32_t param);
BOOL DestroyWindow(HWND hwnd);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* buffer, int size);
// Returns the old parent (the desktop window for a top-level), 0 on failure.
HWND SetParent(HWND child, HWND newParent);
HWND GetParent(HWND hwnd);
HWND GetDesktopWindow();
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Queue ----
// Blocks (with the headless host: the virtual clock jumps to the next scripted input or timer).
// Returns -1 for a window filter that is not a window.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// hwnd 0 posts a message for no window. The message keeps the time and pointer position of now.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessageA(const MSG* msg);
// Key presses give WM_CHAR (WM_SYSCHAR while Alt is down) of their Latin-1 character, taken next.
BOOL TranslateMessage(const MSG* msg);

// ---- Painting ----
// hwnd 0 invalidates every window. Update areas unite into their bounding rectangle.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Erases the update area with the class brush (clipped to where the window may draw), fills the
// paint rectangle and validates. Its device context draws only inside the paint rectangle; EndPaint
// releases it.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A device context (gdi.hpp) of the client area, or of the whole window with its frame, drawing into
// the top-level's pixels where the window may draw: inside its parents' client areas, not under the
// siblings above it (WS_CLIPSIBLINGS) nor under its own children (WS_CLIPCHILDREN); nowhere while the
// window is not shown. A context held while the window changes follows it. hwnd 0 (or the desktop
// window) gives the screen's context, which measures text and describes the device but draws nothing.
// 0 for a handle that is not a window.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
// 1 when hdc was a window's context (of any window: the host then shows what it drew), else 0.
int ReleaseDC(HWND hwnd, HDC hdc);

// ---- Input ----
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
// High bit (negative result): down; low bit: toggled; as of the input message last taken.
SHORT GetKeyState(int virtualKey);
// The whole table GetKeyState reads (256 bytes), and its replacement: a program that takes messages
// out ahead of their handling puts back each one's table when it handles it.
BOOL GetKeyboardState(BYTE* keys);
BOOL SetKeyboardState(const BYTE* keys);
BOOL GetCursorPos(POINT* point);

// ---- Timers ----
// Ticks arrive as WM_TIMER (wParam the id, lParam 0); timer procedures are not supported. Setting
// an existing (window, id) restarts it. Returns the id (a new one for hwnd 0), 0 on failure.
UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, std::nullptr_t timerProc = nullptr);
BOOL KillTimer(HWND hwnd, UINT id);

// ---- Metrics ----
// SM_CXSCREEN, SM_CYSCREEN (the host's screen), SM_CYCAPTION (the caption setting), SM_CXVSCROLL,
// SM_CXFRAME, SM_CYFRAME.
int GetSystemMetrics(int index);

}  // namespace w32
