// The path list and the variable list of a run, and the names built on them.
#include "engine/model/name_lists.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"
#include "engine/model/model_links.hpp"

namespace tirmex {

NameListStore NameLists;

namespace {

// The lists' kinds are kept in a name word as kind x 100000000 + path.
constexpr int kKindScale = 100000000;
constexpr int kAuxiliaryKind = 3;
constexpr const char* kKindPrefix[] = {" ", "V(", "I(", "%", "T(", "Q("};
constexpr int kMaxClosings = 10;
// A text of the name store with its NUL: at most 31 characters, and the "(" behind a reference.
constexpr int kNameSlotBytes = 33;
// Path indices the accessors accept.
constexpr int kPathIndexLimit = 1000000;

int Word(long p) { return Table1<int, NWWCOD>::InRange(p) ? KK(p) : 0; }

NameListStore& S() { return NameLists; }

bool ValidPath(int p) { return p >= 1 && p < kPathIndexLimit && p <= S().pathCount; }

const char* Text(const RunArray<char>& buffer, long offset) {
  return buffer.InRange(offset) ? buffer.Data() + offset : "";
}

// Copies text with its NUL into the buffer at the fill position.
void Store(RunArray<char>& buffer, long& fill, const std::string& text) {
  for (char c : text)
    if (buffer.InRange(fill + 1)) buffer(fill++) = c;
  if (buffer.InRange(fill)) buffer(fill++) = '\0';
}

const char* Prefix(int kind) { return kind >= 0 && kind <= 5 ? kKindPrefix[kind] : ""; }

}  // namespace

bool PathList(double* vv, double* x, double* xdot, const int& ippath) {
  TraceEnter("PathList");
  NameListStore& s = S();
  s.vv = vv;
  s.x = x;
  s.xdot = xdot;
  s.paths.Release();
  s.textBuffer.Release();
  s.nameBuffer.Release();
  const int n = ippath > 0 ? std::max(Word(ippath), 0) : 0;
  s.pathCount = 0;
  // Room for every reference name with its "(" and for one NUL per path.
  long levels = 0;
  for (int i = 1; i <= n; ++i) levels += std::max(Word(ippath + i + 1) - Word(ippath + i) - 1, 0);
  if (!s.paths.Allocate(static_cast<long>(n) + 1)) return TraceErrorExit("PathList", 1, 810);
  if (!s.textBuffer.Allocate((static_cast<long>(n) + 1) * kNameSlotBytes)) return TraceErrorExit("PathList", 2, 811);
  if (!s.nameBuffer.Allocate(levels * kNameSlotBytes + n + 1)) return TraceErrorExit("PathList", 3, 812);
  long textFill = 0, nameFill = 0;
  for (int i = 1; i <= n; ++i) {
    const long from = Word(ippath + i), to = Word(ippath + i + 1);
    PathRecord& r = s.paths(i);
    r.count = static_cast<int>(std::max(to - from - 1, 0L));
    r.text = textFill;
    Store(s.textBuffer, textFill, SlotText(Word(from)));
    std::string name;
    for (long p = from + 1; p < to; ++p) name += SlotText(Word(p)) + "(";
    r.name = nameFill;
    Store(s.nameBuffer, nameFill, name);
  }
  s.pathCount = n;
  TraceEnter("PathList");
  return true;
}

bool VariableList(const int& ipsys, const int& V, const int& D, const int& registerCount) {
  TraceEnter("VariableList");
  NameListStore& s = S();
  s.V = std::max(V, 0);
  s.D = D;
  s.registerCount = registerCount;
  s.groups.Release();
  s.keys.Release();
  s.values.Release();
  auto start = [ipsys](int g) { return ipsys > 0 ? Word(ipsys + 1 + g) : 0; };
  const long T = std::max((start(s.V + 1) - start(0)) / 2, 0) + 1;
  if (!s.groups.Allocate(static_cast<long>(s.V) + 2) || !s.keys.Allocate(T) || !s.values.Allocate(T))
    return TraceErrorExit("VariableList", 1, 813);
  s.groups(0).kind = 1;
  long fill = 0;
  for (int g = 0; g <= s.V; ++g) {
    VariableGroupRecord& r = s.groups(g);
    const long from = start(g);
    int kind = Word(from) / kKindScale;
    if (kind == 0) kind = kAuxiliaryKind;
    const int c = std::max((start(g + 1) - start(g)) / 2, 0);
    if (g > 0) r.kind = kind;
    r.keys = fill;
    r.count = std::max(c, 1);
    if (c == 0) {
      if (s.keys.InRange(fill)) s.keys(fill) = s.values(fill) = 0;
      ++fill;
      continue;
    }
    for (int j = 0; j < c; ++j, ++fill) {
      if (!s.keys.InRange(fill)) break;
      s.keys(fill) = Word(from + 2 * j) % kKindScale;
      s.values(fill) = Word(from + 2 * j + 1);
    }
  }
  if (s.V > 0 && (!s.scratchCodes.Allocate(s.V) || !s.scratchValues.Allocate(s.V)))
    return TraceErrorExit("VariableList", 2, 814);
  TraceEnter("VariableList");
  return true;
}

void FreeNameLists() {
  NameLists = NameListStore{};
}

int FindPathByName(const char* text) {
  for (int p = 1; p <= S().pathCount; ++p)
    if (std::strcmp(Text(S().nameBuffer, S().paths(p).name), text) == 0) return p;
  return 0;
}

const char* GetPathTextPtr(int p) { return ValidPath(p) ? Text(S().textBuffer, S().paths(p).text) : ""; }

int GetPathName(int p, char* buffer, int size) {
  if (!ValidPath(p) || size <= 0) return 0;
  const char* name = Text(S().nameBuffer, S().paths(p).name);
  const std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
  return S().paths(p).count;
}

int LookupVariableMember(int g, int& key) {
  const NameListStore& s = S();
  if (g < 0 || g > s.V || !s.groups.Exists()) return 0;
  const VariableGroupRecord& r = s.groups(g);
  for (int j = 0; j < r.count; ++j)
    if (s.keys(r.keys + j) == key) return s.values(r.keys + j);
  key = s.keys(r.keys);
  return s.values(r.keys);
}

int SystemVariableName(int index, char* text80) {
  std::memset(text80, ' ', kSystemVariableNameWidth);
  const NameListStore& s = S();
  if (index < 0 || index > s.V || !s.groups.Exists()) return 0;
  const VariableGroupRecord& r = s.groups(index);
  const int p = s.keys(r.keys);
  std::string name;
  int levels = 0;
  if (p != 0 && ValidPath(p)) {
    name = Text(s.nameBuffer, s.paths(p).name);
    levels = s.paths(p).count;
  }
  name += Prefix(r.kind);
  name += SlotText(s.values(r.keys));
  if (r.kind != kAuxiliaryKind) name += ")";
  name += std::string(static_cast<std::size_t>(std::clamp(levels, 0, kMaxClosings)), ')');
  // A name of deep model paths is cut to the width of the text.
  const int n = std::min(static_cast<int>(name.size()), kSystemVariableNameWidth);
  std::memcpy(text80, name.data(), static_cast<std::size_t>(n));
  return n;
}

}  // namespace tirmex
