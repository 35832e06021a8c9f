// Impulses are known by what the solution does, whatever the shape that makes them: a variable that
// the network makes the time derivative of a quantity that jumps is refused with 631, which names it
// and the time; the same shapes with drives whose derivatives do not jump, or with a resistor that
// gives the jumping current another way, run to their exact values (closed forms below). A
// first-order jump (a current step into an inductor alone) is taken at the start, as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

std::string Description(const std::string& title, const std::string& network, const std::string& error,
                        const std::string& outputs, const std::string& time = "0,5E-6,1E-6",
                        const std::string& more = "") {
  return title + "\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: TIME=" + time + "; ERROR=" + error + "; END;\n" +
         more + "$OUT: " + outputs + "; END;\n$$STOP\n";
}

std::vector<std::string> Refusal(const std::string& bracket) {
  return {" Error 631  (in TRANSIENT ANALYSIS)", " Impulse: the network makes this variable the time derivative of a value",
          " that jumps here. Connect a resistor to it", " " + bracket};
}

// A ramped current I0 (1 - e^(-t/tau)): its slope jumps from 0 to I0 / tau at the start.
const std::string kRamp = "1E-1*(1-EXP(-TIME/1E-6))";

// Each network's exact solution carries an impulse at the start in the variable named (the second
// derivative of the ramp, or the derivative of a current that a capacitor's current makes jump), or at
// the corner of a piecewise-linear drive made an event: the run stops there and names it.
TEST(Impulses, EveryShapeOfImpulseIsRefusedByName) {
  struct Case {
    const char* what;
    std::string network;
    const char* bracket;
    std::string time = "0,5E-6,1E-6", more;
  };
  const std::vector<Case> cases = {
      {"a ramp into two inductors in parallel, their voltage steering a current into L4",
       "J1(0,A)=" + kRamp + ";\nL5(A,0)=1E-5;\nL6(A,0)=2E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 0.00000E+00]"},
      {"the same through two inductors in series, read at their middle",
       "J1(0,A)=" + kRamp + ";\nL5(A,D)=1E-5;\nL6(D,0)=2E-5;\nJG1(0,B)=1E-2*V(D);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 0.00000E+00]"},
      {"the drive a current-controlled current source",
       "E2(S,0)=1-EXP(-TIME/1E-6);\nR2(S,0)=10;\nJI1(0,A)=I(E2);\nL5(A,0)=1E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 0.00000E+00]"},
      {"a level copied by a voltage-controlled voltage source before it steers the current",
       "J1(0,A)=" + kRamp + ";\nL5(A,0)=1E-5;\nE1(C,0)=2*V(A);\nR1(C,0)=1E3;\nJG1(0,B)=1E-2*V(C);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 0.00000E+00]"},
      {"a voltage-controlled voltage source copies the jumping level across a capacitor: a current impulse",
       "J1(0,A)=" + kRamp + ";\nL5(A,0)=1E-5;\nE1(B,0)=2*V(A);\nC1(B,0)=1E-9;\nR1(B,0)=2E3;\n",
       "[I(E1) at TIME= 0.00000E+00]"},
      {"a capacitor across a ramped source, whose current a current-controlled source sends into L4",
       "E1(N,0)=1-EXP(-TIME/1E-6);\nC1(N,0)=1E-8;\nJF1(0,B)=0.5*I(E1);\nL4(B,0)=1E-5;\n", "[V(B) at TIME= 0.00000E+00]"},
      {"a current-controlled voltage source copies a capacitor loop's current across a capacitor",
       "E1(N,0)=1-EXP(-TIME/1E-6);\nC1(N,0)=1E-8;\nEH1(B,0)=1E2*I(E1);\nC2(B,0)=1E-9;\n",
       "[I(EH1) at TIME= 0.00000E+00]"},
      {"a current step into two inductors in parallel: their voltage steers the current of a third",
       "J1(0,A)=1E-3;\nL5(A,0)=1E-5;\nL6(A,0)=2E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 0.00000E+00]"},
      {"a piecewise-linear current whose corner at 1 us is an event",
       "J1(0,A)=PWL(TIME,(0,0),(1E-6,0),(3E-6,2E-3));\nL5(A,0)=1E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\n",
       "[V(B) at TIME= 1.00000E-06]", "0,4E-6,0.5E-6", "$DETECTION: JUMP(TIME=1E-6); END;\n"},
  };
  for (const Case& c : cases)
    for (const char* error : {"1E-8", "1E-12"}) {
      SCOPED_TRACE(std::string(c.what) + " at " + error);
      const auto r = RunTirmex(Description("Impulse", c.network, error, "V(B)", c.time, c.more));
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(ErrorBlock(r.listing, 4), Refusal(c.bracket)) << r.listing;
      // The rows before the impulse are listed; none after it.
      for (const std::vector<double>& row : ListingRows(r.listing)) EXPECT_LE(row[0], c.more.empty() ? 0.0 : 1e-6);
    }
}

