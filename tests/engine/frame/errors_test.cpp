/*
 * Checks what ERRMSG and its relatives leave in ERRCOM and RUNCOM.KSTAT, reading the records
 * directly instead of a printed report. An error sets the status and stores number, index,
 * context, call depth and analysis flag; later calls may replace or withdraw it. The fixture
 * resets these globals, since a leftover error would change the next result.
 */
#include "engine/frame/errors.hpp"

#include <gtest/gtest.h>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace {

using namespace tirmex;

class NumberedErrors : public testing::Test {
 protected:
  void SetUp() override {
    ERRCOM = ErrorRecord{};
    TRCSTK = TraceStack{};
    RUNCOM.KSTAT = kRunning;
    RUNCOM.IMODE = kReadingDescription;
    RUNCOM.IECHO = 0;
  }
};

TEST_F(NumberedErrors, ContextIsBracketedTrimmedAndCut) {
  struct Case {
    std::string text;
    std::string context;
  } cases[] = {
      {"in D.C. analysis", "[in D.C. analysis]"},
      {"R1   ", "[R1]"},
      {" if-then-else condition", ""},  // a leading blank gives no context
      {" ", ""},
      {std::string(100, 'x'), "[" + std::string(79, 'x')},
  };
  for (const Case& c : cases) {
    ERRMSG(3, 217, c.text);
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    // ERRCOM is not reset between cases, so the empty results also prove that a blank context
    // replaces the one before. In the last case the bracket and 79 characters fill all 80 places,
    // and the closing bracket is lost.
    EXPECT_EQ(ERRCOM.context.Trimmed(), c.context) << c.text;
  }
}

TEST_F(NumberedErrors, RecordsIndexNumberDepthAndAcFlag) {
  PROCNM("ONE");
  PROCNM("TWO");
  RUNCOM.IMODE = kAcKind;
  ERRMSG(5, 600, " ");
  EXPECT_EQ(ERRCOM.errorIndex, 5);
  EXPECT_EQ(ERRCOM.messageNumber, 600);
  EXPECT_EQ(ERRCOM.traceDepth, 2);
  EXPECT_EQ(ERRCOM.acFlag, 1);
  RUNCOM.IMODE = kTransientKind;
  ERRMSG(1, 600, " ");
  EXPECT_EQ(ERRCOM.acFlag, 0);
}

TEST_F(NumberedErrors, ZeroZeroWithdrawsButKeepsTheContext) {
  ERRMSG(2, 147, "file.txt");
  // A blank context would normally clear the stored one; with number 0 it is left alone.
  ERRMSG(0, 0, " ");
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[file.txt]");
}

TEST_F(NumberedErrors, ServiceErrorExitRecordsAndPops) {
  TraceEnter("Service");
  EXPECT_FALSE(TraceErrorExit("Service", 7, 935));
  EXPECT_EQ(ERRCOM.messageNumber, 935);
  EXPECT_EQ(ERRCOM.errorIndex, 7);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "");
  EXPECT_EQ(TRCSTK.depth, 0);

  SetUp();
  TraceEnter("Service");
  EXPECT_FALSE(TraceErrorExit("Service", 7, 0));  // a callee's error is already recorded: only the pop
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(TRCSTK.depth, 0);
}

TEST_F(NumberedErrors, ExtraLinesStopAtEleven) {
  for (int i = 1; i <= 12; ++i) AppendErrorLine(("line " + std::to_string(i)).c_str());
  EXPECT_EQ(ERRCOM.extraLineCount, 11);
  FixedText<80> lines[11];
  EXPECT_EQ(ERRGTL(lines, 11), 11);
  // The first eleven lines are kept and the twelfth is dropped, so the last entry is not
  // overwritten.
  EXPECT_EQ(lines[10].Trimmed(), "line 11");
}

TEST_F(NumberedErrors, TableOverrunRecordsTheTableLimitOnce) {
  // The bad index does not stop the program: it is recorded as an error, and execution goes on.
  KK(0) = 5;  // outside the code register
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 209);
  VV(NWWREL + 1) = 1.0;  // a second fault does not hide the first
  EXPECT_EQ(ERRCOM.messageNumber, 209);
}

}  // namespace
