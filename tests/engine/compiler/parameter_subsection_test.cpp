// Analysis parameters, $PAR: the parameter rows, the interval records and the
// interval table, the defaults completed at END, the last-solution dump, and
// the SWEEP, ACCEPT and METHOD lists with their parameter references; the
// numbered errors with their positions.
#include "engine/compiler/parameter_subsection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/compiler/control_lists.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

// A network with value components (RV, RW, RX), resistors and a USERBLOC (which
// stands in for the sources of an AC section), and $CON parameters, one of them
// computed by an expression; without and with an output of the description
// (which every analysis shares, so that none lacks outputs at $$STOP).
const std::string kBareDescription =
    "$$DES\n$CON:\nP1=5;\nP2=2*P1;\nEND;\n$NET:\nR1(A,0)=1k;\nRV=10;\nRW=5;"
    "\nRX=2;\nR2(A,0)=RV*RW*RX;\n"
    "USERBLOC(A,0)=SIN(PI);\nEND;\n";
const std::string kDescription = kBareDescription + "$OUT:\nV(A);\nEND;\n";

class AnalysisParameters : public CompilerSession {
 protected:
  // Decodes the network and the given analysis sections; the message number (0
  // for none).
  int Decode(const std::string &sections) { return DecodeMessage(kDescription + sections + "$$STOP\n"); }
  int DecodeWithoutOutputs(const std::string &sections) {
    return DecodeMessage(kBareDescription + sections + "$$STOP\n");
  }
  // The same, with the interactive windows that ACCEPT needs.
  int DecodeInteractive(const std::string &sections) {
    StartSession();
    PutDescription(kDescription + sections + "$$STOP\n");
    OPTCOM.batch = 0;
    CompilerSession::Decode();
    return RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0;
  }
  static std::vector<double> Interval(int n) {
    const OutputInterval interval(n);
    return {interval.Start(), interval.Stop(), interval.Step(), interval.Logarithmic()};
  }
  static std::vector<double> Record(int k) {
    const AnalysisInterval record(k);
    return {record.Start(), record.Stop(), record.Step(), record.Logarithmic()};
  }
  static std::vector<int> List(int header) {
    std::vector<int> words;
    if (header <= 0) return words;
    for (int p = header; p <= ControlCodeEnd(); ++p) words.push_back(ControlWord(p));
    return words;
  }
  static int Component(const char *name) {
    int slot = 0, index = 0;
    NAMPOS(name, slot, 0, index);
    return index;
  }
  static int Register(const char *name) {
    int top = RUNCOM.rangeTop(5), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kForward, kSearch) == 1 ? B + slot - RUNCOM.rangeStart(5) + 1
                                                                                 : 0;
  }
};

TEST_F(AnalysisParameters, TransientIntervalsAndParameters) {
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,10m,10u;\nERROR=1m;\nHMAX=PI;\nDUMP;"
                   "\nNOEXPLICIT;\nEND;\n"),
            0);
  ASSERT_EQ(RUNCOM.NINTVL, 1);
  EXPECT_EQ(OutputInterval(1).Kind(), kTransientKind);
  EXPECT_EQ(OutputInterval(1).Type(), kIntervalPlain);
  EXPECT_EQ(Interval(1), (std::vector<double>{0, 10e-3, 10e-6, 0}));
  EXPECT_EQ(Record(kTransientKind), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(AnalysisTimeRange(1), 0);
  EXPECT_EQ(AnalysisTimeRange(2), 10e-3);
  EXPECT_EQ(RUNCOM.PAR(1, kTransientKind), 1e-3);
  EXPECT_DOUBLE_EQ(RUNCOM.PAR(7, kTransientKind), 3.14159265358979);
  EXPECT_EQ(RUNCOM.PAR(11, kTransientKind), 1.0);
  EXPECT_EQ(RUNCOM.PAR(22, kTransientKind), 1.0);
  // The other rows keep their defaults; values of $PAR take no room in the
  // register.
  EXPECT_EQ(RUNCOM.PAR(1, kDcKind), 1e-8);
  EXPECT_GT(RUNCOM.laststepRegister, 0);
  const int registers = RUNCOM.registerCount;
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,1.2345,0.0777;\nERROR=1.2345;\nHMAX=7."
                   "77;\nEND;\n"),
            0);
  EXPECT_EQ(RUNCOM.registerCount, registers);

  // Two values: the step is the whole span; a file-bound interval in ASCII
  // form.
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,10m;\nFILE/"
                   "ASCII=<res.txt>:(TIME=1m,2m,0.5m);\nEND;\n"),
            0);
  ASSERT_EQ(RUNCOM.NINTVL, 2);
  EXPECT_EQ(Interval(1), (std::vector<double>{0, 10e-3, 10e-3, 0}));
  EXPECT_EQ(OutputInterval(2).Type(), -kIntervalFile);
  EXPECT_EQ(Interval(2), (std::vector<double>{1e-3, 2e-3, 0.5e-3, 0}));
  EXPECT_EQ(RUNCOM.intervalFileName.Trimmed(), "res.txt");
  EXPECT_EQ(AnalysisTimeRange(2), 10e-3);

  // PERIOD alone makes the interval of one period.
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nPERIOD=2m;\nEVENTIN;\nEND;\n"), 0);
  ASSERT_EQ(RUNCOM.NINTVL, 1);
  EXPECT_EQ(Interval(1), (std::vector<double>{0, 2e-3, 2e-3, 0}));
  EXPECT_EQ(Record(kTransientKind), (std::vector<double>{0, 2e-3, 2e-3, 0}));
  EXPECT_EQ(RUNCOM.eventUnits(kTransientKind), 1);
}

