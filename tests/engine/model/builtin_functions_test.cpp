/*
 * Runs each built-in function, numbered 1 to 41, through Evaluate and compares the value, the
 * derivative columns or the error with a table of cases. Run rebuilds the model, writes the state
 * registers and the table, requests the derivatives and evaluates; the test then reads the columns
 * that this last evaluation left behind. Derivatives are judged against listed partials or against
 * central differences, which need two more calls of Run per argument. A second test follows the
 * registers that OLD, RANDOM and ZEROREF keep between evaluations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/model/engine_description.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

// NaN marks a value that has no expected number. It never compares equal to itself, so the test
// must detect it with std::isnan. The table gives it to rows that expect an error.
constexpr double kUnchecked = std::numeric_limits<double>::quiet_NaN();
constexpr double kAbsent = 1e200;  // an omitted SPLINE slope

// Registers the state functions and table references of the cases use. A hidden argument of OLD,
// ZEROREF and RANDOM is a register whose value is the code of the state registers (plus 0.1).
constexpr int kOldState = 6100, kRandomState = 6110, kDelayNumber = 6103, kPwlElement = 6104;
// The state behind a holder spans neighbouring registers: OLD puts the current value in 6101, and
// RANDOM keeps the TIME of its last draw in 6111. New test registers must stay clear of these.
constexpr int kOldHolder = 6200, kRandomHolder = 6201;
// TABL# receives the table id, which TABMAP turns into the function number, while STEPS and SPLINE
// receive the function number itself.
constexpr int kTableFunction = 60, kTableId = 7;

// Everything except ValueOnly is evaluated with derivatives requested, Error included. That
// matters for SQRT at 0: its value 0 is fine alone, but asking for the derivative gives message
// 511.
enum class Expect {
  FiniteDifferences,  // first and mixed columns are the true derivatives
  Partials,           // first columns as given (mixed as given, or 0), as the column rules make them
  ValueOnly,          // no derivative asked for
  Error,
};

// Rows are filled by position, so a row that sets message or mode must first write {} for the
// gradient and hessian it leaves out.
struct BuiltinCase {
  const char* label;
  int n;
  std::vector<double> args;  // the arguments derived by, codes 1 .. r
  // Passed after the derived arguments and never derived by. A 0 fills a position that the case
  // leaves unused, as in the DEL and ZEROREF rows.
  std::vector<int> hidden;   // codes of further arguments
  double value;
  Expect expect;
  // Needs one entry per argument in a Partials row, because the comparison indexes it up to r
  // without checking its size.
  std::vector<double> gradient = {};
  std::vector<double> hessian = {};  // r x r by rows; empty: all 0
  int message = 0;
  // Goes to IMODE. The default 2 is the transient; the rows labelled DC use 1, AC 4, and outside
  // an analysis 0.
  int mode = 2;
};

// Product rule for (a + b)(a² + b²) with both arguments 0 shifted to 273.16: 2a(a + b) + (a² + b²)
// = 6 · 273.16², about 447698.3, the same for either argument.
const double kRadPartial = 2 * 273.16 * 546.32 + 2 * 273.16 * 273.16;

// Some rows pin rules rather than mathematics. QUANT rounds to a multiple of the quantum, then
// limits: 0.26 / 0.5 = 0.52 gives 0.5, and 3 is cut to 1, yet the partial stays 1. EXP continues
// as a straight line above 34.538776, so 40 gives about 6.46e15. IPOW rounds its exponent: 1.5 to
// the 2.4 is 1.5² = 2.25, with derivatives 3 and 2.
const BuiltinCase kCases[] = {
    {"SINH", 1, {0.7}, {}, std::sinh(0.7), Expect::FiniteDifferences},
    {"COSH", 2, {0.7}, {}, std::cosh(0.7), Expect::FiniteDifferences},
    {"TANH", 3, {0.4}, {}, std::tanh(0.4), Expect::FiniteDifferences},
    {"QUANT up", 4, {0.26, 0.5, -1, 1}, {}, 0.5, Expect::Partials, {1, 0, 0, 0}},
    {"QUANT down", 4, {-0.74, 0.5, -1, 1}, {}, -0.5, Expect::Partials, {1, 0, 0, 0}},
    {"QUANT above", 4, {3, 0.5, -1, 1}, {}, 1, Expect::Partials, {1, 0, 0, 0}},
    {"QUANT below", 4, {-1, 0.5, -1, 1}, {}, -1, Expect::Partials, {1, 0, 0, 0}},
    {"QUANT zero quantum", 4, {0.3, 0, -1, 1}, {}, kUnchecked, Expect::Error, {}, {}, 505},
    {"SIGN negative", 5, {-2}, {}, -1, Expect::Partials, {0}},
    {"SIGN zero", 5, {0}, {}, 1, Expect::Partials, {0}},
    {"IPOWER", 6, {2, 3}, {}, kUnchecked, Expect::Error, {}, {}, 507},
    {"EXP", 7, {1.3}, {}, std::exp(1.3), Expect::FiniteDifferences},
    {"EXP at the bend", 7, {34.538776}, {}, std::exp(34.538776), Expect::ValueOnly},
    {"EXP straight", 7, {40}, {}, (40 - 33.538776) * 1e15, Expect::FiniteDifferences},
    {"EXP below -50", 7, {-50}, {}, 0.0, Expect::Partials, {0}},
    {"EXP above -50", 7, {-49}, {}, std::exp(-49.0), Expect::FiniteDifferences},
    {"LOG", 8, {2.5}, {}, std::log(2.5), Expect::FiniteDifferences},
    {"LOG of zero", 8, {0}, {}, kUnchecked, Expect::Error, {}, {}, 508},
    {"LOG of negative", 8, {-1}, {}, kUnchecked, Expect::Error, {}, {}, 508},
    {"LOG10", 9, {3}, {}, std::log10(3.0), Expect::FiniteDifferences},
    {"LOG10 of zero", 9, {0}, {}, kUnchecked, Expect::Error, {}, {}, 509},
    {"SIN", 10, {0.3}, {}, std::sin(0.3), Expect::FiniteDifferences},
    {"COS", 11, {0.3}, {}, std::cos(0.3), Expect::FiniteDifferences},
    {"TAN", 12, {0.3}, {}, std::tan(0.3), Expect::FiniteDifferences},
    {"SQRT", 13, {2}, {}, std::sqrt(2.0), Expect::FiniteDifferences},
    {"SQRT of negative", 13, {-1}, {}, kUnchecked, Expect::Error, {}, {}, 510},
    {"SQRT of zero, derived", 13, {0}, {}, kUnchecked, Expect::Error, {}, {}, 511},
    {"SQRT of zero, value only", 13, {0}, {}, 0.0, Expect::ValueOnly},
    {"ABS negative", 14, {-1.5}, {}, 1.5, Expect::FiniteDifferences},
    {"ABS positive", 14, {2}, {}, 2, Expect::FiniteDifferences},
    {"ABS zero keeps the columns", 14, {0}, {}, 0, Expect::Partials, {1}},
    {"ATAN", 15, {0.8}, {}, std::atan(0.8), Expect::FiniteDifferences},
    {"MAX second", 16, {1, 3}, {}, 3, Expect::Partials, {0, 1}},
    {"MAX first", 16, {3, 1}, {}, 3, Expect::Partials, {1, 0}},
    {"MAX tie gives the second", 16, {2, 2}, {}, 2, Expect::Partials, {0, 1}},
    {"MIN first", 17, {1, 3}, {}, 1, Expect::Partials, {1, 0}},
    {"MIN tie gives the second", 17, {2, 2}, {}, 2, Expect::Partials, {0, 1}},
    {"DIF", 18, {5, 2}, {}, 3, Expect::FiniteDifferences},
    {"#Z", 19, {4}, {}, 4, Expect::Partials, {1}},
    {"RAD", 20, {0, 0}, {}, 2 * 273.16 * 273.16 * 546.32, Expect::Partials, {kRadPartial, kRadPartial}},
    {"OLD in DC", 21, {2.5}, {Reg(kOldHolder)}, 2.5, Expect::Partials, {0}, {}, 0, 1},
    {"OLD in the transient", 21, {2.5}, {Reg(kOldHolder)}, 7.0, Expect::Partials, {0}},
    {"IFGT false", 22, {1, 2, 5, 7}, {}, 7, Expect::Partials, {0, 0, 0, 1}},
    {"IFGT true", 22, {3, 2, 5, 7}, {}, 5, Expect::Partials, {0, 0, 1, 0}},
    {"IFLT", 23, {1, 2, 5, 7}, {}, 5, Expect::Partials, {0, 0, 1, 0}},
    {"IFEQ true", 24, {2, 2, 5, 7}, {}, 5, Expect::Partials, {0, 0, 1, 0}},
    {"IFEQ false", 24, {2, 3, 5, 7}, {}, 7, Expect::Partials, {0, 0, 0, 1}},
    {"DEL in the transient", 25, {1.5, 0.2}, {0, Reg(kDelayNumber)}, 1.5, Expect::Partials, {0, 0}},
    {"DEL in DC", 25, {1.5, 0.2}, {0, Reg(kDelayNumber)}, 1.5, Expect::Partials, {1, 0}, {}, 0, 1},
    {"DEL in AC", 25, {1.5, 0.2}, {0, Reg(kDelayNumber)}, 0.0, Expect::Partials, {0, 0}, {}, 0, 4},
    {"DEL without delay", 25, {1.5, 0}, {0, Reg(kDelayNumber)}, kUnchecked, Expect::Error, {}, {}, 524},
    {"INV", 26, {4}, {}, 0.25, Expect::FiniteDifferences},
    {"INV of -0", 26, {-0.0}, {}, kUnchecked, Expect::Error, {}, {}, 505},
    {"MOD", 27, {-7, 3}, {}, -1, Expect::Partials, {1, 0}},
    {"MOD negative divisor", 27, {7, -3}, {}, 1, Expect::Partials, {1, 0}},
    {"MOD by zero", 27, {5, 0}, {}, kUnchecked, Expect::Error, {}, {}, 505},
    {"RANDOM", 28, {}, {Reg(kRandomHolder)}, 12345.0 / 16777216.0, Expect::ValueOnly},
    {"ZEROREF in DC", 29, {0.5, 1}, {0, Reg(kOldHolder)}, 0.0, Expect::Partials, {0, 0}, {}, 0, 1},
    {"ZEROREF before the first step", 29, {0.5, 1}, {0, Reg(kOldHolder)}, 0.0, Expect::Partials, {0, 0}},
    {"ZEROREF in AC", 29, {0.5, 1}, {0, Reg(kOldHolder)}, 0.0, Expect::Partials, {0, 0}, {}, 0, 4},
    {"TABL#", 30, {kTableId, 1, 1.5}, {}, 4.0, Expect::Partials, {0, 0, 2}},
    {"PWL# outside an analysis", 31, {0.5}, {Reg(kPwlElement)}, 0.0, Expect::Partials, {0}, {}, 0, 0},
    {"PWL# without element", 31, {0.5}, {Reg(kPwlElement)}, kUnchecked, Expect::Error, {}, {}, 518},
    {"REAL", 32, {3}, {}, 0, Expect::Partials, {1}},
    {"IMAG", 33, {3}, {}, 0, Expect::Partials, {1}},
    {"ARG", 34, {3}, {}, 3, Expect::Partials, {1}},
    {"CONJUG", 35, {3}, {}, 3, Expect::Partials, {1}},
    {"COMPLEX", 36, {2, 5}, {}, 2, Expect::Partials, {1, 0}},
    {"LAPLACE with its gain", 37, {2, 5, 7}, {}, 2, Expect::Partials, {1, 0, 0}},
    {"INTEGRAL", 38, {2, 0, 1, 3}, {}, 4, Expect::Partials, {2, 0, -2, 2}},
    {"IPOW", 39, {2, 3}, {}, 8, Expect::Partials, {12, 0}, {12, 0, 0, 0}},
    {"IPOW negative", 39, {2, -2}, {}, 0.25, Expect::Partials, {-0.25, 0}, {0.375, 0, 0, 0}},
    {"IPOW of zero", 39, {0, 3}, {}, 0, Expect::Partials, {0, 0}},
    {"IPOW rounds", 39, {1.5, 2.4}, {}, 2.25, Expect::Partials, {3, 0}, {2, 0, 0, 0}},
    {"IPOW zero to zero", 39, {0, 0}, {}, kUnchecked, Expect::Error, {}, {}, 526},
    {"IPOW zero to negative", 39, {0, -1}, {}, kUnchecked, Expect::Error, {}, {}, 525},
    {"IPOW huge exponent", 39, {1.0001, 1e12}, {}, kUnchecked, Expect::Error, {}, {}, 515},
    {"STEPS", 40, {1, kTableFunction, 0}, {}, 1, Expect::Partials, {0, 0, 0}},
    {"SPLINE", 41, {1, kTableFunction, kAbsent, kAbsent}, {}, 3, Expect::Partials, {2, 0, 0, 0}},
};

class BuiltinFunctionTest : public ModelTest {
 protected:
  // One evaluation of a case's function on args, with both sets of derivatives by every argument.
  double Run(const BuiltinCase& c, const std::vector<double>& args, bool derivatives) {
    // One fixture object serves all rows, and a row that expects an error leaves KSTAT at
    // kErrorStatus, so the model is set up again for each evaluation. The register writes below
    // must follow it.
    SetUp();
    RUNCOM.IMODE = c.mode;
    // Differs from OLD's argument 2.5, so the result tells which was returned: 7.0 in the
    // transient, 2.5 in DC.
    VV(kOldState) = 7.0;
    VV(kRandomState) = 12345.0;
    VV(kDelayNumber) = 3.0;
    VV(kOldHolder) = Reg(kOldState) + 0.1;
    VV(kRandomHolder) = Reg(kRandomState) + 0.1;
    // The points (0,1), (2,5), (4,9) lie on y = 2x + 1. Hence TABL# at 1.5 gives 4 with slope 2
    // and SPLINE at 1 gives 3, while STEPS at 1 holds the 1 of the point before.
    int t = DefineTable({0, 1, 2, 5, 4, 9});
    KK(kTableFunction) = -t;
    TABMAP(kTableId) = kTableFunction;
    std::vector<int> codes;
    for (std::size_t i = 1; i <= args.size(); ++i) codes.push_back(static_cast<int>(i));
    for (int h : c.hidden) codes.push_back(h);
    // Both sets ask for the same arguments, so the columns cover each first derivative twice and
    // each pair once in either order.
    if (derivatives)
      for (std::size_t i = 1; i <= args.size(); ++i)
        DerivativeRequest.firstRequest(static_cast<int>(i)) = DerivativeRequest.secondRequest(static_cast<int>(i)) = 1;
    // DEL looks into its history only in a description that has a time analysis.
    const int requests[4] = {0, c.mode == kTransientKind ? 1 : 0, 0, 0};
    SetDescriptionAnalyses(requests, false);
    const double value = Evaluate(c.n, codes, args, derivatives ? 1 : 0, derivatives ? 1 : 0);
    // The analyses are withdrawn before returning, so the value is held in a local. The derivative
    // columns and KSTAT remain for the caller to read until the next Run.
    SetDescriptionAnalyses(nullptr, false);
    return value;
  }
};

TEST_F(BuiltinFunctionTest, EveryBuiltinWithItsFirstAndSecondDerivatives) {
  for (const BuiltinCase& c : kCases) {
    SCOPED_TRACE(c.label);
    const int r = static_cast<int>(c.args.size());
    double v = Run(c, c.args, c.expect != Expect::ValueOnly);
    if (c.expect == Expect::Error) {
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      EXPECT_EQ(ERRCOM.messageNumber, c.message);
      continue;
    }
    // ASSERT leaves the whole test, so an unexpected error here also skips the rows that follow.
    ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
    // The bound is absolute near 0 and relative for large values: about 6.5e3 for the 6.46e15 of
    // the straight EXP row.
    if (!std::isnan(c.value)) EXPECT_NEAR(v, c.value, 1e-12 * (1 + std::fabs(c.value)));
    if (c.expect == Expect::ValueOnly) continue;
    // Index 0 in either set stands for "not derived", which makes r + 1 choices per set: two
    // arguments give 9 columns.
    ASSERT_EQ(EntryWidth(), (r + 1) * (r + 1));
    // Copied out now because the later Run calls for the differences overwrite the columns.
    std::vector<double> first(r), mixed(r * r);
    for (int i = 1; i <= r; ++i) {
      first[i - 1] = Column(i, 0);
      EXPECT_DOUBLE_EQ(Column(0, i), first[i - 1]) << "second set " << i;
      for (int j = 1; j <= r; ++j) mixed[(i - 1) * r + j - 1] = Column(i, j);
    }
    if (c.expect == Expect::Partials) {
      for (int i = 0; i < r; ++i) EXPECT_NEAR(first[i], c.gradient[i], 1e-12 * (1 + std::fabs(c.gradient[i])));
      for (int k = 0; k < r * r; ++k)
        EXPECT_NEAR(mixed[k], c.hessian.empty() ? 0.0 : c.hessian[k], 1e-12) << "mixed " << k;
      continue;
    }
    // Central differences of the value give the first columns, of the first columns the mixed ones.
    for (int j = 0; j < r; ++j) {
      // The step grows with the argument, so it stays well above rounding: 1e-5 at 0.7, but 4e-4
      // at 40.
      double h = 1e-5 * std::max(1.0, std::fabs(c.args[j]));
      std::vector<double> up = c.args, down = c.args;
      up[j] += h;
      down[j] -= h;
      double fUp = Run(c, up, true);
      // Saved before the downward run replaces the columns; that run's own columns are then read
      // directly in the curvature below.
      std::vector<double> firstUp(r);
      for (int i = 1; i <= r; ++i) firstUp[i - 1] = Column(i, 0);
      double fDown = Run(c, down, true);
      double slope = (fUp - fDown) / (2 * h);
      EXPECT_NEAR(first[j], slope, 1e-6 * (1 + std::fabs(slope))) << "first " << j;
      for (int i = 1; i <= r; ++i) {
        double curvature = (firstUp[i - 1] - Column(i, 0)) / (2 * h);
        // Row i, column j of the mixed block is the change of first derivative i along argument j.
        // The bounds are looser than for listed partials because differences carry truncation and
        // rounding errors.
        EXPECT_NEAR(mixed[(i - 1) * r + j], curvature, 1e-5 * (1 + std::fabs(curvature))) << "mixed " << i;
      }
    }
  }
}

TEST_F(BuiltinFunctionTest, StateFunctionsKeepTheirRegisters) {
  // OLD hands the current value to the integrator and returns the old one.
  const BuiltinCase old{"OLD", 21, {2.5}, {Reg(kOldHolder)}, 7.0, Expect::ValueOnly};
  EXPECT_DOUBLE_EQ(Run(old, old.args, false), 7.0);
  EXPECT_DOUBLE_EQ(VV(kOldState + 1), 2.5);

  // RANDOM draws once per distinct TIME; the first draw at TIME 0 is the state itself.
  const BuiltinCase random{"RANDOM", 28, {}, {Reg(kRandomHolder)}, 0, Expect::ValueOnly};
  // Called for its setup, so the value is dropped. It already draws at TIME 0, and the Evaluate
  // below must still return the first draw.
  Run(random, {}, false);
  std::vector<int> codes{Reg(kRandomHolder)};
  std::vector<double> none;
  EXPECT_DOUBLE_EQ(Evaluate(28, codes, none), 12345.0 / 16777216.0);
  // Register 1 holds TIME; changing it is what permits a new draw.
  VV(1) = 1.0;
  // 69069 · 12345 + 1 = 852656806 is below 2^32 and stays whole. Its remainder by 2^24 is
  // 13796006, which makes the draw about 0.8223.
  double state = std::fmod(69069.0 * 12345.0 + 1.0, 4294967296.0);
  double draw = std::fmod(state, 16777216.0) / 16777216.0;
  EXPECT_DOUBLE_EQ(Evaluate(28, codes, none), draw);
  EXPECT_DOUBLE_EQ(Evaluate(28, codes, none), draw);  // the same TIME again
  // Read after the repeated call, so it also shows that the repeat did not advance the state.
  EXPECT_DOUBLE_EQ(VV(kRandomState), state);
  EXPECT_DOUBLE_EQ(VV(kRandomState + 1), 1.0);

  // ZEROREF before the first accepted step stores nothing and answers 0.
  const BuiltinCase zeroref{"ZEROREF", 29, {0.5, 1}, {0, Reg(kOldHolder)}, 0, Expect::ValueOnly};
  EXPECT_DOUBLE_EQ(Run(zeroref, zeroref.args, false), 0.0);
  // Run fills only the first state register, with 7.0, so a stored argument would show up in these
  // two.
  EXPECT_DOUBLE_EQ(VV(kOldState + 1), 0.0);
  EXPECT_DOUBLE_EQ(VV(kOldState + 2), 0.0);
}

}  // namespace
}  // namespace tirmex::test
