/*
 * Replaces one analysis slot's table outputs with the given list and empties the pole-zero store,
 * writing straight into the shared OutputLists.
 */
#include "support/table_output_feed.hpp"

#include <cstring>

#include "engine/analyses/output_store.hpp"

namespace tirmex {

void SetStandInTableOutputs(int k, std::vector<StandInTableOutput> outputs) {
  if (k < 1 || k > kOutputSlots) return;
  SlotLists& s = OutputLists.slot[k - 1];
  s.table = RecordList{};
  s.available.Release();
  s.availableCount = 0;
  OutputLists.poleZero = PoleZeroStore{};
  const long n = static_cast<long>(outputs.size());
  if (n == 0 || !s.table.records.Allocate(n) || !s.available.Allocate(n)) return;
  for (long i = 0; i < n; ++i) {
    const StandInTableOutput& o = outputs[static_cast<std::size_t>(i)];
    AvailableOutput& a = s.available(i);
    a.adr1 = o.first;
    a.adr2 = o.second;
    OutputRecord& r = s.table.records(i);
    r.out_id = static_cast<int>(i);
    r.type = 1;
    r.sens_id = o.sensitivity != 0 ? 1 : 0;
    r.name.Allocate(static_cast<long>(o.label.size()) + 1);
    std::memcpy(r.name.Data(), o.label.c_str(), o.label.size() + 1);
    r.lab.Allocate(1);
  }
  // The counts are set after the entries are filled: an empty list or a failed allocation of the
  // arrays returns earlier, with availableCount still 0.
  s.availableCount = static_cast<int>(n);
  s.table.count = static_cast<int>(n);
}

}  // namespace tirmex
