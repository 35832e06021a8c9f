/*
 * Checks numbered file units against real files in a scratch directory: formatted units hold one
 * record per line, unformatted ones frame each record with length markers. The tests open a unit
 * with a status and a form, move records through it and compare return codes, where 0 is success
 * and failures are errno values or platform constants. What reached the disk is read back through
 * a separate stream, mostly after the unit is closed. Open units outlive a single test, so the
 * fixture closes them all between tests.
 */
#include "platform/file_units.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class FileUnits : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("tirmex_units_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Some tests leave units open, and a failed ASSERT returns early, so every unit number is
    // closed here, open or not, before the directory goes.
    for (int u = 0; u <= platform::kMaxUnit; ++u) platform::CloseUnit(u);
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }
  // Binary mode shows the bytes as stored. A file that cannot be opened also gives an empty
  // string.
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

TEST_F(FileUnits, UnknownKeepsAnExistingFileAndTheFirstWriteEndsItThere) {
  std::ofstream(Path("a.txt")) << "one\ntwo\nthree\n";
  ASSERT_EQ(platform::OpenUnit(11, Path("a.txt"), platform::OpenStatus::Unknown, platform::RecordForm::Formatted), 0);
  EXPECT_EQ(Read(Path("a.txt")), "one\ntwo\nthree\n");  // not truncated by the open
  std::string rec;
  ASSERT_EQ(platform::ReadRecord(11, rec), 0);
  EXPECT_EQ(rec, "one");
  // Reading "one" leaves the unit after the first 4 bytes; the write lands there and drops both
  // "two" and "three", leaving 8 of 14 bytes.
  ASSERT_EQ(platform::WriteRecord(11, "TWO"), 0);
  platform::CloseUnit(11);
  EXPECT_EQ(Read(Path("a.txt")), "one\nTWO\n");  // a write makes its record the last one
}

TEST_F(FileUnits, OpenStatusesAndErrnoValues) {
  EXPECT_EQ(platform::OpenUnit(12, Path("missing"), platform::OpenStatus::Old, platform::RecordForm::Formatted), ENOENT);
  EXPECT_FALSE(platform::UnitIsOpen(12));
  EXPECT_EQ(platform::OpenUnit(12, dir_.string(), platform::OpenStatus::Unknown, platform::RecordForm::Formatted), EISDIR);
  std::ofstream(Path("b.txt")) << "old contents\n";
  ASSERT_EQ(platform::OpenUnit(12, Path("b.txt"), platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  platform::CloseUnit(12);
  EXPECT_EQ(Read(Path("b.txt")), "");  // New replaces
  ASSERT_EQ(platform::OpenUnit(13, Path("c.txt"), platform::OpenStatus::Unknown, platform::RecordForm::Formatted), 0);
  // The second argument makes the close delete the file.
  platform::CloseUnit(13, true);
  EXPECT_FALSE(fs::exists(Path("c.txt")));
}

TEST_F(FileUnits, OnlyPlainFilesAreOpenedToBeRead) {
  // Opening a pipe for reading normally blocks until a writer appears, so a missing refusal would
  // hang the test.
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // A device that never ends, one that is always empty, a pipe without writer: refused at once.
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/null"), Path("pipe")}) {
    EXPECT_EQ(platform::OpenUnit(12, path, platform::OpenStatus::Old, platform::RecordForm::Formatted), EINVAL) << path;
    EXPECT_FALSE(platform::UnitIsOpen(12));
  }
  // Written, a device is fine (a listing to /dev/null).
  ASSERT_EQ(platform::OpenUnit(12, "/dev/null", platform::OpenStatus::Unknown, platform::RecordForm::Formatted), 0);
  EXPECT_EQ(platform::WriteRecord(12, "gone"), 0);
}

TEST_F(FileUnits, UnformattedRecordsCarryLengthMarkersAndDamageIsReported) {
  ASSERT_EQ(platform::OpenUnit(14, Path("u.dat"), platform::OpenStatus::New, platform::RecordForm::Unformatted), 0);
  const double values[2] = {1.5, -2.0};
  ASSERT_EQ(platform::WriteUnformatted(14, values, sizeof values), 0);
  ASSERT_EQ(platform::WriteUnformatted(14, "AB", 2), 0);
  platform::CloseUnit(14);

  std::string raw = Read(Path("u.dat"));
  // Each record has a 4-byte marker on both sides: 24 bytes for the two doubles, 10 for "AB", 34
  // in all.
  ASSERT_EQ(raw.size(), 4 + 16 + 4 + 4 + 2 + 4u);
  std::int32_t head;
  std::memcpy(&head, raw.data(), 4);
  EXPECT_EQ(head, 16);
  // Offset 20 is the 4-byte head plus 16 data bytes, where the closing marker repeats the length.
  std::memcpy(&head, raw.data() + 20, 4);
  EXPECT_EQ(head, 16);

  ASSERT_EQ(platform::OpenUnit(14, Path("u.dat"), platform::OpenStatus::Old, platform::RecordForm::Unformatted), 0);
  std::vector<unsigned char> rec;
  ASSERT_EQ(platform::ReadUnformatted(14, rec), 0);
  ASSERT_EQ(rec.size(), 16u);
  double back[2];
  std::memcpy(back, rec.data(), 16);
  EXPECT_EQ(back[1], -2.0);
  ASSERT_EQ(platform::ReadUnformatted(14, rec), 0);
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "AB");
  EXPECT_EQ(platform::ReadUnformatted(14, rec), platform::kEndOfFile);
  platform::CloseUnit(14);

  // A length marker that claims more than the file holds is damage, not a huge allocation.
  std::ofstream(Path("bad.dat"), std::ios::binary).write("\xff\xff\xff\x7f" "abc", 7);
  ASSERT_EQ(platform::OpenUnit(15, Path("bad.dat"), platform::OpenStatus::Old, platform::RecordForm::Unformatted), 0);
  // The marker reads as 2147483647 with the lowest byte first, but only three bytes follow.
  EXPECT_EQ(platform::ReadUnformatted(15, rec), EIO);
}

TEST_F(FileUnits, RewindReadsFromTheStartAgain) {
  ASSERT_EQ(platform::OpenUnit(16, Path("r.txt"), platform::OpenStatus::New, platform::RecordForm::Formatted), 0);
  platform::WriteRecord(16, " first");
  platform::WriteRecord(16, "");
  platform::RewindUnit(16);
  std::string rec;
  ASSERT_EQ(platform::ReadRecord(16, rec), 0);
  EXPECT_EQ(rec, " first");
  ASSERT_EQ(platform::ReadRecord(16, rec), 0);
  // The empty record is a line of its own, and it must replace the " first" still held in rec.
  EXPECT_EQ(rec, "");
  EXPECT_EQ(platform::ReadRecord(16, rec), platform::kEndOfFile);
}

}  // namespace
