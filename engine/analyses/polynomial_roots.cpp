// PZROOT and its routines: a two-stage Newton iteration for one root at a time (a damped stage that
// searches along the step and turns failed steps, then plain Newton steps once they are known to
// converge), each root divided out before the next; then error radii from the polynomial rebuilt
// out of the roots, by a product test on circles around each root or cluster of close roots.
#include "engine/analyses/polynomial_roots.hpp"

#include <algorithm>
#include <cmath>

#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

namespace {

// The multipliers of the step, single-precision values widened: three times the rotation for a step
// that is too long or meets a zero derivative, the rotation of the search, and half the rotation
// reversed after a step that brought no decrease.
constexpr ComplexValue kTripleRotation{1.7999999523162842, 2.4000000953674316};
constexpr ComplexValue kRotation{0.6000000238418579, 0.800000011920929};
constexpr ComplexValue kBackRotation{-0.30000001192092896, -0.4000000059604645};
constexpr double kSquareNoise = 1e-37;  // squared moduli below it count as zero
constexpr double kPrecisionFloor = 1.39e-17;
// Trial steps for one root. The iteration ends through its own tests after a few dozen steps even
// for clustered roots; a run of trials this long means the polynomial cannot be solved.
constexpr int kTrialLimit = 2000;
// Evaluations of the product test for one root (radius rounds and bisection steps).
constexpr int kRadiusLimit = 2000;

ComplexValue Add(ComplexValue a, ComplexValue b) { return {a.re + b.re, a.im + b.im}; }
ComplexValue Subtract(ComplexValue a, ComplexValue b) { return {a.re - b.re, a.im - b.im}; }
ComplexValue Multiply(ComplexValue a, ComplexValue b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
ComplexValue Scale(double s, ComplexValue a) { return {s * a.re, s * a.im}; }
double SquaredModulus(ComplexValue a) { return a.re * a.re + a.im * a.im; }
double SumModulus(ComplexValue a) { return std::fabs(a.re) + std::fabs(a.im); }

// One root of the working polynomial a(1..N + 1) by the two-stage iteration; b(1..N) holds the
// derivative's coefficients. f and fs are the squared moduli at the last trial and at the last
// accepted point, which the deflation reads to tell a complex pair from a real root.
class RootSearch {
 public:
  RootSearch(View1<double> a, View1<double> b, int N, float BIG, float EPSF)
      : a_(a), b_(b), N_(N), BIG_(BIG), EPSF_(EPSF) {}
  bool Find();
  ComplexValue Root() const { return z_; }
  double F() const { return f_; }
  double FS() const { return fs_; }

 private:
  void Start();
  void NewtonStep();
  void Trial();
  void Search();

  View1<double> a_, b_;
  int N_;
  float BIG_, EPSF_;
  ComplexValue z_, zold_, dz_, dzold_, p_, d_, dold_;
  double f_ = 0, fs_ = 0, fold_ = 0;
  float fmin_ = 0, rho_ = 0;
  bool stage1_ = true;
};

// Start at half the lower bound of the roots' moduli, on the real axis, downhill.
void RootSearch::Start() {
  const int N = N_;
  zold_ = {};
  fs_ = a_(N + 1) * a_(N + 1);
  const float fmin = static_cast<float>(std::pow(16.0f * static_cast<float>(N) * EPSF_, 2.0f) * fs_);
  fmin_ = std::fabs(fmin) > kSquareNoise ? fmin : 0.0f;
  fold_ = fs_;
  float u = BIG_;
  for (int i = 1; i <= N; ++i) {
    if (a_(i) == 0.0) continue;
    const float term = static_cast<float>(std::log(std::fabs(a_(N + 1)) / std::fabs(a_(i)))) / static_cast<float>(N + 1 - i);
    u = std::min(u, term);
  }
  u = std::exp(u);
  dold_ = {a_(N), 0.0};
  z_ = {a_(N) < 0.0 ? -0.5 * u : 0.5 * u, 0.0};
  dz_ = z_;
  f_ = PZEVAL(z_, p_, N + 1, View1<const double>(a_.Data(), a_.Size()));
  rho_ = 0.5f * u;
}

// The step from z: Newton's, or the last step turned and tripled where the derivative vanishes;
// the stage test; a step far longer than the last is cut back to three times its length.
void RootSearch::NewtonStep() {
  const float fd = static_cast<float>(PZEVAL(z_, d_, N_, View1<const double>(b_.Data(), b_.Size())));
  if (fd == 0.0f) {
    dz_ = Multiply(dz_, kTripleRotation);
    stage1_ = true;
    return;
  }
  PZSTEP(p_, d_, dz_);
  stage1_ = true;
  if (std::fabs(f_) < kSquareNoise) f_ = 0.0;
  if (std::fabs(fold_) < kSquareNoise) fold_ = 0.0;
  // After a plain Newton step: the pure stage begins when 4|p(z)|^2 |p'(z) - p'(zold)|^2 is at
  // most |p'(z)|^4 |z - zold|^2.
  if (f_ == fold_)
    stage1_ = 0.25 * fd * SquaredModulus(Subtract(z_, zold_)) < SquaredModulus(Subtract(d_, dold_)) * f_ / fd;
  const float m = static_cast<float>(SumModulus(dz_));
  if (3.0f * rho_ < m) dz_ = Multiply(Scale(rho_ / m, kTripleRotation), dz_);
}

void RootSearch::Trial() {
  z_ = Add(zold_, dz_);
  if (std::fabs(z_.re) < EPSF_ * std::fabs(z_.im)) z_.re = 0.0;
  if (std::fabs(z_.im) < EPSF_ * std::fabs(z_.re)) z_.im = 0.0;
  f_ = PZEVAL(z_, p_, N_ + 1, View1<const double>(a_.Data(), a_.Size()));
  fold_ = f_;
}

// Further along the step while it descends, else back towards zold by halves, turning after two.
void RootSearch::Search() {
  int k = 1;
  const bool descending = f_ < fs_;
  const View1<const double> a(a_.Data(), a_.Size());
  for (;;) {
    ComplexValue zt;
    if (descending) {
      zt = Add(z_, dz_);
    } else {
      dz_ = Scale(0.5, dz_);
      zt = Add(zold_, dz_);
    }
    ComplexValue pt;
    const double ft = PZEVAL(zt, pt, N_ + 1, a);
    if (ft >= f_) return;
    f_ = ft;
    p_ = pt;
    z_ = zt;
    ++k;
    if (!descending && k == 3) {
      dz_ = Multiply(dz_, kRotation);
      z_ = Add(zold_, dz_);
      f_ = PZEVAL(z_, p_, N_ + 1, a);
      return;
    }
    if (k > N_) return;
  }
}

bool RootSearch::Find() {
  Start();
  int trials = 0;
  for (;;) {
    NewtonStep();
    dold_ = d_;
    zold_ = z_;
    fs_ = f_;
    dzold_ = dz_;
    for (;;) {
      if (++trials > kTrialLimit) return false;
      Trial();
      if (stage1_) Search();
      // The root is taken once the last step is negligible beside it, or once no step decreases
      // |p| and |p| is down at the level that rounding leaves.
      rho_ = static_cast<float>(SumModulus(Subtract(zold_, z_)));
      if (f_ >= fs_) z_ = zold_;
      if (EPSF_ * SumModulus(z_) > rho_) return true;
      if (f_ < fs_) break;
      f_ = fs_;
      if (fmin_ >= f_) return true;
      dz_ = Multiply(dzold_, kBackRotation);
      stage1_ = true;
      dzold_ = dz_;
    }
  }
}

void SetSlot(View1<double> roots, int m, double re, double im) {
  roots(2 * m - 1) = re;
  roots(2 * m) = im;
}
double Parked(View1<double> roots, int m) { return roots(2 * m - 1); }

// The scale 2^l that brings the largest and the smallest non-zero coefficient to reciprocal
// magnitudes (taken in single precision; an exponent that single precision cannot form is taken
// from the doubles).
double CoefficientScale(View1<double> a, int N, float BIG) {
  float H = 0.0f, L = BIG;
  double hd = 0.0, ld = 0.0;
  for (int i = 1; i <= N + 1; ++i) {
    const double v = std::fabs(a(i));
    if (v == 0.0) continue;
    H = std::max(H, static_cast<float>(v));
    L = std::min(L, static_cast<float>(v));
    hd = std::max(hd, v);
    ld = ld == 0.0 ? v : std::min(ld, v);
  }
  const float ln2 = std::log(2.0f);
  float t = -std::log(std::sqrt(H) * std::sqrt(L)) / ln2;
  if (!std::isfinite(t) || std::fabs(t) > 1000.0f) t = static_cast<float>(-0.5 * (std::log2(hd) + std::log2(ld)));
  const int l = static_cast<int>(std::clamp(t, -1000.0f, 1000.0f));
  return std::ldexp(1.0, l);
}

}  // namespace

double PZEVAL(ComplexValue z, ComplexValue& p, int m, View1<const double> a) {
  const double x = z.re, y = z.im;
  if (y == 0.0) {
    double q = a(1);
    for (int i = 2; i <= m; ++i) q = q * x + a(i);
    p = {q, 0.0};
  } else {
    // Division by the real quadratic z^2 - 2xz + (x^2 + y^2), whose root z is: the remainder gives p.
    const double r = 2.0 * x, t = -(x * x + y * y);
    double u = 0.0, v = a(1);
    for (int i = 2; i <= m - 1; ++i) {
      const double w = r * v + t * u + a(i);
      u = v;
      v = w;
    }
    p = {x * v + t * u + a(m), y * v};
  }
  return p.re * p.re + p.im * p.im;
}

void PZSTEP(ComplexValue p, ComplexValue d, ComplexValue& step) {
  const double s = std::fabs(d.re) + std::fabs(d.im);
  const double alpha = d.re / s, beta = d.im / s;
  const double den = -(alpha * alpha + beta * beta) * s;
  step = {(p.re * alpha + p.im * beta) / den, (alpha * p.im - beta * p.re) / den};
}

bool PZNEWT(View1<double> b, int n, View1<double> roots, View1<double> a, float SMALL, float BIG, float EPSF) {
  const float sqrtSmall = std::sqrt(SMALL);
  for (int i = 1; i <= n + 1; ++i) a(i) = b(n + 2 - i);
  for (int i = 1; i <= n; ++i) SetSlot(roots, i, b(i), 0.0);
  int N = n;
  // Zero leading coefficients: roots at infinity.
  while (N > 0 && a(1) == 0.0) {
    for (int i = 1; i <= N; ++i) a(i) = a(i + 1);
    SetSlot(roots, N, BIG, 0.0);
    --N;
  }
  while (N >= 2) {
    const double scale = CoefficientScale(a, N, BIG);
    for (int i = 1; i <= N + 1; ++i) a(i) = scale * a(i);
    for (int i = 1; i <= N; ++i) b(i) = (N + 1 - i) * a(i);

    if (std::fabs(a(N + 1)) <= sqrtSmall) {  // a negligible constant term: the root 0
      b(N) = Parked(roots, N);
      SetSlot(roots, N, 0.0, 0.0);
      --N;
      continue;
    }
    RootSearch search(a, b, N, BIG, EPSF);
    if (!search.Find()) {
      // Give the caller its coefficients back; the roots not found stay 0.
      for (int i = 1; i <= N; ++i) {
        b(i) = Parked(roots, i);
        SetSlot(roots, i, 0.0, 0.0);
      }
      return false;
    }
    const double x = search.Root().re, y = search.Root().im;
    b(N) = Parked(roots, N);
    SetSlot(roots, N, x, 0.0);
    bool pair = false;
    if (y != 0.0) {
      // A pair only when p(x) stands out of the noise of its own evaluation.
      double q = a(1), sigma = 0.0;
      for (int i = 2; i <= N + 1; ++i) {
        const double t = q * x + a(i);
        sigma = (std::fabs(q) + sigma) * std::fabs(x) + std::fabs(t);
        q = t;
      }
      pair = std::fabs(q) > std::sqrt(std::min(search.F(), search.FS())) + 2.0 * EPSF * sigma;
    }
    if (pair) {
      SetSlot(roots, N, x, y);
      --N;
      double u = 0.0, v = 0.0;
      for (int i = 1; i <= N; ++i) {
        const double t = a(i) + 2.0 * x * v - (x * x + y * y) * u;
        a(i) = t;
        u = v;
        v = t;
      }
      b(N) = Parked(roots, N);
      SetSlot(roots, N, x, -y);
    } else {
      double q = 0.0;
      for (int i = 1; i <= N; ++i) {
        q = q * x + a(i);
        a(i) = q;
      }
    }
    --N;
  }
  if (N == 1) {
    b(1) = Parked(roots, 1);
    SetSlot(roots, 1, -a(2) / a(1), 0.0);
  }
  return true;
}

void PZITER(View1<const double> b, int k, View1<const double> roots, View1<float> c, View1<double> w,
            View1<float> delta, View1<float> mark, View1<float> dist, double largest, double EPS, int& IERR) {
  IERR = kRootsFound;
  const double Q = std::pow(1.05, 1.0 / k);
  auto re = [&](int m) { return roots(2 * m - 1); };
  auto im = [&](int m) { return roots(2 * m); };

  // The polynomial whose roots are exactly the computed ones.
  for (int i = 1; i <= k + 1; ++i) w(i) = 0.0;
  w(1) = b(k + 1);
  int length = 1;
  for (int m = k; m >= 1;) {
    const double x = re(m), y = im(m);
    if (y == 0.0 || m == 1 || length + 2 > k + 1) {
      ++length;
      for (int i = length; i >= 2; --i) w(i) -= x * w(i - 1);
      --m;
    } else {
      length += 2;
      const double q = x * x + y * y;
      for (int i = length; i >= 2; --i) w(i) = w(i) - 2.0 * x * w(i - 1) + (i - 2 >= 1 ? q * w(i - 2) : 0.0);
      m -= 2;
    }
  }
  // How far the polynomials within the uncertainties may lie from the rebuilt one.
  for (int i = 1; i <= k + 1; ++i) {
    const int j = k + 2 - i;
    delta(i) = static_cast<float>(std::fabs(b(j) - w(i)) + std::max<double>(c(j), std::fabs(EPS * b(j))));
  }
  for (int i = 1; i <= k; ++i) mark(i) = 0.0f;

  for (int i = 1; i <= k; ++i) {
    int count = 0, next = i, head = i, rounds = 0;
    double v = 0.0, vold = 0.0, T = 0.0, r = 0.0;
    mark(i) = -1.0f;
    const double rho = std::hypot(re(i), im(i));
    for (int m = 1; m <= k; ++m) dist(m) = static_cast<float>(std::hypot(re(m) - re(i), im(m) - im(i)));
    enum class Next { kJoin, kEvaluate, kDone } step = Next::kJoin;
    while (step != Next::kDone) {
      if (step == Next::kJoin) {
        // The nearest root outside joins the cluster; the radius starts again beyond it.
        if (count >= k) {
          IERR = kRadiusOverflow;
          return;
        }
        vold = v;
        v = largest;
        T = rho + vold;
        r = vold;
        if (count > 0) mark(next) = static_cast<float>(head);
        head = next;
        ++count;
      }
      if (++rounds > kRadiusLimit) {
        IERR = kRootsNotFound;
        return;
      }
      // On the circle of radius r the rebuilt polynomial is at least po * pi, and every polynomial
      // within the uncertainties differs from it by at most s.
      double s = delta(1);
      for (int j = 2; j <= k + 1; ++j) s = s * T + delta(j);
      double po = 1.0, pi = std::fabs(b(k + 1));
      for (int m = 1; m <= k; ++m) {
        if (mark(m) != 0.0f) {
          po *= r - dist(m);
          continue;
        }
        if (std::fabs(pi) > largest) {
          IERR = kRadiusOverflow;
          return;
        }
        pi *= dist(m) - r;
        if (dist(m) < v) {
          v = dist(m);
          next = m;
        }
      }
      if (pi == 0.0) {
        step = Next::kJoin;
        continue;
      }
      const double ratio = std::fabs(s / pi);
      // A bound beyond the doubles is an overflow as much as the product itself.
      if (!std::isfinite(ratio)) {
        IERR = kRadiusOverflow;
        return;
      }
      if (po >= ratio) break;
      // A larger radius from the bound, by bisection for a cluster.
      const double Tprev = T, r0 = r;
      double lo = r;
      r = 1.1 * ratio + vold;
      bool rejoin = false;
      if (count > 1) {
        double hi = std::pow(1.1 * ratio, 1.0 / count) + vold;
        for (;;) {
          if (++rounds > kRadiusLimit) {
            IERR = kRootsNotFound;
            return;
          }
          r = (lo + hi) / 2.0;
          po = 1.0;
          for (int m = head;; m = static_cast<int>(mark(m))) {
            po *= r - dist(m);
            if (m == i) break;
          }
          if (po >= 1.1 * ratio) {
            hi = r;
          } else if (r >= v) {
            rejoin = true;
            break;
          } else if (po > 1.05 * ratio) {
            break;
          } else {
            lo = r;
          }
        }
      }
      if (rejoin) {
        step = Next::kJoin;
        continue;
      }
      T = T + r - r0;
      if (r >= v) {
        step = Next::kJoin;
      } else if (Q * Tprev < ((v - r0) / (v - r)) * T) {
        step = Next::kEvaluate;
      } else {
        step = Next::kDone;
      }
    }
    c(i) = static_cast<float>(r);
    for (int m = head; m != i;) {
      const int after = static_cast<int>(mark(m));
      mark(m) = 0.0f;
      m = after;
    }
    mark(i) = 0.0f;
    if (im(i) != 0.0 && i < k) {
      c(i + 1) = c(i);
      ++i;
    }
  }
}

double RootFinderPrecision() {
  static const double eps = [] {
    volatile double e = 1.0, p = 1.0, sum = 0.0;
    do {
      p = e;
      e = e * 0.1;
      sum = 1.0 + e;
    } while (sum != 1.0);
    e = p;
    double step = p;
    for (int round = 1; round <= 3; ++round) {
      step *= 0.1;
      volatile double keep = e;
      do {
        keep = e;
        e = e - step;
        sum = 1.0 + e;
      } while (sum != 1.0);
      e = keep;
    }
    return e <= kPrecisionFloor ? kPrecisionFloor : static_cast<double>(e);
  }();
  return eps;
}

void PZROOT(std::span<double> bIn, int n, std::span<double> rootsIn, std::span<float> cIn, std::span<float> words,
            std::span<double> reals, int& IERR) {
  TraceScope trace("PZROOT");
  IERR = kRootsFound;
  if (n < 1) return;
  const long m = n + 1L;
  bool usable = static_cast<long>(bIn.size()) >= m && static_cast<long>(cIn.size()) >= m &&
                static_cast<long>(rootsIn.size()) >= 2L * n && static_cast<long>(words.size()) >= 3 * m &&
                static_cast<long>(reals.size()) >= m;
  for (long j = 0; usable && j < m; ++j) usable = std::isfinite(bIn[j]) && std::isfinite(cIn[j]);
  if (!usable) {
    IERR = kRootsNotFound;
    return;
  }
  View1<double> b(bIn.data(), m), roots(rootsIn.data(), 2L * n);
  View1<float> c(cIn.data(), m);
  View1<double> a(reals.data(), m);

  const double EPS = RootFinderPrecision();
  const float SMALL = static_cast<float>(RUNCOM.smallestValue * 10.0);
  const float BIG = static_cast<float>(RUNCOM.BIG / 10.0);
  const float EPSF = static_cast<float>(EPS);
  bool settled = PZNEWT(b, n, roots, a, SMALL, BIG, EPSF);
  for (long j = 1; settled && j <= 2L * n; ++j) settled = std::isfinite(roots(j));
  if (!settled) {
    for (long j = 1; j <= 2L * n; ++j) roots(j) = 0.0;
    IERR = kRootsNotFound;
    return;
  }

  int k = 0;
  for (int j = n; j >= 1 && k == 0; --j)
    if (b(j + 1) != 0.0) k = j;
  if (k >= 1) {
    View1<float> delta(words.data(), m), mark(words.data() + m, m), dist(words.data() + 2 * m, m);
    PZITER(View1<const double>(b.Data(), m), k, View1<const double>(roots.Data(), 2L * n), c, a, delta, mark, dist,
           RUNCOM.BIG, EPS, IERR);
  }
  if (IERR == kRootsFound && k < n)
    for (int s = k + 1; s <= n; ++s) c(s) = static_cast<float>(std::fabs(roots(2 * s - 1)) + std::fabs(roots(2 * s)));
}

}  // namespace tirmex
