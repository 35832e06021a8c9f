// The PWL segment search: the segment tables built from the curves of the "PWL#"
// elements, the line of an element's assumed segment, and the check-and-advance step that the
// nonlinear solvers run after each converged solve. The search does not look for the segment each
// element needs: it steps through the combinations in their numbering order from wherever the last
// search left off, so the result of a run depends on that order and it is kept as it stands.
#include "engine/evaluation/pwl_segments.hpp"

#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/model_work.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

PwlTables PWLTAB;

namespace {

// INIPWL's errors by local index.
enum InipwlError {
  kInipwlNoError = 0,
  kTooManyElements,  // 212: more elements than the tables hold
  kTooManySegments   // 212: more segments than the tables hold
};
constexpr int kInipwlMessages[kTooManySegments + 1] = {0, 212, 212};

bool InipwlFail(InipwlError error) {
  ERRMSG(error, kInipwlMessages[error], "PWL");
  return false;
}

// The segment of element k that holds x: the first whose right end is at or beyond x (a point on a
// breakpoint belongs to the segment that ends there), else the last; counted from 1 in the element.
int ActualSegment(int k) {
  const PwlTables& t = PWLTAB;
  const int first = t.firstSegment(k), count = t.segmentCount(k);
  for (int m = 1; m <= count; ++m)
    if (t.breakpoint(first + m - 1) >= t.elementArgument(k)) return m;
  return count;
}

// Combination c assigns to element k the segment ((c - 1) div place) mod count + 1.
void AssumeCombination(long long c) {
  PwlTables& t = PWLTAB;
  for (int k = 1; k <= t.pwlElementCount; ++k) {
    const int count = t.segmentCount(k);
    const long long m = count > 0 ? (c - 1) / t.placeValue(k) % count + 1 : 1;
    t.assumedSegment(k) = m < 1 ? 1 : static_cast<int>(m);
  }
}

}  // namespace

bool INIPWL(const int& n, const int* tables) {
  TraceScope trace("INIPWL");
  PwlTables& t = PWLTAB;
  t = PwlTables{};
  // The tables hold 99 elements and 100 segments; more is refused rather than written past them.
  if (n > kPwlElements) return InipwlFail(kTooManyElements);
  int segments = 0;
  t.firstSegment(1) = 1;
  for (int k = 1; k <= n; ++k) {
    const int table = -tables[k - 1];
    const int column = 1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    while (NextTablePoint(x1, y1, x2, y2, table, column) != 0) {
      if (segments == kPwlSegments) {
        // Leave the walk of the store's point cursor at its end for the next reader.
        while (NextTablePoint(x1, y1, x2, y2, table, column) != 0) {
        }
        t = PwlTables{};
        return InipwlFail(kTooManySegments);
      }
      ++segments;
      t.breakpoint(segments) = x2;
      t.slope(segments) = (y2 - y1) / (x2 - x1);
      t.intercept(segments) = y2 - x2 * t.slope(segments);
    }
    t.firstSegment(k + 1) = segments + 1;
  }
  t.pwlElementCount = n < 0 ? 0 : n;
  t.combinationCount = 1;
  t.placeValue(1) = 1;
  for (int k = 1; k <= t.pwlElementCount; ++k) {
    t.segmentCount(k) = t.firstSegment(k + 1) - t.firstSegment(k);
    if (k > 1) t.placeValue(k) = t.placeValue(k - 1) * t.segmentCount(k - 1);
    t.combinationCount *= t.segmentCount(k);
    t.assumedSegment(k) = 1;
  }
  t.combinationNumber = 1;
  return true;
}

bool PwlSegmentLine(int element, double x, double& slope, double& intercept) {
  PwlTables& t = PWLTAB;
  slope = intercept = 0.0;
  // An element without a segment has no line: its first segment is already the next element's.
  if (element < 1 || element > t.pwlElementCount || t.segmentCount(element) < 1) return false;
  t.elementArgument(element) = x;
  const int s = t.firstSegment(element) + t.assumedSegment(element) - 1;
  slope = t.slope(s);
  intercept = t.intercept(s);
  return true;
}

int NXTSEG(int& consistent, long long& combinations) {
  PwlTables& t = PWLTAB;
  consistent = 1;
  combinations = t.combinationCount;
  for (int k = 1; k <= t.pwlElementCount; ++k) {
    if (t.segmentCount(k) < 1 || ActualSegment(k) == t.assumedSegment(k)) continue;
    consistent = 0;
    if (t.combinationCount <= 1) return 0;
    if (++t.combinationNumber > t.combinationCount) t.combinationNumber = 1;
    AssumeCombination(t.combinationNumber);
    return 1;
  }
  return 0;
}

void NXTRST() { PWLTAB.attemptCount = 1; }

int NXTCHK() {
  int consistent = 1;
  long long combinations = 0;
  int r = 0;
  if (NXTSEG(consistent, combinations) == 1) {
    // Once every combination has had its solve the segments still disagree: that is no
    // convergence, not a result (the new combination stays assumed for the next solve).
    if (PWLTAB.attemptCount < combinations) {
      r = 1;
      ++PWLTAB.attemptCount;
    } else {
      r = -1;
    }
  } else if (consistent == 0) {
    r = -1;
  }
  if (combinations == 0) r = 0;
  return r;
}

void ResetPwlTables() { PWLTAB = PwlTables{}; }

}  // namespace tirmex
