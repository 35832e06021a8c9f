// Reading compiled code without evaluating it: the dependence class of a call on the system
// variables, the parameters a call depends on, and the arguments a procedure takes as variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"
#include "model_test_support.hpp"

namespace tirmex::test {
namespace {

constexpr int kX = 5;                    // a system variable
constexpr int kXDot = 800 + kX;          // its time derivative
constexpr int kP = B + 70, kQ = B + 71;  // named registers (parameters)
constexpr int kThree = B + 6000;         // a literal

class CodeDependence : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    AllocStringSlots(NWWCOF);
    RUNCOM.NSYSV = 10;
    RUNCOM.NDELCL = 0;
    // Registers 1 to 100 are named.
    RUNCOM.rangeStart(5) = 42501;
    RUNCOM.rangeTop(5) = 42600;
  }
  static int Class(int f, const std::vector<int>& args) {
    int delAC = -1;
    return DEPCLS(f, args, delAC);
  }
};

TEST_F(CodeDependence, ClassesOfOperatorsOnVariablesAndParameters) {
  struct Case {
    const char* what;
    std::vector<int> body;  // slot 2 the first argument, slot 3 the second
    int expected;
  };
  const Case cases[] = {
      {"3x+p", {kThree, 2, -17, 3, -15}, 1},
      {"x*x", {2, 2, -17}, 2},
      {"x/p", {2, 3, -18}, 1},
      {"p/x", {3, 2, -18}, 2},
      {"x**2", {2, kThree, -19}, 2},
      {"p**x", {3, 2, -19}, 2},
      {"p*p", {3, 3, -17}, 0},
      {"-x+p", {2, -100, 3, -15}, 1},
      {"x.GT.p", {2, 3, -9}, 1},
      {"SIN(x)", {2, Call(10)}, 2},
      {"SIN(p)", {3, Call(10)}, 0},
      {"MAX(x,p)", {2, 3, Call(16)}, 2},
      {"MAX(p,p)", {3, 3, Call(16)}, 0},
      {"DIF(x,p)", {2, 3, Call(18)}, 1},
      {"IPOWER(p,x)", {3, 2, Call(6)}, 2},
  };
  int f = kFirstCompiled;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DefineFunction(f, 2, c.body);
    EXPECT_EQ(Class(f, {kX, kP}), c.expected);
    ++f;
  }
  // The class of a call on parameters alone is 0, whatever the code.
  DefineFunction(f, 2, {2, 2, -17});
  EXPECT_EQ(Class(f, {kP, kQ}), 0);
}

TEST_F(CodeDependence, TimeDerivativesAndNestedCalls) {
  DefineFunction(kFirstCompiled, 1, {kThree, 2, -17});
  // A time derivative is nonlinear where the description integrates in time.
  RUNCOM.KOMAND(kTransientKind) = 0;
  EXPECT_EQ(Class(kFirstCompiled, {kXDot}), 1);
  RUNCOM.KOMAND(kTransientKind) = 1;
  EXPECT_EQ(Class(kFirstCompiled, {kXDot}), 2);
  RUNCOM.KOMAND(kTransientKind) = 0;
  // g(x) = f(x) + x: the callee's slots come from the caller's stack.
  DefineFunction(kFirstCompiled + 1, 1, {2, Call(kFirstCompiled), 2, -15});
  EXPECT_EQ(Class(kFirstCompiled + 1, {kX}), 1);
  DefineFunction(kFirstCompiled + 2, 1, {2, 2, Call(kFirstCompiled), -17});
  EXPECT_EQ(Class(kFirstCompiled + 2, {kX}), 2);
  // The end words planted during the walk are put back.
  const int h = KK(kFirstCompiled);
  EXPECT_EQ(KK(std::abs(KK(h))), -5);
  EXPECT_EQ(KK(std::abs(KK(KK(kFirstCompiled + 2)))), -5);
}

TEST_F(CodeDependence, DelayCallsAndTablesNamedHashT) {
  // DEL(x, tau, ...) with its state slot: nonlinear without an AC section, and counted.
  DefineFunction(kFirstCompiled, 2, {2, 3, kThree, kThree, Call(25)});
  RUNCOM.KOMAND(kAcKind) = 0;
  EXPECT_EQ(Class(kFirstCompiled, {kX, kP}), 2);
  EXPECT_EQ(RUNCOM.NDELCL, 1);
  // With an AC section: the class of the delayed value, and the flag.
  RUNCOM.KOMAND(kAcKind) = 1;
  RUNCOM.IMODE = kAcKind;
  int delAC = 0;
  EXPECT_EQ(DEPCLS(kFirstCompiled, std::vector<int>{kX, kP}, delAC), 1);
  EXPECT_EQ(delAC, 1);
  EXPECT_EQ(RUNCOM.NDELCL, 1);
  RUNCOM.KOMAND(kAcKind) = 0;
  RUNCOM.IMODE = kTransientKind;
  // An internal table "#T" and a character: nonlinear whatever its arguments.
  const int table = kFirstCompiled + 1;
  KK(table) = -1;
  char name[] = "#TA";
  PutStringSlot(table, name);
  EXPECT_EQ(Class(table, {kP, kQ}), 2);
  // A table of the description: nonlinear in a variable argument only.
  const int named = kFirstCompiled + 2;
  KK(named) = -2;
  char other[] = "CURVE";
  PutStringSlot(named, other);
  EXPECT_EQ(Class(named, {kP, kQ}), 0);
  EXPECT_EQ(Class(named, {kP, kX}), 2);
}

