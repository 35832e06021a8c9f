#include <algorithm>
#include <span>

#include "engine/compiler/decoders.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {
// The bloc partition: until the post-input processing partitions the variables, all in bloc 1.
Table<int, 0, kSystemVariableCapacity> gBlocs;
}  // namespace

std::span<const int> BlocPartition() {
  const int n = std::clamp(RUNCOM.nVariables, 0, kSystemVariableCapacity);
  return std::span<const int>(gBlocs.Data(), static_cast<std::size_t>(n) + 1);
}

// No variable is explicit before the elimination of explicit variables exists.
std::span<const int> ExplicitVariableDependencies(int) { return {}; }
int ExplicitVariableClass(int) { return 0; }

// Of the post-input processing, the final code pass runs yet.
void INTERM(const Table1<int, 6>&) {
  TraceScope trace("INTERM");
  int regbase = 0;
  TERMIN(std::span<const double>(OuterSweepValues.Data(), kOuterSweepValues + 1), regbase);
  gBlocs.Fill(1);
}

}  // namespace tirmex
