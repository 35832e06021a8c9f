// The post-processing compiler of $POS: the postfix code of expressions, calls and IF blocks word
// for word, the block layout with IPPOST, the operands (literals, variables, parameters, system
// variables, branch quantities) and the numbered errors.
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Decodes $POS statements inside a complete small input and checks the words they leave in the
// list store. Post composes and decodes the input and notes the analysis number; Code uses that
// number to find the block through IPPOST and copies its code words, so it reports on the latest
// Post. Expectations are written with register names, literal numbers and skip distances, which
// the helpers turn into codes. Both sides read global tables, so names are looked up after the
// decode they belong to.
class PostProcessing : public NetworkFixture {
 protected:
  // Numbers the analyses 1 to 4 as the second index of IPPOST expects: D.C, TRA, PER and, for any
  // other letter, A.C.
  static constexpr int kind(const char* section) {
    return section[2] == 'D' ? 1 : section[2] == 'T' ? 2 : section[2] == 'P' ? 3 : 4;
  }
  // The analysis number is stored even if decoding fails. The result is the message number, with 0
  // for accepted input.
  int Post(const std::string& statements, const char* section = "$$D.C", const std::string& sources = "") {
    kind_ = kind(section);
    return DecodeMessage(
        "$$DES\n$CON:\nA=1; BB=2; C=3; X=4;\nEND;\n$NET:\nR1(N1,0)=1; R2(N1,N2)=1; E1(N2,0)=1; %Z=V(N1);\nEND;\n" +
        std::string(section) + "\n" + sources + "$POS:\n" + statements + "\nEND;\n$$STOP\n");
  }
  // The code words of the block.
  std::vector<int> Code() const {
    // Row 1 of IPPOST holds the start of the block, 0 when the analysis has none.
    const int s = RUNCOM.IPPOST(1, kind_);
    std::vector<int> words;
    if (s <= 0) return words;
    // The word at s is the code length, so the code itself runs from s + 1 to s + length.
    for (int p = s + 1; p <= s + ListStore.word(s); ++p) words.push_back(ListStore.word(p));
    return words;
  }
  // Literal codes begin above 2 * B, apart from register codes, which are B plus a position.
  static int Lit(int n) { return 2 * B + n; }
  static int Skip(int d) { return -(B + d); }
  // Wraps the name in one-element lists for NAMTYP and returns the group code it stores, or 0 if
  // it stores none.
  static int Group(const char* name, int kind = 1) {
    FixedText<80> text(name);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&text, 1), slots, kind, 0, groups);
    return groups[0];
  }
  int kind_ = 1;
};

