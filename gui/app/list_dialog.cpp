#include "gui/app/list_dialog.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "gui/app/display_state.hpp"
#include "gui/toolkit/box_drawing.hpp"
#include "gui/toolkit/text_fields.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/utf8.hpp"

namespace tirmex {

using namespace xl;
namespace {

int gScalesFirstButton = 0;
int gAcceptFirstButton = 0;

// Titles as the layer shows them (Latin-1), so that a title read back from a window compares too.
bool TitleIs(const char* text, const char* english, const char* french) {
  if (text == nullptr) return false;
  return std::strcmp(text, english) == 0 || std::strcmp(text, french) == 0 ||
         platform::Latin1FromUtf8(french) == text;
}

// The widest grid, at most the width, at which the texts fit in the shape at that width. Closing
// the columns up only frees room on the right, so the grid is found by halving.
bool FitsAtWidth(int width, const ListDialogFit& fits, const ListDialogShape& shape, int& grid) {
  if (fits(width, width, shape)) {
    grid = width;
    return true;
  }
  int low = width / 2, high = width - 1;
  if (!fits(width, low, shape)) return false;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (fits(width, mid, shape)) low = mid;
    else high = mid - 1;
  }
  grid = low;
  return true;
}

// The shapes in the order a dialog tries them: one row of buttons below the list where its width
// allows it, then a second row, a status line of its own, both.
constexpr ListDialogShape kListDialogShapes[] = {{0, 1}, {0, 2}, {1, 1}, {1, 2}};

// The dialog belongs to its main window and is as wide: it grows taller (the first shape whose texts
// fit there) rather than wider. Only where no shape fits at that width does it take the narrowest
// width the screen allows at which one does, the shapes again in their order; the roomiest shape at
// the widest width with its own grid when none fits at all.
void FindListDialogSize(int usual, int widest, const ListDialogFit& fits, int& width, int& grid,
                        ListDialogShape& shape) {
  for (width = usual; width <= widest; ++width)
    for (const ListDialogShape& s : kListDialogShapes)
      if (FitsAtWidth(width, fits, s, grid)) {
        shape = s;
        return;
      }
  shape = kListDialogShapes[std::size(kListDialogShapes) - 1];
  width = grid = widest;
}

// The height of the band below the list: the status line, when there is one, and the buttons (a
// second row stands two pixels clear of the first).
int ButtonsHeight(const ListDialogShape& shape, int rh) {
  return shape.buttonRows > 1 ? shape.buttonRows * (rh + 2) : rh;
}
int BandHeight(const ListDialogShape& shape, int rh) {
  return (shape.statusLine != 0 ? rh : 0) + ButtonsHeight(shape, rh);
}

}  // namespace

int ListDialogGrid(const ListDialogParts& parts, int width) {
  if (parts.width <= 0 || width == parts.width) return parts.grid > 0 ? parts.grid : width;
  return static_cast<int>(static_cast<std::int64_t>(width) * parts.grid / parts.width);
}

void RestoreListDialogRow(int listBox, int row) {
  ShowListBoxRowValue(listBox, row);
  ClearListBoxItem(listBox, row);
  SelectListBoxRow(listBox, row, row);
  FocusListBox(listBox);
}

int ListDialogHeight(int n, int fh) {
  const int visible = std::clamp(n, 0, kListDialogVisibleRows);
  return (visible + 1) * fh + (fh + 4) + 6;
}

int IsScalesDialogTitle(const char* text) {
  return TitleIs(text, "Tirmex - Change scales", "Tirmex - Changement d'échelles") ? 1 : 0;
}

int IsAcceptDialogTitle(const char* text) {
  return TitleIs(text, "Tirmex Modify Parameters", "Tirmex Modifier Parametres") ? 1 : 0;
}

namespace {

// A dialog's place, size and shape for its reference (the main window) as that now stands.
struct ListDialogGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  int grid = 0;
  ListDialogShape shape;
  int band = 0, buttonsHeight = 0;
  int statusBaseline = 0;
};

ListDialogGeometry MeasureListDialog(xl::Display display, xl::Window reference, int n, xl::XFontStruct* font,
                                     const ListDialogFit& fits) {
  xl::Window root = 0;
  int rx = 0, ry = 0, rw = 0, rh0 = 0, border = 0, depth = 0;
  XGetGeometry(display, reference, &root, &rx, &ry, &rw, &rh0, &border, &depth);
  int mx = 0, my = 0, mw = 0, mh = 0;
  GetMainWindowGeometry(mx, my, mw, mh);
  const int fh = FontHeight(font);
  const int rh = fh + 4;
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(display, &screenWidth, &screenHeight);
  ListDialogGeometry g;
  const int usual = rw + (HasLargeCaption() != 0 ? 30 : 0);
  g.width = g.grid = usual;
  if (fits) FindListDialogSize(usual, std::max(usual, screenWidth - 4), fits, g.width, g.grid, g.shape);
  // The list keeps its height; a status line and a second row of buttons are added below it.
  g.band = BandHeight(g.shape, rh);
  g.height = ListDialogHeight(n, fh) - rh + g.band;
  g.buttonsHeight = ButtonsHeight(g.shape, rh);
  // The status box is a font's height, centred in its line as the labels are in their buttons.
  if (g.shape.statusLine != 0 && font != nullptr)
    g.statusBaseline = g.height - g.band - 3 + (rh - fh) / 2 + font->ascent;
  g.x = g.width > usual ? std::max(0, std::min(mx, screenWidth - g.width - 4)) : mx;
  g.y = std::min(my + mh + 25, screenHeight - g.height - 25);
  return g;
}

