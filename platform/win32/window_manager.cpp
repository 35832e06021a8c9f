// Windows: their records, Z order, visibility, activation, focus, capture, update areas and the
// pixel stores of the top-levels with their plain frames.
#include "platform/win32/window_manager.hpp"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/win32/gdi.hpp"
#include "platform/win32/process.hpp"
#include "platform/win32/user32.hpp"
#include "platform/win32/window_state.hpp"

namespace w32 {
namespace detail {

// Built at the first call and shared by all code here. ResetWindowSystem assigns a fresh value to
// the same object, so a reference to the system survives a reset while a Window pointer does not.
WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// The pointer leads to the live record and dies with the window. Window procedures may destroy
// windows, so look the handle up again after anything that sends a message.
Window* Find(HWND hwnd) {
  auto& windows = System().windows;
  auto it = windows.find(hwnd);
  return it == windows.end() ? nullptr : &it->second;
}

// Calls the class's procedure directly and returns its result. An unknown handle gives 0, which
// looks the same as a procedure that answered 0. The window may be gone when this returns.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->cls == nullptr || w->cls->proc == nullptr) return 0;
  return w->cls->proc(hwnd, message, wParam, lParam);
}

// Files a pointer under an integer key, because a 32-bit lParam cannot carry an address. Keys
// count up and go back to 0x40000000 after 0x7FFFFFF0, so they never turn negative in a signed
// lParam.
ScopedRecord::ScopedRecord(int kind, void* data) {
  WindowSystem& s = System();
  key_ = s.nextRecordKey;
  s.nextRecordKey = s.nextRecordKey >= 0x7FFFFFF0 ? 0x40000000 : s.nextRecordKey + 1;
  s.records.push_back(SentRecord{key_, kind, data});
}

// Removes by key instead of popping the last entry. From here on a saved lParam finds nothing,
// which matters because the data is usually a local of the sender.
ScopedRecord::~ScopedRecord() {
  auto& records = System().records;
  records.erase(std::remove_if(records.begin(), records.end(), [&](const SentRecord& r) { return r.key == key_; }),
                records.end());
}

namespace {

// The kind must match as well as the key, so asking for a MINMAXINFO with the key of a WINDOWPOS
// gives nullptr and not a wrong cast.
void* RecordOf(LPARAM key, int kind) {
  for (const SentRecord& r : System().records)
    if (r.key == key && r.kind == kind) return r.data;
  return nullptr;
}

}  // namespace

// Distance from the outer top edge to the client area of a captioned window. A caption setting of
// 20 or less gives 23, a larger one 31; nothing in between exists.
int TitleBarOffset() { return SystemCaptionHeight() > 20 ? 31 : 23; }

// WS_CAPTION is two bits and both must be set. The border of 4 and the scroll bar of 16 are also
// what GetSystemMetrics reports, so change them together.
FrameMetrics FrameOf(const Window& w) {
  FrameMetrics f;
  f.caption = (w.style & WS_CAPTION) == WS_CAPTION;
  int side = (f.caption || (w.style & WS_THICKFRAME) != 0) ? 4 : 0;
  f.left = f.right = f.bottom = side;
  f.top = f.caption ? TitleBarOffset() : side;
  f.scrollWidth = (w.style & WS_VSCROLL) != 0 ? 16 : 0;
  return f;
}

// Rectangles are relative to the window's outer corner; painting and FramePartPoint share them.
// Parts that do not exist stay empty. For a captioned window 200 wide with top 23, the band is
// {4,4,196,22}.
FrameParts FramePartsOf(const Window& w) {
  FrameParts p;
  FrameMetrics f = FrameOf(w);
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (f.caption) {
    p.band = RECT{f.left, f.left, width - f.right, f.top - 1};
    // Buttons are squares two pixels inside the band, placed from right to left. With the band
    // {4,4,196,22} the side is 14: close spans x 180 to 194, maximise 164 to 178, minimise 150 to
    // 164. A missing button leaves no gap.
    int s = std::max<int>(p.band.bottom - p.band.top - 4, 0);
    int y = p.band.top + 2;
    int x = p.band.right - 2;
    if ((w.style & WS_SYSMENU) != 0 && s > 0) {
      p.close = RECT{x - s, y, x, y + s};
      x -= s + 2;
    }
    if ((w.style & WS_MAXIMIZEBOX) != 0 && s > 0) {
      p.maximise = RECT{x - s, y, x, y + s};
      x -= s;
    }
    if ((w.style & WS_MINIMIZEBOX) != 0 && s > 0) p.minimise = RECT{x - s, y, x, y + s};
  }
  if (f.scrollWidth > 0) {
    int sw = f.scrollWidth;
    p.scroll = RECT{width - f.right - sw, f.top, width - f.right, height - f.bottom};
    if (!IsRectEmpty(p.scroll)) {
      // Cut to the track, so that the buttons of a very short scroll bar do not spill over the
      // frame.
      p.scrollUp = IntersectRects(RECT{p.scroll.left, p.scroll.top, p.scroll.right, p.scroll.top + sw}, p.scroll);
      p.scrollDown =
          IntersectRects(RECT{p.scroll.left, p.scroll.bottom - sw, p.scroll.right, p.scroll.bottom}, p.scroll);
      // The thumb needs room for three squares, 48 pixels at width 16. It has a fixed place right
      // under the up button.
      if (p.scroll.bottom - p.scroll.top >= 3 * sw)
        p.scrollThumb = RECT{p.scroll.left, p.scroll.top + sw, p.scroll.right, p.scroll.top + 2 * sw};
    }
  }
  return p;
}

// Starts at 0,0 and is never negative, even when the window is smaller than its frame. A captioned
// 200x100 window with top 23 and a scroll bar has a client area of 176x73; a minimised one has
// none.
RECT ClientRectOf(const Window& w) {
  if (w.iconic) return RECT{};
  FrameMetrics f = FrameOf(w);
  int cw = (w.rect.right - w.rect.left) - f.left - f.right - f.scrollWidth;
  int ch = (w.rect.bottom - w.rect.top) - f.top - f.bottom;
  return RECT{0, 0, std::max(cw, 0), std::max(ch, 0)};
}

// A child's rect is relative to its parent's client area, so the parents' client origins are added
// up. A child at 10,10 in a captioned top-level at 100,50 with top 23 has its outer corner at
// 114,83.
POINT ScreenOrigin(const Window& w, bool client) {
  POINT p{w.rect.left, w.rect.top};
  if (w.parent != 0) {
    if (const Window* parent = Find(w.parent)) {
      POINT o = ScreenOrigin(*parent, true);
      p.x += o.x;
      p.y += o.y;
    }
  }
  if (client) {
    FrameMetrics f = FrameOf(w);
    p.x += f.left;
    p.y += f.top;
  }
  return p;
}

// True when the window and all its ancestors have WS_VISIBLE and the top-level is not minimised.
// This, not the style bit alone, decides whether there are pixels to draw into.
bool IsShown(const Window& w) {
  const Window* cur = &w;
  for (;;) {
    if ((cur->style & WS_VISIBLE) == 0) return false;
    if (cur->parent == 0) return !cur->iconic;
    cur = Find(cur->parent);
    if (cur == nullptr) return false;
  }
}

// Follows parents, not owners: an owned popup is a top-level of its own. Gives 0 for an unknown
// handle.
HWND TopLevelOf(HWND hwnd) {
  const Window* w = Find(hwnd);
  while (w != nullptr && w->parent != 0) w = Find(w->parent);
  return w == nullptr ? 0 : w->handle;
}

// The root counts as part of its own subtree, which lets SetParent refuse a window as its own
// parent with the same test.
bool InSubtree(HWND hwnd, HWND root) {
  for (const Window* w = Find(hwnd); w != nullptr; w = w->parent != 0 ? Find(w->parent) : nullptr)
    if (w->handle == root) return true;
  return false;
}

namespace {

// While this is null, frames are drawn without a title. ResetWindowSystem clears it, so it has to
// be set again afterwards.
CaptionTextPainter gCaptionPainter = nullptr;

constexpr COLORREF kFrameGrey = RGB(192, 192, 192);
constexpr COLORREF kFrameShadow = RGB(64, 64, 64);
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);
constexpr COLORREF kInactiveCaption = RGB(128, 128, 128);
constexpr COLORREF kScrollTrack = RGB(224, 224, 224);
constexpr COLORREF kGlyph = RGB(0, 0, 0);

// Outer rectangle of a window in its top-level's store.
RECT OuterInStore(const Window& w) {
  // A store begins at the top-level's outer corner, so a top-level lies at 0,0 wherever it is on
  // the screen. Moving one therefore changes no store coordinates.
  int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (w.parent == 0) return RECT{0, 0, width, height};
  const Window* parent = Find(w.parent);
  if (parent == nullptr) return RECT{};
  RECT pc = OuterInStore(*parent);
  FrameMetrics pf = FrameOf(*parent);
  int x = pc.left + pf.left + w.rect.left, y = pc.top + pf.top + w.rect.top;
  return RECT{x, y, x + width, y + height};
}

RECT ClientInStore(const Window& w) {
  RECT outer = OuterInStore(w);
  FrameMetrics f = FrameOf(w);
  RECT c = ClientRectOf(w);
  return OffsetRectBy(c, outer.left + f.left, outer.top + f.top);
}

// Starts with the window's own area and climbs to the top-level, cutting the region to each
// parent's client area on the way. The result is in store coordinates, and empty for a window that
// is not shown.
Region VisibleRegionOf(const Window& w, bool whole) {
  if (!IsShown(w)) return Region();
  Region region(whole ? OuterInStore(w) : ClientInStore(w));
  const Window* cur = &w;
  while (cur->parent != 0) {
    const Window* parent = Find(cur->parent);
    if (parent == nullptr) return Region();
    region.Intersect(ClientInStore(*parent));
    // Child lists run from the topmost window down, so only siblings before this one cover it. The
    // test is made at each level: what covers an ancestor with WS_CLIPSIBLINGS covers this window
    // too.
    if ((cur->style & WS_CLIPSIBLINGS) != 0) {
      for (HWND sibling : parent->children) {
        if (sibling == cur->handle) break;
        const Window* s = Find(sibling);
        if (s != nullptr && (s->style & WS_VISIBLE) != 0) region.Subtract(OuterInStore(*s));
      }
    }
    cur = parent;
  }
  // Only the window's own children are taken out here, and only when it asks for that; otherwise
  // it may draw over them.
  if ((w.style & WS_CLIPCHILDREN) != 0) {
    for (HWND child : w.children) {
      const Window* c = Find(child);
      if (c != nullptr && (c->style & WS_VISIBLE) != 0) region.Subtract(OuterInStore(*c));
    }
  }
  return region;
}

// Goes through the whole subtree, so that hidden children are not left with something to paint.
void ClearUpdates(Window& w) {
  w.update = RECT{};
  w.erasePending = false;
  for (HWND child : w.children)
    if (Window* c = Find(child)) ClearUpdates(*c);
}

// Every shown window of the tree whose drawable part meets `area` (store coordinates) gets that
// part added to its update area.
void InvalidateTreeArea(Window& w, const RECT& area) {
  // A window that is not shown ends the descent, since none of its children can be shown either.
  if (IsRectEmpty(area) || !IsShown(w)) return;
  Region part = VisibleRegionOf(w, false);
  part.Intersect(area);
  if (!part.Empty()) {
    RECT client = ClientInStore(w);
    // Moves the part from store to client coordinates, then unites. With the client at 4,23 the
    // part {14,33,24,43} becomes {10,10,20,20}; joined to an update of {0,0,5,5} it gives
    // {0,0,20,20}, more than either asked for.
    w.update = UnionRects(w.update, OffsetRectBy(part.Bounds(), -client.left, -client.top));
    w.erasePending = true;
    ++System().invalidations;
  }
  for (HWND child : w.children)
    if (Window* c = Find(child)) InvalidateTreeArea(*c, area);
}

void InvalidateInTopLevel(HWND anyWindow, const RECT& area) {
  if (Window* top = Find(TopLevelOf(anyWindow))) InvalidateTreeArea(*top, area);
}

void Dot(Surface& store, int x, int y, COLORREF colour) { store.Fill(RECT{x, y, x + 1, y + 1}, colour); }

void FillArea(Surface& store, const Region& area, COLORREF colour) {
  for (const RECT& r : area.Rects()) store.Fill(r, colour);
}

void DrawBox(Surface& store, const RECT& r) {
  if (IsRectEmpty(r)) return;
  store.Fill(r, kFrameGrey);
  store.Fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, kFrameShadow);
  store.Fill(RECT{r.right - 1, r.top, r.right, r.bottom}, kFrameShadow);
}

