// Dynamic pivoting ("-piv"): the ordering's sequence is kept while its diagonal pivots are acceptable;
// a column whose pivot is not is deferred to the end, its structure completed with fill-ins linked
// into the sorted row chains, and the deferred columns are factorised last with partial pivoting on
// row-scaled values. Values are never scaled: the scales only weigh the pivot decisions.
#include <cmath>

#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/pivot_chains.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {
namespace {

constexpr int kIllConditionedPivot = 626;
constexpr int kSingularPivot = 627;
constexpr int kPolledOrder = 100;  // larger systems are polled at every step
constexpr double kLostDiagonal = 1e-12;

enum PivotError { kNoPivotError = 0, kIllConditioned = 1, kSingular = 2, kGrowthFailed = 3 };

SparseJacobianRecord& J() { return SparseJacobian; }

int FindInChain(int r, int c) { return FindInChain(J(), r, c); }

class DynamicFactorisation {
 public:
  DynamicFactorisation(double tolerance, int n, int& deferred, bool report)
      : t_(tolerance), n_(n), deferred_(deferred), report_(report) {}
  DynamicStep Run(int& restart, int& maxInterchanges, int& errorCode);

 private:
  void StartCall(int restart);
  void ClearRecordedColumns();
  // Fixed-order step k: true when the step is done (a good pivot, or an error ended the work);
  // false when the column was deferred and step k is to be taken again.
  enum class Outcome { kDone, kTakeAgain, kShortOfRoom, kEnded };
  Outcome FixedOrderStep(int k, int c);
  void Eliminate(int c, double d);
  bool Defer(int k, int c);
  Outcome TailStep(int k, int c);

