#pragma once
// The pole-zero analysis: det Y(s) and, by Cramer's rule, det Y(s) times each AC table output sampled
// on a circle of radius R = 2 pi POLZER; an inverse transform of the samples gives the polynomials
// in z = s/R, whose roots (with their error radii) and gains are listed in the output file.
//
// The work arrays belong to the AC driver. With NPTS the sample count of PoleZeroSampleExponent:
//   samples       2 NPTS doubles: complex samples, then coefficients, then the roots;
//   coefficients  NPTS doubles (ascending powers for the root finder);
//   reals         NPTS doubles (root finder workspace);
//   uncertainty   NPTS single-precision reals (coefficient uncertainty in, error radii out);
//   words         3 NPTS single-precision reals (root finder workspace);
//   exponents     NPTS decimal exponents.
// PoleZeroWorkSizes gives these counts; shorter arrays are refused with message 901.
#include <span>
#include <string>

namespace tirmex {

// NS: the reactive elements, sources and capacitance stamps that model expansion counted; no
// polynomial is of higher degree.
int PoleZeroElementCount();
// NEXP for NS elements: the sample count is 2^NEXP, always above NS + 1.
int PoleZeroSampleExponent(int NS);

struct PoleZeroWorkSizes {
  long samples = 0, coefficients = 0, reals = 0, uncertainty = 0, words = 0, exponents = 0;
};
PoleZeroWorkSizes PoleZeroWorkSizesFor(int NS);

struct PoleZeroWork {
  std::span<double> samples, coefficients, reals;
  std::span<float> uncertainty, words;
  std::span<int> exponents;
};

// The analysis as the AC driver calls it: acVector holds four columns of NN doubles (1 and 2 the
// solution, 3 and 4 the excitation). True when KSTAT is positive at its end; 625 when a pivot had to
// be modified or the roots could not be found, 972 when the store cannot be had.
bool acpz(std::span<double> acVector, const int& NN, std::span<double> samples, std::span<double> coefficients,
          std::span<double> reals, std::span<float> uncertainty, std::span<float> words, std::span<int> exponents);

// The listing of the poles and, per AC table output, of its gain and zeros from the store.
// IERR := 0, or non-zero when the root finder failed (the listing stops where it is).
void PZLIST(const PoleZeroWork& work, double R, int NEXP, int& IERR);

// The polynomial of store row ISER - 1 (0 the determinant, i the numerator of output i): its leading
// coefficient GAIN scaled by 10^IEXP, N0 roots at the origin and NR further roots, which come back
// in work.samples (z values) with their radii in work.uncertainty. GAIN stays 0 when every sample
// is 0. IERR non-zero when the roots could not be found.
void PZPOLY(int ISER, const PoleZeroWork& work, double& GAIN, int& IEXP, int& N0, int& NR, int NEXP, int NS,
            int& IERR);

// "NETWORK FUNCTION GAIN:" with the mantissa and its D exponent (or UNDEFINED for D = 0).
std::string NetworkGainLine(double D, int DE, int poles, double G, int GE, int zeros, double R);

}  // namespace tirmex
