#pragma once
// MorvEdit on the headless host as the hello pane makes it: its top-level at (125, 150), 700 x 400,
// grey65, over the shared input text, with the application menu {"Go", "Help"} whose codes a
// callback records. Files live in a temporary directory, which is also the working directory (the
// language setting is read there). Keys, pointer and window-manager actions go through the host's
// script; every event goes to EditorWindowEvent, as the application's loops hand it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/file_state.hpp"
#include "engine/frame/text_grid.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/editor/text_search.hpp"
#include "tests/gui/toolkit/toolkit_fixture.hpp"

namespace tirmex_test {

inline std::vector<int>& AppCommands() {
  static std::vector<int> codes;
  return codes;
}

class EditorTest : public ToolkitTest {
 public:
  void SetUp() override {
    ToolkitTest::SetUp();
    namespace fs = std::filesystem;
    old_ = fs::current_path();
    char pattern[] = "/tmp/tirmex_editor_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::current_path(dir);
    tirmex::ResetSettingsState();
    tirmex::ResetEditboxes();
    tirmex::ResetEditorWindow();
    tirmex::ResetBlockSelection();
    tirmex::ForgetSearch();
    tirmex::CheckFileAccess("");
    AppCommands().clear();
    chars.assign(static_cast<std::size_t>(25000) * 80, 'Z');
    tirmex::InitInputText(chars.data(), 25000, 80, 8);
  }
  void TearDown() override {
    tirmex::FreeInputText();
    tirmex::SetInputTextReleaseHook(nullptr);
    tirmex::ResetEditorWindow();
    tirmex::ResetEditboxes();
    tirmex::ResetBlockSelection();
    tirmex::ForgetSearch();
    std::filesystem::current_path(old_);
    std::system(("rm -rf '" + dir + "'").c_str());
    tirmex::ResetSettingsState();
    ToolkitTest::TearDown();
  }

  static void UseLanguage(int language) {
    tirmex::ResetSettingsState();
    std::ofstream("tirmex.ini") << "\n[values]\nlanguage=" << language << "\n";
    tirmex::LoadLanguage();
  }
  static void RecordCommand(int code) { AppCommands().push_back(code); }

  // The editor as CreateHelloPane makes it, shown on the input text holding the lines.
  void OpenEditor(const std::vector<std::string>& lines = {""}, const char* fileName = "") {
    XSetWindowAttributes a;
    a.background_pixel = Grey("grey65");
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask |
                   StructureNotifyMask | FocusChangeMask;
    top = XCreateWindow(display, kRootWindow, 125, 150, 700, 400, 0, 0, 0, nullptr, CWBackPixel | CWEventMask, &a);
    tirmex::CreateEditorWindow(display, kRootWindow, top, nullptr, Grey("grey65"), 125, 150, 700, 400, "MorvEdit",
                               Grey("grey25"), Grey("grey85"), "fixedsys", font, 0, host->ScreenWidth(),
                               host->ScreenHeight(), 1, 0);
    const char* items[] = {"Go", "Help"};
    const int underlines[] = {0, 0};
    tirmex::AddEditorAppMenu(top, "Tirmex", 2, items, underlines, RecordCommand);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    ASSERT_EQ(tirmex::LoadTextGridFromMemory(*tirmex::GetInputText(), fileName, joined), tirmex::kGridLoaded);
    if (fileName[0] != '\0') tirmex::CheckFileAccess(fileName);
    tirmex::AttachInputText();
    ASSERT_EQ(tirmex::OpenEditorOnInput(0, 0, 0, 0, nullptr), 1);
    Pump();
  }
  // Runs the script to its end (and any command, dialog and all, that it starts).
  void Pump() {
    RunScript([](const XEvent& e) {
      XEvent copy = e;
      tirmex::EditorWindowEvent(&copy);
    });
  }
  // The next step's time: after the last one and after the host's clock, which waits move on.
  std::int64_t Next() {
    clock_ = std::max<std::int64_t>(clock_, host->NowMilliseconds()) + 20;
    return clock_;
  }
  void Key(int vk, unsigned modifiers = 0) { ASSERT_TRUE(host->Key(Next(), vk, modifiers)) << host->Refusal(); }
  void Type(const std::string& text) { ASSERT_TRUE(host->Type(Next(), text)) << host->Refusal(); }
  // Keys that answer the dialogs a command will show, given before the command runs.
  void Yes() { Key(w32::VK_RETURN); }        // the save question's default
  void No() { Key(w32::VK_TAB), Key(w32::VK_RETURN); }  // the frame moves from Yes to No
  void Cancel() { Key(w32::VK_ESCAPE); }
  void Enter(const std::string& text) {
    if (!text.empty()) Type(text);
    Key(w32::VK_RETURN);
  }
  // Alt pressed and released alone.
  void AltTap() {
    ASSERT_TRUE(host->KeyDown(Next(), w32::VK_MENU));
    ASSERT_TRUE(host->KeyUp(Next(), w32::VK_MENU));
  }
  // A letter typed with Alt held.
  void AltKey(int vk) {
    ASSERT_TRUE(host->KeyDown(Next(), w32::VK_MENU));
    ASSERT_TRUE(host->Key(Next(), vk));
    ASSERT_TRUE(host->KeyUp(Next(), w32::VK_MENU));
  }
  void ClickAt(w32::HWND, Window w, int x, int y) {
    const ScreenXY p = ScreenPoint(w, x, y);
    ASSERT_TRUE(host->Click(Next(), p.x, p.y)) << host->Refusal();
  }
  void ClickIn(Window w, int x, int y) { ClickAt(0, w, x, y); }
  // A click in the middle of a menu's title on the bar.
  void ClickTitle(int menu) {
    int x = 0, width = 0;
    tirmex::GetMenuTitleSpan(menu, x, width);
    ClickIn(top, x + width / 2, 16);
  }
  // A click on item i (1-based) of the menu's pull-down, found where it will be once open (the
  // script's points are taken when they are given).
  void ClickItem(int menu, int item) {
    int x = 0, width = 0;
    tirmex::GetMenuTitleSpan(menu, x, width);
    ClickIn(top, x + 20, 28 + (item - 1) * 24 + 12);
  }
  // A click on the dialog's button of a code.
  void ClickDialogButton(int code) {
    int x = 0, y = 0, w = 0, h = 0;
    tirmex::GetButtonGeometry(tirmex::GetDialogButton(code), &x, &y, &w, &h);
    ClickIn(tirmex::GetEditorDialogWindow(), x + w / 2, y + h / 2);
  }

  std::vector<std::string> Text() const {
    const tirmex::TextGrid& g = *tirmex::GetInputText();
    std::vector<std::string> lines;
    for (int i = 0; i < g.lineCount; ++i) {
      const char* row = g.chars + static_cast<long>(g.lineIndex[i]) * g.lineWidth;
      lines.emplace_back(row, static_cast<std::size_t>(g.lineLength[g.lineIndex[i]]));
    }
    return lines;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  std::string WindowTitle(Window w) const {
    char title[256] = {};
    w32::GetWindowTextA(Handle(w), title, sizeof title);
    return title;
  }
  int Mapped() const { return tirmex::GetEditorMenuView().mapped; }

  std::filesystem::path old_;
  std::string dir;
  std::vector<char> chars;
  Window top = 0;
};

}  // namespace tirmex_test
