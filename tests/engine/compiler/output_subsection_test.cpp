// The "$OUT" subsection: output-code lists, labels, sensitivities, AC columns and display marks.
#include "engine/compiler/output_subsection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// Decodes a small network with nodes A and B together with varied $OUT sections and checks what
// the decoder leaves behind: the output records, display table, sensitivity lists, labels and
// message numbers. Full decodes go through Outputs, which puts this network before the given
// sections and closes the input with $$STOP. The fixture's helpers then read the results from the
// global stores, so they describe the latest decode and must be called after its status is
// checked. Some tests instead call the decoding routines directly on prepared input or statement
// texts.
constexpr const char* kNetwork =
    "$$DES\n$CON:\nRV=1k;\nCV=1n;\nEND;\n"
    "$NET:\nR1(A,B)=RV;\nR2(B,0)=2k;\nC1(B,0)=CV;\nE1(A,0)=1;\nEND;\n";

class OutputLists : public NetworkFixture {
 protected:
  // Decodes the network with the given sections; the message of the error (0 for none).
  int Outputs(const std::string& sections) { return DecodeMessage(std::string(kNetwork) + sections + "$$STOP\n"); }
  // The records of the list of output slot k, through the list's view.
  static std::vector<OutputEntry> Records(int k) {
    std::vector<OutputEntry> records;
    // Slot value 0 means that no list was made. The result is then empty, just as for a list
    // without records; Count tells the two apart.
    if (RUNCOM.IPOUT(k) == 0) return records;
    const OutputList list(ControlCodeStore(), RUNCOM.IPOUT(k));
    for (int i = 1; i <= list.Count(); ++i) records.push_back(list.Record(i));
    return records;
  }
  // Every word of a record.
  static std::vector<int> Words(const OutputEntry& entry) {
    std::vector<int> words;
    for (int w = 1; w <= entry.Length(); ++w) words.push_back(entry.Word(w));
    return words;
  }
  // Finds a system variable by name through its code and slot pairs. Only pairs whose code is a
  // whole multiple of the code boundary are compared, and -1 means no match.
  static int VarNumber(const char* name) {
    const int b = RUNCOM.CodeBoundary;
    const SystemVariableList variables(ControlCodeStore(), RUNCOM.IPSYS);
    for (int v = 1; v <= variables.Count(); ++v)
      for (int e = 1; e <= variables.Pairs(v); ++e)
        if (variables.PairCode(v, e) % b == 0 && SlotName(variables.PairSlot(v, e)) == name) return v;
    return -1;
  }
  // Gives -1 when the slot has no list and 0 when the list exists but holds nothing.
  static int Count(int k) { return RUNCOM.IPOUT(k) == 0 ? -1 : OutputList(ControlCodeStore(), RUNCOM.IPOUT(k)).Count(); }
};

// Four statements give five records, because V(A),V(A,B) appends one for each output, in the order
// written.
TEST_F(OutputLists, StatementsAppendTheirRecords) {
  ASSERT_EQ(Outputs("$$TRA\n$OUT:\nV(A),V(A,B);\nI(R1);\n%*ALL;\nV(B)';\nEND;\n"), 0) << Listing();
  auto records = Records(kTransientKind);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].TypeWord(), kOutVoltage);
  EXPECT_EQ(records[1].TypeWord(), kOutVoltage);
  EXPECT_EQ(SlotName(records[1].Second()), "B");
  // The type word of a branch current is stored negated, unlike that of a voltage.
  EXPECT_EQ(records[2].TypeWord(), -kOutCurrent);
  EXPECT_EQ(Words(records[3]), (std::vector<int>{kOutGroup + kOutPercent, 0, 0}));
  EXPECT_EQ(records[4].TypeWord(), kOutVoltage);
  // The prime after V(B) is kept in the code: 800 is added to the variable's number and the type
  // stays a voltage.
  EXPECT_EQ(records[4].Code(), VarNumber("B") + 800);
  // No DC section was given, so that slot has no list at all rather than an empty one.
  EXPECT_EQ(Count(kDcKind), -1);
}

