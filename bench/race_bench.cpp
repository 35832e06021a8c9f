// The race against ngspice as a user runs it: whole "tirmex -B" processes against whole "ngspice -b"
// processes on the same circuits, one process at a time (the two programs take turns, and which of
// them goes first alternates from round to round), the median of several rounds. Both take the same
// largest step and write one output point per step (ours on the grid of that step, ngspice's at its
// own steps: its "interp" option shifts its points by a step), and each saves only what it writes:
// every ngspice deck names the written probes in a ".save" card, as a user who wants five probes
// does (without it ngspice keeps every node's vector of every point). A ratio counts only when both
// agree with a tight ngspice reference (the exact solution where one is known) within 1e-3 of each
// probe's peak. Times are the processor times of the children (user + system), which a busy machine
// stretches less than wall time.
//
// Cases: the RC ladder transient (25 to 390 sections: the cost of a step against the number of
// unknowns), the 199-stage diode chain transient (the diode as a B source and as ngspice's own
// diode), the AC sweep of the 390-section ladder at 12,001 frequencies, the DC sweep of the diode
// chain at 10,001 points, two networks of switches (a diode bridge and a buck converter, IF models
// against ngspice's voltage-controlled switches), and a small deck from start to exit.
//
// Usage: race_bench [rounds] [case...] (7 rounds by default; cases by name: ladder, ladders,
// chain, ac, dc, switching, small; all by default). TIRMEX_RACE_BINARY names another tirmex to race (an older
// build, for a before-and-after); with TIRMEX_RACE_KEEP set the runs' directories are kept. Exits 1
// when a run failed or a result did not agree.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kVt = "0.025864917007157463";  // ngspice's kT/q at 27 degrees

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// ---------------------------------------------------------------------------------------------
// Processes.

pid_t Start(const fs::path& dir, const std::vector<std::string>& words) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (chdir(dir.c_str()) != 0) _exit(127);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// The child's processor time in ms, or -1 when it failed.
double Finish(pid_t child) {
  if (child < 0) return -1;
  int status = 0;
  rusage usage{};
  // ngspice ends a batch run whose analyses all sit in a control block with 1: only a program that
  // could not be started or was killed counts as failed here; the results decide the rest.
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
}

double RunAlone(const fs::path& dir, const std::vector<std::string>& words) { return Finish(Start(dir, words)); }

// The two programs in turn, `oursFirst` saying which one goes first; neither shares the machine
// with the other.
void RunPair(const fs::path& ourDir, const std::vector<std::string>& ours, const fs::path& theirDir,
             const std::vector<std::string>& theirs, bool oursFirst, double& ourTime, double& theirTime) {
  if (oursFirst) {
    ourTime = RunAlone(ourDir, ours);
    theirTime = RunAlone(theirDir, theirs);
  } else {
    theirTime = RunAlone(theirDir, theirs);
    ourTime = RunAlone(ourDir, ours);
  }
}

// ---------------------------------------------------------------------------------------------
// Results: per output point the scale (time, frequency or swept value) and the probes' values.

struct Row {
  double scale = 0;
  std::vector<double> values;
};
using Rows = std::vector<Row>;

// wrdata with wr_singlescale: the scale column, then the probes (two columns each in AC).
Rows SpiceProbes(const fs::path& file) {
  std::ifstream in(file);
  Rows rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v = 0; fields >> v;) row.push_back(v);
    if (row.size() > 1) rows.push_back(Row{row[0], std::vector<double>(row.begin() + 1, row.end())});
  }
  return rows;
}

// The value records of the dump file (the lines after its second NUL line, TAB-separated); a
// transient's records are `step` apart in time from 0.
Rows TirmexProbes(const fs::path& file, double step) {
  std::ifstream in(file);
  Rows rows;
  int nuls = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == std::string(1, '\0')) {
      ++nuls;
      continue;
    }
    if (nuls < 2) continue;
    std::istringstream fields(line);
    Row row;
    row.scale = step * static_cast<double>(rows.size());
    for (std::string field; std::getline(fields, field, '\t');) row.values.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The largest deviation from the reference, in units of each probe's peak over the reference.
