// The register store: the records of the VV entries with their groups, names and branches, the
// dependences on sensitivity parameters, the cursors, the d/dOMEGA slots and the AC sensitivity
// rows; and the context lines of an error found while a component was evaluated, in English and
// French, for a register inside nested models with names of 31 characters.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "gui/display/settings.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

constexpr int A = kRegisterAddressBase;  // address of register index i is A + 1 + i

class RegisterStore : public testing::Test {
 protected:
  void SetUp() override {
    RUNCOM.KSTAT = kRunning;
    ERRCOM = ErrorRecord{};
    FreeRegisters();
  }
  void TearDown() override {
    FreeRegisters();
    ModelLink.GetSensParameterList = saved_;
  }
  // A store of n registers and S system variables with P sensitivity parameters; the first m
  // records named from name index 100.
  void Init(int n, int S, int P, int m = 3) {
    parameters_ = P;
    static int count = 0;
    count = P;
    ModelLink.GetSensParameterList = [](int*) { return count; };
    ASSERT_EQ(InitRegister(&VV(1), n, S, m, 100), 1);
    SetSensitivityCount(P);
  }
  static void Describe(int i, int type, int n0, int n1, int n2, int listed = 0) {
    const int triple[3] = {n0, n1, n2};
    SetRegisterDescription(i, 0, -1, static_cast<std::uint8_t>(type), triple, listed);
  }
  int parameters_ = 0;
  int (*saved_)(int*) = ModelLink.GetSensParameterList;
};

TEST_F(RegisterStore, RecordsStartEmptyAndKeepWhatIsDescribed) {
  Init(10, 4, 0);
  const RegisterRecord* r = RegisterRecordAt(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->componentGroup, -1);
  EXPECT_EQ(r->sensField, -1);
  EXPECT_EQ(r->nam, 100);
  EXPECT_EQ(RegisterRecordAt(2)->nam, 102);
  EXPECT_EQ(RegisterRecordAt(3)->nam, 0);
  EXPECT_EQ(RegisterRecordAt(10), nullptr);
  // Name 0 and path -1 keep the record's name and path.
  const int triple[3] = {3, 1, 2};
  SetRegisterDescription(1, 0, -1, kTypeR, triple, 0);
  EXPECT_EQ(RegisterRecordAt(1)->nam, 101);
  EXPECT_EQ(RegisterRecordAt(1)->pth, 0);
  SetRegisterDescription(1, 57, 4, kTypeR, triple, 1);
  EXPECT_EQ(RegisterRecordAt(1)->nam, 57);
  EXPECT_EQ(RegisterRecordAt(1)->pth, 4);
  EXPECT_EQ(RegisterRecordAt(1)->alwaysListed, 1);
  int nodes[3] = {};
  EXPECT_EQ(GetRegisterNodes(A + 2, nodes), kTypeR);
  EXPECT_EQ(nodes[0], 3);
  EXPECT_EQ(nodes[2], 2);
  // The first record of a name and path: "TIME" at record 0.
  EXPECT_EQ(FindRegisterByName(100, 0), A + 1);
  EXPECT_EQ(FindRegisterByName(57, 4), A + 2);
  EXPECT_EQ(FindRegisterByName(57, 0), -1);
  SetRegisterMatrixFlag(4);
  EXPECT_EQ(GetRegisterMatrixFlag(A + 5), 1);
  EXPECT_EQ(GetRegisterMatrixFlag(7), 0);
}

TEST_F(RegisterStore, GroupsOfVariablesAndRegisters) {
  Init(20, 10, 0);
  // A group of one variable: its word is the complement of the group number.
  SetGroupInfo(4, 7, 1, 1);
  EXPECT_EQ(HasModelInfo(7), 1);
  EXPECT_EQ(GetModelInfo(7), 4);
  int seven = 7;
  EXPECT_EQ(GetModelGroupNumber(seven), 5);
  EXPECT_EQ(GetModelInfo(6), -1);
  EXPECT_EQ(HasModelInfo(6), 0);
  // A 2 x 2 group of registers from register index 10.
  SetGroupInfo(0, A + 11, 2, 2);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(GetModelInfo(A + 11 + k), 0) << k;
  EXPECT_EQ(RegisterRecordAt(10)->minfo, ~0);
  EXPECT_EQ(RegisterRecordAt(13)->minfo, 3);
  EXPECT_EQ(GetModelInfo(A + 15), -1);
}

