// The run display's controls inside whole interactive sessions on the headless host: a swept RC
// run that lists its values beside the plot and marks each pass's curve, the Values table opened in
// a paused run and showing its last rows at the end, and Stop and a confirmed
// Abort while the editor holds changes that were never saved (the editor's question first; Yes
// saves, No drops, Cancel leaves the run going), also when the file cannot be written.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/file_state.hpp"
#include "gui/app/bar_panes.hpp"
#include "gui/app/curve_store.hpp"
#include "gui/app/plot_pane.hpp"
#include "gui/app/run_display.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/sweep_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "tests/gui/app/session_driver.hpp"

namespace tirmex_test {
namespace {

constexpr const char* kSweptRc =
    "$$DESCRIPTION\n$CONSTANTS:\n  RL=1k;\nEND;\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  R2(OUT,0)=RL;\n"
    "  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n$PARAMETERS:\n  TIME=0,5m,10u;\n  SWEEP(RL=1K,4K,1K);\nEND;\n"
    "$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";

// A run long enough to be interrupted: 5000 steps of 10 us.
constexpr const char* kLongRc =
    "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=1k;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
    "$PARAMETERS:\n  TIME=0,50m,10u;\n  HMAX=10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";
constexpr double kLongEnd = 50e-3;

class RunControlsSession : public InteractiveSession {
 protected:
  // A point of the main window's plot area on the screen, as the window stands now.
  static w32::POINT PlotPoint() {
    w32::POINT p{300, 250};
    w32::ClientToScreen(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &p);
    return p;
  }
  // Edit on rc.trx, R1 becomes 2k, Go: the run takes the edited text, which stays unsaved.
  void EditAndGo() {
    Type("rc.trx");
    Click([] { return Pane().helloRow[2]; });  // Edit
    // Line 4 ("  R1(IN,OUT)=1k;"): its value becomes 2k.
    Key(w32::VK_DOWN), Key(w32::VK_DOWN), Key(w32::VK_DOWN), Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_LEFT),
        Key(w32::VK_BACK), Type("2");
    // Go, and a click on the plot a little later pauses the run there.
    Key('R', w32::kAltKey);
    Then([this] {
      EXPECT_TRUE(host_->Key(At(), 'G'));
      const w32::POINT p = PlotPoint();
      EXPECT_TRUE(host_->Click(At() + 1500, p.x, p.y)) << host_->Refusal();
    });
  }
  // From the pause: the run goes on and, well inside it, the button is pressed; with pauseAfter a
  // click on the plot pauses the run again a little later.
  void ResumeAndPress(std::function<int()> button, bool pauseAfter = false) {
    Then([this, button, pauseAfter] {
      ASSERT_EQ(tirmex::RealTimeDisplay().paused, 1);
      ASSERT_EQ(tirmex::IsRunDisplayClosed(), 0);
      const w32::POINT p = PlotPoint();
      EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
      const w32::POINT b = ButtonPoint(button());
      EXPECT_TRUE(host_->Click(At() + 200, b.x, b.y)) << host_->Refusal();
      if (pauseAfter) EXPECT_TRUE(host_->Click(At() + 300, p.x, p.y)) << host_->Refusal();
    });
  }
  // The time of the last accepted step in the step table.
  static double LastStepTime() {
    const int n = tirmex::StepLogCount();
    return n > 0 ? tirmex::StepLogAt(n - 1).time : -1.0;
  }
};

// The last row of the listing's results table: time and V(OUT); false without one.
bool LastResultRow(const std::string& listing, double& t, double& v) {
  std::istringstream in(listing);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    double a = 0, b = 0;
    std::string rest;
    if (line.find('E') == std::string::npos || !(row >> a >> b) || (row >> rest)) continue;
    t = a;
    v = b;
    found = true;
  }
  return found;
}

std::string Edited(const std::string& text) {
  std::string s = text;
  s.replace(s.find("R1(IN,OUT)=1k"), 13, "R1(IN,OUT)=2k");
  return s;
}

