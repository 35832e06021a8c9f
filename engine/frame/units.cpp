#include "engine/frame/units.hpp"

#include <cerrno>
#include <cstdio>

#include "engine/frame/errors.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "platform/file_units.hpp"
#include "platform/paths.hpp"

namespace tirmex {

UnitTable UNITAB;

namespace {

// OPFILE's error by local index.
enum OpfileError {
  kCannotOpen = 2  // 147: the file cannot be opened
};
constexpr int kCannotOpenMessage = 147;

// Whether path is the session's listing while a work unit holds it open.
bool IsOpenListing(const std::string& path) {
  std::string listing = GetOutputFile();
  if (listing.empty()) return false;
  bool open = false;
  for (int k = 0; k < kWorkUnits && !open; ++k) open = UNITAB.status[k] != ' ' && UNITAB.names[k] == listing;
  return open && (path == listing || platform::SameFile(path, listing));
}

}  // namespace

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

  int iostat = 0;
  int slot = -1;
  if (IsOpenListing(path)) {
    // The listing is written all through the session: an open of it by another name or for
    // another use (a description naming it as a file to read) would take its unit and write
    // over it, or read it while it grows.
    iostat = EBUSY;
  } else {
    for (int k = kWorkUnits; k >= 1; --k) {
      if (UNITAB.status[k - 1] == ' ') {
        slot = k;
      } else if (UNITAB.names[k - 1] == path) {
        int same = kFirstWorkUnit + k - 1;
        CLOSUN(same);
        slot = k;
      }
    }
    if (slot < 0) iostat = 24;  // every work unit holds another file
  }

  if (slot > 0) {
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
  ERRMSG(kCannotOpen, kCannotOpenMessage, path + code);
  return false;
}

void FILEOK(std::string_view name, int& ok) {
  ok = 0;
  int kstat = RUNCOM.KSTAT;
  ErrorRecord saved = ERRCOM;
  int unit = RUNCOM.UNIT(1);
  if (OPFILE(unit, name, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) {
    CLOSUN(unit);
    ok = 1;
  } else {
    CLOSUN(unit);
  }
  RUNCOM.UNIT(1) = unit;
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
