#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/linear_coefficients.hpp"
#include "engine/solvers/piecewise_linear.hpp"
#include "engine/solvers/solver_work.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/solvers/sparse_jacobian.hpp"

namespace tirmex {

void JacobianStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
void ComplexLUStatistics(int& nonzeros, int& factorOps, int& substOps, int& subMatrix, int& permutations) {
  nonzeros = factorOps = substOps = subMatrix = permutations = 0;
}
void FreeJacobianDump() {}
void RecordJacobianDump(std::span<const double>, int, int) {}
void FreeComplexCoefMatrix() {}
bool PiecewiseLinearSegment(int, double, double& slope, double& intercept) {
  slope = intercept = 0.0;
  return false;
}

// Until the components are evaluated and stamped, the builders give the linear part of the
// equations alone: the Jacobian of the linear store and its residual.
bool BuildJacobian(std::span<const double> x, std::span<const double>, const double& factor, double& largestRowSum,
                   int& linear, int step, int iteration) {
  TraceEnter("BuildJacobian");
  LoadLinearCoefficients();
  linear = 1;
  AssembleJacobian(factor, largestRowSum, x, step, iteration);
  TraceEnter("BuildJacobian");
  return ERROK();
}
bool BuildFunctionVector(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                         std::span<double> f, const double& factor) {
  TraceEnter("BuildFunctionVector");
  const int n = LinearCoefficientStore.order;
  for (int i = 0; i < n && static_cast<std::size_t>(i) < xdot.size(); ++i)
    xdot[static_cast<std::size_t>(i)] = factor * x[static_cast<std::size_t>(i)] - x0[static_cast<std::size_t>(i)];
  for (int i = 1; i <= n && static_cast<std::size_t>(i) <= f.size(); ++i)
    f[static_cast<std::size_t>(i - 1)] = LinearResidual(i, x, xdot);
  TraceEnter("BuildFunctionVector");
  return ERROK();
}
void NXTRST() {}
int NXTCHK() { return 0; }

}  // namespace tirmex
