// Initial-value statements of networks and model bodies: INIT_DC, INIT_TRANS, INIT_PER and INIT_AC
// give system variables their start values for one kind of analysis, compiled into one
// initial-value record in KK that is registered like a component.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

// INICHK's errors by local index; 18 is the component-name range full.
constexpr int kInichkMessages[19] = {0,  79, 150, 70,  150, 70, 151, 152, 153, 154,
                                     80, 79, 201, 155, 155, 80, 97,  299, 228};

struct InitialValueKeyword {
  const char* word;
  int mode;
};
constexpr InitialValueKeyword kKeywords[kAnalysisKinds] = {
    {"INIT_DC", kDcKind}, {"INIT_TRANS", kTransientKind}, {"INIT_PER", kPeriodicKind}, {"INIT_AC", kAcKind}};

constexpr std::string_view kValueDelimiters = "(),=+-/*";
constexpr int kClose = 2, kComma = 3, kEquals = 4, kPlus = 5, kMinus = 6, kEnd = 9;

// An item of an initial-value statement: a length past kTokenItemChars marks one that was too long.
struct ValueItem {
  char text[kTokenItemChars];
  int length = 0;
  int delimiter = 0;
  std::string Str() const {
    return std::string(text, static_cast<std::size_t>(std::clamp(length, 0, kTokenItemChars)));
  }
};

void Next(std::string_view text, int last, int& position, ValueItem& item, std::string_view delimiters) {
  if (ITEM(text, last, position, item.text, item.length, item.delimiter, delimiters, " ") == -1)
    item.length = kTokenItemChars + 1;
  if (item.length == 0 && item.delimiter == 0) item.delimiter = static_cast<int>(delimiters.size()) + 1;
}

// The target as written: the two "#" of a node or branch reference become "(" and ")".
std::string Shown(std::string target, int kind) {
  if (kind == 1 || kind == 2) {
    std::size_t first = target.find('#');
    if (first != std::string::npos) target[first] = '(';
    std::size_t second = target.find('#');
    if (second != std::string::npos) target[second] = ')';
  }
  return target;
}

}  // namespace

