// STATEV, STVALS and the coefficient store: the nodal reduction of a linear RC network to its
// capacitive nodes and the file "state.var" that carries the result to other programs.
#include "engine/analyses/state_equations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/user_library.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

namespace {

constexpr int kGcmat = 19;               // entry of the analysis parameter rows
constexpr int kElementCapacity = 2000;
constexpr int kNodeCapacity = 400;       // node numbers and states
constexpr int kPositionLimit = 50000;    // structure positions stay below it
constexpr char kStateFileName[] = "state.var";

// The states of the last extraction, read by STVALS after each DC solution, and the file's unit.
struct StateEquationRecord {
  int NS = 0;
  int stateNode[kNodeCapacity + 1] = {};
  int unit = 0;
  std::string path;  // the file on the unit, so that a unit closed and taken by another file is left alone
  std::unique_ptr<double[]> values;  // the coefficient store, entry i at i - 1
  int valueCount = 0;
};
StateEquationRecord gState;

struct Element {
  int kind = 0;  // kTypeR (kinds 2 and 9), kTypeC, kTypeG, kTypeJ or kTypeE
  int path = 0;
  int nameSlot = 0;
  int node1 = 0, node2 = 0;
  double value = 0.0;
  bool removed = false;
};

struct Source {
  int path = 0, nameSlot = 0, kind = 0;
};

// A sum of node voltages and source values, each with its coefficient: the voltage of a node that
// the reduction took out, or an output's row. Sources are numbered by their place in the source list.
struct Combination {
  std::map<int, double> nodes;    // node (or state) -> coefficient
  std::map<int, double> sources;  // source -> coefficient

  void Add(const Combination& c, double factor) {
    for (const auto& [n, a] : c.nodes) nodes[n] += factor * a;
    for (const auto& [j, a] : c.sources) sources[j] += factor * a;
  }
};

struct OutputRow {
  std::string label;
  Combination row;  // over states and sources
};

bool StateFileOpen() {
  const int k = gState.unit - kFirstWorkUnit;
  return k >= 0 && k < kWorkUnits && UNITAB.status[k] != ' ' && UNITAB.names[k] == gState.path;
}

bool IsConductance(int kind) { return kind == kTypeR || kind == kTypeG; }

std::string I5(int v) { return platform::EditI(v, 5); }
std::string E20(double v) { return platform::EditE(v, 20, 13, 1); }

// STATEV's errors by local index, with their messages.
enum StatevError {
  kConditionDepends = 1,
  kModelConditionDepends,
  kValueDepends,
  kKindRefused,
  kCollectionFull,
  kFloating,
  kZeroResistor,
  kParallelSources,
  kSourceEliminationFull,
  kConductanceEliminationFull,
  kSplitFull,
  kNodeConductanceFull,
  kNodeSourceFull,
  kNoBitMatrix,
  kTooManyCoefficients,
  kTooManyNodes,
  kNoStore,
  kWriteFailed,
};
constexpr int kStatevMessages[] = {0,   459, 459, 459, 460, 289, 461, 462, 458,
                                   289, 289, 289, 289, 289, 617, 618, 289, 617, 147};
// Where the error is reported: the store's failure shares the first index.
constexpr int kStatevIndex[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1, 18};

// STVALS' error by local index.
enum StvalsError { kValuesNotWritten = 1 };  // 147: the file did not take a solution's values
constexpr int kStateFileMessage = 147;

class StateExtraction {
 public:
  void Run();

 private:
  bool Fail(StatevError error, std::string context = " ") {
    error_ = error;
    context_ = std::move(context);
    return false;
  }
  bool Collect();
  bool CollectOne(const ComponentList& list, int i, int& skip);
  bool ParallelSources();
  void ListSources();
  bool EliminateVoltageSources();
  bool SplitFloatingSources();
  bool EliminateNodes();
  bool EliminateNode(int k);
  bool NumberStates();
  void RecordOutputs();
  bool Structure();
  bool Coefficients();
  void WriteFile();
  void WriteSourceColumns(int kind, std::vector<int>& column, int& written);
  bool Append(const Element& e, StatevError error);
  std::string ComponentName(int path, int nameSlot, int kind) const;
  int SourceOf(int path, int nameSlot) const;
  const Combination& Resolved(int node);
  int Position(int s, int t) const;
  void Line(const std::string& text) {
    if (platform::WriteRecord(gState.unit, text) != 0) writeFailed_ = true;
  }

