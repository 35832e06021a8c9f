// Transport delays as a user meets them with "tirmex -B": a delay line follows the shifted sine, a
// delay differential equation follows its closed form piece by piece, a delay that grows with
// TIME keeps its history as its ring grows, and a delayed value carries its derivative by a
// sensitivity parameter from its history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

TEST(TransportDelays, ADelayLineFollowsTheShiftedSine) {
  const double w = 2 * M_PI * 50;
  const auto r = RunTirmex(
      "Delay line\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\nE2(B,0)=DEL(V(A),1m);\nR2(B,0)=1k;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,20m,0.25m; HMAX=10u; END;\n$DET: TIME=1m;\nEND;\n$OUT: V(A); V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 81u) << r.listing;
  double worst = 0.0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    const double t = row[0];
    // Before the delay has passed, the first value of the line: sin(0).
    const double exact = t <= 1e-3 ? 0.0 : std::sin(w * (t - 1e-3));
    worst = std::max(worst, std::fabs(row[2] - exact));
  }
  EXPECT_LT(worst, 1e-5);
}

// In a periodic transient TIME starts again at 0 in every period: from the second period on the
// delay reaches back into the end of the period before.
TEST(TransportDelays, APeriodicTransientDelaysAcrossItsPeriodEnds) {
  const double w = 2 * M_PI * 50;
  const auto r = RunTirmex(
      "Periodic delay\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\nE2(B,0)=DEL(V(A),1m);\nR2(B,0)=1k;\n"
      "END;\n$$TRA\n$PAR: TIME=0,20m,0.5m; HMAX=10u; PERIOD=20m; NPER=3; END;\n$DET: TIME=1m;\nEND;\n"
      "$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 41u + 2 * 40u) << r.listing;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const double t = rows[k][0];
    const bool first = k <= 40;
    const double exact = first && t <= 1e-3 ? 0.0 : std::sin(w * (t - 1e-3));
    EXPECT_NEAR(rows[k][1], exact, 1e-5) << "row " << k << " TIME " << t;
  }
}

