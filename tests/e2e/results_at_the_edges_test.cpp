// Results at the edges of what users write: a breakpoint of the periodic form in a transient, a
// matrix of values in post-processing, the connections of a node, the period ends of a silent
// periodic cycle, the line of every integration step on a batch console, and derivatives of a DC
// operating point beside an AC sweep with parameters of its own. Each is checked against its closed
// form or the lines the listing and the console must hold.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr double kPi = 3.141592653589793;

// The lines of a text that begin with `head`.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& head) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (line.rfind(head, 0) == 0) found.push_back(line);
  return found;
}

// The values of the column layout's rows (TIME and one output) in the listing, after `heading`.
std::vector<std::pair<double, double>> TableRows(const std::string& listing, const std::string& after = "") {
  std::vector<std::pair<double, double>> rows;
  const std::size_t from = after.empty() ? 0 : listing.find(after);
  if (from == std::string::npos) return rows;
  static const std::regex row(R"(^ +(-?\d\.\d{6}E[-+]\d\d) +(-?\d\.\d{6}E[-+]\d\d)$)");
  for (const std::string& line : Lines(listing.substr(from))) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.emplace_back(std::stod(m[1]), std::stod(m[2]));
  }
  return rows;
}

// The value after "label:" in the line layout of a listing (columns 29 to 41); NaN when missing.
double LineValue(const std::string& listing, const std::string& label) {
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(label + ":");
    if (at != std::string::npos && line.size() >= at + 41) return std::stod(line.substr(line.size() - 13));
  }
  return std::nan("");
}

const char* const kRc = "$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nC1(B,0)=1u;\nEND;\n";

// An event statement on TIME in the periodic form: a breakpoint of the period whose length it
// names, hit in every period of a periodic transient, once in a transient of no period; one at the
// start bounds nothing and the run goes on to its end on the closed form 1 - exp(-t / RC).
TEST(ResultsAtTheEdges, APeriodicBreakpointIsHitInEachPeriodItNames) {
  struct Case {
    const char* what;
    std::string parameters, event;
    int hits;  // "EVENT AT TIME:  5.0000000000E-04;  TimeControlled" lines
  };
  const Case cases[] = {
      {"five periods of 2 ms", "TIME=0,2m,0.5m; PERIOD=2m; NPER=5;", "PERIOD(2m):TIME=0.5m;", 5},
      {"another period's moment", "TIME=0,2m,0.5m; PERIOD=2m; NPER=5;", "PERIOD(3):TIME=0.5m;", 0},
      {"a transient of no period", "TIME=0,10m,0.5m;", "PERIOD(2m):TIME=0.5m;", 1},
      {"the start of the run", "TIME=0,10m,0.5m;", "PERIOD(2m):TIME=0;", 0},
      {"the start of each period", "TIME=0,2m,0.5m; PERIOD=2m; NPER=5;", "PERIOD(2m):TIME=0;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(std::string(kRc) + "$$TRA\n$PAR: " + c.parameters + " ERROR=1E-6; END;\n$DET: " +
                             c.event + " END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(LinesStarting(r.console, " EVENT AT TIME:  5.0000000000E-04;  TimeControlled").size(),
              static_cast<std::size_t>(c.hits))
        << r.console;
    EXPECT_EQ(LinesStarting(r.console, " EVENT AT TIME:").size(), static_cast<std::size_t>(c.hits)) << r.console;
    // Periods follow one another from where the last one ended: the time within the run is
    // p x 2 ms + t in period p.
    const auto rows = TableRows(r.listing);
    ASSERT_FALSE(rows.empty()) << r.listing;
    double offset = 0.0, last = 0.0;
    for (const auto& [t, v] : rows) {
      if (t < last) offset += 2e-3;
      last = t;
      EXPECT_NEAR(v, 1.0 - std::exp(-(offset + t) / 1e-3), 1e-3) << t;
    }
  }
}

// A breakpoint that restarts the integration with a long first step (H=0.25m at 2.2 ms): the second
// step's error is too large and the first step is tried again shorter, from the restart's own time
// and values, so that the charging RC stays on 1 - exp(-t / RC) to its end. With grid times inside
// that first try, the listing holds them from the accepted steps only, not from the refused try.
TEST(ResultsAtTheEdges, ARestartAfterABreakpointStartsAgainFromItsOwnTime) {
  for (const auto& [spacing, text] : {std::pair{0.5e-3, "0.5m"}, std::pair{0.1e-3, "0.1m"}}) {
    const auto r = RunTirmex(std::string(kRc) + "$$TRA\n$PAR: TIME=0,5m," + text +
                             "; ERROR=1E-6; END;\n$DET: JUMP((TIME=2.2m,H=0.25m)); END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(LinesStarting(r.console, " EVENT AT TIME:  2.2000000000E-03;  TimeControlled").size(), 1u) << r.console;
    EXPECT_EQ(LinesStarting(r.console, " REINITIALIZATION AT TIME   2.2000000E-03").size(), 1u) << r.console;
    const auto rows = TableRows(r.listing);
    const std::size_t count = static_cast<std::size_t>(std::lround(5e-3 / spacing)) + 1;
    ASSERT_EQ(rows.size(), count) << r.listing;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i].first, spacing * static_cast<double>(i), 1e-12);
      EXPECT_NEAR(rows[i].second, 1.0 - std::exp(-rows[i].first / 1e-3), 1e-4) << "spacing " << text << " at "
                                                                                 << rows[i].first;
    }
  }
}

