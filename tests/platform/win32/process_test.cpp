/*
 * Tests the process calls that need no window: the version word, the program path, the console and
 * the icon, cursor and drop handles. The console is shared by the whole program, so its test
 * starts and ends with none open.
 */
#include "platform/win32/process.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/paths.hpp"

namespace {

using namespace w32;

TEST(Process, VersionWordSaysNtFamilyMajorFour) {
  DWORD v = GetVersion();
  EXPECT_EQ(v & 0x80000000u, 0u);
  EXPECT_EQ(v & 0xFFu, 4u);
}

TEST(Process, ModuleFileNameIsTheProgramFileAndIsCutSafely) {
  char buffer[300];
  std::string path = platform::ProgramFilePath();
  ASSERT_LT(path.size(), sizeof buffer);
  EXPECT_EQ(GetModuleFileNameA(0, buffer, sizeof buffer), path.size());
  EXPECT_EQ(std::string(buffer), path);
  char small[5];
  // A cut path returns the buffer size, not the text length: 5 here for four characters and the
  // null.
  EXPECT_EQ(GetModuleFileNameA(0, small, sizeof small), sizeof small);
  EXPECT_EQ(std::strlen(small), 4u);
  EXPECT_EQ(GetModuleFileNameA(0, nullptr, 10), 0u);
}

TEST(Process, ConsoleIsStandardErrorAndOtherHandlesAreBare) {
  // A console another test opened (the diagnostics open one on their first line) is given back.
  FreeConsole();
  EXPECT_TRUE(AllocConsole());
  EXPECT_FALSE(AllocConsole());
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_NE(out, 0u);
  DWORD written = 0;
  testing::internal::CaptureStderr();
  EXPECT_TRUE(WriteConsoleA(out, "spy line\n", 9, &written, nullptr));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "spy line\n");
  EXPECT_EQ(written, 9u);
  EXPECT_FALSE(WriteConsoleA(0x1234, "x", 1, &written, nullptr));
  EXPECT_TRUE(FreeConsole());
  EXPECT_TRUE(AllocConsole());
  FreeConsole();

  HICON icon = LoadIconA(0, IDI_APPLICATION);
  HCURSOR cursor = LoadCursorA(0, IDC_ARROW);
  EXPECT_NE(icon, 0u);
  EXPECT_NE(cursor, 0u);
  EXPECT_NE(icon, cursor);
  EXPECT_TRUE(DestroyIcon(icon));
  // A refused handle stays valid, so the cursor can still be destroyed by its own call.
  EXPECT_FALSE(DestroyIcon(cursor));
  EXPECT_TRUE(DestroyCursor(cursor));
  // Starts as x so that the empty string checked below must have been written by the call.
  char name[8] = "x";
  EXPECT_EQ(DragQueryFileA(1, 0, name, sizeof name), 0u);
  EXPECT_EQ(name[0], '\0');
}

}  // namespace
