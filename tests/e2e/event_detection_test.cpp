// Event location as a user meets it with "tirmex -B": the crossings of a 50 Hz sine on the console
// and, with EVENTIN, under "INFORMATION ABOUT EVENTS" at the end of the listing with the same
// times; a JUMP event restarting the integration at order 1 with the solution still on its closed
// form; the peaks and level crossings of a network without states located as closely as with a
// state; two records crossing in one step both reported, each once; every crossing of a source with a
// harmonic through an RC once at every ERROR, a time event among them and JUMPs at its meetings;
// rates at levels other than 0, a source's node's among them; the peaks of a source's node beside
// states or on a step's end; events just before the stop; time events of statements that meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::Lines;
using tirmex_test::ListingRows;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr double kW = 2 * M_PI * 50;

std::string Sine(const std::string& parameters) {
  return "Sine events\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,10m,1m; "
         "HMAX=10u; " +
         parameters + " END;\n$DET: V(A)=0.5;\nEND;\n$OUT: V(A); END;\n$$STOP\n";
}

// The numbers that follow `prefix` on the lines that begin with it.
std::vector<double> After(const std::string& text, const std::string& prefix) {
  std::vector<double> values;
  for (const std::string& line : Lines(text))
    if (line.rfind(prefix, 0) == 0) values.push_back(std::stod(line.substr(prefix.size())));
  return values;
}

TEST(EventDetection, SineCrossingsAreReportedAndListedWithTheirTimes) {
  const auto r = RunTirmex(Sine("EVENTIN;"));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> console = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(console.size(), 2u) << r.console;
  EXPECT_NE(r.console.find(" EVENT AT TIME:  1.66666666"), std::string::npos) << r.console;
  EXPECT_NEAR(console[0], std::asin(0.5) / kW, 1e-9);
  EXPECT_NEAR(console[1], (M_PI - std::asin(0.5)) / kW, 1e-9);
  EXPECT_NE(r.console.find(";  V(A)= 5.00000E-01;  UP"), std::string::npos);
  EXPECT_NE(r.console.find(";  V(A)= 5.00000E-01;  DOWN"), std::string::npos);
  EXPECT_NE(r.console.find("          INTERPOLATING INTERVAL: "), std::string::npos);

  // The listing's report carries the crossing times the console showed.
  ASSERT_NE(r.listing.find("INFORMATION ABOUT EVENTS"), std::string::npos) << r.listing;
  const std::vector<double> up = After(r.listing, "   UP-going crossing at TIME=");
  const std::vector<double> down = After(r.listing, " DOWN-going crossing at TIME=");
  ASSERT_EQ(up.size(), 1u) << r.listing;
  ASSERT_EQ(down.size(), 1u);
  EXPECT_NEAR(up[0], console[0], 1e-13);
  EXPECT_NEAR(down[0], console[1], 1e-13);
  EXPECT_EQ(After(r.listing, " V(A)=").size(), 2u);
  EXPECT_NEAR(After(r.listing, " V(A)=")[0], 0.5, 1e-12);
  // The interval of the up-going crossing brackets the level.
  const std::regex interval(R"(^ Found in value interval: +(\S+) +(\S+)$)");
  std::smatch m;
  int intervals = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (!std::regex_match(line, m, interval)) continue;
    const double low = std::stod(m[1]), high = std::stod(m[2]);
    EXPECT_LT(std::min(low, high), 0.5);
    EXPECT_GT(std::max(low, high), 0.5);
    EXPECT_EQ(intervals == 0, low <= high);
    ++intervals;
  }
  EXPECT_EQ(intervals, 2);
  // The event-information file is a scratch file of the run.
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

