// ELOCK keeps the node voltages that the sources fix before the DC iteration where the estimate put
// them; the operating point itself must not change. The points are judged by their closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

#include "support/closed_forms.hpp"
#include "support/e2e_helper.hpp"

using tirmex_test::LambertW;
using tirmex_test::RunTirmex;

namespace {

// A source at IN drives FAR through a chain of ten explicit variables, which the estimate cannot
// follow: FAR starts from 0 while IN is held at 2. V(FAR) = 10 V(IN) = 20.
const char* const kChain =
    "Chain of explicit variables\n$$DES\n$NET:\nE1(IN,0)=2;\nR1(IN,0)=1k;\n%Y1=V(IN)*1;\n%Y2=V(IN)*2;\n"
    "%Y3=V(IN)*3;\n%Y4=V(IN)*4;\n%Y5=V(IN)*5;\n%Y6=V(IN)*6;\n%Y7=V(IN)*7;\n%Y8=V(IN)*8;\n%Y9=V(IN)*9;\n"
    "%Y10=V(IN)*10;\nE2(FAR,0)=%Y10;\nR2(FAR,0)=1k;\nEND;\n$$D.C\n";
// A diode behind a resistor from a held source node.
const char* const kDiode =
    "Diode and resistor\n$$DES\n$NET:\nE1(IN,0)=5;\nR1(IN,A)=1k;\nJ1(A,0)=1E-14*(EXP(V(A)/0.025)-1);\nEND;\n"
    "$$D.C\n";

// The value the listing prints for output `name` ("V(FAR):   2.000000E+01"); NaN when missing.
double ListedValue(const std::string& listing, const std::string& name) {
  std::smatch m;
  const std::regex value(std::regex_replace(name, std::regex(R"([()])"), R"(\$&)") + R"(:\s+(\S+))");
  return std::regex_search(listing, m, value) ? std::strtod(m[1].str().c_str(), nullptr) : std::nan("");
}

TEST(LockedNodeEstimates, TheOperatingPointIsTheSameWithAndWithoutElock) {
  const double z = 1e3 * 1e-14 / 0.025 * std::exp((5.0 + 1e-11) / 0.025);
  const double diode = 5.0 + 1e-11 - 0.025 * LambertW(z);
  struct Case {
    const char* network;
    const char* parameters;
    const char* node;
    double held, expected;
  };
  const Case cases[] = {
      {kChain, "", "FAR", 2.0, 20.0},
      {kChain, "$PAR: ELOCK; END;\n", "FAR", 2.0, 20.0},
      {kDiode, "", "A", 5.0, diode},
      {kDiode, "$PAR: ELOCK; END;\n", "A", 5.0, diode},
  };
  for (const Case& c : cases) {
    const std::string description = std::string(c.network) + c.parameters + "$OUT: V(IN); V(" + c.node +
                                    "); END;\n$$STOP\n";
    SCOPED_TRACE(description);
    const auto r = RunTirmex(description);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
    EXPECT_EQ(ListedValue(r.listing, "V(IN)"), c.held);
    EXPECT_NEAR(ListedValue(r.listing, std::string("V(") + c.node + ")"), c.expected, 1e-6 * c.expected);
  }
}

}  // namespace
