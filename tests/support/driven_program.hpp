#pragma once
// The real program on the test's private Xvfb, in a directory of its own, driven as a user drives
// it through the XDriver: Write and Read name files in that directory, Start runs "tirmex" there
// with the given command-line words and the server's DISPLAY.
//
//   class MyProgramTest : public tirmex_test::DrivenProgramTest {};
//   TEST_F(MyProgramTest, ...) { Write("x.trx", ...); Start("x.trx"); ... driver_->... }
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/running_program.hpp"
#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace tirmex_test {

class DrivenProgramTest : public XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / ("tirmex_" + std::string(info->test_suite_name()) + "_" +
                                                     std::to_string(::getpid()) + "_" + info->name());
    std::filesystem::create_directories(dir_);
    std::string problem;
    driver_ = XDriver::Connect(Display(), &problem);
    ASSERT_NE(driver_, nullptr) << problem;
  }
  void TearDown() override {
    program_.reset();
    driver_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
    XvfbTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Start(const std::string& words) {
    std::string problem;
    const std::string command = "cd '" + dir_.string() + "' && exec '" + TIRMEX_BINARY + "' " + words;
    program_ = RunningProgram::Start({"/bin/sh", "-c", command}, {{"DISPLAY", Display()}}, &problem);
    ASSERT_NE(program_, nullptr) << problem;
  }

  std::filesystem::path dir_;
  std::unique_ptr<XDriver> driver_;
  std::unique_ptr<RunningProgram> program_;
};

}  // namespace tirmex_test
