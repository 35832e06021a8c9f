// The network subsection as a user meets it: a network of every component kind decodes, and a wrong
// statement stops the run with its numbered error right after the statement's echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

TEST(NetworkDecoding, EveryComponentKindDecodes) {
  const std::string description =
      "A network of every kind\n"
      "$$DES\n"
      "$NET:\n"
      "R1(IN,OUT)=1k;  L1(OUT,0)=1m;  C1(OUT,0)=2*V(IN)*V(OUT)+1p;\n"
      "G1(IN,0)=MAX(V(IN),V(OUT));  J1(0,IN)=DEL(V(OUT),1m);\n"
      "E1(SRC,0)=5*SIN(2*PI*1k*TIME);  R2(SRC,IN)=50;\n"
      "L2(IN,0)=2m;  M1(L1,L2)=0.5;  DN1(OUT)=1p;  QS1(IN)=1m;  BN1(B)=V(OUT)';\n"
      "%GAIN=V(OUT)/V(IN);  K=2.5;  R3(OUT,B)=K*I(L1)+OLD(V(B));\n"
      "ALIAS_NODE(OUT,LOAD);  R4(LOAD,0)=10k;\n"
      "END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// A node named by its ALIAS_NODE name is labelled as written, in the listing and in a dump file,
// and a voltage between two nodes names both. The divider gives V(A) = 2 V and V(IN,A) = 1 V.
TEST(NetworkDecoding, AliasNamesLabelTheirOutputs) {
  auto r = RunTirmex(
      "Alias labels\n$$DES\n$NET:\nALIAS_NODE(A,AA);\nE1(IN,0)=3;\nR1(IN,A)=1k;\nR2(A,0)=2k;\nEND;\n"
      "$$D.C\n$OUT: V(AA); V(IN,AA); V(AA,IN); V(A); V(IN,A); END;\n"
      "$$TRA\n$PAR: TIME=0,1m,0.5m; END;\n$DUM: V(AA); V(IN,AA); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  struct Label {
    const char* text;
    double value;
  };
  for (const Label& l : {Label{" V(AA): ", 2.0}, Label{" V(IN,AA): ", 1.0}, Label{" V(AA,IN): ", -1.0},
                         Label{" V(A): ", 2.0}, Label{" V(IN,A): ", 1.0}}) {
    SCOPED_TRACE(l.text);
    std::string shown;
    for (const std::string& line : Lines(r.listing))
      if (line.find(l.text) != std::string::npos) shown = line.substr(line.find(l.text) + std::string(l.text).size());
    ASSERT_FALSE(shown.empty()) << r.listing;
    EXPECT_NEAR(std::stod(shown), l.value, 1e-9);
  }
  const std::vector<std::string> dump = Lines(r.File("tirmex.dmp"));
  ASSERT_GE(dump.size(), 4u);
  EXPECT_EQ(dump[3], "V(AA)\tV(IN,AA)");
}

TEST(NetworkDecoding, AWrongStatementIsReportedAfterItsEcho) {
  struct Case {
    const char* statement;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {"R1(A,B)=2k;",
       {" Error 343  (during input decoding, section/subsection $$DES $NET)", " Component name already used", " [R1]"}},
      {"W1(A,B)=1;",
       {" Error 202  (during input decoding, section/subsection $$DES $NET)",
        " Too many system variables associated with this component type", " (nodes + impedance branches)", " [W1]"}},
      {"C2(A,0)=V(A)*-2;",
       {" Error  11  (during input decoding, section/subsection $$DES $NET)", " Illegal sequence of delimiters",
        " [V#A#*-2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string("$$DES\n$NET:\nR1(A,B)=1k;\n") + c.statement + "\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    std::vector<std::string> lines = Lines(r.listing);
    std::size_t echo = 0, stars = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == std::string(" ") + c.statement && echo == 0) echo = i;
      if (lines[i] == " *********" && stars == 0) stars = i;
    }
    ASSERT_GT(echo, 0u) << r.listing;
    ASSERT_GT(stars, echo) << r.listing;
    ASSERT_GE(lines.size(), stars + 1 + c.block.size());
    // The error follows the failing statement's echo: the rest of the description was not read.
    for (std::size_t i = echo + 1; i < stars; ++i) EXPECT_EQ(lines[i].find("END"), std::string::npos);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(stars) + 1,
                                       lines.begin() + static_cast<long>(stars + 1 + c.block.size())),
              c.block)
        << r.listing;
  }
}

}  // namespace
