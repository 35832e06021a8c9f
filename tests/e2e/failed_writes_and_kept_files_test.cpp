// Runs whose files fail them: a dump file, a saved solution or "state.var" whose disk refuses the
// data or whose directory cannot take the file, and a saved solution read back that was cut short.
// Each run ends in its numbered error with the listing whole, and no earlier file (the description,
// a saved solution of an earlier run) loses what it held.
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
       {" Error 147  (in D.C. ANALYSIS)", " File not found or file could not be opened", " [/dev/full]"}},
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
