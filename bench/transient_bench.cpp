// The in-process breakdown beside the race (race_bench): the decoding, the set-up and the transient
// integration of the race's two transient circuits through the real pipeline, one-threaded: a
// 390-section RC ladder (10 Ohm, 10 pF, 1 V 10 kHz sine) from 0 to 200 us with HMAX 40 ns and a
// 199-section diode-RC chain driven by a 5 V 1 MHz sine from 0 to 5 us with HMAX 1 ns, both with an
// output point per step. Each row is the median of three runs. What a user waits for is the whole
// process: the race is the headline, this only says where the time goes.
// Usage: transient_bench (no arguments).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/in_process_session.hpp"
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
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
#include "engine/sparse/sparse_jacobian.hpp"
#include "gui/app/options.hpp"
#include "gui/app/session_windows.hpp"
#include "gui/xlayer/program_entry.hpp"

namespace {

using namespace tirmex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Circuit {
  std::string description;
  double end = 0.0;
};

// The RC ladder: 391 nodes and the source's current.
Circuit RcLadder() {
  Circuit c;
  c.description = "RC ladder\n$$DES\n$NET:\nE1(N0,0)=SIN(6.2831853E4*TIME);\n";
  for (int k = 1; k <= 390; ++k) {
    const std::string s = std::to_string(k), a = "N" + std::to_string(k - 1), b = "N" + s;
    c.description += "R" + s + "(" + a + "," + b + ")=10;\nC" + s + "(" + b + ",0)=10P;\n";
  }
  c.description += "END;\n$$TRA\n$PAR: TIME=0,200U,40N; HMAX=40N; ERROR=1E-3; END;\n$OUT: V(N390); END;\n$$STOP\n";
  c.end = 200e-6;
  return c;
}

// The diode-RC chain: a 1 Ohm chain from the source, each chain node feeding a diode into 10 pF
// beside 100 kOhm.
Circuit DiodeChain() {
  Circuit c;
  c.description = "Diode chain\n$$DES\n$NET:\nE1(N0,0)=5*SIN(6.2831853E6*TIME);\n";
  for (int k = 1; k <= 199; ++k) {
    const std::string s = std::to_string(k), a = "N" + std::to_string(k - 1), b = "N" + s, d = "D" + s;
    c.description += "R" + s + "(" + a + "," + b + ")=1;\nJ" + s + "(" + b + "," + d + ")=1E-14*(EXP(V(" + b + "," + d +
                     ")/0.025)-1);\nC" + s + "(" + d + ",0)=10P;\nRD" + s + "(" + d + ",0)=100K;\n";
  }
  c.description += "END;\n$$TRA\n$PAR: TIME=0,5U,1N; HMAX=1N; ERROR=1E-3; END;\n$OUT: V(D199); END;\n$$STOP\n";
  c.end = 5e-6;
  return c;
}

double WallSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Bench : InProcessSession {
  Bench() : InProcessSession(&WallSeconds) {}
};

// Our integration of the circuit set up by the bench: seconds, and the accepted steps.
bool Integrate(double end, double& seconds, int& steps) {
  SetAnalysisKind(kTransientKind - 1);
  const int n = Description.N;
  std::vector<double> weights(static_cast<std::size_t>(n) + 1), spectrum(10);
  double save = 0.0;
  RUNCOM.transientSteps = 0;
  const auto t0 = Clock::now();
  const bool ok = NumericalIntegration(View1<double>(weights.data(), n), View1<double>(&save, 1), end,
                                       View1<double>(spectrum.data(), 10), 0);
  seconds = Seconds(t0, Clock::now());
  steps = RUNCOM.transientSteps;
  if (!ok) std::printf("error %d\n", ERRCOM.messageNumber);
  return ok;
}

}  // namespace

int main() {
  constexpr int kRuns = 3;
  Bench bench;
  std::printf("TIRMEX in-process breakdown of the transient races, median of %d runs, one thread\n", kRuns);
  for (const Circuit& c : {RcLadder(), DiodeChain()}) {
    std::vector<double> ours, compiles, setUps;
    int steps = 0, variables = 0;
    for (int r = 0; r < kRuns; ++r) {
      double compile = 0.0, setUp = 0.0, s = 0.0;
      if (!bench.SetUp(c.description, compile, setUp)) return 1;
      variables = RUNCOM.NSYSV;
      if (!Integrate(c.end, s, steps)) return 1;
      ours.push_back(s);
      compiles.push_back(compile);
      setUps.push_back(setUp);
      Bench::Release();
    }
    std::printf("%s: %d implicit variables, %d accepted steps\n", c.description.substr(0, c.description.find('\n')).c_str(),
                variables, steps);
    std::printf("  %-24s %10.2f ms\n", "decoding", 1e3 * Median(compiles));
    std::printf("  %-24s %10.2f ms\n", "equation set-up", 1e3 * Median(setUps));
    std::printf("  %-24s %10.2f ms  %8.2f us a step\n", "integration", 1e3 * Median(ours),
                steps > 0 ? 1e6 * Median(ours) / steps : 0.0);
  }
  return 0;
}
