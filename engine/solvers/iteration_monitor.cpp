// The DC iteration monitor: where the hybrid solver's iterations are shown (the echo pane's rolling
// area, the console of a batch run and the listing's last line for DC; the nonlinear-solver table
// inside a transient or periodic step) and where the solve hears the user's stop.
#include <string>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/solvers/nonlinear_solvers.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

// Turns each solver iteration into a line of text and sends it where the analysis kind and the
// echo switches direct, with its state in one global record. DCMBEG comes first, since it stores
// the title that DCMLIN later hands to the echo area. DCMLIN takes one iteration at a time and
// keeps the latest DC line, which DCMEND writes to the listing. DCMSTP polls for a stop and passes
// back the run status. DCMLIN and DCMSTP share the phase flag, which tells whether the echo area
// has been set up.
DcMonitorRecord DCMONI;

namespace {

constexpr int kRollingLines = 50;
constexpr int kLineWidth = 80;
constexpr int kCounterAtBegin = 45;
constexpr int kCounterOfPhase = 55;
constexpr int kSolverTable = 3;
constexpr int kConsoleWidth = 72;
constexpr int kTableLineWidth = 79;
constexpr int kSolverEchoMessages = 1;
constexpr int kStationaryIteration = 1;
static_assert(sizeof(FixedText<kLineWidth>) == kLineWidth, "the rolling area is handed over as rows of characters");

// Method names by method number 1, 2, 3 and 4 (the blank of method 0).
constexpr const char* kMethodNames[5] = {"", "NEWT", "GRAD", "COMP", "    "};
constexpr const char* kTableMethodNames[5] = {"", "   Newton", " gradient", "composite", "         "};

constexpr const char* kEchoHeading = " ITERATION     GAMMA        GNORM        HNORM    METHOD  DIAG.MOD";
constexpr const char* kTableHeading =
    "       Time    Iteration  gamma         gnorm         hnorm      method diagmod";

bool InDc() { return IsDc(RUNCOM.IMODE); }
bool Batch() { return OPTCOM.batch != 0; }

// The transient and periodic steps, and a DC solve that runs before the transient while the run
// windows of the real-time display exist.
bool InSolverTable() {
  return IsTimeDomain(RUNCOM.IMODE) || (RUNCOM.IMODE == kReadingDescription && Windows().IsRunDisplayUp() != 0);
}

std::string DcLine(int iteration, double gamma, double gnorm, double hnorm, int m, int modified) {
  using namespace platform;
  // The fields add up to 71 characters, so the cut at kConsoleWidth (72) loses nothing of the
  // line.
  return "I=" + EditI(iteration, 4) + "  GAM=" + EditD(gamma, 9, 3, 1) + "  GNORM=" + EditD(gnorm, 9, 3, 1) +
         "  HNORM=" + EditD(hnorm, 9, 3, 1) + "  " + kMethodNames[m] + " NDIAG=" + EditI(modified, 3);
}

std::string EchoLine(int iteration, double gamma, double gnorm, double hnorm, int m, int modified) {
  using namespace platform;
  return EditI(iteration, 7) + EditX(3) + EditE(gamma, 13, 5, 1) + EditE(gnorm, 13, 5, 1) + EditE(hnorm, 13, 5, 1) +
         EditX(2) + kMethodNames[m] + EditI(modified, 7);
}

std::string TableLine(int iteration, double gamma, double gnorm, double hnorm, int m, int modified) {
  using namespace platform;
  // VV(1) fills the Time column of the table heading.
  return EditE(VV(1), 16, 7, 1) + " " + EditI(iteration, 4) + " " + EditE(gamma, 13, 6, 1) + " " +
         EditE(gnorm, 13, 6, 1) + " " + EditE(hnorm, 13, 6, 1) + " " + kTableMethodNames[m] + " " +
         EditI(modified, 2);
}

}  // namespace

