// The subsection MAT: a matrix stamp, a model whose whole content is a square matrix of
// coefficients between its nodes. Its name joins the models, its nodes become its local names, its
// coefficients go to the coefficient store in the order of its local nodes, and one stamp record
// with a model header block goes to KK for the model expansion.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/file_units.hpp"
#include "platform/paths.hpp"

namespace tirmex {
namespace {

// Items of the stamp's statements: "(", ",", ")", ":", "=", numbered 1 to 5; 6 the end.
constexpr std::string_view kStampDelimiters = "(,):=";
constexpr int kOpen = 1, kComma = 2, kClose = 3, kColon = 4, kEquals = 5, kEnd = 6;
constexpr int kMostModels = 898;  // names of the model-name range before a new stamp
// A stamp's header block has its counts and no argument kinds.
constexpr int kHeaderWords = ModelHeader::kCountWords;

void NextItem(int last, int& position, MatrixItem& item) {
  NextMatrixItem(StatementBuffer.View(), last, position, item, kStampDelimiters);
}

bool SystemVariableRangeFull() { return RUNCOM.rangeTop(4) > RUNCOM.rangeStart(5) - 2; }

class StampDecoder {
 public:
  void Run();

 private:
  // MATDAT's errors by local index; kMessages gives their message numbers.
  enum Error {
    kTooLong = 1,           // 35
    kHeadFormat,            // 359
    kTooManyModels,         // 360
    kNameUsed,              // 361
    kNodeDelimiter,         // 10
    kVariablesFull,         // 216
    kNodeTwice,             // 322
    kNodeNotInteger,        // 362
    kNodeOutside,           // 362: below 1, or above the coefficient matrix's order
    kMissingDelimiter,      // 29
    kNotCoef,               // 363
    kUnbalanced,            // 27
    kCoefficientDelimiter,  // 10
    kIllegalNumber,         // 14: also a coefficient file's record that holds no real
    kIllegalStatement,      // 4
    kCoefficientCount,      // 364
    kRegisterFull,          // 201
    kCodeFull,              // 209
    kEndOfMainFile,         // 113
    kMissingEnd,            // 112
    kFileName,              // 19
    kTooManyComponents      // 228: the component-name range
  };
  static constexpr int kMessages[kTooManyComponents + 1] = {0,  35, 359, 360, 361, 10,  216, 322, 362, 362, 29, 363,
                                                            27, 10, 14,  4,   364, 201, 209, 113, 112, 19,  228};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  bool Head();
  bool Coefficients();
  bool CoefficientFile(int position, int last);
  bool CoefficientList(int position, int last);
  bool Append(double value);
  bool EndStatement();
  bool Finish();

  int modelSlot_ = 0;
  int componentEntry_ = 0;
  int firstLocal_ = 0;
  std::vector<int> identifiers_;
  int m_ = 0;
  std::vector<double> values_;
  int error_ = 0;
};

bool StampDecoder::Head() {
  int length = 0;
  const int result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result != 1) return Fail(kTooLong);
  int position = 1;
  MatrixItem item;
  NextItem(length, position, item);
  if (item.length == 0 || item.delimiter != kOpen) return Fail(kHeadFormat);
  if (RUNCOM.rangeTop(2) - RUNCOM.rangeStart(2) + 1 > kMostModels) return Fail(kTooManyModels);
  int top2 = RUNCOM.rangeTop(2);
  int slot = 0;
  if (SYMSRC(item.View(), RUNCOM.rangeStart(2), top2, slot, kForward, kAdd) == 1) return Fail(kNameUsed);
  RUNCOM.rangeTop(2) = top2;
  modelSlot_ = slot;
  // The stamp's record entry and its header entry.
  if (RUNCOM.rangeTop(3) + 2 > RUNCOM.rangeStart(4) - 1) return Fail(kTooManyComponents);
  componentEntry_ = ++RUNCOM.rangeTop(3);
  PutSlotName(componentEntry_, item.View());
  II(componentEntry_) = KK(2) + 1;
  if (modelSlot_ == RUNCOM.rangeStart(2)) II(modelSlot_) = componentEntry_ - RUNCOM.rangeStart(3) + 1;

