#include "engine/frame/stop_poll.hpp"

#include <cstdio>

#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/interrupts.hpp"

namespace tirmex {

bool REQSTP(int counter, int& aborted) {
  aborted = 0;
  if (OPTCOM.noWindows != 0) return false;
  if (Windows().IsRunDisplayUp() != 0) {
    // The display's "go on" never lifts a run that already ends: a Stop or Abort answered at a poll
    // whose caller goes on to the next one, or an error recorded before, stays.
    const int answer = Windows().PollRunDisplay();
    if (RUNCOM.KSTAT > 0) RUNCOM.KSTAT = answer;
    return RUNCOM.KSTAT <= 0;
  }
  int abort = 0, restart = 0;
  Windows().PollEchoPane(counter, abort, restart);
  if (abort != 0) RUNCOM.KSTAT = kAbortRequested;
  if (restart != 0) RUNCOM.KSTAT = kRestartRequested;
  aborted = abort;
  return restart != 0;
}

int StatusWindowRunStatus() { return Windows().PollStatusEvents() != 0 ? kRunning : kAbortRequested; }

bool REQSTC(int counter) {
  int aborted = 0;
  bool stop = REQSTP(counter, aborted);
  return stop || aborted != 0;
}

namespace {
bool PhasePoll(int messageNumber, int shownCount, bool show, int counter) {
  if (RUNCOM.IECHO == 0) return true;
  if (show) {
    char value[16], text[128];
    std::snprintf(value, sizeof value, "%5d", shownCount);
    Windows().FormatEchoMessage(0, messageNumber, value, text);
    Windows().SetEchoCounter(1, 39, text);
  }
  int aborted = 0;
  bool stop = REQSTP(counter, aborted);
  return !(stop || aborted != 0);
}
}  // namespace

bool ECHCNT(int step) { return PhasePoll(4, RUNCOM.NSYSV, step == 1, step); }

bool ECHCN2(int count, int counter) { return PhasePoll(6, count, count != 0, counter); }

bool StopOnInterrupt() {
  if (platform::InterruptSignal() == 0) return false;
  // Asked again at every later poll: a status poll that answered "go on" meanwhile lifts nothing.
  if (RUNCOM.KSTAT > 0) RUNCOM.KSTAT = kStopped;
  return true;
}

int SessionInterrupt() { return platform::InterruptSignal(); }

}  // namespace tirmex
