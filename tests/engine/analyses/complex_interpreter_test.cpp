// The interpreter of the AC post-processing code and its standard functions: values against the
// C++ library's complex arithmetic, frequency and parameter derivatives against centred finite
// differences of the same arithmetic, the edge cases of the operators and functions, compiled
// function calls with their frames, every message, and code compiled from small descriptions.
#include "engine/analyses/complex_interpreter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/register_store.hpp"
#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/model/model.hpp"
#include "../compiler/network_fixture.hpp"

namespace tirmex {
namespace {

using Complex = std::complex<double>;
// Code words above this base name registers: kB + i stands for VV(i). SetUp gives the same number
// to RUNCOM.CodeBoundary, so the words built here and the interpreter agree on where registers
// begin.
constexpr int kB = 100000000;
// Index in KK where the hand-written code blocks go. The function bodies of the later tests start
// at 150000 and 160000, so a block written here does not overwrite them.
constexpr int kCodeStart = 200000;
constexpr int kFirstPost = 5001;  // the AC post-processing registers, four per variable
constexpr int kLastPost = 5400;
constexpr int kP = 2;             // sensitivity parameters
constexpr double kOmega = 2.0;

int Reg(int i) { return kB + i; }
// Variable 1 starts at VV(5001), variable 3 at VV(5009). The four registers hold the real and
// imaginary part of the value, then those of the derivative by OMEGA.
int Post(int v) { return kFirstPost + 4 * (v - 1); }  // register of post-processing variable v
// A call word is negative and offset by 100, so function 13 is called by -113. The arguments must
// already be on the stack.
int Call(int n) { return -(100 + n); }
// Stores the top of the stack into a local slot of the running function: slot 4 gives -100004.
int Store(int s) { return -(100000 + s); }
// Passes over the next n code words: Skip(2) is -100000002.
int Skip(int n) { return -(kB + n); }
// Stores the top entry into the register that was pushed before it, which is why each statement
// below starts with its target register and ends with this word.
constexpr int kAssign = -5;

// A value with its derivative by OMEGA and by each sensitivity parameter.
struct Dual {
  // The omega and parameter members are total derivatives of the value, given as plain complex
  // numbers. An operator has to carry all of them through the chain rule together with the value.
  Complex value;
  Complex omega;
  Complex parameter[kP];
};

// Fixture that runs hand-written code words through CMPFUN. SetPost fills operands in VV and the
// sensitivity store, Code lays the words into KK, Run interprets them, Message does both and
// reports the error number, and GetPost reads the result back with its derivatives. All of them
// share the global KK, VV, RUNCOM and ERRCOM, so SetUp has to establish that state before a test
// writes registers or code.
class ComplexPost : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = kB;
    RUNCOM.NSTF = RUNCOM.NSTF0 = kBuiltinFunctions;
    RUNCOM.IMODE = kAcKind;
    // The limit lies above kLastPost, so the post-processing registers count as pooled. Registers
    // from 6001 up are read as complex pairs, and the locals of called functions are placed there.
    RUNCOM.registerCount = 6000;  // the pooled constants, the post-processing registers among them
    // For a built-in function KK(f) holds its argument count. For a compiled function the same
    // table holds the start of its body, as Define in the later fixture writes it.
    for (int f = 1; f <= kBuiltinFunctions; ++f) KK(f) = BuiltinFunctionTable[f - 1].args;
    const PostProcessingBlock block(KK, kAcKind);
    block.FirstVariable() = kFirstPost;
    block.LastVariable() = kLastPost;
    VV(1) = 0.25;  // TIME
    VV(3) = kOmega;
    // FREQ has to match OMEGA / (2 pi), because the operand test compares the derivative of FREQ
    // with VV(2) / kOmega.
    VV(2) = kOmega / (2.0 * M_PI);
    SetSensitivityCount(kP);
    // The store covers only the post-processing registers. A value assigned elsewhere, such as to
    // VV(7000), therefore reads back with zero sensitivities.
    AllocateACSensStore(kFirstPost, kLastPost);
    // The solution vector keeps the real parts of all kNA variables first and their imaginary
    // parts after them, not interleaved pairs.
    A_.assign(2 * kNA, 0.0);
  }
  void TearDown() override { FreeDescription(); }

