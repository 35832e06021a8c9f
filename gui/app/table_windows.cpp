/*
 * Keeps one record per rolling table and turns calls by kind number into calls on that table's
 * text window. A record starts from fixed defaults, gets its window on first use and keeps the
 * window number afterwards, so a table closed by hand is only marked as not shown. Engine lines
 * and headings come in as UTF-8 and go to the windows as Latin-1. The Output window is filled from
 * the finished listing, and a Console with a display of its own can hold the engine in an event
 * loop while paused. After CloseTableWindows no table is opened or written until ResetTableWindows
 * builds a new state.
 */
#include "gui/app/table_windows.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/frame/bridge.hpp"
#include "gui/app/bar_panes.hpp"
#include "gui/app/console_display.hpp"
#include "gui/app/display_state.hpp"
#include "gui/app/hello_pane.hpp"
#include "gui/app/run_windows.hpp"
#include "gui/app/status_window.hpp"
#include "gui/app/table_rows.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/fonts.hpp"
#include "gui/display/settings.hpp"
#include "gui/toolkit/text_windows.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

using namespace xl;

// Indexed by TableKind, like the other per-kind arrays here, so the entries must stay in the order
// of the enum.
constexpr Bilingual kTableTitles[kTableKinds] = {
    {"Tirmex Tables: Values", "Tirmex Tableaux: Valeurs"},
    {"Tirmex Tables: Numerical Integration", "Tirmex Tableaux: Intégration Numérique"},
    {"Tirmex Tables: Event Detection Info", "Tirmex Tableaux: Info Détection d'Evènement"},
    {"Tirmex Tables: Nonlinear Solver", "Tirmex Tableaux: Solveur Nonlinéare"},
    {"Tirmex Console", "Tirmex Consôle"},
    {"Tirmex Output", "Tirmex Résultats"},
};
constexpr Bilingual kOutputNotice = {"******* TO CONTINUE: CLOSE THIS WINDOW *******",
                                     "******* POUR CONTINUER: FERMEZ CETTE FENETRE *******"};

struct Place {
  int x, y, width, height;
};
// Kind by kind: place, columns, colours, ring, external lines, show at open.
struct KindDefaults {
  Place place;
  int columns;
  const char* background;
  const char* text;
  int ring;
  int externalLines;
  int showAtOpen;
};
// The two kinds with external lines get their row formatter in InitialRecord. Output alone has no
// ring, because its row count is fitted to the listing, and only the Console shows itself as soon
// as it is opened.
constexpr KindDefaults kKindDefaults[kTableKinds] = {
    {{10, 10, 658, 203}, 82, "navy blue", "white", 1, 1, 0},
    {{40, 40, 658, 102}, 82, "white", "brown", 1, 1, 0},
    {{70, 70, 658, 102}, 85, "dark slate grey", "white", 1, 0, 0},
    {{100, 100, 658, 102}, 85, "firebrick", "white", 1, 0, 0},
    {{1, 80, 646, 464}, 133, "white", "black", 1, 0, 1},
    {{50, 100, 660, 420}, 85, "grey30", "white", 0, 0, 0},
};
// Default places on a screen of class 2 or more.
constexpr Place kPlaceWithoutDisplay = {17, 107, 608, 423};
constexpr Place kDisplayPlaces[kTableKinds] = {{0, 0, 653, 119},    {10, 36, 658, 103}, {48, 0, 658, 102},
                                               {40, 36, 658, 103}, {0, 80, 646, 464},  {50, 100, 660, 420}};

struct TableModule {
  std::array<TableKindRecord, kTableKinds> kinds{};
  // A slot takes up to 84 bytes of text and a NUL after them. headingRefs points into these slots,
  // so a heading set while its window cannot be created is still there to hand over when the
  // window opens later.
  std::array<std::array<std::array<char, kTableHeadingWidth + 1>, kTableHeadingLines>, kTableKinds> headings{};
  std::array<std::array<const char*, kTableHeadingLines>, kTableKinds> headingRefs{};
  int valuesHeadingHeight = 0;
  // Rows of the last successful fill of the Output window. It is written only at the end of
  // OpenOutputWindow, so that the next growth is measured from a size the window really has.
  int outputRows = 0;
  int outputColumns = kOutputColumns;
  std::string outputNotice;
  // Console.
  int consoleDisplayReady = 0;
  // Set when the Console had to open the display itself; ShowConsoleAndWait then has to handle the
  // events too, and is the place where a pause takes effect.
  int consoleOwnDisplay = 0;
  int consolePaused = 0;
  int consoleRaised = 0;
  int firstFocus = 1;
  int closedAll = 0;
};
TableModule gTables;

