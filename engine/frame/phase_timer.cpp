/*
 * Measures wall and CPU time for each named phase, prints the table of them, and lists the last
 * two solution vectors. TIMSTA has to run first, because it takes the clock readings from which
 * the first charge counts. ELTIME then books the time since the previous charge under a name and
 * moves the readings on. TIMREP prints the rows and charges its own printing as a further phase.
 * TIMEND stands apart from the timing and gets its values through FrameLink.
 */
#include "engine/frame/phase_timer.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

PhaseTimer TIMCOM;

void TIMSTA() {
  TIMCOM.previousWall = WallClockSeconds();
  TIMCOM.previousCpu = CpuSeconds();
  TIMCOM.idleAccumulator = 0;
  // The old rows need no clearing: the count hides them, and ELTIME assigns the totals of a new
  // row instead of adding to them.
  TIMCOM.phaseCount = 0;
}

void ELTIME(std::string_view name) {
  TIMCOM.currentWall = WallClockSeconds();
  TIMCOM.currentCpu = CpuSeconds();
  double dt = TIMCOM.currentWall - TIMCOM.previousWall;
  double cpu = TIMCOM.currentCpu - TIMCOM.previousCpu;
  // With all phases recorded, the interval is lost (the clocks still advance).
  if (TIMCOM.phaseCount < kMaxPhases) {
    FixedText<35> key(name);
    int found = 0;
    for (int i = 1; i <= TIMCOM.phaseCount; ++i)
      if (TIMCOM.phaseNames(i) == key) {
        found = i;
        break;
      }
    if (found > 0) {
      // A repeated name adds to its row, so charges of 1.5 and 2.0 seconds give 3.5.
      TIMCOM.elapsedTotals(found) += static_cast<float>(dt);
      TIMCOM.idleTotals(found) += TIMCOM.idleAccumulator;
      TIMCOM.cpuTotals(found) += cpu;
    } else {
      int i = ++TIMCOM.phaseCount;
      TIMCOM.elapsedTotals(i) = static_cast<float>(dt);
      TIMCOM.idleTotals(i) = TIMCOM.idleAccumulator;
      TIMCOM.cpuTotals(i) = cpu;
      TIMCOM.phaseNames(i) = key;
    }
  }
  // The readings taken on entry become the new start, so the time spent on the search above goes
  // to the next phase and no time is lost between charges.
  TIMCOM.previousWall = TIMCOM.currentWall;
  TIMCOM.previousCpu = TIMCOM.currentCpu;
  TIMCOM.idleAccumulator = 0;
}

void ELTIMC(const char* first, int length) { ELTIME(std::string_view(first, length > 0 ? length : 0)); }

void ChargePhaseTime(const char* name) { ELTIME(name); }

bool AddReportLine(std::string_view line, bool emptyNext) {
  for (int i = 1; i <= 10; ++i) {
    if (SESTXT.reportLines(i).IsEmptyText()) {
      SESTXT.reportLines(i) = line;
      if (emptyNext && i < 10) SESTXT.reportLines(i + 1).SetEmpty();
      return true;
    }
  }
  return false;
}