  // Splits an operand over two places: the value and the OMEGA derivative go into four consecutive
  // registers of VV, the parameter derivatives into the sensitivity store under the code of the
  // first of these registers.
  void SetPost(int v, const Dual& d) {
    const int r = Post(v);
    VV(r) = d.value.real();
    VV(r + 1) = d.value.imag();
    VV(r + 2) = d.omega.real();
    VV(r + 3) = d.omega.imag();
    double re[kP], im[kP];
    for (int j = 0; j < kP; ++j) {
      re[j] = d.parameter[j].real();
      im[j] = d.parameter[j].imag();
    }
    SetRegisterSensitivities(Reg(r), re, im);
  }
  // The inverse of SetPost, reading the same two places, so a result can be compared as one Dual.
  static Dual GetPost(int v) {
    const int r = Post(v);
    Dual d;
    d.value = {VV(r), VV(r + 1)};
    d.omega = {VV(r + 2), VV(r + 3)};
    double re[kP], im[kP];
    GetRegisterSensitivities(Reg(r), re, im);
    for (int j = 0; j < kP; ++j) d.parameter[j] = {re[j], im[j]};
    return d;
  }
  static void Code(const std::vector<int>& words, int at = kCodeStart) {
    const PostProcessingBlock block(KK, kAcKind, at);
    block.CodeLength() = static_cast<int>(words.size());
    // The block counts its code words from 1, the vector from 0.
    for (std::size_t i = 0; i < words.size(); ++i) block.Code(1 + static_cast<int>(i)) = words[i];
    block.EndWord() = -2 * kB;
    block.Start() = at;
  }
  void Run(int P = kP) {
    // The size of a stack entry depends on the number of parameters, so the buffer must be sized
    // with the same P that is handed to CMPFUN.
    std::vector<double> stack(static_cast<std::size_t>(kComplexStackEntries * ComplexStackEntry::Size(P)));
    CMPFUN(stack, P, A_, kNA);
  }
  // The message of a run of the code (0 for none).
  int Message(const std::vector<int>& words) {
    // A failed run leaves kErrorStatus and its number behind. Both are reset here so that tests
    // can run many codes in a row without one failure being read as the next one's result.
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    Code(words);
    Run();
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
  // Variable v of kNA has its real part at index v - 1 and its imaginary part at kNA + v - 1. For
  // v = 3 these are 2 and 8.
  void SetVariable(int v, Complex x) {
    A_[static_cast<std::size_t>(v - 1)] = x.real();
    A_[static_cast<std::size_t>(kNA + v - 1)] = x.imag();
  }

  // Six system variables: code word 7 is the first one beyond the solution, which the message test
  // relies on.
  static constexpr int kNA = 6;
  std::vector<double> A_;
};

// Derivatives of f along the input derivatives, by centred differences of the complex arithmetic.
Complex Along(const std::function<Complex(Complex, Complex)>& f, Complex a, Complex da, Complex b, Complex db) {
  // The truncation error of the centred difference goes with h squared, about 1e-12, and rounding
  // adds about 1e-16 / 1e-6 = 1e-10. Both stay well below the 1e-7 that ExpectDerivatives allows.
  const double h = 1e-6;
  // Both operands move together along their own derivatives, so the quotient is the total
  // derivative. As the step follows a real parameter, this also holds for functions that are not
  // analytic, such as the modulus or the conjugate.
  return (f(a + h * da, b + h * db) - f(a - h * da, b - h * db)) / (2.0 * h);
}

void ExpectClose(Complex got, Complex expected, double tolerance, const char* what) {
  // The tolerance is absolute for expected values up to modulus 1 and relative above it. A
  // tolerance of 0 asks for exact equality.
  const double scale = std::max(1.0, std::abs(expected));
  EXPECT_NEAR(got.real(), expected.real(), tolerance * scale) << what;
  EXPECT_NEAR(got.imag(), expected.imag(), tolerance * scale) << what;
}

void ExpectDerivatives(const Dual& got, const std::function<Complex(Complex, Complex)>& f, const Dual& a, const Dual& b) {
  ExpectClose(got.omega, Along(f, a.value, a.omega, b.value, b.omega), 1e-7, "OMEGA pair");
  for (int j = 0; j < kP; ++j)
    ExpectClose(got.parameter[j], Along(f, a.value, a.parameter[j], b.value, b.parameter[j]), 1e-7, "parameter pair");
}

const Dual kA{{0.3, 0.7}, {0.5, -0.25}, {{1.0, 0.5}, {-0.3, 2.0}}};
// The derivative by the first parameter is zero here but not in kA, so that parameter tests the
// left operand's contribution alone, while the second one mixes both.
const Dual kW{{-1.2, 0.4}, {0.1, 0.9}, {{0.0, 0.0}, {0.75, -1.5}}};

TEST_F(ComplexPost, OperatorsCarryValueAndDerivatives) {
  struct Case {
    const char* name;
    int word;
    std::function<Complex(Complex, Complex)> f;
  };
  // Each row pairs an operator word with the library arithmetic that serves both as the expected
  // value and as the function to be differenced.
  const Case cases[] = {
      {"add", -15, [](Complex a, Complex b) { return a + b; }},
      {"subtract", -16, [](Complex a, Complex b) { return a - b; }},
      {"multiply", -17, [](Complex a, Complex b) { return a * b; }},
      {"divide", -18, [](Complex a, Complex b) { return a / b; }},
      {"power", -19, [](Complex a, Complex b) { return std::pow(a, b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPost(1, kA);
    SetPost(2, kW);
    // The words are in postfix order: target, left operand, right operand, operator, assignment.
    // Swapping the operands would show in subtract, divide and power.
    ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Reg(Post(2)), c.word, kAssign}), 0);
    const Dual y = GetPost(3);
    ExpectClose(y.value, c.f(kA.value, kW.value), 1e-14, "value");
    ExpectDerivatives(y, c.f, kA, kW);
  }
  // Negation, and a real power of a value whose own derivatives are zero (those terms are left out).
  SetPost(1, kA);
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), -100, kAssign}), 0);
  // Negation involves no rounding, so exact equality is required here instead of a tolerance.
  EXPECT_EQ(GetPost(3).value, -kA.value);
  EXPECT_EQ(GetPost(3).parameter[1], -kA.parameter[1]);
  // The exponent 2 + 0i has no derivatives of its own, so only the base contributes: the result
  // must be 2 a a'.
  SetPost(2, Dual{{2.0, 0.0}, {}, {}});
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Reg(Post(2)), -19, kAssign}), 0);
  ExpectDerivatives(GetPost(3), [](Complex a, Complex b) { return std::pow(a, b); }, kA, Dual{{2.0, 0.0}, {}, {}});
}

