#pragma once
// The routines of the analyses that the solvers must call. The analyses lie above the solvers, so
// the run driver registers their routines here at the session start (ConnectEngineLayers); until
// then each link answers as an analysis with nothing to add.
#include <span>

namespace tirmex {

struct SolverLinks {
  // Adds the description's transport delays, value x e^(-j omega tau), to the assembled complex
  // matrix (real and imaginary values by position).
  void (*StampACDelays)(std::span<double> re, std::span<double> im, double omega) = [](std::span<double>,
                                                                                       std::span<double>, double) {};
};
extern SolverLinks SolverLink;

}  // namespace tirmex