// A button of side 14 gives 8 steps, and both strokes cover columns 3 to 10, so they cross in the
// middle. An empty rectangle makes n negative and nothing is drawn, so the caller need not check.
void DrawCloseGlyph(Surface& store, const RECT& r) {
  int n = std::min(r.right - r.left, r.bottom - r.top) - 6;
  for (int i = 0; i < n; ++i) {
    Dot(store, r.left + 3 + i, r.top + 3 + i, kGlyph);
    Dot(store, r.right - 4 - i, r.top + 3 + i, kGlyph);
  }
}

// Row i of the triangle is 2i+1 pixels wide. A 16x16 button gives five rows of 1, 3, 5, 7 and 9
// pixels; for the down arrow the same rows are laid from the bottom up.
void DrawArrowGlyph(Surface& store, const RECT& r, bool up) {
  int cx = (r.left + r.right) / 2, h = (r.bottom - r.top) / 3;
  int y0 = (r.top + r.bottom) / 2 - h / 2;
  for (int i = 0; i < h; ++i) {
    int row = up ? y0 + i : y0 + h - 1 - i;
    store.Fill(RECT{cx - i, row, cx + i + 1, row + 1}, kGlyph);
  }
}

// Expects a top-level that has a store. Whether the caption looks active is read from
// System().active, so callers change that field before they repaint.
void PaintFrame(Window& w) {
  Surface& store = *w.store;
  FrameMetrics f = FrameOf(w);
  if (f.left == 0 && f.top == 0 && f.scrollWidth == 0) return;
  int width = store.Width(), height = store.Height();
  RECT whole{0, 0, width, height};
  Region furniture(whole);
  // The client area is left out, so repainting the frame on activation or a new title keeps what
  // the program has drawn.
  furniture.Subtract(ClientInStore(w));
  FillArea(store, furniture, kFrameGrey);
  if (f.left > 0) {
    store.Fill(RECT{0, 0, width, 1}, kFrameShadow);
    store.Fill(RECT{0, height - 1, width, height}, kFrameShadow);
    store.Fill(RECT{0, 0, 1, height}, kFrameShadow);
    store.Fill(RECT{width - 1, 0, width, height}, kFrameShadow);
  }
  FrameParts parts = FramePartsOf(w);
  bool active = System().active == w.handle;
  if (!IsRectEmpty(parts.band)) {
    store.Fill(parts.band, active ? kActiveCaption : kInactiveCaption);
    DrawBox(store, parts.close);
    DrawCloseGlyph(store, parts.close);
    DrawBox(store, parts.maximise);
    if (!IsRectEmpty(parts.maximise)) {
      RECT m = parts.maximise;
      store.Fill(RECT{m.left + 3, m.top + 3, m.right - 4, m.top + 5}, kGlyph);
      store.Fill(RECT{m.left + 3, m.bottom - 5, m.right - 4, m.bottom - 4}, kGlyph);
      store.Fill(RECT{m.left + 3, m.top + 3, m.left + 4, m.bottom - 4}, kGlyph);
      store.Fill(RECT{m.right - 5, m.top + 3, m.right - 4, m.bottom - 4}, kGlyph);
    }
    DrawBox(store, parts.minimise);
    if (!IsRectEmpty(parts.minimise)) {
      RECT m = parts.minimise;
      store.Fill(RECT{m.left + 3, m.bottom - 6, m.right - 4, m.bottom - 4}, kGlyph);
    }
    if (gCaptionPainter != nullptr) {
      // The title ends before the leftmost button present. With minimise starting at 150 and the
      // band at 4, the text gets x from 6 to 148.
      int right = parts.band.right;
      for (const RECT& box : {parts.close, parts.maximise, parts.minimise})
        if (!IsRectEmpty(box)) right = std::min<int>(right, box.left);
      RECT text{parts.band.left + 2, parts.band.top, right - 2, parts.band.bottom};
      gCaptionPainter(w.handle, w.store, text, active);
    }
  }
  if (!IsRectEmpty(parts.scroll)) {
    store.Fill(parts.scroll, kScrollTrack);
    DrawBox(store, parts.scrollUp);
    DrawArrowGlyph(store, parts.scrollUp, true);
    DrawBox(store, parts.scrollThumb);
    DrawBox(store, parts.scrollDown);
    DrawArrowGlyph(store, parts.scrollDown, false);
  }
}

