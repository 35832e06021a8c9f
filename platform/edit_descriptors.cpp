#include "platform/edit_descriptors.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

std::string Stars(int w) { return std::string(w > 0 ? w : 0, '*'); }

std::string RightAlign(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return Stars(w);
  return std::string(w - s.size(), ' ') + s;
}

// Infinity and NaN as the run-time writes them: the long word when it fits, else the short one.
std::string NonFinite(double value, int w) {
  if (std::isnan(value)) return RightAlign("NaN", w);
  std::string sign = value < 0 ? "-" : "";
  int room = w - static_cast<int>(sign.size());
  return RightAlign(sign + (room >= 8 ? "Infinity" : "Inf"), w);
}

}  // namespace

std::string EditI(long long value, int w) {
  if (w <= 0) return {};
  return RightAlign(std::to_string(value), w);
}

namespace {

// The digits of a magnitude as "%.*e" or "%.*f" writes them: the library's shortest exact
// conversion gives the same correctly rounded digits for a fraction of the cost of the formatted
// print, which the dump and listing writers pay for every value.
std::string_view PrintDigits(std::vector<char>& buf, double mag, std::chars_format form, int precision,
                             const char* format) {
  const std::to_chars_result r = std::to_chars(buf.data(), buf.data() + buf.size() - 1, mag, form, precision);
  if (r.ec == std::errc{}) return {buf.data(), static_cast<std::size_t>(r.ptr - buf.data())};
  const int n = std::snprintf(buf.data(), buf.size(), format, precision, mag);
  return {buf.data(), n > 0 ? std::min(static_cast<std::size_t>(n), buf.size() - 1) : 0};
}

}  // namespace

std::string EditF(double value, int w, int d) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return NonFinite(value, w);
  if (d < 0) d = 0;
  // Sized for the digits asked for: a wide field must not be cut (or overrun) by a fixed buffer.
  std::vector<char> buf(static_cast<std::size_t>(d) + 320);
  std::string digits(PrintDigits(buf, std::fabs(value), std::chars_format::fixed, d, "%.*f"));
  if (d == 0) digits += '.';
  bool negative = std::signbit(value);
  // A value that rounds to zero keeps its minus sign, as the run-time prints it.
  // The leading zero goes when the field has no room for it.
  const bool dropZero = static_cast<int>(digits.size()) + (negative ? 1 : 0) > w && digits.size() > 1 &&
                        digits[0] == '0' && digits[1] == '.';
  std::string s(negative ? "-" : "");
  s.append(digits, dropZero ? 1 : 0);
  return RightAlign(s, w);
}

std::string EditE(double value, int w, int d, int scale, char letter) {
  if (w <= 0) return {};
  if (!std::isfinite(value)) return NonFinite(value, w);
  if (d < 0) d = 0;
  // Significant digits: d with no scale factor, d + 1 with 1P (and generally k + (d - k + 1)).
  int significant = scale > 0 ? d + 1 : d;
  if (significant < 1) significant = 1;
  bool negative = std::signbit(value);
  double mag = std::fabs(value);

  // The digits, the body and the field are built in place: a field of a listing or dump line
  // costs no allocation but its result's.
  std::vector<char> buf(static_cast<std::size_t>(significant) + 32);
  std::size_t digits = 0;  // the significant digits, no point, from buf[0] on
  int exponent10 = 0;      // value = 0.digits * 10^exponent10
  if (mag == 0.0) {
    std::fill(buf.begin(), buf.begin() + significant, '0');
    digits = static_cast<std::size_t>(significant);
    exponent10 = scale > 0 ? 1 : 0;
  } else {
    // b: d.ddddde+xx, read before the digits overwrite it
    const std::string_view b = PrintDigits(buf, mag, std::chars_format::scientific, significant - 1, "%.*e");
    const std::size_t epos = b.find('e');
    if (epos != std::string_view::npos) {
      int e = 0;
      std::size_t i = epos + 1;
      const bool minus = i < b.size() && b[i] == '-';
      if (i < b.size() && (b[i] == '-' || b[i] == '+')) ++i;
      for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i) e = 10 * e + (b[i] - '0');
      exponent10 = (minus ? -e : e) + 1;
    }
    for (std::size_t i = 0; i < epos && i < b.size(); ++i)
      if (b[i] != '.') buf[digits++] = b[i];
  }
  const std::string_view mantissa(buf.data(), digits);

  // The body: the digits with the point after the first `before`, or "0." and the first d.
  const std::size_t before = scale > 0 ? std::min(static_cast<std::size_t>(scale), static_cast<std::size_t>(significant)) : 0;
  const std::string_view lead = scale > 0 ? mantissa.substr(0, before) : std::string_view("0", 1);
  const std::string_view tail = scale > 0 ? mantissa.substr(std::min(before, mantissa.size()))
                                          : mantissa.substr(0, static_cast<std::size_t>(d));
  const std::size_t bodySize = lead.size() + 1 + tail.size();
  int shownExponent = scale > 0 ? exponent10 - static_cast<int>(before) : exponent10;
  if (mag == 0.0) shownExponent = 0;

  const int ae = std::abs(shownExponent);
  const char sign = shownExponent < 0 ? '-' : '+';
  char ebuf[4];
  if (ae <= 99) {
    ebuf[0] = letter;
    ebuf[1] = sign;
  } else if (ae <= 999) {
    ebuf[0] = sign;
    ebuf[1] = static_cast<char>('0' + ae / 100);
  } else {
    return Stars(w);
  }
  ebuf[2] = static_cast<char>('0' + ae / 10 % 10);
  ebuf[3] = static_cast<char>('0' + ae % 10);

  // The leading zero goes when the field has no room for it.
  const bool dropZero = static_cast<int>(bodySize + sizeof ebuf) + (negative ? 1 : 0) > w && scale <= 0 &&
                        bodySize > 1 && lead[0] == '0';
  const std::size_t length = (negative ? 1 : 0) + bodySize - (dropZero ? 1 : 0) + sizeof ebuf;
  if (static_cast<int>(length) > w) return Stars(w);
  std::string s;
  s.reserve(static_cast<std::size_t>(w));
  s.append(static_cast<std::size_t>(w) - length, ' ');
  if (negative) s += '-';
  if (!dropZero) s += lead;
  s += '.';
  s += tail;
  s.append(ebuf, sizeof ebuf);
  return s;
}

