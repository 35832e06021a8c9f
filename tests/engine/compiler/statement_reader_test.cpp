/*
 * Feeds short descriptions to the statement reader and checks the statements it returns, its
 * result codes, the listing, the recorded positions and the include level. A test calls Begin to
 * store the lines and set the reader to their start, then Next for one statement at a time. Each
 * call moves on through global state in Reading, RUNCOM and ERRCOM, so a check about a statement
 * has to stand before the next read. A second Begin in a test starts over with new text.
 */
#include "engine/compiler/statement_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/line_store.hpp"
#include "platform/file_units.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

class StatementReader : public CompilerSession {
 protected:
  // A run's lines in the line store and the reader at its start, as the driver leaves it.
  void Begin(const std::string& description, std::vector<std::string> options = {"-B", "-noecho"}) {
    // The session has to be running before the lines are stored, and the include stack and level
    // lines are reset after that, so that a second call in a test does not go on at the old place.
    StartSession(options);
    PutDescription(description);
    ResetIncludeStack();
    ResetLevelLines();
    RUNCOM.IMODE = kNoAnalysis;
    // Statements are echoed to a listing of their own.
    int unit = -1;
    ASSERT_TRUE(
        OPFILE(unit, (dir_ / "statements.lst").string(), UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent));
    RUNCOM.ConsoleUnit() = unit;
    // Taken after the console unit has been redirected, so the saved set holds the statement
    // listing and not the former console.
    SavedUnits = MainUnits{RUNCOM.ConsoleUnit(), RUNCOM.OutputUnit(), RUNCOM.UNIT(1)};
  }
  struct Read {
    int result;
    std::string text;
  };
  // With the default terminators the result is 1 for ";" and 2 for "$", the place of the
  // terminator in the list. 3 means that the input ended, and -1 that the buffer was filled.
  Read Next(std::string_view terminators = ";$", std::string_view skip = " ") {
    int length = -1;
    int result = NEXTA1(length, terminators, skip);
    return {result, std::string(StatementBuffer.View().substr(0, static_cast<std::size_t>(length)))};
  }
  std::string Statements() {
    // Statements may still be in the unit's buffer, and the file is read through a separate
    // stream.
    platform::FlushUnit(RUNCOM.ConsoleUnit());
    std::ifstream in(dir_ / "statements.lst", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Moves on by one character after a hit, so overlapping occurrences would be counted too.
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

TEST_F(StatementReader, StatementsOfOneLineAreEchoedAndTheLineOnce) {
  Begin("a=1; b = 2;\n<x y;z>;\n");
  Read r = Next();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "a=1");
  r = Next();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "b=2");
  r = Next();
  EXPECT_EQ(r.text, "<x y;z>");  // blanks and the terminator kept between "<" and ">"
  r = Next();
  EXPECT_EQ(r.result, 3);  // the input ended
  // The line gave two statements but is listed once, with its blanks; the statement echo below has
  // them removed.
  EXPECT_EQ(Count(Listing(), " a=1; b = 2;\n"), 1);
  EXPECT_EQ(Count(Listing(), " <x y;z>;\n"), 1);
  EXPECT_EQ(Statements(), " a=1\n b=2\n <x y;z>\n");
}

TEST_F(StatementReader, CommentsBracketsAndEmptyStatements) {
  // The first "#" is inside brackets and belongs to the statement. The second starts a comment, so
  // the statement after it is the empty one ended by the ";" on the next line.
  Begin("z=<#x>; # note   \n; ;\ny=>a<b;c>;\n");
  EXPECT_EQ(Next().text, "z=<#x>");
  Read r = Next();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(Next().text, "");
  // A stray ">" leaves the depth negative: the next pair protects nothing.
  EXPECT_EQ(Next().text, "y=>a<b");
  EXPECT_EQ(Next().text, "c>");
  EXPECT_NE(Listing().find("\n z=<#x>; # note\n"), std::string::npos);
  EXPECT_NE(Statements().find(" z=<#x>\n\n\n y=>a<b\n"), std::string::npos);  // empty statements as blank lines
}

TEST_F(StatementReader, TheBufferHolds16000Characters) {
  std::string exact;
  // 200 lines of 80 letters are 16000 characters.
  for (int i = 0; i < 200; ++i) exact += std::string(80, 'A') + "\n";
  Begin(exact + ";\n" + exact + "BBB;\n");
  Read r = Next();
  EXPECT_EQ(r.result, -1);  // exactly full
  EXPECT_EQ(r.text.size(), 16000u);
  r = Next();
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.text.size(), 16000u);
  EXPECT_EQ(r.text.substr(15990), std::string(10, 'A'));  // the characters after the 16000th are lost
  // Each overfull read has run on to its own ";". Otherwise an empty statement or "BBB" would come
  // back here in place of the end of the input.
  EXPECT_EQ(Next().result, 3);
}

