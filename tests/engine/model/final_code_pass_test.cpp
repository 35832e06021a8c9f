// The final code pass as the later phases read its result: KK begins with the function table, then
// the function code, the compiled description and the control code; every list still names the
// same variables and values, now by positions in KK and codes of the final VV; the post-processing
// statements become functions; and the passes' limits end in their numbered errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class FinalCodePass : public PostInputSession {
 protected:
  static constexpr const char* kDescription =
      "$$DES\n"
      "$CON:\nA=2;\nK=3*A;\nEND;\n"
      "$FUN:\nF(X);\nF=X*X+K;\nEND;\n"
      "$NET:\nR1(IN,OUT)=1.5K;\nC1(OUT,0)=2.5U;\nE1(IN,0)=F(TIME);\nR2(OUT,0)=4.7K;\nEND;\n"
      "$$TRA\n"
      "$INI:\nV(OUT)=0.25;\nEND;\n"
      "$PAR:\nTIME=0,1M;\nSWEEP(A=1,3,1);\nEND;\n"
      "$POS:\nY=V(OUT)*V(OUT)+V(OUT)+0.125;\nEND;\n"
      "$DET:\nV(OUT)=0.75;\nEND;\n"
      "$OUT:\nV(OUT);\nV(IN,OUT);\nEND;\n"
      "$$STOP\n";

  // The function compiled from statement s (from 0) of the post-processing of analysis kind k.
  static int PostFunction(int k, int s) { return RUNCOM.IPPOST(5, k) + s; }
  static std::vector<int> Body(int f) {
    std::vector<int> words;
    const FunctionHead head(KK, KK(f));
    for (int p = head.BodyStart(); p <= head.End(); ++p) words.push_back(KK(p));
    return words;
  }
};

TEST_F(FinalCodePass, KKBeginsWithTheFunctionTableAndTheListsFollowTheirWords) {
  ASSERT_EQ(DecodeMessage(kDescription), 0) << ERRCOM.messageNumber;
  // The function table: the argument counts of the built-in functions, the head of F.
  for (int f = 1; f <= RUNCOM.NSTF; ++f) EXPECT_EQ(KK(f), RUNCOM.functionArgCount(f)) << f;
  int top = RUNCOM.rangeTop(1), slot = 0;
  ASSERT_EQ(SYMSRC("F", RUNCOM.rangeStart(1), top, slot, kForward, kSearch), 1);
  const int f = slot;
  const int h = KK(f);
  EXPECT_GT(h, RUNCOM.rangeTop(1));
  EXPECT_EQ(FunctionHead(KK, h).ArgumentCount(), 1);
  // The function evaluates from KK: F(3) = 9 + K.
  const std::vector<double> none;
  EXPECT_DOUBLE_EQ(FUNVAL(f, std::vector<int>{Reg("A")}, RunFunctionCode(), none, none, 0, 0, 0), 4 + 6);
  // The compiled description follows the function code.
  EXPECT_EQ(RUNCOM.IPCON, RUNCOM.rangeTop(1) + KFTOP + 1);
  // The components keep their values: each value word names the literal in the final VV.
  const struct {
    const char* name;
    double value;
  } values[] = {{"R1", 1500}, {"C1", 2.5e-6}, {"R2", 4700}};
  for (const auto& v : values) {
    const int i = Number(v.name);
    ASSERT_GT(i, 0) << v.name;
    EXPECT_DOUBLE_EQ(VV(Record(i).ValueWord() - B), v.value) << v.name;
  }
  // E1 calls F on TIME.
  const int e1 = Number("E1");
  EXPECT_EQ(Record(e1).FunctionNumber(), f);
  EXPECT_EQ(Record(e1).Argument(1), B + 1);
  // The control code lies behind the description and in front of the first-reals record.
  EXPECT_GT(RUNCOM.IPPATH, Components().RecordEnd(Count()) - 1);
  // What the post-input processing builds afterwards follows the first-reals record.
  EXPECT_LT(RUNCOM.NFL, RUNCOM.KKUSED);
  EXPECT_GT(RUNCOM.NFL, RUNCOM.IPPATH);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(VV(KK(RUNCOM.NFL) + j), AnalysisInterval(kTransientKind).Word(1 + j));
  EXPECT_EQ(KK(RUNCOM.NFL + 1), 1);
  // Every variable is known by its names; the output list names the same variables.
  EXPECT_EQ(Names(V("OUT")), (std::vector<std::string>{"OUT"}));
  const OutputList outputs(KK, RUNCOM.IPOUT(kTransientKind));
  ASSERT_EQ(outputs.Count(), 2);
  EXPECT_EQ(outputs.Record(1).Code(), V("OUT"));
  EXPECT_EQ(outputs.Record(2).Code(), V("IN"));
  EXPECT_EQ(outputs.Record(2).SecondCode(), V("OUT"));
  // The initial value and the event level are extra reals and literals of the final VV.
  const InitialValueList initial(KK, RUNCOM.INITL(kTransientKind));
  ASSERT_EQ(initial.Count(), 1);
  EXPECT_EQ(initial.Variable(1), V("OUT"));
  EXPECT_DOUBLE_EQ(VV(initial.ValueCode(1) - B), 0.25);
  const EventList events(KK, RUNCOM.IPDET(kTransientKind));
  ASSERT_GE(events.Count(), 1);
  EXPECT_EQ(events.Record(1).Side(1).Variable(1), V("OUT"));
  EXPECT_DOUBLE_EQ(VV(events.Record(1).Side(2).Code(1) - B), 0.75);
  // The sweep values follow the registers in use.
  EXPECT_DOUBLE_EQ(VV(RUNCOM.IPSWEP(3, kTransientKind)), 1.0);
  EXPECT_DOUBLE_EQ(VV(RUNCOM.IPSWEP(3, kTransientKind) + 1), 3.0);
  // Behind them the post-input processing gives every component value a pair of registers.
  int valued = 0;
  for (int i = 1; i <= Count(); ++i) valued += Kind(i) < kTypeJump ? 1 : 0;
  EXPECT_EQ(RUNCOM.registerCount, RUNCOM.IPSWEP(3, kTransientKind) + 11 + 2 * valued);
  // No gap between the named registers and the literals.
  EXPECT_EQ(VV(Record(Number("R1")).ValueWord() - B), 1500);
  EXPECT_LE(Record(Number("R1")).ValueWord() - B, LiteralPoolStart() + 10);
}

