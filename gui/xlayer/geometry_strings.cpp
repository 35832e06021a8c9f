// X geometry strings ("width x height + x + y") and the "-geom" command-line word: a small state
// machine over the delimiters, with the numbers between them; and the look-up of such option words.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex::xl {
namespace {

enum Action { kWidth = 1, kHeight = 2, kX = 3, kY = 4, kError = 5 };
constexpr int kFinalState = 5;

struct Cell {
  int action;
  int next;
};
// By state 1 to 4 and delimiter class: end of text, "x" or "X", "+", "-".
constexpr Cell kGeometryStates[4][4] = {
    {{kWidth, 5}, {kWidth, 2}, {kWidth, 3}, {kWidth, 3}},
    {{kHeight, 5}, {kError, 5}, {kHeight, 3}, {kHeight, 3}},
    {{kX, 5}, {kError, 5}, {kX, 4}, {kX, 4}},
    {{kY, 5}, {kError, 5}, {kError, 5}, {kError, 5}},
};

enum DelimiterClass { kEnd = 0, kTimes = 1, kPlus = 2, kMinus = 3, kNone = -1 };

DelimiterClass ClassOf(char c) {
  switch (c) {
    case '\0': return kEnd;
    case 'x':
    case 'X': return kTimes;
    case '+': return kPlus;
    case '-': return kMinus;
    default: return kNone;
  }
}

// Digits of one number: longer tokens, and values beyond a window coordinate, are errors.
constexpr std::size_t kTokenSize = 31;
constexpr long long kLargestValue = 0x7FFFFFFF;

struct Parse {
  int flags = 0;
  long long values[4] = {};  // width, height, x, y
  bool overflow = false;
};

// Stores the token as the cell's action says; false when the parse ends here.
bool Act(Parse& p, int action, std::string_view token, DelimiterClass previous) {
  if (action == kError) {
    SpyPrintf("error\n");
    return false;
  }
  long long value = 0;
  for (char d : token) {
    value = value * 10 + (d - '0');
    if (value > kLargestValue) {
      p.overflow = true;
      return false;
    }
  }
  const bool negative = previous == kMinus && (action == kX || action == kY);
  p.values[action - 1] = negative ? -value : value;
  static constexpr int kFlagOf[] = {0, WidthValue, HeightValue, XValue, YValue};
  p.flags |= kFlagOf[action];
  if (negative) p.flags |= action == kX ? XNegative : YNegative;
  return true;
}

Parse ParseGeometry(const char* text) {
  Parse p;
  if (text == nullptr) return p;
  int state = 1;
  DelimiterClass previous = kNone;
  std::array<char, kTokenSize> token{};
  std::size_t length = 0;
  for (std::size_t i = 0;; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (length == token.size()) {
        SpyPrintf("error\n");
        p.overflow = true;
        return p;
      }
      token[length++] = c;
      continue;
    }
    const DelimiterClass kind = ClassOf(c);
    if (kind == kNone) continue;
    const Cell& cell = kGeometryStates[state - 1][kind];
    if (length > 0) {
      if (!Act(p, cell.action, std::string_view(token.data(), length), previous)) {
        if (p.overflow) SpyPrintf("error\n");
        return p;
      }
    }
    state = cell.next;
    length = 0;
    previous = kind;
    if (state == kFinalState || c == '\0') return p;
  }
}

int FromFarEdge(int position, int screenSize, int size) {
  long long p = static_cast<long long>(position) + screenSize - size;
  return static_cast<int>(std::clamp<long long>(p, -kLargestValue, kLargestValue));
}

}  // namespace

int XParseGeometry(const char* text, int* x, int* y, unsigned* width, unsigned* height) {
  Parse p = ParseGeometry(text);
  // A number that cannot be a window coordinate spoils the whole text.
  if (p.overflow) return 0;
  if ((p.flags & WidthValue) != 0 && width != nullptr) *width = static_cast<unsigned>(p.values[0]);
  if ((p.flags & HeightValue) != 0 && height != nullptr) *height = static_cast<unsigned>(p.values[1]);
  if ((p.flags & XValue) != 0 && x != nullptr) *x = static_cast<int>(p.values[2]);
  if ((p.flags & YValue) != 0 && y != nullptr) *y = static_cast<int>(p.values[3]);
  return p.flags;
}

const char* GetArgOption(int count, const char** words, const char* option) {
  std::size_t n = std::strlen(option);
  for (int i = 1; i < count; ++i) {
    if (std::strncmp(words[i], option, n) == 0) return i + 1 < count ? words[i + 1] : words[i];
  }
  return nullptr;
}

int GetGeomOption(int argc, const char** argv, char* value) {
  if (value == nullptr) return 0;
  const char* word = argv != nullptr ? GetArgOption(argc, argv, "-geom") : nullptr;
  if (word == nullptr) {
    value[0] = '\0';
    return 0;
  }
  std::size_t n = strnlen(word, kGeomValueSize - 1);
  std::memcpy(value, word, n);
  value[n] = '\0';
  return 1;
}

void ApplyGeometryString(const char* text, int screenWidth, int screenHeight, int* x, int* y, int* width,
                         int* height) {
  int gx = 0, gy = 0;
  unsigned gw = 0, gh = 0;
  int flags = XParseGeometry(text, &gx, &gy, &gw, &gh);
  if ((flags & WidthValue) != 0 && width != nullptr) *width = static_cast<int>(gw);
  if ((flags & HeightValue) != 0 && height != nullptr) *height = static_cast<int>(gh);
  if ((flags & XValue) != 0 && x != nullptr) *x = gx;
  if ((flags & YValue) != 0 && y != nullptr) *y = gy;
  // A negative position counts from the far edge, with the size as now given.
  if ((flags & XNegative) != 0 && x != nullptr && width != nullptr) *x = FromFarEdge(*x, screenWidth, *width);
  if ((flags & YNegative) != 0 && y != nullptr && height != nullptr) *y = FromFarEdge(*y, screenHeight, *height);
}

void ApplyGeomOption(int argc, const char** argv, int screenWidth, int screenHeight, int* x, int* y, int* width,
                     int* height) {
  char value[kGeomValueSize];
  if (GetGeomOption(argc, argv, value) != 0) ApplyGeometryString(value, screenWidth, screenHeight, x, y, width, height);
}

}  // namespace tirmex::xl
