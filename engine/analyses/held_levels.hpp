#pragma once
// The parts of a network whose common level no capacitor holds. Capacitors join node voltages into
// sets; a set that no capacitor ties to the reference node, and no equation's time derivatives tie
// to anything but its own voltages, floats: the voltages of its capacitors are states, but its common
// level is not. The level follows from the rest of the network at every point, like an algebraic
// variable, and jumps with it (at the start, or after a source's kink).
// - Where only inductors and current sources leave the set's part of the network, the level is
//   L dI/dt of currents that KCL over that cut fixes: it follows the steps and the order of the
//   formula itself, never as an error of the method does. The error test leaves it out.
// - Where an equation elsewhere reads such a level (a source controlled by the voltage across the
//   cut), every other level may follow it: the error test leaves the levels of all floating sets out.
// - Otherwise a level follows its resistors, and its error as the polynomial through the points gives
//   it falls with the step as the states' does: it stays in the test, unless it shows otherwise (the
//   time loop then leaves all of them out).
#include <vector>

namespace tirmex {

struct FloatingParts {
  std::vector<int> part;    // 1 .. N: the floating set of each node voltage in one, 0 for every other variable
  int count = 0;            // the sets found, numbered from 1
  std::vector<char> held;   // 1 .. count: the set's level only inductors hold
  std::vector<char> split;  // 1 .. count: the set's level is left out of the states' error
  // 1 .. count (or empty): the least weight of the set's level in the error test, what the solve
  // resolves of it over TOL (the time loop sets it at each estimate).
  std::vector<double> levelFloor;
  bool levelsRead = false;  // an equation reads a level that only inductors hold
};

// The parts of a network whose level only inductors hold, and whether an equation elsewhere reads
// such a level. Equation i is that of variable i. Two variables are joined when each one's equation
// holds the other (a resistor, a capacitor, a conductance between two nodes; a voltage source's
// nodes and its current), but never through an inductor's current or its own equation: the voltage
// across an inductor is free. An entry on one side only reads a variable (a controlled source's
// control) and joins nothing. A set is tied when one of its own equations moves with its common
// level, its coefficients over the set's node voltages not cancelling (an element or a source to the
// reference node, a control on one node of the set). The node voltages of the untied sets form the
// parts; an equation outside a part whose coefficients over it do not cancel reads its level. None
// when the Jacobian is not at hand.
struct InductorHeldParts {
  std::vector<int> part;  // 1 .. N: the part of each node voltage in one, 0 for every other variable
  int count = 0;          // the parts found, numbered from 1
  bool read = false;      // an equation outside a part reads its level
};
InductorHeldParts FindInductorHeldParts(int N);

// The floating sets of the N system variables, from the pattern and the values of the last assembled
// Jacobian (equation i is that of variable i). For the sets: an equation joins the node voltages
// whose derivatives it holds; it ties their set when those coefficients do not cancel (a capacitor
// to the reference node or to a node whose voltage is no system variable), or when it also holds the
// derivative of a variable that is no node voltage. A set inside a part that only inductors hold is
// held. The held sets are split off, and all of them where a held level is read. None when the
// Jacobian is not at hand.
FloatingParts FindFloatingParts(int N);

// The last estimate whose rejection the floating levels still in the error test decided alone: their
// share of it, the step and the order of that try.
struct LevelDecision {
  bool decided = false;
  double share = 0.0, step = 0.0;
  int order = 0;
};
// The estimate of a step of order K and length step to test, from the error estimate and its two
// parts (error^2 = without^2 + levels^2: the levels of the floating sets still in the test, and
// the rest). Those levels decide a step alone when the rest passes (below 10 x TOL) and the whole
// does not. The error of the method falls as step^(K+1): a step cut at least in half at the same
// order that they decide again, their share having fallen by less than step^1.5, shows that they
// follow the steps themselves (a source controlled by the voltage across an inductor cut, the
// rounding of very short steps), not the error of the method. Then the levels of every floating
// set leave the test (parts.split) and count among the other variables, and the estimate is the
// rest; otherwise it is the error, and last records this try. The caller clears last.decided when
// a step is accepted.
double WeighFloatingLevels(FloatingParts& parts, LevelDecision& last, double error, double levels, double without,
                           double step, int K, double TOL);

}  // namespace tirmex
