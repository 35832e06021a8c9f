#pragma once
// The instants where a network switches. A condition on the unknowns chooses a part of its IF; over
// a step the parts stay those chosen at its start, so that no step passes over a corner of the
// solution. Where a condition's margin changes its sign over a step, the step is redone until it
// ends on the instant of the crossing; there the parts are settled (the network solved just after
// the instant with the parts the conditions choose, every condition judged again on that solution,
// until no part changes), and the method starts again at order 1 from the values just after it. A
// level is held only where the settling goes round: each part drives the condition's quantity back
// across its level at once. The parts' networks are then blended by the shares that keep the
// margins on their levels, several levels solved together.
#include <vector>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// What the end of a step tells of the switching.
enum class SwitchingVerdict {
  kNone,     // no condition changed its part over the step
  kRedo,     // a condition crossed its level inside the step: redo it to end at the crossing
  kInstant,  // the step ends on a switching instant: settle the parts there after its acceptance
};

// The step whose end is judged: from TS over h, solved with factor and the history sum xBase. tol is
// the distance from the crossing within which an end lies on it; a fixed step (a locked period
// replayed, the first of a series) is never redone.
struct SwitchingStep {
  double TS = 0.0, h = 0.0, factor = 0.0, tol = 0.0, shortest = 0.0;
  bool fixed = false;
};

// The values just after a settled instant, from which the method starts again at order 1: the
// solution and its time derivative.
struct SettledInstant {
  std::vector<double> after, slope;
  bool changed = false;  // a part or a level changed at the instant
};

// Whether the parts of the running integration are held step by step (a transient or periodic
// integration whose conditions read the unknowns).
bool SwitchingHeld();

// At the start of an integration of N variables from x: the parts the conditions take there are
// held from now on. The pseudo-transient DC holds none. False after an evaluation error.
bool StartSwitching(int N, View1<const double> x, bool transient);

// After the first step of a series whose start point took the values just after the start (x): a
// condition whose part those values do not choose takes the other one, and the first step is solved
// again (changed). The start's margins are those of x from now on. False after an evaluation error.
bool SwitchingAtSeriesStart(View1<const double> x, bool& changed);

// The end of the step just solved at xnew, before its acceptance. kRedo gives the new length in
// hNew. False after an evaluation error.
bool SwitchingAtStepEnd(const SwitchingStep& step, View1<const double> xnew, View1<const double> xBase,
                        SwitchingVerdict& verdict, double& hNew);

// The step was accepted (its end's margins start the next one).
void SwitchingAccepted();

// At the instant x (the accepted end of the step of length h; the state references read the
// values there) with error weights w: the parts settled, a level held where the settling goes round
// (634 under sensitivities), 633 where no parts and shares are consistent. False after an error.
bool SettleSwitching(View1<const double> x, View1<const double> w, double h, SettledInstant& settled);

// After a settled instant where a state moved at once: the network solved from the values at the
// instant x (weights w) with the parts settled, over steps of h, h / 10 and h / 100; a variable whose
// move grows like 1/h as the steps shrink, by more than TOL as weighed, is the time derivative of
// what jumps there, an impulse (variable 1 .. N, 0 for none). False after an error.
bool SwitchingImpulse(View1<const double> x, View1<const double> w, double h, double TOL, int& variable);

// At the end of an integration every condition follows its value again.
void EndSwitching();

}  // namespace tirmex
