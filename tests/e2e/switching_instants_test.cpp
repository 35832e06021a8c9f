// Networks that switch as users write them, run with "tirmex -B" and checked against closed forms
// and piecewise solutions: hysteresis kept by OLD and by a threshold the state picks, a diode
// bridge, a buck converter in continuous and discontinuous conduction (its switch and diode change
// at one instant), two levels held at once, a held level beside a crossing, a level left on either
// side, a load that a TIME condition switches in, a level reached at an output row, a part the
// start's values choose, a crossing inside the first step of a series and a relaxation oscillator
// at a loose ERROR; and each nearer its form as ERROR tightens. Then the settling at an instant:
// two conditions that change there together, a part kept where both are consistent, and OLD
// reading the values at the instant. Every run has a time limit, so that one that crawls fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

RunOptions Limited() {
  RunOptions options;
  options.timeoutSeconds = 60;
  return options;
}

int IntegrationSteps(const std::string& listing) {
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find("Number of integration steps");
    if (at != std::string::npos) return std::atoi(line.c_str() + at + 27);
  }
  return -1;
}

// The thermostat from 20: T' = 20 H - (T - 10), the heater on below 19 and off above 21; first off
// (heaterFirst false) or on. T and H at t.
struct Thermostat {
  bool heaterFirst = false;
  double T(double t, double& H) const {
    double start = 0.0, from = 20.0;
    bool on = heaterFirst;
    for (;;) {
      const double towards = on ? 30.0 : 10.0, level = on ? 21.0 : 19.0;
      const double reach = std::log((towards - from) / (towards - level));
      if (t < start + reach) {
        H = on ? 1.0 : 0.0;
        return towards + (from - towards) * std::exp(-(t - start));
      }
      start += reach;
      from = level;
      on = !on;
    }
  }
};

// The buck converter: 12 V through a switch of 10 mOhm (1 nS off) on while a 20 kHz triangle is
// below 0.5, a diode of the same kind from ground, 100 uH, 10 uF and the load. Its piecewise
// solution from rest, the diode conducting while the switch is off and the current positive
// (otherwise the current stays 0), integrated in steps that end on every edge of the switch.
struct Buck {
  double load = 5.0;
  std::vector<double> Vout(const std::vector<double>& times) const {
    const double L = 100e-6, C = 10e-6, ron = 0.01, vin = 12.0, period = 50e-6, dt = 12.5e-9;
    double i = 0.0, v = 0.0, t = 0.0;
    std::vector<double> out;
    std::size_t next = 0;
    auto rates = [&](double il, double vc, bool on, double& di, double& dv) {
      const bool conducting = on || il > 0.0;
      di = !conducting ? 0.0 : on ? (vin - il * ron - vc) / L : (-il * ron - vc) / L;
      dv = ((conducting ? il : 0.0) - vc / load) / C;
    };
    while (next < times.size()) {
      while (next < times.size() && times[next] <= t + 0.5 * dt) out.push_back(times[next++] == 0.0 ? 0.0 : v);
      const double phase = std::fmod(t + 0.5 * dt, period);
      const bool on = phase > 12.5e-6 && phase < 37.5e-6;
      double k1i, k1v, k2i, k2v, k3i, k3v, k4i, k4v;
      rates(i, v, on, k1i, k1v);
      rates(i + 0.5 * dt * k1i, v + 0.5 * dt * k1v, on, k2i, k2v);
      rates(i + 0.5 * dt * k2i, v + 0.5 * dt * k2v, on, k3i, k3v);
      rates(i + dt * k3i, v + dt * k3v, on, k4i, k4v);
      const double ni = i + dt / 6 * (k1i + 2 * k2i + 2 * k3i + k4i);
      const double nv = v + dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
      if (!on && i > 0.0 && ni < 0.0) {
        // The diode stops where the current reaches 0 inside the step.
        const double share = i / (i - ni);
        v += share * (nv - v);
        const double rest = (1.0 - share) * dt;
        v *= std::exp(-rest / (load * C));
        i = 0.0;
      } else {
        i = on ? ni : std::max(ni, 0.0);
        v = nv;
      }
      t += dt;
    }
    return out;
  }
};

