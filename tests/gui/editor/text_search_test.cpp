// The editor's search over the main box: wrap, case, lines, Find next and the Find preset.
#include "gui/editor/text_search.hpp"

#include <functional>

#include "gui/editor/block_selection.hpp"
#include "tests/gui/editor/editbox_fixture.hpp"

namespace tirmex_test {
namespace {

const std::vector<std::string> kText = {"abc xyz abc", "ABC ab", "cxx abc", "zzz"};

class SearchTest : public EditboxTest {
 protected:
  void SetUp() override {
    EditboxTest::SetUp();
    MakeBox(6, 20, kText);
  }
  // A new search or Find next; on success the match is shown as Find shows it.
  std::pair<int, int> Find(const char* text, int newSearch) {
    short column = -1, line = -1;
    if (!tirmex::FindText(box, text, column, line, newSearch)) return {-1, -1};
    tirmex::ShowFoundText(box, column, line, 0);
    return {column, line};
  }
};

TEST_F(SearchTest, FindWrapsOnceIsCaseSensitiveAndNeverSpansLines) {
  struct FindCase {
    const char* name;
    int column, line;  // the cursor
    const char* text;
    std::pair<int, int> found;
  };
  const FindCase cases[] = {
      {"after the last occurrence: the first from the top", 0, 3, "abc", {0, 0}},
      {"only before the cursor on its own line: through the wrap", 1, 3, "zzz", {0, 3}},
      {"capitals are other letters", 0, 0, "ABC", {0, 1}},
      {"lower case skips the capitals", 0, 1, "abc", {4, 2}},
      {"a match never spans two lines", 5, 1, "abc", {4, 2}},
      {"past the stored characters nothing is searched", 0, 0, "zzz ", {-1, -1}},
      {"absent", 0, 0, "qqq", {-1, -1}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    MoveTo(c.column, c.line);
    Pump();
    EXPECT_EQ(Find(c.text, 1), c.found);
  }
}

TEST_F(SearchTest, FindNextStepsFromMatchToMatchOrStartsFromAMovedCursor) {
  EXPECT_EQ(Find(nullptr, 0), std::make_pair(-1, -1));  // nothing found yet
  EXPECT_EQ(tirmex::IsSearchActive(), 0);
  EXPECT_EQ(Find("abc", 1), std::make_pair(0, 0));
  EXPECT_EQ(Find(nullptr, 0), std::make_pair(8, 0));  // on the same line
  EXPECT_EQ(Find(nullptr, 0), std::make_pair(4, 2));
  EXPECT_EQ(Find(nullptr, 0), std::make_pair(0, 0));  // round again
  MoveTo(0, 3);
  Pump();
  EXPECT_EQ(Find(nullptr, 0), std::make_pair(0, 0));  // from the cursor, not from the shown match
  // Change walks the matches without wrapping and without touching the remembered search.
  short column = 0, line = 0;
  std::vector<std::pair<int, int>> walk;
  while (tirmex::FindFrom(box, "ab", column, line)) walk.emplace_back(column, line);
  EXPECT_EQ(walk, (std::vector<std::pair<int, int>>{{2, 0}, {10, 0}, {6, 1}, {6, 2}}));
  EXPECT_STREQ(tirmex::GetSearchText(), "abc");
}

TEST_F(SearchTest, AShownMatchIsSelectedExactlyInEveryStyle) {
  for (const char* style : {"Whole", "Rect", "Cursor"}) {
    SCOPED_TRACE(style);
    tirmex::SetBlockStyleByName(style);
    MoveTo(0, 0);
    Pump();
    ASSERT_EQ(Find("xyz", 1), std::make_pair(4, 0));
    EXPECT_EQ(tirmex::BlockFirstLine(), 0);
    EXPECT_EQ(tirmex::BlockLineCount(), 1);
    EXPECT_EQ(tirmex::BlockCellCount(), 3);
    EXPECT_EQ(tirmex::BlockLineStart(0), 4);
    EXPECT_EQ(Column(), 4);
  }
}

TEST_F(SearchTest, ThePresetIsTheSelectionOrTheWordUnderTheCursor) {
  int line = -1, column = -1, length = -1;
  MoveTo(5, 0);
  Pump();
  ASSERT_EQ(tirmex::GetFindPreset(line, column, length), 1);
  EXPECT_EQ(std::make_tuple(line, column, length), std::make_tuple(0, 4, 3));
  MoveTo(3, 0);
  Pump();
  EXPECT_EQ(tirmex::GetFindPreset(line, column, length), 0);  // a blank
  // A one-line selection, less its trailing blanks.
  MoveTo(1, 0);
  for (int i = 0; i < 3; ++i) Key(w32::VK_RIGHT, w32::kShiftKey);
  Pump();
  ASSERT_EQ(tirmex::GetFindPreset(line, column, length), 1);
  EXPECT_EQ(std::make_tuple(line, column, length), std::make_tuple(0, 1, 2));
}

}  // namespace
}  // namespace tirmex_test
