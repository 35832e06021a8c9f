// The Jacobian dump of the "-j" option: the last few assembled Jacobians kept in a ring with their
// solution vectors, and "tirmex.jac" in the input directory: the order and non-zero count, the
// variables' names, the pattern (row, column and both names per position), then the kept copies,
// oldest first, each echoed on the console.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/sparse/solver_work.hpp"
#include "engine/sparse/sparse.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

namespace {

// Keeps copies of recent Jacobians in memory while the solver runs and writes them out on request.
// JacobiDump must come first: it sizes the ring, opens the file and writes its header.
// AssembleJacobian then calls RecordJacobianDump after each assembly, which overwrites the oldest
// slot once the ring is full. WriteJacobianDump sends the kept slots through VARJAC, and
// FreeJacobianDump drops the ring and closes the file. All of them share gRing, whose zero counts
// mean that nothing is recorded or written.
constexpr int kNoRoom = 990;
// JacobiDump's error by local index.
enum JacobiDumpError { kNoRoomForRing = 1 };  // 990: the ring of recorded steps
constexpr int kNameChars = 80;
constexpr const char* kDumpFile = "tirmex.jac";

// Slots count from 0 and lie end to end: slot s starts at s * valueCount in values and at s *
// vectorLength in vectors.
struct JacobianDumpRing {
  int ringSize = 0;
  int valueCount = 0;
  int vectorLength = 0;
  // Counts every record made, not the slots in use, so it grows past ringSize; the next slot and
  // the oldest one are both worked out from it.
  int recorded = 0;
  RunArray<double> values;   // ringSize x valueCount
  RunArray<double> vectors;  // ringSize x vectorLength
  RunArray<int> steps, iterations;
};
JacobianDumpRing gRing;

int& DumpUnit() { return RUNCOM.UNIT(4); }

// False when no unit is open as well as when the write fails. VARJAC ignores the result, so its
// console lines appear either way.
bool Write(const void* data, std::size_t size) {
  return DumpUnit() > 0 && platform::WriteUnformatted(DumpUnit(), data, size) == 0;
}

// Gives exactly kNameChars characters, zero bytes turned to blanks, so that name records have one
// length: a 3-letter name gets 77 blanks.
std::string Name(int v) {
  char text[kNameChars + 1] = {};
  FrameLink.SVNAME(v, text);
  std::string name(text, kNameChars);
  for (char& c : name)
    if (c == '\0') c = ' ';
  return name;
}

// The header of the file: N and nnz, the names, the pattern in row order.
bool WriteHeader() {
  int one = 0, n = 0, nnz = 0;
  GetMatrixDimensions(one, n, nnz);
  const RunArray<int>*rowStart = nullptr, *columnIndex = nullptr, *pivotOrder = nullptr;
  GetMatrixPattern(rowStart, columnIndex, pivotOrder);
  const std::int32_t counts[2] = {n, nnz};
  if (!Write(counts, sizeof counts)) return false;
  for (int i = 1; i <= n; ++i)
    if (!Write(Name(i).data(), kNameChars)) return false;
  // Without a pattern the header ends after the names and still counts as written.
  if (rowStart == nullptr || columnIndex == nullptr) return true;
  for (int i = 1; i <= n; ++i)
    for (int p = (*rowStart)(i); p < (*rowStart)(i + 1); ++p) {
      const int j = (*columnIndex)(p);
      // One record per position: 8 bytes for the pair and two names of 80, 168 bytes in all.
      std::string record(2 * sizeof(std::int32_t), '\0');
      const std::int32_t pair[2] = {i, j};
      record.replace(0, sizeof pair, reinterpret_cast<const char*>(pair), sizeof pair);
      record += Name(i) + Name(j);
      if (!Write(record.data(), record.size())) return false;
    }
  return true;
}

}  // namespace

