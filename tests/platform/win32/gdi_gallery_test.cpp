// The GDI gallery: one window on the headless screen that paints, through its own paint context, a
// sample of everything the window layer draws. Its picture is kept as a snapshot reference, so any
// change of a pixel rule (end points, dash patterns, fills, arcs, glyphs, blits, clipping) shows up
// there for review.
#include <gtest/gtest.h>

#include <functional>

#include "platform/win32/logging_window.hpp"
#include "support/snapshot_check.hpp"
#include "tests/platform/win32/gdi_gallery.hpp"

namespace {

using namespace tirmex_test;

class Gallery : public WindowTest {};

TEST_F(Gallery, SnapshotOfEverythingTheLayerDraws) {
  host->SetScreenSize(500, 400);
  const int clientWidth = kGalleryClientWidth, clientHeight = kGalleryClientHeight;
  HWND top = CreateWindowExA(0, "top", kGalleryTitle, kTopStyle, 0, 0, clientWidth + 8, clientHeight + 27, 0, 0, 0, 0);
  // Two children in the corner: the lower one's cross is cut by the sibling above it, and the upper
  // one by the parent's edge.
  const RECT& l = kGalleryLowerChild;
  const RECT& u = kGalleryUpperChild;
  HWND lower = Child(top, l.left, l.top, l.right - l.left, l.bottom - l.top);
  HWND upper = Child(top, u.left, u.top, u.right - u.left, u.bottom - u.top);
  SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  hook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (h == top) {
      DrawGallery(dc);
    } else {
      RECT r;
      GetClientRect(h, &r);
      DrawGalleryChild(dc, r, h == lower);
    }
    EndPaint(h, &ps);
    return 0;
  };
  ShowWindow(lower, SW_SHOW);
  ShowWindow(upper, SW_SHOW);
  ShowWindow(top, SW_SHOW);
  Pump();
  RECT client;
  GetClientRect(top, &client);
  ASSERT_EQ(client.right, clientWidth);
  ASSERT_EQ(client.bottom, clientHeight);
  EXPECT_TRUE(MatchesSnapshot(host->WindowPicture(top), "gdi_gallery"));
}

}  // namespace
