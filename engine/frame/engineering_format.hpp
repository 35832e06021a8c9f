#pragma once
// Engineering number format: one to three digits before the point and a power of ten that is a
// multiple of 3, given by a suffix letter from f (1e-15) to T (1e12), or an exponent outside them.

namespace tirmex {

// Writes exactly n characters and a NUL into text (20 characters), n = width clamped to 6..16.
void ENGFMT(char* text, double value, int width);
void FormatEngineeringNumber(double value, int width, char* buffer);
// A single-precision value as the decimal it stands for (the shortest that reads back as the same
// float): a limit kept as 0.01f reads 10m at every width, not 9.99999978m.
void FormatEngineeringSingle(float value, int width, char* buffer);

}  // namespace tirmex
