/*
 * Draws and runs the start pane of the main window, where the user types an input file name, edits
 * the input text or leaves. One object, gPane, holds the state shared by drawing, callbacks and
 * event loop; the typed text itself lives in the label of the pane's button. CreateHelloPane has
 * to run first, since the rest uses its windows, GCs and buttons. RunHelloPane then pumps events
 * while the callbacks merely set start or running; a set start sends the label through
 * TakeTypedLine, and a cleared running leads to the question about unsaved edits. CloseDownGui
 * ends it all and makes Usable false, which stops later redraws.
 */
#include "gui/app/hello_pane.hpp"
#include "gui/app/hello_pane_parts.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "engine/frame/bridge.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/text_grid.hpp"
#include "gui/app/colour_dialog.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/error_window.hpp"
#include "gui/app/help_window.hpp"
#include "gui/app/options.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_windows.hpp"
#include "gui/app/zoom_views.hpp"
#include "gui/display/colour_base.hpp"
#include "gui/display/settings.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/push_buttons.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

// The callbacks carry no user data, so they reach the state through this object; other files get
// it by reference from HelloPane().
HelloPaneState gPane;

// The texts are UTF-8 here and go through Text, which picks the language and converts to Latin-1
// before anything is measured or drawn.
struct Bilingual {
  const char* english;
  const char* french;
};
constexpr Bilingual kPrompt = {"Type input file name", "Spécifiez un fichier"};
// Also a marker in the input line: TakeTypedLine accepts it without looking for a file, and
// UpdateEditButton never copies it into the line. Both compare with Text(kUnnamed), so the match
// is with the word of the current language.
constexpr Bilingual kUnnamed = {"(Unnamed)", "(Sans titre)"};
constexpr Bilingual kSessionLine = {"Start of session:   %s", "Début de la session:  %s"};
// Filled by RunHelloPane with the program name, the version and the version date, in that order.
constexpr const char* kVersionFormat = "%s  Version  %s,   (%s)";
constexpr const char* kProgramName = "TIRMEX";
constexpr const char* kBackupName = "trx.bak";

// The order is used by number elsewhere: helloRow[1] is Clear Entry and helloRow[2] is Edit.
// kHelloRowGroups and the activates array in CreateHelloPane follow the same order and must be
// changed with it.
constexpr Bilingual kHelloRowLabels[kHelloRowButtons] = {
    {"Exit", "Quitter"}, {"Clear Entry", "Rafraichir"}, {"Edit", "Edition"}, {"Help", "Aide"}};
constexpr int kHelloRowGroups[kHelloRowButtons] = {6, 6, 8, 6};
constexpr int kPaneGroup = -597;
// The input field lies inside the frame's bevel; the cursor bar after the text needs its room.
constexpr int kInputFieldInset = 10;
// The bar starts one pixel after the text and is 4 wide, which makes 5.
constexpr int kCursorRoom = 5;
// Shown through gPane.message. It has no brackets, so DrawPromptLine prints it whole and
// DrawInputLine marks no word in red.
constexpr Bilingual kLineFull = {"The input line takes at most %d characters",
                                 "La ligne d'entrée prend au plus %d caractères"};
constexpr std::int32_t kPaneEventMask = 37;  // key press, button press, exposure

constexpr const char* kGoHelpEnglish[] = {
    "The Go-command will start Tirmex with the data present in the editor",
    "or",
    "restart Tirmex if the editor has been used to correct a syntax error.",
    "",
    "If the loaded data have been modified, the data may be saved before the",
    "Tirmex run. Saving is done in the usual way by means of the File-menu.",
    "",
    "If modified data have not been saved before the run, saving may be done",
    "afterwards unless execution has been aborted.",
};
constexpr const char* kGoHelpFrench[] = {
    "La commande 'Aller' lancera Tirmex en utilisant les données dans l'editeur",
    "ou",
    "relancera Tirmex si l'editeur a été utilisé pour corriger une erreur.",
    "",
    "Si les données chargées ont été modifiées, elles peuvent être enregistrées",
    "par le menu 'Fichiers, avant le lancement d'TIRMEX'",
    "",
    "Si les données modifiées n'ont pas été enregistrées avant le lancement,",
    "elles peuvent être enregistrées après, pourvu que l'exécution n'ait pas",
    "été annullée.",
};

// The logo strip: six glyph cells of 26 x 28 pixels at 33-pixel steps, each inside a 40-pixel
// copy window whose 7 leading columns stay blank, so that neighbouring cells never overlap.
constexpr int kLogoWidth = 208, kLogoHeight = 28, kLogoCell = 40, kLogoStep = 33, kLogoGlyphX = 7;
// The pen is a 5 x 5 square placed by its top left corner, so stroke coordinates run to 26 - 5 =
// 21 across, not to 25.
constexpr int kLogoGlyphWidth = 26, kLogoStroke = 5;
using LogoBits = std::array<char, kLogoWidth / 8 * kLogoHeight>;

