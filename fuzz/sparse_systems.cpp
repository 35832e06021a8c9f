// Fuzz target: random sparse equation systems through the ordering, the fixed-order real LU bloc by
// bloc, the real LU with dynamic pivoting, and the complex LU in both ways. The input is read as a
// few size bytes, a seed for the bulk of the values, and a list of edits that make what hand-written
// circuits make: tied branch variables with zero diagonals, tiny and zero pivots, rows that are exact
// multiples of others or empty (exactly singular), extreme scales. Besides never crashing, the
// ordered pattern must hold every mark and be closed under elimination, and every solve that reports
// success must agree with a dense solve in long double; a solve that fails must say why with a
// message number both catalogues hold.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/solvers/solvers.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/solver_statistics.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "gui/app/session_windows.hpp"

namespace {

using namespace tirmex;
using Cplx = std::complex<long double>;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "\n==== sparse system check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

bool Verbose() {
  static const bool verbose = std::getenv("TIRMEX_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

// The input as a stream of small choices; past its end every choice is 0.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A number in lo..hi.
  int Pick(int lo, int hi) { return lo + Byte() % (hi - lo + 1); }
  std::uint32_t Word() {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) w = w << 8 | static_cast<std::uint32_t>(Byte());
    return w;
  }
  bool More() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0;
};

// A dense n x n matrix of complex long doubles, 1-based; the real systems use the real parts.
struct Matrix {
  int n = 0;
  std::vector<Cplx> a;
  explicit Matrix(int size = 0) : n(size), a(static_cast<std::size_t>(size) * size) {}
  Cplx& operator()(int i, int j) { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
  Cplx operator()(int i, int j) const { return a[static_cast<std::size_t>(i - 1) * n + (j - 1)]; }
};

// One generated system: G (d/dx) and C (d/dx'), the blocs, the marks and ties, a right-hand side.
struct System {
  int n = 0;
  std::vector<int> blocs;  // [0] the bloc count, [i] the bloc of variable i
  Matrix G, C;
  std::vector<std::pair<int, int>> marks;
  std::vector<std::array<int, 3>> ties;
  std::vector<double> bRe, bIm;
  bool ac = false;  // the run has an AC section: the ordering fills across blocs, the complex LU runs
  bool pivoting = false;  // "-piv": set before the ordering, as a run sets its options first
  bool exactlySingular = false;  // an edit made a bloc's matrix exactly singular
  double pivotTolerance = 1e-3;
  double omega = 1.0, sigma = 0.0;
};

void Mark(System& s, int i, int j) {
  if (i != j) s.marks.push_back({std::min(i, j), std::max(i, j)});
}

// Values with a few decades of spread, never zero, either sign.
double Value(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0.1, 10.0);
  std::bernoulli_distribution negative(0.5);
  return negative(rng) ? -u(rng) : u(rng);
}

System Generate(Choices& in) {
  System s;
  const int nodes = in.Pick(1, 40), sources = in.Pick(0, std::min(6, nodes));
  s.n = nodes + sources;
  const int blocCount = std::min(in.Pick(1, 4), nodes);
  const int density = in.Pick(0, 255);
  const int flags = in.Byte();
  s.ac = (flags & 1) != 0;
  static constexpr double kTolerances[] = {1e-3, 1e-3, 1e-1, 1e-8};
  s.pivotTolerance = kTolerances[(flags >> 1) & 3];
  static constexpr double kOmegas[] = {1.0, 1e-9, 1e9, 0.0};
  s.omega = kOmegas[(flags >> 3) & 3];
  s.sigma = (flags & 32) != 0 ? -0.5 : 0.0;
  s.pivoting = (flags & 64) != 0;
  std::mt19937 rng(in.Word());
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  s.G = Matrix(s.n);
  s.C = Matrix(s.n);
  // Nodes: every bloc gets at least one node, so that no bloc is empty.
  s.blocs.assign(static_cast<std::size_t>(s.n) + 1, 1);
  s.blocs[0] = blocCount;
  for (int i = 1; i <= nodes; ++i)
    s.blocs[static_cast<std::size_t>(i)] = i <= blocCount ? i : 1 + static_cast<int>(rng() % blocCount);
  for (int i = 1; i <= nodes; ++i)
    for (int j = i + 1; j <= nodes; ++j)
      if (unit(rng) * 256.0 < density / 4.0 + 2.0) {
        Mark(s, i, j);
        s.G(i, j) = Value(rng);
        s.G(j, i) = unit(rng) < 0.2 ? 0.0 : Value(rng);
        if (unit(rng) < 0.3) s.C(i, j) = s.C(j, i) = Value(rng) * 1e-3;
      }
  // Diagonals dominate their rows unless an edit weakens them.
  for (int i = 1; i <= nodes; ++i) {
    long double sum = 0;
    for (int j = 1; j <= s.n; ++j) sum += std::abs(s.G(i, j));
    s.G(i, i) = (1.0L + sum) * (unit(rng) < 0.5 ? -1 : 1);
    if (unit(rng) < 0.3) s.C(i, i) = 1e-3;
  }
  // Voltage sources: the branch variable is tied to its nodes and has a zero diagonal.
  for (int k = 1; k <= sources; ++k) {
    const int v = nodes + k, a = 1 + static_cast<int>(rng() % nodes), b = static_cast<int>(rng() % (nodes + 1));
    s.blocs[static_cast<std::size_t>(v)] = s.blocs[static_cast<std::size_t>(a)];
    s.ties.push_back({a, b, v});
    Mark(s, a, v);
    s.G(a, v) = s.G(v, a) = 1.0;
    if (b != 0 && b != a) {
      Mark(s, b, v);
      s.G(b, v) = s.G(v, b) = -1.0;
    }
  }
  // Edits, two bytes each: what, and on which variable.
  while (in.More()) {
    const int what = in.Byte() % 8, i = in.Pick(1, s.n), j = in.Pick(1, s.n);
    switch (what) {
      case 0:  // a zero diagonal
        s.G(i, i) = 0;
        s.C(i, i) = 0;
        break;
      case 1:  // a tiny diagonal
        s.G(i, i) = 1e-14L * (s.G(i, i) == 0.0L ? 1 : s.G(i, i));
        break;
      case 2:  // a further coupling, within or across blocs
        Mark(s, i, j);
        if (i != j) s.G(i, j) = Value(rng);
        break;
      case 3:  // row i := 2 x row j of the same bloc: exactly singular
        if (i != j && s.blocs[static_cast<std::size_t>(i)] == s.blocs[static_cast<std::size_t>(j)]) {
          for (int c = 1; c <= s.n; ++c) {
            s.G(i, c) = 2.0L * s.G(j, c);
            s.C(i, c) = 2.0L * s.C(j, c);
            if (s.G(i, c) != 0.0L || s.C(i, c) != 0.0L) Mark(s, i, c);
          }
          s.exactlySingular = true;
        }
        break;
      case 4:  // an empty row: exactly singular
        for (int c = 1; c <= s.n; ++c) s.G(i, c) = s.C(i, c) = 0;
        s.exactlySingular = true;
        break;
      case 5:  // a huge or a tiny column
        for (int r = 1; r <= s.n; ++r) s.G(r, i) *= (j & 1) != 0 ? 1e120L : 1e-120L;
        break;
      case 6:  // a reactive coupling
        Mark(s, i, j);
        s.C(i, j) += 1e-3L;
        if (i != j) s.C(j, i) += 1e-3L;
        break;
      default:  // a diagonal that cancels its neighbours': a small pivot appears late
        s.G(i, i) = -s.G(i, j == i ? i : j);
        break;
    }
  }
  // The matrices hold what the engine is given: doubles, the scaled ones kept within range.
  for (Matrix* M : {&s.G, &s.C})
    for (Cplx& v : M->a) {
      const long double re = std::clamp(v.real(), -1e300L, 1e300L);
      v = Cplx(static_cast<double>(re), 0.0);
    }
  s.bRe.resize(static_cast<std::size_t>(s.n));
  s.bIm.resize(static_cast<std::size_t>(s.n));
  for (int i = 0; i < s.n; ++i) {
    s.bRe[static_cast<std::size_t>(i)] = Value(rng);
    s.bIm[static_cast<std::size_t>(i)] = Value(rng);
  }
  return s;
}

// ---- Dense references ----------------------------------------------------------------------------

// Gaussian elimination with partial pivoting over the given variables: false when a pivot is
// exactly zero.
bool DenseSolve(const Matrix& A, const std::vector<int>& vars, const std::vector<Cplx>& b, std::vector<Cplx>& x) {
  const std::size_t m = vars.size();
  std::vector<Cplx> M(m * (m + 1));
  auto at = [&](std::size_t r, std::size_t c) -> Cplx& { return M[r * (m + 1) + c]; };
  for (std::size_t r = 0; r < m; ++r) {
    for (std::size_t c = 0; c < m; ++c) at(r, c) = A(vars[r], vars[c]);
    at(r, m) = b[r];
  }
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t best = k;
    for (std::size_t r = k + 1; r < m; ++r)
      if (std::abs(at(r, k)) > std::abs(at(best, k))) best = r;
    if (at(best, k) == Cplx()) return false;
    for (std::size_t c = 0; c <= m; ++c) std::swap(at(k, c), at(best, c));
    for (std::size_t r = k + 1; r < m; ++r) {
      const Cplx l = at(r, k) / at(k, k);
      if (l == Cplx()) continue;
      for (std::size_t c = k; c <= m; ++c) at(r, c) -= l * at(k, c);
    }
  }
  x.assign(m, Cplx());
  for (std::size_t k = m; k-- > 0;) {
    Cplx sum = at(k, m);
    for (std::size_t c = k + 1; c < m; ++c) sum -= at(k, c) * x[c];
    x[k] = sum / at(k, k);
  }
  return true;
}

