#pragma once
// The drawing routines every window and widget shares: the grey 3D frames of fields, scrollbars and
// viewports, bevels, the box outlines of panes and dialogs, text in boxes, arrows and check marks,
// and a few text metrics and text edits. Colours are pixel values; the greys come from the colour
// base by name. A routine that needs a context of its own takes one on entry and frees it on return.
#include <cstddef>
#include <cstdint>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// Kinds 1 to 6; kind 1 takes variant 1 (raised) or 4 (sunken) and relief 1 (outside the rectangle)
// or 2 (inside it); kind 2 draws only with relief 2. Anything else draws nothing.
void Draw3DFrame(xl::Display display, xl::Drawable d, int x, int y, int width, int height, int kind, int variant,
                 int relief);
// Colour B first, then colour A, through the caller's context (left with colour A); styles 1 and 2.
void DrawDoubleBevel(xl::Display display, xl::Drawable d, xl::GC gc, xl::Pixel colourA, xl::Pixel colourB, int style,
                     int x, int y, int width, int height);
void DrawSingleBevel(xl::Display display, xl::Drawable d, xl::GC gc, xl::Pixel colourA, xl::Pixel colourB, int style,
                     int x, int y, int width, int height);
// A single bevel one pixel outside the button's window and its border.
void DrawButtonFrame(xl::Display display, xl::Drawable d, int button, xl::Pixel colourA, xl::Pixel colourB);
// Raised for style >= 0, sunken below: the same lines with the colours exchanged. Style 2 is a
// 2-pixel bevel, any other an etched double line.
void DrawBevelBox(xl::Display display, xl::Drawable d, int x, int y, int width, int height, xl::Pixel light,
                  xl::Pixel dark, int style);
void DrawEtchedHLine(xl::Display display, xl::Drawable d, int x, int y, int length);
// Directions 0 (up), 90 (right), 180 (down), 270 (left); another draws nothing. Size 1 is the small
// arrow.
void DrawArrow(xl::Display display, xl::Drawable d, xl::GC gc, int direction, int cx, int cy, int size);
void DrawCheckMark(xl::Display display, xl::Drawable d, xl::GC gc, int cx, int cy);
void DrawLargeCheckMark(xl::Display display, xl::Drawable d, xl::GC gc, int cx, int cy);

// The box from x - 1, baseline y - ascent, width + 2 by the font height in the box pixel, and the
// text centred in it; the context keeps the text pixel on the box pixel.
void DrawTextInBox(xl::Display display, xl::Drawable d, xl::GC gc, const xl::XFontStruct* font, xl::Pixel textPixel,
                   xl::Pixel boxPixel, int x, int y, int width, const char* text);
void FillTextBox(xl::Display display, xl::Drawable d, xl::GC gc, const xl::XFontStruct* font, xl::Pixel textPixel,
                 xl::Pixel boxPixel, int x, int y, int width);
// The text in the background pixel on the foreground pixel; the context is left with the given pair.
void DrawInverseText(xl::Display display, xl::Drawable d, xl::GC gc, xl::Pixel foreground, xl::Pixel background,
                     int x, int y, const char* text);
// The width of a signed number field of n characters (n from 0 to 15).
int NumberFieldWidth(const xl::XFontStruct* font, int n);
// A position on the 640-unit design grid scaled to a window size.
int ScaleBy640(int value, int size);
int BaselineForHeight(int height, const xl::XFontStruct* font);
int CentredTextX(int width, const xl::XFontStruct* font, const char* text);
int MaxTextWidth(const char* const* texts, int n, const xl::XFontStruct* font);
void StringToUpperAscii(char* text);
// Inserts before the character at position (clamped to the text) when the result fits in the
// buffer's capacity (terminator included); otherwise the text stays as it was. Returns the length.
int StringInsertAt(char* text, std::size_t capacity, int position, const char* insertion);
// Removes up to count characters from position on; returns the new length.
int StringDeleteAt(char* text, int position, int count);

}  // namespace tirmex
