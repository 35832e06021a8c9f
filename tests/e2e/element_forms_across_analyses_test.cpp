// One table of the ways an element can be written against the analyses it meets. Each row writes the
// same first-order network, E1 = VIN driving node B through R1 = 1k with a conductance GK and a
// capacitance CK from B to ground, in one form (a matrix stamp with a factor, a SET hold, INIT start
// values, an IF on an unknown, an explicit % variable, an alias node, a model used twice, LAPLACE as
// its gain, a table, a transport delay after B); each column runs one analysis on it (DC point, DC
// sweep, transient, AC, AC and transient sensitivities, POLZER, periodic steady state, state
// equations). Every cell is judged against the closed forms of that network, or against the message
// with which the state-equation extraction refuses the form: so a form that an analysis gets wrong
// shows in its own cell.
//
// The network: g1 = 1/R1, Y(s) = g1 + GK + s CK, H(s) = g1 / Y(s), DC gain k = g1 / (g1 + GK),
// tau = CK / (g1 + GK). The sensitivities are the derivatives of these closed forms, taken by central
// differences of the closed forms themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunTirmex;

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.141592653589793;

// The values the descriptions give.
constexpr double kG1 = 1e-3, kGK = 1e-3, kCK = 1e-6, kVin = 1.0, kTd = 0.1e-3, kHeld = 0.2;
constexpr double kPeriodicFrequency = 1000.0;     // the sine of the periodic steady state
const std::vector<double> kTimes = {0.0, 0.5e-3, 1e-3, 1.5e-3, 2e-3};

enum class Analysis {
  kDcPoint,
  kDcSweep,
  kTransient,
  kAc,
  kAcSensitivity,
  kTransientSensitivity,
  kPoleZero,
  kPeriodic,
  kStateEquations
};

const char* AnalysisName(Analysis a) {
  switch (a) {
    case Analysis::kDcPoint: return "DcPoint";
    case Analysis::kDcSweep: return "DcSweep";
    case Analysis::kTransient: return "Transient";
    case Analysis::kAc: return "Ac";
    case Analysis::kAcSensitivity: return "AcSensitivity";
    case Analysis::kTransientSensitivity: return "TransientSensitivity";
    case Analysis::kPoleZero: return "PoleZero";
    case Analysis::kPeriodic: return "Periodic";
    case Analysis::kStateEquations: return "StateEquations";
  }
  return "";
}

// One way of writing the element at B.
struct Way {
  const char* name;
  std::string subsections;  // of $$DESCRIPTION before $NETWORK: $MATRIX, $MODELS, $TABLES
  std::string elements;     // the network after E1 and R1
  std::string output;       // the quantity the analyses print
  std::string dcInitial;    // $INITIAL of the $$D.C section, which then precedes every analysis
  double transientStart;    // V(B) at the start of a transient without a $$D.C section
  bool held = false;        // every DC solution holds V(B) at kHeld
  bool delayed = false;     // the output is V(B) delayed by kTd
  const char* acParameter = "GK";
  const char* transientParameter = "CK";
  int stateRefusal = 0;     // the message that refuses the state equations, 0 when they are written
  double tolerance = 1e-6;  // of the DC values, relative
  // The AC analyses run after a $$D.C section: without one the network is linearised at the start
  // values, where a value held in a variable of its own (LAPLACE's gain) is still 0.
  bool dcBeforeAc = false;
};

