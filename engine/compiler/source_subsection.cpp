// AC sources and ports: the $SOU subsection of an A.C section. Each statement gives the complex
// amplitude of an independent source of the network, or defines one of at most two ports for the
// two-port analysis; one block of 7-word records in the list store, located by NAC.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {

// Turns the statements of one subsection into seven-word records appended to the list store. Run
// reads them one by one, and Statement sends each to Port or Source, which appends its record;
// Source then fills in the amplitude through Value, which keeps plain numbers with
// StoreCoefficient. The record count goes into a header word reserved before the first record and
// written when the subsection closes. A failing step leaves its local index in error_ and returns
// false, and Run prints the message at the end; a false return with error_ still 0 prints nothing
// here.
int StoreCoefficient(double value) {
  // A full store is left unchanged and gives 0, which Value reports as kRegisterFull.
  if (CoefficientStore.count >= kCoefficientEntries) return 0;
  CoefficientStore.value(++CoefficientStore.count) = value;
  return CoefficientCode(CoefficientStore.count);
}

namespace {

// ACSORS's errors by local index.
enum AcsorsError {
  kTooLong = 1,         // 3
  kMissingEquals,       // 30
  kLabel,               // 377
  kSourceFormat,        // 378
  kUnknownPath,         // 368
  kUndefinedComponent,  // 370
  kNotSource,           // 379: neither E nor J
  kUnbalanced,          // 27
  kUndefinedConstant,   // 380
  kMissingEnd,          // 112
  kIllegalStatement,    // 4
  kInputEnded,          // 112: the input ended inside the subsection
  kSourceAfterPort,     // 121
  kPortAfterSource,     // 122
  kPortSyntax,          // 57
  kPortNumbering,       // 123
  kPortRightSide,       // 58
  kPortNodes,           // 240
  kUnknownNode,         // 442
  kPortStatements,      // 241: a third statement of ports
  kTooManyPorts,        // 241
  kWildcard,            // 141
  kRegisterFull         // 201
};
// Indexed by AcsorsError, so both lists must keep the same order: kNotSource is 7 and entry 7 is
// 379. Entry 0 is a filler, as error_ 0 means no error.
constexpr int kAcsorsMessages[kRegisterFull + 1] = {0,   3,   30,  377, 378, 368, 370, 379, 27,  380, 112, 4,
                                                    112, 121, 122, 57,  123, 58,  240, 442, 241, 241, 141, 201};
constexpr int kScanChars = 80;  // "=" and "," are looked for among the statement's first 80 characters

class SourceDecoder {
 public:
  explicit SourceDecoder(int& connectionFlag) : connection_(connectionFlag) {}
  void Run();

 private:
  // The result is false in every case, so callers can return it directly. An empty object keeps
  // the statement text as the message context, while a single blank replaces it.
  bool Fail(AcsorsError error, std::string_view object = "") {
    error_ = error;
    if (!object.empty()) ShowContextObject(object);
    return false;
  }
  bool Append(int word) {
    ListStore.word(++ListStore.count) = word;
    return RUNCOM.KSTAT > 0;
  }
  bool Statement(int length);
  bool Source(int length);
  bool Value(const std::string& text, int& word);
  bool Port(int length);