// The maximum-norm condition number over the variables (infinite when singular).
long double Condition(const Matrix& A, const std::vector<int>& vars) {
  const std::size_t m = vars.size();
  long double norm = 0, inverse = 0;
  std::vector<long double> rowSums(m, 0);
  for (std::size_t r = 0; r < m; ++r) {
    long double sum = 0;
    for (std::size_t c = 0; c < m; ++c) sum += std::abs(A(vars[r], vars[c]));
    norm = std::max(norm, sum);
  }
  std::vector<Cplx> e(m), x;
  for (std::size_t c = 0; c < m; ++c) {
    std::fill(e.begin(), e.end(), Cplx());
    e[c] = 1;
    if (!DenseSolve(A, vars, e, x)) return INFINITY;
    for (std::size_t r = 0; r < m; ++r) rowSums[r] += std::abs(x[r]);
  }
  for (long double s : rowSums) inverse = std::max(inverse, s);
  return norm * inverse;
}

// A solve that reported success agrees with the dense solve: its error relative to the solution
// stays within what the condition number allows (the fixed-order kernels pivot on a threshold and
// accept corrections up to their tolerance, hence the margin), or, for a matrix too near singular
// to have a meaningful answer, it at least solves the system: a small residual. A matrix that is
// exactly singular has no solution for a general right-hand side, so its success is always wrong
// unless the residual says otherwise. A pivot tolerance below 1e-3 lets the factors grow by its
// inverse, and the margins grow with it.
void CheckAgreement(const char* what, const Matrix& A, const std::vector<int>& vars, const std::vector<Cplx>& b,
                    const std::vector<Cplx>& x, double pivotTolerance, bool modifiedPivots = false) {
  const long double growth = std::max(1.0L, 1e-3L / pivotTolerance);
  const std::size_t m = vars.size();
  long double normA = 0, normX = 0, normB = 0, residual = 0;
  for (std::size_t r = 0; r < m; ++r) {
    Cplx sum = -b[r];
    long double row = 0;
    for (std::size_t c = 0; c < m; ++c) {
      sum += A(vars[r], vars[c]) * x[c];
      row += std::abs(A(vars[r], vars[c]));
    }
    normA = std::max(normA, row);
    residual = std::max(residual, std::abs(sum));
    normX = std::max(normX, std::abs(x[r]));
    normB = std::max(normB, std::abs(b[r]));
    if (!std::isfinite(static_cast<double>(x[r].real())) || !std::isfinite(static_cast<double>(x[r].imag())))
      Fail(std::string(what) + ": success with a solution that is not finite");
  }
  const long double backward = residual / (normA * normX + normB);
  if (backward <= 1e-9L * growth) return;
  std::vector<Cplx> reference;
  const long double condition = Condition(A, vars);
  if (DenseSolve(A, vars, b, reference) && std::isfinite(static_cast<double>(condition))) {
    long double diff = 0, size = 0;
    for (std::size_t r = 0; r < m; ++r) {
      diff = std::max(diff, std::abs(x[r] - reference[r]));
      size = std::max(size, std::abs(reference[r]));
    }
    const long double error = size > 0 ? diff / size : diff;
    // Enlarged pivots are corrected with a small system trusted up to an indicator of 1e12, and
    // the enlargement may leave the factorised matrix far worse conditioned than A: a few digits
    // may go there, never the answer.
    const long double allowed = (modifiedPivots ? 1e-3L : 1e-7L) + 1e-12L * growth * condition;
    if (error <= allowed) return;
    if (Verbose())
      for (std::size_t r = 0; r < m && r < 8; ++r)
        std::fprintf(stderr, "x(%d) = %.17Lg, dense %.17Lg\n", vars[r], x[r].real(), reference[r].real());
    Fail(std::string(what) + ": relative error " + std::to_string(static_cast<double>(error)) + " at condition " +
         std::to_string(static_cast<double>(condition)) + ", backward residual " +
         std::to_string(static_cast<double>(backward)));
  }
  Fail(std::string(what) + ": success on a singular system, backward residual " +
       std::to_string(static_cast<double>(backward)));
}

