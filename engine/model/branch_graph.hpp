#pragma once
// The branch graph of the equation set-up: every impedance branch (a resistor that keeps its branch
// current, an inductor in DC, a voltage source whose value depends on no variable) is an edge between
// two node variables. A closed loop of such branches leaves its branch currents undetermined, so the
// set-up reports it as an illegal impedance loop. The marks left behind (the entered branch-current
// variables and the nodes the search reached) tell the Jacobian store which rows take no DC shift.
#include <span>

#include "engine/frame/run_arrays.hpp"

namespace tirmex {

struct BranchTriple {
  int branchId = 0;  // the component's number in the component list; the search negates it once used
  int nodeA = 0;     // node variables, 0 the reference node
  int nodeB = 0;
};

struct BranchGraphRecord {
  int growthStep = 0;                 // n of InitBranchGraph: the branch array grows by this many
  int branchCount = 0;                // branches entered, 1..branchCount of branches
  int capacity = 0;                   // entries of branches, entry 0 counted; n + 1 at first
  RunArray<BranchTriple> branches; // 1..branchCount: the entered branches, consumed by the search
  RunArray<unsigned char> nodeMarks;  // 0..n: 1 for a marked variable
};
extern BranchGraphRecord BranchGraph;

// n: the number of system variables. 1, or 0 when memory is short.
int InitBranchGraph(const int& n);
// Enters a branch between nodes a and b and marks its branch-current variable. 1, or 0 when the
// branch array cannot grow.
int AddGraphBranch(const int& branchId, const int& nodeA, const int& nodeB, const int& currentVariable);
// Searches for a closed loop: the number k of its branches, whose ids are written into loop[0..k-1]
// (as many as it has room for), 0 when there is none, -1 when the search's work array cannot be had.
// The branch array is consumed and released.
int FindBranchLoop(std::span<int> loop);
// The mark of variable i (0 outside 0..n).
int GetGraphNodeMark(int i);
// The marks of variables 0..n whole (empty before the graph exists).
std::span<const unsigned char> GraphNodeMarks();

}  // namespace tirmex
