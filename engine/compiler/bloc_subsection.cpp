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

constexpr int kBlodatMessages[12] = {0, 590, 591, 27, 3, 593, 592, 78, 112, 4, 112, 599};
constexpr int kTooManyBlocs = 1, kNoType = 2, kUnbalanced = 3, kTooLong = 4, kSingleOnly = 5, kNotVariable = 6,
              kDepth = 7, kMissingEnd = 8, kIllegal = 9, kPivoting = 11;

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

}  // namespace

void BLODAT(DecoderCall&) {
  TraceScope trace("BLODAT");
  int error = 0;
  auto body = [&]() -> bool {
    if (OPTCOM.pivoting != 0) return error = kPivoting, false;
    if (BlocTable.count >= kMaxBlocs) return error = kTooManyBlocs, false;
    int length = 0;
    int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return false;
    if (length < 6 || StatementTextOf(1, 5) != "TYPE=") return error = kNoType, false;
    int bloc = ++BlocTable.count;
    if (ListStore.count >= kListStoreWords) return error = kTooManyBlocs, false;
    int head = ++ListStore.count;
    // A bloc that receives no variable still reads as empty.
    BlocList(ListStore.word, head).Count() = 0;
    BlocTable.listPosition(bloc) = head;
    BlocTable.type(bloc) = StatementTextOf(6, std::min(length, 5 + 32));
    int records = 0, callCount = 0;
    OutputItem item;
    OutputCodeRecord record;
    for (;;) {
      result = NEXTA1(length, ";$", " ");
      if (RUNCOM.KSTAT <= 0) return false;
      if (result == 1 && TXTLEV(1, length)) return error = kUnbalanced, false;
      if (result < 0) return error = kTooLong, false;
      if (result != 1) break;
      if (length == 3 && StatementTextOf(1, 3) == "END") break;
      int pos = 1, depth = 1, more = 1;
      item.Blank();
      while (more == 1) {
        NEXTOU(StatementBuffer.View(), pos, length, depth, more, item);
        if (RUNCOM.KSTAT <= 0) return false;
        if (item.pattern.LastNonBlank() > 0) {
          WLDOUT(item.pattern.Trimmed(), OutputWork.match, record, head, records);
          if (RUNCOM.KSTAT <= 0) return false;
          continue;
        }
        OUTCOD(OutputWork.subOutputs, callCount, record, item);
        if (RUNCOM.KSTAT <= 0) return false;
        int type = record(kRecordType);
        bool single = type == kOutVoltage || type == kOutCurrent || type == kOutPercent || type == -kOutCurrent;
        if (record(1) == 3 && single && record(kRecordSecond) == 0) {
          if (!AppendOutputRecord(head, records, record)) return false;
          continue;
        }
        bool variable = (std::abs(type) >= 1 && std::abs(type) <= 5);
        FixedText<73> shown;
        BLONAM(type, item, Writable(shown));
        for (int c = 8; c <= 80; ++c) CONTXT(c) = shown(c - 7);
        return error = variable && record(kRecordSecond) != 0 ? kSingleOnly : kNotVariable, false;
      }
      if (depth != 1) return error = kDepth, false;
    }
    if (result == 3) {
      SetEndOfInput(true);
      return false;
    }
    int next = GTNEXT(length, result);
    if (next == 5) return false;
    if (next == 2 || next == 4) return error = kMissingEnd, false;
    if (next == 3) return error = kIllegal, false;
    for (int c = 8; c <= 80; ++c) CONTXT(c) = ' ';
    return true;
  };
  body();
  if (error != 0) ERRMSG(error, kBlodatMessages[error], ContextObject());
}

}  // namespace tirmex
