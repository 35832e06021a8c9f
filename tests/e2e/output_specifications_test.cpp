// Output lists as a user writes them: a description with "$OUT" lists in the description and the
// analysis sections decodes, and a wrong output stops the run with its numbered error and the item
// named after the statement's echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlockAfter;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

constexpr const char* kNetwork =
    "Output lists\n"
    "$$DES\n$CON:\nRV=1k;\nEND;\n"
    "$MOD:\nAMP(IN,OUT);\nRA(IN,M)=1k;\nRB(M,OUT)=1k;\nEND;\n"
    "$NET:\nE1(A,0)=1;\nR1(A,B)=RV;\nL1(B,0)=1m;\nL2(A,0)=1m;\nM1(L1,L2)=0.5;\nX1(B,C)=AMP;\nEND;\n";

TEST(OutputSpecifications, ListsOfEveryFormDecode) {
  const std::string description = std::string(kNetwork) +
                                  "$OUT:\nV(A),I(R1);\n(V(B),SEN(RV));\nEND;\n"
                                  "$$TRA\n$OUT:\nV(A)!;\nX1(V(M))!;\n((I(R1),DER(RV)),LABEL='current');\n"
                                  "MUTUAL(M1),BRANCH(L1),CONNEX(A,B,C);\nV*ALL;\nX1(V(*));\nV(A)';\n"
                                  "(V(A),FOR=MAGN,DB);\n(I*ALL,FOR=ANGLE);\nEND;\n"
                                  "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
}

TEST(OutputSpecifications, WrongOutputsAreReportedAfterTheirEcho) {
  struct Case {
    std::string sections;
    const char* statement;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"$$TRA\n$OUT:\nV(A),I(M1);\nEND;\n",
       "V(A),I(M1);",
       {" Error 437  (during input decoding, section/subsection $$TRA $OUT)",
        " Current not defined for specified component", " [I(M1)]"}},
      {"$$TRA\n$OUT:\nX1(BRANCH(NOSUCH));\nEND;\n",
       "X1(BRANCH(NOSUCH));",
       {" Error 440  (during input decoding, section/subsection $$TRA $OUT)", " Unknown branch",
        " [X1(BRANCH(NOSUCH))]"}},
      {"$$A.C\n$OUT:\nR*;\nEND;\n",
       "R*;",
       {" Error 141  (during input decoding, section/subsection $$A.C $OUT)",
        " Wildcards not allowed in sections $$DES and $$A.C"}},
      {"$$TRA\n$OUT:\nV(A)!,V(B);\nEND;\n",
       "V(A)!,V(B);",
       {" Error 180  (during input decoding, section/subsection $$TRA $OUT)",
        " Real-time display outputs (video monitor) can not be specified in"}},
      // The display draws four curves: a fifth output is refused where it is written, a horizontal
      // axis of the XY plot counts among the four once the lists are put together.
      {"$$TRA\n$OUT:\nV(A)!; V(B)!; V(C)!; I(R1)!;\nI(L1)!;\nEND;\n",
       "I(L1)!;",
       {" Error 179  (during input decoding, section/subsection $$TRA $OUT)",
        " Max 4 outputs on real-time display (video monitor)"}},
      {"$$TRA\n$PLO:\nY=V(A); Y=V(B); Y=V(C); Y=I(R1);\nY=I(L1);\nEND;\n",
       "Y=I(L1);",
       {" Error 434  (during input decoding, section/subsection $$TRA $PLO)", " Max 4 outputs on video monitor"}},
      {"$$TRA\n$PLO:\nY=V(A); Y=V(B); Y=V(C); Y=I(R1);\nX=I(L1);\nEND;\n",
       "X=I(L1);",
       {" Error 434  (after input decoding)", " Max 4 outputs on video monitor"}},
      {"$$TRA\n$OUT:\nV(A)!; V(B)!; V(C)!; I(R1)!;\nI(L1)!!;\nEND;\n",
       "I(L1)!!;",
       {" Error 434  (after input decoding)", " Max 4 outputs on video monitor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string(kNetwork) + c.sections + "$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlockAfter(r.listing, c.statement, c.block.size()), c.block) << r.listing;
  }
}

}  // namespace
