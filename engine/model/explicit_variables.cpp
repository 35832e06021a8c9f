// The elimination of explicit variables: a "%" variable that nothing forces into the equation system
// is computed from its definition before every evaluation instead of being solved for. The
// dependence relation of the variables is a bit matrix; the definitions of the variables eliminated
// become kind 11, are ordered so that each follows the explicit variables it uses, and pass their
// dependence levels on to the components that use them. The implicit variables are numbered first,
// the explicit ones after them, in every list of KK.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_input.hpp"

namespace tirmex {

ExplicitVariableTables ExplicitVariables;

void ClearExplicitVariables() {
  ExplicitVariableTables& X = ExplicitVariables;
  X.NEXPL = 0;
  X.IEXLST.Fill(0);
  X.IEXIDX.Fill(0);
  X.IEXCLS.Fill(0);
  X.IEXPTR.Fill(0);
  X.IEXDEP.clear();
  X.EXVAL.Fill(0.0);
  X.EXDERV.clear();
  RUNCOM.NSYSTO = 0;
}

int ExplicitVariableClass(int v) {
  const int k = v - RUNCOM.NSYSV;
  return k >= 1 && v <= RUNCOM.NSYSTO && k <= kMaxSystemVariables ? ExplicitVariables.IEXCLS(k) : 0;
}

namespace {

// The entries of explicit variable v's dependence list: [first, end) as indexes of IEXDEP; empty
// for a variable that is not explicit.
std::pair<int, int> DependenceEntries(int v) {
  const ExplicitVariableTables& X = ExplicitVariables;
  const int index = v - RUNCOM.NSYSV;
  if (index < 1 || v > RUNCOM.NSYSTO || index > kMaxSystemVariables) return {0, 0};
  const int k = X.IEXIDX(index);
  if (k < 1 || k > X.NEXPL) return {0, 0};
  const int first = X.IEXPTR(k), end = k < X.NEXPL ? X.IEXPTR(k + 1) : X.IEXPTR(0);
  if (first < 1 || end < first || end - 1 > static_cast<int>(X.IEXDEP.size())) return {0, 0};
  return {first - 1, end - 1};
}

}  // namespace

std::span<const int> ExplicitVariableDependencies(int v) {
  const auto [first, end] = DependenceEntries(v);
  if (end <= first) return {};
  return std::span<const int>(ExplicitVariables.IEXDEP.data() + first, static_cast<std::size_t>(end - first));
}

std::span<const double> ExplicitVariableDerivatives(int v) {
  const auto [first, end] = DependenceEntries(v);
  if (end <= first || static_cast<std::size_t>(end) > ExplicitVariables.EXDERV.size()) return {};
  return std::span<const double>(ExplicitVariables.EXDERV.data() + first, static_cast<std::size_t>(end - first));
}

// ---------------------------------------------------------------------------------------------
// The bit matrix.

namespace {

struct BitMatrix {
  std::unique_ptr<std::uint32_t[]> words;
  int n = 0;
  int rowWords = 0;
  bool Holds(int i, int j) const { return words != nullptr && i >= 1 && j >= 1 && i <= n && j <= n; }
  std::uint32_t* Row(int i) const { return words.get() + static_cast<std::size_t>(i - 1) * rowWords; }
};
BitMatrix gBits;

}  // namespace

int AllocBitMatrix(int n) {
  FreeBitMatrix();
  if (n < 0) return 0;
  const int rowWords = n / 32 + 1;
  const std::size_t size = static_cast<std::size_t>(std::max(n, 1)) * static_cast<std::size_t>(rowWords);
  std::unique_ptr<std::uint32_t[]> words(new (std::nothrow) std::uint32_t[size]);
  if (words == nullptr) return 0;
  std::fill(words.get(), words.get() + size, 0u);
  gBits.words = std::move(words);
  gBits.n = n;
  gBits.rowWords = rowWords;
  return 1;
}

void SetMatrixBit(int i, int j) {
  if (!gBits.Holds(i, j)) return;
  gBits.Row(i)[(j - 1) / 32] |= 1u << ((j - 1) % 32);
}

int TestMatrixBit(int i, int j) {
  if (!gBits.Holds(i, j)) return 0;
  return (gBits.Row(i)[(j - 1) / 32] >> ((j - 1) % 32)) & 1u;
}

void FreeBitMatrix() {
  gBits.words.reset();
  gBits.n = 0;
  gBits.rowWords = 0;
}

namespace {

enum EliminationError {
  kUnusedVariable = 1,    // 998
  kTooManyImplicit = 2,   // 999
  kNoMemory = 3,          // 203
  kUnordered = 4,         // 998: an explicit variable could not be ordered
};
constexpr int kEliminationMessages[5] = {0, 998, 999, 203, 998};
// Every table of the set-up and the solvers holds the system's whole capacity: all of its variables
// may stay implicit.
constexpr int kMaxImplicit = kSystemVariableCapacity;
constexpr int kNoExplicitParameter = 22;

// The function part of a component record: its function, argument count and first argument word.
struct CodePart {
  bool present = false;
  int f = 0, count = 0, first = 0;
};
CodePart CodeOf(const ComponentList& components, int i) {
  CodePart c;
  const ComponentRecord r = components.Record(i);
  const int length = components.RecordEnd(i) - components.RecordPosition(i);
  const int kind = TypeKind(r.Word(1));
  int factorAt = ComponentRecord::kValueAt;
  if (kind == kTypeUserBloc) {
    int words = 0;
    while (4 + words < length && IsBelowRegisters(r.Word(4 + words))) ++words;
    factorAt = 4 + 2 * (words / 2);
  } else if (length <= 11) {
    return c;
  }
  if (length < factorAt + 2) return c;
  c.f = r.Word(factorAt + 1);
  c.count = std::max(0, std::min(r.Word(factorAt + 2), length - factorAt - 3));
  c.first = factorAt + 3;
  c.present = c.count > 0 || kind == kTypeUserBloc;
  return c;
}

// A type word's dependence level (its thousands) and sign, merged with others: the larger level,
// negative when any is.
struct Level {
  int level = 0;
  bool negative = false;
  explicit Level(int word) : level(std::abs(word) / 1000), negative(word < 0) {}
  void Merge(int word) {
    level = std::max(level, std::abs(word) / 1000);
    negative = negative || word < 0;
  }
  int Word(int kind) const { return negative ? -(kind + 1000 * level) : kind + 1000 * level; }
};

class Elimination {
 public:
  Elimination() : components_(KK, RUNCOM.IPCOMP) {}
  void Run();

