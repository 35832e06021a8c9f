// Event detection: the $DET subsection of a transient or periodic section. Each statement names two
// quantities whose crossing the integration must find; one 16-word event record per statement in
// the list store, under the event head of the analysis kind.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

namespace {

// DETDAT's errors by local index.
constexpr int kDetdatMessages[22] = {0,   409, 3,   112, 4,   112, 5,   30,  409, 27,  410,
                                     201, 380, 368, 411, 220, 372, 377, 141, 283, 299, 5};
// The values index kDetdatMessages, so an error added here needs its message at the same place in
// that table. 0 stands for no error; kHintAfterEvent (1) picks message 409 and kUndefinedConstant
// (12) picks 380.
enum DetdatError {
  kHintAfterEvent = 1,
  kTooLong,
  kMissingEnd,
  kIllegalStatement,
  kEndOfInput,
  kJumpFormat,
  kMissingEquals,
  kTwoDerivatives,
  kUnbalanced,
  kSeveralItems,
  kRegisterFull,
  kUndefinedConstant,
  kUnknownPath,
  kIllegalKind,
  kTooManyArguments,
  kUndefinedVariable,
  kLabel,
  kWildcard,
  kTooManyEvents,
  kValueTooLong,
  kHintFormat
};
constexpr int kMaxEvents = 1000;

// Run reads the statements, Statement fills the first words of a record and calls Side for each
// half. A false result ends the subsection: either error_ holds the reason, or KSTAT has dropped
// to 0 or below and error_ stays 0.
class EventDecoder {
 public:
  EventDecoder(int kind, int& defaultHint) : kind_(kind), defaultHint_(defaultHint) {}
  void Run();

 private:
  bool Fail(int index) {
    error_ = index;
    return false;
  }
  // Writes one word of the record; a store that runs over has recorded its limit message.
  static bool Put(int& word, int value) {
    word = value;
    return RUNCOM.KSTAT > 0;
  }
  // The record of the event statement being decoded.
  EventRecord Current() const { return EventList(ListStore.word, head_).Record(events_); }
  // The code of a value text: a pooled number or a register name.
  bool Code(const std::string& text, int& code, bool undefinedIsError);
  bool Statement(int length);
  bool Side(const EventSide& side, int from, int last);

