// The Jacobian dump of the "-j" option: the ring keeps the last copies, and "tirmex.jac" holds the
// order and non-zero count, the names, the pattern and then the kept copies, oldest first, in the
// run-time layer's record framing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

// The records of an unformatted file: a 4-byte length before and after each.
std::vector<std::string> Records(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::uint32_t length = 0, trailer = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    if (at + 8 + length > bytes.size()) break;
    std::memcpy(&trailer, bytes.data() + at + 4 + length, 4);
    EXPECT_EQ(length, trailer);
    records.push_back(bytes.substr(at + 4, length));
    at += 8 + length;
  }
  EXPECT_EQ(at, bytes.size()) << "a record is cut";
  return records;
}
template <class T>
T Read(const std::string& record, std::size_t index) {
  T value{};
  std::memcpy(&value, record.data() + index * sizeof(T), sizeof(T));
  return value;
}

class JacobianDump : public EvaluationSession {
 protected:
  static constexpr const char* kNetwork =
      "Dump\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nJ1(B,0)=1m*V(B)*V(B);\nC1(B,0)=1u;\nEND;\n"
      "$$D.C\n$OUT: V(B); END;\n$$STOP\n";

  // Assembles `count` Jacobians at different points; the points and the values assembled.
  void Assemble(int count) {
    const std::size_t n = static_cast<std::size_t>(N());
    for (int k = 1; k <= count; ++k) {
      std::vector<double> x(n), x0(n, 0.0);
      for (std::size_t i = 0; i < n; ++i) x[i] = 0.1 * k + 0.01 * static_cast<double>(i);
      Jacobian(x, x0, 1.0 + k);
      points_.push_back(x);
      const RunArray<double>& lu = GetLUValues();
      values_.push_back(std::vector<double>(&lu(1), &lu(1) + GetFilledNonzeroCount()));
    }
  }
  // The copies in the file after the header: (step, iteration), the vector, the values.
  void ExpectCopies(const std::vector<std::string>& records, const std::vector<int>& copies) {
    const int n = N(), nnz = GetFilledNonzeroCount();
    const std::size_t header = 1 + static_cast<std::size_t>(n) + static_cast<std::size_t>(nnz);
    ASSERT_EQ(records.size(), header + copies.size() * (1 + static_cast<std::size_t>(n + nnz)));
    std::size_t at = header;
    for (int copy : copies) {
      SCOPED_TRACE(copy);
      // BuildJacobian hands step 0 and iteration 0 to the assembly of this test.
      ASSERT_EQ(records[at].size(), 8u);
      ++at;
      for (int i = 0; i < n; ++i, ++at) {
        ASSERT_EQ(records[at].size(), sizeof(double));
        EXPECT_EQ(Read<double>(records[at], 0), points_[static_cast<std::size_t>(copy - 1)][static_cast<std::size_t>(i)]);
      }
      for (int p = 0; p < nnz; ++p, ++at)
        EXPECT_EQ(Read<double>(records[at], 0), values_[static_cast<std::size_t>(copy - 1)][static_cast<std::size_t>(p)]);
    }
  }
  std::vector<std::vector<double>> points_, values_;
};

TEST_F(JacobianDump, TheFileHoldsThePatternThenTheLastCopiesOldestFirst) {
  ASSERT_TRUE(SetUpRun(kNetwork, {"-B", "-noecho", "-j", "3"})) << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(JacobiDump(N()), 1);
  Assemble(5);
  WriteJacobianDump();
  FreeJacobianDump();
  const std::vector<std::string> records = Records(dir_ / "tirmex.jac");
  ASSERT_FALSE(records.empty());
  // N and nnz; the names of 80 characters; per position in row order i, j and both names.
  const int n = N(), nnz = GetFilledNonzeroCount();
  ASSERT_EQ(records[0].size(), 8u);
  EXPECT_EQ(Read<std::int32_t>(records[0], 0), n);
  EXPECT_EQ(Read<std::int32_t>(records[0], 1), nnz);
  const int b = V("B");
  EXPECT_EQ(records[static_cast<std::size_t>(b)], "V(B)" + std::string(76, ' '));
  int previousRow = 0, previousColumn = 0;
  for (int p = 1; p <= nnz; ++p) {
    const std::string& r = records[static_cast<std::size_t>(n + p)];
    ASSERT_EQ(r.size(), 8u + 160u);
    const int i = Read<std::int32_t>(r, 0), j = Read<std::int32_t>(r, 1);
    EXPECT_EQ(FindPatternPosition(i, j), p);
    EXPECT_TRUE(i > previousRow || (i == previousRow && j > previousColumn));
    EXPECT_EQ(r.substr(8, 80), records[static_cast<std::size_t>(i)]);
    EXPECT_EQ(r.substr(88, 80), records[static_cast<std::size_t>(j)]);
    previousRow = i;
    previousColumn = j;
  }
  ExpectCopies(records, {3, 4, 5});
}

TEST_F(JacobianDump, FewerAssembliesThanTheRingAreAllWritten) {
  ASSERT_TRUE(SetUpRun(kNetwork, {"-B", "-noecho", "-j", "3"})) << ERRCOM.messageNumber << Listing();
  ASSERT_EQ(JacobiDump(N()), 1);
  Assemble(2);
  WriteJacobianDump();
  FreeJacobianDump();
  ExpectCopies(Records(dir_ / "tirmex.jac"), {1, 2});
}

// Without "-j", or without a DC or transient section, nothing is kept and no file is made.
TEST_F(JacobianDump, NoFileWithoutTheOptionOrWithoutDcAndTransient) {
  struct Case {
    std::vector<std::string> options;
    std::string analysis;
  };
  const Case cases[] = {
      {{"-B", "-noecho"}, "$$D.C\n$OUT: V(B); END;\n"},
      {{"-B", "-noecho", "-j", "2"}, "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100,LOG:2; END;\n$OUT: V(B); END;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.analysis);
    ASSERT_TRUE(SetUpRun("NoDump\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,B)=1k;\nR2(B,0)=1k;\nEND;\n" + c.analysis + "$$STOP\n",
                         c.options))
        << ERRCOM.messageNumber << Listing();
    ASSERT_EQ(JacobiDump(N()), 1);
    Assemble(2);
    WriteJacobianDump();
    FreeJacobianDump();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "tirmex.jac"));
    ReleaseAll();
  }
}

}  // namespace
}  // namespace tirmex