// The relaxation oscillator from V(C) = 0 with its output at -5 V: C charges through 10k towards the
// output until it reaches half of it, and the output turns over (RC 0.1 ms).
double RelaxedCapacitor(double t, double& out) {
  const double RC = 1e-4;
  double start = 0.0, from = 0.0;
  out = -5.0;
  for (;;) {
    const double reach = RC * std::log((out - from) / (out / 2));
    if (t < start + reach) return out + (from - out) * std::exp(-(t - start) / RC);
    start += reach;
    from = out / 2;
    out = -out;
  }
}

struct SwitchingCase {
  const char* name;
  std::string description;
  // The expected value of output column c (from 1) at t, and how close.
  std::function<double(double t, int c)> expected;
  double tolerance;
  int rows, maxSteps;
};

std::string Deck(const std::string& title, const std::string& network, const std::string& parameters,
                 const std::string& outputs) {
  return title + "\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: " + parameters + " END;\n$OUT: " + outputs +
         " END;\n$$STOP\n";
}

const std::string kThermostatOld =
    "IF(%T.LT.19)THEN %H=1; ELSE\nIF(%T.GT.21)THEN %H=0; ELSE %H=OLD(%H); ENDIF;\nENDIF;\n"
    "%T=%T+%T'-20*%H+(%T-10);\nINIT_TRANS(%T=20);\n";
const std::string kThermostatThreshold =
    "IF(%Q.GT.0.5)THEN %TH=21; ELSE %TH=19; ENDIF;\nIF(%T.LT.%TH)THEN %Q=1; ELSE %Q=0; ENDIF;\n"
    "%T=%T+%T'-20*%Q+(%T-10);\nINIT_TRANS(%T=20);\n";
const std::string kIdealDiode = "IF(V(A,K).GT.0)THEN G1(A,K)=1; ELSE G1(A,K)=1n; ENDIF;\n";
const std::string kBuck =
    "E1(IN,0)=12;\nE2(TRI,0)=ABS(MOD(TIME,50u)/25u-1);\n"
    "IF(V(TRI).LT.0.5)THEN GS(IN,X)=100; ELSE GS(IN,X)=1n; ENDIF;\n"
    "IF(V(0,X).GT.0)THEN GD(0,X)=100; ELSE GD(0,X)=1n; ENDIF;\n"
    "L1(X,OUT)=100u;\nC1(OUT,0)=10u;\n";

