// Constructs of the network as a user meets them: IF-THEN-ELSE, FOR-DO loops echoed as they are
// expanded, ZEROREF events, Laplace values and initial values decode; a wrong construct stops the
// run with its numbered error; a Laplace value is its gain, and the user is told so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::ListingRows;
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

// Inside a loop the loop variable alone stands for its value in an IF condition as after "=", as does
// [I]: the condition chooses each pass's resistor (2k or 1k from IN to ground, 1 V), and the source
// current is the sum of the chosen ones'.
TEST(NetworkConstructs, TheLoopVariableAloneStandsForItsValueInAnIfCondition) {
  const struct {
    const char* condition;
    double current;  // I(E1)
  } cases[] = {
      {"I.GT.1", -2.5e-3},            // 2k, 1k, 1k
      {"[I].GT.1", -2.5e-3},
      {"I.LT.3.AND.I.NE.1", -2.0e-3},  // 2k, 1k, 2k
      {"2*I.GT.3.5", -2.5e-3},
      {"1.5.GT.I", -2.0e-3},           // 1k, 2k, 2k: a number's dot is no delimiter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    auto r = RunTirmex(std::string("Loop\n$$DES\n$NET:\nE1(IN,0)=1;\nFOR(I=1,3)DO\nIF(") + c.condition +
                       ")THEN R[I](IN,0)=1k; ELSE R[I](IN,0)=2k; ENDIF;\nENDDO;\nEND;\n$$D.C\n$OUT: I(E1); END;\n"
                       "$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.listing, m, std::regex(R"(I\(E1\): +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}))")))
        << r.listing;
    EXPECT_NEAR(std::stod(m[1]), c.current, 1e-12) << r.listing;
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
      // An IF left open at END is named as its statement wrote it: the innermost one still open.
      {"IF(PI.GT.0)THEN IF(V(A).GT.0)THEN R1(A,0)=1; ELSE R1(A,0)=2; ENDIF;\nELSE R1(A,0)=3;",
       {" Error 333  (during input decoding, section/subsection $$DES $NET)", " Missing ENDIF",
        " [IF(PI.GT.0)THEN]"}},
      {"IF(PI.GT.0)THEN R1(A,0)=3;\nELSE IF(V(A,0).GT.0)THEN R1(A,0)=1; ELSE R1(A,0)=2;",
       {" Error 333  (during input decoding, section/subsection $$DES $NET)", " Missing ENDIF",
        " [IF(V(A,0).GT.0)THEN]"}},
      // LAPLACE takes one gain, before or after it; anything else around it is refused.
      {"E1(A,0)=1+LAPLACE(1,1+s);",
       {" Error 307  (during input decoding, section/subsection $$DES $NET)", " Illegal use of special function"}},
      {"E1(A,0)=LAPLACE(1,1+s)*2+1;",
       {" Error  62  (during input decoding, section/subsection $$DES $NET)", " Illegal syntax in expression"}},
      {"E1(A,0)=2*LAPLACE(1,1+s)*3;",
       {" Error  42  (during input decoding, section/subsection $$DES $NET)", " No characters allowed after ')'"}},
      // A file name without its ">" takes the rest of the input: the report names it, not the last
      // component decoded before it.
      {"R1(A,0)=1;\nINCLUDE=<extra.inc;\nC1(A,0)=1;",
       {" Error   4  (during input decoding, section/subsection $$DES $NET)", " Illegal statement", " [<extra.inc]"}},
      {"R1(A,0)=1;\nINCLUDE=<  extra.inc  # the file\nC1(A,0)=1;",
       {" Error   4  (during input decoding, section/subsection $$DES $NET)", " Illegal statement",
        " [<  extra.inc]"}},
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

