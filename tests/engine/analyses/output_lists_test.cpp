// The output lists of a run as the hand-over builds them from the compiled outputs: presentations
// sharing one computed quantity per slot, the description section's outputs first, names and labels,
// evaluation at a point against Ohm's law, the iterators' passes, the AC column lists and stores,
// and the release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/variable_names.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

constexpr const char* kNetwork =
    "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=2K;\nR2(OUT,0)=1K;\nC1(OUT,0)=1u;\nEND;\n"
    "$OUT:\nV(IN);\nEND;\n";

class OutputListsTest : public EvaluationSession {
 protected:
  static std::string TableLabel(int k, int i) {
    // The printers' field: 80 characters, blank-padded.
    char buffer[80];
    int type = 0, adr1 = 0, adr2 = 0, sens = 0;
    const int n = GetTableOutputLabel(k, i, type, adr1, adr2, sens, buffer);
    EXPECT_EQ(std::string(buffer + n, 80 - n), std::string(80 - n, ' '));
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  static std::vector<std::string> TableLabels(int k) {
    std::vector<std::string> labels;
    for (int i = 1; i <= TableOutputCount(k); ++i) labels.push_back(TableLabel(k, i));
    return labels;
  }
};

TEST_F(OutputListsTest, TheDescriptionOutputsComeFirstInEveryAnalysisTable) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) + "$$D.C\n$OUT:\nV(OUT);\nEND;\n$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n"
                                                "$OUT:\nV(OUT);\nI(R1);\nEND;\n$$STOP\n"));
  EXPECT_EQ(TableLabels(kDcKind), (std::vector<std::string>{"V(IN)", "V(OUT)"}));
  EXPECT_EQ(TableLabels(kTransientKind), (std::vector<std::string>{"V(IN)", "V(OUT)", "I(R1)"}));
  // No AC section: its slot receives nothing, not even the description's outputs.
  EXPECT_EQ(TableOutputCount(kAcKind), 0);
  EXPECT_EQ(TableOutputCount(kDescriptionSlot), 0);
}

TEST_F(OutputListsTest, APresentationOfTheSameQuantitySharesItsAvailableOutput) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) +
                       "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$OUT:\nV(OUT);\nV(OUT)!;\nV(IN,OUT);\nV(OUT,IN);\nEND;\n"
                       "$$STOP\n"));
  // V(IN) of the description, V(OUT) twice (table and plot), and the two differences.
  ASSERT_EQ(TableOutputCount(kTransientKind), 5);
  // The plot's first entry is its independent variable.
  ASSERT_EQ(VideoOutputCount(kTransientKind), 2);
  EXPECT_EQ(GetVideoOutput(kTransientKind, 2)->out_id, GetTableOutput(kTransientKind, 2)->out_id);
  EXPECT_EQ(GetTableOutput(kTransientKind, 3)->out_id, GetTableOutput(kTransientKind, 2)->out_id);
  // The same first address with another second address is another quantity.
  EXPECT_NE(GetTableOutput(kTransientKind, 4)->out_id, GetTableOutput(kTransientKind, 5)->out_id);
  EXPECT_EQ(AvailableOutputCount(kTransientKind), 5);
  EXPECT_EQ(TableLabel(kTransientKind, 4), "V(IN,OUT)");
  int column = -1;
  char buffer[256];
  EXPECT_EQ(VideoOutputLabel(kTransientKind, 1, column, buffer), 4);
  EXPECT_STREQ(buffer, "TIME");
  EXPECT_EQ(VideoOutputLabel(kTransientKind, 2, column, buffer), 6);
  EXPECT_STREQ(buffer, "V(OUT)");
  EXPECT_EQ(column, 0);
}

TEST_F(OutputListsTest, ValuesAtAPointFollowOhmsLawAndEachPassEndsOnce) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) +
                       "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$OUT:\nV(IN,OUT);\nI(R1);\nV(OUT)';\nEND;\n$$STOP\n"));
  const int in = V("IN"), out = V("OUT");
  ASSERT_GT(in, 0);
  ASSERT_GT(out, 0);
  RUNCOM.XVEC(in) = 5.0;
  RUNCOM.XVEC(out) = 1.5;
  RUNCOM.XD(out) = -40.0;
  EvaluateAvailableOutputs(kTransientKind);
  std::vector<double> values;
  double v = -1.0;
  while (NextTableOutputValue(kTransientKind, v) != 0) values.push_back(v);
  EXPECT_EQ(v, 0.0);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_DOUBLE_EQ(values[0], 5.0);
  EXPECT_DOUBLE_EQ(values[1], 3.5);
  EXPECT_DOUBLE_EQ(values[2], (5.0 - 1.5) / 2000.0);  // the resistor's current
  EXPECT_DOUBLE_EQ(values[3], -40.0);                 // the derivative's address reads x'
  EXPECT_EQ(TableLabel(kTransientKind, 4), "V(OUT)'");
  // The next pass starts again from the first output.
  ASSERT_EQ(NextTableOutputValue(kTransientKind, v), 1);
  EXPECT_DOUBLE_EQ(v, 5.0);
}

