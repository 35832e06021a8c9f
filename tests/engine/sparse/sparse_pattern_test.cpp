// The ordering and the compressed pattern against a reference written here step by step the plain
// way (a full occupancy matrix, a scan of the remaining variables at every choice, pair tests), on
// grids, ladders and random networks with blocs and tied voltage-source branches.
#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "support/echo_pane_run.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {
namespace {

struct Reference {
  std::vector<int> pivotOrder, rowStart, columnIndex, sortedPosition, diagonalIndex;
  int structural = 0, filled = 0;
  long long rowSum = 0, rowSquares = 0;
};

// The minimum-fill ordering and the compressed rows, exactly as their steps read.
Reference ReferenceOrdering(const HandPattern& p) {
  const int n = p.n;
  std::vector<std::vector<char>> occ(static_cast<std::size_t>(n) + 1, std::vector<char>(static_cast<std::size_t>(n) + 1, 0));
  auto O = [&](int i, int j) -> char& { return occ[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]; };
  for (int i = 1; i <= n; ++i) O(i, i) = 1;
  for (auto [i, j] : p.marks) O(i, j) = O(j, i) = 1;
  std::vector<int> tied(static_cast<std::size_t>(n) + 1, 0);
  std::vector<char> freeFlag(static_cast<std::size_t>(n) + 1, 1);
  for (const auto& t : p.ties) {
    if (t[0] != 0) tied[static_cast<std::size_t>(t[0])] = t[2];
    if (t[1] != 0) tied[static_cast<std::size_t>(t[1])] = t[2];
    freeFlag[static_cast<std::size_t>(t[2])] = 0;
  }
  Reference r;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) r.structural += O(i, j);
  r.pivotOrder.assign(static_cast<std::size_t>(n) + 2, 0);
  std::vector<long long> fill(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> degree(static_cast<std::size_t>(n) + 1, 0);
  std::vector<char> eliminated(static_cast<std::size_t>(n) + 1, 0);
  auto F = [&](int v) -> long long& { return fill[static_cast<std::size_t>(v)]; };
  auto D = [&](int v) -> int& { return degree[static_cast<std::size_t>(v)]; };
  int base = 0;
  for (int b = 1; b <= p.blocs[0]; ++b) {
    std::vector<int> list;
    for (int i = 1; i <= n; ++i)
      if (p.blocs[static_cast<std::size_t>(i)] == b) list.push_back(i);
    const int c = static_cast<int>(list.size());
    std::vector<int> remaining = list;
    auto neighbours = [&](int v) {
      std::vector<int> out;
      for (int u : remaining)
        if (u != v && O(v, u)) out.push_back(u);
      return out;
    };
    for (int k = 0; k < c; ++k) {
      const int v = list[static_cast<std::size_t>(k)];
      std::vector<int> nb = neighbours(v);
      F(v) = 0;
      for (int x : nb)
        for (int y : nb)
          if (x != y && !O(x, y)) ++F(v);
      D(v) = static_cast<int>(nb.size()) + 1;
      r.pivotOrder[static_cast<std::size_t>(base + k + 1)] = 0;
      eliminated[static_cast<std::size_t>(v)] = 0;
    }
    int s = 1;
    bool finished = false;
    while (s <= c && !finished) {
      int chosen = 0;
      for (;;) {
        long long bestFill = static_cast<long long>(c) * c;
        int bestDegree = 0;
        for (int v : remaining)
          if (freeFlag[static_cast<std::size_t>(v)] && (F(v) < bestFill || (F(v) == bestFill && D(v) > bestDegree))) {
            chosen = v;
            bestFill = F(v);
            bestDegree = D(v);
          }
        if (chosen != 0) break;
        for (int v : remaining) freeFlag[static_cast<std::size_t>(v)] = 1;
      }
      const int piv = chosen;
      if (tied[static_cast<std::size_t>(piv)] != 0) freeFlag[static_cast<std::size_t>(tied[static_cast<std::size_t>(piv)])] = 1;
      const std::vector<int> around = neighbours(piv);
      for (int w : around) {
        for (int u : remaining) {
          if (u == w || u == piv || !O(w, u) || O(u, piv)) continue;
          F(w) -= 2;
          if (F(w) <= 0) break;
        }
        --D(w);
      }
      std::vector<int> N;
      for (int v : remaining)
        if (v == piv || O(piv, v)) N.push_back(v);
      std::vector<std::pair<int, int>> pairs;
      for (std::size_t a = 0; a < N.size(); ++a)
        for (std::size_t x = a + 1; x < N.size(); ++x)
          if (!O(N[a], N[x])) pairs.push_back({N[a], N[x]});
      auto waiting = [&](int u, int v) {
        const std::pair<int, int> key{std::min(u, v), std::max(u, v)};
        return std::find(pairs.begin(), pairs.end(), key) != pairs.end();
      };
      for (auto [a, x] : pairs) {
        for (auto [P, Q] : {std::pair{a, x}, std::pair{x, a}}) {
          for (int u : remaining) {
            if (u == P || u == Q || u == piv || !O(Q, u)) continue;
            if (O(u, P))
              F(u) -= 1;
            else if (!waiting(u, P))
              F(Q) += 2;
          }
          ++D(P);
        }
      }
      for (auto [a, x] : pairs) O(a, x) = O(x, a) = 1;
      finished = true;
      for (int u : remaining)
        if (u != piv && F(u) > 0) finished = false;
      eliminated[static_cast<std::size_t>(piv)] = 1;
      F(piv) = 0;
      D(piv) = 0;
      r.pivotOrder[static_cast<std::size_t>(base + s)] = piv;
      ++s;
      remaining.clear();
      for (int v : list)
        if (!eliminated[static_cast<std::size_t>(v)]) remaining.push_back(v);
      if (finished)
        for (int v : remaining) r.pivotOrder[static_cast<std::size_t>(base + s++)] = v;
    }
    base += s - 1;
  }
  // Compressed rows and the position maps.
  r.rowStart.assign(static_cast<std::size_t>(n) + 2, 0);
  r.columnIndex.push_back(0);
  r.sortedPosition.push_back(0);
  for (int i = 1; i <= n; ++i) {
    r.rowStart[static_cast<std::size_t>(i)] = r.filled + 1;
    for (int j = 1; j <= n; ++j)
      if (O(i, j)) {
        ++r.filled;
        r.columnIndex.push_back(j);
        r.sortedPosition.push_back(r.filled);
      }
  }
  r.rowStart[static_cast<std::size_t>(n) + 1] = r.filled + 1;
  std::vector<int> rank(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k <= n; ++k) rank[static_cast<std::size_t>(r.pivotOrder[static_cast<std::size_t>(k)])] = k;
  r.diagonalIndex.assign(static_cast<std::size_t>(n) + 1, 0);
  auto rankAt = [&](int k) { return rank[static_cast<std::size_t>(r.columnIndex[static_cast<std::size_t>(r.sortedPosition[static_cast<std::size_t>(k)])])]; };
  for (int i = 1; i <= n; ++i) {
    const int first = r.rowStart[static_cast<std::size_t>(i)], end = r.rowStart[static_cast<std::size_t>(i) + 1];
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int k = first; k + 1 < end; ++k)
        if (rankAt(k + 1) < rankAt(k)) {
          std::swap(r.sortedPosition[static_cast<std::size_t>(k)], r.sortedPosition[static_cast<std::size_t>(k) + 1]);
          swapped = true;
        }
    }
    for (int k = first; k < end; ++k)
      if (r.columnIndex[static_cast<std::size_t>(r.sortedPosition[static_cast<std::size_t>(k)])] == i) {
        r.diagonalIndex[static_cast<std::size_t>(i)] = k;
        break;
      }
  }
  std::vector<char> mark(static_cast<std::size_t>(n) + 1, 1);
  for (int k = 1; k <= n; ++k) {
    const int v = r.pivotOrder[static_cast<std::size_t>(k)];
    mark[static_cast<std::size_t>(v)] = 0;
    long long count = 0;
    for (int q = r.rowStart[static_cast<std::size_t>(v)]; q < r.rowStart[static_cast<std::size_t>(v) + 1]; ++q)
      if (mark[static_cast<std::size_t>(r.columnIndex[static_cast<std::size_t>(q)])]) ++count;
    r.rowSum += count;
    r.rowSquares += count * count;
  }
  return r;
}

