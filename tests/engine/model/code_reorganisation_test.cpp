#include "engine/model/code_reorganisation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/evaluation/pwl_segments.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

constexpr int kDelayPlaceholder = 3 * B;
constexpr int kStatePlaceholder = 3 * B + 1000;
constexpr int kRandomPlaceholder = 3 * B + 2000;
constexpr int kMarker = B + 45;  // the reserved register "@0"

// RANDOM's generator as the description's users know it, in exact integer arithmetic.
std::uint64_t NextState(std::uint64_t s) {
  s = (69069 * s + 1) % 4294967296ULL;
  const double spread = std::fmod(std::sqrt(static_cast<double>(s)), 32222.0);
  return (s + static_cast<std::uint64_t>(std::llround(spread))) % 4294967296ULL;
}

// A component list written by hand in KK: records in the compiler's layout, the list head at
// IPCOMP, the control code ending at KKUSED.
class CodeReorganisationTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The register names of the session start: the 45th reserved one is "@0".
    AllocStringSlots(NWWCOF);
    RUNCOM.rangeStart(5) = 40000;
    for (int i = 1; i <= 45; ++i) PutSlotName(40000 + i - 1, i == 45 ? "@0" : "R" + std::to_string(i));
    RUNCOM.registerCount = 9000;
    RUNCOM.KKUSED = 90000;
  }

  // Record words 1 to 9 and the value word, then the function part when f > 0, then the register.
  struct Record {
    int type = 2;
    int path = 0;
    int name = 0;
    int w4 = 0, w5 = 0, w6 = 0;
    int f = 0;
    std::vector<int> args = {};
    int value = 0;
  };

  // Writes the records from position 30000 and the list at 29000; returns the records' positions.
  std::vector<int> WriteList(const std::vector<Record>& records) {
    RUNCOM.IPCOMP = 29000;
    KK(29000) = static_cast<int>(records.size());
    int p = 30000;
    std::vector<int> positions;
    for (std::size_t j = 0; j < records.size(); ++j) {
      const Record& r = records[j];
      KK(29000 + 1 + static_cast<int>(j)) = p;
      positions.push_back(p);
      const std::vector<int> head = {r.type, r.path, r.name, r.w4, r.w5, r.w6, 0, 0, 0, r.value};
      for (int w : head) KK(p++) = w;
      if (r.f > 0) {
        KK(p++) = r.f;
        KK(p++) = static_cast<int>(r.args.size());
        for (int a : r.args) KK(p++) = a;
      }
      KK(p++) = Reg(8000 + static_cast<int>(j));
    }
    KK(29000 + 1 + static_cast<int>(records.size())) = p;
    return positions;
  }

  static int Name(int slot, const std::string& text) {
    PutSlotName(slot, text);
    return slot;
  }
};

