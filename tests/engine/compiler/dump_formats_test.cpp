// The format language of dump files: each statement is read into its fields and built for a file
// of a given number of records into the format text and the separator table the writer applies.
#include <gtest/gtest.h>

#include <string>

#include "engine/compiler/dump_formats.hpp"
#include "engine/frame/errors.hpp"

namespace tirmex {
namespace {

struct Built {
  int error = 0;
  std::string text;        // up to the NUL
  std::string separators;  // positions 1 to n
};

Built Build(const std::string& statement, int n) {
  Built b;
  int kind = statement[0] == 'L' ? kLabelFormat : kValueFormat;
  DumpFormatFields fields;
  b.error = ReadDumpFormat(statement, static_cast<int>(statement.size()), kind, fields);
  if (b.error != 0) return b;
  FixedText<kDumpFormatText> text;
  static FixedText<kDumpSeparators> separators;
  b.error = BuildDumpFormat(fields, kind, n, text, separators);
  if (b.error != 0) return b;
  std::string_view v = text.View();
  b.text = std::string(v.substr(0, v.find('\0')));
  b.separators = std::string(separators.View().substr(0, static_cast<std::size_t>(n < 0 ? 0 : n)));
  return b;
}

// Local index -> message of FILDAT's format faults.
int MessageOf(int index) {
  constexpr int kMessages[] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96};
  if (index >= 19 && index <= 31) return kMessages[index - 19];
  switch (index) {
    case kTooManyDumpOutputs: return 595;
    case kTooManyFormatFields: return 373;
    case kLabelFormatTooLong: return 701;
    case kValueFormatTooLong: return 702;
    default: return 0;
  }
}

struct FormatCase {
  const char* statement;
  int records;
  const char* text;        // expected format text (when no message)
  const char* separators;  // expected separators 1 to n
  int message;
};

const FormatCase kCases[] = {
    // The built texts of the language.
    {"VALUEFORMAT(E5T)", 5, "1P,6(E11.4,A)", "\t\t\t\t\t", 0},
    {"VALUEFORMAT(E4)", 5, "1P,6(E10.3,A)", "\t\t\t\t\t", 0},
    {"VALUEFORMAT(F3.2B2,2E4',')", 5, "0P,F7.2,A,1X,1P,5(E10.3,A)", " ,,,,", 0},
    {"LABELFORMAT(AN)", 5, "6(A,A)", "\n\n\n\n\n", 0},
    {"LABELFORMAT(AT)", 5, "6(A,A)", "\t\t\t\t\t", 0},
    {"LABELFORMAT(A',')", 2, "3(A,A)", ",,", 0},
    {"VALUEFORMAT(E4B)", 2, "1P,3(E10.3,A)", "  ", 0},
    {"VALUEFORMAT(E4B3)", 2, "1P,3(E10.3,A,2X)", "  ", 0},
    {"VALUEFORMAT(E4',')", 2, "1P,3(E10.3,A)", ",,", 0},
    {"VALUEFORMAT(2E4T,F2.1T)", 5, "1P,2(E10.3,A),0P,4(F5.1,A)", "\t\t\t\t\t", 0},
    {"VALUEFORMAT(F2.1T,F2.1T,E4)", 5, "0P,F5.1,A,F5.1,A,1P,4(E10.3,A)", "\t\t\t\t\t", 0},
    // More counted columns than records: the fields beyond the n-th column set nothing.
    {"VALUEFORMAT(3E4',',E4B)", 1, "1P,3(E10.3,A),E10.3,A", ",", 0},
    // The messages of the reading.
    {"VALUEFORMAT(E4,E5T)", 5, "", "", 90},
    {"VALUEFORMAT(G4T)", 5, "", "", 84},
    {"VALUEFORMAT(xE4T)", 5, "", "", 85},
    {"VALUEFORMAT(F3T)", 5, "", "", 86},
    {"VALUEFORMAT(F.2T)", 5, "", "", 87},
    {"VALUEFORMAT(F3.T)", 5, "", "", 92},
    {"VALUEFORMAT(E4E)", 5, "", "", 89},
    {"VALUEFORMAT(E4F)", 5, "", "", 89},
    {"VALUEFORMAT(E4", 5, "", "", 89},
    {"LABELFORMAT(A5T)", 5, "", "", 91},
    {"VALUEFORMAT(E4Bx)", 5, "", "", 96},
    {"VALUEFORMAT(E4',xy')", 5, "", "", 95},
    {"VALUEFORMAT(E4TB)", 5, "", "", 94},
    {"VALUEFORMAT(Fx.2T)", 5, "", "", 88},
    {"VALUEFORMAT(E4xT)", 5, "", "", 93},
    // Numbers that could give no usable format text are refused.
    {"VALUEFORMAT(0E4T)", 5, "", "", 85},
    {"VALUEFORMAT(1.5E4T)", 5, "", "", 84},
    {"VALUEFORMAT(E0T)", 5, "", "", 93},
    {"VALUEFORMAT(E4B0)", 5, "", "", 96},
    {"VALUEFORMAT(10000E4T)", 5, "", "", 85},
    {"LABELFORMAT(N3#2T)", 5, "", "", 84},
    // An eleventh field, and a text that does not fit 80 characters with its NUL.
    {"VALUEFORMAT(E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T)", 20, "", "", 373},
    {"VALUEFORMAT(E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T,E4T)", 20,
     "1P,E10.3,A,E10.3,A,E10.3,A,E10.3,A,E10.3,A,E10.3,A,E10.3,A,E10.3,A,E10.3,A,11(E10.3,A)", "", 702},
    {"LABELFORMAT(AT,AT,AT,AT,AT,AT,AT,AT,AT,AT)", 20, "A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,A,12(A,A)",
     "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t", 0},
};

TEST(DumpFormats, StatementsGiveTheirTextsSeparatorsAndMessages) {
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.statement);
    Built b = Build(c.statement, c.records);
    EXPECT_EQ(MessageOf(b.error), c.message);
    if (c.message != 0) continue;
    EXPECT_EQ(b.text, c.text);
    EXPECT_EQ(b.separators, c.separators);
  }
}

