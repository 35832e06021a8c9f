// The post-processing compiler of $POS: the postfix code of expressions, calls and IF blocks word
// for word, the block layout with IPPOST, the operands (literals, variables, parameters, system
// variables, branch quantities) and the numbered errors.
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Compiles small $POS sections as part of a complete input and compares the resulting block word
// for word. Post wraps the statements in a fixed network, decodes them and remembers which
// analysis they belong to; Code then reads back the block of that analysis, so it has to follow
// the Post it checks. Expected words are built from names, literal numbers and skip distances
// through the static helpers, some of which look into the tables the decoder filled. Those tables
// are global, so codes are fetched again after a new decode. The error tests need only the message
// number that Post returns.
class PostProcessing : public NetworkFixture {
 protected:
  // The letter after the two dollar signs decides, so "$$TRA" is transient by its T. Whatever is
  // not D, T or P counts as AC.
  static constexpr int kind(const char* section) {
    return section[2] == 'D' ? kDcKind : section[2] == 'T' ? kTransientKind : section[2] == 'P' ? kPeriodicKind : kAcKind;
  }
  // Returns the message number, 0 when the input is accepted. The constants, branches and %Z are
  // defined ahead of the section, so statements can use A or V(N1) at once. The sources text goes
  // before $POS, and the closing END; is added here, which is why an IF left open in the
  // statements meets that END.
  int Post(const std::string& statements, const char* section = "$$D.C", const std::string& sources = "") {
    kind_ = kind(section);
    return DecodeMessage(
        "$$DES\n$CON:\nA=1; BB=2; C=3; X=4;\nEND;\n$NET:\nR1(N1,0)=1; R2(N1,N2)=1; E1(N2,0)=1; %Z=V(N1);\nEND;\n$OUT:\nV(N1);\nEND;\n" +
        std::string(section) + "\n" + sources + "$POS:\n" + statements + "\nEND;\n$$STOP\n");
  }
  // The code words of the block.
  std::vector<int> Code() const {
    const PostProcessingBlock block(ControlCodeStore(), kind_);
    std::vector<int> words;
    // A start of 0 or less means this analysis has no block, and the caller gets an empty list.
    if (block.Start() <= 0) return words;
    // Code words count from 1; CodeLength leaves out the end word and the reference list that
    // follow them.
    for (int i = 1; i <= block.CodeLength(); ++i) words.push_back(block.Code(i));
    return words;
  }
  // Literals count from 1 in the order they are compiled, and equal values are not merged.
  static int Lit(int n) { return ExtraReal(n); }
  // The offset B sets skip distances apart from the small negative operator words: passing over 4
  // words is -(B + 4), not -4.
  static int Skip(int d) { return -(B + d); }
  // NAMTYP works on lists, so the single name travels as a list of length one. Kind 1 finds a
  // node, kind 3 the variable %Z, named without its percent sign. The result stays 0 if NAMTYP
  // stores nothing.
  static int Group(const char* name, int kind = 1) {
    FixedText<80> text(name);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&text, 1), slots, kind, 0, groups);
    return groups[0];
  }
  // Set by Post and read by Code, so that both mean the same analysis.
  int kind_ = kDcKind;
};

