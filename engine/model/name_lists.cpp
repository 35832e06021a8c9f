// The path list and the variable list of a run, and the names built on them.
#include "engine/model/name_lists.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/compiler/control_lists.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

// Two builders unpack the run's path and variable lists from KK into flat arrays with offsets, and
// the remaining functions turn those arrays into printable names, single output items and branch
// currents. PathList also keeps the engine's value pointers, and VariableList allocates the
// scratch arrays, so both must have run before ComputeBranchQuantities gives meaningful results.
// Names are assembled from path prefix, kind prefix and slot text, so SystemVariableName depends
// on both lists. They share one global store, which a rebuild overwrites in place. Lookups outside
// the lists yield an empty text or 0 instead of failing.
NameListStore NameLists;

namespace {

// The lists' kinds are kept in a name word as kind x 100000000 + path.
constexpr int kKindScale = 100000000;
// Also the index of "%" in kKindPrefix, the one prefix of kinds 1 to 5 that opens no parenthesis;
// SystemVariableName relies on that when it closes the name.
constexpr int kAuxiliaryKind = 3;
constexpr const char* kKindPrefix[] = {" ", "V(", "I(", "%", "T(", "Q("};
constexpr int kMaxClosings = 10;
// A text of the name store with its NUL: at most 31 characters, and the "(" behind a reference.
constexpr int kNameSlotBytes = 33;
// Path indices the accessors accept.
constexpr int kPathIndexLimit = 1000000;

NameListStore& S() { return NameLists; }

// The test against pathCount also rejects every path while PathList is rebuilding, because the
// count is 0 until all records are filled.
bool ValidPath(int p) { return p >= 1 && p < kPathIndexLimit && p <= S().pathCount; }

// An offset outside the buffer gives the empty text, so callers can use strlen and strcmp without
// a check.
const char* Text(const RunArray<char>& buffer, long offset) {
  return buffer.InRange(offset) ? buffer.Data() + offset : "";
}

// Copies text with its NUL into the buffer at the fill position.
void Store(RunArray<char>& buffer, long& fill, const std::string& text) {
  // Testing fill + 1 rather than fill keeps one cell free for the NUL: a text that does not fit is
  // cut but still ended.
  for (char c : text)
    if (buffer.InRange(fill + 1)) buffer(fill++) = c;
  if (buffer.InRange(fill)) buffer(fill++) = '\0';
}

const char* Prefix(int kind) { return kind >= 0 && kind <= 5 ? kKindPrefix[kind] : ""; }

// The lists' errors, each routine's by local index with its messages: all are memory refused.
enum PathListError { kNoPaths = 1, kNoPathTexts, kNoNames };
constexpr int kPathListMessages[kNoNames + 1] = {0, 810, 811, 812};
enum VariableListError { kNoGroups = 1, kNoScratch };
constexpr int kVariableListMessages[kNoScratch + 1] = {0, 813, 814};

bool Fail(PathListError e) { return TraceErrorExit("PathList", e, kPathListMessages[e]); }
bool Fail(VariableListError e) { return TraceErrorExit("VariableList", e, kVariableListMessages[e]); }

}  // namespace