// A "%" variable that the description computes from others stays a variable of the system when an
// event watches it, the last event of the list as much as the first: %Y = 2 V(A) reaches 1 where
// V(A) reaches 0.5, and V(A) reaches -0.5 on the way down.
TEST(EventDetection, AnEventOnAComputedVariableLastInTheListIsLocated) {
  const auto r = RunTirmex(
      "Events on variables\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*50*TIME);\nR1(A,0)=1k;\n%Y=2*V(A);\nEND;\n$$TRA\n"
      "$PAR: TIME=0,20m,1m; HMAX=10u; END;\n$DET: V(A)=-0.5;\n%Y=1;\nEND;\n$OUT: V(A); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> times = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(times.size(), 4u) << r.console;
  const double a = std::asin(0.5) / kW, half = M_PI / kW;
  const double expected[] = {a, half - a, half + a, 2 * half - a};  // %Y up, %Y down, V(A) down, V(A) up
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(times[static_cast<std::size_t>(i)], expected[i], 1e-9) << i;
  EXPECT_NE(r.console.find(";  %Y= 1.00000E+00;  UP"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(";  %Y= 1.00000E+00;  DOWN"), std::string::npos) << r.console;
}

TEST(EventDetection, WithoutEventinTheListingHasNoEventReport) {
  const auto r = RunTirmex(Sine(""));
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  EXPECT_EQ(After(r.console, " EVENT AT TIME: ").size(), 2u);
  EXPECT_EQ(r.listing.find("INFORMATION ABOUT EVENTS"), std::string::npos);
  EXPECT_FALSE(r.HasFile("infoev.dat"));
}

// The event-information file cannot be created (a directory holds its name): the open's numbered
// error names it and the run fails before integrating.
TEST(EventDetection, AnEventFileThatCannotBeCreatedEndsTheRun) {
  RunOptions options;
  options.files = {{"infoev.dat/.keep", ""}};
  const auto r = RunTirmex(Sine("EVENTIN;"), options);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.listing.find("Error 147  (in TRANSIENT ANALYSIS)"), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find("infoev.dat   (IO-"), std::string::npos) << r.listing;
  EXPECT_EQ(r.console.find(" EVENT AT TIME: "), std::string::npos);
}

// The events of the console: time and label (from the label's first character).
struct Reported {
  double time;
  std::string label;
};
std::vector<Reported> Events(const std::string& console) {
  std::vector<Reported> events;
  const std::regex line(R"(^ EVENT AT TIME: +(\S+); +(.*)$)");
  std::smatch m;
  for (const std::string& text : Lines(console))
    if (std::regex_match(text, m, line)) events.push_back({std::stod(m[1]), m[2]});
  return events;
}

// A 1 kHz sine across a resistor has no state, and its integration stays at order 1, where the
// polynomial of the steps is a line: its crossings of 0.5 at (asin(0.5) - p)/w and
// (pi - asin(0.5) - p)/w and its peaks (the rate's zeros) at (pi/2 - p)/w and (3 pi/2 - p)/w are
// still located within what ERROR asks of the steps of 0.1 ms (a peak no closer than the flatness
// of the values there allows), and, beyond that flatness, no farther from them than where a
// capacitor beside the sine raises the order. The phase p = 0.3 keeps the peaks off the middle of a
// step.
TEST(EventDetection, ANetworkWithoutStatesLocatesLevelsAndPeaksWithinItsError) {
  const double w = 2 * M_PI * 1000, a = std::asin(0.5);
  const char* const labels[] = {"V(A)= 5.00000E-01;  UP", "RATE(V(A))= 0.00000E+00;  DOWN",
                                "V(A)= 5.00000E-01;  DOWN", "RATE(V(A))= 0.00000E+00;  UP"};
  const auto run = [](const std::string& phase, const std::string& error, const std::string& network) {
    return RunTirmex("Sine peaks\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1000*TIME" + phase + ");\nR1(A,0)=1k;\n" + network +
                     "END;\n$$TRA\n$PAR: TIME=0,1m,0.1m; ERROR=" + error +
                     "; END;\n$DET: V(A)'=0; V(A)=0.5;\nEND;\n$OUT: V(A); END;\n$$STOP\n");
  };
  for (const double p : {0.0, 0.3}) {
    const double expected[] = {(a - p) / w, (M_PI / 2 - p) / w, (M_PI - a - p) / w, (3 * M_PI / 2 - p) / w};
    const std::string phase = p == 0.0 ? "" : "+0.3";
    for (const char* error : {"1E-4", "1E-6", "1E-8"}) {
      SCOPED_TRACE(phase + " " + error);
      const auto r = run(phase, error, "");
      ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
      const std::vector<Reported> events = Events(r.console);
      ASSERT_EQ(events.size(), 4u) << r.console;
      // A peak is found no closer than the flatness of the values there allows.
      const auto flatness = [](std::size_t k) { return k % 2 == 1 ? 5e-12 : 1e-13; };
      for (std::size_t k = 0; k < 4; ++k) {
        const double tolerance = std::max(std::stod(error) * 1e-4, flatness(k));
        EXPECT_NEAR(events[k].time, expected[k], tolerance) << events[k].label;
        EXPECT_EQ(events[k].label.substr(0, std::string(labels[k]).size()), labels[k]);
      }
      if (std::stod(error) > 1e-6) continue;
      const auto c = run(phase, error, "R2(A,B)=1k;\nC1(B,0)=1u;\n");
      ASSERT_EQ(c.exitStatus, 0) << c.console << c.listing;
      const std::vector<Reported> withState = Events(c.console);
      ASSERT_EQ(withState.size(), 4u) << c.console;
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_LE(std::fabs(events[k].time - expected[k]), std::fabs(withState[k].time - expected[k]) + flatness(k))
            << withState[k].label;
        EXPECT_EQ(withState[k].label, events[k].label);
      }
    }
  }
}

