// The part of an IF not taken leaves the network, as a user meets it with "tirmex -B": every kind of
// element in a part chosen by a parameter, taken and not, in DC, transient and AC against the closed
// forms of the network with and without it; a resistor switched by a condition on a node voltage (a
// soft clamp) through a DC sweep and a transient; a component defined again in a nested part; a %
// variable, an AC source and the sensitivities of an element whose part is not taken, directly and
// through the AC operating point.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

using Complex = std::complex<double>;
constexpr double kTwoPi = 6.283185307179586;

// The values printed after "label:" in the listing, in order.
std::vector<double> ListedValues(const std::string& listing, const std::string& label) {
  std::vector<double> values;
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(label + ":");
    if (at != std::string::npos) values.push_back(std::strtod(line.c_str() + at + label.size() + 1, nullptr));
  }
  return values;
}

// One element in the part of "IF(K.GT.0)THEN ... ELSE; ENDIF;", with what the network gives with it
// (K=1) and without it (K=0).
struct Element {
  const char* statement;
  double taken, notTaken;
  const char* current = nullptr;  // an I(...) that reads 0 when the part is not taken
};

// The head of a network whose parts K chooses.
std::string ChosenBy(int k) { return "$CON: K=" + std::to_string(k) + "; END;\n$NET:\n"; }

