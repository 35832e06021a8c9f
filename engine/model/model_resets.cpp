#include "engine/frame/resets.hpp"
#include "engine/model/model.hpp"
#include "engine/model/model_work.hpp"

namespace tirmex {

// Both resets empty the interpreter's work areas and the table store: the tables belong to one run
// and are released at its end before the per-run reset comes.
void ResetModelRecords(ResetKind) {
  ResetInterpreterWork();
  FreeTables();
  ResetTableStore();
}

}  // namespace tirmex
