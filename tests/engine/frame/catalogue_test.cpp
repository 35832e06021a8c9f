/*
 * Parses the English and French message tables into group titles, numbered messages and format
 * faults, and compares the result with the expected contents. Read does the parsing for all tests;
 * Find and Numbers look things up in its result. Format faults are collected rather than asserted,
 * so one run of the first test lists all of them, while the other tests use the messages and
 * titles alone. The results hold views into the tables, not copies of the texts.
 */
#include "engine/frame/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tirmex {
namespace {

// Besides being passed to MessageCatalogue, these two values index the array of parsed catalogues
// in the text test, so they must stay 0 and 1 in that order.
constexpr int kEnglish = 0;
constexpr int kFrench = 1;
constexpr std::size_t kTextStart = 5;      // the text begins at character 6
constexpr std::size_t kMaxTextChars = 74;  // the report prints characters 6 to 79

// The character count of a UTF-8 text; nothing when the bytes are not well-formed UTF-8.
std::optional<std::size_t> Utf8Characters(std::string_view text) {
  // The loop header counts characters while the body moves i by whole sequences, so the two
  // advance at different rates. An empty text gives 0, which differs from the empty optional.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t code = lead;
    // Bytes below 0x80 stand for themselves. Of the rest, 0x80 to 0xBF cannot begin a character,
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards would exceed U+10FFFF; all
    // of these fall through to the last branch.
    if (lead >= 0x80) {
      if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, code = lead & 0x1F;
      } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, code = lead & 0x0F;
      } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, code = lead & 0x07;
      } else {
        return std::nullopt;
      }
    }
    // i is below the size here, so the unsigned subtraction cannot wrap. A two-byte lead as the
    // last byte has 0 bytes after it and needs 1, so it is refused before the loop reads past the
    // end.
    if (extra > text.size() - i - 1) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each following byte adds six bits. For "è", the bytes C3 A8: 0xC3 & 0x1F is 3, shifted to
      // 0xC0, and with 0x28 from the second byte this makes 0xE8.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return std::nullopt;
    }
    i += extra + 1;
  }
  return count;
}

// Compares directly because std::isdigit is undefined for negative char values, which the bytes of
// accented letters can be.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One message with all its lines: the numbered line comes first in texts, followed by its
// continuations.
struct Message {
  int number = 0;
  int group = 0;                        // 0-based, in table order
  std::vector<std::string_view> texts;  // from character 6 of each line
};

// The position of a title in titleLines is the group number stored in the messages below it.
struct ReadCatalogue {
  std::vector<std::string_view> titleLines;  // whole "#### " lines
  std::vector<Message> messages;
  std::vector<std::string> faults;
};

// Reads a table the way the error report walks it, and notes every line that breaks the format.
ReadCatalogue Read(int language) {
  const std::span<const std::string_view> lines = MessageCatalogue(language);
  ReadCatalogue result;
  auto fault = [&](std::size_t i, const std::string& why) {
    // The line number in a fault is the 0-based index into the table.
    result.faults.push_back("line " + std::to_string(i) + " (" + std::string(lines[i]) + "): " + why);
  };
  // The size is tested first, because back() and the index size - 2 are valid only on a table that
  // is long enough. The loop below relies on this end and leaves its two lines out.
  if (lines.size() < 3 || lines.back() != "" || lines[lines.size() - 2] != "####") {
    result.faults.push_back("the table does not end with \"####\" and an empty line");
    return result;
  }
  // Written as i + 2 < size to avoid an unsigned subtraction. With 10 lines it visits 1 to 7, and
  // starting at 1 keeps lines[i - 1] valid.
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::optional<std::size_t> chars = Utf8Characters(line);
    if (!chars) {
      fault(i, "not UTF-8");
      // Nothing further can be measured in such a line, and the later character count is
      // dereferenced without a test. It may be, because cutting five ASCII characters off a
      // well-formed line leaves a well-formed text.
      continue;
    }
    // Only noted: the line is still parsed, so one stray blank does not make its message appear to
    // be missing.
    if (!line.empty() && line.back() == ' ') fault(i, "trailing blank");
    if (line.starts_with("#### ") && line.size() > 5) {
      result.titleLines.push_back(line);
      continue;
    }
    // The length test guards the three index accesses and also demands at least one character of
    // text after the five of the prefix.
    const bool start = line.size() > kTextStart && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
                       line.substr(3, 2) == "# ";
    const bool continuation = line.size() > kTextStart && line.starts_with("   # ");
    if (!start && !continuation) {
      fault(i, "neither a message line, a continuation nor a group title");
      continue;
    }
    const std::string_view text = line.substr(kTextStart);
    // Measured in characters, not bytes: an accented letter takes two bytes but one column of the
    // report.
    if (*Utf8Characters(text) > kMaxTextChars) fault(i, "text longer than 74 characters");
    if (start) {
      if (result.titleLines.empty()) fault(i, "message before the first group title");
      // For "217# " this gives 2 * 100 + 1 * 10 + 7 = 217.
      const int number = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      // The titles read so far give the group: after the second title the index is 1.
      result.messages.push_back({number, static_cast<int>(result.titleLines.size()) - 1, {text}});
    } else if (result.messages.empty() || lines[i - 1].starts_with("#")) {
      // Either no message has been read yet, or the line above begins with '#' and so is a title.
      // Message lines begin with a digit and continuations with a blank, so neither can be
      // mistaken for one.
      fault(i, "continuation without a message above it");
    } else {
      result.messages.back().texts.push_back(text);
    }
  }
  return result;
}