TEST_F(AnalysisParameters, AcAndDcIntervalRecords) {
  ASSERT_EQ(Decode("$$A.C\n$PAR:\nFREQ=10,100K,LOG:10;\nEND;\n"), 0);
  EXPECT_EQ(Record(kAcKind), (std::vector<double>{10, 100e3, 10, 1}));
  EXPECT_EQ(RUNCOM.NINTVL, 1);
  EXPECT_EQ(OutputInterval(1).Kind(), kAcKind);
  // A logarithmic start of 0 becomes stop / 10000; the last FREQ counts.
  ASSERT_EQ(Decode("$$A.C\n$PAR:\nFREQ=1,2;\nFREQ=0,1M,LOG:10;\nEND;\n"), 0);
  EXPECT_EQ(Record(kAcKind), (std::vector<double>{100, 1e6, 10, 1}));
  // An OMEGA range is kept as the frequencies it stands for (w / 2 pi), linear or by decades; a
  // logarithmic start of 0 becomes stop / 10000 as for FREQ, a linear one stays.
  constexpr double kTwoPi = 6.283185307179586;
  struct OmegaCase {
    const char *statement;
    std::vector<double> record;
  } omegaCases[] = {
      {"OMEGA=1,1K,10;", {1 / kTwoPi, 1000 / kTwoPi, 10 / kTwoPi, 0}},
      {"OMEGA=0,1K,100;", {0, 1000 / kTwoPi, 100 / kTwoPi, 0}},
      {"OMEGA=0,1K;", {0, 1000 / kTwoPi, 1000 / kTwoPi, 0}},
      {"OMEGA=1K;", {1000 / kTwoPi, 1000 / kTwoPi, 1000 / kTwoPi, 0}},
      {"OMEGA=0,1K,LOG:10;", {0.1 / kTwoPi, 1000 / kTwoPi, 10, 1}},
      {"OMEGA=10,1M,LOG:5;", {10 / kTwoPi, 1e6 / kTwoPi, 5, 1}},
  };
  for (const OmegaCase &c : omegaCases) {
    SCOPED_TRACE(c.statement);
    ASSERT_EQ(Decode(std::string("$$A.C\n$PAR:\n") + c.statement + "\nEND;\n"), 0);
    const std::vector<double> record = Record(kAcKind);
    ASSERT_EQ(record.size(), c.record.size());
    for (std::size_t w = 0; w < record.size(); ++w) EXPECT_NEAR(record[w], c.record[w], 1e-12 * c.record[1]) << w;
  }
  // A logarithmic range still needs a stop and a count per decade.
  EXPECT_EQ(Decode("$$A.C\n$PAR:\nOMEGA=0,0,LOG:10;\nEND;\n"), 431);
  EXPECT_EQ(Decode("$$A.C\n$PAR:\nOMEGA=1,1K,LOG:0;\nEND;\n"), 431);
  EXPECT_EQ(Decode("$$A.C\n$PAR:\nFREQ=1,1K,LOG:0;\nEND;\n"), 431);
  EXPECT_EQ(Decode("$$TRA\n$PAR:\nOMEGA=1,1K,10;\nEND;\n"), 401);
  // POLZER alone takes the geometric mean of the interval (the missing outputs
  // are reported at $$STOP).
  EXPECT_EQ(DecodeWithoutOutputs("$$A.C\n$PAR:\nFREQ=10,1000,10;\nPOLZER;\nEND;\n"), 107);
  EXPECT_DOUBLE_EQ(RUNCOM.PAR(13, kAcKind), 100);
  EXPECT_EQ(DecodeWithoutOutputs("$$A.C\n$PAR:\nPOLZER=5;\nEND;\n"), 107);
  EXPECT_EQ(RUNCOM.PAR(13, kAcKind), 5);
  // A negative bound gives no square root of a negative number.
  EXPECT_EQ(DecodeWithoutOutputs("$$A.C\n$PAR:\nFREQ=-10,1000,10;\nPOLZER;\nEND;\n"), 107);
  EXPECT_DOUBLE_EQ(RUNCOM.PAR(13, kAcKind), 100);
  // In DC an interval keyword sets the DC record and the flag; MAXIT goes to
  // row 1 entry 9.
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nTIME=5m;\nMAXIT=100;\nELOCK;\nEND;\n"), 0);
  EXPECT_EQ(Record(kDcKind), (std::vector<double>{5e-3, 5e-3, 5e-3, 0}));
  EXPECT_EQ(RUNCOM.dcIndependentGiven, 1);
  EXPECT_EQ(RUNCOM.NINTVL, 0);
  EXPECT_EQ(RUNCOM.PAR(9, kDcKind), 100);
  EXPECT_EQ(RUNCOM.PAR(21, kDcKind), 1.0);
  // Any tolerance from what double resolves on is taken.
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nERROR=1E-15;\nEND;\n"), 0);
  EXPECT_DOUBLE_EQ(RUNCOM.PAR(1, kDcKind), 1e-15);
}

