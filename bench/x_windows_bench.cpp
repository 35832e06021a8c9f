// The windows on a real X server: the program itself on a private Xvfb (no window manager), driven
// through XTest as a user drives it, each run a process of its own timed whole (processor time, user
// and system, as wait4 reports it), against the same description under "-B":
//   - the live plot of an RC step integrated in fixed steps (HMAX), at the smaller and the larger
//     step count;
//   - "-batch", whose Console shows a line for every step, at the smaller count;
//   - the Values table, opened at the start of a run (a click pauses the run, Tables > Values, a
//     click resumes it), against the same run paused and resumed (by a key) without it, at the
//     smaller count; the clicks and the key also give how long the program takes to answer them
//     (the pause window comes, and goes).
// An interactive run is ended by its Stop button once it has finished (the process has stopped
// using the processor for a second: the end-of-part hold waits for the user).
// Usage: x_windows_bench [--program path] [--before path] [--part plot|batch|values] [--repeat n]
//                        [smaller larger]
// (default: the tirmex built beside it, every part, one run each, 200000 1000000). --program times
// another build instead; --before also runs the live plot with an earlier build and says whether its
// main window ends the same, pixel for pixel (the drawn curve unchanged); --repeat gives the median
// processor time of n runs of each (the machine may be shared). See bench/README.md.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/x_driver.hpp"
#include "support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using tirmex_test::XDriver;
using tirmex_test::XWindowId;

constexpr double kEndTime = 0.1;
constexpr unsigned long kSpaceKey = 0x20;
std::string gProgram = TIRMEX_BINARY;

double Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepMs(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

// `steps` accepted steps of the RC step response (RC = 1 ms) with V(OUT) on the plot; a listing row
// every `row` seconds.
std::string Description(long steps, const char* row) {
  char hmax[40];
  std::snprintf(hmax, sizeof hmax, "%.17g", kEndTime / static_cast<double>(steps));
  return std::string("$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n") +
         "$$TRANSIENT\n$PARAMETERS:\n  TIME=0,0.1," + row + ";\n  HMAX=" + hmax +
         ";\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";
}

// ---- One program run ----

class Run {
 public:
  // The program in a fresh directory holding `files`, with these words after its name.
  Run(const std::string& display, const std::vector<std::string>& words,
      const std::vector<std::pair<std::string, std::string>>& files, const std::string& program = gProgram) {
    char pattern[] = "/tmp/tirmex_x_windows_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return;
    dir_ = made;
    for (const auto& [name, text] : files) std::ofstream(dir_ / name) << text;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), words.begin(), words.end());
    std::fflush(stdout);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(2);
      setenv("DISPLAY", display.c_str(), 1);
      // The session's own lines go nowhere: the table is this program's output.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
      if (std::freopen("errors.txt", "w", stderr) == nullptr) _exit(2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(2);
    }
  }
  ~Run() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      Ended(10);
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  bool Started() const { return pid_ > 0; }
  // Waits up to `seconds` for the end; true when the program ended with status 0.
  bool Ended(double seconds) {
    const double until = Now() + seconds;
    while (!ended_) {
      int status = 0;
      rusage usage{};
      const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
      if (got == pid_) {
        ended_ = true;
        ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        cpu_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        break;
      }
      if (got < 0 || Now() >= until) return false;
      SleepMs(5);
    }
    return ok_;
  }
  // Waits until the program has used no processor time for a second (it waits for the user).
  bool Idle(double seconds) {
    const double until = Now() + seconds;
    long last = Ticks();
    double since = Now();
    while (Now() < until) {
      SleepMs(100);
      const long now = Ticks();
      if (now < 0) return false;
      if (now != last) {
        last = now;
        since = Now();
      } else if (Now() - since >= 1.0) {
        return true;
      }
    }
    return false;
  }
  double Cpu() const { return cpu_; }
  const fs::path& Dir() const { return dir_; }
  std::string Errors() const {
    std::ifstream in(dir_ / "errors.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  // The processor time used so far, in clock ticks; -1 when the process is gone.
  long Ticks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return -1;
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // From the state (field 3) on: utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  }

  fs::path dir_;
  pid_t pid_ = -1;
  bool ended_ = false;
  bool ok_ = false;
  double cpu_ = 0;
};

// ---- The main window as the user sees it ----

struct MainWindow {
  XWindowId id = 0;
  int width = 0, height = 0;
};

MainWindow FindMain(XDriver& driver) {
  MainWindow m;
  m.id = driver.FindWindowByTitle("T I R M E X", 30000);
  if (m.id == 0) return m;
  const tirmex_test::XGeometry g = driver.Geometry(m.id);
  m.width = g.width;
  m.height = g.height;
  return m;
}

// The centre of bar button k (0 Help, 1 Abort, 2 Stop, 3 Tables ...) of the seven along the bottom.
void BarButton(const MainWindow& m, int k, int& x, int& y) {
  x = 5 + (m.width - 8) * (2 * k + 1) / 14;
  y = m.height - 14;
}

// Where the pause window comes: the top of the main window, in its middle.
w32::Surface PauseArea(XDriver& driver, const MainWindow& m) {
  return driver.CaptureArea(m.id, m.width / 2 - 40, 12, 80, 28);
}

// Seconds from `act` until the pause area differs from `before` (-1 after five seconds).
double AnswerTime(XDriver& driver, const MainWindow& m, const w32::Surface& before, const std::function<void()>& act) {
  const double start = Now();
  act();
  while (Now() - start < 5.0) {
    const w32::Surface now = PauseArea(driver, m);
    if (now.Width() > 0 && !tirmex_test::SamePixels(before, now)) return Now() - start;
  }
  return -1;
}

// The run's listing holds a result row: the run windows exist.
bool ResultsBegun(const fs::path& listing) {
  std::ifstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    // A row of the results table: time and V(OUT), nothing else.
    std::istringstream row(line);
    double t = 0, v = 0;
    std::string rest;
    if (line.find('E') != std::string::npos && (row >> t >> v) && !(row >> rest)) return true;
  }
  return false;
}

