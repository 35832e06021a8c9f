// The start of a transient from rest on linear networks whose exact solution is known: as ERROR
// tightens, every accepted step (the first one included) stays within the acceptance bound, the first
// step never grows, and the values come closer to the exact ones, also where the start values jump
// (a source at the start that differs from the rest values, an inductor cut-set fed by a ramped
// current source: V = L dJ/dt is 0 at rest and tens of volts just after it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// The step lines of "-db t": the estimates of the accepted steps (a line whose successor counts one
// step more, and the run's last line), and the length of the first step the run goes on from.
struct StepLines {
  std::vector<double> acceptedErrors;  // the first step's first
  double firstStep = 0.0;
  // A try of the first step at half its length or less had an estimate no smaller: the first step
  // stands at the arithmetic's limit, whatever its estimate.
  bool firstAtLimit = false;
};

StepLines ReadStepLines(const std::string& listing) {
  static const std::regex line(R"( S +(\d+) F +\d+ D +\d+ K\d H +([-0-9.D+]+) T +[-0-9.D+]+ E *([-0-9.D+]+) D +\d+)");
  auto number = [](std::string text) {
    text[text.find('D')] = 'E';
    return std::stod(text);
  };
  struct Step {
    int count;
    double h, error;
  };
  std::vector<Step> steps;
  std::smatch m;
  for (const std::string& text : Lines(listing))
    if (std::regex_match(text, m, line)) steps.push_back({std::stoi(m[1]), number(m[2]), number(m[3])});
  StepLines found;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i + 1 != steps.size() && steps[i + 1].count != steps[i].count + 1) continue;
    found.acceptedErrors.push_back(steps[i].error);
    if (steps[i].count != 1) continue;
    found.firstStep = steps[i].h;
    for (std::size_t j = 0; j < i; ++j)
      if (steps[j].count == 1 && steps[j].h <= 0.5 * steps[i].h && steps[j].error >= steps[i].error)
        found.firstAtLimit = true;
  }
  return found;
}

struct Network {
  const char* name;
  std::string description;  // $$DES and $NET up to its END
  const char* time;         // TIME=start,stop,spacing
  std::vector<const char*> outputs;
  std::vector<double> peaks;  // of each output over the run
  // The exact values of the outputs at a time.
  std::function<std::vector<double>(double)> exact;
  std::vector<double> times;  // where they are compared
};

// A table of exact values at the compared times (from the modes of the network's pencil and its
// sources' own poles).
std::function<std::vector<double>(double)> Table(std::vector<std::pair<double, std::vector<double>>> rows) {
  return [rows = std::move(rows)](double t) {
    for (const auto& [at, values] : rows)
      if (std::fabs(at - t) <= 1e-9 * at) return values;
    ADD_FAILURE() << "no exact value at " << t;
    return std::vector<double>{};
  };
}

struct Case {
  Network network;
  std::vector<const char*> errors;  // loosest first
  double tightest;                  // the largest deviation at the tightest ERROR, of each peak
  const char* tag;
};

