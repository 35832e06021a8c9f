// Constructs of the network as a user meets them: IF-THEN-ELSE, FOR-DO loops echoed as they are
// expanded, ZEROREF events, Laplace values and initial values decode; a wrong construct stops the
// run with its numbered error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

TEST(NetworkConstructs, ADescriptionWithEveryConstructDecodes) {
  const std::string description =
      "Constructs\n"
      "$$DES\n"
      "$NET:\n"
      "IF(PI.GT.0)THEN R1(N1,N2)=1K; ELSE; R1(N1,N2)=2K; ENDIF;\n"
      "FOR(I=1,3)DO RL[I](N[I],N[I+1])=1K; ENDDO;\n"
      "J1(N1,0)=ZEROREF(TIME-1m);  J2(N2,0)=ZEROREF(V(N1)-V(N2),DOWN);\n"
      "E1(N4,0)=2*LAPLACE(1,1+s);\n"
      "INIT_TRANS(V(N1)=1);\n"
      "END;\n"
      "$$TRA\n"
      "$OUT: V(N1); END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  // The console shows each statement of the loop as it was rebuilt and decoded.
  for (const char* line : {"RL1(N1,N2)=1K", "RL2(N2,N3)=1K", "RL3(N3,N4)=1K"}) {
    std::vector<std::string> console = Lines(r.console);
    EXPECT_NE(std::find(console.begin(), console.end(), line), console.end()) << line << "\n" << r.console;
  }
}

TEST(NetworkConstructs, AWrongConstructIsReportedWithItsMessage) {
  struct Case {
    const char* statements;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"IF(PI.GT.0)THEN R1(A,0)=1;\nENDIF;",
       {" Error 448  (during input decoding, section/subsection $$DES $NET)", " Incomplete IF-THEN-ELSE construct"}},
      {"R1(A,0)=1;\nENDDO;",
       {" Error  50  (during input decoding, section/subsection $$DES $NET)",
        " Non-matching pair of FOR-DO and ENDDO"}},
      {"FOR(I=1,2)DO IF(PI.GT.0)THEN R[I](A,0)=1;\nENDDO; ELSE; ENDIF;",
       {" Error  56  (during input decoding, section/subsection $$DES $NET)",
        " DO-loop and IF-THEN-ELSE construct tangled"}},
      {"FOR(I=0,1)DO R[10/I](A,0)=1; ENDDO;",
       {" Error 505  (during input decoding, section/subsection $$DES $NET)",
        " Function evaluation error: Divide by zero"}},
      {"FOR(I=1,2000000000)DO FOR(J=1,2000000000)DO ENDDO; ENDDO;",
       {" Error 239  (during input decoding, section/subsection $$DES $NET)", " Too many data inside DO-loops"}},
      {"J1(A,0)=ZEROREF(V(A),SIDEWAYS);",
       {" Error 282  (during input decoding, section/subsection $$DES $NET)",
        " Second argument to ZEROREF-function should be UP, DOWN or UPDOWN"}},
      {"E1(A,0)=LAPLACE(1,2)+1;",
       {" Error  61  (during input decoding, section/subsection $$DES $NET)",
        " Illegal delimiter or operand after right hand paranthesis"}},
      {"INIT_DC(V(NOPE)=1);",
       {" Error 152  (during input decoding, section/subsection $$DES $NET)",
        " Unknown system variable in INIT-statement", " [V(NOPE)]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    auto r = RunTirmex(std::string("$$DES\n$NET:\n") + c.statements + "\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    std::vector<std::string> lines = Lines(r.listing);
    std::size_t stars = 0;
    for (std::size_t i = 0; i < lines.size() && stars == 0; ++i)
      if (lines[i] == " *********") stars = i;
    ASSERT_GT(stars, 0u) << r.listing;
    ASSERT_GE(lines.size(), stars + 1 + c.block.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(stars) + 1,
                                       lines.begin() + static_cast<long>(stars + 1 + c.block.size())),
              c.block)
        << r.listing;
  }
}

}  // namespace
