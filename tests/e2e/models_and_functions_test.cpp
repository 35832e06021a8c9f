// Models, functions, procedures and constants as a user meets them: descriptions that use them
// decode and expand, SPICE subcircuits become models that a network uses, and wrong statements
// stop the run with their numbered error right after their echo.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::ErrorBlockAfter;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// The count that the operation statistics print after "Number of variables:".
int Variables(const std::string& listing) {
  const std::string key = "Number of variables:";
  const std::size_t at = listing.find(key);
  return at == std::string::npos ? -1 : std::stoi(listing.substr(at + key.size()));
}

TEST(ModelsAndFunctions, ADescriptionThatUsesThemDecodes) {
  const std::string description =
      "Models, functions, procedures, constants and tables\n"
      "$$DES\n"
      "$CON:\nRL=1.5k;\nGAIN=2*RL/RL;\nEND;\n"
      "$TAB:\nCURVE:\n0,0,1,1,2,4;\nEND;\n"
      "$FUN:\nLIMIT(X,H);\nIF(X.GT.H)THEN LIMIT=H;\nELSEIF(X.LT.-H)THEN LIMIT=-H;\nELSE LIMIT=X;\nENDIFENDIF;\nEND;\n"
      "$PRO:\nSPLIT(X,P,N);\nP=MAX(X,0);\nN=MIN(X,0);\nEND;\n"
      "$CON:\nSPLIT(-3,PPART,NPART);\nCAP=CURVE(1,1.5)*1p;\nEND;\n"
      "$MOD:\nAMP(IN,OUT):G,R;\nDEF(G=GAIN,R=RL);\nPREFIX=AMP;\nRIN(IN,0)=R;\nE1(OUT,0)=LIMIT(G*V(IN),10);\nEND;\n"
      "$MOD:\nTWO(A,B);\nX1(A,M)=AMP;\nX2(M,B)=AMP(G=3);\nEND;\n"
      "$NET:\n"
      "E0(IN,0)=SIN(TIME);\n"
      "XA(IN,OUT)=TWO;\n"
      "AMP1(OUT,O2)=(5,1k);\n"
      "SPLIT(V(O2),%POS,%NEG);\n"
      "R1(O2,0)=RL;  C1(O2,0)=CAP;\n"
      "END;\n"
      "$$STOP\n";
  auto r = RunTirmex(description);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  // IN, OUT, O2, the model's inner node M and the branch variables of the three copies of E1 and
  // of E0, and the two "%" results of the procedure.
  EXPECT_EQ(Variables(r.listing), 10) << r.listing;
}