TEST_F(PostProcessing, ExpressionsCompileToPostfixCode) {
  struct Case {
    const char* statement;
    std::vector<const char*> words;  // names of registers, "#n" literal n, or an operator word
  };
  // Must run after the statement has been decoded, because Reg looks names up in the tables of the
  // latest decode.
  auto code = [](const std::vector<const char*>& words) {
    std::vector<int> out;
    for (const char* w : words) {
      if (w[0] == '#')
        out.push_back(Lit(std::stoi(w + 1)));
      else if (w[0] == '-')
        out.push_back(std::stoi(w));
      else
        out.push_back(Reg(w));
    }
    return out;
  };
  // The target comes first, then the operands in reading order, each operator after its own
  // operands. Y=A+BB*C multiplies (-17) before it adds (-15), and -5 stores the result. A unary
  // minus is a word of its own, -100, while a unary plus leaves none.
  const Case cases[] = {
      {"Y=A+BB*C;", {"Y", "A", "BB", "C", "-17", "-15", "-5"}},
      {"Y=-(A);", {"Y", "A", "-100", "-5"}},
      {"Y=(+A);", {"Y", "A", "-5"}},
      {"Z=SIN(X)+MAX(A,BB);", {"Z", "X", "-110", "A", "BB", "-116", "-15", "-5"}},
      {"Y=A**2-C/X;", {"Y", "A", "#1", "-19", "C", "X", "-18", "-16", "-5"}},
      {"Y=.NOT.A.OR.BB.AND.C;", {"Y", "A", "-99", "BB", "C", "-7", "-6", "-5"}},
      {"Y=2.5; W=Y*Y;", {"Y", "#1", "-5", "W", "Y", "Y", "-17", "-5"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Post(c.statement), 0) << c.statement << " " << ERRCOM.messageNumber;
    EXPECT_EQ(Code(), code(c.words)) << c.statement;
  }
  EXPECT_DOUBLE_EQ(CoefficientStore.value(1), 2.5);
}

TEST_F(PostProcessing, IfBlocksGetSkipWords) {
  ASSERT_EQ(Post("IF(A.GT.0)THEN Y=1; ELSE Y=2; ENDIF; W=Y;"), 0) << ERRCOM.messageNumber;
  const int y = Reg("Y"), w = Reg("W");
  // Skip(4) passes the three words of Y=1 and the Skip(3) behind them, so a false condition lands
  // on the ELSE part. Skip(3) ends the THEN part and passes the three words of Y=2, landing on
  // W=Y.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("A"), Lit(1), -9, -40, Skip(4), y, Lit(2), -5, Skip(3), y, Lit(3), -5, w, y,
                                      -5}));
  // A condition sees the variables of the statements before it.
  ASSERT_EQ(Post("Y=1; IF(Y.GT.0)THEN W=Y; ENDIF;"), 0) << ERRCOM.messageNumber;
  // Without ELSE the THEN part needs no closing skip, and Skip(3) passes just the assignment to W.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("Y"), Lit(1), -5, Reg("Y"), Lit(2), -9, -40, Skip(3), Reg("W"), Reg("Y"), -5}));
  ASSERT_EQ(Post("IF(A.GT.0)THEN\nIF(BB.LT.1)THEN Y=1;\nENDIF;\nENDIF;"), 0) << ERRCOM.messageNumber;
  // The outer Skip(8) covers the whole inner IF: five words for its condition and skip, three for
  // Y=1. The 1 in the condition and the 1 assigned are separate literals, 2 and 3.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("A"), Lit(1), -9, -40, Skip(8), Reg("BB"), Lit(2), -11, -40, Skip(3), Reg("Y"),
                                      Lit(3), -5}));
}

TEST_F(PostProcessing, BlockLayoutAndRunControlWords) {
  ASSERT_EQ(Post("Y=I(R1); W=I(R1)+V(N1,N2)-V(0,N2)+%Z;", "$$TRA"), 0) << ERRCOM.messageNumber;
  const PostProcessingBlock block(ControlCodeStore(), kTransientKind);
  ASSERT_TRUE(block.Exists());
  const int s = block.Start();
  const int l = block.CodeLength();
  const int y = Reg("Y"), amp = y + 1;  // the branch parameter follows the first variable
  // The end of input binds the system variables to the registers that hold their values for the
  // post-processing.
  auto bound = [](int code) {
    // Searches the transient part of the variable table (kind 2) for a group code and returns the
    // register bound to it, or 0 if the code is not listed.
    const PostVariableTable& T = PostVariables;
    for (int e = T.PPSTRT(2); e < T.PPSTRT(2) + T.PPCNT(2); ++e)
      if (T.PPCODE(e) == code) return B + T.PPPOS(e);
    return 0;
  };
  const int n1 = bound(Group("N1")), n2 = bound(Group("N2")), z = bound(Group("Z", 3));
  ASSERT_NE(n1, 0);
  // I(R1) occurs twice but shares the one parameter amp. V(N1,N2) becomes a subtraction, and
  // V(0,N2) becomes the negated N2, as node 0 has no operand word.
  EXPECT_EQ(Code(), (std::vector<int>{y, amp, -5, Reg("W"), amp, n1, n2, -16, -15, n2, -100, -16, z, -15, -5}));
  // The end word, then the reference list: its length and one (branch, parameter) pair.
  EXPECT_EQ(block.EndWord(), -2 * B);
  // The same end word read from the raw store, which ties the block view to the layout: length at
  // s, code from s + 1 to s + l, end word at s + l + 1.
  EXPECT_EQ(ControlWord(s + l + 1), -2 * B);
  EXPECT_EQ(block.ReferenceHead(), s + l + 2);
  EXPECT_EQ(block.ReferenceWords(), 2);
  int slot = 0, number = 0;
  NAMPOS("R1", slot, 0, number);
  EXPECT_EQ(block.Reference(1), number);
  EXPECT_EQ(block.Reference(2), amp);
  // The reference list takes a length word and two more, so the block ends at offset l + 4 and
  // nothing may follow it.
  EXPECT_EQ(ListStore.count, ListStorePosition(s) + l + 4);
  // The variable range is kept as plain register positions, hence the B taken off.
  EXPECT_EQ(block.FirstVariable(), y - B);
  EXPECT_EQ(block.LastVariable(), Reg("W") - B);
  EXPECT_FALSE(PostProcessingBlock(ControlCodeStore(), kDcKind).Exists());
}

