// The user-function library shipped with the system registers no function.
#include <gtest/gtest.h>

#include <vector>

#include "engine/compiler/compiler_session.hpp"
#include "engine/evaluation/user_library.hpp"

namespace tirmex {
namespace {

class ShippedLibrary : public CompilerSession {};

TEST_F(ShippedLibrary, RegistersNothing) {
  StartSession();
  // The session start must leave all three function bounds at the built-in count.
  EXPECT_EQ(RUNCOM.NSTF, kBuiltinFunctions);
  EXPECT_EQ(RUNCOM.NSTF0, kBuiltinFunctions);
  EXPECT_EQ(RUNCOM.rangeTop(1), kBuiltinFunctions);
  // Filling with -1 separates written slots from untouched ones: integers[0] has to change to 0,
  // while words[0] has to keep its -1.
  std::vector<int> words(32, -1);
  double x[2] = {}, y[2] = {}, values[4] = {};
  int integers[4] = {-1, -1, -1, -1}, status = 0, command = 0;
  UserFunctionDataTransfer_(x, y, values, integers, words.data(), &status, &command);
  EXPECT_EQ(integers[0], 0);
  EXPECT_EQ(words[0], -1);
}

}  // namespace
}  // namespace tirmex