TEST_F(OutputListsTest, AnOutputOfAllVariablesAndAModelPathAreNamedAsTheUserReadsThem) {
  ASSERT_TRUE(SetUpRun("$$DES\n$MOD:\nAMP(A,B);\nRA(A,M)=1k;\nRB(M,B)=1k;\nEND;\n"
                       "$NET:\nE1(IN,0)=1;\nX1(IN,OUT)=AMP;\nR2(OUT,0)=1k;\nEND;\n"
                       "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$OUT:\nX1(V(M));\nV*ALL;\nEND;\n$$STOP\n"));
  const std::vector<std::string> labels = TableLabels(kTransientKind);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels[0], "X1(V(M))");
  for (const char* node : {"V(IN)", "V(OUT)", "X1(V(M))"})
    EXPECT_NE(std::find(labels.begin() + 1, labels.end(), node), labels.end()) << node;
}

TEST_F(OutputListsTest, ACColumnListsFollowTheMaskOrTheOutputKind) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) +
                       "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,1k,LOG:10;\nEND;\n$OUT:\nV(OUT);\n(V(OUT),FOR=ANGLE);\n"
                       "I(R1);\n((V(OUT),FOR=DB),LABEL='gain');\nEND;\n$$STOP\n"));
  int columns[6];
  const std::vector<std::vector<int>> expected = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {4}, {1, 2, 3, 4, 5, 6}, {5}};
  ASSERT_EQ(TableOutputCount(kAcKind), 5);
  for (int i = 1; i <= 5; ++i) {
    const int n = ACColumnList(kAcKind, i, columns);
    EXPECT_EQ(std::vector<int>(columns, columns + n), expected[static_cast<std::size_t>(i - 1)]) << i;
  }
  EXPECT_EQ(TableLabel(kAcKind, 3), "angle(V(OUT))");
  int column = 0;
  char buffer[256];
  ASSERT_NE(GetTableOutput(kAcKind, 3), nullptr);
  BuildOutputLabel(*GetTableOutput(kAcKind, 3), kAcKind - 1, buffer, 256, column);
  EXPECT_EQ(column, 4);
  // A user label replaces the whole name and keeps the single column its mask selects.
  BuildOutputLabel(*GetTableOutput(kAcKind, 5), kAcKind - 1, buffer, 256, column);
  EXPECT_STREQ(buffer, "gain");
  EXPECT_EQ(column, 5);
}

TEST_F(OutputListsTest, TheACStoresKeepTheirRowsAndRoots) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) + "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,1k,LOG:10;\nEND;\n"
                                                "$OUT:\n(V(OUT),FOR=MAGN);\nEND;\n$$STOP\n"));
  ASSERT_EQ(TableOutputCount(kAcKind), 2);
  ASSERT_EQ(InitACTableStore(2, N()), 2);
  AvailableOutput* a = GetAvailableOutput(kAcKind, GetTableOutput(kAcKind, 2)->out_id + 1);
  ASSERT_NE(a, nullptr);
  for (int r = 0; r < 2; ++r) {
    a->ac.column[2] = 10.0 + r;
    StoreACTableRow();
  }
  int flags[6];
  double values[6];
  for (int r = 0; r < 2; ++r) {
    ASSERT_EQ(GetACTableRow(2, r, flags, values), 1);
    EXPECT_EQ(values[0], 10.0 + r);
    EXPECT_EQ(flags[0], 0);
  }
  ASSERT_EQ(InitPoleZeroStore(3), 2);
  PutPoleZeroRoot(2, 1, -4, 1.5, -2.5);
  int exponent = 0;
  double re = 0, im = 0;
  GetPoleZeroRoot(2, 1, exponent, re, im);
  EXPECT_EQ(exponent, -4);
  EXPECT_EQ(re, 1.5);
  EXPECT_EQ(im, -2.5);
  // Outside the store nothing is written and nothing is read.
  PutPoleZeroRoot(3, 0, 1, 1.0, 1.0);
  GetPoleZeroRoot(2, 3, exponent, re, im);
  EXPECT_EQ(exponent, 0);
  EXPECT_EQ(re, 0.0);
}

