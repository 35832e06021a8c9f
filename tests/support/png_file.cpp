/*
 * Copies a pixel surface to and from 8-bit RGB PNG files through libpng's simplified interface.
 * Both directions go through a packed buffer of three bytes per pixel, row after row from y = 0,
 * and a failure returns false with a message if the caller gave a string for it.
 */
#include "support/png_file.hpp"

#include <png.h>

#include <cstring>
#include <vector>

namespace w32 {

bool WritePng(const Surface& pixels, const std::string& path, std::string* error) {
  const int width = pixels.Width(), height = pixels.Height();
  if (width <= 0 || height <= 0) {
    if (error != nullptr) *error = "an empty picture has no PNG form";
    return false;
  }
  // The casts come before the products, so the size is computed in size_t and not in int.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    // The index i runs on across the rows: at width 10, pixel (2, 1) has i = 12 and takes bytes 36
    // to 38.
    for (int x = 0; x < width; ++x, ++i) {
      const COLORREF c = pixels.Pixel(x, y);
      rgb[3 * i] = static_cast<unsigned char>(GetRValue(c));
      rgb[3 * i + 1] = static_cast<unsigned char>(GetGValue(c));
      rgb[3 * i + 2] = static_cast<unsigned char>(GetBValue(c));
    }
  }
  png_image image;
  // libpng expects the structure zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Surface* pixels, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    return false;
  }
  // The format must be set between the two read calls: it decides the buffer size on the next line
  // and what libpng converts the file's pixels to.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  // Filled apart from the caller's surface, which a failed read therefore leaves as it was.
  Surface read(width, height, SurfaceFormat::Colour24);
  std::size_t i = 0;
  for (int y = 0; y < read.Height(); ++y) {
    for (int x = 0; x < read.Width(); ++x, ++i) read.SetValue(x, y, RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
  }
  *pixels = std::move(read);
  return true;
}

}  // namespace w32