TEST_F(PostProcessing, AcVariablesTakeFourRegisters) {
  ASSERT_EQ(Post("Y=V(N1)'; W=Y;", "$$A.C", "$SOU:\nE1=1;\nEND;\n"), 0) << ERRCOM.messageNumber;
  const int y = Reg("Y");
  EXPECT_EQ(Reg("W"), y + 4);
  // The derivative of a node voltage is the node's group code plus 800. Y takes four registers, so
  // W is y + 4.
  EXPECT_EQ(Code(), (std::vector<int>{y, Group("N1") + 800, -5, y + 4, y, -5}));
  ASSERT_EQ(Post("W=Y11;", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Code(), (std::vector<int>{Reg("W"), Reg("Y11"), -5}));
  // One port is enough for Y11 but not for Y12. With a port as the excitation, plain node voltages
  // are refused too.
  EXPECT_EQ(Post("W=Y12;", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 444);
  EXPECT_EQ(Post("W=V(N1);", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 124);
}

TEST_F(PostProcessing, MatrixDefinitionsBecomeElementParameters) {
  // A list, a matrix expression over it, and a later statement that reads an element.
  ASSERT_EQ(Post("MAT(M)(1,2)=(1.5,-2);\nMAT(N)(1,2)=M+M;\nMAT(P)(1,2)=(BB,+C);\nY=__000002;"), 0)
      << ERRCOM.messageNumber;
  const int m1 = Reg("__000001"), m2 = Reg("__000002"), n1 = Reg("__000003");
  EXPECT_EQ(m2, m1 + 1);
  // The sign in -2 belongs to the literal, so no -100 appears. N=M+M is compiled once, with the
  // first elements standing for the whole matrices, whereas the lists of M and P give one
  // assignment per element.
  EXPECT_EQ(Code(), (std::vector<int>{m1, Lit(1), -5, m2, Lit(2), -5, n1, m1, m1, -15, -5, Reg("__000005"),
                                      Reg("BB"), -5, Reg("__000006"), Reg("C"), -5, Reg("Y"), m2, -5}));
  EXPECT_DOUBLE_EQ(CoefficientStore.value(1), 1.5);
  EXPECT_DOUBLE_EQ(CoefficientStore.value(2), -2);
  const MatrixTableRecord& T = MatrixTable;
  ASSERT_EQ(T.NMAT, 3);
  EXPECT_EQ(T.MATCTX(1), kDcKind);
  EXPECT_EQ(T.MATADR(1), m1);
  EXPECT_EQ(T.MATADR(2), n1);
  EXPECT_EQ(T.MATFST(2).Trimmed(), "__000003");
  EXPECT_EQ(Reg("__000004"), n1 + 1);
  EXPECT_EQ(PostProcessingBlock(ControlCodeStore(), kDcKind).FirstVariable(), m1 - B);
  EXPECT_EQ(PostProcessingBlock(ControlCodeStore(), kDcKind).LastVariable(), Reg("Y") - B);

  // Without a right side the elements stay zero and nothing is compiled; a file gives the values.
  WriteFile("m.txt", "0.25 -4\n");
  ASSERT_EQ(Post("MAT(Z)(2,2);\nMAT(F)(1,2)=<m.txt>;\nY=__000001+__000006;", "$$TRA"), 0) << ERRCOM.messageNumber;
  // Z uses up the element names 1 to 4 without any code, so F starts at __000005. The numbers from
  // the file are compiled like literals written in the statement.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("__000005"), Lit(1), -5, Reg("__000006"), Lit(2), -5, Reg("Y"),
                                      Reg("__000001"), Reg("__000006"), -15, -5}));
  EXPECT_DOUBLE_EQ(CoefficientStore.value(1), 0.25);
  EXPECT_DOUBLE_EQ(CoefficientStore.value(2), -4);
  EXPECT_EQ(MatrixTable.MATCTX(1), 2);

  // In A.C the rewritten statement's target would take four registers: the elements after the
  // first keep their own names.
  ASSERT_EQ(Post("MAT(M)(2,2)=(1,2,3,4);\nMAT(N)(2,2)=M+M;\nW=__000008;", "$$A.C", "$SOU:\nE1=1;\nEND;\n"), 0)
      << ERRCOM.messageNumber;
  const int a1 = Reg("__000001"), b1 = Reg("__000005");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SlotName(RUNCOM.rangeStart(5) + b1 - B - 1 + i), "__00000" + std::to_string(5 + i));
  // N holds four elements of one register each, so W follows at b1 + 4.
  EXPECT_EQ(Reg("W"), b1 + 4);
  const std::vector<int> code = Code();
  // Guards the iterator arithmetic below, which steps back eight words from the end.
  ASSERT_GE(code.size(), 8u);
  EXPECT_EQ(std::vector<int>(code.end() - 8, code.end()),
            (std::vector<int>{b1, a1, a1, -15, -5, Reg("W"), Reg("__000008"), -5}));
}