std::vector<SwitchingCase> Cases() {
  std::vector<SwitchingCase> cases;
  const Thermostat off{false};
  auto thermostat = [off](double t, int c) {
    double H = 0.0;
    const double T = off.T(t, H);
    return c == 1 ? T : H;
  };
  // At ERROR=1E-8 the rows come within 3E-5 of the closed form, as near as an RC without a switch
  // at that ERROR; the RCs at ERROR=1E-6 come within 2E-5.
  cases.push_back({"hysteresis kept by OLD",
                   Deck("Thermostat", kThermostatOld, "TIME=0,1.2,0.1; ERROR=1E-8;", "%T; %H;"), thermostat, 5e-5, 13,
                   2000});
  cases.push_back(
      {"hysteresis by the threshold the state picks",
       Deck("Thermostat", kThermostatThreshold + "INIT_TRANS(%Q=0);\n", "TIME=0,1.2,0.1; ERROR=1E-8;", "%T; %Q;"),
       thermostat, 5e-5, 13, 2000});
  // ngspice with switches of 1 Ohm and 1 GOhm: 9.940951 at 5 ms, 9.498414 at 10 ms, 9.498492 at 20 and 40 ms.
  cases.push_back(
      {"diode bridge",
       Deck("Bridge",
            "E1(P,N)=10*SIN(2*PI*50*TIME);\nRG(N,0)=1M;\nX1(P,OUT)=IDIODE;\nX2(N,OUT)=IDIODE;\n"
            "X3(0,P)=IDIODE;\nX4(0,N)=IDIODE;\nC1(OUT,0)=100u;\nRL(OUT,0)=1k;\n",
            "TIME=0,40m,5m; ERROR=1E-7;", "V(OUT);")
           .insert(std::string("Bridge\n$$DES\n").size(), "$MODELS:\nIDIODE(A,K);\n" + kIdealDiode + "END;\n"),
       [](double t, int) {
         const int k = static_cast<int>(std::lround(t / 5e-3));
         return k == 0 ? 0.0 : k == 1 ? 9.940951 : k == 2 ? 9.498414 : k == 4 || k == 8 ? 9.498492 : NAN;
       },
       2e-5, 9, 3000});
  for (const double load : {5.0, 50.0}) {
    const Buck buck{load};
    std::vector<double> times;
    for (int k = 0; k <= 40; ++k) times.push_back(k * 50e-6);
    const std::vector<double> v = buck.Vout(times);
    cases.push_back({load < 10 ? "buck in continuous conduction (switch and diode change at one instant)"
                               : "buck in discontinuous conduction",
                     Deck("Buck", kBuck + "RL(OUT,0)=" + std::to_string(static_cast<int>(load)) + ";\n",
                          "TIME=0,2m,50u; ERROR=1E-6;", "V(OUT);"),
                     [v](double t, int) { return v[static_cast<std::size_t>(std::lround(t / 50e-6))]; }, 6e-3, 41,
                     20000});
  }
  // RC 1 ms to 0.6 V (R2 holds it), RC 2 ms to 0.5 V (R5 holds it), at RC ln 2.5 and 2RC ln 2.
  cases.push_back({"two levels held at once",
                   Deck("Two levels",
                        "E1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nIF(V(OUT).GT.0.6)THEN R2(OUT,0)=1k; ELSE ENDIF;\n"
                        "R4(IN,B)=1k;\nC4(B,0)=2u;\nIF(V(B).GT.0.5)THEN R5(B,0)=1k; ELSE ENDIF;\n",
                        "TIME=0,3m,0.25m; ERROR=1E-6;", "V(OUT); V(B);"),
                   [](double t, int c) {
                     return c == 1 ? std::min(1.0 - std::exp(-t / 1e-3), 0.6)
                                   : std::min(1.0 - std::exp(-t / 2e-3), 0.5);
                   },
                   5e-5, 13, 600});
  cases.push_back({"a held level beside a crossing",
                   Deck("Hold and cross",
                        "E1(IN,0)=1;\nR1(IN,A)=1k;\nC1(A,0)=1u;\nIF(V(A).GT.0.6)THEN R2(A,0)=1k; ELSE ENDIF;\n"
                        "E5(S,0)=1k*TIME;\nR5(S,0)=1k;\nIF(V(S).GT.1.5)THEN E6(Q,0)=1; ELSE E6(Q,0)=0; ENDIF;\n"
                        "R6(Q,L)=1k;\nC6(L,0)=1u;\n",
                        "TIME=0,3m,0.25m; ERROR=1E-6;", "V(A); V(L);"),
                   [](double t, int c) {
                     return c == 1        ? std::min(1.0 - std::exp(-t / 1e-3), 0.6)
                            : t <= 1.5e-3 ? 0.0
                                          : 1.0 - std::exp(-(t - 1.5e-3) / 1e-3);
                   },
                   5e-5, 13, 600});
  // The level of R2 at 0.6 V left when the source steps at 2 ms: to 2 V even R2 cannot hold it (the
  // node rises towards 1 V through 1k || 1k), to 0.5 V it falls without R2 (towards 0.5 V).
  for (const double step : {2.0, 0.5}) {
    cases.push_back({step > 1 ? "a level left on the THEN side" : "a level left on the ELSE side",
                     Deck("Level left",
                          "E1(IN,0)=IFGT(TIME,2m," + std::string(step > 1 ? "2" : "0.5") +
                              ",1);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nIF(V(OUT).GT.0.6)THEN R2(OUT,0)=1k; ELSE ENDIF;\n",
                          "TIME=0,4m,0.25m; ERROR=1E-6; END;\n$DET: JUMP(TIME=2m);", "V(OUT);"),
                     [step](double t, int) {
                       if (t <= 2e-3) return std::min(1.0 - std::exp(-t / 1e-3), 0.6);
                       return step > 1 ? 1.0 - 0.4 * std::exp(-(t - 2e-3) / 0.5e-3)
                                       : 0.5 + 0.1 * std::exp(-(t - 2e-3) / 1e-3);
                     },
                     5e-5, 17, 600});
  }
  // Resistors whose part a TIME condition picks (each with its own current): a load switched in at
  // 1 ms (RC 1 ms to 1 - 1/e, then RC/2 towards 0.5 V) and the same load on both sides (RC/2 from
  // the start).
  cases.push_back({"a load that a TIME condition switches in",
                   Deck("Load by time",
                        "E1(IN,0)=1;\nR1(IN,A)=1k;\nC1(A,0)=1u;\nIF(TIME.GT.1m)THEN R2(A,0)=1k; ELSE R2(A,0)=1G; ENDIF;\n"
                        "R4(IN,B)=1k;\nC4(B,0)=1u;\nIF(TIME.GT.1m)THEN R5(B,0)=1k; ELSE R5(B,0)=1k; ENDIF;\n",
                        "TIME=0,3m,0.25m; ERROR=1E-7;", "V(A); V(B);"),
                   [](double t, int c) {
                     if (c == 2) return 0.5 * (1.0 - std::exp(-t / 0.5e-3));
                     return t <= 1e-3 ? 1.0 - std::exp(-t / 1e-3)
                                      : 0.5 + (0.5 - std::exp(-1.0)) * std::exp(-(t - 1e-3) / 0.5e-3);
                   },
                   2e-5, 13, 600});
  cases.push_back({"a level reached at an output row",
                   Deck("Level at a row", "J1(0,A)=1m;\nC1(A,0)=1u;\nIF(V(A).GT.2)THEN G2(A,0)=2m; ELSE ENDIF;\n",
                        "TIME=0,5m,0.5m;", "V(A);"),
                   [](double t, int) { return std::min(t / 1e-3, 2.0); }, 1e-6, 11, 300});
  // A comparator whose part the unsolved start takes from V(S) = 0: the start's values choose the
  // other one (S starts at 1 V and falls to 0.5 V at 0.5 ms).
  cases.push_back({"a part the start's values choose",
                   Deck("Unsolved start",
                        "E2(S,0)=1-1k*TIME;\nR2(S,0)=1k;\nIF(V(S).GT.0.5)THEN E3(Q,0)=1; ELSE E3(Q,0)=0; ENDIF;\n"
                        "R6(Q,L)=1k;\nC6(L,0)=1u;\n",
                        "TIME=0,2m,0.1m; ERROR=1E-6;", "V(L);"),
                   [](double t, int) {
                     return t <= 0.5e-3 ? 1.0 - std::exp(-t / 1e-3)
                                        : (1.0 - std::exp(-0.5)) * std::exp(-(t - 0.5e-3) / 1e-3);
                   },
                   5e-5, 21, 600});
  // The series after the jump at 1 ms starts with a step of 0.5 ms; the ramp that starts there
  // crosses 0.5 V 0.25 ms later, inside that first step: located, not taken at its end.
  cases.push_back({"a crossing inside the first step of a series",
                   Deck("First step",
                        "E2(S,0)=IFGT(TIME,1m,2k*(TIME-1m),0);\nR2(S,0)=1k;\n"
                        "IF(V(S).GT.0.5)THEN E3(Q,0)=1; ELSE E3(Q,0)=0; ENDIF;\nR6(Q,L)=1k;\nC6(L,0)=1u;\n",
                        "TIME=0,3m,0.1m; ERROR=1E-6; END;\n$DET: JUMP((TIME=1m,H=0.5m));", "V(L);"),
                   [](double t, int) { return t <= 1.25e-3 ? 0.0 : 1.0 - std::exp(-(t - 1.25e-3) / 1e-3); }, 5e-5,
                   31, 600});
  // ERROR=1E-4 on a 5 us grid: the error of the steps adds up over the periods, some 1E-4 of the
  // time, which the steep V(C) after a switching reads as 0.02 V.
  cases.push_back({"relaxation oscillator at ERROR=1E-4",
                   Deck("Relaxation oscillator",
                        "IF(V(P,C).GT.0)THEN E1(OUT,0)=5; ELSE E1(OUT,0)=-5; ENDIF;\nR1(OUT,P)=10k;\nR2(P,0)=10k;\n"
                        "R3(OUT,C)=10k;\nC1(C,0)=10n;\n",
                        "TIME=0,2m,5u; ERROR=1E-4;", "V(C);"),
                   [](double t, int) {
                     double out = 0.0;
                     return t == 0.0 ? 0.0 : RelaxedCapacitor(t, out);
                   },
                   0.03, 401, 2000});
  return cases;
}

