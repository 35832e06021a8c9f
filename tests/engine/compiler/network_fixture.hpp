#pragma once
// A session in which networks are decoded, with lookups of what they leave: system-variable codes,
// component slots and records, pooled literals, registers and compiled functions; and a scope for
// calling the network decoders directly on a statement put into the statement buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"

namespace tirmex {

class NetworkFixture : public CompilerSession {
 protected:
  static constexpr int B = 100000000;

  // Decodes a network in a fresh session; the message number of the error (0 for none). The model
  // expansion that follows $NET rewrites the code register.
  int Network(const std::string& statements, const std::string& sections = "") {
    return DecodeMessage("$$DES\n$NET:\n" + statements + "\nEND;\n" + sections + "$$STOP\n");
  }
  // Decodes the statements as the network subsection of a further run, after a description with
  // an empty network: no model expansion follows, the records stay as the network decoders write them.
  int NetworkRecords(const std::string& statements) {
    const int message = StartFurtherRun(statements + "\nEND;\n$\n");
    if (message != 0) return message;
    for (int c = 5; c <= 7; ++c) CONTXT(c) = "NET"[c - 5];
    RUNCOM.range4Start = RUNCOM.rangeTop(4) + 1;
    int length = 0;
    NETWRK(0, RUNCOM.range4Start, length, -1, 0, 0);
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }

  static int V(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(4);
    return SYMSRC(name, RUNCOM.range4Start, top, position, kForward, kSearch) == 1 ? position - RUNCOM.range4Start + 1
                                                                                   : -1;
  }
  // The first (or with last, the latest) slot of a component name.
  static int Slot3(const std::string& name, bool last = false) {
    int position = 0;
    int top = RUNCOM.rangeTop(3);
    return SYMSRC(name, RUNCOM.rangeStart(3), top, position, last ? kBackward : kForward, kSearch) == 1 ? position : 0;
  }
  static int C(const std::string& name) { return 2 * B + Slot3(name) - RUNCOM.rangeStart(3) + 1; }
  static int Lit(double v) {
    for (int r = LiteralPoolStart(); r <= RUNCOM.registerCount; ++r)
      if (VV(r) == v) return B + r;
    return -1;
  }
  static int Reg(const char* name) {
    int position = 0;
    int top = RUNCOM.rangeTop(5);
    return SYMSRC(name, RUNCOM.rangeStart(5), top, position, kForward, kSearch) == 1
               ? B + position - RUNCOM.rangeStart(5) + 1
               : -1;
  }
  static int F(int k) { return RUNCOM.NSTF + k; }
  static std::string SlotName(int slot) {
    char buffer[32] = {};
    int n = GetStringSlot(slot, buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  // words of the record that begins at KK position r.
  static std::vector<int> Words(int r, int words) {
    const RecordView view(KK, r);
    std::vector<int> record;
    for (int w = 1; w <= words; ++w) record.push_back(view.Word(w));
    return record;
  }
  static std::vector<int> Record(const std::string& name, int words, bool last = false) {
    return Words(std::abs(II(Slot3(name, last))), words);
  }
  // The branch record of a component (or the latest of its name) as the network decoders leave it.
  static BranchRecord Branch(const std::string& name, int kind, bool last = false) {
    return BranchRecord(KK, std::abs(II(Slot3(name, last))), BranchRecord::NodesOf(kind));
  }
  static std::vector<int> Code(int n) {
    std::vector<int> code;
    int head = KFADR(n);
    for (int p = head + 3; p <= std::abs(KF(head)); ++p) code.push_back(KF(p));
    return code;
  }
  // The names of range 3 from the first component of the network on, in the order decoded.
  static std::vector<std::string> ComponentNames() {
    std::vector<std::string> names;
    for (int s = RUNCOM.rangeStart(3); s <= RUNCOM.rangeTop(3); ++s) names.push_back(SlotName(s));
    return names;
  }

  // A scope after the decoded network, as the statement loop hands it to the decoders.
  static NetworkScope Scope() {
    ResumeDecoding();
    NetworkScope scope;
    scope.KPOS = KK(2) + 1;  // after the last word in use
    scope.COMPFST = RUNCOM.rangeStart(3);
    scope.SYSFST = RUNCOM.range4Start;
    scope.LOCEND = RUNCOM.rangeTop(5);
    return scope;
  }
  // The statement buffer holds statement alone; its length.
  static int Put(const std::string& statement) {
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < statement.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = statement[i];
    ERRMSG(0, 0, " ");
    return static_cast<int>(statement.size());
  }
  // A long statement in lines of 79 characters, as a description holds it.
  static std::string Wrapped(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += 79) out += text.substr(at, 79) + "\n";
    return out;
  }
  static std::string Buffer(int length) { return std::string(StatementBuffer.View().substr(0, length)); }
  static int Message() { return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0; }
};

}  // namespace tirmex
