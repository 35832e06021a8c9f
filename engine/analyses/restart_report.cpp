// The report of a located event or of a step that ended on a breakpoint, at the top of the step that
// follows it (console lines and the Event Detection table), and the restart of the method after one
// of kind 2.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/analyses/integration.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr int kEventTable = 2;         // the Event Detection table of the window side
constexpr int kLabelWidth = 80;        // each half of the label buffer
constexpr int kShownLabel = 42;        // characters of the label on the console line
constexpr int kLabelColumn = 37;       // where the console line shows it
constexpr int kTableItemWidth = 28;    // the label's name in the table
constexpr int kTableLineWidth = 79;
constexpr int kConsoleListing = 6;     // an output listing that is the console gets no second line
constexpr char kBreakpointLabel[] = "TimeControlled";
constexpr char kEventTableHeader[] =
    "***********EVENT************     Instant   Type  LowIntervalLim HighIntervalLim";

// The characters of one half of the label buffer up to its NUL, at most `limit`.
std::string UpToNul(std::span<const char> text, std::size_t from, std::size_t limit) {
  std::string s;
  for (std::size_t i = from; i < text.size() && i < from + limit && text[i] != '\0'; ++i) s += text[i];
  return s;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

void ShowInEventTable(double TIME, const std::string& label, const std::string& item, std::span<const double> interval) {
  const char* const header[] = {kEventTableHeader};
  Windows().SetTableHeader(kEventTable, 1, header);
  std::string line = Padded(item, kTableItemWidth) + " " + platform::EditE(TIME, 13, 5, 1);
  // A breakpoint has no crossing: no direction and no interval.
  if (label.rfind(kBreakpointLabel, 0) != 0) {
    const double low = interval.size() > 0 ? interval[0] : 0.0, high = interval.size() > 1 ? interval[1] : 0.0;
    line += std::string(" ") + (low > high ? "down" : "  up") + " " + platform::EditE(low, 15, 7) + " " +
            platform::EditE(high, 15, 7);
  }
  Windows().AppendTableLine(kEventTable, Padded(line, kTableLineWidth).c_str());
}

}  // namespace

void ShowEvent(double TIME, std::span<const char> label, std::span<const double> interval) {
  const std::string text = UpToNul(label, 0, kLabelWidth);
  std::string lineA = " EVENT AT TIME: " + platform::EditE(TIME, 17, 10, 1) + ";";
  lineA = Padded(lineA, kLabelColumn - 1) + text.substr(0, kShownLabel);
  const std::string item = text.substr(0, std::min(text.find(';'), static_cast<std::size_t>(kTableItemWidth)));
  if (RUNCOM.IECHO != 0) ShowInEventTable(TIME, text, item, interval);
  const int console = RUNCOM.ConsoleUnit();
  DWRITE(console, 1, lineA);
  DWRITE(console, 1, UpToNul(label, kLabelWidth, kLabelWidth));
}

void RUNSTL(double TIME, double T0, double TEND, double defaultRestart, DifferenceHistory& history,
            View1<double> startCopy, View1<double> weights, double& h, double& restartStep, int& K, int& direction,
            int& kind, std::span<const char> label, std::span<const double> interval) {
  ShowEvent(TIME, label, interval);
  const int console = RUNCOM.ConsoleUnit();

  if (kind == 2) {
    const double hr = defaultRestart > 0.0 ? defaultRestart : (TEND - T0) * 1e-5;
    h = std::min(h, hr);
    if (restartStep != 0.0) h = restartStep;
    if (std::abs(RUNCOM.OutputUnit()) != kConsoleListing)
      DWRITE(console, 1, " REINITIALIZATION AT TIME  " + platform::EditE(TIME, 14, 7, 1));
    for (int j = 1; j <= history.slots; ++j) history.hstep(j) = h;
    for (int i = 1; i <= history.N; ++i) {
      history.X(i, 1) = history.X(i, history.c);
      startCopy(i) = history.X(i, history.c);
      weights(i) = 1.0;
    }
    history.c = 1;
    direction = 0;
  }
  kind = 0;
  restartStep = 0.0;
  K = 1;
}

}  // namespace tirmex