 private:
  bool Fail(EliminationError e, std::string context = " ") {
    error_ = e;
    context_ = std::move(context);
    return false;
  }
  std::string Name(int v) const {
    char text[81] = {};
    const int n = std::clamp(FrameLink.SVNAME(v, text), 0, 80);
    std::string name(text, static_cast<std::size_t>(n));
    return name.empty() ? std::string(" ") : name;
  }
  int Kind(int i) const { return TypeKind(components_.Record(i).Word(1)); }
  bool IsNodeKind(int kind) const { return (kind >= 1 && kind < 10) || kind == kTypeCondition; }
  int StampVariables(int i) const;
  bool UseCheck();
  bool Switched() const;
  int Relation();
  void Events();
  void DerivativeOutputs();
  bool Eliminate();
  void Definitions();
  bool Order();
  void Levels();
  bool Numbering();
  void NameList();
  int Renum(int c) const;
  void Renumber();
  void OutputCodes(int head);
  void VideoRows(int head);
  void Tables();
  bool Steps();

  ComponentList components_;
  int n_ = 0;       // the system variables on entry
  int count_ = 0;   // the explicit variables with a definition
  std::vector<char> used_, expl_;
  std::vector<int> excomp_, extype_, order_, newnum_;
  EliminationError error_{};
  std::string context_ = " ";
};

// The number N of system variables of a stamp record (its first N codes).
int Elimination::StampVariables(int i) const {
  const ComponentRecord r = components_.Record(i);
  const int length = components_.RecordEnd(i) - components_.RecordPosition(i);
  int words = 0;
  while (4 + words < length && IsBelowRegisters(r.Word(4 + words))) ++words;
  return words / 2;
}

// Every system variable must be a node of some component (or a variable of a stamp).
bool Elimination::UseCheck() {
  used_.assign(static_cast<std::size_t>(n_) + 1, 0);
  auto mark = [&](int v) {
    if (v >= 1 && v <= n_) used_[static_cast<std::size_t>(v)] = 1;
  };
  for (int i = 1; i <= components_.Count(); ++i) {
    const int kind = Kind(i);
    const ComponentRecord r = components_.Record(i);
    if (IsNodeKind(kind)) {
      for (int w = 4; w <= 6; ++w) mark(r.Word(w));
    } else if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      for (int w = 4; w < 4 + StampVariables(i); ++w) mark(r.Word(w));
    }
  }
  for (int v = 1; v <= n_; ++v)
    if (used_[static_cast<std::size_t>(v)] == 0) return Fail(kUnusedVariable, Name(v));
  return true;
}

// AC, sensitivities and NOEXPLI keep every variable implicit.
bool Elimination::Switched() const {
  for (int k = kDcKind; k <= kPeriodicKind; ++k)
    if (RUNCOM.PAR(kNoExplicitParameter, k) != 0) return false;
  if (RUNCOM.KOMAND(kAcKind) != 0) return false;
  for (int k : {1, 2, 3, 5})
    if (RUNCOM.MSENS(k) != 0) return false;
  return true;
}

// The dependence relation: bit (i, j) when the equation or definition of i depends on j, (i, i)
// when i must stay implicit. The number of definitions.
int Elimination::Relation() {
  const int B = RUNCOM.CodeBoundary;
  int definitions = 0;
  // The components of the parts of IF constructs: a jump passes over the part that follows it.
  const int count = components_.Count();
  std::vector<char> inPart(static_cast<std::size_t>(std::max(count, 0)) + 1, 0);
  for (int i = 1; i <= count; ++i) {
    if (Kind(i) != kTypeJump) continue;
    const int end = std::min(i + CountOfWord(components_.Record(i).Connection(1)), count);
    for (int j = i + 1; j <= end; ++j) inPart[static_cast<std::size_t>(j)] = 1;
  }
  for (int i = 1; i <= components_.Count(); ++i) {
    const int kind = Kind(i);
    if (!IsNodeKind(kind)) continue;
    const ComponentRecord r = components_.Record(i);
    int nodes[3] = {r.Word(4), r.Word(5), r.Word(6)};
    for (int& a : nodes)
      if (!IsVariableCode(a)) a = 0;
    if (kind != kTypeVariable) {
      for (int x : nodes)
        for (int y : nodes)
          if (x != 0 && y != 0) SetMatrixBit(x, y);
    } else {
      ++definitions;
      const int v = nodes[0];
      const int slot = r.Word(ComponentRecord::kNameAt);
      const std::string name = slot < 0 ? std::string() : SlotText(slot);
      if (slot < 0 || name.rfind("__", 0) == 0 || name.rfind("#T##", 0) == 0) SetMatrixBit(v, v);
      // The computation of the explicit variables knows no parts: a definition in a part keeps its
      // variable an unknown of the system, whose row reads X = 0 while the part is not taken.
      if (inPart[static_cast<std::size_t>(i)] != 0) SetMatrixBit(v, v);
    }
    const CodePart code = CodeOf(components_, i);
    if (!code.present) continue;
    const int f = code.f;
    bool all = f == kFunctionZeroref && kind == kTypeVariable;
    int skip = 0;
    auto zerorefCaller = [&](int g) {
      if (g == kFunctionZeroref) return true;
      for (int z = 1; z <= std::min(ZerorefList.count, NWWWRK); ++z)
        if (ZerorefList.function(z) == g) return true;
      return false;
    };
    if (f >= 1 && f <= RUNCOM.NSTF) {
      // A built-in or library function: its table entry is its argument count.
      if (RUNCOM.functionArgCount(std::min(f, NWWWRK)) > 0) all = zerorefCaller(f);
    } else if (f > RUNCOM.NSTF && Table1<int, NWWCOD>::InRange(f) && KK(f) > 0 &&
               Table1<int, NWWCOD>::InRange(KK(f))) {
      if (KK(KK(f)) > 0) {
        all = zerorefCaller(f);
      } else {
        // A procedure: the variables it is handed stay implicit, and the definitions of the
        // variables it returns (the components that follow) too.
        for (int a = 0; a < code.count; ++a) {
          const int c = r.Word(code.first + a);
          if (c > 0 && c < B) SetMatrixBit(VariableOfCode(c), VariableOfCode(c));
          if (c == 0) ++skip;
        }
      }
    }
    for (int a = 0; a < code.count; ++a) {
      const int c = r.Word(code.first + a);
      if (c >= B || c <= 0) continue;
      const int u = VariableOfCode(c);
      for (int x : nodes)
        if (x != 0) SetMatrixBit(x, u);
      if (all || IsTimeDerivativeCode(c)) SetMatrixBit(u, u);
    }
    for (int j = 1; j <= skip && i + 1 <= components_.Count(); ++j) {
      ++i;
      if (Kind(i) != kTypeVariable) continue;
      const int v = components_.Record(i).Word(4);
      SetMatrixBit(v, v);
    }
  }
  return definitions;
}

// The variables that an event watches stay implicit.
void Elimination::Events() {
  for (int s = 1; s <= kAnalysisKinds; ++s) {
    if (RUNCOM.IPDET(s) == 0) continue;
    const EventList events(KK, RUNCOM.IPDET(s));
    for (int e = 1; e <= events.Count(); ++e)
      for (int side = 1; side <= 2; ++side)
        for (int a = 1; a <= 2; ++a) {
          const int c = events.Record(e).Side(side).Variable(a);
          if (IsVariableCode(c)) SetMatrixBit(VariableOfCode(c), VariableOfCode(c));
        }
  }
}

// A variable whose time derivative is read stays implicit, as in a component: the integration
// gives the derivative of the variables it solves for, and nothing gives it for a computed one.
// The outputs, dumps, display rows and spectrum entries of every slot and the post-processing code.
void Elimination::DerivativeOutputs() {
  auto keep = [](int c) {
    if (c > kDerivativeCodeOffset && c < 2 * kDerivativeCodeOffset)
      SetMatrixBit(VariableOfCode(c), VariableOfCode(c));
  };
  auto entry = [&keep](const OutputEntry& item) {
    const int type = item.SignedType();
    if (type < kOutVoltage || type > kOutQ) return;
    keep(item.Code());
    keep(item.SecondCode());
  };
  auto list = [&entry](int head) {
    const OutputList items(KK, head);
    OutputEntry item = items.First();
    for (int e = 1; e <= items.Count(); ++e, item = item.Next()) entry(item);
  };
  for (int k = 1; k <= kOutputSlots; ++k) {
    if (RUNCOM.IPOUT(k) != 0) list(RUNCOM.IPOUT(k));
    if (RUNCOM.IPVDO(k) != 0) {
      const VideoRecord video(KK, RUNCOM.IPVDO(k));
      for (int row = 1; row <= video.Count(); ++row) entry(OutputEntry(KK, video.Row(row)));
    }
    if (RUNCOM.IPDUMP(k) != 0) {
      const DumpLists dumps(KK, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f)
        if (dumps.ListPosition(f) != 0) list(dumps.ListPosition(f));
    }
  }
  if (RUNCOM.IPFFT > 0) {
    const SpectrumList spectrum(KK, RUNCOM.IPFFT);
    for (int e = 1; e <= spectrum.Count(); ++e) entry(spectrum.Record(e));
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPPOST(1, k) <= 0) continue;
    const PostProcessingBlock block(KK, k);
    for (int i = 1; i <= block.CodeLength(); ++i) keep(block.Code(i));
  }
}

