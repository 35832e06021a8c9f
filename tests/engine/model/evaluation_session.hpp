#pragma once
// Descriptions decoded, set up and prepared for evaluation in-process, as a run does up to its
// numerical phase: input, equation set-up, the Jacobian store, the equation generation with the
// fixed list stamped. The residual and the assembled Jacobian can then be asked for at any point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler_session.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/register_store.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

class EvaluationSession : public CompilerSession {
 protected:
  static constexpr int B = 100000000;

  void TearDown() override {
    ReleaseAll();
    CompilerSession::TearDown();
  }

  // Decodes, sets up and generates the equations of a description in a fresh session (with the
  // options given); true when every step succeeded.
  bool SetUpRun(const std::string& text, std::vector<std::string> options = {"-B", "-noecho"}) {
    StartSession(options);
    PutDescription(text);
    if (!Decode()) return false;
    int none = 0;
    if (!matri(none) || AllocateJacobian() == 0) return false;
    for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = RUNCOM.XD(v) = 0.0;
    if (!conel()) return false;
    return InitializeNumOperations() != 0;
  }

  static int N() { return Description.N; }
  static ComponentList Components() { return ComponentList(KK, RUNCOM.IPCOMP); }
  // The first component of that name (any path), 0 when none.
  static int Number(const std::string& name) {
    for (int i = 1; i <= Components().Count(); ++i)
      if (SlotText(std::abs(Components().Record(i).NameSlot())) == name) return i;
    return 0;
  }
  // The value of the register that component `name` defines.
  static double Value(const std::string& name) {
    const int i = Number(name);
    return i == 0 ? 0.0 : VV(Components().LastWord(i) - B);
  }
  // The system variable of a top-level node or variable name (-1 when none).
  static int V(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(4);
    return SYMSRC(name, RUNCOM.range4Start, top, position, kForward, kSearch) == 1 ? position - RUNCOM.range4Start + 1
                                                                                   : -1;
  }

  // The residual f(x, x') with x' = alpha x - x0.
  static std::vector<double> Residual(const std::vector<double>& x, const std::vector<double>& x0, double alpha,
                                      bool* ok = nullptr) {
    std::vector<double> xdot(static_cast<std::size_t>(N()) + 2, 0.0), f(static_cast<std::size_t>(N()) + 2, 0.0);
    const bool done = BuildFunctionVector(x, x0, xdot, f, alpha);
    if (ok != nullptr) *ok = done;
    f.resize(static_cast<std::size_t>(N()));
    return f;
  }
  // The assembled Jacobian G + alpha C at x, x' = alpha x - x0, dense (row-major, N x N), with the
  // pattern's positions marked.
  static std::vector<double> Jacobian(const std::vector<double>& x, const std::vector<double>& x0, double alpha,
                                      std::vector<char>* onPattern = nullptr, int* linear = nullptr) {
    const std::size_t n = static_cast<std::size_t>(N());
    std::vector<double> xdot(n + 2, 0.0);
    for (std::size_t i = 0; i < n; ++i) xdot[i] = alpha * x[i] - x0[i];
    double rowSum = 0.0;
    int isLinear = -1;
    EXPECT_TRUE(BuildJacobian(x, xdot, alpha, rowSum, isLinear, 0, 0));
    if (linear != nullptr) *linear = isLinear;
    std::vector<double> J(n * n, 0.0);
    if (onPattern != nullptr) onPattern->assign(n * n, 0);
    const RunArray<double>& lu = GetLUValues();
    for (int i = 1; i <= N(); ++i)
      for (int j = 1; j <= N(); ++j) {
        const int p = FindPatternPosition(i, j);
        if (p == 0) continue;
        J[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)] = lu(p);
        if (onPattern != nullptr) (*onPattern)[static_cast<std::size_t>(i - 1) * n + static_cast<std::size_t>(j - 1)] = 1;
      }
    return J;
  }
};

}  // namespace tirmex
