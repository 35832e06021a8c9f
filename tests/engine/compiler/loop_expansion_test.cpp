// FOR-DO loops and bracketed index expressions: the statements that the expansion decodes for
// each kind of range, nested loops with bounds worked out per outer pass, the echo of the rebuilt
// statements, and the numbered errors of wrong nests, indices and ranges.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/trace.hpp"
#include "network_fixture.hpp"
#include "support/echo_pane_run.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

class Loops : public NetworkFixture {
 protected:
  // "name=value" for every resistor of the network, in the order decoded.
  static std::vector<std::string> Resistors() {
    std::vector<std::string> out;
    for (int s = RUNCOM.rangeStart(3); s <= RUNCOM.rangeTop(3); ++s) {
      const BranchRecord r(KK, std::abs(II(s)), BranchRecord::NodesOf(kTypeR));
      // A resistor of fixed value is a conductance once the input is processed.
      if (TypeKind(r.TypeWord()) != kTypeR && TypeKind(r.TypeWord()) != kTypeReciprocalG) continue;
      char value[32] = "?";
      if (r.ValueWord() > B) std::snprintf(value, sizeof value, "%g", VV(r.ValueWord() - B));
      out.push_back(SlotName(s) + "=" + value);
    }
    return out;
  }
  // The same after the model expansion, from its list of component records.
  static std::vector<std::string> ExpandedResistors() {
    std::vector<std::string> out;
    const ComponentList list;
    for (int i = 1; i <= list.Count(); ++i) {
      const ComponentRecord r = list.Record(i);
      // A resistor of fixed value is a conductance once the input is processed.
      if (r.Kind() != kTypeR && r.Kind() != kTypeReciprocalG) continue;
      char value[32] = "?";
      if (r.ValueWord() > B) std::snprintf(value, sizeof value, "%g", VV(r.ValueWord() - B));
      out.push_back(SlotName(std::abs(r.NameSlot())) + "=" + value);
    }
    return out;
  }
};