std::vector<int> Copy(const RunArray<int>& a, int first, int last) {
  std::vector<int> out(static_cast<std::size_t>(first), 0);
  for (int k = first; k <= last; ++k) out.push_back(a(k));
  return out;
}

class SparsePattern : public SolverTest {
 protected:
  // Orders the pattern and compares every result with the reference.
  void ExpectLikeReference(const HandPattern& p) {
    const Reference r = ReferenceOrdering(p);
    int figures[4] = {};
    ASSERT_EQ(OrderPattern(p, figures), 1);
    const SparseMatrixStructureRecord& s = SparseMatrixStructure;
    EXPECT_EQ(Copy(s.pivotOrder, 1, p.n), std::vector<int>(r.pivotOrder.begin(), r.pivotOrder.end() - 1));
    EXPECT_EQ(Copy(s.rowStart, 1, p.n + 1), r.rowStart);
    EXPECT_EQ(Copy(s.columnIndex, 1, r.filled), r.columnIndex);
    EXPECT_EQ(Copy(s.sortedPosition, 1, r.filled), r.sortedPosition);
    EXPECT_EQ(Copy(s.diagonalIndex, 1, p.n), r.diagonalIndex);
    EXPECT_EQ(figures[0], r.structural);
    EXPECT_EQ(figures[1], r.filled);
    EXPECT_EQ(figures[2], r.rowSum);
    EXPECT_EQ(figures[3], r.rowSquares);
  }
};

