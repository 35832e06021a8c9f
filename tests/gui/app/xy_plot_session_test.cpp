// The XY plot inside whole interactive sessions on the headless host: an output chosen as the
// horizontal axis carries every other curve, in a transient (the output of an RC low-pass against
// its sine input, an ellipse) and in a DC sweep (a diode's current against its voltage, the diode
// law). Every pixel drawn in the curve's colour must lie on the closed form, and the closed form
// must be drawn from end to end.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "gui/app/curve_store.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_windows.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

// The RC low-pass at omega·RC = 1 fed by sin(omega·t): started at its steady state, V(A) is
// sin(omega·t - 45°)/sqrt(2), which is (sin u - cos u)/2 at u = omega·t. The run lasts more than one
// period (2π ms), so the whole ellipse is drawn.
constexpr const char* kRcNetwork =
    "An RC low-pass fed by a sine, drawn against its input.\n$$DESCRIPTION\n$NETWORK:\n"
    "  E1(IN,0)=SIN(1000*TIME);\n  R1(IN,A)=1k;\n  C1(A,0)=1u;\nEND;\n$$TRANSIENT\n$INITIAL:\n  V(A)=-0.5;\nEND;\n"
    "$PARAMETERS:\n  TIME=0,7m,0.1m;\n  ERROR=1E-5;\n  HMAX=20u;\nEND;\n";
std::array<double, 2> EllipsePoint(double u) { return {std::sin(u), (std::sin(u) - std::cos(u)) / 2.0}; }

// The diode J1 = 1E-14·(exp(V(A)/0.025) - 1) fed from VIN through 1 kOhm, VIN swept from 0 to 1 V.
constexpr const char* kDiodeNetwork =
    "A diode's current against its voltage in a DC sweep.\n$$DESCRIPTION\n$CONSTANTS:\n  VIN=0;\nEND;\n$NETWORK:\n"
    "  E1(IN,0)=VIN;\n  R1(IN,A)=1k;\n  J1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n$$D.C\n$PARAMETERS:\n"
    "  SWEEP(VIN=0,1,0.01);\nEND;\n";
double DiodeCurrent(double v) { return 1e-14 * (std::exp(v / 0.025) - 1.0); }
// V(A) at VIN = 1 V, where the sweep ends: (1 - v)/1k = DiodeCurrent(v), by bisection.
double LastDiodeVoltage() {
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2.0;
    ((1.0 - mid) / 1e3 > DiodeCurrent(mid) ? lo : hi) = mid;
  }
  return lo;
}

using XyPlotSession = InteractiveSession;

struct PlotCase {
  const char* name;
  std::string description;
  const char* xLabel;
  const char* yLabel;
  // The closed form as points (x value, y value) dense enough that neighbours lie well under a pixel
  // apart on the canvas.
  std::function<std::vector<std::array<double, 2>>()> closedForm;
};

std::vector<std::array<double, 2>> Ellipse() {
  std::vector<std::array<double, 2>> points;
  constexpr int kSamples = 20000;
  for (int k = 0; k < kSamples; ++k) points.push_back(EllipsePoint(2.0 * std::numbers::pi * k / kSamples));
  return points;
}

std::vector<std::array<double, 2>> DiodeLaw() {
  std::vector<std::array<double, 2>> points;
  const double last = LastDiodeVoltage();
  constexpr int kSamples = 40000;
  for (int k = 0; k <= kSamples; ++k) {
    const double v = last * k / kSamples;
    points.push_back({v, DiodeCurrent(v)});
  }
  return points;
}

// The canvas pixel of a value of curve i, as the plot maps it with the limits it shows now.
struct CanvasMapping {
  int width = 0, height = 0, xCurve = 0, yCurve = 0;
  float xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
  std::array<double, 2> Pixel(const std::array<double, 2>& v) const {
    return {(v[0] - xLow) / (xHigh - xLow) * width, height - (v[1] - yLow) / (yHigh - yLow) * height};
  }
};