TEST_F(RegisterStore, BranchesAtEveryNodeAndTheCursors) {
  Init(6, 3, 0);
  Describe(0, 0, 0, 0, 0);              // TIME
  Describe(1, kTypeR, 0, 1, 2);         // a resistor between 1 and 2
  Describe(2, kTypeC, 0, 0, 3);         // a capacitor from the reference node to 3
  Describe(3, kTypeE, 3, 2, 0);         // a source between 2 and 0 with its current 3
  Describe(4, kTypeVariable, 0, 0, 0);  // an auxiliary variable's register
  ASSERT_EQ(CountBranches(), 1);
  int count = 0;
  const int* opposite = nullptr;
  const int* at0 = GetNodeBranches(0, count, opposite);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(at0[0], A + 3);  // the capacitor's n1 is 0
  EXPECT_EQ(opposite[0], 3);
  EXPECT_EQ(at0[1], -(A + 4));
  EXPECT_EQ(opposite[1], 2);
  const int* at3 = GetNodeBranches(3, count, opposite);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(at3[0], -(A + 3));
  const int* at2 = GetNodeBranches(2, count, opposite);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(at2[0], -(A + 2));
  EXPECT_EQ(at2[1], A + 4);
  EXPECT_EQ(GetNodeBranches(7, count, opposite), nullptr);
  EXPECT_EQ(count, 0);
  // The component registers (kinds 1 to 9), and the cursor's end.
  ASSERT_EQ(BuildComponentRegisterList(), 1);
  std::vector<int> seen;
  int a = 0, group = 0, index = 0;
  while (NextComponentRegister(a, group, index) != 0) seen.push_back(a);
  EXPECT_EQ(seen, (std::vector<int>{A + 2, A + 3, A + 4, A + 5}));
  ASSERT_EQ(NextComponentRegister(a, group, index), 1);
  EXPECT_EQ(a, A + 2);
  int n1 = -1, n2 = -1;
  EXPECT_EQ(GetTwoNodeElementNodes(A + 3, n1, n2), 1);
  EXPECT_EQ(n2, 3);
  EXPECT_EQ(GetTwoNodeElementNodes(A + 4, n1, n2), 0);
  EXPECT_EQ(n1, 0);
}

TEST_F(RegisterStore, DependencesWithoutParametersAndWith32) {
  // No sensitivity parameters: no bit matrix, a pool of one word, only the always-listed records.
  Init(5, 2, 0);
  Describe(1, kTypeR, 0, 1, 0, 1);
  Describe(2, kTypeR, 0, 2, 0, 0);
  EXPECT_EQ(TestDependencyBit(1, 0), 0);
  ASSERT_EQ(SetRegDerivatives(), 1);
  const int* listed = nullptr;
  ASSERT_EQ(GetListedRegisters(listed), 1);
  EXPECT_EQ(listed[0], A + 2);
  EXPECT_EQ(RegisterRecordAt(2)->dependenceCount, 0);

  // 32 parameters take two words per row.
  Init(6, 2, 32);
  SetSensitivityParameter(0, 31);
  SetSensitivityParameter(1, 0);
  EXPECT_EQ(TestDependencyBit(0, 31), 1);
  EXPECT_EQ(GetRegisterSensIndex(0), 31);
  Describe(3, kTypeG, 0, 1, 0);
  Describe(4, kTypeJ, 0, 2, 0);
  MergeRegisterDependencies(3, 0);
  MergeRegisterDependencies(3, 1);
  int p1 = A + 2, r4 = A + 5;
  SetDependencyBit(p1, r4);
  ASSERT_EQ(SetRegDerivatives(), 1);
  const RegisterRecord* r = RegisterRecordAt(3);
  ASSERT_EQ(r->dependenceCount, 2);
  EXPECT_EQ(r->dependenceList[0], 0);
  EXPECT_EQ(r->dependenceList[1], 31);
  EXPECT_EQ(RegisterRecordAt(4)->dependenceCount, 1);
  // The bit matrix is gone once the lists are made.
  EXPECT_EQ(TestDependencyBit(0, 31), 0);
  std::vector<int> walked;
  int a = 0, type = 0, count = 0, nodes[3];
  double value = 0;
  const int* list = nullptr;
  const double* partials = nullptr;
  while (NextListedRegister(a, type, value, nodes, count, list, partials) != 0) walked.push_back(a);
  EXPECT_EQ(walked, (std::vector<int>{A + 4, A + 5}));
}

