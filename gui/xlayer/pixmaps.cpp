// Pixmaps: bitmaps of the window system under ids of the window table, made empty, from X bitmap
// bits, or from an X bitmap file. Bitmap files are outside input: the reader keeps to the size the
// file declares and refuses anything that is not an X bitmap.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/win32/gdi.hpp"

namespace tirmex::xl {
namespace {

// The largest bitmap the window system makes: its side and its pixels.
constexpr int kMaxBitmapSide = 32767;
constexpr long long kMaxBitmapPixels = 1LL << 24;
// The largest side an X bitmap file may declare.
constexpr int kMaxBitmapFileSide = 4096;
// Longer names and numbers in a bitmap file's header are not the file's.
constexpr std::size_t kHeaderWordWidth = 255;
constexpr std::size_t kNumberDigits = 9;

// The Win32 window whose device context a pixmap is made compatible with.
w32::HWND OwnerOf(Drawable d) {
  if (IsWindowId(d)) return Table().handle[static_cast<std::size_t>(d)];
  if (IsDrawableId(d)) return Table().pixmapOwner[static_cast<std::size_t>(d)];
  return 0;
}

// Records a bitmap under a new id; 0 (and the bitmap deleted) when there is no bitmap or no id.
Pixmap RecordPixmap(Drawable drawable, w32::HBITMAP bitmap, bool mono) {
  if (bitmap == 0) return 0;
  Pixmap id = TakeNextId();
  if (id == 0) {
    w32::DeleteObject(bitmap);
    ReportFullWindowTable();
    return 0;
  }
  WindowTable& t = Table();
  auto i = static_cast<std::size_t>(id);
  t.isPixmap[i] = true;
  t.pixmapBitmap[i] = bitmap;
  t.pixmapOwner[i] = OwnerOf(drawable);
  t.pixmapMono[i] = mono;
  return id;
}

bool TableFull() {
  if (Table().nextId < kWindowSlots) return false;
  ReportFullWindowTable();
  return true;
}

unsigned char ReversedBits(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
  b = static_cast<unsigned char>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
  return static_cast<unsigned char>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
}

// ---- X bitmap files ----

// The bytes of an X bitmap file: "#define <name>_width <n>" and "_height", "_x_hot", "_y_hot" lines,
// then after "{" bytes written "0x" and two hexadecimal digits, separated by blanks, commas and line
// ends, up to "}". Rows are kept padded to an even number of bytes.
class BitmapFileReader {
 public:
  explicit BitmapFileReader(std::FILE* file) : file_(file) {}
  // False when the file is not an X bitmap of at most 4096 x 4096.
  bool Read();

  int width = -1, height = -1, xHot = -1, yHot = -1;
  std::vector<unsigned char> bits;  // rows padded to an even number of bytes, short data zero-filled
  int paddedRowBytes = 0;

 private:
  int Next() { return std::getc(file_); }
  bool ReadHeader();
  void ReadDefine();
  bool ReadData();
  // A word of the header up to a blank or the line's end (longer words are cut); c is its first
  // character or the end of the line.
  std::string Word(int& c);

