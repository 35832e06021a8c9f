/*
 * Returns the frame's records to their starting state; a session reset also clears units, string
 * slots and environment, while other kinds keep these and the error record's input line and
 * library text.
 */
#include "engine/frame/bridge.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"

namespace tirmex {

void ResetFrameRecords(ResetKind kind) {
  ResetRunControlRecords(kind);
  TRCSTK = TraceStack{};
  if (kind == ResetKind::Session) {
    ERRCOM = ErrorRecord{};
    ResetUnitTable();
    ResetStringSlots();
    ResetRunEnvironment();
    CloseOutputReader();
  } else {
    ClearErrorRecord();
  }
}

}  // namespace tirmex
