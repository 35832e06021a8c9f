// The periodic steady state as a user meets it with "tirmex -B": an RC driven by a square wave
// lands on its closed-form periodic solution, the listing shows the saved period ends, the
// extrapolations and the closing line, the spectrum of known waveforms is listed and dumped, and
// requests the cycles cannot run end in numbered errors before any cycle; the final period and its
// harmonics agree with the last period of a long ngspice transient and its fourier analysis.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// A +-1 V square wave of period 1 ms (+1 in the first half) into R = 1k, C = 1u (RC = 1 ms); the
// integration restarts at each switching instant.
std::string SquareRc(const std::string& parameters) {
  return "RC square\n$$DES\n$NET:\nE1(IN,0)=SIGN(SIN(2*PI*TIME/1m));\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
         "$$PER\n$PAR: PERIOD=1m; " +
         parameters + " END;\n$DET: JUMP(MOD(TIME,1m)=0.5m); JUMP(MOD(TIME,1m)=0); END;\n" + "$OUT: V(OUT); END;\n$$STOP\n";
}

// The closed-form periodic solution of that RC at t (seconds, within one period).
double SquareRcSolution(double t) {
  const double RC = 1e-3, T = 1e-3;
  const double v0 = -std::tanh(T / (4 * RC));
  if (t <= T / 2) return 1.0 + (v0 - 1.0) * std::exp(-t / RC);
  return -1.0 + (-v0 + 1.0) * std::exp(-(t - T / 2) / RC);
}

struct Row {
  double time, value;
};

