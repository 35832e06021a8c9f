// The list box.
#include "gui/toolkit/list_box.hpp"

#include <algorithm>
#include <cstring>

#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/panel_buttons.hpp"
#include "gui/toolkit/row_pixmaps.hpp"
#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

namespace {

using namespace xl;

// As large as the push-button table, so that any button number indexes them safely.
struct ListBoxTables {
  // A list box has no number of its own: it is the push button it was built on, and that button's
  // number indexes these tables.
  std::array<ListBoxRecord, kMaxButtons> records{};
  std::array<int, kMaxButtons> exists{};
  std::array<int, kMaxButtons> arrowOwner{};  // the list box an arrow button scrolls, -1 none
};
ListBoxTables gLists = [] {
  ListBoxTables t;
  // Zero would name list box 0 as the owner of every arrow, so the array has to start at -1.
  t.arrowOwner.fill(-1);
  return t;
}();

constexpr std::int32_t kListEventMask = KeyPressMask | ButtonPressMask | ExposureMask;
constexpr int kListButtonGroup = -97;
constexpr int kArrowGroup = 10;
constexpr int kPainterTextLimit = 399;

// Null for a number outside the table and for a button that is not a list box.
ListBoxRecord* List(int n) {
  return n >= 0 && n < kMaxButtons && gLists.exists[static_cast<std::size_t>(n)] != 0
             ? &gLists.records[static_cast<std::size_t>(n)]
             : nullptr;
}
bool IsRow(const ListBoxRecord& l, int row) { return row >= 0 && row < l.rowCount; }
int FontHeightOf(const ListBoxRecord& l) { return l.font != nullptr ? l.font->ascent + l.font->descent : 0; }
// With first row 3, 5 visible rows and 6 rows in all, this is min(8, 6) - 1 = 5. An empty list
// gives -1, so loops up to it do not run.
int LastVisibleRow(const ListBoxRecord& l) { return std::min(l.firstRow + l.visibleRows, l.rowCount) - 1; }
bool IsVisible(const ListBoxRecord& l, int row) { return row >= l.firstRow && row <= LastVisibleRow(l); }
int RowBaseline(const ListBoxRecord& l, int row) {
  // The first visible row has its baseline at one font height less the descent. With font height
  // 14 and descent 4, the third visible row lies at 3 * 14 - 4 = 38.
  return (row - l.firstRow + 1) * FontHeightOf(l) - (l.font != nullptr ? l.font->descent : 0);
}
Window ListWindow(int n) { return GetButtonWindow(n); }

void SetListColours(const ListBoxRecord& l) {
  XSetForeground(l.display, l.gc, l.textPixel);
  XSetBackground(l.display, l.gc, l.background);
}

void CopyRows(int n, const ListBoxRecord& l, int first, int last) {
  // An empty range or a missing pixmap copies nothing. The caller sets the context's colours
  // beforehand; SelectListBoxRow exchanges them to show the selection.
  if (l.rowPixmap < 0 || last < first) return;
  // Pixmap rows count from the whole list, window rows from firstRow: with first row 3 and font
  // height 14, row 5 lands at y 28.
  CopyRowPixmapRows(l.rowPixmap, first, last, ListWindow(n), l.gc, 0, (first - l.firstRow) * FontHeightOf(l));
}

void CopyRowNormal(int n, const ListBoxRecord& l, int row) {
  SetListColours(l);
  CopyRows(n, l, row, row);
}

// The row drawn under the pointer, or -1 when the pointer is on no row that exists. The rows are
// drawn from the top of the window's inside, below its border.
int RowUnderPointer(int n, const ListBoxRecord& l) {
  const Window w = ListWindow(n);
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  std::uint32_t mask = 0;
  // Asks for the pointer's present place and does not use the event's coordinates.
  XQueryPointer(l.display, w, &root, &child, &rootX, &rootY, &x, &y, &mask);
  const int fh = FontHeightOf(l);
  const int inside = y - (HasBorder(w) ? CurrentBorderWidth() : 0);
  int bx = 0, by = 0, width = 0, height = 0;
  GetButtonGeometry(n, &bx, &by, &width, &height);
  // Also keeps the division below from a zero font height. With first row 4, font height 14 and 28
  // pixels inside the border, the row is 4 + 2 = 6.
  if (fh <= 0 || inside < 0 || inside >= height) return -1;
  const int row = l.firstRow + inside / fh;
  // The window may have space below the last visible row; a click there selects nothing.
  return IsRow(l, row) && IsVisible(l, row) ? row : -1;
}

}  // namespace

