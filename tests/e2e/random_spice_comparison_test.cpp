// Seeded random RLC networks (support/random_networks.hpp) against ngspice: the operating point, the
// AC response and the transient of each, with the tolerances of support/spice_differential.hpp.
// A few fixed seeds run here, each a test of its own; scripts/random-spice runs any range of seeds.
// Skipped where ngspice is not installed; scripts/setup installs it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "support/random_networks.hpp"
#include "support/spice_differential.hpp"

using tirmex_test::MakeRandomNetwork;
using tirmex_test::RandomAnalysis;
using tirmex_test::RandomNetwork;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The differential runs rest on this: a seed draws one circuit, and both simulators get all of it.
TEST(RandomNetworks, ASeedDrawsOneCircuitForBothSimulators) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const RandomNetwork a = MakeRandomNetwork(seed), b = MakeRandomNetwork(seed);
    for (RandomAnalysis analysis : {RandomAnalysis::kDc, RandomAnalysis::kAc, RandomAnalysis::kTransient})
      ASSERT_EQ(TirmexDescription(a, analysis), TirmexDescription(b, analysis));
    ASSERT_EQ(SpiceNetlist(a), SpiceNetlist(b));
    const std::string description = TirmexDescription(a, RandomAnalysis::kTransient), netlist = SpiceNetlist(a);
    ASSERT_FALSE(a.elements.empty());
    for (const auto& e : a.elements) {
      EXPECT_NE(description.find("\n" + e.name + "(" + e.a + "," + e.b + ")=" + e.value + ";\n"), std::string::npos)
          << e.name;
      EXPECT_NE(netlist.find("\n" + Lower(e.name + " " + e.a + " " + e.b) + " " + e.value + "\n"), std::string::npos)
          << e.name;
    }
  }
  EXPECT_NE(TirmexDescription(MakeRandomNetwork(1), RandomAnalysis::kTransient),
            TirmexDescription(MakeRandomNetwork(2), RandomAnalysis::kTransient));
}

class RandomSpiceComparison : public testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomSpiceComparison, AgreesWithNgspiceInEveryAnalysis) {
  if (!tirmex_test::HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const auto outcome = tirmex_test::CompareWithNgspice(MakeRandomNetwork(GetParam()));
  ASSERT_EQ(outcome.verdicts.size(), 3u);
  EXPECT_TRUE(outcome.Agrees()) << outcome.network.Summary() << "\n"
                                << outcome.Disagreements() << "scripts/random-spice --show " << GetParam()
                                << " prints its descriptions and netlist";
}

// Between them: every source shape, both kinds of source, dead ends, floating branches and
// cut-sets of inductors. In 139, 140, 144, 146 and 345 a current source drives a part holding
// capacitors whose only way to ground is through inductors: its level jumps at the start.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomSpiceComparison, testing::Values(4, 11, 59, 96, 98, 139, 140, 144, 146, 345));

}  // namespace
