// The DC operating point's initial values and saved solution: LASTDUMP writes every system variable
// at the solution (binary in the input directory, text by the name given), a later description's
// LASTOUT starts from it, the save survives a failed solve, and a file that cannot be opened is 147.
#include "engine/analyses/dc_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/result_printers.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/model/evaluation_session.hpp"
#include "support/closed_forms.hpp"
#include "support/table_output_feed.hpp"

namespace tirmex {
namespace {

using tirmex_test::LambertW;

class DcAnalysis : public EvaluationSession {
 protected:
  bool Run(const std::string& sections) {
    if (started_) ReleaseAll();
    started_ = true;
    const std::string text = "Saved solution\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n" +
                             sections + "$OUT: V(OUT); END;\n$$STOP\n";
    if (!SetUpRun(text)) return false;
    return PREDC();
  }
  std::string Read(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The records of a binary saved solution: each framed by its length, 80.
  std::vector<std::string> Records(const std::filesystem::path& file) const {
    const std::string bytes = Read(file);
    std::vector<std::string> records;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
      std::uint32_t head = 0, tail = 0;
      std::memcpy(&head, bytes.data() + at, 4);
      if (at + 8 + head > bytes.size()) break;
      std::memcpy(&tail, bytes.data() + at + 4 + head, 4);
      EXPECT_EQ(head, 80u);
      EXPECT_EQ(tail, head);
      records.push_back(bytes.substr(at + 4, head));
      at += 8 + head;
    }
    return records;
  }
  static std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
  bool started_ = false;
};

bool Has(const std::vector<std::string>& records, const std::string& record) {
  for (const std::string& r : records)
    if (r == record) return true;
  return false;
}

TEST_F(DcAnalysis, LastDumpWritesTheSolutionAndLastOutStartsFromIt) {
  ASSERT_TRUE(Run("$PAR:\nLASTDUMP;\nEND;\n")) << ERRCOM.messageNumber;
  const std::vector<std::string> records = Records(dir_ / "LAST.DAT");
  EXPECT_EQ(records.size(), static_cast<std::size_t>(RUNCOM.NSYSTO));
  EXPECT_TRUE(Has(records, Padded("V(OUT)= 4.000000000E+00")));
  EXPECT_TRUE(Has(records, Padded("V(IN)= 6.000000000E+00")));

  // A later run reads it back as initial values of its DC section: the start point before the solve.
  ASSERT_TRUE(SetUpRun("Again\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n"
                       "$INI: LASTOUT; END;\n$OUT: V(OUT); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << " " << ERRCOM.context.View();
  for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = 0.0;
  RUNCOM.IMODE = 1;
  INIVAL();
  EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("OUT")), 4.0);
  EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("IN")), 6.0);
}

