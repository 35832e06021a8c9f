#pragma once
// The command line: option words checked against the option table and applied to the session's
// option flags, which are handed to the engine after every applied option; at most one input file.
#include <string>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kOptionCount = 23;
constexpr int kMessageSize = 256;

struct OptionTableRow {
  const char* text;
  bool takesValue;
};
extern const OptionTableRow OptionTable[kOptionCount + 1];

// Checks the command line (the process's own when commandText is empty) against the option table,
// re-prompting until it is valid; 0 when the user gave up. The file named is the session's input.
int PromptInputFile(const int& batchWord, const char* commandText);
const char* GetInputFileName();
void SetInputFileName(const char* text);
// The file name of "-dmp" i (0 to 2); empty when none.
const char* GetDumpFileName(int i);
int CheckCommandLine(int count, const char** words, std::string& fileName, std::string& message);
int CheckInputFileExists(std::string& fileName, std::string& message);
int IsOptionWord(const char* word);
int LookupOption(const char* word, bool& takesValue);
void ApplyOption(int option, const char* value, std::string& message);
void FormatFilespecError(int status, std::string& message, const char* fileSpec);
int PromptRetype(int& count, const char** words, const std::string& message);
int PromptForInputFile(int& count, const char** words);
int InputFileGiven();
void SetEchoOption(int value);
int GetEchoOption();
int GetBatchOption();
void SetPivoting();
void ForcePivoting();
int GetPivoting();
int GetJOption();
// The usage that "-help" prints.
constexpr const char* kUsageText = "Usage:   tirmex\n          tirmex input_filename\n";
// Handles "-help" before any window: prints the usage and ends the program with exit code 0.
void HandleHelpOption(int count, const char** words);
// Opens the display of "-display" (a prefix "-disp" serves), else DISPLAY's, for the windows: the
// default screen, its root, the black and white pixels, and the screen's and caption's size handed to
// the settings. "-help" prints the usage and ends the program with status 0; a display that cannot be
// opened ends it with status 1 after "Cannot connect to X server [<name>]".
xl::Display OpenAppDisplay(int count, const char** words, int& screen, xl::Window& root, xl::Pixel& black,
                           xl::Pixel& white, const char* usage);
// Clears the option flags (a new session in the same process; the flags otherwise live for it).
void ResetOptionFlags();

}  // namespace tirmex
