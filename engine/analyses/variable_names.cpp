/*
 * Turns the numbers of system variables, nodes and compiled output items into the text a user
 * reads. Item words go through BuildItemName, while a variable or node number is first looked up
 * in the system variable list by VariableRecord; both routes wrap the result in model path names
 * from PathLevels. Internal matrix element names become row and column form in ElementName. Names
 * are built as strings and cut to the caller's buffer only at the end. The lookups read the
 * control code store through positions in RUNCOM, so those lists must exist first; without them
 * the path is dropped or the name comes out empty.
 */
#include "engine/analyses/variable_names.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_store.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

// Word w[1] of an item carries the path number as its remainder by this limit, with the label
// number in the higher digits.
constexpr int kPathLimit = 1000000;

// A name ends at its first blank.
std::string UpToBlank(std::string text) {
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text.resize(blank);
  return text;
}

// Text that does not fit is cut to size - 1 characters so that the NUL always has room; a size of
// zero or less leaves the buffer untouched.
void Put(const std::string& text, char* buffer, int size) {
  if (size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// The level names of path p, outermost first (none for the top level or a path outside the list).
int PathLevels(int p, std::string& prefix) {
  if (p < 1 || p >= kPathLimit) return 0;
  const PathListView paths(ControlCodeStore(), RUNCOM.IPPATH);
  if (!paths.Exists() || p > paths.Count()) return 0;
  const int levels = std::max(paths.Levels(p), 0);
  for (int level = 1; level <= levels; ++level)
    prefix += UpToBlank(SlotText(std::abs(paths.ReferenceSlot(p, level)))) + "(";
  return levels;
}

// Kind and name slot of system variable i: the first name pair of its record.
bool VariableRecord(int i, int& code, int& slot) {
  // The code returned is kind * CodeBoundary + path, sign removed; callers split it with / and %.
  // On false, code and slot keep the caller's values.
  const SystemVariableList variables(ControlCodeStore(), RUNCOM.IPSYS);
  if (!variables.Exists() || i < 0 || i > variables.Count() || variables.Pairs(i) < 1) return false;
  code = std::abs(variables.PairCode(i, 1));
  slot = variables.PairSlot(i, 1);
  return true;
}

// The text of operand j (1 or 2) of a compiled output item.
std::string OperandText(const int* w, int j, bool& bracket) {
  // Operand 1 sits in w[2] and operand 2 in w[3]. Zero reads as node "0" for the first operand but
  // as no text for the second; a negative index selects an alias entry.
  const int index = w[j + 1];
  if (index == 0) return j == 1 ? "0" : "";
  // A node named by an ALIAS_NODE name is labelled with that name, as the user wrote it.
  if (index < 0) return -index <= kAliasEntries ? UpToBlank(std::string(Aliases.names(-index).Trimmed())) : "";
  std::string text = UpToBlank(SlotText(index));
  if (IsInternalName(text)) return kInternalVariableName;
  if (text.rfind("#Z", 0) == 0) {
    // An auxiliary quantity shows the text stored under its key.
    char shown[256] = {};
    if (FindKeyValue(text.substr(0, 8).c_str(), shown) > 0) {
      // The flag is only ever raised here, never cleared, so one such operand is enough to bracket
      // the whole item name.
      bracket = true;
      return UpToBlank(shown);
    }
  }
  return text;
}

// Falls back to the name as given when ElementName finds no matrix for it.
std::string ElementText(const std::string& name) {
  char buffer[kSystemVariableNameChars + 1] = {};
  if (ElementName(name.c_str(), buffer, static_cast<int>(sizeof buffer)) <= 0) return name;
  return UpToBlank(buffer);
}

// The display name and label of an item, without the size limit of the caller's buffers.
void BuildItemName(const int* w, std::string& name, std::string& label) {
  const int B = RUNCOM.CodeBoundary;
  name.clear();
  label.clear();
  if (w[1] >= OutputEntry::kLabelScale) {
    const int l = w[1] / OutputEntry::kLabelScale;
    if (l >= 1 && l <= kLabelEntries) label = OutputLabels.table(l).Trimmed();
  }
  // Higher digits of the kind word are stripped and the sign is put back: a remainder of 3002 by B
  // leaves 2, or -2 for a negative word. The sign matters because the negative kinds take the
  // plain name nm instead of operand texts.
  int k = (std::abs(w[0]) % B) % 1000;
  if (w[0] < 0) k = -k;
  bool bracket = (k == kOutVoltage || k == kOutT) && w[4] == 0 && w[2] != 0 && w[3] == 0 && w[5] == 0;
  // Operand words strictly between the system variable capacity and B mark the item with a
  // trailing apostrophe.
  const bool apostrophe = (w[4] > kSystemVariableCapacity && w[4] < B) || (w[5] > kSystemVariableCapacity && w[5] < B);
  std::string nm = w[2] > 0 ? UpToBlank(SlotText(w[2])) : "";
  const int path = w[1] % kPathLimit;
  // Without a path, a second operand is shown only if w[5] is positive; with a path, a nonzero
  // w[3] is enough.
  const bool secondShown = w[3] != 0 && (w[5] > 0 || path != 0);
  std::string t;
  switch (k) {
    case -kOutCurrent: t = "I(" + nm + ")"; break;
    case -kOutQ: t = "Q(" + nm + ")"; break;
    case kOutBranch: t = (nm.rfind('M', 0) == 0 ? "MUTUAL(" : "BRANCH(") + nm + ")"; break;
    case kOutConnex: t = nm; break;
    case kOutVoltage:
    case kOutCurrent:
    case kOutT:
    case kOutQ: {
      static constexpr char kLetters[] = "VI%TQ";
      t = std::string(1, kLetters[k - 1]) + "(" + OperandText(w, 1, bracket);
      if (secondShown) t += "," + OperandText(w, 2, bracket);
      t += ")";
      break;
    }
    case kOutPercent:
      t = "%" + ElementText(OperandText(w, 1, bracket));
      if (secondShown) t += "," + ElementText(OperandText(w, 2, bracket));
      break;
    default:
      // Named quantities (kinds 0 and 9), and kinds without a letter of their own, show the element
      // name of their first operand.
      t = ElementText(w[2] != 0 ? OperandText(w, 1, bracket) : nm);
      break;
  }
  std::string prefix;
  const int levels = PathLevels(path, prefix);
  // Closing the path comes before the brackets and the apostrophe, so both apply to the full name,
  // as in [A(V(N))].
  name = prefix + t + std::string(static_cast<std::size_t>(levels), ')');
  if (bracket) name = "[" + name + "]";
  if (apostrophe) name += "'";
}

}  // namespace

void VARNAM(const int* item, char* name, char* label) {
  std::string n, l;
  BuildItemName(item, n, l);
  Put(n, name, kSystemVariableNameChars + 1);
  Put(l, label, kSystemVariableNameChars + 1);
}

void NODTXT(int node, char* text, int size) {
  if (node == 0) {
    Put("0", text, size);
    return;
  }
  int code = 0, slot = 0;
  // Only kind 1, the voltage variables, counts as a node; any other variable number gives an empty
  // text.
  if (!VariableRecord(node, code, slot) || code / RUNCOM.CodeBoundary != 1) {
    Put("", text, size);
    return;
  }
  std::string prefix;
  const int levels = PathLevels(code % RUNCOM.CodeBoundary, prefix);
  std::string own = UpToBlank(SlotText(slot));
  if (IsInternalName(own)) own = kInternalVariableName;
  Put(prefix + own + std::string(static_cast<std::size_t>(levels), ')'), text, size);
}

const char* GetNodeNameText(int node) {
  // The buffer is shared by all calls: the text holds only until the next call, so copy it before
  // asking for a second name.
  static char text[kSystemVariableNameChars + 1];
  NODTXT(node, text, static_cast<int>(sizeof text));
  return text;
}

// The work buffer receives the item's label, so it must be as large as the text buffer,
// kSystemVariableNameChars + 1.
void GetSystemVariableName(const int* item, char* text, char* work) { VARNAM(item, text, work); }

int SVNAME(int index, char* text80) {
  constexpr int kWidth = 80;
  // The caller must supply 80 characters. They are blanked first, so those after the NUL stay
  // blanks; an unknown index gives length 0.
  std::memset(text80, ' ', kWidth);
  int code = 0, slot = 0;
  std::string name;
  if (VariableRecord(index, code, slot)) {
    int c = code / RUNCOM.CodeBoundary;
    // A record of kind 0 is shown like a percent quantity, "%" and the name with no parentheses of
    // its own.
    if (c == 0) c = kOutPercent;
    std::string prefix;
    const int levels = PathLevels(code % RUNCOM.CodeBoundary, prefix);
    std::string own = UpToBlank(SlotText(slot));
    if (IsInternalName(own)) own = kInternalVariableName;
    static constexpr const char* kOpen[] = {"V(", "I(", "%", "T(", "Q("};
    name = prefix + (c >= 1 && c <= 5 ? kOpen[c - 1] : "V(") + own + (c == kOutPercent ? "" : ")") +
           std::string(static_cast<std::size_t>(levels), ')');
  }
  const int n = std::min(static_cast<int>(name.size()), kWidth - 1);
  std::memcpy(text80, name.data(), static_cast<std::size_t>(n));
  text80[n] = '\0';
  return n;
}

int ElementName(const char* name, char* buffer, int size) {
  if (size <= 0) return 0;
  if (std::strncmp(name, "__", 2) == 0) {
    char* end = nullptr;
    const long v = std::strtol(name + 2, &end, 10);
    if (end == name + 2) return 0;
    for (const MatrixNames& m : OutputLists.matrices) {
      const std::string digits = m.internal.size() > 2 ? m.internal.substr(2, 6) : "";
      char* stop = nullptr;
      const long b = std::strtol(digits.c_str(), &stop, 10);
      if (stop == digits.c_str()) continue;
      // Elements are numbered row by row from the number in the matrix's internal name. With base
      // 10, 3 rows and 2 columns, element 13 has d = 3, hence row 3 / 2 + 1 = 2 and column 3 % 2 +
      // 1 = 2, shown as M.(2,2). A d outside the matrix moves the search on to the next one.
      const long d = v - b;
      if (m.cols <= 0 || d < 0 || d >= static_cast<long>(m.rows) * m.cols) continue;
      const std::string user = UpToBlank(m.user).substr(0, 31);
      const std::string text = user + ".(" + std::to_string(d / m.cols + 1) + "," + std::to_string(d % m.cols + 1) + ")";
      Put(text, buffer, size);
      return static_cast<int>(std::min(text.size(), static_cast<std::size_t>(size - 1)));
    }
    return 0;
  }
  const std::string whole(name);
  Put(whole, buffer, size);
  const std::size_t blank = whole.find(' ');
  // The length counts up to the first blank, although the copied text may continue past it;
  // ElementText cuts its copy at the same place.
  return static_cast<int>(std::min(blank == std::string::npos ? whole.size() : blank, static_cast<std::size_t>(size - 1)));
}

// The compiler's callers hold 20 characters and a NUL.
int MakeElementName(const char* name, char* text20) { return ElementName(name, text20, 21); }

void VNAMES() {
  RUNHED("NAMES OF SYSTEMVARIABLES");
  const int total = RUNCOM.NSYSTO;
  if (total <= 0) return;
  const bool show = RUNCOM.varListingFlag != 0 || OPTCOM.showVar != 0;
  const int listing = RUNCOM.ConsoleUnit(), out = RUNCOM.OutputUnit();
  if (show) {
    DWRITE(listing, 2, " ");
    DWRITE(listing, 1, "SYSTEM-VARIABLES:");
    DWRITE(listing, 1, " ");
  }
  struct Group {
    int first, last, spacing;
    const char* title;
    const char* word;
  };
  // Variables 1 to NSYSV form the implicit group and the rest up to NSYSTO the explicit one; an
  // empty group prints no title.
  const Group groups[] = {{1, RUNCOM.NSYSV, 2, "Implicitly specified variables", "Implicit "},
                          {RUNCOM.NSYSV + 1, total, 3, "Explicitly specified variables", "Explicit "}};
  for (const Group& g : groups) {
    if (g.first > g.last) continue;
    DWRITE(out, g.spacing, g.title);
    DWRITE(out, 1, " ");
    if (show) {
      DWRITE(listing, g.spacing, g.title);
      DWRITE(listing, 1, " ");
    }
    for (int i = g.first; i <= g.last; ++i) {
      char name[kSystemVariableNameWidth + 1] = {};
      SystemVariableName(i, name);
      std::string line = std::string(g.word) + platform::EditI(i, 4) + ": " + std::string(name, strnlen(name, 80));
      line = line.substr(0, line.find_last_not_of(' ') + 1);
      // The output unit already has the group title, so the first 8 characters, "Implicit" or
      // "Explicit", are dropped. Both words must keep that length; the listing gets the full line.
      DWRITE(out, 1, line.substr(8));
      if (show) DWRITE(listing, 1, line);
    }
    if (show) DWRITE(listing, 1, " ");
  }
  if (show) DWRITE(listing, 1, " ");
}

}  // namespace tirmex
