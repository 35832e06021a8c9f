// Runs at the edges of what the analyses take: dump files of the most outputs a file may hold, the
// most events, breakpoints, delay references, periods, period ends, spectrum outputs and sweep steps
// with one more of each, the orders of pole-zero analysis, and the numeric traps a hand-written
// description sets (singular Jacobians at the operating point, at a sweep point and in the middle of
// a transient, a step below its minimum, exponentials and values that overflow). Each run ends with
// its results or with its numbered error, the listing whole up to there, and no NaN printed as a
// result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::ErrorBlock;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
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
    if (c.columns == 6001) {
      EXPECT_EQ(names[6000], "#U#");
    }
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
    double tolerance = 1e-6;         // of its values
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
      // dV/dt = V^2 from V = 1 runs to 1 / (1 - t), which no step can follow to t = 1.
      {"a step below its minimum",
       "$$DES\n$NET:\nC1(A,0)=1;\nJ1(A,0)=-V(A)*V(A);\nEND;\n$$TRA\n$INI: V(A)=1; END;\n"
       "$PAR: TIME=0,2,0.25; ERROR=1E-7; END;\n$OUT: V(A); END;\n$$STOP\n",
       {" Error 607  (in TRANSIENT ANALYSIS)", " Integration-divergence. timestep cannot be further reduced"},
       {0.75, 4.0},
       1e-3},
      // EXP(1E6) overflows at the given start; the solution itself is V = ln(2)/1E6.
      {"an exponential that overflows",
       "$$DES\n$NET:\nJ1(A,0)=EXP(1E6*V(A));\nJ2(A,0)=-2;\nEND;\n$$D.C\n$INI: V(A)=1; END;\n$OUT: V(A); END;\n$$STOP\n",
       {" Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution"},
       {}},
      // A value past the largest double, the product of a factor and a function each in range, is
      // known only once evaluated; the solve that fails on it names its element.
      {"a source past the largest double at the operating point",
       "$$DES\n$NET:\nE1(A,0)=1E99*1E99*(1+TIME)*1E99*1E99;\nR1(A,0)=1;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n",
       {" Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution",
        " [$NETWORK: E1 not a finite number]"},
       {}},
      // 1 V up to TIME = 0.5, then past the largest double.
      {"a source past the largest double in the middle of a transient",
       "$$DES\n$NET:\nE1(A,0)=1E99*1E99*1E99*IFGT(TIME,0.5,1E99,1E-99*1E-99*1E-99);\nR1(A,0)=1;\nEND;\n$$TRA\n"
       "$PAR: TIME=0,1,0.1; END;\n$OUT: V(A); END;\n$$STOP\n",
       {" Error 607  (in TRANSIENT ANALYSIS)", " Integration-divergence. timestep cannot be further reduced",
        " [$NETWORK: E1 not a finite number at TIME= 5.00000E-01]"},
       {0.5, 1.0}},
      // A % variable computed apart from the equations, which nothing of them reads.
      {"an explicit variable past the largest double",
       "$$DES\n$NET:\nE1(A,0)=1+TIME;\nR1(A,0)=1;\n%Z=1E99*1E99*V(A)*1E99*1E99;\nEND;\n$$D.C\n$OUT: V(A); %Z; END;\n"
       "$$STOP\n",
       {" Error 515  (in D.C. ANALYSIS)", " Function evaluation error:", " [Value not a finite number]",
        " referenced in specification of variable:", " $NETWORK: %Z"},
       {}},
      // The conductance of J9 inside the model use X1 is past the largest double: the complex matrix
      // is singular, and the element is named beside its row.
      {"a conductance past the largest double in an AC analysis",
       "$$DES\n$MOD:\nSINK(P,Q);\nJ9(P,Q)=1E99*1E99*V(P,Q)*1E99*1E99;\nEND;\n$NET:\nE1(A,0)=0;\nR1(A,B)=1k;\n"
       "X1(B,0)=SINK;\nEND;\n$$A.C\n$SOURCES: E1=1; END;\n$PAR: FREQ=10,100,10; END;\n$OUT: V(B); END;\n$$STOP\n",
       {" Error 601  (in A.C. ANALYSIS)", " Substitution error. Jacobian or coefficient matrix is singular or",
        " ill-conditioned", " [$NETWORK: X1(J9) not a finite number]"},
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
      for (std::size_t k = 0; k < c.lastResult.size(); ++k) EXPECT_NEAR(rows.back()[k], c.lastResult[k], c.tolerance);
    }
    EXPECT_EQ(r.listing.find("NaN"), std::string::npos);
    EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
  }
}

