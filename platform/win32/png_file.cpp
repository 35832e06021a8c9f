/*
 * Converts between the store's COLORREF pixels and the packed red, green, blue bytes that libpng's
 * simplified API reads and writes.
 */
#include "platform/win32/png_file.hpp"

#include <png.h>

#include <cstring>
#include <vector>

namespace w32 {

bool WritePng(const PixelStore& pixels, const std::string& path, std::string* error) {
  if (pixels.width <= 0 || pixels.height <= 0) {
    if (error != nullptr) *error = "an empty picture has no PNG form";
    return false;
  }
  std::vector<unsigned char> rgb(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 3);
  for (std::size_t i = 0; i < pixels.pixels.size(); ++i) {
    COLORREF c = pixels.pixels[i];
    rgb[3 * i] = static_cast<unsigned char>(GetRValue(c));
    rgb[3 * i + 1] = static_cast<unsigned char>(GetGValue(c));
    rgb[3 * i + 2] = static_cast<unsigned char>(GetBValue(c));
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  image.format = PNG_FORMAT_RGB;
  // A row stride of 0 tells libpng that the rows are packed without padding, as `rgb` is filled
  // above.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, PixelStore* pixels, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    return false;
  }
  // Must be set between the begin and finish calls: it selects the conversion, and PNG_IMAGE_SIZE
  // computes the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  // With no background given, libpng composes transparent pixels onto the buffer's contents, which
  // are zeros here, so clear parts come out black.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string(path) + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  // The caller's store is touched only once decoding has succeeded; a failed read leaves its old
  // picture.
  pixels->Resize(static_cast<int>(image.width), static_cast<int>(image.height), 0, false);
  for (std::size_t i = 0; i < pixels->pixels.size(); ++i)
    pixels->pixels[i] = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return true;
}

}  // namespace w32
