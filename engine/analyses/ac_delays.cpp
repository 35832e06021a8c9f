// Transport delays in the AC analysis: the set-up evaluation turns every delay reference into
// matrix entries (variable, coefficient) of the component that holds it, and every frequency adds
// coefficient x e^(-j omega tau) of each entry to the complex matrix; the frequency derivative of
// these entries enters the group delay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/analyses/ac_analysis.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

namespace {

// Delay terms reach the complex matrix in two stages. While the AC evaluation flag is set, ACDELY
// answers the probes of ACFX and collects, per delay, the variables its delayed expression depends
// on; setacdly then turns that list into a record with matrix positions for the component being
// evaluated. During the sweep ACDELY only refreshes tau, and SetACFrequency stamps the records at
// each frequency. DelayFrequencyDerivative works from the same records. AllocateACDelays has to
// size the shared tables first, since a delay number outside them is unknown.
constexpr int kDelaySetUpMemory = 962;
// setacdly's error by local index.
enum SetacdlyError { kDelayUnknown = 1 };  // 962: the delay has no AC record
constexpr int kVoltageSourceKind = 7;

// One matrix column touched by a delay. location[L] is the position of row triple[L], column code,
// in the complex value stretches, and 0 where the component has no such row.
struct DelayEntry {
  int code = 0;
  double value = 0.0;
  int location[3] = {};
};
struct DelayRecord {
  double tau = 0.0;
  int triple[3] = {};
  int kind = 0;
  std::vector<DelayEntry> entries;
};
struct DelayDependence {
  double tau = 0.0;
  std::vector<std::pair<int, double>> entries;  // variable code, coefficient
};

// The dependences are working lists that each set-up base evaluation clears; the records are the
// copies that last through the sweep.
struct ACDelayTables {
  bool allocated = false;
  std::vector<DelayRecord> records;          // delay d at d - 1
  std::vector<DelayDependence> dependences;
};
ACDelayTables gTables;

bool Known(int d) { return d >= 1 && static_cast<std::size_t>(d) <= gTables.records.size(); }

// The sign of an entry in row L (0 the branch equation, 1 and 2 the nodes) of a component kind, as
// its stamps enter the coefficients: a voltage source's branch equation takes -v, the second node -v.
double SignedValue(const DelayRecord& r, int L, double v) {
  // For v = 3 the rows 0, 1, 2 receive -3, 0, 0 for this kind and 3, 3, -3 for the others.
  if (r.kind == kVoltageSourceKind) return L == 0 ? -v : 0.0;
  return L == 2 ? -v : v;
}

}  // namespace

// Only the first call after a release sizes the tables; a later call leaves them and their
// contents alone, whatever its n.
bool AllocateACDelays(int n) {
  TraceEnter("AllocateDelays");
  if (gTables.allocated) {
    TraceEnter("AllocateDelays");
    return true;
  }
  const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  gTables.records.assign(count, DelayRecord{});
  gTables.dependences.assign(count, DelayDependence{});
  gTables.allocated = true;
  TraceEnter("AllocateDelays");
  return true;
}

double ACDELY(const int* positions, int&, int&, int&, int& status) {
  status = 0;
  if (RUNCOM.IMODE != kAcKind) return 0.0;
  ACProbeStateRecord& s = ACProbeState;
  // Counted before the delay number is checked, so k is the place of the reference in the
  // evaluation, the same in the base run and in each probe.
  const int k = ++s.referenceCount;
  auto argument = [&](int a) {
    const int at = positions[a - 1];
    return ValueStack.InRange(at) ? ValueStack(at) : 0.0;
  };
  // The fourth argument carries the delay number as a double. A stack position out of range reads
  // as 0, which is no known delay.
  const int d = static_cast<int>(std::lround(argument(4)));
  if (!Known(d)) return 0.0;
  DelayDependence& dep = gTables.dependences[static_cast<std::size_t>(d - 1)];
  if (RUNCOM.acEvaluationFlag != 0) {
    if (s.delayProbe < 0) {
      if (k <= kACDelayReferences) s.referenceDelay[k - 1] = d;
      if (s.variableProbe == 0) {
        if (k <= kACDelayReferences) s.savedBase[k - 1] = argument(1);
        // A base evaluation starts the list afresh, so the probes that follow do not add to the
        // entries of an earlier set-up.
        dep.entries.clear();
        dep.tau = argument(2);
      } else if (k <= kACDelayReferences) {
        // The slope of the delayed expression by the probed variable, which is set to 1 from 0:
        // for 4x + 1 the base is 1, the probe gives 5 and the entry is 4.
        const double diff = argument(1) - s.savedBase[k - 1];
        if (diff != 0.0) dep.entries.emplace_back(s.probedCode, diff);
      }
    }
    // References count from 1, so with delayProbe -1 or 0 each one yields 0 and the delayed part
    // stays out of the ordinary coefficients.
    return k == s.delayProbe ? 1.0 : 0.0;
  }
  dep.tau = argument(2);
  // In the sweep tau may change from point to point; the entries and their positions stay those of
  // the set-up.
  gTables.records[static_cast<std::size_t>(d - 1)].tau = dep.tau;
  return 0.0;
}

