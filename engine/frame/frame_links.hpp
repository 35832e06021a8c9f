#pragma once
// The routines of higher subsystems that frame routines must call: the error record asks the
// reader where it stands, the error report asks for the names it prints and for the LU kernels'
// error measure, the time table for the last step, the bridge reads numbers in the description's
// syntax. The frame lies below those subsystems and never includes their headers: the run driver
// registers their routines here at the session start (ConnectEngineLayers). Until then each link
// answers as a subsystem with nothing to tell.
#include <string>
#include <string_view>

#include "engine/frame/errors.hpp"

namespace tirmex {

struct FrameLinks {
  // The input compiler's reader.
  int (*ReaderIncludeLevel)() = [] { return 0; };
  std::string (*ReaderIncludeFileName)() = [] { return std::string(); };
  std::string (*ReaderLineSoFar)() = [] { return std::string(); };
  StatementPosition (*ReaderStatementPosition)() = [] { return StatementPosition{}; };
  // One item in the description's number syntax; false when it is not a number.
  bool (*ConvertNumberItem)(std::string_view item, double& value) = [](std::string_view, double&) { return false; };
  // While the description is compiled: whether function f is a procedure.
  bool (*CompiledFunctionIsProcedure)(int f) = [](int) { return false; };
  // The engine-side description's account of where an error arose, as extra error lines.
  void (*FormatErrorContext)() = [] {};
  // The printable name of system variable `index` into an 80-character text; its length.
  int (*SVNAME)(int index, char* text80) = [](int, char* text80) {
    for (int i = 0; i < 80; ++i) text80[i] = ' ';
    return 0;
  };
  // The transient integrator's last step (0 when none was taken).
  double (*LastTimeStep)() = [] { return 0.0; };
  // After an integration error, its last two solutions: for i = 0 their times, for variable i its
  // values at them. False when none are kept.
  bool (*LastTwoSolutions)(int i, double& first, double& second) = [](int, double&, double&) { return false; };
  // The display data of the analyses, which the bridge hands to the real-time display. Until the
  // analyses are linked the current window has no curves, no sweep and no parameters.
  void (*DSPWIN)(int& xaxis, int& logx, int* flags) = [](int& xaxis, int& logx, int* flags) {
    xaxis = logx = 0;
    for (int i = 0; i < 5; ++i) flags[i] = 0;
  };
  void (*DSPRNG)(char* name, int& count, double* sweep) = [](char* name, int& count, double* sweep) {
    name[0] = '\0';
    count = 0;
    for (int i = 0; i < 4; ++i) sweep[i] = 0.0;
  };
  void (*DSPPAR)(char* names, int size, int& count, double* values) = [](char* names, int, int& count, double*) {
    names[0] = '\0';
    count = 0;
  };
  void (*DSPCRV)(char* labels, int size, int& count, float* lo, float* hi, float& period) =
      [](char* labels, int, int& count, float*, float*, float& period) {
        labels[0] = '\0';
        count = 0;
        period = 1e38f;
      };
  void (*DSPPST)(const double* values, const int& flag) = [](const double*, const int&) {};
  void (*DSPSTX)(const int& step, const double& value) = [](const int&, const double&) {};
  void (*AXRANG)(const int& n, const double& xmin, const double& xmax, double& lo, double& hi) =
      [](const int&, const double& xmin, const double& xmax, double& lo, double& hi) {
        lo = xmin;
        hi = xmax;
      };
  void (*AXSCAL)(const double& xmin, const double& xmax, int& loExp, int& hiExp, int& error) =
      [](const double&, const double&, int&, int&, int& error) { error = 1; };
};
extern FrameLinks FrameLink;

}  // namespace tirmex