// Two RANDOM references draw successive states of the generator, and the next run goes on from
// where this one stopped.
TEST_F(CodeReorganisationTest, RandomStatesFollowTheGeneratorAcrossRuns) {
  RUNCOM.RandomSeed = 1230590591.0;
  std::uint64_t expected = 1230590591;
  const std::vector<int> at =
      WriteList({{.type = 6, .w4 = 1, .f = kFunctionRandom, .args = {kRandomPlaceholder}},
                 {.type = 6, .w4 = 2, .f = kFunctionRandom, .args = {kRandomPlaceholder}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(RUNCOM.RandomRefCount, 2);
  for (int j = 0; j < 2; ++j) {
    const int code = KK(at[j] + 12);
    const int r = code - B;
    EXPECT_EQ(r, 9001 + 3 * j);
    EXPECT_DOUBLE_EQ(VV(r), B + r + 1 + 0.1);  // names the register of the state
    expected = NextState(expected);
    EXPECT_EQ(VV(r + 1), static_cast<double>(expected));
    EXPECT_EQ(VV(r + 2), 0.0);
  }
  EXPECT_NE(VV(9002), VV(9005));
  EXPECT_EQ(RUNCOM.registerCount, 9006);

  // The per-run reset keeps the generator's state for the next run.
  const double seed = RUNCOM.RandomSeed;
  ResetForNextRun();
  EXPECT_EQ(RUNCOM.RandomSeed, seed);
  SetUp();
  RUNCOM.RandomSeed = seed;
  WriteList({{.type = 6, .w4 = 1, .f = kFunctionRandom, .args = {kRandomPlaceholder}}});
  REORD();
  EXPECT_EQ(VV(9002), static_cast<double>(NextState(expected)));
}

// The first state comes from the time of day: 10 ss + 10000 mm + 10000000 hh + 1000000001.
TEST(RandomSeed, FromTheTimeOfDay) {
  EXPECT_EQ(RandomSeedOfTime("123456"), 1120340561);
  EXPECT_EQ(RandomSeedOfTime("000000"), 1000000001);
  EXPECT_EQ(RandomSeedOfTime("235959"), 1230590591);
  EXPECT_EQ(RandomSeedOfTime("12"), 1120000001);  // a missing field counts 0
}

// OLD and ZEROREF: four registers, the first naming the old-value register; the integrator's list
// pairs that register with the argument's code.
TEST_F(CodeReorganisationTest, StateReferencesGetRegistersAndTheStateList) {
  const std::vector<int> at = WriteList({{.type = -1, .w4 = 3, .f = kFunctionOld, .args = {2, kStatePlaceholder}},
                                         {.type = 2, .w4 = 1, .w5 = 2, .w6 = 4, .f = kFunctionOld,
                                          .args = {Reg(7), kStatePlaceholder}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(KK(at[0] + 13), Reg(9001));
  EXPECT_DOUBLE_EQ(VV(9001), B + 9002 + 0.1);
  EXPECT_EQ(VV(9002), 0.0);
  EXPECT_EQ(KK(at[1] + 13), Reg(9005));
  const int list = RUNCOM.StateRefListPosition;
  EXPECT_EQ(list, 90001);
  EXPECT_EQ(KK(list), 2);
  EXPECT_EQ(KK(list + 1), Reg(9002));
  EXPECT_EQ(KK(list + 2), 2);
  EXPECT_EQ(KK(list + 3), Reg(9006));
  EXPECT_EQ(KK(list + 4), Reg(7));
  EXPECT_EQ(RUNCOM.KKUSED, 90005);
  // The second pass keeps copies of the connection words (the first record's "%" variable too).
  EXPECT_EQ(KK(at[0] + 6), 3);
  EXPECT_EQ(KK(at[1] + 6), 1);
  EXPECT_EQ(KK(at[1] + 7), 2);
  EXPECT_EQ(KK(at[1] + 8), 4);
  EXPECT_EQ(ERRCOM.statementReference, 0);
}

// Delay bounds 1, 3 and one that is no constant: the third takes the largest, and the histories
// share 300 points in proportion, at least 50 each.
TEST_F(CodeReorganisationTest, DelayHistoriesShareTheirPointsByBound) {
  VV(7001) = 1.0;
  VV(7002) = 3.0;
  RUNCOM.KOMAND(2) = 1;
  const std::vector<int> at =
      WriteList({{.type = -7, .w4 = 1, .w6 = 3, .f = kFunctionDel, .args = {1, Reg(7001), 0, kDelayPlaceholder}},
                 {.type = -7, .w4 = 2, .w6 = 4, .f = kFunctionDel, .args = {2, 5, Reg(7002), kDelayPlaceholder}},
                 {.type = -7, .w4 = 5, .w6 = 6, .f = kFunctionDel, .args = {801, 5, 0, kDelayPlaceholder}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(DelayHistoryLength(1), 50);   // 3e6 / 7 = 428571 is below 500000
  EXPECT_EQ(DelayHistoryLength(2), 128);  // 9e6 / 7 = 1285714
  EXPECT_EQ(DelayHistoryLength(3), 128);
  EXPECT_EQ(DelayHistoryLength(0), 128);
  const int list = RUNCOM.DelayListPosition;
  ASSERT_GT(list, 0);
  EXPECT_EQ(KK(list), 3);
  const std::vector<int> expected = {1, 1, 2, 2, 3, 801};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(KK(list + 1 + k), expected[static_cast<std::size_t>(k)]);
  // Each placeholder became a register that holds its delay's number.
  for (int i = 0; i < 3; ++i) {
    const int code = KK(at[static_cast<std::size_t>(i)] + 15);
    ASSERT_GT(code, B);
    EXPECT_DOUBLE_EQ(VV(code - B), i + 1 + 0.1);
  }
}

TEST_F(CodeReorganisationTest, WithoutTimeDomainAnalysisTheDelayListIsStillWritten) {
  WriteList({{.type = -7, .w4 = 1, .w6 = 3, .f = kFunctionDel, .args = {1, 5, 0, kDelayPlaceholder}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(DelayHistoryLength(1), 0);
  EXPECT_EQ(KK(RUNCOM.DelayListPosition), 1);
}

// Ten delay references in one component pass; the eleventh is refused at that component's statement.
TEST_F(CodeReorganisationTest, TenDelaysPerComponent) {
  const int f = kFirstCompiled;
  // A function of ten delay slots: their sum.
  std::vector<int> body;
  for (int k = 0; k < 10; ++k) {
    body.insert(body.end(), {2, 2, 0, 3 + k, Call(kFunctionDel)});
    if (k > 0) body.push_back(-15);
  }
  DefineFunction(f, 1, body, 1048575);  // ten hidden slots: base-4 digits
  std::vector<int> ten = {1};
  for (int k = 0; k < 10; ++k) ten.push_back(kDelayPlaceholder);
  std::vector<int> eleven = ten;
  eleven.push_back(kDelayPlaceholder);
  WriteList({{.type = -1, .w4 = 1, .f = f, .args = ten}, {.type = -1, .w4 = 2, .f = f, .args = ten}});
  REORD();
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(KK(RUNCOM.DelayListPosition), 20);

  const std::vector<int> at =
      WriteList({{.type = -1, .w4 = 1, .f = f, .args = ten}, {.type = -1, .w4 = 2, .f = f, .args = eleven}});
  REORD();
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 991);
  EXPECT_EQ(ERRCOM.errorIndex, 1);
  EXPECT_EQ(ERRCOM.statementReference, at[1]);
}

// A curve marked with "@0": the source's own function becomes "PWL#", or the call of the curve
// inside its compiled function does; a register holds the element number.
TEST_F(CodeReorganisationTest, CurvesOfSourcesBecomePiecewiseLinearElements) {
  const int curve = DefineTable({0, 0, 1, 2, 3, 2});
  const int t = kFirstCompiled + 1;
  KK(t) = -curve;
  const int g = kFirstCompiled + 2;
  const int head = DefineFunction(g, 2, {2, 3, Call(t)});
  const std::vector<int> at = WriteList({{.type = 6, .w4 = 1, .f = t, .args = {Reg(1), kMarker}},
                                         {.type = 7, .w4 = 2, .w6 = 3, .f = g, .args = {Reg(1), kMarker}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(KK(at[0] + 10), kFunctionPwl);
  EXPECT_EQ(KK(at[0] + 13), Reg(9001));
  EXPECT_DOUBLE_EQ(VV(9001), B + 1 + 0.1);
  EXPECT_EQ(KK(at[1] + 10), g);
  EXPECT_EQ(KK(at[1] + 13), Reg(9002));
  EXPECT_DOUBLE_EQ(VV(9002), B + 2 + 0.1);
  EXPECT_EQ(KK(head + 5), Call(kFunctionPwl));
  EXPECT_EQ(PWLTAB.pwlElementCount, 2);
  EXPECT_EQ(PWLTAB.segmentCount(1), 2);
}

// Two ZEROREF crossings of one variable merge into one event: opposite directions watch both, and
// the smaller third argument stays.
TEST_F(CodeReorganisationTest, ZerorefEventsOfOneVariableMerge) {
  // Variable 1, node "N1" at the top level and in path 2 as "A"; the event list with room for two.
  RUNCOM.IPSYS = 50000;
  const std::vector<int> sys = {1, 50004, 50006, 50010, 0, 0, B + 0, 700, B + 2, 701};
  for (std::size_t k = 0; k < sys.size(); ++k) KK(50000 + static_cast<int>(k)) = sys[k];
  RUNCOM.IPDET(2) = 51000;
  KK(51000) = 0;
  VV(7001) = 1.0;   // UP
  VV(7002) = -1.0;  // DOWN
  VV(7003) = 0.5;
  VV(7004) = 0.25;
  WriteList({{.type = -1, .path = 2, .w4 = 3, .f = kFunctionZeroref, .args = {1, Reg(7001), Reg(7003), kStatePlaceholder}},
             {.type = -1, .path = 2, .w4 = 4, .f = kFunctionZeroref, .args = {1, Reg(7002), Reg(7004), kStatePlaceholder}},
             {.type = -1, .w4 = 5, .f = kFunctionZeroref, .args = {801, Reg(7002), Reg(7003), kStatePlaceholder}}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(KK(51000), 2);
  const std::vector<std::pair<int, int>> first = {{1, 0}, {2, Reg(7004)}, {3, 0}, {4, 1}, {5, 2}, {6, 701}, {8, 1}};
  for (auto [w, v] : first) EXPECT_EQ(KK(51000 + w), v) << "word " << w;
  const std::vector<std::pair<int, int>> second = {{1, 100}, {2, Reg(7003)}, {3, 1}, {4, 1}, {5, 0}, {6, 700}, {8, 1}};
  for (auto [w, v] : second) EXPECT_EQ(KK(51016 + w), v) << "word " << w;
  EXPECT_EQ(KK(RUNCOM.StateRefListPosition), 3);
}

// A name that another component of the same path carries: the first such component's slot.
TEST_F(CodeReorganisationTest, NameReferencesTakeTheFirstComponentOfThePath) {
  const int a = Name(41000, "D1"), b = Name(41001, "D1"), c = Name(41002, "D1"), ref = Name(41003, "D1");
  ASSERT_EQ(SlotText(ref), "D1");
  const std::vector<int> at = WriteList({{.type = 2, .path = 1, .name = a, .w4 = 1, .w6 = 3},
                                         {.type = 2, .path = 2, .name = b, .w4 = 1, .w6 = 4},
                                         {.type = 4, .path = 2, .name = c, .w4 = 2},
                                         {.type = 6, .path = 2, .name = -ref, .w4 = 1},
                                         {.type = 6, .path = 3, .name = -ref, .w4 = 1}});
  REORD();
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(KK(at[3] + 2), -b);
  EXPECT_EQ(KK(at[4] + 2), -ref);  // no component of path 3 carries it
}

TEST_F(CodeReorganisationTest, StampRecordsCopyTheirVariableCodes) {
  // Two variables 3 and 5, two reserved words, the coefficient register, the value register.
  RUNCOM.IPCOMP = 29000;
  KK(29000) = 1;
  KK(29001) = 30000;
  const std::vector<int> words = {50, 0, 0, 3, 5, 0, 0, Reg(100), Reg(101)};
  for (std::size_t k = 0; k < words.size(); ++k) KK(30000 + static_cast<int>(k)) = words[k];
  KK(29002) = 30000 + static_cast<int>(words.size());
  REORD();
  EXPECT_EQ(KK(30005), 3);
  EXPECT_EQ(KK(30006), 5);
}

// The limits of the pass: the run's delay references, the piecewise-linear sets, the real-number
// register and the code register each end it with their message.
TEST_F(CodeReorganisationTest, LimitsEndThePassWithTheirMessage) {
  {
    std::vector<Record> many;
    for (int j = 0; j < 81; ++j)
      many.push_back({.type = -1, .w4 = 1, .f = kFirstCompiled,
                      .args = {1, kDelayPlaceholder, kDelayPlaceholder, kDelayPlaceholder, kDelayPlaceholder,
                               kDelayPlaceholder, kDelayPlaceholder, kDelayPlaceholder, kDelayPlaceholder,
                               kDelayPlaceholder, kDelayPlaceholder}});
    DefineFunction(kFirstCompiled, 1, {2}, 1048575);
    WriteList(many);
    REORD();
    EXPECT_EQ(ERRCOM.messageNumber, 255);
  }
  {
    SetUp();
    const int curve = DefineTable({0, 0, 1, 1});
    KK(kFirstCompiled) = -curve;
    std::vector<Record> many(101, Record{.type = 6, .w4 = 1, .f = kFirstCompiled, .args = {Reg(1), kMarker}});
    WriteList(many);
    REORD();
    EXPECT_EQ(ERRCOM.messageNumber, 212);
  }
  {
    SetUp();
    RUNCOM.registerCount = NWWREL - 3;
    WriteList({{.type = 6, .w4 = 1, .f = kFunctionOld, .args = {1, kStatePlaceholder}}});
    REORD();
    EXPECT_EQ(ERRCOM.messageNumber, 201);
  }
  {
    SetUp();
    RUNCOM.KKUSED = NWWCOD - 2;
    WriteList({{.type = 6, .w4 = 1, .f = kFunctionOld, .args = {1, kStatePlaceholder}}});
    REORD();
    EXPECT_EQ(ERRCOM.messageNumber, 235);
    EXPECT_EQ(RUNCOM.KKUSED, NWWCOD);
  }
}

}  // namespace
}  // namespace tirmex::test
