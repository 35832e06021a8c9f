// Runs whose files fail them: a dump file, a saved solution or "state.var" whose disk refuses the
// data or whose directory cannot take the file, and a saved solution read back that was cut short.
// Each run ends in its numbered error with the listing whole, and no earlier file (the description,
// a saved solution or a dump of an earlier run) loses what it held before the run has results of its
// own to put there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// A divider: V(OUT) = 4 V.
const std::string kNetwork = "Divider\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n";
std::string TransientDumpTo(const std::string& file) {
  return kNetwork + "$$TRA\n$PAR: TIME=0,1,0.5; END;\n$OUT: V(OUT); END;\n$DUM:\nFILENAME=<" + file +
         ">;\nV(OUT);\nEND;\n$$STOP\n";
}
std::string SavedSolutionTo(const std::string& file) {
  return kNetwork + "$$D.C\n$PAR: LASTDUMP/ASCII=<" + file + ">; END;\n$OUT: V(OUT); END;\n$$STOP\n";
}
const std::string kStateEquations =
    "State equations\n$$DES\n$NET:\nJ1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\nEND;\n$$D.C\n"
    "$PAR: GCMAT; END;\n$OUT: V(N1); END;\n$$STOP\n";

struct FailedFile {
  const char* what;
  std::string description;
  std::map<std::string, std::string> links;  // made in the run's directory first
  std::vector<std::string> block;            // the error block's first lines
};

void ExpectFailure(const FailedFile& c, RunOptions o) {
  SCOPED_TRACE(c.what);
  o.links = c.links;
  auto r = RunTirmex(c.description, o);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(r.listing, c.block.size()), c.block) << r.listing;
  ASSERT_FALSE(r.listing.empty());
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  EXPECT_EQ(r.File(o.descriptionName), c.description);
}

TEST(FailedWrites, AFullDiskEndsTheRunInItsNumberedError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const FailedFile cases[] = {
      // The records of a short dump sit in the buffer until the end of the analyses sends them.
      {"a dump file", TransientDumpTo("/dev/full"), {},
       {" Error 702  (in TRANSIENT ANALYSIS)", " Output-record to DUMP-file too long (format specified for values)",
        " [/dev/full]"}},
      {"a saved solution", SavedSolutionTo("/dev/full"), {},
       {" Error 147  (in D.C. ANALYSIS)", " File not found or file could not be opened", " [/dev/full]", "", "",
        " Error code:   1  in suboutine level:"}},
      // "state.var" is written in the working directory: a link there sends it to the full disk.
      {"state.var", kStateEquations, {{"state.var", "/dev/full"}},
       {" Error 147  (during set-up of equation system)", " File not found or file could not be opened",
        " [state.var]"}},
  };
  for (const FailedFile& c : cases) ExpectFailure(c, {});
}

TEST(FailedWrites, ADirectoryThatTakesNoFileEndsTheRunInItsNumberedError) {
  if (!tirmex_test::PermissionsBind()) GTEST_SKIP() << "no user for whom permissions bind";
  RunOptions o;
  o.unprivileged = true;
  o.readOnly = {"ro"};
  const FailedFile cases[] = {
      // The dump file's name is tried while the description is decoded.
      {"a dump file", TransientDumpTo("ro/wave.dmp"), {},
       {" Error 253  (during input decoding, section/subsection $$TRA $DUM)",
        " Non valid file specification in last DUMP subsection:"}},
      {"a saved solution", SavedSolutionTo("ro/LAST.DAT"), {},
       {" Error 147  (in D.C. ANALYSIS)", " File not found or file could not be opened"}},
      // The working directory's "state.var" leads into the directory that takes no file.
      {"state.var", kStateEquations, {{"state.var", "ro/state.var"}},
       {" Error 147  (during set-up of equation system)", " File not found or file could not be opened"}},
  };
  for (const FailedFile& c : cases) ExpectFailure(c, o);
}

