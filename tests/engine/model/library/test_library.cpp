// A user-function library built with the library tests in place of the shipped one, as a user
// builds theirs: a gain that depends on time, a product that depends on nothing (usable in $CON),
// a function that fails with a text, one that reads a quoted text of the description, one with
// every attribute and one with a 32-character name.
#include <cstring>
#include <string>

#include "engine/evaluation/user_library.hpp"
#include "library_probe.hpp"

namespace tirmex {

LibraryProbe Probe;

namespace {

// GAIN(a, b) = a * b.
void Gain(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(2, 0, 1, 0, "GAIN") != 0) return;
  Probe.request = x[0];
  for (int i = 0; i < 4; ++i) Probe.contextValues[i] = UserFunctionContext.values[i];
  y[0] = x[1] * x[2];
  y[1] = x[2];
  y[2] = x[1];
  *status = 0;
}

// PROD(a, b) = a * b, a constant function.
void Product(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(2, 0, 0, 0, "PROD") != 0) return;
  y[0] = x[1] * x[2];
  y[1] = x[2];
  y[2] = x[1];
  *status = 0;
}

// FAILS(a) fails for a negative a.
void Fails(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(1, 0, 0, 0, "FAILS") != 0) return;
  if (x[1] < 0) {
    SetUserFunctionErrorText(Probe.errorText.c_str());
    *status = 3;
    return;
  }
  y[0] = x[1];
  y[1] = 1.0;
  *status = 0;
}

// TXTLEN(s): the length of the quoted text that s names.
void TextLength(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(1, 0, 0, 0, "TXTLEN") != 0) return;
  char text[80];
  y[0] = GetUserFunctionText(&x[1], text);
  Probe.text = text;
  y[1] = 0.0;
  *status = 0;
}

void Wide(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(3, 1, 0, 1, "WIDE") != 0) return;
  *status = 0;
}

void LongName(double* x, double* y, int* status) {
  if (SetUserFunctionInfo(1, 0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456") != 0) return;
  *status = 0;
}

}  // namespace

void RegisterLibraryFunctions() {
  RegisterUserFunction(Gain);
  RegisterUserFunction(Product);
  RegisterUserFunction(Fails);
  RegisterUserFunction(TextLength);
  RegisterUserFunction(Wide);
  RegisterUserFunction(LongName);
}

}  // namespace tirmex