// An external-lines kind shows blank rows until its formatter is given.
const char* BlankRow(int, int) { return ""; }

// The kind must be valid: it indexes the defaults unchecked. Fields not set here, such as the 100
// rows and the font, keep the initialisers of TableKindRecord.
TableKindRecord InitialRecord(int kind) {
  const KindDefaults& d = kKindDefaults[kind];
  TableKindRecord r;
  r.x = d.place.x, r.y = d.place.y, r.width = d.place.width, r.height = d.place.height;
  r.columns = d.columns;
  r.background = d.background;
  r.textColour = d.text;
  r.englishTitle = kTableTitles[kind].english;
  r.ring = d.ring;
  r.externalLines = d.externalLines;
  r.row = kind == kValuesTable ? ValuesRowCallback : (kind == kIntegrationTable ? StepLogRowCallback : nullptr);
  r.showAtOpen = d.showAtOpen;
  return r;
}

void InitialRecords() {
  for (int k = 0; k < kTableKinds; ++k) gTables.kinds[static_cast<std::size_t>(k)] = InitialRecord(k);
}

// Fills the records before main runs. It must stay below gTables, since objects of one source file
// are initialised from top to bottom.
[[maybe_unused]] const bool gInitialised = (InitialRecords(), true);

bool ValidKind(int kind) { return kind >= 0 && kind < kTableKinds; }
// Unchecked: callers test ValidKind first or pass a constant or loop index.
TableKindRecord& Kind(int kind) { return gTables.kinds[static_cast<std::size_t>(kind)]; }

// The tables live while the window side is open and a display is there to show them.
bool TablesUsable() { return gTables.closedAll == 0 && GetCurrentDisplay() != 0; }

// Gives -1 for a window that is no table's. The test for a negative number matters because
// unopened kinds all hold -1, and a search for -1 would otherwise find the first of them.
int KindOfWindow(int window) {
  for (int k = 0; k < kTableKinds; ++k)
    if (window >= 0 && Kind(k).window == window) return k;
  return -1;
}

// The press callback of each kind's text area calls that kind's button-press callback.
template <int K>
void PressOf(ViewportRecord*) {
  // Looked up at the moment of the press, so a callback set or replaced after the window was
  // created still takes effect.
  if (Kind(K).buttonPress != nullptr) Kind(K).buttonPress();
}
// The press callback is not told the kind, so each kind gets its own instance of PressOf with the
// number built in.
constexpr ViewportPressCallback kPressWrappers[kTableKinds] = {PressOf<0>, PressOf<1>, PressOf<2>,
                                                               PressOf<3>, PressOf<4>, PressOf<5>};

// Replaces the record's place on larger screens; below class 2 the place already in the record
// stands. Without the run display, or in status window mode, every kind gets the same place.
void AdjustTableGeometry(int kind, TableKindRecord& r) {
  const Display display = GetCurrentDisplay();
  const int cls = GetResolutionClass(DisplayWidth(display, 0), DisplayHeight(display, 0));
  if (cls < 2) return;
  Place p;
  if (DisplayStarted() == 0 || IsStatusWindowMode() != 0) {
    p = kPlaceWithoutDisplay;
  } else {
    p = kDisplayPlaces[kind];
    // The heading takes its room on top of the rows: with a heading height of 31 the Values window
    // becomes 119 + 31 = 150 high. SetTableHeader therefore works out the height before it opens
    // the window.
    if (kind == kValuesTable) p.height += gTables.valuesHeadingHeight;
  }
  r.x = p.x, r.y = p.y, r.width = p.width, r.height = p.height;
}