// ---- The engine's side -----------------------------------------------------------------------------

// A refused solve leaves a catalogued message, and the status is cleared for the next step.
void CheckRefusal(const char* what) {
  const int number = ERRCOM.messageNumber;
  if (RUNCOM.KSTAT != kErrorStatus || number <= 0) Fail(std::string(what) + ": failed without an error");
  if (MessageText(number, 0).empty() || MessageText(number, 1).empty())
    Fail(std::string(what) + ": message " + std::to_string(number) + " is missing from a catalogue");
  if (Verbose()) std::fprintf(stderr, "%s: message %d\n", what, number);
  ERRCOM = ErrorRecord{};
  TRCSTK = TraceStack{};
  RUNCOM.KSTAT = kRunning;
}

void FreshEngine() {
  static SessionWindows windows;
  SetWindowPort(windows);
  ERRCOM = ErrorRecord{};
  TRCSTK = TraceStack{};
  OPTCOM = OptionRecord{};
  OPTCOM.batch = 1;
  OPTCOM.noWindows = 1;
  RUNCOM.KSTAT = kRunning;
  RUNCOM.IMODE = kDcKind;
  RUNCOM.IECHO = 0;
  RUNCOM.dcMethod = kNoDcMethod;
  RUNCOM.KOMAND(kAcKind) = 0;
  FreeComplexCoefMatrix();
  FreeJacobian();
  FreeLinearCoefficients();
  FreeMatrixStructure();
  SolverStatistics = SolverStatisticsRecord{};
}

