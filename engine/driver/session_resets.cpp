/*
 * Sends one reset kind through the frame, compiler, model, analysis and window records, in that
 * order. CLRCOM and ResetForNextRun differ in that kind, and only CLRCOM connects the layers
 * first.
 */
#include "engine/driver/session_resets.hpp"

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/driver/layer_links.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"

namespace tirmex {
namespace {

void ResetAllRecords(ResetKind kind) {
  ResetFrameRecords(kind);
  ResetCompilerRecords(kind);
  ResetModelRecords(kind);
  ResetAnalysisRecords(kind);
  Windows().ResetWindowRecords(kind);
}

}  // namespace

void CLRCOM() {
  ConnectEngineLayers();
  ResetAllRecords(ResetKind::Session);
}

void ResetForNextRun() { ResetAllRecords(ResetKind::NextRun); }

}  // namespace tirmex