// The curve of yLabel, drawn against the curve of xLabel, holds exactly the closed form's pixels:
// every pixel in the curve's colour within two pixels of the closed form, and every point of the
// closed form within two pixels of a drawn pixel.
void ExpectClosedFormDrawn(w32::HeadlessHost& host, const PlotCase& c) {
  ASSERT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 1) << "the run is not over";
  CanvasMapping m;
  m.xCurve = tirmex::GetXCurve();
  m.yCurve = -1;
  for (int i = 0; i <= tirmex::GetMaxCurve(); ++i)
    if (i != m.xCurve && std::string(tirmex::GetCurveLabel(i)) == c.yLabel) m.yCurve = i;
  ASSERT_GT(m.xCurve, 0) << "the plot runs over the independent variable";
  EXPECT_STREQ(tirmex::GetCurveLabel(m.xCurve), c.xLabel);
  ASSERT_GT(m.yCurve, 0);
  tirmex::GetCurveLimits(m.xCurve, m.xLow, m.xHigh);
  tirmex::GetCurveLimits(m.yCurve, m.yLow, m.yHigh);
  const tirmex::PlotLayout layout = tirmex::ComputePlotLayout();
  m.width = layout.width;
  m.height = layout.height;
  std::array<tirmex::xl::Pixel, tirmex::kPlotCurves> colours{};
  tirmex::GetCurvePixels(colours);
  const tirmex::xl::Pixel colour = colours[static_cast<std::size_t>(m.yCurve)];

  const w32::Surface canvas =
      host.WindowPicture(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetPlotCanvas())]);
  ASSERT_EQ(canvas.Width(), m.width);
  ASSERT_EQ(canvas.Height(), m.height);
  std::vector<std::array<double, 2>> expected;
  for (const auto& v : c.closedForm()) expected.push_back(m.Pixel(v));
  // Closed-form points by pixel column, for the nearest-point searches.
  std::vector<std::vector<double>> rowsByColumn(static_cast<std::size_t>(m.width) + 1);
  for (const auto& p : expected) {
    const int column = static_cast<int>(std::lround(p[0]));
    if (column >= 0 && column <= m.width) rowsByColumn[static_cast<std::size_t>(column)].push_back(p[1]);
  }
  constexpr int kTolerance = 2;
  const auto nearClosedForm = [&](int x, int y) {
    for (int column = std::max(x - kTolerance, 0); column <= std::min(x + kTolerance, m.width); ++column)
      for (double row : rowsByColumn[static_cast<std::size_t>(column)])
        if (std::hypot(column - x, row - y) <= kTolerance + 0.5) return true;
    return false;
  };
  std::vector<std::vector<bool>> drawn(static_cast<std::size_t>(m.width),
                                       std::vector<bool>(static_cast<std::size_t>(m.height)));
  int pixels = 0, stray = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      if (canvas.Pixel(x, y) != colour) continue;
      drawn[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = true;
      ++pixels;
      if (!nearClosedForm(x, y)) {
        if (stray < 5) ADD_FAILURE() << c.name << ": a pixel off the closed form at (" << x << ", " << y << ")";
        ++stray;
      }
    }
  EXPECT_GT(pixels, 100) << c.name;
  EXPECT_EQ(stray, 0) << c.name << ": of " << pixels;
  int missed = 0;
  for (const auto& p : expected) {
    bool found = false;
    const int px = static_cast<int>(p[0]), py = static_cast<int>(p[1]);
    for (int dy = -kTolerance; dy <= kTolerance && !found; ++dy)
      for (int dx = -kTolerance; dx <= kTolerance && !found; ++dx) {
        const int x = px + dx, y = py + dy;
        found = x >= 0 && y >= 0 && x < m.width && y < m.height &&
                drawn[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
      }
    if (!found && missed++ < 5) ADD_FAILURE() << c.name << ": nothing drawn near (" << p[0] << ", " << p[1] << ")";
  }
  EXPECT_EQ(missed, 0) << c.name << ": of " << expected.size() << " closed-form points";
}

TEST_F(XyPlotSession, EveryCurveIsDrawnAgainstTheChosenOutput) {
  const PlotCase cases[] = {
      {"$PLOT with X and Y ranges",
       std::string(kRcNetwork) + "$PLOT:\n  X(-1,1)=V(IN);\n  Y(-1,1)=V(A);\nEND;\n$$STOP\n", "V(IN)", "V(A)", Ellipse},
      {"!! and ! in $OUTPUT, scaled from the data",
       std::string(kRcNetwork) + "$OUTPUT:\n  V(IN)!!;\n  V(A)!;\nEND;\n$$STOP\n", "V(IN)", "V(A)", Ellipse},
      {"a DC sweep", std::string(kDiodeNetwork) + "$PLOT:\n  X(0,0.7)=V(A);\n  Y(-0.1m,0.5m)=I(R1);\nEND;\n$$STOP\n",
       "V(A)", "I(R1)", DiodeLaw},
  };
  for (const PlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshHost();
    Write("xy.trx", c.description);
    Then([this] {
      EXPECT_TRUE(host_->Type(At(), "xy.trx\r"));
      // A click on the main window, well after the run and inside the countdown that follows it,
      // holds the display.
      const w32::POINT p = WindowPoint(tirmex::GetMainWindow(), 3, 3);
      EXPECT_TRUE(host_->Click(At() + 20000, p.x, p.y)) << host_->Refusal();
    });
    Check([this, &c] { ExpectClosedFormDrawn(*host_, c); });
    Click([] { return tirmex::GetStopButton(); });
    Run({});
    EXPECT_EQ(Count(Read("tirmex.out"), "EXECUTION OF TIRMEX TERMINATED"), 1) << Read("tirmex.out");
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  }
}

}  // namespace
}  // namespace tirmex_test
