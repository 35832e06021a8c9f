// Blocs: one $BLO subsection names one bloc of a user-given partition of the equation system, a
// TYPE= statement and the bloc's variables as output items, appended to the list store as the
// bloc's variable list.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

BlocTableRecord BlocTable;

namespace {

// BLODAT's errors by local index; kBlodatMessages gives their message numbers.
enum BlodatError {
  kTooManyBlocs = 1,  // 590
  kNoType,            // 591
  kUnbalanced,        // 27
  kTooLong,           // 3
  kSingleOnly,        // 593
  kNotVariable,       // 592
  kDepth,             // 78
  kMissingEnd,        // 112
  kIllegal,           // 4
  kUnusedIndex,       // 112: no longer raised, its index kept
  kPivoting           // 599
};
constexpr int kBlodatMessages[kPivoting + 1] = {0, 590, 591, 27, 3, 593, 592, 78, 112, 4, 112, 599};

// The display text of an item for the error context.
void BLONAM(int type, const OutputItem& item, std::span<char> text) {
  std::string name;
  int opened = 0;
  for (int i = 1; i < item.pathCount && i <= kPathNames; ++i) {
    if (item.pathNames(i).LastNonBlank() == 0) continue;
    name += std::string(item.pathNames(i).Trimmed()) + "(";
    ++opened;
  }
  std::string arguments;
  for (int i = 1; i <= std::min(item.argumentCount, kItemArguments); ++i) {
    if (i > 1) arguments += ",";
    arguments += item.arguments(i).Trimmed();
  }
  int t = OutputEntry::TypeWithoutColumn(type);
  if (t > kOutGroup)
    name += std::string(1, "VI%TQSB"[std::min(t - kOutGroup - 1, 6)]) + "*ALL";
  else if (t >= kOutVoltage && t <= kOutQ)
    name += std::string(1, "VI%TQ"[t - 1]) + "(" + arguments + ")";
  else if (t == kOutBranch)
    name += "BRANCH(" + arguments + ")";
  else
    name += arguments;
  name.append(static_cast<std::size_t>(opened), ')');
  std::fill(text.begin(), text.end(), ' ');
  std::copy_n(name.begin(), std::min(name.size(), text.size()), text.begin());
}

// One $BLO subsection: its TYPE= statement, then its variables into the bloc's variable list.
class BlocDecoder {
 public:
  void Run();

 private:
  bool Fail(BlodatError error) {
    error_ = error;
    return false;
  }
  bool Decode();
  bool TypeStatement();
  bool Statement();
  bool SubsectionEnd();

  int length_ = 0;
  int result_ = 0;  // NEXTA1's result for the statement last read
  int head_ = 0;    // the bloc's variable list in the list store
  int records_ = 0;
  int callCount_ = 0;
  OutputItem item_;
  OutputCodeRecord record_;
  int error_ = 0;
};

// "TYPE=name" opens the bloc and its empty variable list.
bool BlocDecoder::TypeStatement() {
  result_ = NEXTA1(length_, ";$", " ");
  if (RUNCOM.KSTAT <= 0) return false;
  if (length_ < 6 || StatementTextOf(1, 5) != "TYPE=") return Fail(kNoType);
  const int bloc = ++BlocTable.count;
  if (ListStore.count >= kListStoreWords) return Fail(kTooManyBlocs);
  head_ = ++ListStore.count;
  // A bloc that receives no variable still reads as empty.
  BlocList(ListStore.word, head_).Count() = 0;
  BlocTable.listPosition(bloc) = head_;
  BlocTable.type(bloc) = StatementTextOf(6, std::min(length_, 5 + 32));
  return true;
}

// A statement of output items, each a single variable or a pattern of them.
bool BlocDecoder::Statement() {
  int pos = 1, depth = 1, more = 1;
  item_.Blank();
  while (more == 1) {
    NEXTOU(StatementBuffer.View(), pos, length_, depth, more, item_);
    if (RUNCOM.KSTAT <= 0) return false;
    if (item_.pattern.LastNonBlank() > 0) {
      WLDOUT(item_.pattern.Trimmed(), OutputWork.match, record_, head_, records_);
      if (RUNCOM.KSTAT <= 0) return false;
      continue;
    }
    OUTCOD(OutputWork.subOutputs, callCount_, record_, item_);
    if (RUNCOM.KSTAT <= 0) return false;
    const int type = record_(kRecordType);
    const bool single = type == kOutVoltage || type == kOutCurrent || type == kOutPercent || type == -kOutCurrent;
    if (record_(1) == 3 && single && record_(kRecordSecond) == 0) {
      if (!AppendOutputRecord(head_, records_, record_)) return false;
      continue;
    }
    const bool variable = (std::abs(type) >= 1 && std::abs(type) <= 5);
    FixedText<73> shown;
    BLONAM(type, item_, Writable(shown));
    for (int c = 8; c <= 80; ++c) CONTXT(c) = shown(c - 7);
    return Fail(variable && record_(kRecordSecond) != 0 ? kSingleOnly : kNotVariable);
  }
  if (depth != 1) return Fail(kDepth);
  return true;
}

bool BlocDecoder::SubsectionEnd() {
  if (result_ == 3) {
    SetEndOfInput(true);
    return false;
  }
  const int next = GTNEXT(length_, result_);
  if (next == 5) return false;
  if (next == 2 || next == 4) return Fail(kMissingEnd);
  if (next == 3) return Fail(kIllegal);
  for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
  return true;
}

bool BlocDecoder::Decode() {
  if (OPTCOM.pivoting != 0) return Fail(kPivoting);
  if (BlocTable.count >= kMaxBlocs) return Fail(kTooManyBlocs);
  if (!TypeStatement()) return false;
  for (;;) {
    result_ = NEXTA1(length_, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (result_ == 1 && TXTLEV(1, length_)) return Fail(kUnbalanced);
    if (result_ < 0) return Fail(kTooLong);
    if (result_ != 1) break;
    if (length_ == 3 && StatementTextOf(1, 3) == "END") break;
    if (!Statement()) return false;
  }
  return SubsectionEnd();
}

void BlocDecoder::Run() {
  Decode();
  if (error_ != 0) ERRMSG(error_, kBlodatMessages[error_], ContextObject());
}

}  // namespace

void BLODAT(DecoderCall&) {
  TraceScope trace("BLODAT");
  BlocDecoder decoder;
  decoder.Run();
}

}  // namespace tirmex
