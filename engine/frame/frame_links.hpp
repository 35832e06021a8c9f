#pragma once
// The routines of higher subsystems that frame routines must call back: the error record asks the
// reader where it stands, the error report asks for the names it prints, the time table for the
// last step, the bridge reads numbers in the description's syntax. Each works on the data of its
// own subsystem (the compiler's reader and function records, the model's description, the
// integrator's record), all above the frame, which never includes their headers: the run driver
// registers their routines here at the session start (ConnectEngineLayers). Until then each link
// answers as a subsystem with nothing to tell.
#include <string>
#include <string_view>

#include "engine/frame/errors.hpp"

namespace tirmex {

struct FrameLinks {
  // The input compiler's reader: where it stands in its include files and its statement.
  int (*ReaderIncludeLevel)() = [] { return 0; };
  std::string (*ReaderIncludeFileName)() = [] { return std::string(); };
  std::string (*ReaderLineSoFar)() = [] { return std::string(); };
  StatementPosition (*ReaderStatementPosition)() = [] { return StatementPosition{}; };
  // One item in the description's number syntax (the compiler's, with its scale suffixes); false
  // when it is not a number.
  bool (*ConvertNumberItem)(std::string_view item, double& value) = [](std::string_view, double&) { return false; };
  // While the description is compiled: whether function f is a procedure, by the compiler's records.
  bool (*CompiledFunctionIsProcedure)(int f) = [](int) { return false; };
  // The model's account, from its engine-side description, of where an error arose, as extra
  // error lines.
  void (*FormatErrorContext)() = [] {};
  // The printable name of system variable `index` into an 80-character text; its length. The
  // analyses name it from the run's variable list.
  int (*SVNAME)(int index, char* text80) = [](int, char* text80) {
    for (int i = 0; i < 80; ++i) text80[i] = ' ';
    return 0;
  };
  // The description's name of system variable `index` into an 80-character text; its length. The
  // LU kernels name the column that failed in their messages, and the names are the model's.
  int (*SystemVariableName)(int index, char* text80) = [](int, char* text80) {
    for (int i = 0; i < 80; ++i) text80[i] = ' ';
    return 0;
  };
  // The transient integrator's last step (0 when none was taken), from its own record.
  double (*LastTimeStep)() = [] { return 0.0; };
  // After an integration error, its last two solutions: for i = 0 their times, for variable i its
  // values at them. False when none are kept.
  bool (*LastTwoSolutions)(int i, double& first, double& second) = [](int, double&, double&) { return false; };
};
extern FrameLinks FrameLink;

}  // namespace tirmex
