/*
 * Checks what the program knows about its start and what it gives back at its end.
 * SetProgramArguments keeps the shell's words and RecordStartupData keeps the command line text;
 * BuildArgv then gives the shell's words if there are any and otherwise splits the text. This
 * state belongs to the process and not to a test, so a test that wants the text split clears the
 * shell's words first, and the one that sets them clears them when done. The caption metrics are
 * likewise put back after use. Only the shutdown test opens a window session.
 */
#include "gui/xlayer/program_entry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/xlayer/layer_fixture.hpp"
#include "platform/paths.hpp"
#include "platform/win32/gdi.hpp"

namespace {

using namespace tirmex_test;
using tirmex::SetProgramArguments;

// Runs BuildArgv on the current startup state and returns the counted words as copies, so a result
// does not depend on the slots afterwards.
std::vector<std::string> Words() {
  int argc = 0;
  ArgvSlots argv{};
  BuildArgv(argc, argv);
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.emplace_back(argv[static_cast<std::size_t>(i)]);
  // The slots past the count are there, and empty.
  for (int i = argc; i < kArgvSlots; ++i) EXPECT_STREQ(argv[static_cast<std::size_t>(i)], "") << i;
  return words;
}

// Word 0 is expected to be the program's real file name, whatever name the shell or the text gave.
std::string ProgramName() { return std::string(platform::FileNamePart(platform::ProgramFilePath())); }

struct TextCase {
  std::string commandLine;
  std::vector<std::string> words;  // after the program's name
};

TEST(BuildArgv, SplitsTheCommandLineTextAtRunsOfBlanks) {
  // Exactly the longest word that is kept whole. With "xyz" added, the extra letters are dropped
  // and do not start a new word, so "q" follows directly.
  const std::string w255(255, 'w');
  std::string sixty;
  std::vector<std::string> first49;
  for (int i = 1; i <= 60; ++i) {
    sixty += (i > 1 ? " " : "") + std::to_string(i);
    // The numbers 50 to 60 find no slot and are dropped without an error.
    if (i <= 49) first49.push_back(std::to_string(i));
  }
  const TextCase cases[] = {
      {"", {}},
      {"a  b ", {"a", "b"}},              // a trailing blank makes no empty word
      {" a b", {}},                       // a line that begins with a blank has no words
      {"one", {"one"}},
      {"a\"b c\"", {"a\"b", "c\""}},      // quotes mean nothing
      {sixty, first49},                   // the name and 49 words
      {w255 + "xyz q", {w255, "q"}},      // a word is cut at 255 characters
  };
  // Without this, words left from an earlier call would be used in place of the text.
  SetProgramArguments(0, nullptr);
  for (const TextCase& c : cases) {
    RecordStartupData(kProgramInstance, 0, c.commandLine.c_str(), kShowNormal);
    std::vector<std::string> expected{ProgramName()};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Words(), expected) << "[" << c.commandLine << "]";
  }
}

