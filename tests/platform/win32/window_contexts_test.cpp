// Device contexts of windows: where they draw in the top-level's store, what clips them, how they
// follow their window, and what the host is told.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/logging_window.hpp"

namespace {

using namespace tirmex_test;

constexpr COLORREF kInk = RGB(200, 0, 0);
constexpr COLORREF kPaintMark = RGB(0, 160, 0);
// With a 20-pixel caption the client area starts 4 right of and 23 below the outer corner.
constexpr POINT kClient{4, 23};

class WindowContexts : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    ink = CreateSolidBrush(kInk);
  }
  void TearDown() override {
    WindowTest::TearDown();
    DeleteObject(ink);
  }

  HWND ShownTop(int w, int h, const char* title = "") {
    HWND t = CreateWindowExA(0, "top", title, kTopStyle, 0, 0, w, h, 0, 0, 0, 0);
    ShowWindow(t, SW_SHOW);
    return t;
  }
  HWND ShownChild(HWND parent, int x, int y, int w, int h) {
    HWND c = Child(parent, x, y, w, h);
    ShowWindow(c, SW_SHOW);
    return c;
  }
  // Fills a rectangle of a window's client area through its own context.
  void FillThroughGetDC(HWND hwnd, RECT r) {
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, 0u);
    FillRect(dc, &r, ink);
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  }
  // The pixel at a point of the top-level's store; black when it keeps no store.
  static COLORREF StoreAt(HWND top, int x, int y) {
    std::shared_ptr<Surface> store = TopLevelPixels(top);
    return store ? store->Pixel(x, y) : RGB(0, 0, 0);
  }
  // WM_PAINT fills a small square at the client's corner, so that a test sees what was painted anew.
  void PaintMarks() {
    hook = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (m != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH mark = CreateSolidBrush(kPaintMark);
      RECT r{0, 0, 6, 6};
      FillRect(dc, &r, mark);
      EndPaint(h, &ps);
      DeleteObject(mark);
      paints.push_back(PaintSeen{h, ps.rcPaint, 0});
      return 0;
    };
  }

  HBRUSH ink = 0;
};

TEST_F(WindowContexts, OriginsOfClientAndWholeWindowContexts) {
  HWND top = ShownTop(200, 150);
  HWND child = ShownChild(top, 30, 20, 60, 40);
  Pump();
  struct Case {
    const char* what;
    HWND hwnd;
    bool whole;
    POINT at;  // where the context's (2, 3) lands in the store
  };
  const Case cases[] = {
      {"top-level client", top, false, {kClient.x + 2, kClient.y + 3}},
      {"top-level whole window", top, true, {2, 3}},
      {"child client", child, false, {kClient.x + 32, kClient.y + 23}},
      {"child whole window", child, true, {kClient.x + 32, kClient.y + 23}},  // a child has no frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = c.whole ? GetWindowDC(c.hwnd) : GetDC(c.hwnd);
    ASSERT_NE(dc, 0u);
    const COLORREF colour = RGB(10, 20, static_cast<int>(&c - cases));
    EXPECT_EQ(SetPixel(dc, 2, 3, colour), colour);
    EXPECT_EQ(StoreAt(top, c.at.x, c.at.y), colour);
    EXPECT_EQ(GetPixel(dc, 2, 3), colour);
    EXPECT_EQ(ReleaseDC(c.hwnd, dc), 1);
  }
  // A client context never reaches the frame; the whole-window one does.
  const COLORREF frame = StoreAt(top, 1, 1);
  FillThroughGetDC(top, RECT{-50, -50, 500, 500});
  EXPECT_EQ(StoreAt(top, 1, 1), frame);
  EXPECT_EQ(StoreAt(top, kClient.x - 1, kClient.y + 5), frame);
  EXPECT_EQ(StoreAt(top, kClient.x, kClient.y), kInk);
  HDC whole = GetWindowDC(top);
  RECT all{0, 0, 200, 150};
  FillRect(whole, &all, ink);
  ReleaseDC(top, whole);
  EXPECT_EQ(StoreAt(top, 1, 1), kInk);
}

