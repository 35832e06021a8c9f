// The minimum-fill (Tinney-Walker) ordering of the pattern, bloc by bloc, and the compressed rows with
// their position maps. Pivot choice, tie-breaks and counts are the method's own, step by step: the least
// fill wins, on equal fill the larger degree, on equal both the earlier variable; a tied branch
// variable waits for one of its nodes; once no remaining variable has a positive fill the rest of the
// bloc follows in index order; fill never couples two blocs. The data structures are the sparse ones:
// sorted neighbour lists instead of a bitmap of n squared bytes, a queue of candidates instead of a
// scan of the bloc at every step, fill counts from marks instead of pair tests.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {
namespace {

// The ordering's failures by message; the stop request has none of its own.
enum OrderingError {
  kNoError = 0,
  kStopRequest = -1,
  kWorkArrays = 880,
  kPivotOrderArray = 881,
  kFillListGrowth = 882,
  kCompressedPattern = 883,
};
int SiteOf(OrderingError e) {
  switch (e) {
    case kFillListGrowth: return 3;
    case kCompressedPattern: return 4;
    case kStopRequest: return 0;
    default: return 1;
  }
}

// The free variables of the bloc, best pivot first. The scan of the bloc takes a variable only when
// it is strictly better than the best so far, in index order: so the least fill, then the larger
// degree, then the lower index. A variable leaves the queue before its counts change and comes back
// once the step has changed them, so the queue is always a valid heap.
class CandidateQueue {
 public:
  CandidateQueue(const RunArray<long long>& fill, const RunArray<int>& degree) : fill_(fill), degree_(degree) {}
  bool Allocate(int n) { return heap_.Allocate(static_cast<long>(n) + 1) && place_.Allocate(static_cast<long>(n) + 1); }
  bool Holds(int v) const { return place_(v) != 0; }
  bool Empty() const { return size_ == 0; }
  int Top() const { return heap_(1); }
  void Insert(int v) {
    if (Holds(v)) return;
    heap_(++size_) = v;
    place_(v) = static_cast<int>(size_);
    Up(size_);
  }
  void Remove(int v) {
    const long at = place_(v);
    if (at == 0) return;
    const int last = heap_(size_--);
    place_(v) = 0;
    if (at > size_) return;
    heap_(at) = last;
    place_(last) = static_cast<int>(at);
    Up(at);
    Down(place_(last));
  }
  void Clear() {
    for (long k = 1; k <= size_; ++k) place_(heap_(k)) = 0;
    size_ = 0;
  }
  void Release() {
    heap_.Release();
    place_.Release();
    size_ = 0;
  }

