#include "engine/model/name_lists.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/string_slots.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

// The path and variable lists written by hand in KK, in the layout the model expansion leaves.
class NameListsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    AllocStringSlots(NWWCOF);
    // The lists are read where the final code pass leaves them, in KK.
    RUNCOM.KKUSED = 80000;
  }
  void TearDown() override { FreeNameLists(); }

  int Slot(const std::string& name) {
    PutSlotName(nextSlot_, name);
    return nextSlot_++;
  }

  // Paths, each the names of its model and of its references (outermost first).
  void WritePaths(const std::vector<std::vector<std::string>>& paths) {
    const int head = 60000;
    KK(head) = static_cast<int>(paths.size());
    int p = head + static_cast<int>(paths.size()) + 2;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      KK(head + 1 + static_cast<int>(i)) = p;
      for (const std::string& name : paths[i]) KK(p++) = Slot(name);
    }
    KK(head + 1 + static_cast<int>(paths.size())) = p;
    ASSERT_TRUE(PathList(&VV(1), nullptr, nullptr, head));
  }

  // Variables 0 .. V: pairs (kind x 100000000 + path, name).
  struct Member {
    int kind;
    int path;
    std::string name;
  };
  void WriteVariables(const std::vector<std::vector<Member>>& groups) {
    const int head = 70000;
    const int V = static_cast<int>(groups.size()) - 1;
    KK(head) = V;
    int p = head + V + 4;
    for (int g = 0; g <= V; ++g) {
      KK(head + 1 + g) = p;
      for (const Member& m : groups[static_cast<std::size_t>(g)]) {
        KK(p++) = m.kind * B + m.path;
        KK(p++) = Slot(m.name);
      }
    }
    KK(head + 2 + V) = p;
    ASSERT_TRUE(VariableList(head, V, 800, 0));
  }

  static std::string Name(int i) {
    char text[kSystemVariableNameWidth + 1] = {};
    const int n = SystemVariableName(i, text);
    return std::string(text, static_cast<std::size_t>(n));
  }

  int nextSlot_ = 30000;
};

// One table of printable names: node, current, auxiliary variable and the two further kinds, at
// the top level and inside nested model references.
TEST_F(NameListsTest, PrintableNamesOfVariables) {
  WritePaths({{"AMP", "X1"}, {"STAGE", "X1", "X2"}});
  WriteVariables({{},
                  {{1, 0, "OUT"}},
                  {{1, 2, "OUT"}, {1, 0, "N7"}},
                  {{2, 1, "L1"}},
                  {{0, 0, "GAIN"}},
                  {{4, 0, "T1"}},
                  {{5, 1, "Q1"}}});
  const std::vector<std::pair<int, std::string>> cases = {
      {1, "V(OUT)"}, {2, "X1(X2(V(OUT)))"}, {3, "X1(I(L1))"}, {4, "%GAIN"}, {5, "T(T1)"}, {6, "X1(Q(Q1))"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(Name(v), expected) << "variable " << v;
  // The text is blank-padded to its width.
  char text[kSystemVariableNameWidth + 1] = {};
  SystemVariableName(1, text);
  EXPECT_EQ(text[6], ' ');
  EXPECT_EQ(text[kSystemVariableNameWidth - 1], ' ');
  EXPECT_EQ(Name(7), "");
  EXPECT_EQ(Name(-1), "");
}

// Twelve levels print ten closing parentheses; a name of deep paths with long names is cut to the
// width of the text instead of running past it.
TEST_F(NameListsTest, DeepPathsAreBoundedAndCut) {
  std::vector<std::string> twelve = {"M"};
  for (int l = 1; l <= 12; ++l) twelve.push_back("R" + std::to_string(l));
  std::vector<std::string> deep = {"M"};
  for (int l = 1; l <= 4; ++l) deep.push_back(std::string(31, static_cast<char>('A' + l)));
  WritePaths({twelve, deep});
  WriteVariables({{}, {{1, 1, "N"}}, {{1, 2, "N"}}});
  std::string expected;
  for (int l = 1; l <= 12; ++l) expected += "R" + std::to_string(l) + "(";
  expected += "V(N)" + std::string(10, ')');
  EXPECT_EQ(Name(1), expected);
  const std::string cut = Name(2);
  EXPECT_EQ(cut.size(), static_cast<std::size_t>(kSystemVariableNameWidth));
  EXPECT_EQ(cut.substr(0, 32), std::string(31, 'B') + "(");
}

// A group word below 100000000 names an auxiliary variable; a group without pairs has one member (0, 0).
TEST_F(NameListsTest, GroupsWithoutKindOrMembers) {
  WritePaths({});
  WriteVariables({{}, {{0, 0, "X"}}, {}});
  EXPECT_EQ(NameLists.groups(0).kind, 1);
  EXPECT_EQ(NameLists.groups(1).kind, 3);
  EXPECT_EQ(Name(1), "%X");
  EXPECT_EQ(NameLists.groups(2).count, 1);
  int key = 5;
  EXPECT_EQ(LookupVariableMember(2, key), 0);
  EXPECT_EQ(key, 0);
}

TEST_F(NameListsTest, MemberLookupFallsBackToTheFirstMember) {
  WritePaths({{"AMP", "X1"}, {"AMP", "X2"}});
  WriteVariables({{}, {{1, 0, "IN"}, {1, 1, "A"}, {1, 2, "B"}}});
  int key = 2;
  EXPECT_EQ(SlotText(LookupVariableMember(1, key)), "B");
  EXPECT_EQ(key, 2);
  key = 7;
  EXPECT_EQ(SlotText(LookupVariableMember(1, key)), "IN");
  EXPECT_EQ(key, 0);
}

TEST_F(NameListsTest, PathTextsAndSearch) {
  WritePaths({{"AMP", "X1"}, {"STAGE", "X1", "X2"}});
  EXPECT_STREQ(GetPathTextPtr(2), "STAGE");
  EXPECT_STREQ(GetPathTextPtr(0), "");
  EXPECT_STREQ(GetPathTextPtr(3), "");
  EXPECT_EQ(FindPathByName("X1(X2("), 2);
  EXPECT_EQ(FindPathByName("X1("), 1);
  EXPECT_EQ(FindPathByName("X1(X2"), 0);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetPathName(0, buffer, sizeof buffer), 0);
  EXPECT_EQ(GetPathName(1000000, buffer, sizeof buffer), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(GetPathName(2, buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "X1(X2(");
  EXPECT_EQ(GetPathName(2, buffer, 4), 2);
  EXPECT_STREQ(buffer, "X1(");
}

TEST_F(NameListsTest, ReleaseEmptiesTheLists) {
  WritePaths({{"AMP", "X1"}});
  WriteVariables({{}, {{1, 1, "A"}}});
  FreeNameLists();
  EXPECT_EQ(Name(1), "");
  EXPECT_STREQ(GetPathTextPtr(1), "");
  EXPECT_EQ(FindPathByName("X1("), 0);
}

}  // namespace
}  // namespace tirmex::test
