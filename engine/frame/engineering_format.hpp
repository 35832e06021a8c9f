#pragma once
// Engineering number format: one to three digits before the point and a power of ten that is a
// multiple of 3, given by a suffix letter from f (1e-15) to T (1e12), or an exponent outside them.

namespace tirmex {

// Writes exactly n characters and a NUL into text (20 characters), n = width clamped to 6..16.
void ENGFMT(char* text, double value, int width);
void FormatEngineeringNumber(double value, int width, char* buffer);

}  // namespace tirmex