TEST_F(PostProcessing, MatrixDefinitionErrors) {
  struct Case {
    const char* statements;
    int message;
  } cases[] = {
      {"MAT(M)(50,50);\nMAT(N)(50,50);", 263},
      {"MAT(M)(1,2)=(1,NOSUCH);", 313},
      {"MAT(M)(1,2)=(1,-A);", 313},
      {"MAT(M)(1,2)=(1,Y);\nY=1;", 313},
      {"MAT(M)(1,2)=(1);", 481},
      {"MAT(M)(1,2)=(1,2,3);", 481},
      {"MAT(M)(1,2)=(1,);", 199},
      {"MAT(M)(1,2)=(1,2*3);", 199},
      {"MAT(M)(1,2);\nMAT(M)(1,2);", 269},
      {"MAT(M)(1,2)=NOSUCH*2;", 492},
      {"MAT(M)(1,2)=M*2;", 493},
      // The definition's own elements are not yet defined for its expression.
      {"MAT(M)(1,2)=M+M;", 130},
  };
  // The list must match the element count exactly: one or three values for a 1 by 2 matrix both
  // give 481. An element may be a number or a defined name with an optional plus, but not -A or
  // 2*3.
  for (const Case& c : cases) EXPECT_EQ(Post(c.statements), c.message) << c.statements;
  // The same name may be defined again in another section.
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(N1,0)=1;\nEND;\n$OUT:\nV(N1);\nEND;\n$$D.C\n$POS:\nMAT(M)(1,1)=(1);\nEND;\n$$TRA\n$POS:\n"
                          "MAT(M)(1,1)=(2);\nEND;\n$$STOP\n"),
            0);
}

TEST_F(PostProcessing, ErrorsAreNumbered) {
  struct Case {
    const char* statements;
    const char* section;
    int message;
  } cases[] = {
      {"Y=A*-BB;", "$$D.C", 62},
      {"Y=MAX(A);", "$$D.C", 41},
      {"Y=MAX(A,BB,C);", "$$D.C", 41},
      {"IF(A.GT.0)THEN Y=1; ELSE Y=2; ELSE Y=3; ENDIF;", "$$D.C", 66},
      {"IF(A.GT.0)THEN Y=1;", "$$D.C", 66},
      {"Y=OLD(X);", "$$D.C", 136},
      {"Y=;", "$$D.C", 64},
      {"Y=(A;", "$$D.C", 27},
      {"Y=A);", "$$D.C", 27},
      {"A,BB;", "$$D.C", 16},
      {"X;", "$$D.C", 67},
      {"END;\nY=1;", "$$D.C", 65},
      {"Y=TIME;", "$$A.C", 125},
      {"2.5=Y;", "$$D.C", 46},
      {"Y=Y+1;", "$$D.C", 130},
      {"A=1;", "$$D.C", 129},
      {"Y=Y11;", "$$D.C", 443},
      {"Y=I(R1)';", "$$D.C", 169},
      {"Y=I(R1,R2);", "$$D.C", 220},
      {"Y=V(N1,N2,N1);", "$$D.C", 220},
      {"Y=V(NOSUCH);", "$$D.C", 127},
      {"Y=FOO(1);", "$$D.C", 368},
      {"Y=TABLE(1,2);", "$$D.C", 168},
      {"Y=X1(V(N1)+1;", "$$D.C", 2},
      {"Y=A=BB;", "$$D.C", 60},
      {"Y=(A)BB;", "$$D.C", 61},
      {"Y=%NOSUCH;", "$$D.C", 368},
      {"Y=X9(V(N1));", "$$D.C", 368},
      {"Y=X1(A;", "$$D.C", 447},
      {"Y'=1;", "$$D.C", 69},
      {"Y=2.5';", "$$D.C", 69},
      {"ABCDEFGHIJABCDEFGHIJABCDEFGHIJAB=1;", "$$D.C", 70},
  };
  for (const Case& c : cases) EXPECT_EQ(Post(c.statements, c.section), c.message) << c.statements;
  std::string nested;
  // None of the 21 blocks is closed, yet the nesting depth is what gets reported, not the missing
  // ENDIF of message 66.
  for (int i = 0; i < 21; ++i) nested += "IF(A.GT.0)THEN;\n";
  EXPECT_EQ(Post(nested), 200);
  // A statement cut off by the next "$" is not lost silently.
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(N1,0)=1;\nEND;\n$$D.C\n$POS:\nY=1\n$$STOP\n"), 65);
}

}  // namespace
}  // namespace tirmex
