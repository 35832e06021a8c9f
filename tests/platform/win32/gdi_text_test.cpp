/*
 * Measures and draws text on small in-memory canvases and checks the metrics, advances, ink and
 * glyph shapes of the mapped and stock fonts. Most tests select a font into a canvas's device
 * context, draw a few bytes and scan the pixels, so the selected font, colours and background mode
 * decide what a scan finds. Glyph shapes are reduced to one digest per font and compared with a
 * reference file, which the same test rewrites when an environment variable asks for it. The last
 * two tests run in child processes, because they point the font directory at a missing folder and
 * end the program.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/platform/win32/gdi_canvas.hpp"
#include "tests/platform/win32/mapped_fonts.hpp"

namespace {

using namespace gdi_test;

struct FontMetrics {
  TEXTMETRIC tm{};
  int width_i = 0;
  int width_w = 0;
};

// Selects the font into a scratch canvas and puts the former one back before returning, so the
// caller may delete the font straight away. The narrow "i" and the wide "W" are measured because
// equal advances for the two mark a fixed-pitch face.
FontMetrics MetricsOf(HFONT font) {
  Canvas c(4, 4);
  FontMetrics m;
  HGDIOBJ old = SelectObject(c.dc(), font);
  GetTextMetrics(c.dc(), &m.tm);
  SIZE s{};
  GetTextExtentPoint32(c.dc(), "i", 1, &s);
  m.width_i = s.cx;
  GetTextExtentPoint32(c.dc(), "W", 1, &s);
  m.width_w = s.cx;
  SelectObject(c.dc(), old);
  return m;
}

TEST(GdiText, MappedFacesHaveTheirHeights) {
  for (const MappedFont& f : kMappedFonts) {
    SCOPED_TRACE(f.name);
    HFONT font = CreateFontIndirect(&f.font);
    ASSERT_NE(font, 0u);
    const FontMetrics m = MetricsOf(font);
    EXPECT_EQ(m.tm.tmHeight, f.cell);
    EXPECT_EQ(m.tm.tmAscent + m.tm.tmDescent, f.cell);
    EXPECT_GT(m.tm.tmDescent, 0);
    EXPECT_EQ(m.tm.tmWeight, f.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(m.tm.tmItalic != 0, f.font.lfItalic != 0);
    EXPECT_EQ(m.width_i == m.width_w, f.fixed) << m.width_i << " " << m.width_w;
    EXPECT_TRUE(DeleteObject(font));
  }
  // Stock fonts belong to the system, so unlike the fonts made above they are not deleted here.
  for (const StockFont& f : kStockFonts) {
    SCOPED_TRACE(f.name);
    const FontMetrics m = MetricsOf(GetStockObject(f.index));
    EXPECT_EQ(m.tm.tmHeight, f.cell);
    EXPECT_EQ(m.tm.tmWeight, f.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(m.width_i == m.width_w, f.fixed);
  }
  // A negative height is the em: DejaVu's cell is 2384/2048 of it.
  LOGFONT em = Described("Arial", -20, 400, false);
  HFONT font = CreateFontIndirect(&em);
  EXPECT_EQ(MetricsOf(font).tm.tmHeight, 23);  // 20 * 2384 / 2048 = 23.3
  DeleteObject(font);
  EXPECT_EQ(CreateFontIndirect(nullptr), 0u);
}

TEST(GdiText, TextWidthIsTheSumOfAdvances) {
  Canvas c(120, 30, kWhite);
  for (int index : {ANSI_VAR_FONT, SYSTEM_FONT, OEM_FIXED_FONT}) {
    SCOPED_TRACE(index);
    SelectObject(c.dc(), GetStockObject(index));
    int sum = 0;
    // Each letter is measured alone and the advances are added up; the whole word must match that
    // sum, so kerning between letters or rounding over the whole string would fail the test.
    for (char ch : std::string("Hello")) {
      SIZE s{};
      ASSERT_TRUE(GetTextExtentPoint32(c.dc(), &ch, 1, &s));
      EXPECT_GT(s.cx, 0);
      sum += s.cx;
    }
    SIZE hello{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "Hello", 5, &hello));
    EXPECT_EQ(hello.cx, sum);
    // The count, not the terminator, sets the length: zero characters of a non-empty string
    // measure zero.
    SIZE none{};
    ASSERT_TRUE(GetTextExtentPoint32(c.dc(), "Hello", 0, &none));
    EXPECT_EQ(none.cx, 0);
    // The letters' ink lies within the measured width (the last letter's right bearing included).
    c.Fill(kWhite);
    SetBkMode(c.dc(), TRANSPARENT);
    TextOut(c.dc(), 10, 5, "Hello", 5);
    // The start values lie outside the 120 by 30 canvas on the wrong sides, so the first ink pixel
    // replaces both. If nothing was drawn, right stays -1 and the last check below fails.
    int left = 1000, right = -1;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 120; ++x) {
        if (c.At(x, y) != kWhite) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    EXPECT_GE(left, 10);
    EXPECT_LT(right, 10 + hello.cx);
    // At most two blank columns may follow the last letter. With a width of 30 the text covers
    // columns 10 to 39, and right must be 37, 38 or 39.
    EXPECT_GT(right, 10 + hello.cx - 4);
  }
  // Null text with a positive count and a negative count are both refused through the return
  // value.
  EXPECT_FALSE(GetTextExtentPoint32(c.dc(), nullptr, 3, nullptr));
  EXPECT_FALSE(TextOut(c.dc(), 0, 0, nullptr, 3));
  EXPECT_FALSE(TextOut(c.dc(), 0, 0, "x", -1));
}

// Ink rows and columns of one byte drawn alone.
struct Ink {
  // A byte without ink leaves pixels at 0 and the bounds at these impossible values, so check
  // pixels before relying on the bounds.
  int pixels = 0;
  int left = 1000, right = -1, top = 1000, bottom = -1;
};

// Wipes the canvas, draws the byte with its cell's top left corner at (8, 8) and scans for pixels
// that are not white. The bounds are canvas coordinates, not offsets within the cell. The context
// must be the canvas's own, with a transparent background and a text colour other than white, or
// the count is not that of the glyph.
Ink InkOf(HDC dc, Canvas& c, unsigned char byte) {
  c.Fill(kWhite);
  const char text[1] = {static_cast<char>(byte)};
  TextOut(dc, 8, 8, text, 1);
  Ink ink;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (c.At(x, y) == kWhite) continue;
      ++ink.pixels;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  }
  return ink;
}

TEST(GdiText, Latin1LettersAndBoxes) {
  Canvas c(40, 40, kWhite);
  SelectObject(c.dc(), GetStockObject(ANSI_VAR_FONT));
  SetBkMode(c.dc(), TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(c.dc(), &tm);
  // Accented capitals reach higher than the plain ones; every letter of the set has ink.
  const Ink e = InkOf(c.dc(), c, 'E'), e_acute = InkOf(c.dc(), c, 0xC9);
  EXPECT_GT(e.pixels, 0);
  // Rows grow downwards, so a smaller top means that the accent reaches higher, while the equal
  // bottoms show that both letters stand on the same line.
  EXPECT_LT(e_acute.top, e.top);
  EXPECT_EQ(e_acute.bottom, e.bottom);
  for (unsigned char b : {0xE1, 0xDF, 0xB0, 0xFF, 0xE9, 0xA9}) EXPECT_GT(InkOf(c.dc(), c, b).pixels, 0) << int(b);
  EXPECT_EQ(InkOf(c.dc(), c, ' ').pixels, 0);
  // Bytes without a glyph draw one and the same box.
  const Ink box = InkOf(c.dc(), c, 0x81);
  EXPECT_GT(box.pixels, 0);
  for (unsigned char b : {0x01, 0x7F, 0x9F}) {
    const Ink other = InkOf(c.dc(), c, b);
    EXPECT_EQ(other.pixels, box.pixels) << int(b);
    EXPECT_EQ(other.left, box.left);
    EXPECT_EQ(other.top, box.top);
  }
  // The pixel count of a hollow rectangle one pixel thick: two rows and two columns, less the four
  // corners counted twice. A box 6 wide and 10 high gives 12 + 20 - 4 = 28, so a filled or broken
  // box would not match.
  const int outline = 2 * (box.right - box.left + 1) + 2 * (box.bottom - box.top + 1) - 4;
  EXPECT_EQ(box.pixels, outline);
  EXPECT_LE(box.bottom, 8 + tm.tmAscent - 1);  // sits on the baseline
}

TEST(GdiText, TextIntoMonochromeBitmaps) {
  // Black on white into a one-bit scratch, as the exclusive-or text of the window layer draws it.
  Canvas mono(60, 20, kWhite, true);
  SelectObject(mono.dc(), GetStockObject(SYSTEM_FONT));
  SetTextColor(mono.dc(), kBlack);
  SetBkColor(mono.dc(), kWhite);
  TextOut(mono.dc(), 2, 2, "Tx", 2);
  int black = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) black += mono.At(x, y) == kBlack;
  }
  EXPECT_GT(black, 10);
  // Combined into colour by exclusive or, text pixels in one colour and the rest in another.
  Canvas screen(60, 20, kGround);
  // A one-bit source takes the destination's text colour for its 0 bits and the background colour
  // for its 1 bits. Black text therefore arrives as red ^ ground, which exclusive or with the
  // ground turns into red, and the white rest arrives as 0, which leaves the ground as it was.
  SetTextColor(screen.dc(), kRed ^ kGround);
  SetBkColor(screen.dc(), 0);
  BitBlt(screen.dc(), 0, 0, 60, 20, mono.dc(), 0, 0, SRCINVERT);
  int red = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      const COLORREF p = screen.At(x, y);
      EXPECT_TRUE(p == kRed || p == kGround);
      red += p == kRed;
    }
  }
  EXPECT_EQ(red, black);
}

// ---- Glyph stability ----

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  // Takes the value byte by byte from the lowest, each by exclusive or and then a multiplication,
  // so the order of the bytes counts. The product wraps modulo 2^64, which is well defined for
  // unsigned types.
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= 1099511628211ull;
  }
  return h;
}

// Every byte's glyph drawn alone, with its advance, digested.
std::string GlyphDigest(HGDIOBJ font) {
  TEXTMETRIC tm{};
  {
    // The metrics are needed before the real canvas can be sized, so a tiny one serves to read
    // them.
    Canvas probe(4, 4);
    SelectObject(probe.dc(), font);
    GetTextMetrics(probe.dc(), &tm);
  }
  const int pad = 8;
  // The margin on all sides, and half a cell height more in width, keeps ink that leaves its cell
  // on the canvas and so in the digest. A cell 16 high with a widest character of 20 gives 44 by
  // 32 pixels.
  Canvas c(tm.tmMaxCharWidth + 2 * pad + tm.tmHeight / 2, tm.tmHeight + 2 * pad, kWhite, true);
  HGDIOBJ old = SelectObject(c.dc(), font);
  SetBkMode(c.dc(), TRANSPARENT);
  SetTextColor(c.dc(), kBlack);
  std::uint64_t h = 1469598103934665603ull;
  // Two numbers share one value, one in each half. The cast to 32 unsigned bits keeps a negative
  // lower number from spreading its sign over the upper half.
  h = Mix(h, static_cast<std::uint64_t>(tm.tmAscent) << 32 | static_cast<std::uint32_t>(tm.tmDescent));
  for (int b = 0x20; b <= 0xFF; ++b) {
    c.Fill(kWhite);
    const char text[1] = {static_cast<char>(b)};
    SIZE s{};
    GetTextExtentPoint32(c.dc(), text, 1, &s);
    TextOut(c.dc(), pad, pad, text, 1);
    h = Mix(h, static_cast<std::uint64_t>(b) << 32 | static_cast<std::uint32_t>(s.cx));
    for (int y = 0; y < c.height(); ++y) {
      std::uint64_t row = 0;
      // Each pixel is a base 3 digit, 1 for white and 2 for black: white, black, white gives 1, 5,
      // 16. Rows of more than 40 pixels can wrap, but as 3 is odd a change of one pixel still
      // changes the value.
      for (int x = 0; x < c.width(); ++x) row = row * 3 + (c.At(x, y) == kBlack ? 1 : 0) + 1;
      h = Mix(h, row);
    }
  }
  SelectObject(c.dc(), old);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

TEST(GdiText, GlyphsOfEveryMappedFaceAndSizeAreStable) {
  const char* data = std::getenv("TIRMEX_TEST_DATA");
  ASSERT_NE(data, nullptr) << "TIRMEX_TEST_DATA names the test data folder";
  const std::string path = std::string(data) + "/snapshots/glyph_digests.txt";

  std::map<std::string, std::string> actual;
  for (const MappedFont& f : kMappedFonts) {
    HFONT font = CreateFontIndirect(&f.font);
    actual[f.name] = GlyphDigest(font);
    DeleteObject(font);
  }
  for (const StockFont& f : kStockFonts) actual[f.name] = GlyphDigest(GetStockObject(f.index));

  const char* update = std::getenv("TIRMEX_UPDATE_SNAPSHOTS");
  // Only the exact value "1" rewrites the file, and the test then returns without comparing
  // anything.
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    std::ofstream out(path);
    out << "# Digests of the rendered glyphs 0x20 to 0xFF of every mapped font (face, size, slant).\n";
    for (const auto& [name, digest] : actual) out << digest << " " << name << "\n";
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    return;
  }
  std::map<std::string, std::string> expected;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The first space ends the digest, so font names may contain spaces themselves.
    const std::size_t gap = line.find(' ');
    if (gap != std::string::npos) expected[line.substr(gap + 1)] = line.substr(0, gap);
  }
  std::string changed;
  for (const auto& [name, digest] : actual) {
    // A name that the file lacks yields an empty string, which no 16-digit digest equals, so a new
    // font or an unreadable file is reported as changed. Names that stand only in the file go
    // unnoticed.
    if (expected[name] != digest) changed += "\n  " + name;
  }
  EXPECT_TRUE(changed.empty())
      << "The glyphs rendered for these fonts differ from " << path << ":" << changed
      << "\nA new FreeType or DejaVu version draws letters differently, so the window snapshots will "
         "differ too. Look at the snapshots, and when they are right rewrite every reference with "
         "TIRMEX_UPDATE_SNAPSHOTS=1.";
}

TEST(GdiTextDeathTest, MissingFontFileStopsTheProgram) {
  // This style starts the test program afresh for the child, so no font state from earlier tests
  // carries over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetFontDirectory("/nonexistent/fonts");
        Canvas c(10, 10);
        TextOut(c.dc(), 0, 0, "x", 1);
      },
      ::testing::ExitedWithCode(1),
      "^tirmex: cannot read the font file /nonexistent/fonts/DejaVuSans.ttf: install the package "
      "fonts-dejavu-core\n$");
}

TEST(GdiTextDeathTest, FontsAreReadOnlyByTextCalls) {
  // Fonts made and selected, lines drawn: no font file is needed until letters are.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 is reached only if none of the calls before it ended the child with another code.
  // The empty pattern accepts any error output.
  EXPECT_EXIT(
      {
        SetFontDirectory("/nonexistent/fonts");
        Canvas c(10, 10);
        LOGFONT lf = Described("Arial", 14, 400, false);
        HFONT font = CreateFontIndirect(&lf);
        SelectObject(c.dc(), font);
        SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
        MoveToEx(c.dc(), 0, 0, nullptr);
        LineTo(c.dc(), 5, 5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
