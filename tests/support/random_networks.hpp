#pragma once
// Seeded random RLC networks with one time-dependent source, written both as a tirmex description and
// as an ngspice netlist, so that one seed gives the same circuit to both simulators. The networks are
// connected and regular (every node has a DC path to ground, no loop of inductors and the voltage
// source); dead ends (a node met by one resistor or inductor) and floating branches (a small
// sub-network that meets the rest at one node only) are part of the draw.
#include <cstdint>
#include <string>
#include <vector>

namespace tirmex_test {

struct RandomElement {
  char kind = 'R';    // 'R', 'L' or 'C'
  std::string name;   // R1, L2, C3 ...
  std::string a, b;   // node names, "0" for ground
  std::string value;  // six significant digits, written alike in both netlists
};

enum class SourceShape { kStep, kRamp, kSine };

struct RandomNetwork {
  std::uint64_t seed = 0;
  std::vector<std::string> nodes;  // every node but ground, in the order the outputs list them
  std::vector<RandomElement> elements;
  bool currentSource = false;      // J1 from sourceFrom to sourceTo, else E1(IN,0)
  std::string sourceFrom, sourceTo;
  SourceShape shape = SourceShape::kStep;
  std::string offset;      // the value at TIME=0 (the operating point's)
  std::string change;      // step: the step's height; ramp: its rise over the span; sine: its amplitude
  std::string frequency;   // sine only
  std::string rise;        // step only: the step rises linearly over this time from 0
  std::string span;        // transient from 0 to span
  std::string gridStep;    // its output grid
  std::string fStart, fStop;  // AC sweep, five points per decade
  // Features of the draw that classify failures.
  bool deadEnd = false, floatingBranch = false, inductorCutSet = false, capacitorSourceLoop = false;

  std::vector<std::string> Inductors() const;
  // "step/E, 5 nodes, 9 elements, dead end, inductor cut-set" and the like.
  std::string Summary() const;
};

RandomNetwork MakeRandomNetwork(std::uint64_t seed);

enum class RandomAnalysis { kDc, kAc, kTransient };

// The description of one analysis of the network. The DC description saves the operating point as
// text in "last.txt"; the AC one dumps FREQ and then MAGN and ANGLE of every output, the transient
// one TIME and every output on its grid, both to "tirmex.dmp" with 16 digits (the dump leaves out
// a record that repeats the one before, so each names its point). The transient starts from the
// operating point and runs with the given parameters. Outputs: V of every node, then I of every inductor.
std::string TirmexDescription(const RandomNetwork& network, RandomAnalysis analysis,
                              const std::string& parameters = "ERROR=1E-6;");

// The ngspice netlist of all three analyses, writing "op.txt", "ac.txt" and "tran.txt" (wrdata, one
// column pair per complex AC output) with the outputs in the same order, its largest step a
// twentieth of the output grid's. ngspice fails ("timestep too small") on some regular networks
// at tight tolerances, so the transient's settings come in levels from the tightest (0) to
// ngspice's defaults (kSpiceLevels - 1); the comparison takes the first level that runs through.
constexpr int kSpiceLevels = 4;
std::string SpiceNetlist(const RandomNetwork& network, int level = 0);

// The output names in tirmex's spelling: V(N1) ... I(L1) ...
std::vector<std::string> OutputNames(const RandomNetwork& network);

}  // namespace tirmex_test