TEST_F(StatementReader, PositionsOfTheStatementsOfTheMainInput) {
  Begin("  a=1;\n b\n=2;\n");
  Next();
  StatementPosition p = ReaderStatementPosition();
  EXPECT_EQ(p.startLine, 1);
  // Columns count from 1: two blanks put the "a" at 3, and the end column is that of the ";".
  EXPECT_EQ(p.startColumn, 3);
  EXPECT_EQ(p.endLine, 1);
  EXPECT_EQ(p.endColumn, 6);
  EXPECT_EQ(ReaderLineSoFar(), "  a=1;");
  Next();
  p = ReaderStatementPosition();
  EXPECT_EQ(p.line, 2);
  // The reader's place at the beginning of the line, before any character was taken; startColumn
  // below is that of the "b" after the blank.
  EXPECT_EQ(p.column, 0);
  EXPECT_EQ(p.startLine, 2);
  EXPECT_EQ(p.startColumn, 2);
  EXPECT_EQ(p.endLine, 3);
  EXPECT_EQ(p.endColumn, 3);
  EXPECT_EQ(ERRCOM.inputLineNumber, 3);

  // The counter runs on through the session; the maps never index past their entries.
  Begin("c=3;\n");
  // One short of the number of map entries, so that the next statement brings the counter up to it
  // and its position must still be found.
  Reading.statementCounter = kPositionMapEntries - 1;
  Next();
  EXPECT_EQ(Reading.statementCounter, kPositionMapEntries);
  p = ReaderStatementPosition();
  EXPECT_EQ(p.startLine, 1);
  EXPECT_EQ(p.endColumn, 4);
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

TEST_F(StatementReader, TheMainInputEndsAt25000Lines) {
  Begin("a;\n");
  // Claims more lines than the limit instead of storing 25000 of them; the reader is then placed
  // two lines before the limit. It must stop there, though the count promises ten more, and stay
  // there on the read after.
  SetStoredLineCount(NWWINL + 10);
  Next();
  Reading.mainLine = NWWINL - 2;
  EXPECT_EQ(Next().result, 3);
  EXPECT_EQ(Reading.mainLine, NWWINL);
  EXPECT_EQ(Next().result, 3);
}

// The phase line counts the lines of the file: the empty line that follows a final line feed in the
// text is none of them.
TEST_F(StatementReader, TheDecodingPhaseCountsTheLinesOfTheFile) {
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += "a;\n";
  struct Case {
    std::string text;
    int lines;
  };
  const Case cases[] = {{nineteen, 19}, {nineteen + "b;", 20}, {nineteen + "\n", 20}, {"", 0}};
  for (const Case& c : cases) {
    Begin(c.text);
    // Begin started the session with -noecho, so the echo flag is set by hand before the first
    // read.
    RUNCOM.IECHO = 1;
    Next();
    EXPECT_EQ(ShownCalls().inputPhaseCount, c.lines) << c.text;
    EXPECT_NE(ShownCalls().inputPhase.find(" " + std::to_string(c.lines) + " lines"), std::string::npos)
        << ShownCalls().inputPhase;
  }
}

TEST_F(StatementReader, TheStatusWindowIsPolledEvery10Lines) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "a;\n";
  for (int poll : {2, 3}) {
    UseStatusWindowHost();
    Begin(thirty, {"-noecho"});  // batch with the status window
    ClickStatusCloseBoxAtPoll(poll);
    int statements = 0;
    while (RUNCOM.KSTAT > 0 && Next().result == 1) ++statements;
    EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
    EXPECT_EQ(Reading.mainLine, 10 * (poll - 1)) << poll;
    EXPECT_EQ(statements, 10 * (poll - 1)) << poll;
  }
}

