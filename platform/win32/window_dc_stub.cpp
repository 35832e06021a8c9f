// Stand-in until window device contexts land: no window has a context yet.
#include "platform/win32/user32.hpp"

namespace w32 {

HDC GetDC(HWND) { return 0; }
HDC GetWindowDC(HWND) { return 0; }
int ReleaseDC(HWND, HDC) { return 0; }

}  // namespace w32