TEST_F(DcAnalysis, TextFormIsWrittenByItsNameAsGiven) {
  const std::string name = (dir_ / "sol.txt").string();
  ASSERT_TRUE(Run("$PAR:\nLASTDUMP/ASCII=<" + name + ">;\nEND;\n")) << ERRCOM.messageNumber;
  std::vector<std::string> lines;
  std::istringstream in(Read(name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(RUNCOM.NSYSTO));
  EXPECT_TRUE(Has(lines, Padded("V(OUT)= 4.000000000E+00")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LAST.DAT"));
}

TEST_F(DcAnalysis, FailedSolveKeepsTheSavedSolutionAndAnUnopenableFileIs147) {
  // No root: the source's current is positive at every voltage. The solution an earlier run saved
  // stays as it was: the failed solve has nothing to put in its place.
  if (started_) ReleaseAll();
  started_ = true;
  const std::string earlier = "V(A)= 1.000000000E+00";
  { std::ofstream(dir_ / "LAST.DAT") << earlier << "\n"; }
  ASSERT_TRUE(SetUpRun("No root\n$$DES\n$NET:\nJ1(A,0)=EXP(V(A))+1;\nEND;\n$$D.C\n$PAR:\nLASTDUMP;\nEND;\n"
                       "$OUT: V(A); END;\n$$STOP\n"));
  EXPECT_FALSE(PREDC());
  EXPECT_TRUE(ERRCOM.messageNumber == 606 || ERRCOM.messageNumber == 608) << ERRCOM.messageNumber;
  std::ifstream saved(dir_ / "LAST.DAT");
  std::string line;
  ASSERT_TRUE(std::getline(saved, line));
  EXPECT_EQ(line, earlier);

  std::filesystem::create_directories(dir_ / "adir");
  EXPECT_FALSE(Run("$PAR:\nLASTDUMP=<adir>;\nEND;\n"));
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  EXPECT_NE(std::string(ERRCOM.context.View()).find("adir"), std::string::npos);

  // A device that takes no data: the write fails, and the save is no success.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(Run("$PAR:\nLASTDUMP/ASCII=</dev/full>;\nEND;\n"));
    EXPECT_EQ(ERRCOM.messageNumber, 147);
  }
}

// The node estimate: the grounded source gives its node, phase 2 carries a floating source on from
// it, and ELOCK freezes what was estimated.
TEST_F(DcAnalysis, NodeEstimateFollowsTheSources) {
  struct Case {
    const char* parameters;
    int frozen;
  };
  for (const Case c : {Case{"", 0}, Case{"$PAR:\nELOCK;\nEND;\n", 1}}) {
    if (started_) ReleaseAll();
    started_ = true;
    ASSERT_TRUE(SetUpRun(std::string("Estimate\n$$DES\n$NET:\nE1(N3,0)=2;\nE2(N3,N5)=0.5;\nR1(N5,0)=1k;\n"
                                     "R2(N3,N7)=1k;\nR3(N7,0)=1k;\nEND;\n$$D.C\n") +
                         c.parameters + "$OUT: V(N5); END;\n$$STOP\n"))
        << ERRCOM.messageNumber;
    for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = 0.0;
    std::vector<int> frozen(kSystemVariableCapacity, 0);
    ASSERT_TRUE(VOLTIN(frozen));
    EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("N3")), 2.0);
    EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("N5")), 1.5);
    // N7 has no source: it stays where it was, and is never frozen.
    EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("N7")), 0.0);
    EXPECT_EQ(frozen[static_cast<std::size_t>(V("N3") - 1)], c.frozen);
    EXPECT_EQ(frozen[static_cast<std::size_t>(V("N5") - 1)], c.frozen);
    EXPECT_EQ(frozen[static_cast<std::size_t>(V("N7") - 1)], 0);
  }
}

// The diode's voltage at each step of a continuation, read as the step's line is shown (the
// source's node is an explicit variable, computed after the solve).
int gRampedNode = 0;
std::vector<double> gRamp;
void RecordRampStep(const std::string& line) {
  if (line.find("CONTINUATION METHOD CONVERGES") != std::string::npos) gRamp.push_back(RUNCOM.XVEC(gRampedNode));
}

