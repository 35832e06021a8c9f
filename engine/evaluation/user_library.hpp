#pragma once
// The user-function library: functions written by the user and built together with the program,
// each a function of the description language numbered after the built-in ones. This header is
// what a library includes. The library enters through one hook, RegisterLibraryFunctions, in which
// it calls RegisterUserFunction once per function; the registration then calls every function
// once, and the function describes itself with SetUserFunctionInfo and returns at once when that
// answers non-zero.
//
// A library function is f(x, y, status): x[0] is +1.0 when the engine wants the partial
// derivatives and -1.0 when it does not, x[1] .. x[n] the argument values; the function puts its
// value in y[0] and the derivative by argument i in y[i]; a status other than 0 reports an error,
// whose text the function sets with SetUserFunctionErrorText. The shipped library registers
// nothing.

namespace tirmex {

using UserFunction = void (*)(double* x, double* y, int* status);

// The library's registration hook (the library's own code; called twice per registration).
void RegisterLibraryFunctions();

// In the counting pass only counts; in the filling pass records f as the next function.
void RegisterUserFunction(UserFunction f);
// The description of the function being described: its argument count n, the dependence
// attributes A (on system variables, counting as time-dependent), B (on time) and C (on frequency)
// and its name (cut to 32 characters). Answers the filling flag: a function that receives a
// non-zero answer must return at once.
int SetUserFunctionInfo(int n, int a, int b, int c, const char* name);
// The same with every argument by address and the name's trailing blanks dropped (a name of blanks
// only is kept whole).
int SetUserFunctionInfoByAddress(const int* n, const int* a, const int* b, const int* c, const char* name);
// The error text of a failing call, cut to 79 characters.
void SetUserFunctionErrorText(const char* text);
void SetUserFunctionErrorTextF(const char* text);
// The quoted text that a description passes as the number 200000000 - k: line k into text (NUL
// ended, at most 79 characters); its length, 0 for a line never handed over.
int GetUserFunctionText(const double* v, char* text);
// The same line in a static text that the next call overwrites.
const char* GetUserFunctionTextByValue(double v);
// Calls f with scratch arrays, as the registration does.
void CallWithScratch(UserFunction f);

// The context of the current call as the engine handed it over: the transient integration keeps
// the previous and the current TIME in the first two values; the last two integers are set to 0.
struct UserFunctionContextRecord {
  double values[4] = {};
  int integers[6] = {};
};
extern UserFunctionContextRecord UserFunctionContext;

}  // namespace tirmex

// The library's one entry point, reached by every command of the engine: c >= 1 calls function c
// (words[0] > 0 asks for derivatives; the error text comes back in words 0 to 79), c = 0 registers
// and lists the library's functions (32 words per function; contextIntegers[0] := their number),
// c < 0 stores the text held in words (one character per word, ended by 0) as text line -c.
extern "C" void UserFunctionDataTransfer_(double* x, double* y, double* contextValues, int* contextIntegers,
                                          int* words, int* status, int* command);
