// A user-function library of 40 functions, more than a 1000-word listing could hold (31 rows of
// 32 words): LIB01 .. LIB40. LIBk takes 1 + (k mod 3) arguments and returns k times their sum; its
// attributes follow the bits of k (A: k mod 2, B: (k / 2) mod 2, C: (k / 4) mod 2). Built with its
// own tests in place of the shipped library.
#include <cstdio>
#include <utility>

#include "engine/evaluation/user_library.hpp"
#include "wide_library.hpp"

namespace tirmex {
namespace {

template <int K>
void Library(double* x, double* y, int* status) {
  const int n = WideLibraryArguments(K);
  char name[8];
  std::snprintf(name, sizeof name, "LIB%02d", K);
  if (SetUserFunctionInfo(n, K % 2, (K / 2) % 2, (K / 4) % 2, name) != 0) return;
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    sum += x[i];
    y[i] = K;
  }
  y[0] = K * sum;
  *status = 0;
}

template <int... K>
void RegisterAll(std::integer_sequence<int, K...>) {
  (RegisterUserFunction(Library<K + 1>), ...);
}

}  // namespace

void RegisterLibraryFunctions() { RegisterAll(std::make_integer_sequence<int, kWideLibraryFunctions>{}); }

}  // namespace tirmex
