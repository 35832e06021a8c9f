// The complex AC matrix of descriptions compiled and set up by the real pipeline: the operating
// point solved, the Jacobian at that point loaded, the frequency-dependent components evaluated at
// the frequency and stamped, the matrix factorised and solved; transfer functions against the
// circuits' closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/model/evaluation_session.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"

namespace tirmex {
namespace {

using Cplx = std::complex<double>;

class AcStamping : public EvaluationSession {
 protected:
  // Sets up a run with a DC and an AC analysis and solves its operating point.
  void SetUpAndSolveDc(const std::string& network) {
    const std::string text = "Small signal\n$$DES\n" + network +
                             "$$D.C\n$OUT: V(OUT); END;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n"
                             "$OUT:\nV(OUT);\nEND;\n$$STOP\n";
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = 6;
    ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
    const std::size_t n = static_cast<std::size_t>(N());
    x_.assign(n + 2, 0.0);
    for (int v = 1; v <= N(); ++v) x_[static_cast<std::size_t>(v - 1)] = RUNCOM.XVEC(v);
    // The Jacobian at the operating point: its G and C parts are what the AC matrix starts from.
    std::vector<double> xdot(n + 2, 0.0);
    double rowSum = 0.0;
    int linear = -1;
    ASSERT_TRUE(BuildJacobian(x_, xdot, 0.0, rowSum, linear, 0, 0));
    ASSERT_EQ(AllocateComplexCoefMatrix(), 1) << ERRCOM.messageNumber;
    SetComplexTolerances(1e-3, 1e12);
  }

  // Y(j omega) with the frequency list evaluated and stamped, factorised; true when it all went.
  bool Assemble(double omega) {
    LoadComplexCoefficients();
    ResetOmegaSlots();
    VV(kFreqRegister) = omega / (2.0 * std::numbers::pi);
    VV(kOmegaRegister) = omega;
    const int kept = RUNCOM.IMODE;
    RUNCOM.IMODE = kAcKind;
    const bool evaluated = jaceval(4, 1, 0);
    RUNCOM.IMODE = kept;
    if (!evaluated) return false;
    StampComponentsAC();
    SetACFrequency(omega, 0.0);
    int modified = 0;
    return cmplxlu(modified) == 1;
  }

  // The solution for a unit excitation in row r.
  std::vector<Cplx> SolveUnit(int r) {
    const std::size_t n = static_cast<std::size_t>(N());
    std::vector<double> bRe(n, 0.0), bIm(n, 0.0), xRe(n, 0.0), xIm(n, 0.0);
    bRe[static_cast<std::size_t>(r - 1)] = 1.0;
    EXPECT_EQ(cmplxsub(bRe, bIm, xRe, xIm, 0), 1);
    std::vector<Cplx> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = {xRe[i], xIm[i]};
    return x;
  }

  // V(OUT)/V(IN) driven through the source's branch equation: the one row whose unit excitation
  // moves the source's node (the source holds it at zero against any other).
  Cplx Transfer(const char* in, const char* out) {
    const int vin = V(in), vout = V(out);
    EXPECT_GE(vin, 1);
    EXPECT_GE(vout, 1);
    if (vin < 1 || vout < 1) return {};
    for (int r = 1; r <= N(); ++r) {
      const std::vector<Cplx> x = SolveUnit(r);
      const Cplx u = x[static_cast<std::size_t>(vin - 1)];
      if (std::abs(std::abs(u) - 1.0) < 1e-9) return x[static_cast<std::size_t>(vout - 1)] / u;
    }
    ADD_FAILURE() << "no row drives " << in;
    return {};
  }

  std::vector<double> x_;
};

constexpr double kPi = std::numbers::pi;

// Circuits whose components partly depend on the frequency (they are evaluated and stamped at each
// frequency, the others come with the Jacobian), each with its transfer function.
struct Case {
  const char* name;
  const char* network;
  std::function<Cplx(double w, const AcStamping&)> expected;
};

TEST_F(AcStamping, TransferFunctionsMeetTheirClosedForms) {
  const std::vector<Case> cases = {
      {"RC low-pass", "$NET:\nE1(IN,0)=5;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n",
       [](double w, const AcStamping&) { return 1.0 / Cplx(1.0, w * 1e3 * 1e-6); }},
      {"RC low-pass, C by frequency",
       "$NET:\nE1(IN,0)=5;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u*(1+OMEGA*1E-4);\nEND;\n",
       [](double w, const AcStamping&) { return 1.0 / Cplx(1.0, w * 1e3 * 1e-6 * (1.0 + w * 1e-4)); }},
      {"RLC, every element by frequency",
       "$NET:\nE1(IN,0)=5;\nR1(IN,A)=100*(1+OMEGA*1E-4);\nL1(A,OUT)=1E-2+FREQ*1E-7;\n"
       "C1(OUT,0)=1u*(1+FREQ*1E-5);\nG1(OUT,0)=1E-3*(1+OMEGA*1E-5);\nEND;\n",
       [](double w, const AcStamping&) {
         const double f = w / (2.0 * kPi);
         const Cplx zr = 100.0 * (1.0 + w * 1e-4), zl = Cplx(0.0, w * (1e-2 + f * 1e-7));
         const Cplx zload = 1.0 / Cplx(1e-3 * (1.0 + w * 1e-5), w * 1e-6 * (1.0 + f * 1e-5));
         return zload / (zr + zl + zload);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpAndSolveDc(c.network);
    if (HasFatalFailure()) return;
    for (double w : {10.0, 1e3, 2.5e4, 1e6}) {
      SCOPED_TRACE(w);
      ASSERT_TRUE(Assemble(w)) << ERRCOM.messageNumber;
      const Cplx h = Transfer("IN", "OUT"), e = c.expected(w, *this);
      EXPECT_NEAR(std::abs(h), std::abs(e), 1e-12 * std::abs(e));
      EXPECT_NEAR(std::arg(h), std::arg(e), 1e-12);
    }
    ReleaseAll();
  }
}

// The operating point matters: a diode's small-signal conductance at the solved point loads the
// divider, and the frequency-dependent capacitor across it is stamped at each frequency.
TEST_F(AcStamping, DiodeConductanceComesFromTheOperatingPoint) {
  SetUpAndSolveDc(
      "$NET:\nE1(IN,0)=5;\nR1(IN,OUT)=1k;\nJ1(OUT,0)=1E-14*(EXP(V(OUT)/0.025)-1);\n"
      "C1(OUT,0)=1n*(1+OMEGA*1E-6);\nEND;\n");
  if (HasFatalFailure()) return;
  const double vd = x_[static_cast<std::size_t>(V("OUT") - 1)];
  EXPECT_GT(vd, 0.3);
  EXPECT_LT(vd, 1.0);
  // The DC point itself: the resistor's current is the diode's.
  EXPECT_NEAR((5.0 - vd) / 1e3, 1e-14 * (std::exp(vd / 0.025) - 1.0), 1e-12);
  const double gd = 1e-14 / 0.025 * std::exp(vd / 0.025);
  for (double w : {1e3, 1e6, 1e8}) {
    SCOPED_TRACE(w);
    ASSERT_TRUE(Assemble(w)) << ERRCOM.messageNumber;
    const Cplx h = Transfer("IN", "OUT");
    const Cplx e = 1e-3 / Cplx(1e-3 + gd, w * 1e-9 * (1.0 + w * 1e-6));
    EXPECT_NEAR(std::abs(h), std::abs(e), 1e-9 * std::abs(e));
    EXPECT_NEAR(std::arg(h), std::arg(e), 1e-9);
  }
}

}  // namespace
}  // namespace tirmex
