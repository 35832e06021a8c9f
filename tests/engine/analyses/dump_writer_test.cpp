// The dump-file writer as the description's $DUM subsection sets it up: the heading, the label
// record with its cuts and separators, the value records with their change filter kept per file,
// a swept parameter's last column, long records that wrap, and the errors of a file that cannot be
// opened or a record that cannot fit.
#include "engine/analyses/dump_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyses/display_data.hpp"
#include "engine/compiler/compiler_session.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {
namespace {

class DumpWriterTest : public CompilerSession {
 protected:
  // Decodes a transient description whose $DUM subsections are given (each with its time grid).
  void Describe(std::string dumps) {
    for (std::size_t at = dumps.find("$DUM:\n"); at != std::string::npos; at = dumps.find("$DUM:\n", at + 1))
      dumps.insert(at + 6, "TIME=0,1,1;\n");
    ASSERT_EQ(DecodeMessage("Dump test\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1;\nR2(B,0)=1;\nEND;\n$$TRA\n" + dumps +
                            "$$STOP\n"),
              0);
    RUNCOM.IMODE = kTransientKind;
    for (int c = 8; c <= 10; ++c) RUNCOM.UNIT(c) = -1;
    ResetDumpWriter();
    // A sweep stored by an earlier case would add its column: the run's equation generation
    // empties the store the same way.
    ClearDisplayStore();
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  // Opens dump file `channel` for the independent variable and the labels given.
  void Open(int channel, const std::string& file, const std::vector<std::string>& labels) {
    const std::vector<double> columns{static_cast<double>(labels.size() + 1)};
    SPECOU(channel, columns, {}, {}, Path(file.c_str()), {});
    if (RUNCOM.KSTAT <= 0) return;
    SPECOU(channel, {}, {}, {}, "VIN", {});
    for (const std::string& label : labels) SPECOU(channel, {}, {}, {}, label, {});
  }
  static void Values(int channel, std::vector<double> values) {
    values.insert(values.begin(), 0.0);  // the independent variable, never written
    std::vector<double> previous(values.size());
    SPECOU(channel, values, previous, {}, " ", {});
  }
  // The file's lines, after its unit is closed.
  std::vector<std::string> Lines(int channel, const char* file) {
    CLOSUN(RUNCOM.UNIT(channel));
    std::ifstream in(dir_ / file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static const std::string kNul;
};
const std::string DumpWriterTest::kNul(1, '\0');

TEST_F(DumpWriterTest, DefaultsGiveHeadingTabSeparatedLabelsAndValues) {
  Describe("$DUM:\nV(A);\nV(B);\nEND;\n");
  Open(8, "d.dmp", {"V(A)", "V(B)"});
  Values(8, {7.5, -1.23456e-3});
  const std::vector<std::string> lines = Lines(8, "d.dmp");
  ASSERT_EQ(lines.size(), 6u);
  // Banner, then the date and time of the session start after column 60.
  EXPECT_EQ(lines[0].substr(0, 7), "TIRMEX ");
  EXPECT_EQ(lines[0].size(), 80u);
  EXPECT_EQ(lines[0].substr(60, 11), std::string(SESTXT.dateLine.View().substr(52, 11)));
  EXPECT_EQ(lines[0].substr(72, 8), std::string(SESTXT.dateLine.View().substr(64, 8)));
  EXPECT_EQ(lines[1].size(), 80u);
  EXPECT_EQ(lines[2], kNul);
  EXPECT_EQ(lines[3], "V(A)\tV(B)");
  EXPECT_EQ(lines[4], kNul);
  EXPECT_EQ(lines[5], " 7.5000E+00\t-1.2346E-03");
}

TEST_F(DumpWriterTest, HeadingAndLabelsFollowTheSubsection) {
  struct Case {
    const char* statements;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"NOHEAD;\n", {"V(A)\tV(B)", kNul, " 1.0000E+00\t 2.0000E+00"}},
      {"NOHEAD;\nNOLABELS;\n", {kNul, " 1.0000E+00\t 2.0000E+00"}},
      {"NOHEAD;\nPROLOG='first';\n", {"first", "V(A)\tV(B)", kNul, " 1.0000E+00\t 2.0000E+00"}},
      {"NOHEAD;\nVALUEFORMAT(F3.2',');\n", {"V(A)\tV(B)", kNul, "   1.00,   2.00"}},
  };
  for (const Case& c : cases) {
    Describe(std::string("$DUM:\nV(A);\nV(B);\n") + c.statements + "END;\n");
    Open(8, "h.dmp", {"V(A)", "V(B)"});
    Values(8, {1.0, 2.0});
    EXPECT_EQ(Lines(8, "h.dmp"), c.lines) << c.statements;
  }
}

TEST_F(DumpWriterTest, LongLabelsAreCutAndBlanksBecomeUnderscores) {
  Describe("$DUM:\nNOHEAD;\nV(A);\nEND;\n");
  const std::string sixty = "FIRST HALF" + std::string(50, 'x');
  Open(8, "l.dmp", {sixty});
  Values(8, {1.0});
  const std::vector<std::string> lines = Lines(8, "l.dmp");
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "FIRST_HALF" + std::string(40, 'x'));
}

TEST_F(DumpWriterTest, ChangeFilterKeepsItsRecordPerFile) {
  Describe("$DUM:\nNOHEAD;\nNOLABELS;\nV(A);\nEND;\n$DUM:\nNOHEAD;\nNOLABELS;\nV(A);\nEND;\n");
  Open(8, "one.dmp", {"V(A)"});
  Open(9, "two.dmp", {"V(A)"});
  struct Step {
    int channel;
    double value;
    bool written;
  };
  const Step steps[] = {
      {8, 2.0, true},           // the first record of a file is always written
      {9, 5.0, true},           // ... also when another file wrote first
      {8, 2.0, false},          // unchanged against its own file, not against the other's 5.0
      {8, 2.0 * (1 + 1e-11), false},
      {8, 2.0 * (1 + 1e-9), true},
      {8, 0.0, true},           // a fall to exactly 0 is a change
      {8, 0.0, false},
      {9, 5.0, false},
      {9, 0.0, true},
  };
  std::vector<std::string> expected[2];
  for (const Step& s : steps) {
    Values(s.channel, {s.value});
    if (s.written) expected[s.channel - 8].push_back(" " + platform::EditE(s.value, 10, 4, 1));
  }
  for (std::vector<std::string>& e : expected) e.insert(e.begin(), kNul);
  EXPECT_EQ(Lines(8, "one.dmp"), expected[0]);
  EXPECT_EQ(Lines(9, "two.dmp"), expected[1]);
}

TEST_F(DumpWriterTest, ASweptParameterIsTheLastColumnOfEveryRecord) {
  Describe("$DUM:\nNOHEAD;\nV(A);\nV(B);\nEND;\n");
  VV(500) = 0.25;
  const double range[4] = {0.0, 1.0, 0.25, 0.0};
  StoreKeyedRecord(range, 500, kTransientKind, "VIN");
  Open(8, "s.dmp", {"V(A)", "V(B)"});
  Values(8, {1.0, 2.0});
  Values(8, {1.0, 2.0});  // unchanged, written all the same in a sweep
  EXPECT_EQ(Lines(8, "s.dmp"), (std::vector<std::string>{"V(A)\tV(B)\t#VIN#", kNul,
                                                          " 1.0000E+00\t 2.0000E+00\t 2.5000E-01",
                                                          " 1.0000E+00\t 2.0000E+00\t 2.5000E-01"}));
}

// The default formats reach over every column a file can have (the independent variable's position
// and 6000 outputs): a record never breaks into lines.
TEST_F(DumpWriterTest, SixThousandOutputsStayOneRecordALine) {
  Describe("$DUM:\nNOHEAD;\nV(A);\nEND;\n");
  Open(8, "w.dmp", std::vector<std::string>(6000, "X"));
  Values(8, std::vector<double>(6000, 3.0));
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  const std::vector<std::string> lines = Lines(8, "w.dmp");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 6000u * 2u - 1u);  // 6000 labels, a TAB between two
  EXPECT_EQ(lines[1], kNul);
  EXPECT_EQ(lines[2].size(), 6000u * 12u - 1u);  // 6000 values, a TAB between two
  EXPECT_EQ(lines[2].substr(lines[2].size() - 12), "\t 3.0000E+00");
}

// Each file's record length is its own: a file of 6000 outputs gets long records, and a file of one
// output opened after it is back at 1024 characters, so a 2000-character value is refused there.
TEST_F(DumpWriterTest, EachFileKeepsItsOwnRecordLength) {
  Describe("$DUM:\nNOHEAD;\nV(A);\nEND;\n$DUM:\nNOHEAD;\nV(A);\nVALUEFORMAT(E2000T);\nEND;\n");
  Open(8, "big.dmp", std::vector<std::string>(6000, "X"));
  Values(8, std::vector<double>(6000, 3.0));
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  Open(9, "small.dmp", {"V(A)"});
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  Values(9, {1.0});
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 702);
  EXPECT_EQ(Lines(9, "small.dmp"), (std::vector<std::string>{"V(A)", kNul}));
  EXPECT_EQ(Lines(8, "big.dmp").size(), 3u);
}

TEST_F(DumpWriterTest, FailuresAreNumberedErrors) {
  Describe("$DUM:\nNOHEAD;\nV(A);\nEND;\n");
  // A directory cannot be opened as a dump file: 147 with its name, the channel not open.
  std::filesystem::create_directories(dir_ / "adir");
  Open(8, "adir", {"V(A)"});
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  EXPECT_NE(std::string(ERRCOM.context.View()).find("adir"), std::string::npos);
  EXPECT_EQ(RUNCOM.UNIT(8), -1);

  // A value field wider than the file's record length: 702, and nothing written past the labels.
  Describe("$DUM:\nNOHEAD;\nV(A);\nVALUEFORMAT(E9999T);\nEND;\n");
  Open(8, "wide.dmp", {"V(A)"});
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  Values(8, {1.0});
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 702);
  EXPECT_EQ(Lines(8, "wide.dmp"), (std::vector<std::string>{"V(A)", kNul}));
}

}  // namespace
}  // namespace tirmex
