/*
 * Keeps the run's one error record and ties it to the run status. ERRC, TraceErrorExit and
 * ReportTableOverrun all record through ERRMSG, which sets KSTAT to the error status that ERROK
 * and RUNEND test. A later ERRMSG replaces an earlier one, but the extra lines gather separately
 * and stay until the record is cleared.
 */
#include "engine/frame/errors.hpp"

#include <cstring>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"

namespace tirmex {

ErrorRecord ERRCOM;

void ClearErrorRecord() {
  int line = ERRCOM.inputLineNumber;
  char library[81];
  std::memcpy(library, ERRCOM.libraryText, sizeof library);
  ERRCOM = ErrorRecord{};
  ERRCOM.inputLineNumber = line;
  std::memcpy(ERRCOM.libraryText, library, sizeof library);
}

void ERRMSG(int index, int number, std::string_view context) {
  // Withdrawal resets only the status and the message number; context, extra lines and the other
  // fields keep their values.
  if (index == 0 && number == 0) {
    RUNCOM.KSTAT = kRunning;
    ERRCOM.messageNumber = 0;
    return;
  }
  ERRCOM.errorIndex = index;
  ERRCOM.messageNumber = number;

  int n = LastNonBlank(context);
  std::string file;
  if (FrameLink.ReaderIncludeLevel() > 1) file = FrameLink.ReaderIncludeFileName();
  // A leading blank means no context, which is why ERRC passes a single blank. Testing n first
  // keeps an empty view from being indexed.
  bool usable = n > 0 && context[0] != ' ';
  std::string text;
  if (file.empty()) {
    if (usable) text = "[" + std::string(context.substr(0, n)) + "]";
  } else if (usable) {
    text = "[" + std::string(context.substr(0, n)) + " in file: " + file + "]";
  } else {
    text = "[In file: " + file + "]";
  }
  if (text.size() > 255) text.resize(255);
  ERRCOM.context = text;

  RUNCOM.KSTAT = kErrorStatus;
  // The depth is taken now because callers pop their trace entries as they unwind.
  ERRCOM.traceDepth = TRCSTK.depth;
  ERRCOM.statementText.SetEmpty();
  if (RUNCOM.IMODE == kNoAnalysis) {
    std::string soFar = FrameLink.ReaderLineSoFar();
    if (!soFar.empty()) ERRCOM.statementText = soFar;
  }
  ERRCOM.acFlag = IsAc(RUNCOM.IMODE) ? 1 : 0;
  if (RUNCOM.IECHO != 0) {
    StatementPosition p = FrameLink.ReaderStatementPosition();
    Windows().EchoErrorLine(p.line, p.column, p.startLine, p.endLine, p.startColumn, p.endColumn);
  }
}

void ERRC(int index, int number) { ERRMSG(index, number, " "); }

bool TraceErrorExit(const char* name, int site, int number) {
  // Recording comes before the trace call, so the saved depth still counts this routine.
  if (number > 0) ERRC(site, number);
  TraceEnter(name);
  return false;
}

void ERRTXT(std::string_view text) { ERRCOM.extraText = text; }

void ERRADL(std::string_view text) {
  // Once eleven lines are held, further ones are dropped silently.
  if (ERRCOM.extraLineCount >= kExtraErrorLines) return;
  ++ERRCOM.extraLineCount;
  ERRCOM.extraLines(ERRCOM.extraLineCount) = text;
}

void AppendErrorLine(const char* text) { ERRADL(text != nullptr ? std::string_view(text) : std::string_view()); }

int ERRGTL(FixedText<80>* lines, int capacity) {
  int count = ERRCOM.extraLineCount;
  if (count > capacity) count = capacity;
  for (int i = 1; i <= count; ++i) lines[i - 1] = ERRCOM.extraLines(i);
  return count;
}

bool ERROK() { return RUNCOM.KSTAT > 0; }
bool RUNEND() { return RUNCOM.KSTAT < 1; }

// A table overrun is no routine's own error: it carries no local index.
constexpr int kOverrunIndex = 0;

void ReportTableOverrun(int message) {
  // The first report makes KSTAT negative, so later overruns cannot overwrite it.
  if (RUNCOM.KSTAT > 0) ERRMSG(kOverrunIndex, message, " ");
}

}  // namespace tirmex
