// The small format language of a dump file's label and value records: fields of a count, a type
// letter, digits and a separator, read from LABELFORMAT( and VALUEFORMAT( and built into the format
// text that the dump-file writer applies and the table of separators it writes after each column.
#include <cstring>
#include <string>
#include <string_view>

#include "engine/compiler/dump_formats.hpp"
#include "engine/compiler/items_and_numbers.hpp"

namespace tirmex {
namespace {

// The delimiter sets of the two kinds. Positions: 1 the type letter of the exponent or label form,
// 2 "T", 3 "B", 4 ",", 5 ")", 6 the type letter of the fixed-point form (labels: the separator
// "N"), 7 the decimal point.
constexpr std::string_view kLabelDelimiters = "ATB,)N#";
constexpr std::string_view kValueDelimiters = "ETB,)F.";
constexpr int kTypeLetter = 1, kTab = 2, kBlanks = 3, kComma = 4, kClose = 5, kFixedLetter = 6, kPoint = 7;

// Local indexes of the reading's faults.
constexpr int kIllegalType = 19, kIllegalCount = 20, kMissingPoint = 21, kMissingLeftDigits = 22,
              kIllegalLeftDigits = 23, kIllegalSeparator = 24, kMissingSeparator = 25, kLabelWidth = 26,
              kMissingWidth = 27, kIllegalWidth = 28, kIllegalTermination = 29, kMissingApostrophe = 30,
              kIllegalBlanks = 31;

// Counts, digits and blanks above this give no usable format text.
constexpr int kLargestNumber = 9999;

// An integer of the format language in [low, kLargestNumber]; false for anything else (a real
// number, a scale suffix, a value out of range), which could give no usable format text.
bool FormatNumber(std::string_view item, int length, int low, int& value) {
  double real = 0;
  float shortReal = 0;
  int integer = 0;
  if (NUMVAL(item, length, real, shortReal, integer) != kIntegerNumber) return false;
  if (integer < low || integer > kLargestNumber) return false;
  value = integer;
  return true;
}

class FormatReader {
 public:
  FormatReader(std::string_view text, int last, int kind)
      : text_(text), last_(last), kind_(kind), set_(kind == kLabelFormat ? kLabelDelimiters : kValueDelimiters) {}

  int Read(DumpFormatFields& fields) {
    DumpFormatFields read;
    // The keyword up to "(".
    Next("(");
    for (int i = 1;; ++i) {
      // A field table holds ten fields: more would be dropped from the record.
      if (i > kFormatFields) return kTooManyFormatFields;
      DumpFormatField& f = read.field(i);
      f = DumpFormatField{};
      Next(set_);
      if (delimiter_ != kTypeLetter && delimiter_ != kFixedLetter) return kIllegalType;
      // A label field of the fixed-point path ("N" as its type letter) has no usable label format.
      if (kind_ == kLabelFormat && delimiter_ == kFixedLetter) return kIllegalType;
      if (length_ == 0)
        f.count = 1;
      else if (!FormatNumber(Item(), length_, 1, f.count))
        return kIllegalCount;
      bool fixed = delimiter_ == kFixedLetter;

      Next(set_);
      f.leftDigits = -1;
      if (fixed) {
        if (delimiter_ != kPoint) return kMissingPoint;
        if (length_ == 0) return kMissingLeftDigits;
        if (!FormatNumber(Item(), length_, 0, f.leftDigits)) return kIllegalLeftDigits;
        Next(set_);
      }

      int d = delimiter_;
      if (d == kClose) f.separator = kSeparatorTab;
      if (d != kTab && d != kBlanks && d != kComma && d != kFixedLetter && d != kClose) return kIllegalSeparator;
      if (kind_ == kValueFormat && d == kFixedLetter) return kIllegalSeparator;

      bool quoted = length_ > 0 && item_[static_cast<std::size_t>(length_ - 1)] == '\'';
      if (quoted) --length_;
      if (!quoted && d == kComma) return kMissingSeparator;

      f.digits = 0;
      if (kind_ == kLabelFormat) {
        if (length_ != 0) return kLabelWidth;
      } else {
        if (length_ == 0) return kMissingWidth;
        // An exponent field needs one digit before its point.
        if (!FormatNumber(Item(), length_, fixed ? 0 : 1, f.digits)) return kIllegalWidth;
      }

      if (f.separator == kSeparatorUnset) {
        Next(set_);
        if (delimiter_ != kComma && delimiter_ != kClose) return kIllegalTermination;
        if (quoted) {
          if (length_ != 1 && !(length_ > 0 && item_[0] == '\'')) return kMissingApostrophe;
          f.separator = kSeparatorComma;
        } else if (d == kTab) {
          f.separator = kSeparatorTab;
        } else if (d == kFixedLetter) {
          f.separator = kSeparatorLineFeed;
        } else if (length_ == 0) {
          f.separator = 1;
        } else if (!FormatNumber(Item(), length_, 1, f.separator)) {
          return kIllegalBlanks;
        }
      }
      if (delimiter_ != kComma) {
        read.count = i;
        break;
      }
    }
    fields = read;
    return 0;
  }