// In increasing number order, every variable whose own bit is clear becomes explicit; whatever
// depended on it depends on what it depended on. False when the user stopped the run.
bool Elimination::Eliminate() {
  expl_.assign(static_cast<std::size_t>(n_) + 1, 0);
  if (RUNCOM.IECHO != 0) {
    char value[16], text[128];
    std::snprintf(value, sizeof value, "%5d", n_);
    Windows().FormatEchoMessage(0, 8, value, text);
    Windows().SetEchoCounter(1, 50, text);
  }
  const int words = gBits.rowWords;
  // The columns of the variables not explicit.
  std::vector<std::uint32_t> open(static_cast<std::size_t>(words), 0);
  for (int v = 1; v <= n_; ++v) open[static_cast<std::size_t>((v - 1) / 32)] |= 1u << ((v - 1) % 32);
  for (int I = 1; I <= n_; ++I) {
    if (TestMatrixBit(I, I) != 0) continue;
    expl_[static_cast<std::size_t>(I)] = 1;
    open[static_cast<std::size_t>((I - 1) / 32)] &= ~(1u << ((I - 1) % 32));
    const std::uint32_t* row = gBits.Row(I);
    for (int K = 1; K <= n_; ++K) {
      if (expl_[static_cast<std::size_t>(K)] != 0 || TestMatrixBit(K, I) == 0) continue;
      std::uint32_t* into = gBits.Row(K);
      for (int w = 0; w < words; ++w) into[w] |= row[w] & open[static_cast<std::size_t>(w)];
    }
    if (RUNCOM.IECHO != 0) {
      int aborted = 0;
      if (REQSTP(I, aborted) || aborted != 0) return false;
    }
  }
  return true;
}

