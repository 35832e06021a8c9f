#pragma once
// Output items and their output-code records: an item of an output list (V(N1), I(R3), %X,
// X1(V(N2)), BRANCH(L1), CONNEX(A,B), M.(2,3), V*ALL, a name pattern with "*") is taken apart by
// NEXTOU, coded into the record buffer by OUTCOD, or expanded by WLDOUT into one record per
// matching variable. The records are what the output-list builder of the analyses reads.
#include <span>
#include <string_view>

#include "engine/frame/fixed_types.hpp"
#include "engine/frame/record_views.hpp"

namespace tirmex {

// The record buffer: word 1 the number of item words n, words 2 to 5 the head (type, path, first
// argument, second argument), words 6 to 5 + n the items (code, second code, flags, ...).
constexpr int kOutputRecordWords = 400;
using OutputCodeRecord = Table1<int, kOutputRecordWords>;
constexpr int kRecordType = 2, kRecordPath = 3, kRecordFirst = 4, kRecordSecond = 5;
constexpr int kRecordCode = 6, kRecordSecondCode = 7, kRecordFlags = 8;

// The output types of the record's type word (kOutVoltage ...) are in engine/frame/record_views.hpp,
// beside the view of the records in the lists.

// What NEXTOU hands to OUTCOD: the model-path names (entries 1 to pathCount - 1), the argument
// texts, the kind letter ("V", "I", "T", "Q", "B" BRANCH, "M" MUTUAL, "C" CONNEX, "%" or blank),
// the pattern text (blank when the item is not a pattern) and the time-derivative mark.
constexpr int kPathNames = 11;
constexpr int kItemArguments = 10;
struct OutputItem {
  Table1<FixedText<32>, kPathNames> pathNames;
  Table1<FixedText<80>, kItemArguments> arguments;
  char kind = ' ';
  FixedText<80> pattern;
  int pathCount = 1;
  int argumentCount = 0;
  int derivative = 0;
  // The path names and arguments of a new list.
  void Blank() {
    for (int i = 1; i <= kPathNames; ++i) pathNames(i).Blank();
    for (int i = 1; i <= kItemArguments; ++i) arguments(i).Blank();
  }
};

// The match table of the wildcard expansion: rows of six words (type, path, first argument,
// second argument, code, second code); a row whose type is 0 ends it, type 10 stands for type 0.
constexpr int kMatchRows = 50000;
struct MatchTable {
  Table2<int, 6, kMatchRows> row;  // row(word, i)
};

// The sub-output number of each component: 0 for an ordinary component, 1, 2, ... for the
// components generated for the result arguments of the value function of the one before them.
constexpr int kSubOutputEntries = 100000;
using SubOutputTable = Table1<int, kSubOutputEntries>;

// The driver's work tables of the output compilers.
struct OutputWorkTables {
  MatchTable match;
  SubOutputTable subOutputs;
};
extern OutputWorkTables OutputWork;

// Pattern segments: pairs (first, last) of positions in the pattern; first > last is empty; the
// pair after the last segment is (0, 0).
constexpr int kPatternSegments = 10;
struct PatternSegments {
  Table1<int, kPatternSegments + 1> first, last;
};

// Takes the next item of text[pos..last] and advances pos. depth is the model-path depth (1 at
// the top level), kept across the items of one statement; more = 1 when a comma follows the item.
void NEXTOU(std::string_view text, int& pos, int last, int& depth, int& more, OutputItem& item);
// Codes the item into the record buffer. callCount is the caller's word, 0 at the start of a
// subsection; the sub-output table is built when it becomes 1.
void OUTCOD(SubOutputTable& subOutputs, int& callCount, OutputCodeRecord& record, OutputItem& item);
// An item marked as a time derivative turns the record's codes into the codes of the derivatives:
// false (nothing changed) unless it is a V, I, %, T or Q output of codes that are not derivatives.
bool ApplyTimeDerivative(OutputCodeRecord& record, const OutputItem& item);
// Appends one record per variable whose built name matches the pattern to the list whose count
// word is at listHead.
void WLDOUT(std::string_view pattern, MatchTable& match, OutputCodeRecord& record, int listHead, int& recordCount);
// Fills the match table with the variables of one kind whose built names match the pattern.
void BRNAME(MatchTable& match, int capacity, int firstRegisterSlot, int lastRegisterSlot, int kind,
            std::string_view pattern);
void PATITM(std::string_view pattern, PatternSegments& segments, int& overflow);
bool PATMAT(std::string_view pattern, std::string_view name, const PatternSegments& segments);
// Copies row i into the record's head and first two items; false when row i ends the table.
bool AINREC(const MatchTable& match, int i, OutputCodeRecord& record);

// Appends the record to the list whose count word is at listHead, after the list store's fill
// pointer; false (numbered error 213) when the store has no room for it.
bool AppendOutputRecord(int listHead, int& recordCount, const OutputCodeRecord& record);

// The matrices of the matrix table as the output coder reads them.
struct OutputMatrix {
  FixedText<32> name;
  int kind = 0;
  int rows = 0;
  int columns = 0;
  int base = 0;  // where the elements live
  int path = 0;  // model path index of the matrix
};
int OutputMatrixCount();
bool OutputMatrixAt(int k, OutputMatrix& matrix);

}  // namespace tirmex
