#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/resets.hpp"

namespace tirmex {

void ResetCompilerRecords(ResetKind kind) {
  // The reading state and the statement-position maps belong to the session.
  if (kind == ResetKind::Session) {
    ResetReadingState();
    KF.Fill(0);
    KFTOP = 0;
    KFADR.Fill(0);
    ListStore.word.Fill(0);
    ListStore.count = 0;
    OuterSweepValues.Fill(0);
    AnalysisTimeRange.Fill(0);
    SavedUnits = MainUnits{};
    ResetLiteralPool();
  }
  StatementBuffer.Blank();
  ResetLevelLines();
  ResetIncludeStack();
  ResetAliasTable();
  ResetSpiceRecords();
  ResetTableDecoderRecords();
  ResetNetworkRecords();
  ResetMatrixRecords();
  ResetModelDefinitionRecords();
  ResetConstantRecords();
  PostModelReferences.count = 0;
  ResetOutputSpecifications();
  CONTXT.Blank();
  QuietStopText.SetEmpty();
  // The dump slots, the interval words and the bloc table belong to one run.
  ResetOutputFileRecords();
}

}  // namespace tirmex
