// A library of 40 functions, more than 31 listing rows of a 1000-word buffer: the listing holds
// every row whole, the session start makes each one a function of the language with its name,
// argument count and dependence class, and the functions past the 31st compute in $CON and in
// compiled code with their derivatives.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../compiler/network_fixture.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/user_library.hpp"
#include "wide_library.hpp"

namespace tirmex {
namespace {

constexpr int kRow = 32;

std::string Name(int k) {
  char name[8];
  std::snprintf(name, sizeof name, "LIB%02d", k);
  return name;
}

TEST(WideUserFunctionLibrary, TheListingHoldsEveryRowWhole) {
  std::vector<int> words(kRow * (kWideLibraryFunctions + 1), -1);
  double x[8] = {}, y[8] = {}, values[4] = {};
  int integers[4] = {}, status = 0, command = 0;
  UserFunctionDataTransfer_(x, y, values, integers, words.data(), &status, &command);
  ASSERT_EQ(integers[0], kWideLibraryFunctions);
  for (int k = 1; k <= kWideLibraryFunctions; ++k) {
    SCOPED_TRACE(Name(k));
    const int* row = words.data() + kRow * (k - 1);
    EXPECT_EQ(row[0], WideLibraryArguments(k) * 256 + 4 * (k % 2) + 2 * ((k / 2) % 2) + (k / 4) % 2);
    std::string name;
    for (int w = 1; w < kRow; ++w) name.push_back(static_cast<char>(row[w]));
    EXPECT_EQ(name, Name(k) + std::string(kRow - 1 - 5, ' '));
  }
  EXPECT_EQ(words[kRow * kWideLibraryFunctions], -1);  // nothing past the last row
}

class WideLibrarySession : public NetworkFixture {};

TEST_F(WideLibrarySession, TheSessionStartRegistersAllForty) {
  StartSession();
  EXPECT_EQ(RUNCOM.NSTF0, 41);
  EXPECT_EQ(RUNCOM.NSTF, 41 + kWideLibraryFunctions);
  EXPECT_EQ(RUNCOM.rangeTop(1), 41 + kWideLibraryFunctions);
  for (int k = 1; k <= kWideLibraryFunctions; ++k) {
    SCOPED_TRACE(Name(k));
    const int f = 41 + k;
    const int a = k % 2, b = (k / 2) % 2, c = (k / 4) % 2;
    const int kind = (a != 0 || b != 0 ? 1 : 0) + (c != 0 ? 2 : 0);
    EXPECT_EQ(SlotText(f), Name(k));
    EXPECT_EQ(RUNCOM.functionArgCount(f), WideLibraryArguments(k));
    EXPECT_EQ(RUNCOM.libraryFunctionKind(f), a != 0 ? -kind : kind);
  }
}

TEST_F(WideLibrarySession, FunctionsPastTheThirtyFirstCompute) {
  // LIB32 (three arguments) and LIB40 (two) depend on nothing, so $CON may call them; LIB36 (one
  // argument) depends on frequency and serves as a component value.
  ASSERT_EQ(DecodeMessage("$$DES\n$CON:\nK=LIB32(1,2,3);\nL=LIB40(2,5);\nEND;\n$NET:\n"
                          "R1(A,0)=LIB36(K);\nEND;\n$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber;
  EXPECT_EQ(VV(Reg("K") - B), 32.0 * 6.0);
  EXPECT_EQ(VV(Reg("L") - B), 40.0 * 7.0);
  const std::vector<double> none;
  const int k = Reg("K"), l = Reg("L");
  EXPECT_EQ(FUNVAL(41 + 36, std::vector<int>{k}, RunFunctionCode(), none, none, 0, 0, 0), 36.0 * 192.0);
  DerivativeRequest.firstRequest(1) = 1;
  DerivativeRequest.firstRequest(2) = 2;
  DerivativeRequest.secondRequest(1) = DerivativeRequest.secondRequest(2) = 0;
  DerivativeRequest.extraCount = 0;
  EXPECT_EQ(FUNVAL(41 + 40, std::vector<int>{k, l}, RunFunctionCode(), none, none, 1, 0, 0), 40.0 * (192.0 + 280.0));
  EXPECT_EQ(ValueStack(2), 40.0);  // d/dK
  EXPECT_EQ(ValueStack(3), 40.0);  // d/dL
}

}  // namespace
}  // namespace tirmex