// The buttons' grid of a dialog of k buttons in its shape.
int ButtonGridRows(const ListDialogShape& shape, int k) { return std::min(shape.buttonRows, std::max(k, 1)); }
int ButtonGridColumns(const ListDialogShape& shape, int k) {
  const int rows = ButtonGridRows(shape, k);
  return (k + rows - 1) / rows;
}

void KeepGeometry(ListDialogParts& parts, const ListDialogGeometry& g) {
  parts.width = g.width;
  parts.grid = g.grid;
  parts.shape = g.shape;
  parts.statusBaseline = g.statusBaseline;
}

}  // namespace

xl::Window CreateListDialog(xl::Display display, xl::Window parent, xl::Window reference, const char* title, xl::GC gc,
                            xl::XFontStruct* font, xl::Pixel textPixel, xl::Pixel background, xl::Colormap colormap,
                            int n, ListDialogParts& out, std::span<const GridLabel> labels,
                            std::span<const ButtonActivateProc> callbacks, ButtonActivateProc listActivate,
                            ListBoxRowProc row, ListBoxHookProc begin, ListBoxHookProc end,
                            const ListDialogFit& fits) {
  out = ListDialogParts{};
  out.reference = reference;
  out.rows = n;
  const ListDialogGeometry g = MeasureListDialog(display, reference, n, font, fits);
  KeepGeometry(out, g);
  const int fh = FontHeight(font);
  xl::Pixel black = 0, white = 0, red = 0, green = 0, blue = 0;
  GetDisplayColours(black, white, red, green, blue);
  const xl::Window w = CreateTopLevelWindow(display, parent, reference, g.x, g.y, g.width, g.height, 2, black,
                                            background, xl::KeyPressMask | xl::ButtonPressMask | xl::ExposureMask,
                                            GetDisplayVisual(), colormap, "tirmex", "Tirmex", title);
  if (w == 0 || n <= 0) return w;
  out.listBox = CreateListBox(display, w, 1, fh, g.width - 6, g.height - fh - g.band - 7, gc, textPixel, background,
                              20, font, n, g.width, listActivate, &out.rowPixmap, GetDisplayVisual());
  if (out.listBox < 0) return w;
  SetListBoxUserData(out.listBox, w);
  std::size_t k = 0;
  while (k < labels.size() && k < callbacks.size() && labels[k][0] != '\0') ++k;
  k = std::min<std::size_t>(k, kMaxScaledButtons);
  out.buttons.fill(-1);
  out.buttonCount = static_cast<int>(k);
  const std::array<xl::Pixel, kMaxScaledButtons> texts = [&] {
    std::array<xl::Pixel, kMaxScaledButtons> a{};
    a.fill(textPixel);
    return a;
  }();
  const std::array<xl::Pixel, kMaxScaledButtons> faces = [&] {
    std::array<xl::Pixel, kMaxScaledButtons> a{};
    a.fill(background);
    return a;
  }();
  std::array<int, kMaxScaledButtons> groups{};
  groups.fill(out.listBox);
  const int kk = static_cast<int>(k);
  CreateButtonGrid(display, w, font, ButtonGridRows(g.shape, kk), ButtonGridColumns(g.shape, kk), 0,
                   g.height - g.buttonsHeight - 3, g.width, g.buttonsHeight, std::span(texts).first(k),
                   std::span(faces).first(k), std::span(groups).first(k), callbacks.first(k), labels.first(k),
                   std::span(out.buttons).first(k), GetDisplayVisual());
  if (IsScalesDialogTitle(title) != 0) gScalesFirstButton = out.buttons[0];
  if (IsAcceptDialogTitle(title) != 0) gAcceptFirstButton = out.buttons[0];
  SetListBoxScaledButtons(out.listBox, kk, out.buttons.data(), g.width, g.band);
  SetListBoxCallbacks(out.listBox, row, begin, end);
  return w;
}

void PlaceListDialog(xl::Display display, xl::Window dialog, xl::XFontStruct* font, ListDialogParts& parts,
                     const ListDialogFit& fits) {
  if (dialog == 0 || parts.reference == 0) return;
  const ListDialogGeometry g = MeasureListDialog(display, parts.reference, parts.rows, font, fits);
  KeepGeometry(parts, g);
  XMoveResizeWindow(display, dialog, g.x, g.y, g.width, g.height);
  if (parts.listBox < 0) return;
  const int k = parts.buttonCount;
  PlaceButtonGrid(std::span(parts.buttons).first(static_cast<std::size_t>(k)), ButtonGridRows(g.shape, k),
                  ButtonGridColumns(g.shape, k), 0, g.height - g.buttonsHeight - 3, g.width, g.buttonsHeight);
  SetListBoxScaledButtons(parts.listBox, k, parts.buttons.data(), g.width, g.band);
}