// The lines of the listing's error block, from its number to the last routine of the trace.
std::vector<std::string> WholeErrorBlock(const std::string& listing) {
  std::vector<std::string> block;
  bool in = false;
  for (const std::string& line : Lines(listing)) {
    if (!in) {
      in = line == " *********";
      continue;
    }
    if (line == " EXECUTION OF TIRMEX TERMINATED") break;
    block.push_back(line);
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  return block;
}

// A run-time error tells the routine that raised it and its local index there, after the number, the
// message and the object the user reads.
TEST(AnalysesAtTheirLimits, RunTimeErrorsNameTheirRoutineAndLocalIndex) {
  struct Case {
    const char* what;
    std::string description;
    std::string number;   // the block's first line
    std::string context;  // a line of the block naming the object ("" for none looked for)
    std::string index;    // the local index line
    std::string routine;  // the trace's last line
  };
  const std::string index1 = " Error code:   1  in suboutine level:";
  // A node X that only a current source reaches: the AC matrix has an empty row at every frequency.
  const std::string floatingNode =
      "$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nJ1(X,0)=1m;\nEND;\n$$A.C\n$SOU: E1=1; END;\n";
  const Case cases[] = {
      {"a port on the reference",
       "$$DES\n$NET:\nR1(A,0)=100;\nEND;\n$$A.C\n$SOU: PORT(1)=NODE(0); END;\n"
       "$PAR: FREQ=1,10,1; END;\n$OUT: Y11; END;\n$$STOP\n",
       " Error 612  (in A.C. ANALYSIS)", " Port-mode error: Y-matrix is not defined", index1, " [ACPORT]"},
      {"a sweep of one step too many",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n"
       "$SOU: E1=1; END;\n$PAR: FREQ=0,100000001,1; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       " Error 652  (during set-up of equation system)", " [FREQ]", index1, " [conel]"},
      {"a singular Jacobian at the operating point",
       "$$DES\n$NET:\nR1(A,0)=1;\nJ1(B,0)=V(B)*V(B);\nEND;\n$$D.C\n$OUT: V(B); END;\n$$STOP\n",
       " Error 601  (in D.C. ANALYSIS)", " Row:    V(B)", index1, " [correctd]"},
      {"a singular AC matrix", floatingNode + "$PAR: FREQ=1,10,10; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       " Error 601  (in A.C. ANALYSIS)", " Row:    V(X)", index1, " [ccorr]"},
      {"a singular AC matrix under pole-zero analysis",
       floatingNode + "$PAR: FREQ=1,10,10; POLZER=1000; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       " Error 627  (in A.C. ANALYSIS)", " [V(X)]", index1, " [ComplexDeterminant]"},
      // X meets only a capacitor: singular at 0 Hz alone, which the pole-zero samples miss and the
      // sweep's first point meets.
      {"a singular AC matrix at 0 Hz under pole-zero analysis",
       "$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,X)=1u;\nEND;\n$$A.C\n$SOU: E1=1; END;\n"
       "$PAR: FREQ=0,10,10; POLZER=1000; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       " Error 651  (in A.C. ANALYSIS)", "", index1, " [CSUBLK]"},
      // C meets only L1, which hands the transient to dynamic pivoting; V(D) loses its equation after 1 us.
      {"a singular Jacobian under dynamic pivoting",
       "$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1E6*TIME);\nR1(A,B)=1E3;\nR2(B,0)=1E3;\nL1(C,B)=1E3;\n"
       "J1(D,0)=IFGT(TIME,1E-6,0,1)*V(D);\nJ2(D,0)=1;\nEND;\n$$TRA\n$PAR: TIME=0,2E-6,5E-8; ERROR=1E-6; "
       "HMAX=2E-9; END;\n$OUT: V(D); END;\n$$STOP\n",
       " Error 627  (in TRANSIENT ANALYSIS)", " [V(D)]", index1, " [LUFACT]"},
      // B meets only capacitors: the network reaches the reference otherwise, so the operating point
      // finds the node in its singular matrix.
      {"a node that only capacitors reach",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nC1(A,B)=1u;\nC2(B,0)=1u;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n",
       " Error 601  (in D.C. ANALYSIS)", " Row:    V(B)", index1, " [correctd]"},
      // An evaluation error names the component whose value failed.
      {"a division by zero in a component",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nJ2(OUT,0)=1/(V(OUT)-V(OUT));\nEND;\n$$D.C\n$OUT: V(OUT); "
       "END;\n$$STOP\n",
       " Error 505  (in D.C. ANALYSIS)", " in specification of J2 in $NET", " Error code:   5  in suboutine level:",
       " [FUNVAL]"},
      // A**B needs a base above 0: V(A) starts at 0 in the operating point's first evaluation.
      {"a power of a node voltage at its zero start",
       "$$DES\n$NET:\nE1(IN,0)=2;\nR1(IN,A)=1k;\nJ1(A,0)=1m*V(A)**2;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n",
       " Error 506  (in D.C. ANALYSIS)", " in specification of J1 in $NET", " Error code:   6  in suboutine level:",
       " [FUNVAL]"},
      // A % variable computed apart from the equation system names no statement; kept in the system
      // (NOEXPLI) it is named as a component is.
      {"a square root of a negative number in an explicit % variable",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nR2(A,0)=1k;\n%Z=SQRT(V(A)-1);\nEND;\n$$D.C\n$OUT: %Z; "
       "END;\n$$STOP\n",
       " Error 510  (in D.C. ANALYSIS)", "", " Error code:   4  in suboutine level:", " [MORVFU]"},
      {"a square root of a negative number in a % variable of the system",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nR2(A,0)=1k;\n%Z=SQRT(V(A)-1);\nEND;\n$$D.C\n"
       "$PAR: NOEXPLI; END;\n$OUT: %Z; END;\n$$STOP\n",
       " Error 510  (in D.C. ANALYSIS)", " in specification of Z in $NET", " Error code:   4  in suboutine level:",
       " [MORVFU]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 1);
    const std::vector<std::string> block = WholeErrorBlock(r.listing);
    ASSERT_GE(block.size(), 3u) << r.listing;
    EXPECT_EQ(block.front(), c.number);
    if (!c.context.empty()) EXPECT_NE(std::find(block.begin(), block.end(), c.context), block.end()) << r.listing;
    if (c.context.empty())
      for (const std::string& line : block) EXPECT_NE(line.rfind(" in specification of", 0), 0u) << r.listing;
    EXPECT_NE(std::find(block.begin(), block.end(), c.index), block.end()) << r.listing;
    EXPECT_EQ(block.back(), c.routine) << r.listing;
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

namespace {

// The times of the console's event lines (" EVENT AT TIME: t;  label") with their labels.
std::vector<std::pair<double, std::string>> ConsoleEvents(const std::string& console) {
  static const std::regex line(R"(^ EVENT AT TIME: +(\S+);  (.*)$)");
  std::vector<std::pair<double, std::string>> events;
  std::smatch m;
  for (const std::string& l : Lines(console))
    if (std::regex_match(l, m, line)) events.emplace_back(std::stod(m[1]), m[2]);
  return events;
}

// V(OUT) = 1 - exp(-t / 1 ms) from 0: the source is on from the start.
const std::string kRcStep = "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n";

// 1000 event statements, the most a $DET subsection takes: every level is crossed once on the way
// up and each crossing is located at t = -RC ln(1 - level) and named. The levels start above what
// the first steps pass, whose start values are only recorded.
TEST(AnalysesAtTheirLimits, AThousandCrossingEventsAreEachLocatedAndNamed) {
  std::string levels;
  for (int k = 1; k <= 1000; ++k) levels += "V(OUT)=" + std::to_string(0.05 + 0.0008 * k) + ";\n";
  const std::string head = "Events\n" + kRcStep + "END;\n$$TRA\n$PAR: TIME=0,3m,1m; ERROR=1E-6; END;\n$DET:\n";
  const std::string tail = "END;\n$OUT: V(OUT); END;\n$$STOP\n";
  auto r = RunTirmex(head + levels + tail);
  ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() > 3000 ? r.listing.size() - 3000 : 0);
  const auto events = ConsoleEvents(r.console);
  ASSERT_EQ(events.size(), 1000u);
  for (int k = 1; k <= 1000; ++k) {
    const double level = 0.05 + 0.0008 * k;
    const auto& [time, label] = events[static_cast<std::size_t>(k - 1)];
    ASSERT_EQ(label.rfind("V(OUT)=", 0), 0u) << label;
    EXPECT_NEAR(std::stod(label.substr(7)), level, 1e-9) << label;
    EXPECT_NE(label.find(";  UP"), std::string::npos) << label;
    const double exact = -1e-3 * std::log(1.0 - level);
    EXPECT_NEAR(time, exact, 2e-3 * exact) << k;
  }

  // One statement more is refused while the subsection is decoded.
  auto over = RunTirmex(head + levels + "V(OUT)=0.95;\n" + tail);
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(over.listing, 2),
            (std::vector<std::string>{" Error 283  (during input decoding, section/subsection $$TRA $DET)",
                                      " Too many events"}));
  EXPECT_TRUE(ConsoleEvents(over.console).empty());
}

// Breakpoints: 1000 event statements on TIME and 400 ZEROREF time events (the most of each) give
// 1400 breakpoints, more than the list starts with. Every one ends a step exactly, once.
TEST(AnalysesAtTheirLimits, FourteenHundredBreakpointsAreEachHitOnce) {
  std::string network = kRcStep, statements;
  std::vector<double> times;
  for (int k = 1; k <= 400; ++k) {
    network += "J" + std::to_string(k) + "(OUT,0)=1E-12*ZEROREF(TIME-" + std::to_string(2 * k + 1) + "u);\n";
    times.push_back((2 * k + 1) * 1e-6);
  }
  for (int k = 1; k <= 1000; ++k) {
    statements += "TIME=" + std::to_string(2 * k) + "u;\n";
    times.push_back(2 * k * 1e-6);
  }
  std::sort(times.begin(), times.end());
  const std::string transient = "END;\n$$TRA\n$PAR: TIME=0,3m,1m; ERROR=1E-6; END;\n$DET:\n" + statements +
                                "END;\n$OUT: V(OUT); END;\n$$STOP\n";
  auto r = RunTirmex("Breakpoints\n" + network + transient);
  ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() > 3000 ? r.listing.size() - 3000 : 0);
  const auto events = ConsoleEvents(r.console);
  ASSERT_EQ(events.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(events[i].first, times[i], 1e-15) << i;
    EXPECT_EQ(events[i].second, "TimeControlled");
  }
  // The steps that end on them keep the solution on its closed form.
  const auto rows = ResultRows(r.listing.substr(0, r.listing.find("EXECUTION OF")));
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back().back(), 1.0 - std::exp(-3.0), 1e-3);

  // A 401st time event has no room in the table of event times.
  auto over = RunTirmex("Breakpoints\n" + network + "J401(OUT,0)=1E-12*ZEROREF(TIME-2.5m);\n" + transient);
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(over.listing, 2),
            (std::vector<std::string>{" Error 283  (during input decoding, section/subsection $$DES $NET)",
                                      " Too many events"}));
}

// 800 delay references, the most a run holds: V(OUT) = -sum over k of (t - k us) at 1 ms, each
// delayed ramp exact on its interpolating polynomial. The 801st is refused when the equations are
// set up.
TEST(AnalysesAtTheirLimits, EightHundredDelayReferencesAndOneMore) {
  std::string network = "Delays\n$$DES\n$NET:\nE1(IN,0)=TIME;\nR1(IN,0)=1k;\nR2(OUT,0)=1;\n";
  for (int k = 1; k <= 800; ++k) network += "J" + std::to_string(k) + "(OUT,0)=DEL(V(IN)," + std::to_string(k) + "u);\n";
  const std::string transient = "END;\n$$TRA\n$PAR: TIME=0,1m,0.5m; END;\n$OUT: V(OUT); END;\n$$STOP\n";
  auto r = RunTirmex(network + transient);
  ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() > 3000 ? r.listing.size() - 3000 : 0);
  const auto rows = ResultRows(r.listing.substr(0, r.listing.find("EXECUTION OF")));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.back()[0], 1e-3);
  EXPECT_NEAR(rows.back()[1], -(800 * 1e-3 - 1e-6 * 800 * 801 / 2), 1e-6);

  auto over = RunTirmex(network + "J801(OUT,0)=DEL(V(IN),801u);\n" + transient);
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(over.listing, 2), (std::vector<std::string>{" Error 255  (during set-up of equation system)",
                                                                  " Two many delay references"}));
  EXPECT_EQ(Lines(over.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
}

// The square wave into an RC of the periodic steady state's tests (RC = T = 1 ms): its periodic
// solution at the start of a period is -tanh(T / 4RC).
std::string SquareWaveRc(const std::string& parameters) {
  return "RC square\n$$DES\n$NET:\nE1(IN,0)=SIGN(SIN(2*PI*TIME/1m));\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
         "$$PER\n$PAR: PERIOD=1m; " +
         parameters + " END;\n$DET: JUMP(MOD(TIME,1m)=0.5m); JUMP(MOD(TIME,1m)=0); END;\n$OUT: V(OUT); END;\n$$STOP\n";
}

// 399 sections of L = 1 mH into R = 1 Ohm on one sine source: 400 nodes and 800 variables, the most a
// description has, leave the extrapolation room for 2M + 2 = 5 period ends (4800 / 800 - 1): M = 1
// runs, M = 2 is refused. Each section's V(N) = sin(wt - atan(wL/R)) / sqrt(1 + (wL/R)^2).
std::string RlSections(int M) {
  std::string s = "RL sections\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*TIME/1m);\n";
  for (int i = 1; i <= 399; ++i)
    s += "L" + std::to_string(i) + "(IN,N" + std::to_string(i) + ")=1m; R" + std::to_string(i) + "(N" +
         std::to_string(i) + ",0)=1;\n";
  return s + "END;\n$$PER\n$PAR: PERIOD=1m; M=" + std::to_string(M) + "; END;\n$OUT: V(N1); V(N399); END;\n$$STOP\n";
}

// Ten outputs of the spectrum, the most it takes: %Xi = i cos(2 pi t / T) has the magnitude i / 2 at
// the fundamental.
std::string SpectrumOutputs(int n) {
  std::string s = "Cosines\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*TIME/1m);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n";
  for (int i = 1; i <= n; ++i) s += "%X" + std::to_string(i) + "=" + std::to_string(i) + "*COS(2*PI*TIME/1m);\n";
  s += "END;\n$$PER\n$PAR: PERIOD=1m; FFT; END;\n$OUT: V(OUT); END;\n$OUT: MODE=FFT;\n";
  for (int i = 1; i <= n; ++i) s += "%X" + std::to_string(i) + ";\n";
  return s + "END;\n$$STOP\n";
}

TEST(AnalysesAtTheirLimits, PeriodicSteadyStatesAtTheirLimitsAndOnePast) {
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> block;  // empty: the run ends well
    std::string closing = "";        // its closing line
    double start = 0.0;              // the final period's first row: TIME,
    double expected = 0.0;           // and the closed form of its first variable
  };
  const double wL = 2 * M_PI;
  const double rl = std::sin(-std::atan(wL)) / std::sqrt(1 + wL * wL);
  const Case cases[] = {
      {"Q + 2 M NPER = 50 periods", SquareWaveRc("Q=48; M=1; NPER=1;"), {}, "  STEADY STATE SOLUTION", 0.0,
       -std::tanh(0.25)},
      {"51 periods", SquareWaveRc("Q=49; M=1; NPER=1;"),
       {" Error 243  (during input decoding, section/subsection $$PER $PAR)",
        " Total number of periods (Q + 2*M*NPER) must not exceed 50"}},
      {"50 periods without extrapolation", SquareWaveRc("NEXTRAP=0; Q=50;"), {},
       "  NO EXTRAPOLATIONS.  SOLUTION AFTER 50 PERIOD(S)", 0.0, -std::tanh(0.25)},
      {"51 periods without extrapolation", SquareWaveRc("NEXTRAP=0; Q=51;"),
       {" Error 242  (during input decoding, section/subsection $$PER $PAR)", " Number of periods must not exceed 50"}},
      {"800 variables, M = 1", RlSections(1), {}, "  STEADY STATE SOLUTION", 0.0, rl},
      {"800 variables, M = 2", RlSections(2),
       {" Error 616  (in PERIODIC STEADY STATE ANALYSIS)", " Too many slow decaying transients", " [MAX  1]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = RunTirmex(c.description);
    if (!c.block.empty()) {
      EXPECT_EQ(r.exitStatus, 1);
      EXPECT_EQ(ErrorBlock(r.listing, c.block.size()), c.block) << r.listing;
      EXPECT_EQ(r.listing.find("SOLUTION DUMPED AT TIME="), std::string::npos);
      EXPECT_EQ(Lines(r.listing).back(), " EXECUTION OF TIRMEX TERMINATED");
      continue;
    }
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::size_t closing = r.listing.rfind(c.closing);
    ASSERT_NE(closing, std::string::npos) << r.listing;
    const auto rows = ResultRows(r.listing.substr(closing, r.listing.find(" ******", closing) - closing));
    ASSERT_FALSE(rows.empty()) << r.listing.substr(closing);
    EXPECT_EQ(rows.front()[0], c.start);
    EXPECT_NEAR(rows.front()[1], c.expected, 2e-3);
    EXPECT_EQ(r.listing.find("NaN"), std::string::npos);
  }
}

TEST(AnalysesAtTheirLimits, TenSpectrumOutputsAndOneMore) {
  auto r = RunTirmex(SpectrumOutputs(10));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::size_t spectrum = r.listing.find("PERIODIC STEADY STATE ANALYSIS: FREQ SPECTRUM");
  ASSERT_NE(spectrum, std::string::npos) << r.listing;
  // The fundamental's row of each output: I6, 2X, 1PD12.5, 1X, then REAL, IMAG and MAGN in D10.3.
  const std::regex fundamental(R"(^ +1  ( [0-9]\.[0-9]{5}D[-+][0-9]{2}) (.{10}) (.{10}) (.{10}) .*$)");
  std::vector<double> magnitudes;
  std::smatch m;
  for (const std::string& line : Lines(r.listing.substr(spectrum)))
    if (std::regex_match(line, m, fundamental)) {
      std::string text = m[4];
      std::replace(text.begin(), text.end(), 'D', 'E');
      magnitudes.push_back(std::stod(text));
    }
  ASSERT_EQ(magnitudes.size(), 10u) << r.listing.substr(spectrum);
  for (int i = 1; i <= 10; ++i) EXPECT_NEAR(magnitudes[static_cast<std::size_t>(i - 1)], i / 2.0, 1e-3 * i);

  auto over = RunTirmex(SpectrumOutputs(11));
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(over.listing, 2),
            (std::vector<std::string>{" Error 654  (in PERIODIC STEADY STATE ANALYSIS)",
                                      " Periodic steady state: at most 10 outputs for the frequency spectrum"}))
      << over.listing;
}

// The most steps a sweep range may take is 1E8: one more is refused before the analysis starts,
// with the range's name.
TEST(AnalysesAtTheirLimits, AnACSweepOfMoreThanTheMostStepsIsRefused) {
  auto r = RunTirmex(
      "AC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n$SOU: E1=1; END;\n"
      "$PAR: FREQ=0,100000001,1; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(r.listing, 4),
            (std::vector<std::string>{" Error 652  (during set-up of equation system)",
                                      " Sweep range can not be stepped (zero step, more than 1E8 steps, or a",
                                      " LOG range that is not positive or has no point per decade)", " [FREQ]"}));
}

// An RC ladder of n sections (R = 1k, C = 1u, open end) has the poles -4 sin^2((2k - 1) pi / (4n + 2)) / RC.
// The pole-zero analysis lists all n of them, each exact pole inside the error radius it prints: at
// 12 sections to a part in ten thousand, at 20, where the poles span more than the samples resolve,
// with radii that say so.
TEST(AnalysesAtTheirLimits, PoleZeroOrdersListEveryPoleWithinItsErrorRadius) {
  for (int n : {12, 20}) {
    SCOPED_TRACE(n);
    std::string description = "Ladder\n$$DES\n$NET:\nE1(N0,0)=0;\n";
    for (int k = 1; k <= n; ++k)
      description += "R" + std::to_string(k) + "(N" + std::to_string(k - 1) + ",N" + std::to_string(k) + ")=1k; C" +
                     std::to_string(k) + "(N" + std::to_string(k) + ",0)=1u;\n";
    description += "END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=100,100; POLZER=100; END;\n$OUT: V(N" +
                   std::to_string(n) + "); END;\n$$STOP\n";
    auto r = RunTirmex(description);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::size_t at = r.listing.find("SYSTEM POLES");
    ASSERT_NE(at, std::string::npos) << r.listing;
    static const std::regex root(R"(^ +(-?[0-9]\.[0-9]{15}D[-+][0-9]{2}) +(-?[0-9]\.[0-9]{15}D[-+][0-9]{2}) +(\S+)$)");
    auto number = [](std::string text) {
      std::replace(text.begin(), text.end(), 'D', 'E');
      return std::stod(text);
    };
    struct Pole {
      double re, im, radius;
    };
    std::vector<Pole> poles;
    std::smatch m;
    for (const std::string& line : Lines(r.listing.substr(at))) {
      if (std::regex_match(line, m, root)) {
        poles.push_back({number(m[1]), number(m[2]), std::stod(m[3])});
      } else if (!poles.empty()) {
        break;
      }
    }
    ASSERT_EQ(poles.size(), static_cast<std::size_t>(n)) << r.listing.substr(at);
    for (int k = 1; k <= n; ++k) {
      const double exact = -4.0 * std::pow(std::sin((2 * k - 1) * M_PI / (4 * n + 2)), 2) / 1e-3;
      bool covered = false;
      for (const Pole& p : poles)
        covered = covered || std::hypot(p.re - exact, p.im) <= p.radius * 1.01 + 1e-9 * std::fabs(exact);
      EXPECT_TRUE(covered) << exact;
      if (n == 12) {
        double nearest = HUGE_VAL;
        for (const Pole& p : poles) nearest = std::min(nearest, std::hypot(p.re - exact, p.im));
        EXPECT_LT(nearest, 1e-4 * std::fabs(exact)) << exact;
      }
    }
  }
}

// Two hundred RL circuits (E = 1 V, R = 1 Ohm, L = 1 mH, L/R = 1 ms): 400 nodes and 400 currents,
// every one of them an unknown of the equation system, the last of them I(L200), variable 800. In
// each analysis I(L200) follows its closed form like I(L1): 1 A at DC, 1 - exp(-t/1ms) in the
// transient (crossing 0.5 at ln 2 ms, seen by the event detection, the post-processing and the
// dump), 1/(1 + j) at 1000 rad/s.
TEST(AnalysesAtTheirLimits, EightHundredUnknownsInEveryAnalysis) {
  const std::string network =
      "RL circuits\n$$DES\n$NET:\nFOR(K=1,200)DO\nE[K](A[K],0)=1; R[K](A[K],B[K])=1; L[K](B[K],0)=1m;\nENDDO;\nEND;\n";
  const auto dc = RunTirmex(network + "$$D.C\n$OUT: I(L1); I(L200); V(B200); END;\n$$STOP\n");
  ASSERT_EQ(dc.exitStatus, 0) << dc.listing;
  EXPECT_NE(dc.listing.find("Number of variables:  800     (of which  800 are implicit)"), std::string::npos);
  const auto point = ResultRows(dc.listing.substr(0, dc.listing.find("Number of variables")));
  ASSERT_EQ(point.size(), 3u) << dc.listing;
  EXPECT_EQ(point[0].back(), 1.0);
  EXPECT_EQ(point[1].back(), 1.0);
  EXPECT_EQ(point[2].back(), 0.0);

  const auto tr = RunTirmex(network +
                            "$$TRA\n$PAR: TIME=0,1m,1m; ERROR=1E-6; END;\n$POS: P=2*I(L200); END;\n"
                            "$DET: I(L200)=0.5; END;\n$OUT: I(L1); I(L200); P; END;\n"
                            "$DUM: TIME=0,1m,1m; TIME; I(L200); END;\n$$STOP\n");
  ASSERT_EQ(tr.exitStatus, 0) << tr.listing;
  const double rise = 1.0 - std::exp(-1.0);
  const auto rows = ResultRows(tr.listing.substr(0, tr.listing.find("Number of variables")));
  ASSERT_EQ(rows.size(), 2u) << tr.listing;
  ASSERT_EQ(rows[1].size(), 4u);
  EXPECT_NEAR(rows[1][1], rise, 1e-4 * rise);
  EXPECT_NEAR(rows[1][2], rise, 1e-4 * rise);
  EXPECT_NEAR(rows[1][3], 2 * rise, 2e-4 * rise);
  const auto dumped = DumpRows(tr.File("tirmex.dmp"));
  ASSERT_EQ(dumped.size(), 2u);
  EXPECT_NEAR(dumped[1][1], rise, 1e-4);
  const std::size_t event = tr.console.find(" EVENT AT TIME:  ");
  ASSERT_NE(event, std::string::npos) << tr.console;
  EXPECT_NEAR(std::stod(tr.console.substr(event + 17, 16)), std::log(2.0) * 1e-3, 1e-4 * std::log(2.0) * 1e-3);

  const auto ac = RunTirmex(network +
                            "$$A.C\n$SOU: E1=1; E200=1; END;\n$PAR: OMEGA=1000,1000,1; END;\n"
                            "$OUT: (I(L1),FOR=MAGN,ANGLE); (I(L200),FOR=MAGN,ANGLE); END;\n$$STOP\n");
  ASSERT_EQ(ac.exitStatus, 0) << ac.listing;
  int tables = 0;
  for (const std::string& line : Lines(ac.listing)) {
    double f = 0, magnitude = 0, angle = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &f, &magnitude, &angle) != 3) continue;
    ++tables;
    EXPECT_NEAR(magnitude, std::sqrt(0.5), 1e-3) << line;
    EXPECT_NEAR(angle, -45.0, 1e-3) << line;
  }
  EXPECT_EQ(tables, 2) << ac.listing;
}

// One source fed by fourteen explicit sums of sixty unknowns each, the sums overlapping so that each
// of the 420 unknowns comes twice: 780 unknowns in the equation system and one component that
// depends on 420 of them. On the ladder E1 = 1 V, L1 ... L389, a 1 kOhm resistor from every node
// after the first, the source J0 = 1u (S1 + ... + S14) = 2u (390 + sum of (390 - k) mA - 30 J0)
// over V(N1 ... N390) and I(L1 ... L30), and I(L1) = 389 mA - J0.
TEST(AnalysesAtTheirLimits, AComponentOnFourHundredAndTwentyUnknowns) {
  std::vector<std::string> unknowns;
  for (int k = 1; k <= 390; ++k) unknowns.push_back("V(N" + std::to_string(k) + ")");
  for (int k = 1; k <= 30; ++k) unknowns.push_back("I(L" + std::to_string(k) + ")");
  std::string d = "Sums\n$$DES\n$NET:\nE1(N1,0)=1;\nFOR(I=1,389)DO L[I](N[I],N[I+1])=1m; R[I](N[I+1],0)=1k; ENDDO;\n";
  std::string source = "J0(0,N390)=1E-6*(";
  for (int g = 0; g < 14; ++g) {
    std::string line = "%S" + std::to_string(g + 1) + "=";
    for (int j = 0; j < 60; ++j) {
      const std::string term = (j > 0 ? "+" : "") + unknowns[static_cast<std::size_t>((30 * g + j) % 420)];
      if (line.size() + term.size() > 78) {
        d += line + "\n";
        line.clear();
      }
      line += term;
    }
    d += line + ";\n";
    source += (g > 0 ? "+%S" : "%S") + std::to_string(g + 1) + (g == 6 ? "\n" : "");
  }
  d += source + ");\nEND;\n$$D.C\n$OUT: I(L1); END;\n$$STOP\n";
  const auto r = RunTirmex(d);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_NE(r.listing.find("Number of variables:  794     (of which  780 are implicit)"), std::string::npos) << r.listing;
  const double j0 = 2e-6 * (390 + (30 * 390 - 465) * 1e-3) / (1 + 60e-6);
  const auto rows = ResultRows(r.listing.substr(0, r.listing.find("Number of variables")));
  ASSERT_EQ(rows.size(), 1u) << r.listing;
  EXPECT_NEAR(rows[0].back(), 0.389 - j0, 1e-6);
}

}  // namespace

