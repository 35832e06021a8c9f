// The sensitivity arrays of an integration: each array keeps its values apart by variable, level and
// parameter, absent or out-of-range variables read as 0.0 and are never written, a run allocates once
// and the next run anew after the release.
#include "engine/analyses/integration_sensitivities.hpp"

#include <gtest/gtest.h>

#include "engine/analyses/analyses.hpp"

namespace tirmex {
namespace {

class IntegrationSensitivities : public testing::Test {
 protected:
  void TearDown() override { FreeNumIntegration(); }
};

TEST_F(IntegrationSensitivities, EveryEntryKeepsItsOwnValue) {
  constexpr int N = 4, P = 3;
  ASSERT_TRUE(AllocateNumIntegration(N, P));
  // A distinct value per entry: any shared position shows as a wrong read-back.
  auto code = [](int a, int b, int c) { return 1000.0 * a + 10.0 * b + c; };
  for (int k = 1; k <= N; ++k)
    for (int p = 1; p <= P; ++p) {
      PutStateSens(code(k, 9, p), k, p);
      for (int l = 0; l <= 8; ++l) PutSensHistory(code(k, l, p), k, l, p);
    }
  for (int k = 1; k <= N + 1; ++k)
    for (int p = 1; p <= P; ++p) PutPostSens(k, p, -code(k, 0, p));
  for (int k = 1; k <= N; ++k)
    for (int p = 1; p <= P; ++p) {
      EXPECT_EQ(GetStateSens(k, p), code(k, 9, p));
      EXPECT_EQ(GetStateSensV(k, p), GetStateSens(k, p));
      EXPECT_EQ(GetSensHistoryV(k, p), GetSensHistory(k, 0, p));
      for (int l = 0; l <= 8; ++l) EXPECT_EQ(GetSensHistory(k, l, p), code(k, l, p));
    }
  for (int k = 1; k <= N + 1; ++k)
    for (int p = 1; p <= P; ++p) EXPECT_EQ(GetPostSens(k, p), -code(k, 0, p));
}

TEST_F(IntegrationSensitivities, AbsentAndOutOfRangeEntriesReadZero) {
  ASSERT_TRUE(AllocateNumIntegration(2, 2));
  PutSensHistory(5.0, 3, 0, 1);   // beyond N: ignored
  PutSensHistory(5.0, 1, 9, 1);   // beyond the nine levels
  PutStateSens(5.0, 1, 3);        // beyond P
  PutStateSens(5.0, -1, 1);
  for (int k : {0, -1, 3})
    for (int p : {0, 1, 3}) {
      EXPECT_EQ(GetSensHistory(k, 0, p), 0.0);
      EXPECT_EQ(GetStateSens(k, p), 0.0);
    }
  EXPECT_EQ(GetSensHistory(1, 0, 1), 0.0);
  EXPECT_EQ(GetStateSens(1, 1), 0.0);
  EXPECT_EQ(GetSensHistory(2, 8, 2), 0.0);
}

TEST_F(IntegrationSensitivities, OneAllocationPerRun) {
  ASSERT_TRUE(AllocateNumIntegration(2, 1));
  PutStateSens(1.5, 2, 1);
  // A second call of the same run changes nothing, even with other sizes.
  ASSERT_TRUE(AllocateNumIntegration(10, 5));
  EXPECT_EQ(GetStateSens(2, 1), 1.5);
  EXPECT_EQ(GetStateSens(3, 1), 0.0);
  // The next run allocates anew, zeroed, with its own sizes; P = 0 allocates nothing.
  FreeNumIntegration();
  ASSERT_TRUE(AllocateNumIntegration(10, 5));
  EXPECT_EQ(GetStateSens(2, 1), 0.0);
  PutStateSens(2.5, 10, 5);
  EXPECT_EQ(GetStateSens(10, 5), 2.5);
  FreeNumIntegration();
  ASSERT_TRUE(AllocateNumIntegration(10, 0));
  PutStateSens(2.5, 10, 1);
  EXPECT_EQ(GetStateSens(10, 1), 0.0);
}

}  // namespace
}  // namespace tirmex
