#pragma once
// The phase timer: each phase of a run is charged the time since the previous charge; the real-time
// display's waiting time is booked as idle time of the next phase charged.
#include <string_view>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kMaxPhases = 100;

struct PhaseTimer {
  double previousWall = 0;
  double currentWall = 0;
  Table1<double, kMaxPhases> cpuTotals;
  double previousCpu = 0;
  double currentCpu = 0;
  Table1<float, kMaxPhases> elapsedTotals;
  float idleAccumulator = 0;
  Table1<float, kMaxPhases> idleTotals;
  int phaseCount = 0;
  Table1<FixedText<35>, kMaxPhases> phaseNames;
};
extern PhaseTimer TIMCOM;

void TIMSTA();
void ELTIME(std::string_view name);
void ELTIMC(const char* first, int length);
void ChargePhaseTime(const char* name);
void TIMREP(int consoleUnit, int fileUnit);
void TIMEND();

// Puts a line into the first empty end-of-run report line; false when all ten are used. With
// emptyNext the line after it is emptied.
bool AddReportLine(std::string_view line, bool emptyNext);

}  // namespace tirmex
