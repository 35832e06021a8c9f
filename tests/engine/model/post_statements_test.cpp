// The units of a post-processing statement list, as the final code pass, the slot renumbering and
// the hand-over read them: assignments, IF conditions and skips, each skip passing over the units
// its word count covers. The words are those the post-processing compiler writes for the statements
// named in each case (operands 7, 8, 9 ..., the literals 1 and 2 as 11 and 12).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/post_statements.hpp"

namespace tirmex {
namespace {

constexpr int A = 7, BB = 8, Y = 9, W = 10, L1 = 11, L2 = 12;

// One expected unit: its kind letter (A assignment, C condition, S skip), first and last word, body
// and, for a skip, the units it passes.
struct Expected {
  char kind;
  int first, last, bodyFirst, bodyLast, skipped;
};

char Letter(PostUnitKind k) {
  return k == PostUnitKind::kAssignment ? 'A' : k == PostUnitKind::kCondition ? 'C' : 'S';
}

class PostStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = RUNCOM.CodeBoundary;
    RUNCOM.CodeBoundary = 100000000;
  }
  void TearDown() override { RUNCOM.CodeBoundary = saved_; }
  static std::vector<PostUnit> Units(const std::vector<int>& words) {
    return PostStatementUnits([&](int i) { return words[static_cast<std::size_t>(i - 1)]; },
                              static_cast<int>(words.size()));
  }
  int saved_ = 0;
};

TEST_F(PostStatements, UnitsAndTheirSkips) {
  const int gt = kGtWord, lt = kLtWord, add = kAddWord, set = kAssignWord, IF = kIfSkipWord;
  struct Case {
    const char* statements;
    std::vector<int> words;
    std::vector<Expected> units;
  };
  const Case cases[] = {
      {"Y=1; W=Y;", {Y, L1, set, W, Y, set}, {{'A', 1, 3, 2, 2, 0}, {'A', 4, 6, 5, 5, 0}}},
      // The last statement may stand without its separator.
      {"Y=1", {Y, L1}, {{'A', 1, 2, 2, 2, 0}}},
      // J skips the THEN part when the condition fails.
      {"IF(A.GT.1)THEN Y=1; ENDIF; W=Y+1;",
       {A, L1, gt, IF, JumpWord(3), Y, L1, set, W, Y, L1, add, set},
       {{'C', 1, 4, 1, 3, 0}, {'S', 5, 5, 0, -1, 1}, {'A', 6, 8, 7, 7, 0}, {'A', 9, 13, 10, 12, 0}}},
      // With ELSE, J lands on the first ELSE statement and J2 passes over the ELSE part.
      {"IF(A.GT.1)THEN Y=1; ELSE Y=2; W=2; ENDIF; W=Y;",
       {A, L1, gt, IF, JumpWord(4), Y, L1, set, JumpWord(6), Y, L2, set, W, L2, set, W, Y, set},
       {{'C', 1, 4, 1, 3, 0},
        {'S', 5, 5, 0, -1, 2},
        {'A', 6, 8, 7, 7, 0},
        {'S', 9, 9, 0, -1, 2},
        {'A', 10, 12, 11, 11, 0},
        {'A', 13, 15, 14, 14, 0},
        {'A', 16, 18, 17, 17, 0}}},
      // Nested blocks: the outer skip passes over the whole inner block.
      {"IF(A.GT.1)THEN IF(BB.LT.1)THEN Y=1; ENDIF; ENDIF; W=1;",
       {A, L1, gt, IF, JumpWord(8), BB, L1, lt, IF, JumpWord(3), Y, L1, set, W, L1, set},
       {{'C', 1, 4, 1, 3, 0},
        {'S', 5, 5, 0, -1, 3},
        {'C', 6, 9, 6, 8, 0},
        {'S', 10, 10, 0, -1, 1},
        {'A', 11, 13, 12, 12, 0},
        {'A', 14, 16, 15, 15, 0}}},
      // An IF word without its skip word stays inside the statement.
      {"Y=A IF;", {Y, A, IF, set}, {{'A', 1, 4, 2, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    const std::vector<PostUnit> units = Units(c.words);
    ASSERT_EQ(units.size(), c.units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
      SCOPED_TRACE(u);
      const Expected& e = c.units[u];
      EXPECT_EQ(Letter(units[u].kind), e.kind);
      EXPECT_EQ(units[u].first, e.first);
      EXPECT_EQ(units[u].last, e.last);
      if (e.kind != 'S') {
        EXPECT_EQ(units[u].bodyFirst, e.bodyFirst);
        EXPECT_EQ(units[u].bodyLast, e.bodyLast);
      }
      EXPECT_EQ(units[u].skipped, e.skipped);
    }
  }
}

}  // namespace
}  // namespace tirmex
