// Model definitions as the instances and the model expansion read them: the names of a model in the
// name store, its header block, the body's local numbering, DEF and PREFIX, the rewriting of a
// statement that begins with a user prefix, and the numbered errors of wrong heads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/component_decoding.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"

namespace tirmex {
namespace {

constexpr int B = 100000000;

class ModelDefinitions : public CompilerSession {
 protected:
  // Decodes a description of $MOD subsections alone. Without a network the description ends with
  // message 106 at $$STOP; the models' records stay as the definitions left them (no expansion).
  int Models(const std::string& subsections) {
    int message = DecodeMessage("$$DES\n" + subsections + "$$STOP\n");
    return message == 106 ? 0 : message;
  }
  static int ModelSlot(const char* name) {
    int top = RUNCOM.rangeTop(2), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(2), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  static ModelHeader HeaderOf(const char* model) { return ModelHeader(KK, ModelHeadPosition(ModelSlot(model))); }
  static std::vector<int> Header(const char* model) {
    const int r = ModelHeadPosition(ModelSlot(model));
    std::vector<int> words;
    // The header runs to the top of the code register.
    for (int p = r; r > 0 && p <= KK(2); ++p) words.push_back(KK(p));
    return words;
  }
  static std::string Name(int slot) {
    char buffer[32] = {};
    GetStringSlot(slot, buffer);
    return buffer;
  }
  static int Variable(const char* name) {
    int top = RUNCOM.rangeTop(4), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(4), top, slot, kForward, kSearch) == 1 ? slot : 0;
  }
  static int Register(const char* name) {
    int top = RUNCOM.rangeTop(5), slot = 0;
    return SYMSRC(name, RUNCOM.rangeStart(5), top, slot, kBackward, kSearch) == 1 ? slot - RUNCOM.rangeStart(5) + 1 : 0;
  }
};

TEST_F(ModelDefinitions, HeadNamesAndHeaderBlock) {
  ASSERT_EQ(Models("$MOD:\nAMP(IN,OUT):GAIN,%VC;\nR1(IN,OUT)=GAIN;\nE1(OUT,0)=V(IN)*%VC;\nEND;\n"), 0);
  const int in = Variable("IN");
  ASSERT_GT(in, 0);
  EXPECT_EQ(Variable("OUT"), in + 1);
  EXPECT_EQ(Variable("VC"), in + 2);
  EXPECT_EQ(II(in), 1);
  EXPECT_EQ(II(in + 1), 1);
  EXPECT_EQ(II(in + 2), -3);
  // IN, OUT and VC, and the branch variable E1 that the body added: c = 4.
  ASSERT_EQ(Header("AMP").size(), 7u);
  const ModelHeader header = HeaderOf("AMP");
  // The counts are held below -B, so that the expansion knows the block from a branch.
  EXPECT_TRUE(ModelHeader::IsHeader(KK, header.Position()));
  EXPECT_EQ(header.Word(ModelHeader::kParametersAt), -(B + 2));
  EXPECT_EQ(header.ParameterCount(), 2);
  EXPECT_EQ(header.ExternalNodes(), 2);
  EXPECT_EQ(header.LocalVariables(), 4);
  EXPECT_EQ(header.CopyVariables(), 0);
  EXPECT_EQ(header.ThresholdReferences(), 0);
  EXPECT_EQ(header.Word(ModelHeader::kFirstKindWord), 3 << 2);  // GAIN plain in bits 0-1, VC "%" in bits 2-3
  EXPECT_EQ(header.ArgumentKind(1), 0);
  EXPECT_EQ(header.ArgumentKind(2), 3);
  // The plain parameter GAIN is local variable c + 1 = 5 in the body's records.
  const BranchRecord r1(KK, std::abs(II(RUNCOM.rangeStart(3) + II(ModelSlot("AMP")) - 1)),
                        BranchRecord::NodesOf(kTypeR));
  EXPECT_EQ(r1.TypeWord(), kTypeR);
  EXPECT_EQ(r1.ArgumentCount(), 1);
  EXPECT_EQ(r1.Argument(1), 5);
  // The limit table and the index of the model's entries.
  EXPECT_EQ(ModelVariableLimits(1), in + 4);
  EXPECT_EQ(ModelVariableLimits(0), in);
  EXPECT_EQ(II(ModelSlot("AMP")), 1);
  EXPECT_EQ(II(ModelSlot("AMP") + 1), 4);  // R1, E1, the header's entry, then the next model
}

TEST_F(ModelDefinitions, KindWordsHoldSevenEntries) {
  for (const auto& [parameters, words] : {std::pair{"A,B,C,D,E,F", 7}, std::pair{"A,B,C,D,E,F,G", 8}}) {
    SCOPED_TRACE(parameters);
    ASSERT_EQ(Models(std::string("$MOD:\nM(X):") + parameters + ";\nR1(X,0)=1;\nEND;\n"), 0);
    EXPECT_EQ(static_cast<int>(Header("M").size()), words);
    EXPECT_EQ(Header("M").back(), 0);
  }
  ASSERT_EQ(Models("$MOD:\nM(X):%A,B,%C,D,%E,F,%G,%H;\nR1(X,0)=B;\nEND;\n"), 0);
  ASSERT_EQ(Header("M").size(), 8u);
  const ModelHeader header = HeaderOf("M");
  EXPECT_EQ(header.Word(ModelHeader::kFirstKindWord), 3 + 3 * 16 + 3 * 256 + 3 * 4096);
  EXPECT_EQ(header.Word(ModelHeader::kFirstKindWord + 1), 3);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(header.ArgumentKind(k), k % 2 == 1 || k == 8 ? 3 : 0) << k;
}

TEST_F(ModelDefinitions, ValidAndWrongHeads) {
  const std::pair<const char*, int> cases[] = {
      {"AMP;", 0},
      {"AMP();", 0},
      {"AMP:G;", 0},
      {"AMP(IN,OUT),G;", 0},
      {"AMP(IN,OUT)X:G;", 5},
      {"AMP(IN,0);", 321},
      {"AMP(IN,NREF);", 321},
      {"AMP(IN,IN);", 322},
      {"AMP(IN):TIME;", 323},
      {"AMP(IN):PI;", 323},
      {"AMP(IN):G,G;", 324},
      {"AMP(IN):G,%G;", 324},
      {"AMP(IN):%IN;", 324},
      {"AMP(IN):%0;", 325},
      {"AMP(IN)(X);", 2},
      {"AMP(IN:G;", 2},
      {"AMP:G:H;", 2},
      {"AMP(IN", 2},
      {";", 5},
      {"AMP(,B);", 5},
      {"AMP:G,,H;", 5},
  };
  for (const auto& [head, message] : cases) {
    SCOPED_TRACE(head);
    EXPECT_EQ(Models(std::string("$MOD:\n") + head + "\nEND;\n"), message) << ERRCOM.context.Trimmed();
  }
  // A parameter may not be a name of $CON; a second model of a name is refused.
  EXPECT_EQ(Models("$CON:\nK=1;\nEND;\n$MOD:\nM(A):K;\nEND;\n"), 323);
  EXPECT_EQ(ERRCOM.errorIndex, 10);
  EXPECT_EQ(Models("$MOD:\nM(A);\nEND;\n$MOD:\nM(B);\nEND;\n"), 320);
  // A head that the next "$" ends; a subsection that ends before its first body statement.
  EXPECT_EQ(Models("$MOD:\nAMP(IN)\n"), 3);
  EXPECT_EQ(Models("$MOD:\nEND;\n"), 110);
  EXPECT_EQ(Models("$MOD:\nM(A);\nDEF:\n"), 110);
}

TEST_F(ModelDefinitions, DefaultsBecomeRegisters) {
  ASSERT_EQ(Models("$CON:\nR1=47;\nEND;\n$MOD:\nAMP(A,B):G,R;\nDEF(G=10,R=R1);\nR1(A,B)=G*R;\nEND;\n"), 0);
  EXPECT_EQ(VV(Register("#G")), 10.0);
  EXPECT_EQ(VV(Register("#R")), 47.0);
  EXPECT_TRUE(ModelHasDefaults(ModelSlot("AMP")));
  const std::vector<int> header = Header("AMP");
  EXPECT_EQ(Name(-(header[3] + B)), "#G");
  EXPECT_EQ(Name(-(header[3] + B) + 1), "#R");
  // DEF: alone makes the registers with the value 0; "%" is skipped in the names.
  ASSERT_EQ(Models("$MOD:\nM(A):G,%V;\nDEF:\nR1(A,0)=G;\nEND;\n$MOD:\nN(A):%V;\nDEF(%V=2);\nR1(A,0)=1;\nEND;\n"), 0);
  EXPECT_EQ(VV(Register("#G")), 0.0);
  EXPECT_EQ(VV(Register("#V")), 2.0);

  const std::pair<const char*, int> cases[] = {
      {"M(A):G;\nDEF(X=1);", 341},
      {"M(A);\nDEF(G=1);", 326},
      {"M(A):G;\nDEF(G=1;", 26},
      {"M(A):G;\nDEF(G=NOPE);", 14},
      {"M(A):G;\nDEF(G);", 26},
      {"M(A):G;\nDEF(G=1);\nDEF(G=2);", 341},
      {"M(A):GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG;\nDEF(G=1);", 223},
      {"M(A):G;\nDEF(GGGGGGGGGGGGGGGGGGGGGGGGGGGGGGG=1);", 223},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Models(std::string("$MOD:\n") + text + "\nR1(A,0)=1;\nEND;\n"), message);
  }
  // A statement that only begins with DEF is the first body statement.
  ASSERT_EQ(Models("$MOD:\nM(A):G;\nDEFAULT=5;\nR1(A,0)=DEFAULT;\nEND;\n"), 0);
  EXPECT_FALSE(ModelHasDefaults(ModelSlot("M")));
}

TEST_F(ModelDefinitions, UserPrefixes) {
  // The fifth model gets the row "AMP", four blanks and "005".
  std::string description;
  for (const char* name : {"M1", "M2", "M3", "M4"}) description += std::string("$MOD:\n") + name + "(A);\nEND;\n";
  ASSERT_EQ(Models(description + "$MOD:\nAMP(A,B);\nPREFIX=AMP;\nR1(A,B)=1;\nEND;\n"), 0);
  EXPECT_EQ(UserPrefixModel("AMP1(X,"), ModelSlot("AMP"));
  EXPECT_EQ(UserPrefixModel("AM1(X,Y"), 0);
  // The longest prefix wins.
  ASSERT_EQ(Models("$MOD:\nA(X);\nPREFIX=Q;\nEND;\n$MOD:\nB(X);\nPREFIX=QQ;\nEND;\n"), 0);
  EXPECT_EQ(UserPrefixModel("QQ1(X)"), ModelSlot("B"));
  EXPECT_EQ(UserPrefixModel("Q1(X)"), ModelSlot("A"));

  const std::pair<std::string, int> cases[] = {
      {"$MOD:\nA(X);\nPREFIX=AMP;\nEND;\n$MOD:\nB(X);\nPREFIX=AMP;\nEND;\n", 328},
      {"$MOD:\nA(X);\nPREFIX=AMP;\nPREFIX=AMQ;\nEND;\n", 329},
      {"$MOD:\nA(X);\nPREFIX=ABCDEFGH;\nEND;\n", 224},
      {"$MOD:\nA(X);\nPREFIX=;\nEND;\n", 224},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Models(text), message);
  }
  std::string many;
  for (int i = 1; i <= 26; ++i)
    many += "$MOD:\nM" + std::to_string(i) + "(X);\nPREFIX=P" + std::to_string(i) + ";\nEND;\n";
  EXPECT_EQ(Models(many), 225);
  // A statement that only begins with PREF is the first body statement.
  ASSERT_EQ(Models("$MOD:\nA(X);\nPREFERRED=1;\nR1(X,0)=PREFERRED;\nEND;\n"), 0);
}