TEST_F(SparsePattern, GridsOrderAsTheStepsSay) {
  for (auto [rows, columns] : {std::pair{1, 1}, {1, 7}, {2, 2}, {3, 3}, {4, 6}, {7, 7}, {10, 13}}) {
    SCOPED_TRACE(testing::Message() << rows << " x " << columns);
    ExpectLikeReference(Grid(rows, columns));
  }
}

TEST_F(SparsePattern, RandomNetworksWithBlocsAndTiedSourcesOrderAsTheStepsSay) {
  std::mt19937 rng(1905);
  struct Case {
    int nodes, sources, blocs;
    double density;
  } cases[] = {{12, 3, 1, 0.2}, {30, 6, 1, 0.1}, {40, 8, 3, 0.08}, {60, 10, 2, 0.05},
               {80, 20, 4, 0.04}, {120, 15, 5, 0.03}, {150, 30, 1, 0.02}};
  for (const Case& c : cases)
    for (int repeat = 0; repeat < 4; ++repeat) {
      SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.blocs << " blocs, repeat " << repeat);
      ExpectLikeReference(RandomNetwork(rng, c.nodes, c.sources, c.blocs, c.density));
    }
}

TEST_F(SparsePattern, TieBreaksAndFreeFlags) {
  // Equal fill: the larger degree wins; equal in both: the lower index.
  HandPattern star;  // 1 joins 2, 3 and 4 (which are joined among themselves): fill 0, degree 4
  star.n = 5;
  star.blocs = OneBloc(5);
  star.marks = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}, {4, 5}};
  ExpectLikeReference(star);
  EXPECT_EQ(SparseMatrixStructure.pivotOrder(1), 1);

  // A branch variable waits for one of its nodes; the node frees it.
  HandPattern source;
  source.n = 3;
  source.blocs = OneBloc(3);
  source.marks = {{1, 3}, {2, 3}, {1, 2}};
  source.ties = {{1, 2, 3}};
  ExpectLikeReference(source);
  EXPECT_NE(SparseMatrixStructure.pivotOrder(1), 3);

  // Once no fill is left the rest follows in index order, a branch variable before its waiting node.
  HandPattern waiting;
  waiting.n = 4;
  waiting.blocs = OneBloc(4);
  waiting.marks = {{2, 3}, {3, 4}, {1, 4}};
  waiting.ties = {{4, 0, 1}};
  ExpectLikeReference(waiting);
  EXPECT_EQ(Copy(SparseMatrixStructure.pivotOrder, 1, 4), (std::vector<int>{0, 2, 3, 1, 4}));

  // A bloc of branch variables only: none is free, so all become free.
  HandPattern held;
  held.n = 4;
  held.blocs = {2, 1, 1, 2, 2};
  held.marks = {{1, 2}, {3, 4}, {1, 3}};
  held.ties = {{1, 0, 3}, {2, 0, 4}};
  ExpectLikeReference(held);
  EXPECT_EQ(SparseMatrixStructure.pivotOrder(3), 3);
}