void NotifyStoreChanged(const Window& top, const RECT& area) {
  if (Host* host = System().host) host->PixelsChanged(top.handle, area);
}

RECT WholeStore(const Window& w) { return RECT{0, 0, w.store->Width(), w.store->Height()}; }

// A store holds at most this much of a window (a size from a damaged settings file must not exhaust
// the memory): sides that 16-bit positions reach, and the pixels of a few large screens. Beyond it a
// window keeps its top-left part, and drawing past that is clipped.
constexpr int kMaxStoreSide = 32767;
constexpr long long kMaxStorePixels = 1LL << 25;

struct StoreSize {
  int width, height;
};

// The width is kept and the height gives way. A window of 32767x2000 would need 65,534,000 pixels,
// so its height is cut to 33,554,432 / 32767 = 1024. The window's own rect is not changed.
StoreSize StoreSizeOf(const Window& w) {
  int width = std::clamp(w.rect.right - w.rect.left, 0, kMaxStoreSide);
  int height = std::clamp(w.rect.bottom - w.rect.top, 0, kMaxStoreSide);
  if (width > 0 && static_cast<long long>(width) * height > kMaxStorePixels)
    height = static_cast<int>(kMaxStorePixels / width);
  return StoreSize{width, height};
}

// Each showing starts with a new store, so nothing drawn earlier comes back: the whole tree is
// invalidated to be painted again. The frame is in place before the host hears of the window.
void TopLevelBecameShown(Window& w) {
  StoreSize size = StoreSizeOf(w);
  w.store = std::make_shared<Surface>(size.width, size.height, SurfaceFormat::Colour24);
  w.store->Fill(kFrameGrey);
  PaintFrame(w);
  InvalidateTreeArea(w, WholeStore(w));
  if (Host* host = System().host) host->TopLevelShown(w.handle);
  NotifyStoreChanged(w, WholeStore(w));
}

// Contexts still open may share the old store, so the caller must let RefreshWindowContexts run
// afterwards.
void TopLevelBecameHidden(Window& w) {
  w.store.reset();
  ClearUpdates(w);
  if (Host* host = System().host) host->TopLevelHidden(w.handle);
}

// Reflects a change of a window's place, size, stacking or visibility in the stores, update areas
// and the host's view. `before` is the outer rectangle in the store before the change (empty when
// the window was not shown then).
void ReflectInStores(Window& w, bool wasShown, const RECT& before, bool sized, bool moved) {
  // Minimising and restoring arrive here as hiding and showing, because IsShown is false for a
  // minimised top-level.
  bool shown = IsShown(w);
  if (w.parent == 0) {
    if (shown && !wasShown) {
      TopLevelBecameShown(w);
    } else if (!shown && wasShown) {
      TopLevelBecameHidden(w);
    } else if (shown && sized) {
      StoreSize size = StoreSizeOf(w);
      w.store->Resize(size.width, size.height, kFrameGrey, true);
      PaintFrame(w);
      InvalidateTreeArea(w, WholeStore(w));
      if (Host* host = System().host) host->TopLevelPlaced(w.handle);
      NotifyStoreChanged(w, WholeStore(w));
    } else if (shown && moved) {
      // A pure move leaves the pixels valid, so only the host has to know.
      if (Host* host = System().host) host->TopLevelPlaced(w.handle);
    }
    return;
  }
  // A child has no store of its own. The old and new places are joined and invalidated in the
  // whole top-level, so that whatever was uncovered repaints. Going from {0,0,10,10} to
  // {50,0,60,10} invalidates {0,0,60,10}.
  RECT area = before;
  if (shown) area = UnionRects(area, OuterInStore(w));
  InvalidateInTopLevel(w.handle, area);
  if (!shown) ClearUpdates(w);
}

// ... and the device contexts held meanwhile follow.
void Reflect(Window& w, bool wasShown, const RECT& before, bool sized, bool moved) {
  // The stores must change first, because the refresh hands the contexts the store and visible
  // region that are current at that moment.
  ReflectInStores(w, wasShown, before, sized, moved);
  RefreshWindowContexts();
}

// Returns the list itself, not a copy, with the topmost window first. Callers edit it in place.
std::vector<HWND>& SiblingsOf(const Window& w) {
  if (w.parent != 0)
    if (Window* parent = Find(w.parent)) return parent->children;
  return System().topLevels;
}

// Owned windows stay above their owners.
void KeepOwnedAbove() {
  // Looks for an owned window that stands behind its owner and moves it directly in front, then
  // starts over because the positions have shifted. [A, B, P] with P owned by A becomes [P, A, B].
  auto& tops = System().topLevels;
  for (bool moved = true; moved;) {
    moved = false;
    for (std::size_t i = 0; i < tops.size() && !moved; ++i) {
      const Window* w = Find(tops[i]);
      if (w == nullptr || w->owner == 0) continue;
      auto owner = std::find(tops.begin(), tops.end(), w->owner);
      if (owner != tops.end() && owner < tops.begin() + static_cast<std::ptrdiff_t>(i)) {
        HWND h = tops[i];
        tops.erase(tops.begin() + static_cast<std::ptrdiff_t>(i));
        tops.insert(std::find(tops.begin(), tops.end(), w->owner), h);
        moved = true;
      }
    }
  }
}

