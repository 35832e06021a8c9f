/*
 * Carries texts, run options and listing lines between the engine and the window side. Lists are
 * packed into one static buffer and then cut into words there, so the pointers handed out hold
 * only until the same function runs again. A typed command passes from ShowCommandPrompt through
 * CMDTXT and CMDLIN to PromptCommandLine, which returns it as separate words. To read the listing,
 * OUTCNT must come first: it opens the reader that OUTRDL then moves through line by line.
 */
#include "engine/frame/bridge.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/frame/frame_links.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

char gPromptBuffer[256];
char gArgumentBuffer[255];
char gCommandBuffer[255];
char gHeadingBuffer[255];
char gReportBuffer[1024];

// The listing is read back through a handle of its own, so the unit that writes it is never moved.
std::FILE* gOutputReader = nullptr;

// Returns count as it was given, not the number of separators met; entries of words beyond the
// last separator found are not set. A count of zero or less leaves words untouched.
int SplitWords(char* buffer, int size, int count, const char** words, char separator, bool replace) {
  if (count <= 0) return 0;
  int k = 0;
  words[0] = buffer;
  // The whole buffer is scanned, including bytes left from earlier use, so the limit on k is what
  // keeps those bytes from being taken for further words.
  for (int i = 0; i < size && k + 1 < count; ++i) {
    if (buffer[i] == separator) {
      if (replace) buffer[i] = '\0';
      words[++k] = buffer + i + 1;
    }
  }
  return count;
}

// Turns a command text into the command-word buffer: every blank a NUL, a NUL after the last
// character. Text that does not fit is cut; nothing is written past the buffer.
int PackCommandWords(std::string_view text, char* buffer, int size) {
  if (size <= 0) return 0;
  // Compared as sizes: a text longer than an int holds must not turn into a negative count.
  const int n = static_cast<int>(std::min(text.size(), static_cast<std::size_t>(size - 1)));
  // Starts at one because b blanks part b + 1 words: "tirmex a b" gives 3. Two blanks in a row add
  // an empty word. Only blanks that were kept are counted, so after a cut the count still matches
  // the NULs in the buffer.
  int count = 1;
  for (int i = 0; i < n; ++i) {
    if (text[i] == ' ') {
      buffer[i] = '\0';
      ++count;
    } else {
      buffer[i] = text[i];
    }
  }
  buffer[n] = '\0';
  return count;
}

}  // namespace

std::string EngineTextToC(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  std::string s(text.substr(0, n));
  // A text whose first byte is NUL counts as empty, whatever follows it.
  std::size_t nul = s.find('\0');
  if (nul == 0) return {};
  return s;
}

int PackNameList(const std::string_view* texts, int count, char* buffer, int size) {
  int pos = 0, packed = 0;
  for (int i = 0; i < count; ++i) {
    std::string_view t = TrimRight(texts[i]);
    // Needs room for the text, its separator and one byte more. The first text that does not fit
    // ends the packing, even if a later one is shorter. "ab" and "c" give ab, byte 1, c, NUL, with
    // pos going 3, 5 and back to 4.
    if (pos + static_cast<int>(t.size()) + 1 >= size) break;
    std::memcpy(buffer + pos, t.data(), t.size());
    pos += static_cast<int>(t.size());
    buffer[pos++] = kNameListSeparator;
    ++packed;
  }
  if (pos > 0) --pos;  // the last separator becomes the end
  if (size > 0) buffer[pos] = '\0';
  return packed;
}

int SplitNameList(char* buffer, int size, int count, const char** words) {
  return SplitWords(buffer, size, count, words, kNameListSeparator, true);
}

void OPTSET(const OptionRecord& options) {
  OPTCOM = options;
  // Only raises the flag: options without showVar leave a mark that was set earlier.
  if (options.showVar != 0) RUNCOM.varListingFlag = 1;
}

void SetEnginePivoting(int on) { OPTCOM.pivoting = on != 0 ? 1 : 0; }

int ARGSTR(std::string_view text, char* buffer, int size) {
  std::string line = "tirmex " + std::string(text.substr(0, static_cast<std::size_t>(LastNonBlank(text))));
  return PackCommandWords(line, buffer, size);
}

int CMDTXT(std::string& text) {
  // Must be emptied before the call: ShowCommandPrompt returns without prompting when the text
  // starts with byte 1.
  text.clear();
  ShowCommandPrompt(text);
  return LastNonBlank(text);
}

int CMDLIN(char* buffer, int size) {
  std::string typed;
  int n = CMDTXT(typed);
  if (n == 0) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  std::string line = typed.substr(0, static_cast<std::size_t>(n));
  // The program word is added only when missing, so "a" and "  tirmex a" both become "tirmex a".
  std::size_t first = line.find_first_not_of(' ');
  if (first != std::string::npos && line.compare(first, 7, "tirmex ") == 0)
    line.erase(0, first);
  else
    line = "tirmex " + line;
  return PackCommandWords(line, buffer, size);
}

bool DLIST(std::string_view text, double* values, int& count) {
  // values must have room for ten numbers, however few the text holds.
  for (int i = 0; i < 10; ++i) values[i] = 0;
  count = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t comma = text.find(',', pos);
    std::string_view item = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    double v = 0;
    if (!FrameLink.ConvertNumberItem(item, v)) {
      count = -1;
      return false;
    }
    // Items past the tenth are still converted, so a bad one there makes the whole list fail, but
    // they are not stored.
    if (count < 10) values[count] = v;
    if (count < 10) ++count;
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return true;
}