// Six nodes C .. H hang on L1 (C to B) and on the ramped current source J1 (H to ground), with a
// capacitor between two of them: KCL over the cut makes I(L1) = -t, so V(B) = (V(A) - 1k t) / 2 and
// V(C) = V(B) - L1 x 1 A/s for t > 0, where the operating point has V(C) = V(B). The level of the
// hanging part, the capacitor's nodes with it, jumps by L1 x 1 A/s at the start: the integration takes
// the jump and goes on instead of chasing it with ever shorter steps. With 10 H beside 1 nF over 2 us
// the default first step (2e-13 s) leaves that level to rounding (h / L beside C / h): the first step
// is taken as long as its solution needs.
TEST(ResultsAtTheEdges, APartHungOnAnInductorTakesTheJumpOfItsLevel) {
  struct Case {
    const char *inductance, *capacitance, *time;
    double henry, spacing, currentTolerance;
  };
  for (const Case& c : {Case{"0.1", "1E-6", "0,2m,0.1m", 0.1, 0.1e-3, 1e-8},
                        Case{"1E1", "1E-9", "0,2u,0.1u", 10.0, 0.1e-6, 1e-11}}) {
    const auto r = RunTirmex(std::string("Six nodes on one inductor\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1E3*TIME);\n") +
                             "R1(A,B)=1E3;\nR2(B,0)=1E3;\nL1(C,B)=" + c.inductance + ";\nC1(D,F)=" + c.capacitance +
                             ";\nR3(C,D)=1E3;\nR4(D,E)=1E3;\nR5(E,F)=1E3;\nL2(F,G)=1E-2;\nR6(F,G)=1E3;\nR7(G,H)=1E3;\n"
                             "R8(C,H)=2E3;\nJ1(H,0)=TIME;\nEND;\n$$TRA\n$PAR: TIME=" + c.time +
                             "; ERROR=1E-6; END;\n$OUT: V(B); V(C); I(L1); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << c.inductance << " H\n" << r.console << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 21u) << r.listing;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& row = rows[i];
      ASSERT_EQ(row.size(), 4u);
      const double t = row[0], vb = (std::sin(2 * kPi * 1e3 * t) - 1e3 * t) / 2;
      EXPECT_NEAR(t, c.spacing * static_cast<double>(i), 1e-6 * c.spacing);
      EXPECT_NEAR(row[1], vb, 1e-4) << c.inductance << " H: V(B) at " << t;
      EXPECT_NEAR(row[2], t > 0 ? vb - c.henry : vb, 1e-4) << c.inductance << " H: V(C) at " << t;
      EXPECT_NEAR(row[3], -t, c.currentTolerance) << c.inductance << " H: I(L1) at " << t;
    }
  }
}

// A matrix of values in the post-processing of a transient is a set of assignments, and a matrix
// computed from it follows it; the network's own results are those of the RC.
TEST(ResultsAtTheEdges, AMatrixOfValuesInPostProcessingIsAssigned) {
  const auto r = RunTirmex(std::string(kRc) +
                           "$$TRA\n$PAR: TIME=0,1m,0.5m; ERROR=1E-6; END;\n$POS:\nMAT(M)(1,2)=(1,-2);\n"
                           "MAT(N)(1,2)=M+M;\nEND;\n$OUT: V(B); M.(1,2); N.(1,1); N.(1,2); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
  int rows = 0;
  static const std::regex number(R"(-?\d\.\d{6}E[-+]\d\d)");
  for (const std::string& line : Lines(r.listing)) {
    std::vector<double> values;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number); it != std::sregex_iterator(); ++it)
      values.push_back(std::stod(it->str()));
    if (values.size() != 5) continue;
    const double t = values[0];
    EXPECT_NEAR(values[1], 1.0 - std::exp(-t / 1e-3), 1e-3) << line;
    EXPECT_EQ(values[2], -2.0) << line;
    EXPECT_EQ(values[3], 2.0) << line;
    EXPECT_EQ(values[4], -4.0) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 3) << r.listing;
}

