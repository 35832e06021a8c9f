/*
 * Drives the headless window host and the picture helpers that the snapshot tests rest on. The
 * first test queues scripted input and reads back why a step was refused, and the second builds
 * overlapping windows, pumps their messages and compares the resulting pictures with stored
 * references. The remaining two turn to the helpers themselves: the snapshot comparison with its
 * actual and difference pictures, and the PNG reader and writer beneath it. Those two work on
 * files in the temporary directory, named after the process so that parallel runs do not collide.
 */
#include "platform/win32/headless_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/win32/logging_window.hpp"
#include "support/png_file.hpp"
#include "support/snapshot_check.hpp"

namespace {

using namespace tirmex_test;

class Headless : public WindowTest {};

TEST_F(Headless, ScriptStepsThatCannotBeKeptAreRefusedWhenGiven) {
  HWND hwnd = Top(0, 0, 100, 100);
  // This accepted step is number 1 and sets the earliest time for those that follow: 99 is refused
  // below, while 100 again is fine.
  ASSERT_TRUE(host->MoveTo(100, 1, 1));
  struct Case {
    const char* what;
    std::function<bool(HeadlessHost&)> step;
    const char* refusal;
  };
  // The order matters, because a refused step still uses up its number: the cases run as steps 2
  // to 8, and a case put in between shifts the number in every later message.
  const Case cases[] = {
      {"time going back", [](HeadlessHost& h) { return h.MoveTo(99, 0, 0); },
       "script step 2 (move at 99 ms): its time goes back before an earlier step or the clock"},
      {"unknown key", [](HeadlessHost& h) { return h.Key(100, 0xFF); },
       "script step 3 (key at 100 ms): unknown virtual-key code 255"},
      {"mouse button as a key", [](HeadlessHost& h) { return h.KeyDown(100, VK_LBUTTON); },
       "script step 4 (key down at 100 ms): unknown virtual-key code 1"},
      {"key code 0", [](HeadlessHost& h) { return h.KeyUp(100, 0); },
       "script step 5 (key up at 100 ms): unknown virtual-key code 0"},
      {"unknown modifier", [](HeadlessHost& h) { return h.Key(100, 'A', 8); },
       "script step 6 (key at 100 ms): unknown modifier"},
      {"control character typed", [](HeadlessHost& h) { return h.Type(100, "a\x01"); },
       "script step 7 (typed text at 100 ms): a character that no key types"},
      {"C1 control typed", [](HeadlessHost& h) { return h.Type(100, "\x85"); },
       "script step 8 (typed text at 100 ms): a character that no key types"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.step(*host));
    EXPECT_EQ(host->Refusal(), c.refusal);
  }
  // Refused steps are not queued, so only the first move is left.
  EXPECT_EQ(host->StepsLeft(), 1u);
  // The mildest accepted steps: the same time again, the highest key code known, Latin-1 text.
  EXPECT_TRUE(host->MoveTo(100, 2, 2));
  EXPECT_TRUE(host->Key(100, VK_F24));
  EXPECT_TRUE(host->Type(100, "\t\n\xA0\xFF"));
  EXPECT_TRUE(host->Restore(100, hwnd));
  // The first move and the four steps just accepted; the typed text counts as one step, however
  // many characters it has.
  EXPECT_EQ(host->StepsLeft(), 5u);
}

TEST_F(Headless, SnapshotOfOverlappingWindowsWithChildren) {
  host->SetScreenSize(320, 240);
  HBRUSH orange = CreateSolidBrush(RGB(240, 150, 40));
  WNDCLASSA wc;
  wc.lpfnWndProc = &WindowTest::Proc;
  wc.hbrBackground = orange;
  wc.lpszClassName = "orange";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // The popup stays above its owner, under the other top-level; children are cut by their parents
  // and by the siblings above them.
  HWND back = Top(10, 10, 200, 150);
  // Overlaps the first window in columns 150 to 209 and rows 95 to 159, and both fit on the 320 by
  // 240 screen.
  HWND front = Top(150, 95, 160, 130);
  HWND backChild = Child(back, 20, 20, 120, 60);
  HWND backGrandchild =
      CreateWindowExA(0, "orange", "", kChildStyle, 90, 30, 60, 60, backChild, 0, 0, 0);  // reaches past its parent
  HWND frontChild = Child(front, -10, 40, 80, 40);  // starts left of its parent
  HWND frontSibling = CreateWindowExA(0, "orange", "", kChildStyle, 50, 60, 60, 40, front, 0, 0, 0);
  // Raises the sibling above frontChild and shows it in the same call, which is why the loop below
  // leaves it out. The two overlap in columns 50 to 69 and rows 60 to 79 of their parent, where
  // the sibling must win.
  SetWindowPos(frontSibling, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  HWND popup = Top(30, 150, 100, 60, kPopupStyle, back);
  for (HWND h : {backChild, backGrandchild, frontChild}) ShowWindow(h, SW_SHOW);
  ShowWindow(back, SW_SHOW);
  ShowWindow(front, SW_SHOW);
  ShowWindow(popup, SW_SHOWNA);
  // The windows paint while their messages are handled, so the pictures may be taken only after
  // this.
  Pump();
  EXPECT_TRUE(MatchesSnapshot(host->Screen(), "overlapping_windows"));
  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(back), "overlapping_windows_back"));
  // Destroying a window also destroys its children and the popups it owns. The windows go before
  // the brush, since their class still paints its background with it.
  DestroyWindow(back);
  DestroyWindow(front);
  DeleteObject(orange);
}