TEST_F(ComplexPost, StandardFunctionsAgreeWithTheLibraryAndTheirDifferences) {
  struct Case {
    const char* name;
    int n;
    std::function<Complex(Complex)> f;
  };
  const Case cases[] = {
      {"SINH", 1, [](Complex z) { return std::sinh(z); }},
      {"COSH", 2, [](Complex z) { return std::cosh(z); }},
      {"TANH", 3, [](Complex z) { return std::tanh(z); }},
      {"EXP", 7, [](Complex z) { return std::exp(z); }},
      {"LOG", 8, [](Complex z) { return std::log(z); }},
      {"LOG10", 9, [](Complex z) { return std::log10(z); }},
      {"SIN", 10, [](Complex z) { return std::sin(z); }},
      {"COS", 11, [](Complex z) { return std::cos(z); }},
      {"TAN", 12, [](Complex z) { return std::tan(z); }},
      {"SQRT", 13, [](Complex z) { return std::sqrt(z); }},
      {"ABS", 14, [](Complex z) { return Complex(std::abs(z), 0.0); }},
      {"ATAN", 15, [](Complex z) { return std::atan(z); }},
      {"INV", 26, [](Complex z) { return 1.0 / z; }},
      {"REAL", 32, [](Complex z) { return Complex(z.real(), 0.0); }},
      {"IMAG", 33, [](Complex z) { return Complex(z.imag(), 0.0); }},
      {"ARG", 34, [](Complex z) { return Complex(std::arg(z), 0.0); }},
      {"CONJUG", 35, [](Complex z) { return std::conj(z); }},
      {"#Z", 19, [](Complex z) { return z; }},
  };
  // One point in each quadrant, so a wrong sign or branch in a single quadrant shows. None lies on
  // a branch cut, where the differences would jump.
  const Complex points[] = {{0.3, 0.7}, {-1.2, 0.4}, {2.0, -1.5}, {-0.5, -2.5}};
  for (const Case& c : cases) {
    for (const Complex& z : points) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << z);
      // Only the value changes from point to point. The derivatives of kA stay, so each function
      // is differenced along three fixed directions.
      Dual a = kA;
      a.value = z;
      SetPost(1, a);
      ASSERT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(c.n), kAssign}), 0);
      const Dual y = GetPost(2);
      ExpectClose(y.value, c.f(z), 1e-14, "value");
      ExpectDerivatives(y, [&](Complex u, Complex) { return c.f(u); }, a, Dual{});
    }
  }
}

TEST_F(ComplexPost, FunctionsOfSeveralArgumentsTakeWholeEntries) {
  const Dual c{{7.0, -1.0}, {0.5, 0.5}, {{1.0, 1.0}, {2.0, 2.0}}};
  const Dual d{{-8.0, 3.0}, {-0.5, 0.25}, {{3.0, 0.0}, {0.0, 3.0}}};
  struct Case {
    const char* name;
    int n;
    Complex a, b;
    bool takesSecond;  // for the IF functions: the third argument is taken
  };
  // The choices go by modulus. 3+4i and -5 both have 5, so MAX and MIN keep the first. 1+i has
  // about 1.41 against 2 for -2i, so MAX takes the second and MIN the first. IFGT sees 3 > 2
  // although -3 < 2 as real numbers, and IFEQ sees 5 = 5.
  const Case cases[] = {
      {"MAX keeps the first of equal moduli", 16, {3.0, 4.0}, {-5.0, 0.0}, false},
      {"MAX", 16, {1.0, 1.0}, {0.0, -2.0}, true},
      {"MIN keeps the first of equal moduli", 17, {3.0, 4.0}, {-5.0, 0.0}, false},
      {"MIN", 17, {1.0, 1.0}, {0.0, -2.0}, false},
      {"IFGT compares moduli", 22, {-3.0, 0.0}, {2.0, 0.0}, true},
      {"IFLT", 23, {-3.0, 0.0}, {2.0, 0.0}, false},
      {"IFEQ", 24, {0.0, 5.0}, {-3.0, 4.0}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The derivatives of the two operands differ in every component, so a result that took the
    // value of one entry and the derivatives of the other would fail.
    SetPost(1, Dual{k.a, {1.0, 0.0}, {{1.0, 0.0}, {0.0, 1.0}}});
    SetPost(2, Dual{k.b, {0.0, 1.0}, {{0.0, 1.0}, {1.0, 0.0}}});
    SetPost(3, c);
    SetPost(4, d);
    std::vector<int> code{Reg(Post(5)), Reg(Post(1)), Reg(Post(2))};
    // Functions 22 to 24 are the IF functions, which take two more arguments to choose from. MAX
    // and MIN choose between the compared operands themselves.
    const bool selector = k.n >= 22;
    if (selector) code.insert(code.end(), {Reg(Post(3)), Reg(Post(4))});
    code.insert(code.end(), {Call(k.n), kAssign});
    ASSERT_EQ(Message(code), 0);
    // Number of the post-processing variable that must come back whole: 3 or 4 for an IF function,
    // 1 or 2 for MAX and MIN.
    const int taken = selector ? (k.takesSecond ? 3 : 4) : (k.takesSecond ? 2 : 1);
    const Dual expected = GetPost(taken);
    const Dual y = GetPost(5);
    // The chosen entry is copied, not computed, so value and derivatives must match exactly.
    EXPECT_EQ(y.value, expected.value);
    EXPECT_EQ(y.omega, expected.omega);
    for (int j = 0; j < kP; ++j) EXPECT_EQ(y.parameter[j], expected.parameter[j]);
  }
  // DIF is a - b; COMPLEX takes the real parts.
  SetPost(1, kA);
  SetPost(2, kW);
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Reg(Post(2)), Call(18), kAssign}), 0);
  ExpectDerivatives(GetPost(3), [](Complex a, Complex b) { return a - b; }, kA, kW);
  // The imaginary parts 5, 7 and 9 must not reach the result. Only 1 and 2 with their real
  // derivatives do, giving 1 + 2i and, by OMEGA, 0.5 + 0.25i.
  SetPost(1, Dual{{1.0, 5.0}, {0.5, 9.0}, {{2.0, 9.0}, {3.0, 9.0}}});
  SetPost(2, Dual{{2.0, 7.0}, {0.25, 9.0}, {{4.0, 9.0}, {5.0, 9.0}}});
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Reg(Post(2)), Call(36), kAssign}), 0);
  const Dual y = GetPost(3);
  EXPECT_EQ(y.value, Complex(1.0, 2.0));
  EXPECT_EQ(y.omega, Complex(0.5, 0.25));
  EXPECT_EQ(y.parameter[0], Complex(2.0, 4.0));
  EXPECT_EQ(y.parameter[1], Complex(3.0, 5.0));
}

