/*
 * Carries two separate diagnostic paths and the handlers for X errors. One path splits formatted
 * text into lines and sends each to a console and a log file; the other collects pieces in a line
 * store, copies them to spy.out and draws them in a window if one exists. Both keep their state in
 * file-level records that last until ResetDiagnostics. The spy window's scroll messages feed back
 * into the second path. The X handlers print to standard error; the one for a refused request
 * returns, the one for a lost connection ends the process.
 */
#include "gui/xlayer/diagnostics.hpp"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex {
namespace {

// Console and log file: every diagnostic line goes to both.
struct DiagnosticSinks {
  // Set only once a console handle was obtained; until then each ConsoleWrite with text tries
  // again.
  bool consoleOpen = false;
  w32::HANDLE console = 0;
  bool firstLogWrite = true;
  // Kept apart from firstLogWrite because the first write may fail to open the file. The header
  // then waits for the first open that succeeds.
  bool logHeaderDue = true;
  std::string logName;
};
DiagnosticSinks gSinks;

constexpr int kSpyRows = 23;  // rows the window shows, 15 pixels apart from y 4
constexpr int kSpyRowHeight = 15;
constexpr int kSpyTop = 4;
constexpr int kSpyLabelX = 1;
constexpr int kSpyTextX = 40;
constexpr int kSpyWindowWidth = 750;
// The outer height. The rows end at 4 + 23 * 15 = 349, which leaves 32 pixels for the caption and
// borders.
constexpr int kSpyWindowHeight = 381;

// Holds the report itself and the window that shows it. The store fills whether or not there is a
// window, so a window created later can paint lines written before it.
struct SpyReport {
  std::vector<std::string> lines;  // up to the last line written (at most kSpyLines); the rest are empty
  // Goes on counting past kSpyLines, although the store stops there, so it has to be checked
  // before it is used as an index.
  int currentLine = 0;
  // Characters already stored in the current line; SpyWindowPrintf sets it back to 0 at each
  // newline.
  int currentColumn = 0;
  std::FILE* file = nullptr;  // "spy.out", open from the first line on
  // Set after the first attempt to open the file, even a failed one, so a later piece neither
  // tries again nor empties the file a second time.
  bool fileTaken = false;     // replaced once per program run
  w32::HWND window = 0;
  bool shown = false;
  // Kept so that DestroySpyWindow can unregister the same class name that CreateSpyWindow used.
  std::string className;
  w32::HGDIOBJ font = 0;
};
SpyReport gSpy;

// A line of the report; empty when nothing was written to it.
const std::string& SpyLine(int line) {
  // Gives lines outside the store, negative numbers included, a string that a reference can safely
  // outlive the call with.
  static const std::string kEmpty;
  return line >= 0 && static_cast<std::size_t>(line) < gSpy.lines.size() ? gSpy.lines[static_cast<std::size_t>(line)]
                                                                          : kEmpty;
}

// The standard formatter's text of a format and its arguments, however long.
std::string Format(const char* format, va_list args) {
  std::string text;
  if (format == nullptr) return text;
  // A va_list can be walked only once, so the measuring pass uses a copy and the writing pass the
  // original.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // Covers both an empty result and a formatting error, which vsnprintf reports as a negative
  // length.
  if (n <= 0) return text;
  // One extra byte makes room for the terminator vsnprintf writes, and the second resize drops it:
  // for "abc" the sizes are 4, then 3.
  text.resize(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string Label(int line) {
  char label[16];
  std::snprintf(label, sizeof label, "%3d>", line + 1);
  return label;
}

// The row sets the height on the screen and the line selects the text, so the two differ once the
// report has scrolled. Row 22 is drawn at y = 15 * 22 + 4 = 334. The caller must have selected the
// font and the background mode.
void DrawSpyRow(w32::HDC dc, int row, int line) {
  std::string label = Label(line);
  const std::string& text = SpyLine(line);
  int y = kSpyRowHeight * row + kSpyTop;
  w32::SetTextColor(dc, w32::RGB(255, 0, 0));
  w32::TextOut(dc, kSpyLabelX, y, label.data(), static_cast<int>(label.size()));
  w32::SetTextColor(dc, w32::RGB(0, 0, 0));
  w32::TextOut(dc, kSpyTextX, y, text.data(), static_cast<int>(text.size()));
}

bool LineHoldsText(int line) { return !SpyLine(line).empty(); }

// Works in two layouts. While the report fits, each line has the row of its own number and blank
// lines are skipped; after that the last 23 lines fill the rows, and blank ones show their label.
void PaintSpyWindow(w32::HWND hwnd) {
  w32::PAINTSTRUCT ps;
  w32::HDC dc = w32::BeginPaint(hwnd, &ps);
  w32::HGDIOBJ old = w32::SelectObject(dc, gSpy.font);
  w32::SetBkMode(dc, w32::TRANSPARENT);
  // The line number may have run past the store, so painting stays at its last line, 4999.
  int current = std::min(gSpy.currentLine, kSpyLines - 1);
  if (current <= kSpyRows && !LineHoldsText(kSpyRows)) {
    for (int line = 0; line <= current; ++line)
      if (LineHoldsText(line)) DrawSpyRow(dc, line, line);
  } else {
    int last = LineHoldsText(current) ? current : current - 1;
    for (int row = 0; row < kSpyRows; ++row) {
      int line = last - (kSpyRows - 1) + row;
      if (line >= 0) DrawSpyRow(dc, row, line);
    }
  }
  // The device context must get its former font back before it is given up.
  if (old != 0) w32::SelectObject(dc, old);
  w32::EndPaint(hwnd, &ps);
}

// The font is fetched on WM_CREATE, which Win32 sends while the window is being created, so it is
// ready before the first painting.
w32::LRESULT SpyWindowProc(w32::HWND hwnd, w32::UINT message, w32::WPARAM wParam, w32::LPARAM lParam) {
  switch (message) {
    case w32::WM_CREATE:
      gSpy.font = w32::GetStockObject(w32::DEVICE_DEFAULT_FONT);
      return 0;
    case w32::WM_PAINT:
      PaintSpyWindow(hwnd);
      return 0;
    case w32::WM_VSCROLL:
      // The scroll bar does not scroll: its codes are written into the report.
      switch (wParam & 0xFFFF) {
        case w32::SB_LINEUP: SpyWindowPrintf("lineup\n"); break;
        case w32::SB_LINEDOWN: SpyWindowPrintf("linedown\n"); break;
        case w32::SB_PAGEUP: SpyWindowPrintf("pageup\n"); break;
        case w32::SB_PAGEDOWN: SpyWindowPrintf("pagedown\n"); break;
        default: break;
      }
      return 0;
    case w32::WM_LBUTTONDOWN:
      return 0;
    default:
      return w32::DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

// Shows the current line in the window: drawn at once while it is one of the rows the window
// starts with, else by a repaint of the whole window, which then shows the last rows.
void ShowSpyPiece() {
  // Without a live window the piece is already in the store and the file, and nothing is drawn.
  if (gSpy.window == 0 || !w32::IsWindow(gSpy.window)) return;
  if (!gSpy.shown) ShowSpyWindow();
  if (gSpy.currentLine < kSpyRows) {
    w32::HDC dc = w32::GetDC(gSpy.window);
    w32::HGDIOBJ old = w32::SelectObject(dc, gSpy.font);
    w32::SetBkMode(dc, w32::TRANSPARENT);
    DrawSpyRow(dc, gSpy.currentLine, gSpy.currentLine);
    if (old != 0) w32::SelectObject(dc, old);
    w32::ReleaseDC(gSpy.window, dc);
    return;
  }
  w32::InvalidateRect(gSpy.window, nullptr, w32::TRUE);
  w32::MSG msg;
  // Takes at most one waiting message and does not block, so the repaint can happen even while the
  // caller is not running a message loop.
  if (w32::PeekMessageA(&msg, gSpy.window, 0, 0, w32::PM_REMOVE)) w32::DispatchMessageA(&msg);
}

}  // namespace

void ConsoleWrite(const char* text) {
  if (text == nullptr) return;
  if (!gSinks.consoleOpen) {
    // A Win32 process can have only one console, and AllocConsole fails while one is attached, so
    // the old one is let go first.
    w32::FreeConsole();
    w32::AllocConsole();
    gSinks.console = w32::GetStdHandle(w32::STD_OUTPUT_HANDLE);
    // The text is dropped here, but consoleOpen stays false and the next call makes a new attempt.
    if (gSinks.console == 0) return;
    gSinks.consoleOpen = true;
  }
  std::string_view t(text);
  w32::DWORD written = 0;
  w32::WriteConsoleA(gSinks.console, t.data(), static_cast<w32::DWORD>(t.size()), &written, nullptr);
}

int ConsoleIsOpen() { return gSinks.consoleOpen ? 1 : 0; }

// The file is opened, appended to and closed on each call, so no handle stays open between writes.
// After the first call with text the name argument no longer counts.
void WriteLogFile(const char* name, const char* text) {
  if (text == nullptr) return;
  if (gSinks.firstLogWrite) {
    gSinks.logName = name != nullptr && name[0] != '\0' ? name : "tirmex.log";
    // A directory of that name is left alone (and the log then cannot be written).
    std::error_code ec;
    // The error code overload keeps a failed check or removal from throwing; the write is then
    // still attempted.
    if (!std::filesystem::is_directory(gSinks.logName, ec)) std::filesystem::remove(gSinks.logName, ec);
    gSinks.firstLogWrite = false;
  }
  std::FILE* f = std::fopen(gSinks.logName.c_str(), "a");
  if (f == nullptr) return;
  if (gSinks.logHeaderDue) {
    std::fprintf(f, "/* %s */\n\n", gSinks.logName.c_str());
    gSinks.logHeaderDue = false;
  }
  std::fputs(text, f);
  std::fclose(f);
}

// The empty name selects "tirmex.log" only if this is the first log write; otherwise the name
// chosen earlier stays.
void WriteDiagnostic(const char* text) {
  ConsoleWrite(text);
  WriteLogFile("", text);
}

void SpyPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The newline stays with its line: "a\nb" is written as "a\n" and then "b", and the remainder
    // gets no newline added.
    std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    WriteDiagnostic(text.substr(start, stop - start).c_str());
    start = stop;
  }
}

// The text is an argument and not the format, so percent signs in it are printed as they are. Null
// gives a blank line.
void SpyPrintLine(const char* text) { SpyPrintf("%s\n", text != nullptr ? text : ""); }

// Adds to the current line but never ends it; moving to the next line is left to SpyWindowPrintf.
// In spy.out each piece gets a line of its own, even when several pieces share one line of the
// store.
void SpyWindowAddLine(const char* text) {
  if (text == nullptr) return;
  std::string_view piece(text);
  // A line holds 255 characters; what runs past is cut.
  std::size_t room = gSpy.currentColumn < kSpyLineWidth ? static_cast<std::size_t>(kSpyLineWidth - gSpy.currentColumn) : 0;
  piece = piece.substr(0, std::min(piece.size(), room));
  if (!gSpy.fileTaken) {
    gSpy.file = std::fopen("spy.out", "w");
    gSpy.fileTaken = true;
  }
  if (gSpy.file != nullptr) {
    // The piece is a view whose end may lie before the terminator of the text, so its length is
    // passed as the precision.
    std::fprintf(gSpy.file, "%.*s\n", static_cast<int>(piece.size()), piece.data());
    std::fflush(gSpy.file);
  }
  if (gSpy.currentLine < kSpyLines) {
    const auto line = static_cast<std::size_t>(gSpy.currentLine);
    // Also creates the blank lines skipped since the last write, as empty strings.
    if (gSpy.lines.size() <= line) gSpy.lines.resize(line + 1);
    gSpy.lines[line].append(piece);
    gSpy.currentColumn += static_cast<int>(piece.size());
  }
  ShowSpyPiece();
}

void SpyWindowPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      SpyWindowAddLine(text.substr(start).c_str());
      return;
    }
    if (end > start) SpyWindowAddLine(text.substr(start, end - start).c_str());
    ++gSpy.currentLine;
    gSpy.currentColumn = 0;
    start = end + 1;
  }
}

