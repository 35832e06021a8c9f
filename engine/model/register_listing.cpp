// The registers in readable form: the printable name of a system variable with its model path, and
// the debug listing ("-db i") of the capacities, the name store, the matrices, the list pointers,
// the registers, the code register and the system variables after input decoding.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_input.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

// Renders the state left by input decoding as readable text. ABSNAM builds the name of one system
// variable from its first pair and can be called on its own. ABDUMP drives the rest: a
// RegisterListing collects its lines in memory through Build, whose order of calls is the order of
// the printed sections, and Write then sends the same lines to one or two units. The sections only
// read shared state such as RUNCOM, KK, II, VV, MatrixTable and OutputLabels, while ABDUMP itself
// sets KSTAT at the end.
constexpr char kKindLetters[] = "VI%TQ";
// At most this many parentheses close the path levels of a name: 3 levels give 3, 12 levels give
// 10.
constexpr int kMaxClosing = 10;
// Path numbers from this value up are not looked up in the path list; the name is then written
// without model references.
constexpr int kPathWordLimit = 1000000;

}  // namespace

// Returns the length without the NUL. A pair code packs kind * CodeBoundary + path, and its sign
// is dropped. With kind 1, path levels X1 and X2 and slot text N1 the result is X1(X2(V(N1)));
// with kind 3 it is X1(X2(%N1)). An index out of range or a variable without pairs gives length 0
// and an empty string.
int ABSNAM(int v, std::span<char> text) {
  // An empty buffer has no room even for the NUL, and text.size() - 1 further down would wrap
  // around.
  if (text.empty()) return 0;
  std::fill(text.begin(), text.end(), ' ');
  const WordTable store = ControlCodeStore();
  const SystemVariableList variables(store, RUNCOM.IPSYS);
  std::string name;
  if (variables.Exists() && v >= 1 && v <= variables.Count() && variables.Pairs(v) >= 1) {
    const int B = RUNCOM.CodeBoundary;
    const int code = std::abs(variables.PairCode(v, 1));
    // A code below CodeBoundary has kind 0 and is treated as kind 3, the % form without
    // parentheses of its own.
    int kind = code / B;
    if (kind == 0) kind = 3;
    std::string own = SlotText(variables.PairSlot(v, 1));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Such names give way to a fixed text and get no kind letter.
    const bool internal = own.rfind("####", 0) == 0;
    if (internal) own = "*INTVAR*";
    const int p = code % B;
    int levels = 0;
    const PathListView paths(store, RUNCOM.IPPATH);
    if (p > 0 && p < kPathWordLimit && paths.Exists() && p <= paths.Count()) {
      // A negative level count would become a huge size in the cast that sizes the closing
      // parentheses.
      levels = std::max(paths.Levels(p), 0);
      for (int level = 1; level <= levels; ++level) name += SlotText(paths.ReferenceSlot(p, level)) + "(";
    }
    // The range test keeps the index inside the five letters; another kind shows as a question
    // mark.
    if (!internal) name += kind >= 1 && kind <= 5 ? kKindLetters[kind - 1] : '?';
    if (kind != 3) name += '(';
    name += own;
    if (kind != 3) name += ')';
    name += std::string(static_cast<std::size_t>(std::min(levels, kMaxClosing)), ')');
  }
  // The buffer keeps the name and its NUL; a longer name is cut.
  const std::size_t n = std::min(name.size(), text.size() - 1);
  std::memcpy(text.data(), name.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

namespace {

using platform::EditE;
using platform::EditI;

// The lines of the listing, each with its spacing (2: after one empty line).
class RegisterListing {
 public:
  void Build();
  void Write(int unit) const {
    for (const auto& [spacing, text] : lines_) DWRITE(unit, spacing, text);
  }

 private:
  // Nothing is printed here. The line waits in lines_ until Write, so one Build can serve several
  // units.
  void Line(std::string text, int spacing = 1) { lines_.emplace_back(spacing, std::move(text)); }
  void Capacities();
  void Functions();
  void NameRanges();
  void Matrices();
  void ListPointers();
  void Sensitivities();
  void Intervals();
  void Labels();
  void Registers();
  void CodeRegister();
  void Variables();

  // Spacing and text of each line, in print order.
  std::vector<std::pair<int, std::string>> lines_;
};

struct Capacity {
  const char* name;
  int value;
};
// Pairs each label with the constant of the same name. Labels are padded to six characters, so a
// longer one would push its equals sign out of the column.
constexpr Capacity kCapacities[] = {
    {"NWWPAG", NWWPAG}, {"NWWDOU", NWWDOU}, {"NWWDTI", NWWDTI}, {"NWWDTO", NWWDTO}, {"NWWIO", NWWIO},
    {"NWWINL", NWWINL}, {"NWWINF", NWWINF}, {"NWWSYS", NWWSYS}, {"NWWCOD", NWWCOD}, {"NWWREL", NWWREL},
    {"NWWCOF", NWWCOF}, {"NWWSEN", NWWSEN}, {"NWWMST", NWWMST}, {"NWWXPA", NWWXPA}, {"NWWITP", NWWITP},
    {"NWWHLT", NWWHLT}, {"NWWCH", NWWCH},   {"NWWSTL", NWWSTL}, {"NWWINC", NWWINC}, {"NWWWRK", NWWWRK},
    {"NWWFAR", NWWFAR}, {"NWWSAR", NWWSAR}, {"NWWPRF", NWWPRF}, {"NWWALI", NWWALI}, {"NWWLBL", NWWLBL},
    {"NWWMAT", NWWMAT},
};

// Pads with blanks to the width but never cuts: a text that is already longer keeps its length.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

void RegisterListing::Capacities() {
  bool first = true;
  for (const Capacity& c : kCapacities) {
    Line(Padded(c.name, 6) + "=" + EditI(c.value, 8), first ? 2 : 1);
    first = false;
  }
  Line("");
}

// The first name range starts at slot 1 and has its values in KK; the sections for ranges 2 to 5
// print II instead. The first line carries spacing 2 to set the block apart.
void RegisterListing::Functions() {
  for (int k = 1; k <= RUNCOM.rangeTop(1); ++k)
    Line(EditI(k, 6) + " KK(I),FUN:       " + EditI(KK(k), 6) + std::string(8, ' ') + SlotText(k), k == 1 ? 2 : 1);
}

void RegisterListing::NameRanges() {
  for (int k = RUNCOM.rangeStart(2); k <= RUNCOM.rangeTop(2); ++k)
    Line(EditI(k, 6) + " II(I),MODEL:     " + EditI(II(k), 6) + std::string(8, ' ') + SlotText(k),
         k == RUNCOM.rangeStart(2) ? 2 : 1);
  for (int k = RUNCOM.rangeStart(3); k <= RUNCOM.rangeTop(3); ++k)
    Line(EditI(k, 6) + " II(I),LVL,BRANCH:" + EditI(II(k), 6) + EditI(ComponentLevel(k), 6) + "  " + SlotText(k),
         k == RUNCOM.rangeStart(3) ? 2 : 1);
  for (int k = RUNCOM.rangeStart(4); k <= RUNCOM.rangeTop(4); ++k)
    Line(EditI(k, 6) + " II(I),SYSVAR:    " + EditI(II(k), 6) + std::string(8, ' ') + SlotText(k),
         k == RUNCOM.rangeStart(4) ? 2 : 1);
}

// The row count is held to NWWMAT, so a larger NMAT cannot lead past the table. Without matrices
// even the headings are left out.
void RegisterListing::Matrices() {
  const MatrixTableRecord& T = MatrixTable;
  const int matrices = std::min(T.NMAT, NWWMAT);
  if (matrices <= 0) return;
  Line(std::string(29, ' ') + "       MATCOL   MATMOD                MATFL", 2);
  Line(std::string("    MATNAM     MATC1    MATPTR") + "  MATROW  MATPTH   MATTYP  MATAD1 MATFX");
  auto truth = [](int flag) { return std::string(flag != 0 ? "  T" : "  F"); };
  for (int m = 1; m <= matrices; ++m)
    Line(EditI(m, 3) + " " + std::string(T.MATNAM(m).View()) + " " + std::string(T.MATFST(m).View()) +
         EditI(T.MATADR(m), 10) + EditI(T.MATROW(m), 4) + EditI(T.MATCOL(m), 4) + EditI(T.MATPTH(m), 4) +
         EditI(T.MATCTX(m), 7) + EditI(T.MATKND(m), 3) + EditI(T.MATEXP(m), 11) + truth(T.MATRHS(m)) +
         truth(T.MATINF(m)));
}

void RegisterListing::ListPointers() {
  for (int k = 1; k <= kOutputSlots; ++k)
    Line("IPOUT,IPDUMP,IPDET,IPVDO " + EditI(k, 5) + EditI(RUNCOM.IPOUT(k), 5) + EditI(RUNCOM.IPDUMP(k), 5) +
             EditI(RUNCOM.IPDET(k), 5) + EditI(RUNCOM.IPVDO(k), 5),
         k == 1 ? 2 : 1);
  // Joins word(1) to word(count) in columns of seven. Taking the accessor as a parameter lets one
  // helper serve both the plain and the two-index pointer arrays.
  auto values = [](auto word, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += EditI(word(i), 7);
    return text;
  };
  for (int k = 1; k <= kAnalysisKinds; ++k)
    Line("IPSWEP(I," + std::to_string(k) + ")I=1,3: " + values([&](int i) { return RUNCOM.IPSWEP(i, k); }, 3),
         k == 1 ? 2 : 1);
  for (int k = 1; k <= kAnalysisKinds; ++k)
    Line("IPACC(I," + std::to_string(k) + ")I=1,3: " + values([&](int i) { return RUNCOM.IPACC(i, k); }, 3),
         k == 1 ? 2 : 1);
  // This loop runs over the output slots, but IPPOST is read only up to kAnalysisKinds; slots
  // beyond that print five zeros.
  for (int k = 1; k <= kOutputSlots; ++k)
    Line("IPPOST(I," + std::to_string(k) + ")I=1,5: " +
             values([&](int i) { return k <= kAnalysisKinds ? RUNCOM.IPPOST(i, k) : 0; }, 5),
         k == 1 ? 2 : 1);
  Line("KOMAND(I),I=1,4: " + values([](int i) { return RUNCOM.KOMAND(i); }, 4), 2);
  Line("IPCOME(I),I=1,3: " + values([](int i) { return RUNCOM.IPCOME(i); }, 3), 2);
  Line("IPPORT(I),I=1,2: " + values([](int i) { return RUNCOM.IPPORT(i); }, 2), 2);
  Line("INITL(I),I=1,4: " + values([](int i) { return RUNCOM.INITL(i); }, 4), 2);
  Line("IPINIT(I),I=1,4: " + values([](int i) { return RUNCOM.IPINIT(i); }, 4), 2);
}

// Prints the count for each of the five kinds even when it is zero, but the table only for a
// positive count, with at most kSensitivityPairs rows.
void RegisterListing::Sensitivities() {
  const SensitivityParameterLists& S = SensitivityLists;
  for (int k = 1; k <= 5; ++k) {
    const int count = RUNCOM.MSENS(k);
    Line("MSENS(" + std::to_string(k) + "):" + EditI(count, 4), 2);
    if (count <= 0) continue;
    Line("IISENS(I,J," + std::to_string(k) + "): I/J 1         2         3      4      5");
    for (int j = 1; j <= std::min(count, kSensitivityPairs); ++j)
      Line(EditI(j, 16) + EditI(S.type(j, k), 4) + EditI(S.code(j, k), 10) + EditI(S.valueCode(j, k), 10) +
           EditI(S.path(j, k), 7) + EditI(S.nameSlot(j, k), 7));
  }
  Line("IPCON,IPCOMP,IPPATH,IPSYS,KONTIN" + EditI(RUNCOM.IPCON, 7) + EditI(RUNCOM.IPCOMP, 7) +
           EditI(RUNCOM.IPPATH, 7) + EditI(RUNCOM.IPSYS, 7) + EditI(RUNCOM.KONTIN, 7),
       2);
  Line("NFL,NAC,NINTVL,IPFFT: " + EditI(RUNCOM.NFL, 6) + EditI(RUNCOM.NAC, 6) + EditI(RUNCOM.NINTVL, 6) +
           EditI(RUNCOM.IPFFT, 6),
       2);
  Line("NSTF,NSTF0,IPJW: " + EditI(RUNCOM.NSTF, 7) + EditI(RUNCOM.NSTF0, 7) + EditI(RUNCOM.IPJW, 7), 2);
}

void RegisterListing::Intervals() {
  if (RUNCOM.NINTVL <= 0) return;
  Line("OUTIME, INTVAL", 2);
  // No more than ten intervals are printed, whatever NINTVL says.
  for (int k = 1; k <= std::min(RUNCOM.NINTVL, 10); ++k) {
    std::string text = EditI(k, 3) + std::string(5, ' ');
    for (int w = 1; w <= 5; ++w) {
      if (w > 1) text += "  ";
      text += EditE(RUNCOM.OUTIME(k, w), 10, 3);
    }
    Line(text + "   " + EditI(RUNCOM.INTVAL(k), 1));
  }
}

// The pool holds labels one after another, each closed by a NUL, and an empty label ends the walk.
// Positions are printed from 1: a pool of AB, NUL, C, NUL, NUL gives starts 1 and 4.
void RegisterListing::Labels() {
  const std::string_view pool = OutputLabels.pool.View();
  if (pool.empty() || pool[0] == '\0') return;
  Line("");
  std::size_t start = 0;
  while (start < pool.size() && pool[start] != '\0') {
    std::size_t end = pool.find('\0', start);
    // A last label without a NUL runs to the end of the pool; start then passes the size and the
    // loop stops.
    if (end == std::string_view::npos) end = pool.size();
    std::string text = " LABEL START:" + EditI(static_cast<long long>(start) + 1, 5);
    text.resize(21, ' ');
    Line(text + "[" + std::string(pool.substr(start, end - start)) + "]");
    start = end + 1;
  }
}

// The named registers come first: slot k of range 5 belongs to VV(n), with n counting from 1 at
// the start of the range.
void RegisterListing::Registers() {
  int n = 0;
  for (int k = RUNCOM.rangeStart(5); k <= RUNCOM.rangeTop(5); ++k) {
    ++n;
    Line(EditI(n, 5) + " I,II,VV,CON" + EditI(k, 7) + EditI(II(k), 5) + EditE(VV(n), 16, 9) + "  " + SlotText(k));
  }
  // Goes on with the registers that have no name. After 3 named ones n is raised to 4 before the
  // first test, so no register is printed twice or skipped.
  for (++n; n <= std::min(RUNCOM.registerCount, NWWREL); ++n)
    Line(EditI(n, 5) + "      VV" + std::string(16, ' ') + EditE(VV(n), 16, 9));
}

void RegisterListing::CodeRegister() {
  for (int k = 1; k <= std::min(RUNCOM.KKUSED, NWWCOD); ++k) Line("KK" + EditI(k, 7) + EditI(KK(k), 12));
}

// The variables up to NSYSV are marked Impl, the later ones of the list Expl. NSYSV of zero
// suppresses the section even if the list exists.
void RegisterListing::Variables() {
  if (RUNCOM.NSYSV <= 0) return;
  Line("");
  const SystemVariableList variables(KK, RUNCOM.IPSYS);
  const int count = variables.Exists() ? variables.Count() : 0;
  for (int v = 1; v <= count; ++v) {
    // Room for 80 characters and the NUL; ABSNAM cuts a longer name to fit.
    char text[81];
    const int length = ABSNAM(v, text);
    Line(EditI(v, 5) + " " + (v <= RUNCOM.NSYSV ? "Impl:  " : "Expl:  ") +
         std::string(text, static_cast<std::size_t>(length)));
  }
}

void RegisterListing::Build() {
  Capacities();
  Functions();
  NameRanges();
  Matrices();
  ListPointers();
  Sensitivities();
  Intervals();
  Labels();
  Registers();
  CodeRegister();
  Variables();
}

}  // namespace

// Builds the listing once and writes it to the console unit, then to the output unit only if that
// is a different one, so that a shared unit does not get it twice.
void ABDUMP() {
  TraceScope trace("ABDUMP");
  RegisterListing listing;
  listing.Build();
  const int listingUnit = RUNCOM.ConsoleUnit(), outputUnit = RUNCOM.OutputUnit();
  listing.Write(listingUnit);
  if (outputUnit != listingUnit) listing.Write(outputUnit);
  // The listing is the run's only result.
  RUNCOM.KSTAT = kErrorStatus;
}

}  // namespace tirmex
