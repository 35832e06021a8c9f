#include "support/spice_differential.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <unistd.h>

#include "support/e2e_helper.hpp"

namespace tirmex_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::string Format(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9E", v);
  return text;
}

// The number of the first error in tirmex's listing (" Error 601  (in ...)"), 0 when none.
int ErrorNumber(const RunResult& r) {
  for (const std::string& text : {r.listing, r.console}) {
    const std::size_t at = text.find(" Error ");
    if (at != std::string::npos) return std::atoi(text.c_str() + at + 7);
  }
  return 0;
}

// A verdict for a tirmex run that did not finish cleanly, or nothing.
bool RunFailed(const RunResult& r, AnalysisVerdict& v) {
  if (r.exitStatus == 0) return false;
  const int number = ErrorNumber(r);
  v.verdict = number != 0 ? "error " + std::to_string(number) : "exit " + std::to_string(r.exitStatus);
  const std::vector<std::string> block = ErrorBlock(r.listing, 2);
  for (const std::string& line : block) v.detail += line;
  return true;
}

// A run that hangs counts as a failure of its own ("exit 124") instead of stopping the comparison.
RunOptions Limited() {
  RunOptions options;
  options.timeoutSeconds = 300;
  return options;
}

// Keeps the worst of the comparisons of one analysis.
struct Judge {
  AnalysisVerdict& v;
  void Check(double ours, double theirs, double tolerance, const std::string& what) {
    const double d = std::fabs(ours - theirs);
    const double ratio = tolerance > 0.0 ? d / tolerance : (d > 0.0 ? INFINITY : 0.0);
    if (!(ratio <= 1.0)) ++v.failingPoints;
    if (!(ratio <= v.worst)) {
      v.worst = ratio;
      v.detail = what + ": ours " + Format(ours) + ", ngspice " + Format(theirs) + ", tolerance " + Format(tolerance);
    }
  }
  void Finish() {
    if (v.verdict.empty()) v.verdict = v.failingPoints == 0 ? "agrees" : "differs";
    if (v.failingPoints == 0 && v.verdict == "agrees") v.detail.clear();
  }
};

double Largest(const std::vector<double>& peaks) { return *std::max_element(peaks.begin(), peaks.end()); }

AnalysisVerdict CompareOperatingPoint(const RandomNetwork& n, const std::filesystem::path& spiceDir) {
  AnalysisVerdict v{"DC", "", "", 0.0, 0};
  const auto r = RunTirmex(TirmexDescription(n, RandomAnalysis::kDc), Limited());
  if (RunFailed(r, v)) return v;
  std::map<std::string, double> ours;
  for (const std::string& line : Lines(r.File("last.txt"))) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    ours[name] = std::strtod(line.c_str() + equals + 1, nullptr);
  }
  const auto rows = WrdataRows(spiceDir / "op.txt");
  const std::vector<std::string> names = OutputNames(n);
  if (rows.empty() || rows[0].size() != names.size() + 1) {
    v.verdict = "ngspice failed";
    return v;
  }
  std::vector<double> theirs(rows[0].begin() + 1, rows[0].end()), peaks(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) peaks[i] = std::fabs(theirs[i]);
  Judge judge{v};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!ours.count(names[i])) {
      v.verdict = "no results";
      v.detail = names[i] + " is not in the saved solution";
      return v;
    }
    const double tolerance = 1e-6 * std::max(peaks[i], 1e-3 * Largest(peaks));
    judge.Check(ours[names[i]], theirs[i], tolerance, names[i]);
  }
  judge.Finish();
  return v;
}

