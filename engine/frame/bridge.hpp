#pragma once
// The bridge between the engine's conventions (blank-padded texts, arguments by reference) and the
// window side's (values, NUL-terminated texts): single texts, name lists and the run options.
#include <string>
#include <string_view>

namespace tirmex {

constexpr char kNameListSeparator = '\1';

// Packs texts into a name-list buffer: each without its trailing blanks and NULs, separated by
// byte 1, ended by NUL; texts that do not fit are left out. Returns the number packed.
int PackNameList(const std::string_view* texts, int count, char* buffer, int size);
// Splits a name-list buffer in place into count texts; returns the count.
int SplitNameList(char* buffer, int size, int count, const char** words);
// An engine text handed to the other side: up to its last character that is neither blank nor NUL.
std::string EngineTextToC(std::string_view text);

void OPTSET(double pivot, int batch, int noWindows, int echo, int help, int noecho, int debugI, int debugR,
            int debugD, int debugA, int debugT, int debugP, int showDir, int showVar, int showBlocit, int stop,
            int pivoting, int jacobianCount, int tst);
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
void PassRunOptions(const double* pivot, const int* batch, const int* noWindows, const int* echo, const int* help,
                    const int* noecho, const int* debugI, const int* debugR, const int* debugD, const int* debugA,
                    const int* debugT, const int* debugP, const int* showDir, const int* showVar,
                    const int* showBlocit, const int* stop, const int* pivoting, const int* jacobianCount,
                    const int* tst);
int ParseNumberList(const char* text, double* values);
int GetOutputLineCount();
int ReadOutputLine(char* buffer81);
int GetRunHeading(const char** lines);
int GetReportLines(const char** lines);
signed char GetAnalysisMode();

// The listing read-back's own handle; closed at the end of the session.
void CloseOutputReader();

}  // namespace tirmex