TEST_F(OutputLists, AnEmptyListCountsZero) {
  ASSERT_EQ(Outputs("$$TRA\n$OUT:\nEND;\n"), 0) << Listing();
  EXPECT_EQ(Count(kTransientKind), 0);
  EXPECT_EQ(Records(kTransientKind).size(), 0u);
}

TEST_F(OutputLists, TheCountWordOfANewListIsZeroWhateverTheStoreHeld) {
  ASSERT_EQ(Outputs(""), 0) << Listing();
  // The next run's lines: an empty list of the transient analysis.
  WriteFile("test.trx", "END;\n$\n");
  NXTRUN();
  CopyDescriptionLines();
  ResetIncludeStack();
  RUNCOM.KSTAT = kRunning;
  // Marks the free words past the store's end with 77, so a count word that OUTDAT failed to clear
  // would show up as 77 instead of 0.
  for (int w = ListStore.count + 1; w <= ListStore.count + 20; ++w) ListStore.word(w) = 77;
  // The head must be computed before the call, because OUTDAT advances the store's count.
  const int head = ListStore.count + 1;
  int given = 0;
  Table1<int, kOutputSlots> marks;
  OUTDAT(kTransientKind, OutputWork.match, OutputWork.subOutputs, given, DisplayTable, marks);
  ASSERT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(RUNCOM.IPOUT(kTransientKind), head);
  const OutputList list(ListStore.word, head);
  EXPECT_EQ(list.CountWord(), 0);
  // An empty list takes its head words only, so its first record would start at the next free
  // word.
  EXPECT_EQ(ListStore.count, head + OutputList::kHeadWords - 1);
  EXPECT_EQ(list.First().Position(), ListStore.count + 1);
}

TEST_F(OutputLists, TheDcSweepParameterIsTheIndependentVariable) {
  ASSERT_EQ(Outputs("$$D.C\n$PAR:\nSWEEP(RV=0,10,1);\nEND;\n$OUT:\nV(A)!;\nEND;\n"), 0) << Listing();
  // The count covers marked outputs only; the independent variable sits in column 0 outside it.
  EXPECT_EQ(DisplayTable.count(kDcKind), 1);
  EXPECT_EQ(DisplayTable.Word(1, 0, kDcKind), 9);
  EXPECT_EQ(DisplayTable.Word(5, 0, kDcKind), Reg("RV"));
  EXPECT_EQ(SlotName(DisplayTable.Word(3, 0, kDcKind)), "RV");
  // With no output marked !!, the independent variable itself carries the 2.
  EXPECT_EQ(DisplayTable.Word(9, 0, kDcKind), 2);
}

TEST_F(OutputLists, WrappersSetLabelsColumnsAndParameters) {
  ASSERT_EQ(Outputs("$$TRA\n$OUT:\n(V(A),FOR=MAGN,DB);\n(V(B),FOR=MAGN,DELAY);\n(V*ALL,FOR=REAL);\n"
                    "((V(A),SEN(RV)),LABEL='gain');\n(I(R1),DER(RV,CV));\nEND;\n"),
            0)
      << Listing();
  auto records = Records(kTransientKind);
  // Five statements give six records, because DER(RV,CV) makes one record for each parameter.
  ASSERT_EQ(records.size(), 6u);
  // Column n contributes 2^(n-1) to the mask: MAGN is column 3 and gives 4, DB gives 16, together
  // 20.
  EXPECT_EQ(records[0].Flags(), 20);  // MAGN and DB
  // The plain mask of MAGN and DELAY would be 4 + 32 = 36, but the transient record keeps 0.
  EXPECT_EQ(records[1].Flags(), 0);
  EXPECT_EQ(Words(records[2]), (std::vector<int>{kOutGroup + kOutVoltage, 0, 1}));
  EXPECT_EQ(records[2].ColumnMask(), 1);  // REAL
  EXPECT_EQ(records[3].PathWord(), OutputEntry::kLabelScale * 1);
  // The parameter's number in the sensitivity list is scaled into the flags; SEN adds its own flag
  // to it, while DER does not.
  EXPECT_EQ(records[3].Flags(), OutputEntry::kParameterScale * 1 + OutputEntry::kSenFlag);
  EXPECT_EQ(records[4].Flags(), OutputEntry::kParameterScale * 1);
  EXPECT_EQ(records[5].Flags(), OutputEntry::kParameterScale * 2);
  // RV is named by both SEN and DER but entered once, so the list holds two parameters and not
  // three.
  EXPECT_EQ(RUNCOM.MSENS(kTransientKind), 2);
  EXPECT_EQ(SensitivityLists.type(1, kTransientKind), 9);
  EXPECT_EQ(SensitivityLists.code(1, kTransientKind), Reg("RV"));
  EXPECT_EQ(OutputLabels.table(1).Trimmed(), "gain");
  // The length is given explicitly because a string built from the bare literal would end at the
  // first null.
  EXPECT_EQ(std::string(OutputLabels.pool.View().substr(0, 6)), std::string("gain\0\0", 6));
}

