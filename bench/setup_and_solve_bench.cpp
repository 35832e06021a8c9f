// Times the set-up and the real solve of three generated circuits through the real pipeline,
// in-process and one-threaded: the compile (input decoding with the post-input processing), the
// set-up (equation set-up, Jacobian store, equation generation), one AC frequency point's complex
// assembly, factorisation and solve, one Newton iteration's assembly, factorisation and
// substitution, and the DC operating point. Each row is the median of five runs (thread processor
// time), printed beside its target. Usage: setup_and_solve_bench [iteration] (the argument: only the
// diode chain's iteration, repeated for a profiler).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/in_process_session.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/jacobian_builders.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/xlayer/program_entry.hpp"

namespace {

using namespace tirmex;
// The processor time of this thread: the work is one-threaded, and on a shared machine the wall
// clock would also count the other processes' turns (on an idle machine the two agree).
struct Clock {
  using time_point = double;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
};

double Seconds(Clock::time_point from, Clock::time_point to) { return to - from; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// A 390-section RC ladder driven by a sine source: 391 nodes and the source's current.
std::string RcLadder() {
  std::string text = "RC ladder\n$$DES\n$NET:\nE1(N0,0)=SIN(6.2831853E3*TIME);\n";
  for (int k = 1; k <= 390; ++k) {
    const std::string a = "N" + std::to_string(k - 1), b = "N" + std::to_string(k);
    text += "R" + std::to_string(k) + "(" + a + "," + b + ")=10;\nC" + std::to_string(k) + "(" + b + ",0)=10P;\n";
  }
  return text + "END;\n$$D.C\n$OUT: V(N390); END;\n$$STOP\n";
}

// A 199-section diode-RC chain: a 1 Ohm chain from 5 V, each chain node feeding a diode into 10 pF
// beside 100 kOhm: 200 chain nodes, 199 diode nodes and the source's current.
std::string DiodeChain() {
  std::string text = "Diode chain\n$$DES\n$NET:\nE1(N0,0)=5;\n";
  for (int k = 1; k <= 199; ++k) {
    const std::string s = std::to_string(k), a = "N" + std::to_string(k - 1), b = "N" + s, d = "D" + s;
    text += "R" + s + "(" + a + "," + b + ")=1;\nJ" + s + "(" + b + "," + d + ")=1E-14*(EXP(V(" + b + "," + d +
            ")/0.025)-1);\nC" + s + "(" + d + ",0)=10P;\nRD" + s + "(" + d + ",0)=100K;\n";
  }
  return text + "END;\n$$D.C\n$OUT: V(D199); END;\n$$STOP\n";
}

// `uses` uses of a two-terminal model of ten resistors nested three deep, between neighbouring
// nodes of a ring of five, fed by a source.
std::string ModelUses(int uses) {
  std::string text = "Model uses\n$$DES\n$MOD:\nTEN(A,B);\n";
  for (int k = 1; k <= 10; ++k) text += "R" + std::to_string(k) + "(A,B)=" + std::to_string(k) + "K;\n";
  text += "END;\n$MOD:\nMID(A,B);\nX1(A,B)=TEN;\nEND;\n$MOD:\nTOP(A,B);\nX1(A,B)=MID;\nEND;\n$NET:\nE1(N0,0)=1;\n";
  for (int u = 0; u < uses; ++u)
    text += "X" + std::to_string(u) + "(N" + std::to_string(u % 5) + ",N" + std::to_string((u + 1) % 5) + ")=TOP;\n";
  return text + "R0(N1,0)=1;\nEND;\n$$D.C\n$OUT: V(N1); END;\n$$STOP\n";
}

double ProcessorSeconds() { return Clock::now(); }

struct Bench : InProcessSession {
  Bench() : InProcessSession(&ProcessorSeconds) {}
};

// One Newton iteration at the point RUNCOM.XVEC holds, as the DC solver makes it: the Jacobian
// assembled, every bloc factorised and solved. Seconds per iteration over `repeats`.
double OneIteration(int repeats) {
  const int n = Description.N;
  const int blocs = BlocPartition()[0];
  std::vector<double> x(&RUNCOM.XVEC(1), &RUNCOM.XVEC(1) + n), xdot(static_cast<std::size_t>(n) + 2, 0.0),
      f(static_cast<std::size_t>(n) + 2, 0.0), x0(static_cast<std::size_t>(n) + 2, 0.0),
      dx(static_cast<std::size_t>(n) + 2, 0.0);
  x.resize(static_cast<std::size_t>(n) + 2, 0.0);
  BuildFunctionVector(x, x0, xdot, f, 0.0);
  const auto t0 = Clock::now();
  for (int r = 0; r < repeats; ++r) {
    double rowSum = 0.0;
    int linear = 0, modified = 0;
    BuildJacobian(x, xdot, 0.0, rowSum, linear, 0, 0);
    for (int b = 1; b <= std::max(blocs, 1); ++b) {
      LUFactorization(modified, b);
      substi(f, dx, b);
    }
  }
  return Seconds(t0, Clock::now()) / repeats;
}

// One AC frequency point on the set-up system: the complex matrix assembled from the Jacobian's
// G and C parts at omega, factorised and solved for a unit excitation. Seconds per point over
// `repeats`, and the modified-pivot count.
double OneFrequencyPoint(int repeats, double omega, int& modified) {
  const int n = Description.N;
  std::vector<double> x(static_cast<std::size_t>(n) + 2, 0.0), xdot = x, bRe = x, bIm = x, xRe = x, xIm = x;
  bRe[static_cast<std::size_t>(n - 1)] = 1.0;
  double rowSum = 0.0;
  int linear = 0;
  BuildJacobian(x, xdot, 0.0, rowSum, linear, 0, 0);
  SetComplexTolerances(1e-3, 1e12);
  if (AllocateComplexCoefMatrix() == 0) return 0.0;
  const double sigma = 0.0;
  const auto t0 = Clock::now();
  for (int r = 0; r < repeats; ++r) {
    LoadComplexCoefficients();
    SetComplexFrequency(omega, sigma);
    cmplxlu(modified);
    cmplxsub(bRe, bIm, xRe, xIm, 0);
  }
  const double seconds = Seconds(t0, Clock::now()) / repeats;
  return seconds;
}

void Row(const char* what, double value, const char* unit, double scale, const std::string& target) {
  std::printf("  %-52s %10.3f %-3s  %s\n", what, value * scale, unit, target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kRuns = 5;
  Bench bench;
  // "iteration": only the diode chain's iteration, repeated long enough for a profiler.
  if (argc > 1 && std::string(argv[1]) == "iteration") {
    double c = 0.0, s = 0.0;
    if (!bench.SetUp(DiodeChain(), c, s) || !PREDC()) return 1;
    std::printf("%d variables, %d blocs, %d non-zeros\n", Description.N, BlocPartition()[0], GetFilledNonzeroCount());
    std::printf("one iteration %.3f us\n", OneIteration(20000) * 1e6);
    Bench::Release();
    return 0;
  }
  std::printf("TIRMEX set-up and solve, median of %d runs, one thread\n", kRuns);
  std::printf("  %-52s %14s  %s\n", "row", "time", "target");

  {  // The RC ladder: compile and set-up, one AC frequency point.
    std::vector<double> compile, setUp, total, point;
    int variables = 0, modified = 0;
    for (int r = 0; r < kRuns; ++r) {
      double c = 0.0, s = 0.0;
      if (!bench.SetUp(RcLadder(), c, s)) return 1;
      variables = RUNCOM.NSYSV;
      compile.push_back(c);
      setUp.push_back(s);
      total.push_back(c + s);
      point.push_back(OneFrequencyPoint(200, 6.2831853e3, modified));
      Bench::Release();
    }
    std::printf("RC ladder, 390 sections, %d implicit variables\n", variables);
    Row("compile", Median(compile), "ms", 1e3, "");
    Row("set-up", Median(setUp), "ms", 1e3, "");
    Row("compile + set-up", Median(total), "ms", 1e3, "<= 10 ms");
    char pointRow[96];
    std::snprintf(pointRow, sizeof pointRow, "one frequency: assembly + cmplxlu + cmplxsub (%d modified)", modified);
    Row(pointRow, Median(point), "ms", 1e3, "<= 0.2 ms");
  }

  {  // The diode-RC chain: compile, set-up, one iteration, the DC point.
    std::vector<double> compile, setUp, total, iteration, dc;
    int variables = 0, factorizations = 0;
    bool solved = true;
    double last = 0.0;
    for (int r = 0; r < kRuns; ++r) {
      double c = 0.0, s = 0.0;
      if (!bench.SetUp(DiodeChain(), c, s)) return 1;
      variables = RUNCOM.NSYSV;
      compile.push_back(c);
      setUp.push_back(s);
      total.push_back(c + s);
      const auto t0 = Clock::now();
      solved = PREDC() && solved;
      dc.push_back(Seconds(t0, Clock::now()));
      factorizations = RUNCOM.factorizations(kDcKind);
      last = RUNCOM.XVEC(variables);
      iteration.push_back(OneIteration(200));
      Bench::Release();
    }
    std::printf("Diode-RC chain, 199 sections, %d implicit variables\n", variables);
    Row("compile", Median(compile), "ms", 1e3, "");
    Row("set-up", Median(setUp), "ms", 1e3, "");
    Row("compile + set-up", Median(total), "ms", 1e3, "<= 10 ms");
    Row("one iteration: BuildJacobian + LUFactorization + substi", Median(iteration), "us", 1e6, "<= 60 us");
    char dcRow[96];
    std::snprintf(dcRow, sizeof dcRow, "DC operating point (%s, %d factorizations)", solved ? "solved" : "FAILED",
                  factorizations);
    Row(dcRow, Median(dc), "ms", 1e3, "reported");
    (void)last;
  }

  {  // Many model uses: 1500 against 150.
    double medians[2] = {};
    int components[2] = {};
    const int uses[2] = {150, 1500};
    for (int u = 0; u < 2; ++u) {
      std::vector<double> total;
      for (int r = 0; r < kRuns; ++r) {
        double c = 0.0, s = 0.0;
        if (!bench.SetUp(ModelUses(uses[u]), c, s)) return 1;
        components[u] = RUNCOM.IPCOMP > 0 ? KK(RUNCOM.IPCOMP) : 0;
        total.push_back(c + s);
        Bench::Release();
      }
      medians[u] = Median(total);
    }
    std::printf("Model uses, three deep, ten resistors each\n");
    char row[96];
    std::snprintf(row, sizeof row, "compile + set-up, %d uses (%d components)", uses[0], components[0]);
    Row(row, medians[0], "ms", 1e3, "");
    std::snprintf(row, sizeof row, "compile + set-up, %d uses (%d components)", uses[1], components[1]);
    Row(row, medians[1], "ms", 1e3, "<= 300 ms");
    std::printf("  %-52s %10.2f x    <= 12 x\n", "ratio 1500 / 150 uses", medians[0] > 0 ? medians[1] / medians[0] : 0.0);
  }
  return 0;
}