std::string EditA(std::string_view text, int w) {
  if (w < 0) return std::string(text);
  if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), ' ') + std::string(text);
}

}  // namespace platform

namespace platform {
namespace {

// One edit descriptor of a format list; a group holds its own list.
struct FormatNode {
  enum Kind { kGroup, kInteger, kFixed, kExponent, kDouble, kText, kBlanks, kScale } kind = kGroup;
  int repeat = 1;
  int w = -1, d = 0;
  std::vector<FormatNode> children;
};

class FormatParser {
 public:
  explicit FormatParser(std::string_view text) : text_(text) {}

  bool Parse(FormatNode& root) {
    root = FormatNode{};
    // The outer parentheses are optional.
    Blanks();
    if (at_ < text_.size() && text_[at_] == '(' && Closes(at_) == text_.size() - 1) {
      ++at_;
      if (!List(root.children, ')')) return false;
      ++at_;
    } else if (!List(root.children, '\0')) {
      return false;
    }
    Blanks();
    return at_ == text_.size();
  }

 private:
  // The position of the parenthesis closing the one at `open`, npos when none.
  std::size_t Closes(std::size_t open) const {
    int depth = 0;
    for (std::size_t i = open; i < text_.size(); ++i) {
      if (text_[i] == '(') ++depth;
      if (text_[i] == ')' && --depth == 0) return i;
    }
    return std::string_view::npos;
  }
  void Blanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  // A number of at most 5 digits (-1 when none): larger counts and widths are not a record's.
  int Number() {
    Blanks();
    int value = -1, digits = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (++digits > 5) return -2;
      value = (value < 0 ? 0 : value * 10) + (text_[at_] - '0');
      ++at_;
    }
    return value;
  }
  bool List(std::vector<FormatNode>& list, char end) {
    for (;;) {
      Blanks();
      if (at_ >= text_.size()) return end == '\0' && !list.empty();
      if (text_[at_] == end) return !list.empty();
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (!Node(list)) return false;
    }
  }
  bool Node(std::vector<FormatNode>& list) {
    const int count = Number();
    Blanks();
    if (count == -2 || at_ >= text_.size()) return false;
    // Only a scale factor may be 0 ("0P").
    if (count == 0 && std::toupper(static_cast<unsigned char>(text_[at_])) != 'P') return false;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
    FormatNode node;
    node.repeat = count < 0 ? 1 : count;
    switch (c) {
      case '(':
        node.kind = FormatNode::kGroup;
        if (!List(node.children, ')')) return false;
        ++at_;
        break;
      case 'P':
        node.kind = FormatNode::kScale;
        node.repeat = 1;
        node.w = count < 0 ? 0 : count;
        break;
      case 'X':
        node.kind = FormatNode::kBlanks;
        break;
      case 'A':
        node.kind = FormatNode::kText;
        node.w = Number();
        if (node.w == -2 || node.w == 0) return false;
        break;
      case 'I':
      case 'F':
      case 'E':
      case 'D':
        node.kind = c == 'I' ? FormatNode::kInteger : c == 'F' ? FormatNode::kFixed
                    : c == 'E'   ? FormatNode::kExponent : FormatNode::kDouble;
        node.w = Number();
        if (node.w <= 0) return false;
        if (c != 'I') {
          Blanks();
          if (at_ >= text_.size() || text_[at_] != '.') return false;
          ++at_;
          node.d = Number();
          if (node.d < 0) return false;
        }
        break;
      default:
        return false;
    }
    list.push_back(std::move(node));
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

class FormatWriter {
 public:
  FormatWriter(std::span<const FormatItem> items, std::vector<std::string>& lines) : items_(items), lines_(lines) {}

  int Run(const FormatNode& root) {
    lines_.clear();
    line_.clear();
    // The group the list is taken up again from: the last one of the outer level, else all of it.
    const FormatNode* again = nullptr;
    for (const FormatNode& n : root.children)
      if (n.kind == FormatNode::kGroup) again = &n;
    bool first = true;
    for (;;) {
      const std::size_t before = next_;
      if (first || again == nullptr) {
        Walk(root.children);
      } else {
        for (int r = 0; r < again->repeat && !stopped_ && fault_ == 0; ++r) Walk(again->children);
      }
      if (fault_ != 0) return fault_;
      if (stopped_ || next_ >= items_.size()) break;
      // A list that took no item would never end.
      if (next_ == before) return kFormatNoField;
      lines_.push_back(line_);
      line_.clear();
      first = false;
    }
    lines_.push_back(line_);
    return 0;
  }

 private:
  void Walk(const std::vector<FormatNode>& list) {
    for (const FormatNode& n : list) {
      if (stopped_ || fault_ != 0) return;
      // Nested repeat counts of fields that take no item could run for ages or fill memory.
      if (++steps_ > kMaxSteps || line_.size() > kMaxLine) {
        fault_ = kFormatTooLong;
        return;
      }
      switch (n.kind) {
        case FormatNode::kGroup:
          for (int r = 0; r < n.repeat && !stopped_ && fault_ == 0; ++r) Walk(n.children);
          break;
        case FormatNode::kScale:
          scale_ = n.w;
          break;
        case FormatNode::kBlanks:
          line_ += EditX(n.repeat);
          break;
        default:
          for (int r = 0; r < n.repeat && !stopped_ && fault_ == 0; ++r) Field(n);
      }
    }
  }
  void Field(const FormatNode& n) {
    if (next_ >= items_.size()) {
      stopped_ = true;
      return;
    }
    const FormatItem& item = items_[next_++];
    if (item.isText != (n.kind == FormatNode::kText)) {
      fault_ = kFormatItemKind;
      return;
    }
    switch (n.kind) {
      case FormatNode::kText: line_ += n.w < 0 ? std::string(item.text) : EditA(item.text, n.w); break;
      case FormatNode::kInteger:
        line_ += std::isfinite(item.number) && std::fabs(item.number) < 9.2e18
                     ? EditI(static_cast<long long>(item.number), n.w)
                     : std::string(static_cast<std::size_t>(n.w), '*');
        break;
      case FormatNode::kFixed: line_ += EditF(item.number, n.w, n.d); break;
      case FormatNode::kExponent: line_ += EditE(item.number, n.w, n.d, scale_); break;
      default: line_ += EditD(item.number, n.w, n.d, scale_); break;
    }
  }

  std::span<const FormatItem> items_;
  std::vector<std::string>& lines_;
  std::string line_;
  std::size_t next_ = 0;
  int scale_ = 0;
  long steps_ = 0;
  static constexpr long kMaxSteps = 10000000;
  static constexpr std::size_t kMaxLine = 1 << 20;
  bool stopped_ = false;
  int fault_ = 0;
};

}  // namespace

int WriteFormatList(std::string_view format, std::span<const FormatItem> items, std::vector<std::string>& lines) {
  lines.clear();
  FormatNode root;
  if (!FormatParser(format).Parse(root)) return kFormatSyntax;
  return FormatWriter(items, lines).Run(root);
}

}  // namespace platform