int ListBoxValueX(int listWidth) { return ScaleBy640(470, listWidth); }

namespace {

// The value column follows the list's width but never starts left of the place the owner set.
int RowValueX(const ListBoxRecord& l) { return std::max(ListBoxValueX(l.listWidth), l.valueStart); }

void RenderRowValue(const ListBoxRecord& l, int row) {
  if (l.rowPixmap < 0 || !IsRow(l, row)) return;
  // Cleared from where the value starts: the owner's columns before it stay whole.
  const int x0 = RowValueX(l);
  // The width is held at 0 or more, since a narrow list can end before the value column starts.
  ClearRowPixmapRow(l.rowPixmap, row, x0, std::max(l.listWidth - x0, 0));
  DrawRowPixmapText(l.rowPixmap, row, x0, l.values[static_cast<std::size_t>(row)].data());
}

// Items and markers are drawn straight on the window, not in the pixmap, so each copy of the rows
// wipes them and they have to be drawn again afterwards.
void DrawVisibleRowExtras(int n, const ListBoxRecord& l) {
  for (int r = l.firstRow; r <= LastVisibleRow(l); ++r) {
    DrawListBoxItem(n, r);
    DrawListBoxRowMarker(n, r);
  }
}

void ScrollBy(int arrowButton, int step) {
  if (arrowButton < 0 || arrowButton >= kMaxButtons) return;
  // A button that is no list box's arrow has owner -1, for which List returns null.
  const int n = gLists.arrowOwner[static_cast<std::size_t>(arrowButton)];
  ListBoxRecord* l = List(n);
  if (l == nullptr) return;
  SetButtonForeground(n, l->textPixel);
  // Scrolling down stops once the remaining rows fit: with 10 rows and 4 visible, the last first
  // row is 6. At either end the function leaves without redrawing.
  if (step < 0 && l->firstRow > 0)
    --l->firstRow;
  else if (step > 0 && l->rowCount - l->firstRow > l->visibleRows)
    ++l->firstRow;
  else
    return;
  SetListColours(*l);
  CopyRows(n, *l, l->firstRow, LastVisibleRow(*l));
  // The copy has painted the selected row in normal colours, so it is highlighted again. Passing
  // the same row twice means there is no old row to restore.
  if (IsVisible(*l, l->selected)) SelectListBoxRow(n, l->selected, l->selected);
  DrawVisibleRowExtras(n, *l);
}

// The order matters: ShowListBoxRowValue reads the label just set and renders it into the pixmap,
// and SelectListBoxRow then copies the row to the window.
void RenewTypedValue(int n, ListBoxRecord& l, const char* typed) {
  ButtonSetLabel(n, typed);
  ShowListBoxRowValue(n, l.selected);
  SelectListBoxRow(n, l.selected, l.selected);
}

// The row's value is edited through the button's label, which ListBoxInput loads when a row is
// picked. There must be a selection, as the caller checks.
void KeyInput(int n, ListBoxRecord& l, KeySym keysym, const char* text) {
  char typed[kButtonLabelSize] = {};
  ButtonGetLabel(n, typed, sizeof typed);
  const int length = static_cast<int>(std::strlen(typed));
  if (keysym == XK_Return) {
    SetButtonForeground(n, l.textPixel);
    SetButtonBackground(n, l.background);
    // Set before ActivateButton, so that the owner's procedure can tell a confirmed value from a
    // row just picked.
    l.editState = kListConfirmed;
    ActivateButton(n);
  } else if (keysym == XK_BackSpace || keysym == XK_Delete) {
    if (length == 0) return;
    // Both keys remove the last character; there is no cursor inside the value.
    typed[length - 1] = '\0';
    RenewTypedValue(n, l, typed);
  } else if (text != nullptr && text[0] >= 0x20 && text[0] <= 0x7E && length < kMaxListValue) {
    // Only printable characters, and only while the row's value has room for them.
    typed[length] = text[0];
    typed[length + 1] = '\0';
    RenewTypedValue(n, l, typed);
  }
}

int CappedLength(const char* text) {
  // Bounds the length handed to the text painters, and makes null text draw as nothing.
  return text != nullptr ? static_cast<int>(strnlen(text, kPainterTextLimit)) : 0;
}

}  // namespace

