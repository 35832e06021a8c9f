// Times the compiled-expression interpreter on small functions of the kind every component
// evaluation runs: a diode law with and without its derivative, a product-sine-power law with both
// derivative sets and their mixed columns, and nested calls through a conditional. Usage:
// interpreter_bench [calls [case]] (1000000 calls by default, every case; case counts from 1). Prints
// the best of five rounds per case in nanoseconds per call.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "gui/app/session_windows.hpp"

namespace {

using namespace tirmex;

constexpr int kFirstCompiled = kBuiltinFunctions + 1;

int gNextWord = 20000;

// A function record as the compiler writes it: head, body, closing word.
void DefineFunction(int n, int arguments, const std::vector<int>& body) {
  const int p = gNextWord;
  int q = p + 3;
  for (int w : body) KK(q++) = w;
  KK(q) = StoreWord(1);
  KK(p) = q;
  KK(p + 1) = arguments;
  KK(p + 2) = 0;
  KK(n) = p;
  gNextWord = q + 10;
}

struct Case {
  const char* name;
  int function;
  std::vector<double> x;
  int first, second;
};

double Run(const Case& c, long calls, double& sink) {
  const std::vector<int> codes = [&] {
    std::vector<int> v;
    for (std::size_t i = 1; i <= c.x.size(); ++i) v.push_back(static_cast<int>(i));
    return v;
  }();
  std::vector<double> x = c.x;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < calls; ++k) {
      for (std::size_t i = 1; i <= x.size(); ++i) {
        DerivativeRequest.firstRequest(static_cast<int>(i)) = c.first;
        DerivativeRequest.secondRequest(static_cast<int>(i)) = c.second;
      }
      x[0] += 1e-12;  // a new point each call, as in an iteration
      sink += FUNVAL(c.function, codes, RunFunctionCode(), x, std::span<const double>(), c.first, c.second, 0);
    }
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int only = argc > 2 ? std::atoi(argv[2]) : 0;
  static SessionWindows windows;
  SetWindowPort(windows);
  CLRCOM();
  RUNCOM.KSTAT = kRunning;
  RUNCOM.CodeBoundary = 100000000;
  RUNCOM.NSTF = RUNCOM.NSTF0 = kBuiltinFunctions;
  RUNCOM.IMODE = kTransientKind;
  RUNCOM.registerCount = 9000;
  for (int f = 1; f <= kBuiltinFunctions; ++f) KK(f) = BuiltinFunctionTable[f - 1].args;
  VV(6001) = 1e-14;  // IS
  VV(6002) = 0.025;  // VT
  VV(6003) = 1.0;
  VV(6004) = 1e-3;   // G
  VV(6005) = 0.0;

  const int diode = kFirstCompiled, law = kFirstCompiled + 1, branch = kFirstCompiled + 2,
            nested = kFirstCompiled + 3;
  // IS * (EXP(v / VT) - 1) + v * G
  DefineFunction(diode, 1,
                 {RegisterCode(6001), 2, RegisterCode(6002), kDivideWord, CallWord(kFunctionExp), RegisterCode(6003),
                  kSubtractWord, kMultiplyWord, 2, RegisterCode(6004), kMultiplyWord, kAddWord});
  // a * b + SIN(a) / c + c ** b
  DefineFunction(law, 3,
                 {2, 3, kMultiplyWord, 2, CallWord(kFunctionSin), 4, kDivideWord, kAddWord, 4, 3, kPowerWord,
                  kAddWord});
  // x > 0 ? x * x : -x
  DefineFunction(branch, 1,
                 {2, RegisterCode(6005), kGtWord, kSkipWord, JumpWord(4), 2, 2, kMultiplyWord, JumpWord(2), 2,
                  kNegationWord});
  // g(x) * y + g(y), g the branch above
  DefineFunction(nested, 2, {2, CallWord(branch), 3, kMultiplyWord, 3, CallWord(branch), kAddWord});
  // The code handed over as a run's: its functions are translated at their first call.
  BeginRunTranslations();

  const Case cases[] = {
      {"diode, value only", diode, {0.6}, 0, 0},
      {"diode, first set", diode, {0.6}, 1, 0},
      {"a*b+sin(a)/c+c**b, value only", law, {0.5, 1.5, 2.0}, 0, 0},
      {"a*b+sin(a)/c+c**b, both sets (W=16)", law, {0.5, 1.5, 2.0}, 1, 1},
      {"nested calls through a conditional, first set", nested, {0.5, -1.5}, 1, 0},
  };
  double sink = 0;
  int number = 0;
  for (const Case& c : cases) {
    if (++number != only && only != 0) continue;
    const double ns = Run(c, calls, sink);
    if (RUNCOM.KSTAT != kRunning) {
      std::printf("%s: evaluation failed\n", c.name);
      return 1;
    }
    double columns = 0;  // the last result with its columns, to compare builds
    for (int k = 1; k <= EntryWidth(); ++k) columns += k * ValueStack(k);
    std::printf("%-48s %8.1f ns per call  (result columns %.17g)\n", c.name, ns, columns);
  }
  std::printf("(checksum %.17g)\n", sink);
  return 0;
}