// Rows are 26 bytes and the lowest bit is the leftmost pixel, the order XCreateBitmapFromData
// expects. Dot (10, 2) is byte 2 * 26 + 1 = 53, bit 2. Dots outside the strip are dropped, so a
// stroke cannot write past the array.
constexpr void SetLogoDot(LogoBits& bits, int x, int y) {
  if (x < 0 || y < 0 || x >= kLogoWidth || y >= kLogoHeight) return;
  auto i = static_cast<std::size_t>(y * (kLogoWidth / 8) + x / 8);
  bits[i] = static_cast<char>(bits[i] | (1 << (x % 8)));
}
// A stroke of the glyph's pen between two points of cell c (glyph coordinates).
constexpr void LogoStroke(LogoBits& bits, int c, int x0, int y0, int x1, int y1) {
  // The longer axis sets the number of steps, so the pen moves at most one pixel per step on
  // either axis and a slanted stroke has no gaps. A stroke of length zero still puts down one
  // square; the tests for 0 below keep it from dividing by zero.
  const int steps = std::max(std::max(x1 - x0, x0 - x1), std::max(y1 - y0, y0 - y1));
  for (int s = 0; s <= steps; ++s) {
    const int x = x0 + (steps == 0 ? 0 : (x1 - x0) * s / steps);
    const int y = y0 + (steps == 0 ? 0 : (y1 - y0) * s / steps);
    for (int dy = 0; dy < kLogoStroke; ++dy)
      for (int dx = 0; dx < kLogoStroke; ++dx) SetLogoDot(bits, c * kLogoStep + kLogoGlyphX + x + dx, y + dy);
  }
}
constexpr LogoBits MakeLogoBits() {
  LogoBits b{};
  // This gives r = 21, bottom = 22 and mid = 11. Strokes start at y = 1 and the pen at bottom
  // covers rows 22 to 26, so row 0 and row 27 stay blank.
  constexpr int r = kLogoGlyphWidth - kLogoStroke, bottom = kLogoHeight - kLogoStroke - 1, mid = bottom / 2;
  LogoStroke(b, 0, 0, 1, r, 1), LogoStroke(b, 0, r / 2, 1, r / 2, bottom);  // T
  LogoStroke(b, 1, 5, 1, r - 5, 1), LogoStroke(b, 1, r / 2, 1, r / 2, bottom),
      LogoStroke(b, 1, 5, bottom, r - 5, bottom);                                            // I
  LogoStroke(b, 2, 0, 1, 0, bottom), LogoStroke(b, 2, 0, 1, r - 3, 1), LogoStroke(b, 2, r, 4, r, mid - 3),
      LogoStroke(b, 2, 0, mid, r - 3, mid), LogoStroke(b, 2, 6, mid, r, bottom);             // R
  LogoStroke(b, 3, 0, 1, 0, bottom), LogoStroke(b, 3, r, 1, r, bottom), LogoStroke(b, 3, 0, 1, r / 2, mid),
      LogoStroke(b, 3, r / 2, mid, r, 1);                                                    // M
  LogoStroke(b, 4, 0, 1, 0, bottom), LogoStroke(b, 4, 0, 1, r, 1), LogoStroke(b, 4, 0, mid, r - 4, mid),
      LogoStroke(b, 4, 0, bottom, r, bottom);                                                // E
  LogoStroke(b, 5, 0, 1, r, bottom), LogoStroke(b, 5, r, 1, 0, bottom);                      // X
  return b;
}
// Worked out at compile time; CreateHelloPane turns the bits into the pixmap that DrawLogo copies
// from.
constexpr LogoBits kLogoBits = MakeLogoBits();

std::string Text(const Bilingual& b) { return platform::Latin1FromUtf8(GetLanguage() == 1 ? b.french : b.english); }
// Without a font the layout still works, with a line height of 16 here and 8 pixels per character
// in TextW.
int FontH() { return gPane.font != nullptr ? FontHeight(gPane.font) : 16; }
// Bytes count as characters, which holds because Text has already made the strings Latin-1.
int TextW(XFontStruct* font, const std::string& s) {
  return font != nullptr ? XTextWidth(font, s.c_str(), static_cast<int>(s.size())) : static_cast<int>(s.size()) * 8;
}
// As in XDrawString, y is the baseline and not the top of the text.
void DrawText(GC gc, int x, int y, const std::string& s) {
  XDrawString(gPane.display, gPane.paneWindow, gc, x, y, s.c_str(), static_cast<int>(s.size()));
}
void DrawCentredText(GC gc, int y, const std::string& s) { DrawText(gc, (gPane.width - TextW(gPane.font, s)) / 2, y, s); }

std::string Label() {
  char buffer[kButtonLabelSize] = {};
  ButtonGetLabel(gPane.pane, buffer, sizeof buffer);
  return buffer;
}

// False before CreateHelloPane and again once CloseDownGui has set guiClosed. The display and
// window values are not cleared there, so guiClosed is what stops the drawing afterwards.
bool Usable() { return gPane.guiClosed == 0 && gPane.display != 0 && gPane.paneWindow != 0; }

// Negative entries stand for no button and are passed over.
void ForEach(std::span<const int> buttons, void (*f)(int)) {
  for (int b : buttons)
    if (b >= 0) f(b);
}

// ---- Drawing ----

void DrawLogo() {
  if (gPane.logo == 0) return;
  // The six cells land 60 pixels apart and the last is 40 wide, 5 * 60 + 40 = 340 in all; 170 is
  // half of that and 14 half the logo's height. The cells lie 33 apart in the bitmap, so copying
  // one by one is what spreads the letters. Zero bits come out in the GC's background, black.
  const int x0 = gPane.width / 2 - 170, y0 = gPane.height / 4 - 14;
  XSetForeground(gPane.display, gPane.gc, gPane.cyan);
  for (int c = 0; c < 6; ++c)
    XCopyPlane(gPane.display, gPane.logo, gPane.paneWindow, gPane.gc, c * kLogoStep, 0, kLogoCell, kLogoHeight,
               x0 + 60 * c, y0, 1);
}

// The frame starts 30 pixels above frameY. With a line height of 16 it is 110 high and ends at
// frameY + 80, while the button row made in CreateHelloPane covers frameY + 47 to frameY + 70,
// inside it. It fills the whole frame, so the prompt and input lines must be drawn after it.
void DrawFrame() {
  const int fh = FontH();
  const int top = gPane.frameY - 30, height = 5 * fh + 30;
  XSetForeground(gPane.display, gPane.textGc, gPane.grey80);
  XFillRectangle(gPane.display, gPane.paneWindow, gPane.textGc, gPane.frameX, top, gPane.frameWidth, height);
  XSetForeground(gPane.display, gPane.textGc, gPane.cyan);
  XDrawRectangle(gPane.display, gPane.paneWindow, gPane.textGc, gPane.frameX, top, gPane.frameWidth, height);
  DrawBevelBox(gPane.display, gPane.paneWindow, gPane.frameX + 3, top + 3, gPane.frameWidth - 6, height - 6,
               gPane.grey95, gPane.grey35, -1);
}