// The run display learns which tables are shown once it exists; nothing listens before.
void TellRunDisplayAnyShown() {}

}  // namespace

// An invalid kind reads as the Values record, so the reference can be used in any case.
const TableKindRecord& TableKindOf(int kind) { return Kind(ValidKind(kind) ? kind : 0); }
int ValuesHeadingHeight() { return gTables.valuesHeadingHeight; }
int TablesClosed() { return gTables.closedAll; }
int IsConsolePaused() { return gTables.consolePaused; }

// Forgets the window numbers without closing the windows. The second step is needed because a
// fresh TableModule has neither colours, columns nor row formatters.
void ResetTableWindows() {
  gTables = TableModule{};
  InitialRecords();
}

// The place is settled in three steps, the later ones winning: the record's own, the one for the
// screen class, then the one the user left. The record's window number is set only on success, so
// a failure leaves the kind unopened.
int OpenTableWindow(int kind) {
  if (!ValidKind(kind) || !TablesUsable()) return 0;
  TableKindRecord& r = Kind(kind);
  AdjustTableGeometry(kind, r);
  // Only a place the user left a table at replaces the table's own default.
  LoadSavedWindowPosSize(kind + 1, r.x, r.y, r.width, r.height);
  // Kept in a local because the spec holds only a pointer to the text, which must last until
  // CreateTextWindow returns.
  const std::string title = Text(kTableTitles[kind]);
  TextWindowSpec spec;
  spec.display = GetCurrentDisplay();
  spec.visual = GetDisplayVisual();
  spec.parent = GetCurrentRootWindow();
  spec.x = r.x, spec.y = r.y, spec.width = r.width, spec.height = r.height;
  spec.sizeMode = r.sizeMode;
  spec.rows = r.rows;
  spec.columns = r.columns;
  spec.backgroundColour = r.background;
  spec.textColour = r.textColour;
  spec.title = title.c_str();
  spec.textMode = r.textMode;
  spec.ring = r.ring;
  spec.fontName = r.fontName;
  spec.resizable = r.resizable;
  spec.close = TableWindowClosed;
  spec.press = kPressWrappers[kind];
  spec.focus = TableWindowFocused;
  spec.closeAllowed = r.closeAllowed;
  spec.externalLines = r.externalLines;
  spec.row = r.row;
  const int window = CreateTextWindow(spec);
  if (window < 0) return 0;  // the next use tries again
  r.window = window;
  // Hands over a heading that was stored before there was a window.
  if (r.headingCount > 0)
    SetTextWindowHeader(window, r.headingCount, gTables.headingRefs[static_cast<std::size_t>(kind)].data());
  if (r.showAtOpen != 0) {
    r.shown = 1;
    ShowTextWindow(window);
    TellRunDisplayAnyShown();
  }
  return 1;
}

void OpenTableWindowIfClosed(int kind) {
  if (!ValidKind(kind)) return;
  // A negative number means never opened. A window closed by hand keeps its number and is not
  // created again.
  if (Kind(kind).window < 0) OpenTableWindow(kind);
  // The kind's control button becomes usable with its window, again in every part.
  if (Kind(kind).window >= 0) EnableTableButton(kind + 2);
}

// Opens the table on its first line but does not show it, unless the kind is shown at open. If the
// window cannot be created the line is lost, and the next one tries again.
void AppendTableLine(int kind, const char* text) {
  if (!ValidKind(kind) || text == nullptr || !TablesUsable()) return;
  OpenTableWindowIfClosed(kind);
  if (Kind(kind).window < 0) return;
  AppendTextWindowLine(Kind(kind).window, platform::Latin1FromUtf8(text).c_str());
}

void AppendValuesTableBlank() { AppendTableLine(kValuesTable, ""); }