TEST_F(FinalCodePass, PostProcessingStatementsBecomeFunctionsAndReserveTheirVariables) {
  ASSERT_EQ(DecodeMessage(kDescription), 0) << ERRCOM.messageNumber;
  // One variable used three times: one entry of the transient group, one argument of the function.
  const PostVariableTable& T = PostVariables;
  EXPECT_EQ(T.PPCNT(kDcKind), 0);
  EXPECT_EQ(T.PPSTRT(kTransientKind), 1);
  ASSERT_EQ(T.PPCNT(kTransientKind), 1);
  EXPECT_EQ(T.PPCODE(1), V("OUT"));
  EXPECT_EQ(T.PPMAT(1), 0);
  EXPECT_EQ(T.reservation, 2);
  // The entry's two VV entries follow the named registers: the second holds the value.
  EXPECT_EQ(T.PPPOS(1), RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1);
  const int fn = PostFunction(kTransientKind, 0);
  EXPECT_EQ(FunctionHead(KK, KK(fn)).TypeWord(), 2);  // OUT and the literal
  EXPECT_EQ(FunctionHead(KK, KK(fn)).SlotKinds(), 0);
  EXPECT_EQ(Body(fn), (std::vector<int>{2, 2, -17, 2, -15, 3, -15, -5}));
  // The statement list keeps its words; the literal is now the code of an extra real, and the end
  // of input has bound the variable to its entry (PSTBND).
  const PostProcessingBlock block(KK, kTransientKind);
  ASSERT_EQ(block.CodeLength(), 9);
  EXPECT_EQ(block.Code(1), Reg("Y"));
  EXPECT_DOUBLE_EQ(VV(block.Code(7) - B), 0.125);
  EXPECT_EQ(block.Code(2), B + T.PPPOS(1));
  EXPECT_EQ(block.Code(3), B + T.PPPOS(1));
  EXPECT_EQ(block.Code(5), B + T.PPPOS(1));
}