// Places w in its siblings' Z order; returns whether the order changed.
bool Restack(Window& w, HWND insertAfter) {
  std::vector<HWND>& siblings = SiblingsOf(w);
  std::vector<HWND> before = siblings;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), w.handle), siblings.end());
  if (insertAfter == HWND_BOTTOM) {
    siblings.push_back(w.handle);
  } else {
    auto after = std::find(siblings.begin(), siblings.end(), insertAfter);
    // A window to insert after that is not among the siblings counts as HWND_TOP.
    siblings.insert(after == siblings.end() || insertAfter == HWND_TOP ? siblings.begin() : after + 1, w.handle);
  }
  if (w.parent == 0) {
    // Raising an owner raises what it owns with it.
    if (insertAfter == HWND_TOP) {
      auto& tops = System().topLevels;
      std::vector<HWND> owned;
      for (HWND h : tops)
        if (h != w.handle && InSubtreeOfOwner(h, w.handle)) owned.push_back(h);
      // Going backwards and putting each one in front keeps their mutual order. Raising W, the
      // owner of P and Q, in [X, P, Q, W] ends as [P, Q, W, X].
      for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        tops.erase(std::remove(tops.begin(), tops.end(), *it), tops.end());
        tops.insert(tops.begin(), *it);
      }
    }
    KeepOwnedAbove();
  }
  bool changed = before != siblings;
  if (changed && w.parent == 0)
    if (Host* host = System().host) host->TopLevelRestacked();
  return changed;
}

}  // namespace

// Follows the chain of owners, so indirect ownership counts, but a window is not in its own set.
// The guard ends the walk if the chain should ever form a loop.
bool InSubtreeOfOwner(HWND hwnd, HWND owner) {
  int guard = 0;
  for (const Window* w = Find(hwnd); w != nullptr && w->owner != 0 && guard < 10000; ++guard) {
    if (w->owner == owner) return true;
    w = Find(w->owner);
  }
  return false;
}

// Does nothing for children and for top-levels without a store, so callers may use it on a window
// that has just been hidden.
void RedrawFrame(HWND top) {
  Window* w = Find(top);
  if (w == nullptr || w->parent != 0 || !w->store) return;
  PaintFrame(*w);
  NotifyStoreChanged(*w, WholeStore(*w));
}

namespace {

void SetFocusTo(HWND hwnd);

// Picks the topmost shown, enabled window other than the one leaving. Without a candidate nothing
// stays active: the old window is repainted as inactive and told so, and the focus is dropped.
void ActivateNext(HWND leaving) {
  WindowSystem& s = System();
  for (HWND h : s.topLevels) {
    const Window* w = Find(h);
    if (h != leaving && w != nullptr && IsShown(*w) && (w->style & WS_DISABLED) == 0 && !w->destroying) {
      Activate(h, false);
      return;
    }
  }
  HWND old = s.active;
  s.active = 0;
  if (old != 0) {
    RedrawFrame(old);
    Send(old, WM_ACTIVATE, WA_INACTIVE, 0);
  }
  SetFocusTo(0);
}

void SetFocusTo(HWND hwnd) {
  WindowSystem& s = System();
  if (s.focus == hwnd) return;
  HWND old = s.focus;
  // Set before the messages go out, so a handler that calls GetFocus already sees the new window.
  s.focus = hwnd;
  if (old != 0 && Find(old) != nullptr) Send(old, WM_KILLFOCUS, hwnd, 0);
  // The WM_KILLFOCUS handler may have moved the focus or destroyed the new window. WM_SETFOCUS
  // goes out only if the focus is still where this call put it.
  if (hwnd != 0 && s.focus == hwnd && Find(hwnd) != nullptr) Send(hwnd, WM_SETFOCUS, old, 0);
}

}  // namespace

// Raises a top-level and makes it active. Whether it is shown or enabled is not tested here;
// callers decide that. The focus is not set here either, as it follows from the default processing
// of WM_ACTIVATE.
void Activate(HWND top, bool byClick) {
  WindowSystem& s = System();
  Window* w = Find(top);
  if (w == nullptr || w->parent != 0 || w->destroying) return;
  // Comes before the early return, because a window that is already active may still lie under
  // others.
  Restack(*w, HWND_TOP);
  if (s.active == top) return;
  HWND old = s.active;
  s.active = top;
  if (old != 0 && Find(old) != nullptr) {
    RedrawFrame(old);
    Send(old, WM_ACTIVATE, WA_INACTIVE, top);
  }
  RedrawFrame(top);
  // The old window's handler may have activated something else, and then this message would be out
  // of date.
  if (s.active == top) Send(top, WM_ACTIVATE, byClick ? WA_CLICKACTIVE : WA_ACTIVE, old);
}

// To be called once the window no longer counts as shown. The capture is dropped without a
// message. If the active top-level went, the next one is activated; if a child held the focus, it
// goes to the top-level while that is still shown.
void AfterHidden(Window& w) {
  WindowSystem& s = System();
  if (s.capture != 0 && InSubtree(s.capture, w.handle)) s.capture = 0;
  if (w.parent == 0 && s.active == w.handle) {
    ActivateNext(w.handle);
  } else if (s.focus != 0 && InSubtree(s.focus, w.handle)) {
    const Window* top = Find(TopLevelOf(w.handle));
    SetFocusTo(w.parent != 0 && top != nullptr && IsShown(*top) ? top->handle : 0);
  }
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Host

bool ChooseHost(Host* host) {
  WindowSystem& s = System();
  // Existing windows were announced to the host they were made under, so the host can change only
  // while there are none. A null host is accepted, but no window can then be created.
  if (!s.windows.empty()) return false;
  s.host = host;
  // The device capabilities describe the host's screen.
  if (host != nullptr)
    SetDeviceScreenSize(host->ScreenWidth(), host->ScreenHeight());
  else
    SetDeviceScreenSize(1024, 768);
  return true;
}

Host* CurrentHost() { return System().host; }

namespace {
// Unlike the caption painter, these two handlers stay set through ResetWindowSystem.
DisplayErrorHandler gDisplayErrorHandler = nullptr;
DisplayLostHandler gDisplayLostHandler = nullptr;
}  // namespace

void SetDisplayErrorHandlers(DisplayErrorHandler onError, DisplayLostHandler onLost) {
  gDisplayErrorHandler = onError;
  gDisplayLostHandler = onLost;
}

DisplayErrorHandler CurrentDisplayErrorHandler() { return gDisplayErrorHandler; }
DisplayLostHandler CurrentDisplayLostHandler() { return gDisplayLostHandler; }

// Without a host the screen counts as 1024x768, the same size ChooseHost gives the device
// capabilities. An index not listed gives 0.
int GetSystemMetrics(int index) {
  Host* host = System().host;
  switch (index) {
    case SM_CXSCREEN:
      return host != nullptr ? host->ScreenWidth() : 1024;
    case SM_CYSCREEN:
      return host != nullptr ? host->ScreenHeight() : 768;
    case SM_CXVSCROLL:
      return 16;
    case SM_CYCAPTION:
      return SystemCaptionHeight();
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace {

// Class names are compared without regard to case, so a class "Edit" blocks the registration of
// "EDIT".
WindowClass* FindClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& c : System().classes)
    if (strcasecmp(c->name.c_str(), name) == 0) return c.get();
  return nullptr;
}

constexpr std::size_t kMaxClassName = 255;

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr) return 0;
  std::size_t length = std::strlen(wc->lpszClassName);
  if (length == 0 || length > kMaxClassName || FindClass(wc->lpszClassName) != nullptr) return 0;
  WindowSystem& s = System();
  // The counter stops at 0xFFFF, which is never handed out, and registration fails from then on.
  // Unregistering a class does not free its number.
  if (s.nextAtom == 0xFFFF) return 0;
  // Held through a pointer because windows keep the address of their class, which must not move
  // when the list grows.
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->atom = s.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->brush = wc->hbrBackground;
  s.classes.push_back(std::move(c));
  return s.classes.back()->atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  WindowClass* c = FindClass(className);
  if (c == nullptr) return FALSE;
  WindowSystem& s = System();
  // Windows point straight at their class, so removing one still in use would leave them with a
  // dangling pointer.
  for (const auto& [h, w] : s.windows)
    if (w.cls == c) return FALSE;
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(), [&](const auto& p) { return p.get() == c; }),
                  s.classes.end());
  return TRUE;
}

