// Saving the editbox's text: what is written, the modes the written file gets, and that a failed
// write never harms the file that was there.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/frame/file_state.hpp"
#include "gui/editor/text_rows.hpp"
#include "tests/gui/editor/editbox_fixture.hpp"

namespace tirmex_test {
namespace {

// Saves an editbox's text to real files and checks the bytes, the permission bits and the returned
// status. Each test gets a fresh temporary directory, made after the base fixture is set up and
// removed before it is torn down. The mode and the read-only state are not arguments of the save:
// they come from the last CheckFileAccess or LoadTextGrid, so each test calls one of them before
// it saves.
class EditboxSaveTest : public EditboxTest {
 protected:
  void SetUp() override {
    EditboxTest::SetUp();
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/editbox_save_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir + "'").c_str());
    EditboxTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the bytes are written before
    // the mode is set; chmod then gives that exact mode whatever the umask.
    std::ofstream(path, std::ios::binary) << bytes;
    chmod(path.c_str(), mode);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static unsigned Mode(const std::string& path) {
    // Stays zeroed when stat fails, so a missing file gives mode 0, which no test expects. stat
    // follows links, so a link gives its target's mode.
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777u;
  }
  // Drops "." and names that begin with "..", but keeps other hidden names, so a temporary file
  // with one leading dot is seen. readdir promises no order, hence the sort.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir;
};

TEST_F(EditboxSaveTest, SavedLinesLoadBackAsTheSameLines) {
  MakeBox(8, 10, {"first", "  second", "", "x\xC3\xA9y", "last"});
  const std::string name = Path("text.trx");
  tirmex::CheckFileAccess("");
  ASSERT_EQ(tirmex::SaveEditboxText(box, name.c_str()), tirmex::kSaveDone);
  // A line feed after every line but the last; bytes never asked to change come back as they were.
  EXPECT_EQ(Read(name), "first\n  second\n\nx\xC3\xA9y\nlast");
  const std::vector<std::string> saved = Text();
  ASSERT_EQ(tirmex::LoadTextGrid(grid, name.c_str()), tirmex::kGridLoaded);
  EXPECT_EQ(Text(), saved);
  EXPECT_EQ(tirmex::IsEditboxChanged(box), 0);
}

TEST_F(EditboxSaveTest, TheWrittenFileGetsTheModeOfTheFileRecordedLast) {
  MakeBox(5, 10, {"abc"});
  struct ModeCase {
    const char* name;
    std::string loaded;  // the file recorded before the save; empty: a new text
    mode_t loadedMode;
    const char* savedAs;
    unsigned expectedMode;
  };
  const ModeCase cases[] = {
      {"a new text saved gets 0644", "", 0, "new.trx", 0644},
      {"a 0600 file saved under a new name gives 0600", "private.trx", 0600, "copy.trx", 0600},
      {"a 0640 file saved again keeps its mode", "group.trx", 0640, "group.trx", 0640},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.loaded.empty()) {
      tirmex::CheckFileAccess("");
    } else {
      // In the second case this mode must pass to a file that does not exist yet; in the third the
      // save replaces these very bytes and the mode stays.
      Write(Path(c.loaded), "old\n", c.loadedMode);
      tirmex::CheckFileAccess(Path(c.loaded).c_str());
    }
    ASSERT_EQ(tirmex::SaveEditboxText(box, Path(c.savedAs).c_str()), tirmex::kSaveDone);
    EXPECT_EQ(Mode(Path(c.savedAs)), c.expectedMode);
    EXPECT_EQ(Read(Path(c.savedAs)), "abc");
    EXPECT_EQ(tirmex::IsReadOnly(), 0);
  }
}

TEST_F(EditboxSaveTest, AReadOnlyFileIsRefusedAndUntouched) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
  MakeBox(5, 10, {"new text"});
  const std::string name = Path("locked.trx");
  Write(name, "locked\n", 0444);
  ASSERT_EQ(tirmex::LoadTextGrid(grid, name.c_str()), tirmex::kGridLoaded);
  EXPECT_EQ(tirmex::IsReadOnly(), 1);
  EXPECT_EQ(tirmex::SaveEditboxText(box, name.c_str()), tirmex::kSaveNotWritable);
  EXPECT_EQ(Read(name), "locked\n");
  EXPECT_EQ(Mode(name), 0444u);
}

TEST_F(EditboxSaveTest, AFailedWriteLeavesTheOriginalByteForByte) {
  MakeBox(5, 10, {"0123456789", "0123456789", "0123456789"});
  const std::string name = Path("kept.trx");
  const std::string original = "original\ttext\r\nwith bytes \x01\xFF";
  Write(name, original, 0640);
  tirmex::CheckFileAccess(name.c_str());
  // The file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG; the signal's default action
  // would end the test process.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // The text takes 32 bytes, three lines of 10 and two line feeds, so 12 bytes end one character
  // into the second line. Lowering just the soft limit lets it be raised again without privilege.
  small.rlim_cur = 12;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = tirmex::SaveEditboxText(box, name.c_str());
  std::vector<char> rows(3 * 12, '\0');
  for (int i = 0; i < 3; ++i) std::snprintf(rows.data() + i * 12, 12, "row %d text", i);
  // The row writer aims at the same file under the same limit, so the byte check below covers both
  // writers.
  tirmex::WriteTextRows(name.c_str(), rows.data(), 3, 12);
  // The limit holds for the whole process, so it is lifted before the checks and later tests write
  // anything.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(status, tirmex::kSaveCannotOpen);
  EXPECT_EQ(Read(name), original);
  EXPECT_EQ(Mode(name), 0640u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"kept.trx"});  // no temporary left behind
  EXPECT_EQ(tirmex::IsEditboxChanged(box), 0);
}

TEST_F(EditboxSaveTest, NamesAndLinksAreTakenAsTheyStand) {
  MakeBox(5, 10, {"abc"});
  tirmex::CheckFileAccess("");
  // A name the grid's field cannot hold is refused, never cut to another file's name.
  const std::string longName = Path(std::string(100, 'n'));
  // What a 100-byte field would keep of the name, leaving one byte for the terminator.
  const std::string cut = longName.substr(0, 99);
  EXPECT_EQ(tirmex::SaveEditboxText(box, longName.c_str()), tirmex::kSaveCannotOpen);
  EXPECT_EQ(access(cut.c_str(), F_OK), -1);
  EXPECT_EQ(access(longName.c_str(), F_OK), -1);
  // A save through a symbolic link rewrites the file it names and keeps the link.
  Write(Path("target.trx"), "old", 0600);
  ASSERT_EQ(symlink("target.trx", Path("link.trx").c_str()), 0);
  tirmex::CheckFileAccess(Path("link.trx").c_str());
  ASSERT_EQ(tirmex::SaveEditboxText(box, Path("link.trx").c_str()), tirmex::kSaveDone);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not tell whether the save had
  // put a plain file in its place.
  ASSERT_EQ(lstat(Path("link.trx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Read(Path("target.trx")), "abc");
  EXPECT_EQ(Mode(Path("target.trx")), 0600u);
}

}  // namespace
}  // namespace tirmex_test