// Needs the dependence list complete, hence the call after the variable probes. outer is the slope
// of the scaled function by the delayed value, so the entry is the chain-rule product of the two
// slopes.
bool setacdly(int d, double outer) {
  TraceEnter("setacdly");
  if (!Known(d)) return TraceErrorExit("setacdly", kDelayUnknown, kDelaySetUpMemory);
  const DelayDependence& dep = gTables.dependences[static_cast<std::size_t>(d - 1)];
  DelayRecord& r = gTables.records[static_cast<std::size_t>(d - 1)];
  r.kind = GetCurrentComponent(r.triple);
  r.tau = dep.tau;
  r.entries.clear();
  for (const auto& [code, coefficient] : dep.entries) {
    DelayEntry e;
    e.code = code;
    e.value = coefficient * outer;
    for (int L = 0; L < 3; ++L) e.location[L] = r.triple[L] > 0 ? FindPatternPosition(r.triple[L], code) : 0;
    r.entries.push_back(e);
  }
  TraceEnter("setacdly");
  return true;
}

void StampACDelays(std::span<double> re, std::span<double> im, double omega) {
  for (const DelayRecord& r : gTables.records) {
    const double theta = omega * r.tau;
    const double c = std::cos(theta), s = std::sin(theta);
    for (const DelayEntry& e : r.entries)
      for (int L = 0; L < 3; ++L) {
        const int at = e.location[L];
        // Position 0 means no entry, so element 0 of the stretches is never written here.
        if (r.triple[L] <= 0 || at <= 0 || static_cast<std::size_t>(at) >= re.size() ||
            static_cast<std::size_t>(at) >= im.size())
          continue;
        const double w = SignedValue(r, L, e.value);
        // With w = 2, omega = 1000 and tau = 0.001, theta is 1: the real part gains 1.081 and the
        // imaginary part loses 1.683.
        re[static_cast<std::size_t>(at)] += w * c;
        im[static_cast<std::size_t>(at)] -= w * s;
      }
  }
}

// The delay terms are added to the values that SetComplexFrequency leaves, so it has to run first,
// and the factorisation after both.
void SetACFrequency(double omega, double sigma) {
  SetComplexFrequency(omega, sigma);
  std::span<double> re, im;
  ComplexValueStretches(re, im);
  StampACDelays(re, im, omega);
}

void DelayFrequencyDerivative(double omega, const double* xRe, const double* xIm, const double* yRe,
                              const double* yIm, double& outRe, double& outIm) {
  outRe = outIm = 0.0;
  const int N = Description.N;
  if (xRe == nullptr || xIm == nullptr || yRe == nullptr || yIm == nullptr) return;
  for (const DelayRecord& r : gTables.records) {
    const double theta = omega * r.tau;
    // The derivative of e^(-j theta) by omega is -j tau e^(-j theta), with real part ds and
    // imaginary part dc; at theta = 0 they are 0 and -tau.
    const double ds = -r.tau * std::sin(theta), dc = -r.tau * std::cos(theta);
    for (const DelayEntry& e : r.entries) {
      if (e.code < 1 || e.code > N) continue;
      for (int L = 0; L < 3; ++L) {
        const int row = r.triple[L];
        if (row <= 0 || row > N) continue;
        const double w = SignedValue(r, L, e.value);
        // A + jB = -w y(row) x(code)
        const double A = -w * (yRe[row - 1] * xRe[e.code - 1] - yIm[row - 1] * xIm[e.code - 1]);
        const double B = -w * (yRe[row - 1] * xIm[e.code - 1] + yIm[row - 1] * xRe[e.code - 1]);
        // The complex product (A + jB)(ds + j dc), summed over the entries.
        outRe += A * ds - B * dc;
        outIm += A * dc + B * ds;
      }
    }
  }
}

void DumpDelayRecords() {
  char line[160];
  for (std::size_t d = 0; d < gTables.records.size(); ++d) {
    const DelayRecord& r = gTables.records[d];
    std::snprintf(line, sizeof line, "\nDelay[%d]: tau,n_entriest,n0,n1,n2 %e %d %d %d %d\n", static_cast<int>(d + 1),
                  r.tau, static_cast<int>(r.entries.size()), r.triple[0], r.triple[1], r.triple[2]);
    Windows().SpyPrint(line);
    for (std::size_t j = 0; j < r.entries.size(); ++j) {
      const DelayEntry& e = r.entries[j];
      std::snprintf(line, sizeof line, "    matcol,val %d %d %e\n", static_cast<int>(j + 1), e.code, e.value);
      Windows().SpyPrint(line);
      std::snprintf(line, sizeof line, "      locations: %d %d %d\n", e.location[0], e.location[1], e.location[2]);
      Windows().SpyPrint(line);
    }
  }
}

// Also clears the allocated flag, so the next AllocateACDelays sizes the tables for its own count.
void FreeACDelayRecords() { gTables = ACDelayTables{}; }

}  // namespace tirmex