// The connections of node B of a divider name each branch with its register's value: the
// resistances, as the plain output of BRANCH(R1) shows.
TEST(ResultsAtTheEdges, TheConnectionsOfANodeShowTheirValues) {
  const auto r = RunTirmex(
      "$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=2k;\nEND;\n$OUT:\nCONNEX(B);\nBRANCH(R1);\nEND;\n$$D.C\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> lines = Lines(r.listing);
  const std::vector<std::string> expected = {
      "  Connections to node: B",           "    1: from node: A",
      "       through BRANCH(R1)= 1.000000E+03", "       Statement: R1(A,[B])",
      "    2: from node: 0",                 "       through BRANCH(R2)= 2.000000E+03",
      "       Statement: R2([B],0)",
  };
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != expected[0]) ++at;
  ASSERT_LE(at + expected.size(), lines.size()) << r.listing;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[at + i], expected[i]);
  EXPECT_NE(r.listing.find("BRANCH(R1):                  1.000000E+03"), std::string::npos) << r.listing;
}

// The RC driven by sin(2 pi 1k t) from rest: v(t) = (sin wt - a cos wt + a e^(-t/RC)) / (1 + a^2),
// a = wRC.
double DrivenRc(double t) {
  const double w = 2.0 * kPi * 1e3, RC = 1e-3, a = w * RC;
  return (std::sin(w * t) - a * std::cos(w * t) + a * std::exp(-t / RC)) / (1.0 + a * a);
}

// A periodic steady state without extrapolation integrates Q periods silently; each period end
// still shows its table line, the saved one after its "SOLUTION DUMPED AT TIME=" line.
TEST(ResultsAtTheEdges, EverySilentPeriodEndShowsItsLine) {
  const auto r = RunTirmex(
      "$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1k*TIME);\nR1(A,B)=1k;\nC1(B,0)=1u;\nEND;\n"
      "$$PER\n$PAR: PERIOD=1m; NEXTRAP=0; Q=3; ERROR=1E-6; END;\n$OUT: V(B); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::size_t cycle = r.listing.find("PERIODIC STEADY STATE ANALYSIS");
  const std::size_t closing = r.listing.find(" NO EXTRAPOLATIONS.  SOLUTION AFTER  3 PERIOD(S)");
  ASSERT_NE(cycle, std::string::npos);
  ASSERT_NE(closing, std::string::npos);
  const auto rows = TableRows(r.listing.substr(cycle, closing - cycle));
  ASSERT_EQ(rows.size(), 3u) << r.listing.substr(cycle, closing - cycle);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_NEAR(rows[p - 1].first, p * 1e-3, 1e-12);
    EXPECT_NEAR(rows[p - 1].second, DrivenRc(p * 1e-3), 1e-3 * 0.16);
  }
  const std::vector<std::string> lines = Lines(r.listing);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == " SOLUTION DUMPED AT TIME= 3.00000D-03") {
      EXPECT_EQ(lines[i + 1].substr(0, 26), "              3.000000E-03");
    }
}

// A batch transient writes the line of each step on its console, every step but the first, before
// the step is tested: the step count before the step, the factorisations, the substitutions, the
// order, the step, the time it reaches, the error estimate and the modified pivots.
TEST(ResultsAtTheEdges, ABatchTransientShowsEveryStepOnTheConsole) {
  const std::string description =
      std::string(kRc) + "$$TRA\n$PAR: TIME=0,5m,1m; ERROR=1E-5; END;\n$OUT: V(B); END;\n$$STOP\n";
  static const std::regex step(
      R"(S {0,6}(\d{1,7}) F {0,6}\d{1,7} D {0,6}\d{1,7} K([1-6]) H (\d\.\d{3}D[-+]\d\d) T (\d\.\d{5}D[-+]\d\d))"
      R"( E (\d\.\d{3}D[-+]\d\d) D {0,2}\d{1,3})");
  auto number = [](std::string text) {
    text[text.find('D')] = 'E';
    return std::stod(text);
  };
  const auto r = RunTirmex(description);
  ASSERT_EQ(r.exitStatus, 0) << r.console;
  std::vector<std::string> steps;
  static const std::regex head(R"(^S +\d.*)");
  for (const std::string& line : Lines(r.console))
    if (std::regex_match(line, head)) steps.push_back(line);
  ASSERT_GT(steps.size(), 5u) << r.console;
  double previous = 0.0;
  for (const std::string& line : steps) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, step)) << line;
    EXPECT_EQ(line.size(), 72u) << line;
    EXPECT_GT(number(m[4]), 0.0);
    previous = number(m[4]);
  }
  EXPECT_EQ(steps.front().substr(0, 8), "S      1");
  EXPECT_EQ(steps.back().substr(41, 14), " T 0.50000D-02");
  EXPECT_DOUBLE_EQ(previous, 5e-3);
  // The grid's lines come between the steps that pass them.
  EXPECT_NE(r.console.find(" TIME= 1.000000E-03"), std::string::npos);
  // The listing has them only under "-db t"; a console of "-noecho" has none.
  EXPECT_EQ(LinesStarting(r.listing, " S ").size(), 0u);
  RunOptions debug;
  debug.args = {"-B", "-db", "t"};
  const auto d = RunTirmex(description, debug);
  ASSERT_EQ(d.exitStatus, 0);
  EXPECT_EQ(LinesStarting(d.listing, " S ").size(), LinesStarting(d.console, "S ").size());
  RunOptions quiet;
  quiet.args = {"-B", "-noecho"};
  const auto q = RunTirmex(description, quiet);
  ASSERT_EQ(q.exitStatus, 0);
  EXPECT_EQ(LinesStarting(q.console, "S ").size(), 0u) << q.console;
}

