#include "engine/solvers/solver_links.hpp"

namespace tirmex {

SolverLinks SolverLink;

}  // namespace tirmex