const ListBoxRecord* FindListBox(int listBox) { return List(listBox); }

int CreateListBox(Display display, Window parent, int x, int y, int width, int height, GC gc, Pixel textPixel,
                  Pixel background, int pointerOffset, XFontStruct* font, int rowCount, int rowPixmapWidth,
                  ButtonActivateProc activate, int* rowPixmapOut, Visual* visual) {
  const int fh = font != nullptr ? font->ascent + font->descent : 0;
  const int aw = fh + 4;
  // With font height 14 and height 139, (139 + 1) / 14 gives 10 rows. Arrows appear only when the
  // rows do not all fit; each is then 18 wide, and a width of 300 leaves 279 for the list. A null
  // font gives no visible rows.
  const int visible = fh > 0 ? (height + 1) / fh : 0;
  const int rows = std::clamp(rowCount, 0, kMaxListRows);
  const bool arrows = rows > visible;
  const int listWidth = arrows ? width - aw - 3 : width;
  const int n = ButtonCreate(display, parent, x + 1, y, listWidth, height, textPixel, background, kListEventMask,
                             visual);
  // Nothing has been recorded yet, so a failed creation leaves the tables as they were.
  if (n < 0) return -1;
  SetButtonGC(n, gc);
  XSetForeground(display, gc, textPixel);
  XSetBackground(display, gc, background);
  SetButtonFont(n, font);
  SetButtonTextColor(n, textPixel);
  SetButtonGroup(n, kListButtonGroup);
  SetButtonCallbacks(n, DrawListBoxCallback, ListBoxInput, activate);

  // The record is built here and stored only at the end. Until then List(n) does not see it,
  // unless the number already belonged to a list box.
  ListBoxRecord l;
  l.display = display;
  l.owner = parent;
  l.parent = parent;
  l.font = font;
  l.gc = gc;
  l.textPixel = textPixel;
  l.background = background;
  l.listWidth = listWidth;
  l.rowCount = rows;
  l.visibleRows = visible;
  l.pointerOffset = pointerOffset;
  // The background as a row colour means "no marker"; see DrawListBoxRowMarker.
  l.rowColors.fill(background);
  if (arrows) {
    l.upArrow = CreatePanelButton(display, parent, font, width - aw + 1, y, aw, height / 2, textPixel, background,
                                  "\x02", ListBoxScrollUp, nullptr);
    l.downArrow = CreatePanelButton(display, parent, font, width - aw + 1, y + height / 2, aw, height / 2, textPixel,
                                    background, "\x04", ListBoxScrollDown, nullptr);
    for (int a : {l.upArrow, l.downArrow}) {
      // An arrow that could not be created has a negative number and must not index the owner
      // table.
      if (a < 0) continue;
      SetButtonGroup(a, kArrowGroup);
      gLists.arrowOwner[static_cast<std::size_t>(a)] = n;
    }
  }
  // At least one row is asked for, even for an empty list. A negative result is kept, and the code
  // that uses the pixmap tests for it.
  l.rowPixmap = CreateRowPixmap(display, parent, rowPixmapWidth, std::max(rows, 1), font);
  if (rowPixmapOut != nullptr) *rowPixmapOut = l.rowPixmap;
  gLists.records[static_cast<std::size_t>(n)] = l;
  gLists.exists[static_cast<std::size_t>(n)] = 1;
  return n;
}

