/*
 * Returns the analyses' records to their between-runs state in a single call, covering dump,
 * printing and plot output, the integration failure, the delay tables and the AC results.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/plot_feed.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/analyses/time_loop_records.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/linear_coefficients.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/solvers/sparse_jacobian.hpp"
#include "engine/model/register_store.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

// The reset kind is left unnamed because it changes nothing: whichever kind the caller passes, the
// same full sequence runs.
void ResetAnalysisRecords(ResetKind) {
  ResetDumpWriter();
  ResetResultPrinters();
  ResetPlotFeed();
  ForgetIntegrationFailure();
  // The last two steps release storage instead of resetting a record, so results needed from a run
  // must be read before this point; Compute sets up delay storage anew when the description has
  // delays.
  FreeDelayTables();
  FreeACResults();
}

}  // namespace tirmex