 private:
  bool Better(int a, int b) const {
    if (fill_(a) != fill_(b)) return fill_(a) < fill_(b);
    if (degree_(a) != degree_(b)) return degree_(a) > degree_(b);
    return a < b;
  }
  void Put(long at, int v) {
    heap_(at) = v;
    place_(v) = static_cast<int>(at);
  }
  void Up(long at) {
    const int v = heap_(at);
    while (at > 1 && Better(v, heap_(at / 2))) {
      Put(at, heap_(at / 2));
      at /= 2;
    }
    Put(at, v);
  }
  void Down(long at) {
    const int v = heap_(at);
    for (;;) {
      long child = 2 * at;
      if (child > size_) break;
      if (child + 1 <= size_ && Better(heap_(child + 1), heap_(child))) ++child;
      if (!Better(heap_(child), v)) break;
      Put(at, heap_(child));
      at = child;
    }
    Put(at, v);
  }
  const RunArray<long long>& fill_;
  const RunArray<int>& degree_;
  RunArray<int> heap_;   // 1..size_
  RunArray<int> place_;  // per variable: its place in heap_, 0 when not queued
  long size_ = 0;
};

// The neighbours of each variable that are still to be eliminated in its own bloc, in index order.
class NeighbourLists {
 public:
  bool Allocate(int n) { return lists_.Allocate(static_cast<long>(n) + 1) && counts_.Allocate(static_cast<long>(n) + 1); }
  bool Reserve(int v, long room) { return lists_(v).Allocate(room); }
  void Append(int v, int u) { lists_(v)(counts_(v)++) = u; }
  void SortList(int v) {
    int* first = lists_(v).Data();
    if (first != nullptr) std::sort(first, first + counts_(v));
  }
  std::span<const int> Of(int v) const { return lists_(v).Stretch(0, counts_(v)); }
  int Count(int v) const { return counts_(v); }
  // Merges increasing partners into v's list (none of them in it yet).
  bool Merge(int v, std::span<const int> partners) {
    RunArray<int>& list = lists_(v);
    const long had = counts_(v);
    const long total = had + static_cast<long>(partners.size());
    if (total > list.Size()) {
      RunArray<int> grown;
      if (!grown.Allocate(std::max(total, 2 * list.Size()))) return false;
      std::merge(list.Data(), list.Data() + had, partners.begin(), partners.end(), grown.Data());
      list = std::move(grown);
    } else {
      // From the back, so that nothing is overwritten before it is read.
      int* a = list.Data();
      long i = had - 1, j = static_cast<long>(partners.size()) - 1, k = total - 1;
      while (j >= 0) a[k--] = (i >= 0 && a[i] > partners[static_cast<std::size_t>(j)]) ? a[i--] : partners[static_cast<std::size_t>(j--)];
    }
    counts_(v) = static_cast<int>(total);
    return true;
  }
  void Remove(int v, int u) {
    int* a = lists_(v).Data();
    const int count = counts_(v);
    int* at = std::lower_bound(a, a + count, u);
    if (at == a + count || *at != u) return;
    std::copy(at + 1, a + count, at);
    --counts_(v);
  }
  void Drop(int v) {
    lists_(v).Release();
    counts_(v) = 0;
  }
  void Release() {
    lists_.Release();
    counts_.Release();
  }

 private:
  RunArray<RunArray<int>> lists_;
  RunArray<int> counts_;
};

class FillOrdering {
 public:
  int Run();

 private:
  bool Fail(OrderingError e) {
    error_ = e;
    return false;
  }
  bool Order();
  bool AllocateWork();
  void ReleaseWork();
  bool BuildNeighbourLists();
  bool OrderBloc(int b, int& base);
  void InitialCounts(int v);
  void ChoosePivot(std::span<const int> variables, int& p);
  void FreeTiedVariable(int p, int b);
  void GatherNeighbourhood(int p);
  void RemovePivotFromNeighbourhoods(int p);
  bool CollectFillPairs();
  void CountNewPairs(int p);
  bool OccupyFillPairs();
  void Eliminate(int p);
  void RequeueChanged();
  bool CompleteWholeSystemFill();
  bool CompressRows();

  int Stamp(int& counter, RunArray<int>& marks) {
    if (counter == INT_MAX) {
      marks.Fill(0);
      counter = 0;
    }
    return ++counter;
  }
  void SetFill(int v, long long value) {
    Changed(v);
    const long long old = fill_(v);
    positive_ += (value > 0 ? 1 : 0) - (old > 0 ? 1 : 0);
    fill_(v) = value;
  }
  // Called before a count of v changes: v leaves the queue until the step is over.
  void Changed(int v) {
    if (changedMark_(v) == changedStamp_) return;
    changedMark_(v) = changedStamp_;
    changed_(changedCount_++) = v;
    queue_.Remove(v);
  }

