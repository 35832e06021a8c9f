// The echo pane: the hello pane during a run. The engine announces its phases, passes counts with
// each poll and shows numbered errors; the poll runs the pane's events and hands back Abort and
// Restart. With echo on, the echo window lists the input lines as they are decoded.
#include <algorithm>
#include <array>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/frame/line_output.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/text_grid.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/hello_pane_parts.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/options.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/toolkit/text_panes.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;


constexpr Bilingual kRunRowLabels[kRunRowButtons] = {{"Help", "Aide"}, {"Abort", "Quitter"}, {"Echo", "Echo"}};
constexpr int kRunRowGroups[kRunRowButtons] = {6, 6, 6};
// The order here fixes each button's index: kEchoAbort, kEchoOff and kEchoEdit index echoRow, and
// the activate list in CreateEchoWindow follows the same order. A label moved here must be moved
// in those places and in kEchoRowGroups too.
constexpr Bilingual kEchoRowLabels[kEchoRowButtons] = {
    {"Abort", "Quitter"}, {"Echo off", "Suppres.Echo"}, {"Edit", "Edition"}, {"Restart", "Relancer"}, {"Help", "Aide"}};
constexpr int kEchoRowGroups[kEchoRowButtons] = {7, 7, 8, 7, 7};
constexpr Bilingual kInputFileLabel = {"InputFile:", "Fichier d'entrée"};
constexpr int kEchoAbort = 0, kEchoOff = 1, kEchoEdit = 2;
constexpr int kRunRowEcho = 2;

// The echo message table: three groups of texts; "%s" takes the value, "#" marks the count.
constexpr Bilingual kEchoMessages0[9] = {
    {"", ""},
    {"Input Decoding of %s lines. #  ", "Décodage de %s lignes. #  "},
    {"Checking %s System components. #  ", "Vérification de %s composants. #  "},
    {"Decoding. Looping %s times on ForDo statement. #  ", "Décodage. Déroulement d'une boucle %s fois. #  "},
    {"Renumbering %s Variables. #  ", "Renumérotation de %s variables. #  "},
    {"Preparing output labels. #  ", "Préparation d'étiquettes pour le fichier résultats. #  "},
    {"Creating code for %s outputs. #  ", "Génération de code pour %s sorties. #  "},
    {"Checking %s model paths. #  ", "Vérification de %s chemins de modèles. #  "},
    {"Extraction of implicit variables (%s variables), #  ", "Extraction des variables implicites (%s variables), #  "},
};
// The sizes 9, 5 and 3 of the three tables are repeated as the highest numbers 8, 4 and 2 in
// FormatEchoMessage, so a text added here stays out of reach until that limit is raised.
constexpr Bilingual kEchoMessages1[5] = {
    {"", ""},
    {"Iterating for stationary solution; Iteration count:  ", "Itération vers une solution stationnaire; Itération #  "},
    {"Time    Iteration  gamma         gnorm         hnorm      method diagmod",
     "Temps   Itération  gamma         gnorm         hnorm     méthode diagmod"},
    {"Iterating for stationary solution, Iteration Count: ", "Itération vers une solution stationnaire; Itération: "},
    {"ITERATION     GAMMA        GNORM        HNORM    METHOD  DIAG.MOD",
     "ITERATION     GAMMA        GNORM        HNORM   METHODE  DIAG.MOD"},
};
constexpr Bilingual kEchoMessages2[3] = {
    {"Step# Substi#. Factoriz# Diag.Mod Order     Time         Step     TruncError",
     "Pas# Substit#. Factoriz# Diag.Mod Ordre    Temps          Pas     Err.Tronc."},
    {"Integrating timedomain solution. Timestep:", "Intégration de la solution en transitoire. Pas#:"},
    {"**********EVENT***********     Instant   Type  LowIntervalLim HighIntervalLim",
     "********EVENEMENT*********     Instant   Type BorneInférieure BorneSupérieure"},
};

HelloPaneState& P() { return HelloPane(); }
// The guard before drawing or reading events. A button's handler can close the display in the
// middle of a poll, so loops that run events test it again on each turn instead of once at the
// start.
bool Usable() { return P().guiClosed == 0 && P().display != 0 && P().paneWindow != 0; }
int FontH() { return P().font != nullptr ? FontHeight(P().font) : 16; }
int EchoFontH() { return P().echoFont != nullptr ? FontHeight(P().echoFont) : 12; }
// Without a font a character counts as 8 pixels, as FontH and EchoFontH fall back to 16 and 12, so
// that layout sums still give usable sizes.
int TextW(XFontStruct* font, const std::string& s) {
  return font != nullptr ? XTextWidth(font, s.c_str(), static_cast<int>(s.size())) : static_cast<int>(s.size()) * 8;
}
int ButtonHeight() { return FontH() + 4; }
// Ten digits are measured and divided to get one column: 60 pixels give 6. The floor of 1 keeps
// the widths computed from it above zero.
int ColumnWidth() { return std::max(TextW(P().echoFont, "0000000000") / 10, 1); }

