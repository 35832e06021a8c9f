// $PLO: the real-time display table decoded from small descriptions, with its default horizontal
// axis, the X and Y statements with their scaling, the FFT and IMPULSE modes, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "compiler_session.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"

namespace tirmex {
namespace {

const char* const kNetwork = "$$DES\n$NET:\nR1(2,0)=1;\nR2(2,3)=1;\nR3(3,0)=1;\nL1(3,0)=1m;\nEND;\n";

class Display : public CompilerSession {
 protected:
  int Decode(const std::string& sections) { return DecodeMessage(std::string(kNetwork) + sections + "$$STOP\n"); }
  static int Word(int w, int entry, int kind) { return DisplayTable.Word(w, entry, kind); }
};

TEST_F(Display, AxisAndPlottedOutputsWithTheirScaling) {
  ASSERT_EQ(Decode("$$TRA\n$PLO:\nX=TIME;\nY(AUT)=V(2);\nY(0,5)=V(3);\nY(-2.5m,1k)=V(2);\nEND;\n"), 0);
  const int B = RUNCOM.CodeBoundary;
  EXPECT_EQ(DisplayTable.count(2), 4);
  // Entry 0 names TIME and gives up its role to the X statement.
  EXPECT_EQ(Word(1, 0, 2), 9);
  EXPECT_EQ(Word(5, 0, 2), B + 1);
  EXPECT_EQ(Word(9, 0, 2), 0);
  EXPECT_EQ(Word(1, 1, 2), B + 9);
  EXPECT_EQ(Word(9, 1, 2), 2);
  EXPECT_EQ(Word(8, 1, 2), 0);
  EXPECT_EQ(Word(1, 2, 2), B + 1);
  EXPECT_EQ(Word(8, 2, 2), 1);
  EXPECT_EQ(Word(9, 2, 2), 1);
  EXPECT_EQ(Word(8, 3, 2), 2);
  EXPECT_EQ(Word(10, 3, 2), 0);
  EXPECT_EQ(Word(12, 3, 2), 5000);
  EXPECT_EQ(Word(13, 3, 2), -3);
  EXPECT_EQ(Word(10, 4, 2), -250);
  EXPECT_EQ(Word(11, 4, 2), -5);
  EXPECT_EQ(Word(12, 4, 2), 1000);
  EXPECT_EQ(Word(13, 4, 2), 0);
}

TEST_F(Display, ColumnsDerivativesAndTheDefaultAxisOfAc) {
  // Without an AC source the description ends with message 115 at $$STOP, after the display.
  ASSERT_EQ(Decode("$$A.C\n$PLO:\nY=MAGN(V(2));\nY=FREQ;\nEND;\n"), 115);
  const int B = RUNCOM.CodeBoundary;
  EXPECT_EQ(Word(5, 0, 4), B + 2);
  EXPECT_EQ(Word(9, 0, 4), 2);
  EXPECT_EQ(Word(1, 1, 4), B + 3001);
  ASSERT_EQ(Decode("$$TRA\n$PLO:\nY=V(2)';\nEND;\n"), 0);
  EXPECT_GT(Word(5, 1, 2), 800);
}

TEST_F(Display, NumberedErrors) {
  struct Case {
    std::string sections;
    int message;
  };
  const Case cases[] = {
      {"$$D.C\n$PLO:\nY=V(2);\nEND;\n", 186},
      {"$$TRA\n$PLO:\nFFT;\nEND;\n", 182},
      {"$$A.C\n$PLO:\nMODE=FFT;\nEND;\n", 182},
      {"$$PER\n$PLO:\nFFT;\nEND;\n", 421},
      {"$$A.C\n$PLO:\nIMPULSE;\nEND;\n", 421},
      {"$$TRA\n$PLO:\nY=V(2);\nFFT;\nEND;\n", 183},
      {"$$TRA\n$PLO:\nY=V(2)!;\nEND;\n", 187},
      {"$$TRA\n$PLO:\nZ=V(2);\nEND;\n", 389},
      {"$$TRA\n$PLO:\nV(2);\nEND;\n", 30},
      {"$$TRA\n$PLO:\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(3);\nEND;\n", 434},
      // Four Y and an X fill the table; an X other than TIME is then one curve too many for the
      // display, which keeps TIME beside them.
      {"$$TRA\n$PLO:\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(2);\nX=V(3);\nEND;\n", 434},
      {"$$TRA\n$PLO:\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(2);\nX=TIME;\nEND;\n", 0},
      {"$$TRA\n$PLO:\nX=V(2);\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(2);\nY=V(3);\nEND;\n", 434},
      {"$$TRA\n$PLO:\nX=V(2);\nX=V(3);\nEND;\n", 464},
      {"$$TRA\n$PLO:\nY(1,2,3,4)=V(2);\nEND;\n", 220},
      {"$$TRA\n$PLO:\nY(a,5)=V(2);\nEND;\n", 14},
      {"$$A.C\n$PLO:\nY=TIME;\nEND;\n", 388},
      {"$$TRA\n$PLO:\nY=FREQ;\nEND;\n", 388},
      {"$$TRA\n$PLO:\nY=HARMONIC;\nEND;\n", 388},
      {"$$A.C\n$PLO:\nY=FREQ;\nEND;\n", 115},
      {"$$TRA\n$PLO:\nY=V(*);\nEND;\n", 141},
      {"$$TRA\n$PLO:\nY=I(R1)';\nEND;\n", 755},
      {"$$TRA\n$PLO:\nY=V(2);\nEND;\nY=V(3);\n", 0},
      {"$$TRA\n$PLO:\nY=V(2);\nY=V(3)\n", 4},
      {"$$TRA\n$PLO:\nY=V(2);\n$OUT:\nEND;\n", 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sections);
    EXPECT_EQ(Decode(c.sections), c.message);
  }
}

}  // namespace
}  // namespace tirmex
