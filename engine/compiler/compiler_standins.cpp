// Compiler routines that the driver and the network decoders call and that are not built yet.
#include <algorithm>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {


// No matrices yet.
bool NETMAT(int, int& newLength, NetworkScope&) {
  newLength = 0;
  return false;
}
void MATOPS(int&, int) {}
void MatrixElementReferences(StatementText&, int, int&, int) {}
int PARMAT(int, int& newLength, int& address) {
  newLength = 0;
  address = 0;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The coefficient store, kept here until the matrix stamps bring theirs.
CoefficientStoreRecord CoefficientStore;

// ---------------------------------------------------------------------------------------------
// The output items, as far as the analysis subsections need them, until the output coder lands.
namespace {

constexpr int kNextouMessages[15] = {0, 31, 31, 31, 31, 32, 144, 13, 34, 373, 78, 5, 374, 180, 488};
constexpr std::string_view kGroupNames[8] = {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL",
                                             "SYSVAR*ALL", "BRANCH*ALL", "CONNEX*ALL"};

void PutItemText(FixedText<80>& target, std::string_view text) {
  target.Blank();
  for (std::size_t i = 0; i < text.size() && i < 80; ++i) target(static_cast<int>(i) + 1) = text[i];
}

}  // namespace

void NEXTOU(std::string_view text, int& position, int last, int& depth, int& more, OutputItem& item) {
  int error = 0;
  more = 0;
  item.kind = ' ';
  item.pattern.Blank();
  item.argumentCount = 0;
  item.derivative = 0;
  item.pathCount = depth;
  for (int i = 1; i <= kItemPathNames; ++i) item.arguments(i).Blank();
  // The text of the item without blanks.
  std::string rest;
  for (int p = position; p <= last; ++p)
    if (TextAt(text, p) != ' ') rest += TextAt(text, p);
  if (rest.find('*') != std::string::npos) {
    bool group = false;
    for (std::string_view g : kGroupNames) group = group || rest.find(g) != std::string::npos;
    if (!group) {
      PutItemText(item.pattern, rest);
      position = last + 1;
      return;
    }
  }
  std::size_t at = 0;
  bool taken = false;
  auto next = [&](std::string& name) {
    name.clear();
    while (at < rest.size() && rest[at] != '(' && rest[at] != ')' && rest[at] != ',') name += rest[at++];
    return at < rest.size() ? rest[at++] : '\0';
  };
  auto takeName = [&](const std::string& name) {
    if (!name.empty() && name[0] == '%' && name != "%*ALL" && name.rfind("%*", 0) != 0) {
      item.kind = '%';
      PutItemText(item.arguments(1), std::string_view(name).substr(1));
    } else {
      PutItemText(item.arguments(1), name);
    }
    item.argumentCount = 1;
    taken = true;
  };
  for (;;) {
    std::string name;
    char delimiter = next(name);
    // A matrix element name.(row,column) is one argument text.
    if (delimiter == '(' && name.size() > 1 && name.back() == '.') {
      std::string row, column;
      if (next(row) != ',' || row.empty() || next(column) != ')' || column.empty() ||
          (at < rest.size() && rest[at] != ',' && rest[at] != ')' && rest[at] != '\'')) {
        error = 14;
        break;
      }
      name += "(" + row + "," + column + ")";
      delimiter = at < rest.size() ? rest[at++] : '\0';
    }
    if (taken && !name.empty() && name != "'") {
      error = name.find('!') != std::string::npos ? 13 : 11;
      break;
    }
    if (delimiter == '(') {
      if (name.empty()) {
        error = 6;
        break;
      }
      char kind = name == "BRANCH" ? 'B' : name == "MUTUAL" ? 'M' : name == "CONNEX" ? 'C' : ' ';
      if (name.size() == 1 && std::string_view("VITQ").find(name[0]) != std::string_view::npos) kind = name[0];
      if (kind != ' ') {
        item.kind = kind;
        for (;;) {
          std::string argument;
          char d = next(argument);
          if (d == '(') {
            error = 7;
            break;
          }
          if (argument.empty()) {
            error = 8;
            break;
          }
          if (item.argumentCount >= 10) {
            error = 9;
            break;
          }
          PutItemText(item.arguments(++item.argumentCount), argument);
          if (d != ',') break;
        }
        if (error != 0) break;
        taken = true;
        continue;
      }
      if (depth >= kItemPathNames) {
        error = 10;
        break;
      }
      PutItemText(item.arguments(1), "");
      item.pathNames(depth) = FixedText<32>(name.substr(0, std::min<std::size_t>(name.size(), 32)));
      ++depth;
      item.pathCount = depth;
      continue;
    }
    if (delimiter == ')') {
      if (!name.empty()) takeName(name);
      if (depth < 2) {
        error = 10;
        break;
      }
      --depth;
      continue;
    }
    // "," or the end of the item.
    if (!name.empty() && name.back() == '\'') {
      item.derivative = 1;
      name.pop_back();
    }
    if (!taken) {
      if (name.empty()) {
        error = 12;
        break;
      }
      takeName(name);
    }
    if (delimiter == ',') {
      more = 1;
      if (name.find('!') != std::string::npos) error = 13;
    }
    break;
  }
  // The position after the item in the statement text.
  std::size_t consumed = 0;
  int p = position;
  for (; p <= last && consumed < at; ++p)
    if (TextAt(text, p) != ' ') ++consumed;
  position = p;
  if (error != 0) ERRMSG(error, kNextouMessages[error], ContextObject());
}

// ---------------------------------------------------------------------------------------------
// Name patterns of the initial values, until the output coder lands: the variables of kinds 1 to 5.
namespace {

constexpr int kPatternSegments = 10;

std::string StandinSlotText(int slot) {
  char buffer[kSlotNameMax + 1] = {};
  const int n = GetStringSlot(slot < 0 ? -slot : slot, buffer);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, kSlotNameMax)));
}

