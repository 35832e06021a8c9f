// The floating sets of node voltages and the levels only inductors hold, found from the equations'
// Jacobian, and the rule that takes the floating levels out of the error test.
#include "engine/analyses/held_levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/compiler/control_lists.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {

constexpr int kNodeVoltageKind = 1;  // the code kind of a V(...) system variable
// Coefficients over a set's node voltages that cancel to this share of their sizes cancel: a
// capacitor between two nodes adds the same value with both signs, and the sums of a node's
// capacitances round to a few units of their last place.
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

// The node voltages of the system variables (1 .. N), or none when the list is not at hand.
std::vector<char> NodeVoltages(int N) {
  const SystemVariableList variables(ControlCodeStore(), RUNCOM.IPSYS);
  if (!variables.Exists() || variables.Count() < N) return {};
  std::vector<char> voltage(static_cast<std::size_t>(N + 1), 0);
  for (int i = 1; i <= N; ++i)
    voltage[static_cast<std::size_t>(i)] =
        variables.Pairs(i) >= 1 && std::abs(variables.PairCode(i, 1)) / RUNCOM.CodeBoundary == kNodeVoltageKind;
  return voltage;
}

}  // namespace

InductorHeldParts FindInductorHeldParts(int N) {
  InductorHeldParts found;
  const SparseJacobianRecord& s = SparseJacobian;
  if (N <= 0 || s.order != N || s.rowsHold == 0) return found;
  const std::vector<char> voltage = NodeVoltages(N);
  if (voltage.empty()) return found;
  auto isVoltage = [&](int column) { return column >= 1 && column <= N && voltage[static_cast<std::size_t>(column)]; };
  auto entry = [&](int p) { return s.GPart(p) != 0.0 || s.CPart(p) != 0.0; };
  std::vector<std::pair<int, int>> entries;
  std::vector<char> inductor(static_cast<std::size_t>(N + 1), 0);
  for (int r = 1; r <= N; ++r) {
    bool voltageDerivative = false, otherDerivative = false;
    for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p) {
      if (!entry(p)) continue;
      entries.emplace_back(r, s.columnIndex(p));
      if (s.CPart(p) != 0.0) (isVoltage(s.columnIndex(p)) ? voltageDerivative : otherDerivative) = true;
    }
    // An inductor's own equation holds the time derivatives of currents alone.
    inductor[static_cast<std::size_t>(r)] = otherDerivative && !voltageDerivative;
  }
  std::sort(entries.begin(), entries.end());
  auto holds = [&](int r, int c) { return std::binary_search(entries.begin(), entries.end(), std::make_pair(r, c)); };
  auto free = [&](int v) { return inductor[static_cast<std::size_t>(v)] != 0; };
  JoinedSets sets(N);
  for (const auto& [r, c] : entries)
    if (r != c && c >= 1 && c <= N && !free(r) && !free(c) && holds(c, r)) sets.Join(r, c);
  std::vector<char> tied(static_cast<std::size_t>(N + 1), 0);
  std::vector<int> readers;  // rows with an entry on a node voltage of another set
  for (int r = 1; r <= N; ++r) {
    if (free(r)) continue;
    const int own = sets.Root(r);
    double gSum = 0.0, gSize = 0.0, cSum = 0.0, cSize = 0.0;
    bool foreign = false;
    for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p) {
      const int column = s.columnIndex(p);
      if (!entry(p) || !isVoltage(column)) continue;
      if (sets.Root(column) != own) {
        foreign = true;
        continue;
      }
      gSum += s.GPart(p);
      gSize += std::fabs(s.GPart(p));
      cSum += s.CPart(p);
      cSize += std::fabs(s.CPart(p));
    }
    if (gSize + cSize > 0.0 && (std::fabs(gSum) > kCancelled * gSize || std::fabs(cSum) > kCancelled * cSize))
      tied[static_cast<std::size_t>(own)] = 1;
    if (foreign) readers.push_back(r);
  }
  found.part.assign(static_cast<std::size_t>(N + 1), 0);
  std::vector<int> number(static_cast<std::size_t>(N + 1), 0);
  for (int i = 1; i <= N; ++i) {
    const int root = sets.Root(i);
    if (!isVoltage(i) || tied[static_cast<std::size_t>(root)]) continue;
    int& n = number[static_cast<std::size_t>(root)];
    if (n == 0) n = ++found.count;
    found.part[static_cast<std::size_t>(i)] = n;
  }
  // A reader's coefficients over each part it reads, by the part.
  for (int r : readers) {
    struct Read {
      int set = 0;
      double sum = 0.0;
    };
    std::vector<Read> sums;  // few per row
    for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p) {
      const int column = s.columnIndex(p);
      if (!entry(p) || !isVoltage(column) || found.part[static_cast<std::size_t>(column)] == 0) continue;
      const int set = sets.Root(column);
      if (set == sets.Root(r)) continue;
      auto at = std::find_if(sums.begin(), sums.end(), [&](const Read& e) { return e.set == set; });
      if (at == sums.end()) at = sums.insert(sums.end(), {set, 0.0});
      at->sum += s.GPart(p) + s.CPart(p);
    }
    for (const auto& [set, sum] : sums) {
      double size = 0.0;
      for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p)
        if (isVoltage(s.columnIndex(p)) && sets.Root(s.columnIndex(p)) == set)
          size += std::fabs(s.GPart(p)) + std::fabs(s.CPart(p));
      if (std::fabs(sum) > kCancelled * size) found.read = true;
    }
  }
  return found;
}

