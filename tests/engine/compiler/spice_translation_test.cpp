// SPICE model translation: element cards into component statements, subcircuits into model
// definitions, ".model" cards into calls of the system's own models, and the refusal of anything
// in a library that is not a name or a number.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/spice_conversion.hpp"

namespace tirmex {
namespace {

// Each physical line becomes a card of its own, numbered from 1, and continuation lines are not
// joined here. The lastLine check for AMP relies on this numbering. Text without a final line feed
// still gives its last card, and a final line feed adds none.
SpiceCards Cards(const std::string& text) {
  SpiceCards cards;
  std::istringstream in(text);
  int line = 0;
  for (std::string card; std::getline(in, card);) cards.push_back({card, ++line});
  return cards;
}

// Puts the output lines together without a separator, so a statement that was wrapped compares
// like an unwrapped one. Where the wrapping itself matters, the tests look at r.lines.
std::string Joined(const SpiceReference& r) {
  std::string text;
  for (const std::string& line : r.lines) text += line;
  return text;
}

class SpiceTranslation : public CompilerSession {
 protected:
  // Fills the conversion table directly instead of reading a conversion file. The table is global
  // and some tests change block 0, so it is cleared before every test. D must stay block 0 and NPN
  // block 1, since tests reach them by index. The diode definition runs over two lines after a
  // comment, which the search for the model's parameters has to cope with.
  void SetUp() override {
    CompilerSession::SetUp();
    StartSession();
    WriteFile("diode.lib", "# the system's diode\n$MOD: DIODE(A,K): IS, N,\n  %X;\nR1(A,K)=1;\nEND;\n");
    WriteFile("bjt.lib", "$MOD:BJT(C,B,E,S):TYPE,IS,BF;\nEND;\n");
    SpiceConversion = ConversionTable{};
    AddBlock("D", "", "DIODE", "diode.lib", {1, 2});
    AddBlock("NPN", "NPN", "BJT", "bjt.lib", {1, 2, 3});
  }
  // Takes the next free block and raises the count in the same step. Nodes beyond the given ones
  // stay 0. Neither the number of blocks nor that of the nodes is checked here.
  static void AddBlock(const char* type, const char* tirmexType, const char* model, const char* file,
                       std::vector<int> nodes) {
    ConversionBlock& b = SpiceConversion.blocks[static_cast<std::size_t>(SpiceConversion.count++)];
    b = ConversionBlock{type, tirmexType, model, file, static_cast<int>(nodes.size()), {}};
    for (std::size_t i = 0; i < nodes.size(); ++i) b.nodes[i] = nodes[i];
  }
  // The statement of one element card, or the message that refused it (as "message N").
  std::string Element(const std::string& card, SpiceReference& r, std::string_view suffix = "",
                      std::string_view subcircuit = "") {
    // Clears the message of an earlier card, so that the number returned on a refusal belongs to
    // this one.
    ERRMSG(0, 0, " ");
    if (!SP2TRX(r, SpiceTokens(Cards(card)), suffix, subcircuit))
      return "message " + std::to_string(ERRCOM.messageNumber);
    // Returns everything gathered in r, not just this card's statement: a caller that uses one
    // reference for several cards must clear r.lines in between.
    return Joined(r);
  }
  // Starts from an empty reference, so no model has been found and the name of a called model is
  // written as it stands.
  std::string Element(const std::string& card) {
    SpiceReference r;
    return Element(card, r);
  }
};

TEST_F(SpiceTranslation, ElementCardsBecomeComponentStatements) {
  // Each name gets a letter for the kind of component in front: V and H become E, I, F and G
  // become J, and R, C, L, E, Q and X keep their own letter. M means milli and MEG is written MG.
  // A number with both an exponent and a scale is worked out: 1e3k is 1000 * 1000 = 1000000.
  // Coefficients of poly(2) go to the constant, x1, x2, x1*x1 and x1*x2 in that order, and a
  // coefficient with its own sign gets no second one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"R1 a b 1k", "RR1(a,b)=1k;"},
      {"V1 in 0 DC 5", "EV1(in,0)=5;"},
      {"I1 a b 1mA", "JI1(a,b)=1m;"},
      {"C1 a b 10uF", "CC1(a,b)=10u;"},
      {"L1 a b 2.2M", "LL1(a,b)=2.2m;"},
      {"r2 a b 1MEG", "Rr2(a,b)=1MG;"},
      {"R3 a b 2.5e3", "RR3(a,b)=2.5e3;"},
      {"R4 a b 1e3k", "RR4(a,b)=1000000;"},
      {"E1 o 0 a b 2", "EE1(o,0)=2*V(a,b);"},
      {"G1 o 0 a b 1m", "JG1(o,0)=1m*V(a,b);"},
      {"F1 o 0 V1 3", "JF1(o,0)=3*I(EV1);"},
      {"H1 o 0 V1 3", "EH1(o,0)=3*I(EV1);"},
      {"G1 o 0 poly(2) a 0 b 0 0 1 2", "JG1(o,0)=0+1*V(a,0)+2*V(b,0);"},
      {"G1 o 0 poly(2) a 0 b 0 0 1 2 3 -4", "JG1(o,0)=0+1*V(a,0)+2*V(b,0)+3*V(a,0)*V(a,0)-4*V(a,0)*V(b,0);"},
      {"E2 o 0 poly(1) (a, b) 1 +2", "EE2(o,0)=1+2*V(a,b);"},
      {"E3 o 0 poly(1) (a,b) 1 2 3 4 5", "EE3(o,0)=1+2*V(a,b)+3*V(a,b)*V(a,b)+4*V(a,b)*V(a,b)*V(a,b);"},
      {"H2 o 0 poly(2) V1 V2 0 1\n+ 1", "EH2(o,0)=0+1*I(EV1)+1*I(EV2);"},
      {"Q1 c b\n+ e QM", "XQ1(c,b,e)=QM;"},
  };
  for (const auto& [card, statement] : cases) EXPECT_EQ(Element(card), statement) << card;
}

TEST_F(SpiceTranslation, LongStatementsWrapBeforeColumn70) {
  SpiceReference r;
  std::string card = "G1 o 0 poly(2) input1 0 input2 0 0 1 2 3 -4";
  Element(card, r);
  // The break comes between factors. The first line has 66 characters, and the next factor,
  // "*V(input1,0)", has 12 and would bring it to 78.
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "JG1(o,0)=0+1*V(input1,0)+2*V(input2,0)+3*V(input1,0)*V(input1,0)-4");
  EXPECT_EQ(r.lines[1], "*V(input1,0)*V(input2,0);");
  // The 201st output line is refused.
  SpiceReference full;
  full.lines.assign(200, "X");
  full.column = 2;
  EXPECT_EQ(Element("R1 a b 1", full), "message 478");
  EXPECT_EQ(ERRCOM.context.Str(), "[max 200]");
}