// Returns a copy, so the result stays good when the store grows or is reset.
std::string SpyReportLine(int line) {
  return SpyLine(line);
}
int SpyCurrentLine() { return gSpy.currentLine; }
int SpyCurrentColumn() { return gSpy.currentColumn; }

// Does nothing while a live window exists. The window is created without the visible style and
// appears when ShowSpyWindow is called, by the first piece written if not sooner.
void CreateSpyWindow() {
  if (gSpy.window != 0 && w32::IsWindow(gSpy.window)) return;
  xl::InstanceHandle instance = xl::GetInstanceHandle();
  char name[32];
  std::snprintf(name, sizeof name, "OAN%u", static_cast<unsigned>(instance));
  gSpy.className = name;
  if (xl::GetPreviousInstance() == 0) {
    w32::WNDCLASSA wc;
    wc.style = w32::CS_HREDRAW | w32::CS_VREDRAW;
    wc.lpfnWndProc = &SpyWindowProc;
    wc.hInstance = instance;
    wc.hIcon = w32::LoadIconA(0, w32::IDI_APPLICATION);
    wc.hCursor = w32::LoadCursorA(0, w32::IDC_ARROW);
    wc.hbrBackground = w32::GetStockObject(w32::WHITE_BRUSH);
    wc.lpszClassName = gSpy.className.c_str();
    w32::RegisterClassA(&wc);
  }
  gSpy.window = w32::CreateWindowExA(0, gSpy.className.c_str(), "Spy Report", w32::WS_OVERLAPPEDWINDOW | w32::WS_VSCROLL,
                                     0, 0, kSpyWindowWidth, kSpyWindowHeight, 0, 0, instance, 0);
  gSpy.shown = false;
}