TEST_F(CodeDependence, LibraryFunctionsByTheirClass) {
  // Two library functions after the built-in ones: one linear in its arguments, one nonlinear in
  // the system variables (its class negative).
  RUNCOM.NSTF = kBuiltinFunctions + 2;
  const int linear = kBuiltinFunctions + 1, nonlinear = kBuiltinFunctions + 2;
  KK(linear) = KK(nonlinear) = 2;
  RUNCOM.libraryFunctionKind(linear) = 1;
  RUNCOM.libraryFunctionKind(nonlinear) = -1;
  EXPECT_EQ(Class(linear, {kX, kP}), 1);
  EXPECT_EQ(Class(nonlinear, {kX, kP}), 2);
  EXPECT_EQ(Class(nonlinear, {kP, kQ}), 0);
}

TEST_F(CodeDependence, ParametersACallDependsOn) {
  // f(a) = a * p + q: p and q are parameters its code refers to.
  DefineFunction(kFirstCompiled, 1, {2, kP, -17, kQ, -15});
  const std::vector<int> L = {kQ, kX, B + 99};
  std::vector<int> out1(8, -1), out2(8, -1);
  int nextra = 0;
  const int m = CODWLK(kFirstCompiled, std::vector<int>{kX}, L, out1, out2, nextra, false);
  // The argument matches L(2); q, which the code refers to, follows as an extra code.
  EXPECT_EQ(m, 2);
  EXPECT_EQ(nextra, 1);
  EXPECT_EQ(out1[0], kX);
  EXPECT_EQ(out1[1], kQ);
  EXPECT_EQ(out2[0], 2);
  EXPECT_EQ(out2[1], 1);
  // CODREF keeps the codes of L only, in the order the code names them.
  std::vector<int> buffer(8, 0);
  EXPECT_EQ(CODREF(kFirstCompiled, std::vector<int>{kP, kQ}, buffer), 2);
  EXPECT_EQ(buffer[0], kP);
  EXPECT_EQ(buffer[1], kQ);
  // A full buffer refuses instead of writing past it.
  std::vector<int> small(1, 0);
  int k = 0, del = 0;
  CODSCN(kFirstCompiled, small, k, del);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 213);
}

// A procedure keeps one kind word per slot, hidden slots included, and one more before its body:
// the walk starts behind all of them, where the interpreter starts.
TEST_F(CodeDependence, AProcedureBodyBeginsBehindTheKindWordsOfItsHiddenSlots) {
  struct Case {
    const char* what;
    std::vector<int> body;   // slot 2 the declared argument, slot 3 the hidden slot
    std::vector<int> kinds;  // per slot from slot 0: the uses of slot 1, 2, 3 in the body
    int expected;
  };
  const Case cases[] = {
      {"h+h", {3, 3, kAddWord}, {0, 0, 2}, 0},
      {"x*x", {2, 2, kMultiplyWord}, {0, 2, 0}, 2},
      {"x+h", {2, 3, kAddWord}, {0, 1, 1}, 1},
  };
  int f = kFirstCompiled;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One declared argument and one hidden slot (packed kinds 1: one base-4 digit).
    DefineFunction(f, 1, c.body, 1, c.kinds, true);
    EXPECT_EQ(Class(f, {kX, kP}), c.expected);
    ++f;
  }
}

TEST_F(CodeDependence, ArgumentsAProcedureTakesAsVariables) {
  // A procedure of three arguments whose second and third are outputs (kind 100 or more).
  DefineFunction(kFirstCompiled, 3, {2, Store(3)}, 0, {0, 0, 100, 101}, true);
  std::vector<int> out(4, 0);
  EXPECT_EQ(FUNVAR(kFirstCompiled, 3, out), 2);
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 4);
  // A function without kind words has none.
  DefineFunction(kFirstCompiled + 1, 1, {2});
  EXPECT_EQ(FUNVAR(kFirstCompiled + 1, 1, out), 0);
}

}  // namespace
}  // namespace tirmex::test