TEST_F(Headless, SnapshotCheckNamesTheActualAndDifferencePictures) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tirmex_snapshots_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process number may have left, so that the first check
  // starts without a reference.
  fs::remove_all(dir);
  SnapshotPlaces places{(dir / "references").string(), (dir / "out").string(), true};
  Surface picture(8, 4, SurfaceFormat::Colour24);
  picture.Fill(RGB(10, 20, 30));
  ASSERT_TRUE(MatchesSnapshot(picture, "probe", places));  // written as the reference
  places.update = false;
  EXPECT_TRUE(MatchesSnapshot(picture, "probe", places));

  // One channel of one pixel changes by 1, the smallest possible difference, so the comparison
  // must work without any tolerance.
  picture.SetValue(3, 2, RGB(10, 20, 31));
  testing::AssertionResult result = MatchesSnapshot(picture, "probe", places);
  EXPECT_FALSE(result);
  std::string message = result.message();
  std::string actual = (dir / "out" / "probe.actual.png").string();
  std::string diff = (dir / "out" / "probe.diff.png").string();
  EXPECT_NE(message.find("in 1 pixels"), std::string::npos) << message;
  EXPECT_NE(message.find(actual), std::string::npos) << message;
  EXPECT_NE(message.find(diff), std::string::npos) << message;
  // Starts empty and takes its size from the file that is read.
  Surface back(0, 0, SurfaceFormat::Colour24);
  ASSERT_TRUE(ReadPng(diff, &back));
  // The difference picture marks a changed pixel in pure red, and an unchanged one must not look
  // like that.
  EXPECT_EQ(back.Pixel(3, 2), RGB(255, 0, 0));
  EXPECT_NE(back.Pixel(0, 0), RGB(255, 0, 0));
  ASSERT_TRUE(ReadPng(actual, &back));
  EXPECT_EQ(back.Pixel(3, 2), RGB(10, 20, 31));

  Surface other(9, 4, SurfaceFormat::Colour24);
  // Pictures of different sizes cannot be compared pixel by pixel, so the message gives both sizes
  // instead.
  result = MatchesSnapshot(other, "probe", places);
  EXPECT_NE(std::string(result.message()).find("size 9x4, reference 8x4"), std::string::npos) << result.message();
  // Without a reference the check fails rather than passing silently, and its message says how to
  // write one.
  result = MatchesSnapshot(other, "missing", places);
  EXPECT_NE(std::string(result.message()).find("TIRMEX_UPDATE_SNAPSHOTS=1"), std::string::npos);
  fs::remove_all(dir);
}

TEST(PngFile, PixelsComeBackAsWrittenAndBadFilesAreRefused) {
  namespace fs = std::filesystem;
  fs::path path = fs::temp_directory_path() / ("tirmex_png_" + std::to_string(::getpid()) + ".png");
  Surface p(3, 2, SurfaceFormat::Colour24);
  const COLORREF colours[6] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                               RGB(1, 2, 3),   RGB(255, 255, 255), RGB(0, 0, 0)};
  // Fills row by row: i = 4 lands at column 1, row 1. The six colours all differ, so swapped
  // channels, rows or columns would show up on reading.
  for (int i = 0; i < 6; ++i) p.SetValue(i % 3, i / 3, colours[i]);
  ASSERT_TRUE(WritePng(p, path.string()));
  Surface q(0, 0, SurfaceFormat::Colour24);
  ASSERT_TRUE(ReadPng(path.string(), &q));
  EXPECT_EQ(q.Width(), 3);
  EXPECT_EQ(q.Height(), 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(q.Pixel(i % 3, i / 3), colours[i]) << i;
  // A monochrome store is written black and white.
  Surface mono(2, 1, SurfaceFormat::Mono1);
  // Only the right pixel is set; the left one keeps 0 and must come back black.
  mono.SetValue(1, 0, 1);
  ASSERT_TRUE(WritePng(mono, path.string()));
  ASSERT_TRUE(ReadPng(path.string(), &q));
  EXPECT_EQ(q.Pixel(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(q.Pixel(1, 0), RGB(255, 255, 255));
  // Not a PNG, no file, nothing to write.
  { std::FILE* f = std::fopen(path.string().c_str(), "w"); std::fputs("not a picture", f); std::fclose(f); }
  std::string error;
  EXPECT_FALSE(ReadPng(path.string(), &q, &error));
  EXPECT_FALSE(error.empty());
  fs::remove(path);
  EXPECT_FALSE(ReadPng(path.string(), &q));
  EXPECT_FALSE(WritePng(Surface(0, 0, SurfaceFormat::Colour24), path.string()));
  EXPECT_FALSE(WritePng(p, "/nonexistent-dir/x.png"));
}

}  // namespace
