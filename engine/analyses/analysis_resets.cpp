// The per-run reset of the analyses' records: the dump writer, the printers, the plot feed, the
// integration's failure record, the delay tables and the AC results.
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/result_printers.hpp"

namespace tirmex {

void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
  ResetPlotFeed();
  ForgetIntegrationFailure();
  FreeDelayTables();
  FreeACResults();
}

}  // namespace tirmex
