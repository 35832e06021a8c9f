#pragma once
// Drawing objects of our Win32 stand-in. The window manager needs only solid brushes (a class's
// background, erased before painting); device contexts and the other objects come with the drawing
// layer, whose object table takes these calls over.
#include "platform/win32/win32_types.hpp"

namespace w32 {

HBRUSH CreateSolidBrush(COLORREF colour);
// The colour of a live solid brush (class backgrounds are erased with it); false for anything else.
bool BrushColour(HBRUSH brush, COLORREF* colour);
// FALSE for a handle that is not a live object.
BOOL DeleteObject(HGDIOBJ object);

}  // namespace w32
