// Output items, their output-code records and the name patterns of the wildcard expansion.
#include "engine/compiler/output_codes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/compiler/compiler_stores.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/model.hpp"
#include "network_fixture.hpp"

namespace tirmex {
namespace {

// A pattern is anchored at both ends: R* rejects XR1, and *1 rejects R12. A star may match
// nothing, as in ***, and may run across parentheses, as a lone * does on X1(V(N1)). AB*B on ABBB
// is the case where the last segment must be matched at the end of the name: taking the first B
// after AB would leave one B over.
TEST(OutputPatterns, MatchAsTheRulesOfTheStarSay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"AB*B", "ABBB", true},          {"A*C", "ACX", false},       {"A*C", "ABC", true},
      {"*", "X1(V(N1))", true},        {"***", "R1", true},         {"R*", "R1", true},
      {"R*", "V(R1)", false},          {"R*", "XR1", false},        {"V(*)", "V(N1)", true},
      {"V(*)", "X1(V(N1))", false},    {"*(V(*))", "X1(V(N1))", true}, {"V(*,*)", "V(A,B)", true},
      {"V(*,*)", "V(A)", false},       {"*1", "R1", true},          {"*1", "R12", false},
      {"A*B*C", "AXBYC", true},        {"A*B*C", "AXBYCD", false},  {"I(*)", "I(R1)", true},
      {"R1", "R1", true},              {"R1", "R12", false},        {"*X*", "AXB", true},
  };
  for (const Case& c : cases) {
    // PATMAT works from the segments PATITM cut out of the same pattern, so the two calls must
    // stay in this order with the same text.
    PatternSegments segments;
    int overflow = 0;
    PATITM(c.pattern, segments, overflow);
    EXPECT_EQ(overflow, 0) << c.pattern;
    EXPECT_EQ(PATMAT(c.pattern, c.name, segments), c.match) << c.pattern << " " << c.name;
  }
}

// Segments are given as first and last character positions, counted from 1 and inclusive: AB*C
// gives 1 to 2 and 4 to 4, and a pair of zeros ends the list.
TEST(OutputPatterns, SegmentsStopAtTenAndMarkTheOverflow) {
  PatternSegments segments;
  int overflow = 0;
  PATITM("AB*C", segments, overflow);
  EXPECT_EQ(segments.first(1), 1);
  EXPECT_EQ(segments.last(1), 2);
  EXPECT_EQ(segments.first(2), 4);
  EXPECT_EQ(segments.last(2), 4);
  EXPECT_EQ(segments.first(3), 0);
  EXPECT_EQ(segments.last(3), 0);
  // Nine stars between ten letters fill exactly ten segments without overflow. The eleventh
  // letter, K, sets the flag, and the entry after the tenth still reads 0 as the end mark.
  PATITM("A*B*C*D*E*F*G*H*I*J", segments, overflow);
  EXPECT_EQ(overflow, 0);
  PATITM("A*B*C*D*E*F*G*H*I*J*K", segments, overflow);
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(segments.first(11), 0);
}

class OutputItems : public NetworkFixture {
 protected:
  // KSTAT has to be positive before a test takes items, because the loop in Items stops as soon as
  // it is not.
  void SetUp() override {
    NetworkFixture::SetUp();
    StartSession();
    RUNCOM.KSTAT = kRunning;
    CONTXT.Blank();
  }
  // Takes the items of text one after the other, as an output statement does.
  std::vector<OutputItem> Items(const std::string& text, int& depth) {
    std::vector<OutputItem> items;
    int pos = 1, more = 1;
    depth = 1;
    // One item is blanked once and handed to each NEXTOU call in turn, so the list receives
    // copies. An item that ends in an error is also appended, because the status is tested only
    // before the next round.
    OutputItem item;
    item.Blank();
    while (more == 1 && RUNCOM.KSTAT > 0) {
      // pos and depth carry over from call to call. That is how the second item of X1(V(A),I(B))
      // is still known to lie inside X1.
      NEXTOU(text, pos, static_cast<int>(text.size()), depth, more, item);
      items.push_back(item);
    }
    return items;
  }
  static std::string Arg(const OutputItem& item, int i) { return std::string(item.arguments(i).Trimmed()); }
};

