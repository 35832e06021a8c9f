#pragma once
// The diagnostic sinks of the window layer, the widgets, the application windows and the
// engine-side services. SpyPrintf writes line by line to the diagnostic console (standard error)
// and to the log file "tirmex.log" in the working directory, which the first diagnostic line of a
// program run replaces. SpyWindowPrintf writes numbered lines into the spy report's line store and
// "spy.out", and into the "Spy Report" window while one exists. Neither sink ever stops the caller.
#include <cstdint>
#include <string>

namespace tirmex {

constexpr int kSpyLineWidth = 255;
constexpr int kSpyLines = 5000;

// Formats with the standard formatter and writes each completed line (with its "\n"), then what
// is left without one.
void SpyPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SpyPrintLine(const char* text);
// Console and log file.
void WriteDiagnostic(const char* text);
void ConsoleWrite(const char* text);
int ConsoleIsOpen();
// Appends the text unchanged; the first call of the program run names the file (empty: "tirmex.log"),
// replaces it and writes the header "/* <name> */" and a blank line first.
void WriteLogFile(const char* name, const char* text);

// Every "\n" ends a spy report line (an empty one still takes its number); a last piece without
// one stays open for the next call. Lines are cut at 255 characters and the store keeps 5000.
void SpyWindowPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a piece to the current spy report line and to "spy.out" (replaced at the first line of the
// program run, then appended to).
void SpyWindowAddLine(const char* text);
// The store: line i (from 0) as it holds it, and where the next piece goes.
std::string SpyReportLine(int line);
int SpyCurrentLine();
int SpyCurrentColumn();

// The "Spy Report" window: 750 x 381 at the screen's corner, hidden until its first line.
void CreateSpyWindow();
void ShowSpyWindow();
void DestroySpyWindow();
std::uint32_t GetSpyWindow();

// A new program run for the sinks: the console, the log file and "spy.out" are taken anew and the
// spy report's store is emptied (the tests run program runs one after another).
void ResetDiagnostics();

}  // namespace tirmex