// The definitions of the explicit variables become kind 11; a variable left explicit without a
// definition stays implicit.
void Elimination::Definitions() {
  excomp_.assign(static_cast<std::size_t>(n_) + 1, 0);
  extype_.assign(static_cast<std::size_t>(n_) + 1, 0);
  count_ = 0;
  for (int i = 1; i <= components_.Count(); ++i) {
    if (Kind(i) != kTypeVariable) continue;
    int& w = components_.Record(i).Word(1);
    const int v = components_.Record(i).Word(4);
    if (v < 1 || v > n_ || expl_[static_cast<std::size_t>(v)] == 0) continue;
    if (extype_[static_cast<std::size_t>(v)] == 0) ++count_;
    extype_[static_cast<std::size_t>(v)] = w;
    excomp_[static_cast<std::size_t>(v)] = i;
    const int word = std::abs(w) / 1000 * 1000 + kTypeExplicitDefinition;
    w = w < 0 ? -word : word;
  }
  for (int v = 1; v <= n_; ++v) {
    if (extype_[static_cast<std::size_t>(v)] != 0) continue;
    SetMatrixBit(v, v);
    expl_[static_cast<std::size_t>(v)] = 0;
  }
  for (int v = 1; v <= n_; ++v) used_[static_cast<std::size_t>(v)] = expl_[static_cast<std::size_t>(v)] == 0 ? 1 : 0;
}