TEST_F(ModelDefinitions, UserPrefixStatementsBecomeReferences) {
  ASSERT_EQ(Models("$MOD:\nM(X);\nEND;\n"), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"AMP1(A,B)", "AMP1(A,B)=M"},
      {"AMP1(A,B)=(1,2)", "AMP1(A,B)=M(1,2)"},
      {"AMP1(A,B)=1,2", "AMP1(A,B)=M(1,2)"},
      {"AMP1(A,B):G=1", "AMP1(A,B):M(G=1)"},
      {"AMP1(A,B)(1)", "AMP1(A,B)=M(1)"},
      {"AMP1(A,B)=(1),(2)", "AMP1(A,B)=M((1),(2))"},
      {"AMP1", "AMP1"},
  };
  for (const auto& [statement, rewritten] : cases) {
    SCOPED_TRACE(statement);
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < std::strlen(statement); ++i) StatementBuffer(static_cast<int>(i) + 1) = statement[i];
    int length = static_cast<int>(std::strlen(statement));
    TOKEDT(ModelSlot("M"), length);
    EXPECT_EQ(std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(length))), rewritten);
  }
}

// The statement that a model writes into its body refers to the model's own local numbering:
// variables, then plain parameters, then the copy variables.
TEST_F(ModelDefinitions, ModelsInsideModelsAndTheirOwnUse) {
  ASSERT_EQ(Models("$MOD:\nIN(A,B):G;\nDEF(G=1);\nR1(A,B)=G;\nEND;\n"
                   "$MOD:\nOUT(P,Q):H;\nX1(P,Q)=IN(G=H);\nR2(P,0)=H;\nEND;\n"),
            0);
  // X1's instance record: the nodes P and Q (OUT's variables 1 and 2), then H, OUT's local 3.
  const InstanceRecord x1(KK, std::abs(II(RUNCOM.rangeStart(3) + II(ModelSlot("OUT")) - 1)));
  EXPECT_EQ(x1.TypeWord(), kTypeModel + ModelSlot("IN") - RUNCOM.rangeStart(2) + 1);
  EXPECT_EQ(x1.Model(), ModelSlot("IN") - RUNCOM.rangeStart(2) + 1);
  EXPECT_EQ(x1.Actual(1), 1);
  EXPECT_EQ(x1.Actual(2), 2);
  EXPECT_EQ(x1.Actual(3), 3);
  // A model that uses itself, directly or through its prefix, is not yet defined inside its body.
  EXPECT_EQ(Models("$MOD:\nM(A);\nX1(A,0)=M;\nEND;\n"), 339);
  EXPECT_EQ(Models("$MOD:\nM(A);\nPREFIX=MM;\nMM1(A,0);\nEND;\n"), 339);
}

}  // namespace
}  // namespace tirmex
