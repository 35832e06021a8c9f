// The first operating point as a user meets it: "tirmex -B" on a DC description shows one line per
// iteration of the solver on the console and the last one in the listing, counts the DC
// factorizations in the statistics, and ends a solve that fails with its numbered error. The point
// itself is read from the iterates that "-j" keeps and judged by the closed form and by ngspice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

const char* const kDiode =
    "Diode and resistor\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
    "$$D.C\n";
const char* const kDivider = "Divider\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n";

std::string Description(const char* network, const std::string& parameters = "") {
  return std::string(network) + (parameters.empty() ? "" : "$PAR: " + parameters + " END;\n") +
         "$OUT: V(" + (network == kDiode ? "A" : "OUT") + "); END;\n$$STOP\n";
}

// The iteration lines of a text (console or listing), as written.
std::vector<std::string> IterationLines(const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (line.find("I=") != std::string::npos && line.find("GAM=") != std::string::npos) found.push_back(line);
  return found;
}

// The count after "Number of factorizations:" in the DC-ANALYSIS block of the statistics.
int DcFactorizations(const std::string& listing) {
  const std::size_t at = listing.find("DC-ANALYSIS:");
  if (at == std::string::npos) return -1;
  const std::size_t count = listing.find("Number of factorizations:", at);
  return count == std::string::npos ? -1 : std::atoi(listing.c_str() + count + 25);
}

// The value of variable `name` in the last iterate that the Jacobian dump kept.
double LastIterate(const std::string& bytes, const std::string& name) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    if (at + 8 + length > bytes.size()) break;
    records.push_back(bytes.substr(at + 4, length));
    at += 8 + length;
  }
  if (records.empty() || records[0].size() != 8) return std::nan("");
  std::int32_t counts[2] = {};
  std::memcpy(counts, records[0].data(), sizeof counts);
  const std::size_t n = static_cast<std::size_t>(counts[0]), nnz = static_cast<std::size_t>(counts[1]);
  std::size_t index = 0;
  for (std::size_t i = 1; i <= n && i < records.size(); ++i)
    if (records[i].substr(0, records[i].find(' ')) == name) index = i;
  const std::size_t copy = 1 + n + nnz;
  if (index == 0 || records.size() < 1 + n + nnz + copy) return std::nan("");
  const std::size_t last = records.size() - copy;  // the (step, iteration) record of the last copy
  double value = 0.0;
  if (records[last + index].size() != sizeof value) return std::nan("");
  std::memcpy(&value, records[last + index].data(), sizeof value);
  return value;
}

double LambertW(double z) {
  double w = std::log(z) - std::log(std::log(z));
  for (int i = 0; i < 100; ++i) w -= (w + std::log(w) - std::log(z)) / (1.0 + 1.0 / w);
  return w;
}

// V(A) of the diode circuit from ngspice, or NaN when ngspice is not installed.
double NgspiceDiodeVoltage(const std::filesystem::path& dir) {
  if (std::system("command -v ngspice > /dev/null 2>&1") != 0) return std::nan("");
  const std::filesystem::path netlist = dir / "diode.cir";
  std::ofstream(netlist) << "diode and resistor\nV1 in 0 5\nR1 in a 1k\nB1 a 0 I=1e-14*(exp(V(a)/0.025)-1)\n"
                            ".options reltol=1e-12 abstol=1e-20 vntol=1e-15\n.control\nset numdgt=15\nop\n"
                            "print v(a)\n.endc\n.end\n";
  const std::string command = "cd '" + dir.string() + "' && ngspice -b diode.cir 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nan("");
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  std::smatch m;
  if (!std::regex_search(output, m, std::regex(R"(v\(a\) = ([-+0-9.eE]+))"))) return std::nan("");
  return std::stod(m[1]);
}