// E1 = 5 V drives a 1k-1k divider; the element stands from OUT to ground.
TEST(PartsNotTaken, EachElementInDcIsInTheNetworkExactlyWhenItsPartIsTaken) {
  const Element elements[] = {
      {"R3(OUT,0)=1k;", 5.0 / 3.0, 2.5, "I(R3)"},
      // In DC the inductor is a short.
      {"L3(OUT,0)=1m;", 0.0, 2.5, "I(L3)"},
      {"E3(OUT,0)=2;", 2.0, 2.5, "I(E3)"},
      {"G3(OUT,0)=1m;", 5.0 / 3.0, 2.5},
      {"C3(OUT,0)=1u;", 2.5, 2.5},
      // 1 mA drawn from OUT: (5 - V)/1k = V/1k + 1m.
      {"J3(OUT,0)=1m;", 2.0, 2.5},
  };
  for (const Element& e : elements) {
    for (int k : {1, 0}) {
      SCOPED_TRACE(std::string(e.statement) + " K=" + std::to_string(k));
      const std::string current = e.current != nullptr ? std::string(e.current) + ";" : "";
      const auto r = RunTirmex("Part chosen by K\n$$DES\n" + ChosenBy(k) +
                               "E1(IN,0)=5;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nIF(K.GT.0)THEN " + e.statement +
                               " ELSE; ENDIF;\nEND;\n$$D.C\n$OUT: V(OUT); " + current + " END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const std::vector<double> v = ListedValues(r.listing, "V(OUT)");
      ASSERT_EQ(v.size(), 1u) << r.listing;
      EXPECT_NEAR(v[0], k == 1 ? e.taken : e.notTaken, 1e-6);
      if (e.current != nullptr && k == 0) {
        const std::vector<double> i = ListedValues(r.listing, e.current);
        ASSERT_EQ(i.size(), 1u) << r.listing;
        EXPECT_EQ(i[0], 0.0);
      }
    }
  }
}

// A charge from rest toward final with the time constant tau, from start.
struct Charge {
  double start, final, tau;
  double At(double t) const { return final + (start - final) * std::exp(-t / tau); }
};
struct TransientElement {
  const char* network;  // the rest of the network
  const char* statement;
  const char* output;
  Charge taken, notTaken;
  double tolerance = 5e-4;
};

// RC: E1 = 5 V through R1 = 1k onto C1 = 1u at OUT, and R4 = 1k from OUT to B, where the element
// stands (B follows OUT when nothing else reaches it). RL: the inductor from B to ground, E1 through
// R1 onto R2 = 1k at OUT and R4 to B: 2.5 V behind 1.5k at B.
TEST(PartsNotTaken, EachElementInATransientFollowsTheChargeOfItsOwnNetwork) {
  const char* rc = "E1(IN,0)=5;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nR4(OUT,B)=1k;\nINIT_TRANS(V(OUT)=0);\n";
  const char* rl = "E1(IN,0)=5;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nR4(OUT,B)=1k;\n";
  const Charge plain{0.0, 5.0, 1e-3};
  const TransientElement elements[] = {
      // R1 against R4 + R3 = 2k: 5 x 2/3 through 1k || 2k.
      {rc, "R3(B,0)=1k;", "V(OUT)", {0.0, 10.0 / 3.0, 2e-3 / 3.0}, plain},
      {rc, "E3(B,0)=0;", "V(OUT)", {0.0, 2.5, 0.5e-3}, plain},
      {rc, "G3(B,0)=1m;", "V(OUT)", {0.0, 10.0 / 3.0, 2e-3 / 3.0}, plain},
      {rc, "J3(B,0)=1m;", "V(OUT)", {0.0, 4.0, 1e-3}, plain},
      {rc, "C3(OUT,0)=1u;", "V(OUT)", {0.0, 5.0, 2e-3}, plain},
      // L/R = 0.5/1.5k; without it B stays at 2.5 V. The inductor's voltage jumps from its rest value
      // at the start, which costs the integration's first steps some accuracy.
      {rl, "L3(B,0)=0.5;", "V(B)", {2.5, 0.0, 1e-3 / 3.0}, {2.5, 2.5, 1.0}, 1e-2},
  };
  for (const TransientElement& e : elements) {
    for (int k : {1, 0}) {
      SCOPED_TRACE(std::string(e.statement) + " K=" + std::to_string(k));
      const auto r = RunTirmex("Part chosen by K\n$$DES\n" + ChosenBy(k) + e.network + "IF(K.GT.0)THEN " +
                               e.statement + " ELSE; ENDIF;\nEND;\n$$TRA\n$PAR: TIME=0,2m,0.25m; ERROR=1E-6; END;\n"
                               "$OUT: " + e.output + "; END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const Charge& expected = k == 1 ? e.taken : e.notTaken;
      int rows = 0;
      for (const std::vector<double>& row : ListingRows(r.listing)) {
        // The row at the start shows the start values, before the inductor's node takes its voltage.
        if (row.size() != 2 || row[0] <= 0.0) continue;
        EXPECT_NEAR(row[1], expected.At(row[0]), e.tolerance) << "TIME=" << row[0];
        ++rows;
      }
      EXPECT_EQ(rows, 8) << r.listing;
    }
  }
}

struct AcElement {
  const char* statement;
  // The admittance the element adds from OUT to ground at omega when its part is taken.
  Complex (*admittance)(double omega);
};

// The RC low-pass (R1 = 1k, C1 = 1u) driven by E1 with the element from OUT to ground: a source
// with no AC amplitude is an AC short, a current source without one adds nothing.
TEST(PartsNotTaken, EachElementInAnAcAnalysisLoadsTheLowPassExactlyWhenItsPartIsTaken) {
  constexpr double kShort = 1e30;
  const AcElement elements[] = {
      {"R3(OUT,0)=1k;", [](double) { return Complex(1e-3, 0.0); }},
      {"L3(OUT,0)=0.1;", [](double w) { return 1.0 / Complex(0.0, w * 0.1); }},
      {"E3(OUT,0)=2;", [](double) { return Complex(kShort, 0.0); }},
      {"G3(OUT,0)=1m;", [](double) { return Complex(1e-3, 0.0); }},
      {"C3(OUT,0)=1u;", [](double w) { return Complex(0.0, w * 1e-6); }},
      {"J3(OUT,0)=1m;", [](double) { return Complex(0.0, 0.0); }},
  };
  const double frequencies[] = {100.0, 1000.0, 10000.0};
  for (const AcElement& e : elements) {
    for (int k : {1, 0}) {
      SCOPED_TRACE(std::string(e.statement) + " K=" + std::to_string(k));
      const auto r = RunTirmex("Part chosen by K\n$$DES\n" + ChosenBy(k) +
                               "E1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nIF(K.GT.0)THEN " + e.statement +
                               " ELSE; ENDIF;\nEND;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=100,10k,LOG:1; END;\n"
                               "$OUT: V(OUT); END;\n$DUM: REAL(V(OUT)); IMAG(V(OUT)); VALUEFORMAT(E16T); END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const auto rows = DumpRows(r.File("tirmex.dmp"));
      ASSERT_EQ(rows.size(), std::size(frequencies)) << r.listing;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double w = kTwoPi * frequencies[i];
        const Complex Y = Complex(1e-3, w * 1e-6) + (k == 1 ? e.admittance(w) : Complex(0.0, 0.0));
        const Complex H = 1e-3 / Y;
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_NEAR(rows[i][0], H.real(), 1e-9) << "f=" << frequencies[i];
        EXPECT_NEAR(rows[i][1], H.imag(), 1e-9) << "f=" << frequencies[i];
      }
    }
  }
}

// R3 from OUT to B, neither of them ground, in E1 = 1 behind R1 + R2 = 2k onto C1 = 1u at B: taken,
// R3 in parallel with R2 (at 100 Hz, where its FREQ-dependent form is 1.1k); not taken, whatever its
// value, |V(B)| = 1/|1 + jw 2k 1u| = 0.6227.
TEST(PartsNotTaken, AnElementBetweenTwoNodesLeavesTheAcMatrixWhateverItsValue) {
  struct Case {
    const char* value;
    double atHundredHertz;
  };
  for (const Case& c : {Case{"1k", 1e3}, Case{"1k*(1+FREQ/1k)", 1.1e3}}) {
    for (int k : {1, 0}) {
      SCOPED_TRACE(std::string(c.value) + " K=" + std::to_string(k));
      const auto r =
          RunTirmex("Part between two nodes\n$$DES\n" + ChosenBy(k) +
                    "E1(IN,0)=0;\nR1(IN,OUT)=1k;\nR2(OUT,B)=1k;\nC1(B,0)=1u;\nIF(K.GT.0)THEN R3(OUT,B)=" + c.value +
                    "; ELSE; ENDIF;\nEND;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=100,100,1; END;\n"
                    "$OUT: V(B); END;\n$DUM: REAL(V(B)); IMAG(V(B)); VALUEFORMAT(E16T); END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const auto rows = DumpRows(r.File("tirmex.dmp"));
      ASSERT_EQ(rows.size(), 1u) << r.listing;
      ASSERT_EQ(rows[0].size(), 2u);
      const double between = k == 1 ? 1e3 * c.atHundredHertz / (1e3 + c.atHundredHertz) : 1e3;
      const Complex H = 1.0 / Complex(1.0, kTwoPi * 100.0 * (1e3 + between) * 1e-6);
      EXPECT_NEAR(rows[0][0], H.real(), 1e-9);
      EXPECT_NEAR(rows[0][1], H.imag(), 1e-9);
      if (k == 0) {
        EXPECT_NEAR(std::abs(Complex(rows[0][0], rows[0][1])), 0.6227, 5e-5);
      }
    }
  }
}

// R4 = 4k in the THEN part and R3 = 1k in the ELSE part of one IF, each from OUT of the 1k-1k divider
// of E1 = 5 V to ground: K=1 takes R4 (5 x 800/1800 = 2.222222) and leaves R3 out, K=0 the reverse
// (5 x 500/1500).
TEST(PartsNotTaken, AnElementOfAnElsePartNotTakenLeavesTheDcNetwork) {
  for (int k : {1, 0}) {
    SCOPED_TRACE("K=" + std::to_string(k));
    const auto r = RunTirmex("Else part\n$$DES\n" + ChosenBy(k) +
                             "E1(IN,0)=5;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\n"
                             "IF(K.GT.0)THEN R4(OUT,0)=4k; ELSE; R3(OUT,0)=1k; ENDIF;\nEND;\n"
                             "$$D.C\n$OUT: V(OUT); I(R3); I(R4); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<double> v = ListedValues(r.listing, "V(OUT)"), i3 = ListedValues(r.listing, "I(R3)"),
                              i4 = ListedValues(r.listing, "I(R4)");
    ASSERT_EQ(v.size(), 1u) << r.listing;
    ASSERT_EQ(i3.size(), 1u) << r.listing;
    ASSERT_EQ(i4.size(), 1u) << r.listing;
    EXPECT_NEAR(v[0], k == 1 ? 5.0 * 800.0 / 1800.0 : 5.0 * 500.0 / 1500.0, 1e-6);
    EXPECT_NEAR(std::fabs(i3[0]), k == 1 ? 0.0 : v[0] / 1e3, 1e-9);
    EXPECT_NEAR(std::fabs(i4[0]), k == 1 ? v[0] / 4e3 : 0.0, 1e-9);
  }
}

// C2 and G2 from OUT to ground in the part of the RC low-pass (R1 = 1k, C1 = 1u) at w = 1000 that
// N chooses: with Y = 1/R1 + jw(C1 + C2) + G2, V(OUT) = (1/R1)/Y and dV/dC = -(1/R1) jw/Y^2,
// dV/dG = -(1/R1)/Y^2 for an element in the network. One left out moves nothing: its derivatives
// are 0, as in DC and transient, while C1's stay those of the network without it.
TEST(PartsNotTaken, TheAcDerivativesToAnElementLeftOutAreZero) {
  for (int n : {3, 2}) {
    SCOPED_TRACE("N=" + std::to_string(n));
    const auto r = RunTirmex(
        "Derivatives across parts\n$$DES\n$CON: N=" + std::to_string(n) +
        "; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
        "IF(N.GT.2)THEN C2(OUT,0)=1u; G2(OUT,0)=1m; ELSE; ENDIF;\nEND;\n$$A.C\n$SOU: E1=1; END;\n"
        "$PAR: OMEGA=1000,1000,1; END;\n$OUT: V(OUT); END;\n$DUM:\n"
        "(REAL(V(OUT)),DER(BRANCH(C2),BRANCH(G2),BRANCH(C1)));\n(IMAG(V(OUT)),DER(BRANCH(C2),BRANCH(G2),BRANCH(C1)));\n"
        "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 1u) << r.listing;
    ASSERT_EQ(rows[0].size(), 6u);
    const Complex jw(0.0, 1000.0);
    const bool taken = n > 2;
    const Complex Y = 1e-3 + jw * (taken ? 2e-6 : 1e-6) + (taken ? 1e-3 : 0.0);
    const Complex byC = -1e-3 * jw / (Y * Y), byG = -1e-3 / (Y * Y);
    const Complex expected[3] = {taken ? byC : 0.0, taken ? byG : 0.0, byC};  // C2, G2, C1
    for (int p = 0; p < 3; ++p) {
      const Complex got(rows[0][static_cast<std::size_t>(p)], rows[0][static_cast<std::size_t>(3 + p)]);
      EXPECT_LT(std::abs(got - expected[p]), 1e-9 * std::abs(byC)) << "parameter " << p << ": " << got;
    }
  }
}

// G2 = 1m V(OUT) (a current of 1m V^2) from OUT in a part that V(OUT) chooses, on the 1k-1k divider
// from E1 = P = 2 V, linearised for the AC response. Taken (V(OUT) > 0.5): V0^2 + 2 V0 = P at the
// operating point, the response 1/(2 (1 + V0)) and its derivative to P, through V0 alone,
// -1/(4 (1 + V0)^3). Left out (V(OUT) < 0.5): the divider's 0.5, which P does not move, although the
// solve's first iterate, at V(OUT) = 0, took the part and gave G2 its slope.
TEST(PartsNotTaken, AnElementLeftOutAddsNothingToTheAcDerivativesThroughTheOperatingPoint) {
  for (const char* condition : {"GT", "LT"}) {
    SCOPED_TRACE(condition);
    const bool taken = std::string(condition) == "GT";
    const auto r = RunTirmex("Operating point across parts\n$$DES\n$CON: P=2; END;\n$NET:\nE1(IN,0)=P;\n"
                             "R1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nIF(V(OUT)." + std::string(condition) +
                             ".0.5)THEN G2(OUT,0)=1m*V(OUT); ELSE; ENDIF;\nEND;\n$$D.C\n$OUT: V(OUT); END;\n"
                             "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=100,100,1; END;\n$OUT: V(OUT); END;\n"
                             "$DUM: REAL(V(OUT)); IMAG(V(OUT)); (REAL(V(OUT)),DER(P)); (IMAG(V(OUT)),DER(P));\n"
                             "VALUEFORMAT(E16T); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const double v0 = taken ? std::sqrt(3.0) - 1.0 : 1.0;
    const std::vector<double> v = ListedValues(r.listing, "V(OUT)");
    ASSERT_EQ(v.size(), 1u) << r.listing;
    EXPECT_NEAR(v[0], v0, 1e-6);
    const auto rows = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 1u) << r.listing;
    ASSERT_EQ(rows[0].size(), 4u);
    EXPECT_NEAR(rows[0][0], taken ? 0.5 / (1.0 + v0) : 0.5, 1e-9);
    EXPECT_NEAR(rows[0][1], 0.0, 1e-12);
    EXPECT_NEAR(rows[0][2], taken ? -0.25 / std::pow(1.0 + v0, 3) : 0.0, 1e-9);
    EXPECT_NEAR(rows[0][3], 0.0, 1e-12);
  }
}

// The divider R1 = R2 = 1k from VIN, and R3 = 10 from OUT to a 2 V source while V(OUT) > 2: VIN/2 up
// to VIN = 4, where both branches give 2 V, then (VIN/1k + 2/10)/(1/1k + 1/1k + 1/10).
double Clamped(double vin) { return vin <= 4.0 ? vin / 2.0 : (vin / 1e3 + 0.2) / 0.102; }
const char* const kClamp =
    "E1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nE3(C,0)=2;\nIF(V(OUT).GT.2)THEN R3(OUT,C)=10; ELSE; ENDIF;\n";

TEST(PartsNotTaken, AResistorSwitchedByANodeVoltageClampsADcSweep) {
  const auto r = RunTirmex(std::string("Clamp\n$$DES\n$CON: VIN=0; END;\n$NET:\n") + kClamp +
                           "END;\n$$D.C\n$PAR: SWEEP(VIN=0,10,0.5); END;\n$OUT: V(OUT); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int points = 0;
  for (const std::string& line : Lines(r.listing)) {
    const std::size_t at = line.find("VIN= ");
    if (at == std::string::npos || line.find("V(OUT):") == std::string::npos) continue;
    const double vin = std::strtod(line.c_str() + at + 4, nullptr);
    const double v = std::strtod(line.c_str() + line.find("V(OUT):") + 7, nullptr);
    EXPECT_NEAR(v, Clamped(vin), 1e-6) << "VIN=" << vin;
    ++points;
  }
  EXPECT_EQ(points, 21) << r.listing;
}

// The same clamp under a sine of 8 V: at every grid time the network without states is the clamp
// of the source's value, the branch chosen by the step's own solution.
TEST(PartsNotTaken, AResistorSwitchedByANodeVoltageClampsATransient) {
  std::string network = kClamp;
  network.replace(network.find("=VIN;"), 5, "=8*SIN(2*PI*1k*TIME);");
  const auto r = RunTirmex("Clamp\n$$DES\n$NET:\n" + network +
                           "END;\n$$TRA\n$PAR: TIME=0,1m,0.05m; ERROR=1E-6; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  int rows = 0, clamped = 0;
  for (const std::vector<double>& row : ListingRows(r.listing)) {
    if (row.size() != 2) continue;
    const double vin = 8.0 * std::sin(kTwoPi * 1e3 * row[0]);
    EXPECT_NEAR(row[1], Clamped(vin), 1e-5) << "TIME=" << row[0];
    ++rows;
    if (vin > 4.0) ++clamped;
  }
  EXPECT_EQ(rows, 21) << r.listing;
  EXPECT_GT(clamped, 3);
}

// RX in the outer THEN part and again in the THEN part of the ELSE's inner IF: 1k when A, else 2k
// when B, else none. Left out only where both its parts are.
TEST(PartsNotTaken, AComponentDefinedAgainLeavesOnlyWhenNoneOfItsPartsIsTaken) {
  struct Case {
    int a, b;
    double v;
  };
  // E1 = 6 V through R1 = 1k onto R2 = 1k in parallel with RX.
  const Case cases[] = {{1, 1, 2.0}, {1, 0, 2.0}, {0, 1, 2.4}, {0, 0, 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("A=" + std::to_string(c.a) + " B=" + std::to_string(c.b));
    const auto r = RunTirmex("Nested parts\n$$DES\n$CON: A=" + std::to_string(c.a) + "; B=" + std::to_string(c.b) +
                             "; END;\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\n"
                             "IF(A.GT.0)THEN RX(OUT,0)=1k; ELSE;\nIF(B.GT.0)THEN RX(OUT,0)=2k; ELSE; ENDIF; ENDIF;\n"
                             "END;\n$$D.C\n$OUT: V(OUT); I(RX); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<double> v = ListedValues(r.listing, "V(OUT)"), i = ListedValues(r.listing, "I(RX)");
    ASSERT_EQ(v.size(), 1u) << r.listing;
    ASSERT_EQ(i.size(), 1u) << r.listing;
    EXPECT_NEAR(v[0], c.v, 1e-6);
    EXPECT_NEAR(std::fabs(i[0]), c.a + c.b == 0 ? 0.0 : c.v / (c.a == 1 ? 1e3 : 2e3), 1e-9);
  }
}

// %X = 2 V(OUT) defined in the part only, feeding a current source of X mA drawn from OUT: taken,
// (5 - V)/1k = V/1k + 2V/1k gives V = 1.25 and X = 2.5; not taken, X reads 0 and the divider 2.5.
TEST(PartsNotTaken, AVariableDefinedOnlyInThePartNotTakenReadsZero) {
  for (int k : {1, 0}) {
    SCOPED_TRACE("K=" + std::to_string(k));
    const auto r = RunTirmex("Variable in a part\n$$DES\n" + ChosenBy(k) +
                             "E1(IN,0)=5;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\n"
                             "IF(K.GT.0)THEN %X=2*V(OUT); ELSE; ENDIF;\nJ1(OUT,0)=%X*1m;\nEND;\n"
                             "$$D.C\n$OUT: V(OUT); %X; END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<double> v = ListedValues(r.listing, "V(OUT)"), x = ListedValues(r.listing, "%X");
    ASSERT_EQ(v.size(), 1u) << r.listing;
    ASSERT_EQ(x.size(), 1u) << r.listing;
    EXPECT_NEAR(v[0], k == 1 ? 1.25 : 2.5, 1e-6);
    EXPECT_NEAR(x[0], k == 1 ? 2.5 : 0.0, 1e-6);
  }
}

// E2 (from B to ground) and J2 (into B) in a part, B reaching OUT through R4 = 1k, the low-pass of
// E1 = 1 at OUT: a source of $SOURCES whose part is not taken drives nothing. Taken, E2 holds B at
// its amplitude (and takes J2's current): V = (1/R1 + E2/R4) / (1/R1 + 1/R4 + jwC).
TEST(PartsNotTaken, AnAcSourceWhosePartIsNotTakenDrivesNothing) {
  struct Case {
    const char* source;
    double e2;  // the amplitude E2 holds B at when the part is taken
  };
  for (const Case& c : {Case{"E2=2;", 2.0}, Case{"J2=1m;", 0.0}}) {
    for (int k : {1, 0}) {
      SCOPED_TRACE(std::string(c.source) + " K=" + std::to_string(k));
      const auto r = RunTirmex("Source in a part\n$$DES\n" + ChosenBy(k) +
                               "E1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nR4(B,OUT)=1k;\n"
                               "IF(K.GT.0)THEN E2(B,0)=0; J2(0,B)=0; ELSE; ENDIF;\nEND;\n$$A.C\n$SOU: E1=1; " +
                               c.source +
                               " END;\n$PAR: FREQ=100,100,1; END;\n$OUT: V(OUT); END;\n"
                               "$DUM: REAL(V(OUT)); IMAG(V(OUT)); VALUEFORMAT(E16T); END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const auto rows = DumpRows(r.File("tirmex.dmp"));
      ASSERT_EQ(rows.size(), 1u) << r.listing;
      ASSERT_EQ(rows[0].size(), 2u);
      const double w = kTwoPi * 100.0;
      const Complex H = k == 1 ? (1e-3 + c.e2 * 1e-3) / Complex(2e-3, w * 1e-6) : 1e-3 / Complex(1e-3, w * 1e-6);
      EXPECT_NEAR(rows[0][0], H.real(), 1e-9);
      EXPECT_NEAR(rows[0][1], H.imag(), 1e-9);
    }
  }
}

// E3 = P (from B, which R4 = 1k joins to OUT) and J3 = Q (into OUT) while VIN < 5, on the 1k-1k
// divider from VIN: V = (VIN + P)/3 + Q x 1k/3 there, VIN/2 beyond. A point whose part is not taken
// keeps no derivative from the point before, whose part was.
TEST(PartsNotTaken, AnElementLeftOutAddsNothingToTheSensitivities) {
  const auto r = RunTirmex(
      "Sensitivities across parts\n$$DES\n$CON: VIN=0; P=2; Q=1m; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\n"
      "R2(OUT,0)=1k;\nR4(OUT,B)=1k;\nIF(VIN.LT.5)THEN E3(B,0)=P; J3(0,OUT)=Q; ELSE; ENDIF;\nEND;\n"
      "$$D.C\n$PAR: SWEEP(VIN=3,6,1); END;\n$OUT: V(OUT); (V(OUT),DER(P,Q)); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<double> v = ListedValues(r.listing, "V(OUT)"), p = ListedValues(r.listing, "d(V(OUT))/d(P)"),
                            q = ListedValues(r.listing, "d(V(OUT))/d(Q)");
  ASSERT_EQ(v.size(), 4u) << r.listing;
  ASSERT_EQ(p.size(), 4u) << r.listing;
  ASSERT_EQ(q.size(), 4u) << r.listing;
  for (int i = 0; i < 4; ++i) {
    const double vin = 3.0 + i;
    const bool taken = vin < 5.0;
    EXPECT_NEAR(v[i], taken ? (vin + 2.0) / 3.0 + 1e-3 * 1e3 / 3.0 : vin / 2.0, 1e-6) << "VIN=" << vin;
    EXPECT_NEAR(p[i], taken ? 1.0 / 3.0 : 0.0, 1e-6) << "VIN=" << vin;
    EXPECT_NEAR(q[i], taken ? 1e3 / 3.0 : 0.0, 1e-3) << "VIN=" << vin;
  }
}

}  // namespace
