#include "engine/driver/end_of_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/driver/statistics.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/solvers/solvers.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"
#include "platform/interrupts.hpp"

namespace tirmex {
namespace {

// One event record: an 80-character text, then the crossing time, the value reached and the low
// and high limit of the value interval.
void WriteEventInformation(int unit) {
  int out = RUNCOM.OutputUnit();
  auto cut = [](const std::string& s) { return s.substr(0, 72); };
  DWRITE(out, 100, cut(std::string(SESTXT.titleLine.View())));
  DWRITE(out, 1, cut(std::string(SESTXT.descriptionTitle.View())));
  DWRITE(out, 1, "INFORMATION ABOUT EVENTS");
  DWRITE(out, 1, "");
  platform::RewindUnit(unit);
  std::vector<unsigned char> record;
  while (platform::ReadUnformatted(unit, record) == 0) {
    if (record.size() < 80 + 4 * sizeof(double)) break;
    std::string text(reinterpret_cast<const char*>(record.data()), 80);
    double v[4];
    std::memcpy(v, record.data() + 80, sizeof v);
    std::size_t eq = text.find('=');
    std::string label = eq == std::string::npos ? std::string(TrimRight(text)) : text.substr(0, eq + 1);
    const char* direction = v[2] <= v[3] ? "  UP" : "DOWN";
    DWRITE(out, 2, cut(std::string(direction) + "-going crossing at TIME=" + platform::EditE(v[0], 20, 13, 1)));
    DWRITE(out, 1, cut(label + platform::EditE(v[1], 15, 8, 1)));
    DWRITE(out, 1, cut("Found in value interval: " + platform::EditE(v[2], 20, 13, 1) + "  " +
                       platform::EditE(v[3], 20, 13, 1)));
  }
}

constexpr const char* kAbortLine = "RUN ABORTED BY THE USER";

// The listing's last line says how the session ended: a run cut short by a signal says so.
std::string FinalLine(int interrupt) {
  if (interrupt == 0) return "EXECUTION OF TIRMEX TERMINATED";
  return std::string("EXECUTION OF TIRMEX INTERRUPTED BY ") + platform::InterruptName(interrupt);
}

// A run the user aborted (Abort confirmed in the display, Abort or Exit in the echo pane, a
// confirmed close of the status window) ends where it got to; the listing says why it ends there.
void WriteAbortLine() { DWRITE(std::abs(RUNCOM.OutputUnit()), 2, kAbortLine); }

}  // namespace

void ReleaseAll() {
  FreeStateValues();
  FreeDescription();
  FreeNameLists();
  FreeTables();
  FreeJacobianDump();
  FreeDescriptionWork();
  FreeMatrixStructure();
  FreeLinearCoefficients();
  FreeJacobian();
  FreeSolverArrays();
  FreeBlocIterationStore();
  FreeComplexCoefMatrix();
  FreePeriodicStore();
  FreeNumIntegration();
  FreeDelayTables();
  FreeSensSpace();
  FreePostProcessingTables();
  FreeOutputLists();
  FreeACResults();
  FreeRegisters();
}

void ETERM() {
  int aborted = 0;
  if (RUNCOM.KSTAT <= kRestartRequested) {
    // An Abort ends the session: its work units are closed (temporary files deleted) and the
    // listing reaches the disk. A Restart keeps everything for the next run, which releases the
    // previous run's storage first.
    if (RUNCOM.KSTAT == kAbortRequested) {
      WriteAbortLine();
      CloseAllWorkUnits();
    } else {
      ReleaseAll();
    }
    return;
  }
  // The runs of ACCEPT parameters list no results until a parameter set is chosen; a session
  // stopped before that still ends its listing as every listing ends.
  RUNCOM.OutputUnit() = std::abs(RUNCOM.OutputUnit());
  if (RUNCOM.KSTAT < 0) {
    // Without a listing the report still reaches the user, on the error stream.
    int unit = RUNCOM.OutputUnit();
    if (unit == 0 && platform::AttachUnit(kErrorStreamUnit, stderr) == 0) {
      unit = kErrorStreamUnit;
      // after the console lines, where the two streams meet
      std::fflush(stdout);
    }
    ERRLST(unit, aborted);
    TIMEND();
    if (Windows().WasAbortConfirmed()) WriteAbortLine();
  } else {
    int unit = RUNCOM.eventUnits(kPeriodicKind) != 0 ? RUNCOM.eventUnits(kPeriodicKind) : RUNCOM.eventUnits(kTransientKind);
    if (unit > 0) WriteEventInformation(unit);
    OPSTAT();
  }
  const int interrupt = SessionInterrupt();
  if (RUNCOM.KSTAT != kAnotherRun) {
    if (RUNCOM.KSTAT >= 0) TIMREP(RUNCOM.ConsoleUnit(), RUNCOM.OutputUnit());
    if (RUNCOM.ConsoleUnit() != RUNCOM.OutputUnit()) DWRITE(RUNCOM.OutputUnit(), 2, FinalLine(interrupt));
    ECHSET(0);
    // A session ended by a signal does not hold its windows for a countdown: it ends now.
    if (aborted == 0 && interrupt == 0 && OPTCOM.noWindows == 0 &&
        (RUNCOM.IPVDO(kPeriodicKind) == 0 || RUNCOM.IPVDO(kSpectrumSlot) != 0))
      Windows().CloseSession(RUNCOM.closeModeCurrent);
    CloseAllWorkUnits();
  } else if (aborted == 0 && OPTCOM.noWindows == 0 && RUNCOM.IPVDO(kSpectrumSlot) != 0) {
    Windows().CloseSession(RUNCOM.closeModeWindow1);
  }
  ReleaseAll();
}

}  // namespace tirmex