// Strips blanks at both ends, and no other white space. A text of blanks alone gives an empty
// string, which callers must expect before dividing by its length.
std::string Trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The shown phase: the sub-phase while it is set.
const std::string& PhaseText() { return P().subPhase != 0 ? P().subPhaseText : P().phaseText; }
int PhaseCount() { return P().subPhase != 0 ? P().subCount : P().count; }
int PhaseColumn() { return P().subPhase != 0 ? P().subCounterColumn : P().counterColumn; }

// Rows shown in the list below the title (and header), and the list's origin in the echo window.
int ListX() { return 10; }
int ListY() { return FontH() + 20; }

// What HighlightEchoLines needs to know about a listed line, kept because the text pane is only
// asked to copy spans of columns and not for the text itself.
struct ShownLine {
  int number = 0;      // the echoed line's number (from 1)
  int lastColumn = -1;  // the last non-blank column before a "#", -1 none
};
// Runs parallel to the text pane's lines and is matched to them from the newest end. Whoever
// clears the pane must clear this as well, as OpenEchoWindow and SetEchoPhase do.
std::vector<ShownLine> gShown;  // the lines now in the list, oldest first

void DrawEchoTitle() {
  HelloPaneState& p = P();
  const int w = kEchoColumns * ColumnWidth();
  XSetForeground(p.display, p.echoGc, p.grey65);
  // Wipes the title band before each drawing, since a new count would otherwise be painted over
  // the old one. The rectangle lies 2 pixels inside the bevel that DrawEchoWindowFrame puts at 5,
  // so the bevel survives.
  XFillRectangle(p.display, p.echoWindow, p.echoGc, 7, 7, p.echoWidth - 14, 3 * FontH() / 2 - 4);
  const std::string title = Trimmed(PhaseText());
  const int tw = TextW(p.font, title);
  const int x = std::max((w - tw) / 2, 8);
  XSetForeground(p.display, p.echoGc, p.black);
  XSetFont(p.display, p.echoGc, p.font);
  XDrawString(p.display, p.echoWindow, p.echoGc, x, FontH() + 7, title.c_str(), static_cast<int>(title.size()));
  const int column = PhaseColumn();
  if (column >= 0 && PhaseCount() > 0 && !title.empty()) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", PhaseCount());
    // Turns the counter's column into pixels by proportion: in a title of 40 characters and 320
    // pixels, column 30 lies 320 * 30 / 40 = 240 pixels from its start. Multiplying first keeps
    // the integer division exact enough, and the cap puts a larger column right after the title.
    const int at = x + tw * std::min(column, static_cast<int>(title.size())) / static_cast<int>(title.size());
    XSetForeground(p.display, p.echoGc, p.brown);
    XSetBackground(p.display, p.echoGc, p.grey65);
    // XDrawImageString also fills the background of its characters, so the count covers the title
    // text beneath it and stays readable.
    XDrawImageString(p.display, p.echoWindow, p.echoGc, at, FontH() + 7, number, static_cast<int>(std::strlen(number)));
  }
}

void DrawEchoHeader() {
  HelloPaneState& p = P();
  if (p.headerText.empty()) return;
  XSetForeground(p.display, p.echoGc, p.black);
  XSetFont(p.display, p.echoGc, p.echoFont);
  XDrawString(p.display, p.echoWindow, p.echoGc, ListX(), ListY() + EchoFontH() - 2, p.headerText.c_str(),
              static_cast<int>(p.headerText.size()));
}

void CopyList() {
  HelloPaneState& p = P();
  if (p.textPane < 0) return;
  XSetForeground(p.display, p.echoGc, p.black);
  XSetBackground(p.display, p.echoGc, p.grey65);
  // A header takes the place of one list row: the list starts one echo line lower, and the callers
  // that set the pane's rows give it listRows - 1 to match. Both sides must change together.
  const int header = p.headerText.empty() ? 0 : EchoFontH();
  CopyTextPane(p.textPane, p.echoWindow, p.echoGc, 0, 0, ListX(), ListY() + header);
}

