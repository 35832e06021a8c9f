#include "engine/compiler/compiler_stores.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/model/name_lists.hpp"

namespace tirmex {
namespace {

class CompilerStores : public CompilerSession {
 protected:
  void SetUp() override {
    CompilerSession::SetUp();
    StartSession();
    PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
    ASSERT_TRUE(Decode());
  }
  std::string Slot(int k) {
    char buffer[40] = {};
    int n = GetStringSlot(k, buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
  }
};

TEST_F(CompilerStores, SixRangesOfTheNameStore) {
  const int starts[7] = {1, 6251, 7501, 30001, 42501, 47501, 50001};
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(RUNCOM.rangeStart(r), starts[r - 1]) << r;
  EXPECT_EQ(RUNCOM.rangeTop(1), RUNCOM.NSTF);  // the built-in functions
  EXPECT_EQ(RUNCOM.rangeTop(2), 6250);         // empty ranges end before their start
  EXPECT_EQ(RUNCOM.rangeTop(5), 42500 + 66);   // 45 reserved names, 20 string registers, "@0"
  EXPECT_EQ(Slot(RUNCOM.rangeStart(5) + 11), "PI");
  // The register of slot s of range 5 is s - 42501 + 1.
  EXPECT_DOUBLE_EQ(VV(12), 3.14159265358979);
  EXPECT_EQ(RUNCOM.IPJW, 24);  // "s"
}

TEST_F(CompilerStores, SymsrcSearchesAddsAndFollowsAliases) {
  // After the names of the network's generated port conductances.
  int low = RUNCOM.rangeTop(3) + 1;
  int top = RUNCOM.rangeTop(3);
  int position = -1;
  EXPECT_EQ(SYMSRC("R1", low, top, position, kForward, kSearch), 0);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(top, low - 1);

  EXPECT_EQ(SYMSRC("R1", low, top, position, kForward, kAdd), 0);
  EXPECT_EQ(position, low);
  EXPECT_EQ(top, low);
  EXPECT_EQ(SYMSRC("C2", low, top, position, kForward, kAdd), 0);
  EXPECT_EQ(SYMSRC("R1", low, top, position, kForward, kAdd), 1);  // present: not added again
  EXPECT_EQ(position, low);
  EXPECT_EQ(top, low + 1);

  // Two equal names: forwards finds the first, backwards the last.
  ++top;
  char name[] = "R1";
  PutStringSlot(top, name);
  EXPECT_EQ(SYMSRC("R1", low, top, position, kForward, kSearch), 1);
  EXPECT_EQ(position, low);
  EXPECT_EQ(SYMSRC("R1", low, top, position, kBackward, kSearch), 1);
  EXPECT_EQ(position, top);

  // A blank-padded name is the name as written.
  EXPECT_EQ(SYMSRC(FixedText<32>("C2").View(), low, top, position, kForward, kSearch), 1);
  EXPECT_EQ(position, low + 1);

  // An alias with a slot inside the searched range.
  Aliases.names(1) = "VIN";
  Aliases.slots(1) = low + 1;
  EXPECT_EQ(SYMSRC("VIN", low, top, position, kForward, kSearch), 1);
  EXPECT_EQ(position, low + 1);
  int narrowTop = low;
  EXPECT_EQ(SYMSRC("VIN", low, narrowTop, position, kForward, kSearch), 0);
}

// Name lookups go through an index that follows every write of a slot, whoever writes it.
TEST_F(CompilerStores, SymsrcFollowsEveryWriteOfTheSlots) {
  const int low = RUNCOM.rangeTop(3) + 1;
  int top = low + 2;
  char first[] = "OLDNAME", second[] = "NEWNAME", empty[] = "";
  PutStringSlot(low + 1, first);
  int position = 0;
  EXPECT_EQ(SYMSRC("OLDNAME", low, top, position, kBackward, kSearch), 1);
  EXPECT_EQ(position, low + 1);
  PutStringSlot(low + 1, second);
  EXPECT_EQ(SYMSRC("OLDNAME", low, top, position, kForward, kSearch), 0);
  EXPECT_EQ(SYMSRC("NEWNAME", low, top, position, kForward, kSearch), 1);
  PutStringSlot(low + 2, empty);
  EXPECT_EQ(SYMSRC("", low, top, position, kForward, kSearch), 1);
  EXPECT_EQ(position, low + 2);
  // Only the slots of the range count.
  int narrow = low;
  EXPECT_EQ(SYMSRC("NEWNAME", low, narrow, position, kForward, kSearch), 0);
  // A new session's store holds no names at all.
  AllocStringSlots(NWWCOF);
  EXPECT_EQ(SYMSRC("NEWNAME", 1, top, position, kForward, kSearch), 0);
  EXPECT_EQ(SYMSRC("TIME", 1, top, position, kForward, kSearch), 0);
}

TEST_F(CompilerStores, LiteralPoolHoldsEachValueOnce) {
  // The network's generated port conductances pooled their value 0, which the end of input moved
  // down behind the named registers; start from an empty pool.
  EXPECT_EQ(VV(LiteralPoolStart()), 0.0);
  EXPECT_GE(RUNCOM.registerCount, LiteralPoolStart());
  RUNCOM.registerCount = 5000;
  ResetLiteralPool();
  int a = 0, b = 0, c = 0, d = 0;
  INSCON(1.0, a);
  INSCON(1.0, b);
  EXPECT_EQ(a, 5001);
  EXPECT_EQ(b, a);
  INSCON(std::nextafter(1.0, 2.0), c);
  EXPECT_EQ(c, 5002);
  INSCON(-0.0, d);
  int e = 0;
  INSCON(0.0, e);
  EXPECT_EQ(d, e);  // equal doubles
  EXPECT_EQ(RUNCOM.registerCount, 5003);

  // A decoder gives its pooled entry back; the register is reused for the next value.
  RUNCOM.registerCount = 5002;
  int f = 0;
  INSCON(2.5, f);
  EXPECT_EQ(f, 5003);
  INSCON(0.0, e);
  EXPECT_EQ(e, 5004);

  RUNCOM.registerCount = RUNCOM.registerLimit;
  int g = -1;
  INSCON(1.0, g);
  EXPECT_EQ(g, 5001);  // found before the full test
  INSCON(77.0, g);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(RUNCOM.registerCount, RUNCOM.registerLimit);
}

TEST_F(CompilerStores, AuxiliaryNamesAndCountedLists) {
  char name[12];
  std::memset(name, ' ', sizeof name);
  int counter = 11;
  INSAUX(std::span<char>(name, sizeof name), counter);
  EXPECT_EQ(counter, 12);
  EXPECT_EQ(std::string(name, 9), "%######12");
  EXPECT_EQ(name[9], ' ');

  Table1<int, 20> list;
  int count = 0;
  LSTADD(list, count, 7);
  LSTADD(list, count, 8);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(LSTGET(list, 2), 8);
  int reserved = -5;
  LSTADD(list, reserved, 9);
  EXPECT_EQ(reserved, -5);
  EXPECT_EQ(list(5), 9);

  Table1<int, 40> store;
  int top = 10, records = 0;
  const int record[8] = {3, 21, 22, 23, 24, 101, 102, 103};
  ITMOUT(top, 1, records, store, record);
  EXPECT_EQ(records, 1);
  EXPECT_EQ(store(1), 1);
  EXPECT_EQ(top, 17);
  // The head words and the items follow each other; the item count is not stored.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(store(11 + i), record[i + 1]);
}

TEST_F(CompilerStores, LookupsOfTheAnalysisSections) {
  auto addName = [](int slot, const char* text) {
    char buffer[40];
    std::strcpy(buffer, text);
    PutStringSlot(slot, buffer);
  };
  const int b = RUNCOM.CodeBoundary;
  int m = RUNCOM.rangeStart(2);
  addName(m, "AMP");
  addName(m + 1, "X1");
  int v = RUNCOM.rangeStart(4);
  addName(v, "OUT");
  addName(v + 1, "IN");

  // The model-path list: path 1 is the top-level call X1 of model AMP. The lists stand in the list
  // store, as while a description is decoded.
  RUNCOM.KKUSED = 0;
  int ip = 100;
  RUNCOM.IPPATH = ip;
  ListStore.word(ip) = 1;
  ListStore.word(ip + 1) = 200;
  ListStore.word(ip + 2) = 202;
  ListStore.word(200) = m;
  ListStore.word(201) = m + 1;
  std::vector<FixedText<32>> path = {FixedText<32>("X1")};
  int index = 7;
  FNDNAM(1, index, path);
  EXPECT_EQ(index, 0);
  FNDNAM(2, index, path);
  EXPECT_EQ(index, 1);
  path[0] = "X2";
  FNDNAM(2, index, path);
  EXPECT_EQ(index, -1);

  // The system-variable list: group 1 is node OUT (class 1) at the top level, group 2 node IN in path 1.
  int is = 300;
  RUNCOM.IPSYS = is;
  ListStore.word(is) = 2;
  ListStore.word(is + 1) = 310;
  ListStore.word(is + 2) = 310;
  ListStore.word(is + 3) = 312;
  ListStore.word(is + 4) = 314;
  ListStore.word(310) = 1 * b + 0;
  ListStore.word(311) = v;
  ListStore.word(312) = 1 * b + 1;
  ListStore.word(313) = v + 1;
  std::vector<FixedText<80>> names = {FixedText<80>("OUT"), FixedText<80>("0"), FixedText<80>(" ")};
  std::vector<int> slots(3, 0), groups(3, 0);
  NAMTYP(3, names, slots, 1, 0, groups);
  EXPECT_EQ(groups[0], 1);
  EXPECT_EQ(slots[0], v);
  names[0] = "IN";
  NAMTYP(1, names, slots, 1, 0, groups);
  EXPECT_EQ(groups[0], -1);  // IN lives in path 1 only
  NAMTYP(1, names, slots, 1, 1, groups);
  EXPECT_EQ(groups[0], 2);
  NAMTYP(1, names, slots, 2, 1, groups);
  EXPECT_EQ(groups[0], -1);  // no branch variable of that name
  Aliases.names(1) = "VOUT";
  Aliases.slots(1) = v;
  names[0] = "VOUT";
  NAMTYP(1, names, slots, 1, 0, groups);
  EXPECT_EQ(groups[0], 1);
  EXPECT_EQ(slots[0], -1);
  NAMTYP(0, names, slots, 1, 0, groups);
  EXPECT_EQ(groups[0], -1);

  // The component list: component 2 is R5 in path 1.
  int c = RUNCOM.rangeStart(3);
  addName(c, "R5");
  addName(c + 1, "MX");
  RUNCOM.IPCOMP = 1000;
  const ComponentList list(KK, 1000);
  list.Count() = 2;
  list.Entry(1) = 1100;
  list.Entry(2) = -1200;  // passed over by the output coder
  for (int i = 1; i <= 2; ++i) list.Record(i).TypeWord() = kTypeR;
  list.Record(1).Path() = 0;
  list.Record(1).NameSlot() = c + 1;
  list.Record(1).ValueWord() = b + 5;
  list.Record(2).Path() = 1;
  list.Record(2).NameSlot() = c;
  list.Record(2).ValueWord() = b + 9;
  int slot = 0;
  NAMPOS("R5", slot, 1, index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(slot, c);
  NAMPOS("R5", slot, 0, index);
  EXPECT_EQ(index, 0);

  char text[40];
  int length = 0;
  // The display names of the analyses read the path names that the hand-over builds.
  ASSERT_TRUE(PathList(&VV(1), nullptr, nullptr, RUNCOM.IPPATH));
  EXPECT_EQ(INSNAM(2, 2, std::span<char>(text, sizeof text), length), 9);
  // R5 lies in path 1, the copy X1 of AMP: its name carries the path.
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "X1(R5)");
  EXPECT_EQ(text[length], '\0');
  EXPECT_EQ(INSNAM(1, 7, std::span<char>(text, sizeof text), length), 5);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "MUTUAL(MX)");
  EXPECT_EQ(INSNAM(2, 7, std::span<char>(text, sizeof text), length), 9);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "X1(BRANCH(R5))");
  EXPECT_EQ(INSNAM(b + 12, 9, std::span<char>(text, sizeof text), length), 12);
  EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), "PI");
}

}  // namespace
}  // namespace tirmex