TEST_F(ComplexPost, EdgesOfTheStandardFunctions) {
  struct Case {
    const char* name;
    int n;
    Complex z;
    Complex value;
    double tolerance;
  };
  // A negative zero as imaginary part would put the library's SQRT and LOG on the lower side of
  // the cut, at -2i and -i pi. Here both signs of zero must give the upper side. For the rows far
  // from the axis, squares of cosh(400), about 2.6e173, would overflow, yet the limits i and -1
  // are expected exactly.
  const Case cases[] = {
      {"SQRT of -4 is 2i to rounding", 13, {-4.0, 0.0}, {0.0, 2.0}, 1e-15},
      {"SQRT of -4 - 0i stays on the principal branch", 13, {-4.0, -0.0}, {0.0, 2.0}, 1e-15},
      {"LOG of -1 is i pi", 8, {-1.0, 0.0}, {0.0, M_PI}, 0.0},
      {"LOG of -1 - 0i is i pi too", 8, {-1.0, -0.0}, {0.0, M_PI}, 0.0},
      {"ATAN of i/2", 15, {0.0, 0.5}, {0.0, 0.5 * std::log(3.0)}, 1e-15},
      {"TAN far from the axis", 12, {0.3, 400.0}, {0.0, 1.0}, 0.0},
      {"TANH far from the axis", 3, {-400.0, 0.3}, {-1.0, 0.0}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPost(1, Dual{c.z, {}, {}});
    ASSERT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(c.n), kAssign}), 0);
    ExpectClose(GetPost(2).value, c.value, c.tolerance, "value");
  }
  // The true angle exceeds pi / 2 by about 1e-40, which is lost in a double, so the result must be
  // exactly pi / 2.
  EXPECT_EQ(ComplexArg(-1.0, 1e40), 0.5 * M_PI);
  EXPECT_EQ(ComplexArg(-1.0, 0.0), M_PI);
  EXPECT_EQ(ComplexArg(-1.0, 1e-300), M_PI);
  EXPECT_EQ(ComplexArg(0.0, -3.0), -0.5 * M_PI);
  EXPECT_EQ(ComplexArg(0.0, 0.0), 0.0);
  // The squares of these parts, about 1e321, exceed the range of a double, so the modulus cannot
  // come from a plain sum of squares. At 3e-200 the squares would vanish to 0 instead.
  EXPECT_NEAR(ComplexAbs(3e160, 4e160), 5e160, 1e145);
  // The square of 1e-9 is 1e-18, too small to change 1.0 in a double, so equality is exact.
  EXPECT_EQ(ComplexAbs(1.0, 1e-9), 1.0);
  EXPECT_EQ(ComplexAbs(0.0, -2.0), 2.0);
  EXPECT_NEAR(ComplexAbs(3e200, 4e200), 5e200, 1e185);
  EXPECT_NEAR(ComplexAbs(3e-200, 4e-200), 5e-200, 1e-215);
}

