#pragma once
// The end-of-run error report: the message from the catalogue of the current language, its context,
// the chain of functions and model references that led to it, the singular-matrix diagnosis and the
// chain of routines from the trace.
#include <string>
#include <vector>

namespace tirmex {

constexpr int kReportLines = 26;

// Copies catalogue line `index` of the current language (NUL-terminated); false past the table.
bool GetMessageText(int index, std::string& text);
// The catalogue text of a message (its lines joined by blanks), empty when the number is missing.
std::string MessageText(int number, int language);
void ERRLST(int unit, int& aborted);
void ERRDEF(int level, const std::string& name, std::vector<std::string>& lines, int language);
void DEFSRC(const char* kind, const std::string& name, int& line, int& column);
void ERRSTM(const std::string& functionName, std::vector<std::string>& lines, int language);
void DIAGMS(std::vector<std::string>& lines);
// Hands the report lines (the block without its first line) to the window side: the error window of
// an interactive session, the error stream of a batch one.
void ERRGUI(const std::vector<std::string>& lines);
// Packs the error-text block: each line up to its last non-blank and byte 1, NUL at the end.
int ERRLIN(char* buffer, int size);
int GetErrorLines(const char** lines, int capacity);
bool AGUIBK(int& continued, int mode);

}  // namespace tirmex
