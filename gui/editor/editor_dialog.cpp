// MorvEdit's popup dialog: its kinds, button layouts and modal loop.
#include "gui/editor/editor_dialog.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/frame/text_grid.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/block_selection.hpp"
#include "gui/editor/editbox.hpp"
#include "gui/editor/editor_dialog_state.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/editor/text_search.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;

namespace dialog {
namespace {
// One dialog window serves all kinds, so this state is reused from question to question;
// PrepareEditorDialog sets it up and CloseEditorDialog hands the answers back.
DialogState gDialog;
}  // namespace
DialogState& State() { return gDialog; }
// Any language but 1 falls back to English.
int Language() { return GetLanguage() == 1 ? 1 : 0; }
}  // namespace dialog

using namespace dialog;

namespace {

struct Bilingual {
  const char* english;
  const char* french;
};
const char* Pick(const Bilingual& b) { return Language() == 1 ? b.french : b.english; }

// Indexed by button code. Entry 0 is a filler: codes run from 1 to 8, and 0 means that no button
// was pressed yet.
constexpr Bilingual kButtonLabels[9] = {{"", ""},           {"Cancel", "Annuler"}, {"No", "Non"},
                                        {"Yes", "Oui"},     {"OK", "OK"},          {"Retry", "Refaire"},
                                        {"Change", "A nouveau"}, {"All", "Tous"},  {"Close", "Fermer"}};
constexpr Bilingual kEditorWord = {"Editor", "Editeur"};

// y is the text baseline inside the dialog window.
struct MessageLine {
  Bilingual text;
  int y;
};
// kind must equal the value of the matching dialog kind constant, as LinesOf compares them
// directly; count tells how many of the three lines are used.
struct KindLines {
  int kind;
  MessageLine lines[3];
  int count;
};
// Lines with "%s" take the dialog's name, with "%d" the main text's line count or width.
constexpr KindLines kKindLines[] = {
    {0, {{{"You must specify a string!", "Sp\xe9" "cifiez un nom!"}, 51}}, 1},
    {1, {{{"Enter filename:", "Sp\xe9" "cifiez un fichier:"}, 32}}, 1},
    {2, {{{"Enter filename:", "Sp\xe9" "cifiez un fichier:"}, 32}}, 1},
    {3,
     {{{"Current file has no name.", "Le fichier actuel n'a pas de nom."}, 39},
      {{"Save it first?", "Enregistrer premi\xe8rement?"}, 62}},
     2},
    {5, {{{"Save changes to file:", "Enregistrer modifications:"}, 39}, {{"%s?", "%s?"}, 62}}, 2},
    {7, {{{"File exists. Overwrite?", "Le fichier existe. Remplacer?"}, 51}}, 1},
    {8, {{{"Search for:", "Rechercher:"}, 32}}, 1},
    {9, {{{"No match!", "Pas trouv\xe9!"}, 51}}, 1},
    {10, {{{"Set tab lenght:", "Fixer longeur du tab:"}, 51}}, 1},
    {11, {{{"Value range:  0 - 256", "Plage de valeurs:  0 - 256"}, 51}}, 1},
    {12, {{{"Select block style:", "S\xe9lectionez style bloc:"}, 28}}, 1},
    {13, {{{"Find str:", "Rechercher:"}, 33}, {{"Rpl. with:", "Remplacer par:"}, 67}}, 2},
    {15, {{{"Could not load file:", "Ne peut pas ouvrir fichier:"}, 39}, {{"%s", "%s"}, 62}}, 2},
    {17,
     {{{"The specified file is too long!", "Le fichier specifi\xe9 est trop long!"}, 30},
      {{"This version of MorvEdit", "Cette version de MorvEdit"}, 50},
      {{"accepts max %d lines.", "accepte au max. %d lignes."}, 70}},
     3},
    {20, {{{"Can not save file as:", "Ne peut pas enregistrer sous:"}, 39}, {{"%s", "%s"}, 62}}, 2},
    {24,
     {{{"A line in the specified file is too long!", "Une ligne dans le fichier specifi\xe9"}, 30},
      {{"This version of MorvEdit accepts", "est trop long! Cette version de MorvEdit"}, 50},
      {{"max %d characters per line.", "accepte au max %d caract\xe8res par ligne."}, 70}},
     3},
};

// Null for a kind without an entry; DrawDialogMessage then draws no text and DialogMessageLine
// returns 0.
const KindLines* LinesOf(int kind) {
  for (const KindLines& k : kKindLines)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The layout fixes more than the buttons: layout 2 has one text field (except for the block
// style), layout 4 has two, layout 5 uses the help page's size. Kinds not named here, such as the
// empty name and no-match questions, get Cancel and Retry.
int LayoutOf(int kind) {
  switch (kind) {
    case kKindNoName:
    case kKindSaveChanges:
    case kKindFileExists:
      return 1;
    case kKindLoadName:
    case kKindSaveName:
    case kKindFind:
    case kKindTab:
    case kKindBlockStyle:
      return 2;
    case kKindChange:
      return 4;
    case kKindHelp:
      return 5;
    case kKindLoadFailed:
    case kKindTooManyLines:
    case kKindSaveFailed:
    case kKindLineTooLong:
      return 6;
    default:
      return 3;
  }
}

// The buttons of a layout, left to right, in the order Tab moves the default.
int LayoutButtons(int layout, int* codes) {
  // codes must have room for three entries, the longest row.
  switch (layout) {
    case 1:
      codes[0] = kDialogNo, codes[1] = kDialogCancel, codes[2] = kDialogYes;
      return 3;
    case 2:
      codes[0] = kDialogCancel, codes[1] = kDialogOk;
      return 2;
    case 4:
      codes[0] = kDialogAll, codes[1] = kDialogCancel, codes[2] = kDialogChange;
      return 3;
    case 5:
      codes[0] = kDialogClose;
      return 1;
    case 6:
      codes[0] = kDialogOk;
      return 1;
    default:
      codes[0] = kDialogCancel, codes[1] = kDialogRetry;
      return 2;
  }
}

// Null while the main box has no grid, so callers check it.
TextGrid* MainGrid() { return GetEditboxRecords()[State().mainEditbox].grid; }

// The table text is itself the format string, so a line may hold just one conversion, of the kind
// tested here.
void FormatLine(const MessageLine& line, char* out, int size) {
  const char* text = Pick(line.text);
  if (std::strstr(text, "%s")) {
    std::snprintf(out, static_cast<std::size_t>(size), text, State().name);
  } else if (std::strstr(text, "%d")) {
    const TextGrid* g = MainGrid();
    const bool lines = State().kind == kKindTooManyLines;
    // The too-many-lines message shows maxLines, any other the line width; without a grid it shows
    // 0.
    std::snprintf(out, static_cast<std::size_t>(size), text, g == nullptr ? 0 : (lines ? g->maxLines : g->lineWidth));
  } else {
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
  }
}

// Turns the panel button's number back into its code. A non-zero result is what ends the loop in
// RunEditorDialog.
void DialogButtonPressed(int button) {
  DialogState& d = State();
  for (int code = 1; code <= 8; ++code)
    if (d.buttons[code] == button) d.result = code;
  ReleasePanelButton(button);
}

// Return typed in a field works like a press of the default button.
void DialogBoxReturn() { DialogButtonPressed(State().buttons[State().defaultButton]); }

void IgnoreBoxResize(int, int, int, int) {}

// Builds a one-line field on storage the dialog owns until FreeDialogStorage. The grid and its
// characters must outlive the attached box, so they live in the dialog state.
void MakeBox(int which, int x, int y, int width, int height, int columns) {
  DialogState& d = State();
  d.boxChars[which] = new char[static_cast<std::size_t>(columns)];
  InitTextGrid(d.grids[which], d.boxChars[which], 0, 1, columns, 4);
  d.boxes[which] = EditboxCreate(d.display, d.window, x, y, width, height, d.white, d.black, GetColorPixel("grey70"),
                                 GetColorPixel("medium spring green"), 5, 0, 8, 1, "fixedsys", 4, 0, d.screenWidth,
                                 d.screenHeight, 0, d.font, 0, d.depth, d.visual);
  // A negative number means the box was not created; the grid stays usable, and code that touches
  // the box tests for this.
  if (d.boxes[which] < 0) return;
  AttachTextGrid(d.boxes[which], &d.grids[which], IgnoreBoxResize);
  SetEditboxReturnCallback(d.boxes[which], DialogBoxReturn);
}

// The box's text, NUL-ended, into the buffer of 257 bytes.
void BoxText(int which, char* out) {
  DialogState& d = State();
  const TextGrid& g = d.grids[which];
  // At most 256 characters, which leaves the last byte of the buffer for the NUL.
  const int n = std::clamp(g.lineLength[g.lineIndex[0]], 0, 256);
  std::memcpy(out, g.chars + static_cast<long>(g.lineIndex[0]) * g.lineWidth, static_cast<std::size_t>(n));
  out[n] = '\0';
}

void ClearBox(int which) {
  DialogState& d = State();
  if (d.boxes[which] < 0) return;
  // The grid is emptied before the view is reset, so that the box starts again from the empty
  // text.
  ClearTextGrid(d.grids[which], 0);
  ResetEditboxView(d.boxes[which]);
}

// Hiding draws the same frame in the background colour, so defaultButton must still name the old
// button at that moment.
void DrawDefaultFrame(bool shown) {
  DialogState& d = State();
  const int button = d.buttons[d.defaultButton];
  if (button < 0 || d.defaultButton == 0) return;
  DrawButtonFrame(d.display, d.window, button, shown ? d.grey90 : d.background, shown ? d.grey20 : d.background);
}

// The field that should hold the focus: boxes[2] or boxes[3] for Change, boxes[0] for the tab
// length, boxes[1] for names and searches, and -1 where the dialog window itself takes the keys.
int ActiveBoxNumber() {
  DialogState& d = State();
  if (d.layout == 4) return d.boxes[2 + d.activeChangeBox];
  if (d.layout == 2 && d.kind != kKindBlockStyle) return d.boxes[d.kind == kKindTab ? 0 : 1];
  return -1;
}

}  // namespace

void RefocusEditorDialog() {
  DialogState& d = State();
  if (!d.created) return;
  XRaiseWindow(d.display, d.window);
  const int box = ActiveBoxNumber();
  if (box >= 0)
    FocusEditbox(box);
  else
    FocusDialogWindow();
}

namespace {

// ---- Block-style field ----

void DrawBlockStyleField() {
  DialogState& d = State();
  int widths[3], total = 0;
  for (int s = 0; s < 3; ++s) {
    const char* name = BlockStyleName(s);
    widths[s] = XTextWidth(d.font, name, static_cast<int>(std::strlen(name)));
    total += widths[s];
  }
  // Four equal gaps around three names: widths 60, 70 and 50 leave 120 of 300 pixels, so the gap
  // is 30 and the names start at 30, 120 and 220. Names too wide for the field get no gap.
  const int gap = std::max(0, (300 - total) / 4);
  const int ascent = d.font->ascent, descent = d.font->descent;
  // The geometry is stored because BlockStyleDialogClick tests clicks against what was drawn last.
  d.fieldLeft = 0;
  d.fieldWidth = 300;
  d.fieldTop = 65 - ascent - 4;
  d.fieldHeight = ascent + descent + 8;
  // The borders lie in the middle of the gaps: with the widths 60, 70, 50 they are 105 and 205.
  d.boundary1 = gap + widths[0] + gap / 2;
  d.boundary2 = 2 * gap + widths[0] + widths[1] + gap / 2;
  XSetForeground(d.display, d.gc, d.background);
  XFillRectangle(d.display, d.window, d.gc, d.fieldLeft, d.fieldTop, d.fieldWidth, d.fieldHeight);
  int x = gap;
  for (int s = 0; s < 3; ++s) {
    const char* name = BlockStyleName(s);
    XSetForeground(d.display, d.gc, d.black);
    XDrawString(d.display, d.window, d.gc, x, 65, name, static_cast<int>(std::strlen(name)));
    if (s == d.style) XDrawRectangle(d.display, d.window, d.gc, x - 3, 65 - ascent - 2, widths[s] + 5, ascent + descent + 3);
    x += widths[s] + gap;
  }
}

// Clamping makes the arrow keys stop at the first and last style instead of wrapping. styleName is
// kept as well, because CloseEditorDialog returns it.
void ChooseStyle(int style, char* buffer) {
  DialogState& d = State();
  d.style = std::clamp(style, 0, 2);
  std::snprintf(d.styleName, sizeof d.styleName, "%s", BlockStyleName(d.style));
  if (buffer != nullptr) std::snprintf(buffer, 257, "%s", d.styleName);
  DrawBlockStyleField();
}

void BlockStyleDialogClick(int x, int y, char* buffer) {
  DialogState& d = State();
  if (y < d.fieldTop || y >= d.fieldTop + d.fieldHeight || x < d.fieldLeft || x >= d.fieldLeft + d.fieldWidth) return;
  // With borders at 105 and 205, x = 104 picks style 0, 105 picks 1 and 205 picks 2.
  ChooseStyle(x < d.boundary1 ? 0 : (x < d.boundary2 ? 1 : 2), buffer);
}

// ---- Drawing ----

void DrawDialogMessage() {
  DialogState& d = State();
  if (d.kind == kKindHelp) {
    DrawHelpPage();
  } else if (const KindLines* k = LinesOf(d.kind)) {
    XSetForeground(d.display, d.gc, d.black);
    for (int i = 0; i < k->count; ++i) {
      char text[400];
      FormatLine(k->lines[i], text, sizeof text);
      const int n = static_cast<int>(std::strlen(text));
      // Centred in the 300 pixel window, except for the kinds whose label stands to the left of a
      // field.
      int x = CentredTextX(300, d.font, text);
      // The Change fields start at x = 80, so their labels keep to the left edge.
      if (d.kind == kKindChange) x = 7;
      // The tab field starts at 170; large captions need an earlier start to end before it.
      if (d.kind == kKindTab) x = HasLargeCaption() ? 45 : 60;
      XDrawString(d.display, d.window, d.gc, x, k->lines[i].y, text, n);
    }
  }
  DrawDefaultFrame(true);
  if (d.kind == kKindBlockStyle) DrawBlockStyleField();
}

// Moves the default one button to the right and wraps: in layout 1 it goes from Yes, the last, to
// No, the first. A single button has nothing to cycle.
void CycleDialogDefault() {
  DialogState& d = State();
  int codes[3];
  const int n = LayoutButtons(d.layout, codes);
  if (n < 2) return;
  // The old frame goes first, while defaultButton still points at it.
  DrawDefaultFrame(false);
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (codes[i] == d.defaultButton) at = i;
  d.defaultButton = codes[(at + 1) % n];
  DrawDefaultFrame(true);
}

// ---- Showing and closing ----

void PlaceDialogButtons() {
  DialogState& d = State();
  // Every button is hidden first, because those of the previous question sit in the same window.
  for (int code = 1; code <= 8; ++code)
    if (d.buttons[code] >= 0) UnmapButton(d.buttons[code]);
  const int W = d.buttonWidth;
  int codes[3];
  const int n = LayoutButtons(d.layout, codes);
  int xs[3] = {}, y = 85;
  if (d.layout == 1 || d.layout == 4) {
    // Three buttons with equal gaps: a width of 60 gives a gap of 30 and x positions 28, 118 and
    // 208.
    const int g = (300 - 3 * W) / 4;
    xs[0] = g - 2, xs[1] = 2 * g + W - 2, xs[2] = 300 - W - g - 2;
    y = d.layout == 4 ? 89 : 85;
  } else if (d.layout == 2 || d.layout == 3) {
    // Two buttons: a width of 60 gives a gap of 60 and x positions 58 and 178.
    const int g = (300 - 2 * W) / 3;
    xs[0] = g - 2, xs[1] = 2 * g + W - 2;
    y = d.layout == 2 && d.kind != kKindTab ? 89 : 85;
  } else if (d.layout == 5) {
    xs[0] = (d.helpWidth - W) / 2 - 2;
    y = d.helpHeight - 45;
  } else {
    xs[0] = (300 - W) / 2 - 2;
    y = d.kind == kKindTooManyLines || d.kind == kKindLineTooLong ? 87 : 85;
  }
  for (int i = 0; i < n; ++i) {
    const int b = d.buttons[codes[i]];
    if (b < 0) continue;
    // Labels are set again for each question, so they follow the language in force now, not the
    // one at creation.
    ButtonSetLabel(b, Pick(kButtonLabels[codes[i]]));
    MoveButton(b, xs[i], y);
  }
}

void MapDialogButtons() {
  DialogState& d = State();
  int codes[3];
  const int n = LayoutButtons(d.layout, codes);
  for (int i = 0; i < n; ++i)
    if (d.buttons[codes[i]] >= 0) MapButton(d.buttons[codes[i]]);
}

// Equal minimum and maximum sizes tell the window manager not to let the user resize the dialog.
// The help page brings its own place and size; other kinds open at a fixed offset from the editor
// window.
void PlaceEditorDialog() {
  DialogState& d = State();
  XSizeHints hints;
  hints.flags = PPosition | PMinSize | PMaxSize;
  if (d.layout == 5) {
    hints.x = d.helpX, hints.y = d.helpY;
    hints.width = hints.min_width = hints.max_width = d.helpWidth;
    hints.height = hints.min_height = hints.max_height = d.helpHeight;
  } else {
    int ex = 0, ey = 0;
    GetEditorPosition(ex, ey);
    hints.x = ex + 90, hints.y = ey + 110;
    hints.width = hints.min_width = hints.max_width = 300;
    hints.height = hints.min_height = hints.max_height = 130;
  }
  XSetWMNormalHints(d.display, d.window, &hints);
  XMoveResizeWindow(d.display, d.window, hints.x, hints.y, hints.width, hints.height);
}

// Fills the search field from the find preset, up to 256 characters, with the cursor behind the
// text. Retries skip it, so the field opens empty then.
void PrefillFindBox() {
  DialogState& d = State();
  int line = 0, column = 0, length = 0;
  if (d.findRetry || MainGrid() == nullptr || !GetFindPreset(line, column, length) || length <= 0) return;
  SetEditboxFirstLine(d.mainEditbox, column, line, std::min(length, 256), d.boxes[1], 0);
  SetEditboxCursor(d.boxes[1], std::min(length, 256), 0);
  d.findPrefilled = 1;
}

// Offers a marked block as the text to replace, but only if it lies within one line, because the
// field has one line too.
void PrefillChangeBox() {
  DialogState& d = State();
  if (MainGrid() == nullptr || !IsBlockActive() || BlockLineCount() != 1) return;
  const int line = BlockFirstLine(), column = BlockLineStart(line);
  // A block may reach past the line's end: width 20 from column 70 in a grid 80 wide leaves 10
  // characters.
  const int length = std::min(BlockLineWidth(line), MainGrid()->lineWidth - column);
  if (length <= 0) return;
  SetEditboxFirstLine(d.mainEditbox, column, line, length, d.boxes[2], 0);
  SetEditboxCursor(d.boxes[2], length, 0);
  // Remembered as the field holds it, so that ChangeWalk can tell whether the user altered the
  // text; only unaltered text replaces the block itself.
  BoxText(2, d.preText);
  d.changePreselected = 1;
  d.preColumn = column;
  d.preLine = line;
}

// Opens the dialog for one question. Kind and layout are set first, since placing, mapping and
// focusing all read them. The return value is the layout.
int PrepareEditorDialog(int kind) {
  DialogState& d = State();
  // These two messages report a file beyond the editor's limits; the document is replaced by a new
  // one before the question appears.
  if (kind == kKindTooManyLines || kind == kKindLineTooLong) NewEditorDocument();
  d.kind = kind;
  d.layout = LayoutOf(kind);
  PlaceEditorDialog();
  PlaceDialogButtons();
  XMapRaised(d.display, d.window);
  MapDialogButtons();
  if (d.layout == 2 && kind != kKindBlockStyle) {
    const int which = kind == kKindTab ? 0 : 1;
    if (kind == kKindFind) PrefillFindBox();
    // The low half of the packed cursor is the column, so a prefilled field opens with the cursor
    // behind its text.
    ShowEditbox(d.boxes[which], GetEditboxCursor(d.boxes[which]) & 0xFFFF, 0, 0, 0, nullptr);
  } else if (d.layout == 4) {
    // Every Change question starts in the first field, whichever was active last time.
    d.activeChangeBox = 0;
    PrefillChangeBox();
    ShowEditbox(d.boxes[3], 0, 0, 0, 0, nullptr);
    ShowEditbox(d.boxes[2], GetEditboxCursor(d.boxes[2]) & 0xFFFF, 0, 0, 0, nullptr);
  } else {
    FocusDialogWindow();
  }
  char title[200];
  std::snprintf(title, sizeof title, "%s - %s", Pick(kEditorWord), d.title);
  XStoreName(d.display, d.window, title);
  // From here on RunEditorDialog turns further questions away, until CloseEditorDialog clears the
  // flag.
  SetEditorDialogActive(1);
  if (kind == kKindBlockStyle) {
    // Starts from the style in use; the field is drawn later, when the Expose event arrives.
    d.style = GetBlockStyle();
    std::snprintf(d.styleName, sizeof d.styleName, "%s", BlockStyleName(d.style));
  }
  return d.layout;
}

// Reads the answers, then hides the window and gives the focus back. The texts are returned for
// every button, Cancel included, so callers must look at the button first. A text buffer needs 257
// bytes.
void CloseEditorDialog(char* text) {
  DialogState& d = State();
  if (d.layout == 2 && d.kind != kKindBlockStyle) {
    const int which = d.kind == kKindTab ? 0 : 1;
    // Copied before ClearBox empties the field for the next question.
    if (text != nullptr) BoxText(which, text);
    ClearBox(which);
  } else if (d.layout == 4) {
    // Two fields don't fit in one buffer, so they go to changeTexts and the caller's text is set
    // empty.
    BoxText(2, d.changeTexts[0]);
    BoxText(3, d.changeTexts[1]);
    ClearBox(2);
    ClearBox(3);
    if (text != nullptr) text[0] = '\0';
  } else if (d.kind == kKindBlockStyle && text != nullptr) {
    std::snprintf(text, 257, "%s", d.styleName);
  }
  XUnmapSubwindows(d.display, d.window);
  XUnmapWindow(d.display, d.window);
  // Cleared at once, so that FocusDialogWindow waits for the next showing instead of focusing a
  // hidden window.
  d.visible = 0;
  // The boxes were unmapped through their parent, behind the editbox code's back, so their records
  // are corrected by hand.
  for (int b = 1; b <= 4; ++b)
    if (d.boxes[b - 1] >= 0) GetEditboxRecords()[d.boxes[b - 1]].mapped = 0;
  XRaiseWindow(d.display, GetEditorWindow());
  // Typing goes back to the text, if there is a text and the editor is on screen.
  if (MainGrid() != nullptr && IsEditorMapped()) FocusEditbox(d.mainEditbox);
  SetEditorDialogActive(0);
  d.externalFlag = 0;
}

bool IsPointerOrKey(int type) {
  return type == KeyPress || type == KeyRelease || type == ButtonPress || type == ButtonRelease ||
         type == MotionNotify;
}

// An event of another window while the dialog waits: the application's filters first; keys,
// clicks and motion of windows other than the editor's are dropped (their buttons would start a
// second dialog or a close-down inside this one); the rest keeps the application drawn.
void OtherWindowEvent(XEvent* event) {
  DialogState& d = State();
  // A filter that returns non-zero has dealt with the event.
  if (d.applicationFilter && d.applicationFilter(event)) return;
  const Window w = event->xany.window;
  const bool editorOwn = w == GetEditorWindow() || w == GetEditorPullDownWindow() ||
                         w == GetEditboxWindow(d.mainEditbox);
  if (!editorOwn && IsPointerOrKey(event->type)) return;
  // The editor sees the focus change, then the dialog takes the focus back, which keeps it modal.
  if (event->type == FocusIn) {
    EditorWindowEvent(event);
    RefocusEditorDialog();
    return;
  }
  if (!EditorWindowEvent(event) && event->type == Expose && d.exposureHandler) d.exposureHandler(event);
}

// Keys that steer the dialog are handled here for whichever field has the focus; the rest are
// passed on as typing.
void DialogKeyPress(XEvent* event, char* text) {
  DialogState& d = State();
  char typed[8] = {};
  KeySym keysym = 0;
  XLookupString(&event->xkey, typed, sizeof typed - 1, &keysym, nullptr);
  // In the first Change field Return moves on to the second one; only there does it press the
  // default button.
  if (d.kind == kKindChange && d.activeChangeBox == 0 && keysym == XK_Return) {
    d.activeChangeBox = 1;
    FocusEditbox(d.boxes[3]);
    // Both fields are redrawn because the cursor has to vanish from one and appear in the other.
    RedrawEditbox(d.boxes[2]);
    RedrawEditbox(d.boxes[3]);
    return;
  }
  switch (keysym) {
    case XK_Return:
      d.result = d.defaultButton;
      return;
    case XK_Escape:
      d.result = kDialogCancel;
      return;
    case XK_Tab:
      CycleDialogDefault();
      return;
    case XK_Left:
    case XK_Right:
      if (d.kind == kKindBlockStyle) {
        // The result is clamped by ChooseStyle, so stepping beyond either end is harmless.
        ChooseStyle(d.style + (keysym == XK_Right ? 1 : -1), text);
        return;
      }
      break;
    default:
      break;
  }
  // Any other key goes to the box it was typed in.
  EditboxEvent(event);
}

// Buttons have windows of their own, so their events don't carry the dialog's window.
bool IsOnDialogButton(Window w) {
  DialogState& d = State();
  for (int code = 1; code <= 8; ++code)
    if (d.buttons[code] >= 0 && GetButtonWindow(d.buttons[code]) == w) return true;
  return false;
}

void DialogEvent(XEvent* event, char* text) {
  DialogState& d = State();
  // Key presses come before the general dispatch; otherwise a field would take Tab, Escape and
  // Return as input. Those on a button go to the button code.
  if (event->type == KeyPress && !IsOnDialogButton(event->xany.window)) {
    DialogKeyPress(event, text);
    return;
  }
  if (ButtonDispatchEvent(event) || EditboxEvent(event)) return;
  switch (event->type) {
    case Expose:
      if (event->xany.window == d.window) DrawDialogMessage();
      break;
    case ClientMessage:
      // Closing the window through the window manager counts as Cancel.
      if (event->xclient.message == kDeleteWindowAtom) d.result = kDialogCancel;
      break;
    case VisibilityNotify:
      // Completes a focus request that FocusDialogWindow put off while the window was not yet
      // visible.
      if (event->xvisibility.state != VisibilityFullyObscured) {
        d.visible = 1;
        if (d.focusPending) {
          d.focusPending = 0;
          XSetInputFocus(d.display, d.window, 0, 0);
        }
      }
      break;
    case UnmapNotify:
      if (event->xany.window == d.window) d.visible = 0;
      break;
    case ButtonPress:
      if (d.kind == kKindBlockStyle)
        BlockStyleDialogClick(event->xbutton.x, event->xbutton.y, text);
      else if (d.layout == 2 || d.layout == 4)
        RefocusEditorDialog();
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Creation and the loop ----

void CreateEditorDialog(Display display, Visual* visual, Window parent, Window transientFor, XFontStruct* font,
                        Pixel background, int mainEditbox, int depth) {
  DialogState& d = State();
  // The old storage is freed before the state is overwritten, or its pointers would be lost.
  FreeDialogStorage();
  d = DialogState{};
  d.display = display;
  d.visual = visual;
  d.depth = depth;
  d.parent = parent;
  d.transientFor = transientFor;
  d.font = font;
  d.background = background;
  d.mainEditbox = mainEditbox;
  d.white = GetColorPixel("white");
  d.black = GetColorPixel("black");
  d.grey20 = GetColorPixel("grey20");
  d.grey90 = GetColorPixel("grey90");
  d.screenWidth = XDisplayWidth(display, 0);
  d.screenHeight = XDisplayHeight(display, 0);
  XSetWindowAttributes a;
  a.background_pixel = background;
  // Visibility events drive the delayed focus and structure events report the unmapping; without
  // them visible would go stale.
  a.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ExposureMask | StructureNotifyMask |
                 VisibilityChangeMask | FocusChangeMask;
  // Created unmapped; PrepareEditorDialog places and shows it for each question.
  d.window = XCreateWindow(display, kRootWindow, 200, 150, 300, 130, 0, depth, 0, visual, CWBackPixel | CWEventMask, &a);
  if (transientFor != 0) XSetTransientForHint(display, d.window, transientFor);
  XSizeHints hints;
  hints.flags = PPosition | PMinSize | PMaxSize;
  hints.x = 200, hints.y = 150;
  hints.width = hints.min_width = hints.max_width = 300;
  hints.height = hints.min_height = hints.max_height = 130;
  XSetWMNormalHints(display, d.window, &hints);
  d.deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", 0);
  // With this protocol set, the window manager sends a message when the user closes the window,
  // and DialogEvent can answer it.
  XSetWMProtocols(display, d.window, &d.deleteAtom, 1);
  d.gc = XCreateGC(display, d.window, 0, nullptr);
  if (font != nullptr) XSetFont(display, d.gc, font);
  const bool large = HasLargeCaption() != 0;
  d.buttonWidth = large ? 70 : 60;
  d.buttonHeight = 26;
  constexpr int kCreationOrder[8] = {kDialogYes, kDialogNo, kDialogOk, kDialogCancel, kDialogRetry, kDialogChange,
                                     kDialogAll, kDialogClose};
  for (int code : kCreationOrder)
    d.buttons[code] = CreatePanelButton(display, d.window, font, 0, 0, d.buttonWidth, d.buttonHeight, d.black,
                                        background, Pick(kButtonLabels[code]), DialogButtonPressed, visual);
  // The same gap as between three buttons, so the name field lines up with them: a button width of
  // 60 gives x = 25 and a width of 250.
  const int g = (300 - 3 * d.buttonWidth) / 4;
  const int changeWidth = large ? 205 : 210;
  // Field 0 takes the tab length, 1 names and searches, 2 and 3 the Change texts. ActiveBoxNumber
  // and CloseEditorDialog depend on this order.
  MakeBox(0, 170, 32, 70, 27, 10);
  MakeBox(1, g - 5, 49, 300 - 2 * g + 10, 27, 257);
  MakeBox(2, 80, 13, changeWidth, 27, 257);
  MakeBox(3, 80, 48, changeWidth, 27, 257);
  // Set last, because RunEditorDialog and RefocusEditorDialog take it as the sign that window and
  // fields exist.
  d.created = 1;
}

// Asks one question and returns the button's code. It runs its own event loop, so the caller waits
// while the events of other windows are still served by OtherWindowEvent.
int RunEditorDialog(char* text, int kind) {
  DialogState& d = State();
  // One dialog at a time: a command reached from inside a waiting dialog gets Cancel.
  if (!d.created || IsEditorDialogActive()) return kDialogCancel;
  PrepareEditorDialog(kind);
  // Reset just before the loop, so that nothing left from the preparation can end it early.
  d.result = 0;
  while (d.result == 0) {
    XEvent event;
    XNextEvent(d.display, &event);
    if (IsEditorDialogEvent(&event))
      DialogEvent(&event, text);
    else
      OtherWindowEvent(&event);
  }
  // Taken before closing; the state is then cleared for the next question.
  const int result = d.result;
  CloseEditorDialog(text);
  d.result = 0;
  return result;
}

void SetEditorDialogTitle(const char* title) { std::snprintf(State().title, sizeof State().title, "%s", title); }
void SetEditorDialogDefault(int button) { State().defaultButton = button; }
// The name is copied, so the caller's buffer may go away while the dialog is open. Null becomes an
// empty name, and a long one is cut.
void SetEditorDialogName(const char* name) {
  std::snprintf(State().name, sizeof State().name, "%s", name != nullptr ? name : "");
}

// May be called again or before any creation: the pointers are reset, and delete[] on null does
// nothing. chars is only cleared, because it refers to the boxChars block freed above it.
void FreeDialogStorage() {
  DialogState& d = State();
  for (int i = 0; i < 4; ++i) {
    delete[] d.boxChars[i];
    d.boxChars[i] = nullptr;
    delete[] d.grids[i].lineIndex;
    delete[] d.grids[i].lineLength;
    d.grids[i].lineIndex = d.grids[i].lineLength = nullptr;
    d.grids[i].chars = nullptr;
  }
}

// True for the dialog window, its buttons and its fields. This decides in the modal loop whether
// DialogEvent or OtherWindowEvent gets the event.
int IsEditorDialogEvent(const XEvent* event) {
  const DialogState& d = State();
  const Window w = event->xany.window;
  if (w == 0) return 0;
  if (w == d.window || IsOnDialogButton(w)) return 1;
  for (int box : d.boxes)
    if (box >= 0 && GetEditboxWindow(box) == w) return 1;
  return 0;
}

// X reports an error when the focus is set to a window that is not viewable, so the request waits
// for the VisibilityNotify event.
void FocusDialogWindow() {
  DialogState& d = State();
  if (d.visible)
    XSetInputFocus(d.display, d.window, 0, 0);
  else
    d.focusPending = 1;
}

int IsFindPrefilled() { return State().findPrefilled; }
void SetFindPrefilled(int flag) { State().findPrefilled = flag; }
void SetMatchSelected(int flag) { State().matchSelected = flag; }
int IsMatchSelected() { return State().matchSelected; }
// Callers count the two Change fields as 3 and 4, the state as 0 and 1: 4 is stored as 1, and
// numbers outside the pair go to the nearer one.
void SetActiveChangeBox(int box) { State().activeChangeBox = std::clamp(box - 3, 0, 1); }
int GetActiveChangeBox() { return 3 + State().activeChangeBox; }
// The place where the last ChangeWalk ended: just past the last replacement, or past the match
// that did not fit.
void GetChangePosition(short& column, short& line) {
  column = State().changeColumn;
  line = State().changeLine;
}
char* GetDialogScratch() { return State().scratch; }
void ClearDialogScratch() { std::memset(State().scratch, 0, sizeof State().scratch); }
Window GetEditorDialogWindow() { return State().window; }
// An unknown code gives -1, the same value that other code here tests for as no button.
int GetDialogButton(int code) { return code >= 1 && code <= 8 ? State().buttons[code] : -1; }
int GetDialogDefault() { return State().defaultButton; }
int GetDialogKind() { return State().kind; }
// Gives line i of the current question as it is drawn, with name or number filled in. Without such
// a line it returns 0 and empties the buffer, provided size is above 0.
int DialogMessageLine(int i, char* buffer, int size) {
  const KindLines* k = LinesOf(State().kind);
  if (k == nullptr || i < 0 || i >= k->count) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  FormatLine(k->lines[i], buffer, size);
  return 1;
}
// Fields are counted from 1 to 4 here, but from 0 inside the dialog state.
int GetDialogBoxNumber(int which) { return which >= 1 && which <= 4 ? State().boxes[which - 1] : -1; }
// Called for events of windows outside the dialog, before any other handling.
void SetDialogApplicationFilter(DialogEventFilter filter) { State().applicationFilter = filter; }
// Gets only the Expose events that the editor did not take, so the application behind the dialog
// can be redrawn.
void SetDialogExposureHandler(DialogEventFilter handler) { State().exposureHandler = handler; }

// Frees the storage while the state still holds its pointers. Afterwards created is 0, so
// questions are answered with Cancel until CreateEditorDialog runs again.
void ResetEditorDialog() {
  FreeDialogStorage();
  State() = DialogState{};
}

}  // namespace tirmex