// The evaluation order: each explicit variable after those it uses. False when some cannot be
// ordered.
bool Elimination::Order() {
  order_.clear();
  const int words = gBits.rowWords;
  std::vector<std::uint32_t> unresolved(static_cast<std::size_t>(words), 0);
  auto resolve = [&](int v) {
    used_[static_cast<std::size_t>(v)] = 1;
    unresolved[static_cast<std::size_t>((v - 1) / 32)] &= ~(1u << ((v - 1) % 32));
    order_.push_back(v);
  };
  for (int v = 1; v <= n_; ++v)
    if (used_[static_cast<std::size_t>(v)] == 0) unresolved[static_cast<std::size_t>((v - 1) / 32)] |= 1u << ((v - 1) % 32);
  for (int v = 1; v <= n_; ++v) {
    if (expl_[static_cast<std::size_t>(v)] == 0) continue;
    Level level(extype_[static_cast<std::size_t>(v)]);
    bool ready = true;
    for (int u = 1; u <= n_ && ready; ++u) {
      if (TestMatrixBit(v, u) == 0) continue;
      if (used_[static_cast<std::size_t>(u)] != 0)
        level.Merge(extype_[static_cast<std::size_t>(u)]);
      else
        ready = false;
    }
    extype_[static_cast<std::size_t>(v)] = level.Word(kTypeExplicitDefinition);
    if (ready) resolve(v);
  }
  while (static_cast<int>(order_.size()) < count_) {
    const std::size_t before = order_.size();
    for (int v = 1; v <= n_ && static_cast<int>(order_.size()) < count_; ++v) {
      if (used_[static_cast<std::size_t>(v)] != 0) continue;
      const std::uint32_t* row = gBits.Row(v);
      bool ready = true;
      for (int w = 0; w < words && ready; ++w) ready = (row[w] & unresolved[static_cast<std::size_t>(w)]) == 0;
      if (ready) resolve(v);
    }
    if (order_.size() == before) {
      DWRITE(kConsoleUnit, 1, "EXPLIC: ERROR");
      for (int v = 1; v <= n_; ++v)
        if (used_[static_cast<std::size_t>(v)] == 0) return Fail(kUnordered, Name(v));
      return Fail(kUnordered);
    }
  }
  return true;
}

// The levels of the explicit variables reach the components that use them, and the definitions of
// the variables that use them, until nothing changes.
void Elimination::Levels() {
  const int B = RUNCOM.CodeBoundary;
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 1; i <= components_.Count(); ++i) {
      const int kind = Kind(i);
      if (kind == 0 || kind == kTypeStamp || kind == kTypeStampDerivative) continue;
      const CodePart code = CodeOf(components_, i);
      if (!code.present) continue;
      const ComponentRecord r = components_.Record(i);
      Level level(r.Word(1));
      bool explicitArgument = false;
      for (int a = 0; a < code.count; ++a) {
        const int c = r.Word(code.first + a);
        if (c <= 0 || c >= B) continue;
        const int u = VariableOfCode(c);
        if (u < 1 || u > n_ || expl_[static_cast<std::size_t>(u)] == 0) continue;
        level.Merge(extype_[static_cast<std::size_t>(u)]);
        explicitArgument = true;
      }
      const int word = explicitArgument ? level.Word(kind) : r.Word(1);
      if (word != r.Word(1)) {
        r.Word(1) = word;
        changed = true;
      }
      if (kind != kTypeExplicitDefinition) continue;
      const int v = r.Word(4);
      if (v < 1 || v > n_) continue;
      for (int K = 1; K <= n_; ++K) {
        if (expl_[static_cast<std::size_t>(K)] == 0 || K == v || TestMatrixBit(K, v) == 0) continue;
        const int j = excomp_[static_cast<std::size_t>(K)];
        if (j < 1) continue;
        int& other = components_.Record(j).Word(1);
        const int larger = std::abs(other) >= std::abs(word) ? std::abs(other) : std::abs(word);
        const int merged = (other < 0 || word < 0) ? -larger : larger;
        if (merged != other) {
          other = merged;
          changed = true;
        }
      }
    }
  }
}

