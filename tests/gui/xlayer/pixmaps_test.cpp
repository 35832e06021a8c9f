// Pixmaps: their ids in the window table, bitmaps from X bits, and X bitmap files as outside input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/win32/gdi.hpp"

namespace {

using namespace tirmex_test;
namespace fs = std::filesystem;

// Gives each test a directory for its bitmap files and a way to read a pixmap back as text. The
// process id in the directory's name keeps test programs running at the same time apart.
class Pixmaps : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    dir_ = fs::temp_directory_path() / ("tirmex_pixmaps_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    LayerTest::TearDown();
  }
  // Writes in binary mode so that bytes such as a zero reach the file unchanged. The stream is a
  // temporary that closes at the end of its statement, so the file is complete before its path is
  // returned. An existing file of that name is replaced.
  std::string Put(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // The pixmap's rows (from the first) as '#' for one-bits and '.' for zero-bits.
  static std::vector<std::string> Rows(Pixmap p, int width, int height, int first = 0) {
    // GDI reads pixels through a device context, so the bitmap is selected into a memory one for
    // the time of the reading. The id indexes the table unchecked and must be that of a living
    // pixmap.
    w32::HDC dc = w32::CreateCompatibleDC(0);
    w32::HGDIOBJ old = w32::SelectObject(dc, Table().pixmapBitmap[static_cast<std::size_t>(p)]);
    std::vector<std::string> rows;
    // The result holds height - first rows, so a caller can read just the end of a tall pixmap.
    for (int y = first; y < height; ++y) {
      std::string row;
      for (int x = 0; x < width; ++x) row += w32::GetPixel(dc, x, y) == 0xFFFFFFu ? '#' : '.';
      rows.push_back(row);
    }
    // The old bitmap goes back in before the context is deleted, so that the pixmap's bitmap is no
    // longer selected anywhere and can be used or freed later.
    w32::SelectObject(dc, old);
    w32::DeleteDC(dc);
    return rows;
  }
  fs::path dir_;
};

TEST_F(Pixmaps, PixmapsAndWindowsShareOneNumbering) {
  Window first = TopLevel(0, 0, 10, 10);
  Pixmap p = XCreatePixmap(display, first, 8, 8, 1);
  Window next = TopLevel(0, 0, 10, 10);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(p, 2);
  EXPECT_EQ(next, 3);
  EXPECT_TRUE(Table().isPixmap[2]);
  EXPECT_EQ(Table().pixmapOwner[2], Handle(first));
  EXPECT_FALSE(IsWindowId(p));
  // A freed pixmap keeps its id; the next one takes a new id.
  XFreePixmap(display, p);
  // The cleared handle is what marks the pixmap as freed; the id itself is spent, which is why the
  // next pixmap gets 4 and not 2.
  EXPECT_EQ(Table().pixmapBitmap[2], 0u);
  EXPECT_EQ(XCreatePixmap(display, first, 8, 8, 8), 4);
  XFreePixmap(display, p);      // twice: nothing
  XFreePixmap(display, first);  // a window: nothing
  XFreePixmap(display, 150);
  // Window 1 still has its handle, so freeing its id as a pixmap did no harm to it.
  EXPECT_NE(Table().handle[1], 0u);
  // A pixmap that cannot be made takes no id.
  EXPECT_EQ(XCreatePixmap(display, first, -4, 8, 1), 0);
  EXPECT_EQ(XCreatePixmap(display, first, 40000, 8, 8), 0);
  // The last pixmap took 4, so getting 5 here proves that the two refused sizes used up no id.
  EXPECT_EQ(TopLevel(0, 0, 10, 10), 5);
}

TEST_F(Pixmaps, NoIdLeftGivesTheWindowTablesMessageAndNoPixmap) {
  Window w = TopLevel(0, 0, 10, 10);
  // The window holds id 1, so pixmaps take 2 up to kWindowSlots - 1 and fill the shared table.
  for (int i = 2; i < kWindowSlots; ++i) ASSERT_EQ(XCreatePixmap(display, w, 4, 4, 1), i);
  const std::string full = "Error: windows[] array not large enough for creating more windows\n";
  testing::internal::CaptureStderr();
  EXPECT_EQ(XCreatePixmap(display, w, 4, 4, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), full);
  // Reading the captured text ends the capture, so the second refusal needs a new one.
  testing::internal::CaptureStderr();
  const char bits[2] = {1, 0};
  EXPECT_EQ(XCreateBitmapFromData(display, w, bits, 8, 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), full);
  // A refused creation must not move the counter on, or it would run past the end of the table.
  EXPECT_EQ(Table().nextId, kWindowSlots);
}

TEST_F(Pixmaps, BitsBecomeAPictureAndTheCallersDataStaysAsItWas) {
  // Width 8: rows of two bytes (padded to even), the leftmost pixel in the low bit.
  const unsigned char data[] = {0x01, 0x00, 0x81, 0x00, 0xF0, 0xFF};
  // A copy taken before the call, to compare with afterwards, because the bit order has to be
  // turned for GDI and that must not happen in the caller's array.
  std::vector<unsigned char> kept(std::begin(data), std::end(data));
  Pixmap p = XCreateBitmapFromData(display, 0, reinterpret_cast<const char*>(data), 8, 3);
  ASSERT_GT(p, 0);
  EXPECT_EQ(std::vector<unsigned char>(std::begin(data), std::end(data)), kept);
  // 0x81 has bits 0 and 7 set, which gives the first and last pixel, and 0xF0 gives the right
  // half. The 0xFF after it is padding and must not show.
  EXPECT_EQ(Rows(p, 8, 3), (std::vector<std::string>{"#.......", "#......#", "....####"}));
  // The same data made again gives the same picture (nothing was turned in place).
  Pixmap again = XCreateBitmapFromData(display, 0, reinterpret_cast<const char*>(data), 8, 3);
  EXPECT_EQ(Rows(again, 8, 3), Rows(p, 8, 3));
  // Width 20: rows of four bytes, every one of them turned.
  const unsigned char wide[] = {0x03, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x08, 0x00};
  // 20 pixels need three bytes, padded to four. The third byte holds pixels 16 to 23, so 0x0C sets
  // pixels 18 and 19, and 0x08 in the second row sets pixel 19.
  Pixmap w = XCreateBitmapFromData(display, 0, reinterpret_cast<const char*>(wide), 20, 2);
  EXPECT_EQ(Rows(w, 20, 2), (std::vector<std::string>{"##................##", "...................#"}));
  // Null data still makes a pixmap; its contents are left unchecked. The two calls after it have a
  // bad size and give 0.
  EXPECT_EQ(XCreateBitmapFromData(display, 0, nullptr, 4, 4) > 0, true);
  EXPECT_EQ(XCreateBitmapFromData(display, 0, reinterpret_cast<const char*>(data), -8, 3), 0);
  EXPECT_EQ(XCreateBitmapFromData(display, 0, reinterpret_cast<const char*>(data), 8, 40000), 0);
}

TEST_F(Pixmaps, BitmapFilesAreReadToTheirDeclaredSize) {
  struct Case {
    const char* what;
    std::string text;
    // The width expected back is the declared one rounded up to a multiple of 8, so 13 gives 16
    // and 4 gives 8.
    unsigned width, height;
    int xHot, yHot;
    std::vector<std::string> rows;
  };
  // In a file a row takes width / 8 bytes with no padding to even, so at width 8 the bytes 0x01
  // and 0x80 are two rows, not one. With width 13, 0xff and 0x1f give 8 + 5 = 13 set pixels and
  // three empty ones.
  const Case cases[] = {
      {"width 8, rows padded", "#define a_width 8\n#define a_height 2\nstatic char a_bits[] = {\n 0x01, 0x80};\n", 8, 2,
       -1, -1, {"#.......", ".......#"}},
      {"width 13 rounded to 16, hot spot", "#define b_width 13\n#define b_height 2\n#define b_x_hot 6\n#define b_y_hot 1\n"
       "static char b_bits[] = {0xff,0x1f,0x01,0x10};", 16, 2, 6, 1, {"#############...", "#...........#..."}},
      {"blanks and tabs", "  #define\tc_width  4 \n\t#define c_height 1\nstatic char c[] = { 0x05 }\n", 8, 1, -1, -1,
       {"#.#....."}},
      {"short data zero-filled", "#define d_width 8\n#define d_height 3\n{0xff}", 8, 3, -1, -1,
       {"########", "........", "........"}},
      {"closed early", "#define e_width 8\n#define e_height 2\n{0x0f}, 0xff, 0xff", 8, 2, -1, -1,
       {"####....", "........"}},
      {"more data than declared", "#define f_width 8\n#define f_height 1\n{0x01, 0x02, junk that is never read", 8, 1,
       -1, -1, {"#......."}},
      {"capital hex digits", "#define g_width 8\n#define g_height 1\n{0xF0}", 8, 1, -1, -1, {"....####"}},
  };
  for (const Case& c : cases) {
    std::string file = Put("case.xbm", c.text);
    unsigned width = 0, height = 0;
    Pixmap bitmap = 0;
    // Starts at 99 so that the -1 for a file without a hot spot is seen to be written by the call.
    int xHot = 99, yHot = 99;
    EXPECT_EQ(XReadBitmapFile(display, 0, file.c_str(), &width, &height, &bitmap, &xHot, &yHot), BitmapSuccess)
        << c.what;
    EXPECT_EQ(width, c.width) << c.what;
    EXPECT_EQ(height, c.height) << c.what;
    EXPECT_EQ(xHot, c.xHot) << c.what;
    EXPECT_EQ(yHot, c.yHot) << c.what;
    // Stops the test here on failure, as Rows would otherwise index the table with an id that
    // names no pixmap.
    ASSERT_GT(bitmap, 0) << c.what;
    EXPECT_EQ(Rows(bitmap, static_cast<int>(c.width), static_cast<int>(c.height)), c.rows) << c.what;
  }
}

TEST_F(Pixmaps, AFileThatIsNoBitmapIsOneThatCannotBeOpened) {
  struct Case {
    const char* what;
    // A std::string rather than a plain literal, so that the zero byte in one case is part of the
    // text and does not end it.
    std::string text;
  };
  // The sizes lie on both sides of the allowed range: 4097 is one too many, and 99999999999 does
  // not fit in 32 bits yet must still be refused.
  const Case cases[] = {
      {"no size lines", "static char x[] = {0x01};"},
      {"no height", "#define x_width 8\n{0x01}"},
      {"a size over 4096", "#define x_width 4097\n#define x_height 1\n{0x01}"},
      {"a height over 4096", "#define x_width 8\n#define x_height 99999999999\n{0x01}"},
      {"a zero width", "#define x_width 0\n#define x_height 1\n{}"},
      {"a negative height", "#define x_width 8\n#define x_height -3\n{0x01}"},
      {"no data", "#define x_width 8\n#define x_height 1\n"},
      {"one digit", "#define x_width 8\n#define x_height 1\n{0x1}"},
      {"not hexadecimal", "#define x_width 8\n#define x_height 1\n{0xg1}"},
      {"no 0x", "#define x_width 8\n#define x_height 1\n{1x01}"},
      {"five characters", "#define x_width 8\n#define x_height 1\n{0x011}"},
      {"a binary byte", std::string("#define x_width 8\n#define x_height 1\n{0x0") + '\0' + "}"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    std::string file = Put("bad.xbm", c.text);
    // The sevens are markers: a refused file must leave the caller's width and bitmap as they
    // were.
    unsigned width = 7, height = 7;
    Pixmap bitmap = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(XReadBitmapFile(display, 0, file.c_str(), &width, &height, &bitmap, nullptr, nullptr), BitmapFileInvalid)
        << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: No data in file (" + file + ")\n") << c.what;
    EXPECT_EQ(bitmap, 7) << c.what;
    EXPECT_EQ(width, 7u) << c.what;
  }
  const std::string missing = (dir_ / "missing.xbm").string();
  testing::internal::CaptureStderr();
  // A missing file gives the same result and message as a bad one, and the null result pointers
  // must be accepted.
  EXPECT_EQ(XReadBitmapFile(display, 0, missing.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), BitmapFileInvalid);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: No data in file (" + missing + ")\n");
  EXPECT_EQ(Table().nextId, 1);  // nothing was made
}

TEST_F(Pixmaps, TheLargestBitmapFileIsRead) {
  std::string text = "#define big_width 4096\n#define big_height 4096\nstatic char big_bits[] = {\n";
  text.reserve(text.size() + 4096 * 512 * 6);
  // 4096 pixels are 512 bytes a row, over 4096 rows. Only the very last byte is not zero, and its
  // high bit is the rightmost pixel, so a single lost or extra byte would move or drop that one
  // pixel.
  for (int i = 0; i < 4096 * 512; ++i) text += i == 4096 * 512 - 1 ? "0x80}" : "0x00, ";
  std::string file = Put("big.xbm", text);
  unsigned width = 0, height = 0;
  Pixmap bitmap = 0;
  ASSERT_EQ(XReadBitmapFile(display, 0, file.c_str(), &width, &height, &bitmap, nullptr, nullptr), BitmapSuccess);
  EXPECT_EQ(width, 4096u);
  EXPECT_EQ(height, 4096u);
  // Starting at row 4095 reads the last row alone instead of all 16 million pixels.
  EXPECT_EQ(Rows(bitmap, 4096, 4096, 4095).back(), std::string(4095, '.') + '#');
  EXPECT_EQ(Rows(bitmap, 4096, 1).front(), std::string(4096, '.'));
}

}  // namespace
