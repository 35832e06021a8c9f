#include "engine/model/engine_description.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/compiler/compiler_session.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

// The classification of type words into the evaluation lists, with and without an AC analysis.
TEST(DescriptionClassification, EveryTypeWordCase) {
  struct Case {
    int word;
    int withoutAc;
    int withAc;
  };
  const Case cases[] = {
      {0, 0, 0},                              // no list
      {9, kFixedList, kFixedList},            // a fixed resistor
      {21, kFixedList, kFixedList},           // a jump
      {-7, kStateList, kStateList},           // depends on system variables
      {1002, kTimeList, kFixedList},          // an element on time: AC takes the time as fixed
      // A value statement, a condition and a jump on time go where the elements on time go: an IF's
      // condition and jumps walk the list of the elements of its parts.
      {1010, kTimeList, kFixedList},
      {1020, kTimeList, kFixedList},
      {1021, kTimeList, kFixedList},
      {-1010, kStateList, kStateList},
      {1001, kStateList, kFixedList},         // a time-dependent "%" variable
      {2005, kFixedList, kFrequencyList},     // on frequency: the flag is dropped without AC
      {3002, kTimeList, kFrequencyList},      // on time and frequency
      {6002, kFixedList, kFrequencyList},     // a parameter and frequency resistor
      {4002, kStateList, kStateList},         // on an ACCEPT parameter
      {8002, kStateList, kStateList},         // on a continuation parameter: it changes at every step
      {12002, kStateList, kStateList},        // on a continuation and an ACCEPT parameter
      {9002, kTimeList, kFixedList},          // on a continuation parameter and time
      {14002, kFixedList, kFrequencyList},    // 8000 + 4000 + 2000 + 2 reduces modulo 4000
      {100, kStateList, kStateList},
      {1022, kStateList, kFixedList},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EvaluationClass(ClassificationValue(c.word, false)), c.withoutAc) << c.word;
    EXPECT_EQ(EvaluationClass(ClassificationValue(c.word, true)), c.withAc) << c.word;
  }
}

TEST(DescriptionHandOver, AcSizeFromTheElementCounts) {
  const std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 7}, {2, 9}, {3, 9}, {4, 13}, {7, 13}, {8, 21}};
  for (auto [s, size] : cases) EXPECT_EQ(HandOverAcSize(s, 0), size) << s;
  EXPECT_EQ(HandOverAcSize(2, 2), 13);
}

// Descriptions decoded and set up in-process, with lookups in the finished description.
class DescriptionTest : public CompilerSession {
 protected:
  void TearDown() override {
    ReleaseAll();
    CompilerSession::TearDown();
  }

  // Decodes and sets up a description in a fresh session; true when both succeeded.
  bool SetUpRun(const std::string& text) {
    StartSession();
    return Run(text);
  }
  // A further run of the same session.
  bool NextRun(const std::string& text) {
    ReleaseAll();
    ResetForNextRun();
    RUNCOM.KSTAT = kRunning;
    return Run(text);
  }
  bool Run(const std::string& text) {
    PutDescription(text);
    if (!Decode()) return false;
    int noDescription = 0;
    return matri(noDescription);
  }