// The input line: the label centred, a message's named word drawn over in red, the cursor bar.
// Everything stays inside the frame's field: a label wider than the field shows its end, where the
// typing goes on, and the field scrolls with it.
void DrawInputLine() {
  const int fh = FontH();
  const std::string label = Label();
  XSetForeground(gPane.display, gPane.textGc, gPane.grey80);
  // The old text is wiped first, 8 pixels in from the frame so that the bevel survives; the 6
  // extra pixels reach below the baseline for descenders.
  XFillRectangle(gPane.display, gPane.paneWindow, gPane.textGc, gPane.frameX + 8, gPane.inputY - fh,
                 gPane.frameWidth - 16, fh + 6);
  const int fieldLeft = gPane.frameX + kInputFieldInset, fieldRight = gPane.frameX + gPane.frameWidth - kInputFieldInset;
  // A frame of 450 leaves 450 - 20 - 5 = 425 pixels for text, or 53 characters of 8 pixels.
  const int room = fieldRight - fieldLeft - kCursorRoom;
  // Number of leading characters scrolled out of the field. The rest is measured anew for each
  // candidate, as characters may differ in width.
  std::size_t first = 0;
  while (first < label.size() && TextW(gPane.font, label.substr(first)) > room) ++first;
  const std::string shown = label.substr(first);
  const int w = TextW(gPane.font, shown);
  // A scrolled text ends at the right edge. One that fits is centred in the pane but held inside
  // the field; the inner max keeps the upper bound from falling below the lower one, which
  // std::clamp requires.
  const int x = first > 0 ? fieldRight - kCursorRoom - w
                          : std::clamp((gPane.width - w) / 2, fieldLeft, std::max(fieldRight - kCursorRoom - w, fieldLeft));
  XSetForeground(gPane.display, gPane.textGc, gPane.black);
  DrawText(gPane.textGc, x, gPane.inputY, shown);
  // Mode 0 means a message is showing. The word it holds in square brackets is looked up in the
  // typed line and drawn again in red over the black text.
  if (gPane.inputMode == 0) {
    const std::size_t open = gPane.message.find('['), close = gPane.message.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      const std::string word = gPane.message.substr(open + 1, close - open - 1);
      // An empty pair of brackets starts at npos, because a search for an empty string would match
      // at each position.
      for (std::size_t at = word.empty() ? std::string::npos : label.find(word); at != std::string::npos;
           at = label.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool starts = at == 0 || label[at - 1] == ' ';
        const bool ends = end == label.size() || label[end] == ' ';
        // Just whole words count: for "ab" in the line "abc ab" the match at 0 is refused because
        // a "c" follows, and the one at 4 is taken. Matches scrolled out of the field are passed
        // over too.
        if (!starts || !ends || end <= first) continue;
        // Only the part of the word that the field shows.
        const std::size_t from = std::max(at, first);
        XSetForeground(gPane.display, gPane.textGc, gPane.red);
        DrawText(gPane.textGc, x + TextW(gPane.font, label.substr(first, from - first)), gPane.inputY,
                 label.substr(from, end - from));
      }
    }
  }
  gPane.cursorX = x + w + 1;
  XSetForeground(gPane.display, gPane.textGc, gPane.grey35);
  XFillRectangle(gPane.display, gPane.paneWindow, gPane.textGc, gPane.cursorX, gPane.inputY - 13, 4, 16);
}

// The prompt line: the prompt, or the message in red without its bracketed name.
void DrawPromptLine() {
  const int fh = FontH();
  // With a line height of 16 the prompt's baseline is frameY - 3 and the input line's frameY + 23.
  // Layout repeats this expression for inputY, so the two must change together.
  const int y = gPane.frameY - 29 + 13 * fh / 8;
  XSetForeground(gPane.display, gPane.textGc, gPane.grey80);
  XFillRectangle(gPane.display, gPane.paneWindow, gPane.textGc, gPane.frameX + 8, y - fh, gPane.frameWidth - 16,
                 fh + 4);
  if (gPane.inputMode != 0) {
    XSetForeground(gPane.display, gPane.textGc, gPane.black);
    DrawCentredText(gPane.textGc, y, Text(kPrompt));
    return;
  }
  std::string shown = gPane.message;
  const std::size_t open = shown.find('['), close = shown.find(']');
  // The space before the bracket goes with the name, so "File [a.dat] not found" becomes "File not
  // found" with a single space. The name itself shows in red in the input line. A message without
  // a proper pair of brackets is shown as it is.
  if (open != std::string::npos && close != std::string::npos && close > open) {
    std::string before = shown.substr(0, open);
    if (!before.empty() && before.back() == ' ') before.pop_back();
    shown = before + shown.substr(close + 1);
  }
  XSetForeground(gPane.display, gPane.textGc, gPane.red);
  DrawCentredText(gPane.textGc, y, shown);
}

void DrawHelloTexts() {
  const int fh = FontH();
  // The first part is the top of the logo as DrawLogo computes it; the texts follow the logo if
  // both are changed alike.
  const int y = gPane.height / 4 - 14 + 3 * fh;
  XSetForeground(gPane.display, gPane.textGc, gPane.khaki);
  DrawCentredText(gPane.textGc, y, gPane.versionLine);
  XSetForeground(gPane.display, gPane.textGc, gPane.cyan);
  DrawCentredText(gPane.textGc, y + fh + 4, gPane.sessionLine);
}

// Needs width, height and font to be set already. It computes positions and moves nothing;
// FitHelloPane moves the windows afterwards.
void Layout() {
  const int fh = FontH();
  gPane.frameWidth = HasLargeCaption() != 0 ? 461 : 450;
  gPane.frameX = (gPane.width - gPane.frameWidth) / 2;
  gPane.frameY = gPane.height * 9 / 16;
  gPane.bandHeight = 5 * fh;
  gPane.inputX = gPane.frameX + 10;
  gPane.inputY = gPane.frameY - 29 + 13 * fh / 8 + 13 * fh / 8;
  gPane.inputWidth = gPane.frameWidth - 20;
}

// ---- The pane's callbacks ----

