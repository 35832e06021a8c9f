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
#include <map>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/closed_forms.hpp"
#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

using tirmex_test::LambertW;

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

// SET in the $INITIAL of the D.C section holds a capacitor voltage while the operating point is
// solved, and only then. From 10 V through R3 to a capacitor held at 4 V: V(C) = 4, I(R3) = 6 mA, and
// the transient after it starts from 4 V and charges freely, v = 10 - 6 exp(-t / RC). A capacitor
// whose one path is a 1 TOhm leak decays with RC = 1 s once the hold is gone: nothing of the hold,
// which is far larger than that conductance, stays in the network.
TEST(OperatingPoint, SetHoldsACapacitorVoltageForTheOperatingPointOnly) {
  struct Case {
    const char* name;
    const char* network;
    const char* time;
    double settled, tau;  // v(t) = settled + (4 - settled) exp(-t / tau)
    double current;       // I(R3) at the operating point
    int rows;             // grid times of the transient
  };
  const Case cases[] = {
      {"charged through R3", "E1(IN,0)=10;\nR3(IN,C)=1k;\nC1(C,0)=1u;\n", "TIME=0,3m,1m;", 10.0, 1e-3, 6e-3, 4},
      {"a 1 TOhm leak", "E1(IN,0)=1;\nR3(IN,0)=1k;\nC1(C,0)=1p;\nR2(C,0)=1T;\n", "TIME=0,2,0.5;", 0.0, 1.0, 1e-3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex(std::string("Held capacitor\n$$DES\n$NET:\n") + c.network +
                             "END;\n$$D.C\n$INITIAL: SET(V(C1)=4); END;\n$OUT: V(C); I(R3); END;\n$$TRA\n$PAR: " +
                             c.time + " ERROR=1E-6; END;\n$OUT: V(C); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::string e = R"((-?[0-9]\.[0-9]{6}E[-+][0-9]{2}))";
    const std::regex held(R"(^  TIME= 0\.000000E\+00    V\(C\): +)" + e + "$");
    const std::regex current(R"(^ +I\(R3\): +)" + e + "$");
    const std::regex row("^ +" + e + " +" + e + "$");
    std::smatch m;
    int points = 0, rows = 0;
    for (const std::string& line : Lines(r.listing)) {
      if (std::regex_match(line, m, held)) {
        ++points;
        EXPECT_NEAR(std::stod(m[1]), 4.0, 1e-5) << line;
      } else if (std::regex_match(line, m, current)) {
        EXPECT_NEAR(std::stod(m[1]), c.current, 1e-8) << line;
      } else if (std::regex_match(line, m, row)) {
        ++rows;
        const double t = std::stod(m[1]);
        EXPECT_NEAR(std::stod(m[2]), c.settled + (4.0 - c.settled) * std::exp(-t / c.tau), 1e-4 * 6.0) << line;
      }
    }
    EXPECT_EQ(points, 1) << r.listing;
    EXPECT_EQ(rows, c.rows) << r.listing;
  }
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

// The solves inside the pseudo-transient close no listing line; the DC solve that follows it is an
// ordinary one and closes with its last iteration, as the solve without TRANSI does. The table keeps
// the DC layout (no TIME column from the integration).
TEST(OperatingPoint, MethodTransiClosesOnlyTheFinalSolve) {
  const auto r = RunTirmex(Description(kDiode, "METHOD=TRANSI;"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  EXPECT_GE(IterationLines(r.console).size(), 2u);
  const std::vector<std::string> closing = IterationLines(r.listing);
  ASSERT_EQ(closing.size(), 1u) << r.listing;
  const std::vector<std::string> console = IterationLines(r.console);
  // The listing's line begins with its carriage-control blank.
  EXPECT_EQ(closing[0], " " + console.back());
  // The pseudo-transient's factorizations count apart: the DC block holds the final solve's alone.
  EXPECT_EQ(DcFactorizations(r.listing), std::atoi(closing[0].c_str() + closing[0].find("I=") + 2)) << r.listing;
  const auto plain = RunTirmex(Description(kDiode));
  ASSERT_EQ(plain.exitStatus, 0) << plain.listing;
  auto valueLine = [](const std::string& listing) {
    for (const std::string& line : Lines(listing))
      if (line.find("V(A):") != std::string::npos) return line;
    return std::string();
  };
  EXPECT_EQ(valueLine(r.listing), valueLine(plain.listing)) << r.listing;
  EXPECT_EQ(r.listing.find("  TIME  "), std::string::npos) << r.listing;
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
    const char* code;  // the solver's own code for the error
  };
  const Case cases[] = {
      {"MAXIT=3;", 3, 1, " Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution",
       " Error code:   5  in suboutine level:"},
      {"MAXIT=0;", 0, 1, " Error 606  (in D.C. ANALYSIS)", " Non-linear equations: Divergence or slow convergence",
       " Error code:   4  in suboutine level:"},
      {"MAXIT=-7;", 0, 1, " Error 606  (in D.C. ANALYSIS)", " Non-linear equations: Divergence or slow convergence",
       " Error code:   4  in suboutine level:"},
      // The source's node starts at its 5 V (the node estimate), not at 0.
      {"MAXIT=1E30;", 14, 0, nullptr, nullptr, nullptr},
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
    EXPECT_NE(r.listing.find(std::string(c.code) + "\n [TIRMEX]"), std::string::npos) << r.listing;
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


// Two blocs coupled both ways, the later variables in the first bloc: V(B) = V(A)/2 is solved with
// the latest V(A), then V(A) = V(B)/2 + 1 with the new V(B), a Gauss-Seidel sweep whose error falls
// by four each outer iteration. "-show blocit" lists the variables with their blocs on the console
// and, on the diagnostic console, each outer iteration's vector after each bloc, sorted by bloc,
// with the norms of the whole system's residual.
const char* const kTwoBlocs =
    "Two coupled blocs\n$$DES\n$NET:\nE1(A,0)=0.5*V(B)+1;\nR1(A,0)=1k;\nE2(B,0)=0.5*V(A);\nR2(B,0)=1k;\nEND;\n"
    "$BLO:\nTYPE=NEWTON;\nV(B); I(E2);\nEND;\n$BLO:\nTYPE=NEWTON;\nV(A); I(E1);\nEND;\n$$D.C\n";

// The sweep worked by hand: per outer iteration the vector after each bloc, and the norms.
struct Sweep {
  std::vector<std::map<std::string, double>> afterBloc[2];
  std::vector<double> residual, weighted, rate;
};

Sweep HandSweep(double eps, int limit) {
  Sweep s;
  std::map<std::string, double> x = {{"V(A)", 0.0}, {"I(E1)", 0.0}, {"V(B)", 0.0}, {"I(E2)", 0.0}};
  std::vector<std::map<std::string, double>> history;
  for (int k = 0; k < limit; ++k) {
    const double before = x["V(A)"];
    x["V(B)"] = 0.5 * x["V(A)"];
    x["I(E2)"] = -x["V(B)"] / 1e3;
    s.afterBloc[0].push_back(x);
    x["V(A)"] = 0.5 * x["V(B)"] + 1.0;
    x["I(E1)"] = -x["V(A)"] / 1e3;
    s.afterBloc[1].push_back(x);
    // Only E2's equation, V(B) - V(A)/2, is left unsolved: by the change of V(A); its row is I(E2)'s.
    const double f = 0.5 * std::fabs(x["V(A)"] - before);
    s.residual.push_back(f);
    s.weighted.push_back(f / std::fabs(x["I(E2)"]));
    history.push_back(x);
    if (k > 1) {
      double d1 = 0.0, d2 = 0.0;
      const auto& last = history[static_cast<std::size_t>(k - 1)];
      const auto& older = history[static_cast<std::size_t>(k - 2)];
      for (const auto& [name, value] : x) {
        d1 += std::fabs(value - last.at(name));
        d2 += std::fabs(last.at(name) - older.at(name));
      }
      s.rate.push_back(d1 / d2);
    } else {
      s.rate.push_back(std::nan(""));
    }
    if (f < eps && s.weighted.back() < eps) break;
  }
  return s;
}

TEST(OperatingPoint, TwoBlocsShowTheirBlocIteration) {
  RunOptions options;
  options.args = {"-B", "-show", "blocit"};
  const double eps = 1e-9;
  const auto r = RunTirmex(std::string(kTwoBlocs) + "$PAR: ERROR=1E-9; END;\n$OUT: V(A); END;\n$$STOP\n", options);
  ASSERT_EQ(r.exitStatus, 0) << r.listing << r.errors;

  // The console lists the variables with their blocs; the table shows them sorted by bloc.
  std::vector<std::pair<int, std::string>> listed;  // (bloc, name) in numbering order
  std::map<std::string, int> number;
  const std::regex entry(R"( *(\d+), *(\d+): (\S+))");
  for (const std::string& line : Lines(r.console)) {
    std::smatch m;
    if (!std::regex_match(line, m, entry)) continue;
    number[m[3]] = std::stoi(m[1]);
    listed.emplace_back(std::stoi(m[2]), m[3]);
  }
  ASSERT_EQ(listed.size(), 4u) << r.console;
  EXPECT_EQ(listed[static_cast<std::size_t>(number.at("V(B)") - 1)].first, 1);
  EXPECT_EQ(listed[static_cast<std::size_t>(number.at("V(A)") - 1)].first, 2);
  std::vector<std::pair<int, std::string>> sorted = listed;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const Sweep hand = HandSweep(eps, 500);
  const std::size_t outer = hand.residual.size();
  ASSERT_GE(outer, 3u);
  const std::vector<std::string> lines = Lines(r.errors);
  std::size_t at = 0;
  // "%d %-18s", then "%20.12e" per bloc.
  const std::regex row(R"((\d) (.{18})( [ -]\d\.\d{12}e[+-]\d\d)( [ -]\d\.\d{12}e[+-]\d\d))");
  auto value = [&](const std::string& line, const char* head) {
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    return std::atof(line.c_str() + std::strlen(head));
  };
  for (std::size_t k = 0; k < outer; ++k) {
    SCOPED_TRACE("outer iteration " + std::to_string(k + 1));
    while (at < lines.size() && lines[at].rfind("Iteration #", 0) != 0) ++at;
    ASSERT_LT(at + 9, lines.size()) << r.errors;
    EXPECT_EQ(lines[at], "Iteration #" + std::to_string(k + 1) + ": Global solution vector after having solved:");
    EXPECT_EQ(lines[at + 1], std::string(14, ' ') + "              bloc 1              bloc 2");
    for (std::size_t i = 0; i < 4; ++i) {
      std::smatch m;
      const std::string& line = lines[at + 2 + i];
      ASSERT_TRUE(std::regex_match(line, m, row)) << line;
      EXPECT_EQ(std::stoi(m[1]), sorted[i].first);
      const std::string name = sorted[i].second;
      EXPECT_EQ(m[2].str(), name + std::string(18 - name.size(), ' '));
      for (int b = 0; b < 2; ++b) {
        const double expected = hand.afterBloc[b][k].at(name);
        EXPECT_NEAR(std::stod(m[3 + b]), expected, 1e-11 * std::fabs(expected) + 1e-15) << name;
      }
    }
    EXPECT_NEAR(value(lines[at + 6], "Norm2 of residual vector: "), hand.residual[k], 1e-5 * hand.residual[k]);
    EXPECT_NEAR(value(lines[at + 7], "Norm2 of weighted residual vector: "), hand.weighted[k], 1e-5 * hand.weighted[k]);
    std::size_t next = at + 8;
    if (k > 1) {
      // The rate is a quarter; late in the sweep the differences near rounding blur its last digits.
      EXPECT_NEAR(value(lines[next], "Convergence rate: "), hand.rate[k], 1e-3 * hand.rate[k]);
      EXPECT_NEAR(hand.rate[k], 0.25, 1e-3);
      ++next;
    }
    ASSERT_LT(next + 1, lines.size());
    EXPECT_EQ(lines[next], "");
    EXPECT_EQ(lines[next + 1], "");
    at = next;
  }
  // The sweep stops at the first outer iteration whose norms are both below ERROR.
  EXPECT_EQ(r.errors.find("Iteration #" + std::to_string(outer + 1) + ":"), std::string::npos) << r.errors;
  EXPECT_LT(hand.residual.back(), eps);
  EXPECT_NEAR(hand.afterBloc[1].back().at("V(A)"), 4.0 / 3.0, 1e-9);
  // Each bloc is linear: one plain step per bloc and outer iteration.
  EXPECT_EQ(IterationLines(r.console).size(), 2 * outer);
}

// The bloc iteration's ends: the outer limit (each bloc solved, the whole never within ERROR) and a
// bloc whose own solve runs out of iterations, which ends everything at once.
TEST(OperatingPoint, BlocIterationFailuresEndTheRun) {
  struct Case {
    std::string description;
    const char* error;
    const char* text;
    std::size_t tables;
    const char* code;  // the solver's own code for the error
  };
  const Case cases[] = {
      {std::string(kTwoBlocs) + "$PAR: ERROR=1E-9; MAXIT=3; END;\n$OUT: V(A); END;\n$$STOP\n",
       " Error 628  (in D.C. ANALYSIS)", " No convergence in global bloc iteration", 3,
       " Error code:   3  in suboutine level:"},
      {"Diode bloc\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nE2(B,0)=V(A);\n"
       "R2(B,0)=1k;\nEND;\n$BLO:\nTYPE=NEWTON;\nV(IN); I(E1); V(A);\nEND;\n$BLO:\nTYPE=NEWTON;\nV(B); I(E2);\nEND;\n"
       "$$D.C\n$PAR: MAXIT=3; END;\n$OUT: V(A); END;\n$$STOP\n",
       " Error 608  (in D.C. ANALYSIS)", " Divergence in non-linear equation solution", 0,
       " Error code:   2  in suboutine level:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RunOptions options;
    options.args = {"-B", "-show", "blocit"};
    const auto r = RunTirmex(c.description, options);
    EXPECT_EQ(r.exitStatus, 1);
    const std::vector<std::string> block = tirmex_test::ErrorBlockAfter(r.listing, "$$STOP", 2);
    ASSERT_EQ(block.size(), 2u) << r.listing;
    EXPECT_EQ(block[0], c.error);
    EXPECT_EQ(block[1], c.text);
    EXPECT_NE(r.listing.find(std::string(c.code) + "\n [TIRMEX]"), std::string::npos) << r.listing;
    std::size_t tables = 0;
    for (const std::string& line : Lines(r.errors)) tables += line.rfind("Iteration #", 0) == 0 ? 1 : 0;
    EXPECT_EQ(tables, c.tables) << r.errors;
  }
}

// The number after "label:" in a listing, NaN when the label is not there.
double ListedValue(const std::string& listing, const std::string& label) {
  const std::size_t at = listing.find(label + ":");
  return at == std::string::npos ? std::nan("") : std::strtod(listing.c_str() + at + label.size() + 1, nullptr);
}

// The network of a branch chosen by V(B): RX = 1k when V(B) > 5, else 3k, RX from B to C and RY from
// C to ground. With Rp = R2 || (RX + RY), V(B) = E Rp / (R1 + Rp) and V(C) = V(B) RY / (RX + RY).
std::string BranchedNetwork(const std::string& ry, const std::string& more) {
  return "Branch on an unknown\n$$DES\n$NET:\nE1(A,0)=20;\nR1(A,B)=1k;\nR2(B,0)=1k;\n"
         "IF(V(B).GT.5)THEN RX(B,C)=1k; ELSE RX(B,C)=3k; ENDIF;\nRY(C,0)=" + ry + ";\n" + more + "END;\n$$D.C\n";
}
double BranchedVC(double rx, double ry) {
  const double rp = 1e3 * (rx + ry) / (1e3 + rx + ry);
  return 20.0 * rp / (1e3 + rp) * ry / (rx + ry);
}

// A condition on the unknowns in a network that is linear in each branch: the first step, from
// V(B) = 0, solves the ELSE branch (V(C) = 9.965122); the next solves the branch its point chooses,
// which its own solution keeps (V(B) = 9.995 > 5), and the solve ends there.
TEST(OperatingPoint, AConditionOnTheUnknownsTakesTheBranchOfItsSolution) {
  const auto r = RunTirmex(BranchedNetwork("1MG", "") + "$OUT: V(B); V(C); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const double vc = BranchedVC(1e3, 1e6);
  EXPECT_NEAR(vc, 9.985022, 1e-6);
  EXPECT_NEAR(ListedValue(r.listing, "V(C)"), vc, 1e-6 * vc) << r.listing;
  EXPECT_GT(ListedValue(r.listing, "V(B)"), 5.0);
  // Two plain steps: blank methods, and the solve that took more than one closes in the listing.
  const std::vector<std::string> shown = IterationLines(r.console);
  ASSERT_EQ(shown.size(), 2u) << r.console;
  for (const std::string& line : shown) EXPECT_EQ(line.substr(55, 13), "       NDIAG=") << line;
  EXPECT_EQ(IterationLines(r.listing).size(), 1u) << r.listing;
}

// The operating point of such a network is where the transient starts and what the AC analysis
// linearises: with RY = 1k, V(B) = 8 > 5 and RX = 1k, so V(C) = 4 stays put from t = 0 (the ELSE
// point, 2.22 V, would charge C1 toward it), and V(C)/V(A) = 0.2 in AC (the ELSE branch: 1/9).
TEST(OperatingPoint, TheBranchOfTheOperatingPointFeedsTheTransientAndTheAc) {
  const double vc = BranchedVC(1e3, 1e3);
  ASSERT_NEAR(vc, 4.0, 1e-12);
  {
    const auto r = RunTirmex(BranchedNetwork("1k", "C1(C,0)=1u;\n") +
                             "$$TRA\n$PAR: TIME=0,2m,0.5m; END;\n$OUT: V(C); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = tirmex_test::ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 5u) << r.listing;
    for (const std::vector<double>& row : rows) {
      ASSERT_EQ(row.size(), 2u);
      EXPECT_NEAR(row[1], vc, 1e-6 * vc) << "TIME=" << row[0];
    }
  }
  {
    const auto r = RunTirmex(BranchedNetwork("1k", "") +
                             "$$A.C\n$SOURCES: E1=1; END;\n$PAR: FREQ=100,100,1; END;\n$OUT: V(C); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::size_t at = r.listing.find("  1.00000E+02 ");
    ASSERT_NE(at, std::string::npos) << r.listing;
    EXPECT_NEAR(std::strtod(r.listing.c_str() + at + 14, nullptr), vc / 20.0, 1e-4) << r.listing;
  }
}

}  // namespace