const std::vector<Way>& Ways() {
  static const std::vector<Way> ways = {
      {"StampWithFactor", "$MATRIX:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n", "G1(B,0)=S1*GK;\nC1(B,0)=S1*CK;\n", "V(B)",
       "", 0.0, false, false, "GK", "CK", 460},
      {"SetHold", "", "G1(B,0)=GK;\nC1(B,0)=CK;\n", "V(B)", "$INI:\nSET(V(C1)=0.2);\nEND;\n", 0.0, true, false, "GK",
       "CK", 0, 1e-3},
      {"InitValues", "", "G1(B,0)=GK;\nC1(B,0)=CK;\nINIT_DC(V(B)=5);\nINIT_TRANS(V(B)=0.2);\nINIT_AC(V(B)=5);\nINIT_PER(V(B)=5);\n",
       "V(B)", "", kHeld, false, false, "GK", "CK", 0},
      {"IfOnUnknown", "", "IF(V(B).LT.100)THEN\nG1(B,0)=GK;\nELSE\nG1(B,0)=2*GK;\nENDIF;\nC1(B,0)=CK;\n", "V(B)", "", 0.0,
       false, false, "GK", "GK", 459},
      {"ExplicitVariable", "", "%Y=2*V(B);\nJ1(B,0)=%Y*GK/2;\nC1(B,0)=CK;\n", "V(B)", "", 0.0, false, false, "GK", "GK",
       459},
      {"AliasNode", "", "ALIAS_NODE(B,OUT);\nG1(OUT,0)=GK;\nC1(OUT,0)=CK;\n", "V(OUT)", "", 0.0, false, false, "GK", "CK",
       0},
      {"ModelUsedTwice", "$MODELS:\nHALF(A):GV,CV;\nG1(A,0)=GV/2;\nC1(A,0)=CV/2;\nEND;\n",
       "X1(B)=HALF(GK,CK);\nX2(B)=HALF(GK,CK);\n", "V(B)", "", 0.0, false, false, "GK", "CK", 0},
      {"LaplaceAsGain", "", "G1(B,0)=GK*LAPLACE(1,1+s/1000);\nC1(B,0)=CK;\n", "V(B)", "", 0.0, false, false, "GK", "GK",
       460, 1e-6, true},
      {"Table", "$TABLES: TG:\n0,0, 10,TK;\nEND;\n", "J1(B,0)=TG(V(B));\nC1(B,0)=CK;\n", "V(B)", "", 0.0, false, false,
       "GK", "GK", 459},
      {"TransportDelay", "", "G1(B,0)=GK;\nC1(B,0)=CK;\nE2(D,0)=DEL(V(B),TD);\nR3(D,0)=1k;\n", "V(D)", "", 0.0, false,
       true, "GK", "CK", 459},
  };
  return ways;
}

// ---- The closed forms ----------------------------------------------------------------------------

struct Values {
  double G = kGK, C = kCK;
  double Vin = kVin;
  double Y0() const { return kG1 + G; }
  double Gain() const { return kG1 / Y0(); }
  double Tau() const { return C / Y0(); }
  Complex H(Complex s) const { return kG1 / (Y0() + s * C); }
};

Values With(const char* parameter, double v) {
  Values n;
  if (std::string(parameter) == "GK") n.G = v; else n.C = v;
  return n;
}
double Nominal(const char* parameter) { return std::string(parameter) == "GK" ? kGK : kCK; }

// The derivative of f by the parameter, by a central difference of the closed form.
template <class F>
auto Derivative(const char* parameter, F f) {
  const double p = Nominal(parameter), h = 1e-6 * p;
  return (f(With(parameter, p + h)) - f(With(parameter, p - h))) / (2.0 * h);
}

// V(B) of a step of the source at t = 0 from the start value v0, which no parameter moves.
double StepResponse(const Values& n, double v0, double t) {
  const double end = n.Gain() * n.Vin;
  return end + (v0 - end) * std::exp(-t / n.Tau());
}

double TransientOutput(const Way& w, const Values& n, double t) {
  const double v0 = w.held ? kHeld : w.transientStart;
  if (!w.delayed) return StepResponse(n, v0, t);
  // Before the delay has passed, the delayed value is the start value.
  return t < kTd ? v0 : StepResponse(n, v0, t - kTd);
}

Complex AcOutput(const Way& w, const Values& n, double omega) {
  const Complex s(0.0, omega);
  return w.delayed ? n.H(s) * std::exp(-s * kTd) : n.H(s);
}

// -d(arg H)/d(omega) of g1 / (Y0 + j omega C), plus the transport delay.
double GroupDelay(const Way& w, const Values& n, double omega) {
  const double d = n.C * n.Y0() / (n.Y0() * n.Y0() + omega * omega * n.C * n.C);
  return w.delayed ? d + kTd : d;
}

// The periodic steady state of the sine source: Im(H e^(j omega t)).
double SteadyState(const Way& w, const Values& n, double t) {
  const double omega = 2.0 * kPi * kPeriodicFrequency;
  return (AcOutput(w, n, omega) * std::exp(Complex(0.0, omega * t))).imag();
}

// ---- The descriptions ----------------------------------------------------------------------------

