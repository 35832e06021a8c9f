// The network subsection as model processing reads it: the component records in KK, the function
// code in KF and the literals in VV that each statement leaves, and the numbered errors of wrong
// statements.
#include "engine/compiler/network_decoders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "network_fixture.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/model.hpp"

namespace tirmex {
namespace {


class NetworkDecoding : public NetworkFixture {
 protected:
  int Line() const { return ERRCOM.inputLineNumber; }
  static std::string Name(int slot) {
    char buffer[32] = {};
    GetStringSlot(slot, buffer);
    return buffer;
  }
  // Decodes one statement as a decoder generates it, after the network; the message (0 for none).
  static int Decomp(const std::string& statement) {
    ResumeDecoding();
    NetworkScope scope;
    scope.KPOS = KK(2) + 1;
    scope.COMPFST = RUNCOM.rangeTop(3) + 1;
    scope.SYSFST = RUNCOM.range4Start;
    scope.LOCEND = RUNCOM.rangeTop(5);
    StatementText text(statement);
    ERRMSG(0, 0, " ");
    DECOMP(scope, text, 1, static_cast<int>(statement.size()));
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
};

TEST_F(NetworkDecoding, ComponentRecordsWordForWord) {
  struct Case {
    const char* statements;
    const char* component;
    std::vector<int> (*expected)();
  };
  const Case cases[] = {
      {"R1(A,B)=1k;", "R1", [] { return std::vector<int>{2, V("A"), V("B"), 0, Lit(1000), C("R1")}; }},
      {"L1(A,B)=1m;", "L1", [] { return std::vector<int>{3, V("A"), V("B"), V("L1"), Lit(1e-3), C("L1")}; }},
      {"C1(A,0)=2p;", "C1", [] { return std::vector<int>{4, V("A"), 0, 0, Lit(2e-12), C("C1")}; }},
      {"G1(0,A)=5;", "G1", [] { return std::vector<int>{5, 0, V("A"), 0, Lit(5), C("G1")}; }},
      {"J1(A,B)=1u;", "J1", [] { return std::vector<int>{6, V("A"), V("B"), 0, Lit(1e-6), C("J1")}; }},
      {"E1(A,B)=10;", "E1", [] { return std::vector<int>{7, V("A"), V("B"), V("E1"), Lit(10), C("E1")}; }},
      {"DN1(A)=1p;", "DN1", [] { return std::vector<int>{4, V("A"), 0, 0, Lit(1e-12), C("DN1")}; }},
      {"QS1(A)=1m;", "QS1", [] { return std::vector<int>{6, 0, V("A"), 0, Lit(1e-3), C("QS1")}; }},
      {"BN1(A)=5;", "BN1", [] { return std::vector<int>{7, V("A"), 0, V("BN1"), Lit(5), C("BN1")}; }},
      {"L1(A,0)=1m; L2(B,0)=2m; M1(L1,L2)=0.5;", "M1",
       [] {
         return std::vector<int>{8, V("L1"), V("L2"), Lit(0.5), C("M1")};
       }},
      // A resistor defines its branch variable only when I(R1) was written before it.
      {"E1(C,0)=I(R1); R1(A,B)=1;", "R1", [] { return std::vector<int>{2, V("A"), V("B"), V("R1"), Lit(1), C("R1")}; }},
      {"R1=5;", "R1",
       [] {
         return std::vector<int>{10, C("R1"), Lit(5), C("R1")};
       }},
      // A local definition: its register follows the register names; no component code follows.
      {"R5:3;", "R5",
       [] {
         return std::vector<int>{2, B + RUNCOM.rangeTop(5) + 1 - RUNCOM.rangeStart(5) + 1, Lit(3), 0};
       }},
      {"%V1=V(A)*2;", "V1", [] { return std::vector<int>{1, V("V1"), 0, F(1), 1, V("A"), C("V1")}; }},
      {"C1(A,0)=2*V(B)*V(A);", "C1",
       [] { return std::vector<int>{4, V("A"), 0, 0, Lit(2), F(1), 2, V("B"), V("A"), C("C1")}; }},
      {"R1(A,B)=2*V(C)+1;", "R1", [] { return std::vector<int>{2, V("A"), V("B"), 0, 0, F(1), 1, V("C"), C("R1")}; }},
      {"E1(A,B)=V(A)';", "E1",
       [] { return std::vector<int>{7, V("A"), V("B"), V("E1"), 0, F(1), 1, V("A") + 800, C("E1")}; }},
      {"G1(A,B)=MAX(V(A),V(B));", "G1",
       [] { return std::vector<int>{5, V("A"), V("B"), 0, 0, 16, 2, V("A"), V("B"), C("G1")}; }},
      {"G1(A,B)=3*MAX(V(A),PI);", "G1",
       [] { return std::vector<int>{5, V("A"), V("B"), 0, Lit(3), 16, 2, V("A"), Reg("PI"), C("G1")}; }},
      {"J1(A,B)=DEL(V(C),1m);", "J1",
       [] { return std::vector<int>{6, V("A"), V("B"), 0, 0, 25, 4, V("C"), Lit(1e-3), 0, 3 * B, C("J1")}; }},
      {"J1(A,B)=ZEROREF(V(A));", "J1",
       [] {
         return std::vector<int>{6,         V("A"),        V("B"),       0,      0, 29, 4, V("A"),
                                 Reg("UP"), Reg("UPDOWN"), 3 * B + 1000, C("J1")};
       }},
      {"J1(A,0)=RANDOM();", "J1", [] { return std::vector<int>{6, V("A"), 0, 0, 0, 28, 1, 3 * B + 2000, C("J1")}; }},
      {"J1(A,0)=OLD(V(A))+OLD(V(B))+DEL(V(A),1m);", "J1",
       [] {
         return std::vector<int>{6,     V("A"), 0, 0, 0, F(1), 5, V("A"), V("B"), 3 * B + 1000, 3 * B + 1000,
                                 3 * B, C("J1")};
       }},
      {"USERBLOC(A,B,0)=SIN(2);", "USERB001", [] { return std::vector<int>{30, V("A"), V("B"), 0, B, 10, 1, Lit(2)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    ASSERT_EQ(NetworkRecords(c.statements), 0) << ERRCOM.context.Trimmed();
    std::vector<int> expected = c.expected();
    EXPECT_EQ(Record(c.component, static_cast<int>(expected.size())), expected);
  }
}

TEST_F(NetworkDecoding, FunctionCodeAndStateSlotsOfValues) {
  ASSERT_EQ(NetworkRecords("C1(A,0)=2*V(B)*V(A); %V1=V(A)*2+TIME; J1(A,0)=OLD(V(A))+OLD(V(B))+DEL(V(A),1m);"), 0);
  EXPECT_EQ(Code(F(1)), (std::vector<int>{2, 3, -17, -5}));
  EXPECT_EQ(KF(KFADR(F(1)) + 1), 2);
  EXPECT_EQ(Code(F(2)), (std::vector<int>{2, Lit(2), -17, 3, -15, -5}));
  EXPECT_EQ(Record("V1", 7), (std::vector<int>{1, V("V1"), 0, F(2), 2, V("A"), B + 1}));
  // The state slots follow the arguments, numbered in the order of the calls, their slot words in
  // front of each call; the packed kinds are OLD 2, OLD 2, DEL 1.
  EXPECT_EQ(Code(F(3)), (std::vector<int>{2, 4, -121, 3, 5, -121, -15, 2, Lit(1e-3), 0, 6, -125, -15, -5}));
  EXPECT_EQ(KF(KFADR(F(3)) + 1), 1002);
  EXPECT_EQ(KF(KFADR(F(3)) + 2), 2 + 2 * 4 + 1 * 16);
  // The ZEROREF list holds direct ZEROREF calls and functions that call it.
  ASSERT_EQ(NetworkRecords("J1(A,0)=ZEROREF(V(A)); J2(A,0)=2+ZEROREF(V(A),UP);"), 0);
  EXPECT_EQ(ZerorefList.count, 2);
  EXPECT_EQ(ZerorefList.function(1), 29);
  EXPECT_EQ(ZerorefList.function(2), F(1));
}

TEST_F(NetworkDecoding, IdenticalValuesShareTheirFunction) {
  ASSERT_EQ(NetworkRecords("C1(A,0)=V(A)*V(B)+1; C2(B,0)=V(B)*V(A)+1; C3(B,0)=V(C)*V(B)+1;"), 0);
  // The same code over the operands in the order met: one function for all three.
  EXPECT_EQ(Branch("C1", kTypeC).FunctionNumber(), F(1));
  EXPECT_EQ(Branch("C2", kTypeC).FunctionNumber(), F(1));
  EXPECT_EQ(Branch("C3", kTypeC).FunctionNumber(), F(1));
  EXPECT_EQ(RUNCOM.rangeTop(1), F(1));
  EXPECT_EQ(Record("C2", 9), (std::vector<int>{4, V("B"), 0, 0, 0, F(1), 2, V("B"), V("A")}));
}

TEST_F(NetworkDecoding, GeneratedPortConductancesComeLast) {
  ASSERT_EQ(NetworkRecords("R1(A,0)=1k; R2(A,B)=2k;"), 0);
  // Two G records of five words and their component codes end the code register's words in use.
  EXPECT_EQ(Words(KK(2) - 11, 12),
            (std::vector<int>{kTypeG, 0, 0, 0, Lit(0), C("G_P_1_"), kTypeG, 0, 0, 0, Lit(0), C("G_P_2_")}));
  EXPECT_EQ(Branch("G_P_2_", kTypeG).PlainLength() + 1, 6);
  EXPECT_EQ(Branch("G_P_2_", kTypeG).Position() + 5, KK(2));
  EXPECT_EQ(Slot3("G_P_2_"), RUNCOM.rangeTop(3));
  EXPECT_EQ(std::abs(II(Slot3("R1"))), RUNCOM.startupFillMark + 1);
}

TEST_F(NetworkDecoding, NodeAliasesAndLongNames) {
  ASSERT_EQ(NetworkRecords("R1(A,0)=1; ALIAS_NODE(A,IN); R2(IN,0)=2;"), 0);
  EXPECT_EQ(Branch("R2", kTypeR).Node(1), V("A"));
  ASSERT_EQ(NetworkRecords("ALIAS_NODE(OUT,B); R1(B,0)=1; R2(OUT,0)=2; E1(C,0)=V(OUT);"), 0);
  EXPECT_EQ(Branch("R2", kTypeR).Node(1), V("B"));
  EXPECT_EQ(Branch("E1", kTypeE).Argument(1), V("B"));
  // A name of 40 characters used twice is one operand: 28 characters, "#" and its number.
  const std::string longName = "%" + std::string(39, 'W');
  ASSERT_EQ(NetworkRecords("%Y=" + longName + "\n*" + longName + ";"), 0);
  EXPECT_EQ(Record("Y", 5), (std::vector<int>{1, V("Y"), 0, F(1), 1}));
  EXPECT_EQ(Code(F(1)), (std::vector<int>{2, 2, -17, -5}));
  EXPECT_GT(V((std::string(27, 'W') + "#01").c_str()), 0);
  // A long name written with a blank inside "<" ">" is cut like any other (and named in the error).
  const std::string blanked = "<" + std::string(18, 'A') + " " + std::string(22, 'B') + ">";
  EXPECT_EQ(NetworkRecords("%Y=" + blanked + "*2\n+" + blanked + ";"), 313);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[<" + std::string(18, 'A') + std::string(9, 'B') + "#01]");
}

TEST_F(NetworkDecoding, CompiledValuesEvaluateInTheInterpreter) {
  ASSERT_EQ(NetworkRecords("%Y=INTEGRAL(X*X,(X=0,2))+V(A)*V(A)/2; R1(A,0)=1;"), 0);
  const BranchRecord record = Branch("Y", kTypeVariable);
  ASSERT_EQ(record.ArgumentCount(), 2);
  const int codes[2] = {record.Argument(1) == V("A") ? 1 : record.Argument(1),
                        record.Argument(2) == V("A") ? 1 : record.Argument(2)};
  DerivativeRequest.firstRequest(1) = 1;
  DerivativeRequest.firstRequest(2) = 1;
  const double a = 3;
  double value =
      FUNVAL(record.FunctionNumber(), codes, DecodingFunctionCode(), std::vector<double>{a}, std::span<const double>(), 1, 0, 0);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
  EXPECT_NEAR(value, 8.0 / 3 + a * a / 2, 1e-9);
  const int column = record.Argument(1) == V("A") ? 1 : 2;
  EXPECT_NEAR(ValueStack(1 + column), a, 1e-9);
}

// An integral whose arguments are all plain operands is still a compiled function, whose integrand's
// code the interpreter runs again at every abscissa: the integral of x from a to b.
TEST_F(NetworkDecoding, AnIntegralOfPlainOperandsIsCompiled) {
  struct Case {
    const char* statement;
    double expected;
  };
  const Case cases[] = {{"%Y=INTEGRAL(X,(X=0,3));", 4.5}, {"%Y=INTEGRAL(X,(X=1,3));", 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(NetworkRecords(c.statement), 0);
    const BranchRecord record = Branch("Y", kTypeVariable);
    ASSERT_GT(record.FunctionNumber(), RUNCOM.NSTF);
    std::vector<int> codes;
    for (int a = 1; a <= record.ArgumentCount(); ++a) codes.push_back(record.Argument(a));
    const double value = FUNVAL(record.FunctionNumber(), codes, DecodingFunctionCode(), std::vector<double>{},
                                std::span<const double>(), 0, 0, 0);
    ASSERT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
    EXPECT_NEAR(value, c.expected, 1e-12);
  }
}

TEST_F(NetworkDecoding, WrongStatementsGiveTheirMessagesWithTheirLine) {
  struct Case {
    std::string statements;
    int message;
  };
  const std::vector<Case> cases = {
      {"R1(A,B,C)=1;", 202},
      {"R1(A)=1;", 357},
      {"M1(0,L2)=0.5;", 344},
      {"E1(A,A)=1;", 457},
      {"R1(A,B)=1; R1(A,B)=2;", 343},
      {std::string(32, 'R') + "(A,B)=1;", 206},
      {"R1(N1,N2=1;", 78},
      {"PROC(A,B);", 415},
      {"X12;", 4},
      {"ENDIF;", 332},
      {"R1(A,B)=1$", 4},
      {"R1(A,B)=UNDEF;", 313},
      {"R1(A,B)=V(NREF);", 308},
      {"R1(A,B)=1; E1(C,0)=I(A);", 309},
      {"E1(C,0)=I(A); R1(A,B)=1;", 345},
      {"L1(A,0)=1; L2(B,0)=1; M1(L1,L2)=1; E1(C,0)=I(M1);", 311},
      {"Y=V(A);", 353},
      {"TIME=5;", 351},
      {"USERBLOC(A,B)=2*SIN(X);", 18},
      {"USERBLOC(A,B)=SIN(V(A));", 158},
      {"J1(A,B)=DEL(V(C));", 76},
      {"J1(A,0)=SPLINE(V(A));", 751},
      {"J1(A,0)=STEPS(V(A));", 751},
      {"J1(A,0)=ZEROREF();", 83},
      {"J1(A,0)=SIN(V(A),V(B));", 306},
      {"J1(A,0)=FOO(V(A));", 305},
      {"J1(A,0)=V(A)*-V(B);", 11},
      {"J1(A,0)=1+" + std::string(21, '(') + "V(A)" + std::string(21, ')') + ";", 213},
      {"J1(A,0)=V(A).AND.V(B);", 18},
      {"C1(A,0)=V(A)*SHORTCIR;", 116},
      {"ALIAS_NODE(A,B,C);", 188},
      {"ALIAS_NODE(A);", 189},
      {"R1(A,0)=1; R2(B,0)=1; ALIAS_NODE(A,B);", 192},
      {"X='TEXT';", 0},
      {"J1(A,0)=SIN('TEXT');", 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message) << ERRCOM.context.Trimmed();
    if (c.message != 0 && c.message != 4) EXPECT_EQ(Line(), 3);
  }
  std::string many;
  for (int i = 1; i <= 101; ++i) many += "ALIAS_NODE(A" + std::to_string(i) + ",B" + std::to_string(i) + ");\n";
  EXPECT_EQ(Network(many), 190);
  EXPECT_EQ(Line(), 103);
}

// An undefined function is named on its statement's line however its call is written, an empty
// argument list included: the name is looked up before the arguments are counted.
TEST_F(NetworkDecoding, AnUndefinedFunctionIsNamedWhateverItsArguments) {
  for (const char* statement : {"J1(A,0)=FOO(V(A));", "J1(A,0)=FOO();", "J1(A,0)=FOO( );", "J1(A,0)=1+2*FOO();"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(Network(statement), 305);
    EXPECT_EQ(ERRCOM.context.Trimmed(), "[FOO]");
    EXPECT_EQ(Line(), 3);
  }
}

// A piecewise-linear value is the value of an independent source (J or E) outside IF constructs;
// the table rewrite replaces the PWL construct before the component decoder sees the statement.
TEST_F(NetworkDecoding, PiecewiseLinearValuesOnlyForSourcesOutsideConstructs) {
  struct Case {
    const char* statements;
    int message;
    const char* context;  // what the error shows of the statement
  };
  const Case cases[] = {
      {"R1(IN,OUT)=PWL(TIME,(0,1K),(1m,2K)); R2(OUT,0)=1;", 165, "R1"},
      {"G1(IN,0)=PWL(TIME,(0,1),(1m,2)); R2(IN,0)=1;", 165, "G1"},
      {"QS1(IN,0)=PWL(TIME,(0,1),(1m,2)); R2(IN,0)=1;", 165, "QS1"},
      {"%X=PWL(TIME,(0,1),(1m,2)); R2(IN,0)=%X;", 165, ""},
      {"J1(IN,0)=PWL(TIME,(0,1),(1m,2)); R2(IN,0)=1;", 0, ""},
      {"E1(IN,0)=PWL(TIME,(0,1),(1m,2)); R2(IN,0)=1;", 0, ""},
      {"IF(PI.GT.0)THEN\nJ1(IN,0)=PWL(TIME,(0,1),(1m,2));\nENDIF;\nR2(IN,0)=1;", 166, ""},
      {"IF(PI.GT.0)THEN\nR1(IN,0)=1;\nELSE;\nE1(IN,0)=PWL(TIME,(0,1),(1m,2));\nENDIF;", 166, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Network(c.statements), c.message) << ERRCOM.context.Trimmed();
    if (c.context[0] != '\0') EXPECT_NE(std::string(ERRCOM.context.Trimmed()).find(c.context), std::string::npos);
  }
}

// Statements that other decoders generate ("#" starts a comment in a description).
TEST_F(NetworkDecoding, GeneratedStatementsGiveTheirMessages) {
  const std::pair<const char*, int> cases[] = {
      {"R1(A,B)=#PWL(1,2)", 165},
      {"J1(A,B)=#PWL(1,2)", 305},
      {"J1(A,B)=TABL#(V#C#)", 82},
      {"J1(A,B)=TABL#(V#C#,2)", 0},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(Network(""), 0);
    EXPECT_EQ(Decomp(statement), message);
    if (message == 0)
      EXPECT_EQ(Record("J1", 10), (std::vector<int>{6, V("A"), V("B"), 0, 0, 30, 3, V("C"), 0, Lit(2)}));
  }
}

// The state-slot operands and the "$" of a table name need room in KF and in the statement.
TEST_F(NetworkDecoding, GeneratedCodeChecksItsRoom) {
  ASSERT_EQ(Network(""), 0);
  KFTOP = kFunctionCodeWords - 8;  // the head and the five code words of OLD(V#A#)+1 fit exactly
  EXPECT_EQ(Decomp("J1(A,0)=OLD(V#A#)+1"), 209);
  EXPECT_EQ(KFTOP, kFunctionCodeWords);
  ASSERT_EQ(Network(""), 0);
  // A statement that fills the buffer: "11+1+1+ ... +1+" and a SPLINE call whose second argument
  // names a function without a positive head word, which passes for a table.
  const std::string head = "J1(A,0)=11", call = "SPLINE(V#A#,RANDOM)";
  std::string statement = head;
  while (statement.size() + 1 + call.size() < static_cast<std::size_t>(kStatementChars)) statement += "+1";
  statement += "+" + call;
  ASSERT_EQ(statement.size(), static_cast<std::size_t>(kStatementChars));
  EXPECT_EQ(Decomp(statement), 3);
}

// A model as the model definitions leave it: its name in range 2, its head record in KK and its
// local variables in range 4; here a model of two external nodes, one value parameter and a branch
// variable of its own. Its first component record may be a matrix stamp's.
class ModelInstances : public NetworkDecoding {
 protected:
  void Define(bool stamp) {
    ASSERT_EQ(Network(""), 0);
    ResumeDecoding();
    const int p = ++RUNCOM.rangeTop(2);
    char name[] = "AMP";
    PutStringSlot(p, name);
    const int first = RUNCOM.rangeStart(3) + 20000;  // the model's component entries
    const int r = 200000;                            // its head record
    II(p) = first - RUNCOM.rangeStart(3) + 1;
    II(first) = r - 10;
    KK(r - 10) = stamp ? kTypeStamp : kTypeR;
    II(first + 1) = r;
    II(p + 1) = first + 1 - RUNCOM.rangeStart(3) + 2;
    const ModelHeader header(KK, r);
    header.SetParameterCount(1);
    header.SetExternalNodes(2);
    header.SetLocalVariables(3);
    header.Word(ModelHeader::kDefaultsAt) = 0;  // no defaults
    header.SetCopyVariables(0);
    header.SetThresholdReferences(0);
    header.Word(ModelHeader::kFirstKindWord) = 0;
    const int local = RUNCOM.rangeStart(4) + 10000;
    II(local) = 1;
    II(local + 1) = 1;
    II(local + 2) = 2;
    ModelVariableLimits(1) = local + 3;
  }
};

TEST_F(ModelInstances, InstanceRecordsAndTheirErrors) {
  Define(false);
  ASSERT_EQ(Decomp("#X1(A,B)=AMP(2.5)"), 0);
  const int copy = RUNCOM.rangeTop(4);
  EXPECT_EQ(II(copy), 2);  // the instance's own branch variable, of the kind of the model's
  EXPECT_EQ(Record("X1", 6), (std::vector<int>{101, V("A"), V("B"), copy - RUNCOM.range4Start + 1, Lit(2.5), 0}));
  EXPECT_EQ(UNPACK(RUNCOM.rangeStart(2), 1), 0);
  EXPECT_EQ(UNPACK(RUNCOM.rangeStart(2), 2), -1);
  const std::pair<const char*, int> cases[] = {
      {"#X2(A,B)=AMP", 349},     {"#X2(A)=AMP(1)", 346},      {"#X2(A,B)=AMP(1,2)", 347},
      {"#X2(A,B)=NOPE(1)", 339}, {"#X2(A,B)=AMP(V#A#)", 348}, {"#X2(A,B)", 415},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    Define(false);
    EXPECT_EQ(Decomp(statement), message);
  }
}

TEST_F(ModelInstances, CapacitanceAndConductanceValuesNamingAStampBecomeInstances) {
  const std::tuple<const char*, const char*, std::vector<int> (*)()> cases[] = {
      {"C1(A,B)=AMP*2", "C1",
       [] {
         return std::vector<int>{4001, V("A"), V("B"), RUNCOM.rangeTop(4) - RUNCOM.range4Start + 1, Lit(2)};
       }},
      {"C1(A,B)=2*AMP", "C1",
       [] {
         return std::vector<int>{4001, V("A"), V("B"), RUNCOM.rangeTop(4) - RUNCOM.range4Start + 1, Lit(2)};
       }},
      {"G1(A,B)=AMP", "G1",
       [] {
         return std::vector<int>{5001, V("A"), V("B"), RUNCOM.rangeTop(4) - RUNCOM.range4Start + 1, Lit(1)};
       }},
  };
  for (const auto& [statement, component, expected] : cases) {
    SCOPED_TRACE(statement);
    Define(true);
    ASSERT_EQ(Decomp(statement), 0);
    std::vector<int> words = expected();
    EXPECT_EQ(Record(component, static_cast<int>(words.size())), words);
  }
  // Not a C or G, or a model that is no stamp: the value stays an expression of an unknown name.
  Define(true);
  EXPECT_EQ(Decomp("R1(A,B)=AMP*2"), 313);
  Define(false);
  EXPECT_EQ(Decomp("C1(A,B)=AMP*2"), 313);
}

// Procedure and model references: the short forms that the statement decoder rewrites into
// component statements, after the subsections that define the procedures and models.
class References : public NetworkDecoding {
 protected:
  // Decodes the subsections (a description without a network ends with 106 and is not expanded),
  // then one statement of the network; the message of the statement (0 for none).
  int Reference(const std::string& subsections, const std::string& statement) {
    const int message = DecodeMessage("$$DES\n" + subsections + "$$STOP\n");
    if (message != 106) return -message;
    ERRMSG(0, 0, " ");
    for (int c = 5; c <= 7; ++c) CONTXT(c) = "NET"[c - 5];
    RUNCOM.range4Start = RUNCOM.rangeTop(4) + 1;
    scope_ = NetworkScope{};
    scope_.KPOS = KK(2) + 1;
    scope_.COMPFST = RUNCOM.rangeTop(3) + 1;
    scope_.SYSFST = RUNCOM.range4Start;
    scope_.LOCEND = RUNCOM.rangeTop(5);
    if (beforeStatement_) beforeStatement_();
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < statement.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = statement[i];
    int length = static_cast<int>(statement.size());
    DEKOD(scope_, length);
    rewritten_ = std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(length)));
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
  static int Function(const char* name) {
    int top = RUNCOM.rangeTop(1), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(1), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  NetworkScope scope_;
  std::string rewritten_;
  std::function<void()> beforeStatement_;
};

const char* const kAmp = "$MOD:\nAMP(IN,OUT):G,R;\nDEF(G=1,R=2);\nR1(IN,OUT)=G*R;\nEND;\n";

TEST_F(References, ModelReferencesGetTheirParameters) {
  const std::pair<const char*, const char*> cases[] = {
      {"X1(N1,N2)=AMP", "#X1(N1,N2)=AMP(#G,#R)"},
      {"X1(N1,N2)=AMP(R=5)", "#X1(N1,N2)=AMP(#G,5)"},
      {"X1(N1,N2)=AMP(R=5,G=PI)", "#X1(N1,N2)=AMP(PI,5)"},
      {"X1(N1,N2)=AMP(3,4)", "#X1(N1,N2)=AMP(3,4)"},
      {"X(N1,N2):AMP", "#X(N1,N2):AMP(#G,#R)"},
      {"BL1(N1,N2)=AMP(G=1k)", "#BL1(N1,N2)=AMP(1k,#R)"},
      // Expressions become auxiliary values compiled before the instance.
      {"X1(N1,N2)=AMP(2*PI,1)", "#X1(N1,N2)=AMP(A######1,1)"},
  };
  for (const auto& [statement, rewritten] : cases) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(Reference(kAmp, statement), 0) << ERRCOM.context.Trimmed();
    EXPECT_EQ(rewritten_, rewritten);
  }
  EXPECT_EQ(Branch("A######1", kTypeAssignment).TypeWord(), kTypeAssignment);
  EXPECT_EQ(InstanceRecord(KK, std::abs(II(Slot3("X1")))).TypeWord(), kTypeModel + 1);
  // A parameter that depends on system variables gets a "%" auxiliary variable, which a value
  // parameter does not take.
  EXPECT_EQ(Reference(kAmp, "X1(N1,N2)=AMP(V(N1)*2,1)"), 348);
  // A "%" parameter takes a "%" variable; any other text becomes one.
  const std::string percent = "$MOD:\nM(A):%V;\nR1(A,0)=V(A)*%V;\nEND;\n";
  ASSERT_EQ(Reference(percent, "X1(N1)=M(%W)"), 0);
  EXPECT_EQ(rewritten_, "#X1(N1)=M(%W)");
  ASSERT_EQ(Reference(percent, "X1(N1)=M(V(N1)*2)"), 0);
  EXPECT_EQ(rewritten_, "#X1(N1)=M(%#######1)");
  EXPECT_EQ(Branch("#######1", kTypeVariable).TypeWord(), kTypeVariable);
  // A user prefix marks a reference.
  ASSERT_EQ(Reference("$MOD:\nAMPM(A,B):G;\nDEF(G=3);\nPREFIX=AMP;\nEND;\n", "AMP1(N1,N2)"), 0);
  EXPECT_EQ(rewritten_, "#AMP1(N1,N2)=AMPM(#G)");
  ASSERT_EQ(Reference("$MOD:\nAMPM(A,B):G;\nDEF(G=3);\nPREFIX=AMP;\nEND;\n", "AMP1(N1,N2)=5"), 0);
  EXPECT_EQ(rewritten_, "#AMP1(N1,N2)=AMPM(5)");
}

TEST_F(References, WrongModelReferences) {
  const std::pair<const char*, int> cases[] = {
      {"X1(N1,N2)=AMP(G=10,5)", 338},
      {"X1(N1,N2)=AMP(5,G=10)", 338},
      {"X1(N1,N2)=AMP(K=1)", 341},
      {"X1(N1,N2)=AMP(1,2,3)", 309},
      {"X1(N1,N2)=NOPE", 339},
      {"X1(N1,N2)", 415},
      {"X1(N1,N2)=ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG(1)", 206},
      {"X1(N1,N2)=AMP(1,2))", 78},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(Reference(kAmp, statement), message) << ERRCOM.context.Trimmed();
  }
  // A model without DEF has no defaults: a reference that needs them is refused.
  EXPECT_EQ(Reference("$MOD:\nM(A):G;\nR1(A,0)=G;\nEND;\n", "X1(N1)=M"), 340);
  EXPECT_EQ(Reference("$MOD:\nM(A):G;\nR1(A,0)=G;\nEND;\n", "X1(N1)=M(G=1)"), 340);
  EXPECT_EQ(Reference("$MOD:\nM(A):G;\nR1(A,0)=G;\nEND;\n", "X1(N1)=M(1)"), 0);
  // The new variables of an instance need room in the system-variable range.
  beforeStatement_ = [] { RUNCOM.rangeTop(4) = RUNCOM.rangeStart(5) - 3; };
  EXPECT_EQ(Reference("$MOD:\nM(A);\nR1(A,B)=1;\nR2(B,C)=1;\nEND;\n", "X1(N1)=M"), 216);
}

const char* const kProc = "$PRO:\nPROC(A,B);\nB=A*2;\nEND;\n";

TEST_F(References, ProcedureReferencesBecomeCallComponents) {
  ASSERT_EQ(Reference(kProc, "PROC(V(X),%Y)"), 0);
  const int call = RUNCOM.rangeStart(3) + scope_.COMPFST - RUNCOM.rangeStart(3);
  EXPECT_EQ(Name(call), "P##0001");  // "%P##0001", a "%" component registered without its "%"
  const BranchRecord r(KK, std::abs(II(call)), BranchRecord::NodesOf(kTypeVariable));
  EXPECT_EQ(r.TypeWord(), kTypeVariable);
  EXPECT_EQ(r.Node(1), 0);  // the call defines no variable
  EXPECT_EQ(r.FunctionNumber(), Function("PROC"));
  EXPECT_EQ(r.ArgumentCount(), 2);
  EXPECT_EQ(r.Argument(1), V("X"));
  EXPECT_EQ(r.Argument(2), 0);  // the returned argument
  EXPECT_EQ(Branch("Y", kTypeVariable).TypeWord(), kTypeVariable);
  // Without input depending on system variables the call is "P###"; BRANCH(...) returns into a name.
  ASSERT_EQ(Reference(kProc, "PROC(2,BRANCH(RL1))"), 0);
  EXPECT_EQ(Name(scope_.COMPFST), "P###0001");
  EXPECT_GT(Slot3("RL1"), 0);
  EXPECT_LT(KF(KFADR(Function("PROC"))), 0);  // the head word is a procedure's again

  const std::pair<const char*, int> cases[] = {
      {"PROC(A,2X)", 417},           {"PROC(A,B+C)", 306}, {"PROC(A,F(X))", 417}, {"PROC(A,BRANCH(R1))", 417},
      {"PROC(V(X),Y)", 454},         {"PROC(V(X),%Y)", 0}, {"PROC(%X,Y)", 454},   {"PROC(A)", 306},
      {"PROC(V(X),BRANCH(RL1))", 0}, {"PROC(PI,Y)", 0},    {"PROC(A,(B)", 78},
  };
  for (const auto& [statement, message] : cases) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(Reference(kProc, statement), message) << ERRCOM.context.Trimmed();
  }
  // Three characters are never a procedure reference.
  EXPECT_EQ(Reference("$PRO:\nP;\nP=1;\nEND;\n", "P()"), 415);
}

TEST_F(NetworkDecoding, EndOfSubsectionChecks) {
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(A,0)=1;\n$$STOP\n"), 112);
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(A,0)=1;\n"), 113);
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n"), 0);
}

}  // namespace
}  // namespace tirmex
