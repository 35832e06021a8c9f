#pragma once
// Which variables the error test can weigh. A variable whose value the network makes a derivative of
// its algebraic quantities (the current of an inductor fed through a cut-set by a voltage that is
// itself L dJ/dt, or the voltage across such an inductor: J'') is not the solution of a differential
// equation but of the method's difference quotients, and their error does not fall with the step
// where the step changes: each change of the step shifts such a quotient by a share of the step, and
// a second quotient by a share of its value. Weighed by the test, those shifts cut the step without
// end (the run never leaves its first picoseconds, or stops with 607); listed, they fall with the
// step once the order rises, which only a test free of them allows.
//
// The orders come from the structure of the last assembled Jacobian (its G and C parts): each entry
// of row i in column j is the variable itself (0) or its derivative (1). A transversal of largest
// weight pairs each row with a variable; the least offsets c (rows) and d (variables) with
// d(j) >= sigma(i, j) + c(i) over the entries, equal on the transversal, say how often each equation
// must be differentiated (c) and how often each variable appears differentiated (d). A variable
// depends on the drives of the rows its own row reaches, so at most on their c-th derivatives:
// order(j) = the largest c over the driven rows variable j's row reaches, less d(j). A state of
// order 1 or more is weighed with the variables no state holds (the test of the steps that list a
// point, which never cuts a step short of it). Networks without such a chain (all but a few) have
// every state's order below 1 and nothing changes for them.
#include <cstddef>
#include <span>
#include <vector>

namespace tirmex {

// Largest network the analysis takes on: its improvement of the transversal may cost the product of
// the count and the entries, and a larger network keeps every variable in the test.
constexpr int kLargestOrderedNetwork = 4000;

// Sparse rows of a matrix in the form the store keeps them: rowStart(1 .. n + 1) (element 0 unused)
// counting positions from 1, columns 1 .. n, and per position whether the entry is a derivative (C
// part not 0) or the variable itself (G part not 0); an entry that is neither is no entry.
struct OrderedRows {
  int n = 0;
  std::vector<int> rowStart;                  // n + 2 elements
  std::vector<int> columns;                   // position p at element p - 1
  std::vector<signed char> sigma;             // 1, 0, or -1 for no entry
};

// The transversal's offsets: c by row, d by variable, the row each variable is paired with, and who
// reads each variable (the variables whose rows hold it: users(userStart(j) .. userStart(j + 1) - 1)).
struct OrderOffsets {
  int n = 0;
  std::vector<int> c, d, rowOf, userStart, users;
};
// False where the rows have no transversal, the offsets do not settle, or the network is larger than
// the bound.
bool DerivativeOffsets(const OrderedRows& rows, OrderOffsets& offsets);
// order(j) for j = 1 .. n (element 0 unused) over the rows marked driven (driven[i] != 0); a variable
// that reaches no driven row has an order below every bound.
void DerivativeOrders(const OrderOffsets& offsets, const std::vector<unsigned char>& driven, std::vector<int>& order);
// The same with every row driven.
bool DerivativeOrders(const OrderedRows& rows, std::vector<int>& order);
// The marks (element j, 1 when left out) given the state columns (stateColumn[j] != 0): the states of
// order 1 or more.
void UntestedVariables(const std::vector<int>& order, const std::vector<unsigned char>& stateColumn,
                       std::vector<unsigned char>& untested);

// The chains of one series, from the last assembled Jacobian of the sparse store. Start() at the
// series' first test: the structure, and whether any state could be left out at all (most networks:
// none, and Update() then does nothing). Update() at each test with the new point and the error
// test's weights: the rows whose
// terms show a source are marked driven (a row no source reaches, such as the KCL of a node only an
// inductor leaves, sums to its rounding, and the derivatives of its 0 are 0), and the marks follow.
class DerivativeChains {
 public:
  bool Start();
  void Update(std::span<const double> x, std::span<const double> xdot, std::span<const double> weights);
  const std::vector<unsigned char>& Untested() const { return untested_; }

 private:
  bool active_ = false;
  OrderedRows rows_;
  OrderOffsets offsets_;
  std::vector<unsigned char> state_, driven_, untested_;
};

// The error test's view of column j: 1 a state, 0 a variable weighed with those no state holds. The
// marks are the time loop's, set for the current series (none: as the store's state columns say).
int TestedColumn(const int& column);
void SetUntestedVariables(const std::vector<unsigned char>* untested);

}  // namespace tirmex
