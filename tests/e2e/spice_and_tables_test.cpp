// SPICE model libraries and tables as a user meets them: the translated models echoed in the
// listing, no temporary file left anywhere, and the numbered errors of bad libraries and tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

const char* const kConversion =
    "# how SPICE types map to our models\n"
    "spice_type=D{ tirmex_model=DIODE; tirmex_file=models.lib; tirmex_nodes=(1,2); }\n";

const char* const kModels = "$MOD:DIODE(A,K):IS,N;\nDEF(IS=1e-14,N=1);\nR1(A,K)=IS*N;\nEND;\n";

const char* const kLibrary =
    "* opamp library\n"
    ".subckt OPAMP inp inn out\n"
    "Rin inp inn 1MEG\n"
    "E1 out 0 poly(2) inp 0 inn 0 0 1e5 -1e5\n"
    "D1 out inp DCLAMP\n"
    "X1 out 0 LOAD\n"
    ".model DCLAMP D(IS=1e-14 N=2)\n"
    ".ends OPAMP\n"
    ".subckt LOAD a b\n"
    "R1 a b 10k\n"
    "C1 a b 2.2M\n"
    ".ends\n";

std::string Description(const std::string& reference) {
  return "$$DES\n$LIB:\nSHOW;\n" + reference + "\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n";
}