TEST_F(ComplexPost, EveryMessageOfTheFunctionsAndOperators) {
  struct Case {
    const char* name;
    std::vector<int> code;
    int message;
    Complex stored;  // what the result register holds afterwards
  };
  SetPost(1, Dual{{0.0, 0.0}, {1.0, 0.0}, {}});  // zero
  SetPost(2, Dual{{0.0, 1.0}, {}, {}});          // i
  // Small but not zero: i divided by 1e-10 i must still give 1e10, so the zero check of the
  // division may not reject such a divisor.
  SetPost(3, Dual{{0.0, 1e-10}, {}, {}});
  const int y = Reg(Post(9));
  // A marker value in the result register. Code that stops with a message before its assignment
  // must leave the 99 in place.
  VV(Post(9)) = 99.0;
  const Case cases[] = {
      {"divide by zero", {y, Reg(Post(2)), Reg(Post(1)), -18, kAssign}, 551, {99.0, 0.0}},
      {"divide by 1e-10 i is fine", {y, Reg(Post(2)), Reg(Post(3)), -18, kAssign}, 0, {1e10, 0.0}},
      {"zero to a power", {y, Reg(Post(1)), Reg(Post(2)), -19, kAssign}, 552, {99.0, 0.0}},
      {"zero to the power zero", {y, Reg(Post(1)), Reg(Post(1)), -19, kAssign}, 552, {99.0, 0.0}},
      {"LOG of zero", {y, Reg(Post(1)), Call(8), kAssign}, 554, {99.0, 0.0}},
      {"LOG10 of zero", {y, Reg(Post(1)), Call(9), kAssign}, 554, {99.0, 0.0}},
      {"INV of zero", {y, Reg(Post(1)), Call(26), kAssign}, 555, {99.0, 0.0}},
      {"SQRT of zero", {y, Reg(Post(1)), Call(13), kAssign}, 556, {99.0, 0.0}},
      {"ABS of zero", {y, Reg(Post(1)), Call(14), kAssign}, 557, {99.0, 0.0}},
      {"ATAN of i", {y, Reg(Post(2)), Call(15), kAssign}, 558, {99.0, 0.0}},
      {"ARG of zero", {y, Reg(Post(1)), Call(34), kAssign}, 559, {99.0, 0.0}},
      {"TAN at its pole", {y, Reg(Post(4)), Call(12), kAssign}, 551, {99.0, 0.0}},
      {"MOD has no complex form", {y, Reg(Post(2)), Reg(Post(2)), Call(27), kAssign}, 563, {99.0, 0.0}},
      {"SIGN has none", {y, Reg(Post(2)), Call(5), kAssign}, 563, {99.0, 0.0}},
      {"TABL# is a table", {y, Reg(Post(2)), Reg(Post(2)), Reg(Post(2)), Call(30), kAssign}, 758, {99.0, 0.0}},
      {"SPLINE is a table", {y, Reg(Post(2)), Reg(Post(2)), Reg(Post(2)), Reg(Post(2)), Call(41), kAssign}, 758, {99.0, 0.0}},
      {"an operator word without meaning", {y, Reg(Post(2)), Reg(Post(2)), -3, kAssign}, 566, {99.0, 0.0}},
      {"an assignment with nothing to assign", {y, kAssign}, 566, {99.0, 0.0}},
      {"a skip without a truth value", {-20}, 566, {99.0, 0.0}},
      {"a return outside a function", {-(2 * kB + 1)}, 566, {99.0, 0.0}},
      {"a register beyond VV", {y, Reg(100000), kAssign}, 566, {99.0, 0.0}},
      {"a variable beyond the solution", {y, 7, kAssign}, 566, {99.0, 0.0}},
  };
  // Variable 4 can be filled after the table is built, because the code words hold only register
  // numbers and are read at run time. The cosine of this double is about 6e-17, not 0, and message
  // 551 is still expected.
  VV(Post(4)) = M_PI / 2.0;
  VV(Post(4) + 1) = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, as the division that succeeds overwrites the marker with 1e10.
    VV(Post(9)) = 99.0;
    VV(Post(9) + 1) = 0.0;
    EXPECT_EQ(Message(c.code), c.message);
    if (c.message != 0) {
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      // Hand-written code leaves the context empty. Compiled code is different: there the last
      // test expects the function's name in it.
      EXPECT_EQ(ERRCOM.context.Trimmed(), "");
    }
    ExpectClose(Complex(VV(Post(9)), VV(Post(9) + 1)), c.stored, 1e-15, "stored");
  }
}

TEST_F(ComplexPost, TheStackHoldsFiftyEntries) {
  // Fifty pushes that nothing consumes fill the stack exactly, and entries left over at the end
  // are no error. One more push must give 553.
  std::vector<int> code(50, Reg(Post(1)));
  SetPost(1, kA);
  EXPECT_EQ(Message(code), 0);
  code.push_back(Reg(Post(1)));
  EXPECT_EQ(Message(code), 553);
}

TEST_F(ComplexPost, TruthValuesCompareModuli) {
  SetPost(1, Dual{{3.0, 4.0}, {}, {}});
  SetPost(2, Dual{{-5.0, 0.0}, {}, {}});
  SetPost(3, Dual{{-1.0, 0.0}, {}, {}});
  SetPost(4, Dual{{1.0, 0.0}, {}, {}});
  struct Case {
    int a, b, word;
    double truth;
  };
  // True is 1 and false is -1. Variables 1 and 2 both have modulus 5, so the comparisons on them
  // see equal operands in either order. Variables 3 and 4 are truth values: true with false gives
  // true under -6 and false under -7.
  const Case cases[] = {
      {1, 2, -13, 1.0},  {1, 2, -9, -1.0}, {1, 2, -10, 1.0}, {2, 1, -11, -1.0}, {2, 1, -12, 1.0},
      {1, 2, -14, -1.0}, {3, 3, -6, -1.0}, {4, 3, -7, -1.0}, {4, 3, -6, 1.0},   {4, 4, -7, 1.0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Message({Reg(Post(5)), Reg(Post(c.a)), Reg(Post(c.b)), c.word, kAssign}), 0);
    EXPECT_EQ(VV(Post(5)), c.truth) << c.word;
  }
  // .NOT. turns a truth value; a skip takes the word after it only when the top is true.
  ASSERT_EQ(Message({Reg(Post(5)), Reg(Post(3)), -99, kAssign}), 0);
  EXPECT_EQ(VV(Post(5)), 1.0);
  // Variable 3 is false, so Skip(2) is carried out and passes over variable 4 and Skip(1), and -5
  // from variable 2 is stored. In the next run the condition is true: Skip(2) is left out,
  // variable 4 is pushed, and Skip(1) passes over variable 2, storing 1.
  ASSERT_EQ(Message({Reg(Post(5)), Reg(Post(3)), -40, Skip(2), Reg(Post(4)), Skip(1), Reg(Post(2)), kAssign}), 0);
  EXPECT_EQ(VV(Post(5)), -5.0);
  ASSERT_EQ(Message({Reg(Post(5)), Reg(Post(4)), -40, Skip(2), Reg(Post(4)), Skip(1), Reg(Post(2)), kAssign}), 0);
  EXPECT_EQ(VV(Post(5)), 1.0);
}

