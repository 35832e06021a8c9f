#pragma once
// Dynamic pivoting over the sorted row chains (pivot_chains.hpp), one elimination for the real
// Jacobian and the complex AC matrix: the ordering's sequence is kept while its diagonal pivots are
// acceptable; a column whose pivot is not is deferred to the end, its structure completed with
// fill-ins, and the deferred columns are factorised last with partial pivoting on row-scaled values.
// Values are never scaled: the scales only weigh the pivot decisions.
//
// The matrix comes as a Store, which names its value type and what differs between the two:
//   Value At(p), void Put(p, v)      the value at a position
//   double Size(v), bool IsZero(v)   the size the comparisons weigh, the zero test
//   double Modulus(v)                the diagonal's size in the fixed-order test
//   Value Over(a, b), Times, Minus   the arithmetic, in the form the factors depend on
//   double Scale(largest)            a row's weight from its largest entry
//   double Rank(size)                a candidate's weight in the tail's pivot choice
//   kRefusesZeroPivot                a zero diagonal is bad under any tolerance
//   kSkipsZeroFactor                 a factor that came out zero changes nothing in its row
//   kPollsSteps, kPolledOrder, StopRequested()   a stop request polled at every step of systems
//                                    larger than kPolledOrder
//   bool LastStep(row, column)       the tail's last pivot (false: singular)
//   void RecordPivot(row, p)         where each row's pivot stands
//   bool HasLinkSpace(), int Insert(row, column)   room and fill-ins for a deferral
//   chains(), scale(), quality(), mark(), recorded(), second()   the record and its work arrays
#include <cmath>
#include <utility>

#include "engine/frame/run_arrays.hpp"
#include "engine/sparse/pivot_chains.hpp"

namespace tirmex {

enum class PivotingStep { kFinished, kShortOfRoom, kStopped };
enum PivotingError { kNoPivotingError = 0, kPivotIllConditioned = 1, kPivotSingular = 2, kPivotGrowthFailed = 3 };

template <class Store>
class DynamicFactorisation {
 public:
  using Value = typename Store::Value;
  DynamicFactorisation(Store store, double tolerance, int n, int& deferred)
      : m_(store), s_(store.chains()), t_(tolerance), n_(n), deferred_(deferred) {}

  // From step restart to n. kShortOfRoom sets restart to the step to take again once the store
  // has grown. error: a PivotingError; errorColumn the column it names.
  PivotingStep Run(int& restart, int& interchanges, int& error, int& errorColumn);

 private:
  enum class Outcome { kDone, kTakeAgain, kShortOfRoom, kEnded };
  static constexpr double kLostDiagonal = 1e-12;
  void StartCall(int restart);
  void ClearRecordedColumns();
  Outcome FixedOrderStep(int k, int c);
  void Eliminate(int c, Value d);
  void TailStep(int k, int c);
  int Find(int r, int c) const { return FindInChain(s_, r, c); }