  std::FILE* file_;
};

std::string BitmapFileReader::Word(int& c) {
  std::string word;
  while (c != EOF && c != '\n' && c != ' ' && c != '\t') {
    if (word.size() < kHeaderWordWidth) word.push_back(static_cast<char>(c));
    c = Next();
  }
  return word;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "#define name value": the name's ending says which number the value is.
void BitmapFileReader::ReadDefine() {
  int c = Next();
  while (c == ' ' || c == '\t') c = Next();
  std::string name = Word(c);
  while (c == ' ' || c == '\t') c = Next();
  std::string number = Word(c);
  while (c != EOF && c != '\n') c = Next();
  bool negative = !number.empty() && number.front() == '-';
  std::string_view digits = std::string_view(number).substr(negative ? 1 : 0);
  if (digits.empty() || digits.size() > kNumberDigits ||
      !std::all_of(digits.begin(), digits.end(), [](char d) { return std::isdigit(static_cast<unsigned char>(d)); }))
    return;
  long value = std::stol(std::string(digits));
  int v = static_cast<int>(negative ? -value : value);
  if (EndsWith(name, "_x_hot")) xHot = v;
  else if (EndsWith(name, "_y_hot")) yHot = v;
  else if (EndsWith(name, "_width")) width = v;
  else if (EndsWith(name, "_height")) height = v;
}

// Header lines up to the "{" that opens the data; false at the end of the file without one.
bool BitmapFileReader::ReadHeader() {
  static constexpr std::string_view kDefine = "#define";
  for (;;) {
    int c = Next();
    while (c == ' ' || c == '\t') c = Next();
    std::size_t matched = 0;
    while (matched < kDefine.size() && c == kDefine[matched]) {
      ++matched;
      c = Next();
    }
    if (matched == kDefine.size() && (c == ' ' || c == '\t')) {
      ReadDefine();
      continue;
    }
    for (; c != EOF && c != '\n'; c = Next())
      if (c == '{') return true;
    if (c == EOF) return false;
  }
}

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSeparator(int c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// Bytes up to "}" or the declared size, whichever comes first.
bool BitmapFileReader::ReadData() {
  const int rowBytes = (width + 7) / 8;
  paddedRowBytes = rowBytes + (rowBytes & 1);
  bits.assign(static_cast<std::size_t>(paddedRowBytes) * static_cast<std::size_t>(height), 0);
  const long long wanted = static_cast<long long>(rowBytes) * height;
  long long taken = 0;
  int c = Next();
  while (taken < wanted) {
    while (IsSeparator(c)) c = Next();
    if (c == EOF || c == '}') break;
    int token[4];
    for (int& t : token) {
      t = c;
      c = Next();
    }
    int high = HexDigit(token[2]), low = HexDigit(token[3]);
    if (token[0] != '0' || token[1] != 'x' || high < 0 || low < 0) return false;
    if (!(c == EOF || c == '}' || IsSeparator(c))) return false;
    const long long row = taken / rowBytes, column = taken % rowBytes;
    bits[static_cast<std::size_t>(row * paddedRowBytes + column)] = static_cast<unsigned char>(high * 16 + low);
    ++taken;
  }
  return true;
}

bool BitmapFileReader::Read() {
  if (!ReadHeader()) return false;
  if (width < 1 || height < 1 || width > kMaxBitmapFileSide || height > kMaxBitmapFileSide) return false;
  return ReadData();
}

}  // namespace

Pixmap XCreatePixmap(Display, Drawable drawable, int width, int height, int depth) {
  if (TableFull()) return 0;
  if (depth == 1) return RecordPixmap(drawable, w32::CreateBitmap(width, height, 1, 1, nullptr), true);
  ScreenDC screen;
  return RecordPixmap(drawable, w32::CreateCompatibleBitmap(screen.Get(), width, height), false);
}

Pixmap XCreateBitmapFromData(Display, Drawable drawable, const char* data, int width, int height) {
  if (TableFull()) return 0;
  if (width < 0 || height < 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      static_cast<long long>(width) * height > kMaxBitmapPixels)
    return 0;
  // A private copy, turned into the window system's order (leftmost pixel in the high bit); every
  // byte of every padded row is turned, whatever the width.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 15) / 16 * 2;
  std::vector<unsigned char> bits(rowBytes * static_cast<std::size_t>(height), 0);
  if (data != nullptr && !bits.empty()) std::memcpy(bits.data(), data, bits.size());
  for (unsigned char& b : bits) b = ReversedBits(b);
  return RecordPixmap(drawable, w32::CreateBitmap(width, height, 1, 1, bits.empty() ? nullptr : bits.data()), true);
}

void XFreePixmap(Display, Pixmap pixmap) {
  if (!IsDrawableId(pixmap) || IsWindowId(pixmap)) return;
  w32::HBITMAP& bitmap = Table().pixmapBitmap[static_cast<std::size_t>(pixmap)];
  if (bitmap != 0) w32::DeleteObject(bitmap);
  bitmap = 0;
}

int XReadBitmapFile(Display display, Drawable drawable, const char* fileName, unsigned* width, unsigned* height,
                    Pixmap* bitmap, int* xHot, int* yHot) {
  std::FILE* file = fileName != nullptr ? std::fopen(fileName, "rb") : nullptr;
  bool read = false;
  BitmapFileReader reader(file);
  if (file != nullptr) {
    read = reader.Read();
    std::fclose(file);
  }
  if (!read) {
    SpyPrintf("Error: No data in file (%s)\n", fileName != nullptr ? fileName : "");
    return BitmapFileInvalid;
  }
  const int rounded = (reader.width + 7) / 8 * 8;
  Pixmap made = XCreateBitmapFromData(display, drawable, reinterpret_cast<const char*>(reader.bits.data()), rounded,
                                      reader.height);
  if (width != nullptr) *width = static_cast<unsigned>(rounded);
  if (height != nullptr) *height = static_cast<unsigned>(reader.height);
  if (bitmap != nullptr) *bitmap = made;
  if (xHot != nullptr) *xHot = reader.xHot;
  if (yHot != nullptr) *yHot = reader.yHot;
  return BitmapSuccess;
}

int XWriteBitmapFile(Display, const char*, Pixmap, unsigned, unsigned, int, int) { return 0; }
void XPutImage(Display, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) {}
XImage* XCreateImage(Display, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int) { return nullptr; }
int XDestroyImage(XImage*) { return 0; }
XImage* XGetImage(Display, Drawable, int, int, unsigned, unsigned, unsigned long, int) { return nullptr; }

}  // namespace tirmex::xl
