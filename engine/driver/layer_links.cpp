/*
 * Stores the addresses of higher-layer routines in two tables of function pointers, FrameLink for
 * the frame and ModelLink for the model. It only assigns, so calling it again leaves the same
 * state. CLRCOM calls it before it resets the first record.
 */
#include "engine/driver/layer_links.hpp"

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

// A routine added to either table needs its assignment here, or its pointer keeps the value the
// table began with.
void ConnectEngineLayers() {
  FrameLink.ReaderIncludeLevel = &ReaderIncludeLevel;
  FrameLink.ReaderIncludeFileName = &ReaderIncludeFileName;
  FrameLink.ReaderLineSoFar = &ReaderLineSoFar;
  FrameLink.ReaderStatementPosition = &ReaderStatementPosition;
  FrameLink.ConvertNumberItem = &ConvertNumberItem;
  FrameLink.CompiledFunctionIsProcedure = &CompiledFunctionIsProcedure;
  FrameLink.FormatErrorContext = &FormatErrorContext;
  FrameLink.SVNAME = &SVNAME;
  FrameLink.SystemVariableName = &SystemVariableName;
  FrameLink.LastTimeStep = &LastTimeStep;
  FrameLink.LastTwoSolutions = &LastTwoSolutions;

  ModelLink.UpdateOutputData = &UpdateOutputData;
  ModelLink.ACDELY = &ACDELY;
  ModelLink.AcceptedStepCount = &AcceptedStepCount;
  ModelLink.MakeElementName = &MakeElementName;
  ModelLink.GetSystemVariableName = &GetSystemVariableName;
  ModelLink.GetACResults = &GetACResults;
  ModelLink.NextPostValue = &NextPostValue;
  ModelLink.ACFX = &ACFX;
}

}  // namespace tirmex
