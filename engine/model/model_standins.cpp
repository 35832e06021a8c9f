#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/frame/runcom.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

// The AC sensitivity rows of one range of registers.
struct ACSensRows {
  int P = 0;
  int first = 0, last = 0;
  int width = 0;             // P when the rows were made
  std::vector<double> rows;  // row e (from 0) at e width
};
ACSensRows gACSens;

void FreeACSensRows() {
  gACSens.rows.clear();
  gACSens.rows.shrink_to_fit();
  gACSens.first = gACSens.last = 0;
}

// The store row of register index i, or -1.
long ACSensRow(int i) {
  if (gACSens.rows.empty() || i < gACSens.first || i > gACSens.last) return -1;
  return i - gACSens.first;
}

}  // namespace

void SetSensitivityCount(const int& P) { gACSens.P = P < 0 ? 0 : P; }

void AllocateACSensStore(const int& first, const int& last) {
  FreeACSensRows();
  gACSens.first = first;
  gACSens.last = last;
  gACSens.width = gACSens.P;
  if (first < last && gACSens.P > 0) gACSens.rows.assign(static_cast<std::size_t>(last - first + 1) * gACSens.P, 0.0);
}

void GetRegisterSensitivities(const int& code, double* row1, double* row2) {
  for (int j = 0; j < gACSens.P; ++j) row1[j] = row2[j] = 0.0;
  const int P = std::min(gACSens.P, gACSens.width);
  const long e = code >= RUNCOM.CodeBoundary ? ACSensRow(code - RUNCOM.CodeBoundary) : -1;
  if (e < 0) return;
  for (int j = 0; j < P; ++j) row1[j] = gACSens.rows[static_cast<std::size_t>(e * gACSens.width + j)];
  if (ACSensRow(code - RUNCOM.CodeBoundary + 1) < 0) return;
  for (int j = 0; j < P; ++j) row2[j] = gACSens.rows[static_cast<std::size_t>((e + 1) * gACSens.width + j)];
}

void SetRegisterSensitivities(const int& code, const double* row1, const double* row2) {
  const int P = std::min(gACSens.P, gACSens.width);
  const long e = code >= RUNCOM.CodeBoundary ? ACSensRow(code - RUNCOM.CodeBoundary) : -1;
  if (e < 0) return;
  for (int j = 0; j < P; ++j) gACSens.rows[static_cast<std::size_t>(e * gACSens.width + j)] = row1[j];
  if (ACSensRow(code - RUNCOM.CodeBoundary + 1) < 0) return;
  for (int j = 0; j < P; ++j) gACSens.rows[static_cast<std::size_t>((e + 1) * gACSens.width + j)] = row2[j];
}

void USRINI() {}
void FormatErrorContext() {}
void FreeDescription() { FreeACSensRows(); }
void FreeDescriptionWork() {}

namespace {
// The bloc partition: until the post-input processing partitions the variables, all in bloc 1.
Table<int, 0, kSystemVariableCapacity> gBlocs;
}  // namespace
std::span<const int> BlocPartition() {
  return std::span<const int>(gBlocs.Data(), static_cast<std::size_t>(std::clamp(RUNCOM.nVariables, 0, kSystemVariableCapacity)) + 1);
}
// No variable is explicit before the elimination of explicit variables exists.
std::span<const int> ExplicitVariableDependencies(int) { return {}; }
int ExplicitVariableClass(int) { return 0; }

// Of the post-input processing, only the coefficient store is handed over yet.
void INTERM(const Table1<int, 6>&) {
  AppendCoefficientStore();
  gBlocs.Fill(1);
}
void USRTXT() {}

double USRFUN(Table1<double, kInterpreterWords, 502>&, Table1<double, kMaxArgumentSlots, 516>&,
              const Table1<int, kMaxArgumentSlots, 516>&, int&, int& status, int&) {
  status = 1;
  return 0.0;
}

}  // namespace tirmex
