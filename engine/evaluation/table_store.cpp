// The table store: the tables of the $TAB subsections, filled value by value while the description
// is decoded, read by the interpolation during the run, released at its end.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/table_records.hpp"

namespace tirmex {
namespace {

constexpr int kGrowthStep = 1000;
constexpr double kReferenceDecoding = 9.999999999999998e-201;

// The store's errors, each routine's by local index with its messages.
enum AllocateNextBlocError { kNoBlockRoom = 1 };
constexpr int kAllocateNextBlocMessages[kNoBlockRoom + 1] = {0, 916};
enum TransferBlocDataError {
  kNoBlockData = 1,  // 916: memory refused
  kNoValueColumn,    // 759: a block without a value column
  kValuesMissing     // 22: an incomplete column or point
};
constexpr int kTransferBlocDataMessages[kValuesMissing + 1] = {0, 916, 759, 22};
// initab's, also for the values it is given one by one: memory refused.
enum InitabError { kNoBuffer = 1, kNoRecordRoom, kNoFirstBlock };
constexpr int kInitabMessages[kNoFirstBlock + 1] = {0, 917, 917, 916};

bool Fail(AllocateNextBlocError e) { return TraceErrorExit("AllocateNextBloc", e, kAllocateNextBlocMessages[e]); }
bool Fail(TransferBlocDataError e) { return TraceErrorExit("TransferBlocData", e, kTransferBlocDataMessages[e]); }
bool Fail(InitabError e) { return TraceErrorExit("initab", e, kInitabMessages[e]); }
// termtab's, found by the shape check; its index 1 is not used.
enum TermtabError {
  kGoodShape = 0,
  kTooFewPoints = 2,  // 759: fewer than two points or curves
  kNotIncreasing      // 436: abscissae or curve parameters that do not grow
};
constexpr int kTermtabMessages[kNotIncreasing + 1] = {0, 0, 759, 436};

struct TableStore {
  std::unique_ptr<double[]> buffer;
  int capacity = 0;
  int used = 0;
  int pendingBlocks = 0;
  int referenceCounter = 0;
  int tableCount = 0;
  std::unique_ptr<TableRecord[]> records;
  int recordRoom = 0;
  double* valueBase = nullptr;
  int pointTable = -1;
  int pointIndex = 0;
  int referenceBlock = 0;  // cursor of NextTableReference (0-based block)
  int referenceColumn = 0;
  int referenceRow = 0;
};
TableStore gStore;

// Grows an array to `size` elements, moving the old ones; false when memory is short.
template <class T>
bool GrowArray(std::unique_ptr<T[]>& array, int oldSize, int size) {
  std::unique_ptr<T[]> grown(new (std::nothrow) T[static_cast<std::size_t>(size)]);
  if (!grown) return false;
  for (int i = 0; i < oldSize && i < size; ++i) grown[i] = std::move(array[i]);
  array = std::move(grown);
  return true;
}

TableRecord& CurrentRecord() { return gStore.records[gStore.tableCount]; }

bool AllocateNextBloc() {
  TraceEnter("AllocateNextBloc");
  TableRecord& r = CurrentRecord();
  if (r.blockCount + 1 > r.blockRoom) {
    int room = r.blockRoom * 2 + 1;
    if (!GrowArray(r.blocks, r.blockCount, room)) return Fail(kNoBlockRoom);
    r.blockRoom = room;
  }
  ++r.blockCount;
  TraceEnter("AllocateNextBloc");
  return true;
}

// Moves the buffer into block `blockCount` of the record being defined: c value columns, layout
// below 1 a grid stored column after column, otherwise point rows.
bool TransferBlocData(int c, int layout) {
  TraceEnter("TransferBlocData");
  TableRecord& r = CurrentRecord();
  // A block without a value column has no point to interpolate.
  if (c < 1) return Fail(kNoValueColumn);
  int m = gStore.used / (c + 1);
  long needed = layout < 1 ? static_cast<long>(c + 1) * (m + 1) - 1 : static_cast<long>(c + 1) * m;
  if (layout >= 1 && r.tableClass == 2) ++needed;
  // An incomplete column or point would be read from beyond the values given.
  if (needed > gStore.used) return Fail(kValuesMissing);
  TableBlock& b = r.blocks[r.blockCount - 1];
  b.data.reset(new (std::nothrow) double[static_cast<std::size_t>(c + 1) * static_cast<std::size_t>(m + 1)]);
  if (!b.data) return Fail(kNoBlockData);
  b.columns = c;
  b.points = m;
  b.Element(0, 0) = 0.0;
  const double* v = gStore.buffer.get();
  int k = 0;
  if (layout < 1) {
    for (int row = 1; row <= m; ++row) b.Element(0, row) = v[k++];
    for (int j = 1; j <= c; ++j)
      for (int row = 0; row <= m; ++row) b.Element(j, row) = v[k++];
  } else {
    for (int j = 0; j <= c; ++j) b.Element(j, 0) = 0.0;
    if (r.tableClass == 2) b.Element(0, 0) = v[k++];
    for (int row = 1; row <= m; ++row)
      for (int j = 0; j <= c; ++j) b.Element(j, row) = v[k++];
  }
  gStore.used = 0;
  TraceEnter("TransferBlocData");
  return true;
}

// Interpolation divides by the differences of neighbouring abscissae and curve parameters: a table
// needs two points per curve, two curves, and numbers that grow from point to point. Entries that
// refer to registers are checked where they are used.
TermtabError CheckTableShape(const TableRecord& r) {
  for (int b = 0; b < r.blockCount; ++b) {
    const TableBlock& blk = r.blocks[b];
    if (blk.points < 2) return kTooFewPoints;
    for (int row = 2; row <= blk.points; ++row) {
      double x0 = blk.Element(0, row - 1), x1 = blk.Element(0, row);
      int c0 = 0, c1 = 0;
      if (!DecodeTableReference(x0, c0) && !DecodeTableReference(x1, c1) && !(x1 > x0)) return kNotIncreasing;
    }
  }
  if (r.tableClass != 2) return kGoodShape;
  auto distinct = [](double p0, double p1) {
    int c0 = 0, c1 = 0;
    return DecodeTableReference(p0, c0) || DecodeTableReference(p1, c1) || p0 != p1;
  };
  if (r.blockCount == 1) {
    const TableBlock& grid = r.blocks[0];
    if (grid.columns < 2) return kTooFewPoints;
    for (int j = 2; j <= grid.columns; ++j)
      if (!distinct(grid.Element(j - 1, 0), grid.Element(j, 0))) return kNotIncreasing;
  } else {
    for (int b = 1; b < r.blockCount; ++b)
      if (!distinct(r.blocks[b - 1].Element(0, 0), r.blocks[b].Element(0, 0))) return kNotIncreasing;
  }
  return kGoodShape;
}

}  // namespace

bool DecodeTableReference(double entry, int& code) {
  code = 0;
  if (!(entry > kTableReferenceThreshold)) return false;
  double decoded = std::trunc(entry * kReferenceDecoding);
  double k = RegisterOfCode(decoded);
  // Only a code that names a register in use is a reference; any other large entry is a number.
  if (!(k >= 1.0 && k <= RUNCOM.registerCount && k <= NWWREL)) return false;
  code = static_cast<int>(decoded);
  return true;
}

double ReadTableEntry(double entry, int& code) {
  if (!DecodeTableReference(entry, code)) return entry;
  int k = RegisterOfCode(code);
  return gStore.valueBase != nullptr ? gStore.valueBase[k - 1] : VV(k);
}

double ReadTableEntry(double entry) {
  int code = 0;
  return ReadTableEntry(entry, code);
}

TableRecord* FindTable(int table) {
  if (table < 1 || table > gStore.tableCount || !gStore.records) return nullptr;
  return &gStore.records[table - 1];
}

int TableBufferCapacity() { return gStore.capacity; }
int TableCount() { return gStore.tableCount; }

void SetTableValueBase(double* base) { gStore.valueBase = base; }

void ResetTableStore() {
  FreeTables();
  gStore.pendingBlocks = 0;
  gStore.referenceCounter = 0;
  gStore.pointTable = -1;
  gStore.pointIndex = 0;
  gStore.referenceBlock = gStore.referenceColumn = gStore.referenceRow = 0;
}

int initab(const int& tableClass) {
  TraceEnter("initab");
  gStore.used = 0;
  gStore.pendingBlocks = 1;
  gStore.referenceCounter = 0;
  if (gStore.tableCount == 0) {
    gStore.capacity = 0;
    gStore.buffer.reset(new (std::nothrow) double[kGrowthStep]);
    if (!gStore.buffer) return Fail(kNoBuffer);
    gStore.capacity = kGrowthStep;
  }
  if (gStore.tableCount + 1 > gStore.recordRoom) {
    int room = gStore.recordRoom * 2 + 1;
    if (!GrowArray(gStore.records, gStore.tableCount, room)) return Fail(kNoRecordRoom);
    gStore.recordRoom = room;
  }
  TableRecord& r = CurrentRecord();
  r = TableRecord{};
  r.tableClass = tableClass;
  r.blockCount = 1;
  r.blocks.reset(new (std::nothrow) TableBlock[1]);
  if (!r.blocks) return Fail(kNoFirstBlock);
  r.blockRoom = 1;
  TraceEnter("initab");
  return 1;
}

int AppendTableValue(const double& value) {
  TraceEnter("initab");
  if (gStore.used >= gStore.capacity) {
    int capacity = gStore.capacity + kGrowthStep;
    if (!GrowArray(gStore.buffer, gStore.used, capacity)) return Fail(kNoBuffer);
    gStore.capacity = capacity;
  }
  gStore.buffer[gStore.used++] = value;
  int code = 0;
  if (DecodeTableReference(value, code)) ++gStore.referenceCounter;
  TraceEnter("initab");
  return 1;
}

int tabbloc() {
  TraceEnter("tabbloc");
  if (!gStore.records || gStore.tableCount >= gStore.recordRoom) return TraceErrorExit("tabbloc", 0, 0);
  if (gStore.pendingBlocks > 0) {
    if (!TransferBlocData(1, 1) || !AllocateNextBloc()) return TraceErrorExit("tabbloc", 0, 0);
  }
  ++gStore.pendingBlocks;
  TraceEnter("tabbloc");
  return 1;
}

int termtab(const int* form, const int& layout) {
  TraceEnter("termtab");
  // Without an opened table there is no record to close.
  if (!gStore.records || gStore.tableCount >= gStore.recordRoom) return TraceErrorExit("termtab", 0, 0);
  int c = 0, l = layout;
  if (form[1] == 1) {
    c = form[3];
    l = 1;
  } else if (layout > 0) {
    c = 1;
  } else {
    c = form[3];
  }
  if (!TransferBlocData(c, l)) return TraceErrorExit("termtab", 0, 0);
  TableRecord& r = CurrentRecord();
  const TermtabError shape = CheckTableShape(r);
  if (shape != kGoodShape) return TraceErrorExit("termtab", shape, kTermtabMessages[shape]);
  r.form = form[0];
  r.referenceCount = gStore.referenceCounter;
  ++gStore.tableCount;
  TraceEnter("termtab");
  return 1;
}

int CheckPeriodicTable(int&) {
  // The check reads the last terminated table; before the first there is nothing to refuse.
  TableRecord* r = FindTable(gStore.tableCount);
  if (r == nullptr) return 1;
  const TableBlock& b = r->blocks[0];
  int m = b.points;
  for (int j = 1; j <= b.columns; ++j) {
    double a = b.Element(j, 1), e = b.Element(j, m);
    if (a != e && std::log10(std::fabs(a - e)) - std::log10(std::max(std::fabs(a), std::fabs(e))) > -12) return 0;
  }
  r->period = ReadTableEntry(b.Element(0, m)) - ReadTableEntry(b.Element(0, 1));
  return 1;
}

int GetTableRefCount(int record) {
  TableRecord* r = FindTable(record + 1);
  return r == nullptr ? 0 : r->referenceCount;
}

int NextTableReference(int record, int& code, int& restart) {
  TableRecord* r = FindTable(record + 1);
  if (r == nullptr) return 0;
  if (restart != 0) {
    gStore.referenceBlock = gStore.referenceColumn = gStore.referenceRow = 0;
    restart = 0;
  }
  for (; gStore.referenceBlock < r->blockCount; ++gStore.referenceBlock, gStore.referenceColumn = 0) {
    const TableBlock& b = r->blocks[gStore.referenceBlock];
    for (; gStore.referenceColumn <= b.columns; ++gStore.referenceColumn, gStore.referenceRow = 0) {
      while (gStore.referenceRow <= b.points) {
        double entry = b.Element(gStore.referenceColumn, gStore.referenceRow++);
        if (DecodeTableReference(entry, code)) return 1;
      }
    }
  }
  return 0;
}

int CollectTableReferences(const int& record, std::span<int> list) {
  int count = 0;
  int restart = 1;
  int code = 0;
  while (NextTableReference(record, code, restart) != 0) {
    if (code <= 0) continue;
    bool known = false;
    for (int i = 0; i < count; ++i) known = known || list[i] == code;
    if (!known && count < static_cast<int>(list.size())) list[count++] = code;
  }
  return count;
}

int NextTablePoint(double& x, double& y, double& nextX, double& nextY, const int& table, const int& column) {
  TableRecord* r = FindTable(table);
  if (r == nullptr) return 0;
  const TableBlock& b = r->blocks[0];
  if (column < 0 || column > b.columns) return 0;
  if (table != gStore.pointTable) {
    gStore.pointTable = table;
    gStore.pointIndex = 0;
  }
  ++gStore.pointIndex;
  if (gStore.pointIndex >= b.points) {
    gStore.pointTable = -1;
    return 0;
  }
  int i = gStore.pointIndex;
  x = ReadTableEntry(b.Element(0, i));
  y = ReadTableEntry(b.Element(column, i));
  nextX = ReadTableEntry(b.Element(0, i + 1));
  nextY = ReadTableEntry(b.Element(column, i + 1));
  return 1;
}

int GetTableForm(const int& table) {
  TableRecord* r = FindTable(table);
  return r == nullptr ? 0 : r->form;
}

void FreeTableWork() { ReleaseInterpolationArrays(); }

void FreeTables() {
  gStore.records.reset();
  gStore.recordRoom = 0;
  gStore.tableCount = 0;
  gStore.buffer.reset();
  gStore.capacity = 0;
  gStore.used = 0;
  gStore.pointTable = -1;
  ReleaseInterpolationArrays();
}

}  // namespace tirmex