FloatingParts FindFloatingParts(int N) {
  FloatingParts found;
  const SparseJacobianRecord& s = SparseJacobian;
  if (N <= 0 || s.order != N || s.rowsHold == 0) return found;
  const std::vector<char> voltage = NodeVoltages(N);
  if (voltage.empty()) return found;
  std::vector<char> tied(static_cast<std::size_t>(N + 1), 0), derivative(static_cast<std::size_t>(N + 1), 0);
  auto isVoltage = [&](int column) { return column >= 1 && column <= N && voltage[static_cast<std::size_t>(column)]; };
  JoinedSets sets(N);
  std::vector<int> tyingRows;  // a node voltage of each equation that ties its set
  for (int r = 1; r <= N; ++r) {
    double sum = 0.0, size = 0.0;
    int held = 0;
    bool other = false;
    for (int p = s.rowStart(r); p < s.rowStart(r + 1); ++p) {
      const double c = s.CPart(p);
      if (c == 0.0) continue;
      const int column = s.columnIndex(p);
      if (!isVoltage(column)) {
        other = true;
        continue;
      }
      derivative[static_cast<std::size_t>(column)] = 1;
      sum += c;
      size += std::fabs(c);
      if (held != 0) sets.Join(column, held);
      held = column;
    }
    if (held != 0 && (other || std::fabs(sum) > kCancelled * size)) tyingRows.push_back(held);
  }
  for (int column : tyingRows) tied[static_cast<std::size_t>(sets.Root(column))] = 1;
  found.part.assign(static_cast<std::size_t>(N + 1), 0);
  std::vector<int> number(static_cast<std::size_t>(N + 1), 0);
  for (int i = 1; i <= N; ++i) {
    if (!derivative[static_cast<std::size_t>(i)]) continue;
    const int root = sets.Root(i);
    if (tied[static_cast<std::size_t>(root)]) continue;
    int& n = number[static_cast<std::size_t>(root)];
    if (n == 0) n = ++found.count;
    found.part[static_cast<std::size_t>(i)] = n;
  }
  // A floating set lies inside one set of the equations: its level is held by inductors when that
  // set's is. Where such a level is read elsewhere, every floating level may follow it.
  const InductorHeldParts levels = FindInductorHeldParts(N);
  found.held.assign(static_cast<std::size_t>(found.count + 1), 0);
  for (int i = 1; i <= N && !levels.part.empty(); ++i)
    if (const int g = found.part[static_cast<std::size_t>(i)]; g != 0 && levels.part[static_cast<std::size_t>(i)] != 0)
      found.held[static_cast<std::size_t>(g)] = 1;
  found.split = found.held;
  if (levels.read) found.split.assign(found.split.size(), 1);
  found.levelsRead = levels.read;
  return found;
}

double WeighFloatingLevels(FloatingParts& parts, LevelDecision& last, double error, double levels, double without,
                           double step, int K, double TOL) {
  const double bound = 10.0 * TOL;
  const bool decided = levels > 0.0 && without < bound && !(error < bound);
  if (decided && last.decided && K == last.order && step <= 0.5 * last.step &&
      levels > last.share * std::pow(step / last.step, 1.5)) {
    for (std::size_t g = 1; g < parts.split.size(); ++g) parts.split[g] = 1;
    last.decided = false;
    return without;
  }
  last = {decided, levels, step, K};
  return error;
}

}  // namespace tirmex