TEST_F(AnalysisParameters, PeriodicSteadyState) {
  // The FFT asks for outputs that the spectrum can use, which $$STOP finds
  // missing.
  ASSERT_EQ(DecodeWithoutOutputs("$$PER\n$PAR:\nPERIOD=1m;\nFFT;\nEND;\n"), 132);
  ASSERT_EQ(RUNCOM.NINTVL, 2);
  EXPECT_EQ(OutputInterval(1).Type(), kIntervalPlain);
  EXPECT_EQ(Interval(1), (std::vector<double>{0, 1e-3, 1e-3, 0}));
  EXPECT_EQ(OutputInterval(2).Type(), kIntervalFftGrid);
  EXPECT_EQ(Interval(2), (std::vector<double>{0, 1e-3, 1e-3 / 1024, 0}));
  EXPECT_EQ(RUNCOM.PAR(12, kPeriodicKind), 1.0);
}

// The period range of an interval: a $PAR interval is bound to no range, so that a periodic
// transient writes it in every period (a range of 0 to 0 would end its rows after the first).
TEST_F(AnalysisParameters, ParameterIntervalsWriteInEveryPeriod) {
  struct Case {
    const char *section;
    int message;
    int intervals;
  } cases[] = {
      {"$$TRA\n$PAR:\nTIME=0,10m,1m;\nPERIOD=1m;\nNPER=3;\nEND;\n", 0, 1},
      {"$$TRA\n$PAR:\nTIME=0,10m;\nFILE/ASCII=<res.txt>:(TIME=1m,2m,0.5m);\nEND;\n", 0, 2},
      {"$$TRA\n$PAR:\nFILE=<res.bin>:(TIME=0,2m,0.5m);\nPERIOD=2m;\nEND;\n", 0, 1},
      {"$$TRA\n$PAR:\nPERIOD=2m;\nEND;\n", 0, 1},
      {"$$PER\n$PAR:\nPERIOD=1m;\nFFT;\nEND;\n", 132, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    // The spectrum asks for outputs that $$STOP finds missing.
    ASSERT_EQ(c.message == 0 ? Decode(c.section) : DecodeWithoutOutputs(c.section), c.message);
    ASSERT_EQ(RUNCOM.NINTVL, c.intervals);
    for (int n = 1; n <= c.intervals; ++n) {
      EXPECT_EQ(OutputInterval(n).FirstPeriod(), kEveryPeriod) << n;
      EXPECT_EQ(OutputInterval(n).LastPeriod(), kEveryPeriod) << n;
    }
  }
}

TEST_F(AnalysisParameters, VariableBindings) {
  const std::string network = "$$DES\n$NET:\nR1(A,0)=1k;\n%TOL=1m;\nEND;\n$OUT:\nV(A);\nEND;\n";
  ASSERT_EQ(DecodeMessage(network + "$$TRA\n$PAR:\nTIME=0,1;\nERROR=TOL;\nEND;\n$$STOP\n"), 0);
  EXPECT_GT(RUNCOM.parameterBindings(1), 0);
  EXPECT_EQ(RUNCOM.parameterBindingFlag, 1);
  EXPECT_EQ(DecodeMessage(network + "$$TRA\n$PAR:\nTIME=0,1;\nNEXTRAP=TOL;\nEND;\n$$STOP\n"), 229);
  // In DC a variable is not a value.
  EXPECT_EQ(DecodeMessage(network + "$$D.C\n$PAR:\nERROR=TOL;\nEND;\n$$STOP\n"), 14);
}

TEST_F(AnalysisParameters, LastDumpRequests) {
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nLASTDUMP;\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.lastDumpRequest, B + 1);
  EXPECT_EQ(std::string(RUNCOM.dumpNamePool.View().substr(0, 9)), std::string("LAST.DAT\0", 9));
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,1;\nLASTDUMP/ASCII=<sol.txt>;\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.lastDumpRequest, -(2 * B + 1));
  EXPECT_EQ(std::string(RUNCOM.dumpNamePool.View().substr(0, 8)), std::string("sol.txt\0", 8));
  EXPECT_EQ(Decode("$$D.C\n$PAR:\nLASTDUMP;\nEND;\n$$TRA\n$PAR:\nTIME=0,1;"
                   "\nLASTDUMP;\nEND;\n"),
            420);
  EXPECT_EQ(Decode("$$D.C\n$PAR:\nLASTDUMP=sol.txt;\nEND;\n"), 35);
  const std::string line(70, 'a');
  EXPECT_EQ(Decode("$$D.C\n$PAR:\nLASTDUMP=<" + line + "\n" + line + "\n" + line + "\n" + line + ">;\nEND;\n"), 231);
}