TEST(BuildArgv, GivesTheShellsWordsAsTheyCame) {
  struct Case {
    std::vector<std::string> words;  // as the shell gave them, word 0 the name invoked
    std::vector<std::string> expected;
  };
  std::vector<std::string> many{"./tirmex"};
  std::vector<std::string> first49;
  for (int i = 1; i <= 55; ++i) many.push_back("-w" + std::to_string(i));
  for (int i = 1; i <= 49; ++i) first49.push_back("-w" + std::to_string(i));
  const std::string long300(300, 'f');
  const Case cases[] = {
      {{"./tirmex", "my circuit.trx"}, {"my circuit.trx"}},  // a name with a blank stays one word
      {{"./tirmex", " lead", "-B", ""}, {" lead", "-B", ""}},
      {many, first49},
      {{"./tirmex", long300}, {std::string(255, 'f')}},
      {{"./tirmex"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The pointers lead into the strings of c, which outlive every use in this round of the loop.
    for (const std::string& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    // The joined text is recorded as well, but the words must win over it: splitting the text
    // would break "my circuit.trx" in two, and the line that begins with a blank would give no
    // words at all.
    RecordStartupData(kProgramInstance, 0, ProgramCommandLine().c_str(), kShowNormal);
    std::vector<std::string> expected{ProgramName()};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(Words(), expected) << c.words.size();
  }
  const char* words[] = {"tirmex", "-o", "out file", "x.trx"};
  SetProgramArguments(4, const_cast<char**>(words));
  // Words are joined with one blank and no quotes, leaving out word 0, so the text no longer shows
  // that "out file" was a single word.
  EXPECT_EQ(ProgramCommandLine(), "-o out file x.trx");
  SetProgramArguments(0, nullptr);
}

TEST(VersionClass, FromTheVersionWord) {
  struct Case {
    std::uint32_t word;  // major in the low byte, minor in the next; the high bit set for 95 and 98
    int versionClass;
  };
  // The major number and the high bit decide. 0x00003303 has major 3, minor 0x33 = 51 and the high
  // bit clear, which gives 3; 0x80000A03 has major 3 with the bit set, which gives 1. A major of 5
  // counts like 4.
  const Case cases[] = {
      {0x00003303u, 3},  // NT 3.51
      {0x05650004u, 4},  // NT 4
      {0x00000005u, 4},  // later NT
      {0xC0000004u, 2},  // 95
      {0xC0000A04u, 2},  // 98
      {0x80000A03u, 1},  // 3.1 with the 32-bit extension
  };
  for (const Case& c : cases) EXPECT_EQ(VersionClassOf(c.word), c.versionClass) << std::hex << c.word;
  RecordStartupData(kProgramInstance, 0, "", kShowNormal);
  EXPECT_EQ(GetVersionClass(), 4);  // the stand-in reports NT 4
}

TEST(CaptionMetrics, TwoHeightsByTheSystemCaption) {
  struct Case {
    int caption;
    int titleBar, frame, large;
  };
  // The step lies between 20 and 21. The frame height is the title bar offset plus the 4 pixels of
  // the lower edge, 23 + 4 = 27 or 31 + 4 = 35.
  const Case cases[] = {{18, 23, 27, 0}, {20, 23, 27, 0}, {21, 31, 35, 1}, {26, 31, 35, 1}};
  for (const Case& c : cases) {
    w32::SetSystemCaptionHeight(c.caption);
    // The metrics are worked out on refresh, so this has to follow each change of the system
    // caption.
    RefreshCaptionMetrics();
    EXPECT_EQ(GetCaptionHeight(), c.caption);
    EXPECT_EQ(GetTitleBarOffset(), c.titleBar) << c.caption;
    EXPECT_EQ(GetFrameHeight(), c.frame) << c.caption;
    EXPECT_EQ(HasLargeCaption(), c.large) << c.caption;
    int dx = 0, dy = 0;
    GetFrameOffsets(dx, dy);
    EXPECT_EQ(dx, 4);
    EXPECT_EQ(dy, c.frame - 4);
  }
  // The setting goes back first and the metrics second, so that later tests do not start with the
  // large caption.
  w32::ResetProcessSettings();
  RefreshCaptionMetrics();
}

TEST(StartupData, RecordedOnceForTheProgramRun) {
  SetProgramArguments(0, nullptr);
  RecordStartupData(kProgramInstance, 0, "-B x.trx", 7);
  EXPECT_EQ(GetInstanceHandle(), kProgramInstance);
  EXPECT_EQ(GetPreviousInstance(), 0u);
  EXPECT_EQ(GetShowMode(), 7);
  EXPECT_EQ(GetCommandLineText(), "-B x.trx");
  EXPECT_STREQ(GetPlatformName(), "PC/Windows NT/95");
  EXPECT_FALSE(OemConversionOn());
  EXPECT_EQ(GetAppFileName(), ProgramName());
  // The directory comes without a slash at its end, so the two parts and one slash make up the
  // full path.
  EXPECT_EQ(std::string(GetAppDirectory()) + "/" + GetAppFileName(), platform::ProgramFilePath());
}

class Shutdown : public LayerTest {};

TEST_F(Shutdown, ReleasesEveryWindowClassAndItsBrush) {
  Window top = TopLevel(10, 10, 100, 80);
  Window child = Child(top, 5, 5, 20, 20);
  XMapWindow(display, top);
  w32::HBRUSH brush = w32::GetClassLongA(Handle(child), w32::GCL_HBRBACKGROUND);
  w32::COLORREF colour = 0;
  // Proves that the brush is alive before the shutdown; otherwise the failing query afterwards
  // would mean nothing.
  ASSERT_TRUE(w32::BrushColour(brush, &colour));
  ShutdownXLayer();
  EXPECT_FALSE(w32::BrushColour(brush, &colour));
  // Messages queued by creating and mapping the windows must not outlast them.
  EXPECT_TRUE(Waiting().pending.empty());
  // The classes are given back: their names can be registered again.
  for (const char* name : {"class1", "class2"}) {
    w32::WNDCLASSA wc;
    wc.lpfnWndProc = &w32::DefWindowProcA;
    wc.lpszClassName = name;
    // Registering a name that is still taken gives 0, so any other result shows that the class was
    // released.
    EXPECT_NE(w32::RegisterClassA(&wc), 0) << name;
  }
}

}  // namespace