  int kind_;
  // A reference, so that a default set by an H= statement reaches the driver's record for EVTGEN.
  int& defaultHint_;
  int head_ = 0;
  int events_ = 0;
  int error_ = 0;
};

bool EventDecoder::Code(const std::string& text, int& code, bool undefinedIsError) {
  char buffer[kCardWidth * 2] = {};
  int length = static_cast<int>(std::min(text.size(), sizeof buffer));
  std::copy_n(text.begin(), length, buffer);
  // KONVAL answers -2 for a text that is too long, another negative value for a full register, 0
  // for an unknown name and otherwise the code. Side passes undefinedIsError as false for a plain
  // text, because an unknown name may still be an output quantity.
  code = KONVAL(std::span<char>(buffer, sizeof buffer), length);
  if (code == -2) return Fail(kValueTooLong);
  if (code < 0) return Fail(kRegisterFull);
  if (code == 0 && undefinedIsError) return Fail(kUndefinedConstant);
  return true;
}

bool EventDecoder::Statement(int length) {
  if (length > 8 && STMPOS(",LABEL=", 1, length, StatementBuffer.View()) > 0) return Fail(kLabel);
  // A default hint takes no record. It must come before the first event, since each record copies
  // the default at the moment it is decoded.
  if (length >= 2 && StatementTextOf(1, 2) == "H=") {
    if (events_ > 0) return Fail(kHintAfterEvent);
    return Code(StatementTextOf(3, length), defaultHint_, true);
  }
  // Counted before Current() is called, so that Current() addresses the new record; event 1001
  // fails before a word of it is written.
  if (++events_ > kMaxEvents) return Fail(kTooManyEvents);
  int first = 1, last = length;
  int jump = 0;
  if (length >= 5 && StatementTextOf(1, 5) == "JUMP(") {
    jump = 1;
    if (TextAt(StatementBuffer.View(), last) != ')') return Fail(kJumpFormat);
    --last;
    first = 6;
  }
  const EventRecord record = Current();
  if (!Put(record.Jump(), jump)) return false;
  int hint = defaultHint_;
  // An event with its own hint is enclosed in parentheses. In "(V1=V2,H=5)" own is 7, the hint
  // text is position 10, and first and last become 2 and 6, leaving "V1=V2". Inside JUMP( ) the
  // same form starts at position 6.
  const int own = STMPOS(",H=", first, last, StatementBuffer.View());
  if (own > 0) {
    if (!Code(StatementTextOf(own + 3, last - 1), hint, true)) return false;
    if (TextAt(StatementBuffer.View(), last) != ')') return Fail(kHintFormat);
    last = own - 1;
    ++first;
  }
  if (!Put(record.Hint(), hint)) return false;
  // The hint has been cut off by now, so its "=" cannot pass for the one between the two sides.
  const int equals = STMPOS("=", first, last, StatementBuffer.View());
  if (equals == 0) return Fail(kMissingEquals);
  return Side(record.Side(1), first, equals - 1) && Side(record.Side(2), equals + 1, last);
}

bool EventDecoder::Side(const EventSide& words, int from, int last) {
  std::string side = StatementTextOf(from, last);
  const bool rate = side.rfind("RATE(", 0) == 0;
  const bool prime = !side.empty() && side.back() == '\'';
  if (rate && prime) return Fail(kTwoDerivatives);
  // Takes off "RATE(" and the last character: "RATE(V1)" has 8 characters, and 2 of them from
  // offset 5 give "V1". A bare "RATE(" gives an empty text instead of a negative length.
  if (rate) side = side.substr(5, side.size() > 5 ? side.size() - 6 : 0);
  if (prime) side.pop_back();
  if (!Put(words.Derivative(), rate || prime ? 1 : 0)) return false;

  int codes[2] = {0, 0};
  bool fixed = false;
  if (side.rfind("MOD(TIME,", 0) == 0) {
    // With ")" at the end the side has at least 10 characters, so the length size - 10 below
    // cannot wrap around. "MOD(TIME,10)" has 12 and gives "10".
    if (side.back() != ')') return Fail(kUnbalanced);
    codes[0] = RegisterCode(kTimeRegister);
    if (!Code(side.substr(9, side.size() - 10), codes[1], true)) return false;
    fixed = true;
  } else if (side.rfind("PERIOD(", 0) == 0) {
    constexpr std::string_view kTail = "):TIME";
    // The size test comes first because the offsets are unsigned. "PERIOD(P1):TIME" has 15
    // characters; less 7 in front and 6 behind, "P1" remains.
    if (side.size() < 7 + kTail.size() || side.compare(side.size() - kTail.size(), kTail.size(), kTail) != 0)
      return Fail(kJumpFormat);
    codes[0] = RegisterCode(RUNCOM.periodRegister);
    if (!Code(side.substr(7, side.size() - 7 - kTail.size()), codes[1], true)) return false;
    fixed = true;
  } else {
    // A number or a known register name settles the side here; code 0 sends it on to be read as an
    // output quantity.
    if (!Code(side, codes[0], false)) return false;
    fixed = codes[0] > 0;
  }
  if (fixed) {
    // Quantity kind 0 marks a side given by codes; the second code is 0 unless the side is MOD or
    // PERIOD.
    return Put(words.QuantityKind(), 0) && Put(words.Path(), 0) && Put(words.NameSlot(1), 0) &&
           Put(words.NameSlot(2), 0) && Put(words.Code(1), codes[0]) && Put(words.Code(2), codes[1]);
  }

  // A quantity: one output item of a kind letter of "VI%TQ".
  OutputItem item;
  int position = 1, depth = 1, more = 0;
  NEXTOU(side, position, static_cast<int>(side.size()), depth, more, item);
  if (RUNCOM.KSTAT <= 0) return false;
  if (!item.pattern.Trimmed().empty()) return Fail(kWildcard);
  if (more != 0) return Fail(kSeveralItems);
  int path = 0;
  FNDNAM(item.pathCount, path, std::span<const FixedText<32>>(&item.pathNames(1), kPathNames));
  if (path < 0) return Fail(kUnknownPath);
  const std::size_t letter = std::string_view("VI%TQ").find(item.kind);
  if (item.kind == ' ' || letter == std::string_view::npos) return Fail(kIllegalKind);
  if (item.argumentCount > 2) return Fail(kTooManyArguments);
  const int kind = static_cast<int>(letter) + 1;
  int slots[2] = {0, 0}, groups[2] = {0, 0};
  NAMTYP(item.argumentCount, std::span<const FixedText<80>>(&item.arguments(1), 2), slots, kind, path, groups);
  if (groups[0] < 0) return Fail(kUndefinedVariable);
  return Put(words.QuantityKind(), kind) && Put(words.Path(), path) && Put(words.NameSlot(1), slots[0]) &&
         Put(words.NameSlot(2), slots[1]) && Put(words.Variable(1), groups[0]) && Put(words.Variable(2), groups[1]);
}

void EventDecoder::Run() {
  TraceScope trace("DETDAT");
  // The list starts just past the used part of the store: its count word at head_, the records
  // behind it. ListStore.count is not raised here until the subsection has ended properly.
  head_ = ListStore.count + 1;
  RUNCOM.IPDET(kind_) = head_;
  defaultHint_ = 0;
  for (;;) {
    int length = 0;
    const int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return;
    if (result < 0) {
      error_ = kTooLong;
      break;
    }
    if (result != 1 || length == 0 || (length == 3 && StatementTextOf(1, 3) == "END")) {
      const int next = GTNEXT(length, result);
      if (next == 1) {
        EventList(ListStore.word, head_).Count() = events_;
        // With count 100 at the start, head_ is 101; two records of 16 words fill 102 to 133, and
        // count becomes 133.
        ListStore.count = head_ + EventRecord::kWords * events_;
        return;
      }
      if (next == 5) return;
      error_ = next == 3 ? kIllegalStatement : next == 4 ? kEndOfInput : kMissingEnd;
      break;
    }
    if (!Statement(length)) break;
  }
  // error_ is still 0 when a full store or a called routine ended the decoding through KSTAT, and
  // then no second message is given.
  if (error_ != 0) ERRMSG(error_, kDetdatMessages[error_], " ");
}

}  // namespace

void DETDAT(int kind, int& defaultHint) {
  EventDecoder decoder(kind, defaultHint);
  decoder.Run();
}

void EventDetectionSubsection(DecoderCall& call) { DETDAT(call.kind, call.defaultHint); }

}  // namespace tirmex