TEST_F(OutputLists, DescriptionParametersApplyToEveryAnalysis) {
  ASSERT_EQ(Outputs("$OUT:\n(V(A),SEN(CV));\nEND;\n$$D.C\n$OUT:\n(V(A),SEN(RV));\nEND;\n"), 0) << Listing();
  // The end of input has handed the description's parameters to every analysis.
  EXPECT_EQ(RUNCOM.MSENS(kDescriptionSlot), 0);
  // The DC list begins with the description's parameter, then its own.
  EXPECT_EQ(RUNCOM.MSENS(kDcKind), 2);
  EXPECT_EQ(SensitivityLists.code(1, kDcKind), Reg("CV"));
  EXPECT_EQ(SensitivityLists.code(2, kDcKind), Reg("RV"));
  // CV already holds number 1, so the section's own RV is referred to as number 2.
  EXPECT_EQ(Records(kDcKind)[0].Flags(), OutputEntry::kParameterScale * 2 + OutputEntry::kSenFlag);
}

TEST_F(OutputLists, LabelsAreCutInTheTableAndWholeInThePool) {
  const std::string label(40, 'x');
  ASSERT_EQ(Outputs("$$TRA\n$OUT:\n(V(A),LABEL='" + label + "');\nEND;\n"), 0) << Listing();
  EXPECT_EQ(OutputLabels.table(1).Trimmed(), label.substr(0, 31));
  // The pool counts from 1, so a label of 40 characters fills 1 to 40 and its closing null is at
  // 41.
  EXPECT_EQ(OutputLabels.pool(1 + 40), '\0');
  EXPECT_EQ(std::string(OutputLabels.pool.View().substr(0, 40)), label);
}

TEST_F(OutputLists, TheSpectrumListAndTheDisplayTable) {
  // Two $OUT subsections may stand in one periodic section when one has MODE=FFT: that one fills
  // the spectrum slot, the other the periodic slot.
  ASSERT_EQ(Outputs("$$PER\n$OUT:\nMODE=FFT;\nV(A);\nEND;\n$OUT:\nV(B);\nEND;\n"), 0) << Listing();
  EXPECT_EQ(Count(kSpectrumSlot), 1);
  EXPECT_EQ(Count(kPeriodicKind), 1);

  ASSERT_EQ(Outputs("$$TRA\n$OUT:\nV(A)!;\nV(B)!!;\nEND;\n"), 0) << Listing();
  EXPECT_EQ(DisplayTable.count(kTransientKind), 2);
  EXPECT_EQ(DisplayTable.Word(1, 0, kTransientKind), 9);
  EXPECT_EQ(DisplayTable.Word(3, 0, kTransientKind), RUNCOM.rangeStart(5));
  // The independent variable is the first name of range 5, hence the boundary plus 1.
  EXPECT_EQ(DisplayTable.Word(5, 0, kTransientKind), RUNCOM.CodeBoundary + 1);
  EXPECT_EQ(DisplayTable.Word(9, 0, kTransientKind), 0);  // V(B) took its place
  EXPECT_EQ(DisplayTable.Word(1, 1, kTransientKind), 1);
  EXPECT_EQ(DisplayTable.Word(5, 1, kTransientKind), VarNumber("A"));
  // Word 9 holds the number of marks: 1 for V(A)! and 2 for V(B)!!.
  EXPECT_EQ(DisplayTable.Word(9, 1, kTransientKind), 1);
  EXPECT_EQ(DisplayTable.Word(9, 2, kTransientKind), 2);

  // Four outputs and the independent variable fill the table; the display, which keeps TIME beside
  // them, then has one curve too many.
  EXPECT_EQ(Outputs("$$TRA\n$OUT:\nV(A)!;\nV(B)!;\nI(R1)!;\nI(R2)!;\nV(A,B)!!;\nEND;\n"), 434) << Listing();
  // The fifth output is stored before the error is raised. With a single mark it would be refused
  // earlier with 179, as the table of wrong statements below shows.
  EXPECT_EQ(DisplayTable.count(kTransientKind), 5);
  EXPECT_EQ(DisplayTable.Word(9, 5, kTransientKind), 2);
}

