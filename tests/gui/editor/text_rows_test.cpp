/*
 * Runs a table of codes through LookupLatin1Char and checks the result, the character written and
 * the code handed back.
 */
#include "gui/editor/text_rows.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tirmex;

TEST(Latin1Lookup, CodePage437Table) {
  struct Case {
    int code;
    int result;
    unsigned char ch;
  } cases[] = {{130, 1, 0xE9}, {148, 1, 0xD6}, {176, 1, 0}, {21, 1, 0xA7}, {65, 1, 'A'},
               {179, 1, '|'},  {230, 1, 0},    {159, 1, 0x83}, {256, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    char text[2] = {'?', '?'};
    // No row of the table uses -7, so a successful lookup must have stored the code itself.
    int code = -7;
    EXPECT_EQ(LookupLatin1Char(c.code, text, code), c.result) << c.code;
    if (c.result == 1) {
      EXPECT_EQ(static_cast<unsigned char>(text[0]), c.ch) << c.code;
      EXPECT_EQ(code, c.code);
    }
  }
}

}  // namespace
