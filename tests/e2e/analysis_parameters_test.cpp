// Analysis parameters as a user meets them: a description with $PAR
// subsections, a DC sweep with an outer level and a continuation method
// decodes; a wrong parameter statement stops the run with its numbered error,
// its section and subsection in the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

const std::string kNetwork =
    "Sweeps\n"
    "$$DES\n"
    "$CON: GAIN=2; END;\n"
    "$NET:\n"
    "RV=10; RW=5; R1(N1,0)=1K; R2(N1,N2)=RV; C1(N2,0)=1u;\n"
    "END;\n";

TEST(AnalysisParameters, ADescriptionWithParametersAndSweepsDecodes) {
  const std::string description = kNetwork +
                                  "$$D.C\n"
                                  "$PAR: SWEEP((RV=0,10,1),RW=1,3,1); METHOD=CONTIN(20,GAIN); "
                                  "MAXIT=100; END;\n"
                                  "$$TRA\n"
                                  "$PAR: TIME=0,10m,10u; ERROR=1m; SWEEP(GAIN=1,2,0.5); END;\n"
                                  "$OUT: V(N1); END;\n"
                                  "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  // The statements of $PAR are echoed in the listing as they were read.
  EXPECT_NE(r.listing.find("SWEEP((RV=0,10,1),RW=1,3,1)"), std::string::npos) << r.listing;
}

TEST(AnalysisParameters, AWrongParameterStatementIsReportedWithItsMessage) {
  struct Case {
    const char *sections;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"$$D.C\n$PAR: SWEEP((RV=0,10,1),RW=1,10,1); END;\n",
       {" Error 432  (during input decoding, section/subsection $$D.C $PAR)", " Max 5 steps in outer SWEEP-loop"}},
      // A step that points away from the stop is taken towards it, and its points count so.
      {"$$D.C\n$PAR: SWEEP((RV=0,10,1),RW=10,1,1); END;\n",
       {" Error 432  (during input decoding, section/subsection $$D.C $PAR)", " Max 5 steps in outer SWEEP-loop"}},
      {"$$PER\n$PAR: Q=2; END;\n",
       {" Error 405  (during input decoding, section/subsection $$PER $PAR)",
        " No period specified for periodic steady state analysis"}},
      {"$$D.C\n$PAR: SWEEP(RV=1,10,LOG:0); END;\n",
       {" Error 430  (during input decoding, section/subsection $$D.C $PAR)", " Number per decade must be positive"}},
      {"$$TRA\n$PAR: TIME=0,1; FREQ=0,1; END;\n",
       {" Error 401  (during input decoding, section/subsection $$TRA $PAR)",
        " Illegal keyword in this analysis mode"}},
      // A tolerance of 0 or below is refused where it is written, in every analysis: the transient
      // would shrink its step to nothing (607), a DC iteration run out or stop far from the solution.
      {"$$TRA\n$PAR: TIME=0,1m,0.1m; ERROR=0; END;\n",
       {" Error 629  (during input decoding, section/subsection $$TRA $PAR)",
        " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,", " NPER at least 1, HFIRST not negative)", " [ERROR=0]"}},
      {"$$TRA\n$PAR: TIME=0,1m,0.1m; ERROR=-1E-4; END;\n",
       {" Error 629  (during input decoding, section/subsection $$TRA $PAR)",
        " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,", " NPER at least 1, HFIRST not negative)",
        " [ERROR=-1E-4]"}},
      {"$$D.C\n$PAR: ERROR=-1; END;\n",
       {" Error 629  (during input decoding, section/subsection $$D.C $PAR)",
        " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,", " NPER at least 1, HFIRST not negative)", " [ERROR=-1]"}},
      // A first step backwards in time: the solve of it is singular.
      {"$$TRA\n$PAR: TIME=0,2m,1m; HFIRST=-1m; END;\n",
       {" Error 629  (during input decoding, section/subsection $$TRA $PAR)",
        " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,",
        " NPER at least 1, HFIRST not negative)", " [HFIRST=-1m]"}},
      // A smallest step above the largest: refused at the second of the two, which it names with the
      // first, HMIN first, as they are written; HMIN a hair above HMAX is enough.
      {"$$TRA\n$PAR: TIME=0,3m,1m; HMIN=1m; HMAX=0.1m; END;\n",
       {" Error 632  (during input decoding, section/subsection $$TRA $PAR)",
        " Smallest step HMIN is larger than largest step HMAX", " [HMIN=1m; HMAX=0.1m]"}},
      {"$$PER\n$PAR: PERIOD=1m; HMAX=1E-4; MNL=2; HMIN=1.0001E-4; END;\n",
       {" Error 632  (during input decoding, section/subsection $$PER $PAR)",
        " Smallest step HMIN is larger than largest step HMAX", " [HMIN=1.0001E-4; HMAX=1E-4]"}},
  };
  for (const Case &c : cases) {
    auto r = RunTirmex(kNetwork + c.sections + "$$STOP\n");
    EXPECT_NE(r.exitStatus, 0) << c.sections;
    std::vector<std::string> lines = Lines(r.listing);
    auto at = std::search(lines.begin(), lines.end(), c.block.begin(), c.block.end());
    EXPECT_NE(at, lines.end()) << c.sections << "\n" << r.listing;
  }
}