// Four passes of RL: the list of values below the main window, the store's four runs numbered by
// their step, and from the second pass on the pass's marker on the curve at the odd eighths.
TEST_F(RunControlsSession, ASweptRunListsItsValuesAndMarksEachPass) {
  host_->SetScreenSize(1600, 1200);
  // Clear of the table windows, which open at the screen's top-left corner.
  Write("tirmex.ini", "\n[possize]\n0,5,0=800,100,742,539\n");
  Write("rc.trx", kSweptRc);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    // Inside the countdown after the last pass: the display holds for the checks.
    const w32::POINT p = PlotPoint();
    EXPECT_TRUE(host_->Click(At() + 20000, p.x, p.y)) << host_->Refusal();
  });
  bool checked = false;
  Check([this, &checked] {
    checked = true;
    ASSERT_EQ(tirmex::IsRunDisplayClosed(), 0);
    const tirmex::SweepWindowState& s = tirmex::SweepWindow();
    EXPECT_EQ(s.n, 3);
    EXPECT_STREQ(s.name.data(), "RL");
    for (int i = 0; i <= 3; ++i) EXPECT_DOUBLE_EQ(s.values[static_cast<std::size_t>(i)], 1e3 * (i + 1));
    const tirmex::xl::Window sweep = tirmex::RealTimeDisplay().sweepWindow;
    EXPECT_NE(w32::IsWindowVisible(tirmex::xl::Table().handle[static_cast<std::size_t>(sweep)]), 0);
    // 25 pixels below the main window's inside height, at its left edge.
    w32::RECT list{}, main{};
    w32::GetWindowRect(tirmex::xl::Table().handle[static_cast<std::size_t>(sweep)], &list);
    w32::GetWindowRect(tirmex::xl::Table().handle[static_cast<std::size_t>(tirmex::GetMainWindow())], &main);
    EXPECT_EQ(list.top, main.top + 539 + 25);
    EXPECT_EQ(list.left, main.left);

    const tirmex::CurveStoreRecord& store = tirmex::CurveStore();
    ASSERT_EQ(store.runCount, 4);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(store.runId[static_cast<std::size_t>(r)] % tirmex::kRunsPerPass, r);
    // Each marker: the first sample of the run past the column carries it, on the curve.
    const tirmex::xl::Window canvas = tirmex::GetPlotCanvas();
    const w32::Surface picture = host_->WindowPicture(tirmex::xl::Table().handle[static_cast<std::size_t>(canvas)]);
    const int u = store.width / 8;
    ASSERT_GT(u, 10);
    const auto colour = tirmex::DisplayColourSlots().pixels[5];
    int marks = 0;
    for (int r = 1; r < 4; ++r) {
      const int first = store.runStart[static_cast<std::size_t>(r)];
      const int last = r + 1 < store.runCount ? store.runStart[static_cast<std::size_t>(r + 1)] - 1 : store.sampleCount - 1;
      for (int m = 1; m <= 3; m += 2) {
        const int column = m * u;
        for (int j = first + 1; j <= last; ++j) {
          const int px = tirmex::LinearX(tirmex::StoredValue(j - 1, 0), 0.0);
          const int x = tirmex::LinearX(tirmex::StoredValue(j, 0), 0.0);
          if (!(px <= column && column < x)) continue;
          const int y = tirmex::CurveY(1, tirmex::StoredValue(j, 1));
          // The glyph's box holds the curve's colour round its centre: the pass's marker.
          int coloured = 0;
          for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
              if (picture.Pixel(x + dx, y + dy) == colour) ++coloured;
          EXPECT_GE(coloured, 20) << "pass " << r << " column " << column;
          ++marks;
          break;
        }
      }
    }
    EXPECT_EQ(marks, 6);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_TRUE(checked);
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(tirmex::WasStopPressed(), 1);
  EXPECT_EQ(tirmex::SessionExitStatus(), 0);
}

// The Values table, opened while the run is paused, gets a row per plotted point and draws them at
// its pace; when the run has ended it shows the last rows, as a full redraw of it shows them.
TEST_F(RunControlsSession, TheValuesTableShowsTheLastRowsWhenTheRunEnds) {
  UseTallScreen();
  Write("rc.trx", kLongRc);
  Then([this] {
    EXPECT_TRUE(host_->Type(At(), "rc.trx\r"));
    const w32::POINT p = PlotPoint();
    EXPECT_TRUE(host_->Click(At() + 1500, p.x, p.y)) << host_->Refusal();
  });
  Then([this] {
    ASSERT_EQ(tirmex::RealTimeDisplay().paused, 1);
    tirmex::ToggleTableWindow(tirmex::kValuesTable);
    // Resumed, and held by a click in the countdown after the run.
    const w32::POINT p = PlotPoint();
    EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
    EXPECT_TRUE(host_->Click(At() + 30000, p.x, p.y)) << host_->Refusal();
  });
  bool checked = false;
  Check([this, &checked] {
    checked = true;
    ASSERT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 1);
    const tirmex::TextWindowRecord* r = tirmex::FindTextWindowRecord(tirmex::TableKindOf(tirmex::kValuesTable).window);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->mapped, 1);
    tirmex::ViewportRecord& v = *r->viewport;
    EXPECT_EQ(r->lineCount, tirmex::CurveStore().sampleCount);
    EXPECT_EQ(v.firstLine, r->lineCount - v.visibleRows);
    const tirmex::xl::Window w = v.window;
    const w32::Surface shown = host_->WindowPicture(tirmex::xl::Table().handle[static_cast<std::size_t>(w)]);
    tirmex::RedrawViewport(&v);
    const w32::Surface redrawn = host_->WindowPicture(tirmex::xl::Table().handle[static_cast<std::size_t>(w)]);
    ASSERT_EQ(shown.Width(), redrawn.Width());
    ASSERT_EQ(shown.Height(), redrawn.Height());
    int differing = 0;
    for (int y = 0; y < shown.Height(); ++y)
      for (int x = 0; x < shown.Width(); ++x) differing += shown.Pixel(x, y) != redrawn.Pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
  });
  Click([] { return tirmex::GetStopButton(); });
  Run({});
  EXPECT_TRUE(checked);
  EXPECT_EQ(Count(Read("tirmex.out"), "EXECUTION OF TIRMEX TERMINATED"), 1);
}

