#include "platform/interrupts.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Each case runs in a child of its own (a death test), so that the test process keeps its signals.

TEST(Interrupts, TheFirstSignalIsNotedAndItsRepeatAtOnceIsTheSameRequest) {
  EXPECT_EXIT(
      {
        platform::ForgetInterrupt();
        platform::CatchInterrupts();
        if (platform::InterruptSignal() != 0) std::_Exit(2);
        raise(SIGTERM);
        if (platform::InterruptSignal() != SIGTERM) std::_Exit(3);
        // timeout(1) signals the process and then its group: one request, delivered twice.
        raise(SIGINT);
        if (platform::InterruptSignal() != SIGTERM) std::_Exit(4);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Interrupts, ASecondSignalLaterEndsTheProcessAsTheSignalWould) {
  EXPECT_EXIT(
      {
        platform::ForgetInterrupt();
        platform::CatchInterrupts();
        raise(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        raise(SIGINT);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
}

// A wait for a person sees no safe point: there a noted signal ends the process, once the lines
// written so far are in their files.
TEST(Interrupts, AWaitForAPersonEndsOnANotedSignalWithItsLinesWritten) {
  const std::string path = testing::TempDir() + "interrupts_test_lines.txt";
  std::remove(path.c_str());
  EXPECT_EXIT(
      {
        platform::ForgetInterrupt();
        platform::CatchInterrupts();
        platform::EndAtOnceIfInterrupted();  // nothing noted: goes on
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("a whole line\n", f);
        raise(SIGTERM);
        platform::EndAtOnceIfInterrupted();
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[64] = {};
  EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::fclose(f);
  EXPECT_STREQ(line, "a whole line\n");
  std::remove(path.c_str());
}

}  // namespace