void DCMBEG() {
  DcMonitorRecord& d = DCMONI;
  d.dcPhaseShown = 0;
  if (InDc() && !Batch()) {
    char text[256] = {};
    Windows().FormatEchoMessage(kSolverEchoMessages, kStationaryIteration, "", text);
    // Kept in the record because the local buffer is gone by the time DCMLIN sets up the echo
    // area.
    d.dcPhaseTitle = text;
    Windows().SetEchoCounter(1, kCounterAtBegin, text);
  }
  if (InDc() && OPTCOM.noWindows == 0 && (Batch() || Windows().IsIconified() != 0)) {
    Windows().SetStatusText(" ");
    Windows().SetStatusText("DC-solve");
  }
  if (RUNCOM.IECHO != 0 && InSolverTable()) {
    const char* heading[1] = {kTableHeading};
    Windows().SetTableHeader(kSolverTable, 1, heading);
  }
}

void DCMLIN(const int& iteration, const double& gamma, const double& gnorm, const double& hnorm, const int& method,
            const int& modified) {
  DcMonitorRecord& d = DCMONI;
  // Any method number outside 1 to 3 takes entry 4, the blank name, so the name tables are never
  // indexed out of range.
  const int m = method >= 1 && method <= 3 ? method : 4;
  d.echoLineCount = kRollingLines;
  // Formed before the echo test below, so that DCMEND has the last iteration to write even when
  // nothing is echoed.
  if (InDc()) d.dcLastLine = DcLine(iteration, gamma, gnorm, hnorm, m, modified);
  if (RUNCOM.IECHO == 0 && OPTCOM.echo == 0) {
    if (Batch() && InDc()) DWRITE(RUNCOM.ConsoleUnit(), 1, d.dcLastLine.View().substr(0, kConsoleWidth));
    return;
  }
  if (InDc()) {
    // The area is set up at the first iteration, or later in the solve if the echo is on and the
    // flag says it has not been shown.
    if (iteration == 1 || (OPTCOM.echo != 0 && d.dcPhaseShown == 0)) {
      d.dcPhaseShown = 1;
      const std::string title(d.dcPhaseTitle.View());
      // The window gets the address of row 1 and the row width, so the rows must lie one after
      // another without gaps.
      Windows().SetEchoPhase(kRollingLines, kRollingLines, kCounterOfPhase, 0, 0,
                             d.echoLines(1).View().data(), kLineWidth, title.c_str(), kEchoHeading);
    }
    // Rows are reused in a ring: iteration 50 goes to row 50 and iteration 51 overwrites row 1.
    // Iteration 0 gives row 0, which the next line moves to row 50.
    const int row = (iteration - 1) % kRollingLines + 1;
    d.echoLines(row < 1 ? row + kRollingLines : row) = EchoLine(iteration, gamma, gnorm, hnorm, m, modified);
    d.echoLastLine = iteration;
    return;
  }
  if (InSolverTable()) {
    const std::string line = TableLine(iteration, gamma, gnorm, hnorm, m, modified);
    // A blank line sets each solve apart from the one before it in the table.
    if (iteration == 1) Windows().AppendTableLine(kSolverTable, " ");
    Windows().AppendTableLine(kSolverTable, line.substr(0, kTableLineWidth).c_str());
  }
}

void DCMEND() {
  if (RUNCOM.dcMethod == kTransientMethod) return;
  DWRITE(RUNCOM.OutputUnit(), 3, DCMONI.dcLastLine.View().substr(0, kConsoleWidth));
  DWRITE(RUNCOM.OutputUnit(), 1, " ");
}

bool DCMSTP(const int& iteration, int& runStatus) {
  bool stop = false;
  if (!Batch()) {
    int aborted = 0;
    stop = REQSTP(iteration, aborted) || aborted != 0;
    // While the echo is off the flag stays cleared, so an echo switched on in mid-solve makes the
    // next DCMLIN set up the area again.
    if (OPTCOM.echo == 0) DCMONI.dcPhaseShown = 0;
  }
  if (!stop && OPTCOM.noWindows == 0 && (Batch() || Windows().IsIconified() != 0))
    RUNCOM.KSTAT = StatusWindowRunStatus();
  // Polled even when a stop is already known; it can only add a stop, not cancel one.
  if (StopOnInterrupt()) stop = true;
  // Copied last, so that the caller sees a status that was refreshed from the status window above.
  runStatus = RUNCOM.KSTAT;
  return stop;
}

}  // namespace tirmex
