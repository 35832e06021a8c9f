#pragma once
// What the step-size and order control reads and writes of the time loop and of the integration
// driver: the history ring, the per-call words of the time loop and the period bookkeeping of a
// periodic steady state, each kept to the fields that the control uses, and the step store of the
// periodic steady state. The time loop and the driver own these records; they hold them in their
// own data, fill them as they run, and hand them to the routines of step_control.hpp.
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kMaxIntegrationOrder = 6;
constexpr int kHistorySlots = kMaxIntegrationOrder + 2;

// `DifferenceHistory`: the driver's history storage of MAXORD + 2 columns of A doubles and the time
// loop's ring over its slots. Slot j owns column j. Column c holds the solution at the current
// time, column prev(c) its first modified divided difference, prev(prev(c)) the second, and so on;
// hstep(j) is the step that led to the point last stored in slot j. Advancing the point moves the
// current slot, never a column.
struct DifferenceHistory {
  int slots = 0;  // MAXORD + 2
  Table1<int, kHistorySlots> next, prev;
  Table1<double, kHistorySlots> hstep;
  int c = 1;                  // current slot
  double* columns = nullptr;  // element (i, column j) at (j - 1) A + (i - 1)
  int A = 0;                  // leading dimension (above N)
  int N = 0;                  // system variables

  // The ring over MAXORD + 2 slots (MAXORD taken within 1 to 6), every stored step hs, the current
  // point in slot 1.
  void Link(int maxord, double hs) {
    const int m = maxord < 1 ? 1 : maxord > kMaxIntegrationOrder ? kMaxIntegrationOrder : maxord;
    slots = m + 2;
    for (int j = 1; j <= slots; ++j) {
      next(j) = j == slots ? 1 : j + 1;
      prev(j) = j == 1 ? slots : j - 1;
      hstep(j) = hs;
    }
    c = 1;
  }
  // prev applied m times to slot j.
  int Back(int j, int m) const {
    for (int i = 0; i < m; ++i) j = prev(j);
    return j;
  }
  // Element i of column j, both from 1; out of the storage it records message 213 and reaches a
  // scratch element.
  double& X(int i, int j) const {
    if (columns == nullptr || i < 1 || i > A || j < 1 || j > slots) return View1<double>()(1);
    return columns[static_cast<long>(j - 1) * A + (i - 1)];
  }
  // Column j (from 1) as an array of its N elements from 0, checked once for the passes over N that
  // run at every step; null outside the ring.
  double* Column(int j) const {
    if (columns == nullptr || j < 1 || j > slots || N > A) return nullptr;
    return columns + static_cast<long>(j - 1) * A;
  }
};

// `StepLockState` of a periodic steady state.
enum StepLockState : int {
  kNoPeriodBookkeeping = 0,
  kFreeSteps = 1,
  kStepLockRequested = 2,
  kRecordingPeriod = 3,
  kReplayingPeriod = 4,
};

// The words of one call of the time loop that the step and order control uses.
struct TimeLoopState {
  double TS = 0.0;     // time of the current (last accepted) point
  double h = 0.0;      // step proposed for the next step
  double HPREV = 0.0;  // step proposal after the last accepted step
  double TFIN = 0.0;   // end of the integration; one period in a periodic transient
  double hb = 0.0;     // bound of the first step of a restart
  int stepCount = 0;   // accepted steps since the start or the last restart
  int K = 1;           // order in use
  int KOLD = 1;        // order to return to after a rejected step
  int NEXTCHG = 2;     // step count from which order and step may change again
  double GROWF = 1.0;  // factor by which the last selection enlarged the step
  int firstFlag = 1;   // until the first corrector failure or the second accepted step
  int lastFailure = 0;
  int restartOrderFlag = 0;  // the next step runs at order 1
  int lockState = kNoPeriodBookkeeping;
  bool periodicTransient = false;  // a transient of NPER periods, each run to its end in equal steps
  bool afterBreakpoint = false;    // the step being tried started on a breakpoint
  bool stepRequests = false;       // a breakpoint or an event request rides on the step being tried
  // The variables that no state holds want steps shorter than the output grid's spacing: a step
  // that holds a grid time ends on it (the proposal h stays for the steps after it).
  bool heldAtGrid = false;
  // Restarts of the first step: their count, the last five proposals and the repeat flag.
  int restartCount = 0;
  Table1<double, 5> proposals;
  int repeatFlag = 0;
  // The first step and the estimate that the last restart of the series rejected (step 0 for none).
  double restartStep = 0.0, restartError = 0.0;
  bool longerTried = false;  // a first step longer than the shorter tries' was tried after they failed
  // Error estimates and step ratios of the candidate orders of the last selection.
  Table1<double, kMaxIntegrationOrder + 1> EST, RATIO;
};

// The period words of a periodic steady state.
struct PeriodBookkeeping {
  double TP = 0.0;         // time of the next period end
  int printFlag = 1;       // 0 for a silent integration of the periodic steady state
  int periodLineFlag = 0;  // set at a period end of a silent integration: its table line is due
  int savedCount = 0;      // solutions saved in the save area in this call
  int periodTally = 0;     // periods ended in this call
  int recordedStep = 0;    // index of the step within the recorded period
};

// `PeriodicStore`: the steps (length and order) of the recorded period, 1000 records at first and
// 1000 more whenever a record i finds i + 10 above the capacity. PutPeriodicValue is false when the
// store cannot grow; GetPeriodicValue of a record never written gives step 0 and order 0.
bool PutPeriodicValue(const int& i, const double& step, const int& order);
void GetPeriodicValue(const int& i, double& step, int& order);
void FreePeriodicSteps();

}  // namespace tirmex
