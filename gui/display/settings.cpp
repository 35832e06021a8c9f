#include "gui/display/settings.hpp"

#include <cstdio>
#include <fstream>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"

namespace tirmex {
namespace {

struct SettingsState {
  int language = 0;
  bool languageLoaded = false;
  int resolutionClass = -1;
  int captionVariant = 0;
  bool geometryKnown = false;
  int screenWidth = 0, screenHeight = 0, largeCaption = 0;
  int screenSizeClass = 0;
};
SettingsState gSettings;

struct Geometry {
  short x, y;
  unsigned short width, height;
};
// Default geometry by window id (0 the main window, 1 to 6 the rolling tables) and resolution class;
// the second caption variant differs only where noted below.
constexpr Geometry kDefaults[7][7] = {
    {{9, -7, 629, 465}, {7, 9, 660, 480}, {0, 74, 742, 539}, {12, 133, 659, 480}, {10, 214, 660, 480}, {8, 8, 660, 480}, {0, 132, 740, 562}},
    {{12, 53, 660, 198}, {125, 1, 660, 184}, {0, 0, 742, 177}, {12, 639, 660, 182}, {10, 5, 660, 182}, {675, 8, 660, 185}, {0, 718, 740, 150}},
    {{-13, 188, 660, 102}, {7, -1, 660, 102}, {0, 632, 742, 94}, {11, 4, 660, 102}, {10, 723, 660, 103}, {8, 511, 660, 103}, {0, 0, 740, 103}},
    {{9, 315, 636, 105}, {127, 350, 659, 103}, {233, 328, 769, 110}, {485, 706, 655, 106}, {82, 796, 661, 102}, {9, 772, 659, 106}, {401, 679, 740, 106}},
    {{-9, 248, 652, 103}, {7, 463, 660, 105}, {233, 462, 769, 110}, {485, 578, 655, 102}, {10, 870, 660, 105}, {9, 641, 659, 105}, {400, 548, 740, 102}},
    {{21, 90, 598, 356}, {51, 85, 613, 467}, {77, 105, 638, 569}, {183, 9, 619, 674}, {62, 104, 638, 735}, {84, 104, 746, 688}, {177, 0, 619, 674}},
    {{10, 12, 628, 422}, {90, 49, 632, 408}, {233, 0, 769, 346}, {480, 27, 660, 409}, {588, 266, 684, 480}, {675, 219, 661, 405}, {400, 110, 740, 409}},
};

Geometry DefaultGeometry(int id, int cls, int variant) {
  if (id < 0 || id > 6) id = 0;
  if (cls < 0 || cls > 6) cls = 2;  // a screen of no listed size takes the 1024x768 layout
  Geometry g = kDefaults[id][cls];
  if (variant == 1) {
    if (cls == 6) {
      static constexpr int kWidth6[7] = {742, 742, 742, 738, 0, 0, 741};
      if (id == 5)
        g.x = 158;
      else if (kWidth6[id] != 0)
        g.width = static_cast<unsigned short>(kWidth6[id]);
    }
    if (cls == 2 && id == 3) g.width = 768;
  }
  return g;
}

constexpr struct {
  int width, height;
} kResolutions[7] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}, {1152, 900}};

void EnsureGeometryClass() {
  if (gSettings.geometryKnown) return;
  gSettings.resolutionClass = GetResolutionClass(gSettings.screenWidth, gSettings.screenHeight);
  gSettings.captionVariant = gSettings.largeCaption != 0 ? 1 : 0;
  gSettings.geometryKnown = true;
}

// whole: every line was taken uncut (a longer file or a longer line is not the program's own).
bool ReadAllLines(const std::string& name, std::vector<std::string>& lines, bool* whole = nullptr) {
  std::ifstream in(name);
  if (!in) return false;
  std::string line;
  bool all = true;
  while (std::getline(in, line)) {
    if (static_cast<int>(lines.size()) >= kSettingsMaxLines) {
      all = false;
      break;
    }
    if (line.size() > kSettingsLineWidth) {
      line.resize(kSettingsLineWidth);
      all = false;
    }
    lines.push_back(line);
  }
  if (whole != nullptr) *whole = all;
  return true;
}

std::string KeyOf(const std::string& line) {
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? line : line.substr(0, eq);
}

}  // namespace

std::string SettingsFileName() { return "tirmex.ini"; }

void ResetSettingsState() { gSettings = SettingsState{}; }

bool ReadSettingsFile(const std::string& section, const std::string& key, std::string& value) {
  std::vector<std::string> lines;
  if (!ReadAllLines(SettingsFileName(), lines)) return false;
  std::size_t i = 0;
  while (i < lines.size() && lines[i].compare(0, section.size(), section) != 0) ++i;
  for (++i; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '[') return false;
    if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == '=') {
      value = line.substr(key.size() + 1);
      return true;
    }
  }
  return false;
}