  static ComponentList Components() { return ComponentList(KK, RUNCOM.IPCOMP); }
  // The first component of that name (any path).
  static int Number(const std::string& name) {
    for (int i = 1; i <= Components().Count(); ++i)
      if (SlotText(std::abs(Components().Record(i).Word(3))) == name) return i;
    return 0;
  }
  // The group and record that define the register of component `name`.
  static const EngineDescription::ComponentRecord* RecordOf(const std::string& name, int* group = nullptr) {
    const int i = Number(name);
    if (i == 0) return nullptr;
    const int r = Components().LastWord(i);
    const EngineDescription& d = Description;
    for (int g = 1; g <= d.groupCount; ++g)
      for (int k = 0; k < d.groups(g).recordCount; ++k)
        if (d.records(d.groups(g).records + k).registerAddress == r) {
          if (group != nullptr) *group = g;
          return &d.records(d.groups(g).records + k);
        }
    return nullptr;
  }
  static int GroupOf(const std::string& name) {
    int g = 0;
    return RecordOf(name, &g) != nullptr ? g : 0;
  }
  static bool InList(int list, const std::string& name) {
    const std::span<const int> groups = DescriptionListGroups(list);
    return std::find(groups.begin(), groups.end(), GroupOf(name)) != groups.end();
  }
  static int V(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(4);
    return SYMSRC(name, RUNCOM.range4Start, top, position, kForward, kSearch) == 1 ? position - RUNCOM.range4Start + 1
                                                                                   : -1;
  }
  static std::vector<int> Codes(const EngineDescription::ComponentRecord& r) {
    std::vector<int> codes;
    for (int k = 0; k < r.connectionCount; ++k)
      codes.push_back(Description.flagPool(r.connectionFlags + k) ? -Description.codePool(r.connectionCodes + k)
                                                                   : Description.codePool(r.connectionCodes + k));
    return codes;
  }
  static std::vector<int> Incidence(const EngineDescription::ComponentRecord& r) {
    std::vector<int> positions;
    for (int k = 0; k < r.incidenceCount; ++k) positions.push_back(Description.incidencePool(r.incidencePositions + k));
    return positions;
  }
  static std::string Name(int v) {
    char text[kSystemVariableNameWidth] = {};
    const int n = SystemVariableName(v, text);
    return std::string(text, static_cast<std::size_t>(n));
  }
};

const char* const kNetwork =
    "Description\n"
    "$$DES\n"
    "$NET:\n"
    "E1(A,0)=1;\n"
    "R1(A,B)=1k;\n"
    "RT(B,C)=1k+TIME;\n"
    "G1(C,0)=1m;\n"
    "C1(B,C)=1u;\n"
    "L1(C,0)=1m;\n"
    "J1(C,0)=2*V(B)*V(C);\n"
    "K=TIME*3;\n"
    "%X=V(B)+V(C)';\n"
    "END;\n"
    "$$TRA\n"
    "$PAR: TIME=0,1m,10u; END;\n"
    "$OUT: V(C); END;\n"
    "$$STOP\n";