namespace {

// An unstable network (largest pole +9.68E4 per second): its values pass 1E24 well before the stop.
// Beside them, I(L1), which KCL holds at 0, carries the rounding of the terms of its own equation;
// measured against a weight of 1 its noise once held the steps at 1e-12 s for ever. Weighed by that
// rounding, the run follows the growth and ends with message 610 when the history's products pass
// their bound, at values near 1E42.
TEST(AnalysesAtTheirLimits, AnUnstableNetworkFollowsItsGrowthToTheOverflowBound) {
  const std::string description =
      "An unstable network\n$$DES\n$NET:\nE1(N0,0)=1.2*SIN(2*PI*1.6E3*TIME);\nR1(N0,N1)=190;\nR3(N16,N1)=1E4;\n"
      "L1(N5,N16)=5.2;\nR6(N9,N16)=2.3E4;\nL3(N14,N16)=1.7E-2;\nR7(N3,N1)=2.8E3;\nR11(N17,N9)=1.9E3;\nL5(N15,N8)=2.5;\n"
      "L7(N10,N15)=5.4;\nR14(N17,N10)=1.7E4;\nC2(N3,N10)=2.5E-7;\nC3(N10,N8)=1.9E-6;\nM2(L7,L1)=2.5;\n"
      "JF1(0,N15)=-0.47*I(L3);\nEV1(N18,0)=0.23*V(N5,N8);\nR15(N18,N14)=600;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,1.12E-3,5.6E-6; ERROR=1E-8; END;\n$OUT: V(N5); END;\n$$STOP\n";
  tirmex_test::RunOptions options;
  options.timeoutSeconds = 120;
  const auto r = RunTirmex(description, options);
  ASSERT_EQ(r.exitStatus, 1) << r.listing.substr(r.listing.size() - std::min<std::size_t>(r.listing.size(), 600));
  EXPECT_EQ(ErrorBlock(r.listing, 2),
            (std::vector<std::string>{" Error 610  (in TRANSIENT ANALYSIS)", " Overflow in numerical integration"}));
  // The listed V(N5) against the growth of the largest pole, over the last millisecond's rows.
  static const std::regex row(R"(^ +([-0-9.]+E[-+]\d+) +([-0-9.]+E[-+]\d+)\s*$)");
  std::vector<std::pair<double, double>> points;
  std::smatch m;
  for (const std::string& line : Lines(r.listing))
    if (std::regex_search(line, m, row)) points.emplace_back(std::stod(m[1]), std::stod(m[2]));
  ASSERT_GE(points.size(), 150u);
  EXPECT_GT(points.back().first, 0.99e-3);
  EXPECT_GT(std::fabs(points.back().second), 1e40);
  const auto& [t0, v0] = points[points.size() - 101];
  const auto& [t1, v1] = points.back();
  EXPECT_NEAR(std::log(std::fabs(v1 / v0)) / (t1 - t0), 9.68e4, 0.01 * 9.68e4);
}

// A range out to the largest numbers the description takes (9.9E99) lists its rows: the RC step (RC =
// 1 ms) is 1 V at every grid time after the start. The end of 1E38 is the run's largest value, which
// no output time may stand for, and HMAX's default of that value limits no range beyond ten times it.
TEST(AnalysesAtTheirLimits, RangesOutToTheLargestNumbersListTheirRows) {
  for (const char* range : {"0,1E38,1E37", "0,1E50,1E49", "0,9.9E99,9.9E98", "1E98,2E98,1E97"}) {
    SCOPED_TRACE(range);
    const auto r = RunTirmex(std::string("RC step\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n") +
                             "$$TRA\n$PAR: TIME=" + range + "; ERROR=1E-4; END;\n$OUT: V(OUT); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 11u) << r.listing;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_GT(rows[k][0], rows[k - 1][0]);
      EXPECT_NEAR(rows[k][1], 1.0, 1e-6);
    }
  }
}

}  // namespace