// Stop and a confirmed Abort while the edited text is unsaved: the editor asks first. Yes saves the
// text into its file and No leaves the file; both end the display at once with the run's answer.
// Cancel leaves the run going to its end, held by the user's earlier clicks: Stop there asks again.
// A confirmed Abort ends the session with status 1, Stop with 0.
TEST_F(RunControlsSession, StopAndConfirmAskAboutUnsavedEditsFirst) {
  struct Case {
    const char* name;
    bool abort;  // Abort then Confirm, else Stop
    int answer;  // the first answer to the editor's question
    int runStatus;
    bool savedFile;
  };
  const Case cases[] = {
      {"Stop, Yes", false, tirmex::kDialogYes, 0, true},
      {"Stop, No", false, tirmex::kDialogNo, 0, false},
      {"Stop, Cancel", false, tirmex::kDialogCancel, 0, false},
      {"Confirm, Yes", true, tirmex::kDialogYes, -1, true},
      {"Confirm, No", true, tirmex::kDialogNo, -1, false},
      {"Confirm, Cancel", true, tirmex::kDialogCancel, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshHost();
    UseTallScreen();
    Write("rc.trx", kLongRc);
    EditAndGo();
    if (c.abort) {
      // Abort, and the run paused with the question over the bar.
      ResumeAndPress([] { return tirmex::GetAbortButton(); }, true);
      Check([] {
        ASSERT_EQ(tirmex::RealTimeDisplay().abortPending, 1);
        ASSERT_EQ(tirmex::RealTimeDisplay().paused, 1);
      });
      Click([] { return tirmex::GetConfirmButton(); });
    } else {
      ResumeAndPress([] { return tirmex::GetStopButton(); });
    }
    // The question waits inside the engine's poll: the run is in mid-course.
    double stoppedAt = -1;
    Check([&stoppedAt] {
      EXPECT_EQ(tirmex::IsEditorOpen(), 1);
      EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
      stoppedAt = LastStepTime();
    });
    if (!c.abort) {
      // While the question waits, the bar takes no click.
      Click([] { return tirmex::GetAbortButton(); });
      Check([] {
        EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 0);
        EXPECT_EQ(tirmex::IsEditorOpen(), 1);
        EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
      });
    }
    Answer(c.answer);
    if (c.answer == tirmex::kDialogCancel) {
      // Cancel of Confirm is Undo: the pane goes and the paused run resumes with a click.
      if (c.abort)
        Then([this] {
          EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 0);
          const w32::POINT p = PlotPoint();
          EXPECT_TRUE(host_->Click(At(), p.x, p.y)) << host_->Refusal();
        });
      // The run went on to its end, where the display holds (the user acted): Stop asks again.
      Check([] {
        EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
        EXPECT_EQ(tirmex::RealTimeDisplay().RunStatus, 1);
        EXPECT_EQ(tirmex::RealTimeDisplay().abortPending, 0);
        EXPECT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 1);
        EXPECT_EQ(tirmex::IsEditorTextModified(), 1);
        EXPECT_DOUBLE_EQ(LastStepTime(), kLongEnd);
      });
      Click([] { return tirmex::GetStopButton(); });
      Answer(tirmex::kDialogNo);
    }
    Run({});
    EXPECT_GT(stoppedAt, 0.0);
    EXPECT_LT(stoppedAt, kLongEnd);
    const std::string listing = Read("tirmex.out");
    EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
    EXPECT_EQ(Count(listing, " R1(IN,OUT)=2k;"), 1) << listing;
    EXPECT_EQ(tirmex::RealTimeDisplay().RunStatus, c.runStatus);
    EXPECT_EQ(tirmex::IsGuiOpen(), 0);
    EXPECT_EQ(Read("rc.trx"), c.savedFile ? Edited(kLongRc) : std::string(kLongRc));
    EXPECT_EQ(tirmex::WasStopPressed(), c.runStatus == 0 ? 1 : 0);
    // A run aborted in mid-course ends the session as a failure; a stopped one keeps its results.
    EXPECT_EQ(tirmex::SessionExitStatus(), c.runStatus == -1 ? 1 : 0);
    // The results up to the answer are kept, those of the edited text (R1 = 2k: RC = 2 ms).
    double t = -1, v = -1;
    ASSERT_TRUE(LastResultRow(listing, t, v)) << listing;
    if (c.answer == tirmex::kDialogCancel) {
      EXPECT_NEAR(t, kLongEnd, 1e-9);
    } else {
      EXPECT_LE(t, stoppedAt + 1e-12);
      EXPECT_GT(t, stoppedAt - 2e-5);
    }
    EXPECT_NEAR(v, 1.0 - std::exp(-t / 2e-3), 1e-3);
  }
}

