// The names the user reads: output items of every kind with their brackets, apostrophes, labels and
// model paths, the names of system variables and nodes, and the element names of matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/variable_names.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

class VariableNamesTest : public EvaluationSession {
 protected:
  // Free slots at the end of the name store hold the names the hand-made items use.
  int Slot(const char* name) {
    const int k = StringSlotCount() - static_cast<int>(names_.size());
    names_.push_back(name);
    PutSlotName(k, name);
    return k;
  }
  static std::string Name(std::vector<int> w) {
    char name[kSystemVariableNameChars + 1], label[kSystemVariableNameChars + 1];
    VARNAM(w.data(), name, label);
    return name;
  }
  std::vector<std::string> names_;
};

TEST_F(VariableNamesTest, OutputItemsOfEveryKind) {
  ASSERT_TRUE(SetUpRun("$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n$$STOP\n"));
  const int n1 = Slot("N1"), n2 = Slot("N2"), r1 = Slot("R1"), m1 = Slot("M1"), l1 = Slot("L1"), y = Slot("Y"),
            internal = Slot("####12"), el = Slot("__7");
  struct Case {
    std::vector<int> item;
    const char* name;
  };
  const Case cases[] = {
      {{1, 0, n1, n2, 3, 4, 0}, "V(N1,N2)"},
      {{1, 0, n1, n2, 3, 0, 0}, "V(N1)"},          // no second address and no path
      {{1, 0, n1, 0, 0, 0, 0}, "[V(N1)]"},         // one named node without an address
      {{4, 0, n1, 0, 0, 0, 0}, "[T(N1)]"},
      {{2, 0, n1, 0, 3, 0, 0}, "I(N1)"},
      {{1, 0, n1, 0, 803, 0, 0}, "V(N1)'"},        // the time derivative's address
      {{1, 0, n1, n2, 3, 804, 0}, "V(N1,N2)'"},
      {{1, 0, 0, 0, 3, 0, 0}, "V(0)"},
      {{1, 0, internal, 0, 3, 0, 0}, "V(*INTVAR*)"},
      {{-2, 0, r1, 0, 0, 0, 0}, "I(R1)"},
      {{-5, 0, r1, 0, 0, 0, 0}, "Q(R1)"},
      {{7, 0, m1, 0, 0, 0, 0}, "MUTUAL(M1)"},
      {{7, 0, l1, 0, 0, 0, 0}, "BRANCH(L1)"},
      {{3, 0, y, 0, 5, 0, 0}, "%Y"},
      {{0, 0, r1, 0, 0, 0, 0}, "R1"},
      {{9, 0, y, 0, 100000002, 0, 0}, "Y"},
      {{8, 0, n2, 0, 4, 0, 0}, "N2"},
      {{0, 0, el, 0, 0, 0, 0}, "__7"},             // an element of no matrix keeps its name
      {{6, 0, n1, 0, 3, 0, 0}, "N1"},              // a kind without a letter of its own
      {{-3, 0, n1, 0, 3, 0, 0}, "N1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Name(c.item), c.name);
}

TEST_F(VariableNamesTest, ALabelGoesBesideTheNameAndAModelPathWrapsIt) {
  ASSERT_TRUE(SetUpRun("$$DES\n$MOD:\nINNER(A,B);\nRI(A,Q)=1k;\nRJ(Q,B)=1k;\nEND;\n"
                       "$MOD:\nAMP(A,B);\nX2(A,M)=INNER;\nRB(M,B)=1k;\nEND;\n"
                       "$NET:\nE1(IN,0)=1;\nX1(IN,OUT)=AMP;\nR2(OUT,0)=1k;\nEND;\n"
                       "$$TRA\n$PAR:\nTIME=0,1m,1u;\nEND;\n$OUT:\nX1(X2(V(Q)));\n(V(OUT),LABEL='out');\nEND;\n$$STOP\n"));
  char buffer[80];
  int type = 0, a1 = 0, a2 = 0, s = 0;
  int n = GetTableOutputLabel(kTransientKind, 1, type, a1, a2, s, buffer);
  EXPECT_EQ(std::string(buffer, n), "X1(X2(V(Q)))");  // every level closed
  n = GetTableOutputLabel(kTransientKind, 2, type, a1, a2, s, buffer);
  EXPECT_EQ(std::string(buffer, n), "out");
  const OutputRecord* r = GetTableOutput(kTransientKind, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->name.Data(), "V(OUT)");
  // SVNAME names the variable of the node deep in the models the same way.
  std::vector<std::string> names;
  for (int i = 1; i <= RUNCOM.NSYSTO; ++i) {
    char text[80];
    const int n = SVNAME(i, text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    names.emplace_back(text);
  }
  for (const char* expected : {"V(IN)", "V(OUT)", "X1(X2(V(Q)))", "X1(V(M))"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  const int out = V("OUT");
  EXPECT_STREQ(GetNodeNameText(out), "OUT");
  EXPECT_STREQ(GetNodeNameText(0), "0");
  EXPECT_STREQ(GetVariableNameText(0), "0");
}

TEST(ElementNames, MatrixElementsAndPlainNames) {
  const int cols[] = {3, 2}, rows[] = {2, 2};
  std::string user = std::string("M") + std::string(31, ' ') + std::string(31, 'L') + "L";
  std::string internal = std::string("__000100") + std::string(24, ' ') + "__000200" + std::string(24, ' ');
  InitOutputLists(nullptr, nullptr, nullptr, nullptr, nullptr, 800, 2, cols, rows, user.c_str(), internal.c_str());
  struct Case {
    const char* name;
    const char* text;
    int length;
  };
  const Case cases[] = {
      {"__104", "M.(2,2)", 7},
      {"__100", "M.(1,1)", 7},
      {"__105", "M.(2,3)", 7},
      {"__106", "", 0},      // past the last element of M, before the next matrix
      {"__99", "", 0},
      {"__x", "", 0},
      {"ABC DEF", "ABC DEF", 3},
      {"R1", "R1", 2},
  };
  for (const Case& c : cases) {
    char buffer[21] = "untouched";
    EXPECT_EQ(MakeElementName(c.name, buffer), c.length) << c.name;
    EXPECT_STREQ(buffer, c.length == 0 ? "untouched" : c.text) << c.name;
  }
  // A long matrix name is cut to the 20 characters of the compiler's field.
  char buffer[32];
  std::memset(buffer, '*', sizeof buffer);
  EXPECT_EQ(MakeElementName("__203", buffer), 20);
  EXPECT_EQ(std::string(buffer), std::string(20, 'L'));
  char wide[256];
  EXPECT_EQ(ElementName("__203", wide, 256), 37);
  EXPECT_EQ(std::string(wide), std::string(31, 'L') + ".(2,2)");
}

}  // namespace
}  // namespace tirmex