// An RC low-pass (RC = 0.1 ms) driven by a 1 kHz sine from 0 V: its output is
// (sin(wt - p) + sin(p) e^(-t/RC)) / sqrt(1 + (wRC)^2), p = atan(wRC). V(OUT)' = (V(A) - V(OUT)) / RC,
// so RATE(V(OUT)) = 0 and V(A) = V(OUT) are one crossing, met by both records in the same step: each
// is reported at every such time, beside the sine's own peaks.
TEST(EventDetection, TwoRecordsCrossingInOneStepAreBothReported) {
  const double w = 2 * M_PI * 1000, tau = 1e-4, p = std::atan(w * tau), g = 1.0 / std::sqrt(1.0 + w * tau * w * tau);
  const auto difference = [&](double t) { return std::sin(w * t) - g * (std::sin(w * t - p) + std::sin(p) * std::exp(-t / tau)); };
  // The closed form's crossings of V(A) = V(OUT) after the start, by bisection of the sign changes.
  std::vector<double> meets;
  const double end = 2e-3;
  for (double t = 1e-6; t + 1e-6 <= end; t += 1e-6) {
    double lo = t, hi = t + 1e-6;
    if ((difference(lo) > 0) == (difference(hi) > 0)) continue;
    for (int i = 0; i < 80; ++i) {
      const double mid = 0.5 * (lo + hi);
      ((difference(mid) > 0) == (difference(lo) > 0) ? lo : hi) = mid;
    }
    meets.push_back(0.5 * (lo + hi));
  }
  ASSERT_EQ(meets.size(), 4u);
  const auto r = RunTirmex(
      "RC events\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1000*TIME);\nR1(A,OUT)=1k;\nC1(OUT,0)=0.1u;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,2m,0.5m; ERROR=1E-7; END;\n$DET: V(A)'=0; V(OUT)'=0; V(A)=V(OUT);\nEND;\n$OUT: V(OUT); END;\n"
      "$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<Reported> events = Events(r.console);
  // Every crossing once: of each record the times it is reported at, in turn.
  const auto times = [&](const std::string& name) {
    std::vector<double> found;
    for (const Reported& e : events)
      if (e.label.rfind(name, 0) == 0) found.push_back(e.time);
    return found;
  };
  const std::vector<double> peaks = times("RATE(V(A))="), rates = times("RATE(V(OUT))="), equal = times("V(A)=V(OUT)");
  ASSERT_EQ(peaks.size(), 4u) << r.console;
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(peaks[k], (0.25 + 0.5 * static_cast<double>(k)) * 1e-3, 1e-8);
  ASSERT_EQ(rates.size(), meets.size()) << r.console;
  ASSERT_EQ(equal.size(), meets.size()) << r.console;
  for (std::size_t k = 0; k < meets.size(); ++k) {
    EXPECT_NEAR(rates[k], meets[k], 1e-8) << k;
    EXPECT_NEAR(equal[k], meets[k], 1e-8) << k;
  }
  EXPECT_EQ(events.size(), peaks.size() + rates.size() + equal.size()) << r.console;
}

// The capacitor's sine restarts at the top of its wave: order 1 again, the values still the sine's.
TEST(EventDetection, AJumpEventRestartsTheIntegrationAtOrderOne) {
  RunOptions options;
  options.args = {"-B", "-db", "t"};
  const auto r = RunTirmex(
      "Jump\n$$DES\n$NET:\nJ1(0,A)=2*PI*50*1U*COS(2*PI*50*TIME);\nC1(A,0)=1U;\nEND;\n$$TRA\n"
      "$PAR: TIME=0,10m,1m; ERROR=1E-6; END;\n$DET: JUMP(RATE(V(A))=0);\nEND;\n$OUT: V(A); END;\n$$STOP\n",
      options);
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<double> events = After(r.console, " EVENT AT TIME: ");
  ASSERT_EQ(events.size(), 1u) << r.console;
  EXPECT_NEAR(events[0], 5e-3, 2e-8);
  const std::vector<double> restarts = After(r.console, " REINITIALIZATION AT TIME  ");
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_NEAR(restarts[0], events[0], 1e-10);
  // The step after the restart runs at order 1 from step count 0.
  bool after = false, checked = false;
  for (const std::string& line : Lines(r.listing)) {
    if (line.rfind(" S", 0) != 0 || line.size() < 50) continue;
    const std::size_t t = line.find(" T ");
    if (t == std::string::npos) continue;
    std::string time = line.substr(t + 3, 11);
    time[time.find('D')] = 'E';
    // The first step of the restarted method: step count 1 after the event.
    if (!after && std::stod(time) > events[0] * (1 + 1e-9) && std::stoi(line.substr(2, 7)) == 1) {
      after = true;
      EXPECT_NE(line.find(" K1 "), std::string::npos) << line;
      checked = true;
    }
  }
  EXPECT_TRUE(checked) << r.listing;
  // The grid after the restart is still the sine.
  const std::regex row(R"(^ +([0-9]\.[0-9]{6}E[-+][0-9]{2}) +(-?[0-9]\.[0-9]{6}E[-+][0-9]{2})$)");
  std::smatch m;
  int rows = 0;
  for (const std::string& line : Lines(r.listing)) {
    if (!std::regex_match(line, m, row)) continue;
    ++rows;
    EXPECT_NEAR(std::stod(m[2]), std::sin(kW * std::stod(m[1])), 2e-4) << line;
  }
  EXPECT_EQ(rows, 11);
}


// The crossings of f in (0, end], by bisection of its sign changes on a grid of `grid`; up when f
// goes from negative to positive.
struct ClosedCrossing {
  double time;
  bool up;
};
template <class F>
std::vector<ClosedCrossing> ClosedCrossings(F f, double end, double grid) {
  std::vector<ClosedCrossing> found;
  for (double t = 0.5 * grid; t + grid <= end; t += grid) {
    double lo = t, hi = t + grid;
    if ((f(lo) >= 0) == (f(hi) >= 0)) continue;
    const bool up = f(lo) < 0;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (lo + hi);
      ((f(mid) >= 0) == (f(lo) >= 0) ? lo : hi) = mid;
    }
    found.push_back({0.5 * (lo + hi), up});
  }
  return found;
}