TEST_F(SpiceTranslation, CalledModelsAreFoundOrLeftForTheNextPass) {
  SpiceReference r;
  // The names this pass has translated so far. A called name is first tried with the suffix of the
  // subcircuit's own models, so QM becomes QM01, and then as it stands, which finds SUB. One
  // reference serves the whole test: only its lines are cleared, while the needed names and the
  // calls build up.
  r.found = {"QM01", "SUB", "AMP"};
  EXPECT_EQ(Element("Q1 c b e QM", r, "01", "AMP"), "XQ1(c,b,e)=QM01;");
  r.lines.clear();
  EXPECT_EQ(Element("X1 a b SUB", r, "01", "AMP"), "XX1(a,b)=SUB;");
  r.lines.clear();
  // The subcircuit being translated is not yet there to be called; a name is needed once.
  EXPECT_EQ(Element("X2 a b AMP", r, "01", "AMP"), "XX2(a,b)=AMP;");
  Element("X3 a b OTHER", r, "01", "AMP");
  Element("X4 a b OTHER", r, "01", "AMP");
  // AMP is listed although it is among the found names, because it is the subcircuit being
  // translated. OTHER was called twice and appears once.
  EXPECT_EQ(r.needed, (std::vector<std::string>{"AMP", "OTHER"}));
  EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), std::make_pair(std::string("AMP"), std::string("AMP"))),
            r.calls.end());
}

TEST_F(SpiceTranslation, WhatIsNoNameOrNumberIsRefused) {
  // 14 stands for a value that is no number and 5 for a name with a character that is not allowed,
  // such as ";" or "#", which would end a statement or start a comment in the translated text. 206
  // refuses a name of 31 characters, 299 a number of 31 digits, and 479 a card that ends too
  // early. The pair (a b) fails because it has no comma.
  std::vector<std::pair<std::string, int>> cases = {
      {"R1 a b 1k;", 14},
      {"R1 a b {R}", 14},
      {"R1 a b 1k5", 14},
      {"R1 a b '1'", 14},
      {"R1 a#b c 1", 5},
      {"R1 in+ b 1", 5},
      {"R1 a<b> c 1", 5},
      {"R1 \"a\" b 1", 5},
      {"R1 a$ b 1", 5},
      {"X1 a b SUB PARAMS: R=1", 5},
      {"X1 a b S=1", 5},
      {"E1 o 0 poly(1) (a b) 1", 5},
      {"R" + std::string(30, 'A') + " a b 1", 206},
      {"R1 a b 1" + std::string(30, '0'), 299},
      {"R1 a b", 479},
      {"E1 o 0 a", 479},
      {"G1 o 0 poly(2) a 0 b 0", 479},
      {"G1 o 0 poly(2) a 0", 479},
  };
  // An element of more than 40 tokens.
  std::string tooLong = "R1";
  // R1, 40 nodes and the value make 42 tokens.
  for (int i = 0; i < 40; ++i) tooLong.append(" n").append(std::to_string(i));
  cases.push_back({tooLong.append(" 1"), 213});
  for (const auto& [card, message] : cases) {
    EXPECT_EQ(Element(card), "message " + std::to_string(message)) << card;
    EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus) << card;
  }
}

