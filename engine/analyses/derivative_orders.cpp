#include "engine/analyses/derivative_orders.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

namespace {

// Offsets beyond this are no network's: the iteration has not settled.
constexpr int kLargestOffset = 32;
// A row whose terms at the solution sum to more than this share of their magnitudes holds a source.
constexpr double kDrivenShare = 1e-10;
// and more than this many units of the last place of its terms at the weights' scale.
constexpr double kRoundingUnits = 64.0;

struct Transversal {
  std::vector<int> columnOf;    // row -> its column (0 none)
  std::vector<int> rowOf;       // column -> its row (0 none)
  std::vector<int> positionOf;  // row -> the position of its entry (from 1)
};

int Sigma(const OrderedRows& r, int p) { return r.sigma[static_cast<std::size_t>(p - 1)]; }
int Column(const OrderedRows& r, int p) { return r.columns[static_cast<std::size_t>(p - 1)]; }
int First(const OrderedRows& r, int i) { return r.rowStart[static_cast<std::size_t>(i)]; }
int End(const OrderedRows& r, int i) { return r.rowStart[static_cast<std::size_t>(i) + 1]; }

void Take(Transversal& t, int row, int column, int position) {
  t.columnOf[static_cast<std::size_t>(row)] = column;
  t.rowOf[static_cast<std::size_t>(column)] = row;
  t.positionOf[static_cast<std::size_t>(row)] = position;
}

// A transversal over every row, derivative entries taken first where they are free, then augmenting
// paths for the rows left (iterative, so a long chain of nodes cannot exhaust the stack).
bool FindTransversal(const OrderedRows& r, Transversal& t) {
  const int n = r.n;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  t.columnOf.assign(size, 0);
  t.rowOf.assign(size, 0);
  t.positionOf.assign(size, 0);
  for (int want = 1; want >= 0; --want)
    for (int i = 1; i <= n; ++i) {
      if (t.columnOf[static_cast<std::size_t>(i)] != 0) continue;
      for (int p = First(r, i); p < End(r, i); ++p)
        if (Sigma(r, p) == want && t.rowOf[static_cast<std::size_t>(Column(r, p))] == 0) {
          Take(t, i, Column(r, p), p);
          break;
        }
    }
  struct Frame {
    int row, next, position;
  };
  std::vector<int> seen(size, 0);
  std::vector<Frame> stack;
  int stamp = 0;
  for (int root = 1; root <= n; ++root) {
    if (t.columnOf[static_cast<std::size_t>(root)] != 0) continue;
    ++stamp;
    stack.assign(1, Frame{root, First(r, root), 0});
    bool augmented = false;
    while (!stack.empty() && !augmented) {
      Frame& top = stack.back();
      if (top.next >= End(r, top.row)) {
        stack.pop_back();
        continue;
      }
      const int p = top.next++;
      const int c = Column(r, p);
      if (Sigma(r, p) < 0 || seen[static_cast<std::size_t>(c)] == stamp) continue;
      seen[static_cast<std::size_t>(c)] = stamp;
      top.position = p;
      const int owner = t.rowOf[static_cast<std::size_t>(c)];
      if (owner == 0) {
        // Each row on the path takes the column it was exploring; the next one's column is free then.
        for (auto f = stack.rbegin(); f != stack.rend(); ++f) Take(t, f->row, Column(r, f->position), f->position);
        augmented = true;
      } else {
        stack.push_back(Frame{owner, First(r, owner), 0});
      }
    }
    if (!augmented) return false;
  }
  return true;
}

// Raises the transversal's count of derivative entries to the largest: while the rows can pass
// their columns round a cycle that gains derivative entries, they do (longest paths by rounds of
// relaxation; a cycle in the predecessors is such a cycle).
void RaiseTransversalWeight(const OrderedRows& r, Transversal& t) {
  const int n = r.n;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  std::vector<int> gain(size), predecessor(size), via(size), mark(size);
  for (int cycles = 0; cycles <= n; ++cycles) {
    std::fill(gain.begin(), gain.end(), 0);
    std::fill(predecessor.begin(), predecessor.end(), 0);
    int found = 0;
    for (int round = 1; round <= n && found == 0; ++round) {
      bool changed = false;
      for (int u = 1; u <= n; ++u) {
        const int held = Sigma(r, t.positionOf[static_cast<std::size_t>(u)]);
        for (int p = First(r, u); p < End(r, u); ++p) {
          const int j = Column(r, p);
          if (Sigma(r, p) < 0 || j == t.columnOf[static_cast<std::size_t>(u)]) continue;
          const int v = t.rowOf[static_cast<std::size_t>(j)];
          const int g = gain[static_cast<std::size_t>(u)] + Sigma(r, p) - held;
          if (g > gain[static_cast<std::size_t>(v)]) {
            gain[static_cast<std::size_t>(v)] = g;
            predecessor[static_cast<std::size_t>(v)] = u;
            via[static_cast<std::size_t>(v)] = p;
            changed = true;
          }
        }
      }
      if (!changed) return;
      // A cycle among the predecessors gains: walk them from each row once.
      std::fill(mark.begin(), mark.end(), 0);
      for (int s = 1; s <= n && found == 0; ++s) {
        int x = s;
        while (x != 0 && mark[static_cast<std::size_t>(x)] == 0) {
          mark[static_cast<std::size_t>(x)] = s;
          x = predecessor[static_cast<std::size_t>(x)];
        }
        if (x != 0 && mark[static_cast<std::size_t>(x)] == s) found = x;
      }
    }
    if (found == 0) return;
    // Each row of the cycle takes the column of the row after it.
    std::vector<std::pair<int, int>> moves;
    int y = found;
    do {
      moves.emplace_back(predecessor[static_cast<std::size_t>(y)], via[static_cast<std::size_t>(y)]);
      y = predecessor[static_cast<std::size_t>(y)];
    } while (y != found && moves.size() <= size);
    for (const auto& move : moves) Take(t, move.first, Column(r, move.second), move.second);
  }
}

const std::vector<unsigned char>* gUntested = nullptr;

}  // namespace

