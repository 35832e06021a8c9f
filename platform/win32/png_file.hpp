#pragma once
// Pixel stores to and from PNG files (8-bit RGB), for snapshots of the headless screen.
#include <string>

#include "platform/win32/pixel_store.hpp"

namespace w32 {

// False (and a message in `error` when given) when the file cannot be written.
bool WritePng(const PixelStore& pixels, const std::string& path, std::string* error = nullptr);
// False when the file cannot be read or is not a PNG; any PNG is read as 8-bit RGB.
bool ReadPng(const std::string& path, PixelStore* pixels, std::string* error = nullptr);

}  // namespace w32