DWORD GetClassLongA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  switch (index) {
    case GCL_HBRBACKGROUND:
      return w->cls->brush;
    case GCL_HCURSOR:
      return w->cls->cursor;
    case GCL_HICON:
      return w->cls->icon;
    default:
      return 0;
  }
}

// The value belongs to the class, so all its windows are affected. Nothing is repainted; a new
// brush is used from the next erase on. A result of 0 can mean failure or an old value of 0.
DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  DWORD* slot = nullptr;
  switch (index) {
    case GCL_HBRBACKGROUND:
      slot = &w->cls->brush;
      break;
    case GCL_HCURSOR:
      slot = &w->cls->cursor;
      break;
    case GCL_HICON:
      slot = &w->cls->icon;
      break;
    default:
      return 0;
  }
  DWORD old = *slot;
  *slot = static_cast<DWORD>(value);
  return old;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

HWND GetDesktopWindow() { return kWindowHandles | 1u; }

// Enters the record first, then sends the creation messages, and shows the window last. Each
// handler may destroy the window again, so the handle is looked up after each step and 0 is
// returned once it is gone.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE instance, std::uint32_t param) {
  WindowSystem& s = System();
  if (s.host == nullptr) return 0;
  WindowClass* c = FindClass(className);
  if (c == nullptr) return 0;
  HWND parentHandle = 0, owner = 0;
  if ((style & WS_CHILD) != 0) {
    Window* p = Find(parent);
    if (p == nullptr || p->destroying) return 0;
    parentHandle = parent;
  } else if (parent != 0) {
    if (Find(parent) == nullptr) return 0;
    // Any window may be named as parent, but ownership goes to its top-level, as children do not
    // own windows.
    owner = TopLevelOf(parent);
  }
  // Serials are not reused before a reset, so an old handle cannot come to name a newer window.
  // When they run out, creation fails.
  if (s.nextWindowSerial > kHandleSerialMask) return 0;
  HWND handle = kWindowHandles | s.nextWindowSerial++;
  Window& w = s.windows[handle];
  w.handle = handle;
  w.cls = c;
  w.title = windowName != nullptr ? windowName : "";
  // The window stays hidden while its creation messages run; the ShowWindow at the end sets
  // WS_VISIBLE and sends what belongs to it. The CREATESTRUCTA still carries the style as
  // requested.
  w.style = style & ~(WS_VISIBLE | WS_MINIMIZE);
  w.exStyle = exStyle;
  w.parent = parentHandle;
  w.owner = owner;
  w.rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  if (parentHandle != 0) {
    // A new child goes to the bottom of its siblings; a new top-level to the top.
    Find(parentHandle)->children.push_back(handle);
  } else {
    s.topLevels.insert(s.topLevels.begin(), handle);
    KeepOwnedAbove();
  }

  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LRESULT created;
  {
    // The inner block ends the record right after WM_CREATE. A handler that keeps the lParam finds
    // nothing under it later.
    ScopedRecord record(kCreateRecord, &cs);
    created = Send(handle, WM_CREATE, 0, record.Key());
  }
  // A handler answers -1 to refuse the window, which is then taken down in the normal way, with
  // WM_DESTROY.
  if (created == -1) {
    DestroyWindow(handle);
    return 0;
  }
  Window* made = Find(handle);
  if (made == nullptr) return 0;
  RECT client = ClientRectOf(*made);
  Send(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  if ((made = Find(handle)) == nullptr) return 0;
  POINT origin{made->rect.left + FrameOf(*made).left, made->rect.top + FrameOf(*made).top};
  Send(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if ((style & WS_VISIBLE) != 0) ShowWindow(handle, SW_SHOW);
  return Find(handle) != nullptr ? handle : 0;
}

namespace {

// The whole tree is marked before any message goes out. DestroyWindow, SetWindowPos, ShowWindow,
// SetParent and SetFocus refuse marked windows, so handlers cannot revive them halfway.
void MarkDestroying(Window& w) {
  w.destroying = true;
  for (HWND child : w.children)
    if (Window* c = Find(child)) MarkDestroying(*c);
}

// Parents hear WM_DESTROY before their children, and all records still exist meanwhile. The list
// of children is copied because a handler may change it.
void SendDestroyMessages(HWND hwnd) {
  Send(hwnd, WM_DESTROY, 0, 0);
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) SendDestroyMessages(child);
}

// Works from the leaves up: a child needs its parent's record to leave the list of siblings. The
// list is copied because each removal edits the original. No messages are sent here.
void RemoveRecords(HWND hwnd) {
  WindowSystem& s = System();
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  std::vector<HWND> children = w->children;
  for (HWND child : children) RemoveRecords(child);
  DropQueuedFor(hwnd);
  DropTimersFor(hwnd);
  if (s.focus == hwnd) s.focus = 0;
  if (s.capture == hwnd) s.capture = 0;
  if (s.active == hwnd) s.active = 0;
  // Read before the record is erased; the host is told only once the window is gone.
  bool topLevel = w->parent == 0;
  std::vector<HWND>& siblings = SiblingsOf(*w);
  siblings.erase(std::remove(siblings.begin(), siblings.end(), hwnd), siblings.end());
  s.windows.erase(hwnd);
  if (topLevel)
    if (Host* host = s.host) host->TopLevelDestroyed(hwnd);
}

}  // namespace

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->destroying) return FALSE;
  WindowSystem& s = System();
  // What the window owns goes first.
  std::vector<HWND> owned;
  // Collected first, because each destruction changes the list being walked. One that vanished in
  // the meantime just makes the inner call return FALSE.
  for (HWND h : s.topLevels)
    if (const Window* o = Find(h); o != nullptr && o->owner == hwnd) owned.push_back(h);
  for (HWND h : owned) DestroyWindow(h);
  // Handlers of the owned windows may have destroyed this one too, which counts as success.
  if ((w = Find(hwnd)) == nullptr || w->destroying) return TRUE;

  bool wasShown = IsShown(*w);
  RECT before = wasShown ? OuterInStore(*w) : RECT{};
  // The order from here matters: hide and update the screen, pass activation and focus on, send
  // WM_DESTROY while the handles still work, and remove the records last.
  MarkDestroying(*w);
  w->style &= ~WS_VISIBLE;
  if (wasShown) Reflect(*w, true, before, false, false);
  AfterHidden(*w);
  SendDestroyMessages(hwnd);
  RemoveRecords(hwnd);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Placement and visibility

