#include "engine/frame/errors.hpp"
#include "engine/frame/resets.hpp"
#include "engine/model/model.hpp"
#include "engine/model/model_work.hpp"

namespace tirmex {

// Both resets empty the interpreter's work areas, the function-evaluation chain and the table
// store: the tables belong to one run and are released at its end, before the per-run reset.
void ResetModelRecords(ResetKind) {
  ResetInterpreterWork();
  ERRCOM.functionDepth = -1;
  ERRCOM.functionNumbers.Fill(0);
  ERRCOM.callPositions.Fill(0);
  FreeTables();
  ResetTableStore();
  XPNCNT = ExpansionCounts{};
}

}  // namespace tirmex