AnalysisVerdict CompareAc(const RandomNetwork& n, const std::filesystem::path& spiceDir) {
  AnalysisVerdict v{"AC", "", "", 0.0, 0};
  const auto r = RunTirmex(TirmexDescription(n, RandomAnalysis::kAc), Limited());
  if (RunFailed(r, v)) return v;
  const auto ours = DumpRows(r.File("tirmex.dmp"));
  const auto theirs = WrdataRows(spiceDir / "ac.txt");
  const std::vector<std::string> names = OutputNames(n);
  if (theirs.empty() || theirs[0].size() != 2 * names.size() + 1) {
    v.verdict = "ngspice failed";
    return v;
  }
  if (ours.size() != theirs.size()) {
    v.verdict = "no results";
    v.detail = std::to_string(ours.size()) + " rows in the dump, " + std::to_string(theirs.size()) + " from ngspice";
    return v;
  }
  std::vector<double> peaks(names.size(), 0.0);
  for (const auto& row : theirs)
    for (std::size_t i = 0; i < names.size(); ++i) peaks[i] = std::max(peaks[i], std::hypot(row[1 + 2 * i], row[2 + 2 * i]));
  Judge judge{v};
  for (std::size_t k = 0; k < ours.size(); ++k) {
    const auto& row = theirs[k];
    if (ours[k].size() < 1 + 2 * names.size() || std::fabs(ours[k][0] - row[0]) > 1e-9 * row[0]) {
      v.verdict = "no results";
      v.detail = "dump row " + std::to_string(k) + " does not match ngspice's frequency " + Format(row[0]);
      return v;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      const double magnitude = std::hypot(row[1 + 2 * i], row[2 + 2 * i]);
      const double tolerance = 1e-6 * std::max(magnitude, 1e-3 * Largest(peaks));
      const std::string where = names[i] + " at " + Format(row[0]) + " Hz";
      judge.Check(ours[k][1 + 2 * i], magnitude, tolerance, "|" + where + "|");
      // The phase in degrees, whole turns apart counting as equal; its error weighs by the magnitude.
      double d = ours[k][2 + 2 * i] - std::atan2(row[2 + 2 * i], row[1 + 2 * i]) * 180.0 / kPi;
      d -= 360.0 * std::round(d / 360.0);
      judge.Check(d * kPi / 180.0 * magnitude, 0.0, tolerance, "phase of " + where + " (as its arc)");
    }
  }
  judge.Finish();
  return v;
}

// ngspice's value of column c at time t, linear between its points.
double Interpolate(const std::vector<std::vector<double>>& rows, std::size_t c, double t) {
  auto hi = std::lower_bound(rows.begin(), rows.end(), t,
                             [](const std::vector<double>& row, double time) { return row[0] < time; });
  if (hi == rows.end()) return rows.back()[c];
  if (hi == rows.begin() || (*hi)[0] == t) return (*hi)[c];
  const auto& a = *(hi - 1);
  const auto& b = *hi;
  return a[c] + (b[c] - a[c]) * (t - a[0]) / (b[0] - a[0]);
}

// Judges one tirmex transient of the network at an ERROR.
AnalysisVerdict JudgeTransient(const RandomNetwork& n, const std::vector<std::vector<double>>& theirs,
                               const std::string& parameters) {
  AnalysisVerdict v{"TRAN", "", "", 0.0, 0};
  const auto r = RunTirmex(TirmexDescription(n, RandomAnalysis::kTransient, parameters), Limited());
  if (RunFailed(r, v)) return v;
  const auto ours = DumpRows(r.File("tirmex.dmp"));
  const std::vector<std::string> names = OutputNames(n);
  if (ours.size() != 201) {
    v.verdict = "no results";
    v.detail = std::to_string(ours.size()) + " rows in the dump, 201 due";
    return v;
  }
  for (const auto& row : ours)
    if (row.size() < 1 + names.size()) {
      v.verdict = "no results";
      v.detail = "a dump row of " + std::to_string(row.size()) + " columns";
      return v;
    }
  if (theirs.empty()) {
    v.verdict = "ran";
    return v;
  }
  std::vector<double> peaks(names.size(), 0.0);
  for (const auto& row : theirs)
    for (std::size_t i = 0; i < names.size(); ++i) peaks[i] = std::max(peaks[i], std::fabs(row[1 + i]));
  // The integration's error test weighs a variable by the largest of 1 and its magnitude: a signal
  // below 1 is integrated to an absolute error. A run that agrees once the signals are taken at
  // that size is told apart from one that does not.
  const AnalysisVerdict unjudged = v;
  for (double least : {0.0, 1.0}) {
    AnalysisVerdict trial = unjudged;
    Judge judge{trial};
    for (const auto& row : ours)
      for (std::size_t i = 0; i < names.size(); ++i) {
        const double tolerance = 1e-3 * std::max({peaks[i], 1e-6 * Largest(peaks), least});
        judge.Check(row[1 + i], Interpolate(theirs, 1 + i, row[0]), tolerance,
                    names[i] + " at " + Format(row[0]) + " s");
      }
    judge.Finish();
    if (least == 0.0) v = trial;
    else if (v.verdict == "differs" && trial.verdict == "agrees") v.verdict = "differs below 1";
  }
  return v;
}