// With `byTime` each point is compared with the reference interpolated linearly to its time (the
// reference's points lie ten times closer than the runs' steps), else points pair by their order.
// A mismatch of shape gives infinity.
double Deviation(const Rows& got, const Rows& reference, bool byTime) {
  if (got.empty() || reference.size() < 2) return INFINITY;
  const std::size_t width = reference[0].values.size();
  std::vector<double> peak(width, 0.0);
  for (const Row& row : reference) {
    if (row.values.size() != width) return INFINITY;
    for (std::size_t c = 0; c < width; ++c) peak[c] = std::max(peak[c], std::fabs(row.values[c]));
  }
  if (!byTime && got.size() != reference.size()) return INFINITY;
  double worst = 0.0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].values.size() != width) return INFINITY;
    double w = 0.0;  // the weight of reference point j + 1
    if (byTime) {
      const double t = got[i].scale;
      while (j + 2 < reference.size() && reference[j + 1].scale <= t) ++j;
      const double t0 = reference[j].scale, t1 = reference[j + 1].scale;
      if (t < t0 || t > t1 || t1 <= t0) return INFINITY;
      w = (t - t0) / (t1 - t0);
    } else {
      j = i;
    }
    for (std::size_t c = 0; c < width; ++c) {
      const double r = byTime ? (1 - w) * reference[j].values[c] + w * reference[j + 1].values[c] : reference[j].values[c];
      const double d = std::fabs(got[i].values[c] - r) / std::max(peak[c], 1e-300);
      if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
    }
  }
  return worst;
}

// ---------------------------------------------------------------------------------------------
// Cases.

struct Case {
  std::string name, title;
  std::string description;       // ours
  std::string netlist;           // ngspice's
  std::string reference;         // ngspice's, tight
  double step = 0;               // the time between output points of a transient
  long points = 0;               // output points
  int unknowns = 0;              // for the per-step cost
  Rows (*exact)() = nullptr;     // the exact solution where known, in place of ngspice's reference
};

// The deck's tail: the ".save" card of the probes (ngspice then keeps no other vector), and the
// control block that runs `analysis` and writes the probes into `file`.
std::string Control(const std::string& analysis, const std::vector<std::string>& probes,
                    const std::string& file = "out.txt") {
  std::string save = ".save", write = "wrdata " + file;
  for (const std::string& p : probes) {
    save += " " + p;
    write += " " + p;
  }
  return save + "\n.control\nset wr_singlescale\nset numdgt=15\n" + analysis + "\n" + write + "\n.endc\n.end\n";
}

std::string Dump(const std::string& grid, const std::vector<std::string>& probes) {
  std::string d = "$DUM:\n" + grid;
  for (const std::string& p : probes) d += p + ";\n";
  return d + "VALUEFORMAT(E16T);\nEND;\n";
}

constexpr const char* kTight = ".options reltol=1e-6 abstol=1e-15 vntol=1e-9\n";

// A sweep's runs: our description, and ngspice's netlist with its tight reference, both running
// `analysis` and writing the node voltages at `at`.
void SweepRuns(Case& c, std::string description, const std::string& netlist, const std::vector<int>& at,
               const std::string& analysis) {
  std::vector<std::string> theirs;
  for (int p : at) theirs.push_back("v(n" + std::to_string(p) + ")");
  c.description = std::move(description);
  c.netlist = netlist + Control(analysis, theirs);
  c.reference = netlist + kTight + Control(analysis, theirs, "reference.txt");
}

// The RC ladder: n sections of 10 ohm and 10 pF from a 1 V 10 kHz sine, 0 to 200 us in steps of at
// most 40 ns with an output point every 40 ns (5,000 steps and points); n + 2 unknowns.
Case Ladder(int n) {
  Case c;
  c.name = "ladder" + std::to_string(n);
  c.title = std::to_string(n) + "-section RC ladder, transient 0..200 us, 5,000 steps";
  std::vector<int> at{1, n / 4, n / 2, n};
  std::vector<std::string> ours, theirs;
  for (int p : at) {
    ours.push_back("V(N" + std::to_string(p) + ")");
    theirs.push_back("v(n" + std::to_string(p) + ")");
  }
  std::ostringstream d, s;
  d << "RC ladder\n$$DES\n$NET:\nE1(N0,0)=SIN(6.283185307179586E4*TIME);\n";
  s << "RC ladder\nv1 n0 0 sin(0 1 10k)\n";
  for (int k = 1; k <= n; ++k) {
    d << "R" << k << "(N" << k - 1 << ",N" << k << ")=10;\nC" << k << "(N" << k << ",0)=10P;\n";
    s << "r" << k << " n" << k - 1 << " n" << k << " 10\nc" << k << " n" << k << " 0 10p\n";
  }
  d << "END;\n$$TRA\n$PAR: TIME=0,200U,40N; HMAX=40N; ERROR=1E-3; END;\n"
    << Dump("TIME=0,200U,40N;\n", ours) << "$$STOP\n";
  c.description = d.str();
  c.netlist = s.str() + Control("tran 40n 200u 0 40n", theirs);
  c.reference = s.str() + kTight + Control("tran 40n 200u 0 4n", theirs, "reference.txt");
  c.step = 40e-9;
  c.points = 5001;
  c.unknowns = n + 2;
  return c;
}