TEST_F(WindowContexts, AChildsDrawingNeverReachesASiblingAboveIt) {
  HWND top = ShownTop(300, 200);
  HWND lower = ShownChild(top, 10, 10, 100, 80);
  HWND upper = ShownChild(top, 60, 40, 100, 80);  // a new child goes to the bottom: raise it
  SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShownChild(lower, 5, 5, 20, 20);  // at 15..35 in the parent's client area
  Pump();
  auto at = [&](int cx, int cy) { return StoreAt(top, kClient.x + cx, kClient.y + cy); };

  // Through GetDC: never on the sibling above, its own child or outside itself.
  FillThroughGetDC(lower, RECT{-1000000, -1000000, 1000000, 1000000});
  EXPECT_EQ(at(50, 30), kInk);         // its own area
  EXPECT_EQ(at(59, 89), kInk);         // its last row, just left of the sibling
  EXPECT_EQ(at(80, 60), kChildBrush);  // under the sibling above
  EXPECT_EQ(at(60, 40), kChildBrush);  // the sibling's corner
  EXPECT_EQ(at(20, 20), kChildBrush);  // under its own child
  EXPECT_EQ(at(5, 5), kTopBrush);      // outside it, in the parent
  EXPECT_EQ(at(115, 20), kTopBrush);

  // Through its own paint, when both repaint.
  const COLORREF painted = RGB(0, 0, 200);
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT || h != lower) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH b = CreateSolidBrush(painted);
    RECT r{0, 0, 100, 80};
    FillRect(dc, &r, b);
    EndPaint(h, &ps);
    DeleteObject(b);
    return 0;
  };
  InvalidateRect(lower, nullptr, TRUE);
  InvalidateRect(upper, nullptr, TRUE);
  Pump();
  EXPECT_EQ(at(50, 30), painted);
  EXPECT_EQ(at(80, 60), kChildBrush);
  hook = nullptr;

  // The parent's context leaves its children alone (the layer's windows clip their children).
  const COLORREF parentInk = RGB(1, 2, 3);
  HBRUSH parentBrush = CreateSolidBrush(parentInk);
  HDC dc = GetDC(top);
  RECT all{0, 0, 300, 200};
  FillRect(dc, &all, parentBrush);
  ReleaseDC(top, dc);
  EXPECT_EQ(at(200, 150), parentInk);
  EXPECT_EQ(at(50, 30), painted);
  EXPECT_EQ(at(80, 60), kChildBrush);

  // A context held while the siblings swap places follows the new order.
  HDC held = GetDC(upper);
  SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  RECT whole{0, 0, 100, 80};
  FillRect(held, &whole, parentBrush);
  ReleaseDC(upper, held);
  DeleteObject(parentBrush);
  EXPECT_EQ(at(80, 60), kChildBrush);   // lower is above now and keeps its pixels
  EXPECT_EQ(at(150, 100), parentInk);   // upper where nothing covers it
  EXPECT_EQ(at(110, 90), parentInk);    // just past lower's corner
  EXPECT_EQ(at(109, 89), kChildBrush);
}