// The same shapes driven by I0 (1 - e^(-t/tau))^2, whose slope starts at 0, carry no impulse: each
// variable named is a derivative of the drive no higher than one whose value is continuous, and jumps
// at most. With a resistor beside L4 the current it takes jumps in the resistor, and the ramp runs.
// The closed forms (tau = 1 us, I0 = 0.1 A; J' = 2 I0 / tau (e^-t/tau - e^-2t/tau), J'' = 2 I0 / tau^2
// (2 e^-2t/tau - e^-t/tau)): two inductors in parallel, Lp = 6.667 uH, V(B) = L4 g Lp J''; in series,
// V(B) = L4 g L6 J''; the copy across a capacitor, I(E1) = -2 L5 (C1 J'' + J' / R1); the capacitor
// across the source E1 = (1 - e^-t/tau)^2 feeding L4 through k = 0.5, V(B) = -L4 k C1 E1''; and the
// ramp with R2 = 100 beside L4, V(B) = R2 (g V(A) - I(L4)) with V(A) = a e^-t/tau, a = Lp I0 / tau and
// I(L4) = g a r / (r - 1/tau) (e^-t/tau - e^-rt), r = R2 / L4.
TEST(Impulses, TheSameShapesWithSmoothDrivesOrAResistorRunToTheirExactValues) {
  constexpr double tau = 1e-6, I0 = 0.1, g = 1e-2, Lp = 1e-5 * 2e-5 / 3e-5;
  auto d1 = [](double t) { return 2 * I0 / tau * (std::exp(-t / tau) - std::exp(-2 * t / tau)); };
  auto d2 = [](double t) { return 2 * I0 / (tau * tau) * (2 * std::exp(-2 * t / tau) - std::exp(-t / tau)); };
  const std::string square = "1E-1*(1-EXP(-TIME/1E-6))*(1-EXP(-TIME/1E-6))";
  struct Case {
    const char* what;
    std::string network;
    const char* output;
    std::function<double(double)> exact;
    double bound;  // of the deviation at ERROR 1E-8, as a share of the peak
  };
  // The named variable is a difference quotient of the method's (of a state that is itself one):
  // its error falls with the step, one order behind the states', and the tightest ERROR runs too.
  const std::vector<std::pair<const char*, double>> errors = {{"1E-4", 1e-1}, {"1E-8", 0.0}, {"1E-12", 2e-3}};
  const std::vector<Case> cases = {
      {"two inductors in parallel", "J1(0,A)=" + square + ";\nL5(A,0)=1E-5;\nL6(A,0)=2E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\n",
       "V(B)", [&](double t) { return 1e-5 * g * Lp * d2(t); }, 5e-3},
      {"two inductors in series", "J1(0,A)=" + square + ";\nL5(A,D)=1E-5;\nL6(D,0)=2E-5;\nJG1(0,B)=1E-2*V(D);\nL4(B,0)=1E-5;\n",
       "V(B)", [&](double t) { return 1e-5 * g * 2e-5 * d2(t); }, 5e-3},
      {"a level copied across a capacitor", "J1(0,A)=" + square + ";\nL5(A,0)=1E-5;\nE1(B,0)=2*V(A);\nC1(B,0)=1E-9;\nR1(B,0)=2E3;\n",
       "I(E1)", [&](double t) { return -2 * 1e-5 * (1e-9 * d2(t) + d1(t) / 2e3); }, 5e-3},
      {"a capacitor across the source feeding L4", "E1(N,0)=(1-EXP(-TIME/1E-6))*(1-EXP(-TIME/1E-6));\nC1(N,0)=1E-8;\nJF1(0,B)=0.5*I(E1);\nL4(B,0)=1E-5;\n",
       "V(B)", [&](double t) { return -1e-5 * 0.5 * 1e-8 * d2(t) / I0; }, 1e-2},
      {"the ramp with a resistor beside L4",
       "J1(0,A)=" + kRamp + ";\nL5(A,0)=1E-5;\nL6(A,0)=2E-5;\nJG1(0,B)=1E-2*V(A);\nL4(B,0)=1E-5;\nR2(B,0)=100;\n", "V(B)",
       [&](double t) {
         const double a = Lp * I0 / tau, r = 100 / 1e-5;
         const double current = g * a * r / (r - 1 / tau) * (std::exp(-t / tau) - std::exp(-r * t));
         return 100 * (g * a * std::exp(-t / tau) - current);
       },
       1e-4},
  };
  for (const Case& c : cases) {
    double peak = 0.0;
    for (int k = 1; k <= 500; ++k) peak = std::max(peak, std::fabs(c.exact(k * 1e-8)));
    for (const auto& [error, bound] : errors) {
      SCOPED_TRACE(std::string(c.what) + " at " + error);
      const auto r = RunTirmex(Description("Smooth", c.network, error, c.output));
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const auto rows = ListingRows(r.listing);
      ASSERT_EQ(rows.size(), 6u) << r.listing;
      double worst = 0.0;
      for (std::size_t k = 1; k < rows.size(); ++k) worst = std::max(worst, std::fabs(rows[k][1] - c.exact(rows[k][0])));
      EXPECT_LT(worst / peak, bound > 0.0 ? bound : c.bound);
    }
  }
  // J1 = 1 - cos(wt) into L5 alone, a transconductance steered by V(A) into L4 alone: V(B) = L4 g L5 J''
  // = 0.0394784 cos(wt) jumps at the start and has no impulse; nor has it where the run restarts at
  // 0.5 ms, the drive as smooth there as anywhere (the method starts again at order 1 there: V(B), the
  // second derivative of what it integrates, comes back to 1 % of its peak).
  for (const auto& [error, more, bound] : {std::tuple<const char*, std::string, double>{"1E-8", "", 1e-4},
                                             {"1E-8", "$DETECTION: JUMP(TIME=0.5m); END;\n", 4e-4},
                                             {"1E-12", "", 1e-5}}) {
    SCOPED_TRACE(std::string(error) + " " + more);
    const auto r = RunTirmex(Description("Smooth drive", "J1(0,A)=1-COS(2*PI*1k*TIME);\nL5(A,0)=1m;\nJ2(0,B)=1m*V(A);\nL4(B,0)=1m;\n",
                                         error, "V(B)", "0,1m,0.25m", more));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 5u) << r.listing;
    for (std::size_t k = 1; k < rows.size(); ++k)
      EXPECT_NEAR(rows[k][1], 0.0394784 * std::cos(2 * M_PI * 1e3 * rows[k][0]), bound) << rows[k][0];
  }
}

}  // namespace
