// The AC driver in-process: the port matrix inversion against hand-inverted matrices, a sweep that a
// stop request ends, whose tables then hold only the rows that were solved, refused allocations, an
// output without an adjoint system and a second pass of an interactive run.
#include "engine/analyses/ac_analysis.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/evaluation_session.hpp"
#include "platform/file_units.hpp"
#include "support/allocation_failure.hpp"
#include "gui/app/display_state.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

using Complex = std::complex<double>;

// Blocks of four doubles (value pair, OMEGA pair), block (k, j) at (k - 1) + n (j - 1).
std::vector<double> Matrix(std::initializer_list<Complex> elements) {
  std::vector<double> m;
  for (Complex c : elements) m.insert(m.end(), {c.real(), c.imag(), 0.0, 0.0});
  return m;
}
Complex At(const std::vector<double>& m, int n, int k, int j) {
  const std::size_t b = 4 * static_cast<std::size_t>((k - 1) + n * (j - 1));
  return {m[b], m[b + 1]};
}

TEST(PortMatrix, MatnptInvertsOrdersOneAndTwoAndRefusesASingularMatrix) {
  {
    std::vector<double> m = Matrix({{0.0, 2.0}});
    ASSERT_EQ(MATNPT(1, m.data(), 0), 1);
    EXPECT_NEAR(std::abs(At(m, 1, 1, 1) - Complex(0.0, -0.5)), 0.0, 1e-15);
  }
  {
    // [a b; c d] stored column by column: (1,1), (2,1), (1,2), (2,2).
    const Complex a(1, 1), b(2, 0), c(0, -1), d(3, 2);
    std::vector<double> m = Matrix({a, c, b, d});
    ASSERT_EQ(MATNPT(2, m.data(), 0), 1);
    const Complex det = a * d - b * c;
    const Complex expected[2][2] = {{d / det, -b / det}, {-c / det, a / det}};
    for (int k = 1; k <= 2; ++k)
      for (int j = 1; j <= 2; ++j)
        EXPECT_LT(std::abs(At(m, 2, k, j) - expected[k - 1][j - 1]), 1e-14) << k << "," << j;
  }
  {
    // A zero column (a port on the reference) has no inverse; the matrix stays as it was.
    std::vector<double> m = Matrix({{0.01, 0}, {0, 0}, {0, 0}, {0, 0}});
    const std::vector<double> before = m;
    EXPECT_EQ(MATNPT(2, m.data(), 0), 0);
    EXPECT_EQ(m, before);
    std::vector<double> zero = Matrix({{0, 0}});
    EXPECT_EQ(MATNPT(1, zero.data(), 0), 0);
  }
}

class AcSweep : public EvaluationSession {};

// A ladder above order 100, so that every factorisation polls the user once per column.
std::string Ladder(int sections) {
  std::string network = "$NET:\nE1(N0,0)=0;\n";
  for (int k = 1; k <= sections; ++k)
    network += "R" + std::to_string(k) + "(N" + std::to_string(k - 1) + ",N" + std::to_string(k) + ")=1k;\nC" +
               std::to_string(k) + "(N" + std::to_string(k) + ",0)=1n;\n";
  return "Ladder\n$$DES\n" + network + "END;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1k,1M,LOG:1; END;\n" +
         "$OUT: V(N1); END;\n$$STOP\n";
}