  int& connection_;
  // Includes the statement being decoded, since Run counts it before calling Statement; Port
  // relies on this for its numbering.
  int statements_ = 0;
  int sources_ = 0;
  int error_ = 0;
};

bool SourceDecoder::Statement(int length) {
  ShowContextObject(StatementTextOf(1, std::min(length, 73)));
  const int equals = STMPOS("=", 1, length, StatementBuffer.View());
  const std::string left = StatementTextOf(1, equals > 0 ? equals - 1 : length);
  // The label form is refused before the port test. "J1,LABEL" has 8 characters and is caught
  // here.
  if (left.size() > 7 && left.substr(left.size() - 6) == ",LABEL") return Fail(kLabel);
  if (length > 5 && StatementTextOf(1, 5) == "PORT(") return Port(length);
  // Ports and sources exclude each other: this line refuses a source after a port, and Port
  // refuses the reverse order.
  if (RUNCOM.IPPORT(1) > 0) return Fail(kSourceAfterPort);
  return Source(length);
}

bool SourceDecoder::Source(int length) {
  const int equals = STMPOS("=", 1, std::min(length, kScanChars), StatementBuffer.View());
  // Covers a missing "=" as well as one in column 1, which leaves no source name.
  if (equals < 2) return Fail(kMissingEquals);
  int position = 1, depth = 1, more = 0;
  OutputItem item;
  NEXTOU(StatementBuffer.View(), position, equals - 1, depth, more, item);
  if (RUNCOM.KSTAT <= 0) return false;
  if (!item.pattern.Trimmed().empty()) return Fail(kWildcard);
  if (item.kind != ' ') return Fail(kSourceFormat);
  int path = 0;
  FNDNAM(item.pathCount, path, std::span<const FixedText<32>>(&item.pathNames(1), kPathNames));
  if (path < 0) return Fail(kUnknownPath);
  int slot = 0, number = 0;
  NAMPOS(item.arguments(1).Trimmed(), slot, path, number);
  if (number == 0) return Fail(kUndefinedComponent);
  const ComponentRecord component = ComponentList().Record(number);
  const int type = component.Kind();
  if (type != kTypeJ && type != kTypeE) return Fail(kNotSource);
  // The view is placed on the next free word before the record is appended. Taken after the loop,
  // it would point past the record whose values are filled in below.
  const AcSource source(ListStore.word, ListStore.count + 1);
  // The amplitude words start as 0; a right side without COM or POL fills just the first value.
  for (int word : {number, type, component.Connection(1), component.Connection(2), component.Connection(3), 0, 0})
    if (!Append(word)) return false;
  ++sources_;

  std::string right = StatementTextOf(equals + 1, length);
  // Length of the opening keyword with its parenthesis; 0 means a single value.
  int open = 0;
  bool polar = false;
  if (right.rfind("COM(", 0) == 0) open = 4;
  if (right.rfind("COMPLEX(", 0) == 0) open = 8;
  if (right.rfind("POL(", 0) == 0) open = 4, polar = true;
  if (right.rfind("POLAR(", 0) == 0) open = 6, polar = true;
  if (open == 0) return Value(right, source.Value(1));
  if (right.back() != ')') return Fail(kUnbalanced);
  // In "J1=COM(2,3)" equals is 3 and open is 4, so the first value starts at 8. The comma at 9
  // ends it, and the second value runs from 10 to length - 1, which is also 10.
  const int first = equals + open + 1;
  const int comma = STMPOS(",", first, std::min(length, kScanChars), StatementBuffer.View());
  // Without a comma the second value is missing.
  const int firstLast = comma > 0 ? comma - 1 : length - 1;
  if (!Value(StatementTextOf(first, firstLast), source.Value(1))) return false;
  // Without a comma the empty text makes Value fail with kUndefinedConstant, so "COM(5)" is an
  // error and not a value with a zero second part.
  if (!Value(comma > 0 ? StatementTextOf(comma + 1, length - 1) : std::string(), source.Value(2))) return false;
  // A negative type marks the two values as polar.
  if (polar) source.Kind() = -type;
  return true;
}

// A number goes into the coefficient store; a register name gives its register; a component name
// of the top level its component number.
bool SourceDecoder::Value(const std::string& text, int& word) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  // The order decides the meaning: a text that reads as a number is never looked up as a name, and
  // a register hides a component of the same name.
  if (!text.empty() && NUMVAL(text, static_cast<int>(text.size()), real, shortReal, integer) != kNotANumber) {
    const int code = StoreCoefficient(real);
    if (code == 0) return Fail(kRegisterFull, " ");
    word = code;
    return true;
  }
  if (!text.empty() && text.size() <= static_cast<std::size_t>(kSlotNameMax)) {
    int top = RUNCOM.rangeTop(5), position = 0;
    if (SYMSRC(text, RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1) {
      // Registers count from 1 within their range: with a range start of 201, position 204 is
      // register 4.
      word = RegisterCode(position - RUNCOM.rangeStart(5) + 1);
      return true;
    }
    int slot = 0, number = 0;
    NAMPOS(text, slot, 0, number);
    if (number > 0) {
      word = number;
      return true;
    }
  }
  return Fail(kUndefinedConstant, text.empty() ? std::string_view(" ") : std::string_view(text));
}

bool SourceDecoder::Port(int length) {
  if (sources_ > 0) return Fail(kPortAfterSource);
  // The current statement is already counted, so the third one fails here.
  if (statements_ > 2) return Fail(kPortStatements);
  if (TextAt(StatementBuffer.View(), 7) != ')') return Fail(kPortSyntax);
  const char k = TextAt(StatementBuffer.View(), 6);
  // Ports must come in order: PORT(1) first, then PORT(2).
  if (k != static_cast<char>('0' + statements_)) return Fail(kPortNumbering);
  // "=NODE(" and the nodes up to the final ")".
  if (length < 13 || StatementTextOf(8, 13) != "=NODE(" || TextAt(StatementBuffer.View(), length) != ')')
    return Fail(kPortRightSide);
  // An entry that is not filled stays 0, the same as a node written "0", so "NODE(A)" sets the
  // second node to 0.
  int nodes[2] = {0, 0};
  int count = 0;
  // In "PORT(1)=NODE(A,B)" the first node name starts at column 14.
  int position = 14, depth = 1, more = 1;
  while (more == 1 && position <= length - 1) {
    OutputItem item;
    depth = 1;
    NEXTOU(StatementBuffer.View(), position, length - 1, depth, more, item);
    if (RUNCOM.KSTAT <= 0) return false;
    if (!item.pattern.Trimmed().empty()) return Fail(kWildcard);
    if (item.kind != ' ') return Fail(kSourceFormat);
    if (count >= 2) return Fail(kPortNodes);
    int path = 0;
    FNDNAM(item.pathCount, path, std::span<const FixedText<32>>(&item.pathNames(1), kPathNames));
    if (path < 0) return Fail(kUnknownPath);
    if (item.arguments(1).Trimmed() != "0") {
      int slots[1] = {0}, groups[1] = {0};
      NAMTYP(1, std::span<const FixedText<80>>(&item.arguments(1), 1), slots, 1, path, groups);
      if (groups[0] < 0) return Fail(kUnknownNode, item.arguments(1).Trimmed());
      nodes[count] = groups[0];
    }
    ++count;
  }
  // Set when exactly one of the two nodes is 0: 7 and 0 set it, 7 and 9 or 0 and 0 leave the
  // caller's value.
  if (nodes[0] != nodes[1] && (nodes[0] == 0 || nodes[1] == 0)) connection_ = 1;
  // A port is recorded as a J source with its negated port number in place of the component
  // number, so PORT(2) starts with -2.
  for (int word : {-(k - '0'), kTypeJ, nodes[0], nodes[1], 0, 0, 0})
    if (!Append(word)) return false;
  if (++RUNCOM.IPPORT(1) > 2) return Fail(kTooManyPorts);
  // The generated port conductance of this port, one of the last two components, joins the
  // port's nodes.
  const ComponentList list;
  // Relies on the two port conductances being last in the list: of 40 components, port 1 takes 39
  // and port 2 takes 40.
  const ComponentRecord conductance = list.Record(list.Count() - 2 + (k - '0'));
  conductance.Connection(1) = nodes[0];
  conductance.Connection(2) = nodes[1];
  return RUNCOM.KSTAT > 0;
}

void SourceDecoder::Run() {
  TraceScope trace("ACSORS");
  RUNCOM.IPPORT(1) = 0;
  // Reserves the header word; the records must follow it without a gap.
  RUNCOM.NAC = ++ListStore.count;
  for (;;) {
    int length = 0;
    const int result = NEXTA1(length, ";$", " ");
    if (RUNCOM.KSTAT <= 0) return;
    if (result < 0) {
      Fail(kTooLong);
      break;
    }
    // A statement is decoded only if the result is 1 and its text is neither empty nor begins with
    // "END"; GTNEXT decides about the rest.
    if (result != 1 || (length >= 3 && StatementTextOf(1, 3) == "END") || length == 0) {
      const int next = GTNEXT(length, result);
      if (next == 1) {
        AcSourceList(ListStore.word, RUNCOM.NAC).Count() = statements_;
        ShowContextObject("");
        int top = RUNCOM.rangeTop(5), position = 0;
        // The register number of "Y11" is kept for the ports; if the name is not found, IPPORT(2)
        // keeps its earlier value.
        if (SYMSRC("Y11", RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1)
          RUNCOM.IPPORT(2) = position - RUNCOM.rangeStart(5) + 1;
        return;
      }
      if (next == 5) return;
      Fail(next == 3 ? kIllegalStatement : next == 4 ? kInputEnded : kMissingEnd);
      break;
    }
    ++statements_;
    // The first failing statement ends the subsection, before the record count is written.
    if (!Statement(length)) break;
  }
  if (error_ != 0) ERRMSG(error_, kAcsorsMessages[error_], ContextObject());
}

}  // namespace

void ACSORS(int& connectionFlag) {
  SourceDecoder decoder(connectionFlag);
  decoder.Run();
}

void SourceSubsection(DecoderCall& call) { ACSORS(call.connectionFlag); }

}  // namespace tirmex
