/*
 * Checks how a run finds its files and tells the time: output names resolved against the input
 * directory, library files looked up there and along PATH, the report of the directories, and the
 * two clocks. The fixture builds a real directory tree, clears the module's shared state, and then
 * derives the directories from an input path, so p/in is the input directory in these tests. PATH
 * belongs to the whole process, so its value is saved before a test and put back after it.
 */
#include "engine/frame/run_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win32/clock.hpp"
#include "platform/win32/headless_host.hpp"
#include "platform/win32/window_manager.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class RunEnvironment : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    root_ = fs::temp_directory_path() / ("tirmex_env_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "p" / "in");
    fs::create_directories(root_ / "p" / "res");
    fs::create_directories(root_ / "lib");
    ResetRunEnvironment();
    SetDefaultOutputName("tirmex.out");
    // run.trx is not created: the input directory comes from the path alone.
    InitDirectories("tirmex", (root_ / "p" / "in" / "run.trx").string());
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(root_);
  }
  std::string P(const std::string& rel) { return (root_ / rel).string(); }
  fs::path root_;
  std::string oldPath_;
};

TEST_F(RunEnvironment, OutputNamesResolveAgainstTheInputDirectory) {
  // A name ending in "/." asks for the default file name in that directory, so p/res/. gives
  // p/res/tirmex.out. Status 1 is such a directory that does not exist, 2 a name that is itself a
  // directory, 3 a file whose directory is missing.
  struct Case {
    std::string name;
    bool ok;
    int status;
    std::string full;
  } cases[] = {
      {"out.lst", true, 0, P("p/in/out.lst")},
      {"../res/out.lst", true, 0, P("p/res/out.lst")},
      {"./x.lst", true, 0, P("p/in/x.lst")},
      {P("p/res") + "/.", true, 0, P("p/res/tirmex.out")},
      {P("p/nowhere") + "/.", false, 1, ""},
      {P("p/res"), false, 2, ""},
      {P("p/nowhere/x.lst"), false, 3, ""},
  };
  for (const Case& c : cases) {
    // Preset so that a failure can be seen to leave the caller's string alone.
    std::string full = "unchanged";
    int status = -1;
    EXPECT_EQ(ResolveFilePath(c.name, full, status), c.ok) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    if (c.ok) EXPECT_EQ(full, c.full) << c.name;
    else EXPECT_EQ(full, "unchanged") << c.name;
  }
  EXPECT_EQ(GetOutputFile(), P("p/in/tirmex.out"));
  EXPECT_EQ(GetInputDirPath(), P("p/in") + "/");
}

TEST_F(RunEnvironment, ClimbingStopsAtTheRoot) {
  // The last argument is the number of levels to climb. From /a/b one level leaves /a, giving
  // /a/x; climbs beyond the root are dropped. A relative directory that is used up keeps the
  // climbs left over, so two levels from "in" give ../out.
  EXPECT_EQ(ClimbDirectory("/a/b", "/../x", 1), "/a/x");
  EXPECT_EQ(ClimbDirectory("/a", "/../../../x", 3), "/x");
  EXPECT_EQ(ClimbDirectory("in", "/../res/out", 1), "res/out");
  EXPECT_EQ(ClimbDirectory("in", "/../../out", 2), "../out");
}

TEST_F(RunEnvironment, LibrarySearchOrderAndPath) {
  std::ofstream(P("p/in/both.lib")) << "x";
  std::ofstream(P("lib/both.lib")) << "x";
  std::ofstream(P("lib/only.lib")) << "x";
  std::ofstream(P("p/up.lib")) << "x";
  setenv("PATH", (P("lib") + ":" + P("nothing")).c_str(), 1);
  std::string path, report;
  int status = -1;
  // both.lib lies in the input directory and on PATH; the input directory wins.
  EXPECT_TRUE(ReportLibraryFile("both.lib", path, report, status));
  EXPECT_EQ(path, P("p/in/both.lib"));
  EXPECT_EQ(report, "Library-file:    [" + P("p/in/both.lib") + "]");
  EXPECT_TRUE(ReportLibraryFile("only.lib", path, report, status));
  EXPECT_EQ(path, P("lib/only.lib"));
  EXPECT_TRUE(ReportLibraryFile("../up.lib", path, report, status));  // climbed, never searched
  EXPECT_EQ(path, P("p/up.lib"));
  // From p/in this name means p/only.lib, which does not exist. The copy in lib, though on PATH,
  // is not considered for a name that climbs.
  EXPECT_FALSE(ReportLibraryFile("../only.lib", path, report, status));
  EXPECT_EQ(status, 2);

  // An empty PATH entry ends the search.
  setenv("PATH", ("::" + P("lib")).c_str(), 1);
  EXPECT_FALSE(ReportLibraryFile("only.lib", path, report, status));
  EXPECT_EQ(GetPathEntry(0), "");
  // Entries count from 0: "::lib" holds two empty ones and then lib. An index past the end also
  // gives an empty string, so the result alone does not tell the two apart.
  EXPECT_EQ(GetPathEntry(2), P("lib"));
  EXPECT_EQ(GetPathEntry(3), "");
}

TEST_F(RunEnvironment, DirectoryLinesThenEnd) {
  std::string line;
  const char* labels[5] = {"Application:     [", "Application dir: [", "Working dir:     [", "Input dir:       [",
                           "Output-file:     ["};
  for (const char* label : labels) {
    ASSERT_TRUE(ReportDirectories(line));
    EXPECT_EQ(line.rfind(label, 0), 0u);
  }
  EXPECT_FALSE(ReportDirectories(line));
  EXPECT_EQ(line, "");
  // The call that reports the end clears the line; calls after it leave the line as it was.
  line = "kept";
  EXPECT_FALSE(ReportDirectories(line));
  EXPECT_EQ(line, "kept");
}

TEST_F(RunEnvironment, ClocksOnlyGoForward) {
  double w0 = WallClockSeconds(), c0 = CpuSeconds();
  volatile double sink = 0;
  // The volatile sink keeps the loop from being optimised away, so some processor time is really
  // spent. The checks allow equality because a coarse clock may not have ticked.
  for (int i = 0; i < 2000000; ++i) sink = sink + i;
  EXPECT_GE(WallClockSeconds(), w0);
  EXPECT_GE(CpuSeconds(), c0);
}

TEST_F(RunEnvironment, WallClockFollowsTheVirtualClockOfTheHeadlessWindowHost) {
  w32::HeadlessHost& host = w32::UseHeadlessHost();
  // Both sleeps advance the same virtual clock, counted in milliseconds: 1500 gives 1.5 seconds,
  // and 250 more gives 1.75.
  w32::Sleep(1500);
  EXPECT_DOUBLE_EQ(WallClockSeconds(), 1.5);
  host.Sleep(250);
  EXPECT_DOUBLE_EQ(WallClockSeconds(), 1.75);
  w32::ResetWindowSystem();
  // Without the headless host the wall clock is the real one again.
  double t = WallClockSeconds();
  EXPECT_GT(t, 0.0);
  EXPECT_GE(WallClockSeconds(), t);
}

}  // namespace
