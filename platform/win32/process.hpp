#pragma once
// Process-wide services of our Win32 stand-in: the module file name, the version word (the NT
// family, major version 4), the system caption height and screen-size settings, the console (our
// standard error), bare icon and cursor handles, and the shell's file-drop calls, which do nothing
// here.
#include "platform/win32/win32_types.hpp"

namespace w32 {

// The system caption height that GetSystemMetrics(SM_CYCAPTION) reports: frames then have a top
// band of 31 pixels above 20, else 23, and 4 pixels at the sides and bottom. 20 by default.
void SetSystemCaptionHeight(int pixels);
int SystemCaptionHeight();
// Caption height back to its default.
void ResetProcessSettings();

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetVersion();

BOOL AllocConsole();
BOOL FreeConsole();
HANDLE GetStdHandle(DWORD which);
BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, DWORD* written, void* reserved);

HICON LoadIconA(HINSTANCE instance, UINT resource);
HCURSOR LoadCursorA(HINSTANCE instance, UINT resource);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

void DragAcceptFiles(HWND hwnd, BOOL accept);
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

// The handle kinds: the top byte of every handle, so that one kind is never taken for another.
enum HandleKind : std::uint32_t {
  kWindowHandles = 0x01000000,
  kIconHandles = 0x03000000,
  kCursorHandles = 0x04000000,
  kConsoleHandles = 0x05000000,
  kDrawingObjectHandles = 0x07000000,
  kDeviceContextHandles = 0x08000000,
};
constexpr std::uint32_t kHandleSerialMask = 0x00FFFFFF;

}  // namespace w32