// TMPDIR pointed at a directory of the test for the length of a test.
struct PrivateTemporaryDirectory {
  std::filesystem::path path;
  std::string saved;
  bool had = false;
  PrivateTemporaryDirectory() {
    char pattern[] = "/tmp/tirmex_e2e_tmp_XXXXXX";
    path = mkdtemp(pattern);
    if (const char* t = std::getenv("TMPDIR")) {
      had = true;
      saved = t;
    }
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~PrivateTemporaryDirectory() {
    if (had)
      setenv("TMPDIR", saved.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

TEST(SpiceLibraries, TranslatedModelsAreReadAndLeaveNoFileBehind) {
  PrivateTemporaryDirectory tmp;
  RunOptions o;
  // A file of the user's that happens to carry the name of a temporary model file.
  o.files = {{"spice.trx", kConversion}, {"models.lib", kModels}, {"opamps.lib", kLibrary}, {"spice#01.lib", "mine\n"}};
  auto r = RunTirmex(Description("spice:<opamps.lib>(OPAMP);"), o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  const std::string models =
      " $MOD:LOAD(a,b);\n"
      " RR1(a,b)=10k;\n"
      " CC1(a,b)=2.2m;\n"
      " END;\n"
      " $MOD:DCLAMP01(1,2);\n"
      " X1(1,2)=DIODE(IS=1e-14,N=2);\n"
      " END;\n"
      " $MOD:OPAMP(inp,inn,out);\n"
      " RRin(inp,inn)=1MG;\n"
      " EE1(out,0)=0+1e5*V(inp,0)-1e5*V(inn,0);\n"
      " XD1(out,inp)=DCLAMP01;\n"
      " XX1(out,0)=LOAD;\n"
      " END;\n";
  EXPECT_NE(r.listing.find(models), std::string::npos) << r.listing;
  EXPECT_EQ(r.File("spice#01.lib"), "mine\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

TEST(SpiceLibraries, LibraryFaultsAreNumberedErrors) {
  struct Case {
    const char* what;
    std::string library;
    std::string error;    // the error line
    std::string context;  // the context line
  };
  const Case cases[] = {
      {"a recursive subcircuit", ".subckt A a\nX1 a B\n.ends\n.subckt B a\nX1 a A\n.ends\n", " Error 210", " [A]"},
      {"a name not in the library", ".subckt B a\n.ends\n", " Error 476", " [A]"},
      {"a value that would end the statement", ".subckt A a\nR1 a 0 1;\n.ends\n", " Error  14", " [1; (R1)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateTemporaryDirectory tmp;
    RunOptions o;
    o.files = {{"spice.trx", kConversion}, {"models.lib", kModels}, {"bad.lib", c.library}};
    auto r = RunTirmex(Description("spice:<bad.lib>(A);"), o);
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.listing.find(c.error), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(c.context), std::string::npos) << r.listing;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
  }
}

// The model file of a conversion block may open its models with any spelling of the model
// subsection head; a file without the named model is error 478.
TEST(SpiceLibraries, ModelFileHeadsOfEverySpelling) {
  struct Case {
    const char* models;
    const char* expected;  // a line of the listing
  };
  const Case cases[] = {
      {"$MOD:DIODE(A,K):IS,N;\n", " X1(1,2)=DIODE(IS=1e-14,N=2);"},
      {"$MODEL: DIODE(A,K):IS,N;\n", " X1(1,2)=DIODE(IS=1e-14,N=2);"},
      {"# a library of models\n$MODELS:DIODE(A,K)=IS,N;\n", " X1(1,2)=DIODE(IS=1e-14,N=2);"},
      {"$MODELS:OTHER(A,K):IS,N;\n", " Error 478"},
      {"$MODELSDIODE(A,K):IS,N;\n", " Error 478"},  // no head without its ":"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.models);
    PrivateTemporaryDirectory tmp;
    RunOptions o;
    o.files = {{"spice.trx", kConversion},
               {"models.lib", std::string(c.models) + "DEF(IS=1e-14,N=1);\nR1(A,K)=IS*N;\nEND;\n"},
               {"d.lib", ".subckt A a b\nD1 a b DX\n.model DX D(IS=1e-14 N=2)\n.ends\n"}};
    auto r = RunTirmex(Description("spice:<d.lib>(A);"), o);
    EXPECT_EQ(r.exitStatus != 0, std::string(c.expected) == " Error 478") << r.listing;
    EXPECT_NE(r.listing.find(c.expected), std::string::npos) << r.listing;
  }
}

TEST(Tables, TablesAndTableFilesDecode) {
  RunOptions o;
  o.files = {{"curve.tab", "# x  y1  y2\n0 1 2\n1 3 4\n\n2 5 6\n"}};
  auto r = RunTirmex(
      "$$DES\n"
      "$TAB: T1:\n0,0,1,10,2,15;\nEND;\n"
      "$TAB: (ID=3):\n(0,1),(1,2),(2,1),REPEAT;\nEND;\n"
      "$TAB: TF:\n<curve.tab>;\nEND;\n"
      "$TAB: G:\n(X:0,1,(Y=0):0,1,(Y=1):2,3);\nEND;\n"
      "$TAB: P:\n((Y=0):(0,1),(1,2),(Y=1):(0,3),(2,4));\nEND;\n"
      "$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n",
      o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
}

TEST(Tables, BadTableFilesAreNumberedErrors) {
  struct Case {
    const char* what;
    std::string file;
    std::string error;
    std::string context;
  };
  const Case cases[] = {
      {"values per line", "0 1 2\n1 3 4\n2 5\n", " Error  22", " [File: c.tab line    3]"},
      {"repeated abscissa", "0 1\n1 2\n1 3\n", " Error 449", " [File: c.tab line    3]"},
      {"not a number", "0 1\n1 x2\n", " Error 162", " [File: c.tab line    2]"},
      {"one point", "0 1\n", " Error 759", " [File: c.tab]"},
      {"double comma", "0,,1\n1,2\n", " Error 499", " [File: c.tab line    1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.files = {{"c.tab", c.file}};
    auto r = RunTirmex("$$DES\n$TAB: T:\n<c.tab>;\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n", o);
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.listing.find(c.error), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(c.context), std::string::npos) << r.listing;
  }
  auto r = RunTirmex("$$DES\n$TAB: T:\n<none.tab>;\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n");
  EXPECT_NE(r.listing.find(" Error 704"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" [none.tab]"), std::string::npos) << r.listing;
}

// The value the DC listing prints for output `name` ("%A:   3.375000E+00"); NaN when missing.
double ListedValue(const std::string& listing, const std::string& name) {
  std::smatch m;
  const std::regex value(std::regex_replace(name, std::regex(R"([()%])"), R"(\$&)") + R"(:\s+(\S+))");
  return std::regex_search(listing, m, value) ? std::strtod(m[1].str().c_str(), nullptr) : std::nan("");
}

// SPLINE and STEPS take a $TAB table as their second argument, as a direct call, inside an expression,
// in a function body and in an implicit equation whose Newton iteration needs the spline's slope.
// CUBE holds x^3 at 0..3: a spline with the end slopes 0 and 27 is x^3 itself; HAT's natural spline
// is 1.5x - 0.5x^3 on [0,1].
TEST(Tables, SplineAndStepsReadTheirTable) {
  struct Case {
    const char* statement;
    double expected;
  };
  const Case cases[] = {
      {"%Y=SPLINE(V(IN),CUBE,0,27);", 3.375},                 // 1.5^3, a direct call
      {"%Y=2*SPLINE(V(IN)+1,CUBE,0,27);", 31.25},             // 2 * 2.5^3, inside an expression
      {"%Y=SPLINE(V(IN)-1,HAT);", 0.6875},                    // natural ends
      {"%Y=F(V(IN));", 4.375},                                // 1.5^3 + 1 from the function body
      {"%Y=%Y+SPLINE(%Y,CUBE,0,27)-3.375;\nINIT_DC(%Y=1);", 1.5},  // the root of x^3 = 3.375
      {"%Y=STEPS(V(IN)+0.5,CUBE);", 8.0},                     // x = x3 belongs to step 3
      {"%Y=STEPS(V(IN)+0.25,CUBE,1);", 1.875},                // 1 + 7/2 (0.25/0.5)^2 in the blend
      {"%Y=STEPS(V(IN)+0.5,CUBE,1);", 4.5},                   // the midpoint of 1 and 8
      {"%Y=STEPS(V(IN)+2.5,CUBE);", 8.0},                     // beyond the last point: y(m-1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string("SPLINE and STEPS\n$$DES\n$TAB:CUBE:\n0,0,1,1,2,8,3,27;\nEND;\n"
                                   "$TAB:HAT:\n0,0,1,1,2,0;\nEND;\n$FUNCTIONS:\nF(X);\nF=SPLINE(X,CUBE,0,27)+1;\nEND;\n"
                                   "$NET:\nE1(IN,0)=1.5;\nR1(IN,0)=1k;\n") +
                       c.statement + "\nEND;\n$$D.C\n$OUT:\n%Y;\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_NEAR(ListedValue(r.listing, "%Y"), c.expected, 1e-6 * c.expected) << r.listing;
  }
}

// A table entry that names a swept parameter: the natural spline through (0,0), (1,K), (2,0) has
// s2 = -3K and the value 0.6875 K at 0.5, the table itself 0.5 K; both follow K at every point.
TEST(Tables, ASplineFollowsAParameterOfItsTable) {
  auto r = RunTirmex(
      "Spline of a swept table\n$$DES\n$CON: K=2; END;\n$TAB: TB:\n0,0, 1,K, 2,0;\nEND;\n"
      "$NET:\nE1(A,0)=0.5;\nR1(A,0)=1k;\n%Z=SPLINE(V(A),TB);\n%L=TB(V(A));\nEND;\n"
      "$$D.C\n$PAR: SWEEP(K=2,6,2); END;\n$OUT: %Z; %L; END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  std::vector<double> z, l;
  const std::regex value(R"(%([ZL]):\s+(\S+))");
  std::smatch m;
  for (const std::string& line : tirmex_test::Lines(r.listing))
    if (std::regex_search(line, m, value)) (m[1] == "Z" ? z : l).push_back(std::stod(m[2]));
  ASSERT_EQ(z.size(), 3u) << r.listing;
  ASSERT_EQ(l.size(), 3u) << r.listing;
  for (int k = 0; k < 3; ++k) {
    const double K = 2.0 + 2.0 * k;
    EXPECT_NEAR(z[k], 0.6875 * K, 1e-9 * K) << "K=" << K;
    EXPECT_NEAR(l[k], 0.5 * K, 1e-9 * K) << "K=" << K;
  }
}

TEST(Tables, SplineAndStepsFaultsAreNumberedErrors) {
  struct Case {
    const char* statement;
    std::string error;
  };
  const Case cases[] = {
      {"%Y=SPLINE(V(IN),R1);", " Error 753"},      // a component, not a table
      {"%Y=1+STEPS(V(IN),LIMIT);", " Error 753"},  // a function, not a table
      {"%Y=SPLINE(V(IN),T*2);", " Error 752"},
      {"%Y=SPLINE(V(IN)+2,T);", " Error 754"},     // 3.5 lies beyond the last point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string("$$DES\n$TAB:T:\n0,0,1,1,2,8,3,27;\nEND;\n$FUNCTIONS:\nLIMIT(X);\nLIMIT=X;\nEND;\n"
                                   "$NET:\nE1(IN,0)=1.5;\nR1(IN,0)=1k;\n") +
                       c.statement + "\nEND;\n$$D.C\n$OUT:\n%Y;\nEND;\n$$STOP\n");
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.listing.find(c.error), std::string::npos) << r.listing;
  }
}

}  // namespace
