// Around the integration proper: the evaluation of the start point (VALEVA), the outputs of the
// start point (PREINT), the breakpoints that the steps must end on (BRKSET, BRKHIT and their
// advance after a step) and the update after each accepted step (UPDA).
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/transport_delays.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

constexpr int kDerivativeCodes = 800;  // codes 801 on name the derivative of variable c - 800
constexpr int kBreakpointGrowth = 1000;
constexpr double kBreakpointResolution = 8.0 * std::numeric_limits<double>::epsilon();

// The value of a code: a variable, its derivative, or a register.
double ValueOfCode(int c) {
  const int B = RUNCOM.CodeBoundary;
  if (c >= B) return VV(c - B);
  if (c >= 1 && c <= kDerivativeCodes) return RUNCOM.XVEC(c);
  if (c > kDerivativeCodes) return RUNCOM.XD(c - kDerivativeCodes);
  return 0.0;
}

std::span<double> EngineX() { return {&RUNCOM.XVEC(1), static_cast<std::size_t>(kSystemVariableCapacity)}; }
std::span<double> EngineXD() { return {&RUNCOM.XD(1), static_cast<std::size_t>(kSystemVariableCapacity)}; }

// Room for entry n of the breakpoint list, grown by a block when full.
bool BreakpointRoom(BreakpointList& list, int n) {
  if (list.time.Size() > n) return true;
  const long size = list.time.Size() + kBreakpointGrowth;
  return list.time.Resize(size) && list.period.Resize(size) && list.restartStep.Resize(size) &&
         list.kindCode.Resize(size);
}

// The channel writes of the start point and of every step dispatch on the channel's kind.
void WriteEveryStepChannel(int c) {
  const int kind = OutputInterval(c + 1).Type();
  if (kind == 7)
    OUTTAB();
  else if (std::abs(kind) < 7)
    OUTSPC(kind);
  else
    OUT9(kind);
}

}  // namespace

void VALEVA() {
  PROCNM("VALEVA");
  SetSolutionVectors(EngineX(), EngineXD());
  bool ok = true;
  if (RUNCOM.KOMAND(kDcKind) <= 0) {
    if (jaceval(1, 0, 0)) ok = fexpli(EngineX(), EngineXD(), 0);
  }
  if (ok && RUNCOM.KSTAT > 0) jaceval(3, 0, 0);
  PROCNM("VALEVA");
}

void PREINT(int printFlag, View1<double> spectrum, double firstOutputTime) {
  PROCNM("PREINT");
  if (printFlag != 0 && RUNCOM.OutputUnit() > 0) {
    int active[kMaxOutputChannels] = {}, due[kMaxOutputChannels] = {}, every[kMaxOutputChannels] = {};
    int everyCount = 0;
    const int dueCount = GetOutputChannelLists(active, due, everyCount, every);
    const double TIME = VV(kTimeRegister);
    bool stopped = false;
    if (firstOutputTime == TIME) {
      for (int e = 0; e < dueCount && !stopped; ++e) {
        if (active[e] == 0) continue;
        const int kind = OutputInterval(due[e] + 1).Type();
        if (kind == 7) {
          OUTTAB();
        } else if (kind == 3) {
          OUTFFT(spectrum.Size() >= 10 ? spectrum.Data() : nullptr);
        } else if (kind > 7) {
          OUT9(kind);
          stopped = RUNCOM.KSTAT < 1;
        } else {
          OUTSPC(kind);
        }
      }
    }
    for (int e = 0; e < everyCount && !stopped; ++e) {
      const int c = every[e];
      const int analysis = OutputInterval(c + 1).Kind();
      if (analysis != kTransientKind && analysis != kPeriodicKind) continue;
      if (TIME < ChannelWord(c, 1) || TIME > ChannelWord(c, 2)) continue;
      if (!ChannelActive(c, IntegrationData.periodCount)) continue;
      WriteEveryStepChannel(c);
      stopped = std::abs(OutputInterval(c + 1).Type()) >= 7 && OutputInterval(c + 1).Type() != 7 && RUNCOM.KSTAT < 1;
    }
  }
  PROCNM("PREINT");
}