  std::vector<Element> elements_;
  std::vector<Source> sources_;
  std::vector<OutputRow> outputs_;
  // The nodes taken out by a voltage source or by the elimination, as sums over the nodes that were
  // left then and the sources; resolved over the states once the states are known.
  std::optional<Combination> removedNode_[kNodeCapacity + 1];
  std::optional<Combination> resolved_[kNodeCapacity + 1];
  bool used_[kNodeCapacity + 1] = {};
  bool capacitive_[kNodeCapacity + 1] = {};
  double capacitance_[kNodeCapacity + 1] = {};
  int NMAX_ = 0;
  std::vector<int> rowStart_, column_;
  int error_ = 0;
  bool writeFailed_ = false;
  std::string context_;
};

// The component's printable name: its model path, "%" for a variable, its name, and one ")" for
// every level the path opened.
std::string StateExtraction::ComponentName(int path, int nameSlot, int kind) const {
  char text[kPathNameChars + 1] = {};
  int length = 0;
  const int levels = GetPathText(path, length, text, static_cast<int>(sizeof text));
  std::string name(text, static_cast<std::size_t>(std::clamp(length, 0, kPathNameChars)));
  if (kind == kTypeVariable) name += "%";
  name += SlotText(std::abs(nameSlot));
  name.append(static_cast<std::size_t>(std::max(levels, 0)), ')');
  return name;
}

bool StateExtraction::Append(const Element& e, StatevError error) {
  if (static_cast<int>(elements_.size()) >= kElementCapacity) return Fail(error);
  elements_.push_back(e);
  return true;
}

bool StateExtraction::CollectOne(const ComponentList& list, int i, int& skip) {
  const ComponentRecord r = list.Record(i);
  const int k = r.Kind();
  const int B = RUNCOM.CodeBoundary;
  double value = 1.0;
  if (r.ValueWord() > 0 && k < kTypeJump) value = VV(r.ValueWord() - B);
  if (list.HasFunctionPart(i)) {
    std::vector<int> args;
    const int n = std::clamp(r.ArgumentCount(), 0, std::max(list.RecordEnd(i) - r.Position() - 12, 0));
    for (int a = 1; a <= n; ++a) {
      args.push_back(r.Argument(a));
      if (r.Argument(a) >= B) continue;
      if (k == kTypeCondition && r.Path() == 0) return Fail(kConditionDepends, " if-then-else condition");
      if (k == kTypeCondition) {
        char text[kPathNameChars + 1] = {};
        int length = 0;
        GetPathText(r.Path(), length, text, static_cast<int>(sizeof text));
        return Fail(kModelConditionDepends, "if-then-else condition in model reference: " +
                                                std::string(text, static_cast<std::size_t>(std::max(length, 0))));
      }
      return Fail(kValueDepends, "specification of: " + ComponentName(r.Path(), r.NameSlot(), k));
    }
    value *= FUNVAL(r.FunctionNumber(), args, RunFunctionCode(),
                    std::span<const double>(RUNCOM.XVEC.Data(), kSystemVariableCapacity),
                    std::span<const double>(RUNCOM.XD.Data(), kSystemVariableCapacity), 0, 0, 0);
    if (RUNCOM.KSTAT <= 0) return false;
  }
  if (k == kTypeCondition) {
    if (value > 0.0) skip = 1;
    return true;
  }
  if (k == kTypeJump) {
    // Word 3 holds -(B + the entries jumped over); only forward jumps inside the list are walked.
    skip = std::max(-(r.Connection(1) + B), 0);
    return true;
  }
  const bool taken = k == kTypeR || k == kTypeReciprocalG || k == kTypeC || k == kTypeG || k == kTypeJ || k == kTypeE;
  if (!taken) return Fail(kKindRefused, "specification of: " + ComponentName(r.Path(), r.NameSlot(), k));
  Element e{k == kTypeReciprocalG ? kTypeR : k, r.Path(), r.NameSlot(), r.Connection(1), r.Connection(2), value, false};
  if (!Append(e, kCollectionFull)) return false;
  // The node tables hold 400 nodes: a larger network cannot be reduced here.
  if (e.node1 < 0 || e.node2 < 0 || e.node1 > kNodeCapacity || e.node2 > kNodeCapacity) return Fail(kTooManyNodes);
  Element& s = elements_.back();
  if ((k == kTypeC || k == kTypeE) && s.node1 != 0 && s.node2 != 0)
    return Fail(kFloating, "specification of: " + ComponentName(r.Path(), r.NameSlot(), k));
  if (s.kind == kTypeR) {
    if (s.value == 0.0) return Fail(kZeroResistor, "specification of: " + ComponentName(r.Path(), r.NameSlot(), k));
    s.value = 1.0 / s.value;
  }
  if (s.node1 == s.node2) s.removed = true;
  return true;
}

bool StateExtraction::Collect() {
  const ComponentList list(KK, RUNCOM.IPCOMP);
  if (RUNCOM.IPCOMP <= 0) return true;
  const int count = list.Count();
  for (int p = 1; p <= count; ++p) {
    int skip = 0;
    if (!CollectOne(list, p, skip)) return false;
    p += std::min(skip, count - p);
  }
  return true;
}

bool StateExtraction::ParallelSources() {
  for (std::size_t e = 0; e < elements_.size(); ++e) {
    if (elements_[e].kind != kTypeE || elements_[e].removed) continue;
    for (std::size_t f = 0; f < elements_.size(); ++f) {
      Element& o = elements_[f];
      if (f == e || o.removed) continue;
      const bool same = (o.node1 == elements_[e].node1 && o.node2 == elements_[e].node2) ||
                        (o.node1 == elements_[e].node2 && o.node2 == elements_[e].node1);
      if (!same) continue;
      if (o.kind == kTypeE) return Fail(kParallelSources);
      o.removed = true;
    }
  }
  return true;
}

void StateExtraction::ListSources() {
  for (Element& e : elements_) {
    if (e.removed || (e.kind != kTypeJ && e.kind != kTypeE)) continue;
    sources_.push_back({e.path, e.nameSlot, e.kind});
    e.value = 1.0;
  }
}

// A grounded voltage source fixes its node: every conductance to it becomes a current source into
// its other node (the source's column) with the same conductance to ground.
bool StateExtraction::EliminateVoltageSources() {
  const std::size_t before = elements_.size();
  for (std::size_t e = 0; e < before; ++e) {
    if (elements_[e].kind != kTypeE || elements_[e].removed) continue;
    const Element E = elements_[e];
    const int n = std::max(E.node1, E.node2);
    const double sign = n == E.node1 ? 1.0 : -1.0;
    Combination fixed;
    if (const int j = SourceOf(E.path, E.nameSlot); j >= 0) fixed.sources[j] = sign * E.value;
    removedNode_[n] = fixed;
    for (std::size_t f = 0; f < before; ++f) {
      if (f == e) continue;
      const Element F = elements_[f];
      if (F.node1 != n && F.node2 != n) continue;
      const int m = F.node1 == n ? F.node2 : F.node1;
      // A conductance from the node to itself carries nothing.
      if (IsConductance(F.kind) && m != 0 && m != n) {
        if (!Append({kTypeJ, E.path, -E.nameSlot, 0, m, sign * E.value * F.value, false}, kSourceEliminationFull))
          return false;
        if (!Append({F.kind, 0, -1, m, 0, F.value, false}, kConductanceEliminationFull)) return false;
      }
      elements_[f].removed = true;
    }
    elements_[e].removed = true;
  }
  return true;
}

// A current source between two nodes draws its value from the first and injects it at the second.
bool StateExtraction::SplitFloatingSources() {
  const std::size_t before = elements_.size();
  for (std::size_t j = 0; j < before; ++j) {
    const Element J = elements_[j];
    if (J.kind != kTypeJ || J.removed || J.node1 == 0 || J.node2 == 0) continue;
    if (!Append({kTypeJ, J.path, -std::abs(J.nameSlot), 0, J.node1, -J.value, false}, kSplitFull)) return false;
    if (!Append({kTypeJ, J.path, -std::abs(J.nameSlot), 0, J.node2, J.value, false}, kSplitFull)) return false;
    elements_[j].removed = true;
  }
  return true;
}

bool StateExtraction::EliminateNode(int k) {
  used_[k] = false;
  struct Branch {
    double g;
    int m;
  };
  struct Injection {
    double w;
    int path, nameSlot;
  };
  std::vector<Branch> L;
  std::vector<Injection> injections;
  std::vector<std::size_t> members;
  for (std::size_t f = 0; f < elements_.size(); ++f) {
    Element& e = elements_[f];
    if (e.removed || (e.node1 != k && e.node2 != k)) continue;
    const int other = e.node1 == k ? e.node2 : e.node1;
    if (IsConductance(e.kind)) {
      L.push_back({e.value, other});
      members.push_back(f);
    } else if (e.kind == kTypeJ) {
      injections.push_back({e.node2 == 0 ? -e.value : e.value, e.path, -std::abs(e.nameSlot)});
      e.removed = true;
    }
  }
  double S = 0.0;
  for (const Branch& b : L) S += b.g;
  for (std::size_t i = 0; i < L.size(); ++i) {
    for (std::size_t j = i + 1; j < L.size(); ++j) {
      // Two branches ending at one node close on themselves after the elimination: nothing.
      if (L[i].m == L[j].m) continue;
      if (!Append({kTypeG, 0, -1, L[i].m, L[j].m, L[i].g * L[j].g / S, false}, kNodeConductanceFull)) return false;
    }
    for (const Injection& s : injections)
      if (!Append({kTypeJ, s.path, s.nameSlot, 0, L[i].m, s.w * L[i].g / S, false}, kNodeSourceFull)) return false;
  }
  for (std::size_t f : members) elements_[f].removed = true;
  // The node's voltage from KCL: the conductance-weighted mean of its neighbours plus what is
  // injected, over S. A node that no conductance holds has none.
  if (S != 0.0) {
    Combination c;
    for (const Branch& b : L)
      if (b.m != 0) c.nodes[b.m] += b.g / S;
    for (const Injection& s : injections)
      if (const int j = SourceOf(s.path, s.nameSlot); j >= 0) c.sources[j] += s.w / S;
    removedNode_[k] = c;
  }
  return true;
}

bool StateExtraction::EliminateNodes() {
  for (const Element& e : elements_) {
    if (e.removed) continue;
    for (int n : {e.node1, e.node2}) {
      if (n == 0) continue;
      NMAX_ = std::max(NMAX_, n);
      used_[n] = true;
      if (e.kind == kTypeC) capacitive_[n] = true;
    }
  }
  for (;;) {
    int k = 0;
    for (int n = 1; n <= NMAX_ && k == 0; ++n)
      if (used_[n] && !capacitive_[n]) k = n;
    if (k == 0) return true;
    if (!EliminateNode(k)) return false;
  }
}

bool StateExtraction::NumberStates() {
  for (Element& e : elements_) {
    if (e.removed) continue;
    for (int* n : {&e.node1, &e.node2}) {
      if (*n == 0) continue;
      int s = 1;
      while (s <= gState.NS && gState.stateNode[s] != *n) ++s;
      if (s > gState.NS) {
        if (gState.NS >= kNodeCapacity) return Fail(kTooManyNodes);
        gState.stateNode[++gState.NS] = *n;
      }
      *n = s;
    }
    SetMatrixBit(e.node1, e.node2);
  }
  return true;
}

// The source of the source list that an element comes from (same path and name), -1 when none.
int StateExtraction::SourceOf(int path, int nameSlot) const {
  for (std::size_t j = 0; j < sources_.size(); ++j)
    if (sources_[j].path == path && std::abs(sources_[j].nameSlot) == std::abs(nameSlot)) return static_cast<int>(j);
  return -1;
}

// A node's voltage over the states and the sources: a state is itself, a node taken out is what
// it was taken out as, each of its nodes resolved in turn (they left later, so the chain ends), and
// a node that nothing holds any more is 0.
const Combination& StateExtraction::Resolved(int node) {
  static const Combination kNone;
  if (node <= 0 || node > kNodeCapacity) return kNone;
  std::optional<Combination>& done = resolved_[node];
  if (done) return *done;
  done = Combination{};
  Combination c;
  if (removedNode_[node]) {
    for (const auto& [m, a] : removedNode_[node]->nodes) c.Add(Resolved(m), a);
    for (const auto& [j, a] : removedNode_[node]->sources) c.sources[j] += a;
  } else {
    for (int s = 1; s <= gState.NS; ++s)
      if (gState.stateNode[s] == node) c.nodes[s] = 1.0;
  }
  done = std::move(c);
  return *done;
}

// The voltage outputs of the DC analysis (the description is prepared before any analysis runs).
void StateExtraction::RecordOutputs() {
  const int count = TableOutputCount(kDcKind);
  for (int i = 1; i <= count; ++i) {
    char label[81] = {};
    int type = 0, adr1 = 0, adr2 = 0, sensitivity = 0;
    const int length = std::clamp(GetTableOutputLabel(kDcKind, i, type, adr1, adr2, sensitivity, label), 0, 80);
    if (type != 1) continue;
    OutputRow o{std::string(label, static_cast<std::size_t>(length)), {}};
    o.row.Add(Resolved(adr1), 1.0);
    o.row.Add(Resolved(adr2), -1.0);
    outputs_.push_back(std::move(o));
  }
}

bool StateExtraction::Structure() {
  const int NS = gState.NS;
  rowStart_.assign(static_cast<std::size_t>(NS) + 2, 0);
  column_.assign(1, 0);
  int pos = 1;
  for (int s = 1; s <= NS; ++s) {
    rowStart_[static_cast<std::size_t>(s)] = pos;
    for (int t = 1; t <= NS; ++t) {
      if (t != s && TestMatrixBit(s, t) == 0 && TestMatrixBit(t, s) == 0) continue;
      column_.push_back(t);
      if (++pos >= kPositionLimit) return Fail(kTooManyCoefficients);
    }
  }
  rowStart_[static_cast<std::size_t>(NS) + 1] = pos;
  return true;
}

int StateExtraction::Position(int s, int t) const {
  for (int p = rowStart_[static_cast<std::size_t>(s)]; p < rowStart_[static_cast<std::size_t>(s) + 1]; ++p)
    if (column_[static_cast<std::size_t>(p)] == t) return p;
  return 0;
}

bool StateExtraction::Coefficients() {
  if (!AllocStateValues(rowStart_[static_cast<std::size_t>(gState.NS) + 1] - 1)) return Fail(kNoStore);
  for (const Element& e : elements_) {
    if (e.removed) continue;
    if (IsConductance(e.kind)) {
      for (const auto& [s, t] : {std::pair{e.node1, e.node2}, std::pair{e.node2, e.node1}}) {
        if (s == 0) continue;
        const int d = Position(s, s);
        SetStateValue(d, GetStateValue(d) + e.value);
        if (t == 0) continue;
        const int o = Position(s, t);
        SetStateValue(o, GetStateValue(o) - e.value);
      }
    } else if (e.kind == kTypeC) {
      capacitance_[std::max(e.node1, e.node2)] += e.value;
    }
  }
  return true;
}

void StateExtraction::WriteSourceColumns(int kind, std::vector<int>& column, int& written) {
  struct Column {
    std::size_t source;
    std::string name;
    std::vector<std::pair<int, double>> entries;
  };
  std::vector<Column> columns;
  for (std::size_t j = 0; j < sources_.size(); ++j) {
    const Source& s = sources_[j];
    if (s.kind != kind) continue;
    std::vector<double> at(static_cast<std::size_t>(gState.NS) + 1, 0.0);
    for (const Element& e : elements_) {
      if (e.removed || e.kind != kTypeJ || e.path != s.path || std::abs(e.nameSlot) != std::abs(s.nameSlot)) continue;
      if (e.node2 != 0) at[static_cast<std::size_t>(e.node2)] += e.value;
      else if (e.node1 != 0) at[static_cast<std::size_t>(e.node1)] -= e.value;
    }
    Column c{j, ComponentName(s.path, s.nameSlot, kind), {}};
    for (int t = 1; t <= gState.NS; ++t)
      if (at[static_cast<std::size_t>(t)] != 0.0) c.entries.emplace_back(t, at[static_cast<std::size_t>(t)]);
    // A source that reaches no state but an output is still an input of the system.
    bool read = false;
    for (const OutputRow& o : outputs_) {
      const auto a = o.row.sources.find(static_cast<int>(j));
      read = read || (a != o.row.sources.end() && a->second != 0.0);
    }
    if (!c.entries.empty() || read) columns.push_back(std::move(c));
  }
  Line(" " + I5(static_cast<int>(columns.size())));
  for (const Column& c : columns) {
    column[c.source] = ++written;
    Line(" " + c.name + " " + I5(static_cast<int>(c.entries.size())));
    for (const auto& [t, v] : c.entries) Line(" " + I5(t) + " " + E20(v));
  }
}

void StateExtraction::WriteFile() {
  const int NS = gState.NS;
  Line(" " + I5(NS));
  for (int s = 1; s <= NS; ++s) {
    char name[81] = {};
    const int length = std::clamp(SVNAME(gState.stateNode[s], name), 0, 80);
    Line(" " + I5(rowStart_[static_cast<std::size_t>(s)]) + " " + I5(gState.stateNode[s]) + " " + E20(capacitance_[s]) +
         " " + std::string(name, static_cast<std::size_t>(length)));
  }
  Line(" " + I5(rowStart_[static_cast<std::size_t>(NS) + 1]));
  for (int s = 1; s <= NS; ++s)
    for (int p = rowStart_[static_cast<std::size_t>(s)]; p < rowStart_[static_cast<std::size_t>(s) + 1]; ++p)
      Line(" " + I5(s) + " " + I5(column_[static_cast<std::size_t>(p)]) + " " + E20(GetStateValue(p)));
  // Columns are numbered as written, current sources first; an output row names a source by -column.
  std::vector<int> column(sources_.size(), 0);
  int written = 0;
  WriteSourceColumns(kTypeJ, column, written);
  WriteSourceColumns(kTypeE, column, written);
  Line(" " + I5(static_cast<int>(outputs_.size())));
  for (const OutputRow& o : outputs_) {
    std::vector<std::pair<int, double>> terms, inputs;
    for (const auto& [s, a] : o.row.nodes)
      if (a != 0.0) terms.emplace_back(s, a);
    for (const auto& [j, a] : o.row.sources)
      if (a != 0.0 && column[static_cast<std::size_t>(j)] != 0) inputs.emplace_back(column[static_cast<std::size_t>(j)], a);
    std::sort(inputs.begin(), inputs.end());
    for (const auto& [c, a] : inputs) terms.emplace_back(-c, a);
    // An output that depends on nothing keeps one empty term.
    if (terms.empty()) terms.emplace_back(0, 0.0);
    Line(" " + o.label + " " + I5(static_cast<int>(terms.size())));
    for (const auto& [i, a] : terms) Line(" " + I5(i) + " " + E20(a));
  }
  // A full disk shows at the latest when the records reach the file: the file must not pass for
  // written.
  if (platform::FlushUnit(gState.unit) != 0 || writeFailed_) Fail(kWriteFailed, kStateFileName);
}

void StateExtraction::Run() {
  TraceScope trace("STATEV");
  if (!StateEquationsRequested()) return;
  FreeStateValues();
  if (!OPFILE(gState.unit, kStateFileName, UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent)) {
    gState.unit = 0;
    return;
  }
  gState.path = UNITAB.names[gState.unit - kFirstWorkUnit];
  VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  bool ok = jaceval(2, 0, 0);
  if (ok) {
    UserFunctionContext.values[0] = UserFunctionContext.values[1] = VV(kTimeRegister);
    UserFunctionContext.integers[0] = kDcKind;
    // The bits join states, of which there are at most 400, not the system's variables.
    if (AllocBitMatrix(kNodeCapacity) == 0) {
      ok = Fail(kNoBitMatrix);
    } else {
      ok = Collect() && ParallelSources();
      if (ok) ListSources();
      ok = ok && EliminateVoltageSources() && SplitFloatingSources() && EliminateNodes() && NumberStates();
      if (ok) RecordOutputs();
      ok = ok && Structure() && Coefficients();
      if (ok) WriteFile();
    }
  }
  VV(kTimeRegister) = 0.0;
  UserFunctionContext.values[0] = UserFunctionContext.values[1] = 0.0;
  UserFunctionContext.integers[0] = 0;
  FreeBitMatrix();
  if (error_ != 0) {
    // What was written stays; no state values are appended to an extraction that failed.
    gState.NS = 0;
    ERRMSG(kStatevIndex[error_], kStatevMessages[error_], context_);
  }
}

}  // namespace