TEST_F(WindowContexts, NothingDrawnIntoAHiddenWindowSurvivesItsNextShow) {
  PaintMarks();
  // A hidden top-level's context draws nowhere, and its next show erases and paints anew.
  HWND top = CreateWindowExA(0, "top", "", kTopStyle, 0, 0, 200, 150, 0, 0, 0, 0);
  HDC early = GetDC(top);
  ASSERT_NE(early, 0u);
  RECT all{0, 0, 200, 150};
  EXPECT_EQ(FillRect(early, &all, ink), 1);
  EXPECT_EQ(GetPixel(early, 10, 10), CLR_INVALID);
  ShowWindow(top, SW_SHOW);
  ClearLog();
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(StoreAt(top, kClient.x + 2, kClient.y + 2), kPaintMark);
  EXPECT_EQ(StoreAt(top, kClient.x + 50, kClient.y + 50), kTopBrush);
  // The early context now follows the shown window; drawn into and hidden, then shown again.
  EXPECT_EQ(FillRect(early, &all, ink), 1);
  EXPECT_EQ(StoreAt(top, kClient.x + 50, kClient.y + 50), kInk);
  ShowWindow(top, SW_HIDE);
  EXPECT_EQ(TopLevelPixels(top), nullptr);
  EXPECT_EQ(FillRect(early, &all, ink), 1);  // while hidden: nowhere
  EXPECT_EQ(ReleaseDC(top, early), 1);
  ShowWindow(top, SW_SHOW);
  ClearLog();
  Pump();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(StoreAt(top, kClient.x + 2, kClient.y + 2), kPaintMark);
  EXPECT_EQ(StoreAt(top, kClient.x + 50, kClient.y + 50), kTopBrush);

  // A hidden child's context leaves its parent's pixels alone; its show erases it in its own colour.
  HWND child = Child(top, 40, 40, 60, 50);
  FillThroughGetDC(child, RECT{0, 0, 60, 50});
  EXPECT_EQ(StoreAt(top, kClient.x + 50, kClient.y + 50), kTopBrush);
  ShowWindow(child, SW_SHOW);
  ClearLog();
  Pump();
  EXPECT_EQ(StoreAt(top, kClient.x + 70, kClient.y + 70), kChildBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 42, kClient.y + 42), kPaintMark);
  // Hidden again: the parent paints over where it was, and drawing into it changes nothing.
  ShowWindow(child, SW_HIDE);
  Pump();
  FillThroughGetDC(child, RECT{0, 0, 60, 50});
  EXPECT_EQ(StoreAt(top, kClient.x + 70, kClient.y + 70), kTopBrush);
  // Minimised, the top-level keeps nothing; restored, it is painted anew.
  ShowWindow(top, SW_MINIMIZE);
  FillThroughGetDC(top, RECT{0, 0, 200, 150});
  ShowWindow(top, SW_RESTORE);
  ClearLog();
  Pump();
  EXPECT_EQ(StoreAt(top, kClient.x + 50, kClient.y + 50), kTopBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 2, kClient.y + 2), kPaintMark);
}

TEST_F(WindowContexts, PaintContextDrawsOnlyTheUpdateAreaAndSelectedRegionsClipFurther) {
  HWND top = ShownTop(200, 150);
  Pump();
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    EXPECT_EQ(ps.hdc, dc);
    RECT r{0, 0, 200, 150};
    FillRect(dc, &r, ink);
    EXPECT_TRUE(EndPaint(h, &ps));
    EXPECT_EQ(ReleaseDC(h, dc), 0);  // EndPaint ended it
    return 0;
  };
  RECT part{20, 30, 60, 50};
  InvalidateRect(top, &part, FALSE);
  Pump();
  EXPECT_EQ(StoreAt(top, kClient.x + 20, kClient.y + 30), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 59, kClient.y + 49), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 60, kClient.y + 49), kTopBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 19, kClient.y + 30), kTopBrush);
  hook = nullptr;

  // A selected region, in the window's coordinates, cuts the visible area further.
  HDC dc = GetDC(top);
  HRGN region = CreateRectRgn(100, 10, 120, 20);
  EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
  RECT all{0, 0, 200, 150};
  FillRect(dc, &all, ink);
  ReleaseDC(top, dc);
  DeleteObject(region);
  EXPECT_EQ(StoreAt(top, kClient.x + 100, kClient.y + 10), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 119, kClient.y + 19), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 120, kClient.y + 19), kTopBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 99, kClient.y + 10), kTopBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 150, kClient.y + 100), kTopBrush);
}