// The old arrays are released before the new sizes are known, so a refused allocation leaves an
// empty list, not the previous run's paths.
bool PathList(double* vv, double* x, double* xdot, const int& ippath) {
  TraceEnter("PathList");
  NameListStore& s = S();
  s.vv = vv;
  s.x = x;
  s.xdot = xdot;
  s.paths.Release();
  s.textBuffer.Release();
  s.nameBuffer.Release();
  s.pathCount = 0;
  const PathListView list(ControlCodeStore(), ippath);
  const int n = list.Exists() ? std::max(list.Count(), 0) : 0;
  // Room for every reference name with its "(" and for one NUL per path.
  long levels = 0;
  // Sizes the name buffer. Two paths of 1 and 2 levels give levels = 3 and 3 * 33 + 2 + 1 = 102
  // bytes.
  for (int i = 1; i <= n; ++i) levels += std::max(list.Levels(i), 0);
  if (!s.paths.Allocate(static_cast<long>(n) + 1)) return Fail(kNoPaths);
  if (!s.textBuffer.Allocate((static_cast<long>(n) + 1) * kNameSlotBytes)) return Fail(kNoPathTexts);
  if (!s.nameBuffer.Allocate(levels * kNameSlotBytes + n + 1)) return Fail(kNoNames);
  long textFill = 0, nameFill = 0;
  for (int i = 1; i <= n; ++i) {
    // Offsets are kept instead of pointers. A name "X1(X2(" takes 7 bytes with its NUL, so the
    // next path's name starts 7 further on.
    PathRecord& r = s.paths(i);
    r.count = std::max(list.Levels(i), 0);
    r.text = textFill;
    Store(s.textBuffer, textFill, SlotText(list.ModelSlot(i)));
    std::string name;
    for (int level = 1; level <= r.count; ++level) name += SlotText(list.ReferenceSlot(i, level)) + "(";
    r.name = nameFill;
    Store(s.nameBuffer, nameFill, name);
  }
  // Set last, so that the accessors see the paths once their records and texts are complete.
  s.pathCount = n;
  TraceEnter("PathList");
  return true;
}

// Flattens the groups into two parallel arrays: group g owns the members from r.keys to r.keys +
// r.count - 1, keys holding the paths and values the name slots.
bool VariableList(const int& ipsys, const int& V, const int& D, const int& registerCount) {
  TraceEnter("VariableList");
  NameListStore& s = S();
  s.V = std::max(V, 0);
  s.D = D;
  s.registerCount = registerCount;
  s.groups.Release();
  s.keys.Release();
  s.values.Release();
  // Without a list, the count below is -1 rather than 0, so that not even group 0 is read from it.
  const SystemVariableList list(ControlCodeStore(), ipsys);
  // Groups beyond the list's own count (variables the list does not name) have no pairs.
  const int listed = list.Exists() ? std::max(list.Count(), 0) : -1;
  auto pairs = [&](int g) { return g <= listed ? std::max(list.Pairs(g), 0) : 0; };
  // Every group without pairs still holds one member (0, 0).
  long T = 1;
  // With V = 2 and 0, 2 and 0 pairs in groups 0 to 2, T = 1 + 1 + 2 + 1 = 5: four members and one
  // spare cell.
  for (int g = 0; g <= s.V; ++g) T += std::max(pairs(g), 1);
  if (!s.groups.Allocate(static_cast<long>(s.V) + 2) || !s.keys.Allocate(T) || !s.values.Allocate(T))
    return Fail(kNoGroups);
  // Group 0 has a fixed kind; the loop below leaves it alone and sets the kind from group 1 on.
  s.groups(0).kind = 1;
  long fill = 0;
  for (int g = 0; g <= s.V; ++g) {
    VariableGroupRecord& r = s.groups(g);
    const int c = pairs(g);
    // The first pair decides the kind of the whole group: code 200000007 is kind 2 in path 7. A
    // kind of 0, as for a group without pairs, becomes auxiliary.
    int kind = c > 0 ? list.PairCode(g, 1) / kKindScale : 0;
    if (kind == 0) kind = kAuxiliaryKind;
    if (g > 0) r.kind = kind;
    r.keys = fill;
    r.count = std::max(c, 1);
    // The placeholder member keeps count at 1 or more, so readers may take the first member of a
    // group without testing for an empty one.
    if (c == 0) {
      s.keys(fill) = s.values(fill) = 0;
      ++fill;
      continue;
    }
    for (int j = 1; j <= c && s.keys.InRange(fill); ++j, ++fill) {
      s.keys(fill) = list.PairCode(g, j) % kKindScale;
      s.values(fill) = list.PairSlot(g, j);
    }
  }
  // A first size only: ComputeBranchQuantities enlarges the scratch when an element has more
  // connections than there are variables.
  if (s.V > 0 && (!s.scratchCodes.Allocate(s.V) || !s.scratchValues.Allocate(s.V))) return Fail(kNoScratch);
  TraceEnter("VariableList");
  return true;
}