  Store m_;
  typename Store::Chains& s_;
  double t_;
  int n_;
  int& deferred_;
  int interchanges_ = 0;
  int error_ = kNoPivotingError;
  int errorColumn_ = 0;
  int recordedCount_ = 0;  // the columns with a positive mark, in recorded()
};

template <class Store>
void DynamicFactorisation<Store>::StartCall(int restart) {
  for (int r = 1; r <= n_; ++r) {
    double largest = 0.0;
    for (int p = s_.rowHead(r); p != 0; p = s_.link(p)) largest = std::fmax(largest, Store::Size(m_.At(p)));
    m_.scale()(r) = Store::Scale(largest);
    s_.rowOrder(r) = s_.pivotOrder(r);
    m_.quality()(r) = 1.0;
    m_.mark()(r) = 0;
  }
  for (int k = 1; k < restart; ++k) m_.mark()(s_.pivotOrder(k)) = -1;
  recordedCount_ = 0;
}

template <class Store>
void DynamicFactorisation<Store>::ClearRecordedColumns() {
  RunArray<int>& mark = m_.mark();
  RunArray<int>& recorded = m_.recorded();
  for (int q = 1; q <= recordedCount_; ++q)
    if (mark(recorded(q)) > 0) mark(recorded(q)) = 0;
  recordedCount_ = 0;
}

template <class Store>
PivotingStep DynamicFactorisation<Store>::Run(int& restart, int& interchanges, int& error, int& errorColumn) {
  StartCall(restart);
  int k = restart;
  while (k <= n_ && error_ == kNoPivotingError) {
    if (Store::kPollsSteps && n_ > Store::kPolledOrder && Store::StopRequested()) return PivotingStep::kStopped;
    const int c = s_.pivotOrder(k);
    if (k <= n_ - deferred_) {
      const Outcome outcome = FixedOrderStep(k, c);
      if (outcome == Outcome::kShortOfRoom) {
        restart = k;
        return PivotingStep::kShortOfRoom;
      }
      if (outcome == Outcome::kTakeAgain) continue;
    } else {
      TailStep(k, c);
    }
    ++k;
  }
  interchanges = interchanges_;
  error = error_;
  errorColumn = errorColumn_;
  return PivotingStep::kFinished;
}

template <class Store>
typename DynamicFactorisation<Store>::Outcome DynamicFactorisation<Store>::FixedOrderStep(int k, int c) {
  RunArray<int>& mark = m_.mark();
  RunArray<int>& recorded = m_.recorded();
  mark(c) = -1;
  ClearRecordedColumns();
  Value d{};
  int diagonalAt = 0;
  double rowLargest = 0.0, columnLargest = 0.0;
  for (int p = s_.rowHead(c); p != 0; p = s_.link(p)) {
    const int j = s_.columnIndex(p);
    if (j == c) {
      d = m_.At(p);
      diagonalAt = p;
      continue;
    }
    if (mark(j) < 0) continue;
    mark(j) = p;
    recorded(++recordedCount_) = j;
    rowLargest = std::fmax(rowLargest, Store::Size(m_.At(p)));
    if (const int q = Find(j, c); q != 0)
      columnLargest = std::fmax(columnLargest, Store::Size(m_.At(q)) * m_.scale()(j));
  }
  const double modulus = Store::Modulus(d);
  const double reference = std::fmax(rowLargest, columnLargest);
  // A zero pivot passes the modulus test only under a tolerance of 0 or below.
  const bool bad = (modulus == 0.0 && (rowLargest == 0.0 || columnLargest == 0.0)) || modulus < t_ * reference ||
                   (Store::kRefusesZeroPivot && modulus == 0.0);
  if (recordedCount_ == 0) {
    // The last column of its part: only the cancellation of its diagonal can tell against it.
    if (m_.quality()(c) < kLostDiagonal) error_ = kPivotIllConditioned;
    if (m_.quality()(c) == 0.0) error_ = kPivotSingular;
    if (error_ != kNoPivotingError) {
      errorColumn_ = c;
      return Outcome::kEnded;
    }
  }
  if (!bad) {
    m_.RecordPivot(s_.rowOrder(k), diagonalAt);
    Eliminate(c, d);
    return Outcome::kDone;
  }
  if (!m_.HasLinkSpace()) return Outcome::kShortOfRoom;
  if (!DeferColumn(s_, mark, m_.second(), n_, k, c, deferred_, [this](const int& row, const int& column) {
        return m_.Insert(row, column);
      })) {
    error_ = kPivotGrowthFailed;
    return Outcome::kEnded;
  }
  return Outcome::kTakeAgain;
}

template <class Store>
void DynamicFactorisation<Store>::Eliminate(int c, Value d) {
  RunArray<int>& mark = m_.mark();
  for (int q = 1; q <= recordedCount_; ++q) {
    const int j = m_.recorded()(q);
    const int at = Find(j, c);
    if (at == 0 || Store::IsZero(m_.At(at))) continue;
    const Value l = Store::Over(m_.At(at), d);
    m_.Put(at, l);
    if (Store::kSkipsZeroFactor && Store::IsZero(l)) continue;
    for (int p = s_.rowHead(j); p != 0; p = s_.link(p)) {
      const int m = s_.columnIndex(p);
      if (mark(m) <= 0) continue;
      const Value old = m_.At(p);
      const Value product = Store::Times(l, m_.At(mark(m)));
      const Value updated = Store::Minus(old, product);
      m_.Put(p, updated);
      if (m == j)
        m_.quality()(j) = Store::IsZero(old) && Store::IsZero(product)
                              ? 1.0
                              : Store::Size(updated) / (Store::Size(old) + Store::Size(product));
    }
  }
}

template <class Store>
void DynamicFactorisation<Store>::TailStep(int k, int c) {
  if (k == n_) {
    if (!m_.LastStep(s_.rowOrder(k), c)) {
      error_ = kPivotSingular;
      errorColumn_ = c;
    }
    return;
  }
  double best = 0.0;
  int winner = 0;
  for (int q = k; q <= n_; ++q) {
    const int r = s_.rowOrder(q);
    const int at = Find(r, c);
    const double size = at == 0 ? 0.0 : Store::Rank(Store::Size(m_.At(at)) * m_.scale()(r));
    if (size > best) best = size, winner = q;
  }
  if (winner == 0) {
    error_ = kPivotSingular;
    errorColumn_ = c;
    return;
  }
  if (winner != k) {
    std::swap(s_.rowOrder(k), s_.rowOrder(winner));
    ++interchanges_;
  }
  const int pivotRow = s_.rowOrder(k);
  RunArray<int>& mark = m_.mark();
  ClearRecordedColumns();
  Value pivot{};
  for (int p = s_.rowHead(pivotRow); p != 0; p = s_.link(p)) {
    const int j = s_.columnIndex(p);
    if (j == c) {
      pivot = m_.At(p);
      m_.RecordPivot(pivotRow, p);
    }
    if (mark(j) < 0) continue;
    mark(j) = p;
    m_.recorded()(++recordedCount_) = j;
  }
  mark(c) = -1;
  for (int q = k + 1; q <= n_; ++q) {
    const int r = s_.rowOrder(q);
    const int at = Find(r, c);
    if (at == 0 || Store::IsZero(m_.At(at))) continue;
    const Value l = Store::Over(m_.At(at), pivot);
    for (int p = s_.rowHead(r); p != 0; p = s_.link(p))
      if (const int j = s_.columnIndex(p); mark(j) > 0) m_.Put(p, Store::Minus(m_.At(p), Store::Times(l, m_.At(mark(j)))));
    m_.Put(at, l);
  }
}

}  // namespace tirmex
