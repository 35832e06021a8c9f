// A special output file of more outputs than one record of 400 numbers held: every record carries
// TIME and one value per label of the heading, in both forms, so that a reader pairing labels with
// values finds each output where the heading says (an RC step: V(OUT) on 1 - e^(-t/RC), V(IN) 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

constexpr int kPairs = 225;  // 450 outputs

std::string Description(const std::string& form) {
  std::string outputs;
  for (int p = 1; p <= kPairs; ++p) outputs += p % 5 == 0 ? "V(OUT); V(IN);\n" : "V(OUT); V(IN); ";
  return "Wide special file\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR: "
         "TIME=0,1m,0.5m; ERROR=1E-6;\n" +
         form + "=<res>:(TIME=0.5m,1m,0.5m); END;\n$OUT:\n" + outputs + "END;\n$$STOP\n";
}

// One point's numbers: TIME, then V(OUT) and V(IN) in turn.
void CheckPoint(const std::vector<double>& point) {
  ASSERT_EQ(point.size(), 1u + 2 * kPairs);
  const double t = point[0];
  for (int p = 0; p < kPairs; ++p) {
    EXPECT_NEAR(point[1 + 2 * p], 1 - std::exp(-t / 1e-3), 1e-4) << t << " " << p;
    EXPECT_NEAR(point[2 + 2 * p], 1.0, 1e-12) << t << " " << p;
  }
}

TEST(SpecialFileWidth, EveryRecordCarriesAValueForEachLabel) {
  {
    SCOPED_TRACE("text form");
    const auto r = RunTirmex(Description("FILE/ASCII"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::string> lines = Lines(r.File("res"));
    std::size_t at = 0, labels = 0;
    while (at < lines.size() && (lines[at].empty() || lines[at][0] != '\0')) labels += lines[at++].rfind("V(", 0) == 0 ? 1 : 0;
    EXPECT_EQ(labels, 2u * kPairs);
    std::vector<double> numbers;
    for (++at; at < lines.size(); ++at) {
      std::istringstream in(lines[at]);
      for (double v = 0; in >> v;) numbers.push_back(v);
    }
    const std::size_t width = 1 + 2 * kPairs;
    ASSERT_EQ(numbers.size(), 2 * width);
    for (std::size_t p = 0; p < 2; ++p) {
      const std::vector<double> point(numbers.begin() + static_cast<long>(p * width),
                                      numbers.begin() + static_cast<long>((p + 1) * width));
      EXPECT_DOUBLE_EQ(point[0], 0.5e-3 * static_cast<double>(p + 1));
      CheckPoint(point);
    }
  }
  {
    SCOPED_TRACE("binary form");
    const auto r = RunTirmex(Description("FILE"));
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::string bytes = r.File("res");
    std::vector<std::vector<double>> points;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
      std::uint32_t length = 0;
      std::memcpy(&length, bytes.data() + at, 4);
      if (at + 8 + length > bytes.size()) break;
      if (length == (1 + 2 * kPairs) * sizeof(double)) {
        std::vector<double> point(1 + 2 * kPairs);
        std::memcpy(point.data(), bytes.data() + at + 4, length);
        points.push_back(point);
      }
      at += 8 + length;
    }
    ASSERT_EQ(points.size(), 2u);
    for (const auto& point : points) CheckPoint(point);
  }
}

}  // namespace
