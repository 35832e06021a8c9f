// DC sensitivities as a user meets them with "tirmex -B": a divider's derivatives and relative
// sensitivities beside its output, in the listing and at every point of a dumped sweep, judged by
// their closed forms; and the derivative of a $CON chain by its parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

// The value printed after "label:" in the listing; NaN when the label is not there.
double ListedValue(const std::string& listing, const std::string& label) {
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(label + ":");
    if (at != std::string::npos) return std::strtod(line.c_str() + at + label.size() + 1, nullptr);
  }
  return std::nan("");
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

constexpr double kR1 = 1e3, kR2 = 3e3;

const char* const kDivider =
    "E1(IN,0)=E;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n";

TEST(DcSensitivity, TheOperatingPointListsDerivativesAndRelativeSensitivities) {
  const auto r = RunTirmex(std::string("Divider\n$$DES\n$CON: E=2; END;\n$NET:\n") + kDivider +
                           "$$D.C\n$OUT:\nV(OUT);\n(V(OUT),DER(BRANCH(R1),BRANCH(R2),E));\n"
                           "(V(OUT),SEN(BRANCH(R1),BRANCH(R2),E));\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  constexpr double kE = 2.0, kSum = kR1 + kR2;
  // Seven significant digits are printed.
  const struct {
    const char* label;
    double expected;
  } rows[] = {
      {"V(OUT)", kE * kR2 / kSum},
      {"d(V(OUT))/d(BRANCH(R1))", -kE * kR2 / (kSum * kSum)},
      {"d(V(OUT))/d(BRANCH(R2))", kE * kR1 / (kSum * kSum)},
      {"d(V(OUT))/d(E)", kR2 / kSum},
      {"SENS(V(OUT),BRANCH(R1))", -kR1 / kSum},
      {"SENS(V(OUT),BRANCH(R2))", kR1 / kSum},
      {"SENS(V(OUT),E)", 1.0},
  };
  for (const auto& row : rows) ExpectRelative(ListedValue(r.listing, row.label), row.expected, 1e-6, row.label);
}

TEST(DcSensitivity, ASweepDumpsTheDerivativesOfEveryPoint) {
  const auto r = RunTirmex(std::string("Divider sweep\n$$DES\n$CON: E=1; END;\n$NET:\n") + kDivider +
                           "$$D.C\n$PAR: SWEEP(E=1,3,0.5); END;\n$OUT: V(OUT); END;\n"
                           "$DUM:\nV(OUT);\n(V(OUT),DER(BRANCH(R1),BRANCH(R2)));\n(V(OUT),SEN(BRANCH(R1),BRANCH(R2)));\n"
                           "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("tirmex.dmp")) << r.listing;
  const std::string dump = r.File("tirmex.dmp");
  const std::vector<std::string> lines = Lines(dump);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3],
            "V(OUT)\td(V(OUT))/d(BRANCH(R1))\td(V(OUT))/d(BRANCH(R2))\tSENS(V(OUT),BRANCH(R1))\t"
            "SENS(V(OUT),BRANCH(R2))");
  const std::vector<std::vector<double>> rows = DumpRows(dump);
  ASSERT_EQ(rows.size(), 5u) << dump;
  constexpr double kSum = kR1 + kR2;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const double e = 1.0 + 0.5 * static_cast<double>(j);
    const std::string at = "E=" + std::to_string(e);
    ASSERT_EQ(rows[j].size(), 5u) << at;
    ExpectRelative(rows[j][0], e * kR2 / kSum, 1e-12, at);
    ExpectRelative(rows[j][1], -e * kR2 / (kSum * kSum), 1e-8, at);
    ExpectRelative(rows[j][2], e * kR1 / (kSum * kSum), 1e-8, at);
    ExpectRelative(rows[j][3], -kR1 / kSum, 1e-8, at);
    ExpectRelative(rows[j][4], kR1 / kSum, 1e-8, at);
  }
}

TEST(DcSensitivity, AConstantChainIsDifferentiatedByItsParameter) {
  // W = (2 P)^2: dW/dP = 8 P = 16 at P = 2, and the source that W drives follows it.
  const auto r = RunTirmex("Chain\n$$DES\n$CON: P=2; U=2*P; W=U*U; END;\n$NET:\nE1(IN,0)=W;\nR1(IN,0)=1k;\nEND;\n"
                           "$$D.C\n$OUT:\nW;\n(W,DER(P));\n(V(IN),DER(P));\n(V(IN),SEN(P));\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ExpectRelative(ListedValue(r.listing, "W"), 16.0, 1e-6, "W");
  ExpectRelative(ListedValue(r.listing, "d(W)/d(P)"), 16.0, 1e-6, "d(W)/d(P)");
  ExpectRelative(ListedValue(r.listing, "d(V(IN))/d(P)"), 16.0, 1e-6, "d(V(IN))/d(P)");
  // P / W * dW/dP = 2 for a square of a multiple.
  ExpectRelative(ListedValue(r.listing, "SENS(V(IN),P)"), 2.0, 1e-6, "SENS(V(IN),P)");
}

}  // namespace