TEST_F(StatementReader, IncludeFilesReadInPlaceOfTheStatement) {
  WriteFile("x.inc", "x=1;\nINCLUDE=<y.inc>;\n");
  WriteFile("y.inc", "y=1;\n");
  Begin("a=1; INCLUDE=<x.inc>; b=2;\nc=3;\n");
  EXPECT_EQ(Next().text, "a=1");
  EXPECT_EQ(Next().text, "x=1");
  // The main input is level 1. The INCLUDE statement itself is not returned: the same read goes on
  // into the file and brings its first statement.
  EXPECT_EQ(ReaderIncludeLevel(), 2);
  EXPECT_EQ(ReaderIncludeFileName(), (dir_ / "x.inc").string());
  EXPECT_EQ(Next().text, "y=1");
  EXPECT_EQ(ReaderIncludeLevel(), 3);
  EXPECT_EQ(ReaderStatementPosition().column, 0);
  // A single read leaves both files, because nothing follows the INCLUDE in x.inc.
  EXPECT_EQ(Next().text, "b=2");  // resumed right after the include statement
  EXPECT_EQ(ReaderIncludeLevel(), 1);
  EXPECT_EQ(Next().text, "c=3");
  EXPECT_EQ(Next().result, 3);
  std::string listing = Listing();
  EXPECT_EQ(Count(listing, " ******************************* START INCLUDE **\n"), 2);
  EXPECT_EQ(Count(listing, " ******************************* END INCLUDE ****\n"), 2);
  // The line is listed only up to the include statement before the file's own lines begin.
  EXPECT_LT(listing.find(" a=1; INCLUDE=<x.inc>;\n ***"), listing.find(" x=1;"));
  EXPECT_NE(listing.find(" y=1;"), std::string::npos);
}

TEST_F(StatementReader, IncludeAtTheDeepestLevelIsRefused) {
  WriteFile("n1.inc", "INCLUDE=<n2.inc>;\n");
  WriteFile("n2.inc", "INCLUDE=<n3.inc>;\n");
  WriteFile("n3.inc", "INCLUDE=<n4.inc>;\n");
  // This file exists, so the refusal comes from the level and not from a missing file.
  WriteFile("n4.inc", "d=4;\n");
  Begin("INCLUDE=<n1.inc>;\n");
  // One read goes all the way down, as the files hold nothing but the next include: n1 is level 2,
  // n2 level 3 and n3 level 4. The context names n3, which holds the refused statement.
  Next();
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 217);
  EXPECT_EQ(ReaderIncludeLevel(), kMaxIncludeLevel);
  EXPECT_EQ(std::string(ERRCOM.context.Trimmed()), "[In file: " + (dir_ / "n3.inc").string() + "]");
}

TEST_F(StatementReader, MissingIncludeFileAndReadErrors) {
  Begin("INCLUDE=<none.inc>;\n");
  Next();
  EXPECT_EQ(ERRCOM.messageNumber, 147);
  // A file that cannot be opened does not raise the level.
  EXPECT_EQ(ReaderIncludeLevel(), 1);

  WriteFile("x.inc", "p=1;\nq=2;\n");
  Begin("INCLUDE=<x.inc>;\n");
  EXPECT_EQ(Next().text, "p=1");
  // The unit index is the include level, so this closes x.inc after its first statement.
  platform::CloseUnit(RUNCOM.UNIT(2));  // the file can no longer be read
  Next();
  EXPECT_EQ(ERRCOM.messageNumber, 114);
}

TEST_F(StatementReader, GtnextFindsTheEndOfASubsection) {
  Begin("END;\n$NET:\nX;\n;\nEND;\n");
  Read r = Next();
  // On "END" GTNEXT also reads ahead past the next "$", which is why the following read starts at
  // "NET". Its other results are 2 for an empty statement, 3 for an ordinary one and 4 when the
  // input had already ended.
  EXPECT_EQ(GTNEXT(static_cast<int>(r.text.size()), r.result), 1);
  r = Next("$:");
  EXPECT_EQ(r.result, 2);
  EXPECT_EQ(r.text, "NET");
  r = Next();
  EXPECT_EQ(GTNEXT(static_cast<int>(r.text.size()), r.result), 3);
  r = Next();
  EXPECT_EQ(GTNEXT(static_cast<int>(r.text.size()), r.result), 2);
  r = Next();
  EXPECT_FALSE(EndOfInput());
  // Still 1, because the END itself was found; only EndOfInput tells that no further "$" followed.
  EXPECT_EQ(GTNEXT(static_cast<int>(r.text.size()), r.result), 1);
  EXPECT_TRUE(EndOfInput());  // the input ended before the next "$"
  r = Next();
  EXPECT_EQ(GTNEXT(static_cast<int>(r.text.size()), r.result), 4);
}

}  // namespace
}  // namespace tirmex
