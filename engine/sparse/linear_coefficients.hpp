#pragma once
// The constant part of the equation system (incidence coefficients, linear elements, coefficient
// matrices, fixed sources), stamped once per run by the description set-up instead of at every
// iteration: per pattern position a coefficient by the variable (G kind) and one by its time
// derivative (time-derivative kind), and a fixed term per row. Every Jacobian load copies the two
// coefficient arrays, the residual reads them row by row, the AC matrix takes them over.
#include <span>

#include "engine/sparse/solver_arrays.hpp"

namespace tirmex {

struct LinearCoefficientStoreRecord {
  RunArray<double> linearG;         // 1..nnz: G-kind coefficient per pattern position
  RunArray<double> linearC;         // 1..nnz: time-derivative-kind coefficient per pattern position
  RunArray<double> fixedTerm;       // 1..n: fixed term per row
  int nonzeros = 0;                    // nnz, set by linalloc
  int order = 0;                       // n, set by linalloc
  const RunArray<int>* rowStart = nullptr;     // the pattern's own row pointers, 1..n+1
  const RunArray<int>* columnIndex = nullptr;  // the pattern's own column indices, 1..nnz
};
extern LinearCoefficientStoreRecord LinearCoefficientStore;

// The part word of the setters: its low byte is 1 for the G kind, anything else the time-derivative kind.
constexpr int kGKind = 1;
constexpr int kTimeDerivativeKind = 2;

// Allocates and clears the store over the ordered pattern: 1, or 0 after message 958.
int linalloc();
// Stores (Set) or adds (Add) v at (row, column); nothing when row or column is 0 or outside the pattern.
void SetLinearCoefficient(double v, int row, int column, int part);
void AddLinearCoefficient(double v, int row, int column, int part);
// Adds v (subtracts it for a negative position) at position abs(position); nothing for position 0.
void AddLinearCoefficientAt(bool toC, int position, double v);
void AddLinearSource(double v, int row);
// A linear reactive element of value v between nodes a and b (0 the reference node) under the
// integration factor h: +v on the diagonals, -v between the two nodes, fixed terms +v h at a and -v h at b.
void StampReactiveElement(const double& h, const double& v, const int& a, const int& b);
void GetLinearCoefficients(const RunArray<double>*& linearG, const RunArray<double>*& linearC);
void MaxLinearCoefficients(double& largestG, double& largestC);
// -fixedTerm[i] + the row's coefficients applied to x and xdot (element j - 1 holds variable j).
double LinearResidual(int row, std::span<const double> x, std::span<const double> xdot);
// Rows 1 .. n of the same into f (row i at f[i - 1]) in one pass; false, with f untouched, when the
// store cannot be walked so (the caller then takes the rows one by one).
bool LinearResiduals(int n, std::span<const double> x, std::span<const double> xdot, std::span<double> f);
// Releases the two coefficient arrays once the AC matrix has taken them over; the fixed terms stay.
void ReleaseLinearMatrices();
// FreeLinearCoefficients (solvers.hpp) releases everything at the end of the run.

}  // namespace tirmex
