// The sensitivity store and the constant-parameter derivatives on descriptions compiled and handed
// over in-process: which registers are the parameters and how they are numbered, the derivatives
// of chains of constants against their closed forms, the registers every compiled function depends
// on (through the functions it calls), the printable entries, the limit of one parameter's
// dependencies, and the branch currents of the post-processing statements.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "tests/engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

class SensitivityStore : public EvaluationSession {
 protected:
  // A description with a DC section whose output asks for the sensitivities to `parameters`.
  bool Run(const std::string& constants, const std::string& network, const std::string& parameters,
           const std::string& more = "") {
    return SetUpRun("Sens\n$$DES\n" + constants + "$NET:\n" + network + "END;\n$$D.C\n$OUT:\n(V(A),SEN(" + parameters +
                    "));\nEND;\n" + more + "$$STOP\n");
  }
  // The register code of a named constant (0 when there is none).
  static int Constant(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    if (SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) != 1) return 0;
    return B + position - RUNCOM.rangeStart(5) + 1;
  }
};

// Chains of constants: each derivative by the chain rule, at the values of the constants.
TEST_F(SensitivityStore, ConstantsComputedFromAParameterCarryItsDerivatives) {
  struct Case {
    const char* constants;
    const char* parameter;
    std::vector<std::pair<const char*, double>> derivatives;  // d(constant)/d(parameter)
  };
  const double e = std::exp(0.5);
  const Case cases[] = {
      {"P=2;\nU=2*P;\nW=U*U;\n", "P", {{"P", 1.0}, {"U", 2.0}, {"W", 16.0}}},
      // Z = 1 + P / U with U' = U: (1 - P) / U.
      {"P=0.5;\nU=EXP(P);\nW=U+P;\nZ=W/U;\n", "P", {{"U", e}, {"W", e + 1.0}, {"Z", 0.5 / e}}},
      {"P=3;\nQ=5;\nU=Q*Q;\nY=P*Q;\n", "P", {{"Q", 0.0}, {"U", 0.0}, {"Y", 5.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constants);
    ASSERT_TRUE(Run(std::string("$CON:\n") + c.constants + "END;\n", "E1(A,0)=1;\nR1(A,0)=1k;\n", c.parameter))
        << ERRCOM.messageNumber << Listing();
    const int p = Constant(c.parameter);
    ASSERT_EQ(SensParameterIndex(p), 0);
    for (const auto& [name, d] : c.derivatives) {
      SCOPED_TRACE(name);
      const int code = Constant(name);
      ASSERT_NE(code, 0);
      EXPECT_NEAR(GetRegisterSensDerivative(code, 1), d, 1e-12 * std::max(1.0, std::fabs(d)));
    }
    ReleaseAll();
  }
}

// Matrices of constants: elements listed from the parameter (a negated one scaled by -1), and a
// matrix expression over them, element by element, whichever element holds the parameter.
TEST_F(SensitivityStore, MatricesOfConstantsCarryTheirElementsDerivatives) {
  auto element = [](const char* name, int e) {
    for (int k = 1; k <= MatrixTable.NMAT; ++k)
      if (MatrixTable.MATNAM(k).Trimmed() == name) return MatrixTable.MATADR(k) + e - 1;
    return 0;
  };
  struct Case {
    const char* matrix;
    int element;
    double value, derivative;
  };
  struct Description {
    const char* constants;
    std::vector<Case> cases;
  };
  // D = A B = 3 + P^2 either way, dD/dP = 2P.
  const Description descriptions[] = {
      {"MAT(A)(1,2)=(P,3);\nMAT(B)(2,1)=(P,1);\nMAT(C)(1,2)=(-P,1);\n",
       {{"A", 1, 2.0, 1.0}, {"A", 2, 3.0, 0.0}, {"C", 1, -2.0, -1.0}, {"C", 2, 1.0, 0.0}, {"D", 1, 7.0, 4.0}}},
      {"MAT(A)(1,2)=(3,P);\nMAT(B)(2,1)=(1,P);\n", {{"A", 2, 2.0, 1.0}, {"B", 2, 2.0, 1.0}, {"D", 1, 7.0, 4.0}}},
  };
  for (const Description& d : descriptions) {
    SCOPED_TRACE(d.constants);
    ASSERT_TRUE(Run(std::string("$CON:\nP=2;\n") + d.constants + "MAT(D)(1,1)=A*B;\nEND;\n", "E1(A,0)=1;\nR1(A,0)=1k;\n",
                    "P"))
        << ERRCOM.messageNumber << Listing();
    for (const Case& c : d.cases) {
      SCOPED_TRACE(std::string(c.matrix) + std::to_string(c.element));
      const int code = element(c.matrix, c.element);
      ASSERT_GT(code, B);
      EXPECT_EQ(VV(code - B), c.value);
      EXPECT_NEAR(GetRegisterSensDerivative(code, 1), c.derivative, 1e-12);
    }
    ReleaseAll();
  }
}

// The parameters are the driving kind's (AC, else transient, else DC), in its list's order, even
// when the DC list holds others first; the edges of the parameter range answer no parameter.
TEST_F(SensitivityStore, TheDrivingKindNumbersTheParameters) {
  ASSERT_TRUE(Run("$CON:\nP=2;\nK=3;\nL=4;\nEND;\n", "E1(A,0)=1;\nR1(A,0)=P*K*L;\n", "P",
                  "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\n(V(A),SEN(L,K));\nEND;\n"))
      << ERRCOM.messageNumber << Listing();
  int list[kSensitivityParameterEntries] = {};
  // The parameters only the DC list names follow the driving kind's.
  ASSERT_EQ(GetSensParameterList(list), 3);
  EXPECT_EQ(list[0], Constant("L"));
  EXPECT_EQ(list[1], Constant("K"));
  EXPECT_EQ(list[2], Constant("P"));
  EXPECT_EQ(SensParameterIndex(Constant("L")), 0);
  EXPECT_EQ(SensParameterIndex(Constant("K")), 1);
  EXPECT_EQ(SensParameterIndex(Constant("P")), 2);
  EXPECT_EQ(SensitivityParameterCode(kDcKind, 2), Constant("K"));
  EXPECT_EQ(GetRegisterSensDerivative(Constant("K"), 2), 1.0);
  EXPECT_EQ(GetRegisterSensDerivative(Constant("K"), 1), 0.0);
  EXPECT_EQ(GetRegisterSensDerivative(Constant("P"), 1), 0.0);
  // The DC list keeps its own parameter first, then the transient's it lacked.
  ASSERT_EQ(SensSpecCount(0), 3);
  EXPECT_EQ(SensSpecOf(0, 1).parameterCode, Constant("P"));
  EXPECT_EQ(SensSpecCount(1), 2);
  EXPECT_EQ(SensParameterIndex(B), -1);
  EXPECT_EQ(SensParameterIndex(B + RUNCOM.registerCount + 1), -1);
  EXPECT_EQ(GetSensOutputCount(0), 3);
  EXPECT_EQ(GetSensOutputCount(1), 2);
  EXPECT_EQ(GetSensOutputCount(3), 0);
  EXPECT_STREQ(GetSensEntryName(1, 1), "L");
  EXPECT_STREQ(GetSensEntryName(1, 2), "K");
  EXPECT_DOUBLE_EQ(GetSensScaleFactor(2.0, 1, 1), 1.5);
  // Relative to a value of 0 there is no sensitivity: the marker, never an infinity.
  EXPECT_EQ(GetSensScaleFactor(0.0, 1, 1), kNoValueMarker);
  EXPECT_EQ(GetSensScaleFactor(-0.0, 1, 0), kNoValueMarker);
}

// A parameter named for the whole description comes first in every slot and once only, even when
// an analysis names it again.
TEST_F(SensitivityStore, CommonEntriesAppearOnceInEverySlot) {
  ASSERT_TRUE(SetUpRun("Common\n$$DES\n$CON:\nP=2;\nK=3;\nEND;\n$NET:\nE1(A,0)=1;\nR1(A,0)=P*K;\nEND;\n$OUT:\n"
                       "(V(A),SEN(P));\nEND;\n$$D.C\n$OUT:\n(V(A),SEN(K,P));\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(GetSensOutputCount(0), 2);
  EXPECT_STREQ(GetSensEntryName(0, 1), "P");
  EXPECT_STREQ(GetSensEntryName(0, 2), "K");
  EXPECT_EQ(SensEntryOf(0, 2)->parameterCode, Constant("K"));
  EXPECT_EQ(SensEntryOf(0, 3), nullptr);
  // The other slots have the common entry alone.
  for (int slot = 1; slot <= 3; ++slot) {
    ASSERT_EQ(GetSensOutputCount(slot), 1);
    EXPECT_STREQ(GetSensEntryName(slot, 1), "P");
  }
  EXPECT_STREQ(GetSensEntryName(0, 3), "");
}

// A component named as a parameter is a branch: its entry reads BRANCH(name).
TEST_F(SensitivityStore, BranchParametersAreNamedByTheirElement) {
  ASSERT_TRUE(Run("", "E1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=3k;\n", "BRANCH(R1),BRANCH(E1)")) << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(GetSensOutputCount(0), 2);
  EXPECT_STREQ(GetSensEntryName(0, 1), "BRANCH(R1)");
  EXPECT_STREQ(GetSensEntryName(0, 2), "BRANCH(E1)");
  int list[kSensitivityParameterEntries] = {};
  ASSERT_EQ(GetSensParameterList(list), 2);
  EXPECT_EQ(VV(list[0] - B), 1000.0);
  EXPECT_EQ(SensParameterIndex(list[0]), 0);
  EXPECT_EQ(SensParameterIndex(list[1]), 1);
  EXPECT_NE(GetSensValueBuffer(), nullptr);
  ReleaseAll();
  // A mutual inductance is named as one, also when the whole description names it.
  const char* const coupled = "E1(A,0)=1;\nR1(A,B)=1k;\nL1(B,0)=1m;\nR2(A,C)=1k;\nL2(C,0)=2m;\nM1(L1,L2)=0.5m;\n";
  ASSERT_TRUE(Run("", coupled, "MUTUAL(M1)")) << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(GetSensOutputCount(0), 1);
  EXPECT_STREQ(GetSensEntryName(0, 1), "MUTUAL(M1)");
  ReleaseAll();
  ASSERT_TRUE(SetUpRun(std::string("Common\n$$DES\n$NET:\n") + coupled + "END;\n$OUT:\n(V(A),SEN(MUTUAL(M1)));\nEND;\n"
                       "$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(GetSensOutputCount(0), 1);
  EXPECT_STREQ(GetSensEntryName(0, 1), "MUTUAL(M1)");
}

// Without any sensitivity specification nothing is numbered, and the value buffers still exist.
TEST_F(SensitivityStore, NoSpecificationNoParameter) {
  ASSERT_TRUE(SetUpRun("None\n$$DES\n$CON:\nP=2;\nEND;\n$NET:\nE1(A,0)=1;\nR1(A,0)=P;\nEND;\n$$D.C\n$OUT:\nV(A);\n"
                       "END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  int list[kSensitivityParameterEntries] = {};
  EXPECT_EQ(GetSensParameterList(list), 0);
  EXPECT_EQ(GetSensOutputCount(0), 0);
  EXPECT_EQ(SensParameterIndex(Constant("P")), -1);
  EXPECT_NE(GetSensValueBuffer(), nullptr);
  EXPECT_NE(GetSensValueBuffer2(), nullptr);
}

// A function's list holds every register it reaches, through the functions it calls however deep,
// and only the parameters among them are its dependencies.
TEST_F(SensitivityStore, FunctionsDependOnWhatTheFunctionsTheyCallReach) {
  ASSERT_TRUE(Run("$CON:\nP=2;\nQ=3;\nEND;\n$FUN:\nF(X);\nF=X*P;\nEND;\n$FUN:\nG(X);\nG=F(X)+Q;\nEND;\n"
                  "$FUN:\nH(X);\nH=G(X)*2;\nEND;\n",
                  "E1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=H(V(B))+1k;\n", "P"))
      << ERRCOM.messageNumber << Listing();
  auto function = [](const char* name) {
    for (int n = RUNCOM.NSTF + 1; n <= RUNCOM.rangeTop(1); ++n)
      if (SlotText(RUNCOM.rangeStart(1) + n - 1) == name) return n;
    return 0;
  };
  const int p = Constant("P") - B, q = Constant("Q") - B;
  const std::vector<int> both = p < q ? std::vector<int>{p, q} : std::vector<int>{q, p};
  for (const auto& [name, registers] : {std::pair<const char*, std::vector<int>>{"F", {p}}, {"G", both}, {"H", both}}) {
    SCOPED_TRACE(name);
    const int n = function(name);
    ASSERT_GT(n, 0);
    const std::span<const int> hidden = HiddenParameters(n);
    EXPECT_EQ(std::vector<int>(hidden.begin(), hidden.end()), registers);
    int codes[4] = {};
    ASSERT_EQ(GetSensDependencies(n, codes), 1);
    EXPECT_EQ(codes[0], Constant("P"));
  }
  EXPECT_EQ(GetSensDependencies(RUNCOM.NSTF, nullptr), 0);
}

// A function that reaches a DEL, itself or through a function it calls, depends on every
// parameter: its delayed value carries their derivatives from the history. So does a component
// whose function is DEL alone; a function without DEL keeps the parameters it names.
TEST_F(SensitivityStore, FunctionsThatDelayDependOnEveryParameter) {
  ASSERT_TRUE(Run("$CON:\nP=2;\nQ=3;\nEND;\n$FUN:\nF(X);\nF=X*P;\nEND;\n$FUN:\nD(X);\nD=DEL(X,1m);\nEND;\n"
                  "$FUN:\nG(X);\nG=D(X)*2;\nEND;\n",
                  "E1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=G(V(B))+F(V(B))+1k;\nE2(C,0)=DEL(V(B),1m);\nR3(C,0)=1k;\n", "P,Q"))
      << ERRCOM.messageNumber << Listing();
  auto function = [](const char* name) {
    for (int n = RUNCOM.NSTF + 1; n <= RUNCOM.rangeTop(1); ++n)
      if (SlotText(RUNCOM.rangeStart(1) + n - 1) == name) return n;
    return 0;
  };
  const int p = Constant("P"), q = Constant("Q");
  ASSERT_EQ(SensParameterIndex(p), 0);
  ASSERT_EQ(SensParameterIndex(q), 1);
  const std::vector<int> both = p < q ? std::vector<int>{p, q} : std::vector<int>{q, p};
  for (const auto& [name, expected] : {std::pair<const char*, std::vector<int>>{"F", {p}}, {"D", both}, {"G", both}}) {
    SCOPED_TRACE(name);
    const int n = function(name);
    ASSERT_GT(n, 0);
    std::vector<int> codes(8, 0);
    codes.resize(static_cast<std::size_t>(GetSensDependencies(n, codes.data())));
    EXPECT_EQ(codes, expected);
  }
  // The built-in itself: the parameters in their numbering.
  std::vector<int> codes(8, 0);
  codes.resize(static_cast<std::size_t>(GetSensDependencies(kFunctionDel, codes.data())));
  EXPECT_EQ(codes, (std::vector<int>{p, q}));
}

// A function that calls one numbered after it reaches that one's registers too, and so do the
// functions that call it. Functions written by hand into the code register after the session start.
TEST_F(SensitivityStore, CallsOfLaterFunctionsAndCyclesCloseTheLists) {
  StartSession();
  const int n0 = RUNCOM.NSTF;
  // Function n0 + 1 calls n0 + 2 and refers to register 7; n0 + 2 refers to 5 and 3 and calls
  // n0 + 3, which calls n0 + 2 back (a cycle must end the walk) and refers to 9; n0 + 4 names
  // register 12 beyond the R = 10 registers, which is no parameter.
  const std::vector<std::vector<int>> bodies = {
      {B + 7, -(100 + n0 + 2)}, {B + 5, B + 3, -(100 + n0 + 3), B + 5}, {-(100 + n0 + 2), B + 9}, {B + 12}};
  int at = 250000;
  for (std::size_t f = 0; f < bodies.size(); ++f) {
    KK(n0 + 1 + static_cast<int>(f)) = at;
    const int end = at + FunctionHead::kHeadWords + static_cast<int>(bodies[f].size());
    KK(at) = end;  // the closing word's position
    KK(at + 1) = 1;
    KK(at + 2) = 0;
    for (std::size_t w = 0; w < bodies[f].size(); ++w) KK(at + 3 + static_cast<int>(w)) = bodies[f][w];
    KK(end) = -1;
    at = end + 1;
  }
  RUNCOM.rangeTop(1) = n0 + static_cast<int>(bodies.size());
  ASSERT_TRUE(GetHiddenParameters(10));
  const std::vector<std::vector<int>> expected = {{3, 5, 7, 9}, {3, 5, 9}, {3, 5, 9}, {}};
  for (std::size_t f = 0; f < expected.size(); ++f) {
    SCOPED_TRACE(f);
    const std::span<const int> hidden = HiddenParameters(n0 + 1 + static_cast<int>(f));
    EXPECT_EQ(std::vector<int>(hidden.begin(), hidden.end()), expected[f]);
  }
  EXPECT_TRUE(HiddenParameters(n0 + 5).empty());
  FreeSensSpace();
  EXPECT_TRUE(HiddenParameters(n0 + 1).empty());
}

// One parameter's dependencies hold 4000 pairs, the parameter's own among them; the 4001st is
// refused with 300 and the hand-over stops.
TEST_F(SensitivityStore, FourThousandDependenciesOfOneParameter) {
  for (const auto& [dependents, message] : {std::pair{3999, 0}, std::pair{4000, 300}}) {
    SCOPED_TRACE(dependents);
    std::string constants = "$CON:\nP=0.5;\n";
    for (int i = 1; i <= dependents; ++i) constants += "C" + std::to_string(i) + "=EXP(P);\n";
    const bool done = Run(constants + "END;\n", "E1(A,0)=1;\nR1(A,0)=1k;\n", "P");
    if (message == 0) {
      ASSERT_TRUE(done) << ERRCOM.messageNumber << Listing();
      EXPECT_DOUBLE_EQ(GetRegisterSensDerivative(Constant(("C" + std::to_string(dependents)).c_str()), 1), std::exp(0.5));
    } else {
      EXPECT_FALSE(done);
      EXPECT_EQ(ERRCOM.messageNumber, message);
    }
    ReleaseAll();
  }
}

// The branch currents that post-processing statements read: one pair per element, each pass
// through the table from its start.
TEST_F(SensitivityStore, PostProcessingReadsBranchCurrents) {
  ASSERT_TRUE(SetUpRun("Post\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=2;\nR2(B,0)=4;\nG1(B,0)=0.5;\nEND;\n$$D.C\n"
                       "$POS:\nY=I(R1)+I(G1)+I(R1);\nEND;\n$OUT:\nV(A);\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  RUNCOM.XVEC(V("A")) = 3.0;
  RUNCOM.XVEC(V("B")) = 1.0;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    std::vector<double> currents;
    double value = -1.0;
    double derivatives[2] = {};
    while (NextPostValue(kDcKind, value, derivatives)) currents.push_back(value);
    EXPECT_EQ(value, 0.0);
    // R1 carries (3 - 1) / 2, G1 carries 0.5 x 1.
    EXPECT_EQ(currents, (std::vector<double>{1.0, 0.5}));
  }
  double value = 0.0;
  EXPECT_FALSE(NextPostValue(kTransientKind, value, nullptr));
  FreePostProcessingTables();
  EXPECT_FALSE(NextPostValue(kDcKind, value, nullptr));
}

}  // namespace
}  // namespace tirmex

namespace tirmex {
namespace {

// The sensitivity solve of the DC operating point: dx/dp from the store's right-hand sides and the
// Jacobian's factors, read where the integration history keeps them.
class DcSensitivities : public SensitivityStore {
 protected:
  // The operating point, which solves its sensitivities after the solution; false when it failed.
  bool Solve() {
    FreeNumIntegration();
    if (!AllocateNumIntegration(N(), SensitivityData.P)) return false;
    return PREDC() && RUNCOM.KSTAT > 0;
  }
  static double Sensitivity(int variable, int parameter) { return GetSensHistory(variable, 0, parameter); }
};

// A divider E, R1, R2: the closed forms of dV/dR1, dV/dR2 and dV/dE, and the sum rules of the
// relative sensitivities (the resistors' sum to 0, the source's is 1).
TEST_F(DcSensitivities, DividerAgainstItsClosedForms) {
  ASSERT_TRUE(Run("", "E1(A,0)=5;\nR1(A,B)=2k;\nR2(B,0)=3k;\n", "BRANCH(R1),BRANCH(R2),BRANCH(E1)"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
  const double E = 5.0, R1 = 2000.0, R2 = 3000.0, S = R1 + R2;
  const int b = V("B");
  const double v = RUNCOM.XVEC(b);
  ASSERT_NEAR(v, E * R2 / S, 1e-12);
  const double dR1 = Sensitivity(b, 1), dR2 = Sensitivity(b, 2), dE = Sensitivity(b, 3);
  EXPECT_NEAR(dR1, -E * R2 / (S * S), 1e-8 * E * R2 / (S * S));
  EXPECT_NEAR(dR2, E * R1 / (S * S), 1e-8 * E * R1 / (S * S));
  EXPECT_NEAR(dE, R2 / S, 1e-8);
  EXPECT_NEAR(R1 / v * dR1 + R2 / v * dR2, 0.0, 1e-9);
  EXPECT_NEAR(E / v * dE, 1.0, 1e-9);
  EXPECT_NEAR(Sensitivity(V("A"), 3), 1.0, 1e-9);
}

// A diode fed through R: dI/dR = -I g / (1 + R g) with g = (I + IS) / VT.
TEST_F(DcSensitivities, DiodeCurrentAgainstItsClosedForm) {
  ASSERT_TRUE(Run("", "E1(A,0)=2;\nR1(A,B)=1k;\nJ1(B,0)=1e-14*(EXP(V(B)/0.025852)-1);\n", "BRANCH(R1)"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
  const double E = 2.0, R = 1000.0, IS = 1e-14, VT = 0.025852;
  const int b = V("B");
  const double v = RUNCOM.XVEC(b), I = (E - v) / R;
  ASSERT_NEAR(I, IS * (std::exp(v / VT) - 1.0), 1e-9 * I);
  const double g = (I + IS) / VT;
  // I = (E - V) / R: dI/dR = -(dV/dR) / R - I / R.
  const double dI = -Sensitivity(b, 1) / R - I / R;
  EXPECT_NEAR(dI, -I * g / (1.0 + R * g), 1e-7 * I * g / (1.0 + R * g));
}

// Resistors driven by one source: at every node the relative sensitivities to the resistors sum
// to 0 (scaling every resistance changes no voltage) and the one to the source is 1.
TEST_F(DcSensitivities, SumRulesOfAResistiveBridge) {
  ASSERT_TRUE(Run("", "E1(A,0)=10;\nR1(A,B)=1k;\nR2(B,0)=2k;\nR3(A,C)=3k;\nR4(C,0)=4k;\nR5(B,C)=5k;\nR6(C,D)=6k;\n"
                  "R7(D,0)=7k;\n",
                  "BRANCH(R1),BRANCH(R2),BRANCH(R3),BRANCH(R4),\nBRANCH(R5),BRANCH(R6),BRANCH(R7),BRANCH(E1)"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
  const double values[] = {1e3, 2e3, 3e3, 4e3, 5e3, 6e3, 7e3};
  for (const char* node : {"A", "B", "C", "D"}) {
    SCOPED_TRACE(node);
    const double v = RUNCOM.XVEC(V(node));
    double sum = 0.0;
    for (int k = 1; k <= 7; ++k) sum += values[k - 1] / v * Sensitivity(V(node), k);
    EXPECT_NEAR(sum, 0.0, 1e-9);
    EXPECT_NEAR(10.0 / v * Sensitivity(V(node), 8), 1.0, 1e-9);
  }
}

// The operating point leaves dx/dp in the integration's history.
TEST_F(DcSensitivities, TheOperatingPointFillsTheHistory) {
  ASSERT_TRUE(Run("", "E1(A,0)=5;\nR1(A,B)=2k;\nR2(B,0)=3k;\n", "BRANCH(R1),BRANCH(R2)")) << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(AllocateNumIntegration(N(), 2));
  ASSERT_TRUE(PREDC());
  const double E = 5.0, R1 = 2000.0, R2 = 3000.0, S = R1 + R2;
  EXPECT_NEAR(GetSensHistory(V("B"), 0, 1), -E * R2 / (S * S), 1e-8 * E * R2 / (S * S));
  EXPECT_NEAR(GetSensHistory(V("B"), 0, 2), E * R1 / (S * S), 1e-8 * E * R1 / (S * S));
}

// A post-processing statement's branch current carries its derivatives by the parameters: through
// the element's own value and through the node voltages of the operating point.
TEST_F(DcSensitivities, BranchCurrentsOfPostProcessingCarryTheirDerivatives) {
  ASSERT_TRUE(SetUpRun("Post\n$$DES\n$NET:\nE1(A,0)=5;\nR1(A,B)=2k;\nR2(B,0)=3k;\nEND;\n$$D.C\n$POS:\nY=I(R1);\nEND;\n"
                       "$OUT:\n(V(A),SEN(BRANCH(R1),BRANCH(E1)));\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(AllocateNumIntegration(N(), 2));
  ASSERT_TRUE(PREDC());
  const double E = 5.0, S = 5000.0;
  double value = 0.0;
  double derivatives[2] = {};
  ASSERT_TRUE(NextPostValue(kDcKind, value, derivatives));
  EXPECT_NEAR(value, E / S, 1e-15);
  EXPECT_NEAR(derivatives[0], -E / (S * S), 1e-8 * E / (S * S));
  EXPECT_NEAR(derivatives[1], 1.0 / S, 1e-8 / S);
  EXPECT_FALSE(NextPostValue(kDcKind, value, derivatives));
}

// dV/dK against centred differences of two operating points, for a parameter K that feeds each
// kind of element, a constant computed from it, a nonlinear element and a "%" variable.
TEST_F(DcSensitivities, DirectAgainstFiniteDifferences) {
  struct Case {
    const char* what;
    double k;
    const char* network;  // K and L are constants, L = 2 K
  };
  const Case cases[] = {
      {"E", 5.0, "E1(A,0)=K;\nR1(A,B)=1k;\nR2(B,0)=2k;\n"},
      {"R", 1500.0, "E1(A,0)=5;\nR1(A,B)=K;\nR2(B,0)=2k;\n"},
      {"G", 1e-3, "E1(A,0)=5;\nR1(A,B)=1k;\nG1(B,0)=K;\n"},
      {"J", 2e-3, "E1(A,0)=5;\nR1(A,B)=1k;\nR2(B,0)=2k;\nJ1(0,B)=K;\n"},
      {"constant chain into a diode", 1e-9, "E1(A,0)=5;\nR1(A,B)=1k;\nJ1(B,0)=L*(EXP(V(B)/0.05)-1);\n"},
      {"% variable", 0.3, "E1(A,0)=5;\nR1(A,B)=1k;\nR2(B,0)=2k;\n%U=K*V(A);\nJ1(0,B)=%U*1e-3;\n"},
  };
  auto description = [](const Case& c, double k) {
    char value[40];
    std::snprintf(value, sizeof value, "%.17g", k);
    return std::string("$CON:\nK=") + value + ";\nL=2*K;\nEND;\n";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Run(description(c, c.k), c.network, "K")) << ERRCOM.messageNumber << Listing();
    ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
    const int b = V("B");
    const double direct = Sensitivity(b, 1);
    double ends[2] = {};
    const double h = 1e-5 * c.k;
    for (int side = 0; side < 2; ++side) {
      ReleaseAll();
      ASSERT_TRUE(Run(description(c, side == 0 ? c.k - h : c.k + h), c.network, "K"));
      ASSERT_TRUE(PREDC());
      ends[side] = RUNCOM.XVEC(b);
    }
    const double centred = (ends[1] - ends[0]) / (2 * h);
    EXPECT_NEAR(direct, centred, 1e-6 * std::fabs(centred)) << direct << " " << centred;
    ReleaseAll();
  }
}

// The same sensitivities from ngspice's DC ".sens" of an equivalent netlist: element name (lower
// case) to d(output)/d(element value); empty when ngspice is not installed.
std::map<std::string, double> NgspiceSensitivities(const std::string& netlist, const std::string& output) {
  std::map<std::string, double> values;
  if (std::system("command -v ngspice > /dev/null 2>&1") != 0) return values;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tirmex_sens_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "sens.cir") << "sensitivities\n" << netlist
                                  << ".options reltol=1e-12 abstol=1e-20 vntol=1e-15\n.sens " << output
                                  << "\n.control\nset numdgt=15\nrun\nprint all\n.endc\n.end\n";
  const std::string command = "cd '" + dir.string() + "' && ngspice -b sens.cir 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  if (pipe != nullptr) pclose(pipe);
  std::filesystem::remove_all(dir);
  const std::regex line(R"(^([a-z][a-z0-9]*) = ([-+0-9.eE]+)\s*$)");
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) values[m[1]] = std::stod(m[2]);
  }
  return values;
}

// A bridge and a diode: every element's sensitivity against ngspice's.
TEST_F(DcSensitivities, AgainstNgspice) {
  struct Case {
    const char* what;
    const char* network;
    const char* netlist;
    const char* node;
    std::vector<std::string> elements;
  };
  const Case cases[] = {
      {"bridge", "E1(A,0)=10;\nR1(A,B)=1k;\nR2(B,0)=2k;\nR3(A,C)=3k;\nR4(C,0)=4k;\nR5(B,C)=5k;\n",
       "V1 a 0 10\nR1 a b 1k\nR2 b 0 2k\nR3 a c 3k\nR4 c 0 4k\nR5 b c 5k\n", "B",
       {"E1", "R1", "R2", "R3", "R4", "R5"}},
      {"diode", "E1(A,0)=2;\nR1(A,B)=1k;\nJ1(B,0)=1e-14*(EXP(V(B)/0.025852)-1);\n",
       "V1 a 0 2\nR1 a b 1k\nB1 b 0 I=1e-14*(exp(V(b)/0.025852)-1)\n", "B", {"E1", "R1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::map<std::string, double> spice = NgspiceSensitivities(c.netlist, std::string("v(") + c.node + ")");
    if (spice.empty()) GTEST_SKIP() << "ngspice is not installed";
    std::string parameters;
    for (const std::string& e : c.elements) parameters += (parameters.empty() ? "BRANCH(" : ",BRANCH(") + e + ")";
    ASSERT_TRUE(Run("", c.network, parameters)) << ERRCOM.messageNumber << Listing();
    ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
    for (std::size_t k = 0; k < c.elements.size(); ++k) {
      std::string name = c.elements[k];
      // ngspice names the source V1 where the description has E1.
      name = name == "E1" ? "v1" : std::string(1, static_cast<char>(std::tolower(name[0]))) + name.substr(1);
      SCOPED_TRACE(name);
      const auto at = spice.find(name);
      ASSERT_NE(at, spice.end());
      // ngspice differentiates by a relative perturbation of 1e-6, which costs it about that much
      // of its own accuracy (R3 of the bridge: 1.0e-6 off the exact value, which we hold to 1e-12).
      EXPECT_NEAR(Sensitivity(V(c.node), static_cast<int>(k) + 1), at->second, 5e-6 * std::fabs(at->second));
    }
    ReleaseAll();
  }
}

// With a transient section the transient's parameters are the numbered ones, and the DC operating
// point solves them although its own list, longer, names another first.
TEST_F(DcSensitivities, TheDrivingKindsParametersAtTheOperatingPoint) {
  ASSERT_TRUE(Run("$CON:\nK=2k;\nP=3k;\nEND;\n", "E1(A,0)=5;\nR1(A,B)=K;\nR2(B,0)=P;\n", "P",
                  "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\n(V(B),SEN(K));\nEND;\n"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(RUNCOM.MSENS(kDcKind), 2);
  ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
  const double E = 5.0, R1 = 2000.0, R2 = 3000.0, S = R1 + R2;
  EXPECT_NEAR(Sensitivity(V("B"), 1), -E * R2 / (S * S), 1e-8 * E * R2 / (S * S));
}

// R1 is a constant computed from the parameter: W = (2P)^2, dW/dP = 8P; dV/dP = dV/dR1 dW/dP.
TEST_F(DcSensitivities, AChainOfConstantsFeedsTheSolve) {
  ASSERT_TRUE(Run("$CON:\nP=2;\nU=2*P;\nW=U*U;\nEND;\n", "E1(A,0)=5;\nR1(A,B)=W*1k;\nR2(B,0)=3k;\n", "P"))
      << ERRCOM.messageNumber << Listing();
  ASSERT_TRUE(Solve()) << ERRCOM.messageNumber << Listing();
  const double E = 5.0, R1 = 16000.0, R2 = 3000.0, S = R1 + R2;
  const double expected = -E * R2 / (S * S) * 16.0 * 1000.0;
  EXPECT_NEAR(Sensitivity(V("B"), 1), expected, 1e-8 * std::fabs(expected));
}

}  // namespace
}  // namespace tirmex
