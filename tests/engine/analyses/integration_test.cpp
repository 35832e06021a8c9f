// The integration on descriptions compiled and set up by the real pipeline, judged by closed forms
// (RC charge, x' = -x, the underdamped series RLC step, an LC oscillator), by a conservation law
// (the charge an ideal current source pushes into an RC ladder) and by the failure of x' = x^2 at
// its pole; the channel timing, the breakpoints, the interpolation of the grid and the refused
// parameters beside them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/model/evaluation_session.hpp"
#include "gui/app/table_rows.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

// Builds run descriptions as text, sets them up, integrates them and compares the state left in
// the engine's globals with an independent reference. The usual path is Integrate, which releases
// the previous run, sets up the next, writes the start values into RUNCOM.XVEC and calls
// NumericalIntegration; At then reads a node at the end time and Lines picks captured console
// output. Tests that need other sections or flags call SetUpRun themselves and must keep the same
// order: release, set-up, analysis kind, start values, integration. RUNCOM, OPTCOM, ERRCOM and the
// register store outlive a call, so settings and results carry over unless they are rewritten.
class Integration : public EvaluationSession {
 protected:
  // Sets up the run of a transient description (its network and $PAR body) and integrates it to
  // endTime from the start values given; true when the integration reached its end.
  bool Integrate(const std::string& network, const std::string& parameters, double endTime,
                 const std::vector<std::pair<std::string, double>>& start = {}, bool debug = false,
                 const std::string& output = "") {
    // One test may integrate many times, and each earlier run must be released before the next
    // set-up. The flag is raised before SetUpRun, so the next call also releases after a set-up
    // that failed.
    if (started_) ReleaseAll();
    started_ = true;
    // The network is followed directly by END, so it must end with its own newline, and the
    // parameters must close their last statement with a semicolon. An empty output name selects
    // the first node that is not 0.
    const std::string text =
        "Integration\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: " + parameters + " END;\n$OUT: V(" +
        (output.empty() ? FirstNode(network) : output) + "); END;\n$$STOP\n";
    // ASSERT macros return without a value and do not compile in a function returning bool. The
    // failure is therefore recorded by EXPECT, and the KSTAT test below leaves before an unusable
    // run is integrated.
    EXPECT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    if (RUNCOM.KSTAT <= 0) return false;
    RUNCOM.ConsoleUnit() = kConsole;
    RUNCOM.OutputUnit() = kConsole;
    OPTCOM.debugT = debug ? 1 : 0;
    SetAnalysisKind(kTransientKind - 1);
    // Start values go in after the set-up, because V looks a node up in the variables of the run
    // just set up. Variables not named here keep what the set-up gave them.
    for (const auto& [name, value] : start) RUNCOM.XVEC(V(name.c_str())) = value;
    // The extra element keeps the buffer non-empty when N() is 0; the view handed over still has
    // length N().
    weights_.assign(static_cast<std::size_t>(N()) + 1, 0.0);
    double save = 0.0;
    std::vector<double> spectrum(10, 0.0);
    return NumericalIntegration(View1<double>(weights_.data(), N()), View1<double>(&save, 1), endTime,
                                View1<double>(spectrum.data(), 10), 0);
  }
  // The first node named in a network: its first element's first connection.
  static std::string FirstNode(const std::string& network) {
    // For "E1(IN,0)=1;" the bracket is at 2 and the comma at 5, which gives "IN". For
    // "J1(0,N1)=1m;" the first connection is "0", so the text between the comma and the closing
    // bracket, "N1", is taken instead.
    const std::size_t open = network.find('('), comma = network.find_first_of(",)", open);
    const std::string node = network.substr(open + 1, comma - open - 1);
    return node == "0" ? network.substr(comma + 1, network.find(')', comma) - comma - 1) : node;
  }
  // Reads the current solution, which after an integration is the one at its end time. A value at
  // an earlier time therefore needs a run that ends there.
  double At(const char* node) { return RUNCOM.XVEC(V(node)); }
  // Searching backwards from position 0 can match only at the start of a line, so this is a prefix
  // test. Lines captured before a second run are returned too; tests that run twice note the count
  // beforehand.
  static std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : ShownCalls().consoleLines)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  static constexpr int kConsole = 6;
  std::vector<double> weights_;
  bool started_ = false;
};

// ngspice's transient of a netlist at the given times (linearised from steps of at most tmax); the
// value of one node per time, empty without ngspice.
std::vector<double> NgspiceTransient(const std::string& netlist, const std::string& node, double end, double tmax,
                                     const std::vector<double>& times) {
  // An empty result is the signal on which the caller skips its comparison.
  if (std::system("command -v ngspice > /dev/null 2>&1") != 0) return {};
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tirmex_tran_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  char step[64];
  std::snprintf(step, sizeof step, "%.12g", tmax);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // netlist before ngspice opens it. With wr_singlescale the data file has one time column, so the
  // reader below can take plain pairs of time and value.
  std::ofstream(dir / "tran.cir") << "transient\n" << netlist
                                  << ".options reltol=1e-7 abstol=1e-15 vntol=1e-10\n.control\nset wr_singlescale\n"
                                  << "tran " << step << " " << end << " 0 " << step << "\nlinearize\nwrdata out.txt v("
                                  << node << ")\n.endc\n.end\n";
  const std::string command = "cd '" + dir.string() + "' && ngspice -b tran.cir > /dev/null 2>&1";
  // The exit status counts the netlist's missing .print lines: the data file tells.
  (void)std::system(command.c_str());
  std::ifstream in(dir / "out.txt");
  std::vector<std::pair<double, double>> points;
  double t = 0.0, v = 0.0;
  while (in >> t >> v) points.emplace_back(t, v);
  std::filesystem::remove_all(dir);
  std::vector<double> values;
  // Pairs compare by time first, so the very low second value makes the search stop at the first
  // point whose time is not below the one asked for. A time must have a point before it: one at or
  // before the first point, or beyond the last, empties the whole result.
  for (double at : times) {
    // Linear between the two points around the time asked for.
    auto hi = std::lower_bound(points.begin(), points.end(), std::make_pair(at, -1e300));
    if (hi == points.end() || hi == points.begin()) return {};
    auto lo = hi - 1;
    values.push_back(lo->second + (hi->second - lo->second) * (at - lo->first) / (hi->first - lo->first));
  }
  return values;
}

