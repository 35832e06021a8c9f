#pragma once
// The start of a series of steps (the start of an integration, a restart of its first step, an event
// that restarts the method). The start values may jump at once: a node held by a source of other
// value, L dI/dt of a current that a source ramps, whatever either drives. The time loop finds the
// values just after the start from two short steps and lets the history's start point take them
// where no state holds them, so that the error test measures the method from the start.
#include <vector>

#include "engine/analyses/held_levels.hpp"
#include "engine/analyses/step_control.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// The settings of the short steps of a series that starts at TS with a first step h.
struct ShortStepSettings {
  double TS = 0.0, h = 0.0;
  double TOL = 0.0;          // ERROR, the corrector's tolerance
  double trustRadius = 1.0;  // the time loop's, not changed
  int blocCount = 1;
};

// The values the two short steps of a series reach: first at TS + eps, second at TS + 2 eps, eps a
// hundredth of the first step (N values each; empty when the corrector did not converge or the step
// is below the resolution of TS). Their line extended back to TS gives the values just after the
// start.
struct ShortStepValues {
  std::vector<double> first, second;
  bool Found(int N) const {
    return N > 0 && first.size() == static_cast<std::size_t>(N) && second.size() == first.size();
  }
};

// The two implicit short steps from the start point (N values). No count, listing or test holds them,
// and they leave the run as they found it: the TIME register, the corrector's switches, the
// factorisation and solve counts, the way the run factorises, and the corrector's history sum and
// predictor (IntegrationData), which they use on the way. The weights are the error test's. False
// when a solve fails (recorded).
bool ShortStep(int N, const ShortStepSettings& settings, View1<const double> start, View1<const double> weights,
               ShortStepValues& values);

// What the start point took of the values after the start.
enum class StartTaken {
  kNothing,
  kValues,  // what no state holds, and the levels of the floating sets
  kStates,  // and a state that the network forces to jump: the first step must be solved again
};

// After the first step of a series: the variables that no state holds and the levels of the
// floating sets (parts) take the values just after the start in the start point (N values); each
// set's level is the shift that fits its states' moves best as the error test weighs them, and the
// states keep their values within it, so the first step and its error are those of the start values.
// A state that the network forces to jump (a current source in series with an inductor, a source
// across a capacitor, either driven by a jump elsewhere) moves at once, by a first short step more
// than ten times the second: no step length makes that jump smaller, and it takes its value after
// the start too. Only where the values differ from the start by more than TOL in the norm of the
// error test, with the weights raised to both: a smaller difference is no jump the test would see.
// jumped (when given) tells whether a value jumps at the start: by more than TOL as the error test
// weighs it on its own (a smooth start moves many values by less, which together may pass TOL).
StartTaken ConsistentStart(int N, View1<double> start, const ShortStepValues& values, View1<const double> weights,
                           StateColumnTest isState, const FloatingParts& parts, double TOL, bool* jumped = nullptr);

}  // namespace tirmex
