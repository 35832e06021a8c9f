#include "engine/driver/main_routine.hpp"

#include <cstring>

#include "engine/analyses/analyses.hpp"
#include "engine/compiler/compiler.hpp"
#include "engine/driver/end_of_run.hpp"
#include "engine/driver/equation_setup.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/text_grid.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "engine/solvers/solvers.hpp"
#include "platform/interrupts.hpp"
#include "platform/paths.hpp"

namespace tirmex {
namespace {
// TIRMEX's error by local index.
enum TirmexError { kNoLineStore = 1 };  // 914: no room for the description's lines
constexpr int kNoRoomForDescription = 914;
int gExitStatus = 0;
// A run that stops on purpose (the register listing of "-db i") leaves KSTAT at -1 without a
// recorded error: it did what was asked of it.
bool RunEndedInError() { return RUNCOM.KSTAT == kErrorStatus && ERRCOM.messageNumber != 0; }
}  // namespace

int SessionExitStatus() { return gExitStatus; }
void SetSessionExitStatus(int status) { gExitStatus = status; }

int ETMAIN() {
  char command[81];
  std::memset(command, ' ', 80);
  command[0] = '\0';
  command[80] = '\0';
  TIRMEX(command);
  return 1;
}

int TIRMEX(const char* commandText) {
  gExitStatus = 0;
  TIMSTA();
  CLRCOM();
  RUNCOM.outputLineCount = 0;
  RUNCOM.analysisMask = 15;
  PROCNM("TIRMEX");
  if (!InitLineStore(NWWINL, 80)) {
    // Without the line store no description can be read: the session ends with its message, on the
    // error stream since no listing is open yet.
    RUNCOM.KSTAT = kRunning;
    ERRMSG(kNoLineStore, kNoRoomForDescription, " ");
    RUNCOM.OutputUnit() = 0;
  }
  if (RUNCOM.KSTAT != kErrorStatus) STARTU(commandText);
  while (NXTRUN()) {
    trxwrk(&VV(1));
    if (!NEWRUN()) break;
    ResetTableStore();
  }
  ReleaseLineStore();
  // A session ended by a signal reports it, as a process ended by that signal would.
  if (SessionInterrupt() != 0) gExitStatus = platform::InterruptExitStatus(SessionInterrupt());
  PROCNM("TIRMEX");
  return 1;
}

bool NXTRUN() {
  RUNCOM.IMODE = kReadingDescription;
  SetReaderLineCounter(-1);
  if (RUNCOM.iperRegister > 0) VV(RUNCOM.iperRegister) = 0;
  SetReaderIncludeLevel(0);
  if (RUNCOM.fileReportCount >= 1 && RUNCOM.fileReportCount <= kFileReportRows)
    FILRPT(RUNCOM.fileReportCount).SetEmpty();
  if (RUNCOM.sessionWindowsFlag != 0 && RUNCOM.runMadeFlag != 0 && OPTCOM.noWindows == 0) Windows().ResetHelloPane();
  KK(1) = NWWCOD - 1;
  KK(2) = RUNCOM.startupFillMark;
  bool result = RUNCOM.KSTAT > 0;
  if (RUNCOM.runMadeFlag != 0) RUNCOM.KSTAT = kAnotherRun;
  RUNCOM.runMadeFlag = 1;
  if (!result && RUNCOM.OutputUnit() == 0) {
    ETERM();
    if (RunEndedInError()) gExitStatus = 1;
  }
  return result;
}

void CopyDescriptionLines() {
  if (IsInputTextEmpty() == 0 && Windows().GetUseEditorText() != 0) {
    SetStoredLineCount(GetInputLineCount());
    // The editor's text is there as it is: a failed load of an earlier run is no fault of it.
    SetLoadStatus(kLoadStatusLoaded);
  } else {
    SetStoredLineCount(0);
    int status = kLoadStatusCannotOpen;
    int count = 0;
    // A file that has gone since the session start cannot be opened: the editor's loader would
    // take a missing name for a new, empty text.
    const char* name = Windows().GetInputFileName();
    if (!platform::FileExists(name)) {
      SetLoadStatus(kLoadStatusCannotOpen);
    } else if (LoadInputText(status, count, name) == 1) {
      SetLoadStatus(kLoadStatusLoaded);
      SetStoredLineCount(count);
    } else {
      // The editor's "cannot open" (0) and "not readable" (1) are both a file that cannot be read.
      SetLoadStatus(status == 0 ? kLoadStatusCannotOpen : status);
    }
  }
  Windows().SetUseEditorText(0);
}

void trxwrk(double* runRegisterBase) {
  TraceEnter("trxwrk");
  SetTableValueBase(runRegisterBase);
  CopyDescriptionLines();
  int work = 0;
  if (!inpdat(work) || !matri(work) || AllocateJacobian() == 0 || !conel()) {
    TraceErrorExit("trxwrk", 0, 0);
    return;
  }
  Compute();
  TraceEnter("trxwrk");
}

bool NEWRUN() {
  ETERM();
  // A run the user aborted in its display did not do its work, as with Abort in the echo pane.
  const bool abortedInDisplay = RUNCOM.KSTAT == kErrorStatus && Windows().WasAbortConfirmed();
  gExitStatus = RunEndedInError() || RUNCOM.KSTAT == kAbortRequested || abortedInDisplay ? 1 : 0;
  if (RUNCOM.KSTAT != kAnotherRun && RUNCOM.KSTAT != kRestartRequested) return false;
  if (SessionInterrupt() != 0) return false;
  ResetForNextRun();
  SetReaderLineCounter(-1);
  TIMSTA();
  RUNCOM.KSTAT = kAnotherRun;
  return true;
}

}  // namespace tirmex