int ListBoxRowValueX(int listBox) {
  const ListBoxRecord* l = List(listBox);
  return l != nullptr ? RowValueX(*l) : 0;
}

void SetListBoxValueStart(int listBox, int x) {
  // Nothing is redrawn; the new start counts from the next time a value is rendered.
  if (ListBoxRecord* l = List(listBox)) l->valueStart = std::max(x, 0);
}

void SetListBoxUserData(int listBox, Window owner) {
  if (ListBoxRecord* l = List(listBox)) l->owner = owner;
}

void SetListBoxScaledButtons(int listBox, int n, const int* buttons, int referenceWidth, int referenceHeight) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  // A null array counts as no buttons, and a longer one is cut to the table's size.
  l->scaledCount = buttons != nullptr ? std::clamp(n, 0, kMaxScaledButtons) : 0;
  for (int i = 0; i < l->scaledCount; ++i) l->scaled[static_cast<std::size_t>(i)] = buttons[i];
  l->referenceWidth = referenceWidth;
  l->referenceHeight = referenceHeight;
}

void SetListBoxCallbacks(int listBox, ListBoxRowProc row, ListBoxHookProc begin, ListBoxHookProc end) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  l->rowProc = row;
  l->beginProc = begin;
  l->endProc = end;
}

void FillListBox(int listBox, ListBoxRowProc fill) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  if (l->rowPixmap >= 0) ClearRowPixmap(l->rowPixmap);
  // Done while firstRow still has its old value, because restoring the selected row depends on
  // where that row now stands in the window.
  ClearListBoxSelection(listBox);
  l->firstRow = 0;
  for (int r = 0; r < l->rowCount; ++r) {
    // The item and value are emptied before `fill` runs for the row, so whatever it sets stays.
    // `fill` is used for this call only and is not stored as the row procedure.
    l->items[static_cast<std::size_t>(r)].used = 0;
    l->values[static_cast<std::size_t>(r)][0] = '\0';
    if (fill != nullptr) fill(r);
  }
  SetListColours(*l);
  CopyRows(listBox, *l, 0, std::min(l->visibleRows, l->rowCount - 1));
}

void RedrawListBox(int listBox) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  Window root = 0;
  int x = 0, y = 0, w = 0, h = 0, border = 0, depth = 0;
  // The size comes from the owner window, which SetListBoxUserData can make different from the
  // parent.
  XGetGeometry(l->display, l->owner, &root, &x, &y, &w, &h, &border, &depth);
  if (l->beginProc != nullptr) l->beginProc();
  // The pixmap takes its new size before the row procedure runs, so that anything it draws goes
  // into the resized one.
  if (l->rowPixmap >= 0) ResizeRowPixmap(l->rowPixmap, w - 6, std::max(l->rowCount, 1), l->font);
  const int fh = FontHeightOf(*l);
  const int nw = l->font != nullptr ? XTextWidth(l->font, "newval", 6) : 0;
  for (int r = 0; r < l->rowCount; ++r) {
    if (l->rowProc != nullptr) l->rowProc(r);
    ListBoxItem& item = l->items[static_cast<std::size_t>(r)];
    if (item.used != 0) {
      // A mark wider than "newval" (another language's) widens its box rather than leave it.
      const int tw = l->font != nullptr ? XTextWidth(l->font, item.text.data(), CappedLength(item.text.data())) : 0;
      item.width = std::max(nw, tw);
      // Marks are lined up on the right, replacing any x the owner gave. With window width 600,
      // font height 14 and mark width 40, x is 600 - 14 - 40 - 12 = 534.
      item.x = w - fh - item.width - 12;
    }
  }
  // Below the list: the band its buttons were given, else one row of them.
  const int band = l->scaledCount > 0 && l->referenceHeight > 0 ? l->referenceHeight : fh + 4;
  // The list starts one text row down. With window height 400, font height 14 and a band of 18,
  // its height is 400 - 14 - 18 - 7 = 361.
  LayoutListBox(listBox, 1, fh, w - 6, h - fh - band - 7);
  if (l->endProc != nullptr) l->endProc();
  ScaleButtonRow(l->scaledCount, l->scaled.data(), l->referenceWidth, l->referenceHeight, w, l->referenceHeight);
  // Comes last, because it draws at the positions the layout and the row procedure have just set.
  RepaintListBoxRows(listBox);
}

