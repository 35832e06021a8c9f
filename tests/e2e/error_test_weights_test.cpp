// The transient's error test answers to each variable alone: a large value elsewhere in the network
// changes nothing, a variable sits at what the arithmetic resolves of it only where its own equations
// hold large terms, an ERROR below what double resolves is refused where it is written, a voltage the
// network makes the derivative of a level only inductors hold is named, and stable networks whose
// starts jump in such levels run to the end at tight ERRORs, closer to their exact values (the modal
// form of each linear network) as ERROR tightens, and where the arithmetic cannot meet ERROR, 630 by
// each of its routes. The decks are in tests/data/error_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::ErrorBlock;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

std::string Deck(const std::string& name) {
  std::ifstream in(std::string(TIRMEX_TEST_DATA) + "/error_test/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The deck with its ERROR and its outputs replaced.
std::string WithError(std::string deck, const std::string& error, const std::string& outputs = "") {
  deck = std::regex_replace(deck, std::regex(R"(ERROR=[^;]*;)"), "ERROR=" + error + ";");
  if (!outputs.empty()) deck = std::regex_replace(deck, std::regex(R"(\$OUT:[^$]*END;)"), "$OUT: " + outputs + "; END;");
  return deck;
}

int Steps(const std::string& listing) {
  std::smatch m;
  static const std::regex steps(R"(Number of integration steps +(\d+))");
  return std::regex_search(listing, m, steps) ? std::stoi(m[1]) : -1;
}

struct ExactPoint {
  double time, value;
};

// The largest deviation from the exact points, as a share of their largest magnitude; a point the
// listing does not hold counts as the whole peak.
double Deviation(const std::vector<std::vector<double>>& rows, const std::vector<ExactPoint>& exact) {
  double peak = 0.0, worst = 0.0;
  for (const ExactPoint& p : exact) peak = std::max(peak, std::fabs(p.value));
  for (const ExactPoint& p : exact) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<double>& r) {
      return r.size() == 2 && std::fabs(r[0] - p.time) <= 1e-6 * p.time;
    });
    worst = std::max(worst, row == rows.end() ? peak : std::fabs((*row)[1] - p.value));
  }
  return worst / peak;
}

RunOptions Long() {
  RunOptions options;
  options.timeoutSeconds = 600;
  return options;
}

// The RC's V(A) against 1 - (T e^(-t/T) - a e^(-t/a)) / (T - a), beside a separate source E2 of 0, 1E8
// or 1E12 V: the same rows in the same steps whatever E2 is, as close at 1E-12 as the RC alone is.
TEST(ErrorTestWeights, ALargeValueElsewhereChangesNothing) {
  const double T = 1e-3, a = 1e-4;
  auto exact = [&](double t) { return 1.0 - (T * std::exp(-t / T) - a * std::exp(-t / a)) / (T - a); };
  for (const char* error : {"1E-8", "1E-12"}) {
    SCOPED_TRACE(error);
    std::vector<std::vector<double>> first;
    int firstSteps = -1;
    for (const char* source : {"0", "1E8", "1E12"}) {
      SCOPED_TRACE(source);
      const std::string deck =
          std::regex_replace(WithError(Deck("big_source_rc.trx"), error), std::regex("E2\\(B,0\\)=1E8;"),
                             std::string("E2(B,0)=") + source + ";");
      const auto r = RunTirmex(deck);
      ASSERT_EQ(r.exitStatus, 0) << r.listing;
      const auto rows = ListingRows(r.listing);
      ASSERT_EQ(rows.size(), 51u) << r.listing;
      if (firstSteps < 0) {
        first = rows;
        firstSteps = Steps(r.listing);
        double worst = 0.0;
        for (const auto& row : rows) worst = std::max(worst, std::fabs(row[1] - exact(row[0])));
        EXPECT_LT(worst, std::string(error) == "1E-8" ? 3e-6 : 1e-7);
        continue;
      }
      EXPECT_EQ(rows, first);
      EXPECT_EQ(Steps(r.listing), firstSteps);
    }
  }
}