bool DerivativeOffsets(const OrderedRows& r, OrderOffsets& o) {
  o = OrderOffsets{};
  const int n = r.n;
  if (n < 1 || n > kLargestOrderedNetwork || r.rowStart.size() < static_cast<std::size_t>(n) + 2) return false;
  const int positions = r.rowStart[static_cast<std::size_t>(n) + 1] - 1;
  if (positions < 0 || r.columns.size() < static_cast<std::size_t>(positions) ||
      r.sigma.size() < static_cast<std::size_t>(positions))
    return false;
  for (int i = 1; i <= n; ++i)
    if (First(r, i) < 1 || End(r, i) < First(r, i) || End(r, i) > positions + 1) return false;
  for (int p = 1; p <= positions; ++p)
    if (Column(r, p) < 1 || Column(r, p) > n) return false;
  Transversal t;
  if (!FindTransversal(r, t)) return false;
  RaiseTransversalWeight(r, t);
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  // The least offsets, from c = 0 upwards.
  std::vector<int> c(size, 0), d(size, 0);
  bool settled = false;
  for (int sweep = 0; sweep <= kLargestOffset && !settled; ++sweep) {
    std::fill(d.begin(), d.end(), 0);
    for (int i = 1; i <= n; ++i)
      for (int p = First(r, i); p < End(r, i); ++p)
        if (Sigma(r, p) >= 0)
          d[static_cast<std::size_t>(Column(r, p))] =
              std::max(d[static_cast<std::size_t>(Column(r, p))], Sigma(r, p) + c[static_cast<std::size_t>(i)]);
    settled = true;
    for (int i = 1; i <= n; ++i) {
      const int next = d[static_cast<std::size_t>(t.columnOf[static_cast<std::size_t>(i)])] -
                       Sigma(r, t.positionOf[static_cast<std::size_t>(i)]);
      if (next != c[static_cast<std::size_t>(i)]) settled = false;
      if (next > kLargestOffset) return false;
      c[static_cast<std::size_t>(i)] = next;
    }
  }
  if (!settled) return false;
  o.n = n;
  o.c = std::move(c);
  o.d = std::move(d);
  o.rowOf = std::move(t.rowOf);
  // Who reads each variable: the variables whose rows hold it.
  o.userStart.assign(size + 1, 0);
  for (int i = 1; i <= n; ++i)
    for (int p = First(r, i); p < End(r, i); ++p)
      if (Sigma(r, p) >= 0) ++o.userStart[static_cast<std::size_t>(Column(r, p))];
  for (std::size_t k = 1; k <= size; ++k) o.userStart[k] += o.userStart[k - 1];
  o.users.assign(static_cast<std::size_t>(o.userStart[size]), 0);
  for (int i = 1; i <= n; ++i)
    for (int p = First(r, i); p < End(r, i); ++p)
      if (Sigma(r, p) >= 0)
        o.users[static_cast<std::size_t>(--o.userStart[static_cast<std::size_t>(Column(r, p))])] =
            t.columnOf[static_cast<std::size_t>(i)];
  return true;
}

