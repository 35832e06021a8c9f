// The branch graph: its loop search on the cases that decide its answer, and on random graphs
// against an independent oracle (a loop reported is a closed loop of entered branches; none is
// reported exactly when the branches form a forest).
#include "engine/model/branch_graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

struct Branch {
  int id, a, b;
};

// Enters the branches (current variable = its id, when within the nodes) and searches.
int Search(int n, const std::vector<Branch>& branches, std::vector<int>& loop) {
  EXPECT_EQ(InitBranchGraph(n), 1);
  for (const Branch& br : branches) EXPECT_EQ(AddGraphBranch(br.id, br.a, br.b, 0), 1);
  loop.assign(400, 0);
  const int k = FindBranchLoop(loop);
  loop.resize(static_cast<std::size_t>(std::max(k, 0)));
  return k;
}

// True when the listed branches form one closed loop, each used once.
bool IsClosedLoop(const std::vector<Branch>& branches, const std::vector<int>& loop) {
  std::map<int, Branch> byId;
  for (const Branch& b : branches) byId[b.id] = b;
  if (loop.empty() || std::set<int>(loop.begin(), loop.end()).size() != loop.size()) return false;
  std::map<int, int> degree;
  for (int id : loop) {
    if (!byId.contains(id)) return false;
    ++degree[byId[id].a];
    ++degree[byId[id].b];
  }
  for (auto [node, d] : degree)
    if (d % 2 != 0) return false;
  // Consecutive branches share a node, and so do the last and the first.
  for (std::size_t k = 0; k < loop.size(); ++k) {
    const Branch& x = byId[loop[k]];
    const Branch& y = byId[loop[(k + 1) % loop.size()]];
    if (x.a != y.a && x.a != y.b && x.b != y.a && x.b != y.b) return false;
  }
  return true;
}

bool HasCycle(int n, const std::vector<Branch>& branches) {
  std::vector<int> root(static_cast<std::size_t>(n) + 1);
  std::iota(root.begin(), root.end(), 0);
  auto find = [&](int x) {
    while (root[static_cast<std::size_t>(x)] != x) x = root[static_cast<std::size_t>(x)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(x)])];
    return x;
  };
  for (const Branch& b : branches) {
    const int ra = find(b.a), rb = find(b.b);
    if (ra == rb) return true;
    root[static_cast<std::size_t>(ra)] = rb;
  }
  return false;
}

class BranchGraphTest : public ::testing::Test {
 protected:
  void SetUp() override { TRCSTK = TraceStack{}; }
};