// INTEGRAL of its bare variable is the integral of x: b^2/2 - a^2/2, in the network with a limit
// that is a number or a node voltage (V(A) = 3) and in $CON, as with any other integrand.
TEST(ModelsAndFunctions, TheIntegralOfItsVariableIsHalfTheSquares) {
  struct Case {
    const char* statement;
    double expected;
  };
  const Case cases[] = {
      {"%Y=INTEGRAL(X,(X=0,3));", 4.5},
      {"%Y=INTEGRAL(X,(X=1,3));", 4.0},
      {"%Y=INTEGRAL(X,(X=0,V(A)));", 4.5},
      {"%Y=INTEGRAL(X,(X=V(A),5));", 8.0},
      {"%Y=INTEGRAL(X*1,(X=1,3));", 4.0},
      {"%Y=INTEGRAL(X,(X=0+1,3));", 4.0},
      {"%Y=INTEGRAL(X*X,(X=0,3));", 9.0},
      {"%Y=K;", 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string("Integrals\n$$DES\n$CON: K=INTEGRAL(X,(X=0,3)); END;\n$NET:\nE1(A,0)=3;\nR1(A,0)=1k;\n") +
                       c.statement + "\nEND;\n$$D.C\n$OUT: %Y; END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::size_t at = r.listing.find("%Y:");
    ASSERT_NE(at, std::string::npos) << r.listing;
    EXPECT_NEAR(std::stod(r.listing.substr(at + 3)), c.expected, 1e-9 * c.expected) << r.listing;
  }
}

TEST(ModelsAndFunctions, WrongStatementsAreReportedAfterTheirEcho) {
  const char* const kAmp = "$MOD:\nAMP(IN,OUT):G;\nDEF(G=10);\nR1(IN,OUT)=G;\nEND;\n";
  const char* const kLoad = "$MOD:\nLOAD(A):R,S;\nR1(A,0)=R+S;\nEND;\n";
  struct Case {
    std::string description;
    const char* statement;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {std::string(kAmp) + "$NET:\nX1(A,B)=AMP(G=10,5);\nEND;\n",
       "X1(A,B)=AMP(G=10,5);",
       {" Error 338  (during input decoding, section/subsection $$DES $NET)",
        " Mixed mode specification of parameter arguments not allowed"}},
      {std::string(kAmp) + "$NET:\nX1(A,B)=AMP(K=1);\nEND;\n",
       "X1(A,B)=AMP(K=1);",
       {" Error 341  (during input decoding, section/subsection $$DES $NET)", " Unknown default name", " [K]"}},
      {"$CON:\nA=1.5k;\nB=2*D;\nEND;\n",
       "B=2*D;",
       {" Error 301  (during input decoding, section/subsection $$DES $CON)", " Operand not defined", " [D]"}},
      {"$FUN:\nF(X);\nIF(X.GT.0)THEN F=1;\nENDIF;\nEND;\n",
       "ENDIF;",
       {" Error 319  (during input decoding, section/subsection $$DES $FUN)",
        " Incorrect termination of IF-THEN-ELSE structure", " [ENDIF]"}},
      {"$MOD:\nAMP(IN,0);\nEND;\n",
       "AMP(IN,0);",
       {" Error 321  (during input decoding, section/subsection $$DES $MOD)",
        " Reference node not allowed in list of external nodes", " [0]"}},
      // A use with one value too many or too few: a number or a name too many is a value of no type,
      // an expression too many is counted, one too few is counted at the end of the use.
      {std::string(kLoad) + "$NET:\nX1(B)=LOAD(1k,2k,3k);\nEND;\n",
       "X1(B)=LOAD(1k,2k,3k);",
       {" Error 309  (during input decoding, section/subsection $$DES $NET)",
        " Argument types in model reference and model definition do not match", " [3k]"}},
      {std::string(kLoad) + "$NET:\nX1(B)=LOAD(1k,2k,3*1);\nEND;\n",
       "X1(B)=LOAD(1k,2k,3*1);",
       {" Error 347  (during input decoding, section/subsection $$DES $NET)",
        " Number of arguments not in accordance with model specification", ""}},
      {std::string(kLoad) + "$NET:\nX1(B)=LOAD(1k);\nEND;\n",
       "X1(B)=LOAD(1k);",
       {" Error 349  (during input decoding, section/subsection $$DES $NET)", " Incorrect number of arguments", ""}},
      // A variable that nothing defines is found once the whole network is read: the echo runs on past
      // the statement that uses it, and the report names the section and the variable.
      {"$NET:\nE1(IN,0)=1+V(NOPE);\nR1(IN,0)=1k;\nEND;\n",
       "R1(IN,0)=1k;",
       {" Error 330  (during input decoding, section/subsection $$DES)", " Undefined system variable", " [V(NOPE)]"}},
      // T(...) and Q(...) are the quantities of thermal networks wherever the network reads them, so a
      // table named T is never called there.
      {"$TAB: T:\n0,0, 1,10;\nEND;\n$NET:\nE1(A,0)=1;\nR1(A,0)=1k;\n%Y=T(0.5);\nEND;\n",
       "%Y=T(0.5);",
       {" Error 330  (during input decoding, section/subsection $$DES)", " Undefined system variable", " [V(0.5)]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex("$$DES\n" + c.description + "$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlockAfter(r.listing, c.statement, c.block.size()), c.block) << r.listing;
  }
}

TEST(ModelsAndFunctions, ASpiceSubcircuitBecomesAModelOfTheNetwork) {
  // The translated model files go to a private temporary directory of this test.
  char pattern[] = "/tmp/tirmex_e2e_models_XXXXXX";
  const std::filesystem::path tmp = mkdtemp(pattern);
  setenv("TMPDIR", tmp.c_str(), 1);
  RunOptions o;
  o.files = {
      {"spice.trx", "spice_type=D{ tirmex_model=DIODE; tirmex_file=models.lib; tirmex_nodes=(1,2); }\n"},
      {"models.lib", "$MOD:DIODE(A,K):IS,N;\nDEF(IS=1e-14,N=1);\nR1(A,K)=IS*N;\nEND;\n"},
      {"opamps.lib",
       ".subckt OPAMP inp inn out\nRin inp inn 1MEG\nE1 out 0 inp inn 1e5\nD1 out inp DCLAMP\n"
       ".model DCLAMP D(IS=1e-14 N=2)\n.ends OPAMP\n"},
  };
  auto r = RunTirmex(
      "$$DES\n$LIB:\nspice:<opamps.lib>(OPAMP);\nEND;\n"
      "$NET:\nXU1(P,M,O)=OPAMP;\nR1(P,0)=1;\nR2(M,0)=1;\nR3(O,0)=1k;\nEND;\n$$STOP\n",
      o);
  unsetenv("TMPDIR");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  // P, M and O, and the branch variable of the copy of E1.
  EXPECT_EQ(Variables(r.listing), 4) << r.listing;
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(tmp, ec));
  std::filesystem::remove_all(tmp, ec);
}

}  // namespace
