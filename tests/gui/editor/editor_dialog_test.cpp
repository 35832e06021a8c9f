// MorvEdit's popup dialog and the commands that ask through it: the save question, Save as, Load
// and its error boxes, Tab, Find, Change and BlockStyle, and the modal rule while a dialog waits.
#include <algorithm>
#include <cstring>
#include <functional>

#include "tests/gui/editor/editor_fixture.hpp"

namespace tirmex_test {
namespace {

using tirmex::kDialogCancel;

// Drives the editor's dialogs with simulated keys and clicks and checks the text, the files, the
// window titles and the last dialog shown. A command that asks something does not return until it
// is answered, so the tests queue the answers first, in the order the boxes will appear, and then
// call the command. The kind and message lines of the last dialog can still be read after it has
// closed, and most checks rely on that. Tests that walk a table of cases call TearDown and SetUp
// themselves where a case needs a fresh editor and directory.
class EditorDialogTest : public EditorTest {
 public:
  // Reads line i of the last dialog put up, also after it was answered, so it can be called once
  // the command has returned.
  std::string Line(int i) const {
    char text[400];
    tirmex::DialogMessageLine(i, text, sizeof text);
    return text;
  }
  // Every message line of the kinds shown, in order, as the dialog drew them.
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
  }
};

// The save question that Exit asks of a modified text, against what is on disk afterwards and
// whether the editor stays open.
TEST_F(EditorDialogTest, TheSaveQuestionDecidesWhatIsWrittenAndWhetherTheEditorCloses) {
  struct Case {
    const char* name;
    bool named;
    // Queues every answer the case needs; one too few would leave the command waiting in a dialog.
    std::function<void(EditorDialogTest&)> answers;
    bool saveFails;
    int result;              // FileMenuCommand(Exit)
    const char* written;     // run1.txt (named) or new.txt (unnamed) afterwards; nullptr: absent
    int lastKind;
  };
  // The x typed at the start turns "old" into "xold", so the file's contents tell a save from a
  // refusal. The last kind is that of the final box: an unnamed text answered with Yes goes on
  // from kKindNoName to kKindSaveName, while No stops at kKindNoName.
  const Case cases[] = {
      {"named, Yes", true, [](EditorDialogTest& t) { t.Yes(); }, false, 1, "xold\nline", tirmex::kKindSaveChanges},
      {"named, No", true, [](EditorDialogTest& t) { t.No(); }, false, 1, "old\nline", tirmex::kKindSaveChanges},
      {"named, Cancel", true, [](EditorDialogTest& t) { t.Cancel(); }, false, 0, "old\nline", tirmex::kKindSaveChanges},
      {"named, Yes, the save fails", true, [](EditorDialogTest& t) { t.Yes(), t.Key(w32::VK_RETURN); }, true, 0,
       nullptr, tirmex::kKindSaveFailed},
      {"unnamed, Yes, a name", false, [](EditorDialogTest& t) { t.Yes(), t.Enter(t.Path("new.txt")); }, false, 1,
       "xold\nline", tirmex::kKindSaveName},
      {"unnamed, No", false, [](EditorDialogTest& t) { t.No(); }, false, 1, nullptr, tirmex::kKindNoName},
      {"unnamed, Cancel", false, [](EditorDialogTest& t) { t.Cancel(); }, false, 0, nullptr, tirmex::kKindNoName},
      {"unnamed, Yes, Save as cancelled", false, [](EditorDialogTest& t) { t.Yes(), t.Cancel(); }, false, 0, nullptr,
       tirmex::kKindSaveName},
      {"unnamed, Yes, the save fails and Save as asks again", false,
       [](EditorDialogTest& t) {
         // Yes to the question, a name in the directory that was removed, Return to close the
         // error box, then Cancel for the Save as that comes back. That is why the last kind is
         // kKindSaveName and not kKindSaveFailed.
         t.Yes(), t.Enter(t.Path("gone/new.txt")), t.Key(w32::VK_RETURN), t.Cancel();
       },
       true, 0, nullptr, tirmex::kKindSaveName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Path("gone"));
    // For an unnamed text this is the name that may be written. In the failing unnamed case the
    // typed name is gone/new.txt instead, and new.txt must still be absent.
    const std::string file = c.named ? (c.saveFails ? Path("gone/run1.txt") : Path("run1.txt")) : Path("new.txt");
    if (c.named) {
      Write(file, "old\nline");
      OpenEditor({"old", "line"}, file.c_str());
    } else {
      OpenEditor({"old", "line"});
    }
    Type("x");
    Pump();
    ASSERT_EQ(tirmex::IsEditorTextModified(), 1);
    // Comes after the editor has opened its file, so that opening works and just the save meets
    // the missing directory.
    if (c.saveFails) std::filesystem::remove_all(Path("gone"));
    c.answers(*this);
    EXPECT_EQ(tirmex::FileMenuCommand(tirmex::kCommandExit), c.result);
    Pump();
    EXPECT_EQ(Mapped(), 1 - c.result);  // the editor closes when Exit went ahead
    EXPECT_EQ(tirmex::GetDialogKind(), c.lastKind);
    if (c.written == nullptr)
      EXPECT_FALSE(Exists(file));
    else
      EXPECT_EQ(Read(file), c.written);
    // A text that got its name through Save as shows it in the title, with a to z in capitals: 'n'
    // (110) less 32 is 'N' (78). Other characters stay as they are.
    if (c.result == 1 && c.written != nullptr && !c.named) EXPECT_EQ(WindowTitle(top), "MorvEdit - " + [&] {
        std::string upper = file;
        for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        return upper;
      }());
    // Gives the next case a new editor and an empty directory. The loop ends on SetUp, so the
    // framework's own TearDown still finds a fixture to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(EditorDialogTest, TheQuestionsSayWhatTheyAsk) {
  Write(Path("run1.txt"), "text");
  OpenEditor({"text"}, Path("run1.txt").c_str());
  Type("x");
  Pump();
  // Cancel leaves the text modified and the editor open, so the same test can ask again.
  Cancel();
  EXPECT_EQ(tirmex::FileMenuCommand(tirmex::kCommandExit), 0);
  EXPECT_EQ(Line(0), "Save changes to file:");
  EXPECT_EQ(Line(1), Path("run1.txt") + "?");
  EXPECT_EQ(WindowTitle(tirmex::GetEditorDialogWindow()), "Editor - Save?");
  // The text is still modified here, yet no answer is queued for this call. It takes the file name
  // away, so the next Exit asks the question for a text with no name.
  tirmex::NewEditorDocument();
  Type("y");
  Pump();
  Cancel();
  EXPECT_EQ(tirmex::FileMenuCommand(tirmex::kCommandExit), 0);
  EXPECT_EQ(Line(0), "Current file has no name.");
  EXPECT_EQ(Line(1), "Save it first?");
  // Nothing but the language changes before the next Exit, so the same question has to come back
  // in French.
  UseLanguage(1);
  Cancel();
  EXPECT_EQ(tirmex::FileMenuCommand(tirmex::kCommandExit), 0);
  EXPECT_EQ(Line(0), "Le fichier actuel n'a pas de nom.");
  EXPECT_EQ(WindowTitle(tirmex::GetEditorDialogWindow()), "Editeur - Enregistrer?");
}

TEST_F(EditorDialogTest, SaveAsOntoAnExistingFileAsksAndANameTooLongIsRefused) {
  OpenEditor({"new text"});
  Write(Path("there.txt"), "kept");
  // No asks for a name again; Yes overwrites.
  Enter(Path("there.txt")), No(), Enter(Path("there.txt")), Yes();
  EXPECT_EQ(tirmex::SaveEditorTextAs(), 1);
  EXPECT_EQ(Read(Path("there.txt")), "new text");
  // The overwrite question was the last box: after its Yes the save went through and no further
  // dialog came.
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindFileExists);
  char name[100];
  tirmex::GetEditorFileName(name);
  EXPECT_EQ(std::string(name), Path("there.txt"));
  // A name the editor cannot keep whole is never cut into another file's name.
  std::string longName = Path("");
  // Pads the path to exactly 100 characters, one more than a 100-byte buffer holds beside its
  // terminator. The directory's path must not be longer than 100, or the unsigned subtraction
  // wraps round.
  longName += std::string(100 - longName.size(), 'n');
  // Return closes the error box and Cancel ends the Save as that follows it.
  Enter(longName), Key(w32::VK_RETURN), Cancel();
  EXPECT_EQ(tirmex::SaveEditorTextAs(), 0);
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindSaveName);  // asked again after the error box
  EXPECT_FALSE(Exists(longName));
  EXPECT_FALSE(Exists(longName.substr(0, 99)));
  // An existing name that cannot be written (a directory) shows "Can not save file as:".
  std::filesystem::create_directories(Path("adir"));
  // A directory counts as an existing file, so the overwrite question comes first. Yes leads to
  // the error box, Return closes it, and Cancel ends the renewed Save as.
  Enter(Path("adir")), Yes(), Key(w32::VK_RETURN), Cancel();
  EXPECT_EQ(tirmex::SaveEditorTextAs(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("adir")));
  // An empty name: "You must specify a string!", Cancel ends.
  Enter(""), Cancel();
  EXPECT_EQ(tirmex::SaveEditorTextAs(), 0);
  EXPECT_EQ(Line(0), "You must specify a string!");
}

