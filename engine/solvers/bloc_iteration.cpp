// The DC solver and its global bloc iteration: the solution history and the residual check of the
// outer iterations, and with "-show blocit" the store of every bloc's solution and its printout on
// the diagnostic console, under the names the equation set-up recorded.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/solvers/nonlinear_iteration.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"

namespace tirmex {
namespace {

constexpr int kNoRoomForPartitioning = 904;
constexpr int kNoRoomForDebugging = 905;
// AllocateBlocIterations's errors by local index.
enum AllocateBlocIterationsError {
  kNoHistory = 1,   // kNoRoomForPartitioning: the check base and the solution history
  kNoSolutionStore  // kNoRoomForDebugging: the store of bloc solutions shown
};
// labs2c's error by local index.
enum Labs2cError { kNoNameStore = 1 };  // kNoRoomForDebugging: the bloc and variable names shown
constexpr int kHistoryVectors = 3;

struct BlocIterationState {
  int blocIterationBlocs = 0;       // blocs of the current solve
  int showBlocIterations = 0;       // the bloc iteration is printed
  int blocIterationsAllocated = 0;  // the vectors below exist in this run
  RunArray<double> solutionHistory[kHistoryVectors];  // order + 1 each: outer iteration k writes k mod 3
  RunArray<double> checkBase;                         // order + 1: all zero
};
BlocIterationState gState;

struct BlocIterationStoreRecord {
  int storeOrder = 0;
  int storeBlocs = 0;
  RunArray<double> blocSolutions;  // storeBlocs vectors of storeOrder + 1
  RunArray<char> nameText;         // the names, each NUL-ended, one after the other
  int nameTextUsed = 0;
  RunArray<int> variableName;   // n + 1: where the name of variable i (from 0) begins in nameText
  RunArray<int> variableBloc;   // n + 1: its bloc
  RunArray<int> variableOrder;  // n + 1: the variables (from 0) by bloc, by index within a bloc
};
BlocIterationStoreRecord gStore;

long HistoryLength() { return static_cast<long>(SolverControls.order) + 1; }

std::span<double> BlocSolution(int b) {
  const long length = static_cast<long>(gStore.storeOrder) + 1;
  return gStore.blocSolutions.Stretch(static_cast<long>(b) * length, length);
}

void Print(const std::string& text) { Windows().SpyPrint(text.c_str()); }

std::string Formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

namespace solver_detail {

bool ShowingBlocIterations() { return gState.showBlocIterations != 0; }

void SetBlocIterationRun(int blocCount, int showBlocit) {
  gState.blocIterationBlocs = blocCount;
  gState.showBlocIterations = showBlocit;
}

std::span<double> CheckBase() { return gState.checkBase.Stretch(0, HistoryLength()); }

std::span<double> SolutionHistory(int k) { return gState.solutionHistory[k].Stretch(0, HistoryLength()); }

void FreeBlocIterationVectors() {
  for (RunArray<double>& v : gState.solutionHistory) v.Release();
  gState.checkBase.Release();
  gState.blocIterationsAllocated = 0;
}

}  // namespace solver_detail

int dcsolver(std::span<double> x, std::span<const double> xBase, double& radius, const double& eps,
             std::span<const int> frozen, const int& maxIterations, const int& blocCount, const int& showBlocit) {
  return SolveDc<SystemEquations>(x, xBase, radius, eps, frozen, maxIterations, blocCount, showBlocit);
}

BlocCheck BlocIterationCheck(std::span<const double> x, double eps, int k) {
  return CheckBlocIteration<SystemEquations>(x, eps, k);
}

int AllocateBlocIterations(int show) {
  TraceEnter("AllocateBlocIterations");
  if (gState.blocIterationsAllocated == 0) {
    const long length = HistoryLength();
    bool allocated = gState.checkBase.Allocate(length);
    for (RunArray<double>& v : gState.solutionHistory) allocated = allocated && v.Allocate(length);
    if (!allocated) return TraceErrorExit("AllocateBlocIterations", kNoHistory, kNoRoomForPartitioning);
    gState.blocIterationsAllocated = 1;
  }
  if (show != 0 && !gStore.blocSolutions.Exists() &&
      AllocIterationStore(SolverControls.order, gState.blocIterationBlocs) == 0)
    return TraceErrorExit("AllocateBlocIterations", kNoSolutionStore, kNoRoomForDebugging);
  TraceEnter("AllocateBlocIterations");
  return 1;
}

int AllocIterationStore(int n, int blocs) {
  gStore.storeOrder = n < 0 ? 0 : n;
  gStore.storeBlocs = blocs < 0 ? 0 : blocs;
  return gStore.blocSolutions.Allocate(static_cast<long>(gStore.storeBlocs) * (gStore.storeOrder + 1)) &&
                 gStore.blocSolutions.Exists()
             ? 1
             : 0;
}

void StoreBlocSolution(std::span<const double> x, int b) {
  if (b < 0 || b >= gStore.storeBlocs) return;
  std::span<double> to = BlocSolution(b);
  const std::size_t n = static_cast<std::size_t>(gStore.storeOrder);
  for (std::size_t i = 0; i < n && i < x.size() && i < to.size(); ++i) to[i] = x[i];
}

void labs2c(const int& n, const int& i, const int& bloc, const int& textSize, const char* name) {
  TraceEnter("labs2c");
  BlocIterationStoreRecord& s = gStore;
  s.storeOrder = n;
  if (i == 1) {
    const long entries = static_cast<long>(n) + 1;
    if (textSize < 1 || !s.nameText.Allocate(textSize) || !s.variableName.Allocate(entries) ||
        !s.variableBloc.Allocate(entries) || !s.variableOrder.Allocate(entries)) {
      s.nameText.Release();
      s.variableName.Release();
      s.variableBloc.Release();
      s.variableOrder.Release();
    }
    s.nameTextUsed = 0;
  }
  if (!s.nameText.Exists() || !s.variableName.Exists() || !s.variableBloc.Exists() || !s.variableOrder.Exists()) {
    TraceErrorExit("labs2c", kNoNameStore, kNoRoomForDebugging);
    return;
  }
  if (i >= 1 && i <= n && i < s.variableBloc.Size()) {
    s.variableBloc(i - 1) = bloc;
    s.variableName(i - 1) = s.nameTextUsed;
    // A name longer than the room the total promised is cut, never written past the text.
    const long room = s.nameText.Size() - s.nameTextUsed;
    long length = name != nullptr ? static_cast<long>(std::strlen(name)) : 0;
    if (length > room - 1) length = room - 1;
    if (length >= 0) {
      if (length > 0) std::memcpy(s.nameText.Data() + s.nameTextUsed, name, static_cast<std::size_t>(length));
      s.nameText(s.nameTextUsed + length) = '\0';
      s.nameTextUsed += static_cast<int>(length) + 1;
    } else {
      s.variableName(i - 1) = -1;
    }
  }
  if (i == n) {
    // By bloc number, variables of one bloc by increasing index; a bloc outside the numbering last.
    int placed = 0, largest = 0;
    for (int v = 0; v < n; ++v) largest = s.variableBloc(v) > largest ? s.variableBloc(v) : largest;
    for (int b = 1; b <= largest; ++b)
      for (int v = 0; v < n; ++v)
        if (s.variableBloc(v) == b) s.variableOrder(placed++) = v;
    for (int v = 0; v < n; ++v)
      if (s.variableBloc(v) < 1) s.variableOrder(placed++) = v;
  }
  TraceEnter("labs2c");
}

void PrintSolutionVector(double A, double W, double rate, int k) {
  const BlocIterationStoreRecord& s = gStore;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "Iteration #%d: Global solution vector after having solved:\n", k + 1);
  Print(buffer);
  std::string line(14, ' ');
  for (int b = 0; b < s.storeBlocs; ++b) {
    std::snprintf(buffer, sizeof buffer, "              bloc %d", b + 1);
    line += buffer;
  }
  Print(line + "\n");
  const bool named = s.variableOrder.Size() > s.storeOrder && s.variableName.Size() > s.storeOrder;
  for (int r = 0; named && r < s.storeOrder; ++r) {
    const int v = s.variableOrder(r);
    const int at = s.variableName(v);
    const char* name = at >= 0 && at < s.nameText.Size() ? s.nameText.Data() + at : "";
    std::snprintf(buffer, sizeof buffer, "%d %-18s", s.variableBloc(v), name);
    line = buffer;
    for (int b = 0; b < s.storeBlocs; ++b) {
      const std::span<double> solution = BlocSolution(b);
      line += Formatted("%20.12e", static_cast<std::size_t>(v) < solution.size() ? solution[static_cast<std::size_t>(v)] : 0.0);
    }
    Print(line + "\n");
  }
  Print(Formatted("Norm2 of residual vector: %e\n", A));
  Print(Formatted("Norm2 of weighted residual vector: %e\n", W));
  if (k > 1) Print(Formatted("Convergence rate: %e\n", rate));
  Print("\n\n");
}

void FreeBlocIterationStore() {
  gStore.blocSolutions.Release();
  gStore.nameText.Release();
  gStore.variableName.Release();
  gStore.variableBloc.Release();
  gStore.variableOrder.Release();
  gStore = BlocIterationStoreRecord{};
}

}  // namespace tirmex
