/*
 * Sends lines through DWRITE and compares the exact characters that arrive, in a temporary listing
 * on unit 11 or on the captured console streams. The spacing argument decides what precedes the
 * text, and RUNCOM.outputLineCount must advance with it, so the fixture zeroes the count and
 * points the listing unit at 11.
 */
#include "engine/frame/line_output.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/frame/runcom.hpp"
#include "platform/file_units.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class LineOutput : public testing::Test {
 protected:
  void SetUp() override {
    path_ = (fs::temp_directory_path() / ("tirmex_lo_" + std::to_string(::getpid()))).string();
    ASSERT_EQ(platform::OpenUnit(11, path_, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
    RUNCOM.OutputUnit() = 11;
    RUNCOM.outputLineCount = 0;
  }
  void TearDown() override {
    platform::CloseUnit(11, true);
    RUNCOM.OutputUnit() = 7;
  }
  std::string Listing() {
    platform::FlushUnit(11);
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string path_;
};

TEST_F(LineOutput, SpacingCarriageControlAndTheLineCount) {
  DWRITE(11, 1, "  text   ");
  EXPECT_EQ(Listing(), "   text\n");
  EXPECT_EQ(RUNCOM.outputLineCount, 1);
  // Spacing 3 means two empty lines and then the text, so the count goes from 1 to 4. Spacing 100
  // writes a form feed line instead and adds 2.
  DWRITE(11, 3, "after two");
  EXPECT_EQ(RUNCOM.outputLineCount, 4);
  DWRITE(11, 100, "new page");
  EXPECT_EQ(RUNCOM.outputLineCount, 6);
  DWRITE(11, 1, "     ");
  EXPECT_EQ(Listing(), "   text\n\n\n after two\n\f\n new page\n\n");
  DWRITE(0, 1, "nothing");
  DWRITE(-6, 1, "nothing");
  EXPECT_EQ(RUNCOM.outputLineCount, 7);
}

TEST_F(LineOutput, LongTextLosesItsTail) {
  DWRITE(11, 1, std::string(300, 'x'));
  // 255 characters survive, after the leading blank that listing lines carry.
  EXPECT_EQ(Listing(), " " + std::string(255, 'x') + "\n");
}

TEST_F(LineOutput, ConsoleLinesAndCounterOverprint) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DWRITE(kConsoleUnit, 2, "shown");
  DWRITE(kConsoleUnit, 0, "123");    // a counter overprints itself on the diagnostic console
  DWRITE(kConsoleUnit, 0, "12345");  // too long for a counter: shown nowhere
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // Console text has no leading blank, but its spacing line holds one. The counter goes to the
  // error stream behind three backspaces, matching its three-character width.
  EXPECT_EQ(out, " \nshown\n");
  EXPECT_EQ(err, "\b\b\b123");
}

}  // namespace