// Formats seven significant digits, for example 0.37e-3 as 3.700000e-04. It also writes tolerances
// and capacitances, so values passed through it should have no more digits than that if the run is
// to use the same number as the closed form.
std::string Time(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", t);
  return text;
}

// Every time is a separate run that ends there, with an output step of a fiftieth of the span. The
// largest error over the four times represents one tolerance and is compared with that of the
// tolerance before it.
TEST_F(Integration, RcChargeFollowsItsClosedFormAndTightensWithTheTolerance) {
  const double RC = 1e-3;
  double previousWorst = 0.0;
  for (double error : {1e-4, 1e-5, 1e-6}) {
    double worst = 0.0;
    for (double t : {0.2e-3, 1e-3, 2.5e-3, 5e-3}) {
      SCOPED_TRACE(Time(error) + " at " + Time(t));
      ASSERT_TRUE(Integrate("E1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n",
                            "TIME=0," + Time(t) + "," + Time(t / 50) + "; ERROR=" + Time(error) + ";", t))
          << ERRCOM.messageNumber;
      EXPECT_DOUBLE_EQ(VV(kTimeRegister), t);
      // With 1 kOhm and 1 uF the time constant is 1e-3, so at t = 1e-3 the expected voltage is 1 -
      // 1/e, about 0.632.
      const double e = std::fabs(At("OUT") - (1.0 - std::exp(-t / RC)));
      EXPECT_LT(e, 100.0 * error);
      worst = std::max(worst, e);
    }
    // The first tolerance has nothing to compare with. After that, a tolerance ten times smaller
    // must reduce the worst error at least threefold; this catches a run that meets the loose
    // bound above but ignores ERROR.
    if (previousWorst > 0.0) {
      EXPECT_GE(previousWorst / worst, 3.0) << Time(error);
    }
    previousWorst = worst;
  }
}

// The cases cover a first-order decay, a damped oscillation and an undamped one, where errors in
// amplitude or phase are not damped away. The lambdas capture nothing, so they convert to the
// plain function pointer in the table.
TEST_F(Integration, DecayAndUnderdampedStepAndOscillatorFollowTheirClosedForms) {
  struct Case {
    const char* name;
    std::string network;
    std::vector<std::pair<std::string, double>> start;
    const char* node;
    double span;
    double (*exact)(double);
  } cases[] = {
      // x' = -x from x(0) = 1.
      {"decay", "R1(A,0)=1;\nC1(A,0)=1;\n", {{"A", 1.0}}, "A", 3.0, [](double t) { return std::exp(-t); }},
      // 100 ohm, 10 mH, 1 uF: alpha 5000, omega_d 8660.254.
      {"series RLC", "E1(IN,0)=1;\nR1(IN,A)=100;\nL1(A,B)=10m;\nC1(B,0)=1u;\n", {}, "B", 1.5e-3,
       [](double t) {
         // The damping is R / (2 L) = 100 / 0.02 = 5000, and the frequency is the root of 1e8 -
         // 2.5e7 = 7.5e7. The sine term makes the slope zero at t = 0, as the inductor current
         // starts at zero.
         const double a = 5000.0, w = std::sqrt(1.0 / (10e-3 * 1e-6) - a * a);
         return 1.0 - std::exp(-a * t) * (std::cos(w * t) + a / w * std::sin(w * t));
       }},
      // LC from 1 V: v = cos(t / sqrt(LC)).
      {"LC", "L1(A,0)=1m;\nC1(A,0)=1m;\n", {{"A", 1.0}}, "A", 1.5e-3, [](double t) { return std::cos(t / 1e-3); }},
  };
  for (const Case& c : cases) {
    double previousWorst = 0.0;
    for (double error : {1e-4, 1e-5, 1e-6}) {
      double worst = 0.0;
      for (double fraction : {0.1, 0.3, 0.55, 1.0}) {
        const double t = c.span * fraction;
        SCOPED_TRACE(std::string(c.name) + " " + Time(error) + " at " + Time(t));
        // The expansion bounds the order of these networks at 2 by default; the closed forms are
        // judged at the order the transient row names.
        ASSERT_TRUE(Integrate(c.network,
                              "TIME=0," + Time(t) + "," + Time(t / 50) + "; ERROR=" + Time(error) + "; MAXORD=3;", t,
                              c.start, false, c.node))
            << ERRCOM.messageNumber;
        const double e = std::fabs(At(c.node) - c.exact(t));
        EXPECT_LT(e, 100.0 * error);
        worst = std::max(worst, e);
      }
      // The comparison starts afresh for each network because previousWorst is declared inside the
      // loop over the cases.
      if (previousWorst > 0.0) {
        EXPECT_GE(previousWorst / worst, 3.0) << c.name << " " << Time(error);
      }
      previousWorst = worst;
    }
  }
}