void HelloPaneExpose(Display, int, XEvent* event) {
  // A count other than 0 announces more exposures of the same series, so one redraw at the last of
  // them is enough. A null event redraws at once.
  if (event != nullptr && event->xexpose.count != 0) return;
  gPane.exposedOnce = 1;
  RedrawHelloPane();
}

// Called when the user edits the line after a message. It redraws the prompt line alone; the red
// word goes when the caller then runs DrawInputLine, which is why the mode must change first.
void BackToPrompt() {
  if (gPane.inputMode != 0) return;
  gPane.inputMode = 1;
  DrawPromptLine();
}

void HelloPaneInput(Display, int, XEvent* event, KeySym keysym, const char* text) {
  if (event == nullptr) return;
  if (event->type == MapNotify || event->type == UnmapNotify) {
    SetIconified(event->type == UnmapNotify ? 1 : 0);
    return;
  }
  // Once a run has started or the countdown shows, keys no longer edit the line.
  if (event->type != KeyPress || gPane.runStarted != 0 || gPane.countdownMode != 0) return;
  std::string label = Label();
  if (keysym == XK_Return) {
    // Return on an empty line is a request to leave. Otherwise the pane button is activated, whose
    // callback HelloPaneActivate sets start.
    if (label.empty())
      gPane.running = 0;
    else
      ActivateButton(gPane.pane);
    return;
  }
  if (keysym == XK_BackSpace || keysym == XK_Delete) {
    BackToPrompt();
    if (!label.empty()) label.pop_back();
    ButtonSetLabel(gPane.pane, label.c_str());
    DrawInputLine();
    return;
  }
  // The keysyms 0xffb0 to 0xffb9 are the keypad's 0 to 9, so 0xffb7 gives '7' whatever the text
  // argument holds.
  const bool keypadDigit = keysym >= 0xffb0 && keysym <= 0xffb9;
  const char c = keypadDigit ? static_cast<char>('0' + (keysym - 0xffb0)) : text[0];
  // Takes printable ASCII alone; a key without text gives a null character and is dropped here.
  if (c < ' ' || c > '~') return;
  if (static_cast<int>(label.size()) >= kHelloLabelLimit) {
    // The key is not taken; the prompt line says why.
    char message[128];
    std::snprintf(message, sizeof message, Text(kLineFull).c_str(), kHelloLabelLimit);
    gPane.inputMode = 0;
    gPane.message = message;
    DrawPromptLine();
    DrawInputLine();
    return;
  }
  BackToPrompt();
  // Typing after Clear Entry lets that button come up if it is still down.
  if (gPane.helloRow[1] >= 0 && GetButtonState(gPane.helloRow[1]) != 0) ReleasePanelButton(gPane.helloRow[1]);
  label += c;
  ButtonSetLabel(gPane.pane, label.c_str());
  DrawInputLine();
}

// Sets the flag and does no more: RunHelloPane sees it after the event has been handled and calls
// TakeTypedLine from there.
void HelloPaneActivate(int) { gPane.start = 1; }

// The file word of a typed line: the last word that is neither an option nor an option's value.
std::string FileWordOf(const std::string& line) {
  // The splitter works on a writable buffer, so the line is copied, cut at 255 characters. The
  // result is a string of its own and outlives the buffer.
  char copy[256] = {};
  std::snprintf(copy, sizeof copy, "%s", line.c_str());
  const char* words[64] = {};
  int count = 0;
  SplitArgumentText(copy, count, words);
  std::string file;
  for (int i = 1; i < count && i < 64; ++i) {
    bool takesValue = false;
    // A word with a leading '-' that LookupOption does not know counts as a file word. For a known
    // option with a value the extra step skips the value. Of several file words the last one wins.
    if (words[i][0] == '-' && LookupOption(words[i], takesValue) >= 0) {
      if (takesValue) ++i;
      continue;
    }
    file = words[i];
  }
  return file;
}

void AppMenuCommand(int code) { EditorAppMenuCommand(code); }

// MorvEdit's own top-level, 700 x 400 at (125, 150), owned by the main window.
void CreateEditorWindowFor(Display display) {
  const DisplayConnection& c = Connection();
  XSetWindowAttributes a;
  a.background_pixel = GetColorPixel("grey65");
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | PointerMotionMask |
                 KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;
  const Window top = XCreateWindow(display, c.root, 125, 150, 700, 400, 0, c.depth, 0, c.visual,
                                   CWBackPixel | CWEventMask, &a);
  CreateEditorWindow(display, c.root, top, c.visual, GetColorPixel("grey65"), 125, 150, 700, 400, "MorvEdit",
                     GetColorPixel("grey25"), GetColorPixel("grey85"), kFixedFontName, gPane.font, gPane.mainWindow,
                     DisplayWidth(display, c.screen), DisplayHeight(display, c.screen), 1, c.depth);
}

// The editor shown on the input text; the region of an error when one is marked.
void ShowEditorOnInput() {
  // The input text is attached once, before the first opening. SaveEditsBeforeClose and EditButton
  // read firstAttach to tell that there can be no edits yet.
  if (gPane.firstAttach != 0) {
    AttachInputText();
    gPane.firstAttach = 0;
  }
  std::array<MarkedRegion, 64> regions{};
  int n = 0;
  int line = 0, column = 0;
  if (gPane.echo != 0 && gPane.wait != 0) {
    n = ErrorRegions(regions);
    // The region fields count from 1 and the editor from 0; the max keeps a field still at 0 from
    // turning negative.
    line = std::max(gPane.regionFirstLine - 1, 0);
    column = std::max(gPane.regionFirstColumn - 1, 0);
  }
  OpenEditorOnInput(column, line, n > 0 ? 1 : 0, n, regions.data());
  SetEditorOpen(1);
  // Opening the editor again cancels an earlier No, so changes are asked about at the next close.
  gPane.editsDeclined = 0;
  gPane.editorOpened = 1;
  // Both Edit buttons stay down while the editor is open; UpdateEditButton releases them.
  PressPanelButton(gPane.helloRow[2]);
  if (gPane.echoRow[2] >= 0) PressPanelButton(gPane.echoRow[2]);
}

