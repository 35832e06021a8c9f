// The pole-zero analysis: polynomials set up from sampled determinants and network functions whose
// roots and gains are known in closed form, the listing lines read back, and the sampling of real
// networks compiled and set up in-process (series RLC, fifth-order Butterworth ladder).
#include "engine/analyses/pole_zero.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "support/table_output_feed.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/bridge.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/solvers/solvers.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

using Cplx = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr int kListingUnit = 77;
// Index into RUNCOM.PAR at which Prepare stores the frequency that fixes the sampling circle. With
// 0 there acpz succeeds and lists nothing, as the last test checks.
constexpr int kPolzer = 13;

// The output file of the analysis on a unit of its own, read back line by line.
class ListingFile {
 public:
  // The process id in the name keeps test processes running side by side apart. The previous
  // output unit is remembered before RUNCOM is pointed at this one, so the destructor can put it
  // back.
  ListingFile() {
    path_ = (std::filesystem::temp_directory_path() / ("pz_listing_" + std::to_string(::getpid()) + ".txt")).string();
    EXPECT_EQ(platform::OpenUnit(kListingUnit, path_, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
    kept_ = RUNCOM.OutputUnit();
    RUNCOM.OutputUnit() = kListingUnit;
  }
  // The path and unit are the same for every instance in a process, so one listing has to be gone
  // before the next is constructed. Two alive at once would collide.
  ~ListingFile() {
    platform::CloseUnit(kListingUnit, true);
    RUNCOM.OutputUnit() = kept_;
  }
  // The unit is still open for writing while the file is read through a second stream, so buffered
  // records are flushed first. Each call rereads the file from the start.
  std::vector<std::string> Lines() const {
    platform::FlushUnit(kListingUnit);
    std::ifstream in(path_);
    std::vector<std::string> lines;
    // Each record starts with its carriage-control blank.
    for (std::string line; std::getline(in, line);) lines.push_back(line.empty() ? line : line.substr(1));
    return lines;
  }

 private:
  std::string path_;
  int kept_ = 0;
};

// A value as the sampling stores it: a mantissa and a decimal exponent.
void Split(Cplx v, double& re, double& im, int& e) {
  // Stays 0 for a zero value, whose logarithm does not exist. A NaN real part also fails the m > 0
  // test, so the NaN reaches the store with exponent 0.
  e = 0;
  // The larger component sets one exponent for both parts. For 1234 - 5i, m is 1234 and e is 3,
  // giving re = 1.234 and im = -0.005.
  const double m = std::max(std::fabs(v.real()), std::fabs(v.imag()));
  if (m > 0.0) e = static_cast<int>(std::floor(std::log10(m)));
  re = v.real() / std::pow(10.0, e);
  im = v.imag() / std::pow(10.0, e);
}

// One row of a listed table; radius is the ERROR MODULUS column, the bound within which the true
// root must lie.
struct Root {
  double re, im, radius;
};

// The rows of a table of roots (three fields 25, 25, 12 wide) starting below line `from`.
std::vector<Root> Rows(const std::vector<std::string>& lines, std::size_t from) {
  std::vector<Root> rows;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // A row is known by its width, 25 + 25 + 12 = 62, and by a D exponent. The letter alone would
    // not do, since the column header has a D in MODULUS.
    if (l.size() != 62 || l.find('D') == std::string::npos) {
      // Lines ahead of the table are skipped, but the first other line after a row ends it, so the
      // rows of a later table are not mixed in.
      if (!rows.empty()) break;
      continue;
    }
    // std::stod does not read a D exponent, so it is turned into E: "2.5D+01" is read as 25.
    auto number = [](std::string t) {
      std::replace(t.begin(), t.end(), 'D', 'E');
      return std::stod(t);
    };
    rows.push_back({number(l.substr(0, 25)), number(l.substr(25, 25)), number(l.substr(50, 12))});
  }
  return rows;
}

// Returns lines.size() when the text is absent, so callers compare with the size to assert
// presence or absence. Passing `from` confines a search to what follows a heading, such as the
// ZEROS: belonging to one output.
std::size_t Find(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

// Each expected root has a listed root within tol relative and inside its error radius.
void ExpectRoots(const std::vector<Root>& listed, std::vector<Cplx> expected, double tol) {
  // With equal counts an unused row remains for each expected root, so `best` is set by the time
  // it is used as an index. A failed ASSERT leaves this helper, not the calling test.
  ASSERT_EQ(listed.size(), expected.size());
  // A listed row may serve one expected root at most. Otherwise one good row could satisfy two
  // close or equal roots and hide a wrong one.
  std::vector<bool> used(listed.size(), false);
  for (const Cplx& r : expected) {
    int best = -1;
    for (std::size_t m = 0; m < listed.size(); ++m)
      if (!used[m] && (best < 0 || std::abs(Cplx(listed[m].re, listed[m].im) - r) <
                                       std::abs(Cplx(listed[best].re, listed[best].im) - r)))
        best = static_cast<int>(m);
    used[static_cast<std::size_t>(best)] = true;
    const double d = std::abs(Cplx(listed[best].re, listed[best].im) - r);
    // Relative for roots of modulus above 1, absolute below that, so that an expected root near
    // zero does not demand an impossible accuracy.
    EXPECT_LE(d, tol * std::max(std::abs(r), 1.0)) << r;
    // The radius is printed to three digits: it must hold the true root within that rounding.
    EXPECT_LE(d, listed[best].radius * 1.006 + 1e-300) << r;
  }
}

// The gain mantissa times ten to the printed exponent.
double Gain(const std::string& line) {
  const std::string head = "NETWORK FUNCTION GAIN:";
  EXPECT_EQ(line.substr(0, head.size()), head);
  // Mantissa and exponent are parsed apart and then combined: "2.5D-01" gives 2.5 times 10^-1 =
  // 0.25. The heading has no D, so the last one in a numeric line marks the exponent.
  const std::size_t d = line.rfind('D');
  return std::stod(line.substr(head.size(), d - head.size())) * std::pow(10.0, std::stoi(line.substr(d + 1)));
}

// The poles ngspice's .pz finds for a netlist (input "in", output "out"); empty without ngspice.
std::vector<Cplx> NgspicePoles(const std::filesystem::path& dir, const std::string& elements) {
  // The shell's lookup fails when ngspice is not on the path; the empty result then lets the
  // caller skip its comparison.
  if (std::system("command -v ngspice > /dev/null 2>&1") != 0) return {};
  // The stream is a temporary, destroyed at the end of this statement, so the netlist is flushed
  // and closed before ngspice opens it. Fifteen digits are requested so that the printed poles do
  // not limit the comparison.
  std::ofstream(dir / "pz.cir") << "pole zero\nV1 in 0 dc 0 ac 1\n" << elements
                                << ".control\nset numdgt=15\npz in 0 out 0 vol pol\nprint all\n.endc\n.end\n";
  // Running inside dir makes the relative name pz.cir resolve. Error output is dropped, as only
  // the printed poles are parsed.
  const std::string command = "cd '" + dir.string() + "' && ngspice -b pz.cir 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  std::vector<Cplx> poles;
  // Matches printed lines such as "pole(1) = -5.0e+03,8.66e+03", capturing the real and the
  // imaginary part. Other output is ignored.
  const std::regex pole(R"(pole\(\d+\) = ([-+0-9.eE]+),([-+0-9.eE]+))");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), pole); it != std::sregex_iterator(); ++it)
    poles.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return poles;
}