namespace {

// Client origin as WM_MOVE reports it: screen coordinates for a top-level, the parent's client
// coordinates for a child.
POINT ClientOriginParam(const Window& w) {
  FrameMetrics f = FrameOf(w);
  return POINT{w.rect.left + f.left, w.rect.top + f.top};
}

// State taken before a change. Reflect needs the old visibility and place in the store,
// SendPosChanged the old client size and origin.
struct PlacementBefore {
  bool shown;
  RECT outerInStore;
  RECT rect;
  RECT client;
  POINT clientOrigin;
};

PlacementBefore Snapshot(const Window& w) {
  bool shown = IsShown(w);
  return PlacementBefore{shown, shown ? OuterInStore(w) : RECT{}, w.rect, ClientRectOf(w), ClientOriginParam(w)};
}

void SendPosChanged(HWND hwnd, HWND insertAfter, UINT flags, const PlacementBefore& before) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  RECT client = ClientRectOf(*w);
  POINT origin = ClientOriginParam(*w);
  // Compares the client area and not the request. Minimising passes SWP_NOSIZE, yet the client
  // area shrinks to nothing, so this flag stays off and the default processing sends WM_SIZE.
  if (client.right == before.client.right && client.bottom == before.client.bottom) flags |= SWP_NOCLIENTSIZE;
  if (origin.x == before.clientOrigin.x && origin.y == before.clientOrigin.y) flags |= SWP_NOCLIENTMOVE;
  WINDOWPOS pos;
  pos.hwnd = hwnd;
  pos.hwndInsertAfter = insertAfter;
  pos.x = w->rect.left;
  pos.y = w->rect.top;
  pos.cx = w->rect.right - w->rect.left;
  pos.cy = w->rect.bottom - w->rect.top;
  pos.flags = flags;
  // Lives to the end of the function, so the handler can reach pos through the lParam for the
  // whole call.
  ScopedRecord record(kWindowPosRecord, &pos);
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, record.Key());
}

// Only top-levels can be minimised, and a minimised one is left alone. The rect is not touched,
// which is how Restore finds the old place and size.
void Minimise(Window& w, bool activateNext) {
  HWND hwnd = w.handle;
  if (w.parent != 0 || w.iconic) return;
  if ((w.style & WS_VISIBLE) == 0) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (Find(hwnd) == nullptr) return;
  }
  PlacementBefore before = Snapshot(w);
  w.iconic = true;
  w.style |= WS_VISIBLE | WS_MINIMIZE;
  Reflect(w, before.shown, before.outerInStore, false, false);
  if (activateNext) AfterHidden(w);
  SendPosChanged(hwnd, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, before);
}

void Restore(Window& w, bool activate) {
  HWND hwnd = w.handle;
  PlacementBefore before = Snapshot(w);
  // Cleared before Reflect, which then finds the window shown again and gives it a new store.
  w.iconic = false;
  w.style = (w.style | WS_VISIBLE) & ~WS_MINIMIZE;
  Reflect(w, before.shown, before.outerInStore, false, false);
  if (activate) Activate(hwnd, false);
  SendPosChanged(hwnd, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, before);
}

}  // namespace

// Changes the record first, then brings stores and host up to date, and only then sends messages.
// WM_WINDOWPOSCHANGED goes out even when nothing changed.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->destroying) return FALSE;
  // When both flags are given, showing wins.
  if ((flags & SWP_SHOWWINDOW) != 0) flags &= ~SWP_HIDEWINDOW;
  PlacementBefore before = Snapshot(*w);
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  RECT r = w->rect;
  if ((flags & SWP_NOMOVE) == 0) r = OffsetRectBy(r, x - r.left, y - r.top);
  if ((flags & SWP_NOSIZE) == 0) {
    // Measured from the new left and top, so a move and a resize in one call do not disturb each
    // other. Negative sizes become 0.
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  bool restacked = (flags & SWP_NOZORDER) == 0 && Restack(*w, insertAfter);
  if ((flags & SWP_SHOWWINDOW) != 0) w->style |= WS_VISIBLE;
  if ((flags & SWP_HIDEWINDOW) != 0) w->style &= ~WS_VISIBLE;
  bool showing = !wasVisible && (w->style & WS_VISIBLE) != 0;
  bool hiding = wasVisible && (w->style & WS_VISIBLE) == 0;
  // A window that was not shown and still is not has no pixels to update; only its record changes.
  if (before.shown || IsShown(*w)) {
    if (w->parent == 0 || moved || sized || restacked || showing || hiding)
      Reflect(*w, before.shown, before.outerInStore, sized, moved);
  }
  if (hiding) AfterHidden(*w);
  // Passing on activation or focus sends messages whose handlers may destroy the window. The
  // change itself was made, so this is still a success.
  if ((w = Find(hwnd)) == nullptr) return TRUE;
  if (w->parent == 0 && (flags & SWP_NOACTIVATE) == 0 && IsShown(*w)) Activate(hwnd, false);
  SendPosChanged(hwnd, insertAfter, flags, before);
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->destroying) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0 ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE:
      // Hiding a hidden window sends nothing.
      if (!wasVisible) return FALSE;
      Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      Minimise(*w, true);
      return wasVisible;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // Only a minimised window needs restoring. Any other goes on to the ordinary showing below.
      if (w->iconic) {
        if (!wasVisible) {
          Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
          if ((w = Find(hwnd)) == nullptr) return wasVisible;
        }
        Restore(*w, true);
        return wasVisible;
      }
      break;
    default:
      break;
  }
  bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (!wasVisible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (Find(hwnd) == nullptr) return wasVisible;
    SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | (activate ? 0u : SWP_NOACTIVATE));
  } else if (activate && w->parent == 0 && IsShown(*w)) {
    Activate(hwnd, false);
  }
  return wasVisible;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr ? TRUE : FALSE; }