TEST_F(RegisterStore, PartialDerivativesAndTheAcSensitivityRows) {
  Init(6, 2, 3);
  SetSensitivityParameter(1, 0);
  SetSensitivityParameter(2, 2);
  MergeRegisterDependencies(4, 1);
  MergeRegisterDependencies(4, 2);
  ASSERT_EQ(SetRegDerivatives(), 1);
  int p0 = A + 2, p2 = A + 3, r = A + 5;
  ASSERT_EQ(updatesens(p0, r, 1.5), 1);
  ASSERT_EQ(updatesens(p2, r, -4.0), 1);
  EXPECT_EQ(RegisterRecordAt(4)->sensField, kHasPartials);
  EXPECT_EQ(GetRegisterPartial(r, 0), 1.5);
  EXPECT_EQ(GetRegisterPartial(r, 1), 0.0);
  EXPECT_EQ(GetPartialDerivative(4, 2), -4.0);
  EXPECT_EQ(GetPartialDerivative(3, 0), 0.0);  // no row
  // A real register outside the AC store: its partials by its own parameters, no imaginary part.
  AllocateACSensStore(A + 0, A + 0);
  double row1[3] = {9, 9, 9}, row2[3] = {9, 9, 9};
  GetRegisterSensitivities(r, row1, row2);
  EXPECT_EQ(std::vector<double>(row1, row1 + 3), (std::vector<double>{1.5, 0.0, -4.0}));
  EXPECT_EQ(std::vector<double>(row2, row2 + 3), (std::vector<double>{0.0, 0.0, 0.0}));
  // A complex result inside the store: two rows, real and imaginary.
  int first = 2, last = 3;
  AllocateACSensStore(first, last);
  const double re[3] = {1, 2, 3}, im[3] = {4, 5, 6};
  int c = A + 2;
  SetRegisterSensitivities(c, re, im);
  GetRegisterSensitivities(c, row1, row2);
  EXPECT_EQ(std::vector<double>(row2, row2 + 3), (std::vector<double>{4, 5, 6}));
  double real = 0, imaginary = 0;
  GetRegisterSensitivity(c, 1, real, imaginary);
  EXPECT_EQ(real, 2.0);
  EXPECT_EQ(imaginary, 5.0);
}

TEST_F(RegisterStore, FrequencyDerivatives) {
  Init(5, 2, 1);
  // FREQ and OMEGA answer whether or not slots exist; TIME and a constant have none.
  int time = A + 1, freq = A + 2, omega = A + 3, c = A + 4, last = A + 5, outside = A + 6;
  EXPECT_EQ(GetOmegaDerivative(freq), 0.1591549430918954);
  EXPECT_EQ(GetOmegaDerivative(omega), 1.0);
  EXPECT_EQ(GetOmegaDerivative(time), 0.0);
  EXPECT_EQ(GetOmegaDerivative(c), 0.0);
  EXPECT_EQ(HasOmegaDerivative(c), 0);
  ASSERT_EQ(AllocateOmegaRegister(2), 1);
  double d = 2.5;
  StoreOmegaDerivative(c, d);
  EXPECT_EQ(GetOmegaDerivative(c), 2.5);
  EXPECT_EQ(HasOmegaDerivative(c), 1);
  // The last register of the store is one of them.
  double e = -1.0;
  StoreOmegaDerivative(last, e);
  EXPECT_EQ(GetOmegaDerivative(last), -1.0);
  EXPECT_EQ(HasOmegaDerivative(last), 1);
  StoreOmegaDerivative(outside, e);
  EXPECT_EQ(GetOmegaDerivative(outside), 0.0);
  // A reset keeps every reference: the next store reuses the first slot.
  ResetOmegaSlots();
  EXPECT_EQ(HasOmegaDerivative(c), 1);
  double f = 7.0;
  StoreOmegaDerivative(last, f);
  EXPECT_EQ(GetOmegaDerivative(c), 7.0);
  double vector[2] = {9, 9};
  GetOmegaVector(4, vector);
  EXPECT_EQ(vector[0], 7.0);
  GetOmegaVector(1, vector);
  EXPECT_EQ(vector[0], 0.0);
  // Slots beyond those allocated are never written.
  ResetOmegaSlots();
  for (int k = 0; k < 5; ++k) StoreOmegaDerivative(c, d);
  EXPECT_EQ(GetOmegaDerivative(c), 2.5);
}