// Exercises the polynomial half of the analysis without a network: samples are computed from known
// formulas, put in the store and listed by PZLIST. The expected roots and gains can then be read
// directly off the formulas.
class PoleZeroPolynomials : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    // The expansion counts are global and ListFromClosedForms overwrites them, so TearDown puts
    // this copy back for later tests.
    kept_ = XPNCNT;
  }
  void TearDown() override {
    XPNCNT = kept_;
    SetStandInTableOutputs(kAcKind, {});
  }

  // Fills the store from closed forms (the determinant and the numerators det(s) y_i(s)) on the
  // circle of R = 2 pi polzer, as the sampling does, and lists the result.
  std::vector<std::string> ListFromClosedForms(int NS, double polzer, std::function<Cplx(Cplx)> det,
                                               std::vector<std::function<Cplx(Cplx)>> numerators,
                                               std::vector<StandInTableOutput> outputs, int& IERR) {
    // The first count alone carries the number of reactive elements here. The second is cleared
    // because the network tests size their work from the sum of the two.
    XPNCNT.first = NS;
    XPNCNT.second = 0;
    SetStandInTableOutputs(kAcKind, std::move(outputs));
    NEXP_ = PoleZeroSampleExponent(NS);
    // Half the circle is enough: polynomials with real coefficients take conjugate values at
    // conjugate points. NS = 4 gives exponent 3, NPTS = 8 and NHALF = 4, so the samples lie at 0,
    // 45, 90, 135 and 180 degrees.
    const int NPTS = 1 << NEXP_, NHALF = NPTS / 2;
    R_ = 2.0 * kPi * polzer;
    EXPECT_GE(InitPoleZeroStore(NHALF + 1), 0);
    for (int k = 0; k <= NHALF; ++k) {
      const Cplx s = std::polar(R_, k * kPi / NHALF);
      double re = 0, im = 0;
      int e = 0;
      Split(det(s), re, im, e);
      // Slot 0 holds the determinant and slot i + 1 the numerator of output i, so numerators must
      // be passed in the order of the outputs.
      PutPoleZeroRoot(0, k, e, re, im);
      for (std::size_t i = 0; i < numerators.size(); ++i) {
        Split(numerators[i](s), re, im, e);
        PutPoleZeroRoot(static_cast<int>(i) + 1, k, e, re, im);
      }
    }
    // The arrays are sized for NS and cleared anew on each call, so a test may list twice with
    // different orders and carry nothing over.
    const PoleZeroWorkSizes z = PoleZeroWorkSizesFor(NS);
    samples_.assign(static_cast<std::size_t>(z.samples), 0.0);
    coefficients_.assign(static_cast<std::size_t>(z.coefficients), 0.0);
    reals_.assign(static_cast<std::size_t>(z.reals), 0.0);
    uncertainty_.assign(static_cast<std::size_t>(z.uncertainty), 0.0f);
    words_.assign(static_cast<std::size_t>(z.words), 0.0f);
    exponents_.assign(static_cast<std::size_t>(z.exponents), 0);
    // Must exist before PZLIST runs, because constructing it is what redirects the output unit.
    // The lines are read back before it is destroyed.
    ListingFile listing;
    PZLIST(Work(), R_, NEXP_, IERR);
    return listing.Lines();
  }
  // The order is that of the fields of PoleZeroWork: samples, coefficients, reals, uncertainty,
  // words, exponents.
  PoleZeroWork Work() { return {samples_, coefficients_, reals_, uncertainty_, words_, exponents_}; }

  ExpansionCounts kept_;
  // Left by ListFromClosedForms so that a test can check the sample count that was chosen.
  int NEXP_ = 0;
  double R_ = 0;
  std::vector<double> samples_, coefficients_, reals_;
  std::vector<float> uncertainty_, words_;
  std::vector<int> exponents_;
};