// The backup is the run's copy, not the user's save: changes not yet in their own file stay
// unsaved, so that no close-down passes them by, and the text still belongs to its own file.
void SaveBackup() {
  // The name is joined on without a separator, so the directory path has to end in one.
  const std::string path = GetInputDirPath() + kBackupName;
  SaveEditorCopy(path.c_str());
}

}  // namespace

HelloPaneState& HelloPane() { return gPane; }

// The object is assigned in place, so references handed out by HelloPane() stay valid and see the
// fresh state.
void ResetHelloPaneState() { gPane = HelloPaneState{}; }

const char* GetFixedFontName() { return kFixedFontName; }
int IsGuiOpen() { return gPane.guiClosed == 0 ? 1 : 0; }
int IsCountdownMode() { return gPane.countdownMode; }
void SetUseEditorText(int flag) { gPane.useEditorText = flag; }
int GetUseEditorText() { return gPane.useEditorText; }
// The pointer belongs to gPane.inputFileName and holds until that name changes.
const char* GetHelloInputFileName() { return gPane.inputFileName.c_str(); }
// Before a run has named its file the editor keeps the name of the text it loaded: an empty name
// would turn the save question into Save as.
const char* GetInputFileNameForEditor() {
  if (!gPane.inputFileName.empty() || GetInputText() == nullptr) return gPane.inputFileName.c_str();
  return GetInputText()->fileName;
}

int ErrorRegions(std::array<MarkedRegion, 64>& regions) {
  const int first = std::max(gPane.regionFirstLine - 1, 0), last = std::max(gPane.regionLastLine - 1, first);
  const int firstColumn = std::clamp(gPane.regionFirstColumn - 1, 0, 79);
  const int lastColumn = std::clamp(gPane.regionLastColumn - 1, 0, 79);
  int n = 0;
  for (int l = first; l <= last && n < static_cast<int>(regions.size()); ++l, ++n) {
    regions[static_cast<std::size_t>(n)].line = l;
    regions[static_cast<std::size_t>(n)].firstColumn = l == first ? firstColumn : 0;
    regions[static_cast<std::size_t>(n)].endColumn = (l == last ? lastColumn : 79) + 1;
  }
  return n;
}

xl::Window CreateHelloPane(Display display, Window mainWindow, XFontStruct* font) {
  HelloPaneState& p = gPane;
  p.display = display;
  p.mainWindow = mainWindow;
  p.font = font;
  p.echoFont = XLoadQueryFont(display, kEchoFontName);
  p.black = GetColorPixel("black");
  p.cyan = GetColorPixel("cyan");
  p.khaki = GetColorPixel("khaki");
  p.red = GetColorPixel("red");
  p.grey80 = GetColorPixel("grey80");
  p.grey95 = GetColorPixel("grey95");
  int colours = 0, planes = 0, resolution = 0;
  GetColorCaps(colours, planes, resolution);
  // With 20 colours the dark bevel shade is asked for as grey20.
  p.grey35 = GetColorPixel(colours == 20 ? "grey20" : "grey35");
  p.shadow = GetColorPixel("black");
  p.springGreen = GetColorPixel("medium spring green");
  p.grey65 = GetColorPixel("grey65");
  p.brown = GetColorPixel("brown");
  p.blackPixel = Connection().blackPixel;
  p.whitePixel = Connection().whitePixel;

  // The window as it is: the shell may have given it another size than the one asked for.
  Window root = 0;
  int x = 0, y = 0;
  int border = 0, depth = 0;
  XGetGeometry(display, mainWindow, &root, &x, &y, &p.width, &p.height, &border, &depth);
  // Has to follow the geometry query and precede the button grid, which is placed by frameX and
  // frameY.
  Layout();
  p.pane = ButtonCreate(display, mainWindow, 0, 0, p.width - 4, p.height - 4, p.cyan, p.black, kPaneEventMask,
                        GetDisplayVisual());
  p.paneWindow = GetButtonWindow(p.pane);
  SetButtonGroup(p.pane, kPaneGroup);
  SetButtonCallbacks(p.pane, HelloPaneExpose, HelloPaneInput, HelloPaneActivate);
  ClearButtonLabel(p.pane);
  XGCValues v;
  v.foreground = p.cyan;
  v.background = p.black;
  // GCFont is added just when there is a font; otherwise v.font is unset and must not be read.
  std::uint32_t mask = GCForeground | GCBackground;
  if (font != nullptr) {
    v.font = font->fid;
    mask |= GCFont;
  }
  p.gc = XCreateGC(display, p.paneWindow, mask, &v);
  SetButtonGC(p.pane, p.gc);
  // The drawing functions change the foreground of textGc as they go, so each sets its colour
  // before it draws. The separate gc is the one handed to the button.
  p.textGc = XCreateGC(display, p.paneWindow, mask, &v);
  p.countGc = XCreateGC(display, p.paneWindow, mask, &v);
  p.logo = XCreateBitmapFromData(display, p.paneWindow, kLogoBits.data(), kLogoWidth, kLogoHeight);

  // The hello row.
  const int fh = FontH();
  std::array<GridLabel, kHelloRowButtons> labels{};
  std::array<Pixel, kHelloRowButtons> texts{}, faces{};
  std::array<ButtonActivateProc, kHelloRowButtons> activates = {HelloExitButton, ClearEntryButton, EditButton,
                                                                HelloHelpButton};
  for (int i = 0; i < kHelloRowButtons; ++i) {
    std::snprintf(labels[static_cast<std::size_t>(i)].data(), kGridLabelSize, "%s", Text(kHelloRowLabels[i]).c_str());
    texts[static_cast<std::size_t>(i)] = p.black;
    faces[static_cast<std::size_t>(i)] = p.grey80;
  }
  CreateButtonGrid(display, p.paneWindow, font, 1, kHelloRowButtons, p.frameX + 11, p.frameY + 4 * fh - 17,
                   p.frameWidth - 20, fh + 7, texts, faces, kHelloRowGroups, activates, labels, p.helloRow,
                   GetDisplayVisual());
  // The row stays hidden until RunHelloPane knows that no input file was given at the start.
  ForEach(p.helloRow, UnmapButton);
  CreateCountdownButtons();
  CreateEchoWindow();

  // The editor, with the application's menu.
  CreateEditorWindowFor(display);
  const char* items[] = {"Go", "Help"};
  const int underlines[] = {0, 0};
  AddEditorAppMenu(GetEditorWindow(), "Tirmex", 2, items, underlines, AppMenuCommand);
  // From here on closing the editor reports back through UpdateEditButton, which depends on
  // helloRow and echoRow being filled in above.
  SetEditorClosedHook(UpdateEditButton);
  SetEditorInputNameSource(GetInputFileNameForEditor);
  SetDialogApplicationFilter(HandleMainCloseRequest);
  return p.paneWindow;
}