TEST_F(ComplexPost, OperandsOfEachKind) {
  // TIME, FREQ and OMEGA are real with their own derivatives by OMEGA.
  ASSERT_EQ(Message({Reg(Post(1)), Reg(3), kAssign, Reg(Post(2)), Reg(2), kAssign, Reg(Post(3)), Reg(1), kAssign}), 0);
  EXPECT_EQ(GetPost(1).value, Complex(kOmega, 0.0));
  EXPECT_EQ(GetPost(1).omega, Complex(1.0, 0.0));
  // FREQ is OMEGA / (2 pi), so its derivative equals FREQ / OMEGA. That quotient is unusable at
  // OMEGA 0, which the next run covers.
  EXPECT_EQ(GetPost(2).omega, Complex(VV(2) / kOmega, 0.0));
  EXPECT_EQ(GetPost(3).value, Complex(0.25, 0.0));
  EXPECT_EQ(GetPost(3).omega, Complex(0.0, 0.0));
  // At OMEGA 0 FREQ still has its derivative 1/(2 pi).
  VV(3) = 0.0;
  VV(2) = 0.0;
  ASSERT_EQ(Message({Reg(Post(2)), Reg(2), kAssign}), 0);
  EXPECT_NEAR(GetPost(2).omega.real(), 1.0 / (2.0 * M_PI), 1e-16);
  // The cases that follow compute with j omega and need the nonzero OMEGA back.
  VV(3) = kOmega;

  // j omega times a register: 1 at omega 2 gives 2i, its derivative by OMEGA i.
  SetPost(1, Dual{{1.0, 0.0}, {}, {{0.5, 0.0}, {0.0, 0.25}}});
  // Adding 100000 to a register word asks for j omega times its value. The second parameter
  // derivative shows the rotation: 2i times 0.25i is -0.5.
  ASSERT_EQ(Message({Reg(Post(2)), Reg(Post(1)) + 100000, kAssign}), 0);
  EXPECT_EQ(GetPost(2).value, Complex(0.0, 2.0));
  EXPECT_EQ(GetPost(2).omega, Complex(0.0, 1.0));
  EXPECT_EQ(GetPost(2).parameter[0], Complex(0.0, 1.0));
  EXPECT_EQ(GetPost(2).parameter[1], Complex(-0.5, 0.0));
  // ... with the register's own derivative: j (a + omega a').
  SetPost(1, kA);
  ASSERT_EQ(Message({Reg(Post(2)), Reg(Post(1)) + 100000, kAssign}), 0);
  const Complex j(0.0, 1.0);
  ExpectClose(GetPost(2).value, j * kOmega * kA.value, 1e-15, "value");
  ExpectClose(GetPost(2).omega, j * (kA.value + kOmega * kA.omega), 1e-15, "OMEGA pair");
  // A real register (a pooled constant) has no imaginary part whatever follows it in VV.
  VV(40) = 3.0;
  // Lies where the imaginary part would be if VV(40) were read as a complex pair. The results 3
  // and 2i times 3 = 6i show that it is not.
  VV(41) = 77.0;
  ASSERT_EQ(Message({Reg(Post(2)), Reg(40), kAssign, Reg(Post(3)), Reg(40) + 100000, kAssign}), 0);
  EXPECT_EQ(GetPost(2).value, Complex(3.0, 0.0));
  EXPECT_EQ(GetPost(3).value, Complex(0.0, 6.0));
  // Registers above the pooled constants are complex.
  VV(6001) = 1.5;
  VV(6002) = -2.0;
  ASSERT_EQ(Message({Reg(Post(2)), Reg(6001), kAssign}), 0);
  EXPECT_EQ(GetPost(2).value, Complex(1.5, -2.0));

  // System variables from the AC solution; a code beyond 800 is the time derivative, j omega V.
  SetVariable(3, {0.5, -1.5});
  // Word 3 is the variable itself, 803 = 800 + 3 its time derivative, and word 0 reads as zero.
  ASSERT_EQ(Message({Reg(Post(1)), 3, kAssign, Reg(Post(2)), 803, kAssign, Reg(Post(3)), 0, kAssign}), 0);
  EXPECT_EQ(GetPost(1).value, Complex(0.5, -1.5));
  EXPECT_EQ(GetPost(1).omega, Complex(0.0, 0.0));
  EXPECT_EQ(GetPost(2).value, j * kOmega * Complex(0.5, -1.5));
  // The solution is taken as having no derivative by OMEGA, so only the factor j omega is
  // differentiated, which leaves j V.
  EXPECT_EQ(GetPost(2).omega, j * Complex(0.5, -1.5));
  EXPECT_EQ(GetPost(3).value, Complex(0.0, 0.0));
}

