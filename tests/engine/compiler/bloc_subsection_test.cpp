// $BLO: blocs decoded from small descriptions: the bloc table, the bloc's variable list in the list
// store, and the numbered errors with the refused item in the error context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/frame/string_slots.hpp"

namespace tirmex {
namespace {

const char* const kNetwork = "$NET:\nR1(A,0)=1;\nL1(A,B)=1m;\nC1(B,0)=1u;\nEND;\n";

class Blocs : public CompilerSession {
 protected:
  int Decode(const std::string& blocs, std::vector<std::string> options = {"-B", "-noecho"}) {
    return DecodeMessage("$$DES\n" + std::string(kNetwork) + blocs + "$$STOP\n", options);
  }
};

TEST_F(Blocs, VariablesFormTheBlocList) {
  // L1's current is in neither bloc: the end of input names it, and the blocs are kept.
  ASSERT_EQ(Decode("$BLO:\nTYPE=NEWTON;\nV(A);\nV(B),I(R1);\nEND;\n$BLO:\nTYPE=x;\nEND;\n"), 594);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "[I(L1)]");
  ASSERT_EQ(BlocTable.count, 2);
  EXPECT_EQ(BlocTable.type(1).Str(), "NEWTON");
  const BlocList bloc(ControlCodeStore(), BlocTable.listPosition(1));
  EXPECT_EQ(bloc.Count(), 3);
  EXPECT_EQ(bloc.Record(1).Position(), bloc.Position() + 1);  // no reserved words after the count
  EXPECT_EQ(bloc.Record(1).TypeWord(), kOutVoltage);          // V(A)
  EXPECT_EQ(bloc.Record(2).TypeWord(), kOutVoltage);          // V(B)
  EXPECT_EQ(bloc.Record(3).TypeWord(), -kOutCurrent);         // I(R1)
  EXPECT_EQ(BlocList(ControlCodeStore(), BlocTable.listPosition(2)).Count(), 0);  // END at once: an empty bloc
}

TEST_F(Blocs, NumberedErrors) {
  struct Case {
    std::string blocs;
    int message;
    const char* context;  // the item shown in the error context, when any
  };
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "$BLO:\nTYPE=t;\nEND;\n";
  const Case cases[] = {
      {"$BLO:\nTYPE=;\nEND;\n", 591, ""},
      {"$BLO:\nV(A);\nEND;\n", 591, ""},
      {hundred + "$BLO:\nTYPE=t;\nEND;\n", 590, ""},
      {"$BLO:\nTYPE=t;\nV(A,B);\nEND;\n", 593, "V(A,B)"},
      {"$BLO:\nTYPE=t;\nBRANCH(L1);\nEND;\n", 592, "BRANCH(L1)"},
      {"$BLO:\nTYPE=t;\n(V(A);\nEND;\n", 27, ""},
      {"$BLO:\nTYPE=t;\nV(A)\n", 4, ""},
      {"$BLO:\nTYPE=t;\nV(A);\n$OUT:\nEND;\n", 112, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocs.substr(0, 60));
    EXPECT_EQ(Decode(c.blocs), c.message);
    if (c.context[0] != '\0') {
      EXPECT_NE(ERRCOM.context.View().find(c.context), std::string_view::npos) << ERRCOM.context.Str();
    }
  }
  EXPECT_EQ(Decode("$BLO:\nTYPE=t;\nV(A);\nEND;\n", {"-B", "-noecho", "-piv"}), 599);
}

// A name pattern lists every variable whose built name matches it, and only those: I(E1*) takes the
// currents of E1 and E12, not those of E2 or R12, nor any node voltage.
TEST_F(Blocs, APatternTakesEveryMatchingVariable) {
  const std::string network = "$NET:\nE1(A,0)=1;\nE12(B,0)=2;\nE2(C,0)=3;\nR1(A,B)=1;\nR12(B,C)=1;\nR2(C,0)=1;\nEND;\n";
  EXPECT_EQ(DecodeMessage("$$DES\n" + network + "$BLO:\nTYPE=t;\nI(E1*);\nEND;\n$BLO:\nTYPE=u;\nV(*);\nI(E2);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.context.Str();
  ASSERT_EQ(BlocTable.count, 2);
  const BlocList bloc(ControlCodeStore(), BlocTable.listPosition(1));
  std::vector<std::string> taken;
  for (int k = 1; k <= bloc.Count(); ++k) {
    const OutputEntry r = bloc.Record(k);
    char name[32] = {};
    const int n = GetStringSlot(r.First(), name);
    taken.push_back(std::to_string(r.SignedType()) + ":" + std::string(name, static_cast<std::size_t>(n)));
  }
  EXPECT_EQ(taken, (std::vector<std::string>{"2:E1", "2:E12"}));
}

}  // namespace
}  // namespace tirmex
