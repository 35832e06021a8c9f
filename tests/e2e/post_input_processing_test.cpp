// The end of input as a user meets it: the register listing of "-db i", the statistics of implicit
// and explicit variables and the phases of the time table, and the numbered errors of the checks
// after their statements' echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr const char* kDescription =
    "End of input\n"
    "$$DES\n"
    "$NET:\n"
    "E1(N1,0)=1; R1(N1,N2)=1K; RS(N2,N3)=SHORTCIR;\n"
    "R2(N3,0)=1K*(1+TIME); %X=2*V(N1); R3(N1,0)=1K*(1+%X);\n"
    "END;\n"
    "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n"
    "$$STOP\n";

bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line || l == " " + line) return true;
  return false;
}

TEST(PostInputProcessing, DebugOptionIListsTheRegistersAndEndsTheRun) {
  RunOptions options;
  options.args = {"-B", "-db", "i"};
  auto r = RunTirmex(kDescription, options);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  for (const std::string& text : {r.console, r.listing}) {
    EXPECT_TRUE(HasLine(text, "NWWPAG=      -1")) << text;
    EXPECT_TRUE(HasLine(text, "    1 Impl:  V(N1)")) << text;
    EXPECT_TRUE(HasLine(text, "    4 Impl:  I(R2)")) << text;
    EXPECT_TRUE(HasLine(text, "    6 Expl:  %X")) << text;
  }
  // The run ended after input decoding: no statistics.
  EXPECT_EQ(r.listing.find("Number of variables"), std::string::npos);
}

TEST(PostInputProcessing, StatisticsCountTheImplicitVariables) {
  // The set-up refuses E1 beside R3, whose value varies (a loop of impedance branches): here a
  // current source feeds N1, which keeps no current of its own. Variables: the nodes N1 and N2 (N3
  // is shorted to N2), the currents of R2 and R3, and %X, the one explicit variable.
  std::string description = kDescription;
  description.replace(description.find("E1(N1,0)=1;"), 11, "J1(N1,0)=1m;");
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_NE(r.listing.find(" Number of variables:    5     (of which    4 are implicit)"), std::string::npos)
      << r.listing;
  EXPECT_NE(r.listing.find("Processing of input "), std::string::npos);
  EXPECT_NE(r.listing.find("Elimination of explicit variables "), std::string::npos);
}

TEST(PostInputProcessing, ChecksAfterInputDecodingStopTheRunWithTheirMessages) {
  struct Case {
    std::string description;
    std::vector<std::string> lines;  // lines of the error block in the listing
  };
  const Case cases[] = {
      {"$$DES\n$NET:\nE1(N1,0)=1; R1(N1,0)=1K; USERBLOC(N5,0)=SIN(PI);\nEND;\n$$D.C\n$OUT:\nV(N1);\nEND;\n$$STOP\n",
       {"Error 998  (after input decoding)", "Attempt to use value of unspecified variable.", "[V(N5)]"}},
      {"$$DES\n$NET:\nE1(N1,0)=1; R1(N1,0)=1K;\nEND;\n$$D.C\n$OUT:\nV(N1);\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n"
       "$$STOP\n",
       {"Error 193  (after input decoding)", "No output has been specified. Use subsection $OUT, $DUMP or $VIDEO",
        "[in transient analysis]"}},
      {"$$DES\n$NET:\nE1(N1,0)=1; R1(N1,N2)=1K; R2(N2,0)=1K;\nEND;\n$BLO:\nTYPE=NEWTON;\nV(N1);\nEND;\n"
       "$OUT:\nV(N1);\nEND;\n$$D.C\n$PAR:\nEND;\n$$STOP\n",
       {"Error 594  (after input decoding)", "Missing bloc specification for the following variable(s):",
        "[I(E1) V(N2)]"}},
  };
  for (const Case& c : cases) {
    auto r = RunTirmex(c.description);
    EXPECT_NE(r.exitStatus, 0) << r.listing;
    // The echo is kept, and the report follows it.
    EXPECT_NE(r.listing.find("$$STOP"), std::string::npos) << r.listing;
    const std::vector<std::string> lines = Lines(r.listing);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].find(c.lines[0]) == std::string::npos) ++at;
    ASSERT_LT(at + 2, lines.size()) << r.listing;
    EXPECT_NE(lines[at + 1].find(c.lines[1]), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(c.lines[2]), std::string::npos) << r.listing;
  }
}

}  // namespace
