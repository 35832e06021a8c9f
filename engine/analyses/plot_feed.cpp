// The real-time plot feed (TRAPLO, PLOPNT): the DC sweep, the time loop and the AC sweep hand every
// computed point to the plot window of the running analysis. A display that asks for changed points
// only costs no window call for a point that repeats the last one plotted.
#include "engine/analyses/plot_feed.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/analyses/display_data.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"

namespace tirmex {

namespace {

// TRAPLO's error by local index.
enum TraploError { kPlotOverflow = 1 };  // 996: a value beyond the plot's range
constexpr int kVideoOverflow = 996;
// The largest magnitude the plot takes.
constexpr double kLargestPlotted = 9.999999999999998e36;
// The every-point flag: the second display word of the video record's first item.
constexpr int kEveryPointWord = 9;

// The values last plotted (curves only), kept from point to point.
std::vector<double> gLastPlotted;

// The independent variable of the running analysis: the swept value in DC, FREQ in AC, else TIME.
double IndependentVariable(int k) {
  if (k == kDcKind) {
    double range[4];
    int index = 0;
    char name[kDisplayNameBytes] = {};
    if (GetDefaultRecord(range, index, name) != 0 && index >= 1 && index <= NWWREL) return VV(index);
    return 0.0;
  }
  return k == kAcKind ? VV(kFreqRegister) : VV(kTimeRegister);
}

// The video list's cursor starts again only after its end: a point cut short reads it to the end.
void FinishVideoList(int k) {
  double v = 0.0;
  while (NextVideoOutputValue(k, v) != 0) {
  }
}

class PlotPoint {
 public:
  PlotPoint(std::span<double> point, int first) : point_(point), first_(first) {}
  void Feed();

 private:
  bool Overflow() {
    ERRMSG(kPlotOverflow, kVideoOverflow, "TRAPLO");
    return false;
  }
  bool Assemble(int k, bool everyPoint, bool& changed, int& n);

  std::span<double> point_;
  int first_;
};

bool PlotPoint::Assemble(int k, bool everyPoint, bool& changed, int& n) {
  const double x = IndependentVariable(k);
  if (std::fabs(x) > kLargestPlotted) return Overflow();
  if (!point_.empty()) point_[0] = x;
  n = 0;
  double v = 0.0;
  while (NextVideoOutputValue(k, v) != 0) {
    if (std::fabs(v) > kLargestPlotted) {
      FinishVideoList(k);
      return Overflow();
    }
    // The list's first output is the independent variable's own row, whose value is the one above.
    if (++n == 1) continue;
    const std::size_t at = static_cast<std::size_t>(n - 1);
    if (at >= point_.size()) continue;
    point_[at] = v;
    if (!everyPoint && (at > gLastPlotted.size() || gLastPlotted[at - 1] != v)) changed = true;
  }
  return true;
}

void PlotPoint::Feed() {
  const int k = RUNCOM.IMODE;
  if (k < kDcKind || k > kAcKind || RUNCOM.IPVDO(k) <= 0 || OPTCOM.batch != 0) return;
  if (first_ == 0) COLHED();
  const WordStore store = ControlCodeStore();
  const long flagWord = static_cast<long>(RUNCOM.IPVDO(k)) + kEveryPointWord;
  // Every point of a DC sweep is plotted; elsewhere the display's flag decides.
  const bool everyPoint = k == kDcKind || (store.Holds(flagWord) && store(flagWord) != 0);
  bool changed = everyPoint;
  int n = 0;
  if (!Assemble(k, everyPoint, changed, n)) return;
  if (first_ == 0) changed = true;
  if (RUNCOM.IECHO == 0 || !changed) return;
  const std::size_t m = std::min(static_cast<std::size_t>(std::max(n, 1)), point_.size());
  RUNCOM.KSTAT = PLOPNT(point_.empty() ? 0.0 : point_[0], point_.empty() ? point_ : point_.subspan(1), first_);
  if (!everyPoint) gLastPlotted.assign(point_.begin() + 1, point_.begin() + static_cast<std::ptrdiff_t>(m));
  Windows().AppendValuesTableBlank();
}

}  // namespace

void TRAPLO(std::span<double> point, int first) {
  TraceScope trace("TRAPLO");
  PlotPoint(point, first).Feed();
}

int PLOPNT(double x, std::span<const double> values, int first) {
  int status = 1;
  if (OPTCOM.noWindows != 0) return status;
  status = Windows().xxydrw(x, values.data(), first);
  RUNCOM.KSTAT = status;
  if (status <= 0) RUNCOM.IECHO = 0;
  return status;
}

void ResetPlotFeed() { gLastPlotted.clear(); }

}  // namespace tirmex