  firstLocal_ = RUNCOM.rangeTop(4) + 1;
  do {
    NextItem(length, position, item);
    if (item.delimiter != kComma && item.delimiter != kClose) return Fail(kNodeDelimiter);
    if (SystemVariableRangeFull()) return Fail(kVariablesFull);
    int top4 = RUNCOM.rangeTop(4);
    int local = 0;
    if (SYMSRC(item.View(), firstLocal_, top4, local, kForward, kAdd) == 1) return Fail(kNodeTwice);
    RUNCOM.rangeTop(4) = top4;
    II(local) = 1;
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (item.tooLong || NUMVAL(item.View(), item.length, real, shortReal, integer) != kIntegerNumber)
      return Fail(kNodeNotInteger);
    if (integer < 1) return Fail(kNodeOutside);
    identifiers_.push_back(integer);
  } while (item.delimiter == kComma);
  m_ = static_cast<int>(identifiers_.size());
  return true;
}

bool StampDecoder::Append(double value) {
  // The coefficients are gathered no further than the coefficient store can take them.
  if (static_cast<int>(values_.size()) >= kCoefficientEntries) return Fail(kRegisterFull);
  values_.push_back(value);
  if (static_cast<long>(values_.size()) > static_cast<long>(m_) * m_) ++m_;
  return true;
}

bool StampDecoder::CoefficientFile(int position, int last) {
  if (TextAt(StatementBuffer.View(), last) != '>') return Fail(kFileName);
  const std::string name(StatementBuffer.View().substr(static_cast<std::size_t>(position),
                                                       static_cast<std::size_t>(std::max(last - position - 1, 0))));
  const std::string path = platform::IsAbsolutePath(name) ? name : GetInputDirPath() + name;
  // The file is read on a work unit of its own: the statement reader's levels stay as they are.
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Unformatted, UnitKeep::Permanent)) return false;
  const long most = static_cast<long>(m_) * m_ + 1;
  std::vector<unsigned char> record;
  bool ok = true;
  while (ok && static_cast<long>(values_.size()) < most) {
    const int status = platform::ReadUnformatted(unit, record);
    if (status == platform::kEndOfFile) break;
    double value = 0;
    // Each record holds one 64-bit real; anything else is no coefficient.
    if (status != 0 || record.size() != sizeof value) {
      ok = Fail(kIllegalNumber);
      break;
    }
    std::memcpy(&value, record.data(), sizeof value);
    ok = Append(value);
  }
  CLOSUN(unit);
  return ok;
}

bool StampDecoder::CoefficientList(int position, int last) {
  const std::string_view text = StatementBuffer.View();
  // A file name without its "<" would else read as a number of the list.
  if (TextAt(text, last) == '>') return Fail(kFileName);
  if (TextAt(text, position) == '(') {
    if (TextAt(text, last) != ')') return Fail(kUnbalanced);
    ++position;
    --last;
  }
  MatrixItem item;
  do {
    NextItem(last, position, item);
    if (item.delimiter != kComma && item.delimiter != kEnd) return Fail(kCoefficientDelimiter);
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (item.tooLong || NUMVAL(item.View(), item.length, real, shortReal, integer) == kNotANumber)
      return Fail(kIllegalNumber);
    if (!Append(real)) return false;
  } while (item.delimiter == kComma);
  return true;
}

bool StampDecoder::Coefficients() {
  int length = 0;
  const int result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result != 1) return Fail(kTooLong);
  int position = 1;
  MatrixItem item;
  NextItem(length, position, item);
  if (item.delimiter != kColon && item.delimiter != kEquals) return Fail(kMissingDelimiter);
  if (item.length < 4 || item.View().substr(0, 4) != "COEF") return Fail(kNotCoef);
  if (TextAt(StatementBuffer.View(), position) == '<') return CoefficientFile(position, length);
  return CoefficientList(position, length);
}

