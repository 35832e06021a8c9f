#pragma once
// Whether the values just after the start of a series carry an impulse. A variable that the network
// makes the time derivative of a quantity that jumps there is an impulse: no step of the method
// follows it, and every value after it is off. The equations alone do not tell: the second
// derivative of a drive whose first derivative is continuous only jumps. The check reads the
// solution itself: implicit steps from the start point, each a tenth of the one before, give values
// that converge where the solution only jumps and grow like 1/h (or faster) where it carries an
// impulse.
//
// Two kinds of start are told apart. Where the start values are given (the start of an integration,
// from rest, from the start values or from an operating point), the sources are first held at their
// values at the start: what those values force on a state (a current step into an inductor alone,
// a source across a capacitor) is a jump of that state, and the voltage across the inductor (the
// current of the capacitor) the impulse of a first-order jump, which the start takes (the values
// after it are listed); a state that grows as the steps shrink, or a variable that grows like 1/h^2,
// is an impulse the start cannot take. Then, from the states after those jumps, the sources move
// with time: a value that still grows is the derivative of a quantity that only the sources'
// movement makes jump (a ramped current into an inductor makes L dJ/dt jump, and a current steered
// by that voltage into another inductor makes its voltage an impulse). Where the start point is a
// point of the integration's own history (a restart at a breakpoint, an event or a switching) the
// sources are not held: only their movement from there is read.
//
// The growth counts only where it stands out: well above what the solve resolves of the variable,
// beyond ERROR as the error test weighs it, and with a state moved at once by more than that (a
// derivative grows only of a state that jumps), by more than a restart's history can be off.
#include "engine/analyses/step_control.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

struct ImpulseSettings {
  double TS = 0.0;           // the start of the series
  double h = 0.0;            // the longest of the short steps (the shortest is a hundredth of it)
  double TOL = 0.0;          // ERROR
  double trustRadius = 1.0;  // the time loop's, not changed
  int blocCount = 1;
  bool startGiven = false;   // the start values are given, not a point of the integration's history
};

// The variable found to carry an impulse (1 .. N, 0 for none).
struct ImpulseFound {
  int variable = 0;
};

// The entry point of the check at any start of a series: from the start point (N values) and the
// error test's weights, with the time loop's state test. Every solve is left as the short steps of
// the series start leave theirs (series_start.hpp). A series whose short steps do not converge (a
// nonlinear network at steps that short) has no impulse found. False when a solve fails (recorded).
bool FindImpulse(int N, const ImpulseSettings& settings, View1<const double> start, View1<const double> weights,
                 StateColumnTest isState, ImpulseFound& found);

}  // namespace tirmex