// Marks the listed lines while the run waits on an error: in green the part before a "#", in brown
// the part from the error column on. It paints over the list already on the window, so it has to
// come after CopyList.
void HighlightEchoLines() {
  HelloPaneState& p = P();
  if (p.wait == 0 || p.lineMarking == 0 || p.textPane < 0) return;
  const TextPane* pane = FindTextPane(p.textPane);
  if (pane == nullptr) return;
  const int header = p.headerText.empty() ? 0 : EchoFontH();
  const int first = std::max(pane->lineCount - pane->rows, 0);
  // Line numbers take 5 columns in front of the text, so columns of the input line are shifted by
  // that much in the pane.
  const int prefix = p.lineNumbers != 0 ? 5 : 0;
  for (int row = 0; row < pane->rows && first + row < pane->lineCount; ++row) {
    // Counted back from the newest line, so dropping old entries from gShown shifts nothing: with
    // 30 lines, 20 rows and 30 entries, row 0 is entry 30 - 20 = 10. With only 10 entries the
    // unsigned difference wraps to a huge number, and the test below skips the row.
    const std::size_t i = gShown.size() - static_cast<std::size_t>(pane->lineCount - first - row);
    if (i >= gShown.size()) continue;
    const ShownLine& s = gShown[i];
    if (s.lastColumn >= 0) {
      XSetForeground(p.display, p.echoGc, p.springGreen);
      XSetBackground(p.display, p.echoGc, p.grey65);
      CopyTextPaneSpan(p.textPane, p.echoWindow, p.echoGc, row, prefix, prefix + s.lastColumn, 0, 0, ListX(),
                       ListY() + header);
    }
    // Drawn after the green so that brown wins where they overlap. The error column counts from 1:
    // column 12 with line numbers on starts at 5 + 11 = 16. A column of 0 is taken as the start of
    // the line.
    if (s.number == p.errorLine) {
      XSetForeground(p.display, p.echoGc, p.brown);
      CopyTextPaneSpan(p.textPane, p.echoWindow, p.echoGc, row, prefix + std::max(p.errorColumn - 1, 0),
                       prefix + kEchoColumns, 0, 0, ListX(), ListY() + header);
    }
  }
}

// Line k (from 1) of the phase's store, blank-padded.
std::string StoredLine(int k) {
  HelloPaneState& p = P();
  if (p.lineStore == nullptr || p.lineCapacity <= 0 || k < 1) return {};
  const int slot = (k - 1) % p.lineCapacity;
  int row = slot;
  // The engine's own line store is reached through an index array that gives the row of each input
  // line; any other store holds its lines in slot order. A slot past the input line count gives an
  // empty text.
  if (p.lineStore == GetLineStoreBuffer()) {
    const int* index = GetInputLineArray();
    if (index == nullptr || slot >= GetInputLineCount()) return {};
    row = index[slot];
  }
  if (row < 0) return {};
  // Rows have a fixed width and need no terminator: row 2 of a store 80 wide starts at character
  // 160. The text is copied, so the caller may change it.
  return std::string(p.lineStore + static_cast<std::size_t>(row) * static_cast<std::size_t>(p.lineWidth),
                     static_cast<std::size_t>(p.lineWidth));
}

void AppendEchoLine(int k) {
  HelloPaneState& p = P();
  std::string line = StoredLine(k);
  const std::size_t end = line.find_last_not_of(' ');
  // RestartButton reads this flag as one of the signs that the run has got far enough to be
  // restarted.
  p.lastLineNonEmpty = end != std::string::npos ? 1 : 0;
  // A row of the pane keeps the pixels of the line it held before: the line goes in with its
  // blanks, as wide as the list, so that a shorter line leaves no tail of a longer one beside it.
  std::string shown = line;
  if (shown.size() < static_cast<std::size_t>(kEchoColumns)) shown.resize(static_cast<std::size_t>(kEchoColumns), ' ');
  ShownLine s;
  s.number = k;
  // Finds where the green marking ends. For "AB #c" the "#" is at 3 and the last non-blank before
  // it at 1; a line that begins with "#" or is blank gets -1 and no marking.
  if (p.lineMarking != 0) {
    const std::size_t hash = line.find('#');
    const std::string before = line.substr(0, hash == std::string::npos ? line.size() : hash);
    const std::size_t last = before.find_last_not_of(' ');
    s.lastColumn = last == std::string::npos ? -1 : static_cast<int>(last);
  }
  gShown.push_back(s);
  // Drops the oldest 256 entries in one go, from 513 to 257, so the costly shift happens once in
  // 256 lines rather than at each one. The newest entries, which the list shows, stay.
  if (gShown.size() > 512) gShown.erase(gShown.begin(), gShown.begin() + 256);
  AppendTextPaneLine(p.textPane, shown.c_str(), static_cast<int>(shown.size()), 1, p.lineNumbers);
  CopyList();
}