std::vector<int> BlocVariables(const System& s, int b) {
  std::vector<int> v;
  for (int i = 1; i <= s.n; ++i)
    if (s.blocs[static_cast<std::size_t>(i)] == b) v.push_back(i);
  return v;
}

std::vector<int> AllVariables(const System& s) {
  std::vector<int> v;
  for (int i = 1; i <= s.n; ++i) v.push_back(i);
  return v;
}

// The ordered pattern: a permutation bloc after bloc, every mark and diagonal present, symmetric,
// the maps sorted by pivot rank, and closed under elimination in pivot order (within each bloc, or
// across blocs when a factorisation runs over the whole system), so that no factorisation
// ever needs a position it has not got.
void CheckPattern(const System& s) {
  const SparseMatrixStructureRecord& p = SparseMatrixStructure;
  const int n = s.n;
  std::vector<int> rank(static_cast<std::size_t>(n) + 1, 0);
  int lastBloc = 0;
  for (int k = 1; k <= n; ++k) {
    const int v = p.pivotOrder(k);
    if (v < 1 || v > n || rank[static_cast<std::size_t>(v)] != 0) Fail("the pivot order is no permutation");
    rank[static_cast<std::size_t>(v)] = k;
    const int b = s.blocs[static_cast<std::size_t>(v)];
    if (b < lastBloc) Fail("the pivot order goes back to an earlier bloc");
    lastBloc = b;
  }
  std::vector<std::set<int>> rows(static_cast<std::size_t>(n) + 1);
  if (p.rowStart(1) != 1) Fail("the first row does not start at 1");
  for (int i = 1; i <= n; ++i) {
    if (p.rowStart(i + 1) < p.rowStart(i)) Fail("row starts go backwards");
    int previous = 0;
    for (int q = p.rowStart(i); q < p.rowStart(i + 1); ++q) {
      const int c = p.columnIndex(q);
      if (c <= previous || c > n) Fail("columns out of order or range");
      previous = c;
      rows[static_cast<std::size_t>(i)].insert(c);
      const int sorted = p.columnIndex(p.sortedPosition(q));
      if (q > p.rowStart(i) &&
          rank[static_cast<std::size_t>(p.columnIndex(p.sortedPosition(q - 1)))] > rank[static_cast<std::size_t>(sorted)])
        Fail("a row's positions are not sorted by pivot rank");
    }
    if (p.columnIndex(p.sortedPosition(p.diagonalIndex(i))) != i) Fail("the diagonal index misses the diagonal");
  }
  if (p.rowStart(n + 1) != p.filledNonzeros + 1) Fail("the last row end is not nnz + 1");
  for (int i = 1; i <= n; ++i) {
    if (rows[static_cast<std::size_t>(i)].count(i) == 0) Fail("a diagonal is missing");
    for (int c : rows[static_cast<std::size_t>(i)])
      if (rows[static_cast<std::size_t>(c)].count(i) == 0) Fail("the pattern is not symmetric");
  }
  for (auto [i, j] : s.marks)
    if (rows[static_cast<std::size_t>(i)].count(j) == 0) Fail("a marked position is missing");
  // Symbolic elimination in pivot order.
  for (int k = 1; k <= n; ++k) {
    const int v = p.pivotOrder(k);
    std::vector<int> later;
    for (int c : rows[static_cast<std::size_t>(v)])
      if (rank[static_cast<std::size_t>(c)] > k &&
          (s.ac || s.pivoting || s.blocs[static_cast<std::size_t>(c)] == s.blocs[static_cast<std::size_t>(v)]))
        later.push_back(c);
    for (int a : later)
      for (int c : later)
        if (rows[static_cast<std::size_t>(a)].count(c) == 0)
          Fail("eliminating variable " + std::to_string(v) + " fills (" + std::to_string(a) + "," +
               std::to_string(c) + "), which the pattern lacks");
  }
}