// Goes through the messages in turn, since the French table is not sorted by number. Returns null
// for an unknown number; the pointer is valid only as long as the catalogue.
const Message* Find(const ReadCatalogue& catalogue, int number) {
  for (const Message& m : catalogue.messages) {
    if (m.number == number) return &m;
  }
  return nullptr;
}

// Keeps the table order and any repeated number, because the callers check for both.
std::vector<int> Numbers(const ReadCatalogue& catalogue) {
  std::vector<int> numbers;
  for (const Message& m : catalogue.messages) numbers.push_back(m.number);
  return numbers;
}

TEST(MessageCatalogue, BothTablesFollowTheLineFormat) {
  for (int language : {kEnglish, kFrench}) {
    const ReadCatalogue catalogue = Read(language);
    for (const std::string& f : catalogue.faults) ADD_FAILURE() << "language " << language << ": " << f;
  }
  // Any language but French reads the English table.
  EXPECT_EQ(MessageCatalogue(2).data(), MessageCatalogue(kEnglish).data());
  EXPECT_EQ(MessageCatalogue(-1).data(), MessageCatalogue(kEnglish).data());
  EXPECT_NE(MessageCatalogue(kFrench).data(), MessageCatalogue(kEnglish).data());
}

TEST(MessageCatalogue, BothTablesHoldTheSameNumbersInTheSameOrder) {
  const std::vector<int> english = Numbers(Read(kEnglish));
  const std::vector<int> french = Numbers(Read(kFrench));
  EXPECT_EQ(english.size(), 712u);
  // The sort check alone would let equal neighbours pass, so repeated numbers are found by the
  // smaller size of the set.
  EXPECT_EQ(std::set<int>(english.begin(), english.end()).size(), english.size()) << "a number given twice";
  EXPECT_TRUE(std::is_sorted(english.begin(), english.end()));
  // The French table keeps the English order except that 249 comes before 248.
  std::vector<int> expected = english;
  const auto at248 = std::find(expected.begin(), expected.end(), 248);
  ASSERT_NE(at248, expected.end());
  ASSERT_EQ(*(at248 + 1), 249);
  // With only this pair exchanged, the comparison demands equality in every other place. If the
  // French order is ever changed, this swap has to change with it.
  std::iter_swap(at248, at248 + 1);
  EXPECT_EQ(french, expected);
}