// Assigning a fresh store resets counts and engine pointers together with the arrays, so later
// lookups find empty lists.
void FreeNameLists() {
  NameLists = NameListStore{};
}

// The comparison includes the trailing parenthesis: "X1(" finds the path, "X1" does not. Of equal
// names the lowest path number wins.
int FindPathByName(const char* text) {
  for (int p = 1; p <= S().pathCount; ++p)
    if (std::strcmp(Text(S().nameBuffer, S().paths(p).name), text) == 0) return p;
  return 0;
}

const char* GetPathTextPtr(int p) { return ValidPath(p) ? Text(S().textBuffer, S().paths(p).text) : ""; }

// The result is the number of parentheses a caller has to close, not the text length, and it stays
// the full count when the name is cut. A valid path without levels also returns 0, but its empty
// name is written.
int GetPathName(int p, char* buffer, int size) {
  if (!ValidPath(p) || size <= 0) return 0;
  const char* name = Text(S().nameBuffer, S().paths(p).name);
  const std::size_t n = std::min(std::strlen(name), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name, n);
  buffer[n] = '\0';
  return S().paths(p).count;
}

int GetPathText(int pathWord, int& length, char* text, int size) {
  length = 0;
  // A path outside the list leaves text untouched and possibly without a NUL, so strlen may run
  // only after a count above 0.
  const int count = GetPathName(pathWord, text, size);
  if (count > 0) length = static_cast<int>(std::strlen(text));
  return count;
}

int LookupVariableMember(int g, int& key) {
  const NameListStore& s = S();
  if (g < 0 || g > s.V || !s.groups.Exists()) return 0;
  const VariableGroupRecord& r = s.groups(g);
  for (int j = 0; j < r.count; ++j)
    if (s.keys(r.keys + j) == key) return s.values(r.keys + j);
  // VariableList gives every group at least one member, so this fallback always has one to read.
  // The early return above leaves key unchanged.
  key = s.keys(r.keys);
  return s.values(r.keys);
}

// The text is padded with blanks to its full width and has no NUL; callers must use the returned
// length.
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
  // For example, path name "X1(" with 1 level, kind 1 and slot text "A" give "X1(V(A))": one
  // parenthesis closes the kind prefix, one the path level.
  name += Prefix(r.kind);
  name += SlotText(s.values(r.keys));
  if (r.kind != kAuxiliaryKind) name += ")";
  name += std::string(static_cast<std::size_t>(std::clamp(levels, 0, kMaxClosings)), ')');
  // A name of deep model paths is cut to the width of the text.
  const int n = std::min(static_cast<int>(name.size()), kSystemVariableNameWidth);
  std::memcpy(text80, name.data(), static_cast<std::size_t>(n));
  return n;
}

// Each item carries the kind in element 1, the path in 2, the name slot in 3, the code in 5 and
// extra in 7. The item is passed to ModelLink as soon as it is filled.
void ExpandAllOutputs(int kind, int pathFilter, int extra) {
  const NameListStore& s = S();
  if (kind == 2 || kind == 5 || kind == 7) {
    for (int i = 0; i < s.registerCount; ++i) {
      const int a = kRegisterAddressOffset + 1 + i;
      std::uint8_t hasCurrent = 0, mutual = 0;
      int n0 = 0, path = 0, name = 0;
      if (GetRegisterOutputInfo(a, hasCurrent, n0, path, name, mutual) == 0) continue;
      int item[8] = {0, kind, path, name, 0, a, 0, extra};
      // With a current of its own, the element is addressed by n0; otherwise the negative kind
      // marks that element 5 still holds the register address. Kind 7 always keeps the address.
      if (kind == 2 || kind == 5) {
        if (hasCurrent != 0)
          item[5] = n0;
        else
          item[1] = -kind;
      }
      if ((pathFilter == 0 || pathFilter == path) && mutual == 0) ModelLink.UpdateOutputData(item);
    }
    return;
  }
  // Kind 4 is asked of the same groups as kind 1, but its items keep kind 4, see itemKind below.
  const int k = kind == 4 ? 1 : kind;
  // Without a filter, group 0 is skipped and a variable yields one item under its first name. With
  // a filter, group 0 takes part and every member in that path yields an item.
  for (int g = pathFilter == 0 ? 1 : 0; g <= s.V && s.groups.Exists(); ++g) {
    const VariableGroupRecord& r = s.groups(g);
    if (kind != 6 && r.kind != k) continue;
    const int itemKind = k == 1 ? kind : r.kind;
    if (pathFilter == 0) {
      int item[8] = {0, itemKind, s.keys(r.keys), s.values(r.keys), 0, g, 0, extra};
      ModelLink.UpdateOutputData(item);
      continue;
    }
    for (int j = 0; j < r.count; ++j) {
      if (s.keys(r.keys + j) != pathFilter) continue;
      int item[8] = {0, itemKind, pathFilter, s.values(r.keys + j), 0, g, 0, extra};
      ModelLink.UpdateOutputData(item);
    }
  }
}

