#pragma once
// What the window layer keeps of the process's start: what the process was started with (instance,
// command line, show mode, the shell's words), the system's version class, and the system caption
// measured once so that every window size of the layer uses the same title-bar heights; and the
// release of the layer's window-system objects when the program run ends. The program's entry
// (program/program_run.hpp) records the start here before the engine runs.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tirmex {

// The process's own words, as the shell split them (word 0 the program's name as invoked); argc 0
// forgets them, and the words then come from the command-line text. In-process sessions (the
// engine's tests, the fuzz targets, the benchmarks) give their words here.
void SetProgramArguments(int argc, char** argv);

}  // namespace tirmex

namespace tirmex::xl {

using InstanceHandle = std::uint32_t;
constexpr InstanceHandle kProgramInstance = 1;
constexpr int kShowNormal = 1;

constexpr int kArgvSlots = 50;       // the program's name and at most 49 words
constexpr int kArgvWordWidth = 255;  // longer words are cut
using ArgvSlots = std::array<const char*, kArgvSlots>;

// WinMain's record of the start (its steps before the engine runs): paths, version class, the
// arguments, an empty pending-message list and the caption metrics.
void RecordStartupData(InstanceHandle instance, InstanceHandle previous, const char* commandLine, int showMode);
// The command-line text of the recorded process words (word 1 on, separated by blanks).
std::string ProgramCommandLine();
// Releases the layer's window-system objects at the end of the program run.
void ShutdownXLayer();

// Slot 0 the program's file name, then the process's words as they came; without recorded words,
// the command-line text split at runs of blanks (none when it is empty or begins with a blank).
// The slots stay valid until the next call.
void BuildArgv(int& argc, ArgvSlots& argv);

void InitAppPaths(InstanceHandle instance);
// Without directory; the directory without a trailing separator.
const char* GetAppFileName();
const char* GetAppDirectory();

// 1 and 2 the Windows 95 family (major version below 4, else), 3 and 4 the NT family.
int VersionClassOf(std::uint32_t versionWord);
int GetVersionClass();
int GetCaptionHeight();
// 1 when the system caption is taller than 20 pixels (the settings key window places by it).
int HasLargeCaption();
// Where a framed window's client area lies inside its frame: 4, and the frame height less 4.
void GetFrameOffsets(int& dx, int& dy);
int GetTitleBarOffset();
int GetFrameHeight();
// Reads the system caption height again: title-bar offset 31 and frame height 35 above 20 pixels,
// else 23 and 27.
void RefreshCaptionMetrics();
void GetColorCaps(int& colours, int& planes, int& colourResolution);

InstanceHandle GetInstanceHandle();
InstanceHandle GetPreviousInstance();
int GetShowMode();
std::string_view GetCommandLineText();
const char* GetPlatformName();
int GetDriverVersion(std::uint32_t deviceContext);
int GetAverageCharWidth();
// Text is drawn and measured as it is given: no conversion from the OEM code page, for the whole
// program run.
void SetStartupPresets();
bool OemConversionOn();
// Files dropped from the desktop are not taken: the switch is off, so this does nothing.
void EnableFileDrop(int on, int w);

}  // namespace tirmex::xl