void SetTableHeader(int kind, int lineCount, const char* const* lines) {
  if (!ValidKind(kind) || lines == nullptr || !TablesUsable()) return;
  // A negative count becomes 0 and more than six lines are cut to six, so the loop stays within
  // the slots.
  const int n = lineCount < 0 ? 0 : (lineCount > kTableHeadingLines ? kTableHeadingLines : lineCount);
  auto& slots = gTables.headings[static_cast<std::size_t>(kind)];
  auto& refs = gTables.headingRefs[static_cast<std::size_t>(kind)];
  for (int i = 0; i < n; ++i) {
    auto& slot = slots[static_cast<std::size_t>(i)];
    const std::string line = platform::Latin1FromUtf8(lines[i] != nullptr ? lines[i] : "");
    // strncpy writes no terminator when the text fills the slot, so the next line sets it. The cut
    // comes after the conversion to Latin-1, where one character is one byte, and so cannot split
    // a character.
    std::strncpy(slot.data(), line.c_str(), kTableHeadingWidth);
    slot[kTableHeadingWidth] = '\0';
    refs[static_cast<std::size_t>(i)] = slot.data();
  }
  TableKindRecord& r = Kind(kind);
  r.headingCount = n;
  if (kind == kValuesTable && n > 1) {
    XFontStruct* font = LoadFontWithFallback(GetCurrentDisplay(), r.fontName);
    const int lineHeight = font != nullptr ? FontHeight(font) : 0;
    if (font != nullptr) XFreeFont(GetCurrentDisplay(), font);
    // With three lines and a font 14 high this gives 2 * (14 + 1) + 1 = 31. If the font cannot be
    // loaded its height counts as 0.
    gTables.valuesHeadingHeight = (n - 1) * (lineHeight + 1) + 1;
  }
  OpenTableWindowIfClosed(kind);
  // An open window takes the new heading here; one just created has already received it in
  // OpenTableWindow and gets the same one again.
  if (r.window >= 0) SetTextWindowHeader(r.window, n, refs.data());
}

void FlushTableWindow(int kind) {
  // The step log's records are the Numerical Integration table's rows: they go with them.
  if (kind == kIntegrationTable) ClearStepLog();
  if (!ValidKind(kind) || !TablesUsable() || Kind(kind).window < 0) return;
  ClearTextWindow(Kind(kind).window);
  ResetTextWindowScroll(Kind(kind).window);
}

// Shows or hides according to the record's own flag, which TableWindowClosed also clears, so the
// first toggle after a close by hand shows the table again.
void ToggleTableWindow(int kind) {
  if (!ValidKind(kind) || !TablesUsable()) return;
  TableKindRecord& r = Kind(kind);
  r.shown = r.shown != 0 ? 0 : 1;
  if (r.shown != 0) {
    OpenTableWindowIfClosed(kind);
    ShowTextWindow(r.window);
  } else {
    HideTextWindow(r.window);
    TableWindowHidden(kind);
  }
  TellRunDisplayAnyShown();
}

// A second call does nothing. The flag is set after the loop and stays set until
// ResetTableWindows.
void CloseTableWindows() {
  if (gTables.closedAll != 0) return;
  for (int k = 0; k < kTableKinds; ++k) {
    TableKindRecord& r = Kind(k);
    if (r.window >= 0) CloseTextWindow(k, r.window);
    r.shown = 0;
  }
  gTables.closedAll = 1;
  TellRunDisplayAnyShown();
}

// 0 means that no table took the event.
int TableWindowEvent(xl::XEvent* event) {
  if (gTables.closedAll != 0) return 0;
  return TextWindowEvent(event);
}

void SetTableButtonCallback(int kind, TableCallback callback) {
  if (ValidKind(kind)) Kind(kind).buttonPress = callback;
}

// Ignored for kinds that keep their own text. The formatter is passed on when the window is
// created, so it has to be set before the table's first use.
void SetTableRowCallback(int kind, TableRowCallback row) {
  if (ValidKind(kind) && Kind(kind).externalLines != 0) Kind(kind).row = row != nullptr ? row : BlankRow;
}

void TableWindowClosed(int window) {
  const int kind = KindOfWindow(window);
  if (kind < 0) return;
  Kind(kind).shown = 0;
  // Ends the wait in ShowConsoleAndWait: with its window gone, the Console could no longer be
  // pressed to continue.
  if (kind == kConsoleTable && DisplayStarted() == 0 && IsStatusWindowMode() == 0) gTables.consolePaused = 0;
  TableWindowHidden(kind);
  TellRunDisplayAnyShown();
}

