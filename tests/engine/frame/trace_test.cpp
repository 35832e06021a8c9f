/*
 * Tests the call trace, where one routine, PROCNM, serves both entry and exit: a name equal to the
 * top of the stack pops it, any other name is pushed. The stack is global, so the fixture empties
 * it before each test.
 */
#include "engine/frame/trace.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tirmex::PROCNM;
using tirmex::TRCSTK;

class Trace : public testing::Test {
 protected:
  void SetUp() override { TRCSTK = tirmex::TraceStack{}; }
};

TEST_F(Trace, PopsLowerTheDepthAndKeepTheChain) {
  PROCNM("A");
  PROCNM("B");
  PROCNM("B");
  PROCNM("A");
  EXPECT_EQ(TRCSTK.depth, 0);
  // A pop lowers only the depth, so the names stay readable above it.
  EXPECT_EQ(TRCSTK.entries(1).Trimmed(), "A");
  EXPECT_EQ(TRCSTK.entries(2).Trimmed(), "B");
}

TEST_F(Trace, RecursiveEntryPopsInsteadOfPushing) {
  PROCNM("OUTER");
  PROCNM("R");
  PROCNM("R");  // the same name on top: a pop
  EXPECT_EQ(TRCSTK.depth, 1);
}

TEST_F(Trace, ThirtyFirstNameIsNotRecordedAndLongNamesAreCut) {
  // The stack holds 30 names; the 31st push is dropped and leaves the depth at 30.
  for (int i = 1; i <= 31; ++i) PROCNM("R" + std::to_string(i));
  EXPECT_EQ(TRCSTK.depth, 30);
  EXPECT_EQ(TRCSTK.entries(30).Trimmed(), "R30");
  PROCNM("R31");  // its entry was not stored: a different name on top, dropped as well
  EXPECT_EQ(TRCSTK.depth, 30);
  PROCNM("R30");
  EXPECT_EQ(TRCSTK.depth, 29);

  TRCSTK = tirmex::TraceStack{};
  std::string forty(40, 'N');
  PROCNM(forty);
  EXPECT_EQ(TRCSTK.entries(1).View(), std::string(32, 'N'));
  PROCNM(std::string(32, 'N') + "XYZ");  // equal on its first 32 characters: pops
  EXPECT_EQ(TRCSTK.depth, 0);
}

TEST_F(Trace, ScopeGuardTracesEveryWayOut) {
  auto routine = [](bool early) {
    tirmex::TraceScope trace("ROUTINE");
    if (early) return 1;
    return 2;
  };
  PROCNM("CALLER");
  routine(true);
  routine(false);
  EXPECT_EQ(TRCSTK.depth, 1);
}

}  // namespace