std::string Description(const Way& w, Analysis a) {
  const bool periodic = a == Analysis::kPeriodic;
  std::string d = std::string("Element form ") + w.name + " in " + AnalysisName(a) + "\n$$DESCRIPTION\n";
  d += "$CONSTANTS:\nVIN=1;\nGK=1m;\nCK=1u;\nTD=0.1m;\nTK=10*GK;\nEND;\n";
  d += w.subsections;
  d += std::string("$NETWORK:\nE1(IN,0)=") + (periodic ? "SIN(2*PI*1k*TIME)" : "VIN") + ";\nR1(IN,B)=1k;\n";
  d += w.elements + "END;\n";
  const std::string out = w.output;
  const bool dcSection = a == Analysis::kDcPoint || a == Analysis::kDcSweep || a == Analysis::kStateEquations;
  const bool ac = a == Analysis::kAc || a == Analysis::kAcSensitivity || a == Analysis::kPoleZero;
  if (dcSection || !w.dcInitial.empty() || (w.dcBeforeAc && ac)) {
    d += "$$D.C\n" + w.dcInitial;
    if (a == Analysis::kDcSweep) d += "$PAR:\nSWEEP(VIN=1,3,1);\nEND;\n";
    if (a == Analysis::kStateEquations) d += "$PAR:\nGCMAT;\nEND;\n";
    if (dcSection) d += "$OUT:\n" + out + ";\nEND;\n";
  }
  switch (a) {
    case Analysis::kTransient:
    case Analysis::kTransientSensitivity:
      d += "$$TRANSIENT\n$PAR:\nTIME=0,2m,0.5m;\nERROR=1E-7;\nEND;\n$OUT:\n";
      d += a == Analysis::kTransient ? out : "(" + out + ",DER(" + w.transientParameter + "))";
      d += ";\nEND;\n";
      break;
    case Analysis::kAc:
      d += "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=318.31,318.31,1;\nEND;\n$OUT:\n" + out + ";\nEND;\n";
      d += "$DUM:\nFREQ; REAL(" + out + "); IMAG(" + out + "); DELAY(" + out + ");\nVALUEFORMAT(E16T);\nEND;\n";
      break;
    case Analysis::kAcSensitivity: {
      const std::string der = std::string(",DER(") + w.acParameter + "))";
      d += "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=318.31,318.31,1;\nEND;\n$OUT:\n(" + out + der.substr(0, der.size() - 1) +
           ");\nEND;\n";
      d += "$DUM:\nFREQ; (REAL(" + out + ")" + der + "; (IMAG(" + out + ")" + der + ";\nVALUEFORMAT(E16T);\nEND;\n";
      break;
    }
    case Analysis::kPoleZero:
      d += "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=318.31,318.31,1;\nPOLZER=318.31;\nEND;\n$OUT:\n" + out + ";\nEND;\n";
      break;
    case Analysis::kPeriodic:
      d += "$$PERIODIC\n$PAR:\nPERIOD=1m;\nTIME=0,1m,0.25m;\nERROR=1E-7;\nEND;\n$OUT:\n" + out + ";\nEND;\n";
      break;
    default:
      break;
  }
  return d + "$$STOP\n";
}

// ---- Reading the results -------------------------------------------------------------------------

// The values that the DC blocks print for the label, in the listing's order.
std::vector<double> DcValues(const std::string& listing, const std::string& label) {
  std::vector<double> values;
  const std::string key = label + ":";
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos || (line.find("TIME=") == std::string::npos && line.find("VIN=") == std::string::npos))
      continue;
    values.push_back(std::stod(line.substr(at + key.size())));
  }
  return values;
}

// The rows of the table after the heading line (TIME and the values).
std::vector<std::vector<double>> RowsAfter(const std::string& listing, const std::string& heading) {
  const std::size_t at = listing.find(heading);
  return at == std::string::npos ? std::vector<std::vector<double>>{} : ListingRows(listing.substr(at));
}

double FortranNumber(std::string s) {
  for (char& c : s)
    if (c == 'D') c = 'E';
  return std::stod(s);
}

struct PoleZeroListing {
  std::vector<Complex> poles;
  double gain = 0.0;
  bool found = false;
};

