// The command-line retype prompt: the typed and the empty reply, the window centred on an 800x600
// area (reaching past the left edge for a long message), reused and resized by a second wrong line,
// a close box that does nothing, and a reply cut at the field's 255 characters.
#include "gui/app/error_prompt.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "small_windows_fixture.hpp"

namespace {

using namespace tirmex;
using namespace tirmex_test;

class ErrorPrompt : public SmallWindowsTest {
 protected:
  std::int64_t At(int ms) const { return Now() + ms; }
  // What the prompt's font measures, as the window is sized by it.
  int PromptTextWidth(const char* text) {
    XFontStruct* f = XLoadQueryFont(display, "-adobe-helvetica-bold-r-normal--14-140-75-75-p-82-iso8859-1");
    const int w = XTextWidth(f, text, static_cast<int>(std::strlen(text)));
    lineHeight_ = f->ascent + f->descent;
    XFreeFont(display, f);
    return w;
  }
  int lineHeight_ = 0;
};

TEST_F(ErrorPrompt, TypedAndEmptyRepliesAndTheWindowsPlace) {
  struct Case {
    const char* prompt;
    const char* typed;
    const char* reply;
  } cases[] = {
      {"Illegal option [-x]. Retype, or abort (cr)", "d/x.trx\r", "d/x.trx"},
      {"File [missing.trx] not found. Retype, or abort (cr)", "\r", ""},
      {"Option [-o] requires value. Retype, or abort (cr)", "-o out.lst x.trx\r", "-o out.lst x.trx"},
  };
  Window window = 0;
  int field = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    ASSERT_TRUE(host->Type(At(100), c.typed)) << host->Refusal();
    char reply[kPromptReplySize];
    std::strcpy(reply, "left over");
    ShowErrorPrompt(c.prompt, reply);
    EXPECT_STREQ(reply, c.reply);
    // One window and one field serve every call.
    if (window == 0) window = GetErrorPromptWindow(), field = GetErrorPromptField();
    EXPECT_EQ(GetErrorPromptWindow(), window);
    EXPECT_EQ(GetErrorPromptField(), field);
    EXPECT_EQ(TitleOf(window), "TIRMEX error");
    EXPECT_FALSE(Table().windows[window].mapped);  // hidden again once answered
    const int width = PromptTextWidth(c.prompt) + 30;
    const Geometry g = GeometryOf(window);
    EXPECT_EQ(g.width, width);
    EXPECT_EQ(g.height, lineHeight_ + 65);
    EXPECT_EQ(g.x, (800 - width) / 2);
    EXPECT_EQ(g.y, (600 - (lineHeight_ + 65)) / 2);
    const TextFieldRecord* f = FindTextFieldRecord(field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, width - 30);
    EXPECT_EQ(f->x, 15);
    EXPECT_EQ(f->y, 40);
  }
}

TEST_F(ErrorPrompt, AMessageWiderThanTheAreaStartsLeftOfIt) {
  const std::string prompt = "File [" + std::string(120, 'w') + ".trx] not found. Retype, or abort (cr)";
  ASSERT_TRUE(host->Type(At(100), "\r"));
  char reply[kPromptReplySize];
  ShowErrorPrompt(prompt.c_str(), reply);
  const int width = PromptTextWidth(prompt.c_str()) + 30;
  ASSERT_GT(width, 800);
  EXPECT_EQ(GeometryOf(GetErrorPromptWindow()).x, (800 - width) / 2);
  EXPECT_LT(GeometryOf(GetErrorPromptWindow()).x, 0);
}

TEST_F(ErrorPrompt, TheCloseBoxDoesNothingAndTheReplyKeepsItsSize) {
  char reply[kPromptReplySize];
  ASSERT_TRUE(host->Type(At(100), "\r"));
  ShowErrorPrompt("Illegal option [-x]. Retype, or abort (cr)", reply);
  // A close request waits in the queue when the prompt shows again: it is ignored, and only Return
  // ends the prompt. A line longer than the field's 255 characters is cut there, even where the
  // field is wide enough to show more (a long message widens it).
  w32::SendMessageA(Handle(GetErrorPromptWindow()), w32::WM_CLOSE, 0, 0);
  ASSERT_TRUE(host->Type(At(100), "abc" + std::string(300, 'i') + "\r"));
  const std::string wide = "File [" + std::string(300, 'W') + "] not found. Retype, or abort (cr)";
  ShowErrorPrompt(wide.c_str(), reply);
  EXPECT_EQ(std::strlen(reply), 255u);
  EXPECT_EQ(std::string(reply, 3), "abc");
}

}  // namespace
