#include "engine/compiler/compiler.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/resets.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/model_work.hpp"

namespace tirmex {

// Both resets empty the interpreter's work areas, the "PWL#" segment tables, the function-evaluation
// chain, the table store,
// the explicit-variable tables and what the post-input processing left: they belong to one run.
// The display's parameter is the user's choice and lasts for the session.
void ResetModelRecords(ResetKind kind) {
  ResetInterpreterWork();
  ResetPwlTables();
  ERRCOM.functionDepth = -1;
  ERRCOM.functionNumbers.Fill(0);
  ERRCOM.callPositions.Fill(0);
  FreeTables();
  ResetTableStore();
  XPNCNT = ExpansionCounts{};
  ClearExplicitVariables();
  PostInput = PostInputRecord{};
  FreeBitMatrix();
  if (kind == ResetKind::Session) DisplayParameter = DisplayParameterRecord{};
}

}  // namespace tirmex