// The diode-RC chain: 199 stages of 1 ohm from a 5 V 1 MHz sine, each node feeding a diode into
// 10 pF beside 100 kohm; 0 to 5 us in steps of at most 1 ns, an output point every 1 ns. The diode
// is 1E-14*(EXP(V/0.025)-1): in ngspice as a B source or as its own diode with the emission
// coefficient that gives the same exponent at 27 degrees.
Case DiodeChain(bool builtin) {
  Case c;
  c.name = builtin ? "chain-diode" : "chain-bsource";
  c.title = std::string("199-stage diode chain, transient 0..5 us, 5,000 steps, ngspice ") +
            (builtin ? "built-in diode" : "B source");
  const std::vector<int> at{1, 50, 100, 199};
  std::vector<std::string> ours, theirs;
  for (int p : at) {
    ours.push_back("V(D" + std::to_string(p) + ")");
    theirs.push_back("v(d" + std::to_string(p) + ")");
  }
  std::ostringstream d, b, i;
  d << "Diode chain\n$$DES\n$NET:\nE1(N0,0)=5*SIN(6.283185307179586E6*TIME);\n";
  b << "Diode chain\nv1 n0 0 sin(0 5 1meg)\n";
  i << "Diode chain\nv1 n0 0 sin(0 5 1meg)\n.model dd d(is=1e-14 n=" << 0.025 / std::atof(kVt) << ")\n";
  for (int k = 1; k <= 199; ++k) {
    const std::string s = std::to_string(k), from = "n" + std::to_string(k - 1), node = "n" + s, diode = "d" + s;
    d << "R" << k << "(N" << k - 1 << ",N" << k << ")=1;\nJ" << k << "(N" << k << ",D" << k << ")=1E-14*(EXP(V(N" << k
      << ",D" << k << ")/0.025)-1);\nC" << k << "(D" << k << ",0)=10P;\nRD" << k << "(D" << k << ",0)=100K;\n";
    const std::string common = "r" + s + " " + from + " " + node + " 1\nc" + s + " " + diode + " 0 10p\nrd" + s + " " +
                               diode + " 0 100k\n";
    b << common << "b" << s << " " << node << " " << diode << " i=1e-14*(exp((v(" << node << ")-v(" << diode
      << "))/0.025)-1)\n";
    i << common << "dd" << s << " " << node << " " << diode << " dd\n";
  }
  d << "END;\n$$TRA\n$PAR: TIME=0,5U,1N; HMAX=1N; ERROR=1E-3; END;\n" << Dump("TIME=0,5U,1N;\n", ours) << "$$STOP\n";
  c.description = d.str();
  const std::string run = Control("tran 1n 5u 0 1n", theirs);
  c.netlist = (builtin ? i.str() : b.str()) + run;
  c.reference = b.str() + kTight + Control("tran 1n 5u 0 0.1n", theirs, "reference.txt");
  c.step = 1e-9;
  c.points = 5001;
  c.unknowns = 2 * 199 + 2;
  return c;
}