void TableWindowFocused(int window) {
  if (KindOfWindow(window) != kConsoleTable || gTables.firstFocus == 0) return;
  gTables.firstFocus = 0;
  // The main window comes forward with the Console's first focus once the echo pane exists.
}

void ToggleConsolePause() { gTables.consolePaused = gTables.consolePaused != 0 ? 0 : 1; }

// The display is settled once, before the line is appended, because AppendTableLine drops text
// while there is no display.
void ShowConsoleAndWait(const char* text) {
  if (gTables.closedAll != 0 || text == nullptr) return;
  if (gTables.consoleDisplayReady == 0) {
    if (DisplayStarted() == 0 && IsStatusWindowMode() == 0 && GetCurrentDisplay() == 0) {
      InitConsoleDisplay();
      gTables.consoleOwnDisplay = 1;
      SetTableButtonCallback(kConsoleTable, ToggleConsolePause);
    }
    gTables.consoleDisplayReady = 1;
  }
  AppendTableLine(kConsoleTable, text);
  const Display display = GetCurrentDisplay();
  if (gTables.consoleOwnDisplay != 0) {
    XEvent e;
    if (XEventsQueued(display, 0) > 0) {
      XNextEvent(display, &e);
      // An event the Console does not want goes back on the queue here, as this is a single look
      // and not a loop.
      if (TextWindowEvent(&e) == 0) XPutBackEvent(display, &e);
    }
    // Nothing but the Console listens on this display: an event it does not take is dropped, so
    // that the wait never spins on one event put back again and again.
    while (gTables.consolePaused != 0 && gTables.closedAll == 0) {
      // Waits for the next event. The handling below is what ends the loop: a press switches the
      // pause off, and so does closing the Console.
      XNextEvent(display, &e);
      TextWindowEvent(&e);
    }
    return;
  }
  if (IsStatusWindowMode() != 0) return;
  // The run display's poll takes over here once it exists; until then the Console comes forward
  // once when the run is being stopped.
  if (GetRunStatus() != 1 && gTables.consoleRaised == 0) {
    RaiseTextWindow(Kind(kConsoleTable).window);
    gTables.consoleRaised = 1;
  }
}

// Can be called again as the listing grows. A listing of 120 lines asks for 170 rows; at 150 lines
// it asks for 200, and the window grows by 30. A smaller count than last time is refused.
int OpenOutputWindow() {
  if (!TablesUsable()) return 0;
  const int rows = kOutputExtraRows + GetOutputLineCount();
  if (rows <= 0 || rows < gTables.outputRows) return 0;
  TableKindRecord& r = Kind(kOutputTable);
  if (r.window < 0) {
    r.rows = rows;
    r.columns = kOutputColumns;
    if (OpenTableWindow(kOutputTable) == 0) return 0;
  } else if (rows > gTables.outputRows) {
    if (GrowTextWindowLines(r.window, rows - gTables.outputRows, 0) == 0) return 0;
  }
  if (NoEndOfPartHold() != 0) {
    gTables.outputNotice = Text(kOutputNotice);
    // The array is local, but the text it points to is held in gTables.
    const char* band[1] = {gTables.outputNotice.c_str()};
    SetTextWindowHeader(r.window, 1, band);
  } else {
    SetTextWindowHeader(r.window, 0, nullptr);
  }
  // The whole listing is written anew on each call, so the old lines have to go first.
  ClearTextWindow(r.window);
  // Room for 80 characters and the terminator.
  char line[81];
  while (ReadOutputLine(line) != 0) {
    // The listing's page break is a line of its own: the window shows it as an empty line, not as
    // the font's box for a control character.
    std::replace(line, line + std::strlen(line), '\f', ' ');
    AppendTextWindowLine(r.window, platform::Latin1FromUtf8(line).c_str());
  }
  ShowTextWindow(r.window);
  r.shown = 1;
  gTables.outputRows = rows;
  return 1;
}

}  // namespace tirmex
