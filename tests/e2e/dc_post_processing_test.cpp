// What a DC solution hands on after the solver, as a user meets it with "tirmex -B": the $POS
// statements evaluated at the operating point and at every sweep point before the tables print (a
// power from a node voltage and a branch current, a matrix beside it, IF blocks that choose between
// statements), and the pseudo-transient start of METHOD=TRANSI reaching the Newton point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

// The numbers after "label:" on the listing's lines, in order.
std::vector<double> Listed(const std::string& listing, const std::string& label) {
  std::vector<double> values;
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(label + ":");
    if (at != std::string::npos) values.push_back(std::strtod(line.c_str() + at + label.size() + 1, nullptr));
  }
  return values;
}

// E over R1 = 1k into R2 = 3k: V(OUT) = 3E/4, I(R1) = E/4k, so P = V(OUT)·I(R1) = 3E²/16000.
double Power(double e) { return 3.0 * e * e / 16000.0; }

std::string Divider(const std::string& dcSection) {
  return "Divider power\n$$DES\n$CON: VIN=8; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n$$D.C\n" +
         dcSection + "$POS: P=V(OUT)*I(R1); MAT(M)(1,2)=(VIN,P); MAT(N)(1,2)=M+M; END;\n$OUT: P; END;\n" +
         (dcSection.empty() ? "" : "$DUM:\nV(IN); P;\nVALUEFORMAT(E16T);\nEND;\n") + "$$STOP\n";
}

TEST(DcPostProcessing, TheOperatingPointPrintsItsPower) {
  const auto r = RunTirmex(Divider(""));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<double> p = Listed(r.listing, "P");
  ASSERT_EQ(p.size(), 1u) << r.listing;
  EXPECT_NEAR(p[0], Power(8.0), 1e-6 * Power(8.0));
}

TEST(DcPostProcessing, EverySweepPointPrintsItsPower) {
  const auto r = RunTirmex(Divider("$PAR: SWEEP(VIN=1,5,1); END;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<double> p = Listed(r.listing, "P");
  ASSERT_EQ(p.size(), 5u) << r.listing;
  for (std::size_t j = 0; j < p.size(); ++j) {
    const double e = 1.0 + static_cast<double>(j);
    EXPECT_NEAR(p[j], Power(e), 1e-6 * Power(e)) << "VIN=" << e;
  }
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 5u) << r.File("tirmex.dmp");
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_NEAR(row[1], Power(row[0]), 1e-12 * Power(row[0])) << "VIN=" << row[0];
  }
}