bool Order(const System& s) {
  static std::vector<int> blocs;  // the pattern keeps the bloc array by reference
  blocs = s.blocs;
  RUNCOM.KOMAND(kAcKind) = s.ac ? 1 : 0;
  OPTCOM.pivoting = s.pivoting ? 1 : 0;
  if (numbsys(s.n, blocs) == 0) Fail("numbsys refused a sound system");
  for (const auto& t : s.ties) TieVariableToNodes(std::span<const int, 3>(t.data(), 3));
  for (auto [i, j] : s.marks) MarkPatternEntry(i, j);
  const int ordered = chkmat();
  if (ordered != 0) {
    int figures[4] = {};
    statist(figures[0], figures[1], figures[2], figures[3]);
  }
  FreeOccupancyBitmap();
  if (ordered == 0) Fail("the ordering failed on a sound system");
  CheckPattern(s);
  return true;
}

std::vector<Cplx> RealPart(const std::vector<double>& v, const std::vector<int>& vars) {
  std::vector<Cplx> r;
  for (int i : vars) r.push_back(v[static_cast<std::size_t>(i - 1)]);
  return r;
}

Matrix RealMatrix(const System& s) {
  Matrix A(s.n);
  for (std::size_t k = 0; k < A.a.size(); ++k) A.a[k] = s.G.a[k].real();
  return A;
}

