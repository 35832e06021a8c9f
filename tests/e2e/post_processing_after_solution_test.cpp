// What a solution hands on after the solver, as a user meets it with "tirmex -B": a post-processing
// matrix beside a power from a node voltage and a branch current, and the state values of every DC
// sweep point.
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

// E over R1 = 1k into R2 = 3k: V(OUT) = 3E/4, I(R1) = E/4k, so P = V(OUT)·I(R1) = 3E²/16000.
double Power(double e) { return 3.0 * e * e / 16000.0; }

// The transient evaluates its statements at every output time: a computed matrix needs the evaluator's
// work sized for post-processing matrices too. At 1 ms the 1 nF (tau 0.75 us) has long settled.
TEST(PostProcessingAfterSolution, ATransientPostProcessingMatrixIsEvaluated) {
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
TEST(PostProcessingAfterSolution, EverySweepPointAppendsItsStateValues) {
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