TEST_F(WindowContexts, HeldContextsFollowMovesResizesAndDestruction) {
  HWND top = ShownTop(200, 150);
  HWND child = ShownChild(top, 10, 10, 40, 30);
  Pump();
  HDC dc = GetDC(child);
  SetWindowPos(child, 0, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(SetPixel(dc, 0, 0, kInk), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 100, kClient.y + 80), kInk);
  EXPECT_NE(StoreAt(top, kClient.x + 10, kClient.y + 10), kInk);
  // The top-level grows while the context is held: the child may draw where it now shows.
  SetWindowPos(top, 0, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(child, 0, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(SetPixel(dc, 1, 1, kInk), kInk);
  EXPECT_EQ(StoreAt(top, kClient.x + 301, kClient.y + 201), kInk);
  // Destroyed: the context draws nowhere and is still released once.
  DestroyWindow(child);
  EXPECT_EQ(SetPixel(dc, 2, 2, kInk), CLR_INVALID);
  EXPECT_EQ(ReleaseDC(child, dc), 1);
  EXPECT_EQ(ReleaseDC(child, dc), 0);
}

TEST_F(WindowContexts, WhatAContextMayBeGivenAndReleased) {
  host->SetScreenSize(1280, 1024);
  HWND top = ShownTop(200, 150);
  // The screen's context measures text and describes the host's screen, and draws nothing.
  for (HWND screen : {HWND{0}, GetDesktopWindow()}) {
    HDC dc = GetDC(screen);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(dc, "Hello", 5, &size));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(SetPixel(dc, 0, 0, kInk), CLR_INVALID);
    EXPECT_EQ(ReleaseDC(screen, dc), 1);
  }
  // Handles that are not windows get no context; only window contexts are released by ReleaseDC,
  // and DeleteDC refuses them.
  EXPECT_EQ(GetDC(HWND{12345}), 0u);
  EXPECT_EQ(GetWindowDC(HWND{0x01FFFFFF}), 0u);
  HDC memory = CreateCompatibleDC(0);
  EXPECT_EQ(ReleaseDC(top, memory), 0);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(top, 0), 0);
  HDC dc = GetDC(top);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(ReleaseDC(top, dc), 1);
  EXPECT_EQ(ReleaseDC(top, dc), 0);
  EXPECT_FALSE(EndPaint(top, nullptr));
  PAINTSTRUCT ps{};
  EXPECT_TRUE(EndPaint(top, &ps));  // nothing to end: harmless
  // A window context's compatible bitmap is in colour, and it gives colours exactly.
  dc = GetDC(top);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ old = SelectObject(mem, bitmap);
  EXPECT_EQ(GetNearestColor(mem, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(GetNearestColor(dc, RGB(1, 2, 3)), RGB(1, 2, 3));
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  // Ending the window session ends the contexts still held: what they selected is free again.
  HPEN pen = CreatePen(PS_SOLID, 1, kInk);
  SelectObject(dc, pen);
  EXPECT_FALSE(DeleteObject(pen));
  ResetWindowSystem();
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(ReleaseDC(top, dc), 0);
}

TEST_F(WindowContexts, DefaultPaintingErasesAndValidates) {
  // A window that leaves its painting to the default processing is erased once and not asked again.
  hook = [](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_PAINT) return DefWindowProcA(h, m, w, l);
    return std::nullopt;
  };
  HWND top = ShownTop(120, 90);
  HWND child = ShownChild(top, 10, 10, 30, 20);
  ClearLog();
  MSG m;
  int taken = 0;
  while (taken < 100 && PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
    ++taken;
    DispatchMessageA(&m);
  }
  EXPECT_EQ(Names(top), std::vector<std::string>{"WM_PAINT"});
  EXPECT_EQ(Names(child), std::vector<std::string>{"WM_PAINT"});
  EXPECT_EQ(StoreAt(top, kClient.x + 60, kClient.y + 60), kTopBrush);
  EXPECT_EQ(StoreAt(top, kClient.x + 15, kClient.y + 15), kChildBrush);
}

TEST_F(WindowContexts, TheSpyReportsLinesStayInItsClientAreaAndBordersAreNestedOutlines) {
  // The spy report's row: a red label and black text, transparent, in the device-default font, in a
  // window with a vertical scroll bar that the text never reaches.
  HWND spy = CreateWindowExA(0, "top", "Spy Report", WS_OVERLAPPEDWINDOW | WS_VSCROLL, 0, 0, 750, 381, 0, 0, 0, 0);
  ShowWindow(spy, SW_SHOW);
  Pump();
  RECT client;
  GetClientRect(spy, &client);
  EXPECT_EQ(client.right, 750 - 8 - 16);
  HDC dc = GetDC(spy);
  HGDIOBJ font = SelectObject(dc, GetStockObject(DEVICE_DEFAULT_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 0, 0));
  EXPECT_TRUE(TextOut(dc, 1, 15 * 0 + 4, "  1>", 4));
  constexpr COLORREF kText = RGB(0, 0, 96);
  SetTextColor(dc, kText);
  const std::string line(200, 'W');
  EXPECT_TRUE(TextOut(dc, 40, 15 * 0 + 4, line.c_str(), static_cast<int>(line.size())));
  SelectObject(dc, font);
  ReleaseDC(spy, dc);
  int red = 0, text = 0, atTheEdge = 0, outside = 0;
  for (int y = 0; y < 381; ++y) {
    for (int x = 0; x < 750; ++x) {
      const COLORREF p = StoreAt(spy, x, y);
      const bool inRow = x >= kClient.x && x < kClient.x + client.right && y >= kClient.y + 4 &&
                         y < kClient.y + 4 + 16;
      if (p == RGB(255, 0, 0)) ++(inRow && x < kClient.x + 40 ? red : outside);
      if (p == kText) ++(inRow ? text : outside);
      if (p == kText && x >= kClient.x + client.right - 8) ++atTheEdge;
    }
  }
  EXPECT_GT(red, 5);
  EXPECT_GT(text, 1000);
  EXPECT_GT(atTheEdge, 0);  // the W's run on to the client's right edge, not into the scroll bar
  EXPECT_EQ(outside, 0);

  // A bordered child's border: nested one-pixel outlines in its own context, the inside untouched.
  HWND child = ShownChild(spy, 100, 100, 40, 30);
  Pump();
  dc = GetDC(child);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (int i = 0; i < 3; ++i) Rectangle(dc, i, i, 40 - 1 - i, 30 - 1 - i);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  ReleaseDC(child, dc);
  auto at = [&](int x, int y) { return StoreAt(spy, kClient.x + 100 + x, kClient.y + 100 + y); };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(at(i, 15), RGB(0, 0, 255)) << i;
    EXPECT_EQ(at(20, i), RGB(0, 0, 255)) << i;
    EXPECT_EQ(at(40 - 2 - i, 15), RGB(0, 0, 255)) << i;  // right and bottom exclusive
    EXPECT_EQ(at(20, 30 - 2 - i), RGB(0, 0, 255)) << i;
  }
  EXPECT_EQ(at(3, 15), kChildBrush);
  EXPECT_EQ(at(39, 15), kChildBrush);  // the last column stays as it was
}