bool WriteSettingsFile(const std::string& section, int count, const std::string* newLines) {
  const std::string name = SettingsFileName();
  std::vector<std::string> lines;
  bool whole = true;
  if (ReadAllLines(name, lines, &whole) && !whole) {
    // Rewriting a file read only in part would lose its rest.
    SpyPrintf("%s not rewritten: more than %d lines or a line longer than %d characters\n", name.c_str(),
              kSettingsMaxLines, kSettingsLineWidth);
    return false;
  }
  if (lines.empty() && !ReadAllLines(name, lines)) {
    lines = {"/* " + name, " * Configuration file for tirmex", " * Do not edit", " */"};
  }
  int header = -1;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)].compare(0, section.size(), section) == 0) header = i;
  for (int n = 0; n < count; ++n) {
    std::string entry = newLines[n].substr(0, kSettingsLineWidth);
    if (header < 0) {
      if (static_cast<int>(lines.size()) + 2 > kSettingsMaxLines) break;
      lines.emplace_back("");
      lines.push_back(section);
      header = static_cast<int>(lines.size()) - 1;
      lines.push_back(entry);
      continue;
    }
    std::size_t i = static_cast<std::size_t>(header) + 1;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
      if (KeyOf(lines[i]) == KeyOf(entry)) break;
    }
    if (i < lines.size() && !lines[i].empty()) {
      lines[i] = entry;
    } else if (static_cast<int>(lines.size()) < kSettingsMaxLines) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), entry);
    }
  }
  // Rewritten through a temporary file and a rename: a crash never leaves the file half written.
  std::string temp = name + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    for (const std::string& l : lines) out << l << '\n';
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), name.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool LoadSettingsValue(const std::string& name, int& value) {
  std::string text;
  if (!ReadSettingsFile("[values]", name, text)) return false;
  int v = 0;
  if (std::sscanf(text.c_str(), "%d", &v) != 1) return false;
  value = v;
  return true;
}

bool SaveSettingsValue(const std::string& name, int value) {
  std::string line = name + "=" + std::to_string(value);
  return WriteSettingsFile("[values]", 1, &line);
}

bool LoadSavedWindowPosSize(int windowId, int& x, int& y, int& width, int& height) {
  EnsureGeometryClass();
  char key[64];
  std::snprintf(key, sizeof key, "%d,%d,%d", windowId, gSettings.resolutionClass, gSettings.captionVariant);
  std::string value;
  if (ReadSettingsFile("[possize]", key, value)) {
    int v[4] = {0, 0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
      std::size_t comma = value.find(',', pos);
      std::sscanf(value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos).c_str(), "%d", &v[i]);
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    x = v[0];
    y = v[1];
    width = v[2];
    height = v[3];
    return true;
  }
  return false;
}

void LoadWindowPosSize(int windowId, int& x, int& y, int& width, int& height) {
  if (LoadSavedWindowPosSize(windowId, x, y, width, height)) return;
  Geometry g = DefaultGeometry(windowId, gSettings.resolutionClass, gSettings.captionVariant);
  x = g.x;
  y = g.y;
  width = g.width;
  height = g.height;
}

bool SaveWindowPosSize(int windowId, int x, int y, int width, int height) {
  EnsureGeometryClass();
  char line[128];
  std::snprintf(line, sizeof line, "%d,%d,%d=%d,%d,%d,%d", windowId, gSettings.resolutionClass,
                gSettings.captionVariant, x, y, width, height);
  std::string entry = line;
  return WriteSettingsFile("[possize]", 1, &entry);
}

int GetResolutionClass(int screenWidth, int screenHeight) {
  for (int c = 0; c < 7; ++c)
    if (kResolutions[c].width == screenWidth && kResolutions[c].height == screenHeight) return c;
  return -1;
}

void SetScreenSize(int width, int height, int largeCaption) {
  gSettings.screenWidth = width;
  gSettings.screenHeight = height;
  gSettings.largeCaption = largeCaption;
}

void LoadLanguage() {
  if (gSettings.languageLoaded) return;
  int value = 0;
  if (LoadSettingsValue("language", value)) gSettings.language = value > 1 ? 1 : (value < 0 ? 0 : value);
  gSettings.languageLoaded = true;
}

void SaveLanguage() { SaveSettingsValue("language", gSettings.language); }

int GetLanguage() { return gSettings.language; }
int GetLanguageF(const void*) { return gSettings.language; }

void ComputeScreenSizeClass(int w, int h) {
  if (gSettings.screenSizeClass != 0) return;
  if (w < 800 && h < 600)
    gSettings.screenSizeClass = 1;
  else if (w < 1024 && h < 768)
    gSettings.screenSizeClass = 2;
  else if (w < 1152 && h < 900)
    gSettings.screenSizeClass = 3;
  else if (w < 1280 && h < 1024)
    gSettings.screenSizeClass = 4;
  else
    gSettings.screenSizeClass = 5;
}

int GetScreenSizeClass() { return gSettings.screenSizeClass; }

}  // namespace tirmex