TEST(FailedWrites, AFailedRunKeepsTheSolutionAnEarlierRunSaved) {
  RunOptions o;
  const std::string earlier = " V(A)= 1.000000000E+00\n";
  o.files = {{"LAST.DAT", earlier}};
  // No root: the source's current is positive at every voltage.
  auto r = RunTirmex("No root\n$$DES\n$NET:\nJ1(A,0)=EXP(V(A))+1;\nEND;\n$$D.C\n$PAR: LASTDUMP/ASCII; END;\n"
                     "$OUT: V(A); END;\n$$STOP\n",
                     o);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.File("LAST.DAT"), earlier);
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// A dump file an earlier run wrote: a run that fails before its analysis opens the file (while
// decoding, at the operating point) leaves it as it was; a run that fails in the middle of its
// transient replaces it with whole records of the points it computed, up to the failure.
TEST(FailedWrites, ADumpOfAnEarlierRunStaysUntilTheAnalysisWritesItsOwn) {
  const std::string earlier = "EARLIER RUN\n";
  struct Case {
    const char* what;
    std::string description;
    std::string message;
    bool kept;
  };
  const Case cases[] = {
      {"decoding", "$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$TRA\n$PAR: TIME=0,1,0.5; END;\n$OUT: V(A); END;\n"
                   "$DUM: V(Q); END;\n$$STOP\n",
       " Error 372  (during input decoding, section/subsection $$TRA $DUM)", true},
      {"operating point", "$$DES\n$NET:\nR1(A,0)=1;\nJ1(B,0)=V(B)*V(B);\nEND;\n$$D.C\n$$TRA\n"
                          "$PAR: TIME=0,1,0.5; END;\n$OUT: V(B); END;\n$DUM: V(B); END;\n$$STOP\n",
       " Error 601  (in D.C. ANALYSIS)", true},
      // V(B) = -1 while TIME <= 0.5; then its equation reads 1 = 0.
      {"middle of the transient", "$$DES\n$NET:\nC1(A,0)=1;\nR1(A,0)=1;\nJ1(B,0)=IFGT(TIME,0.5,0,1)*V(B);\n"
                                  "J2(B,0)=1;\nEND;\n$$TRA\n$PAR: TIME=0,1,0.1; END;\n$OUT: V(B); END;\n"
                                  "$DUM: V(B); END;\n$$STOP\n",
       " Error 601  (in TRANSIENT ANALYSIS)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.files = {{"tirmex.dmp", earlier}};
    auto r = RunTirmex(c.description, o);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(r.listing, 1), std::vector<std::string>{c.message}) << r.listing;
    EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
    const std::string dump = r.File("tirmex.dmp");
    if (c.kept) {
      EXPECT_EQ(dump, earlier);
      continue;
    }
    // The start (V(B) = 0 before the first step solves it), then -1 up to the failure.
    const auto rows = tirmex_test::DumpRows(dump);
    ASSERT_GE(rows.size(), 2u) << dump;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(rows[k].size(), 1u);
      EXPECT_EQ(rows[k][0], k == 0 ? 0.0 : -1.0);
    }
    EXPECT_EQ(dump.back(), '\n');
  }
}

TEST(FailedWrites, ASavedSolutionCutShortIsReadUpToItsLastWholeRecord) {
  // The first run saves the divider's three variables, one record each.
  RunOptions o;
  auto saved = RunTirmex(kNetwork + "$$D.C\n$PAR: LASTDUMP; END;\n$OUT: V(OUT); END;\n$$STOP\n", o);
  ASSERT_EQ(saved.exitStatus, 0) << saved.listing;
  const std::string whole = saved.File("LAST.DAT");
  ASSERT_EQ(whole.size() % 3, 0u);
  const std::size_t record = whole.size() / 3;
  struct Cut {
    const char* what;
    std::size_t size;
    std::vector<std::string> block;  // empty: the run goes on with what was read
  };
  const Cut cuts[] = {
      {"empty", 0, {" Error 110  (during input decoding, section/subsection $$D.C $INI)"}},
      {"inside the first record", record / 2,
       {" Error 114  (during input decoding, section/subsection $$D.C $INI)"}},
      {"inside the last record", 2 * record + record / 2,
       {" Error 114  (during input decoding, section/subsection $$D.C $INI)"}},
      {"after two whole records", 2 * record, {}},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.what);
    RunOptions read;
    read.files = {{"CUT.DAT", whole.substr(0, c.size)}};
    auto r = RunTirmex(kNetwork + "$$D.C\n$INI: LASTOUT=<CUT.DAT>; END;\n$OUT: V(OUT); END;\n$$STOP\n", read);
    EXPECT_EQ(r.exitStatus, c.block.empty() ? 0 : 1);
    EXPECT_EQ(ErrorBlock(r.listing, c.block.size()), c.block) << r.listing;
    if (c.block.empty()) EXPECT_NE(r.listing.find("V(OUT):                      4.000000E+00"), std::string::npos);
    EXPECT_EQ(r.File("CUT.DAT"), whole.substr(0, c.size));
    EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  }
}

}  // namespace
