/*
 * Holds the start-up data in two file-wide records, the shell's words and the application record,
 * and hands it out through small getters. SetProgramArguments fills the first. RecordStartupData
 * fills the second and has to run before windows are created, since they take the instance handle
 * and the frame height from it. BuildArgv then combines both into argument slots that point into
 * the application record. ShutdownXLayer works on the shared window table instead and gives back
 * bitmaps, windows and window classes at the end.
 */
#include "gui/xlayer/program_entry.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/xlayer/layer_state.hpp"
#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"

namespace tirmex {
namespace {

// The words the shell gave the process; none recorded means the command-line text holds them.
struct ProcessWords {
  // Tells "no words given" from "only the program's name given": with argc 1 it is true, and
  // BuildArgv then leaves the command-line text unread.
  bool recorded = false;
  std::vector<std::string> words;
};
ProcessWords gProcessWords;

}  // namespace

void SetProgramArguments(int argc, char** argv) {
  // Cleared before the check, so that the early return also drops the words of an earlier session.
  gProcessWords = ProcessWords{};
  if (argc <= 0 || argv == nullptr) return;
  gProcessWords.recorded = true;
  for (int i = 0; i < argc; ++i) gProcessWords.words.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

}  // namespace tirmex

namespace tirmex::xl {
namespace {

constexpr int kPathWidth = 255;

struct AppInstanceData {
  InstanceHandle instance = 0;
  InstanceHandle previousInstance = 0;
  std::string commandLine;
  int showMode = 0;
  int versionClass = 0;
  // The three heights start at the values for a caption of 20 pixels, so they agree with one
  // another before RefreshCaptionMetrics first runs.
  int systemCaptionHeight = 20;
  int titleBarOffset = 23;
  int frameHeight = 27;
  std::string programDirectory;
  std::string programFileName;
  std::array<std::array<char, kArgvWordWidth + 1>, kArgvSlots> argv{};
};
AppInstanceData gApp;
bool gOemConversion = true;

void CopyWord(std::array<char, kArgvWordWidth + 1>& slot, std::string_view word) {
  // One place of the slot is kept for the terminator: a word of 300 characters is cut to 255 and
  // the zero goes to index 255.
  std::size_t n = std::min<std::size_t>(word.size(), kArgvWordWidth);
  std::copy_n(word.data(), n, slot.data());
  slot[n] = '\0';
}

// The words of the command-line text: every run of blanks ends a word; quotes mean nothing.
void SplitCommandLine(std::string_view text, int& count) {
  if (text.empty() || text.front() == ' ') return;
  std::size_t i = 0;
  while (i < text.size() && count < kArgvSlots) {
    // With count at 1, "a  b " puts "a" in slot 1 and "b" in slot 2; the trailing blank leads to
    // npos and ends the loop, so no empty word is made.
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    CopyWord(gApp.argv[static_cast<std::size_t>(count++)], text.substr(i, end - i));
    i = text.find_first_not_of(' ', end);
    if (i == std::string_view::npos) break;
  }
}

}  // namespace

std::string ProgramCommandLine() {
  std::string text;
  // Word boundaries are not marked: the words "p", "a b" and "c" give "a b c", which
  // SplitCommandLine would read as three words.
  for (std::size_t i = 1; i < gProcessWords.words.size(); ++i) {
    if (i > 1) text += ' ';
    text += gProcessWords.words[i];
  }
  return text;
}

void InitAppPaths(InstanceHandle instance) {
  char path[kPathWidth + 1];
  w32::DWORD n = w32::GetModuleFileNameA(instance, path, sizeof path);
  // On failure the names from an earlier call stay.
  if (n == 0) return;
  std::string_view text(path);
  // "apps/demo" gives the directory "apps" and the file name "demo"; without a slash the whole
  // text is the file name and the directory is empty.
  std::size_t slash = text.rfind('/');
  gApp.programFileName = std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
  gApp.programDirectory = slash == std::string_view::npos ? std::string() : std::string(text.substr(0, slash));
}

const char* GetAppFileName() { return gApp.programFileName.c_str(); }
const char* GetAppDirectory() { return gApp.programDirectory.c_str(); }

int VersionClassOf(std::uint32_t versionWord) {
  int major = static_cast<int>(versionWord & 0xFFu);
  // GetVersion puts the major version in the low byte and leaves the top bit clear on the NT
  // family, so 0x80000004 gives class 2 and 0x00000004 class 4.
  bool ntFamily = (versionWord & 0x80000000u) == 0;
  if (ntFamily) return major < 4 ? 3 : 4;
  return major < 4 ? 1 : 2;
}

int GetVersionClass() { return gApp.versionClass; }
int GetCaptionHeight() { return gApp.systemCaptionHeight; }
int HasLargeCaption() { return gApp.systemCaptionHeight > 20 ? 1 : 0; }
int GetTitleBarOffset() { return gApp.titleBarOffset; }
int GetFrameHeight() { return gApp.frameHeight; }

void GetFrameOffsets(int& dx, int& dy) {
  dx = kFrameWidth / 2;
  dy = gApp.frameHeight - kFrameWidth / 2;
}

void RefreshCaptionMetrics() {
  gApp.systemCaptionHeight = w32::GetSystemMetrics(w32::SM_CYCAPTION);
  bool large = gApp.systemCaptionHeight > 20;
  // The heights are fixed pairs, not computed from the measured caption: 21 and 30 pixels both
  // give 31 and 35. Windows already in the table keep the outer sizes they were recorded with.
  gApp.titleBarOffset = large ? 31 : 23;
  gApp.frameHeight = large ? 35 : 27;
}

void GetColorCaps(int& colours, int& planes, int& colourResolution) {
  ScreenDC dc;
  colours = w32::GetDeviceCaps(dc.Get(), w32::NUMCOLORS);
  planes = w32::GetDeviceCaps(dc.Get(), w32::PLANES);
  colourResolution = w32::GetDeviceCaps(dc.Get(), w32::COLORRES);
}

InstanceHandle GetInstanceHandle() { return gApp.instance; }
InstanceHandle GetPreviousInstance() { return gApp.previousInstance; }
int GetShowMode() { return gApp.showMode; }
std::string_view GetCommandLineText() { return gApp.commandLine; }

const char* GetPlatformName() {
  static const char kName[] = "PC/Windows NT/95";
  return kName;
}

int GetDriverVersion(std::uint32_t deviceContext) { return w32::GetDeviceCaps(deviceContext, w32::DRIVERVERSION); }

int GetAverageCharWidth() {
  ScreenDC dc;
  w32::TEXTMETRIC metrics{};
  return w32::GetTextMetrics(dc.Get(), &metrics) ? metrics.tmAveCharWidth : 0;
}

void SetStartupPresets() { gOemConversion = false; }
bool OemConversionOn() { return gOemConversion; }

void EnableFileDrop(int, int) {}

void BuildArgv(int& argc, ArgvSlots& argv) {
  for (auto& slot : gApp.argv) slot[0] = '\0';
  std::string_view programName = gApp.programFileName;
  // Slot 0 never ends up empty: an empty file name falls back to word 0, and an empty word 0 to
  // the fixed name.
  if (programName.empty() && !gProcessWords.words.empty()) programName = gProcessWords.words.front();
  if (programName.empty()) programName = "tirmex";
  CopyWord(gApp.argv[0], programName);
  int count = 1;
  if (gProcessWords.recorded) {
    for (std::size_t i = 1; i < gProcessWords.words.size() && count < kArgvSlots; ++i)
      CopyWord(gApp.argv[static_cast<std::size_t>(count++)], gProcessWords.words[i]);
  } else {
    SplitCommandLine(gApp.commandLine, count);
  }
  argc = count;
  // Every slot gets a pointer, those past argc to an empty string, so no entry is null.
  for (int i = 0; i < kArgvSlots; ++i) argv[static_cast<std::size_t>(i)] = gApp.argv[static_cast<std::size_t>(i)].data();
}

void RecordStartupData(InstanceHandle instance, InstanceHandle previous, const char* commandLine, int showMode) {
  InitAppPaths(instance);
  gApp.versionClass = VersionClassOf(w32::GetVersion());
  gApp.instance = instance;
  gApp.previousInstance = previous;
  gApp.commandLine = commandLine != nullptr ? commandLine : "";
  gApp.showMode = showMode;
  Waiting().pending.clear();
  SetStartupPresets();
  RefreshCaptionMetrics();
}

void ShutdownXLayer() {
  WindowTable& t = Table();
  struct ClassResources {
    std::string name;
    w32::DWORD brush = 0, icon = 0, cursor = 0;
  };
  std::vector<ClassResources> classes;
  // The class values are read through a window handle, so they are gathered here, before the next
  // loop destroys the windows.
  for (Window id = 1; id < t.nextId && id < kWindowSlots; ++id) {
    auto i = static_cast<std::size_t>(id);
    if (t.pixmapBitmap[i] != 0) w32::DeleteObject(t.pixmapBitmap[i]);
    t.pixmapBitmap[i] = 0;
    w32::HWND hwnd = t.handle[i];
    if (t.isPixmap[i] || hwnd == 0) continue;
    classes.push_back({t.windows[i].className, w32::GetClassLongA(hwnd, w32::GCL_HBRBACKGROUND),
                       w32::GetClassLongA(hwnd, w32::GCL_HICON), w32::GetClassLongA(hwnd, w32::GCL_HCURSOR)});
  }
  // The windows go first, so that their classes can be given back.
  for (Window id = 1; id < t.nextId && id < kWindowSlots; ++id) {
    auto i = static_cast<std::size_t>(id);
    if (!t.isPixmap[i] && t.handle[i] != 0) w32::DestroyWindow(t.handle[i]);
    // A zero handle makes a second call pass over this window.
    t.handle[i] = 0;
  }
  for (const ClassResources& c : classes) {
    w32::DeleteObject(c.brush);
    w32::DestroyIcon(c.icon);
    w32::DestroyCursor(c.cursor);
    w32::UnregisterClassA(c.name.c_str(), gApp.instance);
  }
  Waiting().pending.clear();
  EnableFileDrop(0, 0);
}

}  // namespace tirmex::xl
