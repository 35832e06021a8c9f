#include "platform/interrupts.hpp"

#include <time.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// Written by the handler, read by the program: nothing else may be shared with a handler.
volatile std::sig_atomic_t gNoted = 0;
std::atomic<std::int64_t> gNotedAt{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// A sender that signals the process and then its process group (timeout(1) does) delivers one
// request twice: a repeat this close to the first is the same request, not a second one.
constexpr std::int64_t kSameRequestMs = 1000;

std::int64_t NowMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void EndNow(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

extern "C" void NoteInterrupt(int signal) {
  const std::int64_t now = NowMilliseconds();
  if (gNoted == 0) {
    gNotedAt = now;
    gNoted = signal;
    return;
  }
  if (now - gNotedAt < kSameRequestMs) return;
  EndNow(signal);
}

void Catch(int signal) {
  struct sigaction action = {};
  action.sa_handler = &NoteInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a person returns, and sees the signal.
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void CatchInterrupts() {
  Catch(SIGINT);
  Catch(SIGTERM);
}

int InterruptSignal() { return gNoted; }

const char* InterruptName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal";
  }
}

int InterruptExitStatus(int signal) { return 128 + signal; }

void EndAtOnceIfInterrupted() {
  const int signal = gNoted;
  if (signal == 0) return;
  std::fflush(nullptr);
  EndNow(signal);
}

void ForgetInterrupt() { gNoted = 0; }

}  // namespace platform