TEST_F(SpiceTranslation, SpiceNumbersInTheDescriptionsSyntax) {
  // The scale is read without regard to case and written in the description's form, so M becomes m
  // and 1t becomes 1T. Letters after it are a unit and are dropped: 10uF gives 10u, and 5V, with
  // no scale, gives 5. A mil has no counterpart and is multiplied out: 10 * 0.0000254 = 0.000254.
  const std::vector<std::pair<std::string, std::string>> numbers = {
      {"1k", "1k"},    {"-4", "-4"},       {"+3", "+3"},    {"1e-14", "1e-14"},    {".5", ".5"},       {"2.2M", "2.2m"},
      {"1meg", "1MG"}, {"1MEGohm", "1MG"}, {"10uF", "10u"}, {"5V", "5"},           {"3.3f", "3.3f"},   {"1t", "1T"},
      {"2g", "2G"},    {"1n", "1n"},       {"1P", "1p"},    {"10mil", "0.000254"}, {"1.5E3", "1.5E3"},
  };
  for (const auto& [spice, description] : numbers) {
    std::string text;
    EXPECT_TRUE(SpiceNumberText(spice, text)) << spice;
    EXPECT_EQ(text, description) << spice;
  }
  // Digits after a scale, as in 1k5, are refused, not read as 1.5k. 1e400 has the form of a number
  // but is beyond the range of a double.
  for (const char* bad : {"", "k", "1;", "{R}", "1k5", "'1'", "1.2.3", "nan", "1e400", "--1", "1/2"}) {
    std::string text;
    EXPECT_FALSE(SpiceNumberText(bad, text)) << bad;
  }
  // The result is the count between the parentheses, or 0 if the text is not of this form: the
  // word must be in small letters, and the count a number of no more than two digits.
  EXPECT_EQ(SPIPLY("poly(2)"), 2);
  EXPECT_EQ(SPIPLY("poly(12)"), 12);
  EXPECT_EQ(SPIPLY("POLY(2)"), 0);
  EXPECT_EQ(SPIPLY("poly(123)"), 0);
  EXPECT_EQ(SPIPLY("poly(x)"), 0);
}

TEST_F(SpiceTranslation, SubcircuitsBecomeModelDefinitions) {
  SpiceReference r;
  r.requested = {"AMP"};
  bool ok = false;
  EXPECT_EQ(CHKSUB(r,
                   Cards(".subckt AMP in\n+ out\n.model DL D(IS=1e-14)\nR1 in out 1k\nD1 in out DL\n"
                         "X1 in out AMP\n.ends AMP"),
                   ok),
            1);
  ASSERT_TRUE(ok) << ERRCOM.messageNumber;
  // The local model is written ahead of the subcircuit that holds it, since a definition cannot
  // stand inside another. Its name gets the suffix 01, and the call in XD1 uses the new name. The
  // call of AMP by itself is written out without a refusal at this stage.
  const std::vector<std::string> expected = {
      "$MOD:DL01(1,2);",   "X1(1,2)=DIODE(IS=1e-14);", "END;", "$MOD:AMP(in,out);", "RR1(in,out)=1k;",
      "XD1(in,out)=DL01;", "XX1(in,out)=AMP;",         "END;"};
  EXPECT_EQ(r.lines, expected);
  EXPECT_EQ(r.found, (std::vector<std::string>{"DL01", "AMP"}));
  // The local model's new name joins the requested ones, because a model card is translated only
  // if its name was asked for.
  EXPECT_EQ(r.requested, (std::vector<std::string>{"AMP", "DL01"}));
  ASSERT_EQ(r.translations.size(), 1u);
  EXPECT_EQ(r.translations[0].name, "AMP");
  EXPECT_EQ(r.translations[0].lastLine, 7);

  // A subcircuit that was not asked for, or that this pass has translated already, writes nothing.
  EXPECT_EQ(CHKSUB(r, Cards(".subckt AMP in out\nR1 in out 1\n.ends"), ok), 0);
  EXPECT_EQ(CHKSUB(r, Cards(".subckt B in out\nR1 in out 1\n.ends"), ok), 0);
  EXPECT_EQ(r.lines.size(), expected.size());

  // An empty subcircuit, one without nodes, one that holds only a local model.
  SpiceReference e;
  e.requested = {"E", "N", "M"};
  CHKSUB(e, Cards(".subckt E a\n.ends"), ok);
  CHKSUB(e, Cards(".subckt N\nR1 a 0 1\n.ends"), ok);
  CHKSUB(e, Cards(".subckt M a\n.model DX D\n.ends"), ok);
  // A subcircuit without nodes loses its parentheses as well. DX gets the suffix 03 because M is
  // the third subcircuit, as AMP was the first above.
  EXPECT_EQ(e.lines, (std::vector<std::string>{"$MOD:E(a);", "END;", "$MOD:N;", "RR1(a,0)=1;", "END;",
                                               "$MOD:DX03(1,2);", "X1(1,2)=DIODE;", "END;", "$MOD:M(a);", "END;"}));
}