TEST_F(OutputItems, ItemsTakeTheirModelPathsArgumentsAndMarks) {
  int depth = 0;
  auto items = Items("X1(X2(V(N)))", depth);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, 'V');
  EXPECT_EQ(Arg(items[0], 1), "N");
  // The path count includes the top level: 1 for a plain item, plus one for each model copy around
  // it, so X1 and X2 give 3.
  EXPECT_EQ(items[0].pathCount, 3);
  EXPECT_EQ(items[0].pathNames(1).Trimmed(), "X1");
  EXPECT_EQ(items[0].pathNames(2).Trimmed(), "X2");
  EXPECT_EQ(depth, 1);

  items = Items("X1(V(A),I(B)),%C'", depth);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].pathCount, 2);
  EXPECT_EQ(items[1].kind, 'I');
  EXPECT_EQ(items[1].pathCount, 2);
  EXPECT_EQ(items[2].kind, '%');
  EXPECT_EQ(Arg(items[2], 1), "C");
  EXPECT_EQ(items[2].derivative, 1);
  // The parenthesis after I(B) closed X1, so the path is back to the top level alone.
  EXPECT_EQ(items[2].pathCount, 1);
  EXPECT_EQ(depth, 1);

  // A missing ")" leaves the depth for the caller to report.
  items = Items("X1(V(A)", depth);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  // The depth starts at 1, X1( raises it to 2, and nothing brings it down again. NEXTOU itself
  // raises no error for this.
  EXPECT_EQ(depth, 2);

  // The commas inside CONNEX(...) and M.(2,3) do not separate items, and the star of V*ALL or
  // %*ALL does not start a pattern. The seven items are therefore still split one by one.
  items = Items("V(A)',CONNEX(A,B,C),M.(2,3),V*ALL,%*ALL,X1(%A),BRANCH(L1)", depth);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].derivative, 1);
  EXPECT_EQ(items[1].kind, 'C');
  EXPECT_EQ(items[1].argumentCount, 3);
  EXPECT_EQ(Arg(items[2], 1), "M.(2,3)");
  EXPECT_EQ(items[3].kind, ' ');
  EXPECT_EQ(Arg(items[3], 1), "V*ALL");
  EXPECT_EQ(Arg(items[4], 1), "%*ALL");
  EXPECT_EQ(items[4].kind, ' ');
  EXPECT_EQ(items[5].kind, '%');
  EXPECT_EQ(Arg(items[5], 1), "A");
  EXPECT_EQ(items[5].pathCount, 2);
  EXPECT_EQ(items[6].kind, 'B');

  // A "*" outside a group makes the rest of the statement one pattern.
  items = Items("X1(V(*)),R1", depth);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].pattern.Trimmed(), "X1(V(*)),R1");
}

TEST_F(OutputItems, WrongItemsGiveTheirMessages) {
  struct Case {
    const char* text;
    int message;
  };
  const Case cases[] = {
      {"(A)", 144},
      {"V(A(B))", 13},
      {"V(A,,B)", 34},
      {"CONNEX(A,B,C,D,E,F,G,H,I,J,K,L)", 373},
      {"A)", 78},
      {"V(A)X", 5},
      {"V(A)!,V(B)", 180},
      {"A!,B", 180},
      {",A", 374},
      {"M.(2)", 488},
      {"M.(2,3)X", 488},
      {"A1(A2(A3(A4(A5(A6(A7(A8(A9(A10(A11(V(N))))))))))))", 210},
  };
  for (const Case& c : cases) {
    // The status and message of the previous case must be cleared, or Items would not take a
    // single item and the old message would be read again.
    RUNCOM.KSTAT = kRunning;
    ERRMSG(0, 0, " ");
    int depth = 0;
    Items(c.text, depth);
    EXPECT_EQ(Message(), c.message) << c.text;
  }
}