// Fetches value, type and nodes of the register, forms the current from the node voltages, then
// applies the chain rule per parameter. The partials passed in are extended in place to total
// sensitivities of the value.
double ComputeBranchQuantities(double& value, double* partials, double* currentPartials, int a, int slot) {
  NameListStore& s = S();
  // The scratch holds one element's connections: at least as many as the largest group has.
  int W = 0, widest = 0, arguments = 0;
  GetDescriptionCounts(W, widest, arguments);
  const long room = std::max<long>({static_cast<long>(s.V), static_cast<long>(widest), 1L});
  if (s.scratchCodes.Size() < room && (!s.scratchCodes.Resize(room) || !s.scratchValues.Resize(room))) {
    value = 0.0;
    return 0.0;
  }
  std::uint8_t type = 0;
  int triple[3] = {};
  int count = 0;
  value = GetRegisterComponent(a, type, triple, count, s.scratchCodes.Data(), s.scratchValues.Data(), partials);
  // These types have no branch current; the partials stay as GetRegisterComponent left them and
  // currentPartials is not written.
  if (type > 10) return 0.0;
  const double v = value;
  // Node numbers start at 1 while the vectors start at 0; node 0 and a null vector count as 0
  // volts.
  auto entry = [](const double* vector, int node) { return vector != nullptr && node > 0 ? vector[node - 1] : 0.0; };
  // For type 4 the current is the value times the time derivative of the voltage, so x is replaced
  // by xdot here and the sensitivities by those of the derivatives below.
  const bool dynamic = type == 4 && (slot == 1 || slot == 2);
  double I = 0.0, b = 0.0;
  if (type == 6) {
    I = v;
  } else if (type == 5 || type == 9) {
    // With nodes at 5 and 3, b = 2: type 5 with value 0.5 carries 1, type 9 with value 4 carries
    // 0.5.
    b = entry(s.x, triple[1]) - entry(s.x, triple[2]);
    // A resistor of no value is a short: its current is not its voltage over its value.
    I = type == 5 ? b * v : (v != 0.0 ? b / v : 0.0);
  } else if (dynamic) {
    b = entry(s.xdot, triple[1]) - entry(s.xdot, triple[2]);
    I = b * v;
  }
  // By parameter: the outputs of the slot pick their own parameters from these.
  const int parameters = SensitivityColumns(slot + 1);
  for (int j = 0; j < parameters && partials != nullptr && currentPartials != nullptr; ++j) {
    const int p = j + 1;
    double pj = partials[j];
    for (int c = 0; c < count; ++c) {
      const int code = s.scratchCodes(c);
      // A positive code is a variable; otherwise its negative is the number of a variable whose
      // time derivative is meant.
      const double sensitivity = code > 0 ? GetSensHistoryV(code, p) : GetStateSensV(-code, p);
      pj += sensitivity * s.scratchValues(c);
    }
    partials[j] = pj;
    if (type == 6) {
      currentPartials[j] = pj;
      continue;
    }
    auto sens = [&](int node) {
      if (node <= 0) return 0.0;
      return dynamic ? GetStateSensV(node, p) : GetSensHistoryV(node, p);
    };
    const double db = sens(triple[1]) - sens(triple[2]);
    // Quotient rule for b / v: v = 4, b = 2, db = 1 and pj = 0.5 give (4 - 1) / 16 = 0.1875.
    // Dividing twice avoids forming v * v, which underflows to 0 for a very small v.
    if (type == 9)
      currentPartials[j] = v != 0.0 ? (v * db - pj * b) / v / v : 0.0;
    else
      currentPartials[j] = pj * b + v * db;
  }
  return I;
}


