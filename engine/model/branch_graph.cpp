// The branch graph of the impedance branches and its loop search. The search spreads from the
// reference node one connected part after the other; the order in which it visits nodes and branches
// decides which loop it reports, so passes visit the reached nodes in index order exactly as a scan of
// all nodes would, while only the reached ones are looked at.
#include "engine/model/branch_graph.hpp"

#include <algorithm>
#include <functional>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

BranchGraphRecord BranchGraph;

namespace {

BranchGraphRecord& G() { return BranchGraph; }

// The search's record per node (entry 0 never read) and its work lists.
class LoopSearch {
 public:
  explicit LoopSearch(std::span<int> loop) : loop_(loop) {}
  int Run();

 private:
  bool Allocate();
  void ResetTouched(bool expandedToo);
  void Reach(int node, int parent, int via) {
    if (parent_(node) == -1 && via_(node) == 0 && expanded_(node) == 0) touched_(touchedCount_++) = node;
    parent_(node) = parent;
    via_(node) = via;
  }
  void Write(int k, int id) {
    if (k >= 1 && static_cast<std::size_t>(k) <= loop_.size()) loop_[static_cast<std::size_t>(k - 1)] = id;
  }
  // The count written (a loop longer than the list is cut to its room).
  int Written(int k) const { return std::min<long>(k, static_cast<long>(loop_.size())); }
  int RootLoops(int root);
  void EnterRootBranches(int root);
  int Spread();
  int LoopList(int i, int o, int closing, int root);

  std::span<int> loop_;
  int n_ = 0;
  int count_ = 0;  // branches left in the array
  RunArray<int> parent_, via_, expanded_;
  RunArray<int> touched_;
  long touchedCount_ = 0;
  RunArray<int> stamp_, chainStep_;
  int stampValue_ = 0;
  RunArray<int> incidenceStart_, incidence_;
  RunArray<int> thisPass_, nextPass_;
};

bool LoopSearch::Allocate() {
  const long size = static_cast<long>(n_) + 1;
  if (!parent_.Allocate(size) || !via_.Allocate(size) || !expanded_.Allocate(size) || !touched_.Allocate(3 * size) ||
      !stamp_.Allocate(size) || !chainStep_.Allocate(size) || !incidenceStart_.Allocate(size + 1) ||
      !incidence_.Allocate(2L * count_ + 1) || !thisPass_.Allocate(size) || !nextPass_.Allocate(size))
    return false;
  parent_.Fill(-1);
  return true;
}

// Records 1..n back to {-1, 0, 0} (or only parent and branch): only those the search wrote.
void LoopSearch::ResetTouched(bool expandedToo) {
  for (long k = 0; k < touchedCount_; ++k) {
    const int node = touched_(k);
    parent_(node) = -1;
    via_(node) = 0;
    if (expandedToo) expanded_(node) = 0;
  }
  if (expandedToo) touchedCount_ = 0;
}

// A branch closing on itself, or two branches joining the root to one node.
int LoopSearch::RootLoops(int root) {
  for (int t = 1; t <= count_; ++t) {
    const BranchTriple& b = G().branches(t);
    if (b.nodeA == b.nodeB) {
      Write(1, b.branchId);
      return Written(1);
    }
    if (b.nodeA != root && b.nodeB != root) continue;
    const int o = b.nodeA == root ? b.nodeB : b.nodeA;
    G().nodeMarks(o) = 1;
    if (parent_(o) != -1) {
      Write(1, via_(o));
      Write(2, b.branchId);
      return Written(2);
    }
    Reach(o, root, b.branchId);
  }
  return 0;
}

// The root's branches that lead on into the graph start the spreading; then every branch at the root
// leaves the array.
void LoopSearch::EnterRootBranches(int root) {
  const int stamp = ++stampValue_;
  for (int t = 1; t <= count_; ++t) {
    const BranchTriple& b = G().branches(t);
    if (b.nodeA != root && b.nodeB != root) stamp_(b.nodeA) = stamp_(b.nodeB) = stamp;
  }
  for (int t = 1; t <= count_; ++t) {
    BranchTriple& b = G().branches(t);
    if (b.nodeA != root && b.nodeB != root) continue;
    const int o = b.nodeA == root ? b.nodeB : b.nodeA;
    if (stamp_(o) == stamp && b.branchId > 0) b.branchId = -b.branchId;
  }
  for (int t = 1; t <= count_; ++t) {
    const BranchTriple& b = G().branches(t);
    if (b.branchId >= 0 || (b.nodeA != root && b.nodeB != root)) continue;
    Reach(b.nodeA == root ? b.nodeB : b.nodeA, root, -b.branchId);
  }
  int kept = 0;
  for (int t = 1; t <= count_; ++t) {
    const BranchTriple b = G().branches(t);
    if (b.nodeA != root && b.nodeB != root) G().branches(++kept) = b;
  }
  count_ = kept;
}

// Passes over the reached, unexpanded nodes in index order; a node reached during a pass is expanded
// in the same pass when its index is higher than the node being expanded, else in the next one.
int LoopSearch::Spread() {
  for (int i = 0; i <= n_ + 1; ++i) incidenceStart_(i) = 0;
  for (int t = 1; t <= count_; ++t) {
    ++incidenceStart_(G().branches(t).nodeA);
    ++incidenceStart_(G().branches(t).nodeB);
  }
  int total = 0;
  for (int i = 0; i <= n_; ++i) {
    const int c = incidenceStart_(i);
    incidenceStart_(i) = total;
    total += c;
  }
  incidenceStart_(n_ + 1) = total;
  {
    RunArray<int>& next = chainStep_;  // free until a loop is listed
    for (int i = 0; i <= n_; ++i) next(i) = incidenceStart_(i);
    for (int t = 1; t <= count_; ++t) {
      incidence_(next(G().branches(t).nodeA)++) = t;
      incidence_(next(G().branches(t).nodeB)++) = t;
    }
  }
  long passCount = 0, nextCount = 0;
  const int listed = ++stampValue_;
  for (long k = 0; k < touchedCount_; ++k) {
    const int node = touched_(k);
    if (node < 1 || parent_(node) == -1 || expanded_(node) != 0 || stamp_(node) == listed) continue;
    stamp_(node) = listed;
    thisPass_(passCount++) = node;
  }
  std::make_heap(thisPass_.Data(), thisPass_.Data() + passCount, std::greater<int>());
  for (;;) {
    long used = 0;
    while (passCount > 0) {
      std::pop_heap(thisPass_.Data(), thisPass_.Data() + passCount, std::greater<int>());
      const int i = thisPass_(--passCount);
      if (expanded_(i) != 0) continue;
      for (int q = incidenceStart_(i); q < incidenceStart_(i + 1); ++q) {
        BranchTriple& b = G().branches(incidence_(q));
        if (b.branchId <= 0) continue;
        const int o = b.nodeA == i ? b.nodeB : b.nodeA;
        G().nodeMarks(o) = 1;
        if (parent_(o) != -1) return LoopList(i, o, b.branchId, -1);
        Reach(o, i, b.branchId);
        if (o > i) {
          thisPass_(passCount++) = o;
          std::push_heap(thisPass_.Data(), thisPass_.Data() + passCount, std::greater<int>());
        } else {
          nextPass_(nextCount++) = o;
        }
        expanded_(i) = 1;
        b.branchId = -b.branchId;
        ++used;
      }
    }
    if (used == 0) return 0;
    std::swap(thisPass_, nextPass_);
    passCount = nextCount;
    nextCount = 0;
    std::make_heap(thisPass_.Data(), thisPass_.Data() + passCount, std::greater<int>());
  }
}

// The loop through the closing branch at node i, whose other end o was reached before: from o up to
// the first node on i's chain of parents, then down that chain to i and through the closing branch.
int LoopSearch::LoopList(int i, int o, int closing, int) {
  const int stamp = ++stampValue_;
  int steps = 0;
  for (int x = i;; x = parent_(x)) {
    stamp_(x) = stamp;
    chainStep_(x) = steps++;
    if (x == 0 || parent_(x) == -1) break;  // the root of this part
  }
  int k = 0;
  int node = o;
  do {
    Write(++k, via_(node));
    node = parent_(node);
  } while (node >= 0 && stamp_(node) != stamp);
  const int down = node >= 0 ? chainStep_(node) : 0;
  // Closing branch, then the branches from i up to the common node: written in reverse behind.
  Write(k + down + 1, closing);
  int x = i;
  for (int d = down; d >= 1; --d) {
    Write(k + d, via_(x));
    x = parent_(x);
  }
  return Written(k + down + 1);
}

int LoopSearch::Run() {
  n_ = G().nodeMarks.Size() > 0 ? static_cast<int>(G().nodeMarks.Size()) - 1 : 0;
  count_ = G().branchCount;
  if (!Allocate()) return -1;
  int root = 0;
  for (;;) {
    ResetTouched(true);
    if (int k = RootLoops(root); k > 0) return k;
    ResetTouched(false);
    EnterRootBranches(root);
    if (int k = Spread(); k > 0) return k;
    int kept = 0;
    for (int t = 1; t <= count_; ++t) {
      const BranchTriple b = G().branches(t);
      if (b.branchId > 0) G().branches(++kept) = b;
    }
    count_ = kept;
    if (count_ == 0) return 0;
    root = G().branches(1).nodeA;
  }
}

}  // namespace