TEST(SwitchingInstants, NetworksThatSwitchFollowTheirPiecewiseSolutions) {
  for (const SwitchingCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex(c.description, Limited());
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    int rows = 0;
    for (const std::vector<double>& row : ListingRows(r.listing)) {
      if (row.size() < 2) continue;
      // A row without a known value (NaN) is only counted.
      for (std::size_t col = 1; col < row.size(); ++col)
        if (const double expected = c.expected(row[0], static_cast<int>(col)); !std::isnan(expected))
          EXPECT_NEAR(row[col], expected, c.tolerance) << "TIME=" << row[0] << " column " << col;
      ++rows;
    }
    EXPECT_EQ(rows, c.rows) << r.listing;
    EXPECT_GT(IntegrationSteps(r.listing), 0) << r.listing;
    EXPECT_LT(IntegrationSteps(r.listing), c.maxSteps) << r.listing;
  }
}

// A tighter ERROR brings every row of a switching network nearer its closed or piecewise form, as
// it does an ordinary run's: the located instants add no error of their own that stays. The
// listing's seven digits bound what can be seen.
TEST(SwitchingInstants, ATighterErrorIsNeverFarther) {
  const std::vector<SwitchingCase> cases = Cases();
  // The cases, and how near their rows come at ERROR=1E-9.
  const std::pair<const char*, double> runs[] = {
      {"hysteresis kept by OLD", 2e-5},
      {"relaxation oscillator at ERROR=1E-4", 5e-5},
      {"buck in continuous conduction (switch and diode change at one instant)", 2e-5},
      {"buck in discontinuous conduction", 2e-5}};
  for (const auto& run : runs) {
    const std::string name = run.first;
    const double nearest = run.second;
    SCOPED_TRACE(name);
    const auto c = std::find_if(cases.begin(), cases.end(),
                                [&](const SwitchingCase& s) { return s.name == name; });
    ASSERT_NE(c, cases.end());
    const std::size_t at = c->description.find("ERROR=");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = c->description.find(';', at);
    double last = 1e30;
    for (const char* error : {"1E-5", "1E-6", "1E-7", "1E-8", "1E-9"}) {
      SCOPED_TRACE(error);
      std::string description = c->description;
      description.replace(at, end - at, std::string("ERROR=") + error);
      const auto r = RunTirmex(description, Limited());
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      double largest = 0.0, scale = 0.0;
      for (const std::vector<double>& row : ListingRows(r.listing))
        for (std::size_t col = 1; col < row.size(); ++col)
          if (const double expected = c->expected(row[0], static_cast<int>(col)); !std::isnan(expected)) {
            largest = std::max(largest, std::fabs(row[col] - expected));
            scale = std::max(scale, std::fabs(expected));
          }
      // Within what the listing's seven digits resolve, never farther than the looser run.
      EXPECT_LE(largest, last + 1e-6 * scale) << r.listing;
      last = largest;
    }
    EXPECT_LT(last, nearest);
  }
}

