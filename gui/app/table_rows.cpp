#include "gui/app/table_rows.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "gui/app/curve_store.hpp"
#include "gui/app/table_windows.hpp"

namespace tirmex {
namespace {

constexpr int kRowBytes = 96;

// "%13.6e" and then one "%15.6e" per curve, for 1 to 4 curves.
constexpr const char* kValuesRowFormats[4] = {"%13.6e %15.6e", "%13.6e %15.6e %15.6e", "%13.6e %15.6e %15.6e %15.6e",
                                              "%13.6e %15.6e %15.6e %15.6e %15.6e"};
constexpr const char* kStepLogRowFormat = "%7d %7d %7d %8d %6d %15.8e %11.4e %11.4e";

// ---- The shown digits of a real number ----
constexpr std::uint32_t kSignBit = 1u << 31;
constexpr int kDigitBits = 17;  // 0 .. 99999
constexpr std::uint32_t kDigitMask = (1u << kDigitBits) - 1;
constexpr std::uint32_t kInfiniteDigits = 100000;  // digit codes that no five digits use
constexpr std::uint32_t kUndefinedDigits = 100001;
constexpr int kExponentBias = 512;
constexpr std::uint32_t kExponentMask = 0x3FFF;

constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The scaled value a * 10^(4 - e) in one correctly rounded step (|4 - e| <= 22), so within half a
// unit of its last place of the exact product.
double ScaledByPowerOfTen(double a, int e) {
  const int k = 4 - e;
  return k >= 0 ? a * kExactPowers[k] : a / kExactPowers[-k];
}

// The five digits and the exponent of a (> 0) as "%.4e" writes them, the exact binary value rounded
// to nearest with ties to even. The quick product serves unless it lies so near a rounding boundary
// that its own rounding could decide the digit; those values, and magnitudes whose scaling needs
// more than one exact power, go through the library's exact conversion.
bool QuickFiveDigits(double a, int& e, double& digits) {
  if (!(a >= 1e-17 && a < 1e26)) return false;
  e = static_cast<int>(std::floor(std::log10(a)));
  for (int tries = 0; tries < 2; ++tries) {
    const double scaled = ScaledByPowerOfTen(a, e);
    if (scaled < 10000.0) {
      --e;
      continue;
    }
    if (scaled >= 100000.0) {
      ++e;
      continue;
    }
    const double fraction = scaled - std::floor(scaled);
    if (std::fabs(fraction - 0.5) < 1e-7) return false;
    digits = std::nearbyint(scaled);
    if (digits < 10000.0 || digits >= 100000.0) return false;
    return true;
  }
  return false;
}

void ExactFiveDigits(double a, int& e, double& digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4e", a);
  // d.dddde+XX
  digits = (text[0] - '0') * 10000.0 + (text[2] - '0') * 1000.0 + (text[3] - '0') * 100.0 + (text[4] - '0') * 10.0 +
           (text[5] - '0');
  e = std::atoi(text + 7);
}

// ---- The step log ----
// A record packed as it is kept, field after field with no padding: time (double), step length and
// truncation error (shown digits, 32 bits each), step, substitutions and factorizations (32 bits
// each), diagonal modifications and order (8 bits each).
constexpr std::size_t kTimeAt = 0, kStepLengthAt = 8, kErrorAt = 12, kStepAt = 16, kSubstitutionsAt = 20,
                      kFactorizationsAt = 24, kModificationsAt = 28, kOrderAt = 29, kRecordBytes = 30;

struct StepLogBlock {
  unsigned char bytes[kStepLogBlockRecords * kRecordBytes];
};

struct StepLog {
  std::vector<std::unique_ptr<StepLogBlock[]>> blocks;
  int count = 0;
  char valuesRow[kRowBytes] = {};
  char stepRow[kRowBytes] = {};
};
StepLog gLog;

// Room for one more block; on a failure the records taken stay whole and in use.
bool GrowStepLog() {
  std::unique_ptr<StepLogBlock[]> block(new (std::nothrow) StepLogBlock[1]);
  if (block == nullptr) return false;
  gLog.blocks.push_back(std::move(block));
  return true;
}

unsigned char* RecordOf(int line) {
  return gLog.blocks[static_cast<std::size_t>(line / kStepLogBlockRecords)][0].bytes +
         static_cast<std::size_t>(line % kStepLogBlockRecords) * kRecordBytes;
}

template <class T>
void Put(unsigned char* record, std::size_t at, const T& value) {
  std::memcpy(record + at, &value, sizeof value);
}

template <class T>
T Get(const unsigned char* record, std::size_t at) {
  T value;
  std::memcpy(&value, record + at, sizeof value);
  return value;
}

}  // namespace

std::uint32_t ShownDigitsOf(double value) {
  const std::uint32_t sign = std::signbit(value) ? kSignBit : 0;
  if (std::isnan(value)) return sign | kUndefinedDigits;
  const double a = std::fabs(value);
  if (std::isinf(a)) return sign | kInfiniteDigits;
  if (a == 0.0) return sign | (static_cast<std::uint32_t>(kExponentBias) << kDigitBits);
  int e = 0;
  double digits = 0;
  if (!QuickFiveDigits(a, e, digits)) ExactFiveDigits(a, e, digits);
  return sign | (static_cast<std::uint32_t>(e + kExponentBias) << kDigitBits) | static_cast<std::uint32_t>(digits);
}

double ValueOfShownDigits(std::uint32_t code) {
  const double sign = (code & kSignBit) != 0 ? -1.0 : 1.0;
  const std::uint32_t digits = code & kDigitMask;
  if (digits == kUndefinedDigits) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  if (digits == kInfiniteDigits) return sign * std::numeric_limits<double>::infinity();
  const int e = static_cast<int>((code >> kDigitBits) & kExponentMask) - kExponentBias;
  // Read back only for a shown row: the library's conversion, exact. The largest doubles round up
  // past the range in five digits; they stand for the largest finite value.
  char text[32];
  std::snprintf(text, sizeof text, "%ue%d", digits, e - 4);
  const double v = std::strtod(text, nullptr);
  return sign * (std::isinf(v) ? std::numeric_limits<double>::max() : v);
}

int AppendStepLog(const std::int32_t& step, const std::int32_t& substitutions, const std::int32_t& factorizations,
                  const std::uint8_t& diagonalModifications, const std::uint8_t& order, const double& time,
                  const double& stepLength, const double& truncationError) {
  if (gLog.count >= StepLogCapacity() && !GrowStepLog()) return 0;
  unsigned char* r = RecordOf(gLog.count);
  Put(r, kTimeAt, time);
  Put(r, kStepLengthAt, ShownDigitsOf(stepLength));
  Put(r, kErrorAt, ShownDigitsOf(truncationError));
  Put(r, kStepAt, step);
  Put(r, kSubstitutionsAt, substitutions);
  Put(r, kFactorizationsAt, factorizations);
  Put(r, kModificationsAt, diagonalModifications);
  Put(r, kOrderAt, order);
  ++gLog.count;
  AppendTableLine(kIntegrationTable, "");
  return 1;
}

const char* ValuesRowText(int line) {
  const CurveStoreRecord& s = CurveStore();
  const int n = s.stride - 1;
  // A table of no curve or of more than the plot holds keeps the previous text.
  if (n < 1 || n > 4) return gLog.valuesRow;
  const float* v = SampleRow(line);
  if (v == nullptr) {
    gLog.valuesRow[0] = '\0';
    return gLog.valuesRow;
  }
  const double d[5] = {v[0], v[1], n > 1 ? v[2] : 0.0, n > 2 ? v[3] : 0.0, n > 3 ? v[4] : 0.0};
  std::snprintf(gLog.valuesRow, kRowBytes, kValuesRowFormats[n - 1], d[0], d[1], d[2], d[3], d[4]);
  return gLog.valuesRow;
}

const char* StepLogRowText(int line) {
  if (line < 0 || line >= gLog.count) {
    gLog.stepRow[0] = '\0';
    return gLog.stepRow;
  }
  const StepLogRecord r = StepLogAt(line);
  std::snprintf(gLog.stepRow, kRowBytes, kStepLogRowFormat, r.step, r.substitutions, r.factorizations,
                static_cast<int>(r.diagonalModifications), static_cast<int>(r.order), r.time, r.stepLength,
                r.truncationError);
  return gLog.stepRow;
}

const char* ValuesRowCallback(int line, int) { return ValuesRowText(line); }
const char* StepLogRowCallback(int line, int) { return StepLogRowText(line); }

int StepLogCount() { return gLog.count; }
int StepLogCapacity() { return static_cast<int>(gLog.blocks.size()) * kStepLogBlockRecords; }

StepLogRecord StepLogAt(int line) {
  StepLogRecord r;
  if (line < 0 || line >= gLog.count) return r;
  const unsigned char* b = RecordOf(line);
  r.time = Get<double>(b, kTimeAt);
  r.stepLength = ValueOfShownDigits(Get<std::uint32_t>(b, kStepLengthAt));
  r.truncationError = ValueOfShownDigits(Get<std::uint32_t>(b, kErrorAt));
  r.step = Get<std::int32_t>(b, kStepAt);
  r.substitutions = Get<std::int32_t>(b, kSubstitutionsAt);
  r.factorizations = Get<std::int32_t>(b, kFactorizationsAt);
  r.diagonalModifications = Get<std::uint8_t>(b, kModificationsAt);
  r.order = Get<std::uint8_t>(b, kOrderAt);
  return r;
}

void ClearStepLog() { gLog.count = 0; }

void FreeStepLog() {
  gLog.blocks.clear();
  gLog.blocks.shrink_to_fit();
  gLog.count = 0;
}

void ResetStepLog() {
  FreeStepLog();
  gLog.valuesRow[0] = gLog.stepRow[0] = '\0';
}

}  // namespace tirmex
