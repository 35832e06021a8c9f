#pragma once
// The bridge between the engine's conventions (blank-padded texts, arguments by reference) and the
// window side's (values, NUL-terminated texts): single texts, name lists and the run options.
#include <string>
#include <string_view>

#include "engine/frame/runcom.hpp"

namespace tirmex {

constexpr char kNameListSeparator = '\1';

// Packs texts into a name-list buffer: each without its trailing blanks and NULs, separated by
// byte 1, ended by NUL; texts that do not fit are left out. Returns the number packed.
int PackNameList(const std::string_view* texts, int count, char* buffer, int size);
// Splits a name-list buffer in place into count texts; returns the count.
int SplitNameList(char* buffer, int size, int count, const char** words);
// An engine text handed to the other side: up to its last character that is neither blank nor NUL.
std::string EngineTextToC(std::string_view text);

// The run options of the command line become the session's (OPTCOM); -show var also marks the
// variable listing.
void OPTSET(const OptionRecord& options);
// Dynamic pivoting switched on after the options were handed over (the pole-zero analysis needs it).
void SetEnginePivoting(int on);
// Forms the command-word buffer from "tirmex " + text: blanks become NULs. Returns the word count.
int ARGSTR(std::string_view text, char* buffer, int size);
int CMDTXT(std::string& text);
int CMDLIN(char* buffer, int size);
// Reads up to ten comma-separated numbers; count -1 (and false) when an item is not a number.
bool DLIST(std::string_view text, double* values, int& count);
int GETMOD();
int OUTCNT();
int OUTRDL(char* text81);
int HEDLIN(char* buffer, int size);
int RPTLIN(char* buffer, int size);

// Window-side forms.
int SplitArgumentText(const char* text, int& count, const char** words);
int PromptCommandLine(int& count, const char** words);
void SetPromptText(const char* text);
int ShowCommandPrompt(std::string& text);
void PassRunOptions(const OptionRecord& options);
int ParseNumberList(const char* text, double* values);
int GetOutputLineCount();
int ReadOutputLine(char* buffer81);
int GetRunHeading(const char** lines);
int GetReportLines(const char** lines);
signed char GetAnalysisMode();

// The listing read-back's own handle; closed at the end of the session.
void CloseOutputReader();

}  // namespace tirmex