// METHOD=CONTIN ramps the source (a component, here the first record of the network) or a parameter
// with a $CON constant that depends on it in KONTIN steps, printing each step's percentage with the
// solution of that step's fraction of the final values; the end point is the plain solve's, and the
// diode's current is the closed form's.
TEST_F(DcAnalysis, ContinuationReachesThePlainSolution) {
  constexpr double kIs = 1e-14, kVt = 0.025, kR = 1e3, kE = 5.0;
  auto diodeCurrent = [&](double e) { return kVt / kR * LambertW(kR * kIs / kVt * std::exp((e + kR * kIs) / kVt)) - kIs; };
  const double current = diodeCurrent(kE);
  // The source's value through a value component, or through a $CON constant of the parameter E.
  const std::string plain = "EV=5;\nE1(IN,0)=EV;\n", constant = "E1(IN,0)=EHALF*2;\n";
  struct Case {
    std::string source;
    const char* method;
    std::vector<std::string> percentages;
  };
  const Case cases[] = {
      {plain, "", {}},
      {plain, "METHOD=CONTIN(3,EV);", {"0", "33", "66", "100"}},
      {constant, "METHOD=CONTIN(E);", {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    if (started_) ReleaseAll();
    started_ = true;
    const std::string diode = "Diode\n$$DES\n$CON: E=5; EHALF=E/2; END;\n$NET:\n" + c.source +
                              "R1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n$$D.C\n";
    ASSERT_TRUE(SetUpRun(diode + (*c.method != '\0' ? "$PAR:\n" + std::string(c.method) + "\nEND;\n" : "") +
                         "$OUT: V(A); END;\n$$STOP\n"))
        << ERRCOM.messageNumber;
    RUNCOM.ConsoleUnit() = 6;
    const std::size_t before = ShownCalls().consoleLines.size();
    gRampedNode = V("A");
    gRamp.clear();
    ScriptConsoleLines(RecordRampStep);
    const bool solved = PREDC();
    ScriptConsoleLines(nullptr);
    ASSERT_TRUE(solved) << ERRCOM.messageNumber;
    const double va = RUNCOM.XVEC(V("A")), vin = RUNCOM.XVEC(V("IN"));
    EXPECT_NEAR(vin, kE, 1e-12);
    EXPECT_NEAR((vin - va) / kR, current, 1e-7 * current);
    std::vector<std::string> shown;
    const std::string head = " CONTINUATION METHOD CONVERGES WITH PARAMETERS AT";
    const std::vector<std::string>& console = ShownCalls().consoleLines;
    for (std::size_t l = before; l < console.size(); ++l)
      if (const std::string& line = console[l]; line.rfind(head, 0) == 0) {
        EXPECT_EQ(line.substr(head.size() + 4), " % OF FINAL VALUES");
        std::string p = line.substr(head.size(), 4);
        shown.push_back(p.substr(p.find_first_not_of(' ')));
      }
    EXPECT_EQ(shown, c.percentages);
    // Step s of n solves the network with the source at s/n of its 5 V.
    ASSERT_EQ(gRamp.size(), c.percentages.size());
    for (std::size_t s = 0; s < gRamp.size(); ++s) {
      const double e = kE * static_cast<double>(s) / static_cast<double>(gRamp.size() - 1);
      EXPECT_NEAR(gRamp[s], e - kR * diodeCurrent(e), 1e-6) << s;
    }
  }
}

// A continuation list longer than fifty entries ramps every one of them: the source is the sum of
// sixty parameters of 1/12 V each, and the solution is the full 5 V one.
TEST_F(DcAnalysis, LongContinuationListsRampEveryEntry) {
  std::string constants = "$CON:\n", sum, list;
  for (int p = 1; p <= 60; ++p) {
    constants += "P" + std::to_string(p) + "=0.0833333333333333333;\n";
    sum += (p > 1 ? "+P" : "P") + std::to_string(p);
    list += ",P" + std::to_string(p);
  }
  // A statement goes on over several lines of the description (of at most 80 characters).
  auto wrapped = [](std::string text) {
    for (std::size_t at = 60; at < text.size(); at += 61) {
      while (at < text.size() && text[at - 1] != ',' && text[at - 1] != '+') ++at;
      if (at < text.size()) text.insert(at, "\n");
    }
    return text;
  };
  constants += wrapped("PS=" + sum + ";") + "\nEND;\n";
  const std::string method = wrapped("METHOD=CONTIN(2" + list + ");");
  if (started_) ReleaseAll();
  started_ = true;
  ASSERT_TRUE(SetUpRun("Long list\n$$DES\n" + constants + "$NET:\nE1(IN,0)=PS;\nR1(IN,0)=1k;\nEND;\n$$D.C\n$PAR:\n" +
                       method + "\nEND;\n$OUT: V(IN); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << " " << ERRCOM.context.View();
  RUNCOM.ConsoleUnit() = 6;
  const std::size_t before = ShownCalls().consoleLines.size();
  ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
  EXPECT_NEAR(RUNCOM.XVEC(V("IN")), 5.0, 1e-12);
  int steps = 0;
  for (std::size_t l = before; l < ShownCalls().consoleLines.size(); ++l)
    steps += ShownCalls().consoleLines[l].find("CONTINUATION METHOD") != std::string::npos ? 1 : 0;
  EXPECT_EQ(steps, 3);

  // The sixtieth entry is ramped too: at the first step it is 0, and a source divided by it fails there.
  ReleaseAll();
  ASSERT_TRUE(SetUpRun("Long list\n$$DES\n" + constants + "$NET:\nE1(IN,0)=PS/P60;\nR1(IN,0)=1k;\nEND;\n$$D.C\n$PAR:\n" +
                       method + "\nEND;\n$OUT: V(IN); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << " " << ERRCOM.context.View();
  RUNCOM.ConsoleUnit() = 6;
  const std::size_t failing = ShownCalls().consoleLines.size();
  EXPECT_FALSE(PREDC());
  EXPECT_NE(ERRCOM.messageNumber, 0);
  for (std::size_t l = failing; l < ShownCalls().consoleLines.size(); ++l)
    EXPECT_EQ(ShownCalls().consoleLines[l].find("CONTINUATION METHOD"), std::string::npos);
}

// The operating point's result table: label, colon and value in columns 29 to 41 (line layout), or
// columns under a heading once TABHDR chose them, with room by the labels' lengths.
TEST_F(DcAnalysis, ResultTableLayouts) {
  ASSERT_TRUE(SetUpRun("Table\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n"
                       "$OUT: V(OUT); END;\n$$STOP\n"));
  started_ = true;
  RUNCOM.OutputUnit() = 6;  // the listing's lines go where the test reads them
  RUNCOM.ConsoleUnit() = 0;
  const int in = V("IN"), out = V("OUT");
  auto lines = [](std::size_t from) {
    const std::vector<std::string>& all = ShownCalls().consoleLines;
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.end());
  };
  ASSERT_TRUE(PREDC());
  // Two outputs fed to the DC slot, their values those of the solution.
  SetStandInTableOutputs(kDcKind, {{"V(OUT)", out, 0}, {"V(IN,OUT)", in, out}});
  GetAvailableOutput(kDcKind, 1)->value = RUNCOM.XVEC(out);
  GetAvailableOutput(kDcKind, 2)->value = RUNCOM.XVEC(in) - RUNCOM.XVEC(out);
  std::size_t from = ShownCalls().consoleLines.size();
  OUTTAB();
  EXPECT_EQ(lines(from), (std::vector<std::string>{" ", " TIME= 0.000000E+00    V(OUT):" + std::string(22, ' ') + "4.000000E+00",
                                                   std::string(23, ' ') + "V(IN,OUT):" + std::string(19, ' ') +
                                                       "2.000000E+00"}));

  // Columns: TIME and each value in a column of 72 / (n + 1), the heading centred above them.
  from = ShownCalls().consoleLines.size();
  TABHDR();
  OUTTAB();
  const std::vector<std::string> table = lines(from);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0], " ");  // the empty line before the heading
  EXPECT_EQ(table[1].substr(10, 4), "TIME");
  EXPECT_EQ(table[1].substr(33, 6), "V(OUT)");
  EXPECT_EQ(table[1].substr(56, 9), "V(IN,OUT)");
  EXPECT_EQ(table[2], " ");
  EXPECT_EQ(table[3], std::string(6, ' ') + " 0.000000E+00" + std::string(11, ' ') + " 4.000000E+00" +
                          std::string(11, ' ') + " 2.000000E+00");

  // Which label lengths allow columns: each label longer than 11 sets the room anew.
  struct Case {
    std::vector<int> lengths;
    bool columns;
  };
  const Case cases[] = {{{11, 11, 11, 11}, true}, {{5, 5, 5, 5, 5}, false}, {{16, 5}, true},
                        {{16, 5, 5}, false},       {{22, 12}, true},         {{22, 5}, false}};
  for (const Case& c : cases) {
    std::vector<StandInTableOutput> outputs;
    for (int n : c.lengths) outputs.push_back({std::string(static_cast<std::size_t>(n), 'X'), out, 0});
    SetStandInTableOutputs(kDcKind, outputs);
    from = ShownCalls().consoleLines.size();
    TABHDR();
    EXPECT_EQ(lines(from).size(), c.columns ? 3u : 0u) << c.lengths.size() << " labels, the first " << c.lengths[0];
  }
  SetStandInTableOutputs(kDcKind, {});
}

// Opening the run's dump files reports each in the end-of-run report, and a full report keeps its
// ten lines.
TEST_F(DcAnalysis, DumpFilesAreReported) {
  ASSERT_TRUE(SetUpRun("Report\n$$DES\n$NET:\nEV=6;\nE1(IN,0)=EV;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n"
                       "$PAR: SWEEP(EV=0,1,0.5); END;\n$DUM:\nV(OUT);\nEND;\n$DUM:\nV(IN);\nEND;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  started_ = true;
  RUNCOM.IMODE = kDcKind;
  for (int l = 1; l <= 10; ++l) SESTXT.reportLines(l).SetEmpty();
  SESTXT.reportLines(1) = "first";
  for (int c = 8; c <= 10; ++c) RUNCOM.UNIT(c) = -1;
  ASSERT_TRUE(OPDUMP()) << ERRCOM.messageNumber;
  EXPECT_EQ(SESTXT.reportLines(1).Trimmed(), "first");
  EXPECT_EQ(SESTXT.reportLines(2).Trimmed().substr(0, 10), "DumpFile: ");
  EXPECT_NE(SESTXT.reportLines(2).Trimmed().find("tirmex.dmp"), std::string::npos);
  EXPECT_NE(SESTXT.reportLines(3).Trimmed().find("tirmex1.dmp"), std::string::npos);
  EXPECT_TRUE(SESTXT.reportLines(4).IsEmptyText());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "tirmex.dmp"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "tirmex1.dmp"));

  // All ten lines in use: the files are opened all the same, no line is overwritten.
  for (int l = 1; l <= 10; ++l) SESTXT.reportLines(l) = "line " + std::to_string(l);
  CloseAllWorkUnits();
  for (int c = 8; c <= 10; ++c) RUNCOM.UNIT(c) = -1;
  std::filesystem::remove(dir_ / "tirmex.dmp");
  ASSERT_TRUE(OPDUMP()) << ERRCOM.messageNumber;
  for (int l = 1; l <= 10; ++l) EXPECT_EQ(SESTXT.reportLines(l).Trimmed(), "line " + std::to_string(l));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "tirmex.dmp"));
}

// The bridge with a current source: Kirchhoff's current law at every node from the solved voltages and
// the source's own branch current, and the sources' power against the resistors' dissipation.
TEST_F(DcAnalysis, BridgeConservesCurrentAndPower) {
  if (started_) ReleaseAll();
  started_ = true;
  ASSERT_TRUE(SetUpRun("Bridge\n$$DES\n$NET:\nE1(IN,0)=10;\nR1(IN,A)=1k;  R2(IN,B)=2k;  R3(A,0)=3k;\n"
                       "R4(B,0)=4k;  R5(A,B)=5k;\nJ1(B,0)=1E-3;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n"))
      << ERRCOM.messageNumber;
  ASSERT_TRUE(PREDC()) << ERRCOM.messageNumber;
  const double in = RUNCOM.XVEC(V("IN")), a = RUNCOM.XVEC(V("A")), b = RUNCOM.XVEC(V("B"));
  // The source's branch current is the one unknown that is no node.
  double source = 0.0;
  int unknowns = 0;
  for (int v = 1; v <= N(); ++v)
    if (v != V("IN") && v != V("A") && v != V("B")) {
      source = RUNCOM.XVEC(v);
      ++unknowns;
    }
  ASSERT_EQ(unknowns, 1);
  const double i1 = (in - a) / 1e3, i2 = (in - b) / 2e3, i3 = a / 3e3, i4 = b / 4e3, i5 = (a - b) / 5e3, j = 1e-3;
  const double largest = std::max({std::fabs(i1), std::fabs(i2), std::fabs(i3), std::fabs(i4), std::fabs(i5), j});
  EXPECT_NEAR(i1 - i3 - i5, 0.0, 1e-12 * largest);       // node A
  EXPECT_NEAR(i2 + i5 - i4 - j, 0.0, 1e-12 * largest);   // node B
  EXPECT_NEAR(std::fabs(source), i1 + i2, 1e-12 * largest);  // node IN: the source feeds both arms
  const double dissipated = i1 * i1 * 1e3 + i2 * i2 * 2e3 + i3 * i3 * 3e3 + i4 * i4 * 4e3 + i5 * i5 * 5e3;
  const double delivered = 10.0 * std::fabs(source) - j * b;  // the current source draws from node B
  EXPECT_NEAR(delivered, dissipated, 1e-10 * dissipated);
}

}  // namespace
}  // namespace tirmex