// Fills the whole window and draws three bevels, for title, list and buttons. With a font height
// of 16, buttons of 20 and H = 400 they span 5 to 29, 32 to 364 and 367 to 396. The fill wipes
// title and list, so RedrawEchoWindow calls this first.
void DrawEchoWindowFrame() {
  HelloPaneState& p = P();
  const int fh = FontH(), b = ButtonHeight(), W = p.echoWidth, H = p.echoHeight;
  XSetForeground(p.display, p.echoGc, p.grey65);
  XFillRectangle(p.display, p.echoWindow, p.echoGc, 0, 0, W, H);
  const Pixel light = GetColorPixel("grey95"), dark = GetColorPixel("grey35");
  DrawBevelBox(p.display, p.echoWindow, 5, 5, W - 10, 3 * fh / 2, light, dark, -2);
  DrawBevelBox(p.display, p.echoWindow, 5, 3 * fh / 2 + 8, W - 10, H - 3 * fh / 2 - (b + 8) - 16, light, dark, -2);
  DrawBevelBox(p.display, p.echoWindow, 5, H - 5 - (b + 8), W - 10, b + 9, light, dark, -2);
}

// A negative entry stands for a button that does not exist and is passed over.
void ForEachButton(const int* buttons, int n, void (*f)(int)) {
  for (int i = 0; i < n; ++i)
    if (buttons[i] >= 0) f(buttons[i]);
}

// The window is only unmapped; its text pane, buttons and drawing context stay for the next
// OpenEchoWindow.
void CloseEchoWindow() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  XUnmapWindow(p.display, p.echoWindow);
  p.echoShown = 0;
}

void TogglePause() { P().paused = P().paused != 0 ? 0 : 1; }

// Each row's Help shows the text of the row it belongs to.
void RunRowHelpButton(int button) {
  ToggleHelp(button, kRunRowHelp);
  ReleasePanelButton(button);
}
void EchoRowHelpButton(int button) {
  ToggleHelp(button, kEchoHelp);
  ReleasePanelButton(button);
}

// The pane's event pump: it returns at once when nothing is queued, unless the run is paused or
// waits on an error, which only Restart, Abort or the close-down end.
void PumpEchoEvents() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  // With echo off and the pane exposed once, the sync is left out, so that a poll of an
  // undisturbed run does not wait for the display.
  if (!(p.echo == 0 && p.exposedOnce != 0)) XSync(p.display, 0);
  // Handlers end the loop through the state: Abort and Restart set their flags, and closing the
  // display makes Usable() fail. The flags must be 0 on entry, which PollEchoPane sees to.
  while (Usable() && p.abort == 0 && p.restart == 0) {
    // A paused or waiting pane waits for its next event; a running one goes back to the run once
    // nothing is queued.
    if (p.paused == 0 && p.wait == 0 && XEventsQueued(p.display, 0) == 0) return;
    XEvent e{};
    XNextEvent(p.display, &e);
    // A key or a click on the pane itself (not on one of its buttons) pauses and resumes.
    const bool onPane = e.xany.window == p.paneWindow || e.xany.window == p.mainWindow || e.xany.window == p.echoWindow;
    if (onPane && (e.type == KeyPress || e.type == ButtonPress)) {
      TogglePause();
      continue;
    }
    if (ButtonDispatchEvent(&e) != 0 || EditorWindowEvent(&e) != 0 || TableWindowEvent(&e) != 0) {
      // Looked at after the dispatch because EchoOffButton sets it from inside: closing the echo
      // window thus also resumes a paused run. It is cleared at once, so other buttons leave the
      // pause as it is.
      if (p.unpauseOnButton != 0) p.paused = 0;
      p.unpauseOnButton = 0;
      continue;
    }
    if (HandleSharedEvent(e)) continue;
    // An exposure can arrive as several events; a count of 0 marks the last of them, so the pane
    // is redrawn once for the lot.
    if (e.type == Expose && e.xexpose.count == 0 && e.xany.window == p.paneWindow) {
      RedrawHelloPane();
      continue;
    }
    // A close request while iconified brings the window back instead of closing it. Otherwise it
    // acts as the Abort button, including the question about unsaved edits; if that is cancelled,
    // abort stays 0 and the loop goes on.
    if (IsDeleteWindowEvent(e, p.mainWindow) != 0) {
      if (GetIconified() != 0) {
        XMapWindow(p.display, p.mainWindow);
        continue;
      }
      EchoAbortButton(p.echoRow[kEchoAbort]);
    }
  }
}

}  // namespace

