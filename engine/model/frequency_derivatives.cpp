// What hangs off the register records for the AC and sensitivity analyses: the d/dOMEGA of every
// frequency-dependent component register, the partial derivatives that evaluation stores by
// sensitivity parameter, and the two sensitivity rows (real and imaginary part) of the complex
// results of the AC analysis; and the diagnostic dumps of the records.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/frame/errors.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/model/register_store.hpp"
#include "engine/model/register_store_work.hpp"

namespace tirmex {

namespace {

RegisterStoreData& R = RegisterStore;

constexpr int kFreqAddress = kRegisterAddressBase + 2, kOmegaAddress = kRegisterAddressBase + 3;
// d FREQ / d OMEGA, as the services answer it.
constexpr double kFreqPerOmega = 0.1591549430918954;

int SlotWidth() { return R.sensitivityCount + 1; }

// Every register of the store, the last one included: 100000001 to 100000000 + n.
bool InRange(int a) { return a > kRegisterAddressBase && a <= kRegisterAddressBase + R.n; }

// The AC sensitivity rows are as wide as the sensitivity set-up's count of parameters.
int AcWidth() { return R.acWidth; }

// Row e + offset of the AC sensitivity store for register code c (e = its VV index - first),
// nullptr outside the store.
double* AcRow(int c, int offset) {
  const long e = static_cast<long>(c) - kRegisterAddressBase - R.acFirst + offset;
  if (!R.acRows || e < 0 || e > R.acLast - R.acFirst) return nullptr;
  return R.acRows.get() + e * AcWidth();
}

[[gnu::format(printf, 1, 2)]] void Spy(const char* format, ...) {
  char line[160];
  std::va_list values;
  va_start(values, format);
  std::vsnprintf(line, sizeof line, format, values);
  va_end(values);
  Windows().SpyPrint(line);
}

// AllocateOmegaRegister's and updatesens's errors by local index: memory refused.
enum AllocateOmegaError { kNoOmegaRows = 1 };  // 841
constexpr int kNoOmegaRowsMessage = 841;
enum UpdatesensError { kNoPartialRow = 1 };  // 844
constexpr int kNoPartialRowMessage = 844;

}  // namespace

int AllocateOmegaRegister(int k) {
  TraceEnter("AllocateOmegaRegister");
  R.omegaSlotCount = std::max(k, 0) + 1;
  // The slots are cleared: the sensitivity part of a slot is handed out as it stands.
  R.omegaSlots = AllocateArray<double>(static_cast<long>(R.omegaSlotCount) * SlotWidth());
  R.omegaUsed = 0;
  if (!R.omegaSlots) {
    R.omegaSlotCount = 0;
    return TraceErrorExit("AllocateOmegaRegister", kNoOmegaRows, kNoOmegaRowsMessage);
  }
  TraceEnter("AllocateOmegaRegister");
  return 1;
}

void ResetOmegaSlots() { R.omegaUsed = 0; }

void StoreOmegaDerivative(const int& a, const double& value) {
  RegisterRecord* r = InRange(a) ? RecordOfAddress(a) : nullptr;
  // A slot beyond those allocated is never written.
  if (r == nullptr || !R.omegaSlots || R.omegaUsed >= R.omegaSlotCount) return;
  double* slot = R.omegaSlots.get() + static_cast<long>(R.omegaUsed++) * SlotWidth();
  slot[0] = value;
  r->omegaSlot = slot;
}

double GetOmegaDerivative(const int& a) {
  if (!InRange(a)) return 0.0;
  if (a == kFreqAddress) return kFreqPerOmega;
  if (a == kOmegaAddress) return 1.0;
  const RegisterRecord* r = RecordOfAddress(a);
  return r != nullptr && r->omegaSlot != nullptr ? r->omegaSlot[0] : 0.0;
}

int HasOmegaDerivative(const int& a) {
  if (!InRange(a)) return 0;
  if (a == kFreqAddress || a == kOmegaAddress) return 1;
  const RegisterRecord* r = RecordOfAddress(a);
  return r != nullptr && r->omegaSlot != nullptr ? 1 : 0;
}

void GetOmegaVector(int i, double* out) {
  const RegisterRecord* r = RegisterRecordAt(i);
  const int width = std::min(R.parameterCount, R.sensitivityCount) + 1;
  for (int j = 0; j <= R.parameterCount; ++j)
    out[j] = r != nullptr && r->omegaSlot != nullptr && j < width ? r->omegaSlot[j] : 0.0;
}

int updatesens(const int& a, const int& b, const double& value) {
  TraceEnter("updatesens");
  const RegisterRecord* parameter = RecordOfAddress(a);
  RegisterRecord* r = RecordOfAddress(b);
  if (r != nullptr) {
    const int i = b - kRegisterAddressBase - 1;
    if (r->partials == nullptr) {
      R.partialRows[i] = AllocateArray<double>(R.sensitivityCount);
      if (!R.partialRows[i]) return TraceErrorExit("updatesens", kNoPartialRow, kNoPartialRowMessage);
      r->partials = R.partialRows[i].get();
    }
    const int j = parameter != nullptr ? parameter->sensField : -1;
    if (j >= 0 && j < R.sensitivityCount) r->partials[j] = value;
    if (r->sensField < 0) r->sensField = kHasPartials;
  }
  TraceEnter("updatesens");
  return 1;
}

void AllocateACSensStore(const int& first, const int& last) {
  R.acFirst = first;
  R.acLast = last;
  R.acRows.reset();
  R.acWidth = R.sensitivityCount;
  if (first < last && R.acWidth > 0) R.acRows = AllocateArray<double>(static_cast<long>(last - first + 1) * R.acWidth);
}

void GetRegisterSensitivity(int c, int j, double& real, double& imaginary) {
  const double* row1 = AcRow(c, 0);
  const double* row2 = AcRow(c, 1);
  const bool inside = j >= 0 && j < AcWidth();
  real = row1 != nullptr && inside ? row1[j] : 0.0;
  imaginary = row2 != nullptr && inside ? row2[j] : 0.0;
}

void GetRegisterSensitivities(const int& c, double* row1, double* row2) {
  if (c < kRegisterAddressBase) {
    ModelLink.GetACResults(c, row1, row2);
    return;
  }
  const int P = R.sensitivityCount;
  std::fill(row1, row1 + P, 0.0);
  std::fill(row2, row2 + P, 0.0);
  const double* stored1 = AcRow(c, 0);
  if (stored1 != nullptr) {
    // A complex result: its real row, and its imaginary row unless it is the store's last.
    const double* stored2 = AcRow(c, 1);
    const int width = std::min(P, AcWidth());
    std::copy(stored1, stored1 + width, row1);
    if (stored2 != nullptr) std::copy(stored2, stored2 + width, row2);
    return;
  }
  // A real register: its own partial derivatives, no imaginary part.
  const RegisterRecord* r = RecordOfAddress(c);
  if (r == nullptr || r->partials == nullptr) return;
  for (int k = 0; k < r->dependenceCount; ++k) {
    const int p = r->dependenceList[k];
    if (p >= 0 && p < P) row1[p] = r->partials[p];
  }
}

void SetRegisterSensitivities(const int& c, const double* row1, const double* row2) {
  double* stored1 = AcRow(c, 0);
  double* stored2 = AcRow(c, 1);
  const int width = std::min(R.sensitivityCount, AcWidth());
  if (stored1 != nullptr) std::copy(row1, row1 + width, stored1);
  if (stored2 != nullptr) std::copy(row2, row2 + width, stored2);
}

void DumpRegisters() {
  for (int i = 0; i < R.n; ++i) {
    const RegisterRecord& r = R.records[i];
    Spy("Register address,value,type,n0,n1,n2,pth,nam,minfo %d %e %d %d %d %d %d %d %d\n",
        kRegisterAddressBase + 1 + i, R.vv != nullptr ? R.vv[i] : 0.0, static_cast<int>(r.type), r.n0, r.n1, r.n2,
        r.pth, r.nam, r.minfo);
    // A register without a slot has no d/dOMEGA: it prints as 0.
    Spy("Register d/dw %e\n", r.omegaSlot != nullptr ? r.omegaSlot[0] : 0.0);
  }
  for (int v = 1; v <= R.S; ++v) Spy("Sysvar minfo %d %d \n", v, R.groupWords ? R.groupWords[v] : 0);
  DumpRegisterDerivatives();
}

void DumpRegisterDerivatives() {
  if (R.parameterCount == 0) return;
  for (int i = 0; i < R.n; ++i) {
    const RegisterRecord& r = R.records[i];
    Spy("Register address,value %d %e\n", kRegisterAddressBase + 1 + i, R.vv != nullptr ? R.vv[i] : 0.0);
    if (r.partials == nullptr) continue;
    for (int j = 0; j < R.parameterCount; ++j)
      Spy("       %d %e\n", j, j < R.sensitivityCount ? r.partials[j] : 0.0);
    Spy("\n");
  }
}

}  // namespace tirmex
