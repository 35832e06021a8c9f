// The orders of the drives' derivatives each variable holds, from the structure of G and C alone,
// against the networks' own equations worked by hand, and the states the error test weighs with the variables no state holds.
#include "engine/analyses/derivative_orders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirmex {
namespace {

// A row: (column, sigma) pairs, sigma 1 for a derivative entry, 0 for the variable itself.
using Row = std::vector<std::pair<int, int>>;

OrderedRows Rows(const std::vector<Row>& rows) {
  OrderedRows r;
  r.n = static_cast<int>(rows.size());
  r.rowStart.assign(1, 0);
  int position = 1;
  for (const Row& row : rows) {
    r.rowStart.push_back(position);
    for (const auto& [column, sigma] : row) {
      r.columns.push_back(column);
      r.sigma.push_back(static_cast<signed char>(sigma));
      ++position;
    }
  }
  r.rowStart.push_back(position);
  return r;
}

struct Network {
  std::string name;
  std::vector<Row> rows;
  std::vector<unsigned char> state;  // element j for variable j
  std::vector<int> order;            // element j for variable j
  std::vector<unsigned char> untested;
};
void PrintTo(const Network& net, std::ostream* os) { *os << net.name; }

class DerivativeOrdersTest : public ::testing::TestWithParam<Network> {};

TEST_P(DerivativeOrdersTest, OrdersAndTheStatesWeighedAsOthers) {
  const Network& net = GetParam();
  std::vector<int> order;
  ASSERT_TRUE(DerivativeOrders(Rows(net.rows), order));
  std::vector<int> expected = net.order;
  // The bound may exceed the exact order of a variable its row shares with a derivative; where the
  // table gives -9 only the test's verdict is checked.
  for (std::size_t j = 1; j < expected.size(); ++j)
    if (expected[j] != -9) EXPECT_EQ(order[j], expected[j]) << "variable " << j;
  std::vector<unsigned char> untested;
  UntestedVariables(order, net.state, untested);
  EXPECT_EQ(untested, net.untested);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, DerivativeOrdersTest,
    ::testing::Values(
        // E(t) -R- B, C at B: 1 V(A), 2 V(B), 3 I(E). KCL A, KCL B, the source's row.
        Network{"RcFromASource",
                {{{1, 0}, {2, 0}, {3, 0}}, {{1, 0}, {2, 1}}, {{1, 0}}},
                {0, 0, 1, 0},
                {0, 0, -1, 0},
                {0, 0, 0, 0}},
        // A capacitor across E(t): its current is E' (1 V(A), 2 I(E)): left in, as every variable
        // no state holds is where the drive's first derivative reaches it.
        Network{"CapacitorAcrossASource", {{{1, 1}, {2, 0}}, {{1, 0}}}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
        // J(t) into L5 alone, g V(A) into L4 alone: 1 V(A), 2 V(B), 3 I(L5), 4 I(L4).
        // Rows: KCL A (I5 = J), L5 (V(A) = L5 I5'), KCL B (I4 = g V(A)), L4 (V(B) = L4 I4').
        // I(L4) = g L5 J' is a state that is a derivative; V(B) = L4 g L5 J''.
        Network{"CurrentSteeredThroughTwoCutSets",
                {{{3, 0}}, {{1, 0}, {3, 1}}, {{4, 0}, {1, 0}}, {{2, 0}, {4, 1}}},
                {0, 0, 0, 1, 1},
                {0, 1, 2, 0, 1},
                {0, 0, 0, 0, 1}},
        // The same beside an RC of its own (5 V(C), 6 V(D), 7 I(E2)): the RC's state stays tested.
        Network{"ARcBesideTheChain",
                {{{3, 0}},
                 {{1, 0}, {3, 1}},
                 {{4, 0}, {1, 0}},
                 {{2, 0}, {4, 1}},
                 {{5, 0}, {6, 0}, {7, 0}},
                 {{5, 0}, {6, 1}},
                 {{5, 0}}},
                {0, 0, 0, 1, 1, 0, 1, 0},
                {0, 1, 2, 0, 1, 0, -1, 0},
                {0, 0, 0, 0, 1, 0, 0, 0}},
        // Two inductors in series fed by J(t), V(D) steering g V(D) into L4: 1 V(A), 2 V(D), 3 V(B),
        // 4 I(L5), 5 I(L6), 6 I(L4). V(A) = (L5 + L6) J' is bounded by 2 here.
        Network{"CurrentSteeredFromASeriesPair",
                {{{4, 0}},
                 {{1, 0}, {2, 0}, {4, 1}},
                 {{4, 0}, {5, 0}},
                 {{2, 0}, {5, 1}},
                 {{6, 0}, {2, 0}},
                 {{3, 0}, {6, 1}}},
                {0, 0, 0, 0, 1, 1, 1},
                {0, -9, 1, 2, 0, 0, 1},
                {0, 0, 0, 0, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<Network>& info) { return info.param.name; });

TEST(DerivativeOrders, NoTransversalOrATooLargeNetworkIsRefused) {
  std::vector<int> order;
  // Two rows on one column: no transversal.
  EXPECT_FALSE(DerivativeOrders(Rows({{{1, 0}}, {{1, 1}}}), order));
  OrderedRows large;
  large.n = kLargestOrderedNetwork + 1;
  EXPECT_FALSE(DerivativeOrders(large, order));
  // Rows out of range are refused, not read.
  OrderedRows broken = Rows({{{1, 0}}, {{3, 0}}});
  EXPECT_FALSE(DerivativeOrders(broken, order));
}

TEST(DerivativeOrders, TheTransversalTakesTheDerivativesItCan) {
  // Taking the first derivative entry of each row pairs row 1 with column 1 and leaves row 2 the
  // variable itself; the rows can swap to take a derivative each, and only then do the offsets
  // settle (at 0: an ODE, both orders below 0).
  std::vector<int> order;
  ASSERT_TRUE(DerivativeOrders(Rows({{{1, 1}, {2, 1}}, {{1, 1}, {2, 0}}}), order));
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], -1);
  EXPECT_EQ(order[2], -1);
}

}  // namespace
}  // namespace tirmex
