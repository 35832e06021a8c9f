// The state equations as a user gets them: a $PAR holding GCMAT makes the run write "state.var" in
// the working directory with the DC solution after it, and a network the extraction cannot take ends
// the run with its message.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_helper.hpp"

using tirmex_test::RunTirmex;

namespace {

std::string Description(const std::string& network) {
  return "State equations\n$$DES\n$NET:\n" + network + "END;\n$$D.C\n$PAR: GCMAT; END;\n$OUT: V(N1); END;\n$$STOP\n";
}

TEST(StateEquationFile, WrittenByTheSetUpOfARun) {
  const auto r = RunTirmex(Description("J1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("state.var"));
  // The DC output V(N1) is the output row; the operating point appends V(N1) = 1 mA x 4k.
  EXPECT_EQ(r.File("state.var"),
            "     1\n"
            "     1     1  2.0000000000000E-06 V(N1)\n"
            "     2\n"
            "     1     1  2.5000000000000E-04\n"
            "     1\n"
            " J1     1\n"
            "     1  1.0000000000000E+00\n"
            "     0\n"
            "     1\n"
            " V(N1)     1\n"
            "     1  1.0000000000000E+00\n"
            "  4.0000000000000E+00\n");
}

TEST(StateEquationFile, AnInductorEndsTheRunWithItsMessage) {
  const auto r = RunTirmex(Description("J1(0,N1)=1m;\nR1(N1,0)=1k;\nC1(N1,0)=2u;\nL1(N1,0)=1m;\n"));
  EXPECT_NE(r.exitStatus, 0);
  EXPECT_NE(r.listing.find("State equations not available for systems containing this type of"), std::string::npos)
      << r.listing;
  EXPECT_NE(r.listing.find("specification of: L1"), std::string::npos) << r.listing;
  ASSERT_TRUE(r.HasFile("state.var"));
  EXPECT_EQ(r.File("state.var"), "");
}

}  // namespace