int GETMOD() { return RUNCOM.IMODE; }

void CloseOutputReader() {
  if (gOutputReader != nullptr) std::fclose(gOutputReader);
  gOutputReader = nullptr;
}

int OUTCNT() {
  int count = RUNCOM.outputLineCount;
  if (count > 0) {
    // A negative unit number refers to the same file as its absolute value.
    int unit = RUNCOM.OutputUnit() < 0 ? -RUNCOM.OutputUnit() : RUNCOM.OutputUnit();
    // The reader has a separate handle and sees only what has reached the file, so the flush must
    // come before the open. Reopening also puts reading back at the first line.
    platform::FlushUnit(unit);
    CloseOutputReader();
    std::string path = platform::UnitPath(unit);
    if (!path.empty()) gOutputReader = std::fopen(path.c_str(), "r");
  }
  return count;
}

int OUTRDL(char* text81) {
  if (gOutputReader == nullptr) return 0;
  char line[512];
  if (std::fgets(line, sizeof line, gOutputReader) == nullptr) return 0;
  std::size_t n = std::strcspn(line, "\n");
  // the rest of an over-long record is skipped
  if (line[n] != '\n' && !std::feof(gOutputReader)) {
    // Without this the next call would return the tail of the same record as if it were a new
    // line.
    int c;
    while ((c = std::fgetc(gOutputReader)) != EOF && c != '\n') {
    }
  }
  // text81 must hold 81 bytes: 80 characters, padded with blanks or cut, and the NUL.
  std::memset(text81, ' ', 80);
  std::memcpy(text81, line, n < 80 ? n : 80);
  text81[80] = '\0';
  return 1;
}

int HEDLIN(char* buffer, int size) {
  std::string_view texts[3] = {SESTXT.runHeading(1).View(), SESTXT.runHeading(2).View(), SESTXT.runHeading(3).View()};
  PackNameList(texts, 3, buffer, size);
  return 3;
}

int RPTLIN(char* buffer, int size) {
  std::string_view texts[10];
  int n = 0;
  // The first empty line ends the report; n is tested first so that no line beyond the tenth is
  // asked for.
  while (n < 10 && !SESTXT.reportLines(n + 1).IsEmptyText()) {
    texts[n] = SESTXT.reportLines(n + 1).View();
    ++n;
  }
  if (n == 0) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  return PackNameList(texts, n, buffer, size);
}

int SplitArgumentText(const char* text, int& count, const char** words) {
  count = ARGSTR(text != nullptr ? std::string_view(text) : std::string_view(), gArgumentBuffer,
                 static_cast<int>(sizeof gArgumentBuffer));
  // The words are already ended by NULs, so only their starts are collected. No capacity is
  // passed: the caller's array needs an entry for each word.
  SplitWords(gArgumentBuffer, static_cast<int>(sizeof gArgumentBuffer), count, words, '\0', false);
  return count;
}

int PromptCommandLine(int& count, const char** words) {
  count = CMDLIN(gCommandBuffer, static_cast<int>(sizeof gCommandBuffer));
  if (count != 0) SplitWords(gCommandBuffer, static_cast<int>(sizeof gCommandBuffer), count, words, '\0', false);
  return count != 0 ? 1 : 0;
}

void SetPromptText(const char* text) {
  // The "%s" keeps percent signs in the text from being read as formats; longer texts are cut to
  // 255 characters.
  std::snprintf(gPromptBuffer, sizeof gPromptBuffer, "%s", text != nullptr ? text : "");
}

int ShowCommandPrompt(std::string& text) {
  if (!text.empty() && text[0] == '\1') return 1;
  // A refused prompt leaves an empty text, which CMDLIN reports as zero words; the return value is
  // 1 either way.
  if (!Windows().ShowErrorPrompt(gPromptBuffer, text)) text.clear();
  return 1;
}

void PassRunOptions(const OptionRecord& options) { OPTSET(options); }

int ParseNumberList(const char* text, double* values) {
  // A null or empty text gives 0 and leaves values untouched; a bad item gives -1 through count.
  if (text == nullptr || text[0] == '\0') return 0;
  int count = 0;
  DLIST(text, values, count);
  return count;
}

int GetOutputLineCount() { return OUTCNT(); }
int ReadOutputLine(char* buffer81) { return OUTRDL(buffer81); }

int GetRunHeading(const char** lines) {
  int count = HEDLIN(gHeadingBuffer, static_cast<int>(sizeof gHeadingBuffer));
  return SplitNameList(gHeadingBuffer, static_cast<int>(sizeof gHeadingBuffer), count, lines);
}

int GetReportLines(const char** lines) {
  int count = RPTLIN(gReportBuffer, static_cast<int>(sizeof gReportBuffer));
  return SplitNameList(gReportBuffer, static_cast<int>(sizeof gReportBuffer), count, lines);
}

// The sign matters: IMODE is negative while the description is read (-1) or the spectrum runs
// (-3).
signed char GetAnalysisMode() { return static_cast<signed char>(GETMOD()); }

}  // namespace tirmex