// Derivatives of the DC operating point by the parameters of its own section, when the AC section
// names other ones: E1 = VIN over the divider R1 = RV, R2 = 1k, so dV(IN)/dVIN = 1,
// dV(OUT)/dVIN = R2 / (R1 + R2) and dV(OUT)/dRV = -VIN R2 / (R1 + R2)^2; the sweep's own derivative
// dV(OUT)/dRV = -VIN R2 (1 + jwCRV)... taken at 1 kHz from its closed form.
TEST(ResultsAtTheEdges, OperatingPointDerivativesFollowTheirOwnParameters) {
  constexpr double VIN = 2.0, R1 = 1e3, R2 = 1e3, C = 1e-6;
  struct Case {
    const char* what;
    std::string dc, transient, ac;
    std::vector<std::pair<std::string, double>> expected;  // DC labels and values
  };
  const double half = R2 / (R1 + R2), byR = -VIN * R2 / ((R1 + R2) * (R1 + R2));
  const Case cases[] = {
      {"DC by VIN, AC by RV", "(V(IN),DER(VIN));\n(V(OUT),DER(VIN));\n", "", "(V(OUT),DER(RV));\n",
       {{"d(V(IN))/d(VIN)", 1.0}, {"d(V(OUT))/d(VIN)", half}}},
      {"DC by VIN and RV, AC by RV", "(V(OUT),DER(VIN,RV));\n", "", "(V(OUT),DER(RV));\n",
       {{"d(V(OUT))/d(VIN)", half}, {"d(V(OUT))/d(RV)", byR}}},
      {"DC by RV, transient by VIN, AC by RV", "(V(OUT),DER(RV));\n", "(V(OUT),DER(VIN));\n", "(V(OUT),DER(RV));\n",
       {{"d(V(OUT))/d(RV)", byR}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string description = "$$DES\n$CON:\nVIN=2; RV=1k;\nEND;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=RV;\nR2(OUT,0)=1k;\n"
                              "C1(OUT,0)=1u;\nEND;\n$$D.C\n$OUT:\n" +
                              c.dc + "END;\n";
    if (!c.transient.empty())
      description += "$$TRA\n$PAR: TIME=0,1m,0.5m; END;\n$OUT:\n" + c.transient + "END;\n";
    description += "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1k,1k,1; END;\n$OUT:\n" + c.ac +
                   "END;\n$DUM:\n(REAL(V(OUT)),DER(RV)); (IMAG(V(OUT)),DER(RV));\nEND;\n$$STOP\n";
    const auto r = RunTirmex(description);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::size_t dc = r.listing.find(" D.C. ANALYSIS"), after = r.listing.find("ANALYSIS", dc + 16);
    ASSERT_NE(dc, std::string::npos) << r.listing;
    const std::string operating = r.listing.substr(dc, after - dc);
    for (const auto& [label, value] : c.expected) EXPECT_NEAR(LineValue(operating, label), value, 1e-9 * std::fabs(value) + 1e-15) << label << "\n" << operating;
    // The sweep at 1 kHz: V(OUT) = R2 / (R1 + R2 + jw C R1 R2) per volt of E1, and its derivative by R1.
    const std::complex<double> jw(0.0, 2.0 * kPi * 1e3);
    const std::complex<double> D = R1 + R2 + jw * C * R1 * R2;
    const std::complex<double> dV = -R2 * (1.0 + jw * C * R2) / (D * D);
    const auto rows = tirmex_test::DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(rows.size(), 1u) << r.File("tirmex.dmp");
    ASSERT_GE(rows[0].size(), 2u);
    // The dump keeps five digits.
    EXPECT_NEAR(rows[0][0], dV.real(), 1e-4 * std::abs(dV));
    EXPECT_NEAR(rows[0][1], dV.imag(), 1e-4 * std::abs(dV));
  }
}

}  // namespace