// Only paints: `selected` is the caller's to set. The new row is checked for existing, not for
// being visible, whereas an old row that is -1 or scrolled away is left alone.
void SelectListBoxRow(int listBox, int newRow, int oldRow) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || !IsRow(*l, newRow)) return;
  if (IsVisible(*l, oldRow) && oldRow != newRow) {
    CopyRowNormal(listBox, *l, oldRow);
    DrawListBoxRowMarker(listBox, oldRow);
  }
  // Text and background pixels are exchanged for this one copy and put back at once, as the
  // context is shared. The item and marker follow because the copy has covered them.
  XSetForeground(l->display, l->gc, l->background);
  XSetBackground(l->display, l->gc, l->textPixel);
  CopyRows(listBox, *l, newRow, newRow);
  SetListColours(*l);
  DrawListBoxItem(listBox, newRow);
  DrawListBoxRowMarker(listBox, newRow);
}

void ShowListBoxRowValue(int listBox, int row) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || !IsRow(*l, row)) return;
  char typed[kButtonLabelSize] = {};
  ButtonGetLabel(listBox, typed, sizeof typed);
  auto& value = l->values[static_cast<std::size_t>(row)];
  // strncpy writes no NUL when the label fills the limit, so the next line adds one; a longer
  // label is cut. The result goes into the pixmap only and appears with the next copy of the row.
  std::strncpy(value.data(), typed, kMaxListValue);
  value[kMaxListValue] = '\0';
  RenderRowValue(*l, row);
}

void SetListBoxItem(int listBox, int item, int x, int width, Pixel textPixel, Pixel boxPixel, const char* text) {
  ListBoxRecord* l = List(listBox);
  // The limit is the table's size, not the present row count. Items of rows out of view are
  // stored, and DrawListBoxItem skips them.
  if (l == nullptr || item < 0 || item >= kMaxListRows) return;
  ListBoxItem& it = l->items[static_cast<std::size_t>(item)];
  it.used = 1;
  it.x = x;
  it.width = width;
  it.textPixel = textPixel;
  it.boxPixel = boxPixel;
  std::strncpy(it.text.data(), text != nullptr ? text : "", it.text.size() - 1);
  it.text.back() = '\0';
  DrawListBoxItem(listBox, item);
}

void SetListBoxItemGeometry(int listBox, int item, int x, int width) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || item < 0 || item >= kMaxListRows) return;
  ListBoxItem& it = l->items[static_cast<std::size_t>(item)];
  // Only an item already in use is moved, and nothing is redrawn.
  if (it.used == 0) return;
  it.x = x;
  it.width = width;
}

void ClearListBoxItem(int listBox, int item) {
  ListBoxRecord* l = List(listBox);
  // Only the flag changes; the mark stays on the window until its row is copied again.
  if (l != nullptr && item >= 0 && item < kMaxListRows) l->items[static_cast<std::size_t>(item)].used = 0;
}

void ClearListBoxRowValue(int listBox, int row) {
  ListBoxRecord* l = List(listBox);
  // The pixmap keeps the old text until the value is next rendered.
  if (l != nullptr && row >= 0 && row < kMaxListRows) l->values[static_cast<std::size_t>(row)][0] = '\0';
}

