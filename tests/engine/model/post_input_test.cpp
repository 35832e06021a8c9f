// The post-input processing as the set-up and the analyses read its result: every model copy has
// value registers of its own, the display and spectrum records, the sensitivity outputs carried to
// DC and completed, the checks that outputs and blocs are there, and the report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/string_slots.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class PostInput : public PostInputSession {
 protected:
  int Process(const std::string& network, const std::string& sections, const std::string& before = "") {
    return DecodeMessage("$$DES\n" + before + "$NET:\n" + network + "\nEND;\n" + sections + "$$STOP\n");
  }
};

constexpr const char* kAmp =
    "$MOD:\nAMP(IN,OUT):G;\nDEF(G=2);\nK=G*3;\nR1(IN,OUT)=K*1K*(1+TIME);\nC1(OUT,0)=1P;\n"
    "INIT_TRANS(V(OUT)=K,I(R1)=G);\nEND;\n";
constexpr const char* kTransient = "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(A);\nEND;\n";

// A model used twice: each copy's components have registers of their own, and the references inside
// a copy (an argument, an initial value) name the registers of that copy.
TEST_F(PostInput, EveryModelCopyHasValueRegistersOfItsOwn) {
  ASSERT_EQ(Process("E1(A,0)=1;\nX1(A,B)=AMP;\nX2(B,C)=AMP(G=3);\nR9(C,0)=1K;", kTransient, kAmp), 0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  const int k1 = Number("K", 1), k2 = Number("K", 2), r1 = Number("R1", 1), r2 = Number("R1", 2);
  ASSERT_GT(k1, 0);
  ASSERT_GT(k2, 0);
  EXPECT_NE(ValueCode(k1), ValueCode(k2));
  EXPECT_NE(ValueCode(r1), ValueCode(r2));
  EXPECT_DOUBLE_EQ(Value(k1), 6.0);
  EXPECT_DOUBLE_EQ(Value(k2), 9.0);
  // R1's argument K is its own copy's.
  auto usesValueOf = [](int r, int k) {
    const ComponentRecord record = Record(r);
    for (int a = 1; a <= record.ArgumentCount(); ++a)
      if (record.Argument(a) == ValueCode(k)) return true;
    return false;
  };
  EXPECT_TRUE(usesValueOf(r1, k1));
  EXPECT_TRUE(usesValueOf(r2, k2));
  // The initial values of each copy: V(OUT) takes the copy's K, and I(R1), a current the sensing
  // added, binds to the variable of its own copy.
  const ExpandedInitialValues initial(KK, RUNCOM.IPINIT(2));
  std::vector<std::pair<int, int>> byPath[3];
  for (int e = 1; e <= initial.Count(); ++e)
    if (initial.Path(e) >= 1 && initial.Path(e) <= 2)
      byPath[initial.Path(e)].push_back({initial.Variable(e), initial.ValueCode(e)});
  ASSERT_EQ(byPath[1].size(), 2u);
  ASSERT_EQ(byPath[2].size(), 2u);
  EXPECT_EQ(byPath[1][0], (std::pair<int, int>{V("B"), ValueCode(k1)}));
  EXPECT_EQ(byPath[2][0], (std::pair<int, int>{V("C"), ValueCode(k2)}));
  EXPECT_EQ(byPath[1][1].first, Record(r1).Connection(3));
  EXPECT_EQ(byPath[2][1].first, Record(r2).Connection(3));
  EXPECT_NE(Record(r1).Connection(3), Record(r2).Connection(3));
  char text[81];
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(ABSNAM(Record(r2).Connection(3), text))), "X2(I(R1))");
}