std::vector<Case> Cases() {
  // E = 1 V on R = 1 kOhm and C = 1 uF from rest: V(IN) jumps to 1 at 0+.
  const Network rc{"RC charge",
                   "E1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\n",
                   "0,5m,0.5m",
                   {"V(OUT)", "I(E1)"},
                   {1.0, 1e-3},
                   [](double t) {
                     return std::vector<double>{1 - std::exp(-t / 1e-3), -1e-3 * std::exp(-t / 1e-3)};
                   },
                   {0.5e-3, 1e-3, 2e-3, 5e-3}};
  // A step of 1 V into R = 10 Ohm, L = 1 mH and C = 1 uF in series from rest.
  const double a = 5e3, w0 = 1 / std::sqrt(1e-9), wd = std::sqrt(w0 * w0 - a * a);
  const Network rlc{"series RLC",
                    "E1(IN,0)=1;\nR1(IN,A)=10;\nL1(A,B)=1m;\nC1(B,0)=1u;\n",
                    "0,1m,0.05m",
                    {"V(B)", "I(L1)"},
                    {1.6046791, 0.0252234},
                    [=](double t) {
                      const double e = std::exp(-a * t);
                      return std::vector<double>{1 - e * (std::cos(wd * t) + a / wd * std::sin(wd * t)),
                                                 1e-6 * e * w0 * w0 / wd * std::sin(wd * t)};
                    },
                    {0.05e-3, 0.1e-3, 0.15e-3, 0.3e-3, 1e-3}};
  // Network 1: the estimate of the default first step is far above ERROR; the first step was once
  // thrown forward and kept without control (V(N2) 7.5e-3 of its peak off at 1E-11).
  const Network one{
      "network 1",
      "E1(N0,0)=6.4655048E-01*(1-EXP(-TIME/6.8501143E-09));\nR1(N0,N1)=2.5872324E+04;\n"
      "L1(N12,N14)=4.4580522E-05;\nR8(N3,0)=1.4855507E+05;\nL4(N7,N14)=3.1015194E-04;\nL5(N15,N3)=1.8955404E-02;\n"
      "R9(N2,N10)=2.1833278E+02;\nL6(N8,N2)=1.3325317E-03;\nR11(N14,N15)=1.0848722E+03;\nR12(N11,N4)=1.1908521E+04;\n"
      "C5(N7,N1)=9.3321223E-10;\nG1(N7,N11)=1.2177831E-04;\nC7(N8,N15)=2.5538521E-11;\nR14(N4,N10)=5.1249844E+03;\n"
      "C11(N14,0)=7.6239471E-12;\n",
      "0,1.42E-06,7.1E-09",
      {"V(N2)", "V(N8)", "I(L6)"},
      {5.44670988E-01, 5.44702495E-01, 2.92504972E-06},
      Table({{7.1E-09, {2.55114719E-01, 3.05862600E-03, -9.61037213E-07}},
             {1.42E-08, {1.86318960E-01, 1.32136881E-02, -2.14003073E-06}},
             {2.13E-08, {9.63551687E-02, 2.87283258E-02, -2.77066603E-06}},
             {1.633E-07, {3.36602257E-01, 3.43969857E-01, 5.42147003E-07}},
             {7.1E-07, {5.44331436E-01, 5.44118482E-01, -8.24419174E-08}},
             {1.42E-06, {5.43246647E-01, 5.43331926E-01, -3.73270740E-08}}}),
      {7.1E-09, 1.42E-08, 2.13E-08, 1.633E-07, 7.1E-07, 1.42E-06}};
  // Network 2: J2 feeds the cut-set of L3 with a ramp, so V(N4,N11) jumps at 0+, and JG1 reads it.
  // After the jump the estimate once had a floor no step passed: Error 607 at 1E-9 and 1E-10.
  const Network two{
      "network 2",
      "E1(N0,0)=1.0492267E+00*SIN(2*PI*7.1121250E+03*TIME);\nR3(N10,N1)=4.3491158E+00;\nR5(N16,N10)=7.4164522E+01;\n"
      "R7(N3,N16)=2.0675998E+01;\nR10(N8,0)=1.6360284E+03;\nR11(N18,N10)=1.0777344E+03;\nR14(N7,N3)=3.4000915E+02;\n"
      "R15(N14,N9)=2.2635267E+02;\nR16(N11,N7)=3.2803234E+01;\nL3(N4,N11)=2.5335156E-03;\nR17(N6,N1)=7.6509773E+00;\n"
      "R18(N11,N15)=6.0661644E+00;\nR19(N19,N10)=8.0365541E+02;\nC2(N8,N9)=1.3944705E-08;\nL4(N14,N2)=9.7065940E-04;\n"
      "R21(N2,N19)=6.2053125E+02;\nC3(0,N9)=2.4131389E-08;\nC4(N18,N6)=1.7727348E-07;\n"
      "J2(N4,N15)=1.9572924E-02*(1-EXP(-TIME/6.3038019E-06));\nEV1(N20,0)=-1.2840875E+00*V(N8,N14);\n"
      "R22(N20,N10)=2.7029972E+01;\nJG1(N16,N2)=-5.1541384E-03*V(N4,N11);\nJG2(N16,N8)=-1.5369768E-03*V(N2);\n",
      "0,8.41E-05,4.205E-07",
      {"V(N2)", "V(N16)", "V(N8)", "I(L4)"},
      {6.02459344E+01, 1.62943693E+02, 6.80686729E+01, 7.08972882E-02},
      Table({{4.205E-07, {3.56164826E+01, 1.06106085E+01, -3.18521325E+00, -1.94946910E-02}},
             {8.41E-07, {2.13505935E+01, 1.28029758E+01, -4.66518148E+00, -2.96178062E-02}},
             {4.205E-06, {4.45136714E+00, 1.33748439E+01, -3.24780831E+00, -2.78011125E-02}},
             {2.1025E-05, {8.98085943E+00, 2.37255127E+01, -8.93480808E+00, -1.11529585E-02}},
             {8.41E-05, {5.56314378E+01, 1.62943693E+02, -6.80686729E+01, -7.08972882E-02}}}),
      {4.205E-07, 8.41E-07, 4.205E-06, 2.1025E-05, 8.41E-05}};
  // Network 3: two floating capacitor sets, one whose level only inductors hold. Short steps of a
  // hundredth of a restarted first step left that level at rounding noise (1e6 V) and moved the start
  // by it; each restart then shortened the first step further, to 1e-23 s and Error 610 at 1E-11.
  const Network three{
      "network 3",
      "E1(N0,0)=6.3864263E-01*(1-EXP(-TIME/7.0527261E-07));\nR7(N23,N0)=6.5614991E+04;\nL7(N21,N23)=2.9856966E-03;\n"
      "L9(N4,N21)=4.4190946E-02;\nL11(N5,N4)=1.3993917E-03;\nL12(N2,N0)=2.6762122E-02;\nR18(0,N19)=3.6784446E+02;\n"
      "R20(N13,N23)=1.0740423E+03;\nC1(N21,N2)=3.1916201E-09;\nC3(N5,N23)=6.7562417E-08;\nL14(N19,N4)=2.9304124E-01;\n"
      "L15(N23,N13)=7.0190854E-01;\nR27(N4,N0)=3.5883266E+02;\nL16(N19,N2)=1.5639098E-03;\nM1(L14,L15)=3.9844200E-01;\n",
      "0,7.05E-05,3.525E-07",
      {"V(N21)", "V(N23)", "I(L11)", "I(L16)"},
      {7.90047103E-01, 6.59911582E-01, 2.62889007E-04, 9.08829739E-04},
      Table({{3.525E-07, {8.0742067041888E-02, 1.9669797369979E-01, -6.7712669935143E-06, -9.5465020515521E-06}},
             {7.05E-07, {1.3334790356952E-01, 3.1150872052525E-01, -2.3952606463308E-05, -3.2022819792999E-05}},
             {1.0575E-06, {1.7047584663366E-01, 3.7912204321653E-01, -4.6649801139933E-05, -6.1395641603188E-05}},
             {3.56025E-05, {5.7490709965293E-01, 5.5634517063340E-01, -1.5918307493679E-05, -6.1277290882500E-04}},
             {7.05E-05, {5.5779195981057E-01, 5.5592568101737E-01, 2.3487341250578E-05, -9.0882973905950E-04}}}),
      {3.525E-07, 7.05E-07, 1.0575E-06, 3.56025E-05, 7.05E-05}};
  return {
      {rc, {"1E-4", "1E-6", "1E-8", "1E-10", "1E-12"}, 1e-6, "RcCharge"},
      {rlc, {"1E-4", "1E-6", "1E-8", "1E-10", "1E-11"}, 1e-6, "SeriesRlc"},
      {one, {"1E-6", "1E-8", "1E-10", "1E-11"}, 1e-6, "FirstStepFarAboveError"},
      {two, {"1E-6", "1E-8", "1E-9", "1E-10"}, 1e-6, "JumpIntoAnInductorCutSet"},
      {three, {"1E-8", "1E-10", "1E-11", "1E-12"}, 1e-6, "LevelOnlyInductorsHold"},
  };
}