TEST_F(WindowContexts, HugeWindowsKeepABoundedStoreAndDrawClipped) {
  struct Case {
    const char* what;
    int width, height;
    int storeWidth, storeHeight;
  };
  const Case cases[] = {
      {"one side past 16 bits", 100000, 200, 32767, 200},
      {"too many pixels", 20000, 20000, 20000, (1 << 25) / 20000},
      {"both sides past 16 bits", 2000000000, 2000000000, 32767, (1 << 25) / 32767},
      {"just inside", 32767, 1024, 32767, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND top = ShownTop(c.width, c.height);
    std::shared_ptr<Surface> store = TopLevelPixels(top);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Width(), c.storeWidth);
    EXPECT_EQ(store->Height(), c.storeHeight);
    HWND child = ShownChild(top, 100, 10, 1000000, 1000000);
    FillThroughGetDC(child, RECT{-1000000, -1000000, 1000000, 1000000});
    EXPECT_EQ(StoreAt(top, kClient.x + 100, kClient.y + 10), kInk);
    EXPECT_NE(StoreAt(top, kClient.x + 99, kClient.y + 10), kInk);
    Pump();  // erasing and painting stay inside the store
    EXPECT_EQ(StoreAt(top, kClient.x + 99, kClient.y + 10), kTopBrush);
    if (c.height < 1000) {  // the picture of a store this small is quick to take
      const Surface picture = host->WindowPicture(top);
      EXPECT_EQ(picture.Width(), c.storeWidth);
      EXPECT_EQ(picture.Height(), c.storeHeight);
    }
    DestroyWindow(top);
  }
}

// A host that records what it is told of the pixels.
class RecordingHost final : public Host {
 public:
  std::int64_t NowMilliseconds() override { return 0; }
  void DeliverPendingInput() override {}
  void WaitForInput(std::int64_t) override {}
  void Sleep(DWORD) override {}
  int ScreenWidth() override { return 800; }
  int ScreenHeight() override { return 600; }
  void PixelsChanged(HWND hwnd, const RECT& area) override { changes.push_back({hwnd, area}); }
  struct Change {
    HWND hwnd;
    RECT area;
  };
  std::vector<Change> changes;
};

