// The AC analysis of "tirmex -B" against ngspice's .ac and .sens on equivalent networks: level in dB,
// phase and a sensitivity, read from a 16-digit AC dump and from ngspice's wrdata file. Skipped where
// ngspice is not installed; scripts/setup installs it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::DumpRows;
using tirmex_test::RunTirmex;

namespace {

// The phases that ngspice writes are in radians while ANGLE is in degrees, so they are multiplied
// by 180/pi before the comparison.
constexpr double kDegree = 57.29577951308232;

bool HaveNgspice() { return std::system("command -v ngspice > /dev/null 2>&1") == 0; }

// ngspice's wrdata rows (each vector's scale column included), from a netlist run in dir.
std::vector<std::vector<double>> SpiceRows(const std::filesystem::path& dir, const std::string& netlist, int columns) {
  {
    // The inner block closes the stream, so the netlist is flushed to disk before ngspice opens
    // it.
    std::ofstream out(dir / "case.cir");
    out << netlist;
  }
  const std::string command = "cd '" + dir.string() + "' && ngspice -b case.cir > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  // The exit status is not used: if out.txt is not written, the result has no rows and the
  // caller's size check fails.
  static_cast<void>(status);
  std::ifstream in(dir / "out.txt");
  std::vector<std::vector<double>> rows;
  std::vector<double> row;
  double v = 0;
  // Line breaks are ignored and rows are cut purely by count, so columns must match what wrdata
  // writes per point. A trailing incomplete row is dropped.
  while (in >> v) {
    row.push_back(v);
    // A moved-from vector has no guaranteed content; clear() makes it surely empty for the next
    // row.
    if (static_cast<int>(row.size()) == columns) rows.push_back(std::move(row)), row.clear();
  }
  return rows;
}

struct Ladder {
  std::string tirmex;  // network statements
  std::string spice;   // netlist elements
};

// A 20-section RC ladder (1 kOhm, 10 nF per section) from node IN to node N20.
Ladder RcLadder() {
  Ladder l;
  std::string previous = "IN";
  // Both texts grow in the same pass so that they describe one circuit: k=1 gives R1(IN,N1)=1k and
  // C1(N1,0)=10n beside "r1 IN N1 1k" and "c1 N1 0 10n".
  for (int k = 1; k <= 20; ++k) {
    const std::string node = "N" + std::to_string(k);
    l.tirmex += "R" + std::to_string(k) + "(" + previous + "," + node + ")=1k;\nC" + std::to_string(k) + "(" + node +
                ",0)=10n;\n";
    l.spice += "r" + std::to_string(k) + " " + previous + " " + node + " 1k\nc" + std::to_string(k) + " " + node +
               " 0 10n\n";
    previous = node;
  }
  return l;
}

TEST(AcSpiceComparison, LadderAndButterworthLevelsAndPhasesAgree) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const Ladder ladder = RcLadder();
  // The Butterworth values put the cutoff at 1 kHz: C = 1/(2 pi 1000 * 50) = 3.183 uF and L = 2 *
  // 50/(2 pi 1000) = 15.92 mH.
  const struct {
    const char* name;
    std::string network, netlist, output, spiceOutput;
  } cases[] = {
      {"RC ladder", "$NET:\nE1(IN,0)=0;\n" + ladder.tirmex + "END;\n",
       "v1 IN 0 dc 0 ac 1\n" + ladder.spice, "V(N20)", "N20"},
      {"Butterworth", "$NET:\nE1(S,0)=0;\nRS(S,IN)=50;\nC1(IN,0)=3.183098861837907u;\nL2(IN,OUT)=15.91549430918953m;\n"
                      "C3(OUT,0)=3.183098861837907u;\nRL(OUT,0)=50;\nEND;\n",
       "v1 S 0 dc 0 ac 1\nrs S IN 50\nc1 IN 0 3.183098861837907u\nl2 IN OUT 15.91549430918953m\n"
       "c3 OUT 0 3.183098861837907u\nrl OUT 0 50\n",
       "V(OUT)", "OUT"},
  };
  for (const auto& c : cases) {
    const auto r = RunTirmex(std::string(c.name) + "\n$$DES\n" + c.network +
                             "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100K,LOG:10; END;\n$OUT: " + c.output +
                             "; END;\n$DUM:\nDB(" + c.output + "); ANGLE(" + c.output +
                             ");\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const auto ours = DumpRows(r.File("tirmex.dmp"));
    // SPICE takes the first line as a title, so the case name stands there and the source v1
    // follows on the second line.
    const std::string netlist = std::string("* ") + c.name + "\n" + c.netlist + ".options reltol=1e-9\n.control\n" +
                                "ac dec 10 10 100k\nwrdata out.txt vdb(" + c.spiceOutput + ") vp(" + c.spiceOutput +
                                ")\n.endc\n.end\n";
    // Four columns a point: frequency, vdb, frequency again, vp. The values are therefore at
    // indices 1 and 3.
    const auto theirs = SpiceRows(r.dir, netlist, 4);
    // 10 Hz to 100 kHz is four decades of ten steps plus the first point: 4 * 10 + 1 = 41.
    ASSERT_EQ(ours.size(), 41u) << c.name;
    ASSERT_EQ(theirs.size(), ours.size()) << c.name;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      ASSERT_GE(ours[i].size(), 2u);
      const double db = theirs[i][1], phase = theirs[i][3] * kDegree;
      // The tolerance is relative, with a floor of 1e-6 dB: the ladder's level is close to 0 dB at
      // low frequencies, where a purely relative bound would shrink to nothing.
      EXPECT_NEAR(ours[i][0], db, 1e-6 * std::max(std::fabs(db), 1.0)) << c.name << " f=" << theirs[i][0];
      // The phases may differ by whole turns.
      double d = ours[i][1] - phase;
      // Removes the nearest whole number of turns: 170 against -190 gives d = 360, round(1) = 1,
      // and 0 is left.
      d -= 360.0 * std::round(d / 360.0);
      EXPECT_NEAR(d, 0.0, 1e-6 * std::max(std::fabs(phase), 1.0)) << c.name << " f=" << theirs[i][0];
    }
  }
}