// The AC sweep of the 390-section ladder (1 ohm, 10 pF) from 1 kHz to 1 GHz at 2,000 points a
// decade: 12,001 frequencies; probes the real and imaginary parts at a few nodes.
Case AcSweep() {
  Case c;
  c.name = "ac";
  c.title = "390-section RC ladder, AC sweep 1 kHz..1 GHz, 12,001 frequencies";
  const std::vector<int> at{1, 100, 200, 300, 390};
  std::ostringstream d, s;
  d << "RC ladder\n$$DES\n$NET:\nE1(N0,0)=0;\n";
  s << "RC ladder\nv1 n0 0 dc 0 ac 1\n";
  for (int k = 1; k <= 390; ++k) {
    d << "R" << k << "(N" << k - 1 << ",N" << k << ")=1;  C" << k << "(N" << k << ",0)=10E-12;\n";
    s << "r" << k << " n" << k - 1 << " n" << k << " 1\nc" << k << " n" << k << " 0 10p\n";
  }
  std::vector<std::string> ours;
  for (int p : at) ours.push_back("REAL(V(N" + std::to_string(p) + ")); IMAG(V(N" + std::to_string(p) + "))");
  d << "END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1k,1G,LOG:2000; END;\n" << Dump("", ours) << "$$STOP\n";
  SweepRuns(c, d.str(), s.str(), at, "ac dec 2000 1k 1g");
  c.points = 12001;
  c.unknowns = 392;
  return c;
}

// The DC sweep of the diode chain (199 sections of 1 ohm, at every node a diode to ground beside
// 10 pF and 100 kohm) from 0 to 5 V in 0.5 mV steps: 10,001 points; ngspice's built-in diode.
Case DcSweep() {
  Case c;
  c.name = "dc";
  c.title = "199-section diode chain, DC sweep 0..5 V, 10,001 points, ngspice built-in diode";
  const std::vector<int> at{1, 50, 100, 150, 199};
  std::ostringstream d, s;
  d << "Diode-RC chain\n$$DES\n$CON: VS=5; END;\n$NET:\nE1(N0,0)=VS;\n";
  s << "Diode-RC chain\nV1 n0 0 5\n.model dm D(IS=1e-14 N=1)\n";
  for (int k = 1; k <= 199; ++k) {
    d << "R" << k << "(N" << k - 1 << ",N" << k << ")=1;  C" << k << "(N" << k << ",0)=10E-12;  RG" << k << "(N" << k
      << ",0)=100k;\nJ" << k << "(N" << k << ",0)=1E-14*(EXP(V(N" << k << ")/" << kVt << ")-1);\n";
    s << "R" << k << " n" << k - 1 << " n" << k << " 1\nD" << k << " n" << k << " 0 dm\nC" << k << " n" << k
      << " 0 10p\nRG" << k << " n" << k << " 0 100k\n";
  }
  std::vector<std::string> ours;
  for (int p : at) ours.push_back("V(N" + std::to_string(p) + ")");
  d << "END;\n$$D.C\n$PAR: SWEEP(VS=0,5,0.0005); END;\n" << Dump("", ours) << "$$STOP\n";
  SweepRuns(c, d.str(), s.str(), at, "dc V1 0 5 0.0005");
  c.points = 10001;
  c.unknowns = 200;
  return c;
}

// A small deck from start to exit: an RC low-pass (1 kohm, 1 uF) driven by a 1 V 1 kHz sine, 0 to
// 5 ms with an output point every 10 us (500 steps and points).
Case Small() {
  Case c;
  c.name = "small";
  c.title = "small deck (RC low-pass, 500 steps) start to exit";
  c.description =
      "RC low-pass\n$$DES\n$NET:\nE1(IN,0)=SIN(6.283185307179586E3*TIME);\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,5m,10u; HMAX=10u; ERROR=1E-5; END;\n" +
      Dump("TIME=0,5m,10u;\n", {"V(OUT)"}) + "$$STOP\n";
  const std::string s = "RC low-pass\nv1 in 0 sin(0 1 1k)\nr1 in out 1k\nc1 out 0 1u\n";
  c.netlist = s + Control("tran 10u 5m 0 10u", {"v(out)"});
  c.reference = s + kTight + Control("tran 10u 5m 0 1u", {"v(out)"}, "reference.txt");
  c.step = 10e-6;
  c.points = 501;
  c.unknowns = 3;
  return c;
}

