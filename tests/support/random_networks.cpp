#include "support/random_networks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace tirmex_test {
namespace {

// splitmix64: the same draws on every platform and library, which std's distributions do not promise.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }          // [0, 1)
  double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }  // [0, n)
  bool Chance(double p) { return Uniform() < p; }
  double Sign() { return Chance(0.5) ? 1.0 : -1.0; }

 private:
  std::uint64_t state_;
};

// Six significant digits with an upper-case exponent: short enough for tirmex's 16-character
// numbers, and the same decimal text in both netlists.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6G", v);
  return text;
}

// Full precision, for values that ngspice computes from the six-digit ones.
std::string Exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", v);
  return text;
}

double Value(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

class Partition {
 public:
  explicit Partition(const std::vector<std::string>& names) : names_(names), parent_(names.size()) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  std::size_t Find(const std::string& name) { return Root(Index(name)); }
  bool Same(const std::string& a, const std::string& b) { return Find(a) == Find(b); }
  void Join(const std::string& a, const std::string& b) { parent_[Find(a)] = Find(b); }
  bool AllJoined() {
    for (const std::string& n : names_)
      if (!Same(n, names_.front())) return false;
    return true;
  }

 private:
  std::size_t Index(const std::string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return i;
    return 0;
  }
  std::size_t Root(std::size_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }
  std::vector<std::string> names_;
  std::vector<std::size_t> parent_;
};

char DrawKind(Draw& draw) {
  const double u = draw.Uniform();
  return u < 0.45 ? 'R' : u < 0.70 ? 'L' : 'C';
}

std::string DrawValue(Draw& draw, char kind) {
  // Around 1 Ohm, 1 uH and 1 uF: time constants from 10 ns to 100 us, and currents of the size of
  // the voltages, so that the integration's error test (relative above 1, absolute below) weighs
  // both alike.
  const double base = kind == 'R' ? 1.0 : kind == 'L' ? 1e-6 : 1e-6;
  return Number(base * std::pow(10.0, draw.Between(-1.0, 1.0)));
}

class Builder {
 public:
  Builder(std::uint64_t seed) : draw_(seed) { n_.seed = seed; }

  RandomNetwork Build() {
    DrawSource();
    DrawMainNetwork();
    if (draw_.Chance(0.4)) DrawDeadEnds();
    if (draw_.Chance(0.35)) DrawFloatingBranch();
    BreakInductorSourceLoops();
    GiveEveryNodeADcPath();
    if (n_.shape == SourceShape::kStep) KeepTheStepFinite();
    NameElements();
    NoteFeatures();
    return n_;
  }

 private:
  void DrawSource() {
    n_.currentSource = draw_.Chance(0.25);
    n_.shape = static_cast<SourceShape>(draw_.Below(3));
    // 200 steps of a five-digit grid step make the span exactly.
    char step[32];
    std::snprintf(step, sizeof step, "%.5G", 0.1e-6 * std::pow(10.0, draw_.Between(-0.5, 0.5)));
    n_.gridStep = step;
    n_.span = Number(200.0 * Value(n_.gridStep));
    n_.offset = Number(draw_.Sign() * draw_.Between(0.2, 2.0));
    n_.change = Number(draw_.Sign() * draw_.Between(0.5, 2.0));
    if (n_.shape == SourceShape::kSine) n_.frequency = Number(draw_.Between(1.0, 6.0) / Value(n_.span));
    if (n_.shape == SourceShape::kStep) n_.rise = Number(Value(n_.span) * 1e-7);
    n_.fStart = "100";
    n_.fStop = "1E8";
  }

  void DrawMainNetwork() {
    const int count = 2 + draw_.Below(5);
    std::vector<std::string> main = {"0"};
    if (!n_.currentSource) {
      n_.nodes.push_back("IN");
      main.push_back("IN");
      n_.sourceFrom = "IN";
      n_.sourceTo = "0";
    }
    for (int k = 1; k <= count; ++k) {
      const std::string node = "N" + std::to_string(k);
      // The first node hangs on the source's node, so that the source drives the network.
      const std::string to = k == 1 ? main.back() : main[static_cast<std::size_t>(draw_.Below(static_cast<int>(main.size())))];
      Add(DrawKind(draw_), node, to);
      n_.nodes.push_back(node);
      main.push_back(node);
    }
    const int extra = draw_.Below(count + 2);
    for (int e = 0; e < extra; ++e) {
      const std::string a = main[static_cast<std::size_t>(draw_.Below(static_cast<int>(main.size())))];
      const std::string b = main[static_cast<std::size_t>(draw_.Below(static_cast<int>(main.size())))];
      if (a != b) Add(DrawKind(draw_), a, b);
    }
    bool grounded = false;
    for (const RandomElement& e : n_.elements) grounded = grounded || e.a == "0" || e.b == "0";
    if (!grounded) Add(DrawKind(draw_), main.back(), "0");
    if (n_.currentSource) {
      n_.sourceFrom = main[static_cast<std::size_t>(draw_.Below(static_cast<int>(main.size())))];
      do n_.sourceTo = main[static_cast<std::size_t>(draw_.Below(static_cast<int>(main.size())))];
      while (n_.sourceTo == n_.sourceFrom);
    }
    main_ = main;
  }

  void DrawDeadEnds() {
    const int count = 1 + draw_.Below(2);
    for (int k = 1; k <= count; ++k) {
      const std::string node = "D" + std::to_string(k);
      Add(draw_.Chance(0.5) ? 'R' : 'L', node, main_[static_cast<std::size_t>(draw_.Below(static_cast<int>(main_.size())))]);
      n_.nodes.push_back(node);
    }
    n_.deadEnd = true;
  }

  // A few nodes that meet the rest of the network at one node only: no current flows in or out.
  void DrawFloatingBranch() {
    const int count = 1 + draw_.Below(3);
    std::vector<std::string> branch = {main_[static_cast<std::size_t>(1 + draw_.Below(static_cast<int>(main_.size()) - 1))]};
    for (int k = 1; k <= count; ++k) {
      const std::string node = "F" + std::to_string(k);
      Add(draw_.Chance(0.5) ? 'R' : 'L', node, branch[static_cast<std::size_t>(draw_.Below(static_cast<int>(branch.size())))]);
      n_.nodes.push_back(node);
      branch.push_back(node);
    }
    const int extra = draw_.Below(3);
    for (int e = 0; e < extra; ++e) {
      const std::string a = branch[static_cast<std::size_t>(draw_.Below(static_cast<int>(branch.size())))];
      const std::string b = branch[static_cast<std::size_t>(draw_.Below(static_cast<int>(branch.size())))];
      if (a != b) Add(DrawKind(draw_), a, b);
    }
    n_.floatingBranch = true;
  }

  std::vector<std::string> AllNodes() const {
    std::vector<std::string> all = {"0"};
    all.insert(all.end(), n_.nodes.begin(), n_.nodes.end());
    return all;
  }

  // A loop of inductors (and the voltage source) leaves its DC currents undetermined.
  void BreakInductorSourceLoops() {
    Partition p(AllNodes());
    if (!n_.currentSource) p.Join(n_.sourceFrom, n_.sourceTo);
    for (RandomElement& e : n_.elements) {
      if (e.kind != 'L') continue;
      if (p.Same(e.a, e.b)) Retype(e, 'R');
      else p.Join(e.a, e.b);
    }
  }

  // A node reached only through capacitors has no operating point: the capacitor that joins it
  // becomes a resistor.
  void GiveEveryNodeADcPath() {
    Partition p(AllNodes());
    if (!n_.currentSource) p.Join(n_.sourceFrom, n_.sourceTo);
    for (const RandomElement& e : n_.elements)
      if (e.kind != 'C') p.Join(e.a, e.b);
    for (RandomElement& e : n_.elements)
      if (e.kind == 'C' && !p.Same(e.a, e.b)) {
        Retype(e, 'R');
        p.Join(e.a, e.b);
      }
  }

  // A step across a loop of capacitors and the voltage source, or into a cut-set of inductors and
  // the current source, would drive an impulse.
  void KeepTheStepFinite() {
    if (!n_.currentSource) {
      Partition p(AllNodes());
      for (RandomElement& e : n_.elements) {
        if (e.kind != 'C') continue;
        Partition trial = p;
        trial.Join(e.a, e.b);
        if (trial.Same(n_.sourceFrom, n_.sourceTo)) Retype(e, 'R');
        else p = trial;
      }
      return;
    }
    Partition p(AllNodes());
    for (const RandomElement& e : n_.elements)
      if (e.kind != 'L') p.Join(e.a, e.b);
    for (RandomElement& e : n_.elements) {
      if (p.Same(n_.sourceFrom, n_.sourceTo)) break;
      if (e.kind == 'L' && !p.Same(e.a, e.b)) {
        Retype(e, 'R');
        p.Join(e.a, e.b);
      }
    }
  }

  void NoteFeatures() {
    // A cut-set of inductors alone (with the current source, if any): the graph without them falls apart.
    Partition p(AllNodes());
    if (!n_.currentSource) p.Join(n_.sourceFrom, n_.sourceTo);
    for (const RandomElement& e : n_.elements)
      if (e.kind != 'L') p.Join(e.a, e.b);
    n_.inductorCutSet = !p.AllJoined();
    if (!n_.currentSource) {
      Partition c(AllNodes());
      for (const RandomElement& e : n_.elements)
        if (e.kind == 'C') c.Join(e.a, e.b);
      n_.capacitorSourceLoop = c.Same(n_.sourceFrom, n_.sourceTo);
    }
  }

  void Add(char kind, const std::string& a, const std::string& b) {
    RandomElement e;
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.value = DrawValue(draw_, kind);
    n_.elements.push_back(e);
  }

  // The new value comes from the seed's draws too: the same seed retypes alike.
  void Retype(RandomElement& e, char kind) {
    e.kind = kind;
    e.value = DrawValue(draw_, kind);
  }

  void NameElements() {
    int counts[3] = {0, 0, 0};
    for (RandomElement& e : n_.elements) {
      const int k = e.kind == 'R' ? 0 : e.kind == 'L' ? 1 : 2;
      e.name = std::string(1, e.kind) + std::to_string(++counts[k]);
    }
  }

  Draw draw_;
  RandomNetwork n_;
  std::vector<std::string> main_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string SourceName(const RandomNetwork& n) { return n.currentSource ? "J1" : "E1"; }

// The time-dependent value of the source as a tirmex expression.
std::string SourceExpression(const RandomNetwork& n) {
  const std::string v0 = "(" + n.offset + ")", dv = "(" + n.change + ")";
  switch (n.shape) {
    case SourceShape::kStep: return v0 + "+" + dv + "*MIN(TIME/" + n.rise + ",1)";
    case SourceShape::kRamp: return v0 + "+" + dv + "*TIME/" + n.span;
    case SourceShape::kSine: return v0 + "+" + dv + "*SIN(2*PI*" + n.frequency + "*TIME)";
  }
  return v0;
}

std::string SpiceSource(const RandomNetwork& n) {
  const std::string head = (n.currentSource ? "i1 " : "v1 ") + Lower(n.sourceFrom) + " " + Lower(n.sourceTo) +
                           " dc " + n.offset + " ac 1 ";
  const std::string end = Exact(Value(n.offset) + Value(n.change));
  switch (n.shape) {
    case SourceShape::kStep: return head + "pwl(0 " + n.offset + " " + n.rise + " " + end + ")\n";
    case SourceShape::kRamp: return head + "pwl(0 " + n.offset + " " + n.span + " " + end + ")\n";
    case SourceShape::kSine: return head + "sin(" + n.offset + " " + n.change + " " + n.frequency + ")\n";
  }
  return head + "\n";
}

}  // namespace

RandomNetwork MakeRandomNetwork(std::uint64_t seed) { return Builder(seed).Build(); }

std::vector<std::string> RandomNetwork::Inductors() const {
  std::vector<std::string> names;
  for (const RandomElement& e : elements)
    if (e.kind == 'L') names.push_back(e.name);
  return names;
}

std::string RandomNetwork::Summary() const {
  static const char* const shapes[] = {"step", "ramp", "sine"};
  std::string s = std::string(shapes[static_cast<int>(shape)]) + (currentSource ? "/J" : "/E") + ", " +
                  std::to_string(nodes.size()) + " nodes, " + std::to_string(elements.size()) + " elements";
  if (deadEnd) s += ", dead end";
  if (floatingBranch) s += ", floating branch";
  if (inductorCutSet) s += ", inductor cut-set";
  if (capacitorSourceLoop) s += ", capacitor-source loop";
  if (Inductors().empty() && std::none_of(elements.begin(), elements.end(), [](const RandomElement& e) {
        return e.kind == 'C';
      }))
    s += ", no states";
  return s;
}

std::vector<std::string> OutputNames(const RandomNetwork& network) {
  std::vector<std::string> names;
  for (const std::string& node : network.nodes) names.push_back("V(" + node + ")");
  for (const std::string& l : network.Inductors()) names.push_back("I(" + l + ")");
  return names;
}

std::string TirmexDescription(const RandomNetwork& n, RandomAnalysis analysis, const std::string& parameters) {
  std::string d = "Random network, seed " + std::to_string(n.seed) + "\n$$DES\n$NET:\n";
  d += SourceName(n) + "(" + n.sourceFrom + "," + n.sourceTo + ")=" + SourceExpression(n) + ";\n";
  for (const RandomElement& e : n.elements) d += e.name + "(" + e.a + "," + e.b + ")=" + e.value + ";\n";
  d += "END;\n";
  const std::vector<std::string> outputs = OutputNames(n);
  switch (analysis) {
    case RandomAnalysis::kDc:
      d += "$$D.C\n$PAR: LASTDUMP/ASCII=<last.txt>; END;\n$OUT:";
      for (const std::string& o : outputs) d += "\n" + o + ";";
      d += "\nEND;\n";
      break;
    case RandomAnalysis::kAc:
      d += "$$A.C\n$SOU: " + SourceName(n) + "=1; END;\n$PAR: FREQ=" + n.fStart + "," + n.fStop +
           ",LOG:5; END;\n$DUM:\nFREQ;\n";
      for (const std::string& o : outputs) d += "MAGN(" + o + "); ANGLE(" + o + ");\n";
      d += "VALUEFORMAT(E16T);\nEND;\n";
      break;
    case RandomAnalysis::kTransient:
      d += "$$D.C\n$$TRA\n$PAR: TIME=0," + n.span + "," + n.gridStep +
           "; " + parameters + " END;\n$DUM:\nTIME=0," + n.span + "," + n.gridStep + ";\nTIME;\n";
      for (const std::string& o : outputs) d += o + ";\n";
      d += "VALUEFORMAT(E16T);\nEND;\n";
      break;
  }
  return d + "$$STOP\n";
}

std::string SpiceNetlist(const RandomNetwork& n, int level) {
  std::string s = "* random network, seed " + std::to_string(n.seed) + "\n" + SpiceSource(n);
  for (const RandomElement& e : n.elements)
    s += Lower(e.name) + " " + Lower(e.a) + " " + Lower(e.b) + " " + e.value + "\n";
  std::string vectors;
  for (const std::string& node : n.nodes) vectors += " v(" + Lower(node) + ")";
  for (const std::string& l : n.Inductors()) vectors += " i(" + Lower(l) + ")";
  // The trapezoidal rule keeps an undamped LC loop's amplitude and, at these tolerances, its phase
  // to about 1e-5 of the peak over the run, where the Gear rule at reltol=1e-8 drifts by 4e-4; the
  // linear interpolation between points a twentieth of the grid apart stays below 3e-5 of the peak.
  static const char* const options[kSpiceLevels] = {
      "reltol=1e-10 abstol=1e-13 vntol=1e-10 trtol=1",
      "reltol=1e-10 abstol=1e-13 vntol=1e-10 trtol=1 method=gear",
      "reltol=1e-8 abstol=1e-16 vntol=1e-13 chgtol=1e-22 method=gear",
      "reltol=1e-6",
  };
  const std::string tmax = Exact(Value(n.span) / 4000.0);
  s += std::string(".options ") + options[std::clamp(level, 0, kSpiceLevels - 1)] + "\n";
  s += ".control\nset wr_singlescale\nset numdgt=16\nop\nwrdata op.txt" + vectors + "\nac dec 5 " + n.fStart +
       " " + n.fStop + "\nwrdata ac.txt" + vectors + "\ntran " + n.gridStep + " " + n.span + " 0 " + tmax +
       "\nwrdata tran.txt" + vectors + "\n.endc\n.end\n";
  return s;
}

}  // namespace tirmex_test