TEST_F(AnalysisParameters, SweepLevels) {
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nSWEEP((RV=0,10,1),RW=1,3,1);\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.dcSweepKind, 0);
  EXPECT_EQ(RUNCOM.dcSweepCode, Component("RV"));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(RUNCOM.dcSweepValues(i), (std::vector<double>{0, 10, 1, 0})[i - 1]) << i;
  // The outer level: a header of 3 x levels, the reference and four reserved
  // words; twelve values.
  EXPECT_EQ(List(RUNCOM.IPSWEP(1, kDcKind)), (std::vector<int>{3, 0, Component("RW"), 0, 0, 0, 0}));
  const ParameterList levels(ControlCodeStore(), RUNCOM.IPSWEP(1, kDcKind));
  EXPECT_EQ(levels.Count(), ParameterList::kSweepLevelPairs);
  EXPECT_EQ(levels.Kind(1), 0);
  EXPECT_EQ(levels.Code(1), Component("RW"));
  // The values follow the registers in VV from IPSWEP(3, k) on.
  EXPECT_EQ(VV(RUNCOM.IPSWEP(3, kDcKind)), 1.0);
  EXPECT_EQ(VV(RUNCOM.IPSWEP(3, kDcKind) + 1), 3.0);
  EXPECT_EQ(OuterSweepValues(0), 12);
  EXPECT_EQ(OuterSweepValues(1), 1);
  EXPECT_EQ(OuterSweepValues(2), 3);
  EXPECT_EQ(OuterSweepValues(3), 1);

  // Three levels in DC, a $CON parameter and a branch among them; a logarithmic
  // level.
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nSWEEP(((P1=1,100,LOG:2),BRANCH(R1)=1,2,0.5),"
                   "RX=1,2);\nEND;\n"),
            0);
  EXPECT_EQ(RUNCOM.dcSweepKind, 9);
  EXPECT_EQ(RUNCOM.dcSweepCode, Register("P1"));
  EXPECT_EQ(RUNCOM.dcSweepValues(4), 1.0);
  EXPECT_EQ(List(RUNCOM.IPSWEP(1, kDcKind)),
            (std::vector<int>{6, 7, Component("R1"), 0, 0, 0, 0, 0, Component("RX"), 0, 0, 0, 0}));
  EXPECT_EQ(OuterSweepValues(0), 24);

  // A transient sweep is one outer level; a single value is one point, whatever
  // it is.
  ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,1;\nSWEEP(RV=1,2,0.5);\nEND;\n"), 0);
  EXPECT_EQ(List(RUNCOM.IPSWEP(1, kTransientKind)), (std::vector<int>{3, 0, Component("RV"), 0, 0, 0, 0}));
  EXPECT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,1;\nSWEEP(RV=0);\nEND;\n"), 0);
  EXPECT_EQ(Decode("$$A.C\n$PAR:\nFREQ=1,10;\nSWEEP(RV=1,2,0);\nEND;\n"), 432);
}

