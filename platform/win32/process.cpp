/*
 * Answers the process-level Win32 calls: caption height, program path, version, console, icons,
 * cursors and dropped files. Handles are plain numbers, a kind in the high bits and a serial or
 * stream number below, so checking one means comparing its kind bits. The settings and serial
 * counters live in one shared gProcess.
 */
#include "platform/win32/process.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.hpp"
#include "platform/win32/user32.hpp"

namespace w32 {
namespace {

constexpr int kDefaultCaptionHeight = 20;
// Major 4, minor 0, build 1381 in the high word; the high bit clear says NT family.
constexpr DWORD kVersionWord = (1381u << 16) | 4u;

struct ProcessState {
  int captionHeight = kDefaultCaptionHeight;
  bool consoleOpen = false;
  std::uint32_t nextIcon = 1;
  std::uint32_t nextCursor = 1;
};
ProcessState gProcess;

}  // namespace

void SetSystemCaptionHeight(int pixels) { gProcess.captionHeight = std::max(pixels, 0); }

// Restores only the caption height; the console flag and the handle counters carry on.
void ResetProcessSettings() { gProcess.captionHeight = kDefaultCaptionHeight; }

int SystemCaptionHeight() { return gProcess.captionHeight; }

// For a path of 10 characters, a buffer of 11 gets it all and the result is 10; a buffer of 8 gets
// 7 characters and the terminator, and the result is 8.
DWORD GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  std::string path = platform::ProgramFilePath();
  // As Win32: a name too long is cut and still ended, and the result is then the buffer size.
  DWORD n = static_cast<DWORD>(std::min<std::size_t>(path.size(), size - 1));
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return path.size() >= size ? size : n;
}

DWORD GetVersion() { return kVersionWord; }

BOOL AllocConsole() {
  if (gProcess.consoleOpen) return FALSE;
  gProcess.consoleOpen = true;
  return TRUE;
}

BOOL FreeConsole() {
  gProcess.consoleOpen = false;
  return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
  if (which == STD_OUTPUT_HANDLE) return kConsoleHandles | 1u;
  if (which == STD_ERROR_HANDLE) return kConsoleHandles | 2u;
  return 0;
}

// The console of this system is the process's standard error.
BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, DWORD* written, void*) {
  // Either console handle passes, and both write to standard error. Null text is accepted only
  // with length 0.
  if ((console & ~kHandleSerialMask) != kConsoleHandles || (text == nullptr && length > 0)) return FALSE;
  std::size_t n = length > 0 ? std::fwrite(text, 1, length, stderr) : 0;
  std::fflush(stderr);
  if (written != nullptr) *written = static_cast<DWORD>(n);
  return n == length ? TRUE : FALSE;
}

HICON LoadIconA(HINSTANCE, UINT) { return kIconHandles | (gProcess.nextIcon++ & kHandleSerialMask); }

HCURSOR LoadCursorA(HINSTANCE, UINT) { return kCursorHandles | (gProcess.nextCursor++ & kHandleSerialMask); }

// Nothing is released, as an icon owns no storage here; the result only tells whether the handle
// is of the icon kind.
BOOL DestroyIcon(HICON icon) { return (icon & ~kHandleSerialMask) == kIconHandles ? TRUE : FALSE; }

BOOL DestroyCursor(HCURSOR cursor) { return (cursor & ~kHandleSerialMask) == kCursorHandles ? TRUE : FALSE; }

void DragAcceptFiles(HWND, BOOL) {}

// Reports no dropped files for any index, and leaves an empty string in the buffer so that a
// caller ignoring the result reads no stale name.
UINT DragQueryFileA(HDROP, UINT, char* buffer, UINT size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}

void DragFinish(HDROP) {}

}  // namespace w32