// Adding the node equations cancels every resistor current, since each leaves one node and enters
// another. What remains is a total charge that grows linearly in time, which a first-order step
// already follows exactly, so the bound can be far tighter than for the single voltages.
TEST_F(Integration, CurrentSourceChargeIsConservedInAnRcLadderWhateverTheOrderAndStep) {
  // J into node N1; resistors only between nodes, capacitors to ground: sum C_k v_k = J t.
  std::string network = "J1(0,N1)=1m;\n";
  const double C[] = {1e-6, 2e-6, 0.5e-6, 1.5e-6, 1e-6};
  // Five capacitors are joined by four resistors, hence the test on k. No resistor may go to
  // ground, or charge would leak out of the sum.
  for (int k = 1; k <= 5; ++k) {
    network += "C" + std::to_string(k) + "(N" + std::to_string(k) + ",0)=" + Time(C[k - 1]) + ";\n";
    if (k < 5) network += "R" + std::to_string(k) + "(N" + std::to_string(k) + ",N" + std::to_string(k + 1) + ")=1k;\n";
  }
  for (double t : {0.37e-3, 2e-3, 7e-3}) {
    SCOPED_TRACE(Time(t));
    ASSERT_TRUE(Integrate(network, "TIME=0," + Time(t) + "," + Time(t / 50) + "; ERROR=1E-6;", t))
        << ERRCOM.messageNumber;
    double charge = 0.0;
    for (int k = 1; k <= 5; ++k) charge += C[k - 1] * At(("N" + std::to_string(k)).c_str());
    // The absolute value keeps the sign convention for the source's direction out of the check. At
    // t = 2e-3 the charge is 2e-6 and the permitted deviation 2e-12.
    EXPECT_NEAR(std::fabs(charge), 1e-3 * t, 1e-6 * 1e-3 * t);
  }
}

// The error bound is relative to the largest sensitivity over time rather than to the local one.
// At 5 ms the exact value is about -3.4e-5 against a peak of 3.7e-4, so a bound relative to the
// local value would be some ten times stricter there.
TEST_F(Integration, RcSensitivityToItsResistorFollowsItsClosedForm) {
  // v = 1 - exp(-t / RC): dv/dR = -(t / (R^2 C)) exp(-t / RC), whose peak t = RC is 1 / (e R).
  const double R = 1e3, C = 1e-6, RC = R * C, peak = 1.0 / (std::exp(1.0) * R);
  for (double t : {0.3e-3, 1e-3, 2.2e-3, 5e-3}) {
    SCOPED_TRACE(Time(t));
    if (started_) ReleaseAll();
    started_ = true;
    ASSERT_TRUE(SetUpRun("Sensitivity\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: TIME=0," +
                         Time(t) + "," + Time(t / 50) + "; ERROR=1E-6; END;\n$OUT:\n(V(OUT),SEN(BRANCH(R1)));\nEND;\n$$STOP\n"))
        << ERRCOM.messageNumber;
    SetAnalysisKind(kTransientKind - 1);
    ASSERT_EQ(RUNCOM.MSENS(kTransientKind), 1);
    // The arrays must exist before the integration starts: values put into absent arrays are
    // dropped and read back as 0.0. The count of 1 matches the single parameter, R1, that the
    // output statement asks for.
    ASSERT_TRUE(AllocateNumIntegration(N(), 1));
    RUNCOM.ConsoleUnit() = kConsole;
    std::vector<double> w(static_cast<std::size_t>(N()) + 1);
    double save = 0.0, spectrum[10] = {};
    ASSERT_TRUE(NumericalIntegration(View1<double>(w.data(), N()), View1<double>(&save, 1), t,
                                     View1<double>(spectrum, 10), 0))
        << ERRCOM.messageNumber;
    EXPECT_NEAR(At("OUT"), 1.0 - std::exp(-t / RC), 1e-4);
    EXPECT_NEAR(GetSensHistory(V("OUT"), 0, 1), -(t / (R * R * C)) * std::exp(-t / RC), 1e-3 * peak);
  }
}