// The full-wave bridge of four ideal diodes (an IF model: 1 S on, 1 nS off; ngspice's switches of
// 1 Ohm and 1 GOhm controlled by their own voltage) from a 10 V 50 Hz sine into 100 uF and 1 kOhm,
// 0 to 40 ms in steps of at most 10 us with an output point every 10 us (4,000 points).
Case Bridge() {
  Case c;
  c.name = "bridge";
  c.title = "diode bridge of switches, transient 0..40 ms, 4,000 points";
  c.description =
      "Bridge\n$$DES\n$MODELS:\nIDIODE(A,K);\nIF(V(A,K).GT.0)THEN G1(A,K)=1; ELSE G1(A,K)=1n; ENDIF;\nEND;\n"
      "$NET:\nE1(P,N)=10*SIN(2*PI*50*TIME);\nRG(N,0)=1M;\nX1(P,OUT)=IDIODE;\nX2(N,OUT)=IDIODE;\nX3(0,P)=IDIODE;\n"
      "X4(0,N)=IDIODE;\nC1(OUT,0)=100u;\nRL(OUT,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,40m,10u; HMAX=10u; ERROR=1E-4; END;\n" +
      Dump("TIME=0,40m,10u;\n", {"V(OUT)"}) + "$$STOP\n";
  const std::string s =
      "Bridge\nv1 p n sin(0 10 50)\nrg n 0 1meg\ns1 p out p out sw\ns2 n out n out sw\ns3 0 p 0 p sw\n"
      "s4 0 n 0 n sw\nc1 out 0 100u\nrl out 0 1k\n.model sw sw(vt=0 vh=0 ron=1 roff=1g)\n";
  c.netlist = s + Control("tran 10u 40m 0 10u", {"v(out)"});
  c.reference = s + kTight + Control("tran 10u 40m 0 1u", {"v(out)"}, "reference.txt");
  c.step = 10e-6;
  c.points = 4001;
  c.unknowns = 8;
  return c;
}

// The buck converter's piecewise solution from rest to 5 ms, every 12.5 ns: V(OUT) and I(L1),
// the switch (10 mOhm) on while the phase lies in 12.5 .. 37.5 us, the diode (10 mOhm) conducting
// while the switch is off and the current positive, else the current 0; fourth-order Runge-Kutta
// in steps of 12.5 ns that end on every edge of the switch (the diode's end located in its step).
Rows BuckPiecewise() {
  const double L = 100e-6, C = 10e-6, ron = 0.01, vin = 12.0, load = 5.0, period = 50e-6, dt = 12.5e-9;
  const auto rates = [&](double il, double vc, bool on, double& di, double& dv) {
    const bool conducting = on || il > 0.0;
    di = !conducting ? 0.0 : on ? (vin - il * ron - vc) / L : (-il * ron - vc) / L;
    dv = ((conducting ? il : 0.0) - vc / load) / C;
  };
  Rows rows;
  double i = 0.0, v = 0.0;
  for (long n = 0;; ++n) {
    const double t = n * dt;
    rows.push_back(Row{t, {v, i}});
    if (t >= 5e-3 + dt) break;
    const double phase = std::fmod(t + 0.5 * dt, period);
    const bool on = phase > 12.5e-6 && phase < 37.5e-6;
    double k1i, k1v, k2i, k2v, k3i, k3v, k4i, k4v;
    rates(i, v, on, k1i, k1v);
    rates(i + 0.5 * dt * k1i, v + 0.5 * dt * k1v, on, k2i, k2v);
    rates(i + 0.5 * dt * k2i, v + 0.5 * dt * k2v, on, k3i, k3v);
    rates(i + dt * k3i, v + dt * k3v, on, k4i, k4v);
    const double ni = i + dt / 6 * (k1i + 2 * k2i + 2 * k3i + k4i), nv = v + dt / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    if (!on && i > 0.0 && ni < 0.0) {
      const double share = i / (i - ni);
      v = (v + share * (nv - v)) * std::exp(-(1.0 - share) * dt / (load * C));
      i = 0.0;
    } else {
      i = on ? ni : std::max(ni, 0.0);
      v = nv;
    }
  }
  return rows;
}

