// MorvEdit's help pages, shown in the popup dialog with a single Close button.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gui/editor/editbox.hpp"
#include "gui/editor/editor_dialog.hpp"
#include "gui/editor/editor_dialog_state.hpp"
#include "gui/editor/editor_window.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {
using namespace xl;
using namespace dialog;

namespace {

// Chooses, measures and draws the text lines of a help display, taken either from constant English
// and French tables or from lines a caller hands in. Both entry points record their choice in the
// shared dialog state, then go through one routine that sets the title, sizes the window to its
// text and waits in the modal dialog. Sizing and drawing fetch lines through the same pair of
// helpers, so what is measured is what is painted. The flag for caller-supplied lines must
// therefore stay set until the dialog returns, and is cleared then.
constexpr const char* kVersion = "1.33";
// Printed as plain text in the parentheses of page 0's first line, after the version; nothing here
// parses either string.
constexpr const char* kVersionDate = "970407";

// One page in both languages. The single count serves both arrays, so line i of one must be the
// counterpart of line i of the other. The pointers refer to constant tables and own nothing.
struct HelpPage {
  const char* const* english;
  const char* const* french;
  int count;
};

// The first and last entries are printf formats, taking two strings and two ints; HelpPageLine
// finds them by position. A line added after the capacity line would be formatted in its place, so
// new lines belong in between.
constexpr const char* kGeneralEn[] = {
    "MorvEdit Editor version %s (%s)  WIN32 for Windows 95/NT.",
    "",
    "This editor is a general tool for handling text documents (files).",
    "You may open an existing document or create a new one from scratch.",
    "",
    "This version of MorvEdit will handle up to %d lines of max %d characters."};
// Accented letters are single bytes written as hex escapes. Such an escape swallows every hex
// digit after it, so a literal is split where the next letter is a to f: "cr\xe9" "er" keeps the e
// out of the escape. The adjacent pieces still form one array entry. The formats must take the
// same arguments in the same order as the English ones.
constexpr const char* kGeneralFr[] = {
    "MorvEdit Editeur version %s (%s)  WIN32 pour Windows 95/NT.",
    "",
    "MorvEdit est un outil g\xe9n\xe9ral pour le traitement de texte.",
    ("MorvEdit permet de modifier ou de cr\xe9" "er un document."),
    "",
    "Cette version de MorvEdit traite au max. %d lignes d'au max. %d caract\xe8res."};

constexpr const char* kMenusEn[] = {
    "ACTIVATING MENUS AND COMMANDS:",
    "  Mouse:    click the menu name, then the command name.",
    "  Keyboard: press Alt to activate the menu bar, then type an underscored",
    "            letter, or use the arrow keys followed by Enter."};
constexpr const char* kMenusFr[] = {
    "ACTIVATION DE MENUS ET COMMANDES:",
    "  Souris:  cliquez le nom du menu, puis celui de la commande.",
    "  Clavier: appuyez sur Alt pour activer la barre de menus, puis tapez une",
    "           lettre soulign\xe9" "e, ou utilisez les fl\xe8" "ches suivies de Entr\xe9" "e."};

// The longest line of a page sets the width of its window, so a long description here widens the
// whole dialog. Callers in this file fetch lines into 300-byte buffers, which cut anything beyond
// 299 bytes.
constexpr const char* kShortcutsEn[] = {
    "SHORTCUT KEYS FOR COMMANDS:",
    "  Edit functions:",
    "    Shift+Delete     Cut: copy the selected text to the buffer, then delete it",
    "    Ctrl+Insert      Copy the selected text to the buffer",
    "    Shift+Insert     Paste the buffer at the cursor (also Ctrl+p)",
    "    Delete           Clear the selected text",
    "    Ctrl+d           Copy the current line to the buffer and delete it",
    "    Ctrl+l           Insert a new line at the cursor position",
    "    Ctrl+o           Insert a new line below the cursor position",
    "    Ctrl+y           Copy one or more lines to the buffer",
    "  Cursor movement:",
    "    Ctrl+Home        Go to the start of the first line",
    "    Ctrl+End         Go to the bottom of the text (also Ctrl+Select)",
    "  Other functions:",
    "    Ctrl+f           Invoke Find",
    "    Ctrl+i           Toggle insert and overwrite mode",
    "    Ctrl+n or F3     Show the next match of Find",
    "    Ctrl+r           Invoke Change",
    "    Ctrl+<number>    Put the cursor on the line of that number"};
constexpr const char* kShortcutsFr[] = {
    "Raccourcis:",
    "  Fonctionnalit\xe9s d'\xe9" "dition:",
    "    Maj+Suppr        Couper: copie le texte choisi dans le tampon, puis l'efface",
    "    Ctrl+Inser       Copie le texte choisi dans le tampon",
    "    Maj+Inser        Colle le tampon au curseur (aussi Ctrl+p)",
    "    Suppr            Efface le texte choisi",
    "    Ctrl+d           Copie la ligne courante dans le tampon et l'efface",
    "    Ctrl+l           Ins\xe8re une nouvelle ligne \xe0 la position du curseur",
    "    Ctrl+o           Ins\xe8re une nouvelle ligne sous le curseur",
    "    Ctrl+y           Copie une ou plusieurs lignes dans le tampon",
    "  Mouvement du curseur:",
    "    Ctrl+Origine     Va au d\xe9" "but de la premi\xe8re ligne",
    "    Ctrl+Fin         Va au bas du texte (aussi Ctrl+Select)",
    "  Autres fonctionnalit\xe9s:",
    "    Ctrl+f           Lance Rechercher",
    "    Ctrl+i           Bascule entre insertion et remplacement",
    "    Ctrl+n ou F3     Montre la prochaine occurrence de Rechercher",
    "    Ctrl+r           Lance Changer",
    "    Ctrl+<nombre>    Met le curseur sur la ligne de ce num\xe9ro"};

constexpr const char* kFileEn[] = {
    "THE FILE MENU:",
    "  New:     start a new, empty text (you may be asked to save the old one).",
    "  Load:    type the file name and press OK or Enter; a file outside the",
    "           current directory needs its path (you may be asked to save).",
    "  Save:    save the text under its current name, without warnings;",
    "           a new text must first be given a name, with a warning when",
    "           a file of that name exists.",
    "  Save as: save the text under a new name, with a warning when a file",
    "           of that name exists.",
    "  Exit:    close the editor (you may be asked to save).",
    "",
    "Note: when a type box does not take the keyboard, click in it with the",
    "      mouse."};
constexpr const char* kFileFr[] = {
    "MENU DE FICHIER:",
    "  Nouveau:     commence un texte vide (l'ancien peut \xea" "tre enregistr\xe9).",
    "  Ouvrir:      tapez le nom du fichier et appuyez sur OK ou Entr\xe9" "e; un",
    "               fichier hors du r\xe9pertoire courant demande son chemin.",
    "  Enregistrer: enregistre le texte sous son nom, sans avertissement;",
    "               un nouveau texte doit d'abord recevoir un nom, avec un",
    "               avertissement quand un fichier de ce nom existe.",
    "  Enregistrer sous: enregistre le texte sous un nouveau nom, avec un",
    "               avertissement quand un fichier de ce nom existe.",
    "  Sortir:      ferme l'\xe9" "diteur (l'enregistrement peut \xea" "tre propos\xe9).",
    "",
    "Note: quand une zone de saisie ne prend pas le clavier, cliquez-la avec",
    "      la souris."};

constexpr const char* kEditEn[] = {
    "THE EDIT MENU:",
    "  Cut:   copy the selected text to the buffer, then delete it (Shift+Delete).",
    "  Copy:  copy the selected text to the buffer (Ctrl+Insert).",
    "  Paste: insert the buffer at the cursor (Shift+Insert or Ctrl+p).",
    "  Clear: delete the selected text (Delete)."};
constexpr const char* kEditFr[] = {
    "MENU D'EDITION:",
    "  Couper:     copie le texte choisi dans le tampon, puis l'efface (Maj+Suppr).",
    "  Copier:     copie le texte choisi dans le tampon (Ctrl+Inser).",
    "  Coller:     ins\xe8re le tampon au curseur (Maj+Inser ou Ctrl+p).",
    "  Rafraichir: efface le texte choisi (Suppr)."};

constexpr const char* kOptionEn[] = {
    "THE OPTION MENU:",
    "  Tab:        set the number of blanks the tab key gives (default 8).",
    "  Find:       find a text (case-sensitive); F3 or Ctrl+n finds the next match.",
    "  Change:     type the text to replace in the upper box and its replacement",
    "              in the lower one; an empty lower box erases the found text.",
    "              \"Change\" changes the found match, \"All\" every occurrence.",
    "  BlockStyle: choose how a selection is made:",
    "              'WholeLines'     full lines,",
    "              'Rectangular'    a rectangle,",
    "              'CursorToCursor' the first line from the cursor to its end,",
    "                               the last line from its start to the cursor,",
    "                               full lines between.",
    "",
    "Note: when a type box does not take the keyboard, click in it with the",
    "      mouse."};
constexpr const char* kOptionFr[] = {
    "MENU D'OPTIONS:",
    "  Tabulation: fixe le nombre de blancs de la touche Tab (8 par d\xe9" "faut).",
    "  Rechercher: cherche un texte (majuscules distinctes); F3 ou Ctrl+n le suivant.",
    "  Changer:    tapez le texte \xe0 remplacer en haut et son remplacement en bas;",
    "              une zone du bas vide efface le texte trouv\xe9.",
    "              \"A nouveau\" change l'occurrence trouv\xe9" "e, \"Tous\" chacune.",
    "  Style Bloc: choisit comment une s\xe9lection est faite:",
    "              'WholeLines'     lignes enti\xe8res,",
    "              'Rectangular'    un rectangle,",
    "              'CursorToCursor' la premi\xe8re ligne du curseur \xe0 sa fin,",
    "                               la derni\xe8re de son d\xe9" "but au curseur,",
    "                               les lignes enti\xe8res entre les deux.",
    "",
    "Note: quand une zone de saisie ne prend pas le clavier, cliquez-la avec",
    "      la souris."};

// The empty strings are real lines: they count towards the page's height and must have a partner
// at the same position in the French table.
constexpr const char* kFacilitiesEn[] = {
    "SPECIFICATION OF FILENAME:",
    "  A file named as the first command-line argument is loaded at start.",
    "",
    "TO SCROLL THE PAGE:",
    "  Use the arrow keys and Page Up / Page Down.",
    "",
    "GO TO LINE NUMBER...:",
    "  Hold Ctrl down while typing a line number; the cursor goes to that",
    "  line when Ctrl is released. The cursor position is always shown at",
    "  the right of the menu bar.",
    "",
    "TO SELECT AN AREA OF TEXT:",
    "  Drag the mouse with the left button held down; the selection is",
    "  copied into the buffer when the button is released.",
    "  Shift with the arrow keys selects too.",
    "  Ctrl+Insert or Edit/Copy copies the selection into the buffer.",
    "  Paste or the right mouse button pastes the buffer at the cursor.",
    "",
    "  The buffer keeps its text until the next copy or cut.",
    "  Delete or Edit/Clear erases the selection without keeping it.",
    "  A click of the left button ends the selection."};
constexpr const char* kFacilitiesFr[] = {
    "SPECIFICATION DU FICHIER:",
    "  Un fichier nomm\xe9 en premier argument de la commande est ouvert au d\xe9part.",
    "",
    "POUR PARCOURIR UNE PAGE:",
    "  Utilisez les fl\xe8" "ches et Page pr\xe9" "c. / Page suiv.",
    "",
    "ALLER A LA LIGNE NUMERO ...:",
    "  Tenez Ctrl en tapant un num\xe9ro de ligne; le curseur va \xe0 cette",
    "  ligne quand Ctrl est rel\xe2" "ch\xe9. La position du curseur est toujours",
    "  montr\xe9" "e \xe0 droite de la barre de menus.",
    "",
    "POUR SELECTIONNER UN MORCEAU DE TEXTE:",
    "  Glissez la souris avec le bouton gauche enfonc\xe9; la s\xe9lection est",
    "  copi\xe9" "e dans le tampon quand le bouton est rel\xe2" "ch\xe9.",
    "  Maj avec les fl\xe8" "ches s\xe9lectionne aussi.",
    "  Ctrl+Inser ou Edition/Copier copie la s\xe9lection dans le tampon.",
    "  Coller ou le bouton droit colle le tampon au curseur.",
    "",
    "  Le tampon garde son texte jusqu'\xe0 la prochaine copie.",
    "  Suppr ou Edition/Rafraichir efface la s\xe9lection sans la garder.",
    "  Un clic du bouton gauche termine la s\xe9lection."};

// Takes the tables by array reference so that their lengths are still known at compile time;
// passed as plain pointers they would lose them.
template <std::size_t N, std::size_t M>
constexpr HelpPage Page(const char* const (&english)[N], const char* const (&french)[M]) {
  // Also catches a forgotten comma in one language, which would join two lines into one and shift
  // all that follow.
  static_assert(N == M, "a help page has as many lines in both languages");
  return {english, french, static_cast<int>(N)};
}

// The position in this table is the page number, which HelpMenuCommand derives from the menu
// command and also uses to look up the topic name, so the order must follow the menu's. Page 0
// must stay the general page because its lines are formatted specially. A change in the number of
// pages also needs the upper limit 6 in the two clamps below changed.
constexpr HelpPage kEditorHelpPages[7] = {
    Page(kGeneralEn, kGeneralFr), Page(kMenusEn, kMenusFr),   Page(kShortcutsEn, kShortcutsFr),
    Page(kFileEn, kFileFr),       Page(kEditEn, kEditFr),     Page(kOptionEn, kOptionFr),
    Page(kFacilitiesEn, kFacilitiesFr)};

// Indexed directly by Language(), so that must be 0 for English or 1 for French here.
constexpr const char* kHelpWord[2] = {"Help", "Aide"};

// Number of lines in the display now selected. The built-in branch indexes the table with the
// stored page unclamped, so the page must already be within 0 to 6.
int ShownLineCount() {
  const DialogState& d = State();
  return d.externalFlag ? d.externalCount : kEditorHelpPages[d.page].count;
}

// Writes line i of the selected display, cut to size - 1 characters. For caller-supplied lines i
// is not checked, so it must be below ShownLineCount(); a null entry gives an empty line.
void ShownLine(int i, char* buffer, int size) {
  const DialogState& d = State();
  if (d.externalFlag)
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", d.external[i] != nullptr ? d.external[i] : "");
  else
    HelpPageLine(d.page, i, buffer, size);
}

// Row pitch in pixels: the font's full height plus a gap of 2, so ascent 11 and descent 3 give 16.
// Sizing and drawing both use it, which keeps the rows inside the computed height.
int LineHeight() { return State().font->ascent + State().font->descent + 2; }

// Shared last step of both entry points; the page or the external lines must be chosen before the
// call, because sizing reads them. It returns only when the dialog has ended, and the button code
// is ignored since Close has nothing to decide.
void RunHelp(const char* topic) {
  char title[200];
  std::snprintf(title, sizeof title, "%s  (%s)", kHelpWord[Language()], topic);
  SetEditorDialogTitle(title);
  // Must precede the run: it stores the geometry for this text, and without it the values of the
  // previous help display would remain.
  SizeHelpDialog();
  SetEditorDialogDefault(kDialogClose);
  // RunEditorDialog requires a text buffer of at least 257 bytes, even though a help page takes no
  // input from it.
  char scratch[257] = {};
  RunEditorDialog(scratch, kKindHelp);
  // Cleared only after the run, because repaints while the dialog waits still need the caller's
  // lines. Afterwards the stored pointers may dangle, and the flag keeps them from being read.
  State().externalFlag = 0;
}

}  // namespace