int ListWord(long i) { return Table1<int, kListStoreWords>::InRange(i) ? ListStore.word(i) : 0; }

// PATITM: the segments between the "*" of the pattern.
int PatternSegments(std::string_view pattern, std::string (&segments)[kPatternSegments]) {
  int count = 0;
  std::string current;
  for (char c : pattern) {
    if (c == '*') {
      if (count < kPatternSegments) segments[count++] = current;
      current.clear();
    } else {
      current += c;
    }
  }
  if (count < kPatternSegments) segments[count++] = current;
  return count;
}

bool PatternMatches(std::string_view pattern, std::string_view name) {
  if (pattern.size() <= 10 && pattern.find_first_not_of('*') == std::string_view::npos) return true;
  std::string segments[kPatternSegments];
  const int count = PatternSegments(pattern, segments);
  std::string work(name);
  const std::size_t plen = pattern.size();
  bool firstSegment = true;
  for (int i = 0; i < count; ++i) {
    const std::string& seg = segments[i];
    if (seg.empty()) continue;
    std::size_t at = work.find(seg);
    if (at == std::string::npos) return false;
    if (firstSegment && pattern.front() != '*' && at != 0) return false;
    firstSegment = false;
    while (work.compare(at + 1, seg.size(), seg) == 0) work[at++] = ' ';
    std::size_t end = at + seg.size();
    std::fill(work.begin(), work.begin() + static_cast<long>(end), ' ');
    while (end + seg.size() <= plen && work.compare(end, seg.size(), seg) == 0) {
      std::fill(work.begin() + static_cast<long>(end), work.begin() + static_cast<long>(end + seg.size()), ' ');
      end += seg.size();
    }
  }
  if (pattern.back() == '*') return true;
  return work.find_first_not_of(' ') == std::string::npos;
}

// The model-call names of path m, each followed by "(", and the count of ")" to close them.
std::string PathPrefix(int m, int& opened) {
  opened = 0;
  std::string prefix;
  const int ip = RUNCOM.IPPATH;
  if (m <= 0 || ip <= 0) return prefix;
  for (int w = ListWord(ip + m) + 1; w <= ListWord(ip + m + 1) - 1; ++w) {
    prefix += StandinSlotText(ListWord(w)) + "(";
    ++opened;
  }
  return prefix;
}

}  // namespace

void BRNAME(MatchTable& table, int capacity, int kind, std::string_view pattern) {
  int rows = 0;
  const int b = RUNCOM.CodeBoundary;
  const int ip = RUNCOM.IPSYS;
  const int g = ip > 0 ? ListWord(ip) : -1;
  const bool pairs = pattern.find(',') != std::string_view::npos;
  auto add = [&](int type, int path, int slot1, int slot2, int code1, int code2) {
    if (rows >= capacity) return false;
    ++rows;
    const int words[6] = {type, path, slot1, slot2, code1, code2};
    for (int w = 0; w < 6; ++w) table(w + 1, rows) = words[w];
    return true;
  };
  for (int k = kind == 6 ? 1 : kind; k <= (kind == 6 ? 5 : kind); ++k) {
    for (int v = 0; v <= g; ++v) {
      for (int e = ListWord(ip + 1 + v); e + 1 < ListWord(ip + 2 + v); e += 2) {
        const int word = ListWord(e);
        if (word / b != k % 3) continue;
        const int path = word % b;
        const std::string name = StandinSlotText(ListWord(e + 1));
        if (k == 3 && name.rfind("__", 0) == 0) continue;
        int opened = 0;
        const std::string prefix = PathPrefix(path, opened);
        if (k == 1 && pairs) {
          for (int u = 0; u <= g; ++u) {
            if (u == v) continue;
            for (int f = ListWord(ip + 1 + u); f + 1 < ListWord(ip + 2 + u); f += 2) {
              if (ListWord(f) != word) continue;
              const std::string built = prefix + "V(" + name + "," + StandinSlotText(ListWord(f + 1)) + ")" +
                                        std::string(static_cast<std::size_t>(opened), ')');
              if (PatternMatches(pattern, built) && !add(1, path, ListWord(e + 1), ListWord(f + 1), v, u)) return;
            }
          }
          continue;
        }
        const std::string form = k == 3 ? "%" + name : std::string(1, "VI%TQ"[k - 1]) + "(" + name + ")";
        const std::string built = prefix + form + std::string(static_cast<std::size_t>(opened), ')');
        if (PatternMatches(pattern, built) && !add(k, path, ListWord(e + 1), 0, v, 0)) return;
      }
    }
  }
  if (rows < capacity) table(1, rows + 1) = 0;
}

bool AINREC(const MatchTable& table, int i, std::span<int> record) {
  if (i < 1 || i > kMatchRows || table(1, i) == 0) return false;
  for (int w = 1; w <= 6 && static_cast<std::size_t>(w - 1) < record.size(); ++w)
    record[static_cast<std::size_t>(w - 1)] = table(w, i);
  if (!record.empty() && record[0] == 10) record[0] = 0;
  return true;
}

}  // namespace tirmex