bool StampDecoder::EndStatement() {
  int length = 0;
  const int result = NEXTA1(length, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (result == 3) SetEndOfInput(true);
  switch (GTNEXT(length, result)) {
    case 1:
      return true;
    case 2: return Fail(kMissingEnd);
    case 3: return Fail(kIllegalStatement);
    case 4: return Fail(kEndOfMainFile);
    default:
      return false;
  }
}

bool StampDecoder::Finish() {
  const int m = m_;
  const int e = static_cast<int>(identifiers_.size());
  if (static_cast<long>(values_.size()) != static_cast<long>(m) * m) return Fail(kCoefficientCount);
  // Every identifier names a row of the coefficient matrix.
  std::vector<int> localRow;  // the row of each local node, from 1
  std::vector<bool> named(static_cast<std::size_t>(m) + 1, false);
  for (int id : identifiers_) {
    if (id > m) return Fail(kNodeOutside);
    named[static_cast<std::size_t>(id)] = true;
    localRow.push_back(id);
  }
  for (int row = 1; row <= m; ++row) {
    if (named[static_cast<std::size_t>(row)]) continue;
    if (SystemVariableRangeFull()) return Fail(kVariablesFull);
    const int slot = ++RUNCOM.rangeTop(4);
    PutSlotName(slot, std::to_string(row));
    II(slot) = 1;
    localRow.push_back(row);
  }
  if (CoefficientStore.count + m * m > kCoefficientEntries) return Fail(kRegisterFull);
  const StampRecord stamp(KK, KK(2) + 1, m + 3);
  const ModelHeader header(KK, stamp.Position() + stamp.Length());
  const int q = header.Position();
  if (q + kHeaderWords - 1 > KK(1)) return Fail(kCodeFull);

  const int c = CoefficientStore.count + 1;
  for (int r = 1; r <= m; ++r)
    for (int s = 1; s <= m; ++s) {
      const int row = localRow[static_cast<std::size_t>(r - 1)], column = localRow[static_cast<std::size_t>(s - 1)];
      CoefficientStore.value(c - 1 + (r - 1) * m + s) = values_[static_cast<std::size_t>((row - 1) * m + column - 1)];
    }
  CoefficientStore.count += m * m;

  stamp.TypeWord() = kTypeStamp;
  for (int i = 1; i <= m; ++i) stamp.Variable(i) = i;
  stamp.CoefficientWord() = RegisterCode(c);  // moved behind the registers in use at the end of input
  stamp.LastWord() = m + 1;
  // One parameter, the factor of the coefficients; no defaults, copies or threshold references.
  header.SetParameterCount(1);
  header.SetExternalNodes(e);
  header.SetLocalVariables(m);
  header.SetDefaultSlot(0);
  header.SetCopyVariables(0);
  header.Word(ModelHeader::kThresholdsAt) = 0;
  KK(2) = q + kHeaderWords - 1;

  const int headerEntry = ++RUNCOM.rangeTop(3);
  PutSlotName(headerEntry, "");
  II(headerEntry) = q;
  if (modelSlot_ + 1 <= NWWCOF) II(modelSlot_ + 1) = headerEntry - RUNCOM.rangeStart(3) + 2;
  const int modelNumber = modelSlot_ - RUNCOM.rangeStart(2) + 1;
  if (modelNumber >= 1 && modelNumber <= kModelNames) ModelVariableLimits(modelNumber) = RUNCOM.rangeTop(4) + 1;
  return true;
}

void StampDecoder::Run() {
  if (Head() && Coefficients() && EndStatement()) Finish();
  if (error_ != 0) ERRMSG(error_, kMessages[error_], " ");
}

}  // namespace

void MATDAT() {
  TraceScope trace("MATDAT");
  StampDecoder decoder;
  decoder.Run();
}

void MatrixStampSubsection(DecoderCall&) { MATDAT(); }

}  // namespace tirmex
