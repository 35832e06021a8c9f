#pragma once
// The PWL elements of a run ("PWL#" calls on the curves of J and E sources). A solve
// treats each element as the straight line of one assumed segment of its curve, so the equations stay
// smooth; after a converged solve the search checks that every element's argument lies in the segment
// assumed for it, and otherwise steps to the next combination of segments and has the solve
// repeated. The tables belong to the engine's fixed run data: built once per run by the code
// reorganisation, read by the interpreter's "PWL#" and searched by the nonlinear solvers, cleared
// by the session and per-run resets.
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// Capacity of the segment tables: 100 segments in all, and 100 first-segment entries (so 99 elements,
// the last entry closing the last element).
constexpr int kPwlSegments = 100;
constexpr int kPwlElements = kPwlSegments - 1;

struct PwlTables {
  int pwlElementCount = 0;                    // N
  Table1<int, kPwlSegments, 212> firstSegment;   // [k] element k's first segment; [N + 1] = segments + 1
  Table1<int, kPwlSegments, 212> segmentCount;
  // Mixed radix of the combination numbers. A product of up to 100 segment counts exceeds 32 bits
  // (33 curves of three segments), so the numbers are kept in 64 bits.
  Table1<long long, kPwlSegments, 212> placeValue;
  Table1<double, kPwlSegments, 212> breakpoint;  // per segment: the right end of its x range
  Table1<double, kPwlSegments, 212> slope;
  Table1<double, kPwlSegments, 212> intercept;
  Table1<double, kPwlSegments, 212> elementArgument;  // the x of the element's last evaluation
  Table1<int, kPwlSegments, 212> assumedSegment;      // 1 .. segmentCount[k], within the element
  long long combinationCount = 0;   // product of the segment counts
  long long combinationNumber = 0;  // 1 .. combinationCount
  long long attemptCount = 0;       // combinations tried in the current solve, from 1
};
extern PwlTables PWLTAB;

// Builds the tables of n elements; element k takes the curve of table -tables[k - 1], column 1.
// False after message 212 when the elements or their segments exceed the tables.
bool INIPWL(const int& n, const int* tables);
// Checks every element's argument against its assumed segment (consistent := 1 when all agree) and,
// when one disagrees, steps to the next combination: 1 when a new combination was set, else 0.
// combinations := the number of combinations.
int NXTSEG(int& consistent, long long& combinations);
// The start of a solver call: its first attempt.
void NXTRST();
// After a converged solve: 1 solve again on the new combination, -1 the segments disagree and no
// further combination may be tried in this solve, 0 done.
int NXTCHK();

// The "PWL#" element k evaluated at x: records x as the element's argument and gives the line of
// its assumed segment; false when k names no piecewise-linear element.
bool PwlSegmentLine(int element, double x, double& slope, double& intercept);

}  // namespace tirmex