PoleZeroListing PolesAndGain(const std::string& listing) {
  PoleZeroListing p;
  const std::regex root(R"(^ +(-?[0-9]\.[0-9]{15}D[-+][0-9]{2}) +(-?[0-9]\.[0-9]{15}D[-+][0-9]{2}) +\S+$)");
  const std::regex gain(R"(NETWORK FUNCTION GAIN: +(-?[0-9]\.[0-9]{15})D([-+][0-9]+))");
  bool inPoles = false;
  for (const std::string& line : Lines(listing)) {
    std::smatch m;
    if (line.find("SYSTEM POLES") != std::string::npos) inPoles = p.found = true;
    if (line.find("NETWORK FUNCTION FROM SOURCE") != std::string::npos) inPoles = false;
    if (inPoles && std::regex_match(line, m, root)) p.poles.emplace_back(FortranNumber(m[1]), FortranNumber(m[2]));
    if (std::regex_search(line, m, gain)) p.gain = std::stod(m[1]) * std::pow(10.0, std::stoi(m[2]));
  }
  return p;
}

// The numbers of state.var, line by line (the texts left out).
std::vector<std::vector<double>> StateFileNumbers(const std::string& text) {
  std::vector<std::vector<double>> lines;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::vector<double> numbers;
    for (std::string word; in >> word;) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      if (end != word.c_str() && *end == '\0') numbers.push_back(v);
    }
    lines.push_back(numbers);
  }
  return lines;
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::max(std::fabs(expected), 1e-12)) << what;
}

// ---- The cells -----------------------------------------------------------------------------------

struct Cell {
  const Way* way;
  Analysis analysis;
};

std::vector<Cell> Cells() {
  std::vector<Cell> cells;
  for (const Way& w : Ways())
    for (Analysis a : {Analysis::kDcPoint, Analysis::kDcSweep, Analysis::kTransient, Analysis::kAc,
                       Analysis::kAcSensitivity, Analysis::kTransientSensitivity, Analysis::kPoleZero,
                       Analysis::kPeriodic, Analysis::kStateEquations})
      cells.push_back({&w, a});
  return cells;
}

class ElementFormsAcrossAnalyses : public testing::TestWithParam<Cell> {};