void DerivativeOrders(const OrderOffsets& o, const std::vector<unsigned char>& driven, std::vector<int>& order) {
  const int n = o.n;
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  // reach(j): the largest c over the driven rows that variable j's row reaches through its entries.
  constexpr int kNone = -(kLargestOffset + 1);
  std::vector<int> reach(size, kNone), work;
  for (int j = 1; j <= n; ++j) {
    const std::size_t row = static_cast<std::size_t>(o.rowOf[static_cast<std::size_t>(j)]);
    if (row < driven.size() && driven[row] != 0) {
      reach[static_cast<std::size_t>(j)] = o.c[row];
      work.push_back(j);
    }
  }
  while (!work.empty()) {
    const int k = work.back();
    work.pop_back();
    const int value = reach[static_cast<std::size_t>(k)];
    for (int u = o.userStart[static_cast<std::size_t>(k)]; u < o.userStart[static_cast<std::size_t>(k) + 1]; ++u) {
      const int j = o.users[static_cast<std::size_t>(u)];
      if (value > reach[static_cast<std::size_t>(j)]) {
        reach[static_cast<std::size_t>(j)] = value;
        work.push_back(j);
      }
    }
  }
  order.assign(size, kNone);
  for (int j = 1; j <= n; ++j)
    if (reach[static_cast<std::size_t>(j)] != kNone)
      order[static_cast<std::size_t>(j)] = reach[static_cast<std::size_t>(j)] - o.d[static_cast<std::size_t>(j)];
}

bool DerivativeOrders(const OrderedRows& r, std::vector<int>& order) {
  order.clear();
  OrderOffsets o;
  if (!DerivativeOffsets(r, o)) return false;
  DerivativeOrders(o, std::vector<unsigned char>(static_cast<std::size_t>(r.n) + 1, 1), order);
  return true;
}

void UntestedVariables(const std::vector<int>& order, const std::vector<unsigned char>& stateColumn,
                       std::vector<unsigned char>& untested) {
  untested.assign(order.size(), 0);
  for (std::size_t j = 1; j < order.size(); ++j) {
    const bool state = j < stateColumn.size() && stateColumn[j] != 0;
    if (state && order[j] >= 1) untested[j] = 1;
  }
}