// The oscillator's output turns over 18 times in 2 ms (69.3 us, then every RC ln 3), never back
// within a row, and each row lies on the side of the closed form.
TEST(SwitchingInstants, ARelaxationOscillatorAtALooseErrorSwitchesWhereItShould) {
  const auto r = RunTirmex(Deck("Relaxation oscillator",
                                "IF(V(P,C).GT.0)THEN E1(OUT,0)=5; ELSE E1(OUT,0)=-5; ENDIF;\nR1(OUT,P)=10k;\n"
                                "R2(P,0)=10k;\nR3(OUT,C)=10k;\nC1(C,0)=10n;\n",
                                "TIME=0,2m,5u; ERROR=1E-4;", "V(OUT);"),
                           Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int switchings = 0;
  double last = 0.0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 2 || row[0] == 0.0) continue;
    double out = 0.0;
    (void)RelaxedCapacitor(row[0], out);
    // A row within a trace of a switching may read either side.
    double before = 0.0, after = 0.0;
    (void)RelaxedCapacitor(row[0] - 1e-6, before);
    (void)RelaxedCapacitor(row[0] + 1e-6, after);
    if (before == after) EXPECT_EQ(row[1], out) << "TIME=" << row[0];
    if (last != 0.0 && row[1] != last) ++switchings;
    last = row[1];
  }
  EXPECT_EQ(switchings, 18) << r.listing;
}

