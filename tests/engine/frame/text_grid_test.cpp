#include "engine/frame/text_grid.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class TextGridLoad : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tirmex_grid_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    chars_.assign(static_cast<std::size_t>(kLines) * kWidth, 'Z');
    InitTextGrid(grid_, chars_.data(), 0, kLines, kWidth, 8);
  }
  void TearDown() override {
    delete[] grid_.lineIndex;
    delete[] grid_.lineLength;
    fs::remove_all(dir_);
  }
  int Load(const std::string& text) {
    std::string p = (dir_ / "f.txt").string();
    std::ofstream(p, std::ios::binary) << text;
    return LoadTextGrid(grid_, p.c_str());
  }
  std::string Row(int line) {
    return std::string(chars_.data() + static_cast<std::size_t>(grid_.lineIndex[line]) * kWidth, kWidth);
  }
  static constexpr int kLines = 5;
  static constexpr int kWidth = 10;
  fs::path dir_;
  std::vector<char> chars_;
  TextGrid grid_;
};

TEST_F(TextGridLoad, LinesTabsAndIndentation) {
  ASSERT_EQ(Load("\tx\nx\ty\n  ab \n"), kGridLoaded);
  EXPECT_EQ(grid_.lineCount, 4);  // every line feed begins a line: the last one is empty
  EXPECT_EQ(Row(0), "        x ");
  EXPECT_EQ(Row(1), "x        y");
  EXPECT_EQ(Row(2), "  ab      ");
  EXPECT_EQ(grid_.lineLength[grid_.lineIndex[2]], 5);  // trailing blanks within the width count
  EXPECT_EQ(grid_.chars, chars_.data());
}

TEST_F(TextGridLoad, LimitsOfLinesAndWidth) {
  struct Case {
    std::string text;
    int status;
  } cases[] = {
      {"1\n2\n3\n4\n5", kGridLoaded},       // exactly as many lines as the grid holds
      {"1\n2\n3\n4\n", kGridLoaded},        // the same, the last line empty
      {"1\n2\n3\n4\n5\n", kGridTooManyLines},  // the empty line after the last line feed needs a row
      {"1\n2\n3\n4\n5\n6\n", kGridTooManyLines},
      {"1\n2\n3\n4\n5\n\n", kGridTooManyLines},
      {"0123456789\n", kGridLoaded},        // exactly the width
      {"0123456789x\n", kGridLineTooLong},
      {"0123456789   \n", kGridLoaded},     // blanks beyond the width are dropped
      {std::string("a\0b\r\n", 5), kGridLoaded},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.text), c.status) << c.text;
    if (c.status != kGridLoaded) {
      EXPECT_EQ(grid_.lineCount, 1);
      EXPECT_EQ(Row(0), std::string(kWidth, ' '));
    }
  }
  EXPECT_EQ(Row(0), "ab        ");  // NUL and CR disappear
}

// Rows are made blank only when a line first reaches them: a fresh grid leaves the characters it
// was handed untouched beyond its first row, and a load blanks exactly the rows of its lines.
TEST_F(TextGridLoad, RowsAreMadeReadyWhenLinesReachThem) {
  EXPECT_EQ(std::string(chars_.data(), kWidth), std::string(kWidth, ' '));
  EXPECT_EQ(std::string(chars_.data() + kWidth, kWidth), std::string(kWidth, 'Z'));
  ASSERT_EQ(Load("ab\ncd"), kGridLoaded);
  EXPECT_EQ(Row(0), "ab        ");
  EXPECT_EQ(Row(1), "cd        ");
  EXPECT_EQ(grid_.lineLength[1], 2);
  EXPECT_EQ(std::string(chars_.data() + 2 * kWidth, kWidth), std::string(kWidth, 'Z'));
  // A shorter text after a longer one: the rows it no longer uses are blank again, the others new.
  ASSERT_EQ(Load("1\n2\n3\n4"), kGridLoaded);
  ASSERT_EQ(Load("x"), kGridLoaded);
  EXPECT_EQ(grid_.lineCount, 1);
  EXPECT_EQ(Row(0), "x         ");
  for (int row = 1; row < 4; ++row) {
    EXPECT_EQ(std::string(chars_.data() + row * kWidth, kWidth), std::string(kWidth, ' ')) << row;
    EXPECT_EQ(grid_.lineLength[row], 0) << row;
  }
  EXPECT_EQ(std::string(chars_.data() + 4 * kWidth, kWidth), std::string(kWidth, 'Z'));
  // A grid over kept characters takes them as they are.
  TextGrid kept;
  InitTextGrid(kept, chars_.data(), 1, kLines, kWidth, 8);
  EXPECT_EQ(std::string(chars_.data() + 4 * kWidth, kWidth), std::string(kWidth, 'Z'));
  EXPECT_EQ(kept.readyRows, kLines);
  delete[] kept.lineIndex;
  delete[] kept.lineLength;
}

TEST_F(TextGridLoad, MissingFileIsANewEmptyTextUnderItsName) {
  std::string p = (dir_ / "new.trx").string();
  EXPECT_EQ(LoadTextGrid(grid_, p.c_str()), kGridLoaded);
  EXPECT_EQ(grid_.lineCount, 1);
  EXPECT_STREQ(grid_.fileName, p.c_str());
}

TEST_F(TextGridLoad, NamesTheFieldCannotHoldAndReadErrorsLoadNothing) {
  ASSERT_EQ(Load("kept\n"), kGridLoaded);
  // A name of 100 characters is refused whole; the text loaded before stays.
  std::string longName = (dir_ / "").string();
  longName += std::string(100 - longName.size(), 'n');
  ASSERT_EQ(longName.size(), 100u);
  EXPECT_EQ(LoadTextGrid(grid_, longName.c_str()), kGridCannotOpen);
  EXPECT_EQ(Row(0), "kept      ");
  // A file that opens but cannot be read (a directory) is a failed load: the text before stays,
  // under its own name, so that a save cannot write an empty text over the file.
  fs::create_directories(dir_ / "sub");
  EXPECT_EQ(LoadTextGrid(grid_, (dir_ / "sub").string().c_str()), kGridCannotOpen);
  EXPECT_EQ(grid_.lineCount, 2);
  EXPECT_EQ(Row(0), "kept      ");
  EXPECT_EQ(grid_.lineLength[grid_.lineIndex[0]], 4);
  EXPECT_STREQ(grid_.fileName, (dir_ / "f.txt").string().c_str());
}

TEST_F(TextGridLoad, TextInMemoryLoadsAsTheFileWould) {
  const std::string texts[] = {"\tx\nx\ty\n  ab \n", "1\n2\n3\n4\n5\n6\n", "0123456789x\n",
                               std::string("a\0b\r\n\xff", 6), "", "\n\n"};
  for (const std::string& text : texts) {
    int fromFile = Load(text);
    std::vector<std::string> rows;
    for (int i = 0; i < grid_.lineCount; ++i) rows.push_back(Row(i));
    int lines = grid_.lineCount;
    ClearTextGrid(grid_, 0);
    EXPECT_EQ(LoadTextGridFromMemory(grid_, "mem.trx", text), fromFile) << text;
    EXPECT_EQ(grid_.lineCount, lines) << text;
    for (int i = 0; i < grid_.lineCount && i < lines; ++i) EXPECT_EQ(Row(i), rows[static_cast<std::size_t>(i)]) << text;
    if (fromFile == kGridLoaded) {
      EXPECT_STREQ(grid_.fileName, "mem.trx");
    }
  }
}

}  // namespace