// The table rows (TIME in 1PE13.6 and one value) that follow the last occurrence of `after`.
std::vector<Row> RowsAfter(const std::string& listing, const std::string& after) {
  const std::size_t from = listing.rfind(after);
  std::vector<Row> rows;
  if (from == std::string::npos) return rows;
  const std::regex row(R"(^ +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  std::smatch m;
  for (const std::string& line : Lines(listing.substr(from)))
    if (std::regex_match(line, m, row)) rows.push_back({std::stod(m[1]), std::stod(m[2])});
  return rows;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PeriodicSteadyState, ASquareDrivenRcLandsOnItsClosedForm) {
  const auto r = RunTirmex(SquareRc("TIME=0,1m,0.05m; ERROR=1E-6;"));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  // Q = 1, M = 1, NPER = 1: three saved period ends per cycle.
  EXPECT_GE(Count(r.listing, "SOLUTION DUMPED AT TIME="), 3);
  EXPECT_NE(r.listing.find("SOLUTION DUMPED AT TIME= 1.00000D-03"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("EXTRAPOLATED VALUE"), std::string::npos);
  EXPECT_NE(r.listing.find(" RELATIVE RESIDUAL"), std::string::npos);
  EXPECT_NE(r.listing.find(" STEADY STATE SOLUTION"), std::string::npos);
  EXPECT_EQ(r.listing.find("SLOW CONVERGENCE"), std::string::npos);
  const std::vector<Row> rows = RowsAfter(r.listing, " STEADY STATE SOLUTION");
  ASSERT_EQ(rows.size(), 21u) << r.listing;
  double peak = 0.0;
  for (const Row& row : rows) {
    EXPECT_NEAR(row.value, SquareRcSolution(row.time), 1e-4) << row.time;
    peak = std::max(peak, std::fabs(row.value));
  }
  // The capacitor's charge returns over the period.
  EXPECT_NEAR(rows.front().value, rows.back().value, 1e-6 * peak * 10);
  EXPECT_NEAR(rows.front().value, -std::tanh(0.25), 1e-4);
  // Aitken's extrapolation of a linear circuit lands on the limit: the second cycle confirms it.
  const std::regex iterations(R"(Number of iterations: +([0-9]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.listing, m, iterations)) << r.listing;
  EXPECT_EQ(std::stoi(m[1]), 2);
}

TEST(PeriodicSteadyState, TheDebugOptionListsEveryLevelAndTheStatisticsTheCycles) {
  RunOptions options;
  options.args = {"-B", "-db", "p"};
  const auto r = RunTirmex(SquareRc("M=2; ERROR=1E-6;"), options);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  // M = 2: levels 2, 3 and 4 of the table are listed in each cycle's extrapolation.
  for (const char* level : {"EXTRAPOLATED VALUE LEVEL     2", "EXTRAPOLATED VALUE LEVEL     3",
                            "EXTRAPOLATED VALUE LEVEL     4"})
    EXPECT_NE(r.listing.find(level), std::string::npos) << level << r.listing;
  EXPECT_EQ(r.listing.find("EXTRAPOLATED VALUE LEVEL     1"), std::string::npos);
  EXPECT_EQ(Count(r.listing, "SOLUTION DUMPED AT TIME=") % 5, 0);
  EXPECT_NE(r.listing.find("Number of periods for lp-filtering:    1"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("Number of periods per iteration:       4"), std::string::npos);
}

TEST(PeriodicSteadyState, WithoutExtrapolationTheSolutionIsThatAfterQPeriods) {
  const auto r = RunTirmex(SquareRc("NEXTRAP=0; ERROR=1E-6;"));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  EXPECT_NE(r.listing.find(" NO EXTRAPOLATIONS.  SOLUTION AFTER  1 PERIOD(S)"), std::string::npos) << r.listing;
  EXPECT_EQ(r.listing.find("EXTRAPOLATED VALUE"), std::string::npos);
  // One period from 0 V: the end of the first period is not the periodic solution yet.
  const std::vector<Row> rows = RowsAfter(r.listing, " NO EXTRAPOLATIONS.");
  ASSERT_EQ(rows.size(), 2u) << r.listing;
  const double a = std::exp(-0.5);
  const double afterOne = -1.0 + (1.0 - a + 1.0) * a;
  EXPECT_NEAR(rows.front().value, afterOne, 1e-4);
}

TEST(PeriodicSteadyState, CyclesThatRunOutAreSlowConvergenceAndEventInformationIsKeptForTheRun) {
  // One extrapolation from 0 V does not reach the tolerance: the final period starts from it.
  const auto r = RunTirmex(SquareRc("NEXTRAP=1; ERROR=1E-6; EVENTIN;"));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::size_t slow = r.listing.find("SLOW CONVERGENCE");
  ASSERT_NE(slow, std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" STEADY STATE SOLUTION", slow), std::string::npos);
  EXPECT_EQ(Count(r.listing, "EXTRAPOLATED VALUE"), 1);
  const std::regex iterations(R"(Number of iterations: +([0-9]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.listing, m, iterations)) << r.listing;
  EXPECT_EQ(std::stoi(m[1]), 1);
  // The event information of the final period is reported, and its scratch file goes with the run.
  EXPECT_NE(r.listing.find("INFORMATION ABOUT EVENTS"), std::string::npos);
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

TEST(PeriodicSteadyState, EventInformationHoldsTheEventsOfTheFinalPeriodOnly) {
  // V(OUT) crosses 0 upwards at ln(1 + tanh(T / 4RC)) RC and downwards half a period later; between
  // them the source switches at the time event of half the period, which TIME reaches going up.
  std::string description = SquareRc("ERROR=1E-6; EVENTIN;");
  description.insert(description.find("JUMP(MOD(TIME,1m)=0);") + 21, " V(OUT)=0;");
  const auto r = RunTirmex(description);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::size_t information = r.listing.find("INFORMATION ABOUT EVENTS");
  ASSERT_NE(information, std::string::npos) << r.listing;
  const std::regex crossing(R"(^ *(UP|DOWN)-going crossing at TIME= *([-+.0-9E]+)$)");
  std::smatch m;
  std::vector<std::pair<std::string, double>> crossings;
  for (const std::string& line : Lines(r.listing.substr(information)))
    if (std::regex_match(line, m, crossing)) crossings.emplace_back(m[1], std::stod(m[2]));
  ASSERT_EQ(crossings.size(), 3u) << r.listing.substr(information);
  const double up = 1e-3 * std::log(1.0 + std::tanh(0.25));
  EXPECT_EQ(crossings[0].first, "UP");
  EXPECT_NEAR(crossings[0].second, up, 1e-7);
  EXPECT_EQ(crossings[1].first, "UP");
  EXPECT_NEAR(crossings[1].second, 0.5e-3, 1e-15);
  EXPECT_NE(r.listing.find(" TIME= 5.00000000E-04", information), std::string::npos);
  EXPECT_EQ(crossings[2].first, "DOWN");
  EXPECT_NEAR(crossings[2].second, up + 0.5e-3, 1e-7);
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

TEST(PeriodicSteadyState, TransportDelaysSettleInOneMoreCycleAfterConvergence) {
  // A delayed term makes the delay list: after the extrapolation converges, one cycle of Q periods
  // from the extrapolated state runs without extrapolation, and the iterations word is NEXTRAP + 1.
  std::string description = SquareRc("ERROR=1E-6;");
  description.replace(description.find("C1(OUT,0)=1u;\n"), 14, "C1(OUT,0)=1u;\nJ2(OUT,0)=1E-9*DEL(V(OUT),0.1m);\n");
  const auto r = RunTirmex(description);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  EXPECT_EQ(Count(r.listing, "EXTRAPOLATED VALUE"), 2) << r.listing;
  EXPECT_EQ(Count(r.listing, "SOLUTION DUMPED AT TIME="), 7);
  EXPECT_EQ(r.listing.find("SLOW CONVERGENCE"), std::string::npos);
  EXPECT_NE(r.listing.find(" STEADY STATE SOLUTION"), std::string::npos);
  const std::regex iterations(R"(Number of iterations: +([0-9]+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.listing, m, iterations)) << r.listing;
  EXPECT_EQ(std::stoi(m[1]), 4);
}

TEST(PeriodicSteadyState, RequestsTheCyclesCannotRunEndBeforeTheFirstCycle) {
  // 200 variables leave room for 2M + 2 = 23 period ends at most: M = 11 is one too many.
  std::string ladder = "Ladder\n$$DES\n$NET:\nE1(N0,0)=SIN(2*PI*TIME/1m);\n";
  for (int i = 1; i <= 200; ++i)
    ladder += "R" + std::to_string(i) + "(N" + std::to_string(i - 1) + ",N" + std::to_string(i) + ")=1k; C" +
              std::to_string(i) + "(N" + std::to_string(i) + ",0)=1n;\n";
  ladder += "END;\n$$PER\n$PAR: PERIOD=1m; M=11; END;\n$OUT: V(N200); END;\n$$STOP\n";
  struct Case {
    std::string description;
    int message;
    std::string context;
  };
  std::string eleven;
  for (int i = 1; i <= 11; ++i) eleven += "%X" + std::to_string(i) + "=" + std::to_string(i) + "*V(OUT);\n";
  const std::string elevenOutputs =
      "RC\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*TIME/1m);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n" + eleven +
      "END;\n$$PER\n$PAR: PERIOD=1m; FFT; END;\n$OUT: V(OUT); END;\n$OUT: MODE=FFT; %X1; %X2; %X3; %X4; %X5; %X6; %X7; %X8; %X9; %X10; "
      "%X11; END;\n$$STOP\n";
  const std::vector<Case> cases = {
      {ladder, 616, "MAX 10"},
      {SquareRc("M=0;"), 655, "PERIS"},
      {SquareRc("NPER=0.4;"), 629, "PERIS"},
      // 1 + 2 x 26 x 0.9 periods pass the decoder; counted in whole periods they are 53.
      {SquareRc("M=26; NPER=0.9;"), 243, "PERIS"},
      {elevenOutputs, 654, "PERIS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 1) << r.listing;
    EXPECT_NE(r.listing.find("Error " + std::to_string(c.message)), std::string::npos) << r.listing;
    EXPECT_NE(r.listing.find(c.context), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("SOLUTION DUMPED AT TIME="), std::string::npos) << r.listing;
  }
}

// The spectrum of %X = a cos(2 pi t / T) + b cos(6 pi t / T).
TEST(PeriodicSteadyState, TheSpectrumListsAndDumpsTheHarmonicsOfTheFinalPeriod) {
  const double a = 2.0, b = 0.5;
  const auto r = RunTirmex(
      "Cosines\n$$DES\n$NET:\nE1(IN,0)=SIN(2*PI*TIME/1m);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n"
      "%X=2*COS(2*PI*TIME/1m)+0.5*COS(6*PI*TIME/1m);\nEND;\n"
      "$$PER\n$PAR: PERIOD=1m; FFT; ERROR=1E-6; END;\n$OUT: %X; END;\n$OUT: MODE=FFT; %X; END;\n"
      "$DUM: MODE=FFT; HARMONIC; FREQ; MAGN(%X); REAL(%X); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::size_t spectrum = r.listing.find("PERIODIC STEADY STATE ANALYSIS: FREQ SPECTRUM");
  ASSERT_NE(spectrum, std::string::npos) << r.listing;
  const std::string tail = r.listing.substr(spectrum);
  EXPECT_NE(tail.find("  NUMBER    FREQ        REAL       IMAG       MAGN      ANGLE  DB/FUND."), std::string::npos);
  // The rows: I6, 2X, 1PD12.5, 1X, 3(D10.3, 1X), 0PF7.2, 1X, F7.2.
  const std::regex row(R"(^ +([0-9]+)  ( [0-9]\.[0-9]{5}D[-+][0-9]{2}) (.{10}) (.{10}) (.{10}) (.{7}) (.{7})$)");
  std::smatch m;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Lines(tail))
    if (std::regex_match(line, m, row)) rows.push_back({m[1], m[2], m[3], m[4], m[5], m[6], m[7]});
  ASSERT_EQ(rows.size(), 40u) << tail;
  auto number = [](std::string text) {
    std::replace(text.begin(), text.end(), 'D', 'E');
    return std::stod(text);
  };
  EXPECT_NEAR(number(rows[0][4]), a / 2, 1e-3);
  EXPECT_NEAR(number(rows[2][4]), b / 2, 1e-3);
  EXPECT_NEAR(number(rows[1][4]), 0.0, 1e-3);
  EXPECT_NEAR(std::fabs(std::stod(rows[0][5])), 180.0, 0.005);
  EXPECT_NEAR(std::fabs(std::stod(rows[2][5])), 180.0, 0.005);
  EXPECT_EQ(rows[0][6], "   0.00");
  char level[16];
  std::snprintf(level, sizeof level, "%7.2f", 20.0 * std::log10(b / a));
  EXPECT_EQ(rows[2][6], level);
  // The console, another unit than the listing, names each output's spectrum.
  EXPECT_NE(r.console.find("FFT:  %X"), std::string::npos) << r.console;
  // A harmonic with no signal shows a word, never asterisks.
  EXPECT_EQ(tail.find("*******"), std::string::npos);
  // The dump: one record per harmonic with HARMONIC, FREQ, the magnitude and the real part of %X
  // (a positive cosine is seen from the middle of the period).
  ASSERT_TRUE(r.HasFile("tirmex.dmp")) << r.listing;
  const auto records = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(records.size(), 40u) << r.File("tirmex.dmp");
  for (std::size_t h = 0; h < records.size(); ++h) {
    ASSERT_EQ(records[h].size(), 4u);
    EXPECT_EQ(records[h][0], static_cast<double>(h + 1));
    EXPECT_NEAR(records[h][1], (h + 1) * 1e3, 1e-6);
  }
  EXPECT_NEAR(records[0][2], a / 2, 1e-4);
  EXPECT_NEAR(records[0][3], -a / 2, 1e-4);
  EXPECT_NEAR(records[2][2], b / 2, 1e-4);
  EXPECT_NEAR(records[2][3], -b / 2, 1e-4);
  EXPECT_NEAR(records[1][2], 0.0, 1e-4);
}

// The last period of a long ngspice transient, sampled at the times given (within that period), and
// the amplitudes of its first ten harmonics from its fourier analysis; empty without ngspice.
struct SpiceReference {
  std::vector<double> values, amplitudes;
};
SpiceReference NgspiceLastPeriod(const std::string& netlist, double start, const std::vector<double>& times) {
  SpiceReference result;
  if (std::system("command -v ngspice > /dev/null 2>&1") != 0) return result;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tirmex_pss_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "case.cir") << netlist;
  const std::string command = "cd '" + dir.string() + "' && ngspice -b case.cir > four.txt 2>&1";
  static_cast<void>(std::system(command.c_str()));
  std::vector<double> t, v;
  std::ifstream data(dir / "out.txt");
  for (double a = 0, b = 0; data >> a >> b;) {
    t.push_back(a);
    v.push_back(b);
  }
  for (double time : times) {
    const double at = start + time;
    const auto i = std::lower_bound(t.begin(), t.end(), at) - t.begin();
    if (i <= 0 || i >= static_cast<long>(t.size())) return {};
    const auto k = static_cast<std::size_t>(i);
    result.values.push_back(v[k - 1] + (v[k] - v[k - 1]) * (at - t[k - 1]) / (t[k] - t[k - 1]));
  }
  std::ifstream four(dir / "four.txt");
  const std::regex harmonic(R"(^ ?([0-9]+) +([-+.0-9eE]+) +([-+.0-9eE]+) +.*$)");
  std::smatch m;
  bool inTable = false;
  for (std::string line; std::getline(four, line);) {
    if (line.find("Fourier analysis") != std::string::npos) inTable = true;
    if (inTable && std::regex_match(line, m, harmonic) && std::stoi(m[1]) >= 1 && result.amplitudes.size() < 10)
      result.amplitudes.push_back(std::stod(m[3]));
  }
  std::filesystem::remove_all(dir);
  return result;
}

struct SpiceCase {
  const char* name;
  std::string description, netlist;
};

TEST(PeriodicSteadyState, TheFinalPeriodAndItsHarmonicsAgreeWithNgspice) {
  const std::string options = ".options reltol=1e-6 abstol=1e-12 vntol=1e-9 fourgridsize=4096 nfreqs=11\n"
                              ".tran 1u 20m 0 1u\n.four 1k v(out)\n.control\nrun\nwrdata out.txt v(out)\n.endc\n.end\n";
  const std::string analysis = "$$PER\n$PAR: PERIOD=1m; TIME=0,1m,0.05m; ERROR=1E-6; FFT; END;\n";
  const std::string outputs = "$OUT: V(OUT); END;\n$OUT: MODE=FFT; V(OUT); END;\n$DUM: MODE=FFT; HARMONIC; MAGN(V(OUT)); END;\n$$STOP\n";
  const std::vector<SpiceCase> cases = {
      {"square-driven RC",
       "RC square\n$$DES\n$NET:\nE1(IN,0)=SIGN(SIN(2*PI*TIME/1m));\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n" + analysis +
           "$DET: JUMP(MOD(TIME,1m)=0.5m); JUMP(MOD(TIME,1m)=0); END;\n" + outputs,
       "* RC square\nV1 in 0 PULSE(1 -1 0.5m 1n 1n 0.499998m 1m)\nR1 in out 1k\nC1 out 0 1u\n" + options},
      // The diode as ngspice models it at 27 degrees: IS = 1e-14 and GMIN in parallel.
      {"sine-driven diode rectifier",
       "Rectifier\n$$DES\n$NET:\nE1(IN,0)=5*SIN(2*PI*TIME/1m);\nRS(IN,A)=10;\n"
       "J1(A,OUT)=1E-14*(EXP(V(A,OUT)/0.0258649)-1)+1E-12*V(A,OUT);\nR1(OUT,0)=1k;\nC1(OUT,0)=1u;\nEND;\n" +
           analysis + outputs,
       "* rectifier\nV1 in 0 SIN(0 5 1k)\nRS in a 10\nD1 a out dmod\n.model dmod D(IS=1e-14)\nR1 out 0 1k\n"
       "C1 out 0 1u\n" + options},
  };
  for (const SpiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex(c.description);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<Row> rows = RowsAfter(r.listing, " STEADY STATE SOLUTION");
    ASSERT_EQ(rows.size(), 21u) << r.listing;
    std::vector<double> times;
    for (const Row& row : rows) times.push_back(row.time);
    const SpiceReference spice = NgspiceLastPeriod(c.netlist, 19e-3, times);
    if (spice.values.empty()) GTEST_SKIP() << "ngspice is not installed";
    ASSERT_EQ(spice.amplitudes.size(), 10u);
    double peak = 0.0;
    for (double v : spice.values) peak = std::max(peak, std::fabs(v));
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_NEAR(rows[k].value, spice.values[k], 1e-4 * peak) << rows[k].time;
    // The spectrum's magnitude is half the amplitude of the harmonic.
    const auto records = DumpRows(r.File("tirmex.dmp"));
    ASSERT_EQ(records.size(), 40u);
    for (std::size_t h = 0; h < 10; ++h) {
      const double ours = 2.0 * records[h][1], theirs = spice.amplitudes[h];
      if (theirs > 1e-5 * spice.amplitudes[0])
        EXPECT_NEAR(ours, theirs, 1e-3 * theirs) << h + 1;
      else
        EXPECT_LT(ours, 1e-5 * spice.amplitudes[0]) << h + 1;
    }
  }
}

}  // namespace
