// Dynamic pivoting ("-piv") of the real Jacobian (the elimination: dynamic_factorisation.hpp) and the
// solve over its factors.
#include <cmath>

#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/dynamic_factorisation.hpp"
#include "engine/sparse/pivot_chains.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {
namespace {

constexpr int kIllConditionedPivot = 626;
constexpr int kSingularPivot = 627;
// LUFACT's error by local index.
enum LufactError { kUndeterminedVariable = 1 };  // 626 or 627: the pivot of a variable is refused

SparseJacobianRecord& J() { return SparseJacobian; }

// The real Jacobian as the elimination sees it.
struct RealStore {
  using Value = double;
  using Chains = SparseJacobianRecord;
  static constexpr bool kRefusesZeroPivot = false;
  // A factor that underflows to zero still passes over its row. With finite values the entries
  // stay as they are, but a stored diagonal gets its quality set back to 1.
  static constexpr bool kSkipsZeroFactor = false;
  static constexpr bool kPollsSteps = true;
  static constexpr int kPolledOrder = 100;  // larger systems are polled at every step

  Chains& chains() const { return J(); }
  double At(int p) const { return J().luValues(p); }
  void Put(int p, double v) const { J().luValues(p) = v; }
  static double Size(double v) { return std::fabs(v); }
  static double Modulus(double v) { return std::fabs(v); }
  static bool IsZero(double v) { return v == 0.0; }
  static double Over(double a, double b) { return a / b; }
  static double Times(double a, double b) { return a * b; }
  static double Minus(double a, double b) { return a - b; }
  // A row whose largest entry is 4 gets the weight 0.25, so pivot candidates compare by their size
  // relative to their own row.
  static double Scale(double largest) { return 1.0 / largest; }
  static double Rank(double size) { return size; }
  static bool StopRequested() {
    int aborted = 0;
    return REQSTP(-1, aborted) || aborted != 0;
  }
  // The last pivot is not chosen; a zero one cannot be divided by.
  bool LastStep(int row, int column) const {
    const int at = FindInChain(J(), row, column);
    return at != 0 && J().luValues(at) != 0.0;
  }
  // Nothing to keep: SUBLNK finds each pivot again by its column while walking the row.
  void RecordPivot(int, int) const {}
  // The qualifier is needed: the bare name would find this member and recurse.
  bool HasLinkSpace() const { return tirmex::HasLinkSpace(); }
  int Insert(int row, int column) const { return InsertFillEntry(row, column); }
  // Shared with SUBLNK, which overwrites it with the right-hand side, so the weights last only for
  // one factorisation.
  RunArray<double>& scale() const { return J().workVector; }
  // What cancellation left of each diagonal at its last update: 5 less a product of 4 gives 1/9, 3
  // less 3 gives 0.
  RunArray<double>& quality() const { return J().pivotQuality; }
  RunArray<int>& mark() const { return J().workList1; }  // -1 eliminated, a position while a column of the pivot row
  RunArray<int>& recorded() const { return J().workList2; }  // the columns of the pivot row
  RunArray<int>& second() const { return J().workList3; }    // the structure completion's marks
};

}  // namespace

// kFinished also covers a refused pivot, so the caller has to look at errorCode too. After
// kShortOfRoom, restart holds the step to resume from. A shortage arises only before the deferred
// columns are begun, so resetting the row order on re-entry loses no interchange.
DynamicStep LUFACT(double pivotTolerance, int n, int& restart, int& deferredCount, int& maxInterchanges,
                   int& errorCode, bool report) {
  errorCode = 0;
  DynamicFactorisation<RealStore> factorisation(RealStore{}, pivotTolerance, n, deferredCount);
  int interchanges = 0, errorColumn = 0;
  const PivotingStep step = factorisation.Run(restart, interchanges, errorCode, errorColumn);
  if (step == PivotingStep::kStopped) return DynamicStep::kStopped;
  if (step == PivotingStep::kShortOfRoom) return DynamicStep::kShortOfRoom;
  if (errorCode == kNoPivotingError) {
    if (interchanges > maxInterchanges) maxInterchanges = interchanges;
  } else if (errorCode != kPivotGrowthFailed && report) {
    // Holds 80 characters and a terminator; a length outside 1 to 80 is reported as an empty name.
    char name[81] = {};
    const int length = FrameLink.SystemVariableName(errorColumn, name);
    TraceScope trace("LUFACT");
    ERRMSG(kUndeterminedVariable, errorCode == kPivotIllConditioned ? kIllConditionedPivot : kSingularPivot,
           std::string_view(name, static_cast<std::size_t>(length > 0 && length <= 80 ? length : 0)));
  }
  LUFACS();
  return DynamicStep::kFinished;
}

// Needs factors that LUFACT finished with errorCode 0, since the pivots are divided by untested.
bool SUBLNK(std::span<const double> b, std::span<double> x) {
  SparseJacobianRecord& s = J();
  const int n = s.order;
  RunArray<int>& done = s.workList4;
  for (int v = 1; v <= n; ++v) {
    done(v) = 0;
    // Both sweeps work from this copy, so writing x cannot disturb a right-hand side still to be
    // read, even if the spans overlap.
    s.workVector(v) = b[static_cast<std::size_t>(v - 1)];
  }
  // Forward sweep: columns already done hold the factors. These were divided by their pivots
  // during elimination, so no division follows here. With row 5 and column 3 at a step, b of row 5
  // is reduced and stored as x of variable 3.
  for (int k = 1; k <= n; ++k) {
    const int r = s.rowOrder(k);
    double sum = s.workVector(r);
    for (int p = s.rowHead(r); p != 0; p = s.link(p))
      if (const int j = s.columnIndex(p); done(j) != 0) sum -= x[static_cast<std::size_t>(j - 1)] * s.luValues(p);
    const int c = s.pivotOrder(k);
    x[static_cast<std::size_t>(c - 1)] = sum;
    done(c) = 1;
  }
  // Backward sweep: done now falls back to 0 as variables are solved, so a zero mark selects the
  // later columns, and the factors, still marked 1, are passed over.
  for (int k = n; k >= 1; --k) {
    const int c = s.pivotOrder(k);
    const int r = s.rowOrder(k);
    double sum = x[static_cast<std::size_t>(c - 1)];
    double d = 0.0;
    for (int p = s.rowHead(r); p != 0; p = s.link(p)) {
      const int j = s.columnIndex(p);
      if (j == c)
        d = s.luValues(p);
      else if (done(j) == 0)
        sum -= x[static_cast<std::size_t>(j - 1)] * s.luValues(p);
    }
    done(c) = 0;
    x[static_cast<std::size_t>(c - 1)] = sum / d;
  }
  SUBCNT();
  return true;
}

// Asked before a deferral touches the chains, so the step can be retaken after growth. With order
// 100 and a target of 1000, nextFree may be at most 800.
bool HasLinkSpace() {
  const SparseJacobianRecord& s = J();
  return static_cast<long>(s.nextFree) + 2L * s.order <= s.growthTarget;
}

int InsertFillEntry(const int& row, const int& column) {
  SparseJacobianRecord& s = J();
  // A fill-in must start at zero, because the elimination subtracts its product from whatever is
  // stored there.
  return InsertChainEntry(s, row, column, IncreaseJacSize, [&s](int at) { s.luValues(at) = 0.0; });
}

}  // namespace tirmex
