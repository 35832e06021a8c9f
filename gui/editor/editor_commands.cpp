// MorvEdit's File and Options commands: the questions they chain through the popup dialog.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/frame/file_state.hpp"
#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editbox_state.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_dialog_state.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/editor/text_search.hpp"

namespace tirmex {

using namespace dialog;

namespace {

struct Bilingual {
  const char* english;
  const char* french;
};
constexpr Bilingual kLoadFile = {"Load file", "Ouvrir fichier"};
constexpr Bilingual kError = {"Error!", "Erreur!"};
constexpr Bilingual kChange = {"Change", "Changer"};
constexpr Bilingual kWarning = {"Warning", "Alerte"};
constexpr Bilingual kFind = {"Find", "Rechercher"};
constexpr Bilingual kTabLength = {"Tab length", "Tabulation"};
constexpr Bilingual kBlockStyle = {"Block style", "Style Bloc"};
constexpr Bilingual kSave = {"Save?", "Enregistrer?"};
constexpr Bilingual kSaveAs = {"Save as?", "Enregistrer sous?"};

// The longest file name the editor keeps whole.
constexpr std::size_t kMaxFileName = 99;

// Title and default go into the dialog state first, because RunEditorDialog reads them while it
// opens. Closing the dialog writes the field's text back, so a caller's buffer needs 257 bytes and
// a call without one gets a scratch buffer. Cancel is also the answer when the dialog can't run.
int Ask(const Bilingual& title, int defaultButton, int kind, char* text = nullptr) {
  char scratch[257] = {};
  SetEditorDialogTitle(Language() == 1 ? title.french : title.english);
  SetEditorDialogDefault(defaultButton);
  return RunEditorDialog(text != nullptr ? text : scratch, kind);
}

// "Error!" with Cancel and Retry over an empty text: true when the user wants to retry.
bool RetryEmpty() { return Ask(kError, kDialogRetry, kKindEmptyName) == kDialogRetry; }

// The name and title change only after the save succeeded, so a failed save leaves the document
// under its old name.
bool SaveUnder(const char* name) {
  if (SaveEditorText(name) != kSaveDone) return false;
  SetEditorFileName(name);
  UpdateEditorTitle();
  return true;
}

// Changed text is settled first, because loading replaces it. An empty name leads to the retry
// question, and 0 means the user backed out.
int LoadCommand() {
  if (IsEditorTextModified() && !AskSaveChanges()) return 0;
  for (;;) {
    char name[257] = {};
    if (Ask(kLoadFile, kDialogOk, kKindLoadName, name) == kDialogCancel) return 0;
    if (name[0] != '\0') {
      LoadEditorFile(name);
      return 1;
    }
    if (!RetryEmpty()) return 0;
  }
}

int SaveCommand() {
  const char* name = GetSaveFileName();
  if (name[0] == '\0') return SaveEditorTextAs();
  // Holds 99 characters and the NUL, the same limit as kMaxFileName.
  char kept[100];
  std::snprintf(kept, sizeof kept, "%s", name);
  return SaveOrReport(kept);
}

// A tab length is 1 to 3 decimal digits of value at most 256.
int TabLengthOf(const char* text) {
  const std::size_t n = std::strlen(text);
  // "0" and "256" pass, "012" gives 12, and "257", "" or "1a" give -1. Three digits at most keep
  // the sum below 1000, so it can't overflow.
  if (n < 1 || n > 3) return -1;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The cast matters because isdigit is undefined for negative values, which accented characters
    // can be.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value <= 256 ? value : -1;
}

// Asks until the input is valid or the user cancels either question; 0 is a valid length, so -1
// marks the bad ones.
void TabCommand() {
  for (;;) {
    char text[257] = {};
    if (Ask(kTabLength, kDialogOk, kKindTab, text) == kDialogCancel) return;
    const int length = TabLengthOf(text);
    if (length >= 0) {
      SetEditboxTabLength(State().mainEditbox, length);
      return;
    }
    if (Ask(kError, kDialogRetry, kKindTabRange) == kDialogCancel) return;
  }
}

void FindCommand() {
  DialogState& d = State();
  for (;;) {
    char text[257] = {};
    if (Ask(kFind, kDialogOk, kKindFind, text) == kDialogCancel) break;
    // Keeps PrefillFindBox from filling the field with the preset again in later rounds; cleared
    // after the loop, which every exit reaches by break.
    d.findRetry = 1;
    if (text[0] == '\0') {
      if (!RetryEmpty()) break;
      continue;
    }
    // Each round searches from the top of the text, not from the cursor.
    short column = 0, line = 0;
    if (FindText(d.mainEditbox, text, column, line, 1)) {
      ShowFoundText(d.mainEditbox, column, line, 0);
      break;
    }
    if (Ask(kWarning, kDialogRetry, kKindNoMatch) == kDialogCancel) break;
  }
  d.findRetry = 0;
}

// kStoppedTooLong can follow earlier replacements, which is why their number is reported apart
// from the result.
enum class Walk { kNothingFound, kReplaced, kStoppedTooLong };

// Replaces from the top of the text: every match with All, the first (or the marked one-line block
// whose text is the Find str) with Change. A replacement that would not fit in its line stops the
// walk with that match selected.
Walk ChangeWalk(int button, int& replaced) {
  DialogState& d = State();
  const int box = d.mainEditbox;
  TextGrid& g = *GetEditboxRecords()[box].grid;
  const char* find = d.changeTexts[0];
  const char* replacement = d.changeTexts[1];
  const int n = static_cast<int>(std::strlen(find)), added = static_cast<int>(std::strlen(replacement));
  short column = 0, line = 0;
  bool found = false;
  replaced = 0;
  for (;;) {
    // On a match, column stands just past it, so the match begins at column - n.
    bool match = FindFrom(box, find, column, line) != 0;
    // Used in the first round only. With Change, a marked block whose text still equals the search
    // text replaces the match just found; with All it is ignored. The block is unmarked in both
    // cases.
    if (d.changePreselected) {
      if (button == kDialogChange && std::strcmp(d.preText, find) == 0 && d.preLine < g.lineCount) {
        // Set just past the block, the way FindFrom leaves it.
        column = static_cast<short>(d.preColumn + n);
        line = static_cast<short>(d.preLine);
        match = true;
      }
      d.changePreselected = 0;
      ClearBlockSelection();
    }
    if (!match) break;
    found = true;
    const int length = editbox::LengthOf(g, line);
    // In a line width of 80, a line of 78 characters with 2 replaced by 5 would need 81, so the
    // walk stops. Replacements made before stay in the text.
    if (length - n + added > g.lineWidth) {
      ShowFoundText(box, static_cast<short>(column - n), line, n);
      d.changeColumn = column, d.changeLine = line;
      return Walk::kStoppedTooLong;
    }
    ReplaceLineChars(box, line, column - n, n, replacement);
    // Steps over the new text so that All never searches inside it: "cat" at column 4 leaves
    // column 7, and after "horse" goes in it becomes 9.
    column = static_cast<short>(column - n + added);
    ++replaced;
    if (button != kDialogAll) break;
  }
  d.changeColumn = column, d.changeLine = line;
  return found ? Walk::kReplaced : Walk::kNothingFound;
}

void ChangeCommand() {
  DialogState& d = State();
  for (;;) {
    // Cleared before asking, because PrefillChangeBox sets it while the dialog opens and it must
    // describe this round only.
    d.changePreselected = 0;
    // No buffer is passed: both fields come back in changeTexts.
    const int button = Ask(kChange, kDialogChange, kKindChange);
    if (button == kDialogCancel) {
      d.changePreselected = 0;
      return;
    }
    if (d.changeTexts[0][0] == '\0') {
      d.changePreselected = 0;
      if (!RetryEmpty()) return;
      continue;
    }
    int replaced = 0;
    const Walk walk = ChangeWalk(button, replaced);
    if (walk == Walk::kNothingFound) {
      if (Ask(kWarning, kDialogRetry, kKindNoMatch) == kDialogCancel) return;
      continue;
    }
    // True after a too-long stop as well, if something was replaced before. The cursor is then not
    // set here, so that the selected match stays the place shown.
    if (replaced > 0) {
      const int box = d.mainEditbox;
      if (walk == Walk::kReplaced) SetEditboxCursor(box, d.changeColumn, d.changeLine);
      SetRowsRepaintFlag(1);
      UpdateEditboxView(box, 1);
      const int cursor = GetEditboxCursor(box);
      EditorCursorMoved(cursor >> 16, cursor & 0xFFFF);
      SetMainEditboxFlag(1);
    }
    return;
  }
}

void BlockStyleCommand() {
  char name[257] = {};
  // The arrow keys and clicks write into name at once, so only the OK answer may apply it.
  if (Ask(kBlockStyle, kDialogOk, kKindBlockStyle, name) == kDialogOk) SetBlockStyleByName(name);
}

const char* (*gInputNameSource)() = nullptr;

}  // namespace

// Returns 1 when the command went through and 0 when the user stopped it or the command is
// unknown; CloseEditorIfOpen passes this on.
int FileMenuCommand(int command) {
  switch (command) {
    case kCommandNew:
    case kCommandExit: {
      // Unchanged text skips the question; otherwise a cancelled or failed save keeps the document
      // open.
      const int go = !IsEditorTextModified() || AskSaveChanges() ? 1 : 0;
      if (go && command == kCommandNew) NewEditorDocument();
      if (go && command == kCommandExit) CloseEditorFromMenu();
      return go;
    }
    case kCommandLoad:
      return LoadCommand();
    case kCommandSave:
      return SaveCommand();
    case kCommandSaveAs:
      return SaveEditorTextAs();
    default:
      return 0;
  }
}

void OptionsMenuCommand(int command) {
  // The commands use the main grid without further checks, so they need it attached.
  if (!State().created || GetEditboxRecords()[State().mainEditbox].grid == nullptr) return;
  switch (command) {
    case kCommandTab:
      TabCommand();
      break;
    case kCommandFind:
      FindCommand();
      break;
    case kCommandChange:
      ChangeCommand();
      break;
    case kCommandBlockStyle:
      BlockStyleCommand();
      break;
    default:
      break;
  }
}

// Returns 1 when the caller may discard the text: after No, or after Yes with a save that worked.
// Cancel and a failed save give 0.
int AskSaveChanges() {
  const char* name = GetSaveFileName();
  if (name[0] == '\0') {
    const int answer = Ask(kSave, kDialogYes, kKindNoName);
    if (answer == kDialogNo) return 1;
    return answer == kDialogYes ? SaveEditorTextAs() : 0;
  }
  char kept[100];
  std::snprintf(kept, sizeof kept, "%s", name);
  // Set before asking, because the message shows this name.
  SetEditorDialogName(kept);
  const int answer = Ask(kSave, kDialogYes, kKindSaveChanges);
  if (answer == kDialogNo) return 1;
  return answer == kDialogYes ? SaveOrReport(kept) : 0;
}

// Leaves only by a successful save or a Cancel; a failed save or an unusable name is reported and
// the name asked for again.
int SaveEditorTextAs() {
  for (;;) {
    char name[257] = {};
    if (Ask(kSaveAs, kDialogOk, kKindSaveName, name) == kDialogCancel) return 0;
    if (name[0] == '\0') {
      if (!RetryEmpty()) return 0;
      continue;
    }
    // A cut name would be another file.
    if (std::strlen(name) > kMaxFileName) {
      ReportSaveFailure(name);
      continue;
    }
    if (FileExists(name)) {
      // Checked before the overwrite question, so the user isn't asked about a file that can't be
      // written.
      if (!IsFileWritable(name)) {
        ReportSaveFailure(name);
        continue;
      }
      const int answer = Ask(kWarning, kDialogYes, kKindFileExists);
      if (answer == kDialogCancel) return 0;
      // No means another name, whereas Cancel above ends the whole command.
      if (answer == kDialogNo) continue;
    }
    if (SaveUnder(name)) return 1;
    ReportSaveFailure(name);
  }
}

// A status other than the two grid limits counts as a failed load. The two limit kinds also make
// PrepareEditorDialog start a new document.
void EditorErrorBox(const char* name, int status) {
  SetEditorDialogName(name);
  const int kind = status == kGridTooManyLines ? kKindTooManyLines
                   : status == kGridLineTooLong ? kKindLineTooLong
                                                : kKindLoadFailed;
  Ask(kError, kDialogOk, kind);
}

void ReportSaveFailure(const char* name) {
  SetEditorDialogName(name);
  Ask(kError, kDialogOk, kKindSaveFailed);
}

// Saves under a name the document already has, so unlike SaveUnder it leaves name and title alone.
int SaveOrReport(const char* name) {
  if (SaveEditorText(name) == kSaveDone) return 1;
  ReportSaveFailure(name);
  return 0;
}

void SetEditorOpen(int flag) { State().editorOpen = flag; }
int IsEditorOpen() { return State().editorOpen; }
void SetEditorInputNameSource(const char* (*source)()) { gInputNameSource = source; }

// 1 means the editor is closed or was not open; 0 means the user chose to stay.
int CloseEditorIfOpen() {
  if (!State().editorOpen) return 1;
  SetMainEditboxFlag(1);
  // Comes before the exit command, which may go on to ask about saving.
  if (gInputNameSource != nullptr) SetEditorFileName(gInputNameSource());
  return FileMenuCommand(kCommandExit);
}

}  // namespace tirmex