TEST_F(PoleZeroPolynomials, SampleCountFollowsTheElementCount) {
  // In each row NPTS is the smallest power of two strictly greater than NS + 1, the number of
  // coefficients of a polynomial of degree NS. NS = 2 needs 3 and gets 4; NS = 3 needs 4 and so
  // moves on to 8.
  const struct {
    int NS, NPTS;
  } cases[] = {{0, 2}, {1, 4}, {2, 4}, {3, 8}, {4, 8}, {7, 16}, {100, 128}, {255, 512}, {511, 1024}, {600, 1024},
               {1023, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.NS);
    EXPECT_EQ(1 << PoleZeroSampleExponent(c.NS), c.NPTS);
    EXPECT_GT(1 << PoleZeroSampleExponent(c.NS), c.NS + 1);
  }
}

TEST_F(PoleZeroPolynomials, FourthOrderExampleGivesItsPolesZeroAndGain) {
  // det = 2e-9 (s + 1000)(s + 5000)(s^2 + 600 s + 9e6), numerator 3 (s + 2000).
  auto det = [](Cplx s) { return 2e-9 * (s + 1000.0) * (s + 5000.0) * (s * s + 600.0 * s + 9e6); };
  auto num = [](Cplx s) { return 3.0 * (s + 2000.0); };
  // Starts nonzero, so the 0 asserted below must have been set by PZLIST.
  int IERR = -1;
  // The circle has radius 2 pi 500, about 3142, which places roots on both sides of it: poles of
  // modulus 1000 and 3000 and the zero at 2000 inside, the pole at 5000 outside.
  const std::vector<std::string> lines = ListFromClosedForms(4, 500.0, det, {num}, {{"V(OUT)", 0, 0, 0}}, IERR);
  ASSERT_EQ(IERR, 0);
  EXPECT_EQ(NEXP_, 3);
  const std::size_t poles = Find(lines, "SYSTEM POLES");
  ASSERT_LT(poles, lines.size());
  EXPECT_EQ(lines[poles], std::string(24, '*') + " SYSTEM POLES " + std::string(30, '*'));
  // Two empty lines before the heading, the column header after one more.
  ASSERT_GE(poles, 2u);
  EXPECT_EQ(lines[poles - 1], "");
  EXPECT_EQ(lines[poles - 2], "");
  EXPECT_EQ(lines[poles + 3], "          REAL PART              IMAGINARY PART    ERROR MODULUS");
  // The quadratic factor has its roots at -300 ± jw with w² = 9e6 - 300².
  const double w = std::sqrt(9e6 - 300.0 * 300.0);
  EXPECT_NEAR(w, 2984.962311, 1e-6);
  ExpectRoots(Rows(lines, poles + 3), {-1000.0, -5000.0, {-300.0, w}, {-300.0, -w}}, 1e-9);

  const std::size_t f = Find(lines, "NETWORK FUNCTION FROM SOURCE TO ");
  ASSERT_LT(f, lines.size());
  // Label, blank and asterisks together fill 23 columns: 6 + 1 + 16 here.
  EXPECT_EQ(lines[f], "************ NETWORK FUNCTION FROM SOURCE TO V(OUT) " + std::string(16, '*'));
  EXPECT_EQ(lines[f - 1], "");
  EXPECT_EQ(lines[f - 3], "");
  const std::string& gain = lines[f + 2];
  EXPECT_EQ(gain.size(), 22u + 25u + 4u);
  // The comparison stops at the leading digit, because the gain 3 / 2e-9 = 1.5e9 may be printed as
  // 1.4999... as well as 1.5000... The value itself is checked numerically below.
  EXPECT_EQ(gain.substr(0, 31), "NETWORK FUNCTION GAIN:        1");
  EXPECT_EQ(gain.substr(gain.size() - 4), "D+09");
  EXPECT_NEAR(Gain(gain), 1.5e9, 1.5e9 * 1e-9);
  const std::size_t zeros = Find(lines, "ZEROS:", f);
  ASSERT_LT(zeros, lines.size());
  EXPECT_EQ(lines[zeros + 2], "          REAL PART              IMAGINARY PART    ERROR MODULUS");
  // The numerator has degree 1 although the samples could carry more, so exactly one zero must be
  // listed and no spurious ones from rounding in the higher coefficients.
  ExpectRoots(Rows(lines, zeros + 2), {-2000.0}, 1e-9);
}