// A network with nodes, components of several kinds and a model copy X1 with inner node M.
class OutputCoding : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    ASSERT_EQ(DecodeMessage("$$DES\n"
                            "$CON:\nGAIN=2;\nEND;\n"
                            "$MOD:\nAMP(IN,OUT);\nRA(IN,M)=1k;\nRB(M,OUT)=1k;\nEND;\n"
                            "$NET:\n"
                            "R1(A,B)=1k;\nR2(B,0)=2k;\nL1(A,0)=1m;\nL2(B,0)=2m;\nM1(L1,L2)=0.5;\n"
                            "J1(A,0)=1m;\nE1(C,0)=V(A);\n%X=V(B)*2;\nX1(A,C)=AMP;\n"
                            "END;\n$$STOP\n"),
              0);
    // The decoded network stays in the stores. Only the status, the message and the call counter
    // are reset, so that single items can be coded against it.
    RUNCOM.KSTAT = kRunning;
    ERRMSG(0, 0, " ");
    calls_ = 0;
  }

  // The record of one item; its words 1 to 7 (type, path, first and second argument, code,
  // second code, flags), or the message of the error.
  std::vector<int> Code(const std::string& text, int* message = nullptr) {
    RUNCOM.KSTAT = kRunning;
    ERRMSG(0, 0, " ");
    int pos = 1, more = 0, depth = 1;
    OutputItem item;
    item.Blank();
    NEXTOU(text, pos, static_cast<int>(text.size()), depth, more, item);
    // When NEXTOU fails, OUTCOD is skipped and record_ keeps the words of the preceding call, so
    // after an error only the message is meaningful.
    if (RUNCOM.KSTAT > 0) OUTCOD(OutputWork.subOutputs, calls_, record_, item);
    if (message != nullptr) *message = Message();
    std::vector<int> words;
    // Element n of the result is record_(n + 2): the type at index 0 is record_(2) and the first
    // code at index 4 is record_(6). record_(1) is left out and tested directly.
    for (int w = 2; w <= 8; ++w) words.push_back(record_(w));
    return words;
  }
  static int VarNumber(const char* name, int path = 0) {
    const int b = RUNCOM.CodeBoundary;
    const int ip = RUNCOM.IPSYS;
    // The word at ip holds the number of variables. The word at ip + 1 + v points to the names of
    // variable v, and the next word to where they end. Names are pairs of a code, whose remainder
    // modulo b is the path, and a name slot, so one variable may carry several names.
    for (int v = 1; v <= ControlWord(ip); ++v)
      for (int e = ControlWord(ip + 1 + v); e + 1 < ControlWord(ip + 2 + v); e += 2)
        if (ControlWord(e) % b == path && SlotName(ControlWord(e + 1)) == name) return v;
    return -1;
  }
  static int Component(const char* name) {
    // The result is a place in the component list counted from 1. The path is not compared, so the
    // first component of that name wins.
    const ComponentList list;
    for (int c = 1; c <= list.Count(); ++c)
      if (SlotName(list.Record(c).NameSlot()) == name) return c;
    return -1;
  }

  OutputCodeRecord record_;
  int calls_ = 0;
};

TEST_F(OutputCoding, ItemsBecomeTheirRecords) {
  const int b = RUNCOM.CodeBoundary;
  auto v = Code("V(A,B)");
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(SlotName(v[2]), "A");
  EXPECT_EQ(SlotName(v[3]), "B");
  EXPECT_EQ(v[4], VarNumber("A"));
  EXPECT_EQ(v[5], VarNumber("B"));
  EXPECT_EQ(record_(1), 3);

  auto i = Code("I(R1)");
  // The resistor's type is negative and its code is its place in the component list, whereas a
  // node voltage has a positive type and a variable number.
  EXPECT_EQ(i[0], -2);
  EXPECT_EQ(SlotName(i[2]), "R1");
  EXPECT_EQ(i[4], Component("R1"));

  EXPECT_EQ(Code("I(L1)")[0], 2);  // the inductor's branch variable
  EXPECT_EQ(Code("%X")[0], 3);
  EXPECT_EQ(Code("T(A)")[0], 4);
  auto q = Code("Q(R2)");
  EXPECT_EQ(q[0], -5);

  auto mutual = Code("MUTUAL(M1)");
  EXPECT_EQ(mutual[0], 7);
  EXPECT_EQ(mutual[4], Component("M1"));
  EXPECT_EQ(Code("M1")[0], 7);  // the bare name of a mutual inductance
  EXPECT_EQ(Code("BRANCH(R1)")[0], 7);

  auto reg = Code("GAIN");
  EXPECT_EQ(reg[0], 9);
  EXPECT_EQ(reg[1], 0);
  EXPECT_EQ(SlotName(reg[2]), "GAIN");
  // A register is coded as b plus its place in range 5, counted from 1: a name in the first slot
  // of the range gives b + 1.
  EXPECT_EQ(reg[4], b + reg[2] - RUNCOM.rangeStart(5) + 1);

  // X1(V(M)) is the inner node of the model copy, path 1.
  auto inner = Code("X1(V(M))");
  EXPECT_EQ(inner[0], 1);
  EXPECT_EQ(inner[1], 1);
  EXPECT_EQ(inner[4], VarNumber("M", 1));
  auto innerCurrent = Code("X1(I(RA))");
  EXPECT_EQ(innerCurrent[0], -2);
  EXPECT_EQ(innerCurrent[1], 1);

  auto connex = Code("CONNEX(A,B,C)");
  EXPECT_EQ(connex[0], 8);
  // CONNEX has a list of variable length: record_(6) holds the number of nodes and their variables
  // follow from record_(7). Three nodes and the count itself make the 4 in record_(1).
  EXPECT_EQ(record_(1), 4);
  EXPECT_EQ(record_(6), 3);
  EXPECT_EQ(record_(7), VarNumber("A"));
  EXPECT_EQ(record_(9), VarNumber("C"));

  for (int g = 1; g <= 7; ++g) {
    const char* groups[] = {"V*ALL", "I*ALL", "%*ALL", "T*ALL", "Q*ALL", "SYSVAR*ALL", "BRANCH*ALL"};
    auto group = Code(groups[g - 1]);
    EXPECT_EQ(group[0], 100 + g) << groups[g - 1];
    EXPECT_EQ(record_(1), 0);
  }
  // Text after ALL does not change the group that is recognised.
  EXPECT_EQ(Code("SYSVAR*ALLX")[0], 106);
  auto all = Code("CONNEX*ALL");
  EXPECT_EQ(all[0], 8);
  EXPECT_EQ(record_(6), record_(1) - 1);
  EXPECT_GE(record_(6), 4);  // A, B, C and the model's inner node

  // A current source named as an output is marked in its record.
  Code("I(J1)");
  // Coding the output changes the component's own record, not just record_: the type word turns
  // negative and must be read with its sign in mind.
  EXPECT_EQ(ComponentList().Record(Component("J1")).TypeWord(), -kTypeJ);
}

