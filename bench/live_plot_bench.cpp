// The live plot on a long transient: an RC step integrated in fixed-size steps (HMAX) with V(OUT)
// on the real-time display of a whole interactive session on the headless host (no X server:
// x_windows_bench times a real one), against the same run under "-B", at 100k and at 1M steps.
// Each run is a process of its own (this program run again), so that its processor time and peak
// resident memory are its own. Printed per run: CPU seconds and peak memory of both, the plot's CPU
// against "-B" and per step, and its memory above "-B"; then the cost per step of the largest run
// against the smallest, and the memory each further step takes above "-B" (one plotted curve).
// Usage: live_plot_bench [steps ...] (default 100000 1000000).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win32/headless_host.hpp"
#include "program/program_run.hpp"

namespace {

constexpr double kEndTime = 0.1;

// steps accepted steps of the RC step response (RC = 1 ms), a listing row every millisecond.
std::string Description(long steps) {
  char hmax[40];
  std::snprintf(hmax, sizeof hmax, "%.17g", kEndTime / static_cast<double>(steps));
  return std::string("$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n") +
         "$$TRANSIENT\n$PARAMETERS:\n  TIME=0,0.1,1m;\n  HMAX=" + hmax +
         ";\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";
}

// ---- One run, in the child ----

// The interactive session: the command line's file is taken at the hello pane with Return; at every
// later wait with nothing to do (the end-of-session countdown) the time moves on by itself.
int RunSession(bool plot, const std::string& file) {
  std::vector<std::string> words = {"tirmex"};
  if (!plot) words.push_back("-B");
  words.push_back(file);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  if (plot) {
    w32::HeadlessHost& host = w32::UseHeadlessHost();
    bool started = false;
    host.SetIdleHook([&host, &started] {
      if (started) return false;
      started = true;
      return host.Type(host.NowMilliseconds() + 10, "\r");
    });
  }
  tirmex::SetProgramArguments(static_cast<int>(argv.size()), argv.data());
  return tirmex::WinMain(tirmex::xl::kProgramInstance, 0, tirmex::xl::ProgramCommandLine().c_str(),
                         tirmex::xl::kShowNormal);
}

// ---- The parent ----

struct Measure {
  bool ok = false;
  double cpu = 0;     // seconds, user and system
  double peakMb = 0;  // resident, megabytes
};

Measure RunChild(const char* self, bool plot, long steps) {
  Measure m;
  char pattern[] = "/tmp/tirmex_live_plot_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return m;
  const std::filesystem::path dir = made;
  std::ofstream(dir / "rc.trx") << Description(steps);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(2);
    // The session's own lines go nowhere: the table is this program's output.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
    execl(self, "live_plot_bench", "--child", plot ? "plot" : "batch", "rc.trx", static_cast<char*>(nullptr));
    _exit(2);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    m.ok = true;
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    m.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return RunSession(std::string(argv[2]) == "plot", argv[3]);
  std::vector<long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
  if (counts.empty()) counts = {100000, 1000000};
  std::printf("%9s %10s %10s %10s %10s %8s %12s %12s\n", "steps", "-B cpu s", "plot cpu s", "-B MB", "plot MB",
              "cpu x-B", "us per step", "MB above -B");
  struct Row {
    long steps;
    double perStep, extraMb;
  };
  std::vector<Row> rows;
  for (long steps : counts) {
    const Measure batch = RunChild("/proc/self/exe", false, steps);
    const Measure plot = RunChild("/proc/self/exe", true, steps);
    if (!batch.ok || !plot.ok) {
      std::printf("%9ld a run failed (-B %s, plot %s)\n", steps, batch.ok ? "ok" : "failed", plot.ok ? "ok" : "failed");
      continue;
    }
    const Row r{steps, 1e6 * plot.cpu / static_cast<double>(steps), plot.peakMb - batch.peakMb};
    rows.push_back(r);
    std::printf("%9ld %10.2f %10.2f %10.1f %10.1f %8.2f %12.3f %12.1f\n", steps, batch.cpu, plot.cpu, batch.peakMb,
                plot.peakMb, plot.cpu / batch.cpu, r.perStep, r.extraMb);
  }
  if (rows.size() > 1) {
    const Row& a = rows.front();
    const Row& b = rows.back();
    // What each further step costs: the growth between the first and the last run.
    const double bytes = (b.extraMb - a.extraMb) * 1024.0 * 1024.0 / static_cast<double>(b.steps - a.steps);
    std::printf("cost per step at %ld against %ld: %.2fx (goal at most 1.5x)\n", b.steps, a.steps, b.perStep / a.perStep);
    std::printf("memory above -B per further step: %.1f bytes for one plotted curve (goal at most 40)\n", bytes);
    std::printf("goal: the plot's cpu at most 3x that of -B at the largest run\n");
  }
  return 0;
}