void FitHelloPane() {
  HelloPaneState& p = gPane;
  if (!Usable()) return;
  int x = 0, y = 0, width = 0, height = 0;
  GetMainWindowGeometry(x, y, width, height);
  // ConfigureNotify also comes when the window merely moves, so an unchanged size ends here. Very
  // small sizes are refused because 4 pixels are taken off each side length below.
  if ((width == p.width && height == p.height) || width <= 8 || height <= 8) return;
  // Layout overwrites the frame's place, so the old one is kept to work out the shift. From a
  // width of 800 to 900 a 450 frame goes from 175 to 225, and each button moves 50 to the right.
  const int oldFrameX = p.frameX, oldFrameY = p.frameY;
  p.width = width;
  p.height = height;
  XResizeWindow(p.display, p.paneWindow, width - 4, height - 4);
  Layout();
  // The rows in the frame keep their width: they move with it.
  const auto follow = [&](int b) {
    if (b < 0) return;
    int bx = 0, by = 0, bw = 0, bh = 0;
    GetButtonGeometry(b, &bx, &by, &bw, &bh);
    MoveButton(b, bx + p.frameX - oldFrameX, by + p.frameY - oldFrameY);
  };
  for (int b : p.helloRow) follow(b);
  for (int b : p.runRow) follow(b);
  FitEchoWindow();
  RedrawHelloPane();
  RedrawEchoWindow();
}

void RedrawHelloPane() {
  if (!Usable()) return;
  XSetForeground(gPane.display, gPane.textGc, gPane.black);
  // The pane's inside only: its cyan border stays.
  XFillRectangle(gPane.display, gPane.paneWindow, gPane.textGc, 0, 0, gPane.width - 4, gPane.height - 4);
  // Three states share the pane, and the countdown comes first because it can show while
  // runStarted is set. After the start of a run just the status line is drawn, and that only while
  // the echo window is not shown.
  if (gPane.countdownMode != 0) {
    DrawCountdownPanel();
    return;
  }
  if (gPane.runStarted != 0) {
    if (gPane.echoShown == 0) DrawEchoStatusLine();
    return;
  }
  DrawLogo();
  DrawHelloTexts();
  DrawFrame();
  DrawPromptLine();
  DrawInputLine();
}

// Returns 0 with message set for a refused line, otherwise the result of the file check. Both
// output strings are cleared first, so nothing of an earlier line remains.
int CheckTypedLine(const char* text, std::string& message, std::string& fileName) {
  char copy[256] = {};
  std::snprintf(copy, sizeof copy, "%s", text != nullptr ? text : "");
  const char* words[64] = {};
  int count = 0;
  SplitArgumentText(copy, count, words);
  message.clear();
  fileName.clear();
  if (CheckCommandLine(count, words, fileName, message) == 0) return 0;
  return CheckInputFileExists(fileName, message);
}

// Returns 1 when the run is to go on and 0 when the user leaves or the GUI is not usable.
int RunHelloPane(const char* version, const char* versionDate, const char* startStamp) {
  HelloPaneState& p = gPane;
  if (!Usable()) return 0;
  char line[256];
  std::snprintf(line, sizeof line, kVersionFormat, kProgramName, version, versionDate);
  p.versionLine = line;
  std::snprintf(line, sizeof line, Text(kSessionLine).c_str(), startStamp);
  p.sessionLine = line;
  XMapWindow(p.display, p.paneWindow);
  p.running = 1;
  p.echo = GetEchoOption();
  // A file named at the start skips the prompt and the hello row: the pane goes straight to its
  // run state.
  if (InputFileGiven() != 0) {
    p.inputFileName = tirmex::GetInputFileName();
    p.runStarted = 1;
    if (p.echo != 0) {
      OpenEchoWindow();
      HoldDisplay(1);
    } else {
      ShowRunRow();
    }
    RedrawHelloPane();
    return 1;
  }
  ForEach(p.helloRow, MapButton);
  p.start = 0;
  p.inputMode = 1;
  ClearButtonLabel(p.pane);
  RedrawHelloPane();
  for (;;) {
    // The loop ends on an accepted line or on leaving. TakeTypedLine sets start back to 0 for a
    // refused line, which keeps the loop going.
    while (p.start == 0 && p.running == 1 && Usable()) {
      XEvent e{};
      XNextEvent(p.display, &e);
      HandleHelloEvent(e);
      if (p.start == 1 && p.running == 1) TakeTypedLine();
    }
    if (!Usable()) return 0;
    // Leaving never loses an edit: the editor asks first, and a cancel keeps the pane.
    if (p.running == 0 && SaveEditsBeforeClose() == 0) {
      p.running = 1;
      continue;
    }
    break;
  }
  // A batch run closes the windows here as well, yet running is still 1, so the caller goes on
  // with the run.
  if (p.running == 0 || (p.start == 1 && GetBatchOption() != 0)) CloseDownGui();
  return p.running;
}

