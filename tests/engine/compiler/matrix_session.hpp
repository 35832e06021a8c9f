#pragma once
// A compiler session for the matrix routines: statements put straight into the statement buffer,
// matrices of registers as $CON leaves them, and the records of decoded networks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"

namespace tirmex {

class MatrixSession : public CompilerSession {
 protected:
  static constexpr int B = 100000000;

  // The session start and an empty network: the name store as the matrix routines meet it.
  void Start() {
    ASSERT_EQ(DecodeMessage("$$DES\n$NET:\nEND;\n$$STOP\n"), 0);
    ResumeDecoding();
    ERRMSG(0, 0, " ");
    RUNCOM.IMODE = kNoAnalysis;
  }

  // Decodes "$MAT" and "$NET" subsections (text: each "$", its name, ":" and its statements up to
  // its END) with their own decoders, as a further run after an empty description: without the
  // model expansion that follows $NET, so the records stay as the decoders write them.
  int DecodeRecords(const std::string& text) {
    const int message = StartFurtherRun(text + "$\n");
    if (message != 0) return message;
    int length = 0;
    NEXTA1(length, "$", "");
    while (RUNCOM.KSTAT > 0) {
      if (NEXTA1(length, "$:", " ") != 2 || length != 3) break;
      const std::string name(StatementBuffer.View().substr(0, 3));
      for (int c = 5; c <= 7; ++c) CONTXT(c) = name[static_cast<std::size_t>(c - 5)];
      if (name == "MAT") {
        MATDAT();
      } else if (name == "NET") {
        RUNCOM.range4Start = RUNCOM.rangeTop(4) + 1;
        length = 0;  // no statement waits in the buffer
        NETWRK(0, RUNCOM.range4Start, length, -1, 0, 0);
      } else {
        break;
      }
    }
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }

  static int Message() { return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0; }

  // The statement buffer holds `text` alone; its length.
  static int Put(const std::string& text) {
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < text.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = text[i];
    return static_cast<int>(text.size());
  }
  static std::string Statement(int length) { return std::string(StatementBuffer.View().substr(0, length)); }

  static void Name(int slot, const std::string& name) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
    PutStringSlot(slot, buffer);
  }

  // A matrix of consecutive registers named "__" and their element numbers, as $CON defines it.
  static int RegisterMatrix(const std::string& name, int rows, int cols, const std::vector<double>& values) {
    MatrixTableRecord& T = MatrixTable;
    int first = 0;
    for (int i = 1; i <= rows * cols; ++i) {
      const int slot = ++RUNCOM.rangeTop(5);
      const int reg = slot - RUNCOM.rangeStart(5) + 1;
      Name(slot, MatrixElementName(++T.NMATEL, false));
      II(slot) = 0;
      VV(reg) = static_cast<std::size_t>(i - 1) < values.size() ? values[static_cast<std::size_t>(i - 1)] : 0.0;
      if (i == 1) first = reg;
    }
    const int k = ++T.NMAT;
    T.MATNAM(k) = name;
    T.MATFST(k) = MatrixElementName(T.NMATEL - rows * cols + 1, false);
    T.MATROW(k) = rows;
    T.MATCOL(k) = cols;
    T.MATADR(k) = B + first;
    T.MATEXP(k) = B + first;
    T.MATKND(k) = kMatrixPlain;
    T.MATCTX(k) = -1;
    return k;
  }
  // Register r of matrix k's element (i, j).
  static int Register(int k, int i, int j) {
    return MatrixTable.MATADR(k) - B + (i - 1) * MatrixTable.MATCOL(k) + j - 1;
  }

  // Network records.
  static int Slot3(const std::string& name) {
    int position = 0;
    int top = RUNCOM.rangeTop(3);
    return SYMSRC(name, RUNCOM.rangeStart(3), top, position, kBackward, kSearch) == 1 ? position : 0;
  }
  static int C(const std::string& name) { return 2 * B + Slot3(name) - RUNCOM.rangeStart(3) + 1; }
  static int V(const std::string& name) {
    int position = 0;
    int top = RUNCOM.rangeTop(4);
    return SYMSRC(name, RUNCOM.range4Start, top, position, kForward, kSearch) == 1 ? position - RUNCOM.range4Start + 1
                                                                                   : -1;
  }
  static int Lit(double v) {
    for (int r = LiteralPoolStart(); r <= RUNCOM.registerCount; ++r)
      if (VV(r) == v) return B + r;
    return -1;
  }
  static std::vector<int> Record(const std::string& name, int words) {
    std::vector<int> record;
    const RecordView view(KK, std::abs(II(Slot3(name))));
    for (int w = 1; w <= words; ++w) record.push_back(view.Word(w));
    return record;
  }
  // The branch record of a value statement or a "%" variable (one connection word).
  static BranchRecord Branch(const std::string& name) {
    return BranchRecord(KK, std::abs(II(Slot3(name))), BranchRecord::NodesOf(kTypeAssignment));
  }
  // The argument codes of the value function of such a record.
  static std::vector<int> Arguments(const std::string& name) {
    const BranchRecord record = Branch(name);
    std::vector<int> codes;
    for (int i = 1; i <= record.ArgumentCount(); ++i) codes.push_back(record.Argument(i));
    return codes;
  }
};

}  // namespace tirmex