TEST_F(Loops, RangesDecodeTheirPasses) {
  struct Case {
    const char* statements;
    std::vector<std::string> resistors;
  };
  const Case cases[] = {
      {"FOR(I=1,3)DO R[I](A,0)=I; ENDDO;", {"R1=1", "R2=2", "R3=3"}},
      {"FOR(I=5)DO R[I](A,0)=I; ENDDO;", {"R5=5"}},
      {"FOR(I=3,1)DO R[I](A,0)=I; ENDDO;", {}},
      {"FOR(I=3,1,-1)DO R[I](A,0)=I; ENDDO;", {"R3=3", "R2=2", "R1=1"}},
      {"FOR(I=1,4,2)DO R[I](A,0)=I; ENDDO;", {"R1=1", "R3=3"}},
      {"FOR(I=1,4,0)DO R[I](A,0)=I; ENDDO;", {}},
      {"FOR(I=-2,0)DO R[I+10](A,0)=I; ENDDO;", {"R8=-2", "R9=-1", "R10=0"}},
      // The inner bounds are worked out at each outer pass.
      {"FOR(I=1,2)DO FOR(J=I,2)DO R[10*I+J](A,0)=J; ENDDO; ENDDO;", {"R11=1", "R12=2", "R22=2"}},
      // An empty inner range decodes nothing of it, the rest of the outer pass goes on.
      {"FOR(I=1,2)DO FOR(J=1,0)DO R[J+5](A,0)=1; ENDDO; R[I](A,0)=I; ENDDO;", {"R1=1", "R2=2"}},
      // Sibling inner loops, statements before, between and after them.
      {"FOR(I=1,2)DO R[I](A,0)=I;\nFOR(J=1,2)DO R[10*I+J](A,0)=J; ENDDO;\nFOR(K=3,3)DO R[100*I+K](A,0)=K; ENDDO;\n"
       "R[1000+I](A,0)=I; ENDDO;",
       {"R1=1", "R11=1", "R12=2", "R103=3", "R1001=1", "R2=2", "R21=1", "R22=2", "R203=3", "R1002=2"}},
      // A register name as a bound takes its value rounded; an expression of registers is worked out.
      {"FOR(I=1,PI)DO R[I](A,0)=I; ENDDO;", {"R1=1", "R2=2", "R3=3"}},
      {"FOR(I=PI+1,PI*2)DO R[I](A,0)=I; ENDDO;", {"R4=4", "R5=5", "R6=6"}},
      // Several headers in one statement; a loop is named outside brackets by its first letter.
      {"FOR(IDX=1,2)DO FOR(K=1,2)DO R[IDX*10+K](A,0)=I; ENDDO; ENDDO;", {"R11=1", "R12=1", "R21=2", "R22=2"}},
      // Brackets outside loops; an index of one character is worked out too.
      {"R[2*3](A,0)=1; R[7](A,0)=2; R[PI](A,0)=3;", {"R6=1", "R7=2", "R3=3"}},
      // Two indices keep their comma.
      {"FOR(I=1,2)DO R[I](A,0)=MAX([I,3*I]); ENDDO;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    ASSERT_EQ(NetworkRecords(c.statements), 0) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
    if (std::string(c.statements).find("MAX") != std::string::npos) {
      EXPECT_EQ(Record("R2", 9), (std::vector<int>{2, V("A"), 0, 0, 0, 16, 2, Lit(2), Lit(6)}));
      continue;
    }
    EXPECT_EQ(Resistors(), c.resistors);
  }
}

TEST_F(Loops, ConstructsInsideLoopsAndTheRebuiltStatementsEchoed) {
  std::string sum;
  for (int i = 0; i < 35; ++i) sum += "1+";
  testing::internal::CaptureStdout();
  StartSession({"-B"});
  PutDescription(
      "$$DES\n$NET:\nFOR(I=1,2)DO IF(PI.GT.[I])THEN R[I](A,0)=1; ELSE; R[I](A,0)=2; ENDIF;\n"
      "L[I](A,0)=I*1U; ENDDO;\n%W=" +
      sum + "[1+1];\nEND;\n$$STOP\n");
  const bool decoded = Decode();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(decoded) << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  EXPECT_EQ(IfConstructs.constructCount, 2);
  EXPECT_EQ(ExpandedResistors(), (std::vector<std::string>{"R1=1", "R1=2", "R2=1", "R2=2"}));
  for (const char* line :
       {"\nIF(PI.GT.1)THENR1(A,0)=1\n", "\nL1(A,0)=1*1U\n", "\nL2(A,0)=2*1U\n", "\nIF(PI.GT.2)THENR2(A,0)=1\n"})
    EXPECT_NE(console.find(line), std::string::npos) << line << console;
  // The echo is cut into lines of 72 characters.
  const std::string rebuilt = "%W=" + sum + "2";
  EXPECT_NE(console.find("\n" + rebuilt.substr(0, 72) + "\n" + rebuilt.substr(72) + "\n"), std::string::npos)
      << console;
}

TEST_F(Loops, WrongNestsIndicesAndRangesAreNumberedErrors) {
  std::string sixLevels, manyLoops = "FOR(A=1,1)DO\n", manyStatements = "FOR(I=1,1)DO\n",
                         manyEntries = "FOR(I=1,1)DO %X=0", longBody = "FOR(I=1,1)DO %X=0", bigIndices;
  for (int i = 0; i < 6; ++i) sixLevels += "FOR(L" + std::to_string(i) + "=1,1)DO\n";
  sixLevels += "R1(A,0)=1;\nENDDO;ENDDO;ENDDO;ENDDO;ENDDO;ENDDO;";
  for (int i = 0; i < 20; ++i) manyLoops += "FOR(B=1,1)DO ENDDO;\n";
  manyLoops += "ENDDO;";
  for (int i = 0; i < 49; ++i) manyStatements += "R" + std::to_string(i) + "(A,0)=1;\n";
  manyStatements += "ENDDO;";
  for (int i = 0; i < 300; ++i) manyEntries += "+[I]";
  manyEntries = Wrapped(manyEntries + ";") + "ENDDO;";
  for (int i = 0; i < 1300; ++i) longBody += "+1.2345678";
  longBody = Wrapped(longBody + ";") + "ENDDO;";
  std::string sum = "1";
  for (int i = 0; i < 6000; ++i) sum += "+1";
  bigIndices = "FOR(I=1,1)DO\n";
  for (int i = 0; i < 5; ++i) bigIndices += Wrapped("R" + std::to_string(i) + "[" + sum + "](A,0)=1;");
  bigIndices += "ENDDO;";
  std::string tooLong = "E1(A,0)=1";
  for (int i = 0; i < 7996; ++i) tooLong += "+0";
  tooLong = "FOR(I=1,2)DO R2(A,0)=1;\n" + Wrapped(tooLong + ";") + "ENDDO;";
  struct Case {
    std::string statements;
    int message;
    int line;
    int index;            // the local index of the routine that reports it
    const char* routine;  // ... and that routine
  };
  const std::vector<Case> cases = {
      {"FOR(I)DO R[I](A,0)=1; ENDDO;", 48, 3, 1, "FORDO"},
      {"FOR(I=1,,2)DO R[I](A,0)=1; ENDDO;", 48, 3, 1, "FORDO"},
      {"FOR(PI=1,2)DO R[PI](A,0)=1; ENDDO;", 49, 3, 2, "FORDO"},
      {"R1(A,0)=1;\nENDDO;", 50, 4, 7, "FORDO"},
      {"IF(PI.GT.0)THEN R1(A,0)=1;\nENDDO; ELSE; ENDIF;", 50, 4, 7, "FORDO"},
      {"FOR(I=1,2)DO R[I](A,0)=1; ENDDO R5(A,0)=1;", 51, 3, 8, "FORDO"},
      {"FOR(I=1,2)DO R[I](A,0)=1;", 55, 5, 9, "FORDO"},
      {"FOR(I=1,2)DO IF(PI.GT.0)THEN R[I](A,0)=1;\nENDDO; ELSE; ENDIF;", 56, 4, 10, "FORDO"},
      {"FOR(I=1,2,3,4)DO R[I](A,0)=1; ENDDO;", 118, 3, 4, "FORDO"},
      {"FOR(I=1,TIME+1)DO R[I](A,0)=1; ENDDO;", 119, 3, 5, "FORDO"},
      {"FOR(I=1,ABS(2))DO R[I](A,0)=1; ENDDO;", 120, 3, 6, "FORDO"},
      {"FOR(I=1,2)DO R[I.GT.1](A,0)=1; ENDDO;", 18, 3, 8, "STOSTA"},
      {"FOR(I=1,2.GT.1)DO R[I](A,0)=1; ENDDO;", 18, 3, 13, "FORDO"},
      {"FOR(I=1,2)DO R[.NOT.I](A,0)=1; ENDDO;", 18, 3, 8, "STOSTA"},
      {"R[SIN(1)](A,0)=1;", 120, 3, 4, "STOSTA"},
      {"R[FREQ+1](A,0)=1;", 119, 3, 3, "STOSTA"},
      {"R[NOSUCH+1](A,0)=1;", 303, 3, 12, "RHSIDE"},
      {"R[[1]](A,0)=1;", 52, 3, 1, "STOSTA"},
      {"R]1(A,0)=[1];", 53, 3, 2, "STOSTA"},
      {"%X=[1+1;", 53, 3, 2, "STOSTA"},
      {sixLevels, 226, 9, 12, "FORDO"},
      {manyLoops, 237, 23, 11, "FORDO"},
      {manyStatements, 236, 52, 5, "STOSTA"},
      {manyEntries, 238, -1, 6, "STOSTA"},
      {longBody, 239, -1, 7, "STOSTA"},
      {bigIndices, 239, -1, 9, "STOSTA"},
      // A statement of the nest one character past the length limit as it stands.
      {tooLong, 3, -1, 14, "FORDO"},
      // Integer division by zero and values beyond the integer range, in indices and in bounds.
      {"FOR(I=0,1)DO R[10/I](A,0)=1; ENDDO;", 505, 3, 1, "TOKSCN"},
      {"FOR(I=1,2)DO FOR(J=1,2/(I-1))DO R[J](A,0)=1; ENDDO; ENDDO;", 505, 3, 1, "TOKSCN"},
      {"R[2**40](A,0)=1;", 46, 3, 2, "TOKSCN"},
      {"FOR(I=1,3)DO R[I*2000000000](A,0)=1; ENDDO;", 46, 3, 2, "TOKSCN"},
      {"R[0**(-1)](A,0)=1;", 505, 3, 1, "TOKSCN"},
      {"FOR(I=1,1E20)DO R[I](A,0)=1; ENDDO;", 46, 3, 16, "FORDO"},
      // A range of more passes than any description can use.
      {"FOR(I=1,2000000000)DO FOR(J=1,0)DO R[J](A,0)=1; ENDDO; ENDDO;", 239, 3, 1, "DOLOOP"},
      {"FOR(I=-2000000000,2000000000)DO FOR(J=-2000000000,2000000000)DO X; ENDDO; ENDDO;", 239, 3, 1, "DOLOOP"},
      // What the expansion decodes is an ordinary statement, with its own errors.
      {"FOR(I=1,2)DO R1(A,0)=I; ENDDO;", 343, 3, 3, "DECOMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements.substr(0, 80));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Network(c.statements), c.message);
    // The line that the reader has reached.
    if (c.line > 0) EXPECT_EQ(ERRCOM.inputLineNumber, c.line);
    EXPECT_EQ(ERRCOM.errorIndex, c.index);
    EXPECT_EQ(TRCSTK.entries(ERRCOM.traceDepth).Trimmed(), c.routine);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(60));
  }
}

TEST_F(Loops, AStopRequestDuringTheExpansionKeepsWhatWasDecoded) {
  StartSession({"-batch", "-noecho"});
  PutDescription("$$DES\n$NET:\nFOR(I=1,50)DO R[I](A,0)=I; ENDDO;\nEND;\n$$STOP\n");
  // The expansion asks for stop requests after each decoded statement while the interactive
  // windows are up; the reader asks after each statement it reads, a few before the expansion.
  EchoPaneRun pane;
  pane.Open();
  RUNCOM.IECHO = 1;
  pane.ClickAbort(30);
  EXPECT_FALSE(Decode());
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
  const std::vector<std::string> decoded = Resistors();
  ASSERT_GE(decoded.size(), 10u);
  ASSERT_LT(decoded.size(), 20u);
  // The pane counted the loop's passes: the Abort came at the pass of the last statement kept.
  EXPECT_EQ(EchoPaneRun::Pane().subPhase, 1);
  EXPECT_EQ(EchoPaneRun::Pane().subCount, static_cast<int>(decoded.size()));
  for (std::size_t i = 0; i < decoded.size(); ++i)
    EXPECT_EQ(decoded[i], "R" + std::to_string(i + 1) + "=" + std::to_string(i + 1));
}

TEST_F(Loops, IndicesLeaveTheLocalNamesAsTheyWere) {
  ASSERT_EQ(Network("R1(A,0)=1;"), 0);
  // The first slot above the register names may hold a local name of the statement group.
  const int above = RUNCOM.rangeTop(5) + 1;
  char name[] = "KEEP";
  PutStringSlot(above, name);
  NetworkScope scope = Scope();
  int last = Put("R[1+1](A,0)=1");
  DecodeBracketStatement(last, scope);
  ASSERT_EQ(Message(), 0);
  EXPECT_EQ(Slot3("R2"), RUNCOM.rangeTop(3));
  EXPECT_EQ(SlotName(above), "KEEP");
}

}  // namespace
}  // namespace tirmex
