#pragma once
// Small helpers for the tests of engine/model: a clean engine with the built-in function table at
// the start of KK, compiled function records written by hand in the compiler's format, and tables
// entered through the table store as the $TAB decoder enters them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/driver/session_start.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/model.hpp"

namespace tirmex::test {

constexpr int B = 100000000;  // CodeBoundary during a run
constexpr int kStore = 100000;
constexpr int kFirstCompiled = 42;

inline int Reg(int k) { return B + k; }           // operand word / code of register VV(k)
inline int Store(int slot) { return -(kStore + slot); }
inline int Call(int n) { return -(100 + n); }
inline int Jump(int d) { return -(B + d); }        // execution continues d + 1 words after the jump

// A fresh engine: KSTAT 1, the function table in KK, a register count that covers the test
// registers, the table store's value base on VV.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLRCOM();
    RUNCOM.KSTAT = kRunning;
    RUNCOM.CodeBoundary = B;
    RUNCOM.NSTF = RUNCOM.NSTF0 = kBuiltinFunctions;
    RUNCOM.IMODE = kTransientKind;
    RUNCOM.registerCount = 9000;
    for (int f = 1; f <= kBuiltinFunctions; ++f) KK(f) = BuiltinFunctionTable[f - 1].args;
    SetTableValueBase(&VV(1));
    nextCode_ = 20000;
  }

  // Writes a function record (head, body, reserved closing word) and names it function n.
  // kinds: for a procedure, one kind word per slot (slot 1 first) plus one more word.
  int DefineFunction(int n, int arguments, const std::vector<int>& body, int memoryWord = 0,
                     const std::vector<int>& kinds = {}, bool procedure = false, int closingWord = -5) {
    const FunctionHead head(KK, nextCode_);
    int q = head.Position() + FunctionHead::kHeadWords;
    for (int k : kinds) KK(q++) = k;
    for (int w : body) KK(q++) = w;
    KK(q) = closingWord;
    head.ClosingWord() = procedure ? -q : q;
    head.TypeWord() = arguments;
    head.SlotKinds() = memoryWord;
    KK(n) = head.Position();
    nextCode_ = q + 10;
    return head.Position();
  }

  // A one-argument table of points (x_r, y_r) with c value columns per point row.
  static int DefineTable(const std::vector<double>& values, int columns = 1, int form = 1) {
    int tableClass = 1;
    EXPECT_EQ(initab(tableClass), 1);
    for (double v : values) EXPECT_EQ(AppendTableValue(v), 1);
    int words[5] = {form, 1, static_cast<int>(values.size()) / (columns + 1), columns, 0};
    int layout = 1;
    EXPECT_EQ(termtab(words, layout), 1);
    return TableCount();
  }

  // Evaluation of function n on codes with the first value array `x`.
  static double Evaluate(int n, const std::vector<int>& codes, const std::vector<double>& x, int first = 0,
                         int second = 0) {
    return FUNVAL(n, codes, RunFunctionCode(), x, std::span<const double>(), first, second, 0);
  }

  // Column (i, j) of the result entry.
  static double Column(int i, int j) { return ResultEntry().Mixed(i, j); }

  int nextCode_ = 20000;
};

}  // namespace tirmex::test