void SetListBoxFirstRow(int listBox, int row) {
  ListBoxRecord* l = List(listBox);
  // With 10 rows, a request for 50 gives 9; an empty list gives 0. The window changes only when
  // the caller repaints it.
  if (l != nullptr) l->firstRow = std::clamp(row, 0, std::max(l->rowCount - 1, 0));
}

void SetListBoxRowColor(int listBox, int row, Pixel pixel) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || row < 0 || row >= kMaxListRows) return;
  l->rowColors[static_cast<std::size_t>(row)] = pixel;
  // Setting a row back to the background colour draws nothing, so an old marker goes only when the
  // row is next copied.
  DrawListBoxRowMarker(listBox, row);
}

Pixel GetListBoxRowColor(int listBox, int row) {
  const ListBoxRecord* l = List(listBox);
  // 0 stands for a bad number, but it can also be a real pixel value.
  return l != nullptr && row >= 0 && row < kMaxListRows ? l->rowColors[static_cast<std::size_t>(row)] : 0;
}

int GetListBoxSelection(int listBox) {
  const ListBoxRecord* l = List(listBox);
  return l != nullptr ? l->selected : -1;
}

int GetListBoxEditState(int listBox) {
  const ListBoxRecord* l = List(listBox);
  return l != nullptr ? l->editState : kListIdle;
}

void FocusListBox(int listBox) {
  const ListBoxRecord* l = List(listBox);
  if (l != nullptr) XSetInputFocus(l->display, ListWindow(listBox), 0, 0);
}

void DrawListBoxItem(int listBox, int row) {
  const ListBoxRecord* l = List(listBox);
  if (l == nullptr || !IsVisible(*l, row)) return;
  const ListBoxItem& it = l->items[static_cast<std::size_t>(row)];
  if (it.used == 0) return;
  DrawTextInBox(l->display, ListWindow(listBox), l->gc, l->font, it.textPixel, it.boxPixel, it.x, RowBaseline(*l, row),
                it.width, it.text.data());
  // DrawTextInBox leaves the item's own colours in the shared context; without this the next row
  // copy would use them.
  SetListColours(*l);
}

void DrawListBoxRowMarker(int listBox, int row) {
  const ListBoxRecord* l = List(listBox);
  if (l == nullptr || !IsVisible(*l, row)) return;
  const Pixel colour = l->rowColors[static_cast<std::size_t>(row)];
  if (colour == l->background) return;
  // An empty text in a box gives a plain bar. From x 0 with width 5 it fills -1 to 5, so six
  // pixels show at the row's left edge.
  DrawTextInBox(l->display, ListWindow(listBox), l->gc, l->font, colour, colour, 0, RowBaseline(*l, row), 5, "");
  SetListColours(*l);
}

void ClearListBoxSelection(int listBox) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || l->selected < 0) return;
  if (IsVisible(*l, l->selected)) {
    CopyRowNormal(listBox, *l, l->selected);
    DrawListBoxRowMarker(listBox, l->selected);
  }
  // Cleared after the repaint, which still needs the row number. The edit state is left as it is.
  l->selected = -1;
}

void LayoutListBox(int listBox, int x, int y, int width, int height) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  const int fh = FontHeightOf(*l);
  const bool arrows = l->upArrow >= 0 || l->downArrow >= 0;
  // The same width CreateListBox reckons: 300 with font height 14 gives 279, and the arrows start
  // at 283.
  l->listWidth = arrows ? width - fh - 7 : width;
  MoveButton(listBox, x, y);
  ResizeButton(listBox, l->listWidth, height);
  if (!arrows) return;
  const int ax = width - (fh + 4) + 1;
  MoveButton(l->upArrow, ax, y);
  ResizeButton(l->upArrow, fh + 4, height / 2);
  MoveButton(l->downArrow, ax, y + height / 2);
  ResizeButton(l->downArrow, fh + 4, height / 2);
}