// An IF block: the condition is a function of its own whose first operand is read, not taken for a
// target; the skip words compile to nothing; every statement of both branches is a function; the
// condition gets a register behind the post-processing variables.
TEST_F(FinalCodePass, AnIfConditionIsAFunctionOfItsOwnWithARegister) {
  ASSERT_EQ(DecodeMessage("$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1K;\nR2(OUT,0)=2K;\nEND;\n$$D.C\n"
                          "$POS:\nIF(V(OUT).GT.1)THEN\nY=2;\nELSE\nY=V(OUT)*3;\nENDIF;\nW=Y+1;\nEND;\n"
                          "$OUT:\nW;\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber;
  const PostVariableTable& T = PostVariables;
  ASSERT_EQ(T.PPCNT(kDcKind), 1);
  EXPECT_EQ(T.PPCODE(T.PPSTRT(kDcKind)), V("OUT"));
  // The condition's register is the last named one, behind the variable's two entries.
  EXPECT_EQ(T.conditionRegister(kDcKind), RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1);
  EXPECT_EQ(T.conditionRegister(kDcKind), T.PPPOS(T.PPSTRT(kDcKind)) + 1);
  EXPECT_EQ(T.conditionRegister(kTransientKind), 0);
  // Condition, THEN, ELSE and the statement after the block: four functions.
  EXPECT_EQ(RUNCOM.rangeTop(1), PostFunction(kDcKind, 3));
  EXPECT_EQ(Body(PostFunction(kDcKind, 0)), (std::vector<int>{2, 3, kGtWord, kAssignWord}));
  EXPECT_EQ(Body(PostFunction(kDcKind, 1)), (std::vector<int>{2, kAssignWord}));
  EXPECT_EQ(Body(PostFunction(kDcKind, 2)), (std::vector<int>{2, 3, kMultiplyWord, kAssignWord}));
  EXPECT_EQ(Body(PostFunction(kDcKind, 3)), (std::vector<int>{2, 3, kAddWord, kAssignWord}));
  EXPECT_EQ(FunctionHead(KK, KK(PostFunction(kDcKind, 0))).TypeWord(), 2);
  // The condition's first operand is bound to the variable's entry like every other.
  const PostProcessingBlock block(KK, kDcKind);
  EXPECT_EQ(block.Code(1), B + T.PPPOS(T.PPSTRT(kDcKind)));
}

TEST_F(FinalCodePass, WithoutPostProcessingNothingIsReserved) {
  ASSERT_EQ(DecodeMessage("$$DES\n$CON:\nP=7;\nEND;\n$NET:\nR1(A,0)=P;\nEND;\n$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"), 0);
  EXPECT_EQ(PostVariables.reservation, 0);
  for (int k = 1; k <= kOutputSlots; ++k)
    if (!IsAc(k)) EXPECT_EQ(PostVariables.PPCNT(k), 0);
  // The last named register is still the last name of the register range.
  EXPECT_EQ(SlotText(RUNCOM.rangeTop(5)), "P");
  EXPECT_DOUBLE_EQ(VV(Reg("P") - B), 7.0);
}

// With every register slot named, the literal pool stays where the decoding put it.
TEST_F(FinalCodePass, APoolWithoutAGapStaysWhereItIs) {
  std::string constants = "$$DES\n$CON:\n";
  StartSession();
  const int free = RUNCOM.rangeStart(5) + kLiteralPoolStart - 2 - RUNCOM.rangeTop(5);
  for (int i = 1; i <= free; ++i) constants += "K" + std::to_string(i) + "=" + std::to_string(i) + ";\n";
  ASSERT_EQ(DecodeMessage(constants + "END;\n$NET:\nR1(A,0)=1.25;\nEND;\n$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"), 0)
      << ERRCOM.messageNumber;
  EXPECT_EQ(RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1, kLiteralPoolStart - 1);
  const int r1 = Number("R1");
  EXPECT_GE(Record(r1).ValueWord() - B, kLiteralPoolStart);
  EXPECT_DOUBLE_EQ(VV(Record(r1).ValueWord() - B), 1.25);
  EXPECT_DOUBLE_EQ(VV(Reg("K7") - B), 7.0);
}

// A statement headed by a declared matrix that refers to the first element of a network matrix
// takes every element of it.
TEST_F(FinalCodePass, AMatrixReferredToWholeReservesAnEntryPerElement) {
  ASSERT_EQ(DecodeMessage("$$DES\n$NET:\nMAT(%P)(2,3)=(V(N1),V(N2),V(N3),V(N4),V(N5),V(N6));\n"
                          "R1(N1,N2)=1;R2(N2,N3)=1;R3(N3,N4)=1;R4(N4,N5)=1;R5(N5,N6)=1;R6(N6,0)=1;\nEND;\n"
                          "$$TRA\n$POS:\nMAT(Q)(2,3)=%P;\nEND;\n$OUT:\nV(N1);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber;
  const PostVariableTable& T = PostVariables;
  ASSERT_EQ(T.PPCNT(kTransientKind), 6);
  EXPECT_EQ(T.reservation, 12);
  const int first = Record(MatrixTable.MATADR(1)).Connection(1);
  for (int e = 1; e <= 6; ++e) {
    EXPECT_EQ(T.PPCODE(e), first + e - 1) << e;
    EXPECT_EQ(T.PPPOS(e), T.PPPOS(1) + 2 * (e - 1)) << e;
    EXPECT_EQ(T.PPMAT(e), e == 1 ? 1 : 0) << e;
  }
}

// The post-processing variables of all groups share 400 entries; a group starts behind twice the
// entries of the groups before it.
TEST_F(FinalCodePass, ThePostProcessingTableHolds400Entries) {
  auto sum = [](const char* target, int n) {
    std::string text = target;
    text += "=";
    for (int v = 1; v <= n; ++v) text += (v > 1 ? "+V(N" : "V(N") + std::to_string(v) + ")" + (v % 8 == 0 ? "\n" : "");
    return text + ";\n";
  };
  std::string network = "$$DES\n$NET:\n";
  for (int v = 1; v <= 200; ++v) network += "R" + std::to_string(v) + "(N" + std::to_string(v) + ",0)=1;\n";
  network += "END;\n";
  for (const auto& [second, message] : {std::pair{100, 0}, std::pair{101, 213}}) {
    SCOPED_TRACE(second);
    const int got = DecodeMessage(network + "$$D.C\n$POS:\n" + sum("Y", 150) + "END;\n$OUT:\nV(N1);\nEND;\n$$TRA\n$POS:\n" +
                                  sum("Z", second) + "END;\n$OUT:\nV(N1);\nEND;\n$$STOP\n");
    EXPECT_EQ(got, message);
    if (message == 0) {
      EXPECT_EQ(PostVariables.PPSTRT(kTransientKind), 301);
      EXPECT_EQ(PostVariables.PPCODE(400), V("N100"));
    } else {
      EXPECT_EQ(ERRCOM.errorIndex, 9);
    }
  }
}

// The passes' limits, met with the stores of a small decoding moved to the edges of KK and VV.
class FinalCodeLimits : public FinalCodePass {
 protected:
  // A decoding whose stores the pass is to move again, without lists.
  void Prepare() {
    ASSERT_EQ(DecodeMessage("$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"), 0);
    ResumeDecoding();
    RUNCOM.IPCON = RUNCOM.IPCOMP = RUNCOM.IPPATH = RUNCOM.IPSYS = 0;
    for (int k = 1; k <= 6; ++k) RUNCOM.IPOUT(k) = 0;
    ListStore.count = 0;
    CoefficientStore.count = 0;
  }
  // The old fill position that moves the description's last word to KK word `last`.
  static int FillFor(int last) { return last - (RUNCOM.rangeTop(1) + KFTOP - 2); }
  int Run(std::vector<double> reals = {0.0}) {
    int regbase = 0;
    TERMIN(reals, regbase);
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber * 100 + ERRCOM.errorIndex : 0;
  }
};

TEST_F(FinalCodeLimits, TheDescriptionMovedPastKK) {
  // The description's last word at 299997 leaves room for the first-reals record only.
  Prepare();
  KK(2) = FillFor(NWWCOD - 3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RUNCOM.KKUSED, NWWCOD - 1);
  Prepare();
  KK(2) = FillFor(NWWCOD);
  EXPECT_EQ(Run(), 235 * 100 + 1);
}

TEST_F(FinalCodeLimits, TheControlCodeBelowWord299999) {
  Prepare();
  KK(2) = FillFor(250000);
  ListStore.count = NWWCOD - 2 - 250000;
  EXPECT_EQ(Run(), 0);
  Prepare();
  KK(2) = FillFor(250000);
  ListStore.count = NWWCOD - 2 - 250000 + 1;
  EXPECT_EQ(Run(), 235 * 100 + 3);
}

TEST_F(FinalCodeLimits, RealsPastVV) {
  // Every register slot named: no gap to close.
  auto full = [] { RUNCOM.rangeTop(5) = RUNCOM.rangeStart(5) + kLiteralPoolStart - 2; };
  Prepare();
  full();
  RUNCOM.registerCount = NWWREL - 4;
  CoefficientStore.count = 1;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(RUNCOM.registerCount, NWWREL);
  Prepare();
  full();
  RUNCOM.registerCount = NWWREL - 3;
  CoefficientStore.count = 1;
  EXPECT_EQ(Run(), 201 * 100 + 6);
  // The reals of the caller: a count, then the values.
  Prepare();
  full();
  RUNCOM.registerCount = NWWREL - 3 - 3;
  EXPECT_EQ(Run({2.0, 5.0, 6.0}), 0);
  EXPECT_EQ(VV(NWWREL - 1), 6.0);
  Prepare();
  full();
  RUNCOM.registerCount = NWWREL - 3 - 2;
  EXPECT_EQ(Run({2.0, 5.0, 6.0}), 201 * 100 + 7);
}

}  // namespace
}  // namespace tirmex
