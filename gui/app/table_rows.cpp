#include "gui/app/table_rows.hpp"

#include <algorithm>
#include <cstdio>
#include <new>

#include "gui/app/curve_store.hpp"
#include "gui/app/table_windows.hpp"

namespace tirmex {
namespace {

constexpr int kFreeRecordsKept = 5;
constexpr int kRowBytes = 96;

// "%13.6e" and then one "%15.6e" per curve, for 1 to 4 curves.
constexpr const char* kValuesRowFormats[4] = {"%13.6e %15.6e", "%13.6e %15.6e %15.6e", "%13.6e %15.6e %15.6e %15.6e",
                                              "%13.6e %15.6e %15.6e %15.6e %15.6e"};
constexpr const char* kStepLogRowFormat = "%7d %7d %7d %8d %6d %15.8e %11.4e %11.4e";

struct StepLog {
  StepLogRecord* records = nullptr;
  int capacity = kStepLogCapacityStep;  // kept across set-ups once grown
  int count = 0;
  char valuesRow[kRowBytes] = {};
  char stepRow[kRowBytes] = {};
};
StepLog gLog;

// The log grows by one step; on a failure the old records stay whole and in use.
bool GrowStepLog() {
  const int capacity = gLog.records == nullptr ? gLog.capacity : gLog.capacity + kStepLogCapacityStep;
  StepLogRecord* records = new (std::nothrow) StepLogRecord[static_cast<std::size_t>(capacity)];
  if (records == nullptr) return false;
  if (gLog.records != nullptr) std::copy(gLog.records, gLog.records + gLog.count, records);
  delete[] gLog.records;
  gLog.records = records;
  gLog.capacity = capacity;
  return true;
}

}  // namespace

int AppendStepLog(const std::int32_t& step, const std::int32_t& substitutions, const std::int32_t& factorizations,
                  const std::uint8_t& diagonalModifications, const std::uint8_t& order, const double& time,
                  const double& stepLength, const double& truncationError) {
  if (gLog.records == nullptr || gLog.count > gLog.capacity - kFreeRecordsKept) {
    if (!GrowStepLog()) return 0;
  }
  StepLogRecord& r = gLog.records[gLog.count];
  r.time = time;
  r.stepLength = stepLength;
  r.truncationError = truncationError;
  r.step = step;
  r.substitutions = substitutions;
  r.factorizations = factorizations;
  r.diagonalModifications = diagonalModifications;
  r.order = order;
  ++gLog.count;
  AppendTableLine(kIntegrationTable, "");
  return 1;
}

const char* ValuesRowText(int line) {
  const CurveStoreRecord& s = CurveStore();
  const int n = s.stride - 1;
  // A table of no curve or of more than the plot holds keeps the previous text.
  if (n < 1 || n > 4) return gLog.valuesRow;
  if (s.values == nullptr || line < 0 || line >= s.sampleCount) {
    gLog.valuesRow[0] = '\0';
    return gLog.valuesRow;
  }
  const float* v = s.values + static_cast<std::size_t>(line) * static_cast<std::size_t>(s.stride);
  const double d[5] = {v[0], v[1], n > 1 ? v[2] : 0.0, n > 2 ? v[3] : 0.0, n > 3 ? v[4] : 0.0};
  std::snprintf(gLog.valuesRow, kRowBytes, kValuesRowFormats[n - 1], d[0], d[1], d[2], d[3], d[4]);
  return gLog.valuesRow;
}

const char* StepLogRowText(int line) {
  if (gLog.records == nullptr || line < 0 || line >= gLog.count) {
    gLog.stepRow[0] = '\0';
    return gLog.stepRow;
  }
  const StepLogRecord& r = gLog.records[line];
  std::snprintf(gLog.stepRow, kRowBytes, kStepLogRowFormat, r.step, r.substitutions, r.factorizations,
                static_cast<int>(r.diagonalModifications), static_cast<int>(r.order), r.time, r.stepLength,
                r.truncationError);
  return gLog.stepRow;
}

const char* ValuesRowCallback(int line, int) { return ValuesRowText(line); }
const char* StepLogRowCallback(int line, int) { return StepLogRowText(line); }

int StepLogCount() { return gLog.count; }
int StepLogCapacity() { return gLog.capacity; }
const StepLogRecord* StepLogRecords() { return gLog.records; }

void ClearStepLog() { gLog.count = 0; }

void FreeStepLog() {
  delete[] gLog.records;
  gLog.records = nullptr;
  gLog.count = 0;
}

void ResetStepLog() {
  FreeStepLog();
  gLog = StepLog{};
}

}  // namespace tirmex