// The events of one record (its label's beginning), in turn.
std::vector<Reported> EventsOf(const std::vector<Reported>& events, const std::string& name) {
  std::vector<Reported> found;
  for (const Reported& e : events)
    if (e.label.rfind(name, 0) == 0) found.push_back(e);
  return found;
}
bool Up(const Reported& e) { return e.label.find(";  UP") != std::string::npos; }

// The time steps of a dump of every step (TIME first), without the points of events: where the
// integration's own solution is judged against the closed form.
std::vector<std::vector<double>> StepsBesideEvents(const std::string& dump, const std::vector<Reported>& events) {
  std::vector<std::vector<double>> steps;
  for (const std::vector<double>& row : DumpRows(dump)) {
    if (row.size() < 2 || row[0] == 0.0) continue;
    const bool event = std::any_of(events.begin(), events.end(),
                                   [&](const Reported& e) { return std::fabs(e.time - row[0]) <= 1e-9 * e.time; });
    if (!event) steps.push_back(row);
  }
  return steps;
}

// The harmonic deck's closed forms: E1 = sin(wt) + 0.3 sin(7wt) (1 kHz) through an RC of 0.1 ms from 0 V.
struct HarmonicRc {
  static constexpr double w = 2 * M_PI * 1000, tau = 1e-4;
  static double Response(double om, double t) {
    const double g = 1.0 / std::sqrt(1.0 + om * tau * om * tau), p = std::atan(om * tau);
    return g * (std::sin(om * t - p) + std::sin(p) * std::exp(-t / tau));
  }
  static double Source(double t) { return std::sin(w * t) + 0.3 * std::sin(7 * w * t); }
  static double SourceRate(double t) { return w * std::cos(w * t) + 2.1 * w * std::cos(7 * w * t); }
  static double Output(double t) { return Response(w, t) + 0.3 * Response(7 * w, t); }
  static double Difference(double t) { return Source(t) - Output(t); }
  static double DifferenceRate(double t) { return SourceRate(t) - Difference(t) / tau; }
};

