// The state equations of linear RC networks compiled and set up in-process: "state.var" read back
// byte for byte for small networks worked by hand, against nodal analysis of the whole network for
// a ladder, the DC values appended after each solution, the networks refused with their messages,
// and the file written anew by a later run.
#include "engine/analyses/state_equations.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/frame/units.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

using Cplx = std::complex<double>;

class StateEquations : public EvaluationSession {
 protected:
  void SetUp() override {
    EvaluationSession::SetUp();
    kept_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(kept_);
    EvaluationSession::TearDown();
  }

  // Decodes and sets up a description whose DC section asks for the state equations; the DC
  // outputs are the stand-in table outputs named by node. False when a step failed.
  bool Extract(const std::string& network, const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>&
                                               outputs = {},
               const std::string& parameters = "") {
    // The DC section's voltage outputs are the table the file lists; TIME alone lists none.
    std::string table = outputs.empty() ? std::string("TIME;\n") : std::string();
    for (const auto& output : outputs) table += output.first + ";\n";
    const std::string text = "State equations\n$$DES\n" + network + "$$D.C\n$PAR:\nGCMAT;\n" + parameters +
                             "END;\n$OUT:\n" + table + "END;\n$$STOP\n";
    StartSession();
    PutDescription(text);
    if (!Decode()) return false;
    int none = 0;
    return matri(none);
  }
  // The rest of the set-up and the DC operating point, as a run goes on.
  bool SolveDc() {
    if (AllocateJacobian() == 0) return false;
    for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = RUNCOM.XD(v) = 0.0;
    if (!conel() || InitializeNumOperations() == 0) return false;
    RUNCOM.ConsoleUnit() = 6;
    return PREDC();
  }
  static std::string File() {
    std::ifstream in("state.var", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Name(int v) {
    char text[81] = {};
    const int n = SVNAME(v, text);
    return std::string(text, static_cast<std::size_t>(n));
  }
  static std::string I5(int v) { return platform::EditI(v, 5); }
  static std::string E(double v) { return platform::EditE(v, 20, 13, 1); }

  std::filesystem::path kept_;
};

TEST_F(StateEquations, ResistiveDividerIntoOneCapacitiveNode) {
  // Node N2 goes: one state (N1) with G = 1/(R1 + R2), the capacitance and the source's entry 1.
  // The outputs follow the reduction: V(N2) = R2/(R1 + R2) V(N1), V(N1,N2) = R1/(R1 + R2) V(N1).
  ASSERT_TRUE(Extract("$NET:\nJ1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\nEND;\n",
                      {{"V(N1)", {"N1", ""}}, {"V(N2)", {"N2", ""}}, {"V(N1,N2)", {"N1", "N2"}}}))
      << ERRCOM.messageNumber;
  const int n1 = V("N1");
  const std::string expected = "     1\n"
                               "     1 " + I5(n1) + "  2.0000000000000E-06 " + Name(n1) + "\n"
                               "     2\n"
                               "     1     1  2.5000000000000E-04\n"
                               "     1\n"
                               " J1     1\n"
                               "     1  1.0000000000000E+00\n"
                               "     0\n"
                               "     3\n"
                               " V(N1)     1\n"
                               "     1  1.0000000000000E+00\n"
                               " V(N2)     1\n"
                               "     1  7.5000000000000E-01\n"
                               " V(N1,N2)     1\n"
                               "     1  2.5000000000000E-01\n";
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(StateCount(), 1);
  EXPECT_EQ(StateNode(1), n1);
}

TEST_F(StateEquations, GroundedVoltageSourceBecomesCurrentSourceColumns) {
  struct Case {
    const char* name;
    const char* network;
    double entry;
  };
  const Case cases[] = {
      {"source to ground", "$NET:\nE1(N1,0)=5;\nR1(N1,N2)=2k;\nC1(N2,0)=1u;\nEND;\n", 5e-4},
      {"source from ground", "$NET:\nE1(0,N1)=5;\nR1(N1,N2)=2k;\nC1(N2,0)=1u;\nEND;\n", -5e-4},
      {"capacitor ground first", "$NET:\nE1(N1,0)=5;\nR1(N2,N1)=2k;\nC1(0,N2)=1u;\nEND;\n", 5e-4},
      {"self-loop ignored", "$NET:\nE1(N1,0)=5;\nR1(N1,N2)=2k;\nR9(N2,N2)=7;\nC1(N2,0)=1u;\nEND;\n", 5e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Extract(c.network)) << ERRCOM.messageNumber;
    const int n2 = V("N2");
    const std::string expected = "     1\n"
                                 "     1 " + I5(n2) + "  1.0000000000000E-06 " + Name(n2) + "\n"
                                 "     2\n"
                                 "     1     1  5.0000000000000E-04\n"
                                 "     0\n"
                                 "     1\n"
                                 " E1     1\n"
                                 "     1 " + E(c.entry) + "\n"
                                 "     0\n";
    EXPECT_EQ(File(), expected);
    ReleaseAll();
  }
}

TEST_F(StateEquations, FloatingCurrentSourceInjectsAtItsSecondNode) {
  // J1 draws 2 mA from N1 and injects it at N2, as the AC stamps count it.
  ASSERT_TRUE(Extract("$NET:\nJ1(N1,N2)=2m;\nC1(N1,0)=1u;\nC2(N2,0)=3u;\nR1(N1,0)=1k;\nR2(N2,0)=1k;\nEND;\n"))
      << ERRCOM.messageNumber;
  std::istringstream in(File());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 12u);
  // Two states, diagonal G only: 1, then 2 rows of one coefficient each.
  EXPECT_EQ(lines[3], "     3");
  EXPECT_EQ(lines[6], "     1");
  EXPECT_EQ(lines[7], " J1     2");
  const int s1 = StateNode(1) == V("N1") ? 1 : 2;
  const int s2 = 3 - s1;
  EXPECT_EQ(lines[8 + (s1 == 1 ? 0 : 1)], " " + I5(s1) + " " + E(-1.0));
  EXPECT_EQ(lines[8 + (s2 == 1 ? 0 : 1)], " " + I5(s2) + " " + E(1.0));
}

// y = D (sK + G)^-1 B u from the file against nodal analysis of the whole ladder (source, three
// resistors, three capacitors) with the source node driven.
TEST_F(StateEquations, LadderMatchesNodalAnalysis) {
  const double R[3] = {1e3, 2.2e3, 4.7e3}, C[3] = {1e-6, 470e-9, 220e-9};
  ASSERT_TRUE(Extract("$NET:\nE1(IN,0)=1;\nR1(IN,N1)=1k;\nC1(N1,0)=1u;\nR2(N1,N2)=2.2k;\nC2(N2,0)=470n;\n"
                      "R3(N2,N3)=4.7k;\nC3(N3,0)=220n;\nEND;\n",
                      {{"V(N3)", {"N3", ""}}}))
      << ERRCOM.messageNumber;
  std::istringstream in(File());
  int NS = 0;
  in >> NS;
  ASSERT_EQ(NS, 3);
  std::vector<double> K(3);
  std::vector<int> node(3);
  for (int s = 0; s < 3; ++s) {
    int start = 0;
    std::string name;
    in >> start >> node[s] >> K[s] >> name;
  }
  int end = 0;
  in >> end;
  std::vector<std::vector<double>> G(3, std::vector<double>(3, 0.0));
  for (int p = 1; p < end; ++p) {
    int s = 0, t = 0;
    double v = 0;
    in >> s >> t >> v;
    G[s - 1][t - 1] = v;
  }
  int jCount = 0, eCount = 0, n = 0;
  std::string name;
  in >> jCount >> eCount >> name >> n;
  ASSERT_EQ(jCount, 0);
  ASSERT_EQ(eCount, 1);
  std::vector<double> B(3, 0.0);
  for (int i = 0; i < n; ++i) {
    int s = 0;
    double v = 0;
    in >> s >> v;
    B[s - 1] = v;
  }
  int outputs = 0, terms = 0, s = 0;
  double d = 0;
  in >> outputs >> name >> terms >> s >> d;
  ASSERT_EQ(outputs, 1);
  ASSERT_EQ(terms, 1);
  for (double w : {1e-3, 300.0, 1e3, 5e4}) {
    SCOPED_TRACE(w);
    const Cplx jw(0.0, w);
    // Gaussian elimination of (jwK + G) v = B.
    std::vector<std::vector<Cplx>> A(3, std::vector<Cplx>(4));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) A[i][j] = G[i][j] + (i == j ? jw * K[i] : 0.0);
      A[i][3] = B[i];
    }
    for (int i = 0; i < 3; ++i)
      for (int r = i + 1; r < 3; ++r) {
        const Cplx f = A[r][i] / A[i][i];
        for (int j = i; j < 4; ++j) A[r][j] -= f * A[i][j];
      }
    std::vector<Cplx> v(3);
    for (int i = 2; i >= 0; --i) {
      Cplx sum = A[i][3];
      for (int j = i + 1; j < 3; ++j) sum -= A[i][j] * v[j];
      v[i] = sum / A[i][i];
    }
    const Cplx y = d * v[s - 1];
    // The ladder from its far end: admittances and voltage ratios back to the source.
    Cplx Yload = jw * C[2];
    Cplx Z3 = R[2] + 1.0 / Yload;
    Cplx Y2 = jw * C[1] + 1.0 / Z3;
    Cplx Z2 = R[1] + 1.0 / Y2;
    Cplx Y1 = jw * C[0] + 1.0 / Z2;
    const Cplx v1 = (1.0 / Y1) / (R[0] + 1.0 / Y1);
    const Cplx v2 = v1 * (1.0 / Y2) / Z2;
    const Cplx v3 = v2 * (1.0 / Yload) / Z3;
    EXPECT_NEAR(std::abs(y - v3), 0.0, 1e-12 * std::max(std::abs(v3), 1e-3));
  }
  // The eigenvalues of -K^-1 G sum to its trace; with a diagonal K that is -sum G(s,s)/K(s).
  double trace = 0.0;
  for (int i = 0; i < 3; ++i) trace += G[i][i] / K[i];
  const double expected = 1.0 / (R[0] * C[0]) + 1.0 / (R[1] * C[0]) + 1.0 / (R[1] * C[1]) + 1.0 / (R[2] * C[1]) +
                          1.0 / (R[2] * C[2]);
  EXPECT_NEAR(trace, expected, expected * 1e-12);
}