TEST_F(BranchGraphTest, TheSearchFindsTheLoopTheCasesDecide) {
  struct Case {
    const char* what;
    int n;
    std::vector<Branch> branches;
    std::vector<int> loop;
  } cases[] = {
      {"no branch", 3, {}, {}},
      {"a branch on itself", 3, {{1, 1, 2}, {7, 3, 3}}, {7}},
      {"two branches from the reference to one node", 3, {{4, 2, 0}, {5, 1, 3}, {9, 0, 2}}, {4, 9}},
      {"parallel branches between two nodes", 3, {{1, 1, 0}, {2, 1, 2}, {3, 2, 1}}, {2, 3}},
      // Closed by 4 at node 3, whose other end 4 hangs from 1 by 5: up from 4, down from 1 to 3.
      {"a ring", 4, {{1, 1, 0}, {2, 1, 2}, {3, 2, 3}, {4, 3, 4}, {5, 4, 1}}, {5, 2, 3, 4}},
      {"a tree", 5, {{1, 1, 0}, {2, 1, 2}, {3, 1, 3}, {4, 3, 4}, {5, 0, 5}}, {}},
      // Searched from node 3, the first end of the first branch left; closed by 3 at node 4.
      {"a ring apart from the reference", 5, {{1, 1, 0}, {2, 3, 4}, {3, 4, 5}, {4, 5, 3}}, {4, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> loop;
    EXPECT_EQ(Search(c.n, c.branches, loop), static_cast<int>(c.loop.size()));
    EXPECT_EQ(loop, c.loop);
    EXPECT_FALSE(BranchGraph.branches.Exists());
    EXPECT_EQ(TRCSTK.depth, 0);
  }
}

TEST_F(BranchGraphTest, MarksTheCurrentVariablesAndTheReachedNodes) {
  // One piece: the reference node, 1, 2. Another: 3 - 4 - 5, searched from 3, which stays unmarked.
  const int n = 10;
  ASSERT_EQ(InitBranchGraph(n), 1);
  ASSERT_EQ(AddGraphBranch(1, 1, 0, 6), 1);
  ASSERT_EQ(AddGraphBranch(2, 1, 2, 7), 1);
  ASSERT_EQ(AddGraphBranch(3, 3, 4, 8), 1);
  ASSERT_EQ(AddGraphBranch(4, 4, 5, 9), 1);
  std::vector<int> loop(10);
  ASSERT_EQ(FindBranchLoop(loop), 0);
  const int marked[] = {0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i <= n; ++i) EXPECT_EQ(GetGraphNodeMark(i), marked[i]) << i;
  EXPECT_EQ(GetGraphNodeMark(11), 0);
  EXPECT_EQ(GetGraphNodeMark(-1), 0);
}

TEST_F(BranchGraphTest, TheBranchArrayGrowsByTheNodeCount) {
  const int n = 200;
  ASSERT_EQ(InitBranchGraph(n), 1);
  for (int b = 1; b <= 200; ++b) ASSERT_EQ(AddGraphBranch(b, b, b == 1 ? 0 : b - 1, 0), 1);
  EXPECT_EQ(BranchGraph.capacity, 201);
  ASSERT_EQ(AddGraphBranch(201, 200, 0, 0), 1);
  EXPECT_EQ(BranchGraph.capacity, 401);
  std::vector<int> loop(400);
  const int k = FindBranchLoop(loop);
  EXPECT_EQ(k, 201);  // the chain and the closing branch
  loop.resize(static_cast<std::size_t>(k));
  std::vector<Branch> all;
  for (int b = 1; b <= 200; ++b) all.push_back({b, b, b == 1 ? 0 : b - 1});
  all.push_back({201, 200, 0});
  EXPECT_TRUE(IsClosedLoop(all, loop));
  // A graph of no nodes still takes branches.
  ASSERT_EQ(InitBranchGraph(0), 1);
  ASSERT_EQ(AddGraphBranch(1, 0, 0, 0), 1);
  ASSERT_EQ(AddGraphBranch(2, 0, 0, 0), 1);
  EXPECT_EQ(FindBranchLoop(loop), 1);
}

TEST_F(BranchGraphTest, ALoopLongerThanTheListIsCutToItsRoom) {
  ASSERT_EQ(InitBranchGraph(6), 1);
  for (int b = 1; b <= 6; ++b) ASSERT_EQ(AddGraphBranch(b, b, b % 6 + 1, 0), 1);
  std::vector<int> loop(3, -1);
  EXPECT_EQ(FindBranchLoop(loop), 3);
  for (int id : loop) EXPECT_GE(id, 1);
}

TEST_F(BranchGraphTest, RandomGraphsAgreeWithAnIndependentCycleTest) {
  std::mt19937 rng(2024);
  int loops = 0, forests = 0;
  for (int repeat = 0; repeat < 300; ++repeat) {
    const int n = 5 + repeat % 40;
    std::uniform_int_distribution<int> node(0, n);
    const int count = std::uniform_int_distribution<int>(0, n)(rng);
    std::vector<Branch> branches;
    for (int b = 1; b <= count; ++b) {
      int x = node(rng), y = node(rng);
      if (repeat % 3 != 0 && x == y) y = (x + 1) % (n + 1);
      branches.push_back({100 + b, x, y});
    }
    SCOPED_TRACE(testing::Message() << "repeat " << repeat);
    std::vector<int> loop;
    const int k = Search(n, branches, loop);
    EXPECT_EQ(k > 0, HasCycle(n, branches));
    if (k > 0) {
      EXPECT_TRUE(IsClosedLoop(branches, loop));
      ++loops;
    } else {
      ++forests;
    }
  }
  EXPECT_GT(loops, 30);
  EXPECT_GT(forests, 30);
}

}  // namespace
}  // namespace tirmex