// The source sin(wt) + 0.3 sin(7wt) through an RC low-pass (RC = 0.1 ms) from 0 V: its output is the
// sum of the two sines' responses, g(sin(wt - p) + sin(p) e^(-t/RC)) with g = 1/sqrt(1 + (wRC)^2),
// p = atan(wRC). In 3 ms the source's rate vanishes 42 times; the output's rate, (V(A) - V(OUT))/RC,
// and V(A) - V(OUT) vanish 18 times each, at the same moments, some of them a few microseconds
// apart and some found in a step that ends on another record's crossing (which is located first).
// At every ERROR each crossing is reported once, in its direction and without message 607. The
// source's peaks, whose values the integration solves exactly, lie within ERROR of their times (no
// closer than the flatness of the values there allows), also where the derivative of the steps'
// polynomial has not yet turned at the end of a step that passes a peak. The output's crossings lie no farther from the closed
// form than the integration's own output does at its other steps (a dump of every step shows them):
// the crossing is found on the integration's solution, whose own error it carries. A time event listed
// before the crossings (TIME=2.9m) changes none of them and is reported once, at its time.
TEST(EventDetection, EveryCrossingOfASourceWithAHarmonicIsReportedOnceAtEveryError) {
  const double end = 3e-3;
  const auto sourceRate = HarmonicRc::SourceRate;
  const auto output = HarmonicRc::Output;
  const auto difference = HarmonicRc::Difference;
  const auto differenceRate = HarmonicRc::DifferenceRate;
  const std::vector<ClosedCrossing> peaks = ClosedCrossings(sourceRate, end, 1e-7);
  const std::vector<ClosedCrossing> meets = ClosedCrossings(difference, end, 1e-7);
  ASSERT_EQ(peaks.size(), 42u);
  ASSERT_EQ(meets.size(), 18u);
  for (const char* error : {"1E-3", "1E-4", "1E-5", "1E-6", "1E-7", "1E-8"})
  for (const bool timed : {false, true}) {
    SCOPED_TRACE(std::string(error) + (timed ? " with a time event first" : ""));
    const double ERROR = std::stod(error);
    const auto r = RunTirmex(
        "Harmonic\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1000*TIME)+0.3*SIN(2*PI*7000*TIME);\nR1(A,OUT)=1k;\n"
        "C1(OUT,0)=0.1u;\nEND;\n$$TRA\n$PAR: TIME=0,3m,0.5m; ERROR=" + std::string(error) +
        "; END;\n$DET: " + (timed ? "TIME=2.9m; " : "") + "V(A)'=0; V(OUT)'=0; V(A)=V(OUT);\nEND;\n$OUT: V(OUT); END;\n"
        "$DUMP: TIME; V(OUT); VALUEFORMAT(E16T); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    EXPECT_EQ(r.listing.find("Error "), std::string::npos);
    const std::vector<Reported> events = Events(r.console);
    EXPECT_EQ(events.size(), timed ? 79u : 78u);
    const std::vector<Reported> time = EventsOf(events, "TimeControlled");
    ASSERT_EQ(time.size(), timed ? 1u : 0u) << r.console;
    if (timed) EXPECT_NEAR(time[0].time, 2.9e-3, 1e-15);
    const std::vector<std::vector<double>> steps = StepsBesideEvents(r.File("tirmex.dmp"), events);
    double own = 0.0;  // the integration's own error of V(OUT) at its steps
    for (const std::vector<double>& row : steps) own = std::max(own, std::fabs(row[1] - output(row[0])));
    ASSERT_GT(steps.size(), 100u);

    const std::vector<Reported> peaksFound = EventsOf(events, "RATE(V(A))=");
    ASSERT_EQ(peaksFound.size(), peaks.size()) << r.console;
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_EQ(Up(peaksFound[k]), peaks[k].up) << k;
      EXPECT_NEAR(peaksFound[k].time, peaks[k].time, std::max(ERROR * peaks[k].time, 5e-12)) << k;
    }
    for (const char* name : {"RATE(V(OUT))=", "V(A)=V(OUT)"}) {
      SCOPED_TRACE(name);
      const std::vector<Reported> found = EventsOf(events, name);
      ASSERT_EQ(found.size(), meets.size()) << r.console;
      for (std::size_t k = 0; k < meets.size(); ++k) {
        EXPECT_EQ(Up(found[k]), meets[k].up) << k;
        EXPECT_LE(std::fabs((found[k].time - meets[k].time) * differenceRate(meets[k].time)), own)
            << k << " " << found[k].time << " " << meets[k].time;
      }
    }
  }
}

