#pragma once
// Runs a random network (support/random_networks.hpp) through the real tirmex binary and through
// ngspice, and judges tirmex's operating point, AC response and transient against ngspice's.
//
// Tolerances, each relative to the size of its own signal:
//   DC         |ours - theirs| <= 1e-6 * max(|theirs|, 1e-3 * the largest value)
//   AC         per frequency, on the magnitude and on the phase (an error of d radians counts as
//              d * |theirs|): 1e-6 * max(|theirs|, 1e-3 * the largest magnitude of the sweep)
//   transient  on tirmex's grid, ngspice interpolated linearly between its points:
//              1e-3 * max(the signal's peak, 1e-6 * the largest peak)
// The largest is taken over all the signals, volts and amperes alike (the networks' resistances lie
// around 1 ohm). The floor, 1e-9 of the largest in all three, keeps signals that are zero in exact
// arithmetic (a dead end's current, a floating branch's differences) to rounding levels: a DC
// current of a loop of inductors and resistors that carries none comes out at 1e-12 of the
// largest value.
#include <string>
#include <vector>

#include "support/random_networks.hpp"

namespace tirmex_test {

struct AnalysisVerdict {
  std::string analysis;  // "DC", "AC", "TRAN"
  // "agrees"; "differs"; for a transient "differs" or "differs below 1" (it agrees when every
  // signal counts at least 1 in size: the integration's error test is absolute below 1), followed
  // by what mends it: ", agrees at ERROR=1E-8" (a hundredth of the ERROR it ran at), ", agrees with
  // HMAX of a quarter grid step" or ", also at ERROR=1E-8 and with a short HMAX"; "error N" (tirmex
  // ended the run with message N);
  // "exit N" (tirmex ended with status N and no numbered error); "no results"; "ngspice failed".
  std::string verdict;
  std::string detail;      // the worst point: signal, where, ours, theirs, tolerance
  double worst = 0.0;      // largest |ours - theirs| / tolerance
  int failingPoints = 0;   // points (or values) beyond their tolerance
};

struct DifferentialOutcome {
  RandomNetwork network;
  std::vector<AnalysisVerdict> verdicts;
  int spiceLevel = 0;  // the tolerance level of ngspice's netlist that ran through (SpiceNetlist)
  bool Agrees() const;
  // One line per analysis that does not agree, "TRAN differs: V(N3) at 1.2E-05 ...".
  std::string Disagreements() const;
};

bool HaveNgspice();

// Runs the three analyses, the transient at ERROR=transientError; the files of the runs are kept
// when TIRMEX_KEEP_E2E is set.
DifferentialOutcome CompareWithNgspice(const RandomNetwork& network, const std::string& transientError = "1E-6");

}  // namespace tirmex_test
