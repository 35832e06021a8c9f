// The first operating point of descriptions compiled and set up by the real pipeline: the DC
// analysis's solve from zero, judged by closed forms (a divider, a diode with its resistor through
// Lambert's W, a Wheatstone bridge, an R-2R ladder) and by pairs of runs that must agree: the
// explicit variables eliminated or not, dynamic pivoting against the fixed order, a model against
// its netlist flattened by hand, a short circuit against its nodes merged by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "support/closed_forms.hpp"

namespace tirmex {
namespace {

using tirmex_test::LambertW;

class DcOperatingPoint : public EvaluationSession {
 protected:
  // Sets up the run and solves its operating point; the node voltages asked for, by name.
  std::map<std::string, double> Solve(const std::string& network, const std::vector<std::string>& nodes,
                                      std::vector<std::string> options = {"-B", "-noecho"},
                                      const std::string& parameters = "") {
    std::map<std::string, double> values;
    // Each solve is a run of its own: the storage of the one before goes first.
    if (started_) ReleaseAll();
    started_ = true;
    const std::string text = "Operating point\n$$DES\n" + network + "$$D.C\n" +
                             (parameters.empty() ? "" : "$PAR: " + parameters + " END;\n") + "$OUT: V(" +
                             nodes.front() + "); END;\n$$STOP\n";
    EXPECT_TRUE(SetUpRun(text, options)) << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = kConsole;
    solved_ = PREDC();
    EXPECT_TRUE(solved_) << ERRCOM.messageNumber;
    for (const std::string& node : nodes) {
      const int v = V(node.c_str());
      EXPECT_GE(v, 1) << node;
      values[node] = v >= 1 ? RUNCOM.XVEC(v) : std::nan("");
    }
    return values;
  }
  // The solver's lines on the console (the second run's decoding echoes its description there too).
  static std::vector<std::string> IterationLines() {
    std::vector<std::string> lines;
    for (const std::string& line : ShownCalls().consoleLines)
      if (line.find("GAM=") != std::string::npos) lines.push_back(line);
    return lines;
  }
  static void ExpectClose(double value, double expected, double relative) {
    EXPECT_NEAR(value, expected, relative * std::fmax(std::fabs(expected), 1e-300));
  }
  static constexpr int kConsole = 6;  // the unit of the batch console
  bool solved_ = false;
  bool started_ = false;
};

constexpr double kIs = 1e-14, kVt = 0.025, kR = 1e3, kVs = 5.0;
const char* const kDiode =
    "$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n";

TEST_F(DcOperatingPoint, DividerIsExact) {
  const auto v = Solve("$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n", {"OUT", "IN"});
  EXPECT_DOUBLE_EQ(v.at("IN"), 6.0);
  EXPECT_DOUBLE_EQ(v.at("OUT"), 4.0);
  // A linear system: one factorisation of the DC analysis.
  EXPECT_EQ(RUNCOM.factorizations(kDcKind), 1);
}

TEST_F(DcOperatingPoint, DiodeWithResistorMeetsLambertW) {
  const auto v = Solve(kDiode, {"A"});
  // (Vs - V)/R = Is (exp(V/Vt) - 1)  =>  V = Vs + R Is - Vt W(R Is / Vt exp((Vs + R Is) / Vt)).
  const double z = kR * kIs / kVt * std::exp((kVs + kR * kIs) / kVt);
  const double expected = kVs + kR * kIs - kVt * LambertW(z);
  ExpectClose(v.at("A"), expected, 1e-9);
  EXPECT_GT(RUNCOM.factorizations(kDcKind), 1);
}

TEST_F(DcOperatingPoint, WheatstoneBridgeAndLadderMeetTheirClosedForms) {
  // Bridge: 10 V over R1 = 1k, R2 = 2k (left) and R3 = 3k, R4 = 1k (right), R5 = 5k across.
  const auto bridge = Solve(
      "$NET:\nE1(T,0)=10;\nR1(T,L)=1k;\nR2(L,0)=2k;\nR3(T,M)=3k;\nR4(M,0)=1k;\nR5(L,M)=5k;\nEND;\n", {"L", "M"});
  // Nodal equations at L and M, solved by Cramer's rule.
  const double g1 = 1e-3, g2 = 0.5e-3, g3 = 1.0 / 3e3, g4 = 1e-3, g5 = 0.2e-3, E = 10.0;
  const double a11 = g1 + g2 + g5, a12 = -g5, a22 = g3 + g4 + g5, b1 = g1 * E, b2 = g3 * E;
  const double det = a11 * a22 - a12 * a12;
  ExpectClose(bridge.at("L"), (b1 * a22 - a12 * b2) / det, 1e-12);
  ExpectClose(bridge.at("M"), (a11 * b2 - a12 * b1) / det, 1e-12);

  // R-2R ladder of four rungs driven by 16 V: each node halves the one before.
  const auto ladder = Solve(
      "$NET:\nE1(N0,0)=16;\nRA(N0,N1)=1k;\nRB(N1,0)=2k;\nRC(N1,N2)=1k;\nRD(N2,0)=2k;\nRE(N2,N3)=1k;\n"
      "RF(N3,0)=2k;\nRG(N3,N4)=1k;\nRH(N4,0)=2k;\nRT(N4,0)=2k;\nEND;\n",
      {"N1", "N2", "N3", "N4"});
  ExpectClose(ladder.at("N1"), 8.0, 1e-12);
  ExpectClose(ladder.at("N2"), 4.0, 1e-12);
  ExpectClose(ladder.at("N3"), 2.0, 1e-12);
  ExpectClose(ladder.at("N4"), 1.0, 1e-12);
}

// Pairs of runs of one circuit that must reach the same point.
TEST_F(DcOperatingPoint, EquivalentDescriptionsAgree) {
  const auto plain = Solve(kDiode, {"A"});
  const auto expected = plain.at("A");

  // The diode's voltage through an explicit variable, eliminated and kept.
  const std::string viaVariable =
      "$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\n%U=V(A)/0.025;\nJ1(A,0)=1E-14*(EXP(%U)-1);\nEND;\n";
  // Eliminated, %U is no longer an equation of the system but is computed from the point after the
  // solve; kept, it is solved with the others. Either way it holds V(A)/0.025.
  struct Elimination {
    const char* parameters;
    int implicit;  // equations solved: V(IN), I(E1), V(A), and %U when kept
  };
  for (const Elimination& e : {Elimination{"", 3}, Elimination{"NOEXPLI;", 4}}) {
    SCOPED_TRACE(e.parameters);
    const double a = Solve(viaVariable, {"A"}, {"-B", "-noecho"}, e.parameters).at("A");
    ExpectClose(a, expected, 1e-9);
    EXPECT_EQ(RUNCOM.NSYSTO, 4);
    EXPECT_EQ(RUNCOM.NSYSV, e.implicit);
    int u = 0;
    for (int v = 1; v <= RUNCOM.NSYSTO; ++v) {
      char text[81] = {};
      if (std::string(text, static_cast<std::size_t>(std::max(ABSNAM(v, text), 0))) == "%U") u = v;
    }
    ASSERT_GE(u, 1);
    EXPECT_EQ(u > RUNCOM.NSYSV, e.implicit == 3);
    ExpectClose(RUNCOM.XVEC(u), a / 0.025, 1e-12);
  }

  // Dynamic pivoting against the fixed order.
  ExpectClose(Solve(kDiode, {"A"}, {"-B", "-noecho", "-piv"}).at("A"), expected, 1e-9);

  // The diode as a model in a model, against the same netlist written flat.
  const std::string nested =
      "$MOD:\nDIO(P,N):IS;\nDEF(IS=1E-14);\nJ1(P,N)=IS*(EXP(V(P,N)/0.025)-1);\nEND;\n"
      "$MOD:\nBRANCH(P,Q,N);\nRS(P,Q)=1k;\nX2(Q,N)=DIO;\nEND;\n"
      "$NET:\nE1(IN,0)=5;\nX1(IN,A,0)=BRANCH;\nEND;\n";
  ExpectClose(Solve(nested, {"A"}).at("A"), expected, 1e-9);

  // A short circuit between two nodes against the nodes merged.
  const std::string shorted =
      "$NET:\nE1(IN,0)=5;\nR1(IN,B)=1k;\nRS(B,A)=SHORTCIR;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n";
  // The short circuit's nodes become one variable, the one of B.
  ExpectClose(Solve(shorted, {"B"}).at("B"), expected, 1e-9);
}

// Blocs change the way to the point, not the point: two blocs coupled both ways (a sweep that
// quarters its error per outer iteration) and a diode's bloc feeding a linear one, each against the
// same circuit in one bloc and its closed form.
TEST_F(DcOperatingPoint, BlocsReachThePointOfOneBloc) {
  const std::string coupled = "$NET:\nE1(A,0)=0.5*V(B)+1;\nR1(A,0)=1k;\nE2(B,0)=0.5*V(A);\nR2(B,0)=1k;\nEND;\n";
  const std::string coupledBlocs = "$BLO:\nTYPE=NEWTON;\nV(B); I(E2);\nEND;\n$BLO:\nTYPE=NEWTON;\nV(A); I(E1);\nEND;\n";
  const auto one = Solve(coupled, {"A", "B"}, {"-B", "-noecho"}, "ERROR=1E-12;");
  ASSERT_EQ(BlocPartition()[0], 1);
  const auto two = Solve(coupled + coupledBlocs, {"A", "B"}, {"-B", "-noecho"}, "ERROR=1E-12;");
  ASSERT_EQ(BlocPartition()[0], 2);
  EXPECT_EQ(BlocPartition()[static_cast<std::size_t>(V("B"))], 1);
  EXPECT_EQ(BlocPartition()[static_cast<std::size_t>(V("A"))], 2);
  ExpectClose(one.at("A"), 4.0 / 3.0, 1e-12);
  ExpectClose(one.at("B"), 2.0 / 3.0, 1e-12);
  for (const char* node : {"A", "B"}) ExpectClose(two.at(node), one.at(node), 1e-9);
  // One plain step per bloc and outer iteration, more than one outer iteration.
  EXPECT_GT(RUNCOM.factorizations(kDcKind), 2);
  EXPECT_EQ(RUNCOM.factorizations(kDcKind) % 2, 0);

  const std::string diode =
      "$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nE2(B,0)=V(A);\nR2(B,C)=1k;\n"
      "R3(C,0)=2k;\nEND;\n";
  const std::string diodeBlocs =
      "$BLO:\nTYPE=NEWTON;\nV(IN); I(E1); V(A);\nEND;\n$BLO:\nTYPE=NEWTON;\nV(B); I(E2); V(C);\nEND;\n";
  const auto flat = Solve(diode, {"A", "C"});
  const auto split = Solve(diode + diodeBlocs, {"A", "C"});
  ASSERT_EQ(BlocPartition()[0], 2);
  const double z = kR * kIs / kVt * std::exp((kVs + kR * kIs) / kVt);
  const double expected = kVs + kR * kIs - kVt * LambertW(z);
  ExpectClose(flat.at("A"), expected, 1e-9);
  ExpectClose(split.at("A"), expected, 1e-9);
  ExpectClose(split.at("C"), expected * 2.0 / 3.0, 1e-9);
}

// The same description run again in one session after a Restart shows the same iteration lines and
// reaches the same point bit for bit.
TEST_F(DcOperatingPoint, RestartRepeatsTheLinesAndThePoint) {
  const double first = Solve(kDiode, {"A"}).at("A");
  const std::vector<std::string> lines = IterationLines();
  ASSERT_GE(lines.size(), 2u);
  const int factorizations = RUNCOM.factorizations(kDcKind);

  // The run ends, the per-run reset, the next run decodes, sets up and solves again.
  ReleaseAll();
  RUNCOM.KSTAT = kRestartRequested;
  ASSERT_TRUE(NEWRUN());
  ASSERT_TRUE(NXTRUN());
  CopyDescriptionLines();
  ClearPollScript();
  ASSERT_TRUE(Decode());
  int none = 0;
  ASSERT_TRUE(matri(none));
  ASSERT_NE(AllocateJacobian(), 0);
  for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = RUNCOM.XD(v) = 0.0;
  ASSERT_TRUE(conel());
  ASSERT_NE(InitializeNumOperations(), 0);
  RUNCOM.ConsoleUnit() = kConsole;
  ASSERT_TRUE(PREDC());
  EXPECT_EQ(RUNCOM.XVEC(V("A")), first);
  EXPECT_EQ(IterationLines(), lines);
  EXPECT_EQ(RUNCOM.factorizations(kDcKind), factorizations);
}

}  // namespace
}  // namespace tirmex
