// A run's passes as a user meets them with "tirmex -B": equation generation on the console, the
// heading of the analysis part of the listing, the sweep's start value, the variable listing of
// "-show var", a description without analysis section, and a sweep range that cannot be stepped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(AnalysisSpine, EquationGenerationShowsOnTheConsoleForEveryRun) {
  struct Case {
    const char* name;
    std::string description;
  };
  const Case cases[] = {
      {"no analysis", "None\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n$$STOP\n"},
      {"DC", "DC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n$$D.C\n$OUT:\nV(IN);\nEND;\n$$STOP\n"},
      {"AC", "AC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\n"
             "END;\n$OUT:\nV(IN);\nEND;\n$$STOP\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 0) << r.listing << r.errors;
    const std::vector<std::string> console = Lines(r.console);
    EXPECT_TRUE(HasLine(console, " CONSTANT PART OF JACOBIAN")) << r.console;
    EXPECT_TRUE(HasLine(console, "TERMINATED")) << r.console;
    EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
    EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  }
}

TEST(AnalysisSpine, TheAnalysisPartOpensWithItsHeadingAndTheSweepsStartValue) {
  const auto r = RunTirmex(
      "Swept divider\n$$DES\n$CON:\nRL=1K;\nEND;\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nR2(OUT,0)=RL;\nC1(OUT,0)=1u;\n"
      "END;\n$$TRA\n$PAR:\nTIME=0,10m,10u;\nSWEEP(RL=1K,3K,1K);\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing << r.errors;
  const std::vector<std::string> lines = Lines(r.listing);
  // The analysis line ends with the session's date and time.
  const auto isHeading = [](const std::string& line) { return line.rfind(" TRANSIENT ANALYSIS ", 0) == 0; };
  const auto heading = std::find_if(lines.begin(), lines.end(), isHeading);
  ASSERT_NE(heading, lines.end()) << r.listing;
  // A new page, the banner's title line, the description's title, then the analysis.
  ASSERT_GE(heading - lines.begin(), 3);
  EXPECT_NE(std::find(lines.begin(), heading, "\f"), heading) << r.listing;
  EXPECT_EQ(*(heading - 2), " TIRMEX 4.15");
  EXPECT_EQ(*(heading - 1), " Swept divider");
  // In batch a run is one pass, at the sweep's start.
  EXPECT_TRUE(HasLine(lines, " RL= 1.000000D+03")) << r.listing;
  EXPECT_TRUE(HasLine(Lines(r.console), "RL= 1.000000D+03")) << r.console;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isHeading), 1);
}

TEST(AnalysisSpine, ShowVarListsTheSystemVariablesByGroup) {
  RunOptions o;
  o.args = {"-B", "-show", "var"};
  const auto r = RunTirmex("Names\n$$DES\n$MOD:\nAMP(A,B);\nRA(A,M)=1k;\nRB(M,B)=1k;\nEND;\n"
                           "$NET:\nE1(IN,0)=1;\nX1(IN,OUT)=AMP;\nR2(OUT,0)=1k;\n%Y=V(OUT)*2;\nEND;\n"
                           "$$D.C\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
                           o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing << r.errors;
  const std::vector<std::string> console = Lines(r.console);
  for (const char* line : {"SYSTEM-VARIABLES:", "Implicitly specified variables", "Implicit    1: V(IN)",
                           "Explicitly specified variables"})
    EXPECT_TRUE(HasLine(console, line)) << line << "\n" << r.console;
  EXPECT_NE(r.console.find(": X1(V(M))"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(": %Y"), std::string::npos) << r.console;
}

// SHOWVAR in a $PAR subsection lists the variables on the console as "-show var" does; without it
// nothing is listed.
TEST(AnalysisSpine, ShowvarListsTheSystemVariablesAsTheOptionDoes) {
  struct Case {
    const char* section;
    bool listed;
  };
  const Case cases[] = {
      {"$$D.C\n$PAR: SHOWVAR; END;\n$OUT: V(OUT); END;\n", true},
      {"$$TRA\n$PAR: TIME=0,1m,0.5m; SHOWVAR; END;\n$OUT: V(OUT); END;\n", true},
      {"$$D.C\n$OUT: V(OUT); END;\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    const auto r = RunTirmex(std::string("Names\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\n"
                                         "%Y=V(OUT)*2;\nEND;\n") +
                             c.section + "$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << r.listing << r.errors;
    const std::vector<std::string> console = Lines(r.console);
    for (const char* line : {"SYSTEM-VARIABLES:", "Implicitly specified variables", "Implicit    1: V(IN)",
                             "Explicitly specified variables"})
      EXPECT_EQ(HasLine(console, line), c.listed) << line << "\n" << r.console;
    EXPECT_EQ(r.console.find(": %Y") != std::string::npos, c.listed) << r.console;
  }
}

TEST(AnalysisSpine, ASweepRangeThatCannotStepEndsTheRunBeforeItsFirstPass) {
  const auto r = RunTirmex("Zero step\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,0)=1k;\nEND;\n$$A.C\n$SOU:\nE1=1;\nEND;\n"
                           "$PAR:\nFREQ=1,10,0;\nEND;\n$OUT:\nV(IN);\nEND;\n$$STOP\n");
  EXPECT_NE(r.exitStatus, 0);
  const std::vector<std::string> lines = Lines(r.listing);
  EXPECT_TRUE(HasLine(lines, " FREQ=1,10,0;")) << r.listing;  // the echo stays
  EXPECT_TRUE(HasLine(lines, " Error 652  (during set-up of equation system)")) << r.listing;
  EXPECT_TRUE(HasLine(lines, " [FREQ]")) << r.listing;
  EXPECT_EQ(r.listing.find("A.C. ANALYSIS"), std::string::npos) << r.listing;
}

}  // namespace
