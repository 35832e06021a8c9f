#pragma once
// Work-file units 11 to 20: every file the engine opens goes through OPFILE on one of them and is
// closed through CLOSUN, which keeps a permanent file and deletes a temporary one.
#include <string>
#include <string_view>

namespace tirmex {

constexpr int kFirstWorkUnit = 11;
constexpr int kWorkUnits = 10;

enum class UnitOpen { New, Old, Unknown };
enum class UnitForm { Formatted, Unformatted };
enum class UnitKeep { Permanent, Temporary };

struct UnitTable {
  std::string names[kWorkUnits];  // whole path of the file open on unit 11 + k (k from 0)
  char status[kWorkUnits] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};  // 'P', 'T' or blank
  int recordLength = 1024;
};
extern UnitTable UNITAB;

// Opens a file on a work unit: true with unit set, or false after recording message 147.
bool OPFILE(int& unit, std::string_view name, UnitOpen status, UnitForm form, UnitKeep keep);
void CLOSUN(int& unit);
// Closes every work unit (temporary files are deleted).
void CloseAllWorkUnits();
// ok := whether the file can be opened as an existing formatted file; KSTAT and the error record
// are left as they were.
void FILEOK(std::string_view name, int& ok);
int TestFileExists(const char* name);

void ResetUnitTable();

}  // namespace tirmex