TEST_F(SparsePattern, AResistiveLadderOrdersWithoutFill) {
  // 399 nodes in a chain, each with a shunt to the reference, driven by a source at node 1.
  HandPattern ladder;
  ladder.n = 400;
  ladder.blocs = OneBloc(400);
  for (int i = 1; i < 399; ++i) ladder.marks.push_back({i, i + 1});
  ladder.marks.push_back({1, 400});
  ladder.ties = {{1, 0, 400}};
  ExpectLikeReference(ladder);
  int figures[4] = {};
  ASSERT_EQ(OrderPattern(ladder, figures), 1);
  EXPECT_EQ(figures[0], 400 + 2 * 399);
  EXPECT_EQ(figures[1], figures[0]);
}

TEST_F(SparsePattern, PivotRowStatisticsOfKnownPatterns) {
  // Each pivot row counts its columns not yet eliminated, the pivot's own excluded: r per step,
  // summed and summed in squares.
  struct Case {
    const char* name;
    int n;
    std::vector<std::pair<int, int>> marks;
    int structural, filled, rowSum, rowSquares;
  };
  const Case cases[] = {
      // Every pair coupled: order 1, 2, 3 with r = 2, 1, 0.
      {"triangle", 3, {{1, 2}, {1, 3}, {2, 3}}, 9, 9, 3, 5},
      // A centre with four leaves: leaves 2, 3, 4 first (r = 1 each), then the centre (r = 1, leaf
      // 5 left) and leaf 5 (r = 0).
      {"star", 5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}, 13, 13, 4, 4},
      // A cycle of four: node 1 first fills (2, 3); then 2 (r = 2: 3 and 4), 3 (r = 1), 4.
      {"cycle", 4, {{1, 2}, {2, 4}, {3, 4}, {1, 3}}, 12, 14, 5, 9},
  };
  for (const Case& c : cases) {
    HandPattern p;
    p.n = c.n;
    p.blocs = OneBloc(c.n);
    p.marks = c.marks;
    int figures[4] = {};
    ASSERT_EQ(OrderPattern(p, figures), 1) << c.name;
    EXPECT_EQ(figures[0], c.structural) << c.name;
    EXPECT_EQ(figures[1], c.filled) << c.name;
    EXPECT_EQ(figures[2], c.rowSum) << c.name;
    EXPECT_EQ(figures[3], c.rowSquares) << c.name;
    EXPECT_EQ(SolverStatistics.pivotRowSum, c.rowSum) << c.name;  // what the end-of-run statistics print
    EXPECT_EQ(SolverStatistics.pivotRowSquares, c.rowSquares) << c.name;
  }
}

TEST_F(SparsePattern, FillNeverCouplesBlocsAndEarlierBlocsComeFirst) {
  std::mt19937 rng(77);
  const HandPattern p = RandomNetwork(rng, 60, 5, 3, 0.1);
  ASSERT_EQ(OrderPattern(p), 1);
  const SparseMatrixStructureRecord& s = SparseMatrixStructure;
  std::set<std::pair<int, int>> marked;
  for (auto [i, j] : p.marks) marked.insert({i, j}), marked.insert({j, i});
  int step = 0;
  for (int b = 1; b <= 3; ++b)
    for (int i = 1; i <= p.n; ++i)
      if (p.blocs[static_cast<std::size_t>(i)] == b) {
        EXPECT_EQ(p.blocs[static_cast<std::size_t>(s.pivotOrder(++step))], b);
      }
  for (int i = 1; i <= p.n; ++i) {
    int lastBloc = 0;
    for (int q = s.rowStart(i); q < s.rowStart(i + 1); ++q) {
      const int j = s.columnIndex(q);
      if (p.blocs[static_cast<std::size_t>(i)] != p.blocs[static_cast<std::size_t>(j)]) {
        EXPECT_TRUE(marked.contains({i, j}));
      }
      const int blocOfSorted = p.blocs[static_cast<std::size_t>(s.columnIndex(s.sortedPosition(q)))];
      EXPECT_GE(blocOfSorted, lastBloc);
      lastBloc = blocOfSorted;
    }
  }
}

