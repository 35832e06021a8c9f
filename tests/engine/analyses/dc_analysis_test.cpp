// The DC operating point's initial values and saved solution: LASTDUMP writes every system variable
// at the solution (binary in the input directory, text by the name given), a later description's
// LASTOUT starts from it, the save survives a failed solve, and a file that cannot be opened is 147.
#include "engine/analyses/dc_analysis.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/model/evaluation_session.hpp"

namespace tirmex {
namespace {

class DcAnalysis : public EvaluationSession {
 protected:
  bool Run(const std::string& sections) {
    if (started_) ReleaseAll();
    started_ = true;
    const std::string text = "Saved solution\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n" +
                             sections + "$OUT: V(OUT); END;\n$$STOP\n";
    if (!SetUpRun(text)) return false;
    return PREDC();
  }
  std::string Read(const std::filesystem::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The records of a binary saved solution: each framed by its length, 80.
  std::vector<std::string> Records(const std::filesystem::path& file) const {
    const std::string bytes = Read(file);
    std::vector<std::string> records;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
      std::uint32_t head = 0, tail = 0;
      std::memcpy(&head, bytes.data() + at, 4);
      if (at + 8 + head > bytes.size()) break;
      std::memcpy(&tail, bytes.data() + at + 4 + head, 4);
      EXPECT_EQ(head, 80u);
      EXPECT_EQ(tail, head);
      records.push_back(bytes.substr(at + 4, head));
      at += 8 + head;
    }
    return records;
  }
  static std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }
  bool started_ = false;
};

bool Has(const std::vector<std::string>& records, const std::string& record) {
  for (const std::string& r : records)
    if (r == record) return true;
  return false;
}

TEST_F(DcAnalysis, LastDumpWritesTheSolutionAndLastOutStartsFromIt) {
  ASSERT_TRUE(Run("$PAR:\nLASTDUMP;\nEND;\n")) << ERRCOM.messageNumber;
  const std::vector<std::string> records = Records(dir_ / "LAST.DAT");
  EXPECT_EQ(records.size(), static_cast<std::size_t>(RUNCOM.NSYSTO));
  EXPECT_TRUE(Has(records, Padded("V(OUT)= 4.000000000E+00")));
  EXPECT_TRUE(Has(records, Padded("V(IN)= 6.000000000E+00")));

  // A later run reads it back as initial values of its DC section: the start point before the solve.
  ASSERT_TRUE(SetUpRun("Again\n$$DES\n$NET:\nE1(IN,0)=6;\nR1(IN,OUT)=1k;\nR2(OUT,0)=2k;\nEND;\n$$D.C\n"
                       "$INI: LASTOUT; END;\n$OUT: V(OUT); END;\n$$STOP\n"))
      << ERRCOM.messageNumber << " " << ERRCOM.context.View();
  for (int v = 1; v <= kSystemVariableCapacity; ++v) RUNCOM.XVEC(v) = 0.0;
  RUNCOM.IMODE = 1;
  INIVAL();
  EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("OUT")), 4.0);
  EXPECT_DOUBLE_EQ(RUNCOM.XVEC(V("IN")), 6.0);
}

TEST_F(DcAnalysis, TextFormIsWrittenByItsNameAsGiven) {
  const std::string name = (dir_ / "sol.txt").string();
  ASSERT_TRUE(Run("$PAR:\nLASTDUMP/ASCII=<" + name + ">;\nEND;\n")) << ERRCOM.messageNumber;
  std::vector<std::string> lines;
  std::istringstream in(Read(name));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(RUNCOM.NSYSTO));
  EXPECT_TRUE(Has(lines, Padded("V(OUT)= 4.000000000E+00")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "LAST.DAT"));
}

TEST_F(DcAnalysis, FailedSolveStillSavesAndAnUnopenableFileIs147) {
  // No root: the source's current is positive at every voltage.
  if (started_) ReleaseAll();
  started_ = true;
  ASSERT_TRUE(SetUpRun("No root\n$$DES\n$NET:\nJ1(A,0)=EXP(V(A))+1;\nEND;\n$$D.C\n$PAR:\nLASTDUMP;\nEND;\n"
                       "$OUT: V(A); END;\n$$STOP\n"));
  EXPECT_FALSE(PREDC());
  EXPECT_TRUE(ERRCOM.messageNumber == 606 || ERRCOM.messageNumber == 608) << ERRCOM.messageNumber;
  EXPECT_EQ(Records(dir_ / "LAST.DAT").size(), 1u);

  std::filesystem::create_directories(dir_ / "adir");
  EXPECT_FALSE(Run("$PAR:\nLASTDUMP=<adir>;\nEND;\n"));
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  EXPECT_NE(std::string(ERRCOM.context.View()).find("adir"), std::string::npos);
}

}  // namespace
}  // namespace tirmex