void BRKSET(double T0, double T1, double t1, double h, double& hb, BreakpointList& list) {
  list.n = 0;
  hb = 0.01 * (T1 - T0);
  const int kind = RUNCOM.IMODE;
  if (!IsAnalysisKind(kind) || RUNCOM.IPDET(kind) <= 0) return;
  const int B = RUNCOM.CodeBoundary;
  const int timeCode = B + kTimeRegister, periodCode = B + RUNCOM.periodRegister;
  const EventList events(ControlCodeStore(), RUNCOM.IPDET(kind));
  for (int e = 1; e <= events.Count(); ++e) {
    const EventRecord r = events.Record(e);
    const int w8 = r.Side(1).Code(1), w9 = r.Side(1).Code(2);
    const bool byTime = w8 == timeCode;
    const bool byPeriod = w8 == periodCode && RUNCOM.periodRegister > 0 &&
                          NearestInteger(ValueOfCode(w8)) == NearestInteger(ValueOfCode(w9));
    if (!byTime && !byPeriod) continue;
    const int w15 = r.Side(2).Code(1), w16 = r.Side(2).Code(2), w2 = r.Hint();
    const double tb = ValueOfCode(w16 != 0 ? w16 : w15);
    const double restart = w2 != 0 ? ValueOfCode(w2) : 0.0;
    // Without a period the next occurrence lies beyond the end of the run.
    const double period = byTime && w9 != 0 ? ValueOfCode(w9) : 2.0 * (T1 - t1);
    // A record at the time and with the period of an entry is that entry again: its restart step
    // and a restart of the method join it. One of another period keeps an entry of its own, or
    // its later occurrences would be lost.
    int same = 0;
    for (int i = 1; i <= list.n && same == 0; ++i)
      if (list.time(i) == tb && list.period(i) == period) same = i;
    if (same != 0) {
      if (w2 != 0) {
        double& r0 = list.restartStep(same);
        r0 = r0 == 0.0 ? restart : std::fmin(r0, restart);
      }
      if (list.kindCode(same) % 100 == 0 && r.Jump() % 100 != 0) list.kindCode(same) = r.Jump();
      continue;
    }
    if (!BreakpointRoom(list, list.n + 1)) return;
    const int i = ++list.n;
    list.time(i) = tb;
    list.restartStep(i) = restart;
    list.kindCode(i) = r.Jump();
    list.period(i) = period;
    if (byTime && w9 != 0 && list.time(i) - T0 <= 3.0 * h) list.time(i) += list.period(i);
    // A breakpoint on the start point (or before it) is passed by the first step: as a bound it
    // would leave the first step no length at all.
    if (list.time(i) > T0 && list.time(i) - T0 < hb) hb = list.time(i) - T0;
  }
}

void BRKHIT(double T, int& found, int& index, double& h, const BreakpointList& list, int& beyond, int& kind,
            double& restartStep, DifferenceHistory& history, int k) {
  found = 0;
  index = 0;
  for (int i = 1; i <= list.n; ++i) {
    const double d = list.time(i) - T;
    const double e = d - history.hstep(k);
    if (e >= 0.2 * h) continue;
    // A breakpoint closer to the step's end than TIME can resolve there lies on it: left beyond,
    // the step would pass it unreported or leave a step of one rounding unit to reach it.
    const double resolution = kBreakpointResolution * std::fabs(list.time(i));
    if (e > resolution) {
      if (found == 0) beyond = 1;
      continue;
    }
    // One on the point the step starts from (a period's start) has been reached already.
    if (d <= 0.0) continue;
    const int hitKind = list.kindCode(i) % 100 != 0 ? 2 : 1;
    if (found != 0 && e >= -resolution) {
      // Another statement's breakpoint on the same end: one report, a restart when either asks
      // for one, and the smaller of their restart steps.
      kind = std::max(kind, hitKind);
      const double r = list.restartStep(i);
      if (r != 0.0) restartStep = restartStep == 0.0 ? r : std::fmin(restartStep, r);
      continue;
    }
    history.hstep(k) = d;
    index = i;
    found = 1;
    kind = hitKind;
    h = d;
    beyond = 0;
    restartStep = list.restartStep(i);
  }
}

void AdvanceBreakpoints(BreakpointList& list, int found, double TN, double TFIN) {
  // A period that cannot move the entry on (0, negative or no number) fires once.
  auto advance = [&](int i) {
    const double p = list.period(i);
    if (!(p > 0.0) || list.time(i) + p == list.time(i)) {
      list.time(i) = HUGE_VAL;
      return;
    }
    list.time(i) += p;
    if (list.time(i) >= TFIN) list.time(i) += p;
  };
  if (found >= 1 && found <= list.n) advance(found);
  // Those that TIME cannot tell from TN there were reached with it.
  const double reached = TN + kBreakpointResolution * std::fabs(TN);
  for (int i = 1; i <= list.n; ++i)
    while (list.time(i) <= reached) advance(i);
}

void UpdateStateReferences() {
  const int position = RUNCOM.StateRefListPosition;
  if (position <= 0) return;
  const int B = RUNCOM.CodeBoundary;
  const int count = KK(position);
  for (int p = 1; p <= count; ++p) {
    const int target = KK(position + 2 * p - 1), source = KK(position + 2 * p);
    if (target < B) continue;
    VV(target - B) = source == 0 ? VV(target - B + 1) : ValueOfCode(source);
  }
}

void UPDA(int m) {
  PROCNM("UPDA");
  UpdateStateReferences();
  StoreDelayPoints(m);
  PROCNM("UPDA");
}

}  // namespace tirmex
