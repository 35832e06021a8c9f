// Runs a range of seeds of random networks through tirmex and ngspice (support/spice_differential.hpp)
// and counts the seeds that do not agree, by analysis and verdict. scripts/random-spice calls it.
//
// Usage: tirmex_random_spice [-j N] [-e ERROR] FIRST LAST   the seeds FIRST to LAST, N at a time
//                                                          (default 1), transients at ERROR (1E-6)
//        tirmex_random_spice --show SEED                   the three descriptions and the netlist of one seed
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "support/random_networks.hpp"
#include "support/spice_differential.hpp"

using tirmex_test::CompareWithNgspice;
using tirmex_test::MakeRandomNetwork;
using tirmex_test::RandomAnalysis;
using tirmex_test::RandomNetwork;

namespace {

int Show(std::uint64_t seed) {
  const RandomNetwork n = MakeRandomNetwork(seed);
  std::printf("# %s\n# ---- DC description\n%s# ---- AC description\n%s# ---- transient description\n%s"
              "# ---- ngspice netlist (the tightest of its levels)\n%s",
              n.Summary().c_str(), TirmexDescription(n, RandomAnalysis::kDc).c_str(),
              TirmexDescription(n, RandomAnalysis::kAc).c_str(),
              TirmexDescription(n, RandomAnalysis::kTransient).c_str(), SpiceNetlist(n).c_str());
  return 0;
}

struct Tally {
  int seeds = 0;
  std::map<std::string, int> features;  // summary words of the seeds' networks
  std::vector<std::uint64_t> examples;
};

// The network's summary, and ngspice's tolerance level when it is not the tightest.
std::string Summary(const tirmex_test::DifferentialOutcome& o) {
  return o.network.Summary() + (o.spiceLevel == 0 ? "" : ", ngspice level " + std::to_string(o.spiceLevel));
}

void CountFeatures(Tally& t, const tirmex_test::DifferentialOutcome& o) {
  static const char* const words[] = {"step", "ramp", "sine", "/E", "/J", "dead end", "floating branch",
                                      "inductor cut-set", "capacitor-source loop", "no states", "ngspice level 1", "ngspice level 2", "ngspice level 3"};
  const std::string summary = Summary(o);
  for (const char* w : words)
    if (summary.find(w) != std::string::npos) ++t.features[w];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return Show(std::strtoull(argv[2], nullptr, 10));
  int jobs = 1;
  std::string error = "1E-6";
  while (argc >= 5 && (std::strcmp(argv[1], "-j") == 0 || std::strcmp(argv[1], "-e") == 0)) {
    if (std::strcmp(argv[1], "-j") == 0)
      jobs = std::max(1, std::atoi(argv[2]));
    else
      error = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3 || !(std::strtod(error.c_str(), nullptr) > 0.0)) {
    std::fprintf(stderr, "usage: %s [-j N] [-e ERROR] FIRST LAST | --show SEED\n", argv[0]);
    return 2;
  }
  if (!tirmex_test::HaveNgspice()) {
    std::fprintf(stderr, "ngspice is not installed\n");
    return 2;
  }
  const std::uint64_t first = std::strtoull(argv[1], nullptr, 10), last = std::strtoull(argv[2], nullptr, 10);
  if (last < first) return 2;
  // The seeds run side by side; their lines are printed in seed order.
  std::vector<tirmex_test::DifferentialOutcome> outcomes(last - first + 1);
  std::vector<bool> done(outcomes.size(), false);
  std::atomic<std::uint64_t> next{first};
  std::mutex lock;
  std::size_t printed = 0;
  std::map<std::string, Tally> classes;
  Tally all;
  int agreeing = 0;
  auto report = [&](std::size_t i) {
    const auto& outcome = outcomes[i];
    const auto seed = static_cast<unsigned long long>(first + i);
    ++all.seeds;
    CountFeatures(all, outcome);
    if (outcome.Agrees()) {
      ++agreeing;
      // How close the transient came, in its tolerance: the measure that follows ERROR.
      double closeness = 0.0;
      for (const auto& v : outcome.verdicts)
        if (v.analysis == "TRAN") closeness = v.worst;
      std::printf("seed %llu: agrees (%s), transient within %.3g of its tolerance\n", seed, Summary(outcome).c_str(),
                  closeness);
    } else {
      std::printf("seed %llu: (%s)\n%s", seed, Summary(outcome).c_str(), outcome.Disagreements().c_str());
      for (const auto& v : outcome.verdicts) {
        if (v.verdict == "agrees") continue;
        Tally& t = classes[v.analysis + " " + v.verdict];
        ++t.seeds;
        CountFeatures(t, outcome);
        if (t.examples.size() < 12) t.examples.push_back(first + i);
      }
    }
    std::fflush(stdout);
  };
  auto work = [&]() {
    for (std::uint64_t seed = next++; seed <= last; seed = next++) {
      auto outcome = CompareWithNgspice(MakeRandomNetwork(seed), error);
      std::lock_guard<std::mutex> hold(lock);
      outcomes[seed - first] = std::move(outcome);
      done[seed - first] = true;
      while (printed < done.size() && done[printed]) report(printed++);
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
  for (auto& w : workers) w.join();
  auto print = [](const char* head, const Tally& t) {
    std::printf("%s: %d seeds;", head, t.seeds);
    for (const auto& [word, count] : t.features) std::printf(" %s %d,", word.c_str(), count);
    if (!t.examples.empty()) {
      std::printf(" e.g. seeds");
      for (auto s : t.examples) std::printf(" %llu", static_cast<unsigned long long>(s));
    }
    std::printf("\n");
  };
  std::printf("== seeds %llu to %llu, transients at ERROR=%s: %d ran, %d agree in all three analyses\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), error.c_str(), all.seeds,
              agreeing);
  print("== all", all);
  for (const auto& [name, t] : classes) print(("== " + name).c_str(), t);
  return 0;
}