TEST_F(ComplexPost, StoresOutsideThePostProcessingRegistersKeepNoSensitivities) {
  SetPost(1, kA);
  ASSERT_EQ(Message({Reg(7000), Reg(Post(1)), kAssign}), 0);
  EXPECT_EQ(VV(7000), kA.value.real());
  EXPECT_EQ(VV(7001), kA.value.imag());
  EXPECT_EQ(VV(7002), kA.omega.real());
  EXPECT_EQ(VV(7003), kA.omega.imag());
  // Filled with 9 so that the zeros checked below must have been written by the read, not left
  // from initialization.
  double re[kP] = {9, 9}, im[kP] = {9, 9};
  GetRegisterSensitivities(Reg(7000), re, im);
  EXPECT_EQ(re[0], 0.0);
  EXPECT_EQ(im[1], 0.0);
  // An empty code changes nothing.
  VV(7000) = 5.0;
  EXPECT_EQ(Message({}), 0);
  EXPECT_EQ(VV(7000), 5.0);
}

// f(x, y) = x * y + local, local := x - y, as the function compiler writes a body: argument slots 2
// and 3, a local in slot 4, the result left on the stack; the closing word is reserved.
class CompiledFunctions : public ComplexPost {
 protected:
  // Lays out a compiled function in KK: the head at the given index, the body behind it, then the
  // closing word, whose index is kept in the head. The entry of function n is set to the start of
  // the head, which is how a call finds the body. Returns the index of the closing word.
  int Define(int n, int arguments, const std::vector<int>& body, int at) {
    const FunctionHead head(KK, at);
    int q = at + FunctionHead::kHeadWords;
    for (int w : body) KK(q++) = w;
    KK(q) = -5;  // reserved closing word
    head.ClosingWord() = q;
    head.TypeWord() = arguments;
    head.SlotKinds() = 0;
    KK(n) = at;
    RUNCOM.NSTF = kBuiltinFunctions;
    return q;
  }
};

TEST_F(CompiledFunctions, CallsBindArgumentsAndLocalsAndReturn) {
  const int f = kBuiltinFunctions + 1;
  // Inside a function small words name slots, not system variables. The body reads: slot 2 minus
  // slot 3 into local 4, slot 2 times slot 3, plus local 4.
  const int closing = Define(f, 2, {2, 3, -16, Store(4), 2, 3, -17, 4, -15}, 150000);
  SetPost(1, kA);
  SetPost(2, kW);
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Reg(Post(2)), Call(f), kAssign}), 0);
  const Dual y = GetPost(3);
  auto expected = [](Complex x, Complex w) { return x * w + (x - w); };
  ExpectClose(y.value, expected(kA.value, kW.value), 1e-14, "value");
  ExpectDerivatives(y, expected, kA, kW);
  // The local lived above the pooled constants; the function's last word is as the compiler left it.
  EXPECT_EQ(Complex(VV(6001), VV(6002)), kA.value - kW.value);
  EXPECT_EQ(KK(closing), -5);
  // Called from inside another function, twice.
  const int g = f + 1;
  // Calls f(x, x) twice and adds the results. As the local x - x is zero, each call gives x
  // squared, so 2 x squared is expected. The second call must find its frame as fresh as the
  // first.
  Define(g, 1, {2, 2, Call(f), 2, 2, Call(f), -15}, 160000);
  ASSERT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Call(g), kAssign}), 0);
  ExpectClose(GetPost(3).value, 2.0 * expected(kA.value, kA.value), 1e-14, "nested");
  // A table where a function is called: 758.
  KK(g + 1) = -3;
  EXPECT_EQ(Message({Reg(Post(3)), Reg(Post(1)), Call(g + 1), kAssign}), 758);
}

TEST_F(CompiledFunctions, NestingAndFramesHaveLimits) {
  // Function f + d calls f + d + 1, down to a last that returns its argument.
  const int f = kBuiltinFunctions + 1;
  auto chain = [&](int depth) {
    // Bodies stand 100 words apart in KK so that they do not overlap. Redefining the chain at a
    // greater depth also turns the former last function into a calling one.
    for (int d = 0; d < depth; ++d) Define(f + d, 1, {2, Call(f + d + 1)}, 150000 + 100 * d);
    Define(f + depth, 1, {2}, 150000 + 100 * depth);
  };
  SetPost(1, kA);
  chain(9);  // ten levels
  ASSERT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(f), kAssign}), 0);
  EXPECT_EQ(GetPost(2).value, kA.value);
  chain(10);  // eleven levels
  EXPECT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(f), kAssign}), 564);
  // The first word of each head holds the index of the closing word, so the double lookup reads
  // that closing word. It must be restored even though the run broke off with calls still open, or
  // the next run would find altered code.
  for (int d = 0; d <= 10; ++d) EXPECT_EQ(KK(KK(150000 + 100 * d)), -5) << d;  // last words given back
  // A frame that names slot 4001.
  Define(f, 1, {2, Store(4001), 2}, 150000);
  EXPECT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(f), kAssign}), 565);
  // Locals that would reach VV(99996): one fits, two do not.
  RUNCOM.registerCount = 99990;
  Define(f, 1, {2, Store(3), 2}, 150000);
  EXPECT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(f), kAssign}), 0);
  Define(f, 1, {2, Store(3), 2, Store(4), 2}, 150000);
  EXPECT_EQ(Message({Reg(Post(2)), Reg(Post(1)), Call(f), kAssign}), 565);
}