TEST_F(OutputListsTest, AfterTheReleaseTheNextRunBuildsTheSameListsAgain) {
  const std::string text =
      std::string(kNetwork) + "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$OUT:\nV(OUT);\nI(R1);\nEND;\n$$STOP\n";
  ASSERT_TRUE(SetUpRun(text));
  const std::vector<std::string> first = TableLabels(kTransientKind);
  ReleaseAll();
  EXPECT_EQ(TableOutputCount(kTransientKind), 0);
  EXPECT_EQ(AvailableOutputCount(kTransientKind), 0);
  double v = 1.0;
  EXPECT_EQ(NextTableOutputValue(kTransientKind, v), 0);
  EXPECT_EQ(v, 0.0);
  ASSERT_TRUE(SetUpRun(text));
  EXPECT_EQ(TableLabels(kTransientKind), first);
}

// An event condition gives two presentations: its two sides, the fixed value included.
TEST_F(OutputListsTest, AnEventConditionPresentsBothSides) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) + "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$DET:\nV(OUT)=0.5;\nEND;\n"
                                                "$OUT:\nV(OUT);\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  char buffer[256];
  EXPECT_EQ(EventOutputName(kTransientKind, 1, 1, buffer), 6);
  EXPECT_STREQ(buffer, "V(OUT)");
  // The fixed value's presentation reads the register that holds 0.5.
  const OutputRecord* value = GetEventOutput(kTransientKind, 2);
  ASSERT_NE(value, nullptr);
  EvaluateAvailableOutputs(kTransientKind);
  EXPECT_EQ(OutputRecordValue(*value, kTransientKind - 1), 0.5);
  EXPECT_EQ(EventOutputName(kTransientKind, 2, 1, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

// A register output that names no register is refused with its name, never read through address -1.
TEST_F(OutputListsTest, ARegisterOutputOfNoRegisterIsANumberedError) {
  ASSERT_TRUE(SetUpRun(std::string(kNetwork) + "$$TRA\n$PAR:\nTIME=0,10m,10u;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n"));
  const int before = TableOutputCount(kTransientKind);
  const int slot = StringSlotCount();
  PutSlotName(slot, "NOSUCH");
  // The form the expansion over all variables hands: word 1 at item[1].
  const int item[8] = {0, 0, 0, slot, 0, 0, 0, 0};
  UpdateOutputData(item);
  EXPECT_EQ(ERRCOM.messageNumber, 383);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[NOSUCH]");
  EXPECT_LE(RUNCOM.KSTAT, 0);
  EXPECT_EQ(TableOutputCount(kTransientKind), before);
}

// Labels of presentations built by hand: derivatives and relative sensitivities without a user
// label, column prefixes, and a user label that replaces them all.
TEST(OutputLabels, DecorationsFollowTheSensitivityAndTheColumn) {
  struct Case {
    int sens_id, columns, slot;
    const char* lab;
    const char* expected;
    int column;
  };
  const Case cases[] = {
      {0, 0, 1, "", "V(A)", 0},
      {3, 0, 1, "", "d(V(A))/d()", 0},
      {-3, 0, 1, "", "SENS(V(A),)", 0},
      {0, 8, 3, "", "angle(V(A))", 4},
      {0, 1, 3, "", "real(V(A))", 1},
      {0, 3, 3, "", "V(A)", 0},
      {2, 16, 3, "mine", "mine", 5},
  };
  for (const Case& c : cases) {
    OutputRecord r;
    r.sens_id = c.sens_id;
    r.columns = c.columns;
    ASSERT_TRUE(r.name.Allocate(5));
    std::strcpy(r.name.Data(), "V(A)");
    ASSERT_TRUE(r.lab.Allocate(static_cast<long>(std::strlen(c.lab)) + 1));
    std::strcpy(r.lab.Data(), c.lab);
    char buffer[256];
    int column = -1;
    const int n = BuildOutputLabel(r, c.slot, buffer, 256, column);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
    EXPECT_EQ(column, c.column) << c.expected;
  }
  // A small buffer receives what fits and its NUL.
  OutputRecord r;
  ASSERT_TRUE(r.name.Allocate(5));
  std::strcpy(r.name.Data(), "V(A)");
  r.columns = 8;
  char small[6];
  int column = 0;
  EXPECT_EQ(BuildOutputLabel(r, 3, small, 6, column), 5);
  EXPECT_STREQ(small, "angle");
}

}  // namespace
}  // namespace tirmex