bool INICHK(StatementText& text, int from, int to, NetworkScope& scope, int e3, int e4, int firstArgument,
            int lastArgument) {
  const std::string_view t = text.View();
  const int last = std::abs(to);
  int position = from;
  ValueItem item;
  Next(t, last, position, item, "(");
  if (item.delimiter != 1) return false;
  int mode = 0;
  for (const InitialValueKeyword& k : kKeywords)
    if (item.Str() == k.word) mode = k.mode;
  if (mode == 0) return false;
  const int targets = position;
  Next(t, last, position, item, "()=");
  if (item.delimiter != 3) return false;

  TraceScope trace("INICHK");
  int error = 0;
  const int slot = e3 + 1;
  const InitialValuesRecord record(KK, scope.KPOS);
  int entries = 0;
  if (slot > RUNCOM.rangeStart(4) - 1) {
    error = 18;
  } else if (scope.KPOS > KK(1)) {
    error = 12;
  } else {
    II(slot) = scope.KPOS;
    record.TypeWord() = InitialValuesType(mode);
    ++scope.KPOS;
  }
  position = targets;
  bool closed = false;
  while (error == 0 && !closed) {
    Next(t, last, position, item, kValueDelimiters);
    const std::string target = item.Str();
    if (item.delimiter != kEquals) {
      error = 1;
      break;
    }
    const char letter = target.empty() ? ' ' : target[0];
    const int kind = letter == 'V' || letter == 'T' ? 1 : letter == 'I' || letter == 'Q' ? 2 : letter == '%' ? 3 : 0;
    ShowContextObject(Shown(target, kind));
    if (kind == 0) {
      error = 2;
      break;
    }
    std::string name;
    if (kind == 3) {
      if (target.size() > 32) {
        error = 3;
        break;
      }
      name = target.substr(1);
    } else {
      if (target.size() < 3 || target[1] != '#' || target.back() != '#') {
        error = 4;
        break;
      }
      if (target.size() > 33) {
        error = 5;
        break;
      }
      name = target.substr(2, target.size() - 3);
    }
    int word1 = 0, word2 = 0;
    int found = 0;
    int high4 = e4;
    if (!name.empty() && SYMSRC(name, scope.SYSFST, high4, found, kForward, kSearch) == 1) {
      if (std::abs(II(found)) != kind) {
        error = 6;
        break;
      }
      word1 = kind;
      word2 = found - scope.SYSFST + 1;
    } else {
      if (kind != 2) {
        error = 7;
        break;
      }
      int component = 0;
      int high3 = e3;
      if (name.empty() || SYMSRC(name, scope.COMPFST, high3, component, kForward, kSearch) != 1) {
        error = 8;
        break;
      }
      const int r = std::abs(II(component));
      const int type = Table1<int, NWWCOD>::InRange(r) ? KK(r) : 0;
      if (type == kTypeVariable || type == kTypeM || type >= kTypeCondition) {
        error = 9;
        break;
      }
      word1 = component;
      word2 = 0;
    }

    Next(t, last, position, item, kValueDelimiters);
    std::string value = item.Str();
    if (item.length == 0) {
      if (item.delimiter != kPlus && item.delimiter != kMinus) {
        error = 11;
        break;
      }
      const bool negative = item.delimiter == kMinus;
      Next(t, last, position, item, kValueDelimiters);
      value = (negative ? "-" : "") + item.Str();
    }
    if (item.delimiter == kEnd) {
      error = 10;
      break;
    }
    if (item.delimiter != kClose && item.delimiter != kComma) {
      error = 1;
      break;
    }
    closed = item.delimiter == kClose;
    char buffer[kTokenItemChars];
    int n = static_cast<int>(std::min<std::size_t>(value.size(), sizeof buffer));
    std::memcpy(buffer, value.data(), static_cast<std::size_t>(n));
    int code = value.size() > sizeof buffer ? -2 : KONVAL(std::span<char>(buffer, static_cast<std::size_t>(n)), n);
    if (code == -2) {
      error = 17;
      break;
    }
    if (code < 0) {
      error = 12;
      break;
    }
    if (code == 0) {
      if (!value.empty() && value[0] == '-') {
        error = 16;
        break;
      }
      int argument = 0;
      int high = lastArgument;
      int component = 0;
      if (firstArgument <= lastArgument && SYMSRC(value, firstArgument, high, argument, kForward, kSearch) == 1) {
        code = ComponentCode(kFormalArgumentOffset + argument - firstArgument + 1);
      } else {
        int low = scope.COMPFST;
        int high3 = e3;
        while (low <= high3 && SYMSRC(value, low, high3, component, kForward, kSearch) == 1) {
          const int r = std::abs(II(component));
          if (Table1<int, NWWCOD>::InRange(r) && KK(r) == kTypeAssignment) {
            code = ComponentCode(component - RUNCOM.rangeStart(3) + 1);
            break;
          }
          low = component + 1;
        }
        if (code == 0) {
          error = 13;
          break;
        }
      }
    }
    if (scope.KPOS + 2 > KK(1)) {
      error = 12;
      break;
    }
    ++entries;
    record.Target(entries) = word1;
    record.Variable(entries) = word2;
    record.ValueCode(entries) = code;
    scope.KPOS += InitialValuesRecord::kEntryWords;
  }
  if (error == 0) {
    ShowContextObject("");
    if (position <= last) {
      error = 15;
    } else {
      // The record's slot carries no name: a text left there by an earlier run must not be found.
      char empty[] = "";
      PutStringSlot(slot, empty);
      ComponentLevel(slot) = static_cast<unsigned char>(IfConstructs.depth);
      RUNCOM.rangeTop(3) = slot;
    }
  }
  if (error != 0) ERRMSG(error, kInichkMessages[error], ContextObject());
  return true;
}

}  // namespace tirmex