void HandleHelloEvent(XEvent& e) {
  HelloPaneState& p = gPane;
  if (e.type == Expose && e.xany.window == p.paneWindow && IsEditorOpen() == 0)
    XSetInputFocus(p.display, p.paneWindow, 0, 1);
  // The main window holds nothing else that takes keys: when the window system gave it the focus
  // instead of the pane, its keys are the input line's.
  if (e.type == KeyPress && e.xany.window == p.mainWindow) e.xany.window = p.paneWindow;
  if (e.type == FocusIn && e.xany.window == p.mainWindow && IsEditorOpen() == 0)
    XSetInputFocus(p.display, p.paneWindow, 0, 1);
  // The key event has been redirected to the pane above, before the dispatcher looks at its
  // window. The first handler that takes the event ends the chain.
  if (ButtonDispatchEvent(&e) != 0 || EditorWindowEvent(&e) != 0 || TableWindowEvent(&e) != 0) return;
  if (HandleSharedEvent(e)) return;
  if (IsDeleteWindowEvent(e, p.mainWindow) != 0) {
    // A close request to an iconified window brings it back instead of ending. Otherwise running
    // drops to 0 and RunHelloPane asks about unsaved edits.
    if (GetIconified() != 0) {
      XMapWindow(p.display, p.mainWindow);
      return;
    }
    p.running = 0;
  }
}

// Exposures of the small windows, keyboard mapping, the help window's close, the main window's
// map, unmap and configure: the same in every loop of the pane. True when the event was one.
bool HandleSharedEvent(XEvent& e) {
  HelloPaneState& p = gPane;
  const RealTimeDisplayState& d = RealTimeDisplay();
  if (e.type == Expose) {
    // Earlier exposures of a series are swallowed whichever window they belong to; the last one
    // redraws it.
    if (e.xexpose.count != 0) return true;
    if (e.xany.window == p.echoWindow) RedrawEchoWindow();
    else if (e.xany.window == d.helpWindow) DrawHelpWindow(0);
    else if (e.xany.window == GetErrorWindow()) RedrawErrorWindow();
    else if (e.xany.window == GetDebugOutputWindow()) DrawDebugLines();
    else if (e.xany.window == d.statusIconWindow) RedrawStatus();
    else return false;
    return true;
  }
  if (e.type == -30) {
    XRefreshKeyboardMapping(&e);
    return true;
  }
  if (d.helpWindow != 0 && IsDeleteWindowEvent(e, d.helpWindow) != 0) {
    HideHelpWindow();
    return true;
  }
  if (e.xany.window == p.mainWindow) {
    if (e.type == MapNotify || e.type == UnmapNotify) {
      SetIconified(e.type == UnmapNotify ? 1 : 0);
      return true;
    }
    if (e.type == ConfigureNotify) {
      // The new geometry must be recorded first, since FitHelloPane reads it back through
      // GetMainWindowGeometry.
      RecordMainWindowGeometry(e);
      FitHelloPane();
      return true;
    }
  }
  return false;
}

// Return (or Go) asked for a run: the typed line is checked; a refused line shows its message.
void TakeTypedLine() {
  HelloPaneState& p = gPane;
  const std::string label = Label();
  if (label.empty()) {
    p.running = 0;
    return;
  }
  std::string message, fileName;
  bool accepted = false;
  // The unnamed text exists in the editor alone, so no file of that name is looked for.
  if (label == Text(kUnnamed)) {
    accepted = true;
    fileName = label;
  } else {
    accepted = CheckTypedLine(label.c_str(), message, fileName) != 0;
  }
  if (!accepted) {
    // The line stays as typed; mode 0 makes the redraw show the message and mark the named word.
    p.start = 0;
    p.inputMode = 0;
    p.message = message;
    RedrawHelloPane();
    return;
  }
  p.inputFileName = fileName;
  SetInputFileName(fileName.c_str());
  // Read again after the check, because the typed line may hold options as well as the file name.
  p.echo = GetEchoOption();
  // RunHelloPane closes the GUI for a batch run, so there is no run row or echo window to prepare.
  if (GetBatchOption() != 0) return;
  p.runStarted = 1;
  HoldDisplay(0);
  ForEach(p.helloRow, UnmapButton);
  ShowRunRow();
  if (p.echo != 0) {
    OpenEchoWindow();
    HoldDisplay(1);
  }
  RedrawHelloPane();
}

void HelloExitButton(int button) {
  // RunHelloPane calls SaveEditsBeforeClose again when running is 0, but the user is not asked
  // twice: by then the changes are saved or editsDeclined is set.
  if (SaveEditsBeforeClose() != 0) gPane.running = 0;
  ReleasePanelButton(button);
}

void ClearEntryButton(int button) {
  BackToPrompt();
  ClearButtonLabel(gPane.pane);
  if (Usable()) {
    DrawInputLine();
    XSetInputFocus(gPane.display, gPane.paneWindow, 0, 1);
  }
  ReleasePanelButton(button);
}

// Help is momentary: the text stays up, the button comes back up.
void HelloHelpButton(int button) {
  ToggleHelp(button, kHelloHelp);
  ReleasePanelButton(button);
}

void EditButton(int) {
  HelloPaneState& p = gPane;
  if (!Usable()) return;
  if (IsEditorOpen() != 0) {
    // The open editor keeps its text: it only comes to the front.
    XMapRaised(p.display, GetEditorWindow());
    SetMainEditboxFlag(1);
    return;
  }
  // While echo is off the editor's text follows the input line, so it is loaded afresh from the
  // file word. With echo on, the text already there is shown.
  if (p.echo == 0) {
    // Changes never saved are asked about before another text replaces them, unless the user
    // already dropped them.
    if (IsEditorTextModified() != 0 && p.firstAttach == 0 && p.editsDeclined == 0) {
      // The editor is opened first so that the user sees the text in question. A cancel leaves it
      // open and nothing is loaded.
      ShowEditorOnInput();
      if (CloseEditorIfOpen() == 0) return;
    }
    const std::string file = FileWordOf(Label());
    if (!file.empty())
      p.loadStatus = LoadInputTextFile(file.c_str());
    else {
      // A line without a file word opens the editor on an empty text.
      ClearInputText();
      p.loadStatus = kGridLoaded;
    }
  }
  ShowEditorOnInput();
  if (p.echo == 0 && p.loadStatus != kGridLoaded) EditorErrorBox(FileWordOf(Label()).c_str(), p.loadStatus);
}

