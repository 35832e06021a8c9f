// Times the transient integration of two generated circuits through the real pipeline, in-process
// and one-threaded, against ngspice on the same circuits written as netlists (the diode as the same
// expression in a B source, and as ngspice's own diode): a 390-section RC ladder (10 Ohm, 10 pF,
// 1 V 10 kHz sine) from 0 to 200 us with HMAX 40 ns, and a 199-section diode-RC chain driven by a
// 5 V 1 MHz sine from 0 to 5 us with HMAX 1 ns. Each row is the median of three runs; the ratios
// to ngspice's wall time are printed beside their goals. Usage: transient_bench (no arguments).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
#include "gui/app/batch_console.hpp"
#include "gui/app/options.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "bench/in_process_session.hpp"

namespace {

using namespace tirmex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Circuit {
  std::string description, netlist, builtinNetlist;
  double end = 0.0, hmax = 0.0;
};

// The RC ladder: 391 nodes and the source's current.
Circuit RcLadder() {
  Circuit c;
  c.description = "RC ladder\n$$DES\n$NET:\nE1(N0,0)=SIN(6.2831853E4*TIME);\n";
  c.netlist = "rc ladder\nv1 n0 0 sin(0 1 10k)\n";
  for (int k = 1; k <= 390; ++k) {
    const std::string s = std::to_string(k), a = "N" + std::to_string(k - 1), b = "N" + s;
    c.description += "R" + s + "(" + a + "," + b + ")=10;\nC" + s + "(" + b + ",0)=10P;\n";
    c.netlist += "r" + s + " " + a + " " + b + " 10\nc" + s + " " + b + " 0 10p\n";
  }
  c.description += "END;\n$$TRA\n$PAR: TIME=0,200U,10U; HMAX=40N; ERROR=1E-3; END;\n$OUT: V(N390); END;\n$$STOP\n";
  c.end = 200e-6;
  c.hmax = 40e-9;
  return c;
}

// The diode-RC chain: a 1 Ohm chain from the source, each chain node feeding a diode into 10 pF
// beside 100 kOhm.
Circuit DiodeChain() {
  Circuit c;
  c.description = "Diode chain\n$$DES\n$NET:\nE1(N0,0)=5*SIN(6.2831853E6*TIME);\n";
  c.netlist = "diode chain\nv1 n0 0 sin(0 5 1meg)\n";
  c.builtinNetlist = c.netlist + ".model dd d(is=1e-14 n=0.9671)\n";
  for (int k = 1; k <= 199; ++k) {
    const std::string s = std::to_string(k), a = "N" + std::to_string(k - 1), b = "N" + s, d = "D" + s;
    c.description += "R" + s + "(" + a + "," + b + ")=1;\nJ" + s + "(" + b + "," + d + ")=1E-14*(EXP(V(" + b + "," + d +
                     ")/0.025)-1);\nC" + s + "(" + d + ",0)=10P;\nRD" + s + "(" + d + ",0)=100K;\n";
    const std::string common = "r" + s + " " + a + " " + b + " 1\nc" + s + " " + d + " 0 10p\nrd" + s + " " + d + " 0 100k\n";
    c.netlist += common + "b" + s + " " + b + " " + d + " i=1e-14*(exp((v(" + b + ")-v(" + d + "))/0.025)-1)\n";
    c.builtinNetlist += common + "d" + s + " " + b + " " + d + " dd\n";
  }
  c.description += "END;\n$$TRA\n$PAR: TIME=0,5U,0.1U; HMAX=1N; ERROR=1E-3; END;\n$OUT: V(D199); END;\n$$STOP\n";
  c.end = 5e-6;
  c.hmax = 1e-9;
  return c;
}

double WallSeconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Bench : InProcessSession {
  Bench() : InProcessSession(&WallSeconds) {}
};

// ngspice's wall time for the transient of a netlist (default tolerances, the same largest step);
// 0 when ngspice is absent or failed.
double NgspiceSeconds(const std::string& netlist, double end, double hmax) {
  if (netlist.empty() || std::system("command -v ngspice > /dev/null 2>&1") != 0) return 0.0;
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("tirmex_bench_" + std::to_string(getpid()) + ".cir");
  char line[128];
  // A control block runs the analysis without printing its rows (a bare .tran without .print runs nothing).
  std::snprintf(line, sizeof line, ".control\ntran %.6g %.6g 0 %.6g\n.endc\n", hmax, end, hmax);
  std::ofstream(file) << netlist << line << ".end\n";
  const std::string command = "ngspice -b '" + file.string() + "' > /dev/null 2>&1";
  const auto t0 = Clock::now();
  (void)std::system(command.c_str());
  const double s = Seconds(t0, Clock::now());
  std::filesystem::remove(file);
  return s;
}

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
  std::printf("TIRMEX transient integration against ngspice, median of %d runs, one thread\n", kRuns);
  for (const Circuit& c : {RcLadder(), DiodeChain()}) {
    std::vector<double> ours, spice, builtin;
    int steps = 0, variables = 0;
    for (int r = 0; r < kRuns; ++r) {
      double compile = 0.0, setUp = 0.0, s = 0.0;
      if (!bench.SetUp(c.description, compile, setUp)) return 1;
      variables = RUNCOM.NSYSV;
      if (!Integrate(c.end, s, steps)) return 1;
      ours.push_back(s);
      Bench::Release();
      spice.push_back(NgspiceSeconds(c.netlist, c.end, c.hmax));
      if (!c.builtinNetlist.empty()) builtin.push_back(NgspiceSeconds(c.builtinNetlist, c.end, c.hmax));
    }
    std::printf("%s: %d implicit variables, %d accepted steps\n", c.description.substr(0, c.description.find('\n')).c_str(),
                variables, steps);
    std::printf("  %-40s %10.3f s\n", "TIRMEX integration", Median(ours));
    const double ng = Median(spice);
    if (ng > 0.0) {
      std::printf("  %-40s %10.3f s   ratio %.2f (goal <= 1.0, stretch 0.5)\n", "ngspice, same expressions", ng,
                  Median(ours) / ng);
      const double nb = Median(builtin);
      if (nb > 0.0)
        std::printf("  %-40s %10.3f s   ratio %.2f (goal <= 2.0)\n", "ngspice, built-in diode", nb, Median(ours) / nb);
    } else {
      std::printf("  ngspice is not installed: no ratio\n");
    }
  }
  return 0;
}