// The same RC with its crossings V(A) = V(OUT) made JUMPs beside the output's rate: the method restarts
// at each of the 18 meetings, where both records are reported once, in their direction, as closely to
// the closed form as the integration's own output lies at its other steps.
TEST(EventDetection, AJumpAtEveryMeetingOfAHarmonicAndItsOutputRestartsThere) {
  const double end = 3e-3;
  const auto output = HarmonicRc::Output;
  const auto difference = HarmonicRc::Difference;
  const auto differenceRate = HarmonicRc::DifferenceRate;
  const std::vector<ClosedCrossing> meets = ClosedCrossings(difference, end, 1e-7);
  ASSERT_EQ(meets.size(), 18u);
  const auto r = RunTirmex(
      "Harmonic jumps\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1000*TIME)+0.3*SIN(2*PI*7000*TIME);\nR1(A,OUT)=1k;\n"
      "C1(OUT,0)=0.1u;\nEND;\n$$TRA\n$PAR: TIME=0,3m,0.5m; ERROR=1E-6; END;\n$DET: V(OUT)'=0; JUMP(V(A)=V(OUT));\n"
      "END;\n$OUT: V(OUT); END;\n$DUMP: TIME; V(OUT); VALUEFORMAT(E16T); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<Reported> events = Events(r.console);
  EXPECT_EQ(events.size(), 36u) << r.console;
  const std::vector<double> restarts = After(r.console, " REINITIALIZATION AT TIME  ");
  ASSERT_EQ(restarts.size(), meets.size()) << r.console;
  double own = 0.0;  // the integration's own error of V(OUT) at its steps
  for (const std::vector<double>& row : StepsBesideEvents(r.File("tirmex.dmp"), events))
    own = std::max(own, std::fabs(row[1] - output(row[0])));
  for (const char* name : {"RATE(V(OUT))=", "V(A)=V(OUT)"}) {
    SCOPED_TRACE(name);
    const std::vector<Reported> found = EventsOf(events, name);
    ASSERT_EQ(found.size(), meets.size()) << r.console;
    for (std::size_t k = 0; k < meets.size(); ++k) {
      EXPECT_EQ(Up(found[k]), meets[k].up) << k;
      EXPECT_LE(std::fabs((found[k].time - meets[k].time) * differenceRate(meets[k].time)), own) << k;
      EXPECT_NEAR(restarts[k], found[k].time, 1e-6 * found[k].time) << k;
    }
  }
}

// A 1 kHz sine on a source's node (no state) has its rate at 3000 V/s, below its peak rate of
// 2 pi 1000 V/s, where cos(wt) = 3000/w: down at 0.171 ms and 1.171 ms, up at 0.829 ms and 1.829 ms.
// Each of the four is reported once, within ERROR of its time; the peaks, where the rate is 0, are
// no crossings of 3000.
TEST(EventDetection, ASourcesNodeCrossesARateLevelWhereItsRateDoes) {
  const double w = 2 * M_PI * 1000, a = std::acos(3000.0 / w);
  const double expected[] = {a / w, (2 * M_PI - a) / w, (2 * M_PI + a) / w, (4 * M_PI - a) / w};
  const auto r = RunTirmex("Rate level\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1000*TIME);\nR1(A,0)=1k;\nEND;\n$$TRA\n"
                           "$PAR: TIME=0,2m,0.125m; ERROR=1E-6; END;\n$DET: V(A)'=3000;\nEND;\n$OUT: V(A); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
  const std::vector<Reported> events = Events(r.console);
  ASSERT_EQ(events.size(), 4u) << r.console;
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(events[k].time, expected[k], 1e-6 * expected[k]) << k;
    const std::string label = std::string("RATE(V(A))= 3.00000E+03;  ") + (k % 2 == 0 ? "DOWN" : "UP");
    EXPECT_EQ(events[k].label.substr(0, label.size()), label) << k;
  }
}

// An RC step from 1 V (RC = 1 ms): V(M)' = 1000 e^(-t/RC) reaches 500 at RC ln 2 and 250 at RC ln 4;
// %Y = 2 V(M) reaches the rate 1000 at RC ln 2. The rate of a state crosses a level other than 0
// where the closed form's rate differs from the level by no more than the integration's own
// derivative differs from the closed form at the steps on either side (a dump of every step): the
// crossing is that of the derivative the network is solved with. %Y, which no state holds, crosses
// where its solved values less the level times the time have their extremum, flat to second order
// there: within the time in which the closed form moves by ERROR (of the 1 V step) from its extremum.
TEST(EventDetection, ARateCrossesALevelOtherThanZeroWhereTheIntegrationsDerivativeDoes) {
  struct Case {
    const char* event;
    const char* error;
    double level;  // of the rate of V(M)
    double at;
    bool state;
  };
  const double RC = 1e-3;
  const Case cases[] = {
      {"V(M)'=500;", "1E-6", 500, RC * std::log(2.0), true},  {"V(M)'=500;", "1E-8", 500, RC * std::log(2.0), true},
      {"V(M)'=250;", "1E-4", 250, RC * std::log(4.0), true},  {"%Y'=1000;", "1E-6", 500, RC * std::log(2.0), false},
      {"%Y'=1000;", "1E-8", 500, RC * std::log(2.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.error);
    const auto r = RunTirmex("RC rate\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,M)=1k;\nC1(M,0)=1u;\n%Y=2*V(M);\nEND;\n$$TRA\n"
                             "$PAR: TIME=0,3m,0.5m; ERROR=" + std::string(c.error) + "; END;\n$DET: " + c.event +
                             "\nEND;\n$OUT: V(M); END;\n$DUMP: TIME; V(M)'; VALUEFORMAT(E16T); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const std::vector<Reported> events = Events(r.console);
    ASSERT_EQ(events.size(), 1u) << r.console;
    EXPECT_FALSE(Up(events[0]));
    const double t = events[0].time;
    const auto rate = [&](double x) { return std::exp(-x / RC) / RC; };
    if (!c.state) {
      // 2 V(M) - 1000 t bends by 2 rate(at) / RC per second squared.
      const double flat = std::sqrt(2.0 * std::stod(c.error) / (2.0 * rate(c.at) / RC));
      EXPECT_NEAR(t, c.at, flat);
      continue;
    }
    // The integration's own error of the rate at the steps on either side of the event.
    const std::vector<std::vector<double>> steps = StepsBesideEvents(r.File("tirmex.dmp"), events);
    std::size_t after = 0;
    while (after < steps.size() && steps[after][0] < t) ++after;
    ASSERT_GT(after, 0u);
    ASSERT_LT(after, steps.size());
    double own = 0.0;
    for (const std::vector<double>& row : {steps[after - 1], steps[after]})
      own = std::max(own, std::fabs(row[1] - rate(row[0])));
    EXPECT_LE(std::fabs(rate(t) - c.level), own) << t << " for " << c.at;
  }
}

// A 1 kHz sine on a source's node has its peaks at 0.25, 0.75, 1.25 and 1.75 ms, each on the end of a
// step of 0.125 ms when no state holds a step there, or between the steps of an RC beside it (one with
// a second source too, whose rates the steps follow). Each peak is reported once, within ERROR of its
// time, at ERROR 1E-6.
TEST(EventDetection, ThePeaksOfASourcesNodeAreReportedOnceWithinTheirError) {
  const std::pair<const char*, const char*> networks[] = {
      {"no state", ""},
      {"an RC beside it", "R9(A,Q)=1k;\nC9(Q,0)=1u;\n"},
      {"an RC and a cosine", "R9(A,Q)=1k;\nC9(Q,0)=1u;\nE3(C,0)=COS(2*PI*1.3k*TIME);\nR3(C,0)=1k;\n"},
  };
  for (const auto& [name, network] : networks) {
    SCOPED_TRACE(name);
    const auto r = RunTirmex("Peaks\n$$DES\n$NET:\nE1(A,0)=SIN(2*PI*1k*TIME);\nR1(A,0)=1k;\n" + std::string(network) +
                             "END;\n$$TRA\n$PAR: TIME=0,2m,0.125m; ERROR=1E-6; END;\n$DET: V(A)'=0;\nEND;\n"
                             "$OUT: V(A); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const std::vector<Reported> events = Events(r.console);
    ASSERT_EQ(events.size(), 4u) << r.console;
    for (std::size_t k = 0; k < 4; ++k) {
      const double t = (0.25 + 0.5 * static_cast<double>(k)) * 1e-3;
      EXPECT_NEAR(events[k].time, t, 1e-6 * t) << k;
      EXPECT_EQ(Up(events[k]), k % 2 == 1) << k;
    }
  }
}

// The last step before a stop at 2 ms ends on an event, and the step to the stop is the last one:
// the event is still reported. A periodic time event at 0.1 ms + k 0.3 ms (up to 1.9 ms, where a step
// of 0.125 ms ends exactly), the same one restarting the method, and a level that a ramp reaches at
// 1.95 ms, all without a state.
TEST(EventDetection, AnEventJustBeforeTheStopIsReported) {
  struct Case {
    const char* name;
    const char* source;
    const char* event;
    std::vector<double> times;
  };
  const Case cases[] = {
      {"time event", "1", "MOD(TIME,0.3m)=0.1m;", {0.1e-3, 0.4e-3, 0.7e-3, 1.0e-3, 1.3e-3, 1.6e-3, 1.9e-3}},
      {"jump", "1", "JUMP(MOD(TIME,0.3m)=0.1m);", {0.1e-3, 0.4e-3, 0.7e-3, 1.0e-3, 1.3e-3, 1.6e-3, 1.9e-3}},
      {"level", "1000*TIME", "V(A)=1.95;", {1.95e-3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex("Stop\n$$DES\n$NET:\nE1(A,0)=" + std::string(c.source) +
                             ";\nR1(A,0)=1k;\nEND;\n$$TRA\n$PAR: TIME=0,2m,0.125m; END;\n$DET: " + c.event +
                             "\nEND;\n$OUT: V(A); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const std::vector<Reported> events = Events(r.console);
    ASSERT_EQ(events.size(), c.times.size()) << r.console;
    for (std::size_t k = 0; k < c.times.size(); ++k) EXPECT_NEAR(events[k].time, c.times[k], 1e-9 * c.times[k]) << k;
  }
}

// Time events of several statements on an RC step (RC = 1 ms) meet at some times: every statement's
// events come, each time once on the console and, with EVENTIN, once under "INFORMATION ABOUT EVENTS",
// as TIME reaching it; a JUMP among those meeting restarts the method there, whichever statement
// comes first. The grid stays on 1 - exp(-t/RC).
TEST(EventDetection, TimeEventsOfStatementsThatMeetAreEachReportedOnce) {
  struct Case {
    const char* name;
    const char* events;
    std::vector<double> times;  // ms
    std::vector<double> restarts;
  };
  const Case cases[] = {
      {"two periods", "MOD(TIME,0.5m)=0.1m;\nMOD(TIME,0.3m)=0.1m;", {0.1, 0.4, 0.6, 0.7, 1.0, 1.1, 1.3, 1.6, 1.9}, {}},
      // Meeting at 0.3 and 1.7 ms, where the breakpoints' resolution decides whether they are one.
      {"periods of 0.7 and 0.2 ms", "MOD(TIME,0.7m)=0.3m;\nMOD(TIME,0.2m)=0.1m;",
       {0.1, 0.3, 0.5, 0.7, 0.9, 1.0, 1.1, 1.3, 1.5, 1.7, 1.9}, {}},
      {"a jump, then a period", "JUMP(TIME=0.1m);\nMOD(TIME,0.5m)=0.1m;", {0.1, 0.6, 1.1, 1.6}, {0.1}},
      {"a period, then a jump", "MOD(TIME,0.5m)=0.1m;\nJUMP(TIME=0.1m);", {0.1, 0.6, 1.1, 1.6}, {0.1}},
      {"one jump", "JUMP(TIME=1m);", {1.0}, {1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex("Time events\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,A)=1k;\nC1(A,0)=1u;\nEND;\n$$TRA\n"
                             "$PAR: TIME=0,2m,0.1m; ERROR=1E-5; EVENTIN; END;\n$DET: " + std::string(c.events) +
                             "\nEND;\n$OUT: V(A); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.console << r.listing;
    const std::vector<Reported> events = Events(r.console);
    ASSERT_EQ(events.size(), c.times.size()) << r.console;
    for (std::size_t k = 0; k < events.size(); ++k) {
      EXPECT_NEAR(events[k].time, c.times[k] * 1e-3, 1e-12) << k;
      EXPECT_EQ(events[k].label.substr(0, 14), "TimeControlled") << k;
    }
    const std::vector<double> restarts = After(r.console, " REINITIALIZATION AT TIME  ");
    ASSERT_EQ(restarts.size(), c.restarts.size()) << r.console;
    for (std::size_t k = 0; k < restarts.size(); ++k) EXPECT_NEAR(restarts[k], c.restarts[k] * 1e-3, 1e-12);
    // The listing's report: the same times, TIME going up to each from the step's start.
    const std::vector<double> listed = After(r.listing, "   UP-going crossing at TIME=");
    ASSERT_EQ(listed.size(), c.times.size()) << r.listing;
    EXPECT_TRUE(After(r.listing, " DOWN-going crossing at TIME=").empty());
    const std::vector<double> reached = After(r.listing, " TIME=");
    ASSERT_EQ(reached.size(), c.times.size()) << r.listing;
    const std::regex interval(R"(^ Found in value interval: +(\S+) +(\S+)$)");
    std::vector<std::pair<double, double>> intervals;
    std::smatch m;
    for (const std::string& line : Lines(r.listing))
      if (std::regex_match(line, m, interval)) intervals.emplace_back(std::stod(m[1]), std::stod(m[2]));
    ASSERT_EQ(intervals.size(), c.times.size());
    for (std::size_t k = 0; k < listed.size(); ++k) {
      EXPECT_NEAR(listed[k], c.times[k] * 1e-3, 1e-12) << k;
      EXPECT_NEAR(reached[k], c.times[k] * 1e-3, 1e-12) << k;
      EXPECT_LT(intervals[k].first, intervals[k].second) << k;
      EXPECT_GT(intervals[k].first, c.times[k] * 1e-3 - 0.1e-3) << k;
      EXPECT_EQ(intervals[k].second, listed[k]) << k;
    }
    // ERROR 1E-5 buys about 1E-4 V on this step, each time event starting the order at 1 again.
    const auto rows = ListingRows(r.listing);
    ASSERT_EQ(rows.size(), 21u) << r.listing;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_NEAR(rows[k][0], 1e-4 * static_cast<double>(k), 1e-12) << k;
      EXPECT_NEAR(rows[k][1], 1.0 - std::exp(-rows[k][0] / 1e-3), 1.5e-4) << rows[k][0];
    }
  }
}

}  // namespace
