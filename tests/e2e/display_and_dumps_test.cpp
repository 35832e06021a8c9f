// The real-time display, dump files and blocs as a user meets them: a description with $PLO, $DUM
// and $BLO runs through, the dump file is named in the file report, and a wrong subsection stops
// the run with its numbered error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

// No source drives this network, so the test that runs it checks that the sections are accepted
// and reported, not the voltages. The name wave.dmp must stay the same as in the row that test
// looks for.
const char* const kDescription =
    "Display, dumps and blocs\n"
    "$$DES\n"
    "$NET:\n"
    "R1(2,0)=1k;  C1(2,0)=1u;  R2(2,3)=1k;  R3(3,0)=1k;\n"
    "END;\n"
    "$BLO:\n"
    "TYPE=NEWTON;\n"
    "V(2), V(3);\n"
    "END;\n"
    "$$TRA\n"
    "$PLO:\n"
    "X=TIME;  Y(AUT)=V(2);  Y(0,5)=V(3);\n"
    "END;\n"
    "$DUM:\n"
    "FILENAME=<wave.dmp>;\n"
    "TIME=0,1m,1u;\n"
    "V(2); V(3);\n"
    "VALUEFORMAT(E5T);\n"
    "END;\n"
    "$$STOP\n";

TEST(DisplayAndDumps, ADescriptionWithAllThreeRunsAndReportsItsDumpFile) {
  tirmex_test::RunOptions o;
  o.args = {"-B", "-show", "dir"};  // the file report goes to the listing
  auto r = RunTirmex(kDescription, o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  // The row is compared with whole listing lines, so its blanks and the full path in the run's own
  // directory count too.
  const std::string row = " Dump-file0:      [" + (r.dir / "wave.dmp").string() + "]";
  bool reported = false;
  for (const std::string& line : Lines(r.listing)) reported = reported || line == row;
  EXPECT_TRUE(reported) << r.listing;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

TEST(DisplayAndDumps, WrongSubsectionsStopWithTheirNumberedErrors) {
  // The sections follow a one-resistor network that is the same for each case; block holds the
  // listing lines expected directly below the row of stars, in order.
  struct Case {
    std::string sections;
    std::vector<std::string> block;
  };
  // The first case repeats this four times to bring about error 247.
  const std::string dump = "$DUM:\nV(2);\nEND;\n";
  const Case cases[] = {
      {"$$TRA\n" + dump + dump + dump + dump,
       {" Error 247  (during input decoding, section/subsection $$TRA $DUM)", " Too many special output files"}},
      {"$$TRA\n$PLO:\nZ=V(2);\nEND;\n",
       {" Error 389  (during input decoding, section/subsection $$TRA $PLO)", " Illegal specifier (should be X or Y)"}},
      {"$$TRA\n$DUM:\nVALUEFORMAT(F3T);\nEND;\n",
       {" Error  86  (during input decoding, section/subsection $$TRA $DUM)",
        " Missing decimal point in fixed point specificaton"}},
      {"$$TRA\n$DUM:\nFILENAME=<a|b>;\nEND;\n",
       {" Error 286  (during input decoding, section/subsection $$TRA $DUM)", " Incorrect filename", " [a|b]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    auto r = RunTirmex("$$DES\n$NET:\nR1(2,0)=1k;\nEND;\n" + c.sections + "$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    std::vector<std::string> lines = Lines(r.listing);
    // Zero means not found, and the loop stops at the first row of stars, so later ones are
    // ignored.
    std::size_t stars = 0;
    for (std::size_t i = 0; i < lines.size() && stars == 0; ++i)
      if (lines[i] == " *********") stars = i;
    ASSERT_GT(stars, 0u) << r.listing;
    ASSERT_GE(lines.size(), stars + 1 + c.block.size()) << r.listing;
    // Whole lines are compared, so a changed blank or an extra line in between fails; what follows
    // the block is not judged.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(stars) + 1,
                                       lines.begin() + static_cast<long>(stars + 1 + c.block.size())),
              c.block)
        << r.listing;
  }
}

}  // namespace
