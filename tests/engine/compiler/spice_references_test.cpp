// SPICE library references of a $LIB subsection: the reference statement, the conversion file, the
// passes over the library, and the temporary model files in their private directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/compiler/statement_reader.hpp"

namespace tirmex {
namespace {

// The second block is closed up on one line and the first spreads its node list over two, with
// blanks around "=" in one and not the other; SPCCFG has to read both alike. The word "dropped"
// has no ";" before the "}", and the block is still accepted, whereas an unknown entry that does
// end in ";" is refused with 475.
const char* const kConversion =
    "# SPICE types and the models that implement them\n"
    "spice_type=D{\n"
    "  tirmex_model=DIODE;   tirmex_file=diode.lib;\n"
    "  tirmex_nodes=(1,\n"
    "                2);\n"
    "}\n"
    "\n"
    "spice_type = NPN {tirmex_type=NPN; tirmex_model=BJT; tirmex_file=bjt.lib; tirmex_nodes=(1,2,3); dropped}\n";

// The order of the definitions matters. AMP calls QN and SUB, which both stand further down, so
// one pass from top to bottom cannot resolve it. SELF, PING and PONG form call cycles and must
// only be asked for where a refusal is expected. INNER is defined inside OUTER, which calls it.
// VAF on the continuation line is no parameter of the BJT model in bjt.lib, so it must not show up
// in a translated call.
const char* const kLibrary =
    "* test library\n"
    ".model D1N4148 D(IS=2.52n N=1.752)\n"
    ".subckt AMP in out\n"
    "R1 in mid 1k\n"
    "Q1 out mid 0 QN\n"
    "X1 mid out SUB\n"
    ".ends AMP\n"
    ".subckt SUB a b\n"
    "  F1 a b V1 3\n"
    "V1 a 0 DC 5\n"
    ".ends\n"
    ".model QN NPN(IS=1e-16 BF=100\n"
    "+ VAF=50)\n"
    ".subckt SELF a\n"
    "X1 a SELF\n"
    ".ends\n"
    ".subckt PING a\n"
    "X1 a PONG\n"
    ".ends\n"
    ".subckt PONG a\n"
    "X1 a PING\n"
    ".ends\n"
    ".subckt OUTER a b\n"
    ".subckt INNER c d\n"
    "R1 c d 1\n"
    ".ends INNER\n"
    "X1 a b INNER\n"
    ".ends OUTER\n";

// The SPICE conversion reads "spice.trx" from the working directory: the tests run in their own.
class SpiceReferences : public CompilerSession {
 protected:
  void SetUp() override {
    CompilerSession::SetUp();
    // Taken before the directory changes, because TearDown returns to it.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    WriteFile("spice.trx", kConversion);
    // The translated references set parameters by name: the models have defaults.
    WriteFile("diode.lib", "$MOD:DIODE(A,K):IS,N;\nDEF(IS=1e-14,N=1);\nR1(A,K)=IS*N;\nEND;\n");
    WriteFile("bjt.lib", "$MOD:BJT(C,B,E,S):TYPE,IS,BF;\nDEF(TYPE=1,IS=1e-16,BF=100);\nEND;\n");
    WriteFile("lib.cir", kLibrary);
  }
  // The temporary models go first, then the process leaves dir_, and only then does the base class
  // finish: the reverse of SetUp.
  void TearDown() override {
    RemoveSpiceModelFiles();
    std::filesystem::current_path(saved_);
    CompilerSession::TearDown();
  }
  // Copies a statement into the shared buffer, whose positions count from 1. Blanking it first
  // keeps the tail of a longer earlier statement from following a shorter one. The length is not
  // stored here: callers pass it to NAMESP or SPITRX themselves.
  void Put(const std::string& statement) {
    StatementBuffer.Blank();
    for (std::size_t i = 0; i < statement.size(); ++i) StatementBuffer(static_cast<int>(i) + 1) = statement[i];
  }
  // Wraps the references in the smallest description these tests decode. "END;" follows the
  // argument directly, so each reference has to bring its own ";" and line feed.
  static std::string Description(const std::string& references) {
    return "$$DES\n$LIB:\nSHOW;\n" + references + "END;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n";
  }
  // Searches the subdirectories too. With a start position of 0, rfind can match only at the
  // beginning of the name, so this is a prefix test. The iterator throws if the directory does not
  // exist.
  bool AnySpiceFileIn(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      if (entry.path().filename().string().rfind("spice#", 0) == 0) return true;
    return false;
  }
  // The working directory belongs to the whole process, so a test that did not restore it would
  // change where later tests read and write.
  std::filesystem::path saved_;
};

TEST_F(SpiceReferences, ReferenceStatements) {
  StartSession();
  struct Case {
    std::string statement;
    int result;  // the number of names, 0 no reference, -1 refused
    int message;
  };
  // Holds N0 to N25, 26 names and so one above the limit of 25. The closing ")" is left off here
  // and added at each use.
  std::string many = "spice:<lib.cir>(";
  for (int i = 0; i < 26; ++i) many += (i > 0 ? ",N" : "N") + std::to_string(i);
  // A repeated name counts once: (A,B,A) gives 2. The keyword is taken in all small or all capital
  // letters, so "Spice:" is no reference and gives 0 without a refusal, as does a bare "spice:".
  // Once a file in brackets follows the keyword, a malformed rest is refused with -1 and a number
  // of its own.
  const std::vector<Case> cases = {
      {"spice:<lib.cir>(Q1)", 1, 0},
      {"SPICE:<lib.cir>(A,B,A)", 2, 0},
      {"<a.lib>", 0, 0},
      {"Spice:<lib.cir>(A)", 0, 0},
      {"spice:", 0, 0},
      {"SPICE:<lib.cir>(A,B)/X", -1, 471},
      {"spice:<lib.cir>", -1, 468},
      {"spice:<lib.cir(A)>", -1, 466},
      {"spice:<lib.cir>X(A)", -1, 468},
      {"spice:<lib.cir>(A,,B)", -1, 467},
      {"spice:<lib.cir>(A", -1, 470},
      {many + ")", -1, 469},
      {"spice:<lib.cir>(A=B)", -1, 5},
      {"spice:<lib.cir>(" + std::string(21, 'A') + ")", -1, 206},
  };
  for (const Case& c : cases) {
    // Sets the message back to 0, so that a number left by the preceding case cannot pass for this
    // one's.
    ERRMSG(0, 0, " ");
    Put(c.statement);
    std::vector<std::string> names;
    std::string file;
    EXPECT_EQ(NAMESP(static_cast<int>(c.statement.size()), names, file), c.result) << c.statement;
    // For a case without a message this compares 0 with 0; ERRCOM is looked at only where a
    // refusal is expected.
    EXPECT_EQ(c.message == 0 ? 0 : ERRCOM.messageNumber, c.message) << c.statement;
    if (c.result > 0) {
      EXPECT_EQ(file, "lib.cir");
    }
  }
  // Still the context of the last case in the table, the name of 21 letters, so that case has to
  // stay last.
  EXPECT_EQ(ERRCOM.context.Str(), "[AAAAAAAAAAAAAAAAAAAAA]");
  Put(many + ")");
  std::vector<std::string> names;
  std::string file;
  // The extra 1 counts the ")" that is not part of many.
  NAMESP(static_cast<int>(many.size()) + 1, names, file);
  EXPECT_EQ(ERRCOM.context.Str(), "[max 25]");
}

TEST_F(SpiceReferences, ConversionFile) {
  StartSession();
  ASSERT_TRUE(SPCCFG()) << ERRCOM.messageNumber;
  ASSERT_EQ(SpiceConversion.count, 2);
  // Blocks keep the order of the file. This one gives no tirmex_type, which leaves the field empty
  // and is no fault.
  const ConversionBlock& d = SpiceConversion.blocks[0];
  EXPECT_EQ(d.spiceType, "D");
  EXPECT_EQ(d.tirmexType, "");
  EXPECT_EQ(d.modelName, "DIODE");
  EXPECT_EQ(d.modelFile, "diode.lib");
  EXPECT_EQ(d.nodeCount, 2);
  const ConversionBlock& q = SpiceConversion.blocks[1];
  EXPECT_EQ(q.tirmexType, "NPN");
  EXPECT_EQ(q.nodeCount, 3);
  EXPECT_EQ(q.nodes[2], 3);

  // One block more than the table takes: the test of library faults fills it with 23 + 2 = 25
  // blocks and gets past this check, while 26 are refused here with 469.
  std::string blocks;
  for (int i = 0; i < 26; ++i) blocks += "spice_type=T" + std::to_string(i) + "{tirmex_model=M;}\n";
  // The numbers separate the kinds of fault: 472 for a block that does not open properly, 473 for
  // a type of ten letters, 474 for a node list without parentheses, with something other than
  // positive numbers or with eleven entries, and 475 for an entry that is unknown, has no "=" or
  // has a value of eleven letters.
  const std::vector<std::pair<std::string, int>> cases = {
      {"spice_typ=D{\n}\n", 472},
      {"tirmex_model=X;\nspice_type=D{}\n", 472},
      {"spice_type={}\n", 472},
      {"spice_type=ABCDEFGHIJ{}\n", 473},
      {"spice_type=D{tirmex_nodes=1,2;}\n", 474},
      {"spice_type=D{tirmex_nodes=(1,x);}\n", 474},
      {"spice_type=D{tirmex_nodes=(1,-2);}\n", 474},
      {"spice_type=D{tirmex_nodes=(1,2,3,4,5,6,7,8,9,10,11);}\n", 474},
      {"spice_type=D{tirmex_modle=X;}\n", 475},
      {"spice_type=D{tirmex_model=A;B;}\n", 475},
      {"spice_type=D{tirmex_model=ABCDEFGHIJK;}\n", 475},
      {blocks, 469},
  };
  for (const auto& [text, message] : cases) {
    ERRMSG(0, 0, " ");
    WriteFile("spice.trx", text);
    EXPECT_FALSE(SPCCFG()) << text;
    EXPECT_EQ(ERRCOM.messageNumber, message) << text;
  }
  std::filesystem::remove(dir_ / "spice.trx");
  ERRMSG(0, 0, " ");
  // A file that is absent gives 147, the number a missing library or include file gets too.
  EXPECT_FALSE(SPCCFG());
  EXPECT_EQ(ERRCOM.messageNumber, 147);
}

// The model files of a reference join the next include level; its temporary file lives in the
// run's private directory, numbered within the $LIB subsection, until the files are removed.
TEST_F(SpiceReferences, TemporaryModelFilesLiveInAPrivateDirectory) {
  StartSession();
  // No description is being read here, so the include stack and the file count of level 2, where
  // SPITRX adds its files, are put to their starting state by hand.
  ResetIncludeStack();
  Includes.fileCount(2) = 0;
  // Carried from one call to the next: it numbers the temporary files, 01 for the first reference
  // and 02 for the second.
  int count = 0;
  std::string first = "spice:<lib.cir>(D1N4148)";
  Put(first);
  // The last argument comes back as the show flag of the temporary file: 1 here and 0 for the
  // second reference, checked below as showFlags(3, 2) and showFlags(4, 2).
  ASSERT_EQ(SPITRX(count, static_cast<int>(first.size()), 1), 1) << ERRCOM.messageNumber;
  std::string second = "spice:<lib.cir>(QN)";
  Put(second);
  ASSERT_EQ(SPITRX(count, static_cast<int>(second.size()), 0), 1) << ERRCOM.messageNumber;
  EXPECT_EQ(count, 2);

  std::filesystem::path directory = SpiceModelDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.parent_path(), dir_);
  EXPECT_EQ(std::filesystem::status(directory).permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none);
  auto name = [](int f) { return std::string(Includes.fileNames(f, 2).Trimmed()); };
  // Two files of the conversion table and two temporary ones. The table's files come first, and
  // bjt.lib is already ahead of the first temporary file although only the second reference needs
  // it.
  ASSERT_EQ(Includes.fileCount(2), 4);
  EXPECT_EQ(name(1), (dir_ / "diode.lib").string());
  EXPECT_EQ(name(2), (dir_ / "bjt.lib").string());
  EXPECT_EQ(name(3), (directory / "lib1" / "spice#01.lib").string());
  EXPECT_EQ(name(4), (directory / "lib1" / "spice#02.lib").string());
  EXPECT_EQ(Includes.showFlags(3, 2), 1);
  EXPECT_EQ(Includes.showFlags(4, 2), 0);
  std::ifstream in(name(4));
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // TYPE comes from tirmex_type, not from the card. BJT has four nodes and the conversion file
  // names three, so the fourth is filled with 0.
  EXPECT_EQ(text, "$MOD:QN(1,2,3);\nX1(1,2,3,0)=BJT(TYPE=NPN,IS=1e-16,BF=100);\nEND;\n");
  EXPECT_FALSE(AnySpiceFileIn(dir_));

