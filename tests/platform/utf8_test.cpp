#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Latin1FromUtf8, EachCharacterBecomesOneByte) {
  struct Case {
    std::string utf8;
    std::string latin1;
  };
  const Case cases[] = {
      {"", ""},
      {"Input Decoding", "Input Decoding"},
      {"D\xC3\xA9" "codage de %s lignes", "D\xE9" "codage de %s lignes"},          // é
      {"Arr\xC3\xAAt" "er \xC3\xA0 \xC3\xBF", "Arr\xEAt" "er \xE0 \xFF"},           // ê, à, ÿ
      {"\xC2\xA0\xC2\xB5", "\xA0\xB5"},                                            // no-break space, micro
      {"\xC2\x80", "\x80"},                                                        // the first two-byte character
      {"\xE2\x82\xAC 5", "? 5"},                                                   // the euro sign: beyond Latin-1
      {"\xF0\x9F\x98\x80!", "?!"},                                                 // four bytes, one character
      {"\xC4\x80", "?"},                                                           // the first beyond Latin-1
      {"\xC3", "?"},                                                               // cut short at the end
      {"\xC3" "A", "?A"},                                                          // cut short by a letter
      {"\xA9x", "?x"},                                                             // a lone continuation byte
      {"\xC0\xAF", "??"},                                                          // an overlong form
      {"\xE2\x82" "A", "?A"},                                                      // a three-byte form cut short
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::Latin1FromUtf8(c.utf8), c.latin1) << c.utf8;
}

}  // namespace