// The buffer must hold at least 256 characters. Group 0, number 1 with the value "120" gives
// "Input Decoding of 120 lines. #  "; the "#" stays in the text. An unknown group or number gives
// an empty text, and a null value replaces "%s" with nothing.
void FormatEchoMessage(int group, int number, const char* valueText, char* buffer) {
  const char* format = "";
  const bool french = GetLanguage() == 1;
  if (group == 0 && number >= 0 && number <= 8) format = french ? kEchoMessages0[number].french : kEchoMessages0[number].english;
  if (group == 1 && number >= 0 && number <= 4) format = french ? kEchoMessages1[number].french : kEchoMessages1[number].english;
  if (group == 2 && number >= 0 && number <= 2) format = french ? kEchoMessages2[number].french : kEchoMessages2[number].english;
  std::string text = format;
  const std::size_t at = text.find("%s");
  // The value is put in by plain replacement, so a percent sign inside it is not taken as a
  // format.
  if (at != std::string::npos) text.replace(at, 2, valueText != nullptr ? valueText : "");
  std::snprintf(buffer, 256, "%s", text.c_str());
}

// Builds the echo window with its list and buttons, and the run row on the pane itself, from the
// pane's size, fonts and pixels, which must be set by then. The echo window stays unmapped until
// OpenEchoWindow.
void CreateEchoWindow() {
  HelloPaneState& p = P();
  const int fh = FontH(), b = ButtonHeight();
  const int paneWidth = p.width - 4, paneHeight = p.height - 4;
  p.echoWidth = paneWidth - 9;
  p.echoHeight = paneHeight - 9;
  XSetWindowAttributes a;
  a.background_pixel = p.grey65;
  a.border_pixel = p.black;
  a.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
  p.echoWindow = XCreateWindow(p.display, p.paneWindow, 3, 3, p.echoWidth, p.echoHeight, 2, GetDisplayDepth(), 0,
                               GetDisplayVisual(), CWBackPixel | CWBorderPixel | CWEventMask, &a);
  XGCValues v;
  v.foreground = p.black;
  v.background = p.grey65;
  p.echoGc = XCreateGC(p.display, p.echoWindow, GCForeground | GCBackground, &v);
  // Rows left for the list after title, buttons and margins: a pane height of 400, fonts of 16 and
  // 12 and buttons of 20 leave 341 pixels, so 28 rows less 1, or 27. A very low pane still gets
  // one row.
  const int rows = std::max((paneHeight + 9 - 3 * fh / 2 - (b + 8) - 16) / EchoFontH() - 1, 1);
  p.listRows = rows;
  p.textPane = CreateTextPane(p.display, p.echoWindow, p.echoFont, rows, kEchoColumns * ColumnWidth());

  std::array<GridLabel, kEchoRowButtons> labels{};
  std::array<Pixel, kEchoRowButtons> texts{}, faces{};
  std::array<ButtonActivateProc, kEchoRowButtons> activates = {EchoAbortButton, EchoOffButton, EditButton,
                                                               RestartButton, EchoRowHelpButton};
  for (int i = 0; i < kEchoRowButtons; ++i) {
    std::snprintf(labels[static_cast<std::size_t>(i)].data(), kGridLabelSize, "%s", Text(kEchoRowLabels[i]).c_str());
    texts[static_cast<std::size_t>(i)] = p.black;
    faces[static_cast<std::size_t>(i)] = p.grey80;
  }
  CreateButtonGrid(p.display, p.echoWindow, p.font, 1, kEchoRowButtons, 8, p.echoHeight - 11 - b, p.echoWidth - 16,
                   b + 1, texts, faces, kEchoRowGroups, activates, labels, p.echoRow, GetDisplayVisual());

  std::array<GridLabel, kRunRowButtons> runLabels{};
  std::array<Pixel, kRunRowButtons> runTexts{}, runFaces{};
  std::array<ButtonActivateProc, kRunRowButtons> runActivates = {RunRowHelpButton, EchoAbortButton, EchoOnButton};
  for (int i = 0; i < kRunRowButtons; ++i) {
    std::snprintf(runLabels[static_cast<std::size_t>(i)].data(), kGridLabelSize, "%s", Text(kRunRowLabels[i]).c_str());
    runTexts[static_cast<std::size_t>(i)] = p.black;
    runFaces[static_cast<std::size_t>(i)] = p.grey80;
  }
  CreateButtonGrid(p.display, p.paneWindow, p.font, 1, kRunRowButtons, p.frameX + 11, p.frameY + 4 * fh - 17,
                   p.frameWidth - 20, fh + 7, runTexts, runFaces, kRunRowGroups, runActivates, runLabels, p.runRow,
                   GetDisplayVisual());
  // The run row waits hidden; ShowRunRow puts it in the place of the hello row.
  ForEachButton(p.runRow.data(), kRunRowButtons, UnmapButton);
}