// ---- The measured runs ----

struct Measure {
  bool ok = false;
  double cpu = 0;
  w32::Surface picture{0, 0, w32::SurfaceFormat::Colour24};  // the main window at the end of an interactive run
};

Measure NoWindows(const std::string& display, const std::string& description) {
  Run run(display, {"-B", "rc.trx"}, {{"rc.trx", description}});
  Measure m;
  m.ok = run.Started() && run.Ended(1800);
  m.cpu = run.Cpu();
  if (!m.ok) std::printf("  -B run failed: %s\n", run.Errors().c_str());
  return m;
}

Measure Batch(const std::string& display, const std::string& description) {
  Run run(display, {"-batch", "rc.trx"}, {{"rc.trx", description}});
  Measure m;
  m.ok = run.Started() && run.Ended(3600);
  m.cpu = run.Cpu();
  if (!m.ok) std::printf("  -batch run failed: %s\n", run.Errors().c_str());
  return m;
}

// Ends an interactive run at its end-of-part hold with Stop; the main window as it was then goes
// into `picture` when one is given.
bool StopWhenDone(Run& run, XDriver& driver, const MainWindow& m, w32::Surface* picture = nullptr) {
  if (!run.Idle(3600)) return false;
  if (picture != nullptr) *picture = driver.Capture(m.id);
  int x = 0, y = 0;
  BarButton(m, 2, x, y);
  driver.Click(m.id, x, y);
  return run.Ended(60);
}

Measure Plot(const std::string& display, XDriver& driver, const std::string& description,
             const std::string& program = gProgram) {
  Run run(display, {"rc.trx"}, {{"rc.trx", description}}, program);
  Measure m;
  const MainWindow main = FindMain(driver);
  m.ok = run.Started() && main.id != 0 && StopWhenDone(run, driver, main, &m.picture);
  m.cpu = run.Cpu();
  if (!m.ok) std::printf("  plot run failed: %s\n", run.Errors().c_str());
  return m;
}

