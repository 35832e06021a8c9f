// The parts of a network whose level only inductors hold, found from the equations' Jacobian.
#include "engine/analyses/held_levels.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/compiler/control_lists.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {

constexpr int kNodeVoltageKind = 1;  // the code kind of a V(...) system variable
// Coefficients over a set's node voltages that cancel to this share of their sizes cancel: an
// element between two nodes adds the same value with both signs, and the sums of a node's
// conductances round to a few units of their last place.
constexpr double kCancelled = 1e-12;

// Sets of variables joined by the equations, each with the one that stands for it.
class JoinedSets {
 public:
  explicit JoinedSets(int n) : parent_(static_cast<std::size_t>(n + 1)) {
    for (int i = 0; i <= n; ++i) parent_[static_cast<std::size_t>(i)] = i;
  }
  int Root(int i) {
    while (parent_[static_cast<std::size_t>(i)] != i) {
      int& up = parent_[static_cast<std::size_t>(i)];
      up = parent_[static_cast<std::size_t>(up)];
      i = up;
    }
    return i;
  }
  void Join(int a, int b) { parent_[static_cast<std::size_t>(Root(a))] = Root(b); }

 private:
  std::vector<int> parent_;
};

}  // namespace

InductorHeldParts FindInductorHeldParts(int N) {
  InductorHeldParts found;
  const SparseJacobianRecord& s = SparseJacobian;
  if (N <= 0 || s.order != N || s.rowsHold == 0) return found;
  const SystemVariableList variables(ControlCodeStore(), RUNCOM.IPSYS);
  if (!variables.Exists() || variables.Count() < N) return found;
  std::vector<char> voltage(static_cast<std::size_t>(N + 1), 0), tied(static_cast<std::size_t>(N + 1), 0);
  for (int i = 1; i <= N; ++i)
    voltage[static_cast<std::size_t>(i)] =
        variables.Pairs(i) >= 1 && std::abs(variables.PairCode(i, 1)) / RUNCOM.CodeBoundary == kNodeVoltageKind;
  auto isVoltage = [&](int column) { return column >= 1 && column <= N && voltage[static_cast<std::size_t>(column)]; };
  JoinedSets sets(N);
  std::vector<int> tyingRows;  // a node voltage of each equation that moves with its set's level
  for (int r = 1; r <= N; ++r) {
    const int first = s.rowStart(r), end = s.rowStart(r + 1);
    // An inductor's own equation, V(a) - V(b) = L dI/dt: the voltage across it is free.
    bool voltageDerivative = false, otherDerivative = false;
    for (int p = first; p < end; ++p) {
      if (s.CPart(p) == 0.0) continue;
      (isVoltage(s.columnIndex(p)) ? voltageDerivative : otherDerivative) = true;
    }
    if (otherDerivative && !voltageDerivative) continue;
    double gSum = 0.0, gSize = 0.0, cSum = 0.0, cSize = 0.0;
    int held = 0;
    for (int p = first; p < end; ++p) {
      const int column = s.columnIndex(p);
      if (!isVoltage(column) || (s.GPart(p) == 0.0 && s.CPart(p) == 0.0)) continue;
      gSum += s.GPart(p);
      gSize += std::fabs(s.GPart(p));
      cSum += s.CPart(p);
      cSize += std::fabs(s.CPart(p));
      if (held != 0) sets.Join(column, held);
      held = column;
    }
    if (held != 0 && (std::fabs(gSum) > kCancelled * gSize || std::fabs(cSum) > kCancelled * cSize))
      tyingRows.push_back(held);
  }
  for (int column : tyingRows) tied[static_cast<std::size_t>(sets.Root(column))] = 1;
  found.part.assign(static_cast<std::size_t>(N + 1), 0);
  std::vector<int> number(static_cast<std::size_t>(N + 1), 0);
  for (int i = 1; i <= N; ++i) {
    if (!voltage[static_cast<std::size_t>(i)]) continue;
    const int root = sets.Root(i);
    if (tied[static_cast<std::size_t>(root)]) continue;
    int& n = number[static_cast<std::size_t>(root)];
    if (n == 0) n = ++found.count;
    found.part[static_cast<std::size_t>(i)] = n;
  }
  return found;
}

}  // namespace tirmex
