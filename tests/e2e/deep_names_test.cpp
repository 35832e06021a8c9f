// A variable inside models nested ten deep, every name long: the run solves, and each listing that
// names the variable (the Jacobian dump's name records, the error report of a node without a DC
// path) shows its path from the outermost use, cut to the name width and never past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

constexpr int kLevels = 10;
constexpr std::size_t kNameWidth = 80;

std::string Use(int level) { return "XDEEPLEVELUSE" + std::string(level < 10 ? "0" : "") + std::to_string(level); }
std::string Model(int level) { return "MODELOFLEVEL" + std::string(level < 10 ? "0" : "") + std::to_string(level); }

// Level 10 holds the inner node INNERMOSTNODE between two resistors (or, floating, a current source
// only); each level above uses the one below between its two terminals.
std::string Description(bool floating) {
  std::string text = "Deep names\n$$DES\n";
  text += "$MOD:\n" + Model(kLevels) + "(P,Q);\n";
  text += floating ? "JINNERMOSTSOURCE(P,INNERMOSTNODE)=1M;\nRINNERMOSTRESIST(P,Q)=1K;\n"
                   : "RINNERMOSTFIRST1(P,INNERMOSTNODE)=1K;\nRINNERMOSTSECOND(INNERMOSTNODE,Q)=1K;\n";
  text += "END;\n";
  for (int level = kLevels - 1; level >= 1; --level)
    text += "$MOD:\n" + Model(level) + "(P,Q);\n" + Use(level + 1) + "(P,Q)=" + Model(level + 1) + ";\nEND;\n";
  text += "$NET:\nE1(IN,0)=2;\n" + Use(1) + "(IN,0)=" + Model(1) + ";\nEND;\n$$D.C\n$OUT: V(IN); END;\n$$STOP\n";
  return text;
}

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + at, 4);
    if (at + 8 + length > bytes.size()) break;
    records.push_back(bytes.substr(at + 4, length));
    at += 8 + length;
  }
  return records;
}

// The path as the name lists write it: each use, then V(node), closed.
std::string FullName() {
  std::string name;
  for (int level = 1; level <= kLevels; ++level) name += Use(level) + "(";
  return name + "V(INNERMOSTNODE)" + std::string(kLevels, ')');
}

TEST(DeepNames, TheJacobianDumpNamesTheInnerNodeCutToItsWidth) {
  RunOptions options;
  options.args = {"-B", "-j", "2"};
  const auto r = RunTirmex(Description(false), options);
  ASSERT_EQ(r.exitStatus, 0) << r.listing;
  ASSERT_TRUE(r.HasFile("tirmex.jac"));
  const std::vector<std::string> records = Records(r.File("tirmex.jac"));
  ASSERT_FALSE(records.empty());
  std::int32_t counts[2] = {};
  ASSERT_EQ(records[0].size(), sizeof counts);
  std::memcpy(counts, records[0].data(), sizeof counts);
  // IN, the source's current and the inner node.
  ASSERT_EQ(counts[0], 3);
  int found = 0;
  for (int i = 1; i <= counts[0]; ++i) {
    const std::string& name = records[static_cast<std::size_t>(i)];
    ASSERT_EQ(name.size(), kNameWidth);
    if (name.rfind(Use(1) + "(", 0) == 0) {
      ++found;
      // The record's last character stays a blank that ends the name.
      EXPECT_EQ(name, FullName().substr(0, kNameWidth - 1) + " ");
    }
  }
  EXPECT_EQ(found, 1);
}

TEST(DeepNames, AnErrorNamingTheInnerNodeEndsTheRunWithoutOverrun) {
  const auto r = RunTirmex(Description(true));
  EXPECT_NE(r.exitStatus, 0) << r.listing;
  EXPECT_NE(r.listing.find(" Error "), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(Use(1) + "("), std::string::npos) << r.listing;
  EXPECT_NE(r.listing.find(" EXECUTION OF TIRMEX TERMINATED"), std::string::npos) << r.listing;
  for (const std::string& line : tirmex_test::Lines(r.listing)) EXPECT_LE(line.size(), 140u) << line;
}

// The saved solution of the deep network: the inner node's name is cut at 63 characters so that
// "=" and its value (1 V, the middle of two equal resistors under 2 V) still fit the 80-character
// record, in the binary LAST.DAT as in the text form.
TEST(DeepNames, TheSavedSolutionCutsTheInnerNodesNameSoItsValueFits) {
  struct Case {
    const char* statement;
    const char* file;
    bool text;
  } cases[] = {{"LASTDUMP;", "LAST.DAT", false}, {"LASTDUMP/ASCII=<sol.txt>;", "sol.txt", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string description = Description(false);
    description.replace(description.find("$$D.C\n"), 6, std::string("$$D.C\n$PAR: ") + c.statement + " END;\n");
    const auto r = RunTirmex(description);
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    ASSERT_TRUE(r.HasFile(c.file)) << r.listing;
    const std::vector<std::string> records = c.text ? tirmex_test::Lines(r.File(c.file)) : Records(r.File(c.file));
    ASSERT_EQ(records.size(), 3u);
    int found = 0;
    for (const std::string& record : records) {
      ASSERT_EQ(record.size(), kNameWidth) << record;
      if (record.rfind(Use(1) + "(", 0) != 0) continue;
      ++found;
      EXPECT_EQ(record, FullName().substr(0, 63) + "= 1.000000000E+00");
    }
    EXPECT_EQ(found, 1);
  }
}

}  // namespace