// A hundredth of an ERROR as the descriptions write it: 1E-6 gives 1E-8.
std::string Hundredth(const std::string& error) {
  const double tighter = std::strtod(error.c_str(), nullptr) / 100.0;
  const int exponent = static_cast<int>(std::floor(std::log10(tighter) + 1e-9));
  const double mantissa = tighter / std::pow(10.0, exponent);
  char text[32];
  if (std::fabs(mantissa - std::round(mantissa)) < 1e-9)
    std::snprintf(text, sizeof text, "%.0fE%d", std::round(mantissa), exponent);
  else
    std::snprintf(text, sizeof text, "%.6gE%d", mantissa, exponent);
  return text;
}

AnalysisVerdict CompareTransient(const RandomNetwork& n, const std::filesystem::path& spiceDir,
                                 const std::string& error) {
  const auto theirs = WrdataRows(spiceDir / "tran.txt");
  const std::string parameters = "ERROR=" + error + ";";
  if (theirs.size() < 2 || theirs[0].size() != OutputNames(n).size() + 1 ||
      theirs.back()[0] < std::strtod(n.span.c_str(), nullptr) * (1 - 1e-9)) {
    // With nothing to compare with, what tirmex made of the network still tells.
    AnalysisVerdict alone = JudgeTransient(n, {}, parameters);
    return {"TRAN", "ngspice failed, tirmex " + alone.verdict, alone.detail, 0.0, 0};
  }
  AnalysisVerdict v = JudgeTransient(n, theirs, parameters);
  if (v.verdict.rfind("differs", 0) != 0) return v;
  // What mends it tells the integration's accuracy (a tighter error test) from steps too long for
  // what the sources do (a largest step of a quarter of the grid's), and both from a wrong result.
  const std::string tighter = Hundredth(error);
  if (JudgeTransient(n, theirs, "ERROR=" + tighter + ";").verdict == "agrees")
    v.verdict += ", agrees at ERROR=" + tighter;
  else if (JudgeTransient(n, theirs, parameters + " HMAX=" + Format(std::strtod(n.gridStep.c_str(), nullptr) / 4) + ";")
               .verdict == "agrees")
    v.verdict += ", agrees with HMAX of a quarter grid step";
  else
    v.verdict += ", also at ERROR=" + tighter + " and with a short HMAX";
  return v;
}

// Whether ngspice wrote all three analyses, the transient up to its end.
bool SpiceFinished(const RandomNetwork& n, const std::filesystem::path& dir) {
  const auto tran = WrdataRows(dir / "tran.txt");
  return !WrdataRows(dir / "op.txt").empty() && !WrdataRows(dir / "ac.txt").empty() && tran.size() >= 2 &&
         tran.back()[0] >= std::strtod(n.span.c_str(), nullptr) * (1 - 1e-9);
}

}  // namespace

bool HaveNgspice() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

bool DifferentialOutcome::Agrees() const {
  for (const AnalysisVerdict& v : verdicts)
    if (v.verdict != "agrees") return false;
  return true;
}

std::string DifferentialOutcome::Disagreements() const {
  std::string text;
  for (const AnalysisVerdict& v : verdicts)
    if (v.verdict != "agrees") {
      text += v.analysis + " " + v.verdict;
      if (v.failingPoints > 0) text += " (" + std::to_string(v.failingPoints) + " points)";
      if (!v.detail.empty()) text += ": " + v.detail;
      text += "\n";
    }
  return text;
}

DifferentialOutcome CompareWithNgspice(const RandomNetwork& network, const std::string& transientError) {
  DifferentialOutcome outcome;
  outcome.network = network;
  // ngspice runs once for the three analyses, in a directory of its own.
  char pattern[] = "/tmp/tirmex_spice_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return outcome;
  const std::filesystem::path dir = pattern;
  for (int level = 0; level < kSpiceLevels; ++level) {
    std::ofstream(dir / "random.cir") << SpiceNetlist(network, level);
    const std::string command = "cd '" + dir.string() +
                                "' && rm -f op.txt ac.txt tran.txt && timeout 60 ngspice -b random.cir > ngspice.log 2>&1";
    // ngspice's exit status tells little of its analyses: their data files tell.
    (void)std::system(command.c_str());
    outcome.spiceLevel = level;
    if (SpiceFinished(network, dir)) break;
  }
  outcome.verdicts.push_back(CompareOperatingPoint(network, dir));
  outcome.verdicts.push_back(CompareAc(network, dir));
  outcome.verdicts.push_back(CompareTransient(network, dir, transientError));
  std::error_code ec;
  if (std::getenv("TIRMEX_KEEP_E2E") == nullptr) std::filesystem::remove_all(dir, ec);
  return outcome;
}

}  // namespace tirmex_test
