// Fuzz target: the window side's outside input. The first byte chooses an X bitmap file (the rest of
// the input is the file, read with XReadBitmapFile) or a geometry text (the rest, parsed with
// XParseGeometry and applied as the "-geom" value). Each input is a window session of its own in a
// private working directory, where the diagnostic log of the refusals goes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/layer_state.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tirmex::xl;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "window input check failed: %s\n", what.c_str());
  std::abort();
}

const fs::path& PrivateDirectory() {
  static fs::path dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tirmex-window-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make " + pattern);
    fs::current_path(pattern);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(PrivateDirectory(), ec);
    });
    return fs::path(pattern);
  }();
  return dir;
}

void CheckBitmapFile(const std::string& contents) {
  const fs::path file = PrivateDirectory() / "input.xbm";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  unsigned width = 7, height = 7;
  Pixmap bitmap = -7;
  int xHot = 7, yHot = 7;
  const int result = XReadBitmapFile(1, 0, file.c_str(), &width, &height, &bitmap, &xHot, &yHot);
  if (result == BitmapFileInvalid) {
    if (bitmap != -7 || width != 7 || height != 7) Fail("a refused file gave results");
    return;
  }
  if (result != BitmapSuccess) Fail("result " + std::to_string(result));
  if (width % 8 != 0 || width < 8 || width > 4096 || height < 1 || height > 4096)
    Fail("size " + std::to_string(width) + " x " + std::to_string(height));
  if (bitmap <= 0 || !IsDrawableId(bitmap) || IsWindowId(bitmap) || Table().pixmapBitmap[static_cast<std::size_t>(bitmap)] == 0)
    Fail("no pixmap");
  XFreePixmap(1, bitmap);
}

void CheckGeometry(const std::string& text) {
  int x = 7, y = 7;
  unsigned width = 7, height = 7;
  const int flags = XParseGeometry(text.c_str(), &x, &y, &width, &height);
  if ((flags & ~(XValue | YValue | WidthValue | HeightValue | XNegative | YNegative)) != 0) Fail("flags");
  if (((flags & XNegative) != 0 && (flags & XValue) == 0) || ((flags & YNegative) != 0 && (flags & YValue) == 0))
    Fail("a negative position without its value");
  if (((flags & XValue) == 0 && x != 7) || ((flags & YValue) == 0 && y != 7) ||
      ((flags & WidthValue) == 0 && width != 7) || ((flags & HeightValue) == 0 && height != 7))
    Fail("a value written without its flag");
  if (((flags & XNegative) != 0 && x > 0) || ((flags & YNegative) != 0 && y > 0)) Fail("a negative position above 0");
  const char* words[] = {"tirmex", "-geometry", text.c_str()};
  int ax = 10, ay = 20, aw = 200, ah = 100;
  ApplyGeomOption(3, words, 1024, 768, &ax, &ay, &aw, &ah);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  PrivateDirectory();
  tirmex::ResetDiagnostics();
  ResetWindowLayer();
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0)
    CheckBitmapFile(rest);
  else
    CheckGeometry(rest);
  ResetWindowLayer();
  return 0;
}