void TIMREP(int consoleUnit, int fileUnit) {
  // A negative console unit is written to as its positive number.
  int u = std::abs(consoleUnit);
  auto both = [&](int spacing, std::string_view text) {
    DWRITE(u, spacing, text);
    // When both units are the same, the line is written once.
    if (fileUnit != u) DWRITE(fileUnit, spacing, text);
  };
  std::string head1 = std::string(25, ' ') + "       ELAPSED TIME incl. IDLE        CPU";
  std::string head2 = std::string(25, ' ') + "               secs.      secs.      secs.";
  both(3, head1);
  both(1, head2);
  double sumElapsed = 0, sumIdle = 0, sumCpu = 0;
  auto row = [](std::string_view name, double elapsed, double idle, double cpu) {
    return std::string(FixedText<35>(name).View()) + platform::EditF(elapsed, 10, 2) + " " +
           platform::EditF(idle, 10, 2) + " " + platform::EditF(cpu, 10, 2);
  };
  for (int i = 1; i <= TIMCOM.phaseCount; ++i) {
    double e = TIMCOM.elapsedTotals(i), id = TIMCOM.idleTotals(i), c = TIMCOM.cpuTotals(i);
    sumElapsed += e;
    sumIdle += id;
    sumCpu += c;
    both(i == 1 ? 2 : 1, row(TIMCOM.phaseNames(i).View(), e, id, c));
  }
  // The table's own time is the last phase, "Termination".
  int before = TIMCOM.phaseCount;
  FixedText<35> termination("Termination");
  // If a "Termination" row is already there, the loop above has printed and summed it. Its old
  // totals are kept so that just the new part is added: 0.50 before and 0.70 after give a line of
  // 0.20.
  double e0 = 0, id0 = 0, c0 = 0;
  int term = 0;
  for (int i = 1; i <= before; ++i)
    if (TIMCOM.phaseNames(i) == termination) {
      term = i;
      e0 = TIMCOM.elapsedTotals(i);
      id0 = TIMCOM.idleTotals(i);
      c0 = TIMCOM.cpuTotals(i);
    }
  ELTIME("Termination");
  // A new row is the last one. With a full table the count does not rise, term stays 0 and no line
  // is printed.
  if (term == 0 && TIMCOM.phaseCount > before) term = TIMCOM.phaseCount;
  if (term > 0) {
    double e = TIMCOM.elapsedTotals(term) - e0, id = TIMCOM.idleTotals(term) - id0, c = TIMCOM.cpuTotals(term) - c0;
    sumElapsed += e;
    sumIdle += id;
    sumCpu += c;
    std::string line = row("Termination", e, id, c);
    if (u > 0) DWRITE(u, 1, line);
    if (fileUnit != u) DWRITE(fileUnit, 1, line);
  }
  both(2, row("TOTAL", sumElapsed, sumIdle, sumCpu));
  // The result is not checked: with all ten report lines in use, this summary is dropped.
  AddReportLine("Elapsed time:" + platform::EditF(sumElapsed, 7, 2) + " secs, idle:" + platform::EditF(sumIdle, 7, 2) +
                    " secs, CPU:" + platform::EditF(sumCpu, 7, 2) + " secs",
                false);
}

void TIMEND() {
  const double step = FrameLink.LastTimeStep();
  if (step == 0) return;
  const int units[2] = {RUNCOM.ConsoleUnit(), RUNCOM.OutputUnit()};
  // Keeps the listing from being written twice when both units are the same.
  const bool second = units[1] != 0 && units[1] != units[0];
  using platform::EditD;
  double before = 0.0, last = 0.0;
  // Index 0 gives the times of the two solutions; 1 to NSYSV give the variables.
  const bool kept = FrameLink.LastTwoSolutions(0, before, last);
  for (int k = 0; k < 2; ++k) {
    const int u = units[k];
    if (u == 0 || (k == 1 && !second) || RUNCOM.NSYSV <= 0) continue;
    DWRITE(u, 100, "LAST 2 SUCCESSFUL SOLUTION VECTORS (TIMESTEP=" + EditD(step, 11, 4, 1) + "):");
    DWRITE(u, 1, "");
    // Without kept solutions a unit gets the title and an empty line, nothing more.
    if (!kept) continue;
    DWRITE(u, 1, platform::EditA("TIME:", 22) + EditD(before, 17, 10, 1) + "  " + EditD(last, 17, 10, 1));
    DWRITE(u, 2, "VARIABLE" + std::string(16, ' ') + "VALUE(LAST-1)" + std::string(7, ' ') + "VALUE(LAST)" +
                     std::string(5, ' ') + "RATE(VALUE)");
    DWRITE(u, 2, "");
  }
  if (!kept || RUNCOM.NSYSV <= 0) return;
  // The rate over the step that made the last increment.
  const double span = last - before;
  for (int i = 1; i <= RUNCOM.NSYSV; ++i) {
    double previous = 0.0, value = 0.0;
    if (!FrameLink.LastTwoSolutions(i, previous, value)) break;
    char text[80];
    const int length = FrameLink.SVNAME(i, text);
    // The clamp keeps the length within the text buffer; a negative length gives an empty name.
    std::string name(text, static_cast<std::size_t>(std::clamp(length, 0, 80)));
    name += ":";
    // A value going from 2.0 to 2.5 over a span of 0.1 has a rate of 5. Equal times give a rate of
    // 0 instead of a division by zero.
    const double rate = span != 0.0 ? (value - previous) / span : 0.0;
    const std::string values = EditD(previous, 17, 10, 1) + "  " + EditD(value, 17, 10, 1) + "  " + EditD(rate, 11, 4, 1);
    for (int k = 0; k < 2; ++k) {
      const int u = units[k];
      if (u == 0 || (k == 1 && !second)) continue;
      // The size includes the colon, so names of up to 21 characters share a line with their
      // values. A longer one gets its own line, and 22 blanks keep the values in their columns.
      if (name.size() > 22) {
        DWRITE(u, 1, name);
        DWRITE(u, 1, std::string(22, ' ') + values);
      } else {
        DWRITE(u, 1, platform::EditA(name, 22) + values);
      }
    }
  }
}

}  // namespace tirmex
