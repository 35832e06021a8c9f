/*
 * Keeps one process-wide port pointer, which SetWindowPort sets and Windows checks.
 */
#include "engine/frame/window_port.hpp"

#include <cstdio>
#include <cstdlib>

namespace tirmex {
namespace {
WindowPort* gPort = nullptr;
}  // namespace

WindowPort& Windows() {
  if (gPort == nullptr) {
    std::fputs("tirmex: the engine was started without a window side\n", stderr);
    std::abort();
  }
  return *gPort;
}

// Only the address is kept, so the port must outlive its use.
void SetWindowPort(WindowPort& port) { gPort = &port; }

}  // namespace tirmex
