// Runs at the edges of what the analyses take: dump files of the most outputs a file may hold, and
// the numeric traps a hand-written description sets (singular Jacobians at the operating point, at a
// sweep point and in the middle of a transient, exponentials that overflow). Each run ends with its
// results or with its numbered error, the listing whole up to there, and no NaN printed as a result.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

std::string Repeated(const std::string& text, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += text;
  return s;
}

// The lines of a dump file between its first and its second NUL line: the label record.
std::vector<std::string> LabelLines(const std::string& dump) {
  std::vector<std::string> lines = Lines(dump), labels;
  int nul = 0;
  for (const std::string& line : lines) {
    if (line == std::string(1, '\0')) {
      if (++nul == 2) break;
      continue;
    }
    if (nul == 1) labels.push_back(line);
  }
  return labels;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\t')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// A source of 1 V across a resistor, so every output V(A) is 1 once the source is on; the transient
// starts from V(A) = 0.
const std::string kUnitSource = "$$DES\n$CON:\nU=1;\nEND;\n$NET:\nE1(A,0)=U;\nR1(A,0)=1;\nEND;\n";

TEST(AnalysesAtTheirLimits, ADumpFileOfSixThousandOutputsKeepsOneRecordALine) {
  struct Case {
    const char* what;
    std::string parameters;  // of the transient
    std::string format;      // closing the $DUM subsection
    std::size_t columns;     // of the label record and of every value record
  };
  const Case cases[] = {
      {"default formats", "TIME=0,1,0.5;", "", 6000},
      {"a value format of the user", "TIME=0,1,0.5;", "VALUEFORMAT(E4T);\n", 6000},
      // The outer sweep adds its parameter as a last column: 6001 columns, the most a file has.
      {"an outer sweep's column", "TIME=0,1,0.5; SWEEP(U=1,2,1);", "", 6001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunTirmex(kUnitSource + "$$TRA\n$PAR: " + c.parameters + " END;\n$OUT: V(A); END;\n$DUM:\n" +
                       "FILENAME=<big.dmp>;\n" + Repeated("V(A);\n", 6000) + c.format + "END;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() > 3000 ? r.listing.size() - 3000 : 0);
    ASSERT_TRUE(r.HasFile("big.dmp"));
    const std::string dump = r.File("big.dmp");
    const std::vector<std::string> labels = LabelLines(dump);
    ASSERT_EQ(labels.size(), 1u);
    const std::vector<std::string> names = Fields(labels[0]);
    ASSERT_EQ(names.size(), c.columns);
    EXPECT_EQ(names[5999], "V(A)");
    if (c.columns == 6001) EXPECT_EQ(names[6000], "#U#");
    const std::vector<std::vector<double>> rows = DumpRows(dump);
    ASSERT_GE(rows.size(), 2u);
    for (const auto& row : rows) ASSERT_EQ(row.size(), c.columns);
    // The first record is the start (0 V), the last the source's 1 V in every column.
    EXPECT_EQ(rows.front()[0], 0.0);
    for (std::size_t k = 0; k < 6000; ++k) ASSERT_NEAR(rows.back()[k], 1.0, 1e-12) << k;
  }
}

TEST(AnalysesAtTheirLimits, OneOutputPastTheLimitOfAFormattedDumpIsRefused) {
  auto r = RunTirmex(kUnitSource + "$$TRA\n$PAR: TIME=0,1,0.5; END;\n$OUT: V(A); END;\n$DUM:\nFILENAME=<big.dmp>;\n" +
                     Repeated("V(A);\n", 6001) + "VALUEFORMAT(E4T);\nEND;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(r.listing, 2),
            (std::vector<std::string>{" Error 595  (during input decoding, section/subsection $$TRA $DUM)",
                                      " Attempt to dump too many outputs (max 6000 per dumpfile)."}))
      << r.listing.substr(r.listing.size() > 2000 ? r.listing.size() - 2000 : 0);
  EXPECT_FALSE(r.HasFile("big.dmp"));
  EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// The numbers (in 1PE13.6 form) of each line of a listing that holds any: the rows of its tables and
// the result lines of a DC sweep ("G= 1.000000E+00    V(B):   -6.823278E-01").
std::vector<std::vector<double>> ResultRows(const std::string& listing) {
  static const std::regex number(R"(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})");
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines(listing)) {
    std::vector<double> row;
    for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
      row.push_back(std::stod(it->str()));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

TEST(AnalysesAtTheirLimits, NumericTrapsEndInTheirNumberedErrorsAfterTheResultsBefore) {
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> block;  // the error block's first lines
    std::vector<double> lastResult;  // the last table row before the error (empty: none)
  };
  const Case cases[] = {
      // V(B) appears only squared: at the start V(B) = 0 and its Jacobian column is zero.
      {"a singular Jacobian at the operating point",
       "$$DES\n$NET:\nR1(A,0)=1;\nJ1(B,0)=V(B)*V(B);\nEND;\n$$D.C\n$OUT: V(B); END;\n$$STOP\n",
       {" Error 601  (in D.C. ANALYSIS)", " Substitution error. Jacobian or coefficient matrix is singular or"},
       {}},
      // G V (1 + V^2) = -1: V = -0.42385 at G = 2, the real root of V^3 + V + 1 at G = 1; at G = 0
      // the equation loses its variable.
      {"a singular Jacobian at a sweep point",
       "$$DES\n$CON:\nG=1;\nEND;\n$NET:\nR1(A,0)=1;\nJ1(B,0)=G*V(B)*(1+V(B)*V(B));\nJ2(B,0)=1;\nEND;\n$$D.C\n"
       "$PAR: SWEEP(G=2,-2,-1); END;\n$OUT: V(B); END;\n$$STOP\n",
       {" Error 601  (in D.C. ANALYSIS)", " Substitution error. Jacobian or coefficient matrix is singular or"},
       {1.0, -0.6823278038280193}},
      // V(B) = -1 while TIME <= 0.5; after it the equation of V(B) is 1 = 0.
      {"a singular Jacobian in the middle of a transient",
       "$$DES\n$NET:\nC1(A,0)=1;\nR1(A,0)=1;\nJ1(B,0)=IFGT(TIME,0.5,0,1)*V(B);\nJ2(B,0)=1;\nEND;\n$$TRA\n"
       "$PAR: TIME=0,1,0.1; END;\n$OUT: V(B); END;\n$$STOP\n",
       {" Error 601  (in TRANSIENT ANALYSIS)", " Substitution error. Jacobian or coefficient matrix is singular or"},
       {0.4, -1.0}},
      // EXP(1E6) overflows at the given start; the solution itself is V = ln(2)/1E6.
      {"an exponential that overflows",
       "$$DES\n$NET:\nJ1(A,0)=EXP(1E6*V(A));\nJ2(A,0)=-2;\nEND;\n$$D.C\n$INI: V(A)=1; END;\n$OUT: V(A); END;\n$$STOP\n",
       {" Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(r.listing, c.block.size()), c.block) << r.listing;
    const std::vector<std::vector<double>> rows = ResultRows(r.listing.substr(0, r.listing.find(" *********")));
    if (c.lastResult.empty()) {
      EXPECT_TRUE(rows.empty()) << r.listing;
    } else {
      ASSERT_FALSE(rows.empty()) << r.listing;
      ASSERT_EQ(rows.back().size(), c.lastResult.size());
      for (std::size_t k = 0; k < c.lastResult.size(); ++k) EXPECT_NEAR(rows.back()[k], c.lastResult[k], 1e-6);
    }
    EXPECT_EQ(r.listing.find("NaN"), std::string::npos);
    EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  }
}

}  // namespace

namespace {

// A frequency of zero is a point like any other: the divider with its capacitor open, and the group
// delay of H = 0.5 / (1 + j w RC/2), RC/2 = 0.5 ms, which holds at every frequency of the low end.
TEST(AnalysesAtTheirLimits, AnACSweepFromAFrequencyOfZero) {
  auto r = RunTirmex(
      "AC at zero\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n"
      "$SOU: E1=1; END;\n$PAR: FREQ=0,2,1; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  std::vector<std::vector<double>> rows;
  for (const std::string& line : Lines(r.listing)) {
    std::vector<double> row;
    const char* p = line.c_str();
    char* end = nullptr;
    for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
      row.push_back(v);
      p = end;
    }
    if (row.size() == 7 && *p == '\0') rows.push_back(row);  // FREQ REAL IMAG MAGN ANGLE DB GR-DEL
  }
  ASSERT_EQ(rows.size(), 3u) << r.listing;
  for (const auto& row : rows) {
    const double w = 2 * M_PI * row[0], tau = 0.5e-3;
    const double re = 0.5 / (1 + w * w * tau * tau), im = -0.5 * w * tau / (1 + w * w * tau * tau);
    EXPECT_NEAR(row[1], re, 1e-3 * 0.5);
    EXPECT_NEAR(row[2], im, 1e-3 * std::max(std::fabs(im), 1e-9));
    EXPECT_NEAR(row[6], tau, 1e-3 * tau);
  }
  EXPECT_EQ(r.listing.find("NaN"), std::string::npos);
}

}  // namespace