// Groups go to the lists their classification gives; records carry their registers and
// connections; the element stamps know their pattern positions.
TEST_F(DescriptionTest, ListsRecordsAndPositionsOfANetwork) {
  ASSERT_TRUE(SetUpRun(kNetwork)) << ERRCOM.messageNumber;
  EXPECT_TRUE(InList(kFixedList, "R1"));
  EXPECT_TRUE(InList(kFixedList, "E1"));
  EXPECT_TRUE(InList(kStateList, "RT"));   // on time, without AC every iteration
  EXPECT_TRUE(InList(kStateList, "J1"));
  EXPECT_TRUE(InList(kTimeList, "K"));     // a value statement on time
  EXPECT_TRUE(InList(kStateList, "X"));
  EXPECT_EQ(DescriptionListGroups(kFrequencyList).size(), 0u);
  for (int l = 1; l <= kClassLists; ++l) EXPECT_EQ(Description.lists[l](Description.listCounts[l]), 0) << l;
  // A connection on a time derivative carries the flag: V(C)' is -C.
  const auto* x = RecordOf("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(Codes(*x), (std::vector<int>{V("B"), -V("C")}));
  const auto* j = RecordOf("J1");
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(Codes(*j), (std::vector<int>{V("B"), V("C")}));
  // Incidence: a conductance between two nodes, a fixed resistor the same, a resistor with its
  // current, a conductance to the reference node.
  auto P = [](int i, int k) { return FindPatternPosition(i, k); };
  const int a = V("A"), b = V("B"), c = V("C");
  EXPECT_EQ(Incidence(*RecordOf("R1")), (std::vector<int>{P(a, a), P(b, b), -P(a, b), -P(b, a)}));
  EXPECT_EQ(Incidence(*RecordOf("C1")), (std::vector<int>{P(b, b), P(c, c), -P(b, c), -P(c, b)}));
  EXPECT_EQ(Incidence(*RecordOf("G1")), (std::vector<int>{P(c, c)}));
  const int rt = Components().Record(Number("RT")).Word(6);
  ASSERT_GT(rt, 0);
  EXPECT_EQ(Incidence(*RecordOf("RT")), (std::vector<int>{P(rt, rt)}));
  for (int p : Incidence(*RecordOf("R1"))) EXPECT_NE(p, 0);
  // J1's connection positions: row C (its first node) against B and C.
  const auto& J = *j;
  EXPECT_EQ(J.connectionCount, 2);
  EXPECT_EQ(Description.positionPool(J.connectionPositions), P(c, b));
  EXPECT_EQ(Description.positionPool(J.connectionPositions + 1), P(c, c));
  // Every record's register names its own register entry.
  for (int g = 1; g <= Description.groupCount; ++g)
    for (int k = 0; k < Description.groups(g).recordCount; ++k) {
      const int r = Description.records(Description.groups(g).records + k).registerAddress;
      EXPECT_GT(r, B);
      EXPECT_LE(r, B + RUNCOM.registerCount);
    }
  // The flags of the run.
  EXPECT_EQ(GetDescriptionFlag(1), 1);
  EXPECT_EQ(GetDescriptionFlag(3), 0);
  EXPECT_EQ(GetDescriptionFlag(4), 0);
  EXPECT_TRUE(DescriptionHasDelayFlags());
}

// A procedure's group defines one record per result, from the components that follow it.
TEST_F(DescriptionTest, ProcedureGroupsAndNames) {
  ASSERT_TRUE(SetUpRun("Procedure\n$$DES\n$PRO:\nSPLIT(X,P,N);\nP=MAX(X,0);\nN=MIN(X,0);\nEND;\n"
                       "$MOD:\nCELL(P,Q);\nRC(P,N)=1k;\nRD(N,Q)=1k;\nEND;\n$MOD:\nPAIR(P,Q);\nX2(P,M)=CELL;\nRM(M,Q)=1k;\nEND;\n"
                       "$NET:\nE1(IN,0)=1;\nX1(IN,0)=PAIR;\nSPLIT(V(IN),%POS,%NEG);\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(IN); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  int g = 0;
  const auto* pos = RecordOf("POS", &g);
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(Description.groups(g).recordCount, 2);
  const auto& second = Description.records(Description.groups(g).records + 1);
  EXPECT_EQ(second.registerAddress, Components().LastWord(Number("NEG")));
  EXPECT_EQ(Codes(*pos), std::vector<int>{V("IN")});
  EXPECT_EQ(Codes(second), std::vector<int>{V("IN")});
  // Names as they print: the inner node of the nested copy, the "%" variables.
  std::vector<std::string> names;
  for (int v = 1; v <= RUNCOM.NSYSTO; ++v) names.push_back(Name(v));
  EXPECT_NE(std::find(names.begin(), names.end(), "X1(X2(V(N)))"), names.end()) << ::testing::PrintToString(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "%POS"), names.end()) << ::testing::PrintToString(names);
  EXPECT_NE(std::find(names.begin(), names.end(), "V(IN)"), names.end());
}

TEST_F(DescriptionTest, CoefficientMatricesOfStamps) {
  ASSERT_TRUE(SetUpRun("Stamps\n$$DES\n$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$NET:\nE1(IN,0)=1;\n"
                       "C1(IN,OUT)=S1*2;\nR2(OUT,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n"
                       "$OUT: V(OUT); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  ASSERT_EQ(Description.coefficientMatrixCount, 1);
  const auto& m = Description.coefficientMatrices(1);
  ASSERT_EQ(m.n, 2);
  EXPECT_EQ(Description.coefficientCodePool(m.codes), V("IN"));
  EXPECT_EQ(Description.coefficientCodePool(m.codes + 1), V("OUT"));
  const double expected[4] = {1, -1, -1, 1};
  for (int e = 0; e < 4; ++e) EXPECT_EQ(Description.coefficientPool(m.coefficients + e), expected[e]);
  // The C stamp keeps its kind and names its factor 2.
  EXPECT_EQ(m.kind, kTypeStampDerivative);
  ASSERT_GT(m.factorAddress, kRegisterAddressOffset);
  EXPECT_EQ(VV(m.factorAddress - kRegisterAddressOffset), 2.0);
}

TEST_F(DescriptionTest, AnEmptyComponentListGivesEmptyLists) {
  ASSERT_TRUE(SetUpRun("Empty\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\nEND;\n$$STOP\n")) << ERRCOM.messageNumber;
  // The same hand-over over a component list of no records.
  const int list = RUNCOM.KKUSED + 1;
  KK(list) = 0;
  KK(list + 1) = list + 2;
  ConversionInputs in;
  in.registers = &VV(1);
  in.IPCOMP = list;
  in.N = RUNCOM.NSYSV;
  ASSERT_TRUE(ConvertDataFromEngine(in));
  EXPECT_EQ(Description.groupCount, 0);
  EXPECT_EQ(Description.recordCount, 0);
  for (int l = 1; l <= kDescriptionLists; ++l) EXPECT_TRUE(DescriptionListGroups(l).empty()) << l;
  // A run without an analysis has every flag clear.
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(GetDescriptionFlag(k), 0) << k;
  EXPECT_EQ(Description.lastKind, 0);
}

// An AC run gives frequency-dependent groups their list and every record its own d/dOMEGA slots;
// a following run without AC drops the frequency flags and allocates no slots.
TEST_F(DescriptionTest, ARunWithoutAcAfterOneWithAc) {
  const std::string network = "$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nC1(B,0)=1u;\nRF(B,0)=1k+FREQ;\nJ1(B,0)=V(A)*V(B);\nEND;\n";
  ASSERT_TRUE(SetUpRun("AC\n$$DES\n" + network + "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100,LOG:2; END;\n"
                       "$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << Listing();
  EXPECT_EQ(GetDescriptionFlag(3), 1);
  EXPECT_EQ(Description.lastKind, 4);
  EXPECT_TRUE(InList(kFrequencyList, "RF"));
  const auto* j = RecordOf("J1");
  const auto* rf = RecordOf("RF");
  ASSERT_NE(j, nullptr);
  ASSERT_NE(rf, nullptr);
  // Each record's slots are its own: no two records share one.
  EXPECT_TRUE(Description.frequencyPool.Exists());
  std::vector<long> slots;
  for (int g = 1; g <= Description.groupCount; ++g)
    for (int k = 0; k < Description.groups(g).recordCount; ++k) {
      const auto& r = Description.records(Description.groups(g).records + k);
      for (int c = 0; c < r.connectionCount; ++c) slots.push_back(r.freqDerivatives + c);
    }
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());

  ASSERT_TRUE(NextRun("No AC\n$$DES\n" + network + "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  EXPECT_EQ(GetDescriptionFlag(3), 0);
  EXPECT_EQ(Description.lastKind, 2);
  EXPECT_FALSE(InList(kFrequencyList, "RF"));
  EXPECT_TRUE(DescriptionListGroups(kFrequencyList).empty());
  EXPECT_FALSE(Description.frequencyPool.Exists());
}

// The post-processing statements of an analysis: one group each, its arguments the statement's
// register first and its distinct codes in order of first appearance.
TEST_F(DescriptionTest, PostProcessingGroups) {
  ASSERT_TRUE(SetUpRun("Post\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n$$D.C\n"
                       "$POS: G=V(B)/V(A)+V(B); H=2*G; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  const std::span<const int> groups = DescriptionListGroups(kPostDcList);
  ASSERT_EQ(groups.size(), 2u);
  const auto& first = Description.groups(groups[0]);
  EXPECT_EQ(first.recordCount, 1);
  EXPECT_EQ(first.functionNumber + 1, Description.groups(groups[1]).functionNumber);
  ASSERT_GE(first.argumentCount, 1);
  EXPECT_EQ(Description.argumentPool(first.arguments), Description.records(first.records).registerAddress);
  std::vector<int> args;
  for (int k = 0; k < first.argumentCount; ++k) args.push_back(Description.argumentPool(first.arguments + k));
  std::vector<int> distinct = args;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(GetRegisterType(Description.records(first.records).registerAddress - B - 1), 10);
}

// Output requests over every variable of a kind become single items, as the output lists take them.
std::vector<std::vector<int>> gItems;
void CaptureItem(const int* item) { gItems.push_back(std::vector<int>(item, item + 8)); }

TEST_F(DescriptionTest, OutputsOverEveryVariableOfAKind) {
  ASSERT_TRUE(SetUpRun("Outputs\n$$DES\n$MOD:\nCELL(P,Q);\nRC(P,N)=1k;\nRD(N,Q)=1k+TIME;\nEND;\n$NET:\n"
                       "E1(A,0)=1;\nR1(A,B)=1k;\nX1(B,0)=CELL;\n%Y=V(A)*2;\nEND;\n"
                       "$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  ModelLink.UpdateOutputData = &CaptureItem;
  const int path = FindPathByName("X1(");
  ASSERT_GT(path, 0);
  auto expand = [](int kind, int filter) {
    gItems.clear();
    ExpandAllOutputs(kind, filter, 7);
    return gItems;
  };
  // Nodes at every path: one item per node group, its first name; group 0 only with a path.
  std::vector<std::vector<int>> nodes = expand(1, 0);
  std::vector<int> ids;
  for (const auto& item : nodes) {
    EXPECT_EQ(item[1], 1);
    EXPECT_EQ(item[7], 7);
    ids.push_back(item[5]);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{V("A"), V("B"), Components().Record(Number("RC")).Word(5)}));
  // "T(" items ask for the nodes under their own kind.
  for (const auto& item : expand(4, 0)) EXPECT_EQ(item[1], 4);
  EXPECT_EQ(expand(4, 0).size(), nodes.size());
  // Within X1: its inner node N and its formal nodes, each under its name there.
  std::vector<std::string> names;
  for (const auto& item : expand(1, path)) {
    EXPECT_EQ(item[2], path);
    names.push_back(SlotText(item[3]));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "N"), names.end()) << ::testing::PrintToString(names);
  // Branch currents: a fixed resistor has no current variable (kind -2, its register as id), the
  // time-dependent one has one.
  const int rc = Components().LastWord(Number("RC")), rd = Components().LastWord(Number("RD"));
  bool fixed = false, variable = false;
  for (const auto& item : expand(2, 0)) {
    if (item[5] == rc) fixed = item[1] == -2;
    if (item[1] == 2 && item[5] == Components().Record(Number("RD")).Word(6)) variable = true;
    EXPECT_NE(item[5], rd);
  }
  EXPECT_TRUE(fixed);
  EXPECT_TRUE(variable);
  // Every kind: the "%" variable with its own kind.
  bool auxiliary = false;
  for (const auto& item : expand(6, 0)) auxiliary = auxiliary || (item[1] == 3 && SlotText(item[3]) == "Y");
  EXPECT_TRUE(auxiliary);
}

// The current of the element behind a register, from the solution vectors: Ohm's law for a
// conductance and a fixed resistor, the source's own value, a capacitor's C dV/dt.
TEST_F(DescriptionTest, BranchQuantitiesOfElements) {
  ASSERT_TRUE(SetUpRun("Currents\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=2k;\nG1(B,0)=3m;\nJ1(B,0)=5m;\n"
                       "C1(A,B)=4u;\nEND;\n$$TRA\n$PAR: TIME=0,1m,10u; END;\n$OUT: V(B); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  const int a = V("A"), b = V("B");
  RUNCOM.XVEC(a) = 1.5;
  RUNCOM.XVEC(b) = 0.25;
  RUNCOM.XD(a) = 100.0;
  RUNCOM.XD(b) = 40.0;
  // The evaluation records which group defines each register.
  for (int g = 1; g <= Description.groupCount; ++g)
    for (int k = 0; k < Description.groups(g).recordCount; ++k)
      SetRegisterComponent(Description.records(Description.groups(g).records + k).registerAddress - B - 1, g, k);
  auto current = [&](const char* name, int slot, double& value) {
    return ComputeBranchQuantities(value, nullptr, nullptr, Components().LastWord(Number(name)), slot);
  };
  double v = 0;
  EXPECT_DOUBLE_EQ(current("R1", 0, v), (1.5 - 0.25) / 2000.0);
  EXPECT_DOUBLE_EQ(v, 2000.0);
  EXPECT_DOUBLE_EQ(current("G1", 0, v), 0.25 * 3e-3);
  EXPECT_DOUBLE_EQ(current("J1", 0, v), 5e-3);
  EXPECT_DOUBLE_EQ(current("C1", 1, v), (100.0 - 40.0) * 4e-6);
  EXPECT_DOUBLE_EQ(current("C1", 0, v), 0.0);  // in DC a capacitor carries no current
  EXPECT_DOUBLE_EQ(current("E1", 0, v), 0.0);
}

}  // namespace
}  // namespace tirmex
