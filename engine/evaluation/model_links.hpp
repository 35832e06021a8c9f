#pragma once
// The routines of the analyses that the interpreter and the model must call back: each works on
// data the analyses own (the AC analysis's probe state and delay tables, the integrator's record,
// the output lists, the post-processing tables, the AC results) or runs the analyses' complex
// interpreter. The analyses lie above this layer, so the run driver registers their routines here
// at the session start (ConnectEngineLayers); until then each link answers as an analysis with
// nothing to tell. Everything that lies at or below the model (the delay histories, the dx/dp
// history, the sensitivity data, the "PWL#" segment tables, the texts of the name store) is called
// directly.

#include <span>

namespace tirmex {

// The width of a printable name of an output item.
constexpr int kSystemVariableNameChars = 255;

struct ModelLinks {
  // One output item of an output request over every variable of a kind, appended to the output
  // lists, which the analyses build and own.
  void (*UpdateOutputData)(const int* item) = [](const int*) {};
  // The value of a "DEL" reference in the AC analysis; a non-zero status when it cannot be set up.
  // A callback: it probes with the AC analysis's own state and records into its delay tables.
  double (*ACDELY)(const int* argumentPositions, int& n1, int& n2, int& width, int& status) =
      [](const int*, int&, int&, int&, int& status) {
        status = 0;
        return 0.0;
      };
  // The count of accepted time steps behind "STEPS", which the integrator keeps in its own record.
  int (*AcceptedStepCount)() = [] { return 0; };
  // The display text of an internal matrix element name into a 20-character text; its length. The
  // matrices' user names are those of the output lists.
  int (*MakeElementName)(const char* name, char* text20) = [](const char*, char*) { return 0; };
  // The printable name of an output item {kind, path index, name index, 0, id, 0, 0} into text
  // (kSystemVariableNameChars characters and a NUL); work is scratch of the same size. Built with
  // the output lists' labels and matrix names.
  void (*GetSystemVariableName)(const int* item, char* text, char* work) = [](const int*, char* text, char*) {
    text[0] = '\0';
  };
  // The real and the imaginary row of the P sensitivities of a system variable from the AC results,
  // which the AC analysis keeps.
  void (*GetACResults)(int code, double* row1, double* row2) = [](int, double*, double*) {};
  // The post-processed quantities with their derivatives, which the analyses compute from their own
  // tables of branch currents at each pass.
  bool (*NextPostValue)(int kind, double& value, double* sensitivities) = [](int, double&, double*) { return false; };
  // The AC form of the group evaluator: arguments and results as FX's, with the frequency
  // derivatives of result j by connection k at (k + 1) m + j of parameterDerivatives. It runs the
  // analyses' complex interpreter at the AC analysis's frequency.
  double (*ACFX)(int f, std::span<const int> arguments, int factorCode, std::span<const double> x,
                 std::span<const double> xdot, int m, std::span<const int> resultCodes, std::span<double> results,
                 int ncols, std::span<double> derivatives, std::span<double> parameterDerivatives, int P,
                 int parametersFlag) = [](int, std::span<const int>, int, std::span<const double>,
                                          std::span<const double>, int, std::span<const int>, std::span<double>, int,
                                          std::span<double>, std::span<double>, int, int) { return 0.0; };
};
extern ModelLinks ModelLink;

}  // namespace tirmex