void RepaintListBoxRows(int listBox) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr) return;
  // The values go into the pixmap first, so that the copy shows them.
  for (int r = l->firstRow; r <= LastVisibleRow(*l); ++r) RenderRowValue(*l, r);
  SetListColours(*l);
  CopyRows(listBox, *l, l->firstRow, LastVisibleRow(*l));
  if (IsVisible(*l, l->selected)) SelectListBoxRow(listBox, l->selected, l->selected);
  // Last, since the copy above has covered the items and markers of all visible rows.
  DrawVisibleRowExtras(listBox, *l);
}

void ListBoxInput(Display, int listBox, XEvent* event, KeySym keysym, const char* text) {
  ListBoxRecord* l = List(listBox);
  if (l == nullptr || event == nullptr) return;
  if (event->type == ButtonPress) {
    const int row = RowUnderPointer(listBox, *l);
    if (row < 0) return;
    const int old = l->selected;
    // The old row is kept aside first: SelectListBoxRow needs it to take the highlight off.
    l->selected = row;
    SelectListBoxRow(listBox, row, old);
    // Typing then goes on from the row's present value.
    ButtonSetLabel(listBox, l->values[static_cast<std::size_t>(row)].data());
    // Restoring the old row wiped its item, and SelectListBoxRow redraws only the marker there.
    if (old >= 0 && old != row) DrawListBoxItem(listBox, old);
    l->editState = kListPicked;
    ActivateButton(listBox);
  } else if (event->type == KeyPress && l->selected >= 0) {
    KeyInput(listBox, *l, keysym, text);
  }
}

void DrawListBoxCallback(Display, int listBox, XEvent* event) {
  // X sends exposures in runs, and count is 0 on the last, so a run causes one full redraw.
  if (event != nullptr && event->type == Expose && event->xexpose.count == 0) RedrawListBox(listBox);
}

void ListBoxScrollUp(int arrowButton) { ScrollBy(arrowButton, -1); }
void ListBoxScrollDown(int arrowButton) { ScrollBy(arrowButton, 1); }

void DrawTextLeft(Display display, Drawable d, XFontStruct* font, GC gc, int x, int y, const char* text) {
  if (font == nullptr) return;
  // The font stays set in the caller's context. XDrawString paints only the characters, so what
  // lies behind them remains.
  XSetFont(display, gc, font);
  XDrawString(display, d, gc, x, y, text, CappedLength(text));
}

void DrawTextCentredH(Display display, Drawable d, XFontStruct* font, GC gc, int x, int y, int width,
                      const char* text) {
  if (font == nullptr) return;
  const int textWidth = XTextWidth(font, text, CappedLength(text));
  DrawTextLeft(display, d, font, gc, x + width / 2 - textWidth / 2, y, text);
}

void DrawTextCentredV(Display display, Drawable d, XFontStruct* font, GC gc, int x, int y, int height,
                      const char* text) {
  if (font == nullptr) return;
  const int fh = font->ascent + font->descent;
  // With y 0, height 30, ascent 10 and descent 4, the baseline is 15 + 7 - 4 = 18.
  DrawTextLeft(display, d, font, gc, x, y + height / 2 + fh / 2 - font->descent, text);
}

void DrawTextCentred(Display display, Drawable d, XFontStruct* font, GC gc, int x, int y, int width, int height,
                     const char* text) {
  if (font == nullptr) return;
  const int fh = font->ascent + font->descent;
  // Works out the baseline as DrawTextCentredV does and leaves the horizontal centring to
  // DrawTextCentredH.
  DrawTextCentredH(display, d, font, gc, x, y + height / 2 + fh / 2 - font->descent, width, text);
}

void ResetListBoxes() {
  // Empties the tables only; the buttons and row pixmaps are not released here.
  gLists.records.fill(ListBoxRecord{});
  gLists.exists.fill(0);
  gLists.arrowOwner.fill(-1);
}

}  // namespace tirmex