// A diode from 5 V through 1k: the pseudo-transient start, with a time and without, ends at the
// point that Newton reaches.
TEST(DcPostProcessing, ThePseudoTransientStartReachesTheNewtonPoint) {
  auto point = [](const std::string& method) {
    const auto r = RunTirmex(
        "Diode start\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nC1(A,0)=1U;\nEND;\n"
        "$$D.C\n$PAR: METHOD=" + method + "; LASTDUMP/ASCII=<OP.TXT>; END;\n$OUT: V(A); END;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << method << "\n" << r.listing;
    // The saved solution's text form: "V(A)=" and the value in 1P E16.9.
    for (const std::string& line : Lines(r.File("OP.TXT")))
      if (line.rfind("V(A)=", 0) == 0) return std::strtod(line.c_str() + 5, nullptr);
    ADD_FAILURE() << method << " saved no V(A)\n" << r.listing;
    return std::nan("");
  };
  const double newton = point("NEWTON");
  ASSERT_GT(newton, 0.5);
  ASSERT_LT(newton, 0.8);
  for (const std::string& method : {"TRANSI(1E-3)", "TRANSI"})
    EXPECT_NEAR(point(method), newton, 1e-9 * newton) << method;
}

// Equations of % variables beside a network: the pseudo-transient without a time solves what Newton
// solves, at the roots of x = cos x and x = tanh(2x - 1), in as few iterations.
TEST(DcPostProcessing, ThePseudoTransientStartSolvesTheEquationsNewtonSolves) {
  struct Case {
    const char* equation;
    double root;
  } cases[] = {{"COS(%X)", 0.7390851332151607}, {"TANH(2*%X-1)", -0.9949541827537882}};
  for (const Case& c : cases) {
    for (const std::string& method : {"NEWTON", "TRANSI(1E-3)", "TRANSI"}) {
      SCOPED_TRACE(std::string(c.equation) + " " + method);
      const auto r = RunTirmex(std::string("Equation\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\n%X=") + c.equation +
                               ";\nEND;\n$$D.C\n$PAR: METHOD=" + method + "; END;\n$OUT: %X; END;\n$$STOP\n");
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const std::vector<double> x = Listed(r.listing, "%X");
      ASSERT_EQ(x.size(), 1u) << r.listing;
      EXPECT_NEAR(x[0], c.root, 1e-6);
      // The solve after the start: the iteration lines of the console from its last "I=   1" on.
      const std::vector<std::string> console = Lines(r.console);
      std::size_t last = 0, first = console.size();
      for (std::size_t i = 0; i < console.size(); ++i) {
        if (console[i].rfind("I=   1 ", 0) == 0) first = i;
        if (console[i].rfind("I=", 0) == 0) last = i;
      }
      ASSERT_LT(first, console.size()) << r.console;
      EXPECT_LE(last - first + 1, 6u) << r.console;
    }
  }
}

// IF blocks choose whole statements at every point: V(OUT) = 3·VIN/4 crosses 2 between VIN = 2 and 3;
// a nested block splits the upper branch again at V(OUT) > 3. A variable assigned from itself (U)
// reads its value of the statement before.
std::string Branches(const std::string& section, const std::string& parameters) {
  return "Branches\n$$DES\n$CON: VIN=8; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\n" +
         std::string(section == "$$TRA" ? "C1(OUT,0)=1N;\n" : "") + "END;\n" + section + "\n" + parameters +
         "$POS:\nIF(V(OUT).GT.2)THEN\nQ=1;\nIF(V(OUT).GT.3)THEN\nS=V(OUT)*2; ELSE S=V(OUT)*3;\nENDIF;\n"
         "ELSE\nQ=-1; S=3;\nENDIF;\nT=Q+S; U=1; U=U+T;\nEND;\n$OUT: Q; S; T; U; END;\n"
         "$DUM:\nV(OUT); Q; S; T; U;\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n";
}

// Q, S, T and U for a given V(OUT).
std::vector<double> ExpectedBranches(double v) {
  const double q = v > 2 ? 1.0 : -1.0;
  const double s = v > 3 ? 2 * v : v > 2 ? 3 * v : 3.0;
  return {q, s, q + s, 1 + q + s};
}

TEST(DcPostProcessing, IfBlocksChooseTheStatementsOfEverySweepPoint) {
  const auto r = RunTirmex(Branches("$$D.C", "$PAR: SWEEP(VIN=1,6,1); END;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 6u) << r.File("tirmex.dmp");
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const double v = 0.75 * static_cast<double>(j + 1);
    ASSERT_GE(rows[j].size(), 5u);
    EXPECT_NEAR(rows[j][0], v, 1e-12 * v);
    const std::vector<double> expected = ExpectedBranches(v);
    for (std::size_t c = 0; c < expected.size(); ++c)
      EXPECT_NEAR(rows[j][c + 1], expected[c], 1e-12 * std::fabs(expected[c])) << "V(OUT)=" << v << " column " << c + 2;
  }
  // The listing's table shows the same values: Q of the last point.
  const std::vector<double> q = Listed(r.listing, "Q");
  ASSERT_EQ(q.size(), 6u) << r.listing;
  EXPECT_EQ(q.front(), -1.0);
  EXPECT_EQ(q.back(), 1.0);
}

// The transient runs the same blocks at every output time: the 1 nF charges through 750 ohms (tau =
// 0.75 us), so V(OUT) = 6·(1 − exp(−t/tau)) passes both thresholds on its way to 6 V.
TEST(DcPostProcessing, IfBlocksChooseTheStatementsOfEveryTransientPoint) {
  const auto r = RunTirmex(Branches("$$TRA", "$PAR: TIME=0,5U; END;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_GE(rows.size(), 5u) << r.File("tirmex.dmp");
  int below = 0, between = 0, above = 0;
  for (const std::vector<double>& row : rows) {
    ASSERT_GE(row.size(), 5u);
    const double v = row[0];
    (v > 3 ? above : v > 2 ? between : below) += 1;
    const std::vector<double> expected = ExpectedBranches(v);
    for (std::size_t c = 0; c < expected.size(); ++c)
      EXPECT_NEAR(row[c + 1], expected[c], 1e-12 * std::fabs(expected[c])) << "V(OUT)=" << v << " column " << c + 2;
  }
  EXPECT_GT(below, 0);
  EXPECT_GT(between, 0);
  EXPECT_GT(above, 0);
}

// Branch currents in post-processing carry their derivatives by the sensitivity parameters: with
// S = R1 + R2, I(R1) = E/S and P = V(OUT)·I(R1) = E²·R2/S², so dI/dR1 = −E/S², dI/dE = 1/S,
// dP/dR1 = −2E²R2/S³, dP/dR2 = E²(S − 2R2)/S³ and dP/dE = 2E·R2/S², at every sweep point.
TEST(DcPostProcessing, BranchCurrentsCarryTheirDerivativesToEverySweepPoint) {
  const auto r = RunTirmex(
      "Divider power\n$$DES\n$CON: E=1; END;\n$NET:\nE1(IN,0)=E;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n$$D.C\n"
      "$PAR: SWEEP(E=1,3,0.5); END;\n$POS: P=V(OUT)*I(R1); IR=I(R1); END;\n$OUT: P; END;\n"
      "$DUM:\nP; IR;\n(P,DER(BRANCH(R1),BRANCH(R2),E));\n(IR,DER(BRANCH(R1),E));\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 5u) << r.File("tirmex.dmp");
  constexpr double R1 = 1e3, R2 = 3e3, S = R1 + R2;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const double E = 1.0 + 0.5 * static_cast<double>(j);
    const double expected[] = {E * E * R2 / (S * S),      E / S,
                               -2 * E * E * R2 / (S * S * S), E * E * (S - 2 * R2) / (S * S * S),
                               2 * E * R2 / (S * S),      -E / (S * S),
                               1 / S};
    ASSERT_EQ(rows[j].size(), std::size(expected)) << "E=" << E;
    for (std::size_t c = 0; c < std::size(expected); ++c)
      EXPECT_NEAR(rows[j][c], expected[c], 1e-8 * std::fabs(expected[c])) << "E=" << E << " column " << c + 1;
  }
}

// A diode from E through R1 = 1k: its current, read in post-processing from the diode and from the
// resistor, is the root of E = R1·I + VT·ln(1 + I/IS), and dI/dR1 = −I·g/(1 + R1·g) with
// g = (I + IS)/VT, at every sweep point.
TEST(DcPostProcessing, ADiodeCurrentAndItsDerivativeFollowTheDiodeEquation) {
  constexpr double IS = 1e-14, VT = 0.025, R = 1e3;
  const auto r = RunTirmex(
      "Diode current\n$$DES\n$CON: E=1; END;\n$NET:\nE1(IN,0)=E;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
      "$$D.C\n$PAR: SWEEP(E=1,5,1); END;\n$POS: ID=I(J1); IR=I(R1); END;\n$OUT: ID; END;\n"
      "$DUM:\nID; IR;\n(ID,DER(BRANCH(R1)));\n(IR,DER(BRANCH(R1)));\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 5u) << r.File("tirmex.dmp");
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const double E = 1.0 + static_cast<double>(j);
    // The current by Newton's method on the diode equation, from above the root.
    double I = E / R;
    for (int k = 0; k < 200; ++k) {
      const double f = E - R * I - VT * std::log1p(I / IS), df = -R - VT / (IS + I);
      const double next = I - f / df;
      if (std::fabs(next - I) <= 1e-16 * I) break;
      I = next;
    }
    const double g = (I + IS) / VT, dIdR = -I * g / (1 + R * g);
    ASSERT_EQ(rows[j].size(), 4u) << "E=" << E;
    EXPECT_NEAR(rows[j][0], I, 1e-9 * I) << "E=" << E;
    EXPECT_NEAR(rows[j][1], I, 1e-9 * I) << "E=" << E;
    EXPECT_NEAR(rows[j][2], dIdR, 1e-7 * std::fabs(dIdR)) << "E=" << E;
    EXPECT_NEAR(rows[j][3], dIdR, 1e-7 * std::fabs(dIdR)) << "E=" << E;
  }
}

}  // namespace