TEST(OperatingPoint, DiodeIterationsOnTheConsoleAndTheLastInTheListing) {
  RunOptions options;
  options.args = {"-B", "-j", "3"};
  const auto r = RunTirmex(Description(kDiode), options);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> shown = IterationLines(r.console);
  ASSERT_GE(shown.size(), 2u) << r.console;
  const std::regex line(R"(I=[ 0-9]{4}  GAM=\d\.\d{3}D[+-]\d\d  GNORM=\d\.\d{3}D[+-]\d\d  )"
                        R"(HNORM=\d\.\d{3}D[+-]\d\d  (NEWT|GRAD|COMP) NDIAG=[ 0-9]{3})");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(std::regex_match(shown[i], line)) << shown[i];
    EXPECT_LE(shown[i].size(), 72u);
    EXPECT_EQ(std::atoi(shown[i].c_str() + 2), static_cast<int>(i + 1));
  }
  // The solve ends on Newton steps.
  EXPECT_NE(shown.back().find(" NEWT "), std::string::npos);

  // The listing has the last line alone, after two empty lines and before a blank one.
  const std::vector<std::string> listed = IterationLines(r.listing);
  ASSERT_EQ(listed.size(), 1u) << r.listing;
  EXPECT_EQ(listed[0], " " + shown.back());
  const std::vector<std::string> lines = Lines(r.listing);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != listed[0]) ++at;
  ASSERT_GE(at, 2u);
  EXPECT_EQ(lines[at - 1].find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(lines[at - 2].find_first_not_of(' '), std::string::npos);
  ASSERT_LT(at + 1, lines.size());
  EXPECT_EQ(lines[at + 1].find_first_not_of(' '), std::string::npos);

  // One factorization per iteration.
  EXPECT_EQ(DcFactorizations(r.listing), static_cast<int>(shown.size()));

  // The point: Lambert's W, and ngspice on the same circuit where it is installed.
  const double z = 1e3 * 1e-14 / 0.025 * std::exp((5.0 + 1e-11) / 0.025);
  const double expected = 5.0 + 1e-11 - 0.025 * LambertW(z);
  ASSERT_TRUE(r.HasFile("tirmex.jac"));
  const double va = LastIterate(r.File("tirmex.jac"), "V(A)");
  EXPECT_NEAR(va, expected, 1e-9 * expected);
  const double spice = NgspiceDiodeVoltage(r.dir);
  if (std::isnan(spice)) GTEST_SKIP() << "ngspice is not installed";
  EXPECT_NEAR(va, spice, 1e-9 * spice);
}

TEST(OperatingPoint, LinearCircuitTakesOnePlainStepAndWritesNoClosingLine) {
  const auto r = RunTirmex(Description(kDivider));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> shown = IterationLines(r.console);
  ASSERT_EQ(shown.size(), 1u) << r.console;
  // The method column is blank.
  EXPECT_EQ(shown[0].substr(0, 4), "I=  ");
  EXPECT_EQ(shown[0].substr(55, 13), "       NDIAG=");
  EXPECT_TRUE(IterationLines(r.listing).empty()) << r.listing;
  EXPECT_EQ(DcFactorizations(r.listing), 1);
}

TEST(OperatingPoint, MethodTransiWritesNoClosingLine) {
  const auto r = RunTirmex(Description(kDiode, "METHOD=TRANSI;"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_GE(IterationLines(r.console).size(), 2u);
  EXPECT_TRUE(IterationLines(r.listing).empty()) << r.listing;
}

// A solve that runs out of iterations ends the run with its error; the console keeps every line. A
// limit beyond what a count holds is the largest count.
TEST(OperatingPoint, IterationLimitEndsTheRunWithItsError) {
  struct Case {
    const char* maxit;
    std::size_t lines;
    int exitStatus;
    const char* error;
    const char* text;
  };
  const Case cases[] = {
      {"MAXIT=3;", 3, 1, " Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution"},
      {"MAXIT=0;", 0, 1, " Error 606  (in D.C. ANALYSIS)", " Non-linear equations: Divergence or slow convergence"},
      {"MAXIT=-7;", 0, 1, " Error 606  (in D.C. ANALYSIS)", " Non-linear equations: Divergence or slow convergence"},
      {"MAXIT=1E30;", 17, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxit);
    const auto r = RunTirmex(Description(kDiode, c.maxit));
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    EXPECT_EQ(IterationLines(r.console).size(), c.lines) << r.console;
    if (c.error == nullptr) continue;
    const std::vector<std::string> block = tirmex_test::ErrorBlockAfter(r.listing, "$$STOP", 2);
    ASSERT_EQ(block.size(), 2u) << r.listing;
    EXPECT_EQ(block[0], c.error);
    EXPECT_EQ(block[1], c.text);
  }
}

// A component that cannot be evaluated inside nested models names itself and the models around it.
TEST(OperatingPoint, EvaluationErrorNamesTheModelsAroundTheComponent) {
  const auto r = RunTirmex(
      "Failing\n$$DES\n$MOD:\nINNER(P);\nJX(P,0)=1m*LOG(V(P));\nR9(P,0)=1k;\nEND;\n$MOD:\nOUTER(P);\nX2(P)=INNER;\n"
      "END;\n$NET:\nR1(A,0)=1k;\nX1(A)=OUTER;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 1);
  const std::vector<std::string> block = tirmex_test::ErrorBlockAfter(r.listing, "$$STOP", 7);
  ASSERT_EQ(block.size(), 7u) << r.listing;
  EXPECT_EQ(block[0], " Error 508  (in D.C. ANALYSIS)");
  EXPECT_EQ(block[4], " in specification of JX in $MODEL: INNER");
  EXPECT_EQ(block[5], " referenced from X2 in $MODEL: OUTER");
  EXPECT_EQ(block[6], " referenced from X1 in $NET");
}

}  // namespace