bool DerivativeChains::Start() {
  active_ = false;
  untested_.clear();
  const JacobianRowsView rows = JacobianRows();
  if (!rows.Whole()) return false;
  const int n = static_cast<int>(rows.rowStart.size()) - 2;
  if (n < 1 || n > kLargestOrderedNetwork) return false;
  const int positions = rows.rowStart[static_cast<std::size_t>(n) + 1] - 1;
  const RunArray<double>* G = nullptr;
  const RunArray<double>* C = nullptr;
  GetJacobianParts(G, C);
  if (G == nullptr || C == nullptr) return false;
  const std::span<const double> g = G->Stretch(1, positions), c = C->Stretch(1, positions);
  if (static_cast<int>(g.size()) != positions || static_cast<int>(c.size()) != positions) return false;
  rows_ = OrderedRows{};
  rows_.n = n;
  rows_.rowStart.assign(rows.rowStart.begin(), rows.rowStart.begin() + n + 2);
  rows_.columns.assign(rows.columns.begin(), rows.columns.begin() + positions);
  rows_.sigma.resize(static_cast<std::size_t>(positions));
  for (std::size_t p = 0; p < static_cast<std::size_t>(positions); ++p)
    rows_.sigma[p] = static_cast<signed char>(c[p] != 0.0 ? 1 : g[p] != 0.0 ? 0 : -1);
  if (!DerivativeOffsets(rows_, offsets_)) return false;
  state_.assign(static_cast<std::size_t>(n) + 1, 0);
  for (int j = 1; j <= n; ++j) state_[static_cast<std::size_t>(j)] = IsStateColumn(j) != 0 ? 1 : 0;
  // Were every row driven, would any variable be left out? Most networks: none, and nothing more
  // is done for them in the series.
  std::vector<int> order;
  std::vector<unsigned char> untested;
  DerivativeOrders(offsets_, std::vector<unsigned char>(static_cast<std::size_t>(n) + 1, 1), order);
  UntestedVariables(order, state_, untested);
  if (std::find(untested.begin(), untested.end(), 1) == untested.end()) return true;
  driven_.assign(static_cast<std::size_t>(n) + 1, 0);
  active_ = true;
  return true;
}

void DerivativeChains::Update(std::span<const double> x, std::span<const double> xdot,
                              std::span<const double> weights) {
  if (!active_) return;
  const int n = rows_.n;
  if (x.size() < static_cast<std::size_t>(n) || xdot.size() < static_cast<std::size_t>(n) ||
      weights.size() < static_cast<std::size_t>(n))
    return;
  const RunArray<double>* G = nullptr;
  const RunArray<double>* C = nullptr;
  GetJacobianParts(G, C);
  const int positions = rows_.rowStart[static_cast<std::size_t>(n) + 1] - 1;
  const std::span<const double> g = G->Stretch(1, positions), c = C->Stretch(1, positions);
  if (static_cast<int>(g.size()) != positions || static_cast<int>(c.size()) != positions) return;
  // A row is driven where its terms at the solution leave more than their rounding, and more than
  // the rounding of its variables at the scale the error test weighs them: the source's value (a
  // row no source reaches sums to its rounding, and a variable such a row alone holds at 0 is 0 up
  // to the rounding of the values around it).
  bool more = false;
  for (int i = 1; i <= n; ++i) {
    if (driven_[static_cast<std::size_t>(i)] != 0) continue;
    double sum = 0.0, terms = 0.0, scale = 0.0;
    for (int p = First(rows_, i); p < End(rows_, i); ++p) {
      const std::size_t k = static_cast<std::size_t>(p - 1);
      const std::size_t j = static_cast<std::size_t>(Column(rows_, p) - 1);
      sum += g[k] * x[j] + c[k] * xdot[j];
      terms += std::fabs(g[k] * x[j]) + std::fabs(c[k] * xdot[j]);
      scale += std::fabs(g[k]) * weights[j];
    }
    if (std::fabs(sum) > kDrivenShare * terms &&
        std::fabs(sum) > kRoundingUnits * std::numeric_limits<double>::epsilon() * scale) {
      driven_[static_cast<std::size_t>(i)] = 1;
      more = true;
    }
  }
  if (!more) return;
  std::vector<int> order;
  DerivativeOrders(offsets_, driven_, order);
  UntestedVariables(order, state_, untested_);
}

int TestedColumn(const int& column) {
  if (gUntested != nullptr && column >= 1 && static_cast<std::size_t>(column) < gUntested->size() &&
      (*gUntested)[static_cast<std::size_t>(column)] != 0)
    return 0;
  return IsStateColumn(column);
}

void SetUntestedVariables(const std::vector<unsigned char>* untested) { gUntested = untested; }

}  // namespace tirmex
