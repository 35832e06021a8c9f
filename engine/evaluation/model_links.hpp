#pragma once
// The routines of the solvers and the analyses that the compiler and the interpreter must call:
// the delay histories and the step count behind "DEL" and "STEPS", the piecewise-linear elements
// behind "PWL#", the display names of internal matrix elements in output labels, and those the
// code reorganisation calls. Those subsystems lie above this one, so the run driver registers
// their routines here at the session start (ConnectEngineLayers). Until then each link answers as
// a subsystem with nothing to tell.

#include <span>

namespace tirmex {

// The width of a printable name of an output item.
constexpr int kSystemVariableNameChars = 255;
// The sensitivity parameters an analysis may have.
constexpr int kSensitivityParameterEntries = 2000;

struct ModelLinks {
  // The code reorganisation's call: the segment tables of the piecewise-linear elements (false
  // after its limit message).
  bool (*INIPWL)(const int& n, const int* tables) = [](const int&, const int*) { return true; };
  // The engine-side description's calls: the sensitivity parameters' dependences of the compiled functions; one output item of an output
  // request over every variable of a kind.
  bool (*GetHiddenParameters)(const int& count) = [](const int&) { return true; };
  void (*BuildSensDependencies)(int& count) = [](int& count) { count = 0; };
  int (*GetSensDependencies)(int f, int* list) = [](int, int*) { return 0; };
  void (*UpdateOutputData)(const int* item) = [](const int*) {};
  // The sensitivity counts that the branch quantities of outputs read.
  int (*GetSensOutputCount)(int slot) = [](int) { return 0; };
  // x(TIME - tau) of delay `delay` from its history; slope := d x(TIME - tau) / d tau;
  // sensitivityValues[0 .. P - 1] receive the delay sensitivities. A callback: the lookup follows
  // the time loop (its analysis mode, the step orders of the points) and the description's delay
  // flags, which lie above the interpreter; the history it reads is engine/sparse/delay_store.hpp.
  double (*GetDelayedValue)(int& delay, double& x, double& tau, double& slope, double* sensitivityValues,
                            int& P) = [](int&, double& x, double&, double& slope, double* sensitivityValues, int& P) {
    slope = 0.0;
    for (int p = 0; p < P; ++p) sensitivityValues[p] = 0.0;
    return x;
  };
  // The value of a "DEL" reference in the AC analysis; a non-zero status when it cannot be set up.
  double (*ACDELY)(const int* argumentPositions, int& n1, int& n2, int& width, int& status) =
      [](const int*, int&, int&, int&, int& status) {
        status = 0;
        return 0.0;
      };
  // The integrator's count of accepted time steps.
  int (*AcceptedStepCount)() = [] { return 0; };
  // The display text of an internal matrix element name into a 20-character text; its length.
  int (*MakeElementName)(const char* name, char* text20) = [](const char*, char*) { return 0; };
  // The "PWL#" element k at x: the line of its assumed segment; false when k names none.
  bool (*PwlSegmentLine)(int element, double x, double& slope, double& intercept) =
      [](int, double, double& slope, double& intercept) {
        slope = intercept = 0.0;
        return false;
      };
  // The NUL-ended text (at most 32 characters) of name index k of the compiler's name store.
  const char* (*GetVariableNameText)(int k) = [](int) { return ""; };
  // The printable name of an output item {kind, path index, name index, 0, id, 0, 0} into text
  // (kSystemVariableNameChars characters and a NUL); work is scratch of the same size.
  void (*GetSystemVariableName)(const int* item, char* text, char* work) = [](const int*, char* text, char*) {
    text[0] = '\0';
  };
  // The number P of sensitivity parameters of the analysis that drives the sensitivity computation;
  // their ids into list (kSensitivityParameterEntries entries).
  int (*GetSensParameterList)(int* list) = [](int*) { return 0; };
  // The real and the imaginary row of the P sensitivities of a system variable from the AC results.
  void (*GetACResults)(int code, double* row1, double* row2) = [](int, double*, double*) {};

  // The sensitivity bookkeeping that the component evaluation reads: the index of the parameter a
  // register is (-1 for none), d(register)/d(parameter k) (k from 1), the register code of
  // parameter p of an analysis kind; and the post-processed quantities with their derivatives,
  // which the analyses compute from their own tables. (The histories of dx/dp and the delays'
  // coefficient lists are stores below the model: engine/sparse.)
  int (*SensParameterIndex)(int code) = [](int) { return -1; };
  double (*GetRegisterSensDerivative)(int code, int k) = [](int, int) { return 0.0; };
  int (*SensitivityParameterCode)(int kind, int p) = [](int, int) { return 0; };
  bool (*NextPostValue)(int kind, double& value, double* sensitivities) = [](int, double&, double*) { return false; };
  // The AC form of the group evaluator: arguments and results as FX's, with the frequency
  // derivatives of result j by connection k at (k + 1) m + j of parameterDerivatives.
  double (*ACFX)(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
                 std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results,
                 int ncols, std::span<double> derivatives, std::span<double> parameterDerivatives, int P,
                 int parametersFlag) = [](int, std::span<const int>, int, std::span<const double>,
                                          std::span<const double>, int, std::span<const int>, std::span<double>, int,
                                          std::span<double>, std::span<double>, int, int) { return 0.0; };
};
extern ModelLinks ModelLink;

}  // namespace tirmex