// Allocates the real Jacobian (pivoting as asked) and assembles G.
void LoadReal(const System& s, bool pivoting) {
  FreeJacobian();
  OPTCOM.pivoting = pivoting ? 1 : 0;
  if (AllocateJacobian() == 0 || InitializeNumOperations() == 0) Fail("the Jacobian store was refused");
  SetPivotTolerances(s.pivotTolerance, 1e12);
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= s.n; ++j)
      if (const double v = static_cast<double>(s.G(i, j).real()); v != 0.0) AddJacobianEntry(v, i, j, 1);
  double rowSum = 0.0;
  std::vector<double> none(static_cast<std::size_t>(s.n), 0.0);
  AssembleJacobian(0.0, rowSum, none, 0, 0);
}

// The fixed order, bloc by bloc: each bloc's variables solved against its own diagonal block; the
// others untouched; a second solve with the same factors gives the same answer.
void FixedOrder(const System& s) {
  LoadReal(s, false);
  const Matrix A = RealMatrix(s);
  constexpr double kUntouched = 12345.0;
  for (int bloc = 1; bloc <= s.blocs[0]; ++bloc) {
    int modified = -1;
    if (LUFactorization(modified, bloc) == 0) Fail("the fixed-order factorisation failed");
    std::vector<double> x(static_cast<std::size_t>(s.n), kUntouched), again = x;
    const int solved = substi(s.bRe, x, bloc);
    if (solved == 0) {
      CheckRefusal("fixed-order solve");
      continue;
    }
    if (substi(s.bRe, again, bloc) == 0 || again != x) Fail("a second solve with the same factors differs");
    const std::vector<int> vars = BlocVariables(s, bloc);
    for (int i = 1; i <= s.n; ++i)
      if (s.blocs[static_cast<std::size_t>(i)] != bloc && x[static_cast<std::size_t>(i - 1)] != kUntouched)
        Fail("a bloc's solve wrote another bloc's variable");
    CheckAgreement("fixed-order solve", A, vars, RealPart(s.bRe, vars), RealPart(x, vars), s.pivotTolerance,
                   modified > 0);
  }
}

// Dynamic pivoting over the whole system, twice: the second factorisation starts with the deferred
// columns of the first already in the tail. A run factorises so under "-piv", or when its AC
// analysis switches pivoting on for a pole-zero search.
void DynamicPivoting(const System& s) {
  if (s.n < 2 || !(s.pivoting || s.ac)) return;
  LoadReal(s, true);
  const Matrix A = RealMatrix(s);
  const std::vector<int> vars = AllVariables(s);
  for (int round = 1; round <= 2; ++round) {
    if (round == 2) {
      double rowSum = 0.0;
      std::vector<double> none(static_cast<std::size_t>(s.n), 0.0);
      LoadLinearCoefficients();
      for (int i = 1; i <= s.n; ++i)
        for (int j = 1; j <= s.n; ++j)
          if (const double v = static_cast<double>(s.G(i, j).real()); v != 0.0) AddJacobianEntry(v, i, j, 1);
      AssembleJacobian(0.0, rowSum, none, 0, 0);
    }
    int modified = -1;
    if (LUFactorization(modified, 1) == 0) {
      CheckRefusal("dynamic-pivoting factorisation");
      return;
    }
    std::vector<double> x(static_cast<std::size_t>(s.n), 0.0);
    if (substi(s.bRe, x, 1) == 0) {
      CheckRefusal("dynamic-pivoting solve");
      return;
    }
    CheckAgreement("dynamic-pivoting solve", A, vars, RealPart(s.bRe, vars), RealPart(x, vars), s.pivotTolerance);
  }
}

