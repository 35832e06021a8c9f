// The step store of the periodic steady state: the steps of the recorded period, replayed by the
// step lock in the later periods of a cycle.
#include <memory>
#include <new>

#include "engine/analyses/time_loop_records.hpp"

namespace tirmex {

namespace {

constexpr int kStepStoreGrowth = 1000;
constexpr int kStepStoreMargin = 10;

struct PeriodicStepRecord {
  int order = 0;
  double step = 0.0;
};

struct PeriodicStepStore {
  std::unique_ptr<PeriodicStepRecord[]> records;
  int capacity = 0;
};
PeriodicStepStore gSteps;

}  // namespace

bool PutPeriodicValue(const int& i, const double& step, const int& order) {
  if (i < 1) return false;
  if (i + kStepStoreMargin > gSteps.capacity) {
    long room = gSteps.capacity == 0 ? kStepStoreGrowth : gSteps.capacity;
    while (i + kStepStoreMargin > room) room += kStepStoreGrowth;
    if (room > 1L << 28) return false;
    std::unique_ptr<PeriodicStepRecord[]> grown(new (std::nothrow) PeriodicStepRecord[static_cast<std::size_t>(room)]);
    if (!grown) return false;
    for (int r = 0; r < gSteps.capacity; ++r) grown[r] = gSteps.records[r];
    gSteps.records = std::move(grown);
    gSteps.capacity = static_cast<int>(room);
  }
  gSteps.records[i - 1] = {order, step};
  return true;
}

void GetPeriodicValue(const int& i, double& step, int& order) {
  step = 0.0;
  order = 0;
  if (i < 1 || i > gSteps.capacity) return;
  step = gSteps.records[i - 1].step;
  order = gSteps.records[i - 1].order;
}

void FreePeriodicSteps() { gSteps = PeriodicStepStore{}; }

}  // namespace tirmex