void FitEchoWindow() {
  HelloPaneState& p = P();
  if (!Usable() || p.echoWindow == 0) return;
  const int b = ButtonHeight();
  // The floor of 16 keeps both sizes positive, as X rejects a window of zero width or height.
  p.echoWidth = std::max(p.width - 4 - 9, 16);
  p.echoHeight = std::max(p.height - 4 - 9, 16);
  XResizeWindow(p.display, p.echoWindow, p.echoWidth, p.echoHeight);
  // The row's cells as the grid made them: five columns over the band's width.
  const int cellWidth = (p.echoWidth - 16) / kEchoRowButtons;
  for (int i = 0; i < kEchoRowButtons; ++i) {
    const int button = p.echoRow[static_cast<std::size_t>(i)];
    if (button < 0) continue;
    // With echoWidth 616 a cell is 600 / 5 = 120 wide, so the buttons start at 8, 128, 248 and so
    // on; each is 118 wide, which leaves a gap of 2.
    MoveButton(button, 8 + i * cellWidth, p.echoHeight - 11 - b);
    ResizeButton(button, cellWidth - 2, b + 1);
  }
}

void ShowRunRow() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  ForEachButton(p.helloRow.data(), kHelloRowButtons, UnmapButton);
  ForEachButton(p.runRow.data(), kRunRowButtons, MapButton);
}

// Shows the window and lists again what the phase has already counted, so that echo can be
// switched on in the middle of a phase. echoShown is set first because the drawing at the end does
// nothing without it.
void OpenEchoWindow() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  p.echoShown = 1;
  ClearTextPane(p.textPane);
  SetTextPaneRows(p.textPane, p.headerText.empty() ? p.listRows : p.listRows - 1);
  gShown.clear();
  int from = std::max(p.count - p.lineCapacity, 0);
  if (from < 3) from = 0;
  for (int k = from + 1; k <= p.count && p.lineStore != nullptr && p.subPhase == 0; ++k) AppendEchoLine(k);
  XMapWindow(p.display, p.echoWindow);
  XMapSubwindows(p.display, p.echoWindow);
  ForEachButton(p.runRow.data(), kRunRowButtons, UnmapButton);
  // Edit can be pressed only while the run waits on an error, and Echo off only while it does not,
  // so the window that shows the error cannot be dismissed with that button.
  if (p.echoRow[kEchoEdit] >= 0) SetButtonInsensitive(p.echoRow[kEchoEdit]);
  if (p.wait != 0) {
    SetButtonSensitive(p.echoRow[kEchoEdit]);
    SetButtonInsensitive(p.echoRow[kEchoOff]);
  }
  RedrawEchoWindow();
}

// Back to front: the frame's fill clears everything, and the marking goes over the list.
void RedrawEchoWindow() {
  HelloPaneState& p = P();
  if (!Usable() || p.echoShown == 0) return;
  DrawEchoWindowFrame();
  DrawEchoTitle();
  DrawEchoHeader();
  CopyList();
  HighlightEchoLines();
}

// Stands in for the title while the echo window is hidden: phase, count and input file in one box
// on the pane. SetEchoPhase, SetEchoCounter and PollEchoPane may call it at any time, as it
// returns when the echo window is up or a countdown has the pane.
void DrawEchoStatusLine() {
  HelloPaneState& p = P();
  if (!Usable() || p.echoShown != 0 || p.countdownMode != 0) return;
  const int fh = FontH();
  const int top = p.frameY - 30, height = 5 * fh + 30;
  XSetForeground(p.display, p.textGc, p.grey80);
  XFillRectangle(p.display, p.paneWindow, p.textGc, p.frameX, top, p.frameWidth, height);
  XSetForeground(p.display, p.textGc, p.cyan);
  XDrawRectangle(p.display, p.paneWindow, p.textGc, p.frameX, top, p.frameWidth, height);
  std::string phase = Trimmed(PhaseText());
  char number[16] = {};
  if (PhaseCount() > 0) std::snprintf(number, sizeof number, "%d", PhaseCount());
  // Phase and count are centred as one piece, with 10 pixels between them; without a count the
  // phase is centred alone.
  const int w = TextW(p.font, phase) + (number[0] != '\0' ? 10 + TextW(p.font, number) : 0);
  const int x = p.frameX + (p.frameWidth - w) / 2;
  const int y = p.frameY - 29 + 13 * fh / 8;
  XSetForeground(p.display, p.textGc, p.black);
  XDrawString(p.display, p.paneWindow, p.textGc, x, y, phase.c_str(), static_cast<int>(phase.size()));
  if (number[0] != '\0')
    XDrawString(p.display, p.paneWindow, p.textGc, x + TextW(p.font, phase) + 10, y, number,
                static_cast<int>(std::strlen(number)));
  const std::string file = Text(kInputFileLabel) + " " + p.inputFileName;
  XDrawString(p.display, p.paneWindow, p.textGc, p.frameX + (p.frameWidth - TextW(p.font, file)) / 2,
              y + 13 * fh / 8, file.c_str(), static_cast<int>(file.size()));
}