  SparseMatrixStructureRecord& s_ = SparseMatrixStructure;
  int n_ = 0;
  std::span<const int> variables_;  // the bloc being ordered, in index order
  OrderingError error_ = kNoError;
  NeighbourLists neighbours_;
  RunArray<unsigned char> eliminated_;
  RunArray<long long> fill_;
  RunArray<int> degree_;
  CandidateQueue queue_{fill_, degree_};
  long positive_ = 0;  // remaining variables of the bloc with a positive fill count
  // Marks by stamp: a neighbourhood being tested, membership of N, the variables whose counts moved.
  RunArray<int> mark_, inN_, changedMark_;
  int markStamp_ = 0, nStamp_ = 0, changedStamp_ = 0;
  RunArray<int> changed_;
  long changedCount_ = 0;
  // N: the pivot and its neighbours in index order; nIndex_ maps a member to its place in N.
  RunArray<int> N_, nIndex_;
  int nCount_ = 0;
  // The fill list of one step: the new partners of N[t] at segment t; its room grows by n entries.
  RunArray<int> fillList_;
  long fillLength_ = 0;
  RunArray<int> segmentFirst_, segmentLast_;
  // Every new pair seen from both of its ends: partners of N[t] (lower ones first) at partnerStart_[t].
  RunArray<int> partners_, partnerStart_, partnerCount_;
};

int FillOrdering::Run() {
  TraceEnter("TinneyWalker");
  const bool done = Order();
  ReleaseWork();
  if (!done) return TraceErrorExit("TinneyWalker", SiteOf(error_), error_ > 0 ? error_ : 0);
  TraceEnter("TinneyWalker");
  return 1;
}

bool FillOrdering::Order() {
  n_ = s_.order;
  if (!s_.pivotOrder.Allocate(static_cast<long>(n_) + 2)) return Fail(kPivotOrderArray);
  if (!AllocateWork() || !BuildNeighbourLists()) return Fail(kWorkArrays);
  int base = 0;
  for (int b = 1; b <= s_.blocCount; ++b)
    if (!OrderBloc(b, base)) return false;
  ReleaseWork();
  // The complex AC matrix, and the real Jacobian under dynamic pivoting ("-piv"), are factorised as
  // one system, across blocs: they need every position that eliminating the whole system in this
  // order fills, not only those inside each bloc (a fill they lack would be dropped: wrong factors).
  const bool wholeSystem = RUNCOM.KOMAND(kAcKind) > 0 || (OPTCOM.pivoting != 0 && n_ >= 2);
  if (wholeSystem && s_.blocCount > 1 && !CompleteWholeSystemFill()) return Fail(kWorkArrays);
  return CompressRows();
}

bool FillOrdering::AllocateWork() {
  const long size = static_cast<long>(n_) + 2;
  return neighbours_.Allocate(n_) && eliminated_.Allocate(size) && fill_.Allocate(size) && degree_.Allocate(size) &&
         mark_.Allocate(size) && inN_.Allocate(size) && changedMark_.Allocate(size) && changed_.Allocate(size) &&
         N_.Allocate(size) && nIndex_.Allocate(size) && fillList_.Allocate(std::max(n_, 1)) &&
         segmentFirst_.Allocate(size) && segmentLast_.Allocate(size) && partnerStart_.Allocate(size) &&
         partnerCount_.Allocate(size) && s_.pivotRank.Allocate(static_cast<long>(n_) + 1) && queue_.Allocate(n_);
}

void FillOrdering::ReleaseWork() {
  neighbours_.Release();
  queue_.Release();
  for (RunArray<int>* a : {&degree_, &mark_, &inN_, &changedMark_, &changed_, &N_, &nIndex_, &fillList_,
                           &segmentFirst_, &segmentLast_, &partners_, &partnerStart_, &partnerCount_})
    a->Release();
  eliminated_.Release();
  fill_.Release();
}

// Neighbours are variables of the same bloc: positions that couple two blocs never enter the ordering.
bool FillOrdering::BuildNeighbourLists() {
  auto blocOf = [&](int v) { return BlocOfVariable(s_.blocOf, v); };
  auto sameBloc = [&](int a, int b) { return blocOf(a) == blocOf(b) && blocOf(a) >= 1 && blocOf(a) <= s_.blocCount; };
  RunArray<int>& counts = mark_;  // free until the ordering starts
  for (long q = 0; q < s_.occupancyCount; ++q) {
    const int a = static_cast<int>(s_.occupancy(q) >> 32), b = static_cast<int>(s_.occupancy(q) & 0xffffffffu);
    if (sameBloc(a, b)) ++counts(a), ++counts(b);
  }
  for (int v = 1; v <= n_; ++v)
    if (counts(v) > 0 && !neighbours_.Reserve(v, counts(v))) return false;
  for (long q = 0; q < s_.occupancyCount; ++q) {
    const int a = static_cast<int>(s_.occupancy(q) >> 32), b = static_cast<int>(s_.occupancy(q) & 0xffffffffu);
    if (sameBloc(a, b)) neighbours_.Append(a, b), neighbours_.Append(b, a);
  }
  for (int v = 1; v <= n_; ++v) neighbours_.SortList(v);
  counts.Fill(0);
  return true;
}

// fill(v): the ordered pairs of v's neighbours that are not connected; degree(v): neighbours + 1.
void FillOrdering::InitialCounts(int v) {
  std::span<const int> around = neighbours_.Of(v);
  const int stamp = Stamp(markStamp_, mark_);
  for (int x : around) mark_(x) = stamp;
  long long connected = 0;
  for (int x : around)
    for (int y : neighbours_.Of(x))
      if (mark_(y) == stamp) ++connected;
  const long long d = static_cast<long long>(around.size());
  fill_(v) = d * (d - 1) - connected;
  degree_(v) = static_cast<int>(d) + 1;
}

bool FillOrdering::OrderBloc(int b, int& base) {
  std::span<const int> list = s_.blocVariables.List(b);
  const int c = list[0];
  std::span<const int> variables = list.subspan(1, static_cast<std::size_t>(c));
  variables_ = variables;
  queue_.Clear();
  positive_ = 0;
  for (int k = 1; k <= c; ++k) {
    const int v = variables[static_cast<std::size_t>(k - 1)];
    InitialCounts(v);
    s_.pivotOrder(base + k) = 0;
    eliminated_(v) = 0;
    if (fill_(v) > 0) ++positive_;
    if (s_.freeFlag(v) != 0) queue_.Insert(v);
  }
  int step = 1;
  bool finished = false;
  while (step <= c && !finished) {
    changedStamp_ = Stamp(changedStamp_, changedMark_);
    changedCount_ = 0;
    int p = 0;
    ChoosePivot(variables, p);
    FreeTiedVariable(p, b);
    GatherNeighbourhood(p);
    RemovePivotFromNeighbourhoods(p);
    if (!CollectFillPairs()) return false;
    CountNewPairs(p);
    if (!OccupyFillPairs()) return Fail(kFillListGrowth);
    finished = positive_ - (fill_(p) > 0 ? 1 : 0) == 0;
    if (!ECHCNT(step)) return Fail(kStopRequest);
    Eliminate(p);
    s_.pivotOrder(base + step) = p;
    ++step;
    RequeueChanged();
    if (finished) {
      // No elimination left can fill: the rest follows in index order, free or not.
      for (int v : variables)
        if (eliminated_(v) == 0) {
          eliminated_(v) = 1;
          neighbours_.Drop(v);
          s_.pivotOrder(base + step) = v;
          ++step;
        }
    }
  }
  base += step - 1;
  return true;
}

void FillOrdering::ChoosePivot(std::span<const int> variables, int& p) {
  if (queue_.Empty()) {
    // No free variable: every remaining one becomes free and the choice is made again.
    for (int v : variables)
      if (eliminated_(v) == 0) {
        s_.freeFlag(v) = 1;
        queue_.Insert(v);
      }
  }
  p = queue_.Top();
}

// A voltage source's branch-current variable becomes eligible once one of its nodes is chosen.
void FillOrdering::FreeTiedVariable(int p, int b) {
  const int tied = s_.tiedVariable(p);
  if (tied < 1 || tied > n_) return;
  s_.freeFlag(tied) = 1;
  if (eliminated_(tied) == 0 && BlocOfVariable(s_.blocOf, tied) == b) queue_.Insert(tied);
}

void FillOrdering::GatherNeighbourhood(int p) {
  nStamp_ = Stamp(nStamp_, inN_);
  nCount_ = 0;
  bool placed = false;
  auto add = [&](int v) {
    inN_(v) = nStamp_;
    nIndex_(v) = nCount_;
    N_(nCount_++) = v;
  };
  for (int w : neighbours_.Of(p)) {
    if (!placed && p < w) add(p), placed = true;
    add(w);
  }
  if (!placed) add(p);
}

// Each neighbour w of p loses the unconnected pairs (p, u) of its neighbourhood and one degree.
void FillOrdering::RemovePivotFromNeighbourhoods(int p) {
  for (int w : neighbours_.Of(p)) {
    long long unconnected = 0;
    for (int u : neighbours_.Of(w))
      if (inN_(u) != nStamp_) ++unconnected;  // neither p nor one of its neighbours
    long long f = fill_(w);
    for (long long k = 0; k < unconnected; ++k) {
      f -= 2;
      if (f <= 0) break;
    }
    if (f != fill_(w)) SetFill(w, f);
    Changed(w);
    --degree_(w);
  }
}

// The unconnected pairs of N, each with its lower-numbered member (N is in index order).
bool FillOrdering::CollectFillPairs() {
  fillLength_ = 0;
  for (int t = 0; t < nCount_; ++t) partnerCount_(t) = 0;
  for (int t = 0; t < nCount_; ++t) {
    if (fillLength_ + nCount_ - t >= fillList_.Size() && !fillList_.Resize(fillList_.Size() + std::max(n_, 1)))
      return Fail(kFillListGrowth);
    const int a = N_(t);
    const int stamp = Stamp(markStamp_, mark_);
    for (int x : neighbours_.Of(a)) mark_(x) = stamp;
    segmentFirst_(t) = static_cast<int>(fillLength_);
    for (int u = t + 1; u < nCount_; ++u) {
      const int x = N_(u);
      if (mark_(x) == stamp) continue;
      fillList_(fillLength_++) = x;
      ++partnerCount_(t);
      ++partnerCount_(u);
    }
    segmentLast_(t) = static_cast<int>(fillLength_);
  }
  // Both ends of every pair: lower partners are met first, so each list is in index order.
  long total = 0;
  for (int t = 0; t < nCount_; ++t) {
    partnerStart_(t) = static_cast<int>(total);
    total += partnerCount_(t);
    partnerCount_(t) = 0;
  }
  if (total > partners_.Size() && !partners_.Allocate(std::max(total, 2 * partners_.Size())))
    return Fail(kFillListGrowth);
  for (int t = 0; t < nCount_; ++t)
    for (int q = segmentFirst_(t); q < segmentLast_(t); ++q) {
      const int x = fillList_(q);
      const int u = nIndex_(x);
      partners_(partnerStart_(t) + partnerCount_(t)++) = x;
      partners_(partnerStart_(u) + partnerCount_(u)++) = N_(t);
    }
  return true;
}

// For a new pair {P, Q}, seen from P: a neighbour u of Q already connected to P sees one of its
// unconnected pairs go (once from each end); one that is not, and will not be by this step, is a new
// unconnected pair around Q. Pairs waiting in the fill list are exactly the unconnected pairs of N.
// Integer counts only, so the passes may run grouped by P.
void FillOrdering::CountNewPairs(int p) {
  for (int t = 0; t < nCount_; ++t) {
    if (partnerCount_(t) == 0) continue;
    const int P = N_(t);
    const int stamp = Stamp(markStamp_, mark_);
    for (int x : neighbours_.Of(P)) mark_(x) = stamp;
    for (int k = 0; k < partnerCount_(t); ++k) {
      const int Q = partners_(partnerStart_(t) + k);
      for (int u : neighbours_.Of(Q)) {
        if (u == P || u == p) continue;
        if (mark_(u) == stamp)
          SetFill(u, fill_(u) - 1);
        else if (inN_(u) != nStamp_)
          SetFill(Q, fill_(Q) + 2);
      }
    }
    Changed(P);
    degree_(P) += partnerCount_(t);
  }
}

bool FillOrdering::OccupyFillPairs() {
  for (int t = 0; t < nCount_; ++t) {
    if (partnerCount_(t) == 0) continue;
    const int a = N_(t);
    if (!neighbours_.Merge(a, partners_.Stretch(partnerStart_(t), partnerCount_(t)))) return false;
    for (int q = segmentFirst_(t); q < segmentLast_(t); ++q) {
      if (s_.occupancyCount >= s_.occupancy.Size() && !s_.occupancy.Resize(std::max<long>(1024, 2 * s_.occupancy.Size())))
        return false;
      s_.occupancy(s_.occupancyCount++) = (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(fillList_(q));
    }
  }
  return true;
}

void FillOrdering::Eliminate(int p) {
  queue_.Remove(p);
  eliminated_(p) = 1;
  if (fill_(p) > 0) --positive_;
  fill_(p) = 0;
  degree_(p) = 0;
  for (int w : neighbours_.Of(p)) neighbours_.Remove(w, p);
  neighbours_.Drop(p);
}

void FillOrdering::RequeueChanged() {
  for (long k = 0; k < changedCount_; ++k) {
    const int v = changed_(k);
    if (eliminated_(v) == 0 && s_.freeFlag(v) != 0) queue_.Insert(v);
  }
}

// The fill of eliminating the whole system in pivot order, bloc after bloc, added to the marked
// positions. Symbolic elimination by the elimination tree: the later columns of a pivot are its own
// later neighbours and those its children kept, less itself; its parent is the earliest of them.
// The work is that of the fill itself, never n squared.
bool FillOrdering::CompleteWholeSystemFill() {
  std::uint64_t* pairs = s_.occupancy.Data();
  if (pairs != nullptr) {
    std::sort(pairs, pairs + s_.occupancyCount);
    s_.occupancyCount = std::unique(pairs, pairs + s_.occupancyCount) - pairs;
  }
  const long n1 = static_cast<long>(n_) + 2;
  RunArray<int> rank, laterStart, later, head, next, structStart, structCount, mark;
  if (!rank.Allocate(n1) || !laterStart.Allocate(n1) || !head.Allocate(n1) || !next.Allocate(n1) ||
      !structStart.Allocate(n1) || !structCount.Allocate(n1) || !mark.Allocate(n1))
    return false;
  for (int k = 1; k <= n_; ++k)
    if (const int v = s_.pivotOrder(k); v >= 1 && v <= n_) rank(v) = k;
  auto first = [](std::uint64_t q) { return static_cast<int>(q >> 32); };
  auto second = [](std::uint64_t q) { return static_cast<int>(q & 0xffffffffu); };
  // The later neighbours of each variable in the original marks, as compressed lists.
  const long original = s_.occupancyCount;
  for (long q = 0; q < original; ++q) {
    const int a = first(s_.occupancy(q)), b = second(s_.occupancy(q));
    if (a < 1 || b < 1 || a > n_ || b > n_ || rank(a) == 0 || rank(b) == 0) continue;
    ++laterStart(rank(a) < rank(b) ? a : b);
  }
  long total = 0;
  for (int v = 1; v <= n_ + 1; ++v) {
    const long count = v <= n_ ? laterStart(v) : 0;
    laterStart(v) = static_cast<int>(total);
    total += count;
  }
  if (total > INT_MAX / 2 || !later.Allocate(total + 1)) return false;
  RunArray<int> fillAt;
  if (!fillAt.Allocate(n1)) return false;
  for (int v = 1; v <= n_; ++v) fillAt(v) = laterStart(v);
  for (long q = 0; q < original; ++q) {
    const int a = first(s_.occupancy(q)), b = second(s_.occupancy(q));
    if (a < 1 || b < 1 || a > n_ || b > n_ || rank(a) == 0 || rank(b) == 0) continue;
    if (rank(a) < rank(b))
      later(fillAt(a)++) = b;
    else
      later(fillAt(b)++) = a;
  }
  RunArray<int> pool;
  long used = 0;
  int stamp = 0;
  for (int k = 1; k <= n_; ++k) {
    const int p = s_.pivotOrder(k);
    if (p < 1 || p > n_) continue;
    ++stamp;
    mark(p) = stamp;
    const long begin = used;
    auto add = [&](int u) {
      if (mark(u) == stamp) return true;
      mark(u) = stamp;
      if (used >= pool.Size() && !pool.Resize(std::max<long>(1024, 2 * pool.Size()))) return false;
      pool(used++) = u;
      return true;
    };
    for (int q = laterStart(p); q < laterStart(p + 1); ++q)
      if (!add(later(q))) return false;
    const long own = used;
    for (int c = head(p); c != 0; c = next(c))
      for (int q = structStart(c); q < structStart(c) + structCount(c); ++q)
        if (!add(pool(q))) return false;
    // The positions the children brought are new pairs of the pattern.
    for (long q = own; q < used; ++q) {
      const int u = pool(q), a = std::min(p, u), b = std::max(p, u);
      if (s_.occupancyCount >= s_.occupancy.Size() && !s_.occupancy.Resize(std::max<long>(1024, 2 * s_.occupancy.Size())))
        return false;
      s_.occupancy(s_.occupancyCount++) = (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
    }
    if (used > INT_MAX) return false;
    structStart(p) = static_cast<int>(begin);
    structCount(p) = static_cast<int>(used - begin);
    int parent = 0;
    for (long q = begin; q < used; ++q)
      if (parent == 0 || rank(pool(q)) < rank(parent)) parent = pool(q);
    if (parent != 0) {
      next(p) = head(parent);
      head(parent) = p;
    }
  }
  return true;
}

// The ordered pattern as compressed rows: the full diagonal, every marked position and every fill-in,
// each row in increasing column order; then each row's positions by pivot rank.
bool FillOrdering::CompressRows() {
  std::uint64_t* pairs = s_.occupancy.Data();
  if (pairs != nullptr) {
    std::sort(pairs, pairs + s_.occupancyCount);
    s_.occupancyCount = std::unique(pairs, pairs + s_.occupancyCount) - pairs;
  }
  const long long m = static_cast<long long>(n_) + 2LL * s_.occupancyCount;
  if (m > INT_MAX - 2) return Fail(kCompressedPattern);
  RunArray<int> lower, upper;
  if (!s_.rowStart.Allocate(static_cast<long>(n_) + 2) || !s_.diagonalIndex.Allocate(static_cast<long>(n_) + 1) ||
      !s_.columnIndex.Allocate(m + 1) || !s_.sortedPosition.Allocate(m + 1) ||
      !lower.Allocate(static_cast<long>(n_) + 2) || !upper.Allocate(static_cast<long>(n_) + 2))
    return Fail(kCompressedPattern);
  auto first = [](std::uint64_t q) { return static_cast<int>(q >> 32); };
  auto second = [](std::uint64_t q) { return static_cast<int>(q & 0xffffffffu); };
  for (long q = 0; q < s_.occupancyCount; ++q) ++lower(second(s_.occupancy(q))), ++upper(first(s_.occupancy(q)));
  int position = 1;
  for (int i = 1; i <= n_; ++i) {
    s_.rowStart(i) = position;
    position += lower(i) + 1 + upper(i);
    const int diagonal = s_.rowStart(i) + lower(i);
    s_.columnIndex(diagonal) = i;
    lower(i) = s_.rowStart(i);  // from here on, where the next lower column goes
    upper(i) = diagonal + 1;
  }
  s_.rowStart(n_ + 1) = position;
  // Pairs in increasing (lower, higher) order give every row its columns in increasing order.
  for (long q = 0; q < s_.occupancyCount; ++q) s_.columnIndex(lower(second(s_.occupancy(q)))++) = first(s_.occupancy(q));
  for (long q = 0; q < s_.occupancyCount; ++q) s_.columnIndex(upper(first(s_.occupancy(q)))++) = second(s_.occupancy(q));
  s_.filledNonzeros = static_cast<int>(m);
  for (int k = 1; k <= static_cast<int>(m); ++k) s_.sortedPosition(k) = k;

  for (int k = 1; k <= n_; ++k) {
    const int v = s_.pivotOrder(k);
    if (v >= 1 && v <= n_) s_.pivotRank(v) = k;
  }
  // A stable sort leaves equal ranks (variables in no bloc) in column order, as repeated passes of
  // neighbour exchanges would.
  int* sorted = s_.sortedPosition.Data();
  for (int i = 1; i <= n_; ++i) {
    std::stable_sort(sorted + s_.rowStart(i), sorted + s_.rowStart(i + 1), [&](int a, int b) {
      return s_.pivotRank(s_.columnIndex(a)) < s_.pivotRank(s_.columnIndex(b));
    });
    for (int k = s_.rowStart(i); k < s_.rowStart(i + 1); ++k)
      if (s_.columnIndex(s_.sortedPosition(k)) == i) {
        s_.diagonalIndex(i) = k;
        break;
      }
  }
  return true;
}

}  // namespace

int TinneyWalker() {
  FillOrdering ordering;
  return ordering.Run();
}

}  // namespace tirmex
