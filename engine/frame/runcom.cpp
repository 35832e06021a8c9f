#include "engine/frame/runcom.hpp"

#include <algorithm>

#include "engine/frame/resets.hpp"
#include "platform/zeroed_storage.hpp"

namespace tirmex {

Table1<int, NWWCOD, 209> KK;
Table1<double, NWWREL, 201> VV;
Table1<int, NWWCOF, 216> II;
OptionRecord OPTCOM;
RunControl RUNCOM;
SessionTexts SESTXT;
Table1<FixedText<255>, kFileReportRows> FILRPT;

namespace {

// The start-up state that a further run starts from again.
struct StartupCopies {
  Table2<double, kParameterSlots, kAnalysisKinds> PAR;
  Table<FixedText<8>, -3, kParameterSlots> parameterNames;
  Table2<double, 4, kAnalysisKinds> intervalRecords;
  Table1<int, 7> rangeStart, rangeTop;
  Table1<int, NWWWRK> functionArgCount;
  int functionCount = 0;
  Table1<double, 3> analysisRegisters;  // TIME, FREQ, OMEGA
};
StartupCopies gStartup;

void ResetRunControl() {
  RUNCOM = RunControl{};
  for (int i = 1; i <= 10; ++i) RUNCOM.UNIT(i) = -1;
  RUNCOM.InputUnit() = NWWDTI;
  RUNCOM.ConsoleUnit() = NWWDTO;
  RUNCOM.OutputUnit() = NWWDOU;
}

void ResetSessionTexts() {
  SESTXT = SessionTexts{};
  SESTXT.afterDateLine.SetEmpty();
  for (int i = 1; i <= 10; ++i) SESTXT.reportLines(i).SetEmpty();
  for (int i = 1; i <= 5; ++i) SESTXT.libraryErrorLines(i).SetEmpty();
}

void ResetRunControlForNextRun() {
  const RunControl kept = RUNCOM;
  ResetRunControl();
  // What belongs to the session survives the run.
  RUNCOM.IECHO = kept.IECHO;
  RUNCOM.UNIT = kept.UNIT;
  RUNCOM.CodeBoundary = kept.CodeBoundary;
  RUNCOM.NSTF = kept.NSTF;
  RUNCOM.NSTF0 = kept.NSTF0;
  RUNCOM.reservedNameCount = kept.reservedNameCount;
  RUNCOM.parameterCount = kept.parameterCount;
  RUNCOM.stringRegisterCount = kept.stringRegisterCount;
  RUNCOM.analysisMask = kept.analysisMask;
  RUNCOM.shortcirValue = kept.shortcirValue;
  RUNCOM.startupFillMark = kept.startupFillMark;
  RUNCOM.RandomSeed = kept.RandomSeed;
  RUNCOM.parameterBindings = kept.parameterBindings;
  RUNCOM.parameterBindingFlag = kept.parameterBindingFlag;
  RUNCOM.IPJW = kept.IPJW;
  RUNCOM.sessionWindowsFlag = kept.sessionWindowsFlag;
  RUNCOM.runMadeFlag = kept.runMadeFlag;
  RUNCOM.fileReportCount = kept.fileReportCount;
  RUNCOM.outputLineCount = kept.outputLineCount;
  RUNCOM.nstepRegister = kept.nstepRegister;
  RUNCOM.periodRegister = kept.periodRegister;
  RUNCOM.iperRegister = kept.iperRegister;
  RUNCOM.splineFunction = kept.splineFunction;
  RUNCOM.stepsFunction = kept.stepsFunction;
  RUNCOM.libraryFunctionKind = kept.libraryFunctionKind;
  RUNCOM.parameterFlags = kept.parameterFlags;
  RUNCOM.range2Start = kept.range2Start;
  RUNCOM.range3Start = kept.range3Start;
  RUNCOM.range4Start = kept.range4Start;
  RUNCOM.range4StartCopy = kept.range4StartCopy;

  // The start-up part of KK stays; the run's part above the fill mark is cleared. VV keeps its
  // values: only its register count starts again.
  const int mark = std::clamp(kept.startupFillMark, 0, NWWCOD);
  if (mark < NWWCOD) platform::ClearStorage(&KK(mark + 1), static_cast<std::size_t>(NWWCOD - mark) * sizeof(int));
  II.Fill(0);

  // The user-function library's text belongs to the run that failed.
  SESTXT.libraryErrorFlag = 0;
  for (int i = 1; i <= 5; ++i) SESTXT.libraryErrorLines(i).SetEmpty();

  // Restore the start-up state.
  RUNCOM.PAR = gStartup.PAR;
  RUNCOM.parameterNames = gStartup.parameterNames;
  RUNCOM.intervalRecords = gStartup.intervalRecords;
  RUNCOM.rangeStart = gStartup.rangeStart;
  RUNCOM.rangeTop = gStartup.rangeTop;
  for (int f = 1; f <= gStartup.functionCount && f <= NWWWRK; ++f) RUNCOM.functionArgCount(f) = gStartup.functionArgCount(f);
  // TIME, FREQ and OMEGA are moved by the analyses (the equation generation sets FREQ and OMEGA to
  // the AC start): the next run decodes with their start-up values, as the first did.
  for (int r = 1; r <= 3; ++r) VV(r) = gStartup.analysisRegisters(r);
}

}  // namespace

void ResetRunControlRecords(ResetKind kind) {
  if (kind == ResetKind::NextRun) {
    ResetRunControlForNextRun();
    return;
  }
  ResetRunControl();
  KK.Fill(0);
  VV.Fill(0.0);
  II.Fill(0);
  OPTCOM = OptionRecord{};
  ResetSessionTexts();
  for (int i = 1; i <= kFileReportRows; ++i) FILRPT(i).Blank();
}

void TakeStartupCopies() {
  gStartup.PAR = RUNCOM.PAR;
  gStartup.parameterNames = RUNCOM.parameterNames;
  gStartup.intervalRecords = RUNCOM.intervalRecords;
  gStartup.rangeStart = RUNCOM.rangeStart;
  gStartup.rangeTop = RUNCOM.rangeTop;
  gStartup.functionCount = RUNCOM.NSTF;
  gStartup.functionArgCount.Fill(0);
  for (int f = 1; f <= RUNCOM.NSTF && f <= NWWWRK; ++f) gStartup.functionArgCount(f) = RUNCOM.functionArgCount(f);
  for (int r = 1; r <= 3; ++r) gStartup.analysisRegisters(r) = VV(r);
}

}  // namespace tirmex
