/*
 * Covers two stores of text: numbered slots that hold at most 31 characters each, and a table of
 * keys and values that is searched by a blank-padded name. Both keep their contents outside the
 * tests, so each test first allocates or resets the store it uses.
 */
#include "engine/frame/string_slots.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tirmex;

TEST(StringSlots, StoreCompareAndRead) {
  AllocStringSlots(10);
  char text[64];
  std::strcpy(text, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD");  // 40 characters
  ASSERT_TRUE(PutStringSlot(1, text));
  EXPECT_EQ(std::strlen(text), 31u);  // cut in the caller's buffer too
  char buf[32];
  EXPECT_EQ(GetStringSlot(1, buf), 31);
  EXPECT_STREQ(buf, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  EXPECT_EQ(CompareStringSlot(0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), 1);  // j = 0 is slot 1
  EXPECT_EQ(CompareStringSlot(1, ""), 0);                                   // an empty slot differs
  std::strcpy(buf, "keep");
  EXPECT_EQ(GetStringSlot(0, buf), 0);
  EXPECT_EQ(GetStringSlot(2, buf), 0);
  EXPECT_STREQ(buf, "keep");
  char other[8] = "x";
  EXPECT_FALSE(PutStringSlot(11, other));  // outside the store
  EXPECT_EQ(CompareStringSlot(10, "x"), 0);
}

TEST(KeyValueTable, GrowsKeepsOrderAndFindsTheFirst) {
  ResetStringSlots();
  for (int i = 1; i <= 11; ++i) {
    std::string name = i == 3 || i == 7 ? "ABC" : "K" + std::to_string(i);
    // The name is padded to 8 characters between the prefix and a separating blank. Entries 3 and
    // 7 share the name ABC, so a search must return V3, not V7.
    std::string key = "%" + name + std::string(8 - name.size(), ' ') + " " + "V" + std::to_string(i);
    PutKeyValue(i, key.c_str());
  }
  EXPECT_EQ(KeyValueCount(), 11);
  char buf[128];
  // The result is the length of the value, 0 when the name is absent.
  EXPECT_EQ(FindKeyValue("ABC     ", buf), 2);
  EXPECT_STREQ(buf, "V3");
  EXPECT_EQ(FindKeyValue("K1      ", buf), 2);
  EXPECT_STREQ(buf, "V1");
  EXPECT_EQ(FindKeyValue("NONE    ", buf), 0);
  // the key as stored (prefix, name, blanks), "=", the value
  EXPECT_EQ(FormatKeyValue(3, buf, sizeof buf), 12);
  EXPECT_STREQ(buf, "%ABC     =V3");
}

}  // namespace
