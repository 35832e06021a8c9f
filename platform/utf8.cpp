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
  return rest.substr(0, Utf8Offset(rest, count));
}

std::string Utf8Fit(std::string_view text, std::size_t n) {
  std::string r(Utf8Head(text, n));
  std::size_t len = Utf8Length(r);
  if (len < n) r.append(n - len, ' ');
  return r;
}

}  // namespace platform
