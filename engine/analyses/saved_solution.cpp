#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/analyses/dc_analysis.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "engine/model/model.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

constexpr int kRecordChars = 80;
constexpr int kValueChars = 16;
// A longer name is cut so that "=" and the value still fit the record.
constexpr int kLongestName = kRecordChars - 1 - kValueChars;
// SAVSOL's error by local index.
enum SavsolError { kSolutionNotWritten = 1 };  // 147: the file did not take the records
constexpr int kCannotOpenMessage = 147;

// The m-th NUL-ended name of the pool (empty when there is none).
std::string PoolName(int m) {
  const FixedText<240>& pool = RUNCOM.dumpNamePool;
  int i = 1;
  for (int k = 1; k < m && i <= 240; ++i)
    if (pool(i) == '\0') ++k;
  std::string name;
  for (; i <= 240 && pool(i) != '\0'; ++i) name += pool(i);
  return name;
}

}  // namespace

void SAVSOL() {
  const int code = RUNCOM.lastDumpRequest;
  if (code == 0) return;
  const std::string name = PoolName(std::abs(code) % RUNCOM.CodeBoundary);
  if (name.empty()) return;
  int& unit = RUNCOM.UNIT(RUNCOM.IMODE == -3 ? 4 : 3);
  const bool binary = code > 0;
  if (!OPFILE(unit, binary ? GetInputDirPath() + name : name, UnitOpen::Unknown,
              binary ? UnitForm::Unformatted : UnitForm::Formatted, UnitKeep::Permanent))
    return;
  const int count = std::min(RUNCOM.NSYSTO, kSystemVariableCapacity);
  for (int i = 1; i <= count; ++i) {
    char text[kSystemVariableNameWidth];
    const int n = std::clamp(SystemVariableName(i, text), 0, kLongestName);
    std::string record(text, static_cast<std::size_t>(n));
    record += "=" + platform::EditE(RUNCOM.XVEC(i), kValueChars, 9, 1);
    record.resize(kRecordChars, ' ');
    const int status = binary ? platform::WriteUnformatted(unit, record.data(), record.size())
                              : platform::WriteRecord(unit, record);
    if (status != 0) break;
  }
  // A full disk shows at the latest when the records reach the file: the save must not pass for done.
  if (platform::FlushUnit(unit) != 0 || !platform::UnitIsOpen(unit))
    ERRMSG(kSolutionNotWritten, kCannotOpenMessage, name);
}

}  // namespace tirmex
