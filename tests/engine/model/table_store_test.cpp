/*
 * Checks the engine's table store from definition to release: values are appended one by one, the
 * table is closed, and its records and readers are compared with the input. Tables are built
 * through DefineTable or, for families and grids, through initab, AppendTableValue, tabbloc and
 * termtab in that order. The readers share the store's state, so a test that needs several fresh
 * stores calls SetUp again between them. Table numbers start at 1, while the reference functions
 * take the number less one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/evaluation/table_records.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

// The compiler's encoding of a table entry that names register k.
double Encoded(int k) { return (Reg(k) + 0.10000000149011612) * 1.0000000000000005e+200; }

class TableStoreTest : public ModelTest {
 protected:
  // A family of curves: each curve its leading value then (x, y) pairs, blocks opened by tabbloc.
  static bool DefineFamily(const std::vector<std::vector<double>>& curves) {
    int tableClass = 2;
    if (initab(tableClass) != 1) return false;
    for (std::size_t k = 0; k < curves.size(); ++k) {
      // The first curve goes into the block that is already open after initab, so tabbloc is
      // called only between curves.
      if (k > 0 && tabbloc() != 1) return false;
      for (double v : curves[k]) AppendTableValue(v);
    }
    // The fourth entry is the curve count plus one: three curves give 4.
    int form[5] = {2, 2, -1, static_cast<int>(curves.size()) + 1, 0};
    int layout = 1;
    return termtab(form, layout) == 1;
  }
  // A grid: the x values, then per column its parameter and its values.
  static bool DefineGrid(const std::vector<double>& xs, const std::vector<std::vector<double>>& columns) {
    int tableClass = 2;
    if (initab(tableClass) != 1) return false;
    for (double x : xs) AppendTableValue(x);
    for (const auto& column : columns)
      for (double v : column) AppendTableValue(v);
    // The grid is described by its sizes, points then columns. With 3 x values and 2 columns
    // termtab needs 3 + 2 * (1 + 3) = 11 values.
    int form[5] = {2, 2, static_cast<int>(xs.size()), static_cast<int>(columns.size()), 0};
    int layout = -1;
    return termtab(form, layout) == 1;
  }
};

// 750 pairs make 1500 values, which pass the first thousand and need a second step, hence a
// capacity of 2000.
TEST_F(TableStoreTest, ValueBufferGrowsInStepsOfAThousand) {
  std::vector<double> values;
  for (int i = 0; i < 750; ++i) {
    values.push_back(i);
    values.push_back(i * i);
  }
  int t = DefineTable(values);
  EXPECT_EQ(TableBufferCapacity(), 2000);
  const TableRecord* r = FindTable(t);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->blocks[0].points, 750);
  // Points count from 1, so point 750 is the last pair, written with i = 749.
  EXPECT_EQ(r->blocks[0].Element(1, 750), 749.0 * 749.0);
  EXPECT_EQ(GetTableForm(t), 1);
}

// One rule for every reader: above the threshold and naming a register in use.
TEST_F(TableStoreTest, ReferenceDecodingNamesOnlyExistingRegisters) {
  int code = 0;
  EXPECT_FALSE(DecodeTableReference(1e200, code));
  EXPECT_FALSE(DecodeTableReference(kTableReferenceThreshold, code));
  EXPECT_TRUE(DecodeTableReference(Encoded(7000), code));
  EXPECT_EQ(code, Reg(7000));
  EXPECT_FALSE(DecodeTableReference(Encoded(9001), code));  // beyond the register count
  EXPECT_FALSE(DecodeTableReference(5e200, code));          // decodes to no register code
  EXPECT_FALSE(DecodeTableReference(1.5e300, code));

  VV(7000) = 42.0;
  // Three ordinates are huge or encoded, yet only the one naming register 7000 counts as a
  // reference; 1e200 and 5e200 stay plain numbers.
  int t = DefineTable({0, 1e200, 1, Encoded(7000), 2, 5e200, 3, 1});
  EXPECT_EQ(GetTableRefCount(t - 1), 1);
  std::vector<int> list(4);
  EXPECT_EQ(CollectTableReferences(t - 1, list), 1);
  EXPECT_EQ(list[0], Reg(7000));
  double x = 0, y = 0, nx = 0, ny = 0;
  int column = 1;
  ASSERT_EQ(NextTablePoint(x, y, nx, ny, t, column), 1);
  EXPECT_EQ(y, 1e200);
  // The walk hands out the register's value, 42, in place of the encoded number.
  EXPECT_EQ(ny, 42.0);
}

TEST_F(TableStoreTest, ReferenceWalkRestarts) {
  int t = DefineTable({0, Encoded(7001), 1, Encoded(7002), 2, Encoded(7001)});
  int code = 0, restart = 1;
  std::vector<int> found;
  while (NextTableReference(t - 1, code, restart) == 1) found.push_back(code);
  EXPECT_EQ(found, (std::vector<int>{Reg(7001), Reg(7002), Reg(7001)}));
  // A finished walk keeps answering 0 until restart is set to 1 again; the first call then clears
  // the flag.
  EXPECT_EQ(NextTableReference(t - 1, code, restart), 0);
  restart = 1;
  ASSERT_EQ(NextTableReference(t - 1, code, restart), 1);
  EXPECT_EQ(code, Reg(7001));
  EXPECT_EQ(restart, 0);
  std::vector<int> list(4);
  // Register 7001 occurs twice in the walk but once in the collected list.
  EXPECT_EQ(CollectTableReferences(t - 1, list), 2);
}

TEST_F(TableStoreTest, PointWalkGivesSegmentsAndStartsAgain) {
  int t = DefineTable({0, 1, 1, 3, 2, 2, 4, 0});
  int column = 1;
  double x, y, nx, ny;
  std::vector<double> starts;
  while (NextTablePoint(x, y, nx, ny, t, column) == 1) starts.push_back(x);
  // Four points make three segments, so x = 4 appears only as an end. The call that returns 0 also
  // rewinds the walk, and the next one yields the first segment again.
  EXPECT_EQ(starts, (std::vector<double>{0, 1, 2}));
  ASSERT_EQ(NextTablePoint(x, y, nx, ny, t, column), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(ny, 3);
}

TEST_F(TableStoreTest, PeriodicCheckComparesFirstAndLastValues) {
  struct Case {
    double last;
    int result;
  };
  // The first ordinate is 1, so these cases place the tolerance between 1e-13 and 1e-11.
  for (const Case& c : {Case{1.0 + 1e-13, 1}, Case{1.0 + 1e-11, 0}, Case{1.0, 1}}) {
    SetUp();
    DefineTable({0, 1, 4, 3, 10, c.last});
    int unused = 0;
    EXPECT_EQ(CheckPeriodicTable(unused), c.result);
    // An accepted table gets its x span, 0 to 10, as period; a refused one keeps 0.
    EXPECT_EQ(FindTable(1)->period, c.result == 1 ? 10.0 : 0.0);
  }
  SetUp();
  int unused = 0;
  EXPECT_EQ(CheckPeriodicTable(unused), 1);  // no table yet: nothing to refuse
}

TEST_F(TableStoreTest, FamilyOfCurvesKeepsOneBlockPerCurve) {
  ASSERT_TRUE(DefineFamily({{1, 0, 0, 1, 1}, {2, 0, 1, 2, 3}, {3, 0, 2, 4, 5}}));
  const TableRecord* r = FindTable(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->blockCount, 3);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(r->blocks[b].Element(0, 0), b + 1.0);
    EXPECT_EQ(r->blocks[b].points, 2);
  }
  EXPECT_EQ(r->tableClass, 2);
}

TEST_F(TableStoreTest, GridTakesItsColumnsWithTheirParameters) {
  ASSERT_TRUE(DefineGrid({0, 1, 2}, {{10, 1, 2, 3}, {20, 4, 5, 6}}));
  const TableBlock& g = FindTable(1)->blocks[0];
  EXPECT_EQ(g.columns, 2);
  EXPECT_EQ(g.points, 3);
  // Element takes column then point: column 0 holds the x values and point 0 of a value column
  // holds its parameter.
  EXPECT_EQ(g.Element(0, 0), 0.0);
  EXPECT_EQ(g.Element(2, 0), 20.0);
  EXPECT_EQ(g.Element(2, 3), 6.0);
  EXPECT_EQ(g.Element(0, 2), 1.0);
}

// Interpolation divides by neighbouring differences: such tables are refused when they close.
TEST_F(TableStoreTest, TablesThatCannotBeInterpolatedAreRefused) {
  int form[5] = {1, 1, 1, 1, 0};
  int layout = 1;
  int tableClass = 1;
  struct Case {
    std::vector<double> values;
    int message;
  };
  // In turn: a single point, a repeated x, and an x that falls from 2 back to 1.
  const Case cases[] = {{{0, 1}, 759}, {{0, 1, 0, 2}, 436}, {{0, 1, 2, 3, 1, 4}, 436}};
  for (const Case& c : cases) {
    SetUp();
    initab(tableClass);
    for (double v : c.values) AppendTableValue(v);
    EXPECT_EQ(termtab(form, layout), 0);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(TableCount(), 0);
  }
  SetUp();
  EXPECT_FALSE(DefineGrid({0, 1, 2}, {{10, 1, 2, 3}, {20, 4, 5}}));  // a column short of a value
  EXPECT_EQ(ERRCOM.messageNumber, 22);
  SetUp();
  EXPECT_FALSE(DefineGrid({0, 1}, {{10, 1, 2}}));  // a grid of one value column
  EXPECT_EQ(ERRCOM.messageNumber, 759);
  SetUp();
  EXPECT_FALSE(DefineGrid({0, 1}, {{10, 1, 2}, {10, 3, 4}}));  // equal curve parameters
  EXPECT_EQ(ERRCOM.messageNumber, 436);
  SetUp();
  EXPECT_FALSE(DefineFamily({{1, 0, 0, 1, 1}, {1, 0, 1, 2, 3}}));
  EXPECT_EQ(ERRCOM.messageNumber, 436);
  SetUp();
  EXPECT_FALSE(DefineFamily({{1, 0, 0, 1, 1}, {2, 0, 1}}));  // a curve of one point
  EXPECT_EQ(ERRCOM.messageNumber, 759);
}

TEST_F(TableStoreTest, ReleaseLeavesTheStoreEmpty) {
  DefineTable({0, 1, 1, 2});
  DefineTable({0, 1, 1, 2});
  EXPECT_EQ(TableCount(), 2);
  FreeTables();
  // The second call shows that freeing an already empty store is harmless.
  FreeTables();
  ResetTableStore();
  EXPECT_EQ(TableCount(), 0);
  EXPECT_EQ(FindTable(1), nullptr);
  EXPECT_EQ(GetTableForm(1), 0);
  double x, y, nx, ny;
  int t = 1, column = 1;
  EXPECT_EQ(NextTablePoint(x, y, nx, ny, t, column), 0);
  // Numbering starts over at 1 once the store has been emptied.
  EXPECT_EQ(DefineTable({0, 1, 1, 2}), 1);
}

}  // namespace
}  // namespace tirmex::test