TEST_F(OutputLists, WrongStatementsGiveTheirMessages) {
  struct Case {
    const char* sections;
    int message;
  };
  // Neighbouring cases separate similar errors: 178 for a marked output that follows another or
  // stands for several, 180 for an output after a marked one; 4 for a statement cut off before its
  // semicolon, 112 for a missing END.
  const Case cases[] = {
      {"$$TRA\n$OUT:\nV(A;\nEND;\n", 27},
      {"$$TRA\n$OUT:\nMODE=FFT;\nEND;\n", 182},
      {"$$PER\n$OUT:\nV(A);\nMODE=FFT;\nEND;\n", 183},
      {"$$PER\n$OUT:\nMODE=FFT;\nEND;\n$OUT:\nMODE=FFT;\nEND;\n", 184},
      {"$$TRA\n$OUT:\nV(A);\nEND;\n$OUT:\nV(B);\nEND;\n", 184},
      {"$$D.C\n$OUT:\nV(A)!;\nEND;\n", 598},
      {"$$A.C\n$OUT:\nV(A)!;\nEND;\n", 465},
      {"$OUT:\nV(A)!;\nEND;\n", 185},
      {"$$TRA\n$OUT:\nV(A),V(B)!;\nEND;\n", 178},
      {"$$TRA\n$OUT:\nV(A)!,V(B);\nEND;\n", 180},
      {"$$TRA\n$OUT:\nV(*)!;\nEND;\n", 178},
      {"$$TRA\n$OUT:\nV(A)!;\nV(B)!;\nI(R1)!;\nI(R2)!;\nV(A,B)!;\nEND;\n", 179},
      {"$$TRA\n$OUT:\nV(A)!!;\nV(B)!!;\nEND;\n", 434},
      {"$$A.C\n$OUT:\nR*;\nEND;\n", 141},
      {"$OUT:\nV(*);\nEND;\n", 141},
      {"$$A.C\n$OUT:\nCONNEX(A,B);\nEND;\n", 446},
      {"$$A.C\n$OUT:\n(V(A),FOR=MAGN,PHASE);\nEND;\n", 59},
      {"$$A.C\n$OUT:\n((V(A),SEN(RV,CV)),LABEL='x');\nEND;\n", 257},
      {"$$TRA\n$OUT:\n(V*ALL,LABEL='x');\nEND;\n", 439},
      {"$$PER\n$OUT:\n(V(A),SEN(RV));\nEND;\n", 173},
      {"$$A.C\n$OUT:\n(V(A),SEN(V(B)));\nEND;\n", 172},
      {"$$A.C\n$OUT:\n(V(A),SEN(R*));\nEND;\n", 171},
      {"$$TRA\n$OUT:\n(V(A),LABEL=x);\nEND;\n", 75},
      {"$$TRA\n$OUT:\nI(R1)';\nEND;\n", 755},
      {"$$TRA\n$OUT:\nV(A)\n", 4},
      {"$$TRA\n$OUT:\nV(A);\n", 112},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Outputs(c.sections), c.message) << c.sections;
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus) << c.sections;
  }
}

