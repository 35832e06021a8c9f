/*
 * Turns the engine's error record ERRCOM into a readable report for the error window and the
 * listing. ERRLST drives it: it gathers the catalogue message, the chain of functions (ERRDEF,
 * which searches the stored description through DEFSRC), the statement concerned (ERRSTM) or the
 * singular row (DIAGMS) into one block of lines. ERRGUI keeps a copy of that block and notifies
 * the window side, which can fetch it with GetErrorLines. In an interactive session the user's
 * answer comes before the listing is written, and a restart ends the work there.
 */
#include "engine/frame/error_report.hpp"

#include <cstring>
#include <string_view>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/catalogue.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/frame_links.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/line_store.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"
#include "platform/utf8.hpp"

namespace tirmex {
namespace {

// The last report shown. count is one past its last nonblank line, so blank lines in between
// survive and trailing ones are dropped.
struct ErrorTextBlock {
  std::string lines[kReportLines];
  int count = 0;
};
ErrorTextBlock gErrorBlock;
// GetErrorLines hands out pointers into this buffer; its next call overwrites them.
char gErrorLineBuffer[4096];

bool French(int language) { return language == 1; }

std::string Trim(std::string_view s) { return std::string(TrimRight(s)); }

std::string SlotName(int slot) {
  char buf[40] = {};
  // A slot number may carry a minus sign as a mark; the name is that of its absolute value.
  if (slot < 0) slot = -slot;
  int n = GetStringSlot(slot, buf);
  return std::string(buf, static_cast<std::size_t>(n));
}

// The report block: lines are added in order; beyond the 26th they are dropped.
struct ReportBlock {
  std::vector<std::string> lines;
  void Add(std::string line) {
    if (static_cast<int>(lines.size()) < kReportLines) lines.push_back(platform::Utf8Fit(line, 80));
  }
};

// Reads the code register only inside it: after an error anything may be in the words read.
int SafeKK(long i) { return Table1<int, NWWCOD>::InRange(i) ? KK(i) : 0; }

bool IsProcedure(int f) {
  // While the description is compiled the function code is still in KF.
  if (RUNCOM.IMODE == kNoAnalysis) return FrameLink.CompiledFunctionIsProcedure(f);
  // After the post-input processing KK is both the function table and the function code.
  return FunctionHead(WordStore::Quiet(KK), SafeKK(f)).IsProcedure();
}

// The circular window of DEFSRC: the last 80 characters fed, with the line and column of each.
struct SourceWindow {
  // text and where grow and shrink together: entry i of where is the place of character i of text.
  std::string text;
  std::vector<std::pair<int, int>> where;
  void Feed(char c, int line, int column) {
    text.push_back(c);
    where.emplace_back(line, column);
    // The oldest character leaves both lists, so an index counted back from the end still finds
    // the right place.
    if (text.size() > 80) {
      text.erase(text.begin());
      where.erase(where.begin());
    }
  }
  bool EndsWith(std::string_view s) const {
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
  }
};

}  // namespace

bool GetMessageText(int index, std::string& text) {
  auto table = MessageCatalogue(Windows().GetLanguage());
  // index is a position in the table, not a message number. Outside 1 to the last entry text is
  // left as it was.
  if (index < 1 || index >= static_cast<int>(table.size())) return false;
  text = std::string(table[static_cast<std::size_t>(index)]);
  return true;
}

// Joins a message with its continuation lines, separated by one blank, and gives an empty text
// when the number is absent. A message line starts with its number in three characters, a
// continuation with three blanks.
std::string MessageText(int number, int language) {
  auto table = MessageCatalogue(language);
  std::string result;
  bool found = false;
  for (std::size_t i = 1; i < table.size(); ++i) {
    std::string_view line = table[i];
    if (line.empty()) break;
    bool continuation = line.size() >= 3 && line.substr(0, 3) == "   ";
    // The first line after the message that does not continue it ends the search, even if it is a
    // "###" line.
    if (found && !continuation) break;
    // These lines hold no message, and atoi would read them as number 0.
    if (line.substr(0, 3) == "###") continue;
    if (continuation) {
      if (found) result += " " + Trim(platform::Utf8Mid(line, 5, 74));
      continue;
    }
    if (line.size() >= 3 && std::atoi(std::string(line.substr(0, 3)).c_str()) == number) {
      found = true;
      result = Trim(platform::Utf8Mid(line, 5, 74));
    }
  }
  return result;
}

// Finds where a function, procedure or table is defined and returns the line and column, both from
// 1, of the "$" of its keyword, or -1 for both. Blanks are dropped and the window spans line ends,
// so a definition may be spaced out or broken over lines. For kind "FUN" and name "F", "$FUNCTION:
// F(X)" matches "$FUN", then ":", then "F(".
void DEFSRC(const char* kind, const std::string& name, int& line, int& column) {
  line = -1;
  column = -1;
  int count = GetStoredLineCount();
  SourceWindow window;
  int next = 0;
  FixedText<80> text;
  std::string dollarKind = std::string("$") + kind;
  int rememberedLine = -1, rememberedColumn = -1;
  int step = 0;  // 0 look for "$" + kind, 1 for ":", 2 the name
  int fed = 0;
  // The name and the one character that must follow it; once this many characters have come after
  // the colon without a match, the definition is another one.
  std::size_t limit = name.size() + 1;
  while (true) {
    if (window.EndsWith("$$STOP") || next >= count) return;
    GetStoredLine(next, text);
    ++next;
    int col = 1;
    if (step == 0 && window.text.empty()) {
      // feeding starts at the line's first "$"
      const char* d = static_cast<const char*>(std::memchr(text.Data(), '$', 80));
      if (d == nullptr) continue;
      col = static_cast<int>(d - text.Data()) + 1;
    }
    for (; col <= 80; ++col) {
      char c = text(col);
      // The rest of the line from "#" or NUL on is not searched.
      if (c == '#' || c == '\0') break;
      if (c == ' ') continue;
      window.Feed(c, next, col);
      if (step == 0) {
        if (window.EndsWith(dollarKind)) {
          // Steps back from the window's end by the length of the keyword, to the entry of its
          // "$". It is kept now because the name may come lines later.
          auto pos = window.where[window.text.size() - dollarKind.size()];
          rememberedLine = pos.first;
          rememberedColumn = pos.second;
          step = 1;
        }
      } else if (step == 1) {
        if (window.EndsWith(":")) {
          step = 2;
          fed = 0;
        }
      } else {
        ++fed;
        if (window.EndsWith(name + "(") || window.EndsWith(name + ";") || window.EndsWith(name + ":")) {
          line = rememberedLine;
          column = rememberedColumn;
          return;
        }
        // For "F" the limit is 2: "G(" uses it up, and the search for a keyword begins again on
        // the next line.
        if (static_cast<std::size_t>(fed) >= limit) {
          step = 0;
          break;
        }
      }
    }
  }
}

// Describes one level of the function chain, as "in" for the innermost level and "called from" for
// the others. A name found in the stored description gets no addition; otherwise the line says
// whether it is intrinsic or missing from the input.
void ERRDEF(int level, const std::string& /*unused*/, std::vector<std::string>& lines, int language) {
  lines.clear();
  int f = ERRCOM.functionNumbers(level);
  std::string name = SlotName(f);
  // Levels without a real name leave lines empty, so the caller adds nothing for them.
  if (name.empty() || name == "########" || name == "P#######") return;
  bool procedure = IsProcedure(f);
  std::string kind = procedure ? "$PROCEDURE: " : "$FUNCTION: ";
  bool innermost = level == ERRCOM.functionDepth;
  std::string first = innermost ? (French(language) ? "dans " : "in ") : (French(language) ? "référencé de " : "called from ");
  lines.push_back(first + kind + name);
  int line = -1, column = -1;
  if (procedure) {
    DEFSRC("PRO", name, line, column);
  } else {
    DEFSRC("FUN", name, line, column);
    // IsProcedure tells only procedures from the rest, so a name not found as a function is looked
    // up as a table before it is called missing.
    if (line <= 0) {
      int tl = -1, tc = -1;
      DEFSRC("TAB", name, tl, tc);
      if (tl > 0) {
        lines[0] = "$TABLE: " + name;
        return;
      }
    }
  }
  if (line > 0) return;
  bool intrinsic = false;
  // The names in slots 1 to NSTF count as intrinsic functions.
  for (int k = 1; k <= RUNCOM.NSTF; ++k)
    if (SlotName(k) == name) intrinsic = true;
  lines[0] += intrinsic ? " (intrinsic function)" : " not found in primary inputfile";
}

// Names the statement that ERRCOM.statementReference points to, and its place in the network. The
// functionName "########" stands for no function and changes the wording from "called from" to
// "referenced in specification of".
void ERRSTM(const std::string& functionName, std::vector<std::string>& lines, int language) {
  lines.clear();
  const ComponentRecord statement(WordStore::Quiet(KK), ERRCOM.statementReference);
  const int kind = statement.Kind();
  int path = statement.Path();
  std::string name = SlotName(statement.NameSlot());
  std::string kindText = "branch:";
  std::string shown = name;
  // A component name starting with "P#" is not shown; the function's name takes its place.
  if (name.rfind("P#", 0) == 0) {
    kindText = "procedure reference:";
    shown = functionName;
  } else if (kind == kTypeVariable || kind == kTypeAssignment || kind == kTypeExplicitDefinition) {
    kindText = "variable:";
    if (kind != kTypeAssignment) shown = "%" + name;
  }
  if (functionName != "########")
    lines.push_back((French(language) ? "référencé de " : "called from ") + kindText);
  else
    lines.push_back((French(language) ? "référencé à la spécification de " : "referenced in specification of ") + kindText);
  // A positive path means the statement lies inside a model. Two neighbouring entries from IPPATH
  // + path bound its words in KK: first the slot of the model's name, then the slots of the
  // enclosing names, outermost first.
  if (path > 0) {
    int p = SafeKK(RUNCOM.IPPATH + path);
    int end = SafeKK(RUNCOM.IPPATH + path + 1);
    std::string model = SlotName(SafeKK(p));
    lines.push_back(shown + (French(language) ? "   en $MODEL:  " : "   in $MODEL:  ") + model);
    std::string chain;
    int opened = 0;
    // At most 30 levels are written, and opened counts the brackets to close: names A and B around
    // R1 give "A(B(R1))".
    for (int q = p + 1; q < end && opened < 30; ++q, ++opened) chain += SlotName(SafeKK(q)) + "(";
    chain += name.rfind("P#", 0) == 0 ? "?" : name;
    chain += std::string(static_cast<std::size_t>(opened), ')');
    lines.push_back("(  $NETWORK: " + chain + "  )");
  } else {
    lines.push_back("$NETWORK: " + shown);
  }
}

void DIAGMS(std::vector<std::string>& lines) {
  lines.clear();
  int position = ERRCOM.singularPosition < 0 ? -ERRCOM.singularPosition : ERRCOM.singularPosition;
  // The position holds two facts: the remainder is the row, and a value from CodeBoundary up means
  // overflow. CodeBoundary + 7 is an overflow at row 7, plain 7 a zero or small value there. Row
  // and column are equal because the element is on the diagonal.
  int p = position % RUNCOM.CodeBoundary;
  char name[81] = {};
  int n = FrameLink.SVNAME(p, name);
  // A length outside 1 to 80 is taken as no name.
  std::string variable(name, static_cast<std::size_t>(n > 0 && n <= 80 ? n : 0));
  lines.push_back(position < RUNCOM.CodeBoundary ? "First zero or small value on the diagonal was detected at"
                                                 : "An overflow has occurred on the diagonal at");
  lines.push_back("row, column:" + platform::EditI(p, 4) + "," + platform::EditI(p, 4));
  lines.push_back("correspondng to the variables:");
  lines.push_back("Row:    " + variable);
  lines.push_back("Column: " + variable);
  if (ERRCOM.perturbationCount > 0) {
    lines.push_back("A perturbation method using" + platform::EditI(ERRCOM.perturbationCount, 3) +
                    " diagonal perturbations");
    lines.push_back("resulted in the following error measure:");
    double measure = ERRCOM.conditionIndicator;
    // Measures from 9.0e36 up are shown as infinite, and so is a NaN, for which the comparison is
    // false.
    if (measure < 9.0e36)
      lines.push_back(platform::EditD(measure, 12, 5, 1));
    else
      lines.push_back(ERRCOM.acFlag != 0 ? "Infinite!  (Coefficient matrix is singular)"
                                         : "Infinite!  (Jacobian is singular)");
  }
}

// The block must be complete before ShowEngineErrors is called, since the window side gets the
// lines from it.
void ERRGUI(const std::vector<std::string>& lines) {
  gErrorBlock = ErrorTextBlock{};
  int n = static_cast<int>(lines.size());
  if (n > kReportLines) n = kReportLines;
  for (int i = 0; i < n; ++i) {
    gErrorBlock.lines[i] = lines[static_cast<std::size_t>(i)];
    if (LastNonBlank(gErrorBlock.lines[i]) > 0) gErrorBlock.count = i + 1;
  }
  Windows().ShowEngineErrors();
}

int ERRLIN(char* buffer, int size) {
  int pos = 0;
  int count = 0;
  for (int i = 0; i < gErrorBlock.count; ++i) {
    std::string_view line = TrimRight(gErrorBlock.lines[i]);
    // Leaves room for the line, its separator and the final NUL; the first line that does not fit
    // ends the list, so no line is cut.
    if (pos + static_cast<int>(line.size()) + 2 > size) break;
    std::memcpy(buffer + pos, line.data(), line.size());
    pos += static_cast<int>(line.size());
    buffer[pos++] = '\1';
    ++count;
  }
  // The last separator gives way to the NUL, so n lines have n - 1 separators.
  if (pos > 0 && buffer[pos - 1] == '\1') --pos;
  if (size > 0) buffer[pos < size ? pos : size - 1] = '\0';
  return count;
}

int GetErrorLines(const char** lines, int capacity) {
  int count = ERRLIN(gErrorLineBuffer, static_cast<int>(sizeof gErrorLineBuffer));
  if (count == 0 || capacity <= 0) return 0;
  int k = 0;
  lines[0] = gErrorLineBuffer;
  // The NULs written here do not end the loop, because i moves past each before the next test;
  // only the one at the end of the list does.
  for (std::size_t i = 0; i < sizeof gErrorLineBuffer && gErrorLineBuffer[i] != '\0'; ++i) {
    if (gErrorLineBuffer[i] == '\1' && k + 1 < count && k + 1 < capacity) {
      gErrorLineBuffer[i] = '\0';
      lines[++k] = gErrorLineBuffer + i + 1;
    }
  }
  return k + 1;
}

// True means that the wait expired and the caller should wait again. A stop turns IECHO off and
// returns false; otherwise continued becomes 1. With IECHO already off nothing is asked.
bool AGUIBK(int& continued, int mode) {
  bool result = false;
  if (RUNCOM.IECHO != 0) {
    int expired = 0;
    int stopped = Windows().PauseRunDisplay(expired, mode);
    if (stopped != 0)
      RUNCOM.IECHO = 0;
    else if (expired != 0)
      result = true;
    else
      continued = 1;
  }
  return result;
}

// aborted is only ever set to 1, when the user gives up, so the caller must clear it beforehand. A
// message number of 0 means no error and does nothing; a negative one passes the questions to the
// user but writes no report.
void ERRLST(int unit, int& aborted) {
  if (ERRCOM.messageNumber == 0) return;
  int language = Windows().GetLanguage();
  int number = ERRCOM.messageNumber;

  if (!ERRCOM.statementText.IsEmptyText() && ERRCOM.statementText.LastNonBlank() > 0)
    DWRITE(unit, 1, ERRCOM.statementText.View().substr(0, 79));

  ReportBlock block;
  // This rule line is meant for the listing; the error window gets the block from its second line
  // on.
  block.Add("*********");
  {
    std::string head = (French(language) ? "Erreur" : "Error") + platform::EditI(number, 4);
    if (ERRCOM.extraText.LastNonBlank() > 0) head += "  (" + std::string(ERRCOM.extraText.Trimmed()) + ")";
    block.Add(head);
  }
  bool found = false;
  if (number > 0) {
    auto table = MessageCatalogue(language);
    for (std::size_t i = 1; i < table.size(); ++i) {
      std::string_view line = table[i];
      // A message that was found ends at the "####" mark at the latest, so the empty line is
      // reached only when the number is not in the table.
      if (line.empty()) {
        block.Add(" error code not found");
        break;
      }
      bool continuation = line.size() >= 3 && line.substr(0, 3) == "   ";
      if (found && !continuation) {
        // The library's own lines, up to five and ending at the first empty one, follow directly
        // after the message text.
        if (SESTXT.libraryErrorFlag != 0)
          for (int k = 1; k <= 5 && !SESTXT.libraryErrorLines(k).IsEmptyText() &&
                          SESTXT.libraryErrorLines(k).LastNonBlank() > 0;
               ++k)
            block.Add(std::string(SESTXT.libraryErrorLines(k).Trimmed()));
        break;
      }
      if (line.substr(0, 3) == "###") continue;
      if (continuation) {
        if (found) block.Add(std::string(platform::Utf8Mid(line, 5, 74)));
        continue;
      }
      if (line.size() >= 3 && std::atoi(std::string(line.substr(0, 3)).c_str()) == number) {
        found = true;
        block.Add(std::string(platform::Utf8Mid(line, 5, 74)));
      }
    }
  }
  // Only messages 600 to 605 keep the singular position, so DIAGMS adds its lines for no others.
  if (!(found && number >= 600 && number <= 605)) ERRCOM.singularPosition = 0;
  if (ERRCOM.context.LastNonBlank() > 0) block.Add(std::string(ERRCOM.context.Trimmed()));

  if (ERRCOM.functionDepth >= 0) {
    std::vector<std::string> lines;
    // Nesting deeper than the kFunctionLevels entries kept starts at the last one; no level then
    // equals functionDepth, so all lines read "called from".
    int depth = ERRCOM.functionDepth < kFunctionLevels ? ERRCOM.functionDepth : kFunctionLevels - 1;
    ERRDEF(depth, "", lines, language);
    for (auto& l : lines) block.Add(l);
    // Walks outward from the innermost function to level 0.
    for (int level = depth - 1; level >= 0; --level) {
      ERRDEF(level, "", lines, language);
      for (auto& l : lines) block.Add(l);
    }
    if (RUNCOM.IMODE != kNoAnalysis && RUNCOM.IMODE != kReadingDescription) {
      if (ERRCOM.statementReference > 0) {
        std::string fname = SlotName(ERRCOM.functionNumbers(depth));
        ERRSTM(fname.empty() ? "########" : fname, lines, language);
        for (auto& l : lines) block.Add(l);
      } else {
        FrameLink.FormatErrorContext();
        FixedText<80> extra[kExtraErrorLines];
        int n = ERRGTL(extra, kExtraErrorLines);
        for (int i = 0; i < n; ++i) block.Add(std::string(extra[i].Trimmed()));
      }
    }
    // The function chain already tells where the error arose, so the diagonal report below is left
    // out.
    ERRCOM.singularPosition = 0;
  } else if (ERRCOM.statementReference > 0) {
    // An error of the set-up at one component (too many delay references, ...) arises outside any
    // function, yet the user must learn which statement it concerns.
    std::vector<std::string> lines;
    ERRSTM("########", lines, language);
    for (auto& l : lines) block.Add(l);
  }
  if (ERRCOM.singularPosition != 0) {
    std::vector<std::string> lines;
    DIAGMS(lines);
    for (auto& l : lines) block.Add(l);
  }

  if (OPTCOM.batch == 0) {
    // The block holds at least the rule line and the heading here, so skipping one line is valid.
    if (number > 0) ERRGUI(std::vector<std::string>(block.lines.begin() + 1, block.lines.end()));
    while (Windows().IsRunDisplayUp() != 0) {
      int continued = 0;
      // Repeats only while the wait expires; a stop or a continuation leaves the loop, as does the
      // display closing.
      if (!AGUIBK(continued, 0)) break;
    }
    int userAbort = 0;
    bool restart = REQSTP(ERRCOM.inputLineNumber, userAbort);
    if (restart && RUNCOM.KSTAT == kRestartRequested) {
      // A restart returns before the listing part, so this report is not written to unit.
      RUNCOM.KSTAT = kAnotherRun;
      ERRCOM.inputLineNumber = -1;
      return;
    }
    if (userAbort != 0) {
      RUNCOM.KSTAT = kErrorStatus;
      RUNCOM.IECHO = 0;
      // An abort does not return: the report is still written below.
      aborted = 1;
    }
  } else if (number > 0 && unit != kErrorStreamUnit) {
    // A batch session has no error window, yet whoever started it must learn why it failed: the
    // window side shows the lines where a batch session can (the error stream), unless the whole
    // report goes there already for want of a listing.
    ERRGUI(std::vector<std::string>(block.lines.begin() + 1, block.lines.end()));
  }

  if (number > 0) {
    DWRITE(unit, 2, "");
    for (const std::string& l : block.lines) DWRITE(unit, 1, platform::Utf8Head(l, 79));
    std::string code = French(language) ? "Code d'erreur:" + platform::EditI(ERRCOM.errorIndex, 4) + "  au niveau de sous-routine:"
                                        : "Error code:" + platform::EditI(ERRCOM.errorIndex, 4) + "  in suboutine level:";
    DWRITE(unit, 3, code);
    // The routine trace goes only to a positive unit, and no more than kTraceEntries entries are
    // read however deep the trace went.
    if (unit > 0) {
      for (int i = 1; i <= ERRCOM.traceDepth && i <= kTraceEntries; ++i)
        platform::WriteRecord(unit, " [" + std::string(TRCSTK.entries(i).Trimmed()) + "]");
    }
  }
}

}  // namespace tirmex