// The implicit variables first, the explicit ones after them, each in their former order. False
// when too many implicit variables remain.
bool Elimination::Numbering() {
  ExplicitVariableTables& X = ExplicitVariables;
  for (int k = 1; k <= count_; ++k) X.IEXLST(k) = excomp_[static_cast<std::size_t>(order_[static_cast<std::size_t>(k - 1)])];
  newnum_.assign(static_cast<std::size_t>(n_) + 1, 0);
  int next = 0;
  for (int v = 1; v <= n_; ++v)
    if (expl_[static_cast<std::size_t>(v)] == 0) newnum_[static_cast<std::size_t>(v)] = ++next;
  const int implicit = next;
  for (int v = 1; v <= n_; ++v)
    if (expl_[static_cast<std::size_t>(v)] != 0) newnum_[static_cast<std::size_t>(v)] = ++next;
  RUNCOM.NSYSV = implicit;
  FreeBitMatrix();
  if (implicit > kMaxImplicit) {
    char text[40];
    std::snprintf(text, sizeof text, "%4d variables (max %4d)", implicit, kMaxImplicit);
    // A context that begins with a blank would read as none.
    std::string shown(text);
    shown.erase(0, shown.find_first_not_of(' '));
    return Fail(kTooManyImplicit, shown);
  }
  return true;
}

// The name segments follow the new order.
void Elimination::NameList() {
  if (RUNCOM.IPSYS <= 0) return;
  const SystemVariableList list(KK, RUNCOM.IPSYS);
  const int count = std::min(list.Count(), n_);
  std::vector<int> old(static_cast<std::size_t>(count) + 1, 0);
  for (int v = 1; v <= count; ++v) old[static_cast<std::size_t>(newnum_[static_cast<std::size_t>(v)])] = v;
  std::vector<int> words;
  std::vector<int> starts(static_cast<std::size_t>(count) + 2, 0);
  const int base = list.Start(0);
  for (int n = 0; n <= count; ++n) {
    const int v = old[static_cast<std::size_t>(n)];
    starts[static_cast<std::size_t>(n)] = base + static_cast<int>(words.size());
    for (int p = list.Start(v); p < list.Start(v + 1); ++p) words.push_back(KK(p));
  }
  starts[static_cast<std::size_t>(count) + 1] = base + static_cast<int>(words.size());
  for (std::size_t j = 0; j < words.size(); ++j) KK(base + static_cast<int>(j)) = words[j];
  for (int n = 0; n <= count + 1; ++n) list.Start(n) = starts[static_cast<std::size_t>(n)];
}

// A variable code renumbered: 1 to 800 a variable, 801 to 1600 its time derivative.
int Elimination::Renum(int c) const {
  if (c >= 1 && c <= n_) return newnum_[static_cast<std::size_t>(c)];
  if (c > kDerivativeCodeOffset && c - kDerivativeCodeOffset <= n_)
    return TimeDerivativeCode(newnum_[static_cast<std::size_t>(c - kDerivativeCodeOffset)]);
  return c;
}

void Elimination::OutputCodes(int head) {
  const OutputList list(KK, head);
  OutputEntry item = list.First();
  for (int e = 1; e <= list.Count(); ++e, item = item.Next()) {
    const int type = item.SignedType();
    if (type >= kOutVoltage && type <= kOutQ) {
      if (item.Code() != 0) item.Code() = Renum(item.Code());
      if (item.SecondCode() != 0) item.SecondCode() = Renum(item.SecondCode());
    } else if (type == kOutConnex) {
      for (int i = 1; i <= item.ConnexCount(); ++i)
        if (IsVariableCode(item.ConnexCode(i))) item.ConnexCode(i) = Renum(item.ConnexCode(i));
    }
  }
}

void Elimination::VideoRows(int head) {
  const VideoRecord video(KK, head);
  for (int row = 1; row <= video.Count(); ++row) {
    const OutputEntry item(KK, video.Row(row));
    const int type = item.SignedType();
    if (type >= kOutVoltage && type <= kOutQ) {
      if (item.Code() != 0) item.Code() = Renum(item.Code());
      if (item.SecondCode() != 0) item.SecondCode() = Renum(item.SecondCode());
    }
  }
}

