// The opening of a run's output channels: the special output file of a FILE statement gets its
// heading in the text or the binary form, and one that cannot be opened stops the pass with 147.
#include "engine/analyses/analyses.hpp"
#include "engine/analyses/result_printers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compiler/compiler_session.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"

namespace tirmex {
namespace {

// Compiles a small transient description around one FILE statement, lets OPDUMP open the output
// and write its heading, then compares the bytes on disk. Describe must run before OPDUMP, since
// it sets up both the file name and the run kind; Read comes last because it closes the unit.
class OutputChannels : public CompilerSession {
 protected:
  void Describe(const std::string& file) {
    ASSERT_EQ(DecodeMessage("Channels\n$$DES\n$NET:\nE1(A,0)=1;\nR1(A,0)=1;\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\n" + file +
                            ":(TIME=0,1);\nEND;\n$OUT: V(A); END;\n$$STOP\n"),
              0);
    RUNCOM.IMODE = kTransientKind;
  }
  std::string Read(const char* name) {
    // Closing unit 4 first gets buffered output onto disk; reading earlier could see a short file.
    CLOSUN(RUNCOM.UNIT(4));
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Padded(std::string s) {
    s.resize(80, ' ');
    return s;
  }
};

TEST_F(OutputChannels, TheSpecialFileStartsWithItsHeading) {
  Describe("FILE/ASCII=<spec.txt>");
  ASSERT_TRUE(OPDUMP()) << ERRCOM.messageNumber;
  // The last heading record is a NUL followed by 79 blanks, set by index because a string literal
  // would end at the NUL.
  std::string nul(80, ' ');
  nul[0] = '\0';
  const std::string expected = Padded("-1.") + "\n" + Padded(std::string(SESTXT.titleLine.View())) + "\n" +
                               Padded(std::string(SESTXT.descriptionTitle.View())) + "\n" + Padded("") + "\n" +
                               Padded("TIME") + "\n" + nul + "\n";
  EXPECT_EQ(Read("spec.txt"), expected);

  Describe("FILE=<spec.bin>");
  ASSERT_TRUE(OPDUMP()) << ERRCOM.messageNumber;
  const std::string bytes = Read("spec.bin");
  std::vector<std::string> records;
  // Each binary record is a 4-byte length, the payload and 4 closing bytes, so an 80-byte record
  // advances the position by 88 and the leading float by 12.
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + at, 4);
    records.push_back(bytes.substr(at + 4, n));
    at += 8 + n;
  }
  ASSERT_EQ(records.size(), 6u);
  float first = 0;
  ASSERT_EQ(records[0].size(), 4u);
  std::memcpy(&first, records[0].data(), 4);
  EXPECT_EQ(first, -1.0f);
  EXPECT_EQ(records[1], Padded(std::string(SESTXT.titleLine.View())));
  EXPECT_EQ(records[3], Padded(std::string(SESTXT.dateLine.View())));
  EXPECT_EQ(records[4], Padded("TIME"));
  EXPECT_EQ(records[5], nul);
}

TEST_F(OutputChannels, AnUnopenableSpecialFileIs147) {
  // A directory already holds the name, so it cannot be opened as an output file.
  std::filesystem::create_directories(dir_ / "adir");
  Describe("FILE=<adir>");
  EXPECT_FALSE(OPDUMP());
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  EXPECT_NE(std::string(ERRCOM.context.View()).find("adir"), std::string::npos);
}

}  // namespace
}  // namespace tirmex