TEST(MessageCatalogue, GroupsHoldTheirNumberRanges) {
  // Both ends belong to the range, but a range need not be full: 501 to 584 has room for 84
  // numbers and holds 57.
  struct Group {
    std::string_view english;
    std::string_view french;
    int first;
    int last;
  };
  constexpr Group kGroups[] = {
      {"SYNTAX ERRORS", "ERREURS DE SYNTAXE", 1, 100},
      {"ORGANIZATION OF DATA", "ORGANISATION DE DONNEES", 101, 199},
      {"PROGRAM LIMITATIONS", "LIMITATION DE LOGICIEL", 200, 300},
      {"INCONSISTANT SPECIFICATION OF DATA", "SPECIFICATION INCONSEQUANTE DE DONNEE", 301, 500},
      {"ERRORS DETECTED DURING EVALUATION OF FUNCTION VALUE",
       "ERREURS DETECTE PENDANT L'EVALUATION D'UNE VALEUR DE FONCTION", 501, 584},
      {"MISC", "MISC", 590, 599},
      {"NUMERICAL ERRORS", "ERREURS NUMERIQUES", 600, 655},
      {"INPUT/OUTPUT ERRORS", "ERREURS ENTREE/SORTIE", 701, 705},
      {"MISC", "MISC", 751, 760},
      {"MEMORY ALLOCATION ERRORS", "ERREUR D'ALLOCATION", 800, 999},
  };
  constexpr std::size_t kGroupCount = std::size(kGroups);
  for (int language : {kEnglish, kFrench}) {
    SCOPED_TRACE(language);
    const ReadCatalogue catalogue = Read(language);
    // Stops the test here if a title is missing, since the loop below takes one title for each
    // expected group.
    ASSERT_EQ(catalogue.titleLines.size(), kGroupCount);
    for (std::size_t g = 0; g < kGroupCount; ++g) {
      std::string_view title = catalogue.titleLines[g].substr(5);
      // The first three titles are padded with asterisks to the full width of 79.
      if (g < 3) {
        EXPECT_EQ(catalogue.titleLines[g].size(), 79u);
        // The index found is that of the last character before the asterisks, and substr leaves
        // that character out as well. In "SYNTAX ERRORS ***" it is the blank at index 13, so the
        // 13 characters of the title remain. The loop below removes further blanks.
        title = title.substr(0, title.find_last_not_of('*'));
        while (title.ends_with(' ')) title.remove_suffix(1);
      }
      EXPECT_EQ(title, language == kEnglish ? kGroups[g].english : kGroups[g].french);
    }
    std::vector<int> inGroup(kGroupCount, 0);
    for (const Message& m : catalogue.messages) {
      const Group& group = kGroups[m.group];
      EXPECT_TRUE(m.number >= group.first && m.number <= group.last)
          << m.number << " under \"" << group.english << "\"";
      ++inGroup[m.group];
    }
    // These counts add up to 712, the total that the order test expects, so a message added to the
    // tables changes both.
    EXPECT_EQ(inGroup, (std::vector<int>{100, 99, 101, 200, 57, 10, 42, 5, 10, 88}));
  }
}

TEST(MessageCatalogue, TextsAreThoseTheUsersKnow) {
  // line must be below lineCount, because the check of the count is what protects the access to
  // texts.
  struct Case {
    int language;
    int number;
    std::size_t lineCount;  // lines of the whole message
    std::size_t line;       // 0 the first line
    std::string_view text;
  };
  // The texts are compared byte for byte, with their spelling, inner blanks and leading blanks, so
  // a correction in a table must be repeated here. Messages 1, 217, 600, 848 and 999 are checked
  // in both languages.
  constexpr Case kCases[] = {
      {kEnglish, 1, 1, 0, "Start-characters of first description section must be $$"},
      {kEnglish, 15, 3, 1, "- or -"},
      {kEnglish, 78, 3, 1, "illegal use of character '!'       or"},
      {kEnglish, 190, 1, 0, "Two many aliases"},
      {kEnglish, 217, 1, 0, "Files nested too deeply (max level 3)"},
      {kEnglish, 323, 2, 1, "fined in subsection $CON not allowed in parameter list"},
      {kEnglish, 506, 2, 1, "                           power"},
      {kEnglish, 516, 3, 2, "                           exceeds max number of arguments."},
      {kEnglish, 600, 1, 0, "Jacobian is singular"},
      {kEnglish, 625, 3, 2, "(default: geometric mean of specified freq range)"},
      {kEnglish, 705, 1, 0, "DLL error:"},
      {kEnglish, 999, 1, 0, "Too many implicit variables (unknowns in equation system)."},
      {kFrench, 1, 1, 0, "1ers caractères de la 1ère section de description doivent être $$"},
      {kFrench, 217, 1, 0, "Fichiers 'LIB' trop imbriqués"},
      {kFrench, 265, 1, 0, "Trop de lignes dans le fichier d'entrée"},
      {kFrench, 600, 1, 0, "Jacobien sigulier"},
      {kFrench, 840, 1, 0, "Plus de mémoire. Pas d'espace pour registre pour les nombres réels"},
      {kFrench, 847, 1, 0, "Plus de mémoire. Pas d'espace pour registre pour les nombres réels"},
      {kEnglish, 848, 1, 0, "Out of memory. No room left for real-number register"},
      {kFrench, 848, 1, 0, "Plus de mémoire. Pas d'espace pour registre pour les nombres réels"},
      {kFrench, 915, 1, 0, "Plus de mémoire. Pas d'espace pour initialisation de spline"},
      {kFrench, 916, 1, 0, "Plus de mémoire. Pas d'espace pour registres de tables"},
      {kFrench, 917, 1, 0, "Plus de mémoire dans l'essai d'allouer l'espace de travail de tables"},
      {kFrench, 999, 1, 0, "Trop de variables implicites (inconnus dans le système d'équations)"},
  };
  // The position in this array is the language number, which c.language uses as its index below.
  const ReadCatalogue catalogues[] = {Read(kEnglish), Read(kFrench)};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << ", message " << c.number);
    const Message* m = Find(catalogues[c.language], c.number);
    // Stops before the null pointer would be used; the size check that follows does the same for
    // the index.
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->texts.size(), c.lineCount);
    EXPECT_EQ(m->texts[c.line], c.text);
  }
}

