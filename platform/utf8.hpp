#pragma once
// Texts are UTF-8; fixed-width fields count characters, not bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::size_t Utf8Length(std::string_view text);
// The byte offset of character index n (the text's size when it has n characters or fewer).
std::size_t Utf8Offset(std::string_view text, std::size_t n);
// The first n characters.
inline std::string_view Utf8Head(std::string_view text, std::size_t n) { return text.substr(0, Utf8Offset(text, n)); }
// Characters from index first (from 0), at most count of them.
std::string_view Utf8Mid(std::string_view text, std::size_t first, std::size_t count);
// Cut or blank-pad to exactly n characters.
std::string Utf8Fit(std::string_view text, std::size_t n);
// The window side's texts are Latin-1, one byte a character: a UTF-8 text turned into them where it
// enters that side. A character beyond Latin-1, or a byte that begins no character, becomes "?".
std::string Latin1FromUtf8(std::string_view text);

}  // namespace platform