// Every list of KK that names a system variable follows the new numbers.
void Elimination::Renumber() {
  const int B = RUNCOM.CodeBoundary;
  auto code = [&](int& c) {
    if (c > 0 && c < B) c = Renum(c);
  };
  for (int i = 1; i <= components_.Count(); ++i) {
    const int kind = Kind(i);
    const ComponentRecord r = components_.Record(i);
    const int length = components_.RecordEnd(i) - components_.RecordPosition(i);
    if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      for (int w = 4; w < 4 + StampVariables(i); ++w)
        if (r.Word(w) > 0) code(r.Word(w));
      continue;
    }
    const bool listed = (kind >= 1 && kind <= 9) || (kind >= 11 && kind <= 20) || kind == kTypeUserBloc;
    if (!listed) continue;
    if (kind == kTypeUserBloc) {
      for (int w = 4; w < 4 + StampVariables(i); ++w) code(r.Word(w));
    } else if (kind != kTypeCondition) {
      for (int w = 4; w <= 6; ++w) code(r.Word(w));
    }
    if (length > 11 || kind == kTypeUserBloc) {
      const CodePart part = CodeOf(components_, i);
      for (int a = 0; a < part.count; ++a) code(r.Word(part.first + a));
    }
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPPOST(1, k) <= 0) continue;
    const PostProcessingBlock block(KK, k);
    for (int i = 1; i <= block.CodeLength(); ++i) {
      int& w = block.Code(i);
      if (w >= 1 && w <= 2 * kDerivativeCodeOffset) w = Renum(w);
    }
  }
  for (int k = 1; k <= kOutputSlots; ++k) {
    if (RUNCOM.IPOUT(k) != 0) OutputCodes(RUNCOM.IPOUT(k));
    if (RUNCOM.IPVDO(k) != 0) VideoRows(RUNCOM.IPVDO(k));
    if (RUNCOM.IPDUMP(k) != 0) {
      const DumpLists dumps(KK, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f)
        if (dumps.ListPosition(f) != 0) OutputCodes(dumps.ListPosition(f));
    }
  }
  // A bloc entry that names a component's current holds the component, not a variable.
  for (int b = 1; b <= std::min(BlocTable.count, kMaxBlocs); ++b) {
    if (BlocTable.listPosition(b) <= 0) continue;
    const BlocList bloc(KK, BlocTable.listPosition(b));
    for (int e = 1; e <= bloc.Count(); ++e) {
      const OutputEntry entry = bloc.Record(e);
      if (entry.TypeWord() > 0 && entry.Code() != 0) entry.Code() = Renum(entry.Code());
    }
  }
  if (RUNCOM.IPFFT > 0) {
    const SpectrumList list(KK, RUNCOM.IPFFT);
    for (int e = 1; e <= list.Count(); ++e) {
      const OutputEntry entry = list.Record(e);
      if (entry.TypeWord() < kOutVoltage || entry.TypeWord() > kOutQ) continue;
      if (entry.Code() != 0) entry.Code() = Renum(entry.Code());
      if (entry.SecondCode() != 0) entry.SecondCode() = Renum(entry.SecondCode());
    }
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.INITL(k) > 0) {
      const InitialValueList pairs(KK, RUNCOM.INITL(k));
      for (int e = 1; e <= pairs.Count(); ++e) code(pairs.Variable(e));
    }
    if (RUNCOM.IPDET(k) != 0) {
      const EventList events(KK, RUNCOM.IPDET(k));
      const int count = events.Count();
      int kept = 0;
      for (int e = 1; e <= count; ++e) {
        const EventRecord event = events.Record(e);
        for (int side = 1; side <= 2; ++side)
          for (int a = 1; a <= 2; ++a) code(event.Side(side).Variable(a));
        if (event.Side(1).Variable(1) == 0 && event.Side(1).Variable(2) == 0) continue;
        ++kept;
        if (kept != e)
          for (int w = 1; w <= EventRecord::kWords; ++w) events.Record(kept).Word(w) = event.Word(w);
      }
      events.Count() = kept;
    }
  }
  if (RUNCOM.NAC > 0) {
    const AcSourceList sources(KK, RUNCOM.NAC);
    for (int e = 1; e <= sources.Count(); ++e)
      for (int k = 1; k <= AcSource::kConnections; ++k) {
        int& c = sources.Entry(e).Connection(k);
        if (c != 0) c = Renum(c);
      }
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPINIT(k) <= 0) continue;
    const ExpandedInitialValues triples(KK, RUNCOM.IPINIT(k));
    for (int e = 1; e <= triples.Count(); ++e) {
      int& v = triples.Variable(e);
      if (v >= B) continue;
      const int renumbered = v >= 1 && v <= n_ ? newnum_[static_cast<std::size_t>(v)] : 0;
      v = std::max(renumbered, 0);
    }
  }
}

