// Results of "tirmex -B" against ngspice on equivalent netlists (tests/data/spice: a description and
// a netlist per case, the netlist's tolerances tightened and its values written with wrdata). The
// operating point is read from the text saved solution that each description asks for, a sweep
// from its dump file. Skipped
// where ngspice is not installed; scripts/setup installs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;
using tirmex_test::WrdataRows;

namespace {

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(TIRMEX_TEST_DATA) + "/spice/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool HaveNgspice() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

// The columns of ngspice's wrdata file after its scale column.
std::vector<double> SpiceColumns(const std::filesystem::path& dir, const std::string& netlist) {
  // ngspice's exit status tells nothing of the analysis: the written columns do.
  const std::string command = "cd '" + dir.string() + "' && ngspice -b '" + netlist + "' > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  static_cast<void>(status);
  std::ifstream in(dir / "out.txt");
  std::vector<double> columns;
  double v = 0;
  in >> v;  // the scale
  while (in >> v) columns.push_back(v);
  return columns;
}

// The values of the text saved solution, by variable name ("V(A)").
std::map<std::string, double> SavedSolution(const std::string& text) {
  std::map<std::string, double> values;
  for (const std::string& line : Lines(text)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = std::strtod(line.c_str() + equals + 1, nullptr);
  }
  return values;
}

struct Signal {
  const char* name;  // in tirmex's saved solution
  int column;        // in the wrdata columns, from 0
  double tolerance;  // relative
};
struct Case {
  const char* name;
  std::vector<Signal> signals;
};

std::vector<Signal> ChainSignals() {
  static const char* const names[] = {"V(N1)", "V(N2)", "V(N3)", "V(N4)", "V(N5)",
                                      "V(N6)", "V(N7)", "V(N8)", "V(N9)", "V(N10)"};
  std::vector<Signal> signals;
  for (int k = 1; k <= 10; ++k) signals.push_back({names[k - 1], k, 1e-6});
  return signals;
}

TEST(SpiceComparison, OperatingPointsAgreeWithNgspice) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const Case cases[] = {
      {"bridge", {{"V(IN)", 0, 1e-9}, {"V(A)", 1, 1e-9}, {"V(B)", 2, 1e-9}}},
      {"diode", {{"V(IN)", 0, 1e-9}, {"V(A)", 1, 1e-6}}},
      {"diode_chain", ChainSignals()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.files[std::string(c.name) + ".cir"] = ReadData(std::string(c.name) + ".cir");
    const auto r = RunTirmex(ReadData(std::string(c.name) + ".trx"), options);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    ASSERT_TRUE(r.HasFile("last.txt")) << r.listing;
    const std::map<std::string, double> ours = SavedSolution(r.File("last.txt"));
    const std::vector<double> theirs = SpiceColumns(r.dir, std::string(c.name) + ".cir");
    ASSERT_FALSE(theirs.empty());
    for (const Signal& s : c.signals) {
      ASSERT_TRUE(ours.count(s.name)) << s.name << "\n" << r.File("last.txt");
      ASSERT_LT(static_cast<std::size_t>(s.column), theirs.size());
      const double expected = theirs[static_cast<std::size_t>(s.column)];
      EXPECT_NEAR(ours.at(s.name), expected, s.tolerance * std::fabs(expected)) << s.name;
    }
  }
}

// The rows of ngspice's wrdata file of a sweep: the swept value, then the columns.
std::vector<std::vector<double>> SpiceRows(const std::filesystem::path& dir, const std::string& netlist) {
  const std::string command = "cd '" + dir.string() + "' && ngspice -b '" + netlist + "' > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  static_cast<void>(status);
  return WrdataRows(dir / "out.txt");
}

// The ten-stage chain swept from 0 to 5 V: every probe of every point within 1e-6 of ngspice (1e-9 V
// near zero, where both are below the tolerances).
TEST(SpiceComparison, SweepsAgreeWithNgspice) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const auto r = RunTirmex(ReadData("diode_chain_sweep.trx"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::vector<double>> ours = DumpRows(r.File("tirmex.dmp"));
  std::ofstream(r.dir / "sweep.cir") << ReadData("diode_chain_sweep.cir");
  const std::vector<std::vector<double>> theirs = SpiceRows(r.dir, "sweep.cir");
  ASSERT_EQ(ours.size(), 11u) << r.File("tirmex.dmp");
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t j = 0; j < ours.size(); ++j) {
    ASSERT_EQ(ours[j].size(), 3u);
    ASSERT_EQ(theirs[j].size(), 4u);
    for (std::size_t c = 0; c < 3; ++c) {
      const double expected = theirs[j][c + 1];
      EXPECT_NEAR(ours[j][c], expected, std::max(1e-6 * std::fabs(expected), 1e-9))
          << "point " << j << " (" << theirs[j][0] << " V), probe " << c;
    }
  }
}

}  // namespace
