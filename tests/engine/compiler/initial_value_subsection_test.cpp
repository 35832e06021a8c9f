// Initial values of $INI: the list of (quantity, value) words, classes, patterns, SET statements,
// DC_SOLUTION, saved-solution files and the numbered errors.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// The tests here decode one fixed network, R1 to R4, C1, L1 and the variable %M, and vary the $INI
// statements put behind it. Ini must run before Entries or List, because it chooses the analysis
// kind through which they find the list.
class InitialValueSubsection : public NetworkFixture {
 protected:
  // The third character of the section name picks the kind, so "$$TRA" gives the transient one. An
  // empty $$D.C section goes ahead of other sections unless dc is false. For "$$D.C" itself $INI
  // goes straight into that section, so dc must stay true there or no analysis section would be
  // written. The result is the error number, 0 for a clean decoding.
  int Ini(const std::string& statements, const char* section = "$$TRA", bool dc = true) {
    kind_ = section[2] == 'D' ? kDcKind : section[2] == 'T' ? kTransientKind : section[2] == 'P' ? kPeriodicKind : kAcKind;
    return DecodeMessage("$$DES\n$CON:\nP1=3;\nEND;\n$NET:\nR1(N1,0)=1; R2(N1,N2)=1; R3(N2,N3)=1; C1(N3,0)=1u;\n"
                         "L1(N3,A)=1m; R4(A,0)=1; %M=V(N1);\nEND;\n$OUT:\nV(N1);\nEND;\n" +
                         std::string(dc ? "$$D.C\n" : "") + (IsDc(kind_) ? "" : section) +
                         (IsDc(kind_) ? "" : "\n") + "$INI:\n" + statements + "\nEND;\n$$STOP\n");
  }
  InitialValueList Entries() const { return InitialValueList(ControlCodeStore(), RUNCOM.INITL(kind_)); }
  // The entries' words in order: each variable with its value code.
  std::vector<int> List() const {
    std::vector<int> words;
    const InitialValueList list = Entries();
    for (int e = 1; e <= list.Count(); ++e) {
      words.push_back(list.Variable(e));
      words.push_back(list.ValueCode(e));
    }
    return words;
  }
  // NAMTYP works on lists, hence the arrays of one element. The tests pass kind 1 for a node
  // voltage, 2 for the current of L1 and 3 for %M.
  static int Group(const char* name, int kind = 1) {
    FixedText<80> text(name);
    int slots[1] = {0}, groups[1] = {0};
    NAMTYP(1, std::span<const FixedText<80>>(&text, 1), slots, kind, 0, groups);
    return groups[0];
  }
  static int Number(const char* name) {
    int slot = 0, number = 0;
    NAMPOS(name, slot, 0, number);
    return number;
  }
  // A saved-solution file: unformatted records of the given texts, each padded to 80 characters
  // unless its size is given.
  void SavedSolution(const std::string& name, const std::vector<std::string>& records, int size = 80) {
    std::string bytes;
    for (std::string r : records) {
      // Padding happens just for size 80. With another size the text is written at its own length,
      // whatever the number says.
      if (size == 80) r.resize(80, ' ');
      // The length goes before and after the text as four bytes, the usual layout of Fortran
      // unformatted sequential records.
      const std::int32_t n = static_cast<std::int32_t>(r.size());
      bytes.append(reinterpret_cast<const char*>(&n), 4);
      bytes += r;
      bytes.append(reinterpret_cast<const char*>(&n), 4);
    }
    WriteFile(name, bytes);
  }
  int kind_ = kTransientKind;
};