// The complex matrix G + (sigma + j omega) C, factorised as one system, solved plain and transposed.
void Complex(const System& s, bool pivoting) {
  FreeComplexCoefMatrix();
  OPTCOM.pivoting = pivoting ? 1 : 0;
  if (AllocateComplexCoefMatrix() == 0) Fail("the complex matrix was refused");
  SetComplexTolerances(s.pivotTolerance, 1e12);
  Matrix Y(s.n), Yt(s.n);
  for (int i = 1; i <= s.n; ++i)
    for (int j = 1; j <= s.n; ++j) {
      const double g = static_cast<double>(s.G(i, j).real()), c = static_cast<double>(s.C(i, j).real());
      if (g != 0.0) AddComplexCoefficient(g, i, j, 1);
      if (c != 0.0) AddComplexCoefficient(c, i, j, 2);
      // The reference is built from the doubles the matrix holds, as the assembly forms them.
      const double re = c != 0.0 ? g + s.sigma * c : g, im = c != 0.0 ? s.omega * c : 0.0;
      Y(i, j) = Yt(j, i) = Cplx(re, im);
    }
  SetComplexFrequency(s.omega, s.sigma);
  int modified = -1;
  if (cmplxlu(modified) == 0) {
    CheckRefusal(pivoting ? "complex dynamic-pivoting factorisation" : "complex factorisation");
    return;
  }
  if (Verbose()) std::fprintf(stderr, "complex factors: %d modified pivots\n", modified);
  const std::vector<int> vars = AllVariables(s);
  std::vector<Cplx> b;
  for (int i = 0; i < s.n; ++i) b.push_back(Cplx(s.bRe[static_cast<std::size_t>(i)], s.bIm[static_cast<std::size_t>(i)]));
  for (int transposed = 0; transposed <= 1; ++transposed) {
    std::vector<double> xRe(static_cast<std::size_t>(s.n)), xIm(static_cast<std::size_t>(s.n));
    const char* what = pivoting ? (transposed != 0 ? "complex pivoting transposed solve" : "complex pivoting solve")
                                : (transposed != 0 ? "complex transposed solve" : "complex solve");
    if (cmplxsub(s.bRe, s.bIm, xRe, xIm, transposed) == 0) {
      CheckRefusal(what);
      continue;
    }
    std::vector<Cplx> x;
    for (int i = 0; i < s.n; ++i) x.push_back(Cplx(xRe[static_cast<std::size_t>(i)], xIm[static_cast<std::size_t>(i)]));
    CheckAgreement(what, transposed != 0 ? Yt : Y, vars, b, x, s.pivotTolerance, modified > 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices in(data, size);
  const System s = Generate(in);
  FreshEngine();
  if (Verbose())
    for (int i = 1; i <= s.n; ++i) {
      std::fprintf(stderr, "bloc %d:", s.blocs[static_cast<std::size_t>(i)]);
      for (int j = 1; j <= s.n; ++j)
        std::fprintf(stderr, " %10.3Lg%+10.3Lgs", s.G(i, j).real(), s.C(i, j).real());
      std::fprintf(stderr, "\n");
    }
  if (Verbose())
    std::fprintf(stderr, "n %d, blocs %d, marks %zu, ties %zu, ac %d, piv %d, singular %d\n", s.n, s.blocs[0],
                 s.marks.size(), s.ties.size(), s.ac ? 1 : 0, s.pivoting ? 1 : 0, s.exactlySingular ? 1 : 0);
  Order(s);
  FixedOrder(s);
  DynamicPivoting(s);
  if (s.ac) {
    Complex(s, false);
    Complex(s, true);
  }
  FreshEngine();
  return 0;
}