TEST_F(EditorDialogTest, LoadErrorBoxes) {
  // Each case has a fresh directory (and working directory) of its own.
  const auto makeFiles = [this] {
    std::filesystem::create_directories(Path("adir"));
    std::string many;
    for (int i = 0; i < 25000; ++i) many += "x\n";  // 25001 lines, the last empty
    Write(Path("many.txt"), many);
    // The second line is one character over the limit of 80; the first is short, so the check has
    // to reach past it.
    Write(Path("wide.txt"), "ok\n" + std::string(81, 'w'));
    Write(Path("fits.txt"), std::string(24999, '\n'));
  };
  std::string longName = Path("");
  longName += std::string(100 - longName.size(), 'n');
  // The empty name stays empty, which marks the case that uses the long name.
  const auto inDir = [this](const std::string& name) { return name.empty() ? std::string() : Path(name); };
  struct Case {
    const char* name;
    std::string file;  // in the case's directory; empty: the long name
    int kind;
    std::vector<std::string> lines;
    bool keepsText;  // else a new, empty, unnamed text
  } cases[] = {
      {"a directory reads with an error", "adir", tirmex::kKindLoadFailed, {"Could not load file:", "adir"}, true},
      {"a name of 100 characters", "", tirmex::kKindLoadFailed, {"Could not load file:", ""}, true},
      {"25001 lines", "many.txt", tirmex::kKindTooManyLines,
       {"The specified file is too long!", "This version of MorvEdit", "accepts max 25000 lines."}, false},
      {"a line of 81 characters", "wide.txt", tirmex::kKindLineTooLong,
       {"A line in the specified file is too long!", "This version of MorvEdit accepts",
        "max 80 characters per line."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeFiles();
    // Worked out again for each case, because SetUp has changed the directory and with it the
    // number of characters to add.
    longName = Path("");
    longName += std::string(100 - longName.size(), 'n');
    const std::string file = c.file.empty() ? longName : inDir(c.file);
    Write(Path("mine.txt"), "mine");
    OpenEditor({"mine"}, Path("mine.txt").c_str());
    // The text was just opened and not edited, so no save question comes before Load's own; Return
    // closes the error box.
    Enter(file), Key(w32::VK_RETURN);
    tirmex::FileMenuCommand(tirmex::kCommandLoad);
    Pump();
    EXPECT_EQ(tirmex::GetDialogKind(), c.kind);
    // For a failed load this demands at least two expected lines, since lines[0] is read next; for
    // the other kinds both sides are false and it holds by itself.
    ASSERT_EQ(c.lines.size() >= 2 && c.kind == tirmex::kKindLoadFailed, c.kind == tirmex::kKindLoadFailed);
    EXPECT_EQ(Line(0), c.lines[0]);
    // The box shows the full path, which depends on the case's directory, so the name is compared
    // with file and not with the table's second line.
    if (c.kind == tirmex::kKindLoadFailed)
      EXPECT_EQ(Line(1), file);
    else
      for (std::size_t i = 1; i < c.lines.size(); ++i) EXPECT_EQ(Line(static_cast<int>(i)), c.lines[i]);
    char name[100];
    tirmex::GetEditorFileName(name);
    // A file that cannot be read leaves the old text and name alone. One that breaks a limit
    // leaves neither: the text is then empty and unnamed.
    if (c.keepsText) {
      EXPECT_EQ(Text(), std::vector<std::string>{"mine"});
      EXPECT_EQ(std::string(name), Path("mine.txt"));
    } else {
      EXPECT_EQ(Text(), std::vector<std::string>{""});
      EXPECT_STREQ(tirmex::GetSaveFileName(), "");
      EXPECT_EQ(WindowTitle(top), "MorvEdit - (Unnamed)");
    }
    TearDown();
    SetUp();
  }
  // 24999 line feeds are 25000 lines: the file loads, and saves back byte for byte.
  makeFiles();
  // The last SetUp gave a new directory, so the files had to be made again before this part.
  OpenEditor();
  Enter(Path("fits.txt"));
  tirmex::FileMenuCommand(tirmex::kCommandLoad);
  EXPECT_EQ(Text().size(), 25000u);
  // Marks the text as changed without typing, so that what is saved is still exactly what was
  // loaded.
  tirmex::SetMainEditboxFlag(1);
  EXPECT_EQ(tirmex::FileMenuCommand(tirmex::kCommandSave), 1);
  EXPECT_EQ(Read(Path("fits.txt")), std::string(24999, '\n'));
}

TEST_F(EditorDialogTest, TabLengthTakesOneToThreeDigitsUpTo256) {
  struct Case {
    const char* typed;
    int length;  // -1: refused with "Value range:  0 - 256"
  } cases[] = {{"0", 0}, {"256", 256}, {"4", 4}, {"257", -1}, {"0256", -1}, {"8a", -1}, {"", -1}, {"-1", -1}};
  OpenEditor({"text"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Starting from 8 each time lets a refusal show as an unchanged length; no valid case uses 8.
    tirmex::SetEditboxTabLength(tirmex::kMainEditbox, 8);
    Enter(c.typed);
    // A refused value brings up the range box, which needs an answer of its own; a valid one
    // closes the dialog at once.
    if (c.length < 0) Cancel();
    tirmex::OptionsMenuCommand(tirmex::kCommandTab);
    EXPECT_EQ(tirmex::GetEditboxTabLength(tirmex::kMainEditbox), c.length < 0 ? 8 : c.length);
    EXPECT_EQ(tirmex::GetDialogKind(), c.length < 0 ? tirmex::kKindTabRange : tirmex::kKindTab);
    if (c.length < 0) EXPECT_EQ(Line(0), "Value range:  0 - 256");
  }
  // Retry asks again, and a valid answer then is taken.
  Enter("300"), Key(w32::VK_RETURN), Enter("12");
  tirmex::OptionsMenuCommand(tirmex::kCommandTab);
  // 300 was refused, Return chose Retry, and 12 was taken the second time.
  EXPECT_EQ(tirmex::GetEditboxTabLength(tirmex::kMainEditbox), 12);
}

TEST_F(EditorDialogTest, FindRetriesAfterNoMatchAndFindNextRepeats) {
  OpenEditor({"alpha beta", "gamma beta"});
  // "delta" is not in the text; Return on the no-match box asks again, and "beta" is then found.
  Enter("delta"), Key(w32::VK_RETURN), Enter("beta");
  tirmex::OptionsMenuCommand(tirmex::kCommandFind);
  const int cursor = tirmex::GetEditboxCursor(tirmex::kMainEditbox);
  EXPECT_EQ(cursor >> 16, 0);
  EXPECT_EQ(cursor & 0xFFFF, 6);
  EXPECT_EQ(tirmex::IsBlockActive(), 1);
  // F3 and Ctrl+N find the next one.
  Key(w32::VK_F1 + 2);
  // No dialog is waiting, so the key goes to the text and Pump is what carries out the search.
  Pump();
  EXPECT_EQ(tirmex::GetEditboxCursor(tirmex::kMainEditbox), (1 << 16) | 6);
  Key('N', w32::kControlKey);
  Pump();
  EXPECT_EQ(tirmex::GetEditboxCursor(tirmex::kMainEditbox), (0 << 16) | 6);
  // Nothing typed: "You must specify a string!"; Cancel ends.
  tirmex::ClearBlockSelection();
  tirmex::SetEditboxCursor(tirmex::kMainEditbox, 5, 0);  // on a blank: nothing is proposed
  Enter(""), Cancel();
  tirmex::OptionsMenuCommand(tirmex::kCommandFind);
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindEmptyName);
  // Ctrl+F opens Find from the text.
  Key('F', w32::kControlKey), Cancel();
  // Pump handles Ctrl+F, and the dialog this opens takes the Cancel queued behind it.
  Pump();
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindFind);
}

// The proposed word goes as soon as the user types: the Shift of a capital is no typing of its own.
TEST_F(EditorDialogTest, ATypedCapitalReplacesTheProposedWord) {
  OpenEditor({"alpha beta", "gamma Beta"});
  Enter("Beta");
  tirmex::OptionsMenuCommand(tirmex::kCommandFind);
  EXPECT_EQ(tirmex::GetEditboxCursor(tirmex::kMainEditbox), (1 << 16) | 6);
  EXPECT_EQ(tirmex::IsBlockActive(), 1);
}

TEST_F(EditorDialogTest, ChangeWalks) {
  struct Case {
    const char* name;
    std::vector<std::string> text;
    int blockLine, blockFrom, blockTo;  // a marked block before the dialog opens (-1: none)
    // Return in the Find field moves on to the replacement, and Return there changes one match.
    // Tab and Return after the replacement choose All instead.
    std::function<void(EditorDialogTest&)> input;
    std::vector<std::string> expected;
    int lastKind;
    bool stopsOnLongLine = false;
  };
  // 76 y's and "ab" make 78 characters, with the a at column 76. Putting "cccc" for "a" would give
  // 78 - 1 + 4 = 81, one over the limit of 80.
  const std::string long78 = std::string(76, 'y') + "ab";
  const Case cases[] = {
      {"All replaces every occurrence from the top", {"a a", "xa", "b"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Enter("a"), t.Type("bb"), t.Key(w32::VK_TAB), t.Key(w32::VK_RETURN); },
       {"bb bb", "xbb", "b"}, tirmex::kKindChange},
      {"Change replaces the first from the top", {"xa", "a a"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Enter("a"), t.Enter("b"); }, {"xb", "a a"}, tirmex::kKindChange},
      {"an empty replacement deletes", {"abcabc"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Enter("bc"), t.Key(w32::VK_TAB), t.Key(w32::VK_RETURN); }, {"aa"},
       tirmex::kKindChange},
      {"Change takes the marked block when it is the Find str", {"a a", "a a"}, 1, 2, 3,
       [](EditorDialogTest& t) { t.Key(w32::VK_RETURN), t.Enter("Z"); }, {"a a", "a Z"}, tirmex::kKindChange},
      {"a marked block that is no longer the Find str is searched for", {"ab a", "a a"}, 1, 2, 3,
       [](EditorDialogTest& t) { t.Enter("b"), t.Enter("Z"); }, {"Z a", "a a"}, tirmex::kKindChange},
      {"no match: \"No match!\", Cancel ends", {"abc"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Enter("q"), t.Enter("Z"), t.Cancel(); }, {"abc"}, tirmex::kKindNoMatch},
      {"a replacement too long for its line stops the walk there", {"a", long78, "a"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Enter("a"), t.Type("cccc"), t.Key(w32::VK_TAB), t.Key(w32::VK_RETURN); },
       {"cccc", long78, "a"}, tirmex::kKindChange, true},
      {"an empty Find str: \"You must specify a string!\"", {"abc"}, -1, 0, 0,
       [](EditorDialogTest& t) { t.Key(w32::VK_RETURN), t.Enter("Z"), t.Cancel(); }, {"abc"},
       tirmex::kKindEmptyName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenEditor(c.text);
    // The block lies within one line and its end column is not part of it: 2 to 3 in "a a" marks
    // the second a.
    if (c.blockLine >= 0)
      tirmex::ExtendBlockSelection(tirmex::kMainEditbox, c.blockFrom, c.blockLine, c.blockTo, c.blockLine);
    c.input(*this);
    tirmex::OptionsMenuCommand(tirmex::kCommandChange);
    Pump();
    EXPECT_EQ(Text(), c.expected);
    EXPECT_EQ(tirmex::GetDialogKind(), c.lastKind);
    // A walk that changed nothing must not mark the text as modified.
    EXPECT_EQ(tirmex::IsEditorTextModified(), c.expected != c.text ? 1 : 0);
    if (c.stopsOnLongLine) {
      // The walk stopped on the match in line 2, selected.
      EXPECT_EQ(tirmex::IsBlockActive(), 1);
      // Lines count from 0, so this is the second line. The third line's a is left as it was,
      // which shows that All did not go on past the stop.
      EXPECT_EQ(tirmex::BlockFirstLine(), 1);
      EXPECT_EQ(tirmex::BlockLineStart(1), 76);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(EditorDialogTest, BlockStyleByClickAndByArrows) {
  OpenEditor({"text"});
  ASSERT_EQ(tirmex::GetBlockStyle(), tirmex::kBlockWhole);
  // Two steps right already lead from the first style to the last; the third shows that the choice
  // stays there and does not go round to kBlockWhole.
  Key(w32::VK_RIGHT), Key(w32::VK_RIGHT), Key(w32::VK_RIGHT), Key(w32::VK_RETURN);
  tirmex::OptionsMenuCommand(tirmex::kCommandBlockStyle);
  EXPECT_EQ(tirmex::GetBlockStyle(), tirmex::kBlockCursor);  // no wrap past the last
  // Left moves the choice to the middle style, so a Cancel that kept the move would show as
  // kBlockRect.
  Key(w32::VK_LEFT), Cancel();
  tirmex::OptionsMenuCommand(tirmex::kCommandBlockStyle);
  EXPECT_EQ(tirmex::GetBlockStyle(), tirmex::kBlockCursor);  // Cancel changes nothing
  // A click on the middle name, then OK.
  ClickIn(tirmex::GetEditorDialogWindow(), 150, 62);
  // The click above aims at fixed pixels of the dialog, so a change to its layout needs new
  // coordinates there.
  Key(w32::VK_RETURN);
  tirmex::OptionsMenuCommand(tirmex::kCommandBlockStyle);
  EXPECT_EQ(tirmex::GetBlockStyle(), tirmex::kBlockRect);
}

TEST_F(EditorDialogTest, EscapeTheCloseBoxAndClickedButtonsAnswer) {
  OpenEditor({"text"});
  // Sets the changed flag by hand, so AskSaveChanges has something to ask without any typing.
  tirmex::SetMainEditboxFlag(1);
  // The close box of the question is Cancel.
  clock_ += 200;
  ASSERT_TRUE(host->CloseBox(clock_, Handle(tirmex::GetEditorDialogWindow())));
  EXPECT_EQ(tirmex::AskSaveChanges(), 0);
  // A click on No.
  ClickDialogButton(tirmex::kDialogNo);
  // No means go ahead, hence 1. AskSaveChanges just reports the answer and closes nothing itself,
  // so the editor is still on the screen.
  EXPECT_EQ(tirmex::AskSaveChanges(), 1);
  EXPECT_EQ(Mapped(), 1);
}

// While the save question waits, another window's push button runs nothing, and its exposure
// still draws it.
TEST_F(EditorDialogTest, TheModalRuleDropsOtherWindowsInputButKeepsThemDrawn) {
  // Static because the callbacks below capture nothing and so cannot reach a local variable. It
  // outlives the test, hence the clear.
  static std::vector<std::string> log;
  log.clear();
  OpenEditor({"text"});
  XSetWindowAttributes a;
  a.background_pixel = Grey("grey65");
  a.event_mask = ExposureMask;
  const Window other =
      XCreateWindow(display, kRootWindow, 820, 600, 180, 100, 0, 0, 0, nullptr, CWBackPixel | CWEventMask, &a);
  XMapWindow(display, other);
  const int button = tirmex::CreatePanelButton(display, other, font, 10, 10, 80, 26, Grey("black"), Grey("grey65"),
                                               "Stop", [](int) { log.push_back("activate"); }, nullptr);
  // Puts in a draw callback that logs and then draws as usual, so the log tells a repaint from an
  // activation.
  tirmex::SetButtonCallbacks(
      button,
      [](Display d, int b, XEvent* e) {
        log.push_back("draw");
        tirmex::DrawPanelButton(d, b, e);
      },
      tirmex::PanelButtonInput, [](int) { log.push_back("activate"); });
  tirmex::MapButton(button);
  Pump();
  // Drops the draws made when the window was mapped; those counted later then come from the time
  // the question waits.
  log.clear();
  tirmex::SetMainEditboxFlag(1);
  const ScreenXY p = ScreenPoint(tirmex::GetButtonWindow(button), 20, 10);
  // The click, the minimise and the restore are set 20 apart, and the clock is moved to start + 60
  // before Cancel, so the question is still waiting through all three.
  const std::int64_t start = Next() + 200;
  ASSERT_TRUE(host->Click(start, p.x, p.y));
  // Minimising and restoring the other window uncovers it again, which brings the exposure that
  // must be drawn.
  ASSERT_TRUE(host->Minimise(start + 20, Handle(other)));
  ASSERT_TRUE(host->Restore(start + 40, Handle(other)));
  clock_ = start + 60;
  Cancel();
  EXPECT_EQ(tirmex::AskSaveChanges(), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "activate"), 0);
  // At least one, since the number of exposures a restore brings is not fixed.
  EXPECT_GE(std::count(log.begin(), log.end(), "draw"), 1);
  // With no dialog up the same click runs the button.
  ClickIn(tirmex::GetButtonWindow(button), 20, 10);
  Pump();
  // The log was not cleared, so exactly one activation means that the dropped click was not run
  // late either. It also shows that the button works when no dialog is up.
  EXPECT_EQ(std::count(log.begin(), log.end(), "activate"), 1);
}

TEST_F(EditorDialogTest, CloseEditorIfOpenAsksOnlyWhenTheFlagIsSet) {
  OpenEditor({"text"});
  // With the flag at 0 the call returns 1 at once: no answer is queued, and the window stays
  // mapped.
  tirmex::SetEditorOpen(0);
  EXPECT_EQ(tirmex::CloseEditorIfOpen(), 1);
  EXPECT_EQ(Mapped(), 1);
  tirmex::SetEditorOpen(1);
  Cancel();
  // Cancel gives 0 and keeps the editor open; No below gives 1 and closes it.
  EXPECT_EQ(tirmex::CloseEditorIfOpen(), 0);
  EXPECT_EQ(Mapped(), 1);
  No();
  EXPECT_EQ(tirmex::CloseEditorIfOpen(), 1);
  EXPECT_EQ(Mapped(), 0);
}

TEST_F(EditorDialogTest, HelpPagesInBothLanguages) {
  OpenEditor();
  // Lines per page. Both languages must have the same counts, so a line added to one needs its
  // counterpart in the other and a new number here.
  const int counts[] = {6, 4, 19, 13, 5, 15, 21};
  for (int language = 0; language < 2; ++language) {
    UseLanguage(language);
    for (int page = 0; page < 7; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(tirmex::HelpPageLineCount(page), counts[page]);
      char line[300];
      for (int i = 0; i < counts[page]; ++i) {
        tirmex::HelpPageLine(page, i, line, sizeof line);
        // The lines must come out with their values filled in; a percent sign left over would
        // point to an unfilled format directive.
        EXPECT_EQ(std::strchr(line, '%'), nullptr) << line;
      }
    }
    char last[300];
    tirmex::HelpPageLine(0, 5, last, sizeof last);
    // The French text is in Latin-1, where one byte, E8, is the accented e. The r after it is no
    // hex digit, so the escape ends there.
    EXPECT_STREQ(last, language == 0 ? "This version of MorvEdit will handle up to 25000 lines of max 80 characters."
                                     : "Cette version de MorvEdit traite au max. 25000 lignes d'au max. 80 caract\xe8res.");
  }
  char heading[300];
  // The loop ended in French, so English is chosen again for the checks that follow.
  UseLanguage(0);
  tirmex::HelpPageLine(0, 0, heading, sizeof heading);
  EXPECT_STREQ(heading, "MorvEdit Editor version 1.33 (970407)  WIN32 for Windows 95/NT.");
  // The Close button, Return or Escape end a page.
  Key(w32::VK_RETURN);
  // Help commands are numbered from kCommandHelpFirst in page order, so 6 more is the last of the
  // seven pages.
  tirmex::HelpMenuCommand(tirmex::kCommandHelpFirst + 6);
  EXPECT_EQ(WindowTitle(tirmex::GetEditorDialogWindow()), "Editor - Help  (Facilities)");
  // The application's own help lines.
  const char* lines[] = {"Go help", "second line"};
  Cancel();
  tirmex::ShowEditorHelpLines(lines, 2, "Tirmex");
  EXPECT_EQ(WindowTitle(tirmex::GetEditorDialogWindow()), "Editor - Help  (Tirmex)");
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

// A click on the text while a question waits leaves the keys with the question: the text takes
// none, and Escape still answers.
TEST_F(EditorDialogTest, TheTextTakesNoKeysWhileAQuestionWaits) {
  OpenEditor({"text"});
  tirmex::SetMainEditboxFlag(1);
  clock_ += 200;
  const ScreenXY p = ScreenPoint(tirmex::GetEditboxWindow(tirmex::kMainEditbox), 30, 8);
  ASSERT_TRUE(host->Click(Next(), p.x, p.y));
  // Had the click given the keys to the text, this would change it to hold a q, and Ctrl+F would
  // open Find.
  Type("q");
  Key('F', w32::kControlKey);
  Cancel();
  EXPECT_EQ(tirmex::AskSaveChanges(), 0);
  EXPECT_EQ(Text(), std::vector<std::string>{"text"});
  // The save question is still the last dialog, so Ctrl+F opened none.
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindNoName);
  EXPECT_EQ(tirmex::IsEditorDialogActive(), 0);
}

}  // namespace
}  // namespace tirmex_test

namespace tirmex_test {
namespace {

TEST_F(EditorDialogTest, AnUnreadableFileShowsTheLoadErrorAndKeepsTheText) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may read any file";
  Write(Path("mine.txt"), "mine");
  Write(Path("secret.txt"), "secret");
  // Mode 0 leaves the file in place but refuses to open it, which differs from a name that does
  // not exist.
  chmod(Path("secret.txt").c_str(), 0);
  OpenEditor({"mine"}, Path("mine.txt").c_str());
  // The second key closes the error box; Load does not ask for another name after it.
  Enter(Path("secret.txt")), Key(w32::VK_RETURN);
  tirmex::FileMenuCommand(tirmex::kCommandLoad);
  EXPECT_EQ(tirmex::GetDialogKind(), tirmex::kKindLoadFailed);
  EXPECT_EQ(Line(0), "Could not load file:");
  EXPECT_EQ(Text(), std::vector<std::string>{"mine"});
  char name[100];
  tirmex::GetEditorFileName(name);
  // The name must stay with the old text, or the next Save would write that text over the file
  // that could not be read.
  EXPECT_EQ(std::string(name), Path("mine.txt"));
}

}  // namespace
}  // namespace tirmex_test
