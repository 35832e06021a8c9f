// The Jacobian dump as a user gets it: "-j" with a DC section writes "tirmex.jac" in the input
// directory, its records framed as the run-time layer frames unformatted records; without "-j", or
// without a DC or transient section, no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::uint32_t length = 0, trailer = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    if (at + 8 + length > bytes.size()) break;
    std::memcpy(&trailer, bytes.data() + at + 4 + length, 4);
    if (trailer != length) break;
    records.push_back(bytes.substr(at + 4, length));
    at += 8 + length;
  }
  EXPECT_EQ(at, bytes.size()) << "only whole records";
  return records;
}

const char* const kDivider =
    "Divider\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nR2(OUT,0)=1k;\nJ1(OUT,0)=1m*V(OUT)*V(OUT);\nEND;\n";

TEST(JacobianDump, WrittenWithTheOptionAndADcSection) {
  RunOptions options;
  options.args = {"-B", "-j", "2"};
  const auto r = RunTirmex(std::string(kDivider) + "$$D.C\n$OUT: V(OUT); END;\n$$STOP\n", options);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("tirmex.jac")) << r.listing;
  const std::vector<std::string> records = Records(r.File("tirmex.jac"));
  ASSERT_FALSE(records.empty());
  std::int32_t counts[2] = {};
  ASSERT_EQ(records[0].size(), sizeof counts);
  std::memcpy(counts, records[0].data(), sizeof counts);
  const int n = counts[0], nnz = counts[1];
  // IN, OUT and the source's current; the diagonal and the couplings of the three.
  EXPECT_EQ(n, 3);
  EXPECT_GE(nnz, n);
  ASSERT_GE(records.size(), static_cast<std::size_t>(1 + n + nnz));
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(records[static_cast<std::size_t>(i)].size(), 80u);
    names.push_back(records[static_cast<std::size_t>(i)].substr(0, records[static_cast<std::size_t>(i)].find(' ')));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "V(OUT)"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "V(IN)"), names.end());
  for (int p = 1; p <= nnz; ++p) EXPECT_EQ(records[static_cast<std::size_t>(n + p)].size(), 8u + 160u);
  // The copies that follow are whole: each (step, iteration), n values, nnz values.
  EXPECT_EQ((records.size() - 1 - n - nnz) % static_cast<std::size_t>(1 + n + nnz), 0u);
}

TEST(JacobianDump, NoFileWithoutTheOptionOrWithoutDcAndTransient) {
  RunOptions plain;
  const auto r1 = RunTirmex(std::string(kDivider) + "$$D.C\n$OUT: V(OUT); END;\n$$STOP\n", plain);
  EXPECT_EQ(r1.exitStatus, 0) << r1.listing;
  EXPECT_FALSE(r1.HasFile("tirmex.jac"));
  RunOptions dump;
  dump.args = {"-B", "-j", "2"};
  const auto r2 = RunTirmex(std::string(kDivider) +
                                "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100,LOG:2; END;\n$OUT: V(OUT); END;\n$$STOP\n",
                            dump);
  EXPECT_EQ(r2.exitStatus, 0) << r2.listing;
  EXPECT_FALSE(r2.HasFile("tirmex.jac"));
}

}  // namespace
