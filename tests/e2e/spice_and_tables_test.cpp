// SPICE model libraries and tables as a user meets them: the translated models echoed in the
// listing, no temporary file left anywhere, and the numbered errors of bad libraries and tables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace
