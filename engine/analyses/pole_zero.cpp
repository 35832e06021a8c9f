// acpz, PZLIST and PZPOLY: sampling of the determinant and of the network functions on a circle,
// their polynomials by the inverse transform, roots and gains into the output file.
#include "engine/analyses/pole_zero.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/fourier_transform.hpp"
#include "engine/analyses/polynomial_roots.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kPolzer = 13;          // entry of the AC parameter row
constexpr double kNoiseFactor = 1000.0;
constexpr int kCorrectionCap = 512;  // the logarithm's rounding correction stops here
constexpr int kLabelField = 20;
constexpr int kAsteriskLabel = 16;   // labels up to this length get asterisks after a blank

constexpr int kPoleZeroMemory = 972;
constexpr int kIllConditioned = 625;
constexpr int kNoRoomForPoleZero = 901;
// The pole-zero sampling's errors by local index: both shortages of room report the first.
enum PoleZeroError {
  kNoRoom = 1,          // 901: the work arrays; 972: the root store
  kPivotModified,       // 625: a sample's determinant is of another network
  kRootsIllConditioned  // 625: the roots from the samples
};

double Re(std::span<const double> a, int k) { return a[static_cast<std::size_t>(2 * k - 2)]; }

std::string ColumnHeader() { return std::string(10, ' ') + "REAL PART" + std::string(14, ' ') + "IMAGINARY PART" +
                                    std::string(4, ' ') + "ERROR MODULUS"; }

std::string RootRow(double re, double im, float radius) {
  return platform::EditD(re, 25, 15, 1) + platform::EditD(im, 25, 15, 1) +
         platform::EditE(static_cast<double>(radius), 12, 2, 1);
}

// NP0 rows at the origin, then the NP roots of the sample array multiplied by R.
void WriteRoots(int unit, const PoleZeroWork& work, int atOrigin, int count, double R) {
  for (int j = 1; j <= atOrigin; ++j) DWRITE(unit, 1, RootRow(0.0, 0.0, 0.0f));
  for (int j = 1; j <= count; ++j)
    DWRITE(unit, 1,
           RootRow(R * work.samples[static_cast<std::size_t>(2 * j - 2)],
                   R * work.samples[static_cast<std::size_t>(2 * j - 1)],
                   static_cast<float>(R * work.uncertainty[static_cast<std::size_t>(j - 1)])));
}

std::string LabelField(const char* label, int length) {
  const int L = std::clamp(length, 0, 80);
  std::string field(label, static_cast<std::size_t>(std::min(L, kLabelField)));
  field.resize(kLabelField, ' ');
  if (L <= kAsteriskLabel)
    for (int p = L + 2; p <= kLabelField; ++p) field[static_cast<std::size_t>(p - 1)] = '*';
  return field;
}

bool WorkFits(const PoleZeroWork& w, int NS) {
  const PoleZeroWorkSizes need = PoleZeroWorkSizesFor(NS);
  return static_cast<long>(w.samples.size()) >= need.samples &&
         static_cast<long>(w.coefficients.size()) >= need.coefficients &&
         static_cast<long>(w.reals.size()) >= need.reals &&
         static_cast<long>(w.uncertainty.size()) >= need.uncertainty &&
         static_cast<long>(w.words.size()) >= need.words && static_cast<long>(w.exponents.size()) >= need.exponents;
}

// The sampling of acpz over the upper half circle into the pole-zero store, then the listing.
class PoleZeroSampling {
 public:
  PoleZeroSampling(std::span<double> acVector, int NN, const PoleZeroWork& work)
      : acVector_(acVector), NN_(NN), work_(work) {}
  void Run();

 private:
  bool Sample(int k, double sre, double sim, int outputs);
  std::span<double> Column(int c) const {
    return acVector_.subspan(static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(NN_),
                             static_cast<std::size_t>(NN_));
  }

  std::span<double> acVector_;
  int NN_;
  PoleZeroWork work_;
};

void PoleZeroSampling::Run() {
  const int outputs = TableOutputCount(kAcKind);
  if (outputs == 0) return;
  const int out = RUNCOM.OutputUnit();
  DWRITE(out, 3, "");
  char label[81] = {};
  int length = 0;
  DSPVAL(label, length);
  if (length > 0) {
    const std::string line = "POLES AND ZEROS COMPUTED FOR PARAMETER(S): " +
                             std::string(label, static_cast<std::size_t>(std::min(length, 80)));
    DWRITE(out, 1, line.substr(0, std::min<std::size_t>(line.size(), 72)));
  }
  // A transport delay is no ratio of polynomials in s, and the samples are taken before the AC
  // set-up gives the delays their entries: the user is told that the poles and zeros leave them out.
  if (Description.delayCount > 0)
    DWRITE(out, 1, "*** POLZER leaves the transport delays (DEL) out: a delayed value counts as 0");
  const int NS = PoleZeroElementCount();
  if (NN_ < Description.N || acVector_.size() < 4 * static_cast<std::size_t>(std::max(NN_, 0)) ||
      !WorkFits(work_, NS)) {
    ERRMSG(kNoRoom, kNoRoomForPoleZero, " ");
    return;
  }
  // The excitation takes columns 3 and 4 (its imaginary parts NN after the real ones).
  ACSVEC(acVector_.subspan(2 * static_cast<std::size_t>(NN_), 2 * static_cast<std::size_t>(NN_)), NN_);
  const int NEXP = PoleZeroSampleExponent(NS);
  const int NHALF = (1 << NEXP) / 2;
  const double R = kPi * 2.0 * RUNCOM.PAR(kPolzer, kAcKind);
  if (InitPoleZeroStore(NHALF + 1) < 0) {
    ERRMSG(kNoRoom, kPoleZeroMemory, " ");
    return;
  }
  for (int k = 0; k <= NHALF; ++k) {
    // The axis points exactly, so that a real network gives real samples there.
    double sre = R * std::cos(k * (kPi / NHALF)), sim = R * std::sin(k * (kPi / NHALF));
    if (k == 0) {
      sre = R, sim = 0.0;
    } else if (k == NHALF / 2) {
      sre = 0.0, sim = R;
    } else if (k == NHALF) {
      sre = -R, sim = 0.0;
    }
    if (!Sample(k, sre, sim, outputs)) return;
  }
  int IERR = 0;
  PZLIST(work_, R, NEXP, IERR);
  if (IERR != 0) {
    ERRMSG(kRootsIllConditioned, kIllConditioned, " ");
    RUNCOM.KSTAT = -1;
  }
}

bool PoleZeroSampling::Sample(int k, double sre, double sim, int outputs) {
  if (RUNCOM.IECHO == 0) DWRITE(RUNCOM.ConsoleUnit(), 1, "");
  LoadComplexCoefficients();
  ResetOmegaSlots();
  if (jaceval(4, 1, 0)) StampComponentsAC();
  SetACFrequency(sim, sre);
  int modified = 0;
  if (cmplxlu(modified) == 0) return false;
  // A modified pivot changes the determinant: the samples would describe another network.
  if (modified > 0) ERRMSG(kPivotModified, kIllConditioned, " ");
  if (RUNCOM.KSTAT <= 0) return false;
  double mr = 0.0, mi = 0.0;
  int e = 0;
  if (ComplexDeterminant(mr, mi, e) == 0) return false;
  if (cmplxsub(Column(3), Column(4), Column(1), Column(2), 0) == 0) return false;
  PutPoleZeroRoot(0, k, e, mr, mi);
  EvaluateACAvailableOutputs();
  for (int i = 1; i <= outputs; ++i) {
    double y[2] = {0.0, 0.0};
    GetACOutputPair(i, y);
    PutPoleZeroRoot(i, k, e, mr * y[0] - mi * y[1], mr * y[1] + mi * y[0]);
  }
  return true;
}

}  // namespace

int PoleZeroElementCount() { return XPNCNT.first + XPNCNT.second + XPNCNT.stampOrders; }

int PoleZeroSampleExponent(int NS) {
  const int n = std::max(NS, 0);
  const double ln2 = static_cast<double>(std::log(2.0f));
  int NEXP = static_cast<int>(std::log(static_cast<double>(n) + 1.0) / ln2 + 1.0);
  if ((1L << NEXP) <= n + 1L && (1L << (NEXP + 1)) <= kCorrectionCap) ++NEXP;
  // Past the cap the correction stops, yet the samples must exceed NS + 1: without a coefficient above
  // degree NS there is no noise level to tell rounding from a coefficient.
  while ((1L << NEXP) <= n + 1L) ++NEXP;
  return NEXP;
}

PoleZeroWorkSizes PoleZeroWorkSizesFor(int NS) {
  const long NPTS = 1L << PoleZeroSampleExponent(NS);
  return {2 * NPTS, NPTS, NPTS, NPTS, 3 * NPTS, NPTS};
}

bool acpz(std::span<double> acVector, const int& NN, std::span<double> samples, std::span<double> coefficients,
          std::span<double> reals, std::span<float> uncertainty, std::span<float> words, std::span<int> exponents) {
  TraceScope trace("acpz");
  if (RUNCOM.PAR(kPolzer, kAcKind) != 0.0 && Description.N > 0 && RUNCOM.OutputUnit() != 0) {
    // The sampled outputs are the plain network functions: no sensitivity columns meanwhile.
    const int held = RUNCOM.MSENS(kAcKind);
    RUNCOM.MSENS(kAcKind) = 0;
    PoleZeroSampling(acVector, NN, {samples, coefficients, reals, uncertainty, words, exponents}).Run();
    RUNCOM.MSENS(kAcKind) = held;
  }
  return RUNCOM.KSTAT > 0;
}

void PZPOLY(int ISER, const PoleZeroWork& work, double& GAIN, int& IEXP, int& N0, int& NR, int NEXP, int NS,
            int& IERR) {
  IERR = kRootsFound;
  GAIN = 0.0;
  IEXP = 0;
  N0 = NR = 0;
  const int NPTS = 1 << NEXP, NHALF = NPTS / 2;
  const int row = ISER - 1;
  std::span<double> a = work.samples;
  double sum = 1.0;
  int nzc = 0;
  auto put = [&](int k, double re, double im, int e) {
    a[static_cast<std::size_t>(2 * k - 2)] = re;
    a[static_cast<std::size_t>(2 * k - 1)] = im;
    work.exponents[static_cast<std::size_t>(k - 1)] = e;
  };
  for (int k = 1; k <= NHALF + 1; ++k) {
    double re = 0.0, im = 0.0;
    int e = 0;
    GetPoleZeroRoot(row, k - 1, e, re, im);
    for (double part : {re, im})
      if (part != 0.0) {
        ++nzc;
        sum += std::log10(std::fabs(part)) + e;
      }
    put(k, re, im, e);
    if (k > 1) put(NPTS - k + 2, re, im, e);
  }
  if (nzc == 0) return;
  for (int k = NHALF + 2; k <= NPTS; ++k) a[static_cast<std::size_t>(2 * k - 1)] = -a[static_cast<std::size_t>(2 * k - 1)];
  const double mean = sum / nzc;
  const int ISCALE = std::isfinite(mean) ? static_cast<int>(std::clamp(mean, -1.0e9, 1.0e9)) : 0;
  IEXP = -ISCALE;
  for (int k = 1; k <= NPTS; ++k) {
    const double f = std::pow(10.0, static_cast<double>(IEXP) + work.exponents[static_cast<std::size_t>(k - 1)]);
    a[static_cast<std::size_t>(2 * k - 2)] *= f;
    a[static_cast<std::size_t>(2 * k - 1)] *= f;
  }
  DFFT(a.first(static_cast<std::size_t>(2 * NPTS)), -1.0, NEXP);
  double cmax = 0.0;
  for (int k = NS + 2; k <= NPTS; ++k) cmax = std::max(cmax, std::fabs(Re(a, k)));
  const double level = kNoiseFactor * cmax;
  int d = NS;
  while (d > 0 && std::fabs(Re(a, d + 1)) <= level) --d;
  GAIN = Re(a, d + 1);
  // With no noise at all a coefficient counts when it is not zero.
  N0 = d;
  for (int j = 0; j <= d; ++j)
    if (std::fabs(Re(a, j + 1)) >= level && Re(a, j + 1) != 0.0) {
      N0 = j;
      break;
    }
  NR = d - N0;
  bool finite = std::isfinite(cmax);
  for (int j = 0; j <= NR; ++j) {
    const double c = Re(a, N0 + j + 1);
    finite = finite && std::isfinite(c);
    work.coefficients[static_cast<std::size_t>(j)] = c;
    work.uncertainty[static_cast<std::size_t>(j)] = static_cast<float>(cmax);
  }
  // A sample that overflowed its scaling leaves nothing to find roots of.
  if (!finite) {
    IERR = kRootsNotFound;
    return;
  }
  if (NR > 0) PZROOT(work.coefficients.first(static_cast<std::size_t>(NR + 1)), NR, work.samples, work.uncertainty,
                     work.words, work.reals, IERR);
}

std::string NetworkGainLine(double D, int DE, int poles, double G, int GE, int zeros, double R) {
  if (D == 0.0) return " NETWORK FUNCTION GAIN: UNDEFINED";
  const int K = poles - zeros;
  double X = G != 0.0 ? K * std::log10(R) + std::log10(std::fabs(G)) + DE - std::log10(std::fabs(D)) - GE : 0.0;
  if (D < 0.0) G = -G;
  int E = static_cast<int>(X);
  if (X < 0.0) --E;
  X -= E;
  const int digits = std::abs(E) > 999 ? 4 : std::abs(E) > 99 ? 3 : 2;
  std::string exponent = platform::EditI(std::abs(E) % 10000, digits);
  std::replace(exponent.begin(), exponent.end(), ' ', '0');
  exponent = std::string("D") + (E >= 0 ? "+" : "-") + exponent;
  const double mantissa = G == 0.0 ? G : std::copysign(std::pow(10.0, X), G);
  return "NETWORK FUNCTION GAIN:" + platform::EditF(mantissa, 25, 15) + exponent;
}

void PZLIST(const PoleZeroWork& work, double R, int NEXP, int& IERR) {
  const int out = RUNCOM.OutputUnit();
  const int NS = PoleZeroElementCount();
  double D = 0.0;
  int DE = 0, NP0 = 0, NP = 0;
  PZPOLY(1, work, D, DE, NP0, NP, NEXP, NS, IERR);
  if (IERR != 0) return;
  if ((NP0 == 0 && NP == 0) || D == 0.0) {
    DWRITE(out, 2, "NO POLES");
    DWRITE(out, 1, "");
  } else {
    DWRITE(out, 3, std::string(24, '*') + " SYSTEM POLES " + std::string(30, '*'));
    DWRITE(out, 1, "");
    DWRITE(out, 2, ColumnHeader());
    WriteRoots(out, work, NP0, NP, R);
  }
  const int outputs = TableOutputCount(kAcKind);
  for (int i = 1; i <= outputs; ++i) {
    char label[81] = {};
    int type = 0, adr1 = 0, adr2 = 0, sensitivity = 0;
    const int length = GetTableOutputLabel(kAcKind, i, type, adr1, adr2, sensitivity, label);
    if (sensitivity != 0) continue;
    double G = 0.0;
    int GE = 0, NZ0 = 0, NZ = 0;
    PZPOLY(i + 1, work, G, GE, NZ0, NZ, NEXP, NS, IERR);
    if (IERR != 0) return;
    if (G == 0.0) NZ0 = NZ = 0;
    DWRITE(out, 4, "************ NETWORK FUNCTION FROM SOURCE TO " + LabelField(label, length) + "***");
    DWRITE(out, 1, "");
    DWRITE(out, 1, NetworkGainLine(D, DE, NP0 + NP, G, GE, NZ0 + NZ, R));
    if ((NZ0 == 0 && NZ == 0) || G == 0.0) {
      DWRITE(out, 2, "NO ZEROS");
      DWRITE(out, 1, "");
    } else {
      DWRITE(out, 2, "ZEROS:");
      DWRITE(out, 1, "");
      DWRITE(out, 1, ColumnHeader());
      WriteRoots(out, work, NZ0, NZ, R);
    }
  }
}

}  // namespace tirmex