TEST_F(AcSweep, AStoppedSweepPrintsOnlyTheSolvedRows) {
  ASSERT_TRUE(SetUpRun(Ladder(120))) << ERRCOM.messageNumber;
  const int n = N();
  ASSERT_GT(n, 100);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ac_listing_" + std::to_string(::getpid()) + ".txt")).string();
  constexpr int kUnit = 78;
  ASSERT_EQ(platform::OpenUnit(kUnit, path, platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  const int kept = RUNCOM.OutputUnit();
  RUNCOM.OutputUnit() = kUnit;
  RUNCOM.ConsoleUnit() = 0;
  // The LU polls once per 100 columns; the display's Stop is pressed before the sweep begins, so the
  // first point's factorisation stops it.
  OPTCOM.noWindows = 0;
  RUNCOM.IECHO = 1;
  RealTimeDisplay().runWindowsExist = 1;
  RealTimeDisplay().RunStatus = 0;
  RUNCOM.IMODE = kAcKind;
  const bool result = ACAnalysis(Description.acResults.Data(), N() + 1, Description.acSize);
  RealTimeDisplay().runWindowsExist = 0;
  RealTimeDisplay().RunStatus = 1;
  ClearPollScript();
  OPTCOM.noWindows = 1;
  RUNCOM.IECHO = 0;
  platform::FlushUnit(kUnit);
  std::vector<std::string> rows;
  bool sawHeading = false;
  {
    std::ifstream in(path);
    bool table = false;
    for (std::string line; std::getline(in, line);) {
      if (line.find("FREQ") != std::string::npos) table = sawHeading = true;
      else if (table && line.find_first_not_of(' ') != std::string::npos) rows.push_back(line);
    }
  }
  platform::CloseUnit(kUnit, true);
  RUNCOM.OutputUnit() = kept;
  EXPECT_TRUE(result);
  EXPECT_EQ(RUNCOM.KSTAT, 0);
  // No point was solved: the table has its heading and no row (four frequencies were planned).
  EXPECT_TRUE(sawHeading);
  EXPECT_TRUE(rows.empty()) << rows.front();
}

TEST_F(AcSweep, EveryRefusedAllocationEndsWithANumberedError) {
  const std::string text =
      "RC with sensitivities\n$$DES\n$CON: CV=1u; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=CV;\n"
      "J1(OUT,0)=1u*OMEGA*V(OUT);\nEND;\n$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1,10,3; POLZER=1; END;\n"
      "$POS: H=V(OUT)/V(IN); END;\n$OUT: V(OUT); (V(OUT),SEN(CV)); H; END;\n$$STOP\n";
  bool reachedTheEnd = false;
  int k = 0;
  for (; k < 400 && !reachedTheEnd; ++k) {
    ASSERT_TRUE(SetUpRun(text)) << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = 0;
    RUNCOM.IMODE = kAcKind;
    test::NothrowAllocationsBeforeFailure() = k;
    const bool ok = ACAnalysis(Description.acResults.Data(), N() + 1, Description.acSize);
    const bool refused = test::NothrowAllocationsBeforeFailure() == -1 && k >= 0;
    const int left = test::NothrowAllocationsBeforeFailure();
    test::NothrowAllocationsBeforeFailure() = -1;
    reachedTheEnd = left >= 0;
    if (!ok) {
      EXPECT_TRUE(refused) << k;
      EXPECT_GT(ERRCOM.messageNumber, 0) << "allocation " << k;
    }
    TearDown();
    SetUp();
  }
  EXPECT_TRUE(reachedTheEnd);
  // The driver, the outputs, the pole-zero arrays and the delay-free sweep take many arrays.
  EXPECT_GT(k, 10);
}

// The set-up of an AC run with each of its arrays refused in turn: every refusal ends the set-up,
// unwound, with a message; the run's hand-over (its AC result vectors, for the operating point and
// for the sweep), the output lists' growth and the list of component registers whose stamps the
// analyses walk each at their own exits.
TEST_F(AcSweep, EveryRefusedArrayOfTheSetUpEndsAtItsOwnExit) {
  const std::string text = "RC\n$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n"
                           "$SOU: E1=1; END;\n$PAR: FREQ=1,10,3; END;\n$OUT: V(OUT); V(IN); I(R1); END;\n$$STOP\n";
  struct Exit {
    std::string routine;
    int index, message;
    bool operator<(const Exit& o) const {
      return std::tie(routine, index, message) < std::tie(o.routine, o.index, o.message);
    }
  };
  std::multiset<Exit> exits;
  bool completed = false;
  for (int k = 0; k < 2000 && !completed; ++k) {
    SCOPED_TRACE(k);
    StartSession({"-B", "-noecho"});
    PutDescription(text);
    test::NothrowAllocationsBeforeFailure() = k;
    int none = 0;
    const bool ok = Decode() && matri(none) && AllocateJacobian() != 0 && conel() && InitializeNumOperations() != 0;
    const bool refused = test::NothrowAllocationsBeforeFailure() == -1;
    test::NothrowAllocationsBeforeFailure() = -1;
    completed = !refused;
    if (refused) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
      EXPECT_EQ(TRCSTK.depth, 0);
      ASSERT_GE(ERRCOM.traceDepth, 1);
      exits.insert({std::string(TRCSTK.entries(ERRCOM.traceDepth).Trimmed()), ERRCOM.errorIndex, ERRCOM.messageNumber});
    } else {
      EXPECT_TRUE(ok) << ERRCOM.messageNumber;
    }
    TearDown();
    SetUp();
  }
  ASSERT_TRUE(completed);
  EXPECT_EQ(exits.count({"data2c", 1, 910}), 2u);
  EXPECT_GE(exits.count({"OutEntry", 1, 863}), 1u);
  EXPECT_EQ(exits.count({"ConvertDataFromEngine", 5, 910}), 1u);
}

TEST_F(AcSweep, AnOutputWithoutAnAdjointSystemHasUndefinedSensitivities) {
  ASSERT_TRUE(SetUpRun("RC\n$$DES\n$CON: RV=1k; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=RV;\nC1(OUT,0)=1u;\nEND;\n"
                       "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1,1; END;\n$OUT: (V(OUT),SEN(RV)); (I(R1),SEN(RV)); END;\n"
                       "$$STOP\n"))
      << ERRCOM.messageNumber;
  ASSERT_EQ(AvailableOutputCount(kAcKind), 2);
  // The first output now names the source's register: a voltage source has no branch-current adjoint.
  AvailableOutput* a = GetAvailableOutput(kAcKind, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->ac.sens.Exists());
  a->adr1 = Components().LastWord(Number("E1"));
  a->adr2 = 0;
  RUNCOM.ConsoleUnit() = 0;
  RUNCOM.IMODE = kAcKind;
  ASSERT_TRUE(ACAnalysis(Description.acResults.Data(), N() + 1, Description.acSize)) << ERRCOM.messageNumber;
  for (long e = 0; e < 6; ++e) EXPECT_EQ(a->ac.sens(e), kNoValueMarker) << e;
  // The resistor's current still has its own, finite and not zero.
  const AvailableOutput* i = GetAvailableOutput(kAcKind, 2);
  ASSERT_NE(i, nullptr);
  EXPECT_NE(i->ac.sens(0), kNoValueMarker);
  EXPECT_NE(i->ac.sens(0), 0.0);
}

// The display's Continue runs the sweep again in the same run: the second pass loads the linear
// coefficients as the first did. At f = 1 / (2 pi RC) the divider gives 1 / (1 + j) both times.
TEST_F(AcSweep, ASecondPassOfAnInteractiveRunSolvesAsTheFirst) {
  ASSERT_TRUE(SetUpRun("RC\n$$DES\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n"
                       "$SOU: E1=1; END;\n$PAR: FREQ=159.15494309189535,159.15494309189535; END;\n$OUT: V(OUT); END;\n"
                       "$$STOP\n"))
      << ERRCOM.messageNumber;
  RUNCOM.ConsoleUnit() = 0;
  RUNCOM.IECHO = 1;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    RUNCOM.IMODE = kAcKind;
    ASSERT_TRUE(ACAnalysis(Description.acResults.Data(), N() + 1, Description.acSize)) << ERRCOM.messageNumber;
    EXPECT_GT(RUNCOM.KSTAT, 0);
    const AvailableOutput* v = GetAvailableOutput(kAcKind, 1);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->ac.column[0], 0.5, 1e-12);
    EXPECT_NEAR(v->ac.column[1], -0.5, 1e-12);
  }
  RUNCOM.IECHO = 0;
}

}  // namespace
}  // namespace tirmex