// Two conditions at one instant: V(S) reaches 1.5 V at 1.5 ms and turns Q to 1 V, and Q's turn is
// what turns R; an RC behind each starts at that instant, neither a step late.
TEST(SwitchingInstants, TwoConditionsChangeAtOneInstant) {
  const auto r =
      RunTirmex(Deck("Chained comparators",
                     "E5(S,0)=1k*TIME;\nR5(S,0)=1k;\nIF(V(S).GT.1.5)THEN E6(Q,0)=1; ELSE E6(Q,0)=0; ENDIF;\n"
                     "IF(V(Q).GT.0.5)THEN E7(R,0)=1; ELSE E7(R,0)=0; ENDIF;\nR6(Q,L)=1k;\nC6(L,0)=1u;\nR7(R,M)=1k;\n"
                     "C7(M,0)=1u;\n",
                     "TIME=0,3m,0.25m; ERROR=1E-6;", "V(L); V(M);"),
                Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int rows = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 3) continue;
    const double v = row[0] <= 1.5e-3 ? 0.0 : 1.0 - std::exp(-(row[0] - 1.5e-3) / 1e-3);
    // Both as near as the steps bring any RC at ERROR=1E-6, and alike: the second is no step late.
    EXPECT_NEAR(row[1], v, 5e-5) << "TIME=" << row[0];
    EXPECT_NEAR(row[2], row[1], 1e-9) << "TIME=" << row[0];
    ++rows;
  }
  EXPECT_EQ(rows, 13) << r.listing;
}

// Between 19 and 21 both parts of the threshold form are consistent: the one the start takes is
// kept, so a heater on at the start first warms to 21, one off first cools to 19.
TEST(SwitchingInstants, APartIsKeptWhereBothAreConsistent) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "heater on at the start" : "heater off at the start");
    const auto r =
        RunTirmex(Deck("Thermostat", kThermostatThreshold + (on ? "INIT_TRANS(%Q=1);\n" : "INIT_TRANS(%Q=0);\n"),
                       "TIME=0,0.6,0.05; ERROR=1E-8;", "%T; %Q;"),
                  Limited());
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const Thermostat thermostat{on};
    int rows = 0;
    for (const std::vector<double>& row : ListingRows(r.listing)) {
      if (row.size() != 3 || row[0] == 0.0) continue;
      double H = 0.0;
      EXPECT_NEAR(row[1], thermostat.T(row[0], H), 5e-4) << "TIME=" << row[0];
      EXPECT_EQ(row[2], H) << "TIME=" << row[0];
      ++rows;
    }
    EXPECT_EQ(rows, 12) << r.listing;
  }
}

// OLD reads the values at the instant: a counter of a comparator's upward turns adds one at each
// (U is 1 after the turn, OLD(U) still 0), never two and never none. -cos(2 pi 1 kHz t) turns up at
// 0.25, 1.25, 2.25 and 3.25 ms.
TEST(SwitchingInstants, OldReadsTheValuesAtTheInstant) {
  const auto r = RunTirmex(Deck("Counter",
                                "E5(S,0)=-COS(2*PI*1k*TIME);\nR5(S,0)=1k;\nIF(V(S).GT.0)THEN %U=1; ELSE %U=0; ENDIF;\n"
                                "%N=OLD(%N)+IFGT(%U,OLD(%U),1,0);\n",
                                "TIME=0,3.5m,0.1m; ERROR=1E-6;", "%U; %N;"),
                           Limited());
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int rows = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 3) continue;
    const double t = row[0];
    const double phase = std::fmod(t, 1e-3);
    const double turns = t < 0.25e-3 ? 0.0 : std::floor((t - 0.25e-3) / 1e-3) + 1.0;
    if (std::fabs(phase - 0.25e-3) > 1e-9 && std::fabs(phase - 0.75e-3) > 1e-9) {
      EXPECT_EQ(row[1], phase > 0.25e-3 && phase < 0.75e-3 ? 1.0 : 0.0) << "TIME=" << t;
      EXPECT_EQ(row[2], turns) << "TIME=" << t;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 36) << r.listing;
}