TEST_F(OutputLists, TheLabelPoolAndTheSensitivityListsAreBounded) {
  // Labels of 30 characters: the pool of 500 holds 16 of them.
  std::string statements;
  // The last character runs from a to q so that no two labels are equal. Each takes 30 characters
  // and a null: 16 labels need 496 places, 17 would need 527.
  for (int i = 0; i < 17; ++i) statements += "(V(A),LABEL='" + std::string(29, 'a') + static_cast<char>('a' + i) + "');\n";
  EXPECT_EQ(Outputs("$$TRA\n$OUT:\n" + statements + "END;\n"), 256);

  // 401 parameters of one kind do not fit the list.
  std::string constants = "$$DES\n$CON:\n", parameters;
  for (int i = 1; i <= 401; ++i) {
    constants += "P" + std::to_string(i) + "=1;\n";
    parameters += (i > 1 ? "," : "") + std::string("P") + std::to_string(i);
  }
  std::string description = constants + "END;\n$NET:\nR1(A,0)=1;\nEND;\n$$TRA\n$OUT:\n(V(A),SEN(" + parameters + "));\nEND;\n$$STOP\n";
  EXPECT_EQ(DecodeMessage(Wrapped(description)), 254);
  // The list stops at its limit: the parameter that does not fit is not counted. Index 2 is the
  // transient analysis.
  EXPECT_EQ(RUNCOM.MSENS(2), 400);
}

TEST_F(OutputLists, WrapperRoutinesOnStatementTexts) {
  StartSession();
  struct ForCase {
    const char* text;
    int mask;
  };
  // Masks add up by column and a repeated name counts once: REAL, IMAG, REAL gives 1 + 2 = 3. Text
  // without FOR gives 0; an unknown name or an empty list gives -1.
  const ForCase fors[] = {{"(V(A),FOR=REAL,IMAG,REAL)", 3}, {"(V(A),FOR=DELAY)", 32}, {"(V(A),FOR=ANGLES)", -1},
                          {"(V(A),SEN(R1))", 0},          {"V(A)", 0},              {"(V(A),FOR=)", -1}};
  for (const ForCase& c : fors) {
    int last = Put(c.text), pos = 1;
    EXPECT_EQ(OUTFOR(pos, last), c.mask) << c.text;
    if (c.mask > 0) {
      // OUTFOR narrows pos and last to the wrapped output, here from the whole text to positions 2
      // to 5.
      EXPECT_EQ(Buffer(last).substr(static_cast<std::size_t>(pos - 1)), "V(A)");
    }
  }
  int last = Put("V(A)!!"), pos = 1;
  EXPECT_EQ(OUTEXC(pos, last), 2);
  // The marks are cut off by moving last back from 6 to 4.
  EXPECT_EQ(last, 4);
  last = Put("V(A)!");
  EXPECT_EQ(OUTEXC(pos, last), 1);
  last = Put("V(A)");
  EXPECT_EQ(OUTEXC(pos, last), 0);

  struct ColumnCase {
    const char* text;
    int column;
    int message;
  };
  // KOLUMN returns the column's number, not its mask bit. An unknown name such as MAG is no error
  // and gives 0, whereas the unclosed DB gives message 15.
  const ColumnCase columns[] = {{"MAGN(V(A))", 3, 0}, {"DELAY(V(A))", 6, 0}, {"MAG(V(A))", 0, 0},
                                {"V(A)", 0, 0},       {"DB(V(A", 0, 15}};
  for (const ColumnCase& c : columns) {
    RUNCOM.KSTAT = kRunning;
    last = Put(c.text);
    pos = 1;
    EXPECT_EQ(KOLUMN(pos, last), c.column) << c.text;
    EXPECT_EQ(Message(), c.message) << c.text;
    if (c.column > 0) {
      EXPECT_EQ(Buffer(last).substr(static_cast<std::size_t>(pos - 1)), "V(A)");
    }
  }

  // The last column case ends in an error, so the status is set back before the labels are stored.
  RUNCOM.KSTAT = kRunning;
  EXPECT_EQ(LBLPUT("ab"), 1);
  // The result is the label's start in the pool: ab fills 1 and 2, its null 3, so cde starts at 4.
  EXPECT_EQ(LBLPUT("cde"), 4);
  EXPECT_EQ(std::string(OutputLabels.pool.View().substr(0, 8)), std::string("ab\0cde\0\0", 8));
}

}  // namespace
}  // namespace tirmex