int InitBranchGraph(const int& n) {
  TraceEnter("InitBranchGraph");
  BranchGraph = BranchGraphRecord{};
  BranchGraphRecord& g = G();
  const int nodes = n > 0 ? n : 0;
  g.growthStep = nodes;
  g.capacity = nodes + 1;
  if (!g.branches.Allocate(g.capacity) || !g.nodeMarks.Allocate(static_cast<long>(nodes) + 1)) {
    g.capacity = 0;
    return TraceErrorExit("InitBranchGraph", 0, 0);
  }
  TraceEnter("InitBranchGraph");
  return 1;
}

int AddGraphBranch(const int& branchId, const int& nodeA, const int& nodeB, const int& currentVariable) {
  BranchGraphRecord& g = G();
  if (g.branchCount >= g.capacity - 1) {
    // A graph of no nodes still grows, one branch at a time.
    const long room = static_cast<long>(g.capacity) + std::max(g.growthStep, 1);
    if (!g.branches.Resize(room)) return 0;
    g.capacity = static_cast<int>(room);
  }
  ++g.branchCount;
  g.branches(g.branchCount) = BranchTriple{branchId, nodeA, nodeB};
  if (g.nodeMarks.InRange(currentVariable)) g.nodeMarks(currentVariable) = 1;
  return 1;
}

int FindBranchLoop(std::span<int> loop) {
  TraceEnter("FindBranchLoop");
  int result = 0;
  {
    LoopSearch search(loop);
    result = search.Run();
  }
  BranchGraph.branches.Release();
  BranchGraph.branchCount = 0;
  BranchGraph.capacity = 0;
  TraceEnter("FindBranchLoop");
  return result;
}

int GetGraphNodeMark(int i) { return G().nodeMarks.InRange(i) ? G().nodeMarks(i) : 0; }

std::span<const unsigned char> GraphNodeMarks() {
  const RunArray<unsigned char>& marks = std::as_const(G().nodeMarks);
  return marks.Stretch(0, marks.Size());
}

}  // namespace tirmex
