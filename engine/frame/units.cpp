#include "engine/frame/units.hpp"

#include <cstdio>

#include "engine/frame/errors.hpp"
#include "engine/frame/runcom.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

UnitTable UNITAB;

void ResetUnitTable() {
  for (int k = 1; k <= kWorkUnits; ++k) {
    int unit = kFirstWorkUnit + k - 1;
    platform::CloseUnit(unit, UNITAB.status[k - 1] == 'T');
  }
  UNITAB = UnitTable{};
}

void CLOSUN(int& unit) {
  if (unit >= kFirstWorkUnit && unit < kFirstWorkUnit + kWorkUnits) {
    int k = unit - kFirstWorkUnit;
    char st = UNITAB.status[k];
    UNITAB.status[k] = ' ';
    UNITAB.names[k].clear();
    if (st == 'P' || st == 'T') platform::CloseUnit(unit, st == 'T');
  }
  unit = -1;
}

void CloseAllWorkUnits() {
  for (int k = 0; k < kWorkUnits; ++k) {
    int unit = kFirstWorkUnit + k;
    CLOSUN(unit);
  }
}

bool OPFILE(int& unit, std::string_view name, UnitOpen status, UnitForm form, UnitKeep keep) {
  if (unit >= kFirstWorkUnit && unit < kFirstWorkUnit + kWorkUnits && UNITAB.status[unit - kFirstWorkUnit] != ' ')
    CLOSUN(unit);
  unit = -1;
  std::string path(TrimRight(name));
  if (!path.empty() && path.back() == '\0') path.pop_back();

  int slot = -1;
  for (int k = kWorkUnits; k >= 1; --k) {
    if (UNITAB.status[k - 1] == ' ') {
      slot = k;
    } else if (UNITAB.names[k - 1] == path) {
      int same = kFirstWorkUnit + k - 1;
      CLOSUN(same);
      slot = k;
    }
  }

  int iostat;
  if (slot < 0) {
    iostat = 24;  // every work unit holds another file
  } else {
    UNITAB.status[slot - 1] = keep == UnitKeep::Temporary ? 'T' : 'P';
    UNITAB.names[slot - 1] = path;
    unit = kFirstWorkUnit + slot - 1;
    platform::OpenStatus st = status == UnitOpen::Old ? platform::OpenStatus::Old
                              : status == UnitOpen::New ? platform::OpenStatus::New
                                                        : platform::OpenStatus::Unknown;
    iostat = platform::OpenUnit(unit, path, st,
                                form == UnitForm::Formatted ? platform::RecordForm::Formatted
                                                            : platform::RecordForm::Unformatted);
    UNITAB.recordLength = 1024;
    if (iostat == 0) return true;
  }

  char code[16];
  if (iostat >= 1000)
    std::snprintf(code, sizeof code, " (IO-%04d)", iostat % 10000);
  else if (iostat >= 100)
    std::snprintf(code, sizeof code, "  (IO-%03d)", iostat);
  else
    std::snprintf(code, sizeof code, "   (IO-%02d)", iostat < 0 ? 0 : iostat);
  ERRMSG(2, 147, path + code);
  return false;
}

void FILEOK(std::string_view name, int& ok) {
  ok = 0;
  int kstat = RUNCOM.KSTAT;
  ErrorRecord saved = ERRCOM;
  int unit = RUNCOM.unitWords(1);
  if (OPFILE(unit, name, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) {
    CLOSUN(unit);
    ok = 1;
  } else {
    CLOSUN(unit);
  }
  RUNCOM.unitWords(1) = unit;
  // The test is a question, not a failure of the run: it leaves no error behind.
  ERRCOM = saved;
  RUNCOM.KSTAT = kstat;
}

int TestFileExists(const char* name) {
  int ok = 0;
  if (name != nullptr) FILEOK(name, ok);
  return ok;
}

}  // namespace tirmex