// x' = -x(t - 1) with x = 1 up to t = 0: 1 - t on [0, 1], then 1 - t + (t-1)^2/2, then minus (t-2)^3/6.
TEST(TransportDelays, ADelayEquationFollowsItsPiecewiseClosedForm) {
  const auto r = RunTirmex(
      "Delay equation\n$$DES\n$NET:\nC1(X,0)=1;\nJ1(X,0)=DEL(V(X),1);\nEND;\n$$TRA\n$INI: V(X)=1; END;\n"
      "$PAR: TIME=0,3,0.05; ERROR=1E-6; END;\n$OUT: V(X); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 61u) << r.listing;
  for (const auto& row : rows) {
    const double t = row[0];
    double exact = 1.0 - t;
    if (t > 1.0) exact += (t - 1.0) * (t - 1.0) / 2.0;
    if (t > 2.0) exact -= (t - 2.0) * (t - 2.0) * (t - 2.0) / 6.0;
    EXPECT_NEAR(row[1], exact, 1e-4) << "TIME " << t;
  }
}

// The delay grows to 10 s over 20000 steps: the history of 100 points grows many times.
TEST(TransportDelays, ADelayGrowingWithTimeKeepsItsHistory) {
  const auto r = RunTirmex(
      "Growing delay\n$$DES\n$NET:\nE1(A,0)=SIN(TIME);\nR1(A,0)=1k;\nE2(B,0)=DEL(V(A),0.5*TIME+1m);\nR2(B,0)=1k;\n"
      "END;\n$$TRA\n$PAR: TIME=0,20,1; HMAX=1m; END;\n$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 21u) << r.listing;
  for (const auto& row : rows) {
    const double t = row[0];
    const double exact = t - (0.5 * t + 1e-3) <= 0.0 ? 0.0 : std::sin(0.5 * t - 1e-3);
    EXPECT_NEAR(row[1], exact, 1e-5) << "TIME " << t;
  }
}

// The delayed value's derivative by K comes from the history of V(A) = sin(K w t), whose
// derivative is w t cos(w t) at K = 1, whatever the function holding the DEL names: a plain DEL,
// one in an expression, one inside a function the component calls, and one beside K itself.
TEST(TransportDelays, ADelayedValueCarriesItsParameterDerivative) {
  const double w = 2 * M_PI * 50, tau = 1e-3;
  const struct {
    const char* function;
    double factor;
    double offset;  // the derivative of the component's own use of K
  } cases[] = {
      {"DEL(V(A),1m)", 1.0, 0.0},
      {"2*DEL(V(A),1m)", 2.0, 0.0},
      {"DL(V(A))", 1.0, 0.0},
      {"DEL(V(A),1m)+1E-6*K", 1.0, 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    const auto r = RunTirmex(std::string("Delay sensitivity\n$$DES\n$CON: K=1; END;\n$FUN:\nDL(X);\nDL=DEL(X,1m);\nEND;\n"
                                         "$NET:\nE1(A,0)=SIN(K*2*PI*50*TIME);\nR1(A,0)=1k;\nE2(B,0)=") +
                             c.function +
                             ";\nR2(B,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,5m,0.25m; HMAX=10u; END;\n$DET: TIME=1m;\nEND;\n"
                             "$OUT: V(B); (V(B),DER(K)); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 21u) << r.listing;
    for (const auto& row : rows) {
      ASSERT_EQ(row.size(), 3u);
      const double s = row[0] - tau;
      // Before the delay has passed, the first value of the line: sin(0), with derivative 0.
      const double value = s <= 0.0 ? 0.0 : c.factor * std::sin(w * s);
      const double derivative = (s <= 0.0 ? 0.0 : c.factor * w * s * std::cos(w * s)) + c.offset;
      EXPECT_NEAR(row[1], value, 1e-5) << "TIME " << row[0];
      EXPECT_NEAR(row[2], derivative, 1e-5 * std::max(1.0, std::fabs(derivative))) << "TIME " << row[0];
    }
  }
}

// The delayed source charges C1 through R1: the capacitor voltage's derivative by K, which the
// sensitivity equations carry on from the delay, against centred differences of runs at K -+ 1E-3
// (seven printed digits make the differences good to about 5E-5).
TEST(TransportDelays, AStateFedByADelayFollowsCentredDifferences) {
  auto run = [](const char* k) {
    return RunTirmex(std::string("Delayed RC\n$$DES\n$CON: K=") + k +
                     "; END;\n$NET:\nE1(A,0)=SIN(K*2*PI*50*TIME);\nR0(A,0)=1k;\nE2(B,0)=DEL(V(A),1m);\nR1(B,C)=1k;\n"
                     "C1(C,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=0,10m,1m; HMAX=10u; ERROR=1E-7; END;\n$DET: TIME=1m;\nEND;\n"
                     "$OUT: V(C); (V(C),DER(K)); END;\n$$STOP\n");
  };
  const auto at = run("1"), up = run("1.001"), down = run("0.999");
  for (const auto* r : {&at, &up, &down}) ASSERT_EQ(r->exitStatus, 0) << r->console << r->listing;
  const auto rows = ListingRows(at.listing), upper = ListingRows(up.listing), lower = ListingRows(down.listing);
  ASSERT_EQ(rows.size(), 11u) << at.listing;
  ASSERT_EQ(upper.size(), rows.size());
  ASSERT_EQ(lower.size(), rows.size());
  double largest = 0.0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 3u);
    const double centred = (upper[k][1] - lower[k][1]) / 2e-3;
    EXPECT_NEAR(rows[k][2], centred, 2e-4) << "TIME " << rows[k][0];
    largest = std::max(largest, std::fabs(rows[k][2]));
  }
  // The derivative is no echo of zero: it swings past 2 by 10 ms.
  EXPECT_GT(largest, 1.5);
}

}  // namespace
