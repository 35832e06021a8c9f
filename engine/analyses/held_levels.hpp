#pragma once
// The parts of a network whose level only inductors hold. No resistor, capacitor, source or other
// element ties a node of such a part to a node outside it or to the reference node; only inductors
// and current sources leave it. KCL over that cut fixes the currents of the inductors leaving the
// part, and the part's common level follows from their derivatives (its voltage to the outside is
// L dI/dt): the level is no state of its own but the constraint's, like an algebraic variable. The
// differences inside the part (the voltage of a capacitor in it) stay states.
#include <vector>

namespace tirmex {

struct InductorHeldParts {
  std::vector<int> part;  // 1 .. N: the part of each node voltage in one, 0 for every other variable
  int count = 0;          // the parts found, numbered from 1
};

// The parts of the N system variables, from the pattern and the values of the last assembled
// Jacobian. Every equation but an inductor's own (the one whose time derivatives are those of
// currents alone) joins the node voltages it holds; a joined set is tied when one of its equations
// moves with the set's common level, its coefficients over the set's node voltages not cancelling
// (an element or a source to the reference node, an equation on one voltage). The untied sets are
// the parts. None when the Jacobian is not at hand.
InductorHeldParts FindInductorHeldParts(int N);

}  // namespace tirmex