void ShowSpyWindow() {
  if (gSpy.window == 0) return;
  w32::ShowWindow(gSpy.window, xl::GetShowMode());
  gSpy.shown = true;
}

// The store and its line number survive. The file is closed and, since fileTaken stays set, is not
// opened again before ResetDiagnostics.
void DestroySpyWindow() {
  if (gSpy.window != 0 && gSpy.shown) w32::DestroyWindow(gSpy.window);
  gSpy.window = 0;
  gSpy.shown = false;
  gSpy.font = 0;  // a stock font: nothing to delete
  // Comes after DestroyWindow because Win32 refuses to unregister a class that still has a window.
  if (!gSpy.className.empty()) w32::UnregisterClassA(gSpy.className.c_str(), xl::GetInstanceHandle());
  if (gSpy.file != nullptr) std::fclose(gSpy.file);
  gSpy.file = nullptr;
}

std::uint32_t GetSpyWindow() { return gSpy.window; }

void ResetDiagnostics() {
  // Must come before the record is replaced, which would lose the only pointer to the open file.
  // The window handle is merely forgotten, so a window that should go needs DestroySpyWindow
  // first.
  if (gSpy.file != nullptr) std::fclose(gSpy.file);
  gSinks = DiagnosticSinks{};
  gSpy = SpyReport{};
}

}  // namespace tirmex

