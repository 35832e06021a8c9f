/*
 * Writes lines of text to a file unit or to the console window and counts the records that reach
 * the output unit. DWRITE turns the spacing code into leading lines, cuts the text to 255
 * characters and drops trailing blanks. It then passes file text to FileRecord and console text to
 * DWRGUI, which shows a normal line or hands a counter to SpyOverprint.
 */
#include "engine/frame/line_output.hpp"

#include <cstring>
#include <string>

#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

constexpr std::size_t kWorkWidth = 255;

// DWRITE's empty and form feed records pass here too, so they count as well.
void FileRecord(int unit, std::string_view record) {
  platform::WriteRecord(unit, record);
  if (unit == RUNCOM.OutputUnit()) ++RUNCOM.outputLineCount;
}

}  // namespace

void DWRITE(int unit, int spacing, std::string_view text) {
  if (unit <= 0) return;
  std::string_view work = text.substr(0, std::min(text.size(), kWorkWidth));
  bool console = unit == kConsoleUnit;
  if (spacing >= 100) {
    if (console) {
      for (int i = 0; i < 3; ++i) DWRGUI(" ", 1, 0, 0);
    } else {
      FileRecord(unit, "\f");
    }
  } else if (spacing >= 2) {
    // A spacing of 3 puts two empty lines ahead of the text.
    for (int i = 0; i < spacing - 1; ++i) {
      if (console)
        DWRGUI(" ", 1, 0, 0);
      else
        FileRecord(unit, "");
    }
  }
  int n = LastNonBlank(work);
  if (console) {
    DWRGUI(work, 1, n, spacing == 0 ? 1 : 0);
    return;
  }
  if (n > 0) {
    std::string record;
    record.reserve(static_cast<std::size_t>(n) + 1);
    // Text starts in column 2 of a file record; a record without text stays empty.
    record += ' ';
    record.append(work.data(), static_cast<std::size_t>(n));
    FileRecord(unit, record);
  } else {
    FileRecord(unit, "");
  }
}

void DWRGUI(std::string_view text, int one, int length, int overprint) {
  Windows().PollStatusEvents();
  if (length > static_cast<int>(text.size())) length = static_cast<int>(text.size());
  if (length > 0) {
    std::string line(text.substr(0, static_cast<std::size_t>(length)));
    if (overprint > 0)
      SpyOverprint(line.c_str());
    else
      Windows().ShowConsoleAndWait(line.c_str());
  } else {
    Windows().ShowConsoleAndWait(" ");
  }
}

void SpyOverprint(const char* text) {
  // As many backspaces as characters, so a counter of up to four digits rewrites itself.
  std::size_t k = std::strlen(text);
  std::string line;
  // "42" goes out as two backspaces and then 42.
  if (k >= 1 && k <= 4) line = std::string(k, '\b') + text;
  Windows().SpyPrint(line.c_str());
}

int ECHOON() { return RUNCOM.IECHO; }

void ECHSET(int value) { OPTCOM.echo = value; }

}  // namespace tirmex
