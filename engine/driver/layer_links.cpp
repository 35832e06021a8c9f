#include "engine/driver/layer_links.hpp"

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/display_data.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/solvers/pwl_segments.hpp"
#include "engine/solvers/solver_links.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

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

  ModelLink.INIPWL = &INIPWL;
  ModelLink.GetHiddenParameters = &GetHiddenParameters;
  ModelLink.BuildSensDependencies = &BuildSensDependencies;
  ModelLink.GetSensDependencies = &GetSensDependencies;
  ModelLink.UpdateOutputData = &UpdateOutputData;
  ModelLink.GetSensOutputCount = &GetSensOutputCount;
  ModelLink.GetDelayedValue = &GetDelayedValue;
  ModelLink.ACDELY = &ACDELY;
  ModelLink.AcceptedStepCount = &AcceptedStepCount;
  ModelLink.MakeElementName = &MakeElementName;
  ModelLink.PwlSegmentLine = &PwlSegmentLine;
  ModelLink.GetVariableNameText = &GetVariableNameText;
  ModelLink.GetSystemVariableName = &GetSystemVariableName;
  ModelLink.GetSensParameterList = &GetSensParameterList;
  ModelLink.GetACResults = &GetACResults;
  ModelLink.SensParameterIndex = &SensParameterIndex;
  ModelLink.GetRegisterSensDerivative = &GetRegisterSensDerivative;
  ModelLink.SensitivityParameterCode = &SensitivityParameterCode;
  ModelLink.NextPostValue = &NextPostValue;
  ModelLink.ACFX = &ACFX;
  SolverLink.GetStateSens = &GetStateSens;
  SolverLink.SensitivityRHS = &SensitivityRHS;
  SolverLink.EvaluateComponents = [](int mode, int derivatives, int parameters) {
    return jaceval(mode, derivatives, parameters);
  };
  SolverLink.PutSensHistory = &PutSensHistory;
}

}  // namespace tirmex