TEST_F(InitialValueSubsection, StatementsGiveQuantityAndValueWords) {
  ASSERT_EQ(Ini("DC_SOLUTION; V(N1)=1; I(L1)=2M; V*ALL=0; SYSVAR*ALL=P1; %M=+; V(N*)=5;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(RUNCOM.dcSolutionFlags(kTransientKind), 1);
  EXPECT_EQ(RUNCOM.dcSolutionFlags(kDcKind), 0);
  const int n1 = Group("N1"), n2 = Group("N2"), n3 = Group("N3");
  // Six statements with values give eight entries, since V(N*) becomes one for each of N1, N2 and
  // N3. P1 is referred to by its register and uses up no extra real, so the reals run from 1 to 7.
  // N1 is named twice and keeps both entries, in statement order.
  EXPECT_EQ(List(), (std::vector<int>{n1, ExtraReal(1), Group("L1", 2), ExtraReal(2), B + 1, ExtraReal(3), B + 6, Reg("P1"),
                                      Group("M", 3), ExtraReal(4), n1, ExtraReal(5), n2, ExtraReal(6), n3, ExtraReal(7)}));
  double two = 0;
  ConvertNumberItem("2M", two);
  const double values[] = {1, two, 0, 0, 5, 5, 5};
  for (int m = 1; m <= 7; ++m) EXPECT_DOUBLE_EQ(CoefficientStore.value(m), values[m - 1]) << m;
  // A pattern that matches nothing records nothing.
  ASSERT_EQ(Ini("V(X*)=1; V(N1)=1;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(Entries().Count(), 1);
  EXPECT_EQ(Entries().Variable(1), Group("N1"));
}

TEST_F(InitialValueSubsection, SetFreezesCapacitorsAndInductors) {
  ASSERT_EQ(Ini("SET(V(C1)=5); SET(I(L1)=1); SET(I(R1)=1);", "$$D.C"), 0) << ERRCOM.messageNumber;
  // A SET entry carries the negated component number in place of a group, which tells it from an
  // ordinary initial value.
  EXPECT_EQ(List(), (std::vector<int>{-Number("C1"), ExtraReal(1), -Number("L1"), ExtraReal(2), -Number("R1"), ExtraReal(3)}));
  EXPECT_EQ(RUNCOM.frozenValuesFlag, 1);
  // The statement accepted under $$D.C above is refused here because Ini falls back to $$TRA.
  EXPECT_EQ(Ini("SET(V(C1)=5);"), 365);
  EXPECT_EQ(Ini("SET(V(R1)=1);", "$$D.C"), 371);
  EXPECT_EQ(Ini("SET(V(C9)=1);", "$$D.C"), 412);
  EXPECT_EQ(Ini("SET(V(C1)=1;", "$$D.C"), 27);
}

TEST_F(InitialValueSubsection, SavedSolutionFilesAreReadAsStatements) {
  SavedSolution("OLD.DAT", {"V(N1)= 1.500000000E+00", "V(N2)=-2.000000000E-03"});
  ASSERT_EQ(Ini("LASTOUT=<OLD.DAT>; V(N3)=1;"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(List(), (std::vector<int>{Group("N1"), ExtraReal(1), Group("N2"), ExtraReal(2), Group("N3"), ExtraReal(3)}));
  EXPECT_DOUBLE_EQ(CoefficientStore.value(1), 1.5);
  EXPECT_DOUBLE_EQ(CoefficientStore.value(2), -2e-3);
  SavedSolution("LAST.DAT", {"V(N2)= 4.000000000E+00"});
  ASSERT_EQ(Ini("LASTOUT;"), 0) << ERRCOM.messageNumber;
  // A bare LASTOUT reads LAST.DAT. The list starts afresh with each decoding, so N1 and N3 of the
  // run before are gone.
  EXPECT_EQ(List(), (std::vector<int>{Group("N2"), ExtraReal(1)}));
}

TEST_F(InitialValueSubsection, DamagedSavedSolutionsAreRefused) {
  SavedSolution("SHORT.DAT", {"V(N1)= 1.5"}, 11);
  EXPECT_EQ(Ini("LASTOUT=<SHORT.DAT>;"), 114);
  SavedSolution("LONG.DAT", {std::string(81, ' ')}, 81);
  EXPECT_EQ(Ini("LASTOUT=<LONG.DAT>;"), 114);
  // A record whose length marker promises more than the file holds.
  WriteFile("CUT.DAT", std::string("\x50\x00\x00\x00V(N1)=1", 11));
  // The marker 0x50 promises 80 bytes, but 7 follow it. The length 11 is given to the string
  // because its zero bytes would otherwise end it early.
  EXPECT_EQ(Ini("LASTOUT=<CUT.DAT>;"), 114);
  SavedSolution("BAD.DAT", {"V(N1)=ABC"});
  EXPECT_EQ(Ini("LASTOUT=<BAD.DAT>;"), 14);
  EXPECT_EQ(Ini("LASTOUT=<NONE.DAT>;"), 147);
  EXPECT_EQ(Ini("LASTOUT=OLD.DAT;"), 19);
}

TEST_F(InitialValueSubsection, ErrorsAreNumbered) {
  struct Case {
    const char* statements;
    const char* section;
    int message;
  } cases[] = {
      {"DC_SOLUTION;", "$$TRA", 110},
      {"DC_SOLUTION;", "$$D.C", 156},
      {"V(N1),V(N2)=2;", "$$TRA", 2},
      {"V(N1)=1,V(N2)=2;", "$$TRA", 14},
      {"V(N1,N2)=1;", "$$TRA", 367},
      {"V(N1)=1,LABEL=A;", "$$TRA", 366},
      {"V(N1);", "$$TRA", 30},
      {"V(N1)=X7;", "$$TRA", 14},
      {"X9(V(N1))=1;", "$$TRA", 368},
      {"BRANCH(R1)=1;", "$$TRA", 369},
      {"V(NOSUCH)=1;", "$$TRA", 372},
      {"%M.(1,1)=1;", "$$TRA", 271},
      {"V(N1)=1; ;", "$$TRA", 112},
  };
  for (const Case& c : cases) EXPECT_EQ(Ini(c.statements, c.section), c.message) << c.statements;
  // The same statements pass in the first test, where a $$D.C section precedes $$TRA.
  EXPECT_EQ(Ini("DC_SOLUTION; V(N1)=1;", "$$TRA", false), 157);
}

}  // namespace
}  // namespace tirmex