TEST_P(ElementFormsAcrossAnalyses, GiveTheClosedFormOfTheirNetwork) {
  const Way& w = *GetParam().way;
  const Analysis a = GetParam().analysis;
  const std::string description = Description(w, a);
  const auto r = RunTirmex(description);
  SCOPED_TRACE(description);
  const Values n;
  if (a == Analysis::kStateEquations && w.stateRefusal != 0) {
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.listing.find(" Error " + std::to_string(w.stateRefusal) + " "), std::string::npos) << r.listing;
    return;
  }
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_EQ(r.listing.find(" Error "), std::string::npos) << r.listing;
  switch (a) {
    case Analysis::kDcPoint: {
      const std::vector<double> v = DcValues(r.listing, w.output);
      ASSERT_EQ(v.size(), 1u) << r.listing;
      ExpectRelative(v[0], w.held ? kHeld : n.Gain() * kVin, w.tolerance, "DC point");
      break;
    }
    case Analysis::kDcSweep: {
      const std::vector<double> v = DcValues(r.listing, w.output);
      ASSERT_EQ(v.size(), 3u) << r.listing;
      for (int i = 0; i < 3; ++i)
        ExpectRelative(v[static_cast<std::size_t>(i)], w.held ? kHeld : n.Gain() * (1.0 + i), w.tolerance,
                       "sweep point VIN=" + std::to_string(1 + i));
      break;
    }
    case Analysis::kTransient: {
      const auto rows = RowsAfter(r.listing, "TRANSIENT ANALYSIS");
      ASSERT_EQ(rows.size(), kTimes.size()) << r.listing;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_NEAR(rows[i][0], kTimes[i], 1e-12);
        EXPECT_NEAR(rows[i][1], TransientOutput(w, n, kTimes[i]), 1e-5) << "t=" << kTimes[i];
      }
      break;
    }
    case Analysis::kAc: {
      const auto rows = DumpRows(r.File("tirmex.dmp"));
      ASSERT_EQ(rows.size(), 1u) << r.listing;
      ASSERT_EQ(rows[0].size(), 4u);
      const double omega = 2.0 * kPi * rows[0][0];
      const Complex H = AcOutput(w, n, omega);
      EXPECT_NEAR(rows[0][1], H.real(), 1e-9) << "REAL";
      EXPECT_NEAR(rows[0][2], H.imag(), 1e-9) << "IMAG";
      ExpectRelative(rows[0][3], GroupDelay(w, n, omega), 1e-6, "DELAY");
      break;
    }
    case Analysis::kAcSensitivity: {
      const auto rows = DumpRows(r.File("tirmex.dmp"));
      ASSERT_EQ(rows.size(), 1u) << r.listing;
      ASSERT_EQ(rows[0].size(), 3u);
      const double omega = 2.0 * kPi * rows[0][0];
      const Complex dH = Derivative(w.acParameter, [&](const Values& v) { return AcOutput(w, v, omega); });
      const double scale = std::abs(dH);
      EXPECT_NEAR(rows[0][1], dH.real(), 1e-6 * scale) << "real d/d" << w.acParameter;
      EXPECT_NEAR(rows[0][2], dH.imag(), 1e-6 * scale) << "imag d/d" << w.acParameter;
      break;
    }
    case Analysis::kTransientSensitivity: {
      const auto rows = RowsAfter(r.listing, "TRANSIENT ANALYSIS");
      ASSERT_EQ(rows.size(), kTimes.size()) << r.listing;
      double scale = 0.0;
      std::vector<double> expected;
      for (double t : kTimes) {
        expected.push_back(
            Derivative(w.transientParameter, [&](const Values& v) { return TransientOutput(w, v, t); }));
        scale = std::max(scale, std::fabs(expected.back()));
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_NEAR(rows[i][1], expected[i], 1e-3 * scale) << "t=" << kTimes[i];
      }
      break;
    }
    case Analysis::kPoleZero: {
      const PoleZeroListing p = PolesAndGain(r.listing);
      ASSERT_TRUE(p.found) << r.listing;
      ASSERT_EQ(p.poles.size(), 1u) << r.listing;
      ExpectRelative(p.poles[0].real(), -n.Y0() / n.C, 1e-9, "pole");
      EXPECT_NEAR(p.poles[0].imag(), 0.0, 1e-6);
      if (w.delayed) {
        // No ratio of polynomials holds e^(-s TD): the delay is left out, and the listing says so.
        EXPECT_NE(r.listing.find("*** POLZER leaves the transport delays (DEL) out: a delayed value counts as 0"),
                  std::string::npos);
        EXPECT_EQ(p.gain, 0.0);
      } else {
        ExpectRelative(p.gain, kG1 / n.C, 1e-9, "gain");
      }
      break;
    }
    case Analysis::kPeriodic: {
      const auto rows = RowsAfter(r.listing, "STEADY STATE SOLUTION");
      ASSERT_EQ(rows.size(), 5u) << r.listing;
      for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 2u);
        EXPECT_NEAR(row[1], SteadyState(w, n, row[0]), 1e-4) << "t=" << row[0];
      }
      break;
    }
    case Analysis::kStateEquations: {
      ASSERT_TRUE(r.HasFile("state.var"));
      const auto lines = StateFileNumbers(r.File("state.var"));
      // NS; the state with its capacitance; the coefficient count + 1; G(1,1); no current source;
      // the voltage source E1 with its one entry; one output row of one term; the DC value.
      ASSERT_EQ(lines.size(), 12u) << r.File("state.var");
      EXPECT_EQ(lines[0], std::vector<double>{1});
      ASSERT_EQ(lines[1].size(), 3u);
      ExpectRelative(lines[1][2], n.C, 1e-12, "capacitance");
      ASSERT_EQ(lines[3].size(), 3u);
      ExpectRelative(lines[3][2], n.Y0(), 1e-12, "G(1,1)");
      EXPECT_EQ(lines[4], std::vector<double>{0});
      EXPECT_EQ(lines[5], std::vector<double>{1});
      ASSERT_EQ(lines[7].size(), 2u);
      ExpectRelative(lines[7][1], kG1, 1e-12, "source column");
      ASSERT_EQ(lines[11].size(), 1u);
      ExpectRelative(lines[11][0], w.held ? kHeld : n.Gain() * kVin, w.tolerance, "DC value");
      break;
    }
  }
}

void PrintTo(const Cell& c, std::ostream* os) { *os << c.way->name << " in " << AnalysisName(c.analysis); }

std::string CellName(const testing::TestParamInfo<Cell>& info) {
  return std::string(info.param.way->name) + "In" + AnalysisName(info.param.analysis);
}

INSTANTIATE_TEST_SUITE_P(Table, ElementFormsAcrossAnalyses, testing::ValuesIn(Cells()), CellName);

}  // namespace
