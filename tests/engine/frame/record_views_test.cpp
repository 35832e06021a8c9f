// Record views over the stores of words: a view reads and writes through the store's own checked
// index, so a record that runs past the store's end records the store's limit message and never
// touches memory outside it; a quiet store reads 0 there and records nothing. The layouts of the
// views are pinned by the tests of the decoders that write each record.
#include "engine/frame/record_views.hpp"

#include <gtest/gtest.h>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {
namespace {

class RecordViews : public testing::Test {
 protected:
  void SetUp() override {
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = kBoundary;
    KK(NWWCOD) = 7;
  }
  void TearDown() override { KK(NWWCOD) = 0; }
  static constexpr int kBoundary = 100000000;
};

TEST_F(RecordViews, ARecordAtTheStoresEndReadsAndWritesInsideIt) {
  const ComponentRecord last(KK, NWWCOD);
  EXPECT_TRUE(last.Holds(1));
  EXPECT_FALSE(last.Holds(2));
  EXPECT_EQ(last.TypeWord(), 7);
  // A word past the end is the store's scratch word: the store's limit message, nothing written.
  last.Path() = 5;
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 209);
  EXPECT_EQ(KK(NWWCOD), 7);
  EXPECT_EQ(last.Path(), 0);
}

TEST_F(RecordViews, AQuietStoreReadsZeroPastItsEndAndRecordsNothing) {
  const ComponentRecord last(WordStore::Quiet(KK), NWWCOD);
  EXPECT_EQ(last.TypeWord(), 7);
  EXPECT_EQ(last.NameSlot(), 0);
  last.Path() = 5;  // a scratch word, which reads 0 again
  EXPECT_EQ(last.Path(), 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(ComponentRecord(WordStore::Quiet(KK), -3).Kind(), 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

TEST_F(RecordViews, EveryStoreKeepsItsOwnLimitMessage) {
  // II's limit is message 216, the code register's 209.
  const EventList events(II, NWWCOF);
  events.Record(1).Hint() = 1;
  EXPECT_EQ(ERRCOM.messageNumber, 216);
}

TEST_F(RecordViews, CountsBelowTheBoundaryRoundTrip) {
  const ModelHeader header(KK, NWWCOD - ModelHeader::kCountWords);
  header.SetParameterCount(3);
  header.SetDefaultSlot(0);
  header.SetThresholdReferences(2);
  header.Word(2) = -kBoundary;  // no external node
  EXPECT_TRUE(ModelHeader::IsHeader(KK, header.Position()));
  EXPECT_EQ(header.Word(ModelHeader::kParametersAt), -(kBoundary + 3));
  EXPECT_EQ(header.ParameterCount(), 3);
  EXPECT_EQ(header.DefaultSlot(), 0);
  EXPECT_EQ(header.ThresholdReferences(), 2);
  // A threshold word above -B (a stamp's 0) counts none; a first word above -B is no header.
  header.Word(ModelHeader::kThresholdsAt) = 0;
  EXPECT_EQ(header.ThresholdReferences(), 0);
  header.Word(1) = 4;
  EXPECT_FALSE(ModelHeader::IsHeader(KK, header.Position()));
  EXPECT_FALSE(ModelHeader::IsHeader(KK, NWWCOD));  // its second word would lie outside
  for (int w = 1; w <= ModelHeader::kCountWords; ++w) header.Word(w) = 0;
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

}  // namespace
}  // namespace tirmex
