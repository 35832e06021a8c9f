#pragma once
// The routines of the analyses (and, until the component evaluation is wired in, of the model) that
// the solvers must call. The analyses lie above the solvers, so
// the run driver registers their routines here at the session start (ConnectEngineLayers); until
// then each link answers as an analysis with nothing to add.
#include <span>

namespace tirmex {

struct SolverLinks {
  // The sensitivity store of the analyses: the current dx/dp of variable v's time-derivative
  // entry; a value stored in the integration history at a level; the parameter terms of every
  // right-hand side (columns of n + 1 values, row i at element i of its column).
  double (*GetStateSens)(int variable, int parameter) = [](int, int) { return 0.0; };
  void (*PutSensHistory)(double value, int variable, int level, int parameter) = [](double, int, int, int) {};
  void (*SensitivityRHS)(std::span<const double> x, std::span<const double> xdot, std::span<double> B) =
      [](std::span<const double>, std::span<const double>, std::span<double>) {};
  // One evaluation list of the components (mode, derivatives flag, parameters flag); false after an
  // evaluator error.
  bool (*EvaluateComponents)(int mode, int derivativesFlag, int parametersFlag) = [](int, int, int) { return true; };
};
extern SolverLinks SolverLink;

}  // namespace tirmex