// ERROR, HMIN and HMAX given by a variable of the network follow the variable's value at the points
// the integration solves. The RC step from rest (RC = 1 ms, no $$D.C: the start values are no solve's)
// with ERROR=EV runs as with the number written; a variable that leaves the range on the way stops
// the run there with the message that names it, its value and the time.
std::string RcStep(const std::string& variable, const std::string& parameters, const std::string& sections = "") {
  return "RC step\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n" + variable + "END;\n" + sections +
         "$$TRA\n$PAR: TIME=0,1m,0.25m; " + parameters + " END;\n$OUT: V(OUT); END;\n$$STOP\n";
}

TEST(AnalysisParameters, ParametersGivenByVariablesFollowTheSolvedPoints) {
  const auto written = RunTirmex(RcStep("", "ERROR=1E-6;"));
  const auto bound = RunTirmex(RcStep("%EV=1E-6;\n", "ERROR=EV;"));
  ASSERT_EQ(written.exitStatus, 0) << written.listing;
  ASSERT_EQ(bound.exitStatus, 0) << bound.listing;
  const auto rows = ListingRows(bound.listing);
  ASSERT_EQ(rows.size(), 5u) << bound.listing;
  EXPECT_EQ(rows, ListingRows(written.listing));
  for (const auto& row : rows) EXPECT_NEAR(row[1], 1.0 - std::exp(-row[0] / 1e-3), 2e-5) << row[0];

  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> block;  // the message's lines
    std::string bracket;             // how its bracket begins
    double largest;                  // the value named is at most this
  };
  const Case cases[] = {
      {"an ERROR that falls below 1E-15 during the run",
       RcStep("%EV=1E-6*EXP(-TIME*1E5);\n", "ERROR=EV;"),
       {" Error 629  (in TRANSIENT ANALYSIS)", " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,",
        " NPER at least 1, HFIRST not negative)"},
       " [ERROR=%EV (",
       1e-15},
      {"an ERROR that the DC solution gives as 0", RcStep("%EV=0*V(IN);\n", "ERROR=EV;", "$$D.C\n$OUT: V(OUT); END;\n"),
       {" Error 629  (in TRANSIENT ANALYSIS)", " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,",
        " NPER at least 1, HFIRST not negative)"},
       " [ERROR=%EV (0.000E+00) at TIME 0.000E+00]",
       0.0},
      {"an HMIN that rises above HMAX", RcStep("%HV=1E-6+TIME;\n", "ERROR=1E-4; HMIN=HV; HMAX=1E-4;"),
       {" Error 632  (in TRANSIENT ANALYSIS)", " Smallest step HMIN is larger than largest step HMAX"},
       " [HMIN=%HV (",
       2.5e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 1) << r.listing;
    const auto block = ErrorBlock(r.listing, c.block.size() + 1);
    ASSERT_EQ(block.size(), c.block.size() + 1) << r.listing;
    EXPECT_EQ(std::vector<std::string>(block.begin(), block.end() - 1), c.block) << r.listing;
    const std::string& bracket = block.back();
    ASSERT_EQ(bracket.rfind(c.bracket, 0), 0u) << bracket;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bracket, m, std::regex(R"(\(([-0-9.E+]+)\).* at TIME ([-0-9.E+]+)\]$)"))) << bracket;
    EXPECT_LE(std::stod(m[1]), c.largest) << bracket;
    // The rows up to where it stopped were solved with the variable's values in range.
    for (const auto& row : ListingRows(r.listing)) EXPECT_LE(row[0], std::stod(m[2]) + 1e-12);
  }
}

}  // namespace