 private:
  void Next(std::string_view set) {
    item_.assign(static_cast<std::size_t>(last_ > 0 ? last_ : 1), ' ');
    ITEM(text_, last_, position_, std::span<char>(item_.data(), item_.size()), length_, delimiter_, set, "");
  }
  std::string_view Item() const { return std::string_view(item_.data(), static_cast<std::size_t>(length_)); }

  std::string_view text_;
  int last_;
  int kind_;
  std::string_view set_;
  int position_ = 1;
  std::string item_;
  int length_ = 0;
  int delimiter_ = 0;
};

char SeparatorCharacter(int code) {
  switch (code) {
    case kSeparatorTab: return '\t';
    case kSeparatorLineFeed: return '\n';
    case kSeparatorComma: return ',';
    default: return ' ';
  }
}

}  // namespace

int ReadDumpFormat(std::string_view text, int last, int kind, DumpFormatFields& fields) {
  return FormatReader(text, last, kind).Read(fields);
}

int BuildDumpFormat(const DumpFormatFields& fields, int kind, int n, FixedText<kDumpFormatText>& text,
                    FixedText<kDumpSeparators>& separators) {
  std::memset(separators.Data(), '\t', kDumpSeparators);
  std::string format = kind == kLabelFormat ? kDefaultLabelFormat : kDefaultValueFormat;
  if (fields.count > 0) {
    DumpFormatFields f = fields;
    int covered = 0;
    for (int i = 1; i <= f.count; ++i) covered += f.field(i).count;
    // The last field stretches over the columns that the others leave.
    if (n - covered + 1 > 0) f.field(f.count).count += n - covered + 1;

    int p = 0;
    for (int i = 1; i <= f.count && p < n; ++i) {
      char c = SeparatorCharacter(f.field(i).separator);
      for (int k = 1; k <= f.field(i).count && p < n; ++k) {
        ++p;
        if (p > kDumpSeparators) return kTooManyDumpOutputs;
        separators(p) = c;
      }
    }

    format.clear();
    int scale = 0;  // 1 "1P" in force, 2 "0P"
    for (int i = 1; i <= f.count; ++i) {
      const DumpFormatField& d = f.field(i);
      if (i > 1) format += ",";
      if (kind == kValueFormat) {
        if (d.leftDigits < 0 && scale != 1) {
          format += "1P,";
          scale = 1;
        } else if (d.leftDigits >= 0 && scale != 2) {
          format += "0P,";
          scale = 2;
        }
      }
      if (d.count > 1) format += std::to_string(d.count) + "(";
      if (kind == kLabelFormat)
        format += "A,A";
      else if (d.leftDigits < 0)
        format += "E" + std::to_string(d.digits + 6) + "." + std::to_string(d.digits - 1) + ",A";
      else
        format += "F" + std::to_string(d.leftDigits + d.digits + 2) + "." + std::to_string(d.digits) + ",A";
      if (d.separator >= 2) format += "," + std::to_string(d.separator - 1) + "X";
      if (d.count > 1) format += ")";
    }
  }
  // The text and its NUL must fit the slot's text.
  if (static_cast<int>(format.size()) + 1 > kDumpFormatText) return kind == kLabelFormat ? kLabelFormatTooLong : kValueFormatTooLong;
  text.Set(format);
  text(static_cast<int>(format.size()) + 1) = '\0';
  return 0;
}

}  // namespace tirmex
