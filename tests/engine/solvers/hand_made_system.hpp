#pragma once
// Small equation systems written by hand for the nonlinear solvers: the residual and the Jacobian are
// given as functions, the pattern is every pair of variables, and the solvers run over them through
// their equations parameter with the run's own Jacobian store, LU, monitor and work area. The
// console and the listing go to the scripted windows and a file unit.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/line_output.hpp"
#include "engine/solvers/nonlinear_iteration.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "platform/file_units.hpp"
#include "tests/engine/solvers/solver_test_support.hpp"

namespace tirmex::test {

struct HandMadeSystem {
  int n = 1;
  std::vector<int> blocs;  // [0] the bloc count, [i] the bloc of variable i; one bloc when empty
  // f(x) and its Jacobian df/dx (the Jacobian a solver is told; a test may tell it wrong on purpose).
  std::function<void(const std::vector<double>& x, std::vector<double>& f)> residual;
  std::function<void(const std::vector<double>& x, Dense& J)> jacobian;
  int linear = 0;  // the linearity flag the Jacobian builder answers
  // What the solvers asked for.
  int residualCalls = 0;
  int jacobianCalls = 0;
  std::vector<std::vector<double>> jacobianPoints;  // x of each Jacobian build
  int failResidualAt = 0;                           // the residual call (from 1) that fails, 0 none
  // The requests in order ('r' residual, 'p' residual for the Jacobian, 'j' Jacobian, 'a' Jacobian at
  // the residual) and the x of each residual.
  std::string requests;
  std::vector<std::vector<double>> residualPoints;
};

inline HandMadeSystem* gSystem = nullptr;

inline std::vector<double> Prefix(std::span<const double> v, int n) {
  return std::vector<double>(v.begin(), v.begin() + n);
}

// The equations as the solvers ask for them, over gSystem.
struct HandMadeEquations {
  static bool Residual(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                       std::span<double> f, const double& factor) {
    HandMadeSystem& s = *gSystem;
    ++s.residualCalls;
    s.requests += 'r';
    s.residualPoints.push_back(Prefix(x, s.n));
    for (int i = 0; i < s.n; ++i)
      xdot[static_cast<std::size_t>(i)] = factor * x[static_cast<std::size_t>(i)] - x0[static_cast<std::size_t>(i)];
    std::vector<double> fx(static_cast<std::size_t>(s.n), 0.0);
    s.residual(Prefix(x, s.n), fx);
    for (int i = 0; i < s.n; ++i) f[static_cast<std::size_t>(i)] = fx[static_cast<std::size_t>(i)];
    if (s.residualCalls == s.failResidualAt) ERRMSG(1, 562, "HandMade");
    return ERROK();
  }
  static bool Jacobian(std::span<const double> x, std::span<const double>, const double& factor, double& rowSum,
                       int& linear, int step, int iteration) {
    HandMadeSystem& s = *gSystem;
    ++s.jacobianCalls;
    s.requests += 'j';
    s.jacobianPoints.push_back(Prefix(x, s.n));
    LoadLinearCoefficients();
    Dense J(s.n);
    s.jacobian(Prefix(x, s.n), J);
    for (int i = 1; i <= s.n; ++i)
      for (int j = 1; j <= s.n; ++j)
        if (J(i, j) != 0.0) AddJacobianEntry(J(i, j), i, j, 1);
    linear = s.linear;
    AssembleJacobian(factor, rowSum, x, step, iteration);
    return ERROK();
  }
};

// The same equations offering the pair: the residual before a Jacobian and that Jacobian answer
// as the plain ones do, and are logged as 'p' and 'a'.
struct PairedHandMadeEquations : HandMadeEquations {
  static bool ResidualForJacobian(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                                  std::span<double> f, const double& factor) {
    const bool ok = Residual(x, x0, xdot, f, factor);
    gSystem->requests.back() = 'p';
    return ok;
  }
  static bool JacobianAtResidual(std::span<const double> x, std::span<const double> xdot, const double& factor,
                                 double& rowSum, int& linear, int step, int iteration) {
    HandMadeSystem& s = *gSystem;
    const bool ok = Jacobian(x, xdot, factor, rowSum, linear, step, iteration);
    s.requests.back() = 'a';
    return ok;
  }
};

// A fixture that sets a hand-made system up as a run would: pattern, Jacobian store, work area.
class HandMadeTest : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    FreeSolverArrays();
    FreeBlocIterationStore();
    RUNCOM.IMODE = 1;
    RUNCOM.dcMethod = 0;
    RUNCOM.ConsoleUnit() = kConsoleUnit;
    RUNCOM.OutputUnit() = 0;
    DCMONI = DcMonitorRecord{};
  }
  void TearDown() override {
    CloseListing();
    FreeSolverArrays();
    FreeBlocIterationStore();
    gSystem = nullptr;
    SolverTest::TearDown();
  }
  // Orders the full pattern of the system and allocates everything a solve needs.
  void Load(HandMadeSystem& system) {
    gSystem = &system;
    HandPattern& p = pattern_;  // the pattern keeps the bloc array by reference
    p = HandPattern{};
    p.n = system.n;
    p.blocs = system.blocs.empty() ? OneBloc(system.n) : system.blocs;
    for (int i = 1; i <= system.n; ++i)
      for (int j = i + 1; j <= system.n; ++j) p.marks.push_back({i, j});
    if (system.n > 0) {
      ASSERT_EQ(OrderPattern(p), 1);
      ASSERT_EQ(AllocateJacobian(), 1);
      ASSERT_EQ(InitializeNumOperations(), 1);
      SetPivotTolerances(1e-3, 1e12);
    }
    ASSERT_EQ(inisolv(system.n), 1);
  }
  // The listing on a file unit of its own.
  void OpenListing() {
    listingPath_ = (std::filesystem::temp_directory_path() / ("tirmex_monitor_" + std::to_string(::getpid()))).string();
    ASSERT_EQ(platform::OpenUnit(kListingUnit, listingPath_, platform::OpenStatus::Unknown,
                                 platform::RecordForm::Formatted),
              0);
    RUNCOM.OutputUnit() = kListingUnit;
  }
  // The lines written to the listing so far.
  std::vector<std::string> Listing() {
    std::vector<std::string> lines;
    if (listingPath_.empty()) return lines;
    platform::FlushUnit(kListingUnit);
    std::ifstream in(listingPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void CloseListing() {
    if (listingPath_.empty()) return;
    platform::CloseUnit(kListingUnit, true);
    RUNCOM.OutputUnit() = 0;
    listingPath_.clear();
  }

  static constexpr int kListingUnit = 13;
  std::string listingPath_;
  HandPattern pattern_;
};

}  // namespace tirmex::test