void SetEchoPhase(int capacity, int counterColumn, int lineNumbers, int lineMarking, const char* lineStore,
                  int lineWidth, const char* phase, const char* header) {
  HelloPaneState& p = P();
  if (!Usable()) return;
  // Only the pointer is kept and lines are read when they are listed, so the store must stay valid
  // for the whole phase.
  p.lineStore = lineStore;
  p.lineCapacity = std::max(capacity, 0);
  p.lineWidth = lineWidth > 0 ? lineWidth : 80;
  // -1 means that the number of lines is unknown and polls are not capped.
  p.lineTotal = -1;
  p.phaseText = std::string(phase != nullptr ? phase : "").substr(0, 79);
  p.headerText = header != nullptr ? header : "";
  p.counterColumn = counterColumn;
  p.lineNumbers = lineNumbers;
  p.lineMarking = lineMarking;
  p.phaseSet = 1;
  p.count = 0;
  p.subPhase = 0;
  if (p.echoShown != 0) {
    ClearTextPane(p.textPane);
    SetTextPaneRows(p.textPane, p.headerText.empty() ? p.listRows : p.listRows - 1);
    gShown.clear();
    RedrawEchoWindow();
  }
  DrawEchoStatusLine();
  p.linesShown = 0;
}

void SetEchoInputPhase(int capacity, int lines, int counterColumn, int lineNumbers, int lineMarking, const char* phase,
                       const char* header) {
  SetEchoPhase(capacity, counterColumn, lineNumbers, lineMarking, GetLineStoreBuffer(), GetLineStoreWidth(), phase,
               header);
  // Has to follow the SetEchoPhase call, which sets the total back to -1.
  P().lineTotal = std::max(lines, 0);
}

// A sub-phase covers the phase's text and count without touching them, so they reappear as they
// were when it is switched off.
void SetEchoCounter(int on, int counterColumn, const char* text) {
  HelloPaneState& p = P();
  if (!Usable()) return;
  if (on == 1) {
    p.subPhaseText = std::string(text != nullptr ? text : "").substr(0, 79);
    p.subCounterColumn = counterColumn;
    p.subCount = 0;
    p.subPhase = 1;
  } else {
    p.subPhase = 0;
  }
  if (p.echoShown != 0)
    DrawEchoTitle();
  else
    DrawEchoStatusLine();
}

void PollEchoPane(int c, int& abort, int& restart) {
  HelloPaneState& p = P();
  abort = 0;
  restart = 0;
  if (!Usable()) return;
  // Answers from an earlier poll are dropped, or a stale flag would end this one before it ran an
  // event.
  p.abort = 0;
  p.restart = 0;
  if (c > 0) {
    if (p.subPhase != 0) {
      p.subCount = c;
      if (p.echoShown != 0) DrawEchoTitle();
      else DrawEchoStatusLine();
      PumpEchoEvents();
    } else {
      // The reader's line number passes the last line where it meets the end of the text, and the
      // error report polls with it: no line past the description's is counted or echoed.
      if (p.lineTotal >= 0) c = std::min(c, p.lineTotal);
      p.count = c;
      // A count far ahead of the lines shown only needs the lines the list can still show (the rest
      // would scroll away), and a status line needs drawing once: the poll's work stays bounded
      // whatever count the engine passes.
      int first = p.linesShown + 1;
      // With 10 lines shown, a count of 1000 and 20 rows, the list continues at max(11, 981) = 981
      // and adds 20 lines; with echo off it starts at 1000 and draws once.
      if (p.echoShown != 0)
        first = std::max(first, c - std::max(p.listRows, 1) + 1);
      else
        first = std::max(first, c);
      for (int k = first; k <= c && p.abort == 0 && p.restart == 0 && Usable(); ++k) {
        if (p.echoShown != 0) {
          AppendEchoLine(k);
          DrawEchoTitle();
        } else {
          DrawEchoStatusLine();
        }
        // Events run after each line, so a pause or an abort takes effect within a long batch and
        // not after it.
        PumpEchoEvents();
      }
      p.linesShown = c;
    }
  }
  // Also reached with a count of 0 or one already shown. After EchoErrorLine has set wait, this is
  // where the run is held until the user chooses Restart or Abort.
  if (p.abort == 0 && p.restart == 0) PumpEchoEvents();
  if (p.restart != 0) {
    // Gives back the row a header had taken.
    SetTextPaneRows(p.textPane, p.listRows);
    ErrorWindowClosed();
  }
  // The run that was paused is over.
  if (p.restart != 0 || p.abort != 0) p.paused = 0;
  abort = p.abort;
  restart = p.restart;
}

