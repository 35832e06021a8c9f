#pragma once
// Stand-ins of the output items, output codes and statement wrappers until the output compiler
// lands: the same names and record layout, with a minimal coding (top-level items only, no labels,
// no sensitivity wrappers). engine/compiler/compiler_standins.cpp.
#include <span>
#include <string_view>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kOutputRecordWords = 400;
using OutputRecord = Table1<int, kOutputRecordWords>;
constexpr int kRecordType = 2, kRecordPath = 3, kRecordFirst = 4, kRecordSecond = 5;
constexpr int kRecordCode = 6, kRecordSecondCode = 7, kRecordFlags = 8;

constexpr int kOutVoltage = 1, kOutCurrent = 2, kOutPercent = 3, kOutT = 4, kOutQ = 5;
constexpr int kOutComponent = 0, kOutBranch = 7, kOutConnex = 8, kOutRegister = 9, kOutGroup = 100;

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
  void Blank() {
    for (int i = 1; i <= kPathNames; ++i) pathNames(i).Blank();
    for (int i = 1; i <= kItemArguments; ++i) arguments(i).Blank();
  }
};

constexpr int kSubOutputEntries = 100000;
using SubOutputTable = Table1<int, kSubOutputEntries>;
struct OutputWorkTables {
  SubOutputTable subOutputs;
};
extern OutputWorkTables OutputWork;

void NEXTOU(std::string_view text, int& pos, int last, int& depth, int& more, OutputItem& item);
void OUTCOD(SubOutputTable& subOutputs, int& callCount, OutputRecord& record, OutputItem& item);
void WLDOUT(std::string_view pattern, OutputRecord& record, int listHead, int& recordCount);
bool AppendOutputRecord(int listHead, int& recordCount, const OutputRecord& record);

// Statement wrappers of the output statements, on StatementBuffer.
int OUTEXC(int& pos, int& last);
int LBL(int& pos, int& last, int& labelNumber);
int ISDAT(SubOutputTable& subOutputs, int& pos, int& last, int kind, std::span<int> parameters, int& mode);
int KOLUMN(int& pos, int& last);

}  // namespace tirmex