// The sensitivities jump where the network switches (by the change of the rates times the instant's
// move with the parameter): V(L) after the comparator turns at RC ln 2 moves by
// -e^(-(t - t*)/1ms)/1ms C ln 2 per ohm of R1 (finite differences of two runs agree), not by 0. The
// run stops at the instant, naming the IF and the time, with the rows before it right.
TEST(SwitchingInstants, SensitivitiesStopWhereTheNetworkSwitches) {
  const auto r = RunTirmex(Deck("Sensitivities",
                                "E1(IN,0)=1;\nR1(IN,A)=1k;\nC1(A,0)=1u;\n"
                                "IF(V(A).GT.0.5)THEN E3(Q,0)=1; ELSE E3(Q,0)=0; ENDIF;\nR6(Q,L)=1k;\nC6(L,0)=1u;\n",
                                "TIME=0,3m,0.5m; ERROR=1E-7;", "V(A); (V(A),DER(BRANCH(R1))); (V(L),DER(BRANCH(R1)));"),
                           Limited());
  EXPECT_EQ(r.exitStatus, 1) << r.listing;
  const std::vector<std::string> block = ErrorBlock(r.listing, 3);
  ASSERT_EQ(block.size(), 3u) << r.listing;
  EXPECT_EQ(block[0], " Error 635  (in TRANSIENT ANALYSIS)");
  EXPECT_EQ(block[1], " Sensitivities cannot follow a network that switches at an instant");
  EXPECT_EQ(block[2].rfind(" [IF(V(A).GT.0.5)THEN at TIME= ", 0), 0u) << block[2];
  EXPECT_NEAR(std::atof(block[2].c_str() + 31), 1e-3 * std::log(2.0), 1e-7) << block[2];
  // The row at 0.5 ms, before the instant: dV(A)/dR1 = -t / (R1^2 C1) e^(-t/R1C1), V(L) still 0.
  const std::size_t at = r.listing.find("  TIME= 5.000000E-04");
  ASSERT_NE(at, std::string::npos) << r.listing;
  std::istringstream row(r.listing.substr(at));
  std::string word, value, derivative, other;
  row >> word >> word >> word >> value >> word >> derivative >> word >> other;
  EXPECT_NEAR(std::stod(derivative), -0.5e-3 / (1e6 * 1e-6) * std::exp(-0.5), 1e-7);
  EXPECT_EQ(std::stod(other), 0.0);
  EXPECT_EQ(r.listing.find("  TIME= 1.000000E-03"), std::string::npos) << r.listing;
}

// A switch that opens an inductor's only path at 1 ms forces its current to 0 at once: the voltage
// across it is an impulse there, which no step follows. The run stops with 631 naming V(B) and the
// instant, the rows before it right (I(L1) = (1 - e^(-t/tau)) / 1.001 A, tau = 1 mH / 1.001 Ohm),
// and lists no values after it.
TEST(SwitchingInstants, ASwitchingThatMakesAnImpulseStopsThere) {
  const auto r = RunTirmex(Deck("Opened inductor",
                                "E1(IN,0)=1;\nR1(IN,A)=1;\nE5(S,0)=1k*TIME;\nR5(S,0)=1k;\n"
                                "IF(V(S).LT.1)THEN R2(A,B)=1m; ELSE ENDIF;\nL1(B,0)=1m;\n",
                                "TIME=0,2m,0.25m; ERROR=1E-6;", "I(L1);"),
                           Limited());
  EXPECT_EQ(r.exitStatus, 1) << r.listing;
  const std::vector<std::string> block = ErrorBlock(r.listing, 4);
  ASSERT_EQ(block.size(), 4u) << r.listing;
  EXPECT_EQ(block[0], " Error 631  (in TRANSIENT ANALYSIS)");
  EXPECT_EQ(block[3].rfind(" [V(B) at TIME= ", 0), 0u) << block[3];
  EXPECT_NEAR(std::atof(block[3].c_str() + 16), 1e-3, 1e-8) << block[3];
  int rows = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 2) continue;
    EXPECT_LE(row[0], 1e-3) << r.listing;
    EXPECT_NEAR(row[1], (1.0 - std::exp(-row[0] * 1.001 / 1e-3)) / 1.001, 5e-5) << "TIME=" << row[0];
    ++rows;
  }
  EXPECT_EQ(rows, 5) << r.listing;
}

}  // namespace
