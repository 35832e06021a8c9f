#pragma once
// The routine trace: a stack of routine names in which a name equal to the top pops and any other
// name pushes. A pop only lowers the depth, so after an error the chain of the failing routines
// stays readable above it until the error report prints it.
#include <string_view>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kTraceEntries = 30;

struct TraceStack {
  Table1<FixedText<32>, kTraceEntries> entries;
  int depth = 0;
};
extern TraceStack TRCSTK;

void PROCNM(std::string_view name);
// The same for a name already padded to its entry: the routines run once per component evaluation
// keep theirs so, and the trace costs them a compare.
void PROCNM(const FixedText<32>& entry);
void PROCNC(const char* first, int length);
// The form for the engine-side services (a NUL-terminated name).
void TraceEnter(const char* name);

// Traces a routine for one scope: the entry call now, the exit call when the scope ends, so no
// path out of the routine forgets it.
class TraceScope {
 public:
  explicit TraceScope(std::string_view name) : name_(name) { PROCNM(name_); }
  explicit TraceScope(const FixedText<32>& entry) : entry_(&entry) { PROCNM(entry); }
  ~TraceScope() {
    if (entry_ != nullptr)
      PROCNM(*entry_);
    else
      PROCNM(name_);
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;

 private:
  std::string_view name_;
  const FixedText<32>* entry_ = nullptr;
};

}  // namespace tirmex