// The evaluation tables: per explicit variable its position in the order and the implicit codes it
// depends on, directly or through the explicit variables before it.
void Elimination::Tables() {
  ExplicitVariableTables& X = ExplicitVariables;
  const int B = RUNCOM.CodeBoundary;
  const int nsysv = RUNCOM.NSYSV;
  X.NEXPL = count_;
  X.IEXDEP.clear();
  for (int k = 1; k <= count_; ++k) {
    const int v = components_.Record(X.IEXLST(k)).Word(4);
    if (v - nsysv >= 1 && v - nsysv <= kMaxSystemVariables) X.IEXIDX(v - nsysv) = k;
  }
  for (int k = 1; k <= count_; ++k) {
    const int i = X.IEXLST(k);
    const int first = static_cast<int>(X.IEXDEP.size()) + 1;
    X.IEXPTR(k) = first;
    auto add = [&](int c) {
      for (std::size_t j = static_cast<std::size_t>(first - 1); j < X.IEXDEP.size(); ++j)
        if (X.IEXDEP[j] == c) return;
      X.IEXDEP.push_back(c);
    };
    const CodePart code = CodeOf(components_, i);
    const ComponentRecord r = components_.Record(i);
    for (int a = 0; code.present && a < code.count; ++a) {
      const int c = r.Word(code.first + a);
      if (c <= 0 || c >= B) continue;
      const int u = VariableOfCode(c);
      if (u > nsysv) {
        // The earlier list lives in IEXDEP, which the additions may move: walk a copy.
        const std::span<const int> earlier = ExplicitVariableDependencies(u);
        const std::vector<int> taken(earlier.begin(), earlier.end());
        for (int d : taken) add(d);
      } else {
        add(c);
      }
    }
    // Until IEXPTR(0) is set the last list ends at the current end.
    X.IEXPTR(0) = static_cast<int>(X.IEXDEP.size()) + 1;
  }
  X.IEXPTR(0) = static_cast<int>(X.IEXDEP.size()) + 1;
  X.EXDERV.assign(X.IEXDEP.size(), 0.0);
  // A source that uses an explicit variable depends on the system variables through it.
  for (int i = 1; i <= components_.Count(); ++i) {
    const int kind = Kind(i);
    if (kind != kTypeJ && kind != kTypeE) continue;
    const CodePart code = CodeOf(components_, i);
    const ComponentRecord r = components_.Record(i);
    for (int a = 0; code.present && a < code.count; ++a) {
      const int c = r.Word(code.first + a);
      if (c > nsysv && c <= kDerivativeCodeOffset) {
        r.Word(1) = -std::abs(r.Word(1));
        break;
      }
    }
  }
}

bool Elimination::Steps() {
  n_ = std::clamp(RUNCOM.NSYSV, 0, kMaxSystemVariables);
  RUNCOM.NSYSTO = 0;
  if (n_ == 0 || !components_.Exists()) return true;
  if (!UseCheck()) return false;
  if (AllocBitMatrix(n_) == 0) return Fail(kNoMemory);
  ExplicitVariables.NEXPL = 0;
  ExplicitVariables.IEXPTR(0) = 0;
  int definitions = 0;
  if (Switched()) {
    definitions = Relation();
    if (definitions > 0) {
      Events();
      DerivativeOutputs();
    }
  }
  RUNCOM.NSYSTO = RUNCOM.NSYSV;
  if (definitions == 0) return true;
  if (!Eliminate()) return true;
  Definitions();
  if (count_ == 0) return true;
  if (!Order()) return false;
  Levels();
  if (!Numbering()) return false;
  RUNCOM.NSYSTO = n_;
  NameList();
  Renumber();
  Tables();
  EXPCHK();
  return true;
}

void Elimination::Run() {
  TraceScope trace("EXPLIC");
  if (!Steps()) ERRMSG(error_, kEliminationMessages[error_], context_);
  FreeBitMatrix();
  ELTIME("Elimination of explicit variables");
}

}  // namespace

void EXPLIC() {
  Elimination elimination;
  elimination.Run();
}

void EXPCHK() {
  TraceScope trace("EXPCHK");
  ExplicitVariableTables& X = ExplicitVariables;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  const int nsysv = RUNCOM.NSYSV;
  for (int k = 1; k <= X.NEXPL; ++k) {
    const int i = X.IEXLST(k);
    const ComponentRecord r = components.Record(i);
    const int v = r.Word(4);
    if (v - nsysv < 1 || v - nsysv > kMaxSystemVariables) continue;
    X.IEXCLS(v - nsysv) = 0;
    const CodePart code = CodeOf(components, i);
    if (!code.present) continue;
    std::vector<int> args;
    for (int a = 0; a < code.count; ++a) {
      const int c = r.Word(code.first + a);
      const bool fixed = c > nsysv && c <= kDerivativeCodeOffset && ExplicitVariableClass(c) < 1;
      args.push_back(fixed ? RegisterCode(10) : c);
    }
    int delAC = 0;
    X.IEXCLS(v - nsysv) = DEPCLS(code.f, args, delAC);
  }
}

}  // namespace tirmex