// No transfer function is simulated: a component whose value is a LAPLACE takes its gain (0 when none
// is written), and the console says so right after the statement, the listing after the
// description. The AC response of V(IN)*LAPLACE(1,1+s/1000) is therefore V(IN) at every frequency.
TEST(NetworkConstructs, ALaplaceValueIsItsGainAndTheUserIsToldSo) {
  const std::string description =
      "Laplace\n"
      "$$DES\n"
      "$NET:\n"
      "E1(IN,0)=0; R1(IN,0)=1K;\n"
      "E2(OUT,0)=V(IN)*LAPLACE(1,1+s/1000); R2(OUT,0)=1K;\n"
      "%Y=LAPLACE(1,1+s);\n"
      "FOR(I=1,2)DO E[I+2](N[I],0)=LAPLACE(1,s)*(I+1); R[I+2](N[I],0)=1K; ENDDO;\n"
      "END;\n"
      "$$A.C\n"
      "$SOU: E1=1; END;\n"
      "$PAR: FREQ=10,100K,LOG:1; END;\n"
      "$OUT: (V(OUT),FOR=MAGN,ANGLE); END;\n"
      "$$STOP\n";
  const auto r = RunTirmex(description);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::string tail = ": LAPLACE gives its gain only; no transfer function is simulated";
  const std::vector<std::string> notes = {"*** E2 = V(IN)" + tail, "*** %Y = 0" + tail, "*** E3 = (1+1)" + tail,
                                          "*** E4 = (2+1)" + tail};
  // On the console each note follows its statement's echo.
  const std::vector<std::string> console = Lines(r.console);
  const auto echo = std::find(console.begin(), console.end(), "E2(OUT,0)=V(IN)*LAPLACE(1,1+s/1000)");
  ASSERT_NE(echo, console.end()) << r.console;
  ASSERT_NE(echo + 1, console.end());
  EXPECT_EQ(*(echo + 1), notes[0]);
  for (const std::string& note : notes) EXPECT_EQ(std::count(console.begin(), console.end(), note), 1) << note;
  // In the listing they stand together after the description's last line, in the order of the statements.
  const std::vector<std::string> listing = Lines(r.listing);
  const auto stop = std::find(listing.begin(), listing.end(), " $$STOP");
  ASSERT_NE(stop, listing.end()) << r.listing;
  std::vector<std::string> after;
  for (auto line = stop + 1; line != listing.end() && after.size() < notes.size(); ++line)
    if (!line->empty()) after.push_back(*line);
  std::vector<std::string> expected;
  for (const std::string& note : notes) expected.push_back(" " + note);
  EXPECT_EQ(after, expected) << r.listing;
  // The gain 1 at 0 degrees from 10 Hz to 100 kHz, where a pole at 1000 rad/s would fall by 40 dB.
  const auto heading = std::find(listing.begin(), listing.end(), "     FREQ        MAGN        ANGLE");
  ASSERT_NE(heading, listing.end()) << r.listing;
  int rows = 0;
  for (auto line = heading + 1; line != listing.end(); ++line) {
    double f = 0, magnitude = 0, angle = 0;
    if (std::sscanf(line->c_str(), "%lf %lf %lf", &f, &magnitude, &angle) != 3) break;
    EXPECT_DOUBLE_EQ(f, 10.0 * std::pow(10.0, rows++));
    EXPECT_DOUBLE_EQ(magnitude, 1.0) << *line;
    EXPECT_DOUBLE_EQ(angle, 0.0) << *line;
  }
  EXPECT_EQ(rows, 5) << r.listing;
}

// A short circuit leaves the equations with its nodes merged, and no current of its own: an output
// of its current or value is left out of the table and of the dump, and the console and the listing
// say so once, while the rest is printed. 2 V over 1k + 1k: V(C) = 1 V and I(R2) = 1 mA, the current
// that the short carries too.
TEST(NetworkConstructs, AnOutputOfAShortCircuitIsLeftOutWithANote) {
  const std::string top = "E1(A,0)=2;\nR1(A,B)=1k;\nRS(B,C)=SHORTCIR;\nR2(C,0)=1k;\n";
  const std::string inModel = "E1(A,0)=2;\nR1(A,B)=1k;\nX1(B,C)=SHORT;\nR2(C,0)=1k;\n";
  struct Case {
    std::string network;
    const char* output;
  };
  const Case cases[] = {{top, "I(RS)"}, {top, "BRANCH(RS)"}, {top, "Q(RS)"}, {inModel, "X1(I(RS))"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const auto r = RunTirmex("Short circuit\n$$DES\n$MODELS:\nSHORT(P,Q);\nRS(P,Q)=SHORTCIR;\nEND;\n$NET:\n" +
                             c.network + "END;\n$$TRA\n$PAR: TIME=0,1m,1m; END;\n$OUT: V(C); " + c.output +
                             "; I(R2); END;\n$DUM: TIME=0,1m,1m; V(C); " + c.output + "; END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::string note =
        std::string("*** ") + c.output + " left out: RS is a short circuit (SHORTCIR), removed from the equations";
    const std::vector<std::string> console = Lines(r.console), listing = Lines(r.listing);
    EXPECT_EQ(std::count(console.begin(), console.end(), note), 1) << r.console;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), " " + note), 1) << r.listing;
    // TIME, V(C) and I(R2); the row at 1 ms, past the start values.
    const std::vector<std::vector<double>> rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 2u) << r.listing;
    ASSERT_EQ(rows[1].size(), 3u) << r.listing;
    EXPECT_NEAR(rows[1][1], 1.0, 1e-6);
    EXPECT_NEAR(rows[1][2], 1e-3, 1e-9);
    const std::vector<std::string> dump = Lines(r.File("tirmex.dmp"));
    EXPECT_NE(std::find(dump.begin(), dump.end(), "V(C)"), dump.end()) << r.File("tirmex.dmp");
  }
}

// A LAPLACE outside the network has no gain written either: in post-processing it is 0 like
// everywhere else, not a fault of the evaluation.
TEST(NetworkConstructs, ALaplaceInPostProcessingIsZero) {
  const auto r = RunTirmex(
      "Laplace after the solution\n$$DES\n$NET:\nE1(IN,0)=1; R1(IN,0)=1K;\nEND;\n$$D.C\n"
      "$POS:\nP=2*LAPLACE(V(IN),1+s)+3*V(IN);\nEND;\n$OUT: P; END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_NE(r.listing.find("  TIME= 0.000000E+00    P:                           3.000000E+00"), std::string::npos)
      << r.listing;
}

}  // namespace