// An interactive transient hands the display and the step table its start point and every accepted
// point, TIME first; a batch run plots nothing. A first step that the second step takes back (too
// small at the start, too long after the restart at 1.1 ms) is neither plotted nor logged.
TEST_F(Integration, TheDisplayReceivesTheStartPointAndEveryAcceptedPoint) {
  // Each detection case runs once interactively and once in batch. The count of points is checked
  // against the engine's own step total, so a point plotted twice, left out or kept after being
  // taken back shows up.
  const struct {
    const char* detection;
    int takenBack;  // first steps the run takes back
  } cases[] = {{"", 1}, {"$DET: JUMP((TIME=1.1m,H=0.25m)); END;\n", 2}};
  for (const auto& c : cases)
    for (int batch : {0, 1}) {
      SCOPED_TRACE(std::string(c.detection) + " batch " + std::to_string(batch));
      if (started_) ReleaseAll();
      started_ = true;
      ASSERT_TRUE(SetUpRun("Plotted\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n"
                           "$PAR: TIME=0,2m,0.1m; ERROR=1E-6; END;\n" +
                           std::string(c.detection) + "$OUT: V(OUT); END;\n$PLO:\nY=V(OUT);\nEND;\n$$STOP\n"))
          << ERRCOM.messageNumber;
      SetAnalysisKind(kTransientKind - 1);
      RUNCOM.ConsoleUnit() = kConsole;
      OPTCOM.batch = batch;
      OPTCOM.noWindows = 0;
      // Echo is the opposite of batch: on for the interactive run and off for the batch run.
      RUNCOM.IECHO = 1 - batch;
      // Emptying the step log here makes the record count below belong to this run alone.
      ClearPollScript();
      ClearStepLog();
      std::vector<double> w(static_cast<std::size_t>(N()) + 1);
      double save = 0.0, spectrum[10] = {};
      const bool ok = NumericalIntegration(View1<double>(w.data(), N()), View1<double>(&save, 1), 2e-3,
                                           View1<double>(spectrum, 10), 0);
      // The flags return to the batch setting before the result is asserted. A failing ASSERT
      // leaves the test at once and would otherwise hand interactive flags to later tests.
      RUNCOM.IECHO = 0;
      OPTCOM.batch = 1;
      OPTCOM.noWindows = 1;
      ASSERT_TRUE(ok) << ERRCOM.messageNumber;
      // As an example of the count below, 40 counted steps with one taken back give the start, 39
      // kept steps and the uncounted last one: 41 points, which is 40 + 2 - 1.
      const auto& points = ShownCalls().plotPoints;
      if (batch != 0) {
        // The start point only: the steps are fed in interactive runs.
        EXPECT_LE(points.size(), 1u);
        continue;
      }
      // The start point and every accepted step; the step total counts the first steps taken back
      // and leaves out the step that ends the run.
      ASSERT_EQ(static_cast<int>(points.size()), RUNCOM.transientSteps + 2 - c.takenBack);
      // The step table: its all-zero first record, then one record per plotted point after the start.
      ASSERT_EQ(static_cast<std::size_t>(StepLogCount()), points.size());
      EXPECT_EQ(StepLogAt(0).step, 0);
      // A value below zero lets the start point at time 0 pass the strict increase demanded of
      // every point.
      double previous = -1.0;
      for (std::size_t j = 0; j < points.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(points[j].flag, j == 0 ? 0 : 1);
        EXPECT_GT(points[j].x, previous);
        previous = points[j].x;
        // Point j and record j belong to the same step, except at 0, where the record is a blank
        // and not the start point.
        if (j > 0) {
          EXPECT_EQ(StepLogAt(static_cast<int>(j)).time, points[j].x);
        }
        ASSERT_FALSE(points[j].values.empty());
        EXPECT_NEAR(points[j].values[0], 1.0 - std::exp(-points[j].x / 1e-3), 1e-4);
      }
      EXPECT_DOUBLE_EQ(points.front().x, 0.0);
      EXPECT_DOUBLE_EQ(points.back().x, 2e-3);
    }
}

// The NEWTON turn must come first: it fills the vector of reference voltages, and that vector
// being empty is what selects its branch. The TRANSI turn then solves the same network and is
// compared node by node.
TEST_F(Integration, PseudoTransientReachesTheNewtonOperatingPointAndWritesNothing) {
  const std::string network = "E1(IN,0)=VS;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nC1(A,0)=1u;\nR2(A,B)=2k;\nC2(B,0)=1n;\nR3(B,0)=3k;\n";
  const std::string sections = "$$TRA\n$PAR: TIME=0,1m,0.1m; END;\n$OUT: V(A); END;\n$$STOP\n";
  std::vector<double> newton;
  for (const char* method : {"NEWTON", "TRANSI(1m)"}) {
    SCOPED_TRACE(method);
    if (started_) ReleaseAll();
    started_ = true;
    ASSERT_TRUE(SetUpRun("Pseudo\n$$DES\n$CON: VS=5; END;\n$NET:\n" + network + "END;\n$$D.C\n$PAR: METHOD=" +
                         method + "; SWEEP(VS=5,6,1); END;\n$OUT: V(A); END;\n$PLO:\nY=V(A);\nEND;\n" + sections))
        << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = kConsole;
    RUNCOM.OutputUnit() = kConsole;
    if (newton.empty()) {
      ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
      for (const char* node : {"IN", "A", "B"}) newton.push_back(At(node));
      continue;
    }
    ASSERT_EQ(RUNCOM.dcMethod, kTransientMethod);
    SetAnalysisKind(kDcKind - 1);
    // Output lines are counted before and after, so the check concerns only what the
    // pseudo-transient itself writes.
    const std::size_t before = Lines(" TIME=").size();
    std::vector<double> w(static_cast<std::size_t>(N()) + 1);
    double save = 0.0, spectrum[10] = {}, end = 0.0;
    int lock = 0;
    // Interactive, with a DC display: its curves get no time points.
    OPTCOM.batch = 0;
    OPTCOM.noWindows = 0;
    ClearPollScript();
    // The end time is passed in as 0; the span comes from the TRANSI parameter, as the time
    // register confirms below.
    const bool ok = RunNumericalIntegration(View1<double>(w.data(), N()), View1<double>(&save, 1), end,
                                            View1<double>(spectrum, 10), lock);
    OPTCOM.batch = 1;
    OPTCOM.noWindows = 1;
    ASSERT_TRUE(ok) << ERRCOM.messageNumber;
    EXPECT_TRUE(ShownCalls().plotPoints.empty());
    int k = 0;
    for (const char* node : {"IN", "A", "B"}) {
      // The tight bound works because 1 ms is long for this network. Near its operating point the
      // diode carries about 4.2 mA, so it acts like 0.025 / 4.2e-3, or 6 ohms, and C1 settles in
      // about 6 us; C2 sees 1.2 kOhm and settles in about 1.2 us.
      EXPECT_NEAR(At(node), newton[static_cast<std::size_t>(k)], 1e-9 * std::fabs(newton[static_cast<std::size_t>(k)])) << node;
      ++k;
    }
    EXPECT_DOUBLE_EQ(VV(kTimeRegister), 1e-3);  // the TRANSI span, integrated to its end
    EXPECT_EQ(Lines(" TIME=").size(), before);
  }
}

