/*
 * Turns a palette click into a cell number and saves the chosen colour names as text.
 */
#include "gui/app/colour_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/frame/run_environment.hpp"
#include "gui/editor/file_write.hpp"
#include "gui/xlayer/diagnostics.hpp"

namespace tirmex {

int PaletteCellAt(int x, int y) {
  if (x < 0 || y < 0) return -1;
  // Without the cap, x 261 to 263 would give column 9, which is the first cell of the next row.
  const int column = std::min(x / kPaletteCellWidth, kPaletteColumns - 1);
  const int cell = (y / kPaletteCellHeight) * kPaletteColumns + column;
  return cell < kPaletteColumns * kPaletteRows ? cell : -1;
}

int WriteColorFile(const std::array<ColourName, kColourSlotCount>& names) {
  std::string text;
  for (const ColourName& n : names) {
    text.append(n.data(), strnlen(n.data(), n.size()));
    text.push_back('\n');
  }
  const std::string path = GetInputDirPath() + kColourFileName;
  // Cleared first, so that a reason left by an earlier call is not reported.
  errno = 0;
  if (ReplaceFileContents(path.c_str(), text, 0644) != 0) return 1;
  const int reason = errno;
  SpyPrintf("Could not save colours to [%s]: %s\n", path.c_str(),
            reason != 0 ? std::strerror(reason) : "write failed");
  return 0;
}

}  // namespace tirmex
