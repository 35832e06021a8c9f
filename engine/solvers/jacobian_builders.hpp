#pragma once
// The residual and the Jacobian of the equation system, as the nonlinear solvers and the integrator
// ask for them: the builders bind the solution vectors, compute the explicit variables, evaluate the
// component lists and take the linear part from the linear-coefficient store. Vectors hold variable
// j at element j - 1.
#include <span>

namespace tirmex {

// Assembles GPart + factor CPart at x (xdot the derivative estimate) into the Jacobian store;
// largestRowSum receives its largest absolute row sum, linear the system's SystemLinearity
// (component_evaluation.hpp). step and iteration go to the Jacobian dump. True while the run status
// is positive.
bool BuildJacobian(std::span<const double> x, std::span<const double> xdot, const double& factor,
                   double& largestRowSum, int& linear, int step, int iteration);
// xdot := factor x - x0, then the residual f(x, xdot). True while the run status is positive.
bool BuildFunctionVector(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                         std::span<double> f, const double& factor);
// The SystemLinearity the stamps of the last Jacobian gave (a blend of parts on levels reads as
// nonlinear): kLinearSystem tells that the Jacobian is GPart + factor CPart of parts no value moves.
int LastJacobianLinearity();

// The pair a solver asks for when the Jacobian at x is its next request: BuildFunctionVector whose
// evaluation of the component list also forms the derivatives (the same values: a derivative column
// never feeds a value), then BuildJacobian from those records without evaluating them again. The
// solver calls BuildJacobianAtResidual only right after BuildResidualForJacobian, at its x and xdot.
// A derivative with no value at the point (SQRT at 0) does not end the residual, which the solver
// may reject without a Jacobian: the Jacobian then evaluates again, as BuildJacobian, and reports it.
// So does a Jacobian whose residual's records another walk of the lists has replaced.
bool BuildResidualForJacobian(std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                              std::span<double> f, const double& factor);
bool BuildJacobianAtResidual(std::span<const double> x, std::span<const double> xdot, const double& factor,
                             double& largestRowSum, int& linear, int step, int iteration);

// The builders on the levels of conditions (groups `conditions`), where the step's solution chooses
// neither branch: the network of level k's THEN part taken for shares[k] of the time and that of
// its ELSE part for the rest, every row of the equations the same blend of the rows of the
// networks of every combination of the parts (weighed by the product of their shares).
bool BuildSharedFunctionVector(std::span<const int> conditions, std::span<const double> shares,
                               std::span<const double> x, std::span<const double> x0, std::span<double> xdot,
                               std::span<double> f, const double& factor);
bool BuildSharedJacobian(std::span<const int> conditions, std::span<const double> shares, std::span<const double> x,
                         std::span<const double> xdot, const double& factor, double& largestRowSum, int& linear,
                         int step, int iteration);

}  // namespace tirmex
