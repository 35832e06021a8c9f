// Event location on descriptions integrated in-process, judged by closed forms: the crossings of a
// 50 Hz sine at 0.5 at asin(0.5)/w and (pi - asin(0.5))/w, filtered by direction; the zero of its
// rate at T/4 and 3T/4; two levels crossed in one step located in turn. Beside them the snap onto
// the event surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/analyses/event_detection.hpp"
#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/model/evaluation_session.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

constexpr double kW = 2 * M_PI * 50;
const char* const kSine = "E1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\n";
// A sine as the voltage of a capacitor: a state, whose integration order rises.
const char* const kCapacitorSine = "J1(0,A)=2*PI*50*1U*COS(2*PI*50*TIME);\nC1(A,0)=1U;\n";

struct Located {
  double time;
  std::string label;  // the console line from column 37
};

class EventLocation : public EvaluationSession {
 protected:
  // Integrates a transient of the network with the $DET statements to `end`; direction (when not 0)
  // becomes the hundreds of every event record's kind word. The events the console reported.
  std::vector<Located> Run(const std::string& network, const std::string& events, const std::string& parameters,
                           double end, int direction = 0) {
    const std::string text = "Events\n$$DES\n$NET:\n" + network + "END;\n$$TRA\n$PAR: " + parameters +
                             " END;\n$DET: " + events + "END;\n$OUT: V(A); END;\n$$STOP\n";
    EXPECT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = 6;
    RUNCOM.OutputUnit() = 6;
    SetAnalysisKind(kTransientKind - 1);
    if (direction != 0) {
      const EventList list(KK, RUNCOM.IPDET(kTransientKind));
      for (int e = 1; e <= list.Count(); ++e) list.Record(e).Jump() += 100 * direction;
    }
    const std::size_t from = ShownCalls().consoleLines.size();
    std::vector<double> weights(static_cast<std::size_t>(N()) + 1, 0.0), spectrum(10, 0.0);
    double save = 0.0;
    EXPECT_TRUE(NumericalIntegration(View1<double>(weights.data(), N()), View1<double>(&save, 1), end,
                                     View1<double>(spectrum.data(), 10), 0))
        << ERRCOM.messageNumber;
    std::vector<Located> found;
    const auto& lines = ShownCalls().consoleLines;
    for (std::size_t i = from; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.rfind(" EVENT AT TIME: ", 0) != 0) continue;
      found.push_back({std::stod(line.substr(16, 17)), line.size() > 36 ? line.substr(36) : ""});
    }
    return found;
  }
};

TEST_F(EventLocation, SineCrossingsLieAtTheirClosedFormsInTheWatchedDirections) {
  const double up = std::asin(0.5) / kW, down = (M_PI - std::asin(0.5)) / kW;
  struct Case {
    const char* name;
    int direction;  // 0 both, 1 down only, 2 up only
    std::vector<double> times;
    std::vector<const char*> labels;
  };
  const Case cases[] = {
      {"both", 0, {up, down}, {"V(A)= 5.00000E-01;  UP", "V(A)= 5.00000E-01;  DOWN"}},
      {"up only", 2, {up}, {"V(A)= 5.00000E-01;  UP"}},
      {"down only", 1, {down}, {"V(A)= 5.00000E-01;  DOWN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = Run(kSine, "V(A)=0.5;\n", "TIME=0,10m,1m; HMAX=10u;", 10e-3, c.direction);
    ASSERT_EQ(found.size(), c.times.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_NEAR(found[k].time, c.times[k], 1e-9);
      EXPECT_EQ(found[k].label.substr(0, std::string(c.labels[k]).size()), c.labels[k]);
    }
  }
}

TEST_F(EventLocation, TheRateOfASineVanishesAtAQuarterAndThreeQuartersOfItsPeriod) {
  const double T = 20e-3;
  const auto found = Run(kCapacitorSine, "RATE(V(A))=0;\n", "TIME=0,20m,1m; ERROR=1E-6;", T);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0].time, T / 4, 1e-6 * T);
  EXPECT_NEAR(found[1].time, 3 * T / 4, 1e-6 * T);
  EXPECT_EQ(found[0].label.substr(0, 30), "RATE(V(A))= 0.00000E+00;  DOWN");
  EXPECT_EQ(found[1].label.substr(0, 28), "RATE(V(A))= 0.00000E+00;  UP");
}

// Two levels 3.7 us apart inside one step of 10 us: the nearer crossing first, then the other from
// the new point; a right side that is a variable is shown by its name.
TEST_F(EventLocation, TwoCrossingsInOneStepAreLocatedInTurn) {
  const auto found = Run(std::string(kSine) + "E2(B,0)=0.501;\nR2(B,0)=1k;\n", "V(A)=V(B);\nV(A)=0.5;\n",
                         "TIME=0,4m,1m; HMAX=10u;", 4e-3);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0].time, std::asin(0.5) / kW, 1e-9);
  EXPECT_NEAR(found[1].time, std::asin(0.501) / kW, 1e-9);
  EXPECT_EQ(found[1].label.substr(0, 14), "V(A)=V(B);  UP");
}

TEST(EventPieces, TheSnapPutsTheFunctionOntoItsSurface) {
  struct Case {
    EventCodes codes;
    std::array<double, 4> values;
    int directionIn;
    int variable;  // the component written
    double written;
    int directionOut;
  };
  const Case cases[] = {
      {{2, 0, 0, 0}, {0.7, 0.0, 0.5, 0.0}, 1, 2, 0.5, 2},
      {{0, 3, 0, 0}, {0.0, 0.2, 0.5, 0.1}, 1, 3, -0.4, -3},
      {{1, 2, 0, 4}, {0.9, 0.2, 0.5, 0.1}, 1, 2, 0.5, -2},   // a1 + a2 above a3 + a4: the second
      {{1, 2, 0, 4}, {0.1, 0.2, 0.5, 0.1}, -1, 4, 0.6, -4},  // else the fourth, direction negated
  };
  for (const Case& c : cases) {
    std::array<double, 5> y = {0.0, 9.0, 9.0, 9.0, 9.0};
    int direction = c.directionIn;
    EVSNAP(c.codes, c.values, View1<double>(&y[1], 4), direction);
    EXPECT_DOUBLE_EQ(y[static_cast<std::size_t>(c.variable)], c.written);
    EXPECT_EQ(direction, c.directionOut);
    // The function of the snapped values is 0.
    std::array<double, 4> a = c.values;
    for (int m = 0; m < 4; ++m)
      if (c.codes[static_cast<std::size_t>(m)] == c.variable) a[static_cast<std::size_t>(m)] = c.written;
    EXPECT_NEAR((a[0] - a[1]) - (a[2] - a[3]), 0.0, 1e-15);
  }
}

}  // namespace
}  // namespace tirmex
