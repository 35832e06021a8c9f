// A linear network with a real pole p > 0 grows like e^(p t). Implicit steps longer than 1/p damp that
// mode (by 1/(1 - p h)) instead of following it, and no error estimate sees what they skipped: the run
// must find the pole, hold its steps below 1/p and end with message 610 where the growth overflows,
// whatever the ERROR. A stable network, whose poles all lie at s < 0, runs as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

std::string Description(const std::string& title, const std::string& network, const std::string& time,
                        const std::string& error, const std::string& outputs) {
  return title + "\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: TIME=" + time + "; ERROR=" + error +
         "; END;\n$OUT: " + outputs + "; END;\n$$STOP\n";
}

// Eight elements, one state: I(L4), with the source at rest,
//   p = (1 + Gs R4) / (L4 (g - Gs)),   Gs = 1/R3 + 1/R13 + 1/(R8 + R25),
// +1.6244E9 /s, as g (the transconductance of JG1) outweighs the shunt Gs. The drive's slow rise
// (2.5 us) feeds it from the start: the exact values are about e^773 at the first grid time, 476 ns,
// past any double. Every value the run listed there was below 1.5 at ERROR 1E-4 and 1E-6.
TEST(UnstablePoles, AHiddenRunawayEndsWithOverflowAtEveryError) {
  const double R3 = 1.3748483E+04, R4 = 1.0228777E+05, L4 = 7.8181595E-03, R8 = 6.9736636E+03, R13 = 1.4379115E+04,
               R25 = 1.0830615E+04, g = 2.0012395E-04;
  const double shunt = 1.0 / R3 + 1.0 / R13 + 1.0 / (R8 + R25);
  const double pole = (1.0 + shunt * R4) / (L4 * (g - shunt));
  ASSERT_NEAR(pole, 1.6244e9, 1e5);
  ASSERT_GT(pole * 4.76e-7, std::log(std::numeric_limits<double>::max()));
  const std::string network =
      "E1(N0,0)=1.4123598E+00*(1-EXP(-TIME/2.5148302E-06));\nR3(N3,N0)=1.3748483E+04;\nR4(N18,N3)=1.0228777E+05;\n"
      "L4(N0,N18)=7.8181595E-03;\nR8(N3,N15)=6.9736636E+03;\nR13(N0,N3)=1.4379115E+04;\nR25(N0,N15)=1.0830615E+04;\n"
      "JG1(N0,N18)=2.0012395E-04*V(N3);\n";
  for (const char* error : {"1E-4", "1E-6", "1E-8"}) {
    SCOPED_TRACE(std::string("ERROR=") + error);
    tirmex_test::RunOptions options;
    options.timeoutSeconds = 120;
    const auto r =
        RunTirmex(Description("Hidden pole", network, "0,9.52E-5,4.76E-7", error, "V(N3);V(N18);I(L4)"), options);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(r.listing, 2),
              (std::vector<std::string>{" Error 610  (in TRANSIENT ANALYSIS)", " Overflow in numerical integration"}))
        << r.listing;
    // Only the start is listed: no double holds the values at the first grid time.
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 1u) << r.listing;
    EXPECT_EQ(rows[0][0], 0.0);
  }
}

// Poles from -1E9 to -1E3 /s: an RC of 1 ns, an RL of 1 ms fed by a current, and a series RL whose
// middle node F only inductors reach (a cut of inductors: its diagonal is empty). Each part from rest:
//   V(B) = 1 - e^(-t/1ns),  I(L1) = 1m (1 - e^(-1000 t)),  I(L3) = 1m (1 - e^(-5E5 t)),
//   V(F) = L3 dI(L3)/dt = 0.5 e^(-5E5 t).
// The shortest steps' matrices and the longest ones' have the same sign of their determinant: each
// ERROR runs to the stop and lists those values (the jump of V(F) at the start and the slow drift of
// I(L1) keep the bounds above ERROR).
TEST(UnstablePoles, AStableNetworkOfWidelySpreadPolesRunsToItsStop) {
  const std::string network =
      "E1(A,0)=1;\nR1(A,B)=1E3;\nC1(B,0)=1E-12;\nJ1(0,D)=1E-3;\nR2(D,0)=1E3;\nL1(D,0)=1;\n"
      "E2(G,0)=1;\nR3(G,H)=1E3;\nL2(H,F)=1E-3;\nL3(F,0)=1E-3;\n";
  struct Case {
    const char* error;
    double bound;  // of the largest deviation, each value over its peak
  };
  for (const Case& c : {Case{"1E-4", 0.1}, Case{"1E-6", 1e-2}, Case{"1E-8", 2e-3}}) {
    SCOPED_TRACE(std::string("ERROR=") + c.error);
    const auto r = RunTirmex(Description("Stable spread", network, "0,2E-3,5E-6", c.error, "V(B);I(L1);V(F);I(L3)"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 401u) << r.listing;
    EXPECT_NEAR(rows.back()[0], 2e-3, 1e-12);
    double worst = 0.0;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 5u);
      const double t = row[0];
      if (t == 0.0) continue;
      worst = std::max({worst, std::fabs(row[1] - (1.0 - std::exp(-t / 1e-9))),
                        std::fabs(row[2] - 1e-3 * (1.0 - std::exp(-1000.0 * t))) / 1e-3,
                        std::fabs(row[3] - 0.5 * std::exp(-5e5 * t)) / 0.5,
                        std::fabs(row[4] - 1e-3 * (1.0 - std::exp(-5e5 * t))) / 1e-3});
    }
    EXPECT_LT(worst, c.bound);
  }
}

// A passive loop whose current a source holds through two coupled inductors and two capacitors: at
// ERROR 1E-12 its first steps are a few fs, where G is little more than a rounding beside s C. The
// sign those matrices give is no pole's: the run goes to its stop, as the network is passive.
TEST(UnstablePoles, APassiveLoopAtTheTightestErrorReadsNoPole) {
  const std::string network =
      "J1(N7,N6)=27m*(1-EXP(-TIME/0.36u));\nR6(N7,N5)=9.2;\nL2(N5,0)=1m;\nC2(N5,N2)=5.1n;\nC1(N6,N3)=2.3n;\n"
      "L1(N3,0)=22u;\nM1(L1,L2)=0.12m;\n";
  tirmex_test::RunOptions options;
  options.timeoutSeconds = 120;
  const auto r = RunTirmex(Description("Passive loop", network, "0,6.6u,33n", "1E-12", "V(N3);V(N5)"), options);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 201u) << r.listing;
  // The loop current is J1's: L1 carries it and L2 carries it back, V(N5) = (M1 - L2) J1'.
  for (const auto& row : rows) {
    const double t = row[0];
    if (t == 0.0) continue;
    const double dJ = 27e-3 * std::exp(-t / 0.36e-6) / 0.36e-6;
    EXPECT_NEAR(row[2], (0.12e-3 - 1e-3) * dJ, 1e-4) << t;
  }
}

}  // namespace