// How long the program took to answer (seconds; -1 when it did not within five).
struct Answers {
  double pause = -1, resume = -1;
};

// A run paused at its start by a click in the plot and resumed by a key; with `values`, the Values
// table is opened meanwhile (Tables > Values) and the run resumed by a click, which reaches the plot
// wherever the keyboard went.
Measure PausedAtStart(const std::string& display, XDriver& driver, const std::string& description, bool values,
                      Answers& answers) {
  // The tables stand beside the main window, not over it.
  const std::string settings = "\n[possize]\n1,2,0=760,10,250,200\n5,2,0=760,600,250,100\n";
  Run run(display, {"rc.trx"}, {{"rc.trx", description}, {"tirmex.ini", settings}});
  Measure m;
  const MainWindow main = FindMain(driver);
  if (!run.Started() || main.id == 0) return m;
  // The listing's first rows reach the file once the run windows exist.
  const double until = Now() + 60;
  while (!ResultsBegun(run.Dir() / "tirmex.out")) {
    if (Now() >= until) return m;
    SleepMs(2);
  }
  const int px = main.width / 2, py = main.height / 2;
  driver.MovePointerInto(main.id, px, py);
  driver.SetInputFocus(main.id);
  const w32::Surface running = PauseArea(driver, main);
  answers.pause = AnswerTime(driver, main, running, [&] { driver.Click(main.id, px, py); });
  if (answers.pause < 0) return m;
  if (values) {
    int x = 0, y = 0;
    BarButton(main, 3, x, y);
    const w32::Surface before = driver.Capture(main.id);
    driver.Click(main.id, x, y);
    int top = 0, bottom = -1;
    driver.CaptureUntil(main.id, [&](const w32::Surface& after) {
      return tirmex_test::ChangedBlockAbove(before, after, x, y - 20, top, bottom);
    });
    if (bottom - top < 10) return m;
    // Values is the lowest of the pane's six buttons.
    driver.Click(main.id, x, bottom - (bottom - top) / 12);
    if (driver.FindWindowByTitle("Tirmex Tables: Values", 10000) == 0) return m;
  }
  driver.CaptureSettled(main.id);
  const w32::Surface paused = PauseArea(driver, main);
  answers.resume = AnswerTime(driver, main, paused, [&] {
    if (values)
      driver.Click(main.id, px, py);
    else
      driver.Key(kSpaceKey);
  });
  if (answers.resume < 0) return m;
  m.ok = StopWhenDone(run, driver, main);
  m.cpu = run.Cpu();
  if (!m.ok) std::printf("  paused run failed: %s\n", run.Errors().c_str());
  return m;
}

// Where two pictures of a window differ: the count and the box around them.
std::string Difference(const w32::Surface& a, const w32::Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return "differs in size";
  int count = 0, left = a.Width(), top = a.Height(), right = -1, bottom = -1;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        ++count;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (count == 0) return "the same, pixel for pixel";
  char text[120];
  std::snprintf(text, sizeof text, "%d pixels differ, within x %d..%d, y %d..%d of %d x %d", count, left, right, top,
                bottom, a.Width(), a.Height());
  return text;
}