int JacobiDump(int n) {
  TraceEnter("JacobiDump");
  FreeJacobianDump();
  gRing.ringSize = OPTCOM.jacobianCount;
  // Only the DC and transient analyses assemble the real Jacobian of a run.
  if (RUNCOM.KOMAND(kDcKind) <= 0 && RUNCOM.KOMAND(kTransientKind) <= 0) gRing.ringSize = 0;
  if (gRing.ringSize <= 0) {
    // The zero counts turn later calls of RecordJacobianDump and WriteJacobianDump into no-ops;
    // having no dump to make still returns 1.
    gRing = JacobianDumpRing{};
    TraceEnter("JacobiDump");
    return 1;
  }
  gRing.valueCount = GetFilledNonzeroCount();
  gRing.vectorLength = n;
  gRing.recorded = 0;
  // Held as long so that the products below are not formed in int.
  const long size = gRing.ringSize;
  if (!gRing.values.Allocate(size * gRing.valueCount) || !gRing.vectors.Allocate(size * n) ||
      !gRing.steps.Allocate(size) || !gRing.iterations.Allocate(size)) {
    gRing = JacobianDumpRing{};
    return TraceErrorExit("JacobiDump", kNoRoomForRing, kNoRoom);
  }
  int unit = DumpUnit();
  if (!OPFILE(unit, GetInputDirPath() + kDumpFile, UnitOpen::Unknown, UnitForm::Unformatted, UnitKeep::Permanent)) {
    gRing = JacobianDumpRing{};
    return TraceErrorExit("JacobiDump", 0, 0);  // OPFILE has reported the error
  }
  // Stored only after the open succeeded, and needed before WriteHeader, since Write takes its
  // unit from here.
  DumpUnit() = unit;
  WriteHeader();
  TraceEnter("JacobiDump");
  return 1;
}

void RecordJacobianDump(std::span<const double> solution, int step, int iteration) {
  if (gRing.valueCount <= 0 || gRing.ringSize <= 0) return;
  const int s = gRing.recorded % gRing.ringSize;
  gRing.steps(s) = step;
  gRing.iterations(s) = iteration;
  const RunArray<double>& lu = GetLUValues();
  const long values = static_cast<long>(s) * gRing.valueCount;
  // The LU values count from 1 and the ring from 0, hence p - 1. A position outside the store is
  // kept as 0.0, so the slot holds nothing from an earlier record.
  for (int p = 1; p <= gRing.valueCount; ++p) gRing.values(values + p - 1) = lu.InRange(p) ? lu(p) : 0.0;
  const long vector = static_cast<long>(s) * gRing.vectorLength;
  for (int i = 0; i < gRing.vectorLength; ++i)
    gRing.vectors(vector + i) = static_cast<std::size_t>(i) < solution.size() ? solution[static_cast<std::size_t>(i)] : 0.0;
  ++gRing.recorded;
}

void VARJAC(const int& nnz, const int& n, const int& step, const int& iteration, const double* values,
            const double* vector) {
  const std::int32_t head[2] = {step, iteration};
  Write(head, sizeof head);
  // The vector goes before the matrix values, each number as a write of its own.
  for (int i = 0; i < n; ++i) Write(&vector[i], sizeof(double));
  for (int p = 0; p < nnz; ++p) Write(&values[p], sizeof(double));
  const int console = RUNCOM.ConsoleUnit();
  char line[80];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, " var %11d %24.16E", i + 1, vector[i]);
    DWRITE(console, 1, line);
  }
  for (int p = 0; p < nnz; ++p) {
    std::snprintf(line, sizeof line, " vjacob %11d %24.16E", p + 1, values[p]);
    DWRITE(console, 1, line);
  }
}

void WriteJacobianDump() {
  if (gRing.valueCount <= 0 || gRing.ringSize <= 0) return;
  // With no vector entries the pointer is null, which VARJAC never reads because its loops then
  // run zero times.
  auto write = [](int s) {
    VARJAC(gRing.valueCount, gRing.vectorLength, gRing.steps(s), gRing.iterations(s),
           &gRing.values(static_cast<long>(s) * gRing.valueCount),
           gRing.vectorLength > 0 ? &gRing.vectors(static_cast<long>(s) * gRing.vectorLength) : nullptr);
  };
  if (gRing.recorded <= gRing.ringSize) {
    for (int s = 0; s < gRing.recorded; ++s) write(s);
  } else {
    // With 3 slots and 5 records the newest is in slot 4 % 3 = 1, so slots 2, 0 and 1 are written,
    // oldest first.
    const int newest = (gRing.recorded - 1) % gRing.ringSize;
    for (int s = newest + 1; s < gRing.ringSize; ++s) write(s);
    for (int s = 0; s <= newest; ++s) write(s);
  }
  // The ring is left as it is, so a second call would write the same copies again.
  if (DumpUnit() > 0) platform::FlushUnit(DumpUnit());
}

void FreeJacobianDump() {
  gRing = JacobianDumpRing{};
  if (DumpUnit() > 0) CLOSUN(DumpUnit());
}

}  // namespace tirmex
