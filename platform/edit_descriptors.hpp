#pragma once
// Number and text fields in the layout of the classic edit descriptors (Iw, Fw.d, Ew.d, kPEw.d, Dw.d,
// nX, Aw), as the listing and the dump files are written. printf's layouts differ from these
// (leading "0.", exponent letters, asterisks for a field too narrow), so they are built here.
#include <string>
#include <string_view>

namespace platform {

// Iw: right-aligned integer; w asterisks when it does not fit.
std::string EditI(long long value, int w);

// Fw.d: fixed point, d decimals; the leading zero is dropped only when the field needs the room.
std::string EditF(double value, int w, int d);

// Ew.d with scale factor k (kP): k = 0 gives 0.ddddE+xx, k = 1 gives d.ddddE+xx with d digits after
// the point. The letter is 'E' or 'D'. An exponent beyond two digits drops the letter (+ddd).
std::string EditE(double value, int w, int d, int scale = 0, char letter = 'E');

// Dw.d: as Ew.d with the letter D.
inline std::string EditD(double value, int w, int d, int scale = 0) { return EditE(value, w, d, scale, 'D'); }

// nX: n blanks.
inline std::string EditX(int n) { return std::string(n > 0 ? n : 0, ' '); }

// Aw: a text in w characters: the first w when longer, right-aligned when shorter.
std::string EditA(std::string_view text, int w);

}  // namespace platform
