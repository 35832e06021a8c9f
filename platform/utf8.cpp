/*
 * Counts a character for each byte that is not a continuation byte, without checking that the text
 * is well formed, and cuts and pads on that count. Utf8Mid and Utf8Fit both rest on Utf8Offset, so
 * their cuts fall in front of a character's first byte or at the end of the text. Latin1FromUtf8
 * walks the bytes by itself, because it must also judge each sequence.
 */
#include "platform/utf8.hpp"

namespace platform {
namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::size_t Utf8Offset(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!IsContinuation(text[i])) {
      if (count == n) return i;
      ++count;
    }
  }
  return text.size();
}

std::string_view Utf8Mid(std::string_view text, std::size_t first, std::size_t count) {
  std::size_t a = Utf8Offset(text, first);
  std::string_view rest = text.substr(a);
  // The second offset is counted from the start of `rest`, not of `text`.
  return rest.substr(0, Utf8Offset(rest, count));
}

std::string Utf8Fit(std::string_view text, std::size_t n) {
  std::string r(Utf8Head(text, n));
  std::size_t len = Utf8Length(r);
  if (len < n) r.append(n - len, ' ');
  return r;
}

std::string Latin1FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length of the sequence the lead byte begins; 0 for a byte that begins none.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                         : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    // Counts the bytes really present: for E2 82 followed by "A" it stops at 2 of 3, which gives
    // one "?" and then "A".
    std::size_t whole = 1;
    while (whole < length && i + whole < text.size() && IsContinuation(text[i + whole])) ++whole;
    if (length == 1) {
      out += static_cast<char>(lead);
    } else if (length == 2 && whole == 2 && lead <= 0xC3) {
      // Leads C2 and C3 cover U+0080 to U+00FF: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out += static_cast<char>(((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu));
    } else {
      out += '?';
    }
    // A sequence cut short is one character gone, with the continuation bytes it has.
    i += length != 0 ? whole : 1;
  }
  return out;
}

}  // namespace platform
