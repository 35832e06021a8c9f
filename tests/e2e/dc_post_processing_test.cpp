// What a DC solution hands on after the solver, as a user meets it with "tirmex -B": the $POS
// statements evaluated at the operating point and at every sweep point before the tables print (a
// power from a node voltage and a branch current, a matrix beside it), the pseudo-transient start
// of METHOD=TRANSI reaching the Newton point, a post-processing matrix in the transient, and the state
// values of every sweep point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

// The numbers after "label:" on the listing's lines, in order.
std::vector<double> Listed(const std::string& listing, const std::string& label) {
  std::vector<double> values;
  for (const std::string& line : Lines(listing)) {
    const std::size_t at = line.find(label + ":");
    if (at != std::string::npos) values.push_back(std::strtod(line.c_str() + at + label.size() + 1, nullptr));
  }
  return values;
}

// The value records of a dump file (after its second NUL line), split at TABs.
std::vector<std::vector<double>> DumpRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  int nuls = 0;
  for (const std::string& line : Lines(text)) {
    if (line == std::string(1, '\0')) {
      ++nuls;
      continue;
    }
    if (nuls < 2) continue;
    std::vector<double> row;
    for (std::size_t at = 0; at < line.size();) {
      const std::size_t tab = line.find('\t', at);
      row.push_back(std::strtod(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at).c_str(), nullptr));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

// E over R1 = 1k into R2 = 3k: V(OUT) = 3E/4, I(R1) = E/4k, so P = V(OUT)·I(R1) = 3E²/16000.
double Power(double e) { return 3.0 * e * e / 16000.0; }

std::string Divider(const std::string& dcSection) {
  return "Divider power\n$$DES\n$CON: VIN=8; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nEND;\n$$D.C\n" +
         dcSection + "$POS: P=V(OUT)*I(R1); MAT(M)(1,2)=(VIN,P); MAT(N)(1,2)=M+M; END;\n$OUT: P; END;\n" +
         (dcSection.empty() ? "" : "$DUM:\nV(IN); P;\nVALUEFORMAT(E16T);\nEND;\n") + "$$STOP\n";
}

TEST(DcPostProcessing, TheOperatingPointPrintsItsPower) {
  const auto r = RunTirmex(Divider(""));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<double> p = Listed(r.listing, "P");
  ASSERT_EQ(p.size(), 1u) << r.listing;
  EXPECT_NEAR(p[0], Power(8.0), 1e-6 * Power(8.0));
}

TEST(DcPostProcessing, EverySweepPointPrintsItsPower) {
  const auto r = RunTirmex(Divider("$PAR: SWEEP(VIN=1,5,1); END;\n"));
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<double> p = Listed(r.listing, "P");
  ASSERT_EQ(p.size(), 5u) << r.listing;
  for (std::size_t j = 0; j < p.size(); ++j) {
    const double e = 1.0 + static_cast<double>(j);
    EXPECT_NEAR(p[j], Power(e), 1e-6 * Power(e)) << "VIN=" << e;
  }
  const std::vector<std::vector<double>> rows = DumpRows(r.File("tirmex.dmp"));
  ASSERT_EQ(rows.size(), 5u) << r.File("tirmex.dmp");
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 2u);
    EXPECT_NEAR(row[1], Power(row[0]), 1e-12 * Power(row[0])) << "VIN=" << row[0];
  }
}

// A diode from 5 V through 1k: the pseudo-transient start, with a time and without, ends at the
// point that Newton reaches.
TEST(DcPostProcessing, ThePseudoTransientStartReachesTheNewtonPoint) {
  auto point = [](const std::string& method) {
    const auto r = RunTirmex(
        "Diode start\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nC1(A,0)=1U;\nEND;\n"
        "$$D.C\n$PAR: METHOD=" + method + "; LASTDUMP/ASCII=<OP.TXT>; END;\n$OUT: V(A); END;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 0) << method << "\n" << r.listing;
    // The saved solution's text form: "V(A)=" and the value in 1P E16.9.
    for (const std::string& line : Lines(r.File("OP.TXT")))
      if (line.rfind("V(A)=", 0) == 0) return std::strtod(line.c_str() + 5, nullptr);
    ADD_FAILURE() << method << " saved no V(A)\n" << r.listing;
    return std::nan("");
  };
  const double newton = point("NEWTON");
  ASSERT_GT(newton, 0.5);
  ASSERT_LT(newton, 0.8);
  for (const std::string& method : {"TRANSI(1E-3)", "TRANSI"})
    EXPECT_NEAR(point(method), newton, 1e-9 * newton) << method;
}

// The transient evaluates the same statements at every output time: its matrix needs the evaluator's
// work sized for post-processing matrices too. At 1 ms the 1 nF (tau 0.75 us) has long settled.
TEST(DcPostProcessing, ATransientPostProcessingMatrixIsEvaluated) {
  const auto r = RunTirmex(
      "Transient power\n$$DES\n$CON: VIN=8; END;\n$NET:\nE1(IN,0)=VIN;\nR1(IN,OUT)=1k;\nR2(OUT,0)=3k;\nC1(OUT,0)=1N;\nEND;\n"
      "$$TRA\n$PAR: TIME=0,1E-3; END;\n$POS: P=V(OUT)*I(R1); MAT(M)(1,2)=(VIN,P); MAT(N)(1,2)=M+M; END;\n$OUT: P; END;\n"
      "$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  double last = std::nan("");
  for (const std::string& line : Lines(r.listing)) {
    double t = 0.0, p = 0.0;
    if (std::sscanf(line.c_str(), " %lf %lf", &t, &p) == 2 && t == 1e-3) last = p;
  }
  EXPECT_NEAR(last, Power(8.0), 1e-6 * Power(8.0)) << r.listing;
}

// GCMAT: the operating point's state values, then one record per sweep point. V(N1) = IJ·4k.
TEST(DcPostProcessing, EverySweepPointAppendsItsStateValues) {
  const auto r = RunTirmex(
      "State sweep\n$$DES\n$CON: IJ=1E-3; END;\n$NET:\nJ1(0,N1)=IJ;\nR1(N1,N2)=1k;\nR2(N2,0)=3k;\nC1(N1,0)=2u;\nEND;\n"
      "$$D.C\n$PAR: GCMAT; SWEEP(IJ=0,4E-3,1E-3); END;\n$OUT: V(N1); END;\n$$STOP\n");
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("state.var"));
  const std::vector<std::string> lines = Lines(r.File("state.var"));
  std::size_t at = 0;
  while (at < lines.size() && lines[at].find("V(N1)") == std::string::npos) ++at;
  // The last name block: " V(N1)     1", its row line, then the values, one line per solution.
  std::size_t last = at;
  for (std::size_t i = at; i < lines.size(); ++i)
    if (lines[i].rfind(" V(N1)", 0) == 0) last = i;
  std::vector<double> values;
  for (std::size_t i = last + 2; i < lines.size(); ++i) values.push_back(std::strtod(lines[i].c_str(), nullptr));
  ASSERT_EQ(values.size(), 6u) << r.File("state.var");
  const std::vector<double> sweep(values.end() - 5, values.end());
  for (std::size_t j = 0; j < sweep.size(); ++j) EXPECT_NEAR(sweep[j], 4.0 * static_cast<double>(j), 1e-12);
}

}  // namespace