// The context of an error inside nested models whose names take 31 characters.
class ErrorContext : public PostInputSession {
 protected:
  void TearDown() override {
    SetEvaluatedRegister(0);
    FreeRegisters();
    ResetSettingsState();
    PostInputSession::TearDown();
  }
  std::vector<std::string> Lines(bool french) {
    ResetSettingsState();
    if (french) {
      std::filesystem::path old = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
      std::ofstream("tirmex.ini") << "\n[values]\nlanguage=1\n";
      LoadLanguage();
      std::filesystem::current_path(old);
    }
    ERRCOM.extraLineCount = 0;
    FormatErrorContext();
    FixedText<80> lines[kExtraErrorLines];
    const int n = ERRGTL(lines, kExtraErrorLines);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string(lines[i].Trimmed()));
    return out;
  }
};

TEST_F(ErrorContext, LinesForARegisterInsideNestedModels) {
  const std::string inner = "INNER" + std::string(26, 'I'), outer = "OUTER" + std::string(26, 'O');
  // Model references carry a "#" before their name in the name store: 30 characters remain.
  const std::string xin = "XIN" + std::string(27, 'N'), xout = "XOUT" + std::string(26, 'T');
  const std::string r = "R" + std::string(30, 'R');
  ASSERT_EQ(DecodeMessage("$$DES\n$MOD:\n" + inner + "(A,B);\n" + r + "(A,B)=1;\nEND;\n$MOD:\n" + outer +
                          "(A,B);\n" + xin + "(A,B)=" + inner + ";\nR2(A,0)=1;\nEND;\n$NET:\n" + xout + "(N1,N2)=" +
                          outer + ";\nR3(N1,0)=1;\nE1(N2,0)=1;\nEND;\n$$D.C\n$OUT:\nV(N1);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  // The register of the innermost resistor, in the path of both references.
  const int i = Number(r, 2);
  ASSERT_GT(i, 0);
  const int n = RUNCOM.registerCount;
  ASSERT_EQ(InitRegister(&VV(1), n, RUNCOM.NSYSV, 0, 0), 1);
  // The hand-over builds the path names that the context reads.
  ASSERT_TRUE(PathList(&VV(1), nullptr, nullptr, RUNCOM.IPPATH));
  const int triple[3] = {0, 0, 0};
  SetRegisterDescription(9, std::abs(Record(i).NameSlot()), 2, kTypeR, triple, 0);
  SetEvaluatedRegister(kRegisterAddressBase + 10);
  EXPECT_EQ(Lines(false), (std::vector<std::string>{
                              "in specification of " + r + " in $MODEL:",
                              "    " + inner,
                              "referenced from " + xin + " in $MODEL:",
                              "    " + outer,
                              "referenced from " + xout + " in $NET",
                          }));
  EXPECT_EQ(Lines(true), (std::vector<std::string>{
                             "dans la spécification de " + r + " dans $MODEL:",
                             "    " + inner,
                             "référencé de " + xin + " en $MODEL:",
                             "    " + outer,
                             "référencé de " + xout + " en $NET",
                         }));
  // A register at the top level; no register, no lines.
  SetRegisterDescription(9, std::abs(Record(i).NameSlot()), 0, kTypeR, triple, 0);
  EXPECT_EQ(Lines(false), (std::vector<std::string>{"in specification of " + r + " in $NET"}));
  SetEvaluatedRegister(0);
  EXPECT_TRUE(Lines(false).empty());
}

}  // namespace
}  // namespace tirmex
