#pragma once
// The table store's records, shared by the store and the interpolation only.
#include <memory>

namespace tirmex {

// One block: columns 0 to c, rows 0 to m, column j at data[(m + 1) j]; row 0 is the header row.
struct TableBlock {
  int columns = 0;  // c
  int points = 0;   // m
  std::unique_ptr<double[]> data;
  double Element(int column, int row) const { return data[static_cast<long>(points + 1) * column + row]; }
  double& Element(int column, int row) { return data[static_cast<long>(points + 1) * column + row]; }
};

struct SplineSetUp {
  double startSlope = 0;
  double endSlope = 0;
  std::unique_ptr<double[]> second;  // s_1 .. s_m at second[1 .. m]
  // The values of the table's referenced points when the set-up was made, in the order of
  // TableRecord::splineReferences: a parameter that changes since makes the set-up stale.
  std::unique_ptr<double[]> builtFrom;
};

struct TableRecord {
  int form = 0;
  int tableClass = 0;
  int referenceCount = 0;
  double period = 0.0;
  int blockCount = 0;
  std::unique_ptr<TableBlock[]> blocks;  // blocks[0 .. blockCount - 1]
  int blockRoom = 0;
  int splineCount = 0;
  std::unique_ptr<SplineSetUp[]> splines;
  int splineRoom = 0;
  // The entries of block 1, columns 0 and 1, that refer to a register (offsets in its data), listed
  // at the first spline set-up; -1 before.
  int splineReferenceCount = -1;
  std::unique_ptr<int[]> splineReferences;
};

// Table t (from 1) of the store, or nullptr when there is none.
TableRecord* FindTable(int table);
// The value of a table entry: a register reference reads the register through the table value
// base and gives its code, any other entry is its own value with code 0.
double ReadTableEntry(double entry, int& code);
double ReadTableEntry(double entry);
// The store's value buffer capacity (for the growth checks).
int TableBufferCapacity();
// Releases the spline work arrays.
void ReleaseInterpolationArrays();
int SplineWorkSize();

}  // namespace tirmex
