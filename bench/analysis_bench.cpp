// Whole-process timing of the analyses against ngspice on equivalent circuits. Per case it writes a
// description and a netlist, runs "tirmex -B" and "ngspice -b" three times each in a fresh
// directory, checks that both are as accurate (every probe within 1e-3 of its magnitude from a
// tight reference run of ngspice), and prints the median processor times (user + system of the
// child) and their ratio. Usage: analysis_bench [runs] (3 by default). Without ngspice on PATH only
// tirmex is timed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kVt = "0.025864917007157463";  // ngspice's kT/q at 27 degrees

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Runs a program in dir with its output to /dev/null; the child's processor time, or -1.
double Run(const std::filesystem::path& dir, const std::vector<std::string>& words) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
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
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
  return Milliseconds(usage.ru_utime) + Milliseconds(usage.ru_stime);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The diode-RC chain: n sections of 1 ohm, at every node a diode (IS = 1e-14) into 10 pF parallel
// 100 kohm, fed by a source swept from 0 to 5 V in 5 mV steps; probes at a few nodes along it.
struct Chain {
  int sections = 199;
  std::vector<int> probes{1, 50, 100, 150, 199};

  std::string Description() const {
    std::ostringstream d;
    d << "Diode-RC chain\n$$DES\n$CON: VS=5; END;\n$NET:\nE1(N0,0)=VS;\n";
    for (int k = 1; k <= sections; ++k) {
      d << "R" << k << "(N" << k - 1 << ",N" << k << ")=1;  C" << k << "(N" << k << ",0)=10E-12;  RG" << k << "(N" << k
        << ",0)=100k;\n";
      d << "J" << k << "(N" << k << ",0)=1E-14*(EXP(V(N" << k << ")/" << kVt << ")-1);\n";
    }
    d << "END;\n$$D.C\n$PAR: SWEEP(VS=0,5,0.005); END;\n$DUM:\n";
    for (int p : probes) d << "V(N" << p << ");\n";
    d << "VALUEFORMAT(E16T);\nEND;\n$$STOP\n";
    return d.str();
  }
  std::string Netlist(bool tight) const {
    std::ostringstream n;
    n << "Diode-RC chain\nV1 n0 0 5\n.model dm D(IS=1e-14 N=1)\n";
    for (int k = 1; k <= sections; ++k)
      n << "R" << k << " n" << k - 1 << " n" << k << " 1\nD" << k << " n" << k << " 0 dm\nC" << k << " n" << k
        << " 0 10p\nRG" << k << " n" << k << " 0 100k\n";
    if (tight) n << ".options reltol=1e-12 abstol=1e-20 vntol=1e-15\n";
    n << ".control\nset wr_singlescale\nset numdgt=15\ndc V1 0 5 0.005\nwrdata out.txt";
    for (int p : probes) n << " v(n" << p << ")";
    n << "\n.endc\n.end\n";
    return n.str();
  }
};

// The RC ladder of the AC sweep: n sections of 1 ohm with 10 pF to ground, driven by a 1 V AC
// source, swept from 1 kHz to 1 GHz at 20 points per decade (121 points); probes are the real and
// imaginary parts at a few nodes along it.
struct AcLadder {
  int sections = 390;
  std::vector<int> probes{1, 100, 200, 300, 390};

  std::string Description() const {
    std::ostringstream d;
    d << "RC ladder\n$$DES\n$NET:\nE1(N0,0)=0;\n";
    for (int k = 1; k <= sections; ++k)
      d << "R" << k << "(N" << k - 1 << ",N" << k << ")=1;  C" << k << "(N" << k << ",0)=10E-12;\n";
    d << "END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1k,1G,LOG:20; END;\n$OUT: V(N" << sections
      << "); END;\n$DUM:\n";
    for (int p : probes) d << "REAL(V(N" << p << ")); IMAG(V(N" << p << "));\n";
    d << "VALUEFORMAT(E16T);\nEND;\n$$STOP\n";
    return d.str();
  }
  std::string Netlist(bool tight) const {
    std::ostringstream n;
    n << "RC ladder\nV1 n0 0 dc 0 ac 1\n";
    for (int k = 1; k <= sections; ++k)
      n << "R" << k << " n" << k - 1 << " n" << k << " 1\nC" << k << " n" << k << " 0 10p\n";
    if (tight) n << ".options reltol=1e-12 abstol=1e-20 vntol=1e-15\n";
    n << ".control\nset wr_singlescale\nset numdgt=15\nac dec 20 1k 1g\nwrdata out.txt";
    for (int p : probes) n << " v(n" << p << ")";
    n << "\n.endc\n.end\n";
    return n.str();
  }
};