// Unlike IsShown, this ignores the minimised state: a minimised top-level still counts as visible.
BOOL IsWindowVisible(HWND hwnd) {
  for (const Window* w = Find(hwnd); w != nullptr; w = w->parent != 0 ? Find(w->parent) : nullptr) {
    if ((w->style & WS_VISIBLE) == 0) return FALSE;
    if (w->parent == 0) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w != nullptr && (w->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  const Window* w = Find(hwnd);
  return w != nullptr && w->iconic ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr || w->destroying) return FALSE;
  // For a shown top-level, coming to the top includes activation. Children and hidden windows are
  // only restacked.
  if (w->parent == 0 && IsShown(*w)) {
    Activate(hwnd, false);
    return TRUE;
  }
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Changes the title without sending a message. Only a top-level shows its title, so only there the
// frame is repainted and the host told.
BOOL SetWindowTextA(HWND hwnd, const char* text) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  w->title = text != nullptr ? text : "";
  if (w->parent == 0) {
    RedrawFrame(hwnd);
    if (Host* host = System().host) host->TopLevelRetitled(hwnd);
  }
  return TRUE;
}

// size includes the ending zero: "Window" into 5 bytes gives "Wind" and returns 4. The buffer is
// emptied even when the handle is unknown.
int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  const Window* w = Find(hwnd);
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (w == nullptr) return 0;
  int n = static_cast<int>(std::min<std::size_t>(w->title.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, w->title.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Find(child);
  if (w == nullptr || w->destroying) return 0;
  Window* np = newParent != 0 ? Find(newParent) : nullptr;
  // A new parent inside the window's own subtree would close a loop, and the walks up to the
  // top-level would never end.
  if (newParent != 0 && (np == nullptr || np->destroying || InSubtree(newParent, child))) return 0;
  HWND oldParent = w->parent;
  // Visibility, top-level and place are noted before the link changes, since afterwards they would
  // be worked out through the new parent.
  bool wasShown = IsShown(*w);
  HWND oldTop = TopLevelOf(child);
  RECT before = wasShown ? OuterInStore(*w) : RECT{};
  // A top-level that becomes a child gives up its store and draws into that of its new top-level.
  if (oldParent == 0 && wasShown) TopLevelBecameHidden(*w);
  std::vector<HWND>& oldSiblings = SiblingsOf(*w);
  oldSiblings.erase(std::remove(oldSiblings.begin(), oldSiblings.end(), child), oldSiblings.end());
  w->parent = newParent;
  if (np != nullptr) {
    // The window comes out on top of its new siblings, while a newly created child goes to the
    // bottom. Its rect keeps its numbers, now read in the new parent's client area.
    np->children.insert(np->children.begin(), child);
  } else {
    System().topLevels.insert(System().topLevels.begin(), child);
    KeepOwnedAbove();
  }
  if (oldParent != 0 && wasShown) InvalidateInTopLevel(oldTop, before);
  if (IsShown(*w)) {
    if (newParent == 0)
      TopLevelBecameShown(*w);
    else
      InvalidateInTopLevel(child, OuterInStore(*w));
  } else {
    ClearUpdates(*w);
    if (wasShown) AfterHidden(*w);
  }
  RefreshWindowContexts();
  // A former top-level had no parent, but 0 would mean failure, so the desktop's handle stands for
  // it.
  return oldParent != 0 ? oldParent : GetDesktopWindow();
}

HWND GetParent(HWND hwnd) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  // For a top-level this is the owner, so 0 means either an unknown handle or a window with
  // neither.
  return w->parent != 0 ? w->parent : w->owner;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0 ? TRUE : FALSE;
  // Already in the requested state: enable TRUE with wasDisabled FALSE, or the reverse. No
  // WM_ENABLE is sent then.
  if ((enable != FALSE) == (wasDisabled == FALSE)) return wasDisabled;
  if (enable != FALSE) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    WindowSystem& s = System();
    // A disabled window must not go on receiving input, so capture and focus leave its whole
    // subtree before WM_ENABLE is sent.
    if (s.capture != 0 && InSubtree(s.capture, hwnd)) s.capture = 0;
    if (s.focus != 0 && InSubtree(s.focus, hwnd)) SetFocusTo(0);
  }
  Send(hwnd, WM_ENABLE, enable != FALSE ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  const Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  *rect = ClientRectOf(*w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  const Window* w = Find(hwnd);
  if (w == nullptr || rect == nullptr) return FALSE;
  // A child's rect is relative to its parent, so it is shifted to its screen origin; for a
  // top-level the shift is 0.
  POINT o = ScreenOrigin(*w, false);
  *rect = OffsetRectBy(w->rect, o.x - w->rect.left, o.y - w->rect.top);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  const Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = ScreenOrigin(*w, true);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  const Window* w = Find(hwnd);
  if (w == nullptr || point == nullptr) return FALSE;
  POINT o = ScreenOrigin(*w, true);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Focus, capture, activation

HWND SetFocus(HWND hwnd) {
  WindowSystem& s = System();
  HWND old = s.focus;
  if (hwnd == 0) {
    SetFocusTo(0);
    return old;
  }
  const Window* w = Find(hwnd);
  if (w == nullptr || w->destroying || (w->style & WS_DISABLED) != 0) return 0;
  if (s.focus == hwnd) return hwnd;
  HWND top = TopLevelOf(hwnd);
  // The focus belongs in the active top-level, so that is activated first if it is shown.
  if (s.active != top) {
    const Window* t = Find(top);
    if (t != nullptr && IsShown(*t)) Activate(top, false);
  }
  // Read again, because the activation may already have moved the focus. The caller gets the
  // window that held it just before this change.
  old = s.focus;
  SetFocusTo(hwnd);
  return old;
}

HWND GetFocus() { return System().focus; }

HWND GetActiveWindow() { return System().active; }

// The window that loses the capture gets no message. For an unknown handle the result is 0 and the
// capture stays where it was.
HWND SetCapture(HWND hwnd) {
  WindowSystem& s = System();
  HWND old = s.capture;
  if (Find(hwnd) == nullptr) return 0;
  s.capture = hwnd;
  return old;
}

BOOL ReleaseCapture() {
  System().capture = 0;
  return TRUE;
}

HWND GetCapture() { return System().capture; }

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  *point = System().cursor;
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// Replaces the update area with the full client area and goes on into the children, while
// InvalidateRect with a handle touches that one window only.
void InvalidateWhole(Window& w) {
  if (!IsShown(w)) return;
  w.update = ClientRectOf(w);
  w.erasePending = !IsRectEmpty(w.update);
  ++System().invalidations;
  for (HWND child : w.children)
    if (Window* c = Find(child)) InvalidateWhole(*c);
}

void EraseUpdate(Window& w) {
  // Cleared even when the class has no usable brush, so the same area is not tried again and
  // again.
  w.erasePending = false;
  COLORREF colour;
  if (!BrushColour(w.cls->brush, &colour)) return;
  Window* top = Find(TopLevelOf(w.handle));
  if (top == nullptr || !top->store) return;
  Region area = VisibleRegionOf(w, false);
  RECT client = ClientInStore(w);
  // The update area is kept in client coordinates and the visible region in store coordinates, so
  // it is shifted before the two are intersected.
  area.Intersect(OffsetRectBy(w.update, client.left, client.top));
  FillArea(*top->store, area, colour);
  if (!area.Empty()) NotifyStoreChanged(*top, area.Bounds());
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (hwnd == 0) {
    for (HWND top : System().topLevels)
      if (Window* w = Find(top)) InvalidateWhole(*w);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  // Nothing needs to be remembered for a window that is not shown, as showing it invalidates it
  // anyway.
  if (!IsShown(*w)) return TRUE;
  RECT client = ClientRectOf(*w);
  RECT r = IntersectRects(rect != nullptr ? *rect : client, client);
  if (IsRectEmpty(r)) return TRUE;
  w->update = UnionRects(w->update, r);
  // Passing FALSE does not cancel an erase that an earlier call asked for.
  if (erase != FALSE) w->erasePending = true;
  ++System().invalidations;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  RECT& u = w->update;
  RECT common = rect != nullptr ? IntersectRects(*rect, u) : u;
  bool coversAll = common.left == u.left && common.top == u.top && common.right == u.right && common.bottom == u.bottom;
  if (rect == nullptr || coversAll) {
    u = RECT{};
  } else {
    // The update area is one rectangle: a validated band across its whole width or height
    // shrinks it; any other part stays to be painted.
    const RECT& v = *rect;
    bool fullWidth = v.left <= u.left && v.right >= u.right;
    bool fullHeight = v.top <= u.top && v.bottom >= u.bottom;
    // With an update area of {0,0,100,50}, validating {0,0,100,20} leaves {0,20,100,50}.
    // Validating {10,0,90,20} changes nothing, because the rest would not be a rectangle.
    if (fullWidth && v.top <= u.top && v.bottom > u.top) u.top = v.bottom;
    else if (fullWidth && v.bottom >= u.bottom && v.top < u.bottom) u.bottom = v.top;
    else if (fullHeight && v.left <= u.left && v.right > u.left) u.left = v.right;
    else if (fullHeight && v.right >= u.right && v.left < u.right) u.right = v.left;
    if (IsRectEmpty(u)) u = RECT{};
  }
  if (IsRectEmpty(u)) w->erasePending = false;
  return TRUE;
}

// Only reports and, if asked, erases. The update area stays until ValidateRect or BeginPaint takes
// it.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Window* w = Find(hwnd);
  if (w == nullptr) return FALSE;
  if (rect != nullptr) *rect = w->update;
  bool pending = !IsRectEmpty(w->update);
  if (pending && erase != FALSE && w->erasePending) EraseUpdate(*w);
  return pending ? TRUE : FALSE;
}

// Notes the area, erases it and validates before opening the context. Whatever is invalidated
// while the program paints therefore starts a new update area and is not lost.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  Window* w = Find(hwnd);
  if (w == nullptr || paint == nullptr) return 0;
  paint->rcPaint = IntersectRects(w->update, ClientRectOf(*w));
  // Must run before the update area is emptied, as EraseUpdate reads it.
  if (w->erasePending && !IsRectEmpty(w->update)) EraseUpdate(*w);
  paint->fErase = FALSE;
  w->update = RECT{};
  w->erasePending = false;
  WindowContext kind;
  kind.hwnd = hwnd;
  kind.painting = true;
  kind.paint = paint->rcPaint;
  paint->hdc = OpenWindowContext(kind);
  return paint->hdc;
}

// Succeeds for any existing window, even if the context was closed before. The update area needs
// no care here, since BeginPaint has emptied it.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (Find(hwnd) == nullptr || paint == nullptr) return FALSE;
  CloseWindowContext(paint->hdc);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Routines for device contexts and hosts

HWND TopLevelWindowOf(HWND hwnd) { return TopLevelOf(hwnd); }

// Gives nullptr while the top-level is hidden or minimised. A caller that keeps the pointer keeps
// those pixels alive, even after the window has moved on to a new store.
std::shared_ptr<Surface> TopLevelPixels(HWND hwnd) {
  Window* top = Find(TopLevelOf(hwnd));
  if (top == nullptr) return nullptr;
  return top->store;
}

POINT WindowOriginInStore(HWND hwnd, bool wholeWindow) {
  const Window* w = Find(hwnd);
  if (w == nullptr) return POINT{};
  RECT r = wholeWindow ? OuterInStore(*w) : ClientInStore(*w);
  return POINT{r.left, r.top};
}

Region VisibleRegion(HWND hwnd, bool wholeWindow) {
  const Window* w = Find(hwnd);
  return w != nullptr ? VisibleRegionOf(*w, wholeWindow) : Region();
}

void NotifyPixelsChanged(HWND hwnd, const RECT& area) {
  if (const Window* top = Find(TopLevelOf(hwnd))) NotifyStoreChanged(*top, area);
}

void SetCaptionTextPainter(CaptionTextPainter painter) { gCaptionPainter = painter; }

std::vector<HWND> ShownTopLevelsBottomUp() {
  std::vector<HWND> shown;
  const auto& tops = System().topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    if (const Window* w = Find(*it); w != nullptr && IsShown(*w)) shown.push_back(*it);
  return shown;
}

namespace {

// A point on the frame belongs to the window itself. Otherwise the children are tried from the top
// down, and the first one hit decides. Hidden and disabled children are passed over, so the point
// goes to a sibling below or to the parent.
HWND DeepestChildAt(const Window& w, int x, int y) {
  POINT o = ScreenOrigin(w, true);
  RECT client = OffsetRectBy(ClientRectOf(w), o.x, o.y);
  if (!PointInRect(client, x, y)) return w.handle;
  for (HWND child : w.children) {
    const Window* c = Find(child);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0) continue;
    POINT co = ScreenOrigin(*c, false);
    RECT outer = OffsetRectBy(c->rect, co.x - c->rect.left, co.y - c->rect.top);
    if (PointInRect(outer, x, y)) return DeepestChildAt(*c, x, y);
  }
  return w.handle;
}

}  // namespace

HWND WindowFromScreenPoint(int x, int y) {
  for (HWND top : System().topLevels) {
    const Window* w = Find(top);
    if (w == nullptr || !IsShown(*w) || !PointInRect(w->rect, x, y)) continue;
    // A disabled top-level still covers what lies beneath, so the search ends here and does not go
    // on to the next window.
    if ((w->style & WS_DISABLED) != 0) return 0;
    return DeepestChildAt(*w, x, y);
  }
  return 0;
}

// Finds a screen point that a hit test answers with the given part. It returns false, leaving
// *point alone, when the window lacks that part.
bool FramePartPoint(HWND hwnd, LRESULT part, POINT* point) {
  const Window* w = Find(hwnd);
  if (w == nullptr || w->parent != 0 || !IsShown(*w) || point == nullptr) return false;
  FrameParts p = FramePartsOf(*w);
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  RECT target{};
  switch (part) {
    case HTCAPTION: {
      int right = p.band.right;
      for (const RECT& box : {p.close, p.maximise, p.minimise})
        if (!IsRectEmpty(box)) right = std::min<int>(right, box.left);
      target = RECT{p.band.left, p.band.top, right, p.band.bottom};
      break;
    }
    case HTCLOSE: target = p.close; break;
    case HTMINBUTTON: target = p.minimise; break;
    case HTMAXBUTTON: target = p.maximise; break;
    case HTVSCROLL: target = p.scrollDown; break;
    // The edge targets are two pixels deep at the middle of each side. For the left edge the
    // centre taken below is x = (0 + 2) / 2 = 1.
    case HTLEFT: target = RECT{0, height / 2, 2, height / 2 + 1}; break;
    case HTRIGHT: target = RECT{width - 2, height / 2, width, height / 2 + 1}; break;
    case HTTOP: target = RECT{width / 2, 0, width / 2 + 1, 2}; break;
    case HTBOTTOM: target = RECT{width / 2, height - 2, width / 2 + 1, height}; break;
    case HTTOPLEFT: target = RECT{0, 0, 2, 2}; break;
    case HTTOPRIGHT: target = RECT{width - 2, 0, width, 2}; break;
    case HTBOTTOMLEFT: target = RECT{0, height - 2, 2, height}; break;
    case HTBOTTOMRIGHT: target = RECT{width - 2, height - 2, width, height}; break;
    default: return false;
  }
  if (IsRectEmpty(target)) return false;
  POINT at{w->rect.left + (target.left + target.right) / 2, w->rect.top + (target.top + target.bottom) / 2};
  // The frame geometry alone does not say how a point is answered, so the result is checked
  // against HitTest before it is given out.
  if (HitTest(*w, at.x, at.y) != part) return false;
  *point = at;
  return true;
}

void ActivateFromHost(HWND topLevel) {
  WindowSystem& s = System();
  // 0 means that none of our windows is active any more.
  if (topLevel == 0) {
    HWND old = s.active;
    if (old == 0) return;
    s.active = 0;
    RedrawFrame(old);
    Send(old, WM_ACTIVATE, WA_INACTIVE, 0);
    // The WM_ACTIVATE handler may have activated a window again; its focus must then stay.
    if (s.active == 0) SetFocusTo(0);
    return;
  }
  const Window* w = Find(topLevel);
  if (w == nullptr || w->parent != 0 || w->destroying || !IsShown(*w) || (w->style & WS_DISABLED) != 0) return;
  if (s.active != topLevel) Activate(topLevel, false);
}

WINDOWPOS* WindowPosFromLParam(LPARAM lParam) {
  return static_cast<WINDOWPOS*>(RecordOf(lParam, kWindowPosRecord));
}

MINMAXINFO* MinMaxInfoFromLParam(LPARAM lParam) {
  return static_cast<MINMAXINFO*>(RecordOf(lParam, kMinMaxRecord));
}

CREATESTRUCTA* CreateStructFromLParam(LPARAM lParam) {
  return static_cast<CREATESTRUCTA*>(RecordOf(lParam, kCreateRecord));
}

// Starts over with no windows, classes or host. Windows get no WM_DESTROY; only the host is told
// which top-levels are gone.
void ResetWindowSystem() {
  CloseAllWindowContexts();
  WindowSystem& s = System();
  Host* host = s.host;
  // Host and handles are saved because the assignment below wipes them. The contexts were closed
  // before it, since their list is part of the same state.
  std::vector<HWND> tops = s.topLevels;
  s = WindowSystem{};
  if (host != nullptr)
    for (HWND h : tops) host->TopLevelDestroyed(h);
  ClearQueue();
  ResetProcessSettings();
  gCaptionPainter = nullptr;
}

}  // namespace w32