TEST_F(OutputCoding, WrongItemsGiveTheirMessages) {
  struct Case {
    const char* text;
    int message;
  };
  // R1 exists, yet its bare name gives the same message as an unknown one, while the bare M1 is
  // accepted. X9 fails on the path, X1(V(NOSUCH)) only on the node within it.
  const Case cases[] = {
      {"V(A,B,C)", 220},      {"I(M1)", 437},       {"BRANCH(M1)", 438},     {"MUTUAL(R1)", 463},
      {"NOSUCH", 383},        {"R1", 383},          {"V(NOSUCH)", 372},      {"I(NOSUCH)", 370},
      {"X9(V(A))", 368},      {"BRANCH(R1,R2)", 220}, {"BRANCH(NOSUCH)", 440}, {"CONNEX(A,NOSUCH)", 372},
      {"I(R1,R2)", 349},      {"X1(V(NOSUCH))", 372},
  };
  for (const Case& c : cases) {
    int message = 0;
    Code(c.text, &message);
    EXPECT_EQ(message, c.message) << c.text;
  }
  // The item is named in the error's context.
  Code("MUTUAL(R1)");
  EXPECT_EQ(CONTXT.View().substr(7, 10), "MUTUAL(R1)");
}

TEST_F(OutputCoding, PatternsExpandIntoOneRecordPerMatch) {
  // The head of the list is reserved first: its first word is head and the count ends on its last
  // word, so the first entry begins right after it.
  const int head = ++ListStore.count;
  ListStore.count += OutputList::kHeadWords - 1;
  int count = 0;
  auto expand = [&](const char* pattern) {
    // count runs on over all patterns, since they append to one list; the difference is what this
    // pattern added.
    const int before = count;
    WLDOUT(pattern, OutputWork.match, record_, head, count);
    return count - before;
  };
  const int start = ListStore.count;
  EXPECT_EQ(expand("V(*)"), 3);  // A, B, C at the top level
  const OutputList list(ListStore.word, head);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.First().Position(), start + 1);
  EXPECT_EQ(list.Record(1).TypeWord(), kOutVoltage);
  // The link of the last entry points to the first free word, where the next expansion will
  // continue.
  EXPECT_EQ(list.Record(3).Next().Position(), ListStore.count + 1);
  EXPECT_EQ(ListStore.count, start + 3 * OutputEntry::kWords);
  EXPECT_EQ(expand("V(*,*)"), 6);  // the ordered pairs of different nodes
  EXPECT_EQ(expand("X1(V(*))"), 3);  // IN, M and OUT of the copy
  EXPECT_EQ(expand("I(R*)"), 2);  // the resistors' currents
  EXPECT_EQ(expand("BRANCH(*)"), 6);  // MUTUAL(M1) is no BRANCH
  EXPECT_EQ(expand("R*"), 0);  // no bare register or value component begins with R
  EXPECT_EQ(expand("GA*"), 1);
  EXPECT_EQ(expand("NOTHING*"), 0);
  // The patterns above that matched have no entry in common and add up to 3 + 6 + 3 + 2 + 6 + 1 =
  // 21, and a lone star has to cover them all.
  EXPECT_GT(expand("*"), 20);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

TEST_F(OutputCoding, AFullListStoreEndsTheExpansionWithItsLimit) {
  const int head = ++ListStore.count;
  // Setting the count close to the limit leaves ten words, room for one entry but not for two.
  ListStore.count = kListStoreWords - 10;
  int count = 0;
  WLDOUT("V(*)", OutputWork.match, record_, head, count);
  // The entry that fitted stays counted although the expansion ends in an error.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Message(), 213);
  EXPECT_LE(ListStore.count, kListStoreWords);
}

}  // namespace
}  // namespace tirmex