// ERROR below 1E-15 asks more than a double resolves: refused where it is written, in every analysis
// that takes it. At 1E-15 the RC step lists 1 - e^-1 at 1 ms.
TEST(ErrorTestWeights, AnErrorBelowWhatTheArithmeticResolvesIsRefused) {
  struct Case {
    const char* section;
    const char* subsection;
  };
  const Case cases[] = {
      {"$$TRA\n$PAR: TIME=0,2m,1m; ERROR=9E-16; END;\n$OUT: V(OUT); END;\n", "$$TRA $PAR"},
      {"$$D.C\n$PAR: ERROR=1E-18; END;\n$OUT: V(OUT); END;\n", "$$D.C $PAR"},
      {"$$PER\n$PAR: PERIOD=1m; TIME=0,1m,0.5m; ERROR=1E-16; END;\n$OUT: V(OUT); END;\n", "$$PER $PAR"},
  };
  const std::string network = "RC\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subsection);
    const auto r = RunTirmex(network + c.section + "$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1);
    const std::vector<std::string> block = ErrorBlock(r.listing, 3);
    ASSERT_EQ(block.size(), 3u) << r.listing;
    EXPECT_EQ(block[0], std::string(" Error 629  (during input decoding, section/subsection ") + c.subsection + ")");
    EXPECT_EQ(block[1], " Analysis parameter out of range (ERROR from 1E-15, MAXORD from 1 to 6,");
  }
  const auto r = RunTirmex(network + "$$TRA\n$PAR: TIME=0,2m,1m; ERROR=1E-15; END;\n$OUT: V(OUT); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto rows = ListingRows(r.listing);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NEAR(rows[1][1], 1.0 - std::exp(-1.0), 1e-7);
}

// A ramped current into L5 makes V(A) = L5 dJ/dt, and the current source steered by V(A) into L4 alone
// makes V(B) = L4 d/dt of it: an impulse where V(A) jumps, at the start. The run says so and names V(B)
// and the time, at every ERROR. A constant drive whose current is given at the start bends nothing and
// runs, and so does a level that nothing drives. A current step into an inductor alone jumps its
// current at once: the values after the jump are listed.
TEST(ErrorTestWeights, AVoltageTheDerivativeOfALevelThatInductorsHoldIsNamed) {
  const std::string ramp = Deck("derivative_of_level.trx");
  for (const char* error : {"1E-4", "1E-8", "1E-12"}) {
    SCOPED_TRACE(error);
    const auto r = RunTirmex(WithError(ramp, error));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(r.listing, 4),
              (std::vector<std::string>{" Error 631  (in TRANSIENT ANALYSIS)",
                                        " Impulse: the network makes this variable the time derivative of a value",
                                        " that jumps here. Connect a resistor to it", " [V(B) at TIME= 0.00000E+00]"}))
        << r.listing;
  }
  {
    const std::string given = std::regex_replace(ramp, std::regex("J1\\(0,A\\)=[^;]*;"), "J1(0,A)=1m;");
    const auto r = RunTirmex(std::regex_replace(given, std::regex("(L4\\(B,0\\)=[^;]*;)"), "$1\nINIT_TRANS(I(L5)=1m);"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 201u) << r.listing;
    for (const std::vector<double>& row : rows)
      EXPECT_EQ(row, (std::vector<double>{row[0], 0.0, 0.0, 1e-3, 0.0}));
  }
  // A level that one inductor alone leaves but nothing drives (no current leaves A but L3's, which
  // is 0) is the voltage beside it: V(B) = L4 k dV(C)/dt = -0.03 e^(-t/1us), listed.
  {
    const auto r = RunTirmex(
        "Undriven level read\n$$DES\n$NET:\nE1(C,0)=1-EXP(-TIME/1U);\nR1(C,0)=1k;\nL3(A,C)=1u;\nJG1(0,B)=-6m*V(A);\n"
        "L4(B,0)=5u;\nEND;\n$$TRA\n$PAR: TIME=0,5u,0.5u; ERROR=1E-8; END;\n$OUT: V(B); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 11u) << r.listing;
    for (std::size_t k = 1; k < rows.size(); ++k)
      EXPECT_NEAR(rows[k][1], -0.03 * std::exp(-rows[k][0] / 1e-6), 2e-6) << rows[k][0];
  }
  for (const char* error : {"1E-6", "1E-10"}) {
    SCOPED_TRACE(error);
    const auto r = RunTirmex("Current step into an inductor\n$$DES\n$NET:\nJ1(0,A)=1m;\nL1(A,0)=1u;\nEND;\n$$TRA\n"
                             "$PAR: TIME=0,5u,1u; ERROR=" + std::string(error) + "; END;\n$OUT: V(A); I(L1); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 6u) << r.listing;
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_NEAR(rows[k][1], 0.0, 1e-9) << k;
      EXPECT_NEAR(rows[k][2], 1e-3, 1e-12) << k;
    }
  }
}

// Stable networks whose starts jump in levels that inductors hold, at the ERRORs where an earlier
// program ended in 630, 610 or 601: each runs to its stop within a bound of its exact values.
TEST(ErrorTestWeights, StableNetworksWithJumpingStartsRunAtTightErrors) {
  struct Case {
    const char* deck;
    const char* output;
    const char* error;
    double bound;  // of the deviation, as a share of the peak
    std::vector<ExactPoint> exact;
  };
  const Case cases[] = {
      {"jump_level_a.trx", "I(L2)", "1E-10", 5e-5,
       {{7.55e-08, -2.1466524093047e-05}, {1.51e-07, -1.6703026348304e-04}, {2.265e-07, -5.4229634071290e-04},
        {7.6255e-06, -2.2594177459702e-02}, {1.51e-05, -2.5794617448152e-02}}},
      {"jump_level_b.trx", "V(N2)", "1E-10", 3e-5,
       {{8.65e-08, 1.7939088182902e-01}, {1.73e-07, 1.9948397862373e-01}, {2.595e-07, 1.9520879193447e-01},
        {8.7365e-06, -2.1419890159923e-02}, {1.73e-05, -9.2958225329886e-03}}},
      {"controlled_cut.trx", "V(N30)", "1E-11", 2e-6,
       {{4.11e-08, 5.8090260400032e-05}, {8.22e-08, 3.9709150486759e-04}, {1.233e-07, 1.1584443490149e-03},
        {4.1511e-06, 5.9996595753649e-01}, {8.22e-06, 8.6167663093918e-01}}},
      {"lc_pair.trx", "V(N1)", "1E-12", 2e-6,
       {{1.945e-07, -1.2534670332886e-02}, {3.89e-07, -6.1846256155779e-02}, {5.835e-07, -1.2331752804780e-01},
        {1.96445e-05, 1.7301657790975e-02}, {3.89e-05, 1.0650625628006e-02}}},
      {"smooth_start.trx", "I(L13)", "1E-12", 2e-6,
       {{4.705e-08, -9.3119104612825e-05}, {9.41e-08, -1.6147019987969e-04}, {1.4115e-07, -1.2182418738947e-04},
        {4.75205e-06, 4.5615290010157e-03}, {9.41e-06, -1.3245498014701e-03}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deck) + " at " + c.error);
    const auto r = RunTirmex(WithError(Deck(c.deck), c.error, c.output), Long());
    ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() - std::min<std::size_t>(r.listing.size(), 1500));
    EXPECT_LT(Deviation(ListingRows(r.listing), c.exact), c.bound);
  }
}

// A ramped current into a coupled pair: as close at ERROR 1E-8 as the program before the weight floor
// (3.6E-6 of the peak), and no farther than at 1E-7.
TEST(ErrorTestWeights, ATighterErrorIsNeverFartherFromTheExactValues) {
  const std::vector<ExactPoint> exact = {{3.315e-08, -1.8833059229793e+00}, {6.63e-08, -3.0788763002210e+00},
                                         {9.945e-08, -3.7916366711969e+00}, {1.326e-07, -4.1685473914108e+00},
                                         {3.34815e-06, 1.1987405452147e-02}, {6.63e-06, 5.7153116157910e-03}};
  double last = 1.0;
  for (const char* error : {"1E-6", "1E-7", "1E-8", "1E-10"}) {
    SCOPED_TRACE(error);
    const auto r = RunTirmex(WithError(Deck("coupled_pair.trx"), error, "V(N3)"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const double deviation = Deviation(ListingRows(r.listing), exact);
    EXPECT_LE(deviation, last);
    if (std::string(error) == "1E-8") EXPECT_LT(deviation, 3.6e-6);
    last = deviation;
  }
}

// A passive RLC network whose start jumps in levels that only inductors hold (dangling inductors, and
// V(N16), which a current source feeds through one inductor alone): it runs at every ERROR down to
// 1E-12, each no farther from the exact I(L16) than the looser one (rows dumped with 16 digits). Cut
// for those levels, the first step at 1E-12 once fell below what the solve resolves of them, and the
// run ended with 607.
TEST(ErrorTestWeights, APassiveNetworkRunsAtEveryErrorCloserAsItTightens) {
  const std::vector<ExactPoint> exact = {{4.44e-06, -1.5152601216511e-03}, {8.88e-06, -2.9131516928418e-03},
                                         {1.332e-05, -4.1923864733015e-03}, {2.5308e-04, 1.0787785929830e-02},
                                         {3.4188e-04, 5.6796097352185e-03}, {5.1948e-04, 1.5565733578753e-03},
                                         {8.88e-04, 3.5444417398765e-03}};
  const std::string dump = "$DUMP:\nTIME=0,8.88E-04,4.44E-06;\nTIME; I(L16);\nVALUEFORMAT(E16T);\nEND;\n$$STOP";
  double last = 1.0;
  for (const char* error : {"1E-10", "1E-11", "1E-12"}) {
    SCOPED_TRACE(error);
    std::string deck = WithError(Deck("passive_dangling_inductors.trx"), error, "I(L16)");
    deck.replace(deck.find("$$STOP"), 6, dump);
    const auto r = RunTirmex(deck, Long());
    ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() - std::min<std::size_t>(r.listing.size(), 1500));
    const double deviation = Deviation(DumpRows(r.File("tirmex.dmp")), exact);
    EXPECT_LE(deviation, last);
    last = deviation;
  }
  EXPECT_LT(last, 3e-7);
}

// A start that jumps (V(N6) = L3 dJ1/dt) whose first try is far more accurate than asked: the first
// step restarts longer, and the level of the node that C1 alone holds stays in its test (left out, the
// first step of 5E-7 s put I(L1) 6E-7 A off, a quarter of its peak, for the rest of the run).
TEST(ErrorTestWeights, AFirstStepRestartedLongerTestsEveryLevel) {
  const auto r = RunTirmex(Deck("longer_restart.trx"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<ExactPoint> exact = {{2.74867115E-06, -5.17106153E-07},
                                         {1.37433558E-04, -6.23299093E-08},
                                         {2.74867115E-04, -7.91161020E-08},
                                         {5.16750176E-04, -1.81287064E-07},
                                         {5.49734230E-04, -8.72726061E-08}};
  const auto rows = ListingRows(r.listing);
  for (const ExactPoint& p : exact) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<double>& x) {
      return x.size() == 2 && std::fabs(x[0] - p.time) <= 1e-6 * p.time;
    });
    ASSERT_NE(row, rows.end()) << p.time;
    // 1 % of I(L1)'s peak, 2.31E-6 A.
    EXPECT_NEAR((*row)[1], p.value, 2.3e-8) << p.time;
  }
}

// 630 stands where the arithmetic stops the run: the ramped current into a coupled pair at the least
// ERROR, whose shorter first steps only raise the estimate. A start that jumps in a level only
// inductors hold runs at 1E-11 and at 1E-12, closer there to V(N7) = 157.84545988 at 1.015 us (dumped
// with 16 digits): the rounding of that level reaches the inductors' currents, whose first steps once
// shrank for it until the level's values overflowed (610). An escaping solution (x' = x^2 from 1,
// infinite at TIME 1) is no fault of the arithmetic, however early in a long span it escapes: 607.
TEST(ErrorTestWeights, ErrorBeyondTheArithmeticAgainstAnEscapingSolution) {
  const auto least = RunTirmex(WithError(Deck("coupled_pair.trx"), "1E-15"));
  EXPECT_EQ(least.exitStatus, 1);
  EXPECT_EQ(ErrorBlock(least.listing, 3),
            (std::vector<std::string>{" Error 630  (in TRANSIENT ANALYSIS)",
                                      " ERROR cannot be met: the arithmetic's rounding exceeds it.", " Loosen ERROR"}))
      << least.listing;
  const std::string jump =
      "Jump in a level that inductors hold\n$$DES\n$NET:\nE1(N0,0)=1.6454023E+00*SIN(2*PI*3.9205085E+03*TIME);\n"
      "R1(N0,N23)=2.1479922E+03;\nL4(N7,N23)=1.0314885E-01;\nR10(N14,N7)=1.6159020E+03;\nL6(N26,N7)=9.4190054E-02;\n"
      "C5(N7,N14)=4.3126314E-08;\nC7(N26,N23)=2.5704148E-07;\nJ1(N26,N7)=1.2818654E-02*(1-EXP(-TIME/2.7736054E-06));\n"
      "END;\n$$TRA\n$PAR: TIME=0,2.03E-04,1.015E-06; ERROR=1E-11; END;\n$OUT: V(N7); END;\n$$STOP\n";
  const auto runs = RunTirmex(jump);
  ASSERT_EQ(runs.exitStatus, 0) << runs.listing;
  const auto rows = ListingRows(runs.listing);
  ASSERT_EQ(rows.size(), 201u);
  EXPECT_NEAR(rows[1].back(), 157.84545988, 1e-5 * 157.84545988);
  double last = 1.0;
  for (const char* error : {"1E-11", "1E-12"}) {
    SCOPED_TRACE(error);
    std::string dumped = WithError(jump, error);
    dumped.replace(dumped.find("$$STOP"), 6, "$DUMP:\nTIME=0,2.03E-04,1.015E-06;\nTIME; V(N7);\nVALUEFORMAT(E16T);\nEND;\n$$STOP");
    const auto r = RunTirmex(dumped);
    ASSERT_EQ(r.exitStatus, 0) << r.listing.substr(r.listing.size() - std::min<std::size_t>(r.listing.size(), 1500));
    const double deviation = Deviation(DumpRows(r.File("tirmex.dmp")), {{1.015e-06, 157.84545988251}});
    EXPECT_LT(deviation, last);
    last = deviation;
  }
  EXPECT_LT(last, 2e-7);
  for (const char* span : {"1E3", "1E7", "1E12"}) {
    SCOPED_TRACE(span);
    const auto escapes = RunTirmex("Escape\n$$DES\n$NET:\nC1(A,0)=1;\nJ1(A,0)=-V(A)*V(A);\nEND;\n$$TRA\n$INI: V(A)=1; END;\n"
                                   "$PAR: TIME=0," + std::string(span) + "," + span + "; END;\n$OUT: V(A); END;\n$$STOP\n");
    EXPECT_EQ(escapes.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(escapes.listing, 2),
              (std::vector<std::string>{" Error 607  (in TRANSIENT ANALYSIS)",
                                        " Integration-divergence. timestep cannot be further reduced"}))
        << escapes.listing;
    // The same as a "%" variable listed every 0.25: the first steps of such a span (1E-7 of it) fail
    // far beyond the escape and are cut back; the steps that end the run are cut by the error test.
    const auto variable = RunTirmex("Escape\n$$DES\n$NET:\n%X=%X+%X'-%X*%X;\nINIT_TRANS(%X=1);\nEND;\n$$TRA\n$PAR: TIME=0," +
                                    std::string(span) + ",0.25; ERROR=1E-6; END;\n$OUT: %X; END;\n$$STOP\n");
    EXPECT_EQ(variable.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(variable.listing, 2),
              (std::vector<std::string>{" Error 607  (in TRANSIENT ANALYSIS)",
                                        " Integration-divergence. timestep cannot be further reduced"}))
        << variable.listing;
  }
}

// 630 by each of its routes alone, in networks that run at ERROR 1E-8 and end at 1E-14 with the
// message, which names no variable, and nothing listed past the start. A ramped current into L3
// whose path ends on a node group that C3 alone holds (N9 and N11): the error test cuts the step
// while that group's level decides the estimates at what the arithmetic resolves of it, until the
// history takes no shorter step (607 without the route). A ramped current into a coupled pair: the
// first step's shorter and longer tries both raise the estimate (607 without the route; the coupled
// pair at 1E-15 above reaches 630 by the other route then).
TEST(ErrorTestWeights, EachRouteToErrorBeyondTheArithmeticEndsWithItsMessage) {
  struct Case {
    const char* what;
    const char* network;
    const char* outputs;
  };
  const Case cases[] = {
      {"the step cut at a level's resolution",
       "J1(N19,0)=-12m*(1-EXP(-TIME/0.7u));\nL3(N19,N7)=0.42m;\nR3(N7,N26)=85;\nR4(N16,N26)=100;\nR9(N5,N16)=7.2;\n"
       "R26(N30,N5)=1.9k;\nEH1(N30,0)=-150*I(L4);\nC2(N18,N16)=23n;\nL4(N10,N18)=0.11m;\nC1(N25,N10)=0.2u;\n"
       "C3(N25,N9)=0.32u;\nR22(N11,N9)=1.5k;\n",
       "V(N7); V(N16); I(L4);"},
      {"first steps that shorter and longer tries make no better",
       "J1(N7,N6)=27m*(1-EXP(-TIME/0.36u));\nR6(N7,N5)=9.2;\nL2(N5,0)=1m;\nC2(N5,N2)=5.1n;\nC1(N6,N3)=2.3n;\n"
       "L1(N3,0)=22u;\nM1(L1,L2)=0.12m;\n",
       "V(N3); V(N5);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto deck = [&](const char* error) {
      return std::string("Error beyond the arithmetic\n$$DES\n$NET:\n") + c.network +
             "END;\n$$TRA\n$PAR: TIME=0,6.6u,33n; ERROR=" + error + "; END;\n$OUT: " + c.outputs + " END;\n$$STOP\n";
    };
    const auto runs = RunTirmex(deck("1E-8"));
    ASSERT_EQ(runs.exitStatus, 0) << runs.listing;
    EXPECT_EQ(ListingRows(runs.listing).size(), 201u);
    const auto stops = RunTirmex(deck("1E-14"));
    EXPECT_EQ(stops.exitStatus, 1);
    EXPECT_EQ(ErrorBlock(stops.listing, 4),
              (std::vector<std::string>{" Error 630  (in TRANSIENT ANALYSIS)",
                                        " ERROR cannot be met: the arithmetic's rounding exceeds it.", " Loosen ERROR",
                                        ""}))
        << stops.listing;
    EXPECT_LE(ListingRows(stops.listing).size(), 1u);
  }
}

}  // namespace