// Both networks are generated twice in step, once in the engine's notation and once as a netlist.
// A change to one string must be made in the other as well, or the two programs solve different
// circuits.
TEST_F(Integration, SineDrivenLadderAndDiodeChainAgreeWithNgspice) {
  struct Case {
    const char* name;
    std::string network, netlist;
    const char* node;
    double peak;
  };
  // The factor 6.283185307179586 * 1000 is the angular frequency of the 1 kHz sine that the
  // netlist names directly.
  std::string ladder = "E1(IN,0)=SIN(6.283185307179586*1000*TIME);\n", ladderSpice = "V1 in 0 sin(0 1 1k)\n";
  for (int k = 1; k <= 20; ++k) {
    const std::string a = k == 1 ? "IN" : "N" + std::to_string(k - 1), b = "N" + std::to_string(k);
    ladder += "R" + std::to_string(k) + "(" + a + "," + b + ")=100;\nC" + std::to_string(k) + "(" + b + ",0)=100n;\n";
    ladderSpice += "R" + std::to_string(k) + " " + a + " " + b + " 100\nC" + std::to_string(k) + " " + b + " 0 100n\n";
  }
  // Each stage: a series resistor, then a capacitor and a diode (the same expression on both sides)
  // from its node to ground, which clamps the positive half waves.
  std::string chain = "E1(IN,0)=5*SIN(6.283185307179586*1000*TIME);\n", chainSpice = "V1 in 0 sin(0 5 1k)\n";
  for (int k = 1; k <= 10; ++k) {
    const std::string a = k == 1 ? "IN" : "N" + std::to_string(k - 1), b = "N" + std::to_string(k),
                      s = std::to_string(k);
    chain += "R" + s + "(" + a + "," + b + ")=1k;\nC" + s + "(" + b + ",0)=10n;\nJ" + s + "(" + b +
             ",0)=1E-14*(EXP(V(" + b + ")/0.025)-1);\n";
    chainSpice += "R" + s + " " + a + " " + b + " 1k\nC" + s + " " + b + " 0 10n\nB" + s + " " + b +
                  " 0 I=1e-14*(exp(v(" + b + ")/0.025)-1)\n";
  }
  const Case cases[] = {{"RC ladder", ladder, ladderSpice, "N20", 0.0}, {"diode chain", chain, chainSpice, "N10", 0.0}};
  const std::vector<double> times = {0.2e-3, 0.45e-3, 0.8e-3, 1.3e-3, 2e-3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Node name and netlist are lowered alike, so the vector requested from ngspice is spelled as
    // in the circuit.
    std::string lower = c.node;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::string netlist = c.netlist;
    std::transform(netlist.begin(), netlist.end(), netlist.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // One ngspice run serves all five times, while the engine needs a run per time because only
    // its end state is read.
    const std::vector<double> spice = NgspiceTransient(netlist, lower, 2e-3, 0.2e-6, times);
    if (spice.empty()) GTEST_SKIP() << "ngspice is not installed";
    double peak = 0.0;
    for (double v : spice) peak = std::max(peak, std::fabs(v));
    // The bound below scales with this peak. A reference close to zero would make it meaningless,
    // so such a reference fails the test here.
    ASSERT_GT(peak, 0.1);
    for (std::size_t k = 0; k < times.size(); ++k) {
      SCOPED_TRACE(Time(times[k]));
      ASSERT_TRUE(Integrate(c.network, "TIME=0," + Time(times[k]) + "," + Time(times[k] / 10) + "; ERROR=1E-6; MAXORD=3;",
                            times[k], {}, false, c.node))
          << ERRCOM.messageNumber;
      EXPECT_NEAR(At(c.node), spice[k], 1e-4 * peak);
    }
  }
}

// The first integration serves only to set up the network; the second replaces its channel table
// and must announce 0.25 as its first grid time, neither skipping it nor starting at 0.
TEST_F(Integration, AGridThatStartsAfterTheStartKeepsItsFirstTime) {
  ASSERT_TRUE(Integrate("R1(A,0)=1;\nC1(A,0)=1;\n", "TIME=0,1,0.1;", 1.0, {{"A", 1.0}}));
  // The same run again with the channel's window moved to start at 0.25.
  const double channel[7] = {0.25, 1.0, 0.25, 0, 0, -2, -2};
  SetIntegrationData(&RUNCOM.XVEC(1), &RUNCOM.XD(1), channel, N(), N() + 1, 0, 3, 1, 0);
  // The first run left exp(-1) in the node, so the start value has to be written again.
  RUNCOM.XVEC(V("A")) = 1.0;
  // The first run's announcements are still among the captured lines; this count is the index of
  // the first new one.
  const std::size_t before = Lines(" TIME=").size();
  std::vector<double> w(static_cast<std::size_t>(N()) + 1);
  double save = 0.0, spectrum[10] = {};
  ASSERT_TRUE(NumericalIntegration(View1<double>(w.data(), N()), View1<double>(&save, 1), 1.0, View1<double>(spectrum, 10), 0));
  const std::vector<std::string> lines = Lines(" TIME=");
  ASSERT_GT(lines.size(), before);
  EXPECT_EQ(lines[before], " TIME= 2.500000E-01");
}

// Drives OFGRID by hand on a single step. To evaluate grid times inside the step it may overwrite
// the time register, the solution and its slope, and all of them must hold the end-of-step values
// again afterwards.
TEST_F(Integration, TheGridPassLeavesTheCurrentPointAsItFoundIt) {
  ASSERT_TRUE(Integrate("R1(A,0)=1;\nC1(A,0)=1;\n", "TIME=0,1,0.1;", 1.0, {{"A", 1.0}}));
  const double channel[7] = {0.0, 1.0, 0.1, 0, 0, -2, -2};
  SetIntegrationData(&RUNCOM.XVEC(1), &RUNCOM.XD(1), channel, N(), N() + 1, 0, 3, 1, 0);
  InitOutputTimes(0, nullptr, 10, 0);
  double tout = NextOutputTime(0);  // 0.1
  // x = exp(-t) at 0.05 and 0.35 at order 1: the grid times 0.1 to 0.3 lie inside the step.
  const int a = V("A");
  // Eight columns of A values are two more than the order 6 given to Link, the same margin the
  // engine's own work vectors keep.
  std::vector<double> store(static_cast<std::size_t>(8 * (N() + 1)), 0.0);
  DifferenceHistory H;
  H.Link(6, 0.3);
  H.columns = store.data();
  H.A = N() + 1;
  H.N = N();
  H.X(a, 1) = std::exp(-0.05);
  const int n = H.next(H.c);
  IntegrationCoefficients co;
  ASSERT_TRUE(DIFCOF(H, 0.3, 1, co));
  H.X(a, n) = std::exp(-0.35);
  UpdateDifferences(H, co, n, 2);
  // The new column becomes the current one only after the coefficients and differences have been
  // formed from the old position.
  H.c = n;
  for (int i = 1; i <= N(); ++i) RUNCOM.XVEC(i) = H.X(i, H.c);
  RUNCOM.XD(a) = -std::exp(-0.35);
  VV(kTimeRegister) = 0.35;
  // Starting at -1 proves that the call writes the flag: it must become 0, since the grid goes on
  // to 1.0.
  int endFlag = -1, samples = 0;
  double spectrum[10] = {};
  // The step covers 0.05 to 0.35, so 0.1, 0.2 and 0.3 are served and 0.4 is left as the next time
  // due. The equalities below are exact because the point must be put back, not interpolated
  // again.
  OFGRID(0.35, H, View1<double>(spectrum, 10), tout, 1, co, 1.0, endFlag, samples);
  EXPECT_GT(RUNCOM.KSTAT, 0);
  EXPECT_NEAR(tout, 0.4, 1e-12);
  EXPECT_EQ(endFlag, 0);
  EXPECT_EQ(VV(kTimeRegister), 0.35);
  EXPECT_EQ(RUNCOM.XVEC(a), std::exp(-0.35));
  EXPECT_EQ(RUNCOM.XD(a), -std::exp(-0.35));  // not the slope of the last grid time
}

TEST_F(Integration, BlocSweepNormsWeighTheResidualAndPrintTheRateFromTheThirdSweep) {
  ASSERT_TRUE(Integrate("R1(A,0)=1;\nC1(A,0)=1;\n", "TIME=0,1,0.1;", 1.0, {{"A", 1.0}}));
  ASSERT_EQ(N(), 1);
  // With factor 0 and no history the residual is the resistor's current, x itself.
  IntegrationData.historySum.Fill(0.0);
  // The residual is therefore 2. The expected results fit a residual divided by its weight: 2 / 4
  // = 0.5 passes a tolerance of 2.5 and 2 / 0.25 = 8 fails it, while a weight of 0 leaves the
  // plain 2, which passes 2.5 and fails 1.5.
  double x = 2.0;
  struct Case {
    double weight, tolerance;
    bool converged;
  } cases[] = {{0.0, 2.5, true}, {0.0, 1.5, false}, {4.0, 2.5, true}, {0.25, 2.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weight);
    double w = c.weight;
    int failed = -1;
    EXPECT_EQ(CheckBlocConvergence(View1<const double>(&x, 1), View1<const double>(&w, 1), c.tolerance, 0.0, 0, failed, 4),
              c.converged);
    EXPECT_EQ(failed, 0);
  }
  const std::size_t before = ShownCalls().spyText.size();
  // Sweep and step are passed counting from 0 and printed counting from 1, so sweep 1 of step 4
  // appears as iteration 2 of step 5. The rate is printed only by the second call.
  PrintBlocIterationNorms(2.0, 0.5, 0.0, 1, 4);
  PrintBlocIterationNorms(2.0, 0.5, 0.25, 2, 4);
  EXPECT_EQ(ShownCalls().spyText.substr(before),
            "Int.step #5, Iteration #2\nNorm2 of residual vector: 2.000000e+00\n"
            "Norm2 of weighted residual vector: 5.000000e-01\n\n"
            "Int.step #5, Iteration #3\nNorm2 of residual vector: 2.000000e+00\n"
            "Norm2 of weighted residual vector: 5.000000e-01\nConvergence rate: 2.500000e-01\n\n");
}

TEST_F(Integration, AnEmptySystemStillStepsThroughTime) {
  if (started_) ReleaseAll();
  started_ = true;
  // N() is consulted only after a successful set-up. Should the assignment leave a variable in the
  // system, the case under test does not arise and the test is skipped.
  if (!SetUpRun("Empty\n$$DES\n$NET:\n%Y=2*TIME;\nEND;\n$$TRA\n$PAR: TIME=0,1,0.1; END;\n$OUT: %Y; END;\n$$STOP\n") ||
      N() != 0)
    GTEST_SKIP() << "the set-up keeps a variable: " << ERRCOM.messageNumber << " N " << N();
  SetAnalysisKind(kTransientKind - 1);
  RUNCOM.ConsoleUnit() = kConsole;
  // One real element stands behind the view of length 0, so its address is valid although there
  // are no weights.
  double w = 0.0, save = 0.0, spectrum[10] = {};
  ASSERT_TRUE(NumericalIntegration(View1<double>(&w, 0), View1<double>(&save, 1), 1.0, View1<double>(spectrum, 10), 0))
      << ERRCOM.messageNumber;
  EXPECT_EQ(VV(kTimeRegister), 1.0);
  EXPECT_GT(RUNCOM.transientSteps, 0);
}

// The source draws -V * V out of the node, so the capacitor equation reads x' = x^2 and the
// solution is 1 / (1 - t). Reaching a time above 0.9 therefore goes together with a value above
// 10, the two bounds checked below.
TEST_F(Integration, BlowUpEndsInANumberedErrorWithTheLastPointKept) {
  // x' = x^2 from 1 has its pole at t = 1.
  EXPECT_FALSE(Integrate("C1(A,0)=1;\nJ1(A,0)=-V(A)*V(A);\n", "TIME=0,2,0.1; ERROR=1E-4;", 2.0, {{"A", 1.0}}));
  // Any of the three numbers is accepted; the test fixes that the run stops with one of them, not
  // which.
  EXPECT_TRUE(ERRCOM.messageNumber == 607 || ERRCOM.messageNumber == 608 || ERRCOM.messageNumber == 610)
      << ERRCOM.messageNumber;
  EXPECT_LT(RUNCOM.KSTAT, 1);
  const IntegrationFailurePoint& last = LastIntegrationFailure();
  EXPECT_NE(LastTimeStep(), 0.0);
  ASSERT_EQ(last.N, N());
  EXPECT_LT(last.time, 1.0);
  EXPECT_GT(last.time, 0.9);
  EXPECT_GT(last.solution(V("A")), 10.0);
  EXPECT_LT(last.timeBefore, last.time);
  // The end-of-run report shows both solutions with the rate between them.
  TIMEND();
  const std::vector<std::string> heading = Lines("LAST 2 SUCCESSFUL SOLUTION VECTORS (TIMESTEP=");
  ASSERT_EQ(heading.size(), 1u);
  // Names stand right-aligned in their 22 characters.
  const std::vector<std::string> time = Lines(std::string(17, ' ') + "TIME:");
  ASSERT_EQ(time.size(), 1u);
  // A row is a name of 22 characters, a value of 17, a gap of 2 and a second value of 17. The
  // numbers are cut from the rows below by the same layout: at 22, at 41 and, after another gap,
  // the rate at 60.
  EXPECT_EQ(time[0].size(), 22u + 17u + 2u + 17u) << time[0];
  const std::vector<std::string> rows = Lines(std::string(17, ' ') + "V(A):");
  ASSERT_EQ(rows.size(), 1u);
  // The report writes exponents with the Fortran letter D, which std::stod does not read as an
  // exponent, so it is changed to E first.
  auto number = [](std::string text) {
    std::replace(text.begin(), text.end(), 'D', 'E');
    return std::stod(text);
  };
  const double before = number(rows[0].substr(22, 17)), value = number(rows[0].substr(41, 17));
  EXPECT_NEAR(value, last.solution(V("A")), 1e-9 * value);
  EXPECT_NEAR(before, last.solution(V("A")) - last.increment(V("A")), 1e-9 * value);
  // The rate stands in only 11 characters, so it carries fewer digits than the solutions and gets
  // a wider bound.
  EXPECT_NEAR(number(rows[0].substr(60, 11)), (value - before) / (last.time - last.timeBefore), 1e-3 * value / (last.time - last.timeBefore));
  // The failure point survives the run until it is cleared here; the step then reads 0.0 again.
  ForgetIntegrationFailure();
  EXPECT_EQ(LastTimeStep(), 0.0);
}

TEST_F(Integration, DebugLinesShowTheOrderRisingAndTheStepGrowing) {
  ASSERT_TRUE(Integrate("R1(A,0)=1;\nC1(A,0)=1;\n", "TIME=0,5,0.1; ERROR=1E-6;", 5.0, {{"A", 1.0}}, true));
  const std::vector<std::string> lines = Lines("S");
  ASSERT_GT(lines.size(), 10u);
  int highest = 0;
  // The loop fills firstH from the first line only, because it is non-zero from then on, and every
  // later line overwrites lastH.
  double firstH = 0.0, lastH = 0.0;
  for (const std::string& line : lines) {
    // The fields are taken by position, the order as one digit at 28 and the step size in ten
    // characters from 31, so the width is asserted before they are read.
    ASSERT_EQ(line.size(), 72u) << line;
    highest = std::max(highest, line[28] - '0');
    std::string h = line.substr(31, 10);
    std::replace(h.begin(), h.end(), 'D', 'E');
    (firstH == 0.0 ? firstH : lastH) = std::stod(h);
  }
  EXPECT_GE(highest, 3);
  EXPECT_GT(lastH, 100.0 * firstH);
  EXPECT_EQ(lines.front().substr(0, 8), "S      1");
}

// The breakpoint lies off the 0.1 output grid, so a step ending there points to the breakpoint
// rather than to an output time.
TEST_F(Integration, BreakpointEndsAStepExactlyOnItsTime) {
  RUNCOM.CodeBoundary = B;
  const std::string network = "R1(A,0)=1;\nC1(A,0)=1;\n";
  started_ = true;
  ASSERT_TRUE(SetUpRun("Breakpoint\n$$DES\n$NET:\n" + network +
                       "END;\n$$TRA\n$PAR: TIME=0,3,0.1; ERROR=1E-5; END;\n$DET: TIME=1.234567;\nEND;\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  RUNCOM.ConsoleUnit() = kConsole;
  RUNCOM.OutputUnit() = kConsole;
  // The step lines searched below are the debug output, so this must be set before the
  // integration.
  OPTCOM.debugT = 1;
  SetAnalysisKind(kTransientKind - 1);
  RUNCOM.XVEC(V("A")) = 1.0;
  std::vector<double> w(static_cast<std::size_t>(N()) + 1);
  double save = 0.0, spectrum[10] = {};
  ASSERT_TRUE(NumericalIntegration(View1<double>(w.data(), N()), View1<double>(&save, 1), 3.0,
                                   View1<double>(spectrum, 10), 0))
      << ERRCOM.messageNumber;
  bool hit = false;
  // The time is printed with five digits, which turns 1.234567 into 0.12346D+01; the match is good
  // to that precision.
  for (const std::string& line : Lines("S")) hit = hit || line.find(" T 0.12346D+01") != std::string::npos;
  EXPECT_TRUE(hit);
  EXPECT_NEAR(At("A"), std::exp(-3.0), 1e-3);
}

// Orders 7 and 0 lie just outside 1 to 6, and the last case asks for less than half a period. All
// must end in the same message.
TEST_F(Integration, ParametersTheIntegrationCannotTakeAreRefused) {
  struct Case {
    const char* parameters;
  } cases[] = {{"TIME=0,1,0.1; MAXORD=7;"}, {"TIME=0,1,0.1; MAXORD=0;"}, {"TIME=0,1,0.1; PERIOD=0.1; NPER=0.4;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    EXPECT_FALSE(Integrate("R1(A,0)=1;\nC1(A,0)=1;\n", c.parameters, 1.0, {{"A", 1.0}}));
    EXPECT_EQ(ERRCOM.messageNumber, 629);
  }
}

// Only the time starts again at each period; the solution carries on. After three periods of 1 ms
// the register reads 1e-3, while the node has decayed over the full 3 ms to exp(-3).
TEST_F(Integration, PeriodicTransientRestartsTimeEachPeriodAndCountsThem) {
  ASSERT_TRUE(Integrate("R1(A,0)=1k;\nC1(A,0)=1u;\n", "TIME=0,3m,0.1m; PERIOD=1m; NPER=3; ERROR=1E-6;", 3e-3, {{"A", 1.0}}))
      << ERRCOM.messageNumber;
  EXPECT_EQ(VV(RUNCOM.iperRegister), 3.0);
  EXPECT_DOUBLE_EQ(VV(kTimeRegister), 1e-3);
  EXPECT_NEAR(At("A"), std::exp(-3.0), 1e-3);
}

TEST_F(Integration, GridTimesAreAnnouncedOnTheListingInOrder) {
  // One line per accepted step that reaches the grid, naming the first grid time it writes.
  ASSERT_TRUE(Integrate("E1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n", "TIME=0,5m,0.1m;", 5e-3));
  const std::vector<std::string> lines = Lines(" TIME=");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), " TIME= 1.000000E-04");
  EXPECT_EQ(lines.back().substr(0, 12), " TIME= 5.000");
  double previous = 0.0;
  // The number begins after the six characters of " TIME=". Dividing by the grid step of 1e-4 must
  // give a whole number, and the strict increase rules out a grid time announced twice.
  for (const std::string& line : lines) {
    const double t = std::stod(line.substr(6));
    EXPECT_GT(t, previous) << line;
    EXPECT_NEAR(t / 1e-4, std::round(t / 1e-4), 1e-9) << line;
    previous = t;
  }
}

}  // namespace
}  // namespace tirmex