void UpdateEditButton() {
  HelloPaneState& p = gPane;
  p.editorOpened = 0;
  SetEditorOpen(0);
  // Every close but Go's asked first: changes still there were dropped by the user's No.
  p.editsDeclined = IsEditorTextModified();
  if (p.helloRow[2] >= 0) ReleasePanelButton(p.helloRow[2]);
  if (p.echoRow[2] >= 0) ReleasePanelButton(p.echoRow[2]);
  // Before a run the input line takes over the editor's file name, for example after saving under
  // a new name. An empty, unnamed or unchanged name leaves the line alone.
  if (p.echo == 0 && p.runStarted == 0) {
    char name[128] = {};
    GetEditorFileName(name);
    if (name[0] != '\0' && Text(kUnnamed) != name && Label() != name) {
      ButtonSetLabel(p.pane, name);
      BackToPrompt();
      if (Usable()) DrawInputLine();
    }
  }
  RaiseMainWindow();
}

void EditorAppMenuCommand(int code) {
  HelloPaneState& p = gPane;
  // The codes follow the order of the items in CreateHelloPane: Go has the first and Help the
  // next.
  if (code == GetGoCommandCode() + 1) {
    const bool french = GetLanguage() == 1;
    // Static, so that the pointers handed to the help window stay valid after this function
    // returns.
    static std::vector<std::string> lines;
    static std::vector<const char*> pointers;
    lines.clear();
    pointers.clear();
    for (const char* l : french ? std::span<const char* const>(kGoHelpFrench) : std::span<const char* const>(kGoHelpEnglish))
      lines.push_back(platform::Latin1FromUtf8(l));
    // The pointers are taken after the last push_back, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (const std::string& l : lines) pointers.push_back(l.c_str());
    ShowEditorHelpLines(pointers.data(), static_cast<int>(pointers.size()), "Tirmex");
    return;
  }
  if (code != GetGoCommandCode()) return;
  if (p.runStarted == 0) {
    RelayoutEditorWindow();
    // With an empty text Go just closes the editor. Otherwise the label and start are set as if
    // the name had been typed, and RunHelloPane takes the line from there.
    if (IsInputTextEmpty() == 0) {
      SaveBackup();
      char name[128] = {};
      GetEditorFileName(name);
      ButtonSetLabel(p.pane, name);
      p.start = 1;
      p.running = 1;
      p.useEditorText = 1;
    }
    // The reset of editsDeclined has to follow the close, because UpdateEditButton, the editor's
    // closed hook, sets it while changes remain.
    CloseEditorWindow();
    p.editsDeclined = 0;  // the run takes the changes; their own file still lacks them
    return;
  }
  // A run is already under way, so Go means a restart with the corrected text, through the fourth
  // button of the echo row.
  SaveBackup();
  CloseEditorWindow();
  p.editsDeclined = 0;
  p.useEditorText = 1;
  RestartButton(p.echoRow[3]);
}

void RaiseMainWindow() {
  const RealTimeDisplayState& d = RealTimeDisplay();
  if (!Usable() || d.displayStarted == 0 || IsStatusWindowMode() != 0) return;
  XRaiseWindow(gPane.display, gPane.mainWindow);
  FocusMainWindow();
}

// Returns 0 in each case: it records the state and leaves the event to other handlers.
int TrackMainIconState(XEvent* event) {
  if (event == nullptr || event->xany.window != gPane.mainWindow) return 0;
  if (event->type == MapNotify) SetIconified(0);
  if (event->type == UnmapNotify) SetIconified(1);
  return 0;
}

// While a dialog waits the main window's close request cannot end anything: an iconified main
// window comes back, any other request waits until the dialog is answered.
int HandleMainCloseRequest(XEvent* event) {
  // Returning 1 marks the close request as dealt with; other events pass with 0.
  if (event == nullptr) return 0;
  TrackMainIconState(event);
  if (IsDeleteWindowEvent(*event, gPane.mainWindow) == 0) return 0;
  if (GetIconified() != 0) XMapWindow(gPane.display, gPane.mainWindow);
  return 1;
}

// Returns 1 when closing may go on and 0 when the user cancelled. Text never attached, unmodified
// or already declined needs no question.
int SaveEditsBeforeClose() {
  if (gPane.firstAttach != 0 || IsEditorTextModified() == 0 || gPane.editsDeclined != 0) return 1;
  if (IsEditorOpen() == 0) ShowEditorOnInput();
  if (CloseEditorIfOpen() == 0) return 0;
  // "No" leaves the changes unsaved on purpose: the user is not asked twice.
  gPane.editsDeclined = IsEditorTextModified();
  return 1;
}

void CloseDownGui() {
  HelloPaneState& p = gPane;
  // A second call does nothing, so more than one path may end the GUI.
  if (p.guiClosed != 0 || p.display == 0) return;
  SaveMainWindowGeometry();
  SaveLanguage();
  // Set before anything is released, so a redraw set off by the steps below stops at Usable
  // instead of drawing with freed resources.
  p.guiClosed = 1;
  ReleaseZoomViews();
  CloseTableWindows();
  CloseTableWindows();
  FreeDisplayFonts();
  FreeColorDialogFont();
  XFreeFont(p.display, p.echoFont);
  p.echoFont = nullptr;
  FreeInputText();
  // A server takes a connection's windows with it when the connection closes; the layer keeps its
  // windows, so none may stay on the screen, dead, while the engine ends its run.
  Window root = 0, parent = 0, *tops = nullptr;
  int count = 0;
  if (XQueryTree(p.display, Connection().root, &root, &parent, &tops, &count) != 0) {
    for (int i = 0; i < count; ++i) XUnmapWindow(p.display, tops[i]);
    // The list of windows was allocated by XQueryTree and belongs to the caller.
    XFree(tops);
  }
  XCloseDisplay(p.display);
}

}  // namespace tirmex