// Message numbers that the engine reports.
constexpr int kReportedNumbers[] = {
    1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38,
    39, 40, 41, 43, 44, 45, 46, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 73,
    74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89,
    90, 91, 92, 93, 94, 95, 96, 97, 101, 102, 103, 104, 105, 106, 107, 108,
    110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
    126, 127, 128, 129, 130, 131, 132, 134, 135, 136, 137, 138, 139, 140, 141, 142,
    144, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 162, 164, 165,
    166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181,
    182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197,
    198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 212, 213, 214, 216,
    217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232,
    233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 247, 248, 249,
    250, 251, 252, 253, 255, 256, 257, 258, 259, 260, 261, 262, 263, 264, 265, 266, 267,
    268, 269, 270, 271, 272, 273, 274, 275, 276, 278, 279, 280, 282, 283, 286, 289,
    291, 292, 293, 294, 295, 296, 297, 299, 300, 301, 302, 303, 304, 305, 306, 307,
    308, 309, 310, 311, 312, 313, 314, 316, 317, 318, 319, 320, 321, 322, 323, 324,
    325, 326, 328, 329, 330, 331, 332, 333, 338, 339, 340, 341, 342, 343, 344, 345,
    346, 347, 348, 349, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359, 360, 361,
    362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 373, 374, 377, 378, 379,
    380, 381, 382, 383, 388, 389, 396, 397, 398, 399, 400, 401, 402, 403, 404, 405,
    406, 407, 409, 410, 411, 412, 414, 415, 416, 417, 420, 421, 422, 423, 425, 426,
    427, 429, 430, 431, 432, 433, 434, 436, 437, 438, 439, 440, 442, 443, 444, 446,
    447, 448, 449, 450, 451, 452, 453, 454, 457, 458, 459, 460, 461, 462, 463, 464,
    465, 466, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477, 478, 479, 480,
    481, 482, 483, 484, 485, 487, 488, 489, 490, 491, 492, 493, 494, 495, 496, 497,
    498, 499, 500, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 514, 516, 517,
    518, 519, 520, 521, 522, 523, 524, 525, 526, 551, 552, 553, 554, 555, 556, 557,
    558, 559, 562, 563, 564, 565, 566, 575, 576, 577, 583, 590, 591, 592, 593, 594, 595, 596, 597, 598,
    599, 600, 601, 605, 606, 607, 608, 609, 610, 612, 614, 616, 617, 618, 619, 625,
    626, 627, 628, 629, 630, 631, 632, 633, 634, 635, 650, 651, 652, 653, 654, 655, 701, 702, 703, 704, 705, 751, 752, 753, 754, 755, 756,
    757, 758, 759, 760, 800, 801, 802, 803, 804, 805, 810, 811, 812, 813, 814, 815, 816,
    830, 840, 841, 842, 843, 844, 845, 846, 847, 848, 860, 861, 862, 863, 864, 865, 866,
    867, 868, 869, 870, 880, 881, 882, 883, 884, 885, 886, 887, 888, 900, 901, 902,
    903, 904, 905, 910, 911, 912, 914, 915, 916, 917, 920, 930, 931, 932, 933, 934, 935,
    936, 937, 957, 958, 959, 960, 962, 971, 972, 990, 991, 994, 995, 996, 997, 998,
    999,
};

// The check goes one way: a table may hold numbers that are not in the list. Number 6 is an
// example, since the first group fills 1 to 100 completely but 6 is not listed.
TEST(MessageCatalogue, EveryReportedNumberHasATextInBothLanguages) {
  EXPECT_TRUE(std::is_sorted(std::begin(kReportedNumbers), std::end(kReportedNumbers)));
  for (int language : {kEnglish, kFrench}) {
    const std::vector<int> numbers = Numbers(Read(language));
    const std::set<int> held(numbers.begin(), numbers.end());
    for (int number : kReportedNumbers) {
      // A failed expectation does not end the loop, so one run names each missing number for both
      // languages.
      EXPECT_TRUE(held.contains(number)) << "language " << language << " lacks message " << number;
    }
  }
}

}  // namespace
}  // namespace tirmex
