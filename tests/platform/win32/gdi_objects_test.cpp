/*
 * Checks that a solid brush reports its colour until it is deleted, and that a second delete
 * fails.
 */
#include "platform/win32/gdi.hpp"

#include <gtest/gtest.h>

namespace {

using namespace w32;

TEST(DrawingObjects, BrushesKeepTheirColourUntilDeleted) {
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  COLORREF c = 0;
  ASSERT_TRUE(BrushColour(b, &c));
  EXPECT_EQ(c, RGB(1, 2, 3));
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_FALSE(BrushColour(b, &c));
}

}  // namespace
