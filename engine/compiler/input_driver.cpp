/*
 * Holds the description reader's include level and line counter behind small access functions, and
 * provides the entry to the input phase. inpdat marks a repeated run as running again, calls
 * ELTIME while IMODE is 0, sets IMODE to -1 and reports whether the run may go on.
 */
#include "engine/compiler/compiler.hpp"

#include <cstdlib>

#include "engine/frame/errors.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/resets.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"

namespace tirmex {
namespace {

struct ReaderState {
  int includeLevel = 0;
  int lineCounter = -1;
};
ReaderState gReader;

}  // namespace

int ReaderIncludeLevel() { return gReader.includeLevel; }
void SetReaderIncludeLevel(int level) { gReader.includeLevel = level; }
void SetReaderLineCounter(int counter) { gReader.lineCounter = counter; }
std::string ReaderIncludeFileName() { return {}; }
std::string ReaderLineSoFar() { return {}; }
StatementPosition ReaderStatementPosition() { return {}; }
bool CompiledFunctionIsProcedure(int) { return false; }

bool ConvertNumberItem(std::string_view item, double& value) {
  std::string text(item);
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0';
}

void ResetCompilerRecords(ResetKind kind) {
  // Only a session reset restores level 0 and counter -1; for other kinds the reader keeps its
  // state.
  if (kind == ResetKind::Session) gReader = ReaderState{};
}

// Until the decoders exist, a run takes its description lines and stops after them.
bool inpdat(int& work) {
  TraceScope trace("inpdat");
  // Only kAnotherRun is replaced, so a stopped status survives and makes the result false.
  if (RUNCOM.KSTAT == kAnotherRun) RUNCOM.KSTAT = kRunning;
  RUNCOM.IMODE = 0;
  work = 1;
  ELTIME("Input decoding");
  RUNCOM.IMODE = -1;
  return RUNCOM.KSTAT > 0;
}

}  // namespace tirmex
