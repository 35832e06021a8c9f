#pragma once
// The radix-2 complex transform of the spectrum and of the pole-zero analysis, and the magnitude
// and angle of a complex value without overflow.
#include <span>

namespace tirmex {

// In place over the 2^M complex values of A (pairs of doubles, real part first):
// A_k := sum over n of A_n e^(i sign 2 pi n k / 2^M), indices from 0, then divided by 2^M when
// sign <= 0. An array shorter than 2^(M + 1) doubles, or M outside 0 to 30, is refused (message
// 213) and left as it is.
void DFFT(std::span<double> A, double sign, int M);

// Magnitude and angle in degrees, in (-180, 180], of re + i im.
void ABSPOL(double re, double im, double& magnitude, double& angle);

}  // namespace tirmex
