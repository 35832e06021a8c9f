/*
 * Tests the table of work units through real files in a temporary directory. OPFILE gives a file
 * the lowest free unit, counting from 11, and CLOSUN frees it and sets the caller's variable to
 * -1. A refused open returns false and reports through the shared error record and run status, so
 * the fixture resets those together with the table before each test.
 */
#include "engine/frame/units.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/frame/errors.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "platform/file_units.hpp"

namespace {

using namespace tirmex;
namespace fs = std::filesystem;

class WorkUnits : public testing::Test {
 protected:
  void SetUp() override {
    ResetUnitTable();
    ERRCOM = ErrorRecord{};
    RUNCOM.KSTAT = kRunning;
    dir_ = fs::temp_directory_path() / ("tirmex_wu_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    ResetUnitTable();
    // The output name outlives a test; clearing it keeps the listing's protection from reaching
    // the next one.
    SetOutputFile("");
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(WorkUnits, LowestFreeSlotAndReuseByWholePath) {
  int a = -1, b = -1;
  ASSERT_TRUE(OPFILE(a, Path("a.txt"), UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
  ASSERT_TRUE(OPFILE(b, Path("b.txt"), UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 12);
  int again = -1;
  ASSERT_TRUE(OPFILE(again, Path("a.txt"), UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent));
  EXPECT_EQ(again, 11);  // the same file closes its old unit and takes it

  // Two names that share their first 80 characters are two files.
  std::string longDir = std::string(90, 'd');
  // The directory name alone has 90 characters, so the two paths first differ well beyond their
  // 80th.
  fs::create_directories(dir_ / longDir);
  int c = -1, d = -1;
  ASSERT_TRUE(OPFILE(c, Path(longDir + "/one"), UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
  ASSERT_TRUE(OPFILE(d, Path(longDir + "/two"), UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
  EXPECT_NE(c, d);
  EXPECT_TRUE(platform::UnitIsOpen(c));
  EXPECT_TRUE(platform::UnitIsOpen(d));
}

TEST_F(WorkUnits, TemporaryFilesGoWhenClosed) {
  int t = -1, p = -1;
  ASSERT_TRUE(OPFILE(t, Path("t.tmp"), UnitOpen::New, UnitForm::Unformatted, UnitKeep::Temporary));
  ASSERT_TRUE(OPFILE(p, Path("p.dat"), UnitOpen::New, UnitForm::Unformatted, UnitKeep::Permanent));
  // Closing is what deletes a temporary file, while the permanent one stays on disk.
  CLOSUN(t);
  CLOSUN(p);
  EXPECT_EQ(t, -1);
  EXPECT_FALSE(fs::exists(Path("t.tmp")));
  EXPECT_TRUE(fs::exists(Path("p.dat")));
  // Unit 6 was not opened through OPFILE, yet closing it still sets the variable to -1.
  int six = 6;
  CLOSUN(six);
  EXPECT_EQ(six, -1);
}

TEST_F(WorkUnits, FailedOpenIsMessage147WithFileAndStatus) {
  int u = -1;
  EXPECT_FALSE(OPFILE(u, Path("none.txt"), UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent));
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  EXPECT_EQ(ERRCOM.errorIndex, 2);
  std::string context(ERRCOM.context.Trimmed());
  // The tail compared is 11 characters long: three blanks, the seven of (IO-02) and the closing
  // bracket. The system's error number thus appears both in errorIndex and, with two digits, in
  // the text.
  EXPECT_EQ(context.substr(context.size() - 11), "   (IO-02)]");  // ENOENT is 2
}

TEST_F(WorkUnits, AllSlotsTakenFailsWithoutAUnit) {
  // Ten files fill the table, units 11 to 20. An eleventh open fails with the same message as a
  // missing file and leaves the caller's variable at -1.
  int units[10];
  for (int i = 0; i < 10; ++i) {
    units[i] = -1;
    ASSERT_TRUE(OPFILE(units[i], Path("f" + std::to_string(i)), UnitOpen::New, UnitForm::Formatted, UnitKeep::Temporary));
  }
  int extra = -1;
  EXPECT_FALSE(OPFILE(extra, Path("g"), UnitOpen::New, UnitForm::Formatted, UnitKeep::Temporary));
  EXPECT_EQ(extra, -1);
  EXPECT_EQ(ERRCOM.messageNumber, 147);
}

TEST_F(WorkUnits, FileTestLeavesNoErrorBehind) {
  std::ofstream(Path("here.trx")) << "x\n";
  EXPECT_EQ(TestFileExists(Path("here.trx").c_str()), 1);
  // A missing file is an ordinary answer here: unlike a failed OPFILE, the test must leave the run
  // status, message number and context untouched.
  EXPECT_EQ(TestFileExists(Path("gone.trx").c_str()), 0);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  EXPECT_EQ(ERRCOM.context.Trimmed(), "");
}

TEST_F(WorkUnits, TheOpenListingIsNeverTakenByAnotherOpen) {
  // This name marks which file is the listing; the protection holds while that file is open.
  SetOutputFile(Path("tirmex.out"));
  int listing = -1;
  ASSERT_TRUE(OPFILE(listing, Path("tirmex.out"), UnitOpen::Unknown, UnitForm::Formatted, UnitKeep::Permanent));
  ASSERT_EQ(platform::WriteRecord(listing, "banner"), 0);
  // By its own name or by another, to read it or to write it: refused, and the listing stays open.
  for (const std::string& name :
       {Path("tirmex.out"), Path("./tirmex.out"), Path("../" + dir_.filename().string() + "/tirmex.out")}) {
    // The three spellings lead to one file, directly, through "." and through the parent
    // directory, so comparing names as text would not be enough. Each is tried both as an existing
    // file and as a new one.
    for (UnitOpen status : {UnitOpen::Old, UnitOpen::New}) {
      SCOPED_TRACE(name);
      // A refused open sets the error status, so each pass starts again from a running state.
      RUNCOM.KSTAT = kRunning;
      int u = -1;
      EXPECT_FALSE(OPFILE(u, name, status, UnitForm::Formatted, UnitKeep::Permanent));
      EXPECT_EQ(u, -1);
      EXPECT_EQ(ERRCOM.messageNumber, 147);
      EXPECT_NE(ERRCOM.context.Str().find("(IO-16)]"), std::string::npos) << ERRCOM.context.Str();  // EBUSY
    }
  }
  EXPECT_TRUE(platform::UnitIsOpen(listing));
  ASSERT_EQ(platform::WriteRecord(listing, "end"), 0);
  CLOSUN(listing);
  std::ifstream in(Path("tirmex.out"));
  // Both records being there, in order, shows that no refused open emptied the file or moved the
  // listing's write position.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "banner\nend\n");
  // Closed, it is a file like any other.
  int again = -1;
  EXPECT_TRUE(OPFILE(again, Path("tirmex.out"), UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent));
}

}  // namespace