// Post-processing code compiled from a description, moved into KK as the final code pass moves it.
class CompiledPostProcessing : public NetworkFixture {
 protected:
  int Compile(const std::string& statements) {
    const int message = DecodeMessage("$$DES\n$NET:\nR1(IN,OUT)=1; R2(OUT,0)=1; E1(IN,0)=1;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$POS:\n" +
                                      statements + "\nEND;\n$$STOP\n");
    if (message != 0) return message;
    // The end of input has put the block into KK, its literals into VV behind the registers and
    // the function table at the start of KK.
    if (PostProcessingBlock(KK, kAcKind).Start() <= 0) return -1;
    VV(3) = 2.0 * M_PI * 1e3;
    VV(2) = 1e3;
    // These runs carry no sensitivity parameters, which matches the 0 handed to CMPFUN and to the
    // stack size below.
    SetSensitivityCount(0);
    return 0;
  }
  static int Var(const char* name) {
    FixedText<80> text(name);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&text, 1), slots, 1, 0, groups);
    return groups[0];
  }
  // Reads a result by its name in the description. Reg is here the fixture's lookup by name, and
  // taking off the base B gives the index into VV.
  static Complex Value(const char* name) {
    const int r = Reg(name) - B;
    return {VV(r), VV(r + 1)};
  }
};

TEST_F(CompiledPostProcessing, NetworkFunctionsOfTheSolution) {
  ASSERT_EQ(Compile("H=V(OUT)/V(IN); MAG=ABS(H); PH=ARG(H); DB=20*LOG10(MAG);\n"
                    "IF(MAG.GT.0.5)THEN QQ=1; ELSE QQ=-1; ENDIF;\nW=SQRT(H)+H**2-V(IN,OUT);"),
            0)
      << ERRCOM.messageNumber;
  // The solution vector must reach the larger of the two variable numbers, which also sets the
  // offset of the imaginary parts.
  const int n = std::max(Var("IN"), Var("OUT"));
  ASSERT_GT(n, 0);
  std::vector<double> A(2 * static_cast<std::size_t>(n), 0.0);
  // With an input of 1 the transfer function equals the output, 0.3 - 0.4i, whose modulus is 0.5.
  // MAG is then not greater than 0.5, so the ELSE branch sets QQ to -1.
  const Complex in(1.0, 0.0), out(0.3, -0.4);
  A[Var("IN") - 1] = in.real();
  A[n + Var("IN") - 1] = in.imag();
  A[Var("OUT") - 1] = out.real();
  A[n + Var("OUT") - 1] = out.imag();
  std::vector<double> stack(static_cast<std::size_t>(kComplexStackEntries * ComplexStackEntry::Size(0)));
  CMPFUN(stack, 0, A, n);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  const Complex h = out / in;
  ExpectClose(Value("H"), h, 1e-15, "H");
  ExpectClose(Value("MAG"), std::abs(h), 1e-15, "MAG");
  ExpectClose(Value("PH"), std::arg(h), 1e-15, "PH");
  ExpectClose(Value("DB"), 20.0 * std::log10(std::abs(h)), 1e-14, "DB");
  EXPECT_EQ(Value("QQ"), Complex(-1.0, 0.0));
  ExpectClose(Value("W"), std::sqrt(h) + h * h - (in - out), 1e-14, "W");
  // The same code at the next frequency point, with the output doubled.
  A[Var("OUT") - 1] *= 2.0;
  A[n + Var("OUT") - 1] *= 2.0;
  CMPFUN(stack, 0, A, n);
  EXPECT_EQ(Value("QQ"), Complex(1.0, 0.0));
  ExpectClose(Value("H"), 2.0 * h, 1e-15, "H again");
}

TEST_F(CompiledPostProcessing, FunctionsWithoutComplexFormAreNamed) {
  struct Case {
    const char* statement;
    int message;
    const char* context;
  };
  const Case cases[] = {
      {"Y=MOD(V(IN),2);", 563, "[MOD]"},
      {"Y=SIGN(V(IN));", 563, "[SIGN]"},
      {"Y=QUANT(V(IN),1,2,3);", 563, "[QUANT]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // These statements must compile without a message. The functions are refused only when the
    // interpreter reaches them in an AC run.
    ASSERT_EQ(Compile(c.statement), 0) << ERRCOM.messageNumber;
    // Ten variables, all 1 + 1i: the values do not matter, as the call fails whatever its argument
    // is.
    std::vector<double> A(2 * 10, 1.0);
    std::vector<double> stack(static_cast<std::size_t>(kComplexStackEntries * ComplexStackEntry::Size(0)));
    CMPFUN(stack, 0, A, 10);
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
    EXPECT_EQ(ERRCOM.messageNumber, c.message);
    EXPECT_EQ(ERRCOM.context.Trimmed(), c.context);
  }
}

}  // namespace
}  // namespace tirmex