TEST_F(AnalysisParameters, AcceptAndMethodLists) {
  ASSERT_EQ(DecodeInteractive("$$D.C\n$PAR:\nACCEPT(RV);\nACCEPT(P1);\nMETHOD="
                              "CONTIN(20,RW,RX);\nEND;\n"),
            0);
  EXPECT_EQ(List(RUNCOM.IPACC(1, kDcKind)).size(), 10u);
  const ParameterList accepted(ControlCodeStore(), RUNCOM.IPACC(1, kDcKind));
  EXPECT_EQ(accepted.Count(), 2);
  EXPECT_EQ(accepted.Kind(1), 0);
  EXPECT_EQ(accepted.Code(1), Component("RV"));
  EXPECT_EQ(accepted.Kind(2), 9);
  EXPECT_EQ(accepted.Code(2), Register("P1"));
  EXPECT_EQ(RUNCOM.dcMethod, kContinuationMethod);
  EXPECT_EQ(RUNCOM.KONTIN, 20);
  EXPECT_EQ(List(RUNCOM.IPCOME(1)), (std::vector<int>{2, 0, Component("RW"), 0, Component("RX")}));
  // At most five ACCEPT statements, each naming another parameter than the
  // SWEEP and ACCEPT before it.
  EXPECT_EQ(DecodeInteractive("$$D.C\n$PAR:\nACCEPT(RV);\nACCEPT(RW);\nACCEPT(RX);\nACCEPT(P1);\n"
                              "ACCEPT(BRANCH(R1));\nACCEPT(RV);\nEND;\n"),
            234);
  EXPECT_EQ(DecodeInteractive("$$D.C\n$PAR:\nSWEEP(RV=0,1,1);\nACCEPT(RV);\nEND;\n"), 433);
  EXPECT_EQ(DecodeInteractive("$$D.C\n$PAR:\nACCEPT(RW);\nACCEPT(RW);\nEND;\n"), 433);

  ASSERT_EQ(Decode("$$D.C\n$PAR:\nMETHOD=CONTIN(RV);\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.KONTIN, 10);
  EXPECT_EQ(List(RUNCOM.IPCOME(1)), (std::vector<int>{1, 0, Component("RV")}));
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nMETHOD=TRANSIENT(1m);\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.dcMethod, kTransientMethod);
  EXPECT_EQ(RUNCOM.transiArgument, 1e-3);
  ASSERT_EQ(Decode("$$D.C\n$PAR:\nMETHOD=HYBRID;\nEND;\n"), 0);
  EXPECT_EQ(RUNCOM.dcMethod, kHybridMethod);
  EXPECT_EQ(RUNCOM.IPCOME(1), 0);
}

struct ErrorCase {
  const char *what;
  const char *statements;  // the statements of $PAR after the section head
  int message;
  int line;  // the line of the statement in error (0: not checked)
};

TEST_F(AnalysisParameters, NumberedErrorsWithTheirPositions) {
  // The description's lines before the section: 16; the section head is line
  // 17, $PAR: line 18.
  const ErrorCase cases[] = {
      {"transient without sweep", "$$TRA\n$PAR:\nERROR=1m;\nEND;\n", 407, 0},
      {"periodic without PERIOD", "$$PER\n$PAR:\nQ=2;\nEND;\n", 405, 0},
      {"PERIOD 0", "$$PER\n$PAR:\nPERIOD=0;\nEND;\n", 406, 0},
      {"too many periods", "$$PER\n$PAR:\nPERIOD=1;\nNEXTRAP=0;\nQ=51;\nEND;\n", 242, 0},
      {"too many periods with extrapolation", "$$PER\n$PAR:\nPERIOD=1;\nQ=40;\nNPER=6;\nEND;\n", 243, 0},
      {"single TIME value", "$$TRA\n$PAR:\nTIME=5m;\nEND;\n", 194, 19},
      {"TIME in AC", "$$A.C\n$PAR:\nTIME=0,1;\nEND;\n", 401, 19},
      {"FREQ in transient", "$$TRA\n$PAR:\nFREQ=0,1;\nEND;\n", 401, 19},
      {"unknown keyword", "$$D.C\n$PAR:\nMAXITER=100;\nEND;\n", 399, 19},
      {"flag with a value", "$$TRA\n$PAR:\nTIME=0,1;\nFFT=1;\nEND;\n", 404, 20},
      {"value missing", "$$TRA\n$PAR:\nTIME=0,1;\nERROR;\nEND;\n", 400, 20},
      {"interval without value", "$$TRA\n$PAR:\nTIME;\nEND;\n", 400, 19},
      {"four values", "$$TRA\n$PAR:\nTIME=0,1,2,3;\nEND;\n", 230, 19},
      {"LOG misplaced", "$$A.C\n$PAR:\nFREQ=1,LOG:10;\nEND;\n", 402, 19},
      {"LOG with a zero step", "$$A.C\n$PAR:\nFREQ=1,10,LOG:0;\nEND;\n", 431, 19},
      {"not a number", "$$D.C\n$PAR:\nERROR=ABC;\nEND;\n", 14, 19},
      {"interval value not a number", "$$TRA\n$PAR:\nTIME=0,1m,ABC;\nEND;\n", 14, 19},
      {"value too long", "$$D.C\n$PAR:\nERROR=1234567890123456789012345678901234;\nEND;\n", 299, 19},
      {"ELOCK outside DC", "$$TRA\n$PAR:\nTIME=0,1;\nELOCK;\nEND;\n", 261, 20},
      {"EVENTIN in DC", "$$D.C\n$PAR:\nEVENTIN;\nEND;\n", 140, 19},
      {"ERROR 0", "$$TRA\n$PAR:\nTIME=0,1;\nERROR=0;\nEND;\n", 629, 20},
      {"ERROR below 0", "$$D.C\n$PAR:\nERROR=-1E-30;\nEND;\n", 629, 19},
      {"ERROR below what double resolves", "$$D.C\n$PAR:\nERROR=9.9E-16;\nEND;\n", 629, 19},
      {"ERROR below 0 in a periodic section", "$$PER\n$PAR:\nPERIOD=1;\nERROR=-1;\nEND;\n", 629, 20},
      {"comma between statements", "$$D.C\n$PAR:\nERROR=1,MAXIT=2;\nEND;\n", 15, 19},
      {"unbalanced parentheses", "$$D.C\n$PAR:\nSWEEP((RV=0,1,1);\nEND;\n", 78, 19},
      {"LABEL", "$$TRA\n$PAR:\nTIME=0,1,LABEL=X;\nEND;\n", 377, 19},
      {"FILE option too long", "$$TRA\n$PAR:\nFILE/ASCIIX=<a>:(TIME=0,1);\nEND;\n", 73, 19},
      {"FILE option unknown", "$$TRA\n$PAR:\nFILE/BIN=<a>:(TIME=0,1);\nEND;\n", 74, 19},
      {"second interval file", "$$TRA\n$PAR:\nFILE=<a>:(TIME=0,1);\nFILE=<b>:(TIME=0,1);\nEND;\n", 403, 20},
      {"END missing", "$$D.C\n$PAR:\nMAXIT=2;\n$OUT:\nEND;\n", 112, 0},
      {"statement cut off by $", "$$D.C\n$PAR:\nMAXIT=2\n$OUT:\nEND;\n", 4, 0},
      {"SWEEP in periodic", "$$PER\n$PAR:\nPERIOD=1;\nSWEEP(RV=1,2,1);\nEND;\n", 426, 20},
      {"four sweep levels",
       "$$D.C\n$PAR:\nSWEEP((((RV=0,1,1),RW=1,2,1),RX=1,2,1),P1=1,2,1);\nEND;"
       "\n",
       396, 19},
      {"two levels in transient", "$$TRA\n$PAR:\nTIME=0,1;\nSWEEP((RV=1,2),RW=1,2);\nEND;\n", 429, 20},
      {"text after the sweep", "$$D.C\n$PAR:\nSWEEP(RV=0,1,1)X;\nEND;\n", 36, 19},
      {"level without =", "$$D.C\n$PAR:\nSWEEP(RV);\nEND;\n", 4, 19},
      {"four sweep values", "$$D.C\n$PAR:\nSWEEP(RV=0,1,1,1);\nEND;\n", 227, 19},
      {"LOG:0 in a sweep", "$$D.C\n$PAR:\nSWEEP(RV=1,10,LOG:0);\nEND;\n", 430, 19},
      {"LOG:n not an integer", "$$D.C\n$PAR:\nSWEEP(RV=1,10,LOG:2.5);\nEND;\n", 430, 19},
      {"sweep value not a number", "$$D.C\n$PAR:\nSWEEP(RV=0,X,1);\nEND;\n", 14, 19},
      {"logarithmic bound 0", "$$D.C\n$PAR:\nSWEEP(RV=0,10,LOG:2);\nEND;\n", 431, 19},
      {"six outer points", "$$D.C\n$PAR:\nSWEEP((RV=0,10,1),RW=1,10,1);\nEND;\n", 432, 19},
      {"sweep and accept of one parameter", "$$D.C\n$PAR:\nSWEEP(RV=0,1,1);\nSWEEP(RV=0,2,1);\nEND;\n", 433, 20},
      {"ACCEPT in periodic", "$$PER\n$PAR:\nPERIOD=1;\nACCEPT(RV);\nEND;\n", 425, 20},
      {"ACCEPT in batch", "$$D.C\n$PAR:\nACCEPT(RV);\nEND;\n", 427, 19},
      {"METHOD outside DC", "$$TRA\n$PAR:\nTIME=0,1;\nMETHOD=NEWTON;\nEND;\n", 39, 20},
      {"METHOD twice", "$$D.C\n$PAR:\nMETHOD=NEWTON;\nMETHOD=HYBRID;\nEND;\n", 45, 20},
      {"unknown method", "$$D.C\n$PAR:\nMETHOD=NEWT;\nEND;\n", 40, 19},
      {"CONTIN without list", "$$D.C\n$PAR:\nMETHOD=CONTIN;\nEND;\n", 43, 19},
      {"CONTIN with a count only", "$$D.C\n$PAR:\nMETHOD=CONTIN(5);\nEND;\n", 43, 19},
      {"CONTIN with zero steps", "$$D.C\n$PAR:\nMETHOD=CONTIN(0,RV);\nEND;\n", 756, 19},
      {"TRANSI not closed", "$$D.C\n$PAR:\nMETHOD=TRANSI(1m;\nEND;\n", 756, 19},
      {"CONTIN list not closed", "$$D.C\n$PAR:\nMETHOD=CONTIN(5,RV;\nEND;\n", 44, 19},
      {"unbalanced outside METHOD", "$$D.C\n$PAR:\nERROR=(1E-6;\nEND;\n", 78, 19},
      {"TRANSI not a number", "$$D.C\n$PAR:\nMETHOD=TRANSI(A);\nEND;\n", 757, 19},
      {"GETPAR: node voltage", "$$D.C\n$PAR:\nSWEEP(V(A)=0,1,1);\nEND;\n", 397, 19},
      {"GETPAR: unknown path", "$$D.C\n$PAR:\nSWEEP(X1(RV)=0,1,1);\nEND;\n", 368, 19},
      {"GETPAR: not a value component", "$$D.C\n$PAR:\nSWEEP(R1=0,1,1);\nEND;\n", 398, 19},
      {"GETPAR: undefined", "$$D.C\n$PAR:\nSWEEP(NOPE=0,1,1);\nEND;\n", 380, 19},
      {"GETPAR: computed parameter", "$$D.C\n$PAR:\nSWEEP(P2=0,1,1);\nEND;\n", 422, 19},
      {"GETPAR: computed component", "$$D.C\n$PAR:\nSWEEP(BRANCH(R2)=0,1,1);\nEND;\n", 422, 19},
      {"GETPAR: a number", "$$D.C\n$PAR:\nSWEEP(5=0,1,1);\nEND;\n", 46, 19},
      {"GETPAR: wildcard", "$$D.C\n$PAR:\nSWEEP(R*=0,1,1);\nEND;\n", 141, 19},
      {"GETPAR: matrix", "$$D.C\n$PAR:\nSWEEP(M.(1,2)=0,1,1);\nEND;\n", 271, 19},
  };
  for (const ErrorCase &c : cases) {
    EXPECT_EQ(Decode(c.statements), c.message) << c.what;
    if (c.line > 0) {
      EXPECT_EQ(ERRCOM.inputLineNumber, c.line) << c.what;
    }
  }
}

TEST_F(AnalysisParameters, MatrixElementReferences) {
  // K of $CON holds elements 1 to 6, the last computed from P1; G of the network elements 7 and 8.
  const std::string description =
      "$$DES\n$CON:\nP1=5;\nMAT(K)(2,3)=(1,2,3,4,5,P1);\nEND;\n$NET:\nR1(A,0)=1k;\n"
      "MAT(G)(1,2)=(3,4);\nEND;\n$OUT:\nV(A);\nEND;\n";
  auto decode = [&](const std::string &statement) {
    return DecodeMessage(description + "$$D.C\n$PAR:\n" + statement + "\nEND;\n$$STOP\n");
  };
  ASSERT_EQ(decode("SWEEP(K.(2,1)=0,1,1);"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(RUNCOM.dcSweepKind, 9);
  EXPECT_EQ(RUNCOM.dcSweepCode, Register("__000004"));
  ASSERT_NE(Register("__000004"), 0);
  ASSERT_EQ(decode("SWEEP((G.(1,2)=0,1,1),K.(1,3)=1,2,1);"), 0) << ERRCOM.messageNumber;
  EXPECT_EQ(RUNCOM.dcSweepKind, 0);
  EXPECT_EQ(RUNCOM.dcSweepCode, Component("__000008"));
  ASSERT_GT(Component("__000008"), 0);
  EXPECT_EQ(List(RUNCOM.IPSWEP(1, kDcKind)), (std::vector<int>{3, 9, Register("__000003"), 0, 0, 0, 0}));
  // The same element named two ways is one parameter.
  EXPECT_EQ(decode("SWEEP((K.(1,1)=0,1,1),__000001=1,2,1);"), 433);

  const struct {
    const char *statement;
    int message;
  } cases[] = {
      {"SWEEP(N.(1,1)=0,1,1);", 271},
      {"SWEEP(X1(K.(1,1))=0,1,1);", 271},
      {"SWEEP(K.(1.5,1)=0,1,1);", 494},
      {"SWEEP(K.(1,X)=0,1,1);", 494},
      {"SWEEP(K.(1)=0,1,1);", 494},
      {"SWEEP(K.(1,4)=0,1,1);", 267},
      {"SWEEP(K.(3,4)=0,1,1);", 267},
      {"SWEEP(K.(3,1)=0,1,1);", 268},
      {"SWEEP(K.(0,1)=0,1,1);", 268},
      {"SWEEP(K.(2,3)=0,1,1);", 422},
  };
  for (const auto &c : cases) EXPECT_EQ(decode(c.statement), c.message) << c.statement;
}

// A list's count word is 0 from the moment the list is made, so a list left
// empty counts 0.
TEST_F(AnalysisParameters, ListsCountFromTheirCreation) {
  EXPECT_EQ(Decode("$$D.C\n$PAR:\nMETHOD=CONTIN(5);\nEND;\n"), 43);
  ASSERT_GT(RUNCOM.IPCOME(1), 0);
  EXPECT_EQ(ControlWord(RUNCOM.IPCOME(1)), 0);
  EXPECT_EQ(DecodeInteractive("$$TRA\n$PAR:\nTIME=0,1;\nACCEPT(NOPE);\nEND;\n"), 380);
  ASSERT_GT(RUNCOM.IPACC(1, kTransientKind), 0);
  EXPECT_EQ(ControlWord(RUNCOM.IPACC(1, kTransientKind)), 0);
}

// The interval table, the outer sweep values and the list store are bounded.
TEST_F(AnalysisParameters, TablesAreBounded) {
  std::string intervals = "$$TRA\n$PAR:\n";
  for (int i = 0; i < 11; ++i) intervals += "TIME=0,1;\n";
  EXPECT_EQ(Decode(intervals + "END;\n"), 213);
  EXPECT_EQ(RUNCOM.NINTVL, 10);
  // Every $PAR of a section adds its outer level: the 400 values hold 33 of
  // them.
  std::string sweeps = "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n";
  for (int i = 0; i < 34; ++i) sweeps += "$PAR:\nSWEEP(RV=1,2,1);\nEND;\n";
  EXPECT_EQ(Decode(sweeps), 213);
  EXPECT_EQ(OuterSweepValues(0), 33 * 12);

  // A SWEEP and an ACCEPT with the list store one word short of their entries.
  struct Case {
    const char *statement;
    ParamError (*decode)(ParameterSubsection &, int);
    int room;
  };
  const Case cases[] = {{"SWEEP(P1=1,2,1)", SweepStatement, 6}, {"ACCEPT(P1)", AcceptStatement, 2}};
  for (const Case &c : cases) {
    ASSERT_EQ(Decode("$$TRA\n$PAR:\nTIME=0,1;\nEND;\n"), 0);
    OPTCOM.batch = 0;
    ParameterSubsection subsection;
    subsection.kind = 2;
    const std::string text = c.statement;
    StatementBuffer = text;
    ListStore.count = kListStoreWords - c.room;
    EXPECT_EQ(c.decode(subsection, static_cast<int>(text.size())), kParamTableFull) << c.statement;
    EXPECT_EQ(ListStore.count, kListStoreWords) << c.statement;
  }
}

}  // namespace
}  // namespace tirmex
