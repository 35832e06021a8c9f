#pragma once
// Number and text fields in the layout of the classic edit descriptors (Iw, Fw.d, Ew.d, kPEw.d, Dw.d,
// nX, Aw), as the listing and the dump files are written. printf's layouts differ from these
// (leading "0.", exponent letters, asterisks for a field too narrow), so they are built here.
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// One item of a formatted record: a number for an I, F, E or D field, a text for an A field.
struct FormatItem {
  bool isText = false;
  double number = 0.0;
  std::string_view text;
};

// Faults of a format list and of the items it is given.
constexpr int kFormatSyntax = 1;    // the list cannot be read (unbalanced parentheses, unknown field)
constexpr int kFormatItemKind = 2;  // a number met an A field or a text a number field
constexpr int kFormatNoField = 3;   // items remain but the list has no field that takes one
constexpr int kFormatTooLong = 4;   // the record would pass a megabyte (or the list runs away)

// Writes items with a format list such as "1P,500(E11.4,A)" (the text inside the outer parentheses
// or with them): kP scale factors, nX blanks, Iw, Fw.d, Ew.d, Dw.d, A and Aw fields, groups with a
// repeat count. Writing stops at the first field after the last item; when the list ends with items
// left, the record goes on in a new line from the last group of the outer level (its repeat count
// included; the scale factor stays). Returns 0 with the lines, or one of the faults above.
int WriteFormatList(std::string_view format, std::span<const FormatItem> items, std::vector<std::string>& lines);

}  // namespace platform