TEST_F(PostProcessing, ExpressionsCompileToPostfixCode) {
  struct Case {
    const char* statement;
    std::vector<const char*> words;  // names of registers, "#n" literal n, or an operator word
  };
  // Reg depends on the registers just assigned, so the conversion has to wait until the statement
  // is decoded.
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
  // A function word follows its arguments: SIN(X) is X, -110 and MAX(A,BB) is A, BB, -116.
  // Precedence shows only in the order: in .NOT.A.OR.BB.AND.C the AND (-7) joins BB and C before
  // the OR (-6) takes in the negated A.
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
  // A skip counts the words after itself. Skip(4) covers Y=1 plus the skip that closes the THEN
  // part; Skip(3) covers Y=2 alone.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("A"), Lit(1), -9, -40, Skip(4), y, Lit(2), -5, Skip(3), y, Lit(3), -5, w, y,
                                      -5}));
  // A condition sees the variables of the statements before it.
  ASSERT_EQ(Post("Y=1; IF(Y.GT.0)THEN W=Y; ENDIF;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Code(), (std::vector<int>{Reg("Y"), Lit(1), -5, Reg("Y"), Lit(2), -9, -40, Skip(3), Reg("W"), Reg("Y"), -5}));
  ASSERT_EQ(Post("IF(A.GT.0)THEN\nIF(BB.LT.1)THEN Y=1;\nENDIF;\nENDIF;"), 0) << ERRCOM.messageNumber;
  // The inner condition, its skip and Y=1 make eight words, the distance of the outer skip. Both
  // ENDIFs leave no word.
  EXPECT_EQ(Code(), (std::vector<int>{Reg("A"), Lit(1), -9, -40, Skip(8), Reg("BB"), Lit(2), -11, -40, Skip(3), Reg("Y"),
                                      Lit(3), -5}));
}

TEST_F(PostProcessing, BlockLayoutAndRunControlWords) {
  ASSERT_EQ(Post("Y=I(R1); W=I(R1)+V(N1,N2)-V(0,N2)+%Z;", "$$TRA"), 0) << ERRCOM.messageNumber;
  const int s = RUNCOM.IPPOST(1, 2);
  ASSERT_GT(s, 0);
  const int l = ListStore.word(s);
  const int y = Reg("Y"), amp = y + 1;  // the branch parameter follows the first variable
  const int n1 = Group("N1"), n2 = Group("N2"), z = Group("Z", 3);
  // The node operands are the group codes themselves. V(0,N2) has only one operand, so it is
  // compiled as N2 negated by -100 and then subtracted by -16.
  EXPECT_EQ(Code(), (std::vector<int>{y, amp, -5, Reg("W"), amp, n1, n2, -16, -15, n2, -100, -16, z, -15, -5}));
  // Length, code, end word and reference list lie back to back. With l = 15 here, the end word is
  // at s + 16 and the list length at s + 17.
  EXPECT_EQ(ListStore.word(s + l + 1), -2 * B);
  EXPECT_EQ(RUNCOM.IPPOST(4, 2), s + l + 2);
  EXPECT_EQ(ListStore.word(s + l + 2), 2);
  int slot = 0, number = 0;
  NAMPOS("R1", slot, 0, number);
  // R1 is listed once although I(R1) is used twice; the pair links the branch number to the
  // parameter register.
  EXPECT_EQ(ListStore.word(s + l + 3), number);
  EXPECT_EQ(ListStore.word(s + l + 4), amp);
  EXPECT_EQ(ListStore.count, s + l + 4);
  // Rows 2 and 3 hold the first and last variable as positions without the offset B.
  EXPECT_EQ(RUNCOM.IPPOST(2, 2), y - B);
  EXPECT_EQ(RUNCOM.IPPOST(3, 2), Reg("W") - B);
  EXPECT_EQ(RUNCOM.IPPOST(1, 1), 0);
}

TEST_F(PostProcessing, AcVariablesTakeFourRegisters) {
  ASSERT_EQ(Post("Y=V(N1)'; W=Y;", "$$A.C", "$SOU:\nE1=1;\nEND;\n"), 0) << ERRCOM.messageNumber;
  const int y = Reg("Y");
  // Each AC variable takes four registers, so the next name starts at y + 4, not y + 1.
  EXPECT_EQ(Reg("W"), y + 4);
  EXPECT_EQ(Code(), (std::vector<int>{y, Group("N1") + 800, -5, y + 4, y, -5}));
  ASSERT_EQ(Post("W=Y11;", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Code(), (std::vector<int>{Reg("W"), Reg("Y11"), -5}));
  EXPECT_EQ(Post("W=Y12;", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 444);
  // The same V(N1) compiles above with E1 as source and is refused when a port drives the network.
  EXPECT_EQ(Post("W=V(N1);", "$$A.C", "$SOU:\nPORT(1)=NODE(N1);\nEND;\n"), 124);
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
  // Post adds an END; of its own, so the case that starts with END; has a statement after the
  // section was closed, which is message 65.
  for (const Case& c : cases) EXPECT_EQ(Post(c.statements, c.section), c.message) << c.statements;
  std::string nested;
  // The blocks are opened and left open, so that the depth alone grows with each line.
  for (int i = 0; i < 21; ++i) nested += "IF(A.GT.0)THEN;\n";
  EXPECT_EQ(Post(nested), 200);
  // A statement cut off by the next "$" is not lost silently.
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(N1,0)=1;\nEND;\n$$D.C\n$POS:\nY=1\n$$STOP\n"), 65);
}

}  // namespace
}  // namespace tirmex
