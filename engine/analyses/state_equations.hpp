#pragma once
// The state equations K v' = -G v + B u, y = D v of a linear RC network: the voltages of the nodes
// that carry capacitance are the states, every other node is eliminated. STATEV (analyses.hpp)
// extracts them into "state.var" when a $PAR holds GCMAT; STVALS appends the states' values after
// each DC solution. The file's unit is closed with the run (FreeStateValues).
namespace tirmex {

// The store of the conductance coefficients, entries 1 to n, all 0 at first; false when memory is
// short. Reading or writing outside it changes nothing (a read gives 0).
bool AllocStateValues(int n);
void SetStateValue(int i, double v);
double GetStateValue(int i);

// Whether a $PAR of any analysis holds GCMAT.
bool StateEquationsRequested();
// One line per state: its value in the current solution (the engine's solution vector).
void STVALS();

// The state count and the node of state s (1 to the count) of the last extraction.
int StateCount();
int StateNode(int s);

}  // namespace tirmex