namespace {

// Appends at length and stops silently at the end of text, so length never passes the span's size.
void PutText(std::span<char> text, int& length, std::string_view s) {
  for (char c : s) {
    if (length >= static_cast<int>(text.size())) return;
    text[static_cast<std::size_t>(length++)] = c;
  }
}

}  // namespace

// For kind 9 code is a register code; for the other kinds it is a component number, and the
// register comes from the record's value word.
int INSNAM(int code, int kind, std::span<char> text, int& length) {
  std::fill(text.begin(), text.end(), ' ');
  length = 0;
  int result;
  if (kind == 9) {
    result = RegisterOfCode(code);
    std::string name = SlotText(RUNCOM.rangeStart(5) + result - 1);
    if (name.rfind("__", 0) == 0) {
      char element[21] = {};
      int n = ModelLink.MakeElementName(name.c_str(), element);
      PutText(text, length, std::string_view(element, static_cast<std::size_t>(std::clamp(n, 0, 20))));
    } else {
      PutText(text, length, name.substr(0, std::min<std::size_t>(name.size(), 8)));
      length = LastNonBlank(std::string_view(text.data(), static_cast<std::size_t>(length)));
    }
  } else {
    const ComponentRecord record = ComponentList(WordStore::Quiet(KK), RUNCOM.IPCOMP).Record(code);
    char pathText[256] = {};
    int pathLength = 0;
    // The count of levels is kept until the end, because the path's parentheses can be closed only
    // after the element name.
    int opened = GetPathText(record.Path(), pathLength, pathText, static_cast<int>(sizeof pathText));
    PutText(text, length, std::string_view(pathText, static_cast<std::size_t>(std::clamp(pathLength, 0, 255))));
    std::string name = SlotText(record.NameSlot());
    if (kind == 7) {
      PutText(text, length, name.rfind('M', 0) == 0 ? "MUTUAL(" : "BRANCH(");
      PutText(text, length, name);
      PutText(text, length, ")");
    } else if (name.rfind("__", 0) == 0) {
      char element[21] = {};
      int n = ModelLink.MakeElementName(name.c_str(), element);
      PutText(text, length, std::string_view(element, static_cast<std::size_t>(std::clamp(n, 0, 20))));
    } else {
      PutText(text, length, name);
    }
    std::string_view written(text.data(), static_cast<std::size_t>(length));
    // The cut at the first blank comes before the closing parentheses, so that they follow the
    // name directly.
    std::size_t blank = written.find(' ');
    if (blank != std::string_view::npos) length = static_cast<int>(blank);
    for (int i = 0; i < opened; ++i) PutText(text, length, ")");
    result = RegisterOfCode(record.ValueWord());
  }
  // The NUL is not counted in length; a completely filled span gives up its last character for it.
  if (length < static_cast<int>(text.size()))
    text[static_cast<std::size_t>(length)] = '\0';
  else if (!text.empty())
    text[text.size() - 1] = '\0';
  return result;
}

bool IsInternalName(std::string_view text) { return text.substr(0, 4) == "####"; }

// Slot 0 is answered without reading the name store. A size of 0 or less writes nothing, not even
// the NUL.
void VARTXT(int slot, char* text, int size) {
  if (size <= 0) return;
  std::string name = slot == 0 ? "0" : SlotText(slot);
  if (slot != 0 && IsInternalName(name)) name = kInternalVariableName;
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(text, name.data(), n);
  text[n] = '\0';
}

const char* GetVariableNameText(int slot) {
  static char text[kSystemVariableNameChars + 1];
  VARTXT(slot, text, static_cast<int>(sizeof text));
  return text;
}

}  // namespace tirmex