TEST_F(PoleZeroPolynomials, RootsAtTheOriginAreZeroRowsFirstAndCountInTheGain) {
  // H(s) = 7 s^2 (s + 300) / ((s + 100)(s + 200)(s + 400) s), so the gain is 7.
  auto det = [](Cplx s) { return s * (s + 100.0) * (s + 200.0) * (s + 400.0); };
  auto num = [](Cplx s) { return 7.0 * s * s * (s + 300.0); };
  int IERR = -1;
  // NS = 5 is one more than the determinant's degree of 4: the element count is an upper bound,
  // and a vanishing top coefficient must not yield a fifth pole.
  const std::vector<std::string> lines = ListFromClosedForms(5, 40.0, det, {num}, {{"I(L1)", 0, 0, 0}}, IERR);
  ASSERT_EQ(IERR, 0);
  const std::vector<Root> poles = Rows(lines, Find(lines, "SYSTEM POLES"));
  // Poles and zeros come from separate polynomials, so the factor s common to both is not
  // cancelled: four poles with one at the origin, three zeros with two there.
  ASSERT_EQ(poles.size(), 4u);
  EXPECT_EQ(poles[0].re, 0.0);
  EXPECT_EQ(poles[0].im, 0.0);
  // A root at the origin is listed as an exact zero, hence the equality checks and the radius of
  // 0. The remaining roots are compared with a tolerance.
  EXPECT_EQ(poles[0].radius, 0.0);
  ExpectRoots({poles.begin() + 1, poles.end()}, {-100.0, -200.0, -400.0}, 1e-9);
  const std::size_t f = Find(lines, "NETWORK FUNCTION FROM SOURCE TO ");
  // A label of 5 characters: a blank, then asterisks to column 20.
  EXPECT_EQ(lines[f], "************ NETWORK FUNCTION FROM SOURCE TO I(L1) " + std::string(17, '*'));
  EXPECT_NEAR(Gain(lines[f + 2]), 7.0, 7e-9);
  EXPECT_EQ(lines[f + 2].substr(lines[f + 2].size() - 4), "D+00");
  const std::vector<Root> zeros = Rows(lines, Find(lines, "ZEROS:", f));
  ASSERT_EQ(zeros.size(), 3u);
  EXPECT_EQ(zeros[0].re, 0.0);
  EXPECT_EQ(zeros[1].re, 0.0);
  ExpectRoots({zeros[2]}, {-300.0}, 1e-9);
}

TEST_F(PoleZeroPolynomials, DegenerateNetworkFunctions) {
  // No reactive element: degree 0 everywhere. Output 1 a plain divider (gain 0.25), output 2
  // identically zero, output 3 a sensitivity output (nothing listed), output 4 a long label.
  auto det = [](Cplx) { return Cplx(4.0, 0.0); };
  auto one = [](Cplx) { return Cplx(1.0, 0.0); };
  auto none = [](Cplx) { return Cplx(0.0, 0.0); };
  int IERR = -1;
  const std::vector<std::string> lines =
      ListFromClosedForms(0, 1000.0, det, {one, none, one, one},
                          {{"V(A)", 0, 0, 0}, {"V(GROUNDED)", 0, 0, 0}, {"SENS", 0, 0, 1},
                           {"V(A_VERY_LONG_NODE_NAME)", 0, 0, 0}},
                          IERR);
  // placeholder
  ASSERT_EQ(IERR, 0);
  EXPECT_EQ(NEXP_, 1);
  const std::size_t noPoles = Find(lines, "NO POLES");
  ASSERT_LT(noPoles, lines.size());
  EXPECT_EQ(lines[noPoles - 1], "");
  // The output marked by the last field is passed over in the listing, yet its numerator still
  // takes a slot, so the fourth output keeps numerator 4.
  EXPECT_EQ(Find(lines, "SENS"), lines.size());
  const std::size_t a = Find(lines, "TO V(A) ");
  EXPECT_EQ(lines[a + 2], "NETWORK FUNCTION GAIN:        2.500000000000000D-01");
  EXPECT_EQ(lines[a + 4], "NO ZEROS");
  const std::size_t g = Find(lines, "TO V(GROUNDED) ");
  // Eleven characters of label and a blank leave 11 asterisks.
  EXPECT_EQ(lines[g], "************ NETWORK FUNCTION FROM SOURCE TO V(GROUNDED) ***********");
  EXPECT_EQ(lines[g + 2], "NETWORK FUNCTION GAIN:        0.000000000000000D+00");
  EXPECT_EQ(lines[g + 4], "NO ZEROS");
  // 17 characters or more: the label cut to 20, no asterisks.
  EXPECT_LT(Find(lines, "TO V(A_VERY_LONG_NODE_N***"), lines.size());

  // A determinant zero at every point: no poles, and every gain undefined.
  const std::vector<std::string> zero = ListFromClosedForms(2, 1000.0, none, {one}, {{"V(B)", 0, 0, 0}}, IERR);
  ASSERT_EQ(IERR, 0);
  EXPECT_LT(Find(zero, "NO POLES"), zero.size());
  EXPECT_LT(Find(zero, " NETWORK FUNCTION GAIN: UNDEFINED"), zero.size());
}