TEST_F(SpiceTranslation, ModelCardsCallTheSystemsModels) {
  struct Case {
    std::string cards;
    std::vector<std::string> lines;  // empty: nothing translated
  };
  // Only parameters that the system's model lists are passed on: RS and VAF are dropped, and so is
  // x=3, although the definition has a %X. Names match without regard to case and are written as
  // in the definition, so n=2 becomes N=2. PNP has no conversion block and D9 was not asked for.
  const std::vector<Case> cases = {
      {".model D1 D(IS=2.52n N=1.752 RS=0.568)", {"$MOD:D1(1,2);", "X1(1,2)=DIODE(IS=2.52n,N=1.752);", "END;"}},
      {".model D1 D (IS = 1e-14\n+ n=2, x=3)", {"$MOD:D1(1,2);", "X1(1,2)=DIODE(IS=1e-14,N=2);", "END;"}},
      {".model D1 D", {"$MOD:D1(1,2);", "X1(1,2)=DIODE;", "END;"}},
      {".model D1 D IS=3", {"$MOD:D1(1,2);", "X1(1,2)=DIODE(IS=3);", "END;"}},
      {".model D1 NPN(BF=100 VAF=50)", {"$MOD:D1(1,2,3);", "X1(1,2,3,0)=BJT(TYPE=NPN,BF=100);", "END;"}},
      {".model D1 PNP(BF=100)", {}},
      {".model D9 D(IS=1)", {}},
  };
  for (const Case& c : cases) {
    SpiceReference r;
    r.requested = {"D1"};
    ERRMSG(0, 0, " ");
    // A card that is passed over is a success, too: it returns true and leaves the lines and found
    // names empty.
    EXPECT_TRUE(CHKMOD(r, Cards(c.cards), "")) << c.cards << " " << ERRCOM.messageNumber;
    EXPECT_EQ(r.lines, c.lines) << c.cards;
    EXPECT_EQ(r.found.size(), c.lines.empty() ? 0u : 1u) << c.cards;
  }
  // The SPICE nodes in the order the conversion file gives them.
  SpiceConversion.blocks[0].nodes = {2, 1};
  SpiceReference r;
  r.requested = {"D1"};
  ASSERT_TRUE(CHKMOD(r, Cards(".model D1 D"), ""));
  EXPECT_EQ(r.lines[1], "X1(2,1)=DIODE;");

  // 479 is for a card whose structure is incomplete: no closing parenthesis, a parameter without a
  // value, or no type. 14 is for a value that is no number.
  const std::vector<std::pair<std::string, int>> refused = {
      {".model D1 D(IS=1", 479},      {".model D1 D(IS N=1)", 479}, {".model D1 D(IS={x})", 14},
      {".model D1 D(IS=1;$NET)", 14}, {".model D1", 479},
  };
  for (const auto& [cards, message] : refused) {
    SpiceReference bad;
    bad.requested = {"D1"};
    ERRMSG(0, 0, " ");
    EXPECT_FALSE(CHKMOD(bad, Cards(cards), "")) << cards;
    EXPECT_EQ(ERRCOM.messageNumber, message) << cards;
  }
  // The system's model is not in its file.
  SpiceConversion.blocks[0].modelName = "NODIODE";
  SpiceReference missing;
  missing.requested = {"D1"};
  ERRMSG(0, 0, " ");
  // The block for D matches, but diode.lib defines no model of the name now given, and that is a
  // refusal, not a card passed over.
  EXPECT_FALSE(CHKMOD(missing, Cards(".model D1 D"), ""));
  EXPECT_EQ(ERRCOM.messageNumber, 478);
}

}  // namespace
}  // namespace tirmex