// A buck converter over 100 switching periods: 12 V through a switch of 10 mOhm (1 GOhm off) that a
// 20 kHz triangle turns on below 0.5, a freewheeling diode of the same kind, 100 uH, 10 uF and 5 Ohm;
// 0 to 5 ms in steps of at most 1 us with an output point every 1 us (5,000 points).
Case BuckConverter() {
  Case c;
  c.name = "buck";
  c.title = "buck converter of switches, 100 periods, transient 0..5 ms, 5,000 points";
  c.description =
      "Buck\n$$DES\n$NET:\nE1(IN,0)=12;\nE2(TRI,0)=ABS(MOD(TIME,50u)/25u-1);\n"
      "IF(V(TRI).LT.0.5)THEN GS(IN,X)=100; ELSE GS(IN,X)=1n; ENDIF;\n"
      "IF(V(0,X).GT.0)THEN GD(0,X)=100; ELSE GD(0,X)=1n; ENDIF;\nL1(X,OUT)=100u;\nC1(OUT,0)=10u;\nRL(OUT,0)=5;\n"
      "END;\n$$TRA\n$PAR: TIME=0,5m,1u; HMAX=1u; ERROR=1E-5; END;\n" +
      Dump("TIME=0,5m,1u;\n", {"V(OUT)", "I(L1)"}) + "$$STOP\n";
  const std::string s =
      "Buck\nv1 in 0 12\nv2 tri 0 pwl(0 1 25u 0 50u 1) r=0\ns1 in x 0 tri sws\ns2 0 x 0 x swd\nl1 x out 100u\n"
      "c1 out 0 10u\nrl out 0 5\n.model sws sw(vt=-0.5 vh=0 ron=0.01 roff=1g)\n"
      ".model swd sw(vt=0 vh=0 ron=0.01 roff=1g)\n";
  // Both are checked against the piecewise solution. At their defaults neither comes within 1E-3
  // of it: ours takes ERROR=1E-5. ngspice's switches change at its own time points: with reltol=1e-5
  // it stays 1E-2 off at these steps (3E-3 at ten times shorter ones); reltol=1e-7 brings it within
  // 5E-4 at the same largest step (a hysteresis of its switches moves their instants: farther).
  c.netlist = s + ".options reltol=1e-7\n" + Control("tran 1u 5m 0 1u", {"v(out)", "i(l1)"});
  c.exact = &BuckPiecewise;
  c.step = 1e-6;
  c.points = 5001;
  c.unknowns = 6;
  return c;
}

struct Result {
  double ours = 0, theirs = 0, ourDeviation = INFINITY, theirDeviation = INFINITY;
  bool ok = false;
};

Result Race(const Case& c, const fs::path& root, int rounds, bool spice) {
  Result result;
  const fs::path ourDir = root / (c.name + "-tirmex"), theirDir = root / (c.name + "-ngspice");
  fs::create_directories(ourDir);
  fs::create_directories(theirDir);
  std::ofstream(ourDir / "case.trx") << c.description;
  std::ofstream(theirDir / "case.cir") << c.netlist;
  std::ofstream(theirDir / "reference.cir") << c.reference;
  const char* binary = std::getenv("TIRMEX_RACE_BINARY");
  const std::vector<std::string> ours{binary != nullptr && *binary != '\0' ? binary : TIRMEX_BINARY, "-B", "case.trx"},
      theirs{"ngspice", "-b", "case.cir"};
  Rows reference;
  if (spice && c.exact != nullptr) {
    reference = c.exact();
  } else if (spice) {
    if (RunAlone(theirDir, {"ngspice", "-b", "reference.cir"}) < 0) {
      std::printf("%s: the reference run of ngspice failed\n", c.name.c_str());
      return result;
    }
    reference = SpiceProbes(theirDir / "reference.txt");
  }
  std::vector<double> a, b;
  bool ran = true;
  for (int r = 0; r < rounds && ran; ++r) {
    // A run that writes nothing must not be judged by the files of an earlier one.
    std::error_code gone;
    fs::remove(ourDir / "tirmex.dmp", gone);
    fs::remove(theirDir / "out.txt", gone);
    double x = 0, y = 0;
    if (spice)
      RunPair(ourDir, ours, theirDir, theirs, r % 2 == 0, x, y);
    else
      x = RunAlone(ourDir, ours);
    ran = x >= 0 && (!spice || y >= 0);
    a.push_back(x);
    b.push_back(y);
  }
  if (!ran) {
    std::printf("%s: a run did not end cleanly\n", c.name.c_str());
    return result;
  }
  result.ours = Median(a);
  result.theirs = Median(b);
  if (spice) {
    result.ourDeviation = Deviation(TirmexProbes(ourDir / "tirmex.dmp", c.step), reference, c.step > 0);
    result.theirDeviation = Deviation(SpiceProbes(theirDir / "out.txt"), reference, c.step > 0);
  }
  result.ok = !spice || (result.ourDeviation <= 1e-3 && result.theirDeviation <= 1e-3);
  return result;
}