TEST_F(PoleZeroPolynomials, GainLineExponentsAndSigns) {
  // The rows show how the line is formed: G · 10^-GE divided by D · 10^-DE, times R to the number
  // of poles, with no zeros in these rows. Two poles at R = 100 turn 1 into 1D+04, and GE = -120
  // turns 3 into 3D+120. Exponents of ±1200 are outside the range of a double, so they have to be
  // carried apart from the mantissa.
  const struct {
    double D;
    int DE, poles;
    double G;
    int GE, zeros;
    double R;
    const char* line;
  } cases[] = {
      {1.0, 0, 0, 0.0025, 0, 0, 1.0, "NETWORK FUNCTION GAIN:        2.500000000000000D-03"},
      {-2.0, 0, 0, 5.0, 0, 0, 1.0, "NETWORK FUNCTION GAIN:       -2.500000000000000D+00"},
      {1.0, 0, 0, 3.0, -120, 0, 1.0, "NETWORK FUNCTION GAIN:        3.000000000000000D+120"},
      {1.0, 1200, 0, 3.0, 0, 0, 1.0, "NETWORK FUNCTION GAIN:        3.000000000000000D+1200"},
      {1.0, 0, 0, 3.0, 1200, 0, 1.0, "NETWORK FUNCTION GAIN:        3.000000000000000D-1200"},
      {1.0, 0, 2, 1.0, 0, 0, 100.0, "NETWORK FUNCTION GAIN:        1.000000000000000D+04"},
      {0.0, 0, 2, 1.0, 0, 0, 100.0, " NETWORK FUNCTION GAIN: UNDEFINED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = NetworkGainLine(c.D, c.DE, c.poles, c.G, c.GE, c.zeros, c.R);
    const std::string want = c.line;
    const std::size_t d = want.rfind('D');
    // An undefined gain has no number to parse and must match literally; a numeric line that
    // already matches needs no tolerance either.
    if (want.find("UNDEFINED") != std::string::npos || line == want) {
      EXPECT_EQ(line, want);
      continue;
    }
    // 10^X may come a rounding off the mantissa's last digit: the rest is exact.
    ASSERT_EQ(line.size(), want.size());
    EXPECT_EQ(line.substr(d), want.substr(d));
    // These 29 characters are the 22 of the heading and 7 blanks. They end just before the sign
    // column, so the sign is checked through the parsed mantissa.
    EXPECT_EQ(line.substr(0, 29), want.substr(0, 29));
    EXPECT_NEAR(std::stod(line.substr(22, d - 22)), std::stod(want.substr(22, d - 22)), 1e-11);
  }
}

TEST_F(PoleZeroPolynomials, SamplesThatAreNotNumbersEndWithAnErrorNotAHang) {
  // This formula serves as the numerator and stays finite; the NaN samples go in as the
  // determinant.
  auto det = [](Cplx s) { return (s + 10.0) * (s + 20.0); };
  auto bad = [](Cplx) { return Cplx(std::nan(""), 0.0); };
  // Starts at 0, the success value, so the nonzero result must come from PZLIST. Comparisons with
  // NaN are false, which is how an iteration waiting for convergence could fail to stop.
  int IERR = 0;
  ListFromClosedForms(2, 10.0, bad, {det}, {{"V(A)", 0, 0, 0}}, IERR);
  EXPECT_NE(IERR, 0);
}

// Whole networks, compiled and set up in-process, sampled by acpz over the real AC matrix.
class PoleZeroAnalysis : public EvaluationSession {
 protected:
  void TearDown() override {
    SetStandInTableOutputs(kAcKind, {});
    EvaluationSession::TearDown();
  }

  // Sets up the network with an AC section, its operating point and the complex matrix with
  // dynamic pivoting; the excitation is the unit in the source's branch row.
  void Prepare(const std::string& network, double polzer, const char* in, bool pivoting = true,
               const std::string& dcParameters = "") {
    // The D.C section is there for the operating point that the AC matrix is built on.
    // dcParameters is inserted into it and lets a test ask for extra output such as GCMAT.
    const std::string text = "Poles and zeros\n$$DES\n" + network + "$$D.C\n" + dcParameters + "$OUT: V(" + in + "); END;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n"
                             "$OUT:\nV(" + in + ");\nEND;\n$$STOP\n";
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = 6;
    ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
    const std::size_t n = static_cast<std::size_t>(N());
    std::vector<double> x(n + 2, 0.0), xdot(n + 2, 0.0);
    // XVEC counts from 1 and x from 0. The Jacobian is then built at the operating point, with the
    // derivatives left at zero.
    for (int v = 1; v <= N(); ++v) x[static_cast<std::size_t>(v - 1)] = RUNCOM.XVEC(v);
    double rowSum = 0.0;
    int linear = -1;
    ASSERT_TRUE(BuildJacobian(x, xdot, 0.0, rowSum, linear, 0, 0));
    // Chosen before the complex matrix is allocated and factored. Passing false keeps the fixed
    // pivot order that the modified-pivot test depends on.
    SetEnginePivoting(pivoting ? 1 : 0);
    ASSERT_EQ(AllocateComplexCoefMatrix(), 1) << ERRCOM.messageNumber;
    SetComplexTolerances(1e-3, 1e12);
    RUNCOM.PAR(kPolzer, kAcKind) = polzer;
    RUNCOM.IMODE = kAcKind;
    // Length of one column of the AC result vector; Run uses it to address column 3.
    NN_ = N() + 1;
    // Its length is what Run allocates for the AC results; the contents are not used.
    ac_.assign(6 * static_cast<std::size_t>(N() + 2), 0.0);
    const int vin = V(in);
    ASSERT_GE(vin, 1);
    // The branch row of the source: its unit excitation sets the source's node to 1 at s = j.
    LoadComplexCoefficients();
    ResetOmegaSlots();
    ASSERT_TRUE(jaceval(4, 1, 0));
    StampComponentsAC();
    SetACFrequency(1.0, 0.0);
    int modified = 0;
    ASSERT_EQ(cmplxlu(modified), 1);
    // Each row is tried with a unit right-hand side until the source's node answers with modulus
    // 1. Exciting the branch equation of an ideal voltage source forces that voltage whatever the
    // rest of the network is, while a unit in another row leaves the source holding its node at 0.
    // The modulus is compared because the sign depends on the orientation of the branch.
    for (int r = 1; r <= N() && row_ == 0; ++r) {
      std::vector<double> bRe(n, 0.0), bIm(n, 0.0), xRe(n, 0.0), xIm(n, 0.0);
      bRe[static_cast<std::size_t>(r - 1)] = 1.0;
      ASSERT_EQ(cmplxsub(bRe, bIm, xRe, xIm, 0), 1);
      if (std::abs(std::abs(Cplx(xRe[vin - 1], xIm[vin - 1])) - 1.0) < 1e-9) row_ = r;
    }
    ASSERT_GT(row_, 0);
  }

  // acpz over the AC result vector; the listing lines.
  std::vector<std::string> Run(std::vector<StandInTableOutput> outputs, bool& ok) {
    SetStandInTableOutputs(kAcKind, std::move(outputs));
    EXPECT_TRUE(Description.acResults.Allocate(static_cast<long>(ac_.size())));
    // The rest of the vector must be zero, so that the source's row set next is the sole
    // excitation.
    for (long i = 0; i < Description.acResults.Size(); ++i) Description.acResults(i) = 0.0;
    Description.acResults(2L * NN_ + row_ - 1) = 1.0;  // column 3, the source's row
    // Both expansion counts add up to the number of elements that bounds the polynomial degree and
    // so sizes the work arrays.
    const PoleZeroWorkSizes z = PoleZeroWorkSizesFor(XPNCNT.first + XPNCNT.second);
    std::vector<double> samples(static_cast<std::size_t>(z.samples)), coefficients(static_cast<std::size_t>(z.coefficients)),
        reals(static_cast<std::size_t>(z.reals));
    std::vector<float> uncertainty(static_cast<std::size_t>(z.uncertainty)), words(static_cast<std::size_t>(z.words));
    std::vector<int> exponents(static_cast<std::size_t>(z.exponents));
    ListingFile listing;
    ok = acpz(std::span<double>(&Description.acResults(0), static_cast<std::size_t>(Description.acResults.Size())), NN_,
              samples, coefficients, reals, uncertainty, words, exponents);
    return listing.Lines();
  }
  int NN_ = 0, row_ = 0;
  std::vector<double> ac_;
};

// R/L = 1e4 and 1/(LC) = 1e8, so the denominator is s² + 1e4 s + 1e8. V(OUT) has the numerator
// 1e8, and V(IN,A), the voltage across the resistor, has 1e4 s.
constexpr char kSeriesRlc[] = "$NET:\nE1(IN,0)=1;\nR1(IN,A)=100;\nL1(A,OUT)=10m;\nC1(OUT,0)=1u;\nEND;\n";

TEST_F(PoleZeroAnalysis, SeriesRlcAcrossCapacitorAndResistor) {
  Prepare(kSeriesRlc, 1000.0, "IN");
  const int in = V("IN"), a = V("A"), out = V("OUT");
  bool ok = false;
  // The two numbers after a label are the nodes whose voltage difference is the output; 0 as the
  // second refers the voltage to ground.
  const std::vector<std::string> lines = Run({{"V(OUT)", out, 0, 0}, {"V(IN,A)", in, a, 0}}, ok);
  ASSERT_TRUE(ok) << ERRCOM.messageNumber;
  // Half of 1e4 is the real part, 5000, and w² = 1e8 - 5000² gives the imaginary part.
  const double w = std::sqrt(1e8 - 2.5e7);
  EXPECT_NEAR(w, 8660.254, 1e-3);
  ExpectRoots(Rows(lines, Find(lines, "SYSTEM POLES")), {{-5000.0, w}, {-5000.0, -w}}, 1e-6);
  const std::size_t c = Find(lines, "TO V(OUT)");
  ASSERT_LT(c, lines.size());
  EXPECT_NEAR(Gain(lines[c + 2]), 1e8, 1e8 * 1e-6);
  EXPECT_EQ(lines[c + 4], "NO ZEROS");
  const std::size_t r = Find(lines, "TO V(IN,A)");
  ASSERT_LT(r, lines.size());
  EXPECT_NEAR(Gain(lines[r + 2]), 1e4, 1e4 * 1e-6);
  const std::vector<Root> zeros = Rows(lines, Find(lines, "ZEROS:", r));
  ASSERT_EQ(zeros.size(), 1u);
  // The numerator 1e4 s vanishes at s = 0, so the single zero of the resistor voltage sits exactly
  // at the origin.
  EXPECT_EQ(zeros[0].re, 0.0);
  EXPECT_EQ(zeros[0].im, 0.0);
}

TEST_F(PoleZeroAnalysis, ButterworthLadderPolesLieOnTheCircle) {
  // Fifth order, 1 ohm terminations, cut-off 1 rad/s scaled to 1e4 rad/s and 1 kohm:
  // g = 0.618, 1.618, 2, 1.618, 0.618 (C, L, C, L, C) of the prototype.
  const double wc = 1e4, Z = 1e3;
  // Writes 18 significant digits, enough for a double to survive the trip through the network
  // text. Rounded element values would move the poles off the circle.
  auto text = [](double v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.17E", v);
    return std::string(t);
  };
  // Scales a prototype value to the cut-off and impedance: g = 2 gives 2 / (1e4 · 1e3) = 200n. For
  // an inductor, g = 1.618 gives 1.618 · 1e3 / 1e4 = 161.8m.
  auto C = [&](double g) { return text(g / (wc * Z)); };
  auto L = [&](double g) { return text(g * Z / wc); };
  const double g1 = 2.0 * std::sin(kPi / 10), g2 = 2.0 * std::sin(3 * kPi / 10), g3 = 2.0;
  const std::string net = "$NET:\nE1(IN,0)=1;\nRS(IN,N1)=1k;\nC1(N1,0)=" + C(g1) + ";\nL2(N1,N2)=" + L(g2) +
                          ";\nC3(N2,0)=" + C(g3) + ";\nL4(N2,N3)=" + L(g2) + ";\nC5(N3,0)=" + C(g1) +
                          ";\nRL(N3,0)=1k;\nEND;\n";
  // This makes the sampling radius equal to wc, so the poles lie on the sampling circle itself,
  // one of them at s = -wc.
  Prepare(net, wc / (2.0 * kPi), "IN");
  bool ok = false;
  const std::vector<std::string> lines = Run({{"V(N3)", V("N3"), 0, 0}}, ok);
  ASSERT_TRUE(ok) << ERRCOM.messageNumber;
  std::vector<Cplx> poles;
  // Fifth-order Butterworth poles are 36 degrees apart in the left half plane, symmetric about the
  // negative real axis.
  for (double deg : {108.0, 144.0, 180.0, 216.0, 252.0}) poles.push_back(std::polar(wc, deg * kPi / 180.0));
  ExpectRoots(Rows(lines, Find(lines, "SYSTEM POLES")), poles, 1e-6);
  // The DC gain of a doubly terminated ladder is one half: gain / product(-p) = 0.5.
  const std::size_t f = Find(lines, "TO V(N3)");
  EXPECT_NEAR(Gain(lines[f + 2]) / std::pow(wc, 5), 0.5, 5e-7);
  EXPECT_EQ(lines[f + 4], "NO ZEROS");
}

TEST_F(PoleZeroAnalysis, PolesAgreeWithNgspice) {
  struct Case {
    const char* name;
    std::string network, netlist;
  };
  const Case cases[] = {
      {"series RLC", "$NET:\nE1(IN,0)=1;\nR1(IN,A)=100;\nL1(A,OUT)=10m;\nC1(OUT,0)=1u;\nEND;\n",
       "R1 in a 100\nL1 a out 10m\nC1 out 0 1u\n"},
      {"Butterworth ladder",
       "$NET:\nE1(IN,0)=1;\nRS(IN,N1)=1k;\nC1(N1,0)=61.8n;\nL2(N1,N2)=161.8m;\nC3(N2,0)=200n;\n"
       "L4(N2,OUT)=161.8m;\nC5(OUT,0)=61.8n;\nRL(OUT,0)=1k;\nEND;\n",
       "RS in n1 1k\nC1 n1 0 61.8n\nL2 n1 n2 161.8m\nC3 n2 0 200n\nL4 n2 out 161.8m\nC5 out 0 61.8n\n"
       "RL out 0 1k\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Cplx> spice = NgspicePoles(dir_, c.netlist);
    // GTEST_SKIP leaves the whole test, so it is reached before any network has been prepared when
    // ngspice is absent.
    if (spice.empty()) GTEST_SKIP() << "ngspice is not installed";
    // A radius of 2 pi 1600, about 10053, is close to the 1e4 rad/s modulus of the poles in both
    // networks.
    Prepare(c.network, 1600.0, "IN");
    bool ok = false;
    const std::vector<std::string> lines = Run({{"V(OUT)", V("OUT"), 0, 0}}, ok);
    ASSERT_TRUE(ok) << ERRCOM.messageNumber;
    const std::vector<Root> ours = Rows(lines, Find(lines, "SYSTEM POLES"));
    ASSERT_EQ(ours.size(), spice.size());
    // The two programs may list poles in different orders, so each ngspice pole is compared with
    // the nearest one here.
    for (const Cplx& p : spice) {
      double best = 1e300;
      for (const Root& r : ours) best = std::min(best, std::abs(Cplx(r.re, r.im) - p));
      EXPECT_LE(best, 1e-5 * std::abs(p)) << p;
    }
    SetStandInTableOutputs(kAcKind, {});
    // Frees the current run before the loop sets up the next network in the same test.
    ReleaseAll();
  }
}

// The poles of an RC ladder against its state equations K v' = -G v + B u from "state.var": their
// sum is -trace(K^-1 G) and their product (-1)^n det(G) / det(K).
TEST_F(PoleZeroAnalysis, RcLadderPolesAreTheStateEquationsEigenvalues) {
  const std::filesystem::path kept = std::filesystem::current_path();
  // The file state.var is looked up by a relative name, so the working directory is moved to the
  // test's own before the run that writes it.
  std::filesystem::current_path(dir_);
  Prepare("$NET:\nE1(IN,0)=1;\nR1(IN,N1)=1k;\nC1(N1,0)=1u;\nR2(N1,N2)=2.2k;\nC2(N2,0)=470n;\n"
          "R3(N2,N3)=4.7k;\nC3(N3,0)=220n;\nEND;\n",
          500.0, "IN", true, "$PAR: GCMAT; END;\n");
  bool ok = false;
  const std::vector<std::string> lines = Run({{"V(N3)", V("N3"), 0, 0}}, ok);
  std::ifstream in("state.var");
  // Restored before the assertions below, because a failed ASSERT returns at once and would leave
  // later tests in this directory. The stream opened above stays valid after the change.
  std::filesystem::current_path(kept);
  ASSERT_TRUE(ok) << ERRCOM.messageNumber;
  int NS = 0;
  in >> NS;
  ASSERT_EQ(NS, 3);
  double K[3] = {};
  // The K matrix is diagonal, with one record per state: a start index, a node, the value and a
  // name. Only the value is needed here.
  for (double& k : K) {
    int start = 0, node = 0;
    std::string name;
    in >> start >> node >> k >> name;
  }
  int end = 0;
  in >> end;
  // Entries missing from the file count as zero, hence the initialisation. The file gives 1-based
  // row and column pairs, each followed by its value.
  double G[3][3] = {};
  // The index read into `end` is one past the last entry, so end - 1 entries follow.
  for (int p = 1; p < end; ++p) {
    int i = 0, j = 0;
    in >> i >> j;
    in >> G[i - 1][j - 1];
  }
  // Since K is diagonal, the diagonal of K^-1 G is G[i][i] / K[i].
  const double trace = G[0][0] / K[0] + G[1][1] / K[1] + G[2][2] / K[2];
  const double detG = G[0][0] * (G[1][1] * G[2][2] - G[1][2] * G[2][1]) - G[0][1] * (G[1][0] * G[2][2] - G[1][2] * G[2][0]) +
                      G[0][2] * (G[1][0] * G[2][1] - G[1][1] * G[2][0]);
  const std::vector<Root> poles = Rows(lines, Find(lines, "SYSTEM POLES"));
  ASSERT_EQ(poles.size(), 3u);
  Cplx sum = 0.0, product = 1.0;
  for (const Root& r : poles) {
    sum += Cplx(r.re, r.im);
    // Multiplying the negated poles absorbs the factor (-1)^n, so the product can be compared
    // directly with det(G) / det(K).
    product *= -Cplx(r.re, r.im);
  }
  EXPECT_NEAR(sum.real(), -trace, trace * 1e-6);
  EXPECT_NEAR(sum.imag(), 0.0, trace * 1e-9);
  EXPECT_NEAR(product.real(), detG / (K[0] * K[1] * K[2]), detG / (K[0] * K[1] * K[2]) * 1e-6);
}

TEST_F(PoleZeroAnalysis, ModifiedPivotEndsTheAnalysis) {
  // L and C in series resonate at s = j, a sample point of the circle of radius 1: in the fixed
  // pivot order the last pivot vanishes there and is modified, so the samples would not be those
  // of the network.
  const char* network = "$NET:\nE1(IN,0)=1;\nL1(IN,A)=1;\nC1(A,0)=1;\nR1(A,0)=1E12;\nEND;\n";
  // Two reactive elements give 4 points on the circle, sampled at 0, 90 and 180 degrees; with
  // radius 1 the middle one is s = j. Pivoting is off, as a free pivot choice could avoid the
  // vanishing pivot.
  Prepare(network, 1.0 / (2.0 * kPi), "IN", false);
  // Set beforehand so that the check after the run shows acpz leaves this setting as it found it,
  // even when it fails.
  RUNCOM.MSENS(kAcKind) = 3;
  bool ok = true;
  std::vector<std::string> lines = Run({{"V(A)", V("A"), 0, 0}}, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ERRCOM.messageNumber, 625);
  EXPECT_EQ(ERRCOM.errorIndex, 2);
  EXPECT_LE(RUNCOM.KSTAT, 0);
  EXPECT_EQ(RUNCOM.MSENS(kAcKind), 3);
  EXPECT_EQ(Find(lines, "SYSTEM POLES"), lines.size());
}

TEST_F(PoleZeroAnalysis, WorkArraysShorterThanTheSamplesAreRefused) {
  Prepare(kSeriesRlc, 1000.0, "IN");
  SetStandInTableOutputs(kAcKind, {{"V(OUT)", V("OUT"), 0, 0}});
  const PoleZeroWorkSizes z = PoleZeroWorkSizesFor(XPNCNT.first + XPNCNT.second);
  std::vector<double> samples(static_cast<std::size_t>(z.samples)), coefficients(static_cast<std::size_t>(z.coefficients)),
      reals(static_cast<std::size_t>(z.reals));
  // The words array is one element short while the others have their full size, so the refusal can
  // be put down to this array alone.
  std::vector<float> uncertainty(static_cast<std::size_t>(z.uncertainty)), words(static_cast<std::size_t>(z.words) - 1);
  std::vector<int> exponents(static_cast<std::size_t>(z.exponents));
  std::vector<double> ac(4 * static_cast<std::size_t>(NN_), 0.0);
  ListingFile listing;
  EXPECT_FALSE(acpz(ac, NN_, samples, coefficients, reals, uncertainty, words, exponents));
  EXPECT_EQ(ERRCOM.messageNumber, 901);
  EXPECT_EQ(Find(listing.Lines(), "SYSTEM POLES"), listing.Lines().size());
}

TEST_F(PoleZeroAnalysis, WithoutPolzerOrOutputsNothingIsListed) {
  Prepare(kSeriesRlc, 1000.0, "IN");
  bool ok = false;
  // An empty listing means that not even a heading was written. Having no outputs is a success,
  // not an error, and so is a zero circle frequency below.
  EXPECT_TRUE(Run({}, ok).empty());
  EXPECT_TRUE(ok);
  RUNCOM.PAR(kPolzer, kAcKind) = 0.0;
  EXPECT_TRUE(Run({{"V(OUT)", V("OUT"), 0, 0}}, ok).empty());
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace tirmex
