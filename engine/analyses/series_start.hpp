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

// The values just after the start: two implicit steps of a hundredth of the first step from the
// start point (N values), whose line extended back to TS gives them (after, N values; empty when
// the corrector did not converge or the step is below the resolution of TS). No count, listing or
// test holds the short steps, and they leave the run as they found it: the TIME register, the
// corrector's switches, the factorisation and solve counts, the way the run factorises, and the
// corrector's history sum and predictor (IntegrationData), which they use on the way. The weights
// are the error test's. False when a solve fails (recorded).
bool ShortStep(int N, const ShortStepSettings& settings, View1<const double> start, View1<const double> weights,
               std::vector<double>& after);

// After the first step of a series: the variables that no state holds and the levels of the
// floating sets (parts) take the values just after the start (after) in the start point (N
// values); each set's level is the shift that fits its states' moves best as the error test weighs
// them, and the states keep their values within it, so the first step and its error are those of
// the start values. Only where the values differ from the start by more than TOL in the norm of
// the error test, with the weights raised to both: a smaller difference is no jump the test would
// see. True when the start point took them.
bool ConsistentStart(int N, View1<double> start, View1<const double> after, View1<const double> weights,
                     StateColumnTest isState, const FloatingParts& parts, double TOL);

}  // namespace tirmex
