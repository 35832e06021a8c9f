// Analysis parameters as a user meets them: a description with $PAR
// subsections, a DC sweep with an outer level and a continuation method
// decodes; a wrong parameter statement stops the run with its numbered error,
// its section and subsection in the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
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

}  // namespace