// The rows of a sweep: per point the probes' values (ngspice's swept value column dropped).
using Rows = std::vector<std::vector<double>>;

Rows SpiceProbes(const std::filesystem::path& dir) {
  std::ifstream in(dir / "out.txt");
  Rows rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> row;
    for (double v = 0; fields >> v;) row.push_back(v);
    if (row.size() > 1) rows.emplace_back(row.begin() + 1, row.end());
  }
  return rows;
}

// The value records of the dump file: the lines after its second NUL line, TAB-separated.
Rows TirmexProbes(const std::filesystem::path& dir) {
  std::ifstream in(dir / "tirmex.dmp");
  Rows rows;
  int nuls = 0;
  for (std::string line; std::getline(in, line);) {
    if (line == std::string(1, '\0')) {
      ++nuls;
      continue;
    }
    if (nuls < 2) continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// Every probe of every point within 1e-3 of that probe's peak over the reference sweep.
bool Accurate(const Rows& got, const Rows& reference) {
  if (got.size() != reference.size() || got.empty()) return false;
  std::vector<double> peak(reference[0].size(), 0.0);
  for (const auto& row : reference)
    for (std::size_t c = 0; c < row.size() && c < peak.size(); ++c) peak[c] = std::max(peak[c], std::fabs(row[c]));
  for (std::size_t j = 0; j < got.size(); ++j) {
    if (got[j].size() != peak.size() || reference[j].size() != peak.size()) return false;
    for (std::size_t c = 0; c < peak.size(); ++c)
      if (!(std::fabs(got[j][c] - reference[j][c]) <= 1e-3 * peak[c])) return false;
  }
  return true;
}

// Times one case: its description and netlist in dir, a tight ngspice run as the reference. False
// when a run failed or was not accurate.
bool TimeCase(const std::filesystem::path& dir, const char* title, const std::string& description,
              const std::string& netlist, const std::string& reference, int runs, bool spice) {
  std::ofstream(dir / "case.trx") << description;
  std::ofstream(dir / "case.cir") << netlist;
  std::ofstream(dir / "reference.cir") << reference;
  Rows tight;
  if (spice) {
    Run(dir, {"ngspice", "-b", "reference.cir"});
    tight = SpiceProbes(dir);
  }
  std::vector<double> ours, theirs;
  bool oursAccurate = true, theirsAccurate = true;
  for (int r = 0; r < runs; ++r) {
    const double t = Run(dir, {TIRMEX_BINARY, "-B", "case.trx"});
    if (t < 0) {
      std::printf("tirmex did not end cleanly\n");
      return false;
    }
    ours.push_back(t);
    if (spice) oursAccurate = oursAccurate && Accurate(TirmexProbes(dir), tight);
    if (spice) {
      theirs.push_back(Run(dir, {"ngspice", "-b", "case.cir"}));
      theirsAccurate = theirsAccurate && Accurate(SpiceProbes(dir), tight);
    }
  }
  std::printf("%s (%d runs)\n", title, runs);
  std::printf("  tirmex   median %8.1f ms  %s\n", Median(ours), spice ? (oursAccurate ? "accurate" : "NOT ACCURATE") : "");
  if (spice) {
    std::printf("  ngspice  median %8.1f ms  %s\n", Median(theirs), theirsAccurate ? "accurate" : "NOT ACCURATE");
    std::printf("  ratio tirmex / ngspice: %.2f\n", Median(ours) / std::max(Median(theirs), 1e-3));
  }
  return oursAccurate && theirsAccurate;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  char pattern[] = "/tmp/tirmex_analysis_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::filesystem::path dir = made;
  const bool spice = std::system("command -v ngspice > /dev/null 2>&1") == 0;
  const Chain chain;
  const AcLadder ladder;
  bool ok = TimeCase(dir, "199-section diode-RC chain swept 0 to 5 V in 5 mV steps", chain.Description(),
                     chain.Netlist(false), chain.Netlist(true), runs, spice);
  ok = TimeCase(dir, "390-section RC ladder, AC sweep 1 kHz to 1 GHz at 20 points per decade", ladder.Description(),
                ladder.Netlist(false), ladder.Netlist(true), runs, spice) && ok;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