  double t_;
  int n_;
  int& deferred_;
  bool report_;  // a singular or ill-conditioned column is reported (else only its code is given)
  int interchanges_ = 0;
  int error_ = kNoPivotError;
  int errorColumn_ = 0;
  int recordedCount_ = 0;  // the columns with a positive mark, in workList2
  SparseJacobianRecord& s_ = J();
  RunArray<double>& scale_ = J().workVector;
  RunArray<double>& quality_ = J().pivotQuality;
  RunArray<int>& mark_ = J().workList1;     // -1 eliminated, a position while a column of the pivot row
  RunArray<int>& recorded_ = J().workList2;  // the columns of the pivot row (the list L)
  RunArray<int>& second_ = J().workList3;    // the structure completion's marks
};

void DynamicFactorisation::StartCall(int restart) {
  for (int r = 1; r <= n_; ++r) {
    double largest = 0.0;
    for (int p = s_.rowHead(r); p != 0; p = s_.link(p))
      if (std::fabs(s_.luValues(p)) > largest) largest = std::fabs(s_.luValues(p));
    scale_(r) = 1.0 / largest;
    s_.rowOrder(r) = s_.pivotOrder(r);
    quality_(r) = 1.0;
    mark_(r) = 0;
  }
  for (int k = 1; k < restart; ++k) mark_(s_.pivotOrder(k)) = -1;
  recordedCount_ = 0;
}

void DynamicFactorisation::ClearRecordedColumns() {
  for (int q = 1; q <= recordedCount_; ++q)
    if (mark_(recorded_(q)) > 0) mark_(recorded_(q)) = 0;
  recordedCount_ = 0;
}

DynamicStep DynamicFactorisation::Run(int& restart, int& maxInterchanges, int& errorCode) {
  StartCall(restart);
  int k = restart;
  while (k <= n_ && error_ == kNoPivotError) {
    if (n_ > kPolledOrder) {
      int aborted = 0;
      if (REQSTP(-1, aborted) || aborted != 0) return DynamicStep::kStopped;
    }
    const int c = s_.pivotOrder(k);
    if (k <= n_ - deferred_) {
      const Outcome outcome = FixedOrderStep(k, c);
      if (outcome == Outcome::kShortOfRoom) {
        restart = k;
        return DynamicStep::kShortOfRoom;
      }
      if (outcome == Outcome::kTakeAgain) continue;
    } else {
      TailStep(k, c);
    }
    ++k;
  }
  if (error_ == kNoPivotError) {
    if (interchanges_ > maxInterchanges) maxInterchanges = interchanges_;
  } else if (error_ != kGrowthFailed && report_) {
    char name[81] = {};
    const int length = FrameLink.SystemVariableName(errorColumn_, name);
    TraceScope trace("LUFACT");
    ERRMSG(1, error_ == kIllConditioned ? kIllConditionedPivot : kSingularPivot,
           std::string_view(name, static_cast<std::size_t>(length > 0 && length <= 80 ? length : 0)));
  }
  errorCode = error_;
  LUFACS();
  return DynamicStep::kFinished;
}

DynamicFactorisation::Outcome DynamicFactorisation::FixedOrderStep(int k, int c) {
  mark_(c) = -1;
  ClearRecordedColumns();
  double d = 0.0, rowLargest = 0.0, columnLargest = 0.0;
  for (int p = s_.rowHead(c); p != 0; p = s_.link(p)) {
    const int j = s_.columnIndex(p);
    if (j == c) {
      d = s_.luValues(p);
      continue;
    }
    if (mark_(j) < 0) continue;
    mark_(j) = p;
    recorded_(++recordedCount_) = j;
    if (std::fabs(s_.luValues(p)) > rowLargest) rowLargest = std::fabs(s_.luValues(p));
    if (const int q = FindInChain(j, c); q != 0) {
      const double scaled = std::fabs(s_.luValues(q)) * scale_(j);
      if (scaled > columnLargest) columnLargest = scaled;
    }
  }
  const double reference = rowLargest > columnLargest ? rowLargest : columnLargest;
  const bool bad = (d == 0.0 && (rowLargest == 0.0 || columnLargest == 0.0)) || std::fabs(d) < t_ * reference;
  if (recordedCount_ == 0) {
    // The last column of its part: only the cancellation of its diagonal can tell against it.
    if (quality_(c) < kLostDiagonal) error_ = kIllConditioned;
    if (quality_(c) == 0.0) error_ = kSingular;
    if (error_ != kNoPivotError) {
      errorColumn_ = c;
      return Outcome::kEnded;
    }
  }
  if (!bad) {
    Eliminate(c, d);
    return Outcome::kDone;
  }
  if (!HasLinkSpace()) return Outcome::kShortOfRoom;
  if (!Defer(k, c)) {
    error_ = kGrowthFailed;
    return Outcome::kEnded;
  }
  return Outcome::kTakeAgain;
}

void DynamicFactorisation::Eliminate(int c, double d) {
  for (int q = 1; q <= recordedCount_; ++q) {
    const int j = recorded_(q);
    const int at = FindInChain(j, c);
    if (at == 0 || s_.luValues(at) == 0.0) continue;
    const double l = s_.luValues(at) / d;
    s_.luValues(at) = l;
    for (int p = s_.rowHead(j); p != 0; p = s_.link(p)) {
      const int m = s_.columnIndex(p);
      if (mark_(m) <= 0) continue;
      const double old = s_.luValues(p);
      const double product = l * s_.luValues(mark_(m));
      s_.luValues(p) = old - product;
      if (m == j)
        quality_(j) = (old == 0.0 && product == 0.0) ? 1.0 : std::fabs(s_.luValues(p)) / (std::fabs(old) + std::fabs(product));
    }
  }
}

bool DynamicFactorisation::Defer(int k, int c) {
  return DeferColumn(s_, mark_, second_, n_, k, c, deferred_, InsertFillEntry);
}

DynamicFactorisation::Outcome DynamicFactorisation::TailStep(int k, int c) {
  if (k == n_) {
    // The last pivot is not chosen; a zero one cannot be divided by.
    const int at = FindInChain(s_.rowOrder(k), c);
    if (at == 0 || s_.luValues(at) == 0.0) {
      error_ = kSingular;
      errorColumn_ = c;
    }
    return Outcome::kEnded;
  }
  double best = -1.0;
  int winner = 0;
  for (int q = k; q <= n_; ++q) {
    const int r = s_.rowOrder(q);
    const int at = FindInChain(r, c);
    const double size = at == 0 ? 0.0 : std::fabs(s_.luValues(at)) * scale_(r);
    if (size > best) best = size, winner = q;
  }
  if (winner == 0 || best == 0.0) {
    error_ = kSingular;
    errorColumn_ = c;
    return Outcome::kEnded;
  }
  if (winner != k) {
    std::swap(s_.rowOrder(k), s_.rowOrder(winner));
    ++interchanges_;
  }
  const int pivotRow = s_.rowOrder(k);
  ClearRecordedColumns();
  double pivot = 0.0;
  for (int p = s_.rowHead(pivotRow); p != 0; p = s_.link(p)) {
    const int j = s_.columnIndex(p);
    if (j == c) pivot = s_.luValues(p);
    if (mark_(j) < 0) continue;
    mark_(j) = p;
    recorded_(++recordedCount_) = j;
  }
  mark_(c) = -1;
  for (int q = k + 1; q <= n_; ++q) {
    const int r = s_.rowOrder(q);
    const int at = FindInChain(r, c);
    if (at == 0 || s_.luValues(at) == 0.0) continue;
    const double l = s_.luValues(at) / pivot;
    for (int p = s_.rowHead(r); p != 0; p = s_.link(p))
      if (const int j = s_.columnIndex(p); mark_(j) > 0) s_.luValues(p) = s_.luValues(p) - l * s_.luValues(mark_(j));
    s_.luValues(at) = l;
  }
  return Outcome::kDone;
}

}  // namespace

DynamicStep LUFACT(double pivotTolerance, int n, int& restart, int& deferredCount, int& maxInterchanges,
                   int& errorCode, bool report) {
  errorCode = 0;
  DynamicFactorisation factorisation(pivotTolerance, n, deferredCount, report);
  return factorisation.Run(restart, maxInterchanges, errorCode);
}

bool SUBLNK(std::span<const double> b, std::span<double> x) {
  SparseJacobianRecord& s = J();
  const int n = s.order;
  RunArray<int>& done = s.workList4;
  for (int v = 1; v <= n; ++v) {
    done(v) = 0;
    s.workVector(v) = b[static_cast<std::size_t>(v - 1)];
  }
  for (int k = 1; k <= n; ++k) {
    const int r = s.rowOrder(k);
    double sum = s.workVector(r);
    for (int p = s.rowHead(r); p != 0; p = s.link(p))
      if (const int j = s.columnIndex(p); done(j) != 0) sum -= x[static_cast<std::size_t>(j - 1)] * s.luValues(p);
    const int c = s.pivotOrder(k);
    x[static_cast<std::size_t>(c - 1)] = sum;
    done(c) = 1;
  }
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

bool HasLinkSpace() {
  const SparseJacobianRecord& s = J();
  return static_cast<long>(s.nextFree) + 2L * s.order <= s.growthTarget;
}

int InsertFillEntry(const int& row, const int& column) {
  SparseJacobianRecord& s = J();
  return InsertChainEntry(s, row, column, IncreaseJacSize, [&s](int at) { s.luValues(at) = 0.0; });
}

}  // namespace tirmex