TEST(DumpFormats, WithoutFieldsTheDefaultsHoldForAnyNumberOfRecords) {
  DumpFormatFields none;
  FixedText<kDumpFormatText> text;
  static FixedText<kDumpSeparators> separators;
  ASSERT_EQ(BuildDumpFormat(none, kLabelFormat, 7000, text, separators), 0);
  EXPECT_EQ(text.View().substr(0, 10), std::string_view("6001(A,A)\0", 10));
  ASSERT_EQ(BuildDumpFormat(none, kValueFormat, 7000, text, separators), 0);
  EXPECT_EQ(text.View().substr(0, 17), std::string_view("1P,6001(E11.4,A)\0", 17));
  EXPECT_EQ(separators(kDumpSeparators), '\t');
}

TEST(DumpFormats, SixThousandColumnsFillTheTableAndOneMoreIsRefused) {
  DumpFormatFields fields;
  ASSERT_EQ(ReadDumpFormat("VALUEFORMAT(E4',')", 18, kValueFormat, fields), 0);
  FixedText<kDumpFormatText> text;
  static FixedText<kDumpSeparators> separators;
  ASSERT_EQ(BuildDumpFormat(fields, kValueFormat, 6000, text, separators), 0);
  EXPECT_EQ(separators(1), ',');
  EXPECT_EQ(separators(kDumpSeparators), ',');
  EXPECT_EQ(MessageOf(BuildDumpFormat(fields, kValueFormat, 6001, text, separators)), 595);
}

TEST(DumpFormats, ALaterStatementReplacesTheFieldsOfItsKind) {
  DumpFormatFields fields;
  ASSERT_EQ(ReadDumpFormat("VALUEFORMAT(E4T,F2.1T)", 22, kValueFormat, fields), 0);
  EXPECT_EQ(fields.count, 2);
  ASSERT_EQ(ReadDumpFormat("VALUEFORMAT(E6B)", 16, kValueFormat, fields), 0);
  EXPECT_EQ(fields.count, 1);
  // A faulty statement leaves the fields as they were.
  EXPECT_NE(ReadDumpFormat("VALUEFORMAT(G4T)", 16, kValueFormat, fields), 0);
  EXPECT_EQ(fields.count, 1);
  EXPECT_EQ(fields.field(1).digits, 6);
}

}  // namespace
}  // namespace tirmex