// Pages out of range are pulled to the nearest one: -1 counts page 0 and 9 counts page 6.
int HelpPageLineCount(int page) { return kEditorHelpPages[std::clamp(page, 0, 6)].count; }

// Returns 1 with the line in the buffer, cut to fit, or 0 with an empty string when the line
// number is outside the page. A caller can thus step through the lines until it gets 0.
int HelpPageLine(int page, int line, char* buffer, int size) {
  const HelpPage& p = kEditorHelpPages[std::clamp(page, 0, 6)];
  if (line < 0 || line >= p.count) {
    // With size 0 there is no room even for the terminator, so the buffer is left untouched.
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  // Any language value other than 1 falls back to English.
  const char* text = (Language() == 1 ? p.french : p.english)[line];
  const std::size_t n = static_cast<std::size_t>(size);
  if (page == 0 && line == 0) {
    // The table line itself is the format here, so its placeholders must match these two strings.
    std::snprintf(buffer, n, text, kVersion, kVersionDate);
  } else if (page == 0 && line == p.count - 1) {
    // The capacity of the text the editor shows.
    const TextGrid* g = GetEditboxRecords()[State().mainEditbox].grid;
    // A grid of 1000 lines by 80 characters yields "up to 1000 lines of max 80 characters"; an
    // editbox without a grid shows 0 for both.
    std::snprintf(buffer, n, text, g != nullptr ? g->maxLines : 0, g != nullptr ? g->lineWidth : 0);
  } else {
    // Ordinary lines are passed as an argument rather than as the format, so a percent sign in
    // help text prints as it stands.
    std::snprintf(buffer, n, "%s", text);
  }
  return 1;
}

// Computes the window's size from the current lines and centres it on the screen. The font and
// screen size must already be in the state.
void SizeHelpDialog() {
  DialogState& d = State();
  int widest = 0;
  for (int i = 0; i < ShownLineCount(); ++i) {
    char line[300];
    ShownLine(i, line, sizeof line);
    widest = std::max(widest, XTextWidth(d.font, line, static_cast<int>(std::strlen(line))));
  }
  // Text starts 15 pixels from the left edge, so 30 extra leaves the same margin to the right of
  // the widest line.
  d.helpWidth = widest + 30;
  // The first baseline is at 26, so this leaves one row plus 46 pixels below the last baseline.
  // Six rows of 16 give a height of 168, with the last baseline at 106 and 62 pixels beneath it.
  d.helpHeight = ShownLineCount() * LineHeight() + 72;
  // A window 500 wide on a 1024 screen starts at 262. One larger than the screen would get a
  // negative origin; the limit of 0 keeps its top left corner visible.
  d.helpX = std::max(0, (d.screenWidth - d.helpWidth) / 2);
  d.helpY = std::max(0, (d.screenHeight - d.helpHeight) / 2);
}

// Paints the whole page on each call, composing every line afresh, so it keeps no drawn text
// between repaints.
void DrawHelpPage() {
  DialogState& d = State();
  // The graphics context belongs to the shared dialog record, so its colour is set here rather
  // than assumed.
  XSetForeground(d.display, d.gc, d.black);
  for (int i = 0; i < ShownLineCount(); ++i) {
    char line[300];
    ShownLine(i, line, sizeof line);
    // The y coordinate of XDrawString is the baseline, not the top of the row: row 0 is at 26, and
    // row 2 with a pitch of 16 is at 58.
    XDrawString(d.display, d.window, d.gc, 15, 26 + i * LineHeight(), line, static_cast<int>(std::strlen(line)));
  }
}

// Gives the result of the last SizeHelpDialog; before the first one, it is the record's initial
// 300 by 130 at the origin.
void GetHelpGeometry(int& x, int& y, int& width, int& height) {
  const DialogState& d = State();
  x = d.helpX, y = d.helpY, width = d.helpWidth, height = d.helpHeight;
}

void HelpMenuCommand(int command) {
  // Does nothing before the dialog exists or for a command outside the help range; the range check
  // is also what bounds the page number stored next.
  if (!State().created || command < kCommandHelpFirst || command > kCommandHelpLast) return;
  State().page = command - kCommandHelpFirst;
  State().externalFlag = 0;
  RunHelp(GetHelpTopicName(State().page));
}

// Shows the caller's lines instead of a built-in page and blocks until the dialog ends. At most 50
// lines are kept, further ones are dropped, and a negative count shows none.
void ShowEditorHelpLines(const char* const* lines, int count, const char* topic) {
  DialogState& d = State();
  if (!d.created) return;
  d.externalCount = std::clamp(count, 0, kMaxExternalLines);
  // Only the pointers are copied, so the strings must stay valid and unchanged until this function
  // returns.
  for (int i = 0; i < d.externalCount; ++i) d.external[i] = lines[i];
  d.externalFlag = 1;
  RunHelp(topic != nullptr ? topic : "");
}

}  // namespace tirmex