class TransientStart : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TransientStart, ATighterErrorComesCloserToTheExactSolution) {
  const Case c = Cases()[GetParam()];
  const Network& n = c.network;
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  double looser = -1.0, looserFirst = 0.0;
  for (const char* error : c.errors) {
    SCOPED_TRACE(std::string(n.name) + ", ERROR=" + error);
    std::string outputs;
    for (const char* o : n.outputs) outputs += std::string(o) + "; ";
    const auto r = RunTirmex(std::string("Start\n$$DES\n$NET:\n") + n.description +
                                 "END;\n$$TRA\n$PAR: TIME=" + n.time + "; ERROR=" + error + "; END;\n$OUT: " + outputs +
                                 "END;\n$DUM:\n" + "FILENAME=<exact.dmp>;\nTIME=" + n.time + ";\nTIME; " + outputs +
                                 "VALUEFORMAT(E16T);\nEND;\n$$STOP\n",
                             options);
    if (const std::size_t at = r.listing.find("Error"); r.exitStatus != 0 || at != std::string::npos) {
      const std::size_t from =
          at != std::string::npos ? at : r.listing.size() - std::min<std::size_t>(r.listing.size(), 600);
      ADD_FAILURE() << "exit status " << r.exitStatus << "\n" << r.listing.substr(from, 600);
      break;
    }
    // Every step the integration goes on from passed the acceptance bound, the first one included
    // unless it stands at the arithmetic's limit, and the first step is no longer than at the looser
    // ERROR.
    const StepLines steps = ReadStepLines(r.listing);
    ASSERT_GE(steps.acceptedErrors.size(), 10u);
    const double tol = std::stod(error);
    EXPECT_LT(*std::max_element(steps.acceptedErrors.begin() + 1, steps.acceptedErrors.end()), 10 * tol);
    if (!steps.firstAtLimit) {
      EXPECT_LT(steps.acceptedErrors.front(), 10 * tol);
    }
    EXPECT_GT(steps.firstStep, 0.0);
    if (looserFirst > 0.0) {
      EXPECT_LE(steps.firstStep, looserFirst);
    }
    looserFirst = steps.firstStep;
    // The deviation from the exact values, as a share of each output's peak.
    double deviation = 0.0;
    std::size_t compared = 0;
    for (const std::vector<double>& row : DumpRows(r.File("exact.dmp"))) {
      if (row.size() != n.outputs.size() + 1) continue;
      if (std::none_of(n.times.begin(), n.times.end(), [&](double t) { return std::fabs(t - row[0]) <= 1e-9 * t; }))
        continue;
      const std::vector<double> exact = n.exact(row[0]);
      if (exact.size() != n.outputs.size()) continue;
      ++compared;
      for (std::size_t k = 0; k < exact.size(); ++k)
        deviation = std::max(deviation, std::fabs(row[k + 1] - exact[k]) / n.peaks[k]);
    }
    EXPECT_EQ(compared, n.times.size());
    // A hundred times tighter (ten for 1E-9 and 1E-11) at most 1.5 x the looser deviation, with
    // 1e-7 of each peak for the last digits.
    if (looser >= 0.0) {
      EXPECT_LE(deviation, 1.5 * looser + 1e-7);
    }
    looser = deviation;
    if (error == c.errors.back()) {
      EXPECT_LT(deviation, c.tightest);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, TransientStart, ::testing::Range<std::size_t>(0, 5),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(Cases()[info.param].tag);
                         });

// Node N11 is reached only through L3: its diagonal is empty against L3's L/h. The fixed order with
// corrected pivots solves the run; the short steps before the first step, a hundred times shorter,
// once left it to dynamic pivoting for the whole transient. No current flows through L3, so V(N11)
// is the source's value at every time, and the part that C1, C3, L1 and L2 form stays at rest.
TEST(TransientStartFactorisation, ANodeOnlyAnInductorReachesKeepsTheFixedOrderFromTheStart) {
  const auto r = RunTirmex(
      "Start\n$$DES\n$NET:\nE1(N0,0)=1.8298728E+00*SIN(2*PI*1.3228275E+07*TIME);\nR1(N0,N1)=3.0000000E+02;\n"
      "L1(N17,0)=5.4000000E-05;\nR3(N8,0)=1.8000000E+01;\nL2(N14,N8)=9.7000000E-06;\nL3(N11,N1)=2.2000000E-06;\n"
      "C1(N14,N8)=8.8000000E-10;\nC3(N17,N8)=7.4000000E-12;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,8.9100000E-08,4.4550000E-10; ERROR=1E-08; END;\n$OUT: V(N11); END;\n"
      "$DUM:\nFILENAME=<start.dmp>;\nTIME=0,8.9100000E-08,4.4550000E-10;\nTIME; V(N11); V(N14); I(L1);\n"
      "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_EQ(r.listing.find("Size of full sub-matrix"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("Number of non-zero coefficients incl. fill-ins:    28"), std::string::npos);
  std::size_t rows = 0;
  for (const std::vector<double>& row : DumpRows(r.File("start.dmp"))) {
    if (row.size() != 4) continue;
    ++rows;
    const double source = 1.8298728 * std::sin(2 * M_PI * 1.3228275e7 * row[0]);
    EXPECT_NEAR(row[1], source, 1e-6) << row[0];
    EXPECT_EQ(row[2], 0.0) << row[0];
    EXPECT_EQ(row[3], 0.0) << row[0];
  }
  EXPECT_EQ(rows, 201u);
}

}  // namespace