// A network without states has an empty store, which is no shortage of memory.
bool AllocStateValues(int n) {
  gState.values.reset();
  gState.valueCount = 0;
  if (n < 0) return false;
  gState.values.reset(new (std::nothrow) double[static_cast<std::size_t>(n) + 1]());
  if (gState.values == nullptr) return false;
  gState.valueCount = n;
  return true;
}

void SetStateValue(int i, double v) {
  if (i >= 1 && i <= gState.valueCount) gState.values[static_cast<std::size_t>(i - 1)] = v;
}

double GetStateValue(int i) { return i >= 1 && i <= gState.valueCount ? gState.values[static_cast<std::size_t>(i - 1)] : 0.0; }

// The run's end: the store goes and the file is closed complete, so that a later run writes it anew.
void FreeStateValues() {
  gState.values.reset();
  gState.valueCount = 0;
  gState.NS = 0;
  if (StateFileOpen()) CLOSUN(gState.unit);
  gState.unit = 0;
  gState.path.clear();
}

void STATEV() { StateExtraction().Run(); }

bool StateEquationsRequested() {
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (RUNCOM.PAR(kGcmat, k) != 0.0) return true;
  return false;
}

void STVALS() {
  if (!StateFileOpen()) return;
  int status = 0;
  for (int s = 1; s <= gState.NS && status == 0; ++s)
    status = platform::WriteRecord(gState.unit, " " + E20(RUNCOM.XVEC(gState.stateNode[s])));
  if (status != 0 || platform::FlushUnit(gState.unit) != 0) {
    // The values of this solution did not reach the file: the run ends rather than leave it short.
    PROCNM("STVALS");
    ERRMSG(kValuesNotWritten, kStateFileMessage, kStateFileName);
    PROCNM("STVALS");
  }
}

int StateCount() { return gState.NS; }
int StateNode(int s) { return s >= 1 && s <= gState.NS ? gState.stateNode[s] : 0; }

}  // namespace tirmex
