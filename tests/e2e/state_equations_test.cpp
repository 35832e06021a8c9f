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

// Outputs at nodes that are no state, in the terms the reduction gives. B hangs between the states A
// (through 2k) and C (through 1k) and ground (through 2k): V(B) = (vA/2k + vC/1k) / (1/2k + 1/1k +
// 1/2k) = 0.25 vA + 0.5 vC. IN is fixed by E1: V(IN) = u, the first source column written (-1).
// The DC point (C1, C2 open: 1 V over 5k) appends vA = 0.8 and vC = 0.4, where V(B) = 0.4.
TEST(StateEquationFile, OutputsAtEliminatedNodesFollowTheReduction) {
  const auto r = RunTirmex(
      "State equations\n$$DES\n$NET:\nE1(IN,0)=1;\nR0(IN,A)=1k;\nC1(A,0)=1u;\nR1(A,B)=2k;\nR2(B,C)=1k;\n"
      "R3(B,0)=2k;\nC2(C,0)=2u;\nEND;\n$$D.C\n$PAR: GCMAT; END;\n$OUT: V(B); V(IN); V(A,B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.File("state.var"),
            "     2\n"
            "     1     3  1.0000000000000E-06 V(A)\n"
            "     3     5  2.0000000000000E-06 V(C)\n"
            "     5\n"
            "     1     1  1.3750000000000E-03\n"
            "     1     2 -2.5000000000000E-04\n"
            "     2     1 -2.5000000000000E-04\n"
            "     2     2  5.0000000000000E-04\n"
            "     0\n"
            "     1\n"
            " E1     1\n"
            "     1  1.0000000000000E-03\n"
            "     3\n"
            " V(B)     2\n"
            "     1  2.5000000000000E-01\n"
            "     2  5.0000000000000E-01\n"
            " V(IN)     1\n"
            "    -1  1.0000000000000E+00\n"
            " V(A,B)     2\n"
            "     1  7.5000000000000E-01\n"
            "     2 -5.0000000000000E-01\n"
            "  8.0000000000000E-01\n"
            "  4.0000000000000E-01\n");
  EXPECT_NE(r.listing.find("V(B):                        4.000000E-01"), std::string::npos) << r.listing;
}

// Without capacitors there is no state, and an output is its sources alone: J1 drives 1 A into N1,
// through R1 (1k) and R2 (3k) to ground, so V(N1) = 4k u and V(N2) = 3k u. J1 reaches no state but
// the outputs, so its column is listed, with no entries.
TEST(StateEquationFile, AnOutputOfSourcesAloneNamesTheirColumns) {
  const auto r = RunTirmex("State equations\n$$DES\n$NET:\nJ1(0,N1)=1m;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nEND;\n"
                           "$$D.C\n$PAR: GCMAT; END;\n$OUT: V(N1); V(N2); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.File("state.var"),
            "     0\n"
            "     1\n"
            "     1\n"
            " J1     0\n"
            "     0\n"
            "     2\n"
            " V(N1)     1\n"
            "    -1  4.0000000000000E+03\n"
            " V(N2)     1\n"
            "    -1  3.0000000000000E+03\n");
}

}  // namespace