TEST_F(PostInput, AnAnalysisWithoutOutputsIsNamed) {
  const char* const network = "E1(A,0)=1; R1(A,0)=1K;";
  const struct {
    const char* sections;
    int message;
    const char* context;
  } cases[] = {
      {"$$D.C\n$PAR:\nEND;\n", 193, "[in D.C. analysis]"},
      {"$$D.C\n$OUT:\nV(A);\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n", 193, "[in transient analysis]"},
      {"$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\nV(A);\nEND;\n$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,2;\nEND;\n", 193,
       "[in A.C. analysis]"},
      {"$$PER\n$PAR:\nPERIOD=1m;\nEND;\n", 193, "[in periodic steady state analysis]"},
      // DC needs outputs of its own only when it is the only analysis; a display is an output.
      {"$$D.C\n$PAR:\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\nV(A)!;\nEND;\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sections);
    EXPECT_EQ(Process(network, c.sections), c.message);
    if (c.message != 0) EXPECT_EQ(ERRCOM.context.Trimmed(), c.context);
  }
  // The description's outputs serve every analysis.
  EXPECT_EQ(DecodeMessage("$$DES\n$NET:\nE1(A,0)=1; R1(A,0)=1K;\nEND;\n$OUT:\nV(A);\nEND;\n$$D.C\n$PAR:\nEND;\n"
                          "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$STOP\n"),
            0);
}

// The sensitivity outputs of the transient apply to the DC operating point, each pair once; every
// pair names the code whose value it is, its path and its name.
TEST_F(PostInput, SensitivityOutputsAreCarriedToDcAndCompleted) {
  ASSERT_EQ(Process("E1(A,0)=P; R1(A,0)=1K; K=5; R2(A,0)=K*1K;",
                    "$$D.C\n$OUT:\n(V(A),SEN(P));\nEND;\n"
                    "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$OUT:\n(V(A),SEN(P,K));\nEND;\n",
                    "$CON:\nP=1;\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  const SensitivityParameterLists& S = SensitivityLists;
  ASSERT_EQ(RUNCOM.MSENS(1), 2);
  EXPECT_EQ(S.code(1, 1), Reg("P"));
  EXPECT_EQ(S.code(2, 1), S.code(2, 2));
  // A register: its own code and name; a component: its value code, path and name slot.
  EXPECT_EQ(S.valueCode(1, 1), Reg("P"));
  EXPECT_EQ(S.path(1, 1), 0);
  EXPECT_EQ(SlotText(S.nameSlot(1, 1)), "P");
  const int k = Number("K");
  EXPECT_EQ(S.code(2, 2), k);
  EXPECT_EQ(S.valueCode(2, 2), ValueCode(k));
  EXPECT_EQ(SlotText(S.nameSlot(2, 2)), "K");
  EXPECT_EQ(S.valueCode(2, 1), ValueCode(k));
}

// The spectrum list: every output of the spectrum slot once, without its independent variable.
TEST_F(PostInput, TheSpectrumListHoldsEachOutputOnce) {
  ASSERT_EQ(Process("E1(A,0)=SIN(TIME); R1(A,B)=1K; R2(B,0)=1K;",
                    "$$PER\n$PAR:\nPERIOD=1m;\nFFT;\nEND;\n$OUT:\nV(B);\nEND;\n"
                    "$OUT:\nMODE=FFT;\nV(A);\nFREQ;\nV(A);\nV(B);\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  ASSERT_GT(RUNCOM.IPFFT, 0);
  const SpectrumList list(KK, RUNCOM.IPFFT);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Record(1).TypeWord(), kOutVoltage);
  EXPECT_EQ(list.Record(1).Code(), V("A"));
  EXPECT_EQ(list.Record(2).Code(), V("B"));
  // Without spectrum outputs there is no list.
  ASSERT_EQ(Process("E1(A,0)=1; R1(A,0)=1K;", "$$D.C\n$OUT:\nV(A);\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.IPFFT, 0);
}

// The display record: the independent variable's row, then the curves. An output marked as the
// horizontal axis is a curve of its own, marked in its role word; only an output equal to the first
// row takes its place. Four curves besides such an axis are one too many.
TEST_F(PostInput, TheVideoRecordHoldsTheIndependentVariableAndTheCurves) {
  constexpr int kRoleWord = 9, kAxisRole = 2;
  const auto role = [](int row) { return KK(row + kRoleWord - 1); };
  ASSERT_EQ(Process("E1(A,0)=SIN(TIME); R1(A,B)=1K; R2(B,0)=1K*(1+TIME);",
                    "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(A)!;\nV(B)!;\nI(R2)!;\nV(A,B)!!;\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  const VideoRecord video(KK, RUNCOM.IPVDO(2));
  ASSERT_EQ(video.Count(), 5);
  EXPECT_EQ(OutputEntry(KK, video.Row(1)).Code(), B + 1);
  EXPECT_NE(role(video.Row(1)), kAxisRole);
  EXPECT_EQ(OutputEntry(KK, video.Row(2)).Code(), V("A"));
  EXPECT_EQ(OutputEntry(KK, video.Row(3)).Code(), V("B"));
  // R2's current, a variable the sensing added, is bound in the display too.
  const OutputEntry current(KK, video.Row(4));
  EXPECT_GT(current.TypeWord(), 0);
  EXPECT_EQ(current.Code(), Record(Number("R2")).Connection(3));
  const OutputEntry axis(KK, video.Row(5));
  EXPECT_EQ(axis.Code(), V("A"));
  EXPECT_EQ(axis.SecondCode(), V("B"));
  EXPECT_EQ(role(video.Row(5)), kAxisRole);
  struct Case {
    const char* outputs;
    int count;    // rows, or 0 for message 434
    int axisRow;  // the row in the axis role, 0 for none
  };
  const Case cases[] = {
      {"$OUT:\nV(A)!;\nEND;\n", 2, 1},            // TIME, the default axis
      {"$PLO:\nX=TIME;\nY=V(A);\nEND;\n", 2, 1},  // TIME as the axis keeps its row
      {"$PLO:\nX=V(B);\nY=V(A);\nEND;\n", 3, 2},
      {"$PLO:\nY=V(A);\nY=V(B);\nY=I(R1);\nY=V(A,B);\nX=TIME;\nEND;\n", 5, 1},
      {"$PLO:\nY=V(A);\nY=V(B);\nY=I(R1);\nY=V(A,B);\nX=I(E1);\nEND;\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputs);
    const int message =
        Process("E1(A,0)=1; R1(A,B)=1K; R2(B,0)=1K;", std::string("$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n") + c.outputs);
    if (c.count == 0) {
      EXPECT_EQ(message, 434);
      continue;
    }
    ASSERT_EQ(message, 0) << ERRCOM.context.Trimmed();
    const VideoRecord rows(KK, RUNCOM.IPVDO(2));
    ASSERT_EQ(rows.Count(), c.count);
    if (c.axisRow != 1) EXPECT_EQ(OutputEntry(KK, rows.Row(1)).Code(), B + 1);
    for (int r = 1; r <= rows.Count(); ++r) EXPECT_EQ(role(rows.Row(r)) == kAxisRole, r == c.axisRow) << r;
  }
}

// Blocs given, variables left out: as many of their names as fit before column 77.
TEST_F(PostInput, VariablesWithoutABlocAreNamed) {
  std::string network = "E1(N1,0)=1;\n";
  for (int n = 2; n <= 30; ++n) network += "R" + std::to_string(n) + "(N" + std::to_string(n) + ",0)=1K;\n";
  testing::internal::CaptureStdout();
  StartSession({"-B", "-show", "blocit"});
  PutDescription("$$DES\n$NET:\n" + network + "END;\n$BLO:\nTYPE=NEWTON;\nV(N1),V(N2);\nEND;\n$OUT:\nV(N1);\nEND;\n"
                 "$$D.C\n$PAR:\nEND;\n$$STOP\n");
  Decode();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(ERRCOM.messageNumber, 594);
  // "I(E1) V(N3) ... V(N12)" with the blank after each name ends at column 69; V(N13) and its blank
  // would reach column 76.
  std::string names = "I(E1)";
  for (int n = 3; n <= 12; ++n) names += " V(N" + std::to_string(n) + ")";
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[" + names + "]");
  EXPECT_EQ(tirmex::PostInput.IBLOC(1), 1);
  EXPECT_EQ(tirmex::PostInput.IBLOC(0), 1);
  // With "-show blocit" the console lists every variable with its bloc.
  EXPECT_NE(console.find("List of implicit variables, (numbering,bloc)\n \n    1,   1: V(N1)\n    2,none: I(E1)\n"
                         "    3,   1: V(N2)\n    4,none: V(N3)\n"),
            std::string::npos)
      << console;
}

TEST_F(PostInput, TheReportLinesNameTheOutputFile) {
  ASSERT_EQ(Process("E1(A,0)=1; R1(A,0)=1K;", "$$D.C\n$OUT:\nV(A);\nEND;\n"), 0);
  EXPECT_EQ(SESTXT.reportLines(1).Trimmed(), "TIRMEX-run terminated. No video output was generated");
  EXPECT_EQ(SESTXT.reportLines(2).Trimmed().substr(0, 9), "OutFile: ");
  EXPECT_NE(SESTXT.reportLines(2).Trimmed().find("tirmex.out"), std::string::npos);
  EXPECT_TRUE(SESTXT.reportLines(3).IsEmptyText());
  // Without table outputs the second line is empty.
  ASSERT_EQ(Process("E1(A,0)=1; R1(A,0)=1K;", "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$PLO:\nY=V(A);\nEND;\n"), 0)
      << ERRCOM.messageNumber;
  EXPECT_TRUE(SESTXT.reportLines(2).IsEmptyText());
}

// Post-processing names components of model copies: each reference takes the value of its own copy,
// and the statement's function takes one argument per distinct value.
TEST_F(PostInput, PostProcessingReferencesIntoModelCopies) {
  const char* const model = "$MOD:\nM(A):G;\nDEF(G=2);\nK=G*3;\nR1(A,0)=K*1K;\nEND;\n";
  const char* const network = "E1(N1,0)=1; X1(N1)=M; X2(N1)=M(G=3);";
  for (const auto& [statement, arguments, value] :
       {std::tuple<const char*, std::vector<int>, double>{"Y=X1(K)+10*X2(K);", {2, 3, 4, -17, -15, -5}, 6 + 10 * 9},
        {"Y=X1(K)+X1(K);", {2, 2, -15, -5}, 12}}) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(Process(network, std::string("$$D.C\n$POS:\n") + statement + "\nEND;\n$OUT:\nV(N1);\nEND;\n", model), 0)
        << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
    const int f = RUNCOM.IPPOST(5, 1), h = KK(f);
    std::vector<int> body;
    for (int p = h + 3; p <= std::abs(KK(h)); ++p) body.push_back(KK(p));
    EXPECT_EQ(body, arguments);
    // The arguments are the statement's distinct words after its head.
    const PostProcessingBlock block(KK, kDcKind);
    std::vector<int> codes;
    for (int i = 2; i <= block.CodeLength(); ++i)
      if (block.Code(i) >= 0 && std::find(codes.begin(), codes.end(), block.Code(i)) == codes.end())
        codes.push_back(block.Code(i));
    EXPECT_EQ(KK(h + 1), static_cast<int>(codes.size()));
    const std::vector<double> none;
    EXPECT_DOUBLE_EQ(FUNVAL(f, codes, RunFunctionCode(), none, none, 0, 0, 0), value);
  }
}

// A matrix of a model copy whose statement names the elements of another counts that one's elements.
TEST_F(PostInput, MatrixReferenceSizesCountTheMatricesAStatementNames) {
  ASSERT_EQ(Process("E1(N1,0)=1; X1(N1,N2)=M1; R0(N2,0)=1;", "$$D.C\n$OUT:\nV(N1);\nEND;\n",
                    "$MOD:\nM1(P,Q);\nMAT(%I)(1,2)=(V(P),V(Q));\nMAT(%J)(1,2)=%I+%I;\nR1(P,Q)=1K*(1+%J.(1,2));\nEND;\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  const MatrixTableRecord& T = MatrixTable;
  ASSERT_EQ(T.NMAT, 2);
  EXPECT_EQ(T.MATNAM(2).Str(), "J");
  EXPECT_EQ(T.MATREF(1), 0);
  EXPECT_EQ(T.MATREF(2), 2);
}

// The value registers of the components need room in VV; the lists of the classification need
// room in KK.
TEST_F(PostInput, FullRegistersEndTheBindingAndTheListsWithTheirMessages) {
  ASSERT_EQ(Process("E1(A,0)=1; R1(A,0)=1K;", "$$D.C\n$OUT:\nV(A);\nEND;\n"), 0);
  // Two registers per component value; the first of the last pair does not fit.
  const int values = 4;
  for (const int room : {2 * values, 2 * values - 1}) {
    SCOPED_TRACE(room);
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    RUNCOM.registerCount = NWWREL - room;
    LOCBND();
    EXPECT_EQ(ERRCOM.messageNumber, room == 2 * values ? 0 : 201);
    EXPECT_LE(RUNCOM.registerCount, NWWREL);
  }
  RUNCOM.KSTAT = kRunning;
  ERRCOM.messageNumber = 0;
  Table1<int, kDependenceSetWords> regs, funcs;
  int dependents = 0;
  // A parameter list whose dependent $CON statement list no longer fits behind the words in use.
  ASSERT_EQ(Process("E1(A,0)=1; R1(A,0)=1K*(1+Q);", "$$D.C\n$OUT:\nV(A);\nEND;\n", "$CON:\nP=1;\nQ=2*P;\nEND;\n"), 0);
  const int list = RUNCOM.KKUSED + 1;
  for (int w : {1, 9, Reg("P")}) KK(++RUNCOM.KKUSED) = w;
  RUNCOM.KKUSED = NWWCOD - 1;
  const ParameterListReference lists[1] = {{list, &dependents}};
  PARDEP(lists, 4000, regs, funcs);
  EXPECT_EQ(ERRCOM.messageNumber, 235);
  EXPECT_EQ(RUNCOM.KKUSED, NWWCOD);
}

// The display compiler keeps at most four curves; a table handed over with five is refused at the
// fifth.
TEST_F(PostInput, AFifthCurveIsRefused) {
  for (const int curves : {4, 5}) {
    SCOPED_TRACE(curves);
    ASSERT_EQ(StartFurtherRun("$$DES\n$$STOP\n"), 0);
    RUNCOM.IPCOMP = RUNCOM.IPCON = RUNCOM.IPPATH = RUNCOM.IPSYS = 0;
    RUNCOM.NSYSV = 0;
    RealTimeDisplayTable table;
    Table1<int, 6> counts;
    table.Word(1, 0, 2) = 9;
    table.Word(5, 0, 2) = B + 1;
    for (int e = 1; e <= curves; ++e) {
      table.Word(1, e, 2) = 1;
      table.Word(5, e, 2) = e;
    }
    counts(2) = curves;
    std::vector<int> work(kPostInputWorkWords, 0);
    std::vector<double> xreals(2, 0.0);
    INTERM(xreals, work, counts, table);
    if (curves == 4) {
      EXPECT_EQ(RUNCOM.KSTAT, kRunning) << ERRCOM.messageNumber;
      EXPECT_EQ(KK(RUNCOM.IPVDO(2)), 5);
    } else {
      EXPECT_EQ(ERRCOM.messageNumber, 434);
    }
  }
}

}  // namespace
}  // namespace tirmex