// J1 writes out the diode equation that ngspice applies to model dm. The saturation current and
// the divisor of V(A) must match ngspice's values, because the conductance at the operating point
// depends on both.
TEST(AcSpiceComparison, ADiodeBiasedStageAgreesAboutItsOperatingPoint) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  // The diode's small-signal conductance comes from the DC operating point of the same run.
  const auto r = RunTirmex(
      "Diode stage\n$$DES\n$NET:\nE1(IN,0)=2;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025864917007157463)-1);\n"
      "C1(A,0)=1n;\nR2(A,OUT)=100;\nC2(OUT,0)=10n;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$A.C\n$SOU: E1=1; END;\n"
      "$PAR: FREQ=1k,100M,LOG:5; END;\n$OUT: V(OUT); END;\n$DUM:\nDB(V(OUT)); ANGLE(V(OUT));\n"
      "VALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto ours = DumpRows(r.File("tirmex.dmp"));
  // ngspice's tolerances are tightened since an error in the bias voltage enters the conductance
  // through the exponential. The stop is spelled 100meg because SPICE reads M as milli.
  const auto theirs = SpiceRows(r.dir,
                                "* diode stage\nv1 IN 0 dc 2 ac 1\nr1 IN A 1k\nd1 A 0 dm\n.model dm D(IS=1e-14 N=1)\n"
                                "c1 A 0 1n\nr2 A OUT 100\nc2 OUT 0 10n\n.options reltol=1e-12 abstol=1e-20 vntol=1e-15\n"
                                ".control\nac dec 5 1k 100meg\nwrdata out.txt vdb(OUT) vp(OUT)\n.endc\n.end\n",
                                4);
  // Five decades of five steps plus the first point: 5 * 5 + 1 = 26.
  ASSERT_EQ(ours.size(), 26u);
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ASSERT_GE(ours[i].size(), 2u);
    // No floor is needed here: the conducting diode holds the level at about -34 dB or lower, well
    // away from zero.
    EXPECT_NEAR(ours[i][0], theirs[i][1], 1e-6 * std::fabs(theirs[i][1])) << theirs[i][0];
    // Whole turns need no removal, as two capacitors with resistors keep the phase between 0 and
    // -180 degrees.
    EXPECT_NEAR(ours[i][1], theirs[i][3] * kDegree, 1e-6 * std::max(std::fabs(theirs[i][3] * kDegree), 1.0))
        << theirs[i][0];
  }
}

// Both programs give the complex derivative dV(OUT)/dC, here by the constant CV and there by the
// value of c1, compared as real and imaginary parts.
TEST(AcSpiceComparison, SensitivityOfTheRcOutputToTheCapacitanceAgrees) {
  if (!HaveNgspice()) GTEST_SKIP() << "ngspice is not installed";
  const auto r = RunTirmex(
      "RC sensitivity\n$$DES\n$CON: CV=1u; END;\n$NET:\nE1(IN,0)=0;\nR1(IN,OUT)=1k;\nC1(OUT,0)=CV;\nEND;\n"
      "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=10,100K,LOG:5; END;\n$OUT: V(OUT); END;\n"
      "$DUM:\n(REAL(V(OUT)),DER(CV));\n(IMAG(V(OUT)),DER(CV));\nVALUEFORMAT(E16T);\nEND;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const auto ours = DumpRows(r.File("tirmex.dmp"));
  // Three columns a point: frequency, then the real and imaginary parts of the complex vector c1.
  const auto theirs = SpiceRows(r.dir,
                                "* rc sens\nv1 in 0 dc 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n.control\n"
                                "sens v(out) ac dec 5 10 100k\nwrdata out.txt c1\n.endc\n.end\n",
                                3);
  ASSERT_EQ(ours.size(), 21u);
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    ASSERT_GE(ours[i].size(), 2u);
    // The error is measured against the magnitude, since one part alone can vanish: the imaginary
    // part crosses zero at w = 1/(RC), about 159 Hz, right beside the sweep's point at 158.5 Hz.
    const double scale = std::hypot(theirs[i][1], theirs[i][2]);
    EXPECT_NEAR(ours[i][0], theirs[i][1], 1e-5 * scale) << theirs[i][0];
    EXPECT_NEAR(ours[i][1], theirs[i][2], 1e-5 * scale) << theirs[i][0];
  }
}

}  // namespace
