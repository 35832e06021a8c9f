#pragma once
// The GDI gallery: a sample of everything the window layer draws (pens, exclusive-or lines, dotted
// outlines, figures, arcs and pies, a one-bit bitmap, clipped drawing, every mapped face), painted by
// one top-level window through its paint context, with two children in its corner: the lower one's
// cross is cut by the sibling above it, the upper one's by the parent's edge. The headless snapshot
// and the X smoke test paint it alike.
#include "platform/win32/gdi.hpp"
#include "platform/win32/win32_types.hpp"

namespace tirmex_test {

constexpr int kGalleryClientWidth = 480;
constexpr int kGalleryClientHeight = 330;
// É, á, ß, ° and ÿ in Latin-1.
constexpr const char kGalleryTitle[] = "GDI gallery \xC9\xE1\xDF\xB0\xFF";
// The children's outer rectangles in the top-level's client area; the upper one lies above.
constexpr w32::RECT kGalleryLowerChild{440, 96, 476, 136};
constexpr w32::RECT kGalleryUpperChild{458, 112, 498, 134};

// The top-level's painting, on its paint context.
void DrawGallery(w32::HDC dc);
// A child's painting: a cross corner to corner, red in the lower child, blue in the upper one.
void DrawGalleryChild(w32::HDC dc, const w32::RECT& client, bool lower);

}  // namespace tirmex_test