// Puts the error on the echo window and leaves the run waiting; the wait itself happens in the
// next PollEchoPane. The region is recorded even when the pane cannot be used.
void EchoErrorLine(int line, int column, int firstLine, int lastLine, int firstColumn, int lastColumn) {
  HelloPaneState& p = P();
  p.regionFirstLine = firstLine;
  p.regionLastLine = lastLine;
  p.regionFirstColumn = firstColumn;
  p.regionLastColumn = lastColumn;
  if (!Usable()) return;
  const int y = line < 10 ? 180 : kErrorWindowInitialY;
  // Once the run windows exist, only the line and the error window's height are set: the echo
  // window is not opened and the run does not wait here.
  if (IsRunDisplayUp() != 0) {
    p.errorLine = line;
    SetErrorWindowY(y);
    return;
  }
  if (p.phaseSet == 0) return;
  if (p.echoShown == 0) {
    // Echo is turned on for the pane alone; unlike EchoOnButton this leaves the echo option as the
    // user set it.
    p.echo = 1;
    OpenEchoWindow();
  }
  p.errorLine = line;
  SetErrorWindowY(y);
  // OpenEchoWindow ran before this was set, so the two buttons are switched here.
  // HighlightEchoLines draws nothing without the flag and also needs errorColumn, hence its place
  // at the end.
  p.wait = 1;
  SetButtonInsensitive(p.echoRow[kEchoOff]);
  SetButtonSensitive(p.echoRow[kEchoEdit]);
  p.errorColumn = column;
  HighlightEchoLines();
}

void ResetHelloPane() {
  HelloPaneState& p = P();
  if (!Usable()) return;
  p.wait = 0;
  p.paused = 0;
  p.phaseSet = 0;
  p.count = p.linesShown = 0;
  if (p.echo != 0)
    OpenEchoWindow();
  else
    RedrawHelloPane();
}

// echoDisabled is set last and makes EchoOnButton refuse from then on, so the echo cannot be
// brought back by its button.
void SwitchEchoOff() {
  HelloPaneState& p = P();
  if (p.echo != 0 && Usable()) EchoOffButton(p.echoRow[kEchoOff]);
  p.echoDisabled = 1;
}

void EchoAbortButton(int button) {
  HelloPaneState& p = P();
  ReleasePanelButton(button);
  // An abort never loses an edit: a cancelled question keeps the run waiting.
  if (SaveEditsBeforeClose() == 0) return;
  p.wait = 0;
  if (p.echoRow[kEchoOff] >= 0) SetButtonSensitive(p.echoRow[kEchoOff]);
  // PumpEchoEvents stops at this flag, and PollEchoPane hands it to the engine after the display
  // has been closed down.
  p.abort = 1;
  CloseDownGui();
}

void EchoOnButton(int button) {
  HelloPaneState& p = P();
  ReleasePanelButton(button);
  if (p.echoDisabled != 0) return;
  p.echo = 1;
  // The option and ECHSET get the same flag here and in EchoOffButton, so that the two keep
  // agreeing.
  SetEchoOption(1);
  ECHSET(1);
  OpenEchoWindow();
  HideHelpWindow();
}

void EchoOffButton(int button) {
  HelloPaneState& p = P();
  p.echo = 0;
  SetEchoOption(0);
  ECHSET(0);
  p.unpauseOnButton = 1;
  CloseEchoWindow();
  ReleasePanelButton(button);
  ShowRunRow();
  RedrawHelloPane();
  HideHelpWindow();
  if (p.runRow[kRunRowEcho] >= 0) ReleasePanelButton(p.runRow[kRunRowEcho]);
}

void RestartButton(int button) {
  HelloPaneState& p = P();
  if (p.useEditorText == 0) {
    // A result of 0 means that the editor did not close, so the restart is dropped and the run
    // stays as it was.
    if (CloseEditorIfOpen() == 0) {
      ReleasePanelButton(button);
      return;
    }
    SetEditorOpen(0);
    p.editsDeclined = IsEditorTextModified();
  }
  // Before anything has been counted or reported there is nothing to start again, and the button
  // just comes back up.
  if (p.lastLineNonEmpty != 0 || p.linesShown > 0 || p.count > 0 || p.wait != 0) {
    p.restart = 1;
    // Undoes what EchoErrorLine set up: the buttons change back and the error window goes, so that
    // the new run starts without the old error.
    if (p.wait != 0) {
      SetButtonSensitive(p.echoRow[kEchoOff]);
      SetButtonInsensitive(p.echoRow[kEchoEdit]);
      UnmapAndFlush(GetErrorWindow());
      ErrorWindowClosed();
      HideHelpWindow();
    }
    p.wait = 0;
  }
  ReleasePanelButton(button);
}

}  // namespace tirmex