  RemoveSpiceModelFiles();
  EXPECT_FALSE(std::filesystem::exists(directory));
  EXPECT_TRUE(SpiceModelDirectory().empty());
}

TEST_F(SpiceReferences, DecodingReadsTheTranslatedModels) {
  ASSERT_EQ(DecodeMessage(Description("spice:<lib.cir>(AMP, D1N4148);\nspice:<lib.cir>(OUTER);\n")), 0)
      << ERRCOM.messageNumber << ERRCOM.context.Str();
  // The expected texts below are searched as whole blocks, so they also fix the order of the
  // models and that nothing stands between them. V1 becomes EV1, and F1, which is controlled by
  // its current, must refer to it under that new name.
  std::string listing = Listing();
  // The called subcircuits come before their callers: the last pass first.
  const std::string amp =
      " $MOD:SUB(a,b);\n JF1(a,b)=3*I(EV1);\n EV1(a,0)=5;\n END;\n"
      " $MOD:QN(1,2,3);\n X1(1,2,3,0)=BJT(TYPE=NPN,IS=1e-16,BF=100);\n END;\n"
      " $MOD:D1N4148(1,2);\n X1(1,2)=DIODE(IS=2.52n,N=1.752);\n END;\n"
      " $MOD:AMP(in,out);\n RR1(in,mid)=1k;\n XQ1(out,mid,0)=QN;\n XX1(mid,out)=SUB;\n END;\n";
  EXPECT_NE(listing.find(amp), std::string::npos) << listing;
  const std::string outer = " $MOD:INNER(c,d);\n RR1(c,d)=1;\n END;\n $MOD:OUTER(a,b);\n XX1(a,b)=INNER;\n END;\n";
  EXPECT_NE(listing.find(outer), std::string::npos) << listing;
  // Nothing is left behind.
  EXPECT_TRUE(SpiceModelDirectory().empty());
  EXPECT_FALSE(AnySpiceFileIn(dir_));
}

TEST_F(SpiceReferences, ASubcircuitCalledAgainIsWrittenOnce) {
  // AMP calls SUB, which comes later in the library: SUB is translated in the first pass (it was
  // asked for) and again in the second (AMP needs it first); only the second copy is written.
  ASSERT_EQ(DecodeMessage(Description("spice:<lib.cir>(AMP,SUB,QN);\n")), 0) << ERRCOM.messageNumber;
  std::string listing = Listing();
  std::size_t first = listing.find("$MOD:SUB(");
  ASSERT_NE(first, std::string::npos);
  // The search starts one past the first hit, so finding nothing more shows that there is a single
  // copy.
  EXPECT_EQ(listing.find("$MOD:SUB(", first + 1), std::string::npos) << listing;
  EXPECT_LT(first, listing.find("$MOD:AMP("));
  EXPECT_LT(listing.find("$MOD:QN("), listing.find("$MOD:AMP("));
}

TEST_F(SpiceReferences, FaultsOfTheLibraryGetTheirNumberedErrors) {
  std::string tooMany;
  // With the two blocks of the usual file, 25 model files fill the level.
  for (int i = 0; i < 23; ++i)
    tooMany += "spice_type=T" + std::to_string(i) + "{tirmex_model=M;tirmex_file=m" + std::to_string(i) + ".lib;}\n";
  // A subcircuit with its own models: with the subcircuit's name, 24 fill the names of a reference.
  auto ownModels = [](int n) {
    // The name MANY itself takes one place: 24 models make 25 names and pass, 25 make 26 and are
    // refused at M25.
    std::string block = ".subckt MANY a\n";
    for (int i = 1; i <= n; ++i) block += ".model M" + std::to_string(i) + " D(IS=1n)\n";
    return block + "R1 a 0 1\n.ends\n";
  };
  // The files are written over the usual ones before decoding. The context is searched as a part
  // of the message's context, so "" accepts any, and "[P" leaves open whether PING or PONG is
  // named.
  struct Case {
    const char* what;
    std::string references;
    std::vector<std::pair<std::string, std::string>> files;
    int message;
    const char* context;
  };
  const std::vector<Case> cases = {
      {"name not in the library", "spice:<lib.cir>(AMP,NOPE);\n", {}, 476, "[NOPE]"},
      {"a subcircuit that calls itself", "spice:<lib.cir>(SELF);\n", {}, 210, "[SELF]"},
      {"subcircuits that call each other", "spice:<lib.cir>(PING);\n", {}, 210, "[P"},
      {"library not found", "spice:<none.cir>(AMP);\n", {}, 147, "none.cir"},
      {"no conversion file", "spice:<lib.cir>(AMP);\n", {{"spice.trx", ""}}, 476, ""},
      {"card too long",
       "spice:<long.cir>(A);\n",
       {{"long.cir", ".subckt A a\nR1 a 0 1" + std::string(300, '0') + "\n.ends\n"}},
       3,
       "[File: long.cir line    2]"},
      {"too many files for the level", "spice:<lib.cir>(D1N4148);\n", {{"spice.trx", tooMany + kConversion}}, 477, ""},
      {"24 models of a subcircuit's own", "spice:<many.cir>(MANY);\n", {{"many.cir", ownModels(24)}}, 0, ""},
      {"25 models of a subcircuit's own", "spice:<many.cir>(MANY);\n", {{"many.cir", ownModels(25)}}, 477, "[M25"},
      {"statement injected through a value",
       "spice:<bad.cir>(A);\n",
       {{"bad.cir", ".subckt A a\nR1 a 0 1;$NET:;R2(B,0)=1\n.ends\n"}},
       14,
       ""},
      {"comment injected through a name", "spice:<bad.cir>(A);\n", {{"bad.cir", ".subckt A a#\n.ends\n"}}, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have replaced the conversion file, so the usual one is put back before
    // this case's own files are written.
    WriteFile("spice.trx", kConversion);
    for (const auto& [name, text] : c.files) WriteFile(name, text);
    EXPECT_EQ(DecodeMessage(Description(c.references)), c.message) << ERRCOM.context.Str();
    EXPECT_NE(ERRCOM.context.Str().find(c.context), std::string::npos) << ERRCOM.context.Str();
    // The temporary directory has to be gone after a refusal as well as after a success.
    EXPECT_TRUE(SpiceModelDirectory().empty());
  }
  WriteFile("spice.trx", kConversion);
  std::filesystem::remove(dir_ / "spice.trx");
  // An absent conversion file stops with 147 and its name, unlike the empty one in the table,
  // which is read and leads to 476.
  EXPECT_EQ(DecodeMessage(Description("spice:<lib.cir>(AMP);\n")), 147);
  EXPECT_NE(ERRCOM.context.Str().find("spice.trx"), std::string::npos);
}

}  // namespace
}  // namespace tirmex