// The median of what `measure` gives in `repeat` runs; not ok when any run failed. The picture is the
// first run's.
Measure Median(int repeat, const std::function<Measure()>& measure) {
  std::vector<double> cpus;
  Measure first;
  for (int i = 0; i < repeat; ++i) {
    Measure m = measure();
    if (!m.ok) return m;
    if (i == 0) first = std::move(m);
    cpus.push_back(i == 0 ? first.cpu : m.cpu);
  }
  std::sort(cpus.begin(), cpus.end());
  const std::size_t n = cpus.size();
  first.cpu = n % 2 == 1 ? cpus[n / 2] : 0.5 * (cpus[n / 2 - 1] + cpus[n / 2]);
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  long smaller = 200000, larger = 1000000;
  int repeat = 1;
  std::string part = "all", before, pictures;
  std::vector<std::string> words(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 1 < words.size();) {
    if (words[i] == "--program") {
      gProgram = words[i + 1];
    } else if (words[i] == "--before") {
      before = words[i + 1];
    } else if (words[i] == "--pictures") {
      pictures = words[i + 1];
    } else if (words[i] == "--part") {
      part = words[i + 1];
    } else if (words[i] == "--repeat") {
      repeat = std::max(std::atoi(words[i + 1].c_str()), 1);
    } else {
      ++i;
      continue;
    }
    words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
  }
  if (words.size() == 2) {
    smaller = std::atol(words[0].c_str());
    larger = std::atol(words[1].c_str());
  }
  std::printf("program: %s\n", gProgram.c_str());
  if (!before.empty()) std::printf("before: %s\n", before.c_str());
  if (repeat > 1) std::printf("processor seconds are the medians of %d runs\n", repeat);
  std::string problem;
  std::unique_ptr<tirmex_test::XvfbServer> server = tirmex_test::XvfbServer::Start(&problem);
  if (server == nullptr) {
    std::printf("no X server: %s\n", problem.c_str());
    return 0;
  }
  std::unique_ptr<XDriver> driver = XDriver::Connect(server->Display(), &problem);
  if (driver == nullptr) {
    std::printf("no X test driver: %s\n", problem.c_str());
    return 0;
  }
  const std::string display = server->Display();
  std::printf("%-34s %9s %10s %10s %8s\n", "run", "steps", "-B cpu s", "cpu s", "x -B");
  auto row = [](const char* what, long steps, const Measure& b, const Measure& r) {
    if (b.ok && r.ok) std::printf("%-34s %9ld %10.2f %10.2f %8.2f\n", what, steps, b.cpu, r.cpu, r.cpu / b.cpu);
  };
  if (part == "all" || part == "plot")
    for (long steps : {smaller, larger}) {
      const std::string description = Description(steps, "1m");
      const Measure b = Median(repeat, [&] { return NoWindows(display, description); });
      const Measure plot = Median(repeat, [&] { return Plot(display, *driver, description); });
      row("live plot (goal at most 3x)", steps, b, plot);
      if (before.empty()) continue;
      // The same run by the earlier build: its cost, and whether its window ends the same.
      const Measure earlier = Median(repeat, [&] { return Plot(display, *driver, description, before); });
      row("live plot, the earlier build", steps, b, earlier);
      if (plot.ok && earlier.ok) {
        std::printf("  the main window at the end: %s\n", Difference(plot.picture, earlier.picture).c_str());
        if (!pictures.empty()) {
          const std::string stem = pictures + "/plot_" + std::to_string(steps);
          tirmex_test::WriteCapture(plot.picture, stem + ".png");
          tirmex_test::WriteCapture(earlier.picture, stem + "_before.png");
        }
      }
    }
  if (part == "all" || part == "batch") {
    const std::string description = Description(smaller, "1m");
    const Measure b = Median(repeat, [&] { return NoWindows(display, description); });
    row("-batch (goal at most 3x)", smaller, b, Median(repeat, [&] { return Batch(display, description); }));
  }
  if (part == "all" || part == "values") {
    // A listing row every 10 us: the first rows reach the file early in the run.
    const std::string dense = Description(smaller, "10u");
    const Measure b = Median(repeat, [&] { return NoWindows(display, dense); });
    // The answers are the last run's.
    Answers without, with;
    const Measure plain = Median(repeat, [&] { return PausedAtStart(display, *driver, dense, false, without); });
    const Measure table = Median(repeat, [&] { return PausedAtStart(display, *driver, dense, true, with); });
    row("paused at the start, resumed", smaller, b, plain);
    row("the same with the Values table", smaller, b, table);
    if (plain.ok && table.ok)
      std::printf("Values table: %.2fx the run without it (goal at most 1.5x)\n", table.cpu / plain.cpu);
    std::printf("answers (goal at most 100 ms; -1 none): pause by a click %.0f and %.0f ms, resume by a key %.0f ms"
                " and by a click %.0f ms\n",
                1e3 * without.pause, 1e3 * with.pause, 1e3 * without.resume, 1e3 * with.resume);
  }
  return 0;
}