int GetScalesDialogFirstButton() { return gScalesFirstButton; }
int GetAcceptDialogFirstButton() { return gAcceptFirstButton; }

void ResetListDialogs() {
  gScalesFirstButton = 0;
  gAcceptFirstButton = 0;
}

ListHeadings LayOutListHeadings(const XFontStruct* font, int gridWidth, const std::array<std::string, 3>& texts,
                                const std::array<int, 3>& columns, int statusColumn,
                                const std::array<ColumnSpan, 2>& values) {
  ListHeadings h;
  const int gap = XTextWidth(font, " ", 1);
  int end = 0;
  bool valuesBefore = false;
  int valuesEnd = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    h.width[i] = XTextWidth(font, texts[i].c_str(), static_cast<int>(texts[i].size()));
    const int x = ScaleBy640(i == 0 ? columns[i] : columns[i] - h.width[i] / 2, gridWidth);
    int shift = i > 0 ? std::max(0, end + gap - x) : 0;
    if (i > 0) {
      const ColumnSpan& v = values[i - 1];
      if (v.right > v.left) {
        // The first values stay clear of the first heading, the names' column below it.
        shift = std::max(shift, (valuesBefore ? valuesEnd : h.x[0] + h.width[0]) + gap - v.left);
        valuesBefore = true;
        valuesEnd = v.right + shift;
      }
    }
    h.x[i] = x + shift;
    h.shift[i] = shift;
    // The next heading keeps clear of this one where it stands now, moved or not.
    end = h.x[i] + h.width[i];
  }
  h.statusX = std::max(ScaleBy640(statusColumn, gridWidth), end + gap);
  h.valuesRight = valuesBefore ? valuesEnd : 0;
  return h;
}

void PlaceListDialogTypedValues(int listBox, const XFontStruct* font, const ListHeadings& h) {
  SetListBoxValueStart(listBox, h.valuesRight > 0 ? h.valuesRight + XTextWidth(font, " ", 1) : 0);
}

bool ListDialogTextsFit(const XFontStruct* font, int dialogWidth, int rows, const ListHeadings& h, int statusWidth,
                        std::span<const GridLabel> labels, const ListDialogShape& shape) {
  const int gap = XTextWidth(font, " ", 1);
  // The status text is centred in its box and keeps a pixel clear of either end; on a line of its
  // own the box is the dialog's width, and the headings keep theirs.
  if (shape.statusLine != 0) {
    if (statusWidth + 2 > dialogWidth || h.statusX > dialogWidth) return false;
  } else if (h.statusX + statusWidth + 2 > dialogWidth) {
    return false;
  }
  // The list's own width, as the list box lays itself out: narrower by its arrows when it scrolls.
  const int fh = FontHeight(font);
  const int listWidth = dialogWidth - 6 - (rows > kListDialogVisibleRows ? fh + 7 : 0);
  if (h.valuesRight + gap > ListBoxValueX(listWidth)) return false;
  std::size_t k = 0;
  while (k < labels.size() && labels[k][0] != '\0') ++k;
  k = std::min<std::size_t>(k, kMaxScaledButtons);
  if (k == 0) return true;
  // A button of a row is its cell less a pixel each side, and its bevels take two more.
  const int buttonRows = std::clamp(shape.buttonRows, 1, static_cast<int>(k));
  const int columns = (static_cast<int>(k) + buttonRows - 1) / buttonRows;
  const int inside = dialogWidth / columns - 2 - 4;
  for (std::size_t i = 0; i < k; ++i)
    if (XTextWidth(font, labels[i].data(), static_cast<int>(std::strlen(labels[i].data()))) > inside) return false;
  return true;
}

int WidestText(const XFontStruct* font, std::span<const std::string> texts) {
  int widest = 0;
  for (const std::string& t : texts) widest = std::max(widest, XTextWidth(font, t.c_str(), static_cast<int>(t.size())));
  return widest;
}

ListDialogStatusBox ListDialogStatusPlace(const ListDialogParts& parts, const ListHeadings& h, int dialogWidth,
                                          int headingBaseline) {
  if (parts.shape.statusLine != 0) return {0, parts.statusBaseline, dialogWidth};
  const int x = std::min(h.statusX, dialogWidth);
  return {x, headingBaseline, dialogWidth - x};
}

std::string FittedText(const XFontStruct* font, const std::string& text, int width) {
  std::string fitted = text;
  while (!fitted.empty() && XTextWidth(font, fitted.c_str(), static_cast<int>(fitted.size())) > width)
    fitted.pop_back();
  return fitted;
}

}  // namespace tirmex
