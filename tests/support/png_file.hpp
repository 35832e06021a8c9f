#pragma once
// Pixel stores to and from PNG files (8-bit RGB): the tests' snapshots of the headless screen and of
// X captures. The program itself writes no PNG and does not link the library.
#include <string>

#include "platform/win32/surface.hpp"

namespace w32 {

// False (and a message in `error` when given) when the file cannot be written.
// A monochrome store is written black and white.
bool WritePng(const Surface& pixels, const std::string& path, std::string* error = nullptr);
// False when the file cannot be read or is not a PNG; any PNG is read as 8-bit RGB into a colour store.
bool ReadPng(const std::string& path, Surface* pixels, std::string* error = nullptr);

}  // namespace w32
