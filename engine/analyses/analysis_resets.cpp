// The per-run reset of the analyses' records: the dump writer, the printers, the plot feed, the
// integration's failure record and its count of accepted steps, the delay tables and the AC results.
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/result_printers.hpp"

namespace tirmex {

void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
  ResetPlotFeed();
  ForgetIntegrationFailure();
  // No integration runs between runs: OLD and ZEROREF outside the time loop see no accepted step.
  IntegrationData.stepCount = 0;
  FreeDelayTables();
  FreeACResults();
}

}  // namespace tirmex