TEST_F(WindowContexts, TheHostIsToldWhatAReleasedContextDrew) {
  ResetWindowSystem();
  RecordingHost recording;
  ASSERT_TRUE(ChooseHost(&recording));
  RegisterClassOf("top", topBrush);
  RegisterClassOf("child", childBrush);
  HWND top = CreateWindowExA(0, "top", "", kTopStyle, 0, 0, 200, 150, 0, 0, 0, 0);
  HWND child = Child(top, 10, 20, 50, 40);
  ShowWindow(top, SW_SHOW);
  ShowWindow(child, SW_SHOW);
  HDC probe = GetDC(top);
  EXPECT_EQ(GetDeviceCaps(probe, HORZRES), 800);  // the device describes the chosen host's screen
  ReleaseDC(top, probe);

  struct Case {
    const char* what;
    std::function<void(HDC)> draw;
    bool told;
    RECT area;  // in the top-level's window coordinates
  };
  const Case cases[] = {
      {"a line", [](HDC dc) { MoveToEx(dc, 5, 6, nullptr); LineTo(dc, 15, 6); }, true,
       RECT{kClient.x + 10 + 5, kClient.y + 20 + 6, kClient.x + 10 + 15, kClient.y + 20 + 7}},
      {"a fill cut at the window's edge", [](HDC dc) {
         HBRUSH b = CreateSolidBrush(kInk);
         RECT r{40, 30, 500, 500};
         FillRect(dc, &r, b);
         DeleteObject(b);
       }, true, RECT{kClient.x + 10 + 40, kClient.y + 20 + 30, kClient.x + 10 + 50, kClient.y + 20 + 40}},
      {"nothing drawn", [](HDC) {}, false, RECT{}},
      {"drawing wholly outside", [](HDC dc) { SetPixel(dc, -5, -5, kInk); }, false, RECT{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recording.changes.clear();
    HDC dc = GetDC(child);
    c.draw(dc);
    EXPECT_TRUE(recording.changes.empty());  // told at release
    ReleaseDC(child, dc);
    if (!c.told) {
      EXPECT_TRUE(recording.changes.empty());
      continue;
    }
    ASSERT_EQ(recording.changes.size(), 1u);
    EXPECT_EQ(recording.changes[0].hwnd, top);
    const RECT& a = recording.changes[0].area;
    EXPECT_EQ(a.left, c.area.left);
    EXPECT_EQ(a.top, c.area.top);
    EXPECT_EQ(a.right, c.area.right);
    EXPECT_EQ(a.bottom, c.area.bottom);
  }
  ResetWindowSystem();
}

TEST_F(WindowContexts, FramesShowTheirTitles) {
  HWND top = ShownTop(240, 100, "Plot");
  HWND other = ShownTop(120, 80, "");
  (void)other;
  // The caption band spans the frame's top, 4 to 22; the title begins at its left.
  auto inkIn = [&](COLORREF colour, int x0, int x1) {
    int n = 0;
    for (int y = 4; y < 22; ++y)
      for (int x = x0; x < x1; ++x) n += StoreAt(top, x, y) == colour;
    return n;
  };
  const int inactive = inkIn(RGB(192, 192, 192), 4, 120);
  EXPECT_GT(inactive, 20);  // "Plot" in light grey on the inactive band
  EXPECT_EQ(inkIn(RGB(255, 255, 255), 4, 120), 0);
  BringWindowToTop(top);
  EXPECT_EQ(inkIn(RGB(255, 255, 255), 4, 120), inactive);  // the same letters, white on the active band
  // A new title is drawn over the old one; a long one stops short of the boxes.
  SetWindowTextA(top, "");
  EXPECT_EQ(inkIn(RGB(255, 255, 255), 4, 240), 0);
  SetWindowTextA(top, std::string(200, 'W').c_str());
  EXPECT_GT(inkIn(RGB(255, 255, 255), 4, 150), 500);
  RECT window{};
  GetWindowRect(top, &window);
  POINT closeBox{};
  ASSERT_TRUE(FramePartPoint(top, HTMINBUTTON, &closeBox));
  EXPECT_EQ(inkIn(RGB(255, 255, 255), closeBox.x - window.left - 8, 240), 0);
}

}  // namespace