namespace tirmex::xl {
namespace {

// The core protocol's request names by opcode, for the report of a refused request.
constexpr const char* kRequestNames[] = {
    "", "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes", "DestroyWindow", "DestroySubwindows",
    "ChangeSaveSet", "ReparentWindow", "MapWindow", "MapSubwindows", "UnmapWindow", "UnmapSubwindows",
    "ConfigureWindow", "CirculateWindow", "GetGeometry", "QueryTree", "InternAtom", "GetAtomName",
    "ChangeProperty", "DeleteProperty", "GetProperty", "ListProperties", "SetSelectionOwner",
    "GetSelectionOwner", "ConvertSelection", "SendEvent", "GrabPointer", "UngrabPointer", "GrabButton",
    "UngrabButton", "ChangeActivePointerGrab", "GrabKeyboard", "UngrabKeyboard", "GrabKey", "UngrabKey",
    "AllowEvents", "GrabServer", "UngrabServer", "QueryPointer", "GetMotionEvents", "TranslateCoords",
    "WarpPointer", "SetInputFocus", "GetInputFocus", "QueryKeymap", "OpenFont", "CloseFont", "QueryFont",
    "QueryTextExtents", "ListFonts", "ListFontsWithInfo", "SetFontPath", "GetFontPath", "CreatePixmap",
    "FreePixmap", "CreateGC", "ChangeGC", "CopyGC", "SetDashes", "SetClipRectangles", "FreeGC", "ClearArea",
    "CopyArea", "CopyPlane", "PolyPoint", "PolyLine", "PolySegment", "PolyRectangle", "PolyArc", "FillPoly",
    "PolyFillRectangle", "PolyFillArc", "PutImage", "GetImage", "PolyText8", "PolyText16", "ImageText8",
    "ImageText16", "CreateColormap", "FreeColormap", "CopyColormapAndFree", "InstallColormap",
    "UninstallColormap", "ListInstalledColormaps", "AllocColor", "AllocNamedColor", "AllocColorCells",
    "AllocColorPlanes", "FreeColors", "StoreColors", "StoreNamedColor", "QueryColors", "LookupColor",
    "CreateCursor", "CreateGlyphCursor", "FreeCursor", "RecolorCursor", "QueryBestSize", "QueryExtension",
    "ListExtensions", "ChangeKeyboardMapping", "GetKeyboardMapping", "ChangeKeyboardControl",
    "GetKeyboardControl", "Bell", "ChangePointerControl", "GetPointerControl", "SetScreenSaver",
    "GetScreenSaver", "ChangeHosts", "ListHosts", "SetAccessControl", "SetCloseDownMode", "KillClient",
    "RotateProperties", "ForceScreenSaver", "SetPointerMapping", "GetPointerMapping", "SetModifierMapping",
    "GetModifierMapping"};
// The opcode is the index, with an empty entry for 0, so the table must run unbroken from 0 to
// 119. The count catches a name lost or added by mistake.
static_assert(std::size(kRequestNames) == 120);

}  // namespace

// The handlers are stored in the display state, so ResetDisplayGlobals removes them and they have
// to be installed again afterwards.
void InstallXErrorHandlers() {
  XSetErrorHandler(&XProtocolErrorHandler);
  XSetIOErrorHandler(&XIOErrorHandler);
}

// Prints the report and returns, so the program goes on after a refused request. The display name
// comes from the state XOpenDisplay filled, since DisplayString answers an empty string.
int XProtocolErrorHandler(Display display, XErrorEvent* error) {
  if (error == nullptr) return 0;
  char text[120];
  XGetErrorText(display, error->error_code, text, sizeof text);
  // An opcode beyond the table, as extensions use, gets no name; its number is still printed.
  const char* request = error->request_code < std::size(kRequestNames) ? kRequestNames[error->request_code] : "";
  std::fprintf(stderr, "\n\nX Error:\n\t%s\n", text);
  std::fprintf(stderr, "\tSerial number of request: %ld\n", static_cast<long>(error->serial));
  std::fprintf(stderr, "\tOp Code: %d.%d %s\n\tError Code: %d\n", error->request_code, error->minor_code, request,
               error->error_code);
  std::fprintf(stderr, "\tResource ID of failed request: %ld\n\ton display %s.\n", static_cast<long>(error->resourceid),
               DisplayState().name.c_str());
  std::fflush(stderr);
  return 0;
}

// Does not return: with the connection gone it ends the process with status 1, after flushing the
// message.
int XIOErrorHandler(Display) {
  std::fprintf(stderr, "X Error: Fatal I/O error on display %s.\n", DisplayState().name.c_str());
  std::fprintf(stderr, "Connection to X-server lost.\n");
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace tirmex::xl