void Print(const Case& c, const Result& r, bool spice, const char* target) {
  std::printf("%-68s\n", c.title.c_str());
  if (!spice) {
    std::printf("  tirmex %9.1f ms   (ngspice not on PATH: no race)\n", r.ours);
    return;
  }
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.2fx", r.ours / std::max(r.theirs, 1e-3));
  std::printf("  tirmex %9.1f ms  ngspice %9.1f ms  ratio %-7s target %-6s deviation %.1e / %.1e%s\n", r.ours,
              r.theirs, r.ok ? ratio : "-", target, r.ourDeviation, r.theirDeviation,
              r.ok ? "" : "  (results disagree: no ratio)");
  std::fflush(stdout);
}

bool Wanted(const std::vector<std::string>& names, const char* name) {
  return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7;
  std::vector<std::string> names;
  for (int k = 1; k < argc; ++k) {
    if (std::isdigit(static_cast<unsigned char>(argv[k][0])))
      rounds = std::max(1, std::atoi(argv[k]));
    else
      names.emplace_back(argv[k]);
  }
  char pattern[] = "/tmp/tirmex_race_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path root = made;
  const bool spice = std::system("command -v ngspice > /dev/null 2>&1") == 0;
  std::printf("tirmex -B against ngspice -b, whole processes one at a time, processor time, median of %d rounds\n",
              rounds);
  bool ok = true;
  Result small;
  if (Wanted(names, "small") || Wanted(names, "ladders")) {
    const Case c = Small();
    small = Race(c, root, std::max(rounds, 11), spice);
    Print(c, small, spice, "0.7x");
    ok = ok && small.ok;
  }
  if (Wanted(names, "ladder")) {
    const Case c = Ladder(390);
    const Result r = Race(c, root, rounds, spice);
    Print(c, r, spice, "0.8x");
    ok = ok && r.ok;
  }
  if (Wanted(names, "chain")) {
    for (bool builtin : {false, true}) {
      const Case c = DiodeChain(builtin);
      const Result r = Race(c, root, rounds, spice);
      Print(c, r, spice, builtin ? "1.2x" : "0.8x");
      ok = ok && r.ok;
    }
  }
  if (Wanted(names, "ac")) {
    const Case c = AcSweep();
    const Result r = Race(c, root, rounds, spice);
    Print(c, r, spice, "1.0x");
    ok = ok && r.ok;
  }
  if (Wanted(names, "dc")) {
    const Case c = DcSweep();
    const Result r = Race(c, root, rounds, spice);
    Print(c, r, spice, "1.0x");
    ok = ok && r.ok;
  }
  if (Wanted(names, "switching")) {
    for (const Case& c : {Bridge(), BuckConverter()}) {
      const Result r = Race(c, root, rounds, spice);
      Print(c, r, spice, "1.0x");
      ok = ok && r.ok;
    }
  }
  if (Wanted(names, "ladders")) {
    std::printf("The cost of a step against the unknowns (RC ladder, 5,000 steps; the small deck's time taken off)\n");
    std::printf("  %8s %8s %14s %14s %16s %16s %7s\n", "sections", "unknowns", "tirmex us/step", "ngspice us/step",
                "tirmex ns/unknown", "ngspice ns/unknown", "ratio");
    for (int n : {25, 50, 100, 200, 390}) {
      const Case c = Ladder(n);
      const Result r = Race(c, root, rounds, spice);
      const double ours = (r.ours - small.ours) * 1e3 / 5000, theirs = (r.theirs - small.theirs) * 1e3 / 5000;
      std::printf("  %8d %8d %14.1f %14.1f %16.1f %16.1f %7s\n", n, c.unknowns, ours, theirs, ours * 1e3 / c.unknowns,
                  theirs * 1e3 / c.unknowns, r.ok ? (std::to_string(r.ours / std::max(r.theirs, 1e-3)).substr(0, 4) + "x").c_str() : "-");
      std::fflush(stdout);
      ok = ok && r.ok;
    }
  }
  std::error_code ec;
  if (std::getenv("TIRMEX_RACE_KEEP") == nullptr)
    fs::remove_all(root, ec);
  else
    std::printf("the runs are kept in %s\n", root.c_str());
  return ok ? 0 : 1;
}