TEST_F(StateEquations, BranchesClosingOnOneNodeCarryNothing) {
  // N2 hangs on N1 through two resistors: its elimination joins N1 to itself, which is no branch.
  ASSERT_TRUE(Extract("$NET:\nC1(N1,0)=1u;\nR3(N1,0)=1k;\nEND;\n")) << ERRCOM.messageNumber;
  const std::string plain = File();
  ReleaseAll();
  ASSERT_TRUE(Extract("$NET:\nC1(N1,0)=1u;\nR3(N1,0)=1k;\nR1(N1,N2)=1k;\nR2(N2,N1)=3k;\nEND;\n")) << ERRCOM.messageNumber;
  EXPECT_EQ(File(), plain);
  EXPECT_NE(plain.find("     1     1  1.0000000000000E-03\n"), std::string::npos);
}

TEST_F(StateEquations, ConditionalElementsFollowTheirBranch) {
  const struct {
    const char* condition;
    const char* coefficient;
  } cases[] = {{"PI.GT.0", "1.0000000000000E-03"}, {"PI.LT.0", "5.0000000000000E-04"},
               {"TIME.GT.1", "1.0000000000000E-03"}, {"TIME.LT.1", "5.0000000000000E-04"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    ASSERT_TRUE(Extract(std::string("$NET:\nC1(N1,0)=1u;\nIF(") + c.condition +
                        ")THEN R1(N1,0)=1K; ELSE; R1(N1,0)=2K; ENDIF;\nEND;\n", {}, "TIME=2;\n"))
        << ERRCOM.messageNumber;
    EXPECT_NE(File().find(std::string("     1     1  ") + c.coefficient + "\n"), std::string::npos) << File();
    ReleaseAll();
  }
  EXPECT_FALSE(Extract("$NET:\nC1(N1,0)=1u;\nR2(N1,0)=1K;\nIF(V(N1).GT.0)THEN R1(N1,0)=1K; ELSE; R1(N1,0)=2K; ENDIF;\nEND;\n"));
  EXPECT_EQ(ERRCOM.messageNumber, 459);
  EXPECT_EQ(ERRCOM.errorIndex, 1);
}

TEST_F(StateEquations, ValuesInTimeAreTakenAtTheDcStart) {
  ASSERT_TRUE(Extract("$NET:\nC1(N1,0)=1u;\nR1(N1,0)=1k*(1+TIME);\nEND;\n", {}, "TIME=2;\n"))
      << ERRCOM.messageNumber;
  EXPECT_NE(File().find("     1     1  3.3333333333333E-04\n"), std::string::npos) << File();
  EXPECT_EQ(VV(kTimeRegister), 0.0);
}

TEST_F(StateEquations, DcSolutionsAppendTheStateValues) {
  // Two states: V(N1) = 1 mA x (1k + 3k), V(N2) = 1 mA x 3k.
  ASSERT_TRUE(Extract("$NET:\nJ1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\nC2(N2,0)=1u;\nEND;\n"))
      << ERRCOM.messageNumber;
  const std::string equations = File();
  std::string values;
  for (int s = 1; s <= StateCount(); ++s) values += " " + E(StateNode(s) == V("N1") ? 4.0 : 3.0) + "\n";
  // Each DC solution appends the states once, as the passes of a sweep do.
  ASSERT_TRUE(SolveDc()) << ERRCOM.messageNumber;
  EXPECT_EQ(File(), equations + values);
  for (int pass = 2; pass <= 5; ++pass) ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
  EXPECT_EQ(File(), equations + values + values + values + values + values);
  // STVALS itself writes the current solution vector.
  RUNCOM.XVEC(StateNode(1)) = 0.125;
  RUNCOM.XVEC(StateNode(2)) = -2.5;
  STVALS();
  EXPECT_EQ(File().substr(File().size() - 44), " " + E(0.125) + "\n " + E(-2.5) + "\n");
}

TEST_F(StateEquations, NetworkWithoutCapacitorsHasNoStates) {
  ASSERT_TRUE(Extract("$NET:\nJ1(0,N1)=1m;\nR1(N1,0)=1k;\nEND;\n")) << ERRCOM.messageNumber;
  EXPECT_EQ(File(), "     0\n     1\n     0\n     0\n     0\n");
  ASSERT_TRUE(SolveDc()) << ERRCOM.messageNumber;
  STVALS();
  EXPECT_EQ(File(), "     0\n     1\n     0\n     0\n     0\n");
}

TEST_F(StateEquations, NetworksTheExtractionCannotTake) {
  struct Case {
    const char* name;
    std::string network;
    int message;
    const char* context;
  };
  // With C1 and the two conductances the set-up adds, 1998 resistors make 2001 elements.
  std::string many = "$NET:\nC1(N1,0)=1u;\n";
  for (int i = 1; i <= 1998; ++i) many += "R" + std::to_string(i) + "(N1,0)=1k;\n";
  const Case cases[] = {
      {"value by a node voltage", "$NET:\nC1(N1,0)=1u;\nR1(N1,0)=1k*(1+V(N1));\nEND;\n", 459, "[specification of: R1]"},
      {"inductor", "$NET:\nC1(N1,0)=1u;\nL1(N1,0)=1m;\nEND;\n", 460, "[specification of: L1]"},
      {"floating capacitor", "$NET:\nC1(N1,N2)=1u;\nR1(N1,0)=1k;\nR2(N2,0)=1k;\nEND;\n", 461,
       "[specification of: C1]"},
      {"floating voltage source", "$NET:\nE1(N1,N2)=1;\nC1(N1,0)=1u;\nR2(N2,0)=1k;\nEND;\n", 461,
       "[specification of: E1]"},
      {"zero resistor", "$NET:\nC1(N1,0)=1u;\nR1(N1,0)=0;\nEND;\n", 462, "[specification of: R1]"},
      {"2001 elements", many + "END;\n", 289, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Extract(c.network));
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(ERRCOM.context.Str(), c.context);
    if (c.message == 289) EXPECT_EQ(Components().Count(), 2001);
    // The file was opened anew and nothing of the equations was written.
    EXPECT_TRUE(std::filesystem::exists("state.var"));
    EXPECT_EQ(File(), "");
    ReleaseAll();
  }
  // One element fewer is taken.
  std::string fewer = "$NET:\nC1(N1,0)=1u;\n";
  for (int i = 1; i <= 1997; ++i) fewer += "R" + std::to_string(i) + "(N1,0)=1k;\n";
  EXPECT_TRUE(Extract(fewer + "END;\n")) << ERRCOM.messageNumber;
  EXPECT_EQ(Components().Count(), 2000);
}

TEST_F(StateEquations, ElementsAcrossAVoltageSourceCarryNothing) {
  // R2 and C2 across E1 change neither the states nor the columns.
  ASSERT_TRUE(Extract("$NET:\nE1(N1,0)=5;\nR1(N1,N2)=2k;\nC1(N2,0)=1u;\nEND;\n")) << ERRCOM.messageNumber;
  const std::string plain = File();
  ReleaseAll();
  ASSERT_TRUE(Extract("$NET:\nE1(N1,0)=5;\nR2(0,N1)=10;\nC2(N1,0)=1u;\nR1(N1,N2)=2k;\nC1(N2,0)=1u;\nEND;\n"))
      << ERRCOM.messageNumber;
  EXPECT_EQ(File(), plain);
}

TEST_F(StateEquations, LaterRunWritesTheFileAnew) {
  ASSERT_TRUE(Extract("$NET:\nJ1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\nC2(N2,0)=1u;\nEND;\n"));
  const std::string first = File();
  ReleaseAll();
  ASSERT_TRUE(Extract("$NET:\nJ1(0,N1)=1m;\nR1(N1,0)=1k;\nC1(N1,0)=2u;\nEND;\n"));
  ReleaseAll();
  // The shorter second file leaves nothing of the first behind.
  const int n1 = V("N1");
  EXPECT_GT(first.size(), 120u);
  EXPECT_EQ(File(), "     1\n"
                    "     1 " + I5(n1) + "  2.0000000000000E-06 " + Name(n1) + "\n"
                    "     2\n"
                    "     1     1  1.0000000000000E-03\n"
                    "     1\n"
                    " J1     1\n"
                    "     1  1.0000000000000E+00\n"
                    "     0\n"
                    "     0\n");
}

TEST_F(StateEquations, AUnitTakenByAnotherFileIsLeftAlone) {
  ASSERT_TRUE(Extract("$NET:\nC1(N1,0)=1u;\nR1(N1,0)=1k;\nEND;\n")) << ERRCOM.messageNumber;
  const std::string written = File();
  // An abort closes every unit; the next file may get the unit the state file had.
  CloseAllWorkUnits();
  int unit = 0;
  ASSERT_TRUE(OPFILE(unit, "other.txt", UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
  STVALS();
  FreeStateValues();
  EXPECT_NE(UNITAB.status[unit - kFirstWorkUnit], ' ');
  ASSERT_EQ(platform::WriteRecord(unit, "kept"), 0);
  CLOSUN(unit);
  std::ifstream in("other.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "kept");
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_EQ(File(), written);
}

TEST_F(StateEquations, StoreHoldsItsEntriesOnly) {
  ASSERT_TRUE(AllocStateValues(3));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(GetStateValue(i), 0.0);
  SetStateValue(2, 4.5);
  SetStateValue(0, 1.0);
  SetStateValue(4, 1.0);
  EXPECT_EQ(GetStateValue(2), 4.5);
  EXPECT_EQ(GetStateValue(0), 0.0);
  EXPECT_EQ(GetStateValue(4), 0.0);
  ASSERT_TRUE(AllocStateValues(0));
  EXPECT_EQ(GetStateValue(1), 0.0);
  EXPECT_FALSE(AllocStateValues(-1));
  FreeStateValues();
  EXPECT_EQ(GetStateValue(2), 0.0);
}

}  // namespace
}  // namespace tirmex