TEST_F(SparsePattern, OrderOneAndTheGetters) {
  HandPattern one;
  one.n = 1;
  one.blocs = OneBloc(1);
  int figures[4] = {};
  ASSERT_EQ(OrderPattern(one, figures), 1);
  const SparseMatrixStructureRecord& s = SparseMatrixStructure;
  EXPECT_EQ(s.pivotOrder(1), 1);
  EXPECT_EQ(s.filledNonzeros, 1);
  EXPECT_EQ(s.rowStart(1), 1);
  EXPECT_EQ(s.rowStart(2), 2);
  EXPECT_EQ(s.diagonalIndex(1), 1);
  EXPECT_EQ(figures[0], 1);

  const HandPattern grid = Grid(3, 3);  // the pattern keeps the bloc array by reference
  ASSERT_EQ(OrderPattern(grid), 1);
  int unity = 0, order = 0, nonzeros = 0;
  GetMatrixDimensions(unity, order, nonzeros);
  EXPECT_EQ(unity, 1);
  EXPECT_EQ(order, 9);
  EXPECT_EQ(nonzeros, GetFilledNonzeroCount());
  // Every stored position is found where it is, and nothing else is found.
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j) {
      const int p = FindPatternPosition(i, j);
      if (p != 0) {
        EXPECT_EQ(SparseMatrixStructure.columnIndex(p), j);
      }
      EXPECT_EQ(p != 0, FindPatternPosition(j, i) != 0);  // the pattern is symmetric
    }
  for (auto [i, j] : {std::pair{0, 1}, {1, 0}, {10, 1}, {1, 10}, {-1, 1}}) EXPECT_EQ(FindPatternPosition(i, j), 0);
  int columns[2] = {};
  const int row = 5;
  EXPECT_EQ(CopyRowColumns(row, columns), 2);  // only as many as there is room for
  EXPECT_EQ(columns[0], 2);
  std::vector<int> all(9);
  EXPECT_EQ(CopyRowColumns(row, all), 5);
  EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + 5), (std::vector<int>{2, 4, 5, 6, 8}));
  EXPECT_EQ(GetBlocVariableList(1)[0], 9);
  EXPECT_EQ(GetBlocVariableList(2)[0], 0);  // no such bloc: an empty list
  EXPECT_EQ(GetBlocNumbers()[0], 1);
}

TEST_F(SparsePattern, MarksAreSymmetricAndZeroMarksNothing) {
  HandPattern a;
  a.n = 4;
  a.blocs = OneBloc(4);
  a.marks = {{1, 3}, {3, 1}, {1, 3}, {0, 2}, {2, 0}, {4, 4}, {5, 1}, {2, -1}};
  int figures[4] = {};
  ASSERT_EQ(OrderPattern(a, figures), 1);
  EXPECT_EQ(figures[0], 4 + 2);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
}

TEST_F(SparsePattern, AVariableInNoBlocNeverEntersTheOrder) {
  HandPattern p;
  p.n = 4;
  p.blocs = {1, 1, 1, 0, 7};  // variable 3 in no bloc, variable 4 in a bloc beyond the count
  p.marks = {{1, 2}, {2, 3}, {3, 4}};
  ASSERT_EQ(OrderPattern(p), 1);
  const SparseMatrixStructureRecord& s = SparseMatrixStructure;
  EXPECT_EQ(s.pivotOrder(1) + s.pivotOrder(2), 3);
  EXPECT_EQ(s.pivotOrder(3), 0);
  EXPECT_EQ(s.filledNonzeros, 4 + 2 * 3);
}

// Restart clicked in the echo pane while the variables are renumbered: the pane shows the pivot at
// which the ordering took it.
TEST_F(SparsePattern, AStopRequestEndsTheOrderingWithoutAMessage) {
  EchoPaneRun run;
  run.Open();
  OPTCOM.noWindows = 0;
  RUNCOM.IECHO = 1;
  run.ClickRestart(4);  // a few polls into the ordering
  const HandPattern p = Grid(4, 4);
  EXPECT_EQ(OrderPattern(p), 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRestartRequested);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(EchoPaneRun::Pane().subPhase, 1);
  EXPECT_EQ(EchoPaneRun::Pane().subCount, 3);
  EXPECT_EQ(TRCSTK.depth, 0);  // every routine left the trace
}

}  // namespace
}  // namespace tirmex::test