// The session as a user for whom file permissions bind: the tests' own user, or "nobody" while they
// run as root. The saved user id stays root, so that the test gets its rights back at the end.
class UnprivilegedSession {
 public:
  explicit UnprivilegedSession(const fs::path& dir) {
    if (::geteuid() != 0) return;
    // The session writes its files into its directory, as the user it runs as.
    constexpr uid_t kNobody = 65534;
    std::error_code ec;
    bool owned = ::chown(dir.c_str(), kNobody, kNobody) == 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
      owned = owned && ::lchown(entry.path().c_str(), kNobody, kNobody) == 0;
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (!owned || ::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0) {
      bound_ = false;
      return;
    }
    dropped_ = true;
    bound_ =
        ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, 0) == 0 && ::setresuid(kNobody, kNobody, 0) == 0;
  }
  ~UnprivilegedSession() {
    if (!dropped_) return;
    EXPECT_EQ(::setresuid(0, 0, 0), 0);
    EXPECT_EQ(::setresgid(0, 0, 0), 0);
    EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
  }
  // Whether the session's writes are subject to file permissions.
  bool Bound() const { return bound_; }

 private:
  bool dropped_ = false;
  bool bound_ = true;
  std::vector<gid_t> groups_;
};

// A read-only description with an error: Edit, the fix and Go save the run's backup, and the editor
// still belongs to the file it opened: the title keeps "[Read only]", Stop asks about that file and
// Yes is refused as any save to it is, which keeps the run; Stop then answered No ends it.
TEST_F(RunControlsSession, StopAfterGoOnAReadOnlyFileAsksAboutThatFile) {
  const std::string text =
      "$$DESCRIPTION\n$NETWORK:\n  E1(IN,0)=1;\n  R1(IN,OUT)=QQ;\n  C1(OUT,0)=1u;\nEND;\n$$TRANSIENT\n"
      "$PARAMETERS:\n  TIME=0,5m,10u;\nEND;\n$OUTPUT:\n  V(OUT);\nEND;\n$PLOT:\n  Y(0,1)=V(OUT);\nEND;\n$$STOP\n";
  Write("ro.trx", text);
  fs::permissions("ro.trx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto endsWith = [](const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  const auto line = [](int i) {
    char buffer[300] = {};
    tirmex::DialogMessageLine(i, buffer, sizeof buffer);
    return std::string(buffer);
  };
  // The editor's own file, read-only, as the user sees it and as the editor records it.
  const auto expectOwnFile = [endsWith] {
    EXPECT_TRUE(endsWith(tirmex::GetEditorTitleText(), "RO.TRX  [Read only]")) << tirmex::GetEditorTitleText();
    EXPECT_EQ(fs::path(tirmex::RecordedFileState().name).filename(), "ro.trx");
    EXPECT_EQ(tirmex::IsReadOnly(), 1);
  };
  Click([] { return Pane().echoRow[2]; });  // Edit, at the error
  Check(expectOwnFile);
  Key(w32::VK_END), Key(w32::VK_LEFT), Key(w32::VK_BACK), Key(w32::VK_BACK), Type("1k");
  Key('R', w32::kAltKey);
  Then([this] {
    EXPECT_TRUE(host_->Key(At(), 'G'));
    // Well after the short run, inside the countdown that follows it: the display holds.
    const w32::POINT p = PlotPoint();
    EXPECT_TRUE(host_->Click(At() + 8000, p.x, p.y)) << host_->Refusal();
  });
  Check([expectOwnFile] {
    ASSERT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 1);
    expectOwnFile();
  });
  Click([] { return tirmex::GetStopButton(); });
  Check([&] {
    EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindSaveChanges);
    EXPECT_EQ(line(0), "Save changes to file:");
    EXPECT_TRUE(endsWith(line(1), "ro.trx?")) << line(1);
  });
  Answer(tirmex::kDialogYes);
  Check([&] {
    EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindSaveFailed);
    EXPECT_EQ(line(0), "Can not save file as:");
    EXPECT_TRUE(endsWith(line(1), "ro.trx")) << line(1);
  });
  Answer(tirmex::kDialogOk);
  Check([expectOwnFile] {
    EXPECT_EQ(tirmex::IsRunDisplayClosed(), 0);
    EXPECT_EQ(tirmex::RealTimeDisplay().endOfPartHold, 1);
    expectOwnFile();
  });
  Click([] { return tirmex::GetStopButton(); });
  Answer(tirmex::kDialogNo);
  {
    const UnprivilegedSession user(dir_);
    if (!user.Bound()) GTEST_SKIP() << "no user for whom permissions bind";
    Run({"-echo", (dir_ / "ro.trx").string()});
  }
  const std::string listing = Read("tirmex.out");
  EXPECT_EQ(Count(listing, " R1(IN,OUT)=1k;"), 1) << listing;
  EXPECT_EQ(Count(listing, "EXECUTION OF TIRMEX TERMINATED"), 1) << listing;
  EXPECT_EQ(tirmex::WasStopPressed(), 1);
  EXPECT_EQ(tirmex::IsGuiOpen(), 0);
  EXPECT_EQ(Read("ro.trx"), text);
  EXPECT_EQ(fs::status("ro.trx").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_NE(Read("trx.bak").find("R1(IN,OUT)=1k;"), std::string::npos);
}

}  // namespace
}  // namespace tirmex_test
