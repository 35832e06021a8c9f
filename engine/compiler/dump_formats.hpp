#pragma once
// The formats of a dump file's label and value records: the reading of the LABELFORMAT( and
// VALUEFORMAT( statements of $DUM into a field table, and the building of the slot's format text
// and separator table from it at the end of the subsection.
#include <string_view>

#include "engine/compiler/output_files.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kLabelFormat = 1;
constexpr int kValueFormat = 2;
constexpr int kFormatFields = 10;

// Separator codes of a field.
constexpr int kSeparatorUnset = 0;
constexpr int kSeparatorTab = -9;
constexpr int kSeparatorLineFeed = -10;
constexpr int kSeparatorComma = -44;

struct DumpFormatField {
  int count = 1;        // columns covered
  int leftDigits = -1;  // -1 exponent form and labels; digits before the point in fixed-point form
  int digits = 0;       // significant digits (E), digits after the point (F), 0 for labels
  int separator = kSeparatorUnset;
};
struct DumpFormatFields {
  Table1<DumpFormatField, kFormatFields> field;
  int count = 0;
};

// Local error indexes of FILDAT that the formats report (with their messages).
constexpr int kFormatFirstIndex = 19;  // 19 to 31: messages 84 to 96
constexpr int kTooManyDumpOutputs = 47;  // 595
constexpr int kTooManyFormatFields = 52;  // 373
constexpr int kLabelFormatTooLong = 53;   // 701
constexpr int kValueFormatTooLong = 54;   // 702

// Reads one format statement (positions 1 to last of text) into the fields of its kind, which it
// replaces: 0, or the local error index of the first fault.
int ReadDumpFormat(std::string_view text, int last, int kind, DumpFormatFields& fields);
// Builds the format text (NUL-ended) and the separator table of one kind for a file of n records:
// 0, or the local error index.
int BuildDumpFormat(const DumpFormatFields& fields, int kind, int n, FixedText<kDumpFormatText>& text,
                    FixedText<kDumpSeparators>& separators);

}  // namespace tirmex
