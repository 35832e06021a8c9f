/*
 * Whole descriptions are run through the decoding, and the tests check the error number, the
 * context texts and the words and stores left behind. A session is started first, then the
 * description is put in place, and decoding comes last; tests that set status or control words by
 * hand do so between the last two steps. Tables of cases cover misplaced structure and well-formed
 * input, while separate tests cover failed loads, a closed status window and restarts. A restart
 * sets the run status, then calls NEWRUN, NXTRUN and CopyDescriptionLines before it decodes again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiler_session.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/text_grid.hpp"
#include "engine/frame/window_port.hpp"
#include "support/scripted_windows.hpp"

namespace tirmex {
namespace {

// A library that decodes without error, for cases whose error must come from somewhere else.
const char* const kLib = "* a library\n$CON:\nA=1;\nEND;\n";

class InputDriver : public CompilerSession {
 protected:
  std::string Extra() { return std::string(ERRCOM.extraText.Trimmed()); }
  std::string Context() { return std::string(ERRCOM.context.Trimmed()); }
};

// One description with the files it needs and the error it must give. An empty extra or context
// means that the text is not checked, not that it must be empty.
struct ErrorCase {
  const char* what;
  std::string description;
  std::vector<std::pair<std::string, std::string>> files;
  int message;
  const char* extra;    // the driver's context text
  const char* context;  // a part of the error's context
};

// Builds 201 lines of 80 characters, 16080 in all, before the first semicolon. The lines stay at
// 80 because one of 81 gives error 266 instead of the statement error wanted here.
std::string LongStatement() {
  std::string text;
  for (int i = 0; i < 201; ++i) text += std::string(80, 'A') + "\n";
  return text + ";\n";
}

// Names the same file n times, one name to a line, so Files(2) gives "<a.lib>,\n<a.lib>". Repeats
// count towards the limit: 25 names in one $LIB are accepted and 26 give error 218.
std::string Files(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += (i > 0 ? ",\n<a.lib>" : "<a.lib>");
  return list;
}

// The table is built on the first call and kept, so the reference returned stays valid for the
// whole test.
const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"no section head", "R1(A,0)=1;\n", {}, 1, "during input decoding", ""},
      {"section head in a library file",
       "$$DES\n$LIB:\n<bad.lib>;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"bad.lib", "$CON:\nA=1;\nEND;\n$$TRA\n"}},
       2,
       "during input decoding, section/subsection $$DES",
       "bad.lib]"},
      {"subsection head in section position", "$$DES\n$$NET:\nEND;\n$$STOP\n", {}, 2, "", ""},
      {"no $$STOP", "$$DES\n$NET:\nEND;\n", {}, 101, "during input decoding, section/subsection $$DES", ""},
      {"no $$STOP after a library",
       "$$DES\n$LIB:\n<a.lib>;\nEND;\n$NET:\nEND;\n",
       {{"a.lib", kLib}},
       101,
       "",
       "[File: "},
      {"section name", "$$DES\n$NET:\nEND;\n$$XYZ\n$$STOP\n", {}, 102, "", ""},
      {"subsection name",
       "$$DES\n$XYZ:\nEND;\n$$STOP\n",
       {},
       103,
       "during input decoding, section/subsection $$DES",
       ""},
      {"$FFT is refused",
       "$$DES\n$NET:\nEND;\n$$PER\n$FFT:\nEND;\n$$STOP\n",
       {},
       103,
       "during input decoding, section/subsection $$PER $FFT",
       ""},
      {"$SOU outside A.C", "$$DES\n$NET:\nEND;\n$$TRA\n$SOU:\nEND;\n$$STOP\n", {}, 103, "", ""},
      {"$DET in D.C", "$$DES\n$NET:\nEND;\n$$D.C\n$DET:\nEND;\n$$STOP\n", {}, 103, "", ""},
      {"$OUT before $NET",
       "$$DES\n$OUT:\nEND;\n$NET:\nEND;\n$$STOP\n",
       {},
       104,
       "during input decoding, section/subsection $$DES $NET",
       ""},
      {"$CON after $OUT", "$$DES\n$NET:\nEND;\n$OUT:\nEND;\n$CON:\nEND;\n$$STOP\n", {}, 104, "", ""},
      {"section order", "$$DES\n$NET:\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$D.C\n$PAR:\nEND;\n$$STOP\n", {}, 104, "", ""},
      {"$NET twice", "$$DES\n$NET:\nEND;\n$NET:\nEND;\n$$STOP\n", {}, 105, "", ""},
      {"no network", "$$DES\n$CON:\nEND;\n$$STOP\n", {}, 106, "after input decoding", ""},
      {"subsection before any section", "$CON:\nEND;\n$$STOP\n", {}, 997, "during input decoding", ""},
      {"statement too long",
       "$$DES\n$NET:\n" + LongStatement() + "END;\n$$STOP\n",
       {},
       3,
       "during input decoding, section/subsection $$DES $NET",
       ""},
      {"subsection without END", "$$DES\n$NET:\nR1(A,0)=1;\n$$STOP\n", {}, 112, "", ""},
      {"libraries nested too deeply",
       "$$DES\n$LIB:\n<l1.lib>;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"l1.lib", "$LIB:\n<l2.lib>;\nEND;\n"},
        {"l2.lib", "$LIB:\n<l3.lib>;\nEND;\n"},
        {"l3.lib", "$LIB:\n<a.lib>;\nEND;\n"},
        {"a.lib", kLib}},
       217,
       "during input decoding, section/subsection $$DES $LIB",
       "l3.lib]"},
      {"too many library files",
       "$$DES\n$LIB:\n" + Files(26) + ";\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"a.lib", kLib}},
       218,
       "",
       ""},
      {"file name without brackets",
       "$$DES\n$LIB:\na.lib;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"a.lib", kLib}},
       19,
       "",
       ""},
      {"$LIB without END", "$$DES\n$LIB:\n<a.lib>\n$NET:\nEND;\n$$STOP\n", {{"a.lib", kLib}}, 112, "", ""},
      {"END at the end of the main input", "$$DES\n$LIB:\n<a.lib>;\nEND;\n", {{"a.lib", kLib}}, 113, "", ""},
      {"library file not found", "$$DES\n$LIB:\n<none.lib>;\nEND;\n$NET:\nEND;\n$$STOP\n", {}, 704, "", "[none.lib]"},
      {"include file not found", "$$DES\n$NET:\nINCLUDE=<none.inc>;\nEND;\n$$STOP\n", {}, 147, "", "none.inc"},
  };
  return cases;
}

TEST_F(InputDriver, MisplacedOrMissingStructureGivesItsNumberedError) {
  for (const ErrorCase& c : ErrorCases()) {
    // The files are written before the decoding that opens them. Files of earlier cases stay in
    // the directory, so a case that needs a missing file must use a name no other case writes,
    // such as none.lib.
    for (const auto& [name, text] : c.files) WriteFile(name, text);
    EXPECT_EQ(DecodeMessage(c.description), c.message) << c.what;
    if (c.extra[0] != '\0') {
      EXPECT_EQ(Extra(), c.extra) << c.what;
    }
    if (c.context[0] != '\0') {
      // A part is enough here because the context can hold the path of the test directory, which
      // is not known in advance.
      EXPECT_NE(Context().find(c.context), std::string::npos) << c.what << ": " << Context();
    }
    // The units of the main input are back, whatever level the error was met in.
    EXPECT_EQ(ReaderIncludeLevel(), 1) << c.what;
    EXPECT_GT(RUNCOM.OutputUnit(), 0) << c.what;
  }
}

// The checks on what the decoders leave in the run-control words, with those words set by hand.
TEST_F(InputDriver, ChecksOnTheWordsTheDecodersSet) {
  const std::string withTransient = "$$DES\n$NET:\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$STOP\n";
  const std::string withPeriodic = "$$DES\n$NET:\nEND;\n$$PER\n$PAR:\nEND;\n$$STOP\n";
  // Outputs, so that the end of input finds none missing before these checks.
  const std::string withOutputs = "$$DES\n$NET:\nR1(A,0)=1;\nEND;\n$OUT:\nV(A);\nEND;\n$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$$STOP\n";
  struct Case {
    const char* what;
    // Refers to one of the strings above, which must live as long as the table.
    const std::string& description;
    // A plain function pointer takes just lambdas without captures, so a case can change global
    // words but no local state.
    void (*set)();
    int message;
  };
  const Case cases[] = {
      {"ACCEPT without display output", withTransient, [] { RUNCOM.IPACC(1, kTransientKind) = 5; }, 423},
      {"pole-zero without outputs", withTransient, [] { RUNCOM.PAR(13, kAcKind) = 1; }, 107},
      {"FFT without outputs", withTransient, [] { RUNCOM.PAR(12, kPeriodicKind) = 1; }, 132},
      {"sensitivity in a periodic section", withPeriodic, [] { RUNCOM.MSENS(5) = 1; }, 173},
      {"too many sensitivities", withOutputs, [] { RUNCOM.MSENS(2) = 401; }, 279},
  };
  for (const Case& c : cases) {
    StartSession();
    PutDescription(c.description);
    // The word is set after the description is in place and before it is decoded, so the checks
    // meet a value that no statement gave.
    c.set();
    Decode();
    // The message number counts only when the run ended in the error status. Otherwise 0 is
    // compared, so a number without that status fails the case.
    EXPECT_EQ(RUNCOM.KSTAT == kErrorStatus ? ERRCOM.messageNumber : 0, c.message) << c.what;
  }
}

TEST_F(InputDriver, LibraryPathThatIsADirectory) {
  // If the directory is /tmp/t, "../t" leads back to it: the path exists but is no file. That
  // gives 703, where a missing library gives 704.
  std::string up = "../" + dir_.filename().string();
  EXPECT_EQ(DecodeMessage("$$DES\n$LIB:\n<" + up + ">;\nEND;\n$NET:\nEND;\n$$STOP\n"), 703);
}

TEST_F(InputDriver, WellFormedDescriptionsDecode) {
  // The first description has text ahead of $$DES and no line end after $$STOP. The second passes
  // through all four analysis sections. The others cover shown and unshown libraries, an empty
  // $LIB, and an INCLUDE followed by another statement on its line.
  const std::string descriptions[] = {
      "title text before the first dollar\n$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP",
      "$$DESCRIPTION\n$CONSTANTS:\nA=1;\nEND;\n$MOD:\nM(X);\nEND;\n$CON:\nB=2;\nEND;\n$TAB:\nEND;\n$FUN:\nF(X);\nF=X;"
      "\nEND;\n"
      "$PRO:\nP(X,Y);\nY=X;\nEND;\n"
      // A USERBLOC gives the AC analysis its source: $SOU is empty.
      "$MAT:\nS1(1,2);\nCOEF=1,-1,-1,1;\nEND;\n$NETWORK:\nR1(A,0)=1k;\nUSERBLOC(A,0)=SIN(PI);\nEND;\n$BLO:\nTYPE=t;\nV(A);\nEND;\n"
      "$OUT:\nEND;\n$$D.C\n$INI:\nV*ALL=0;\nEND;\n$PAR:\nEND;\n$POS:\nEND;\n$OUT:\nEND;\n$DUM:\nEND;\n"
      "$$TRA\n$PAR:\nTIME=0,1;\nEND;\n$DET:\nEND;\n$OUT:\nEND;\n$$A.C\n$SOU:\nEND;\n$$PER\n$VID:\nEND;\n$$STOP\n",
      "$$DES\n$LIB:\nSHOW;\n<a.lib>;\n<b.lib>/SHOW;\nEND;\n$NET:\nEND;\n$$STOP\n",
      "$$DES\n$LIB:\nEND;\n$NET:\nEND;\n$$STOP\n",
      "$$DES\n$NET:\nINCLUDE=<net.inc>; R3(C,0)=1;\nEND;\n$$STOP\n",
  };
  // These files must exist before the loop, since the third description loads both libraries and
  // the last includes net.inc.
  WriteFile("a.lib", kLib);
  WriteFile("b.lib", "$MOD:\nM(A);\nR1(A,0)=1;\nEND;\n");
  WriteFile("net.inc", "R2(B,0)=2k;\n");
  for (const std::string& d : descriptions) {
    EXPECT_EQ(DecodeMessage(d), 0) << d << "\n" << ERRCOM.messageNumber;
    EXPECT_EQ(RUNCOM.IMODE, -1);
    EXPECT_EQ(work_, 0);
    EXPECT_EQ(std::string(ERRCOM.extraText.Trimmed()), "after input decoding");
  }
  // The long one read every analysis section.
  DecodeMessage(descriptions[1]);
  // The loop ended on the INCLUDE description, which has no analysis section, so the long one had
  // to be decoded again for these words.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(RUNCOM.KOMAND(k), 1) << k;
  for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(RUNCOM.PAR(10, k), 3.0) << k;
  // $$PER is the last section of the long description and its name is what remains. The character
  // in front of the name is skipped.
  EXPECT_EQ(std::string(CONTXT.View().substr(1, 3)), "PER");
}

TEST_F(InputDriver, EmptyDescriptionFlagAndEchoOfLibraryFiles) {
  EXPECT_EQ(DecodeMessage("$$DES\n$LIB:\nEND;\n$$STOP\n"), 106);
  // The same word is 0 after the well-formed descriptions, which all have a $NET.
  EXPECT_EQ(work_, 1);  // nothing but $LIB in $$DES

  WriteFile("a.lib", "$CON:\nHIDDEN=1;\nEND;\n");
  WriteFile("b.lib", "$CON:\nSHOWN=1;\nEND;\n");
  EXPECT_EQ(DecodeMessage("$$DES\n$LIB:\n<a.lib>, <b.lib>/SHOW;\nEND;\n$NET:\nEND;\n$$STOP\n"), 0);
  std::string listing = Listing();
  // Without /SHOW the lines of a.lib must not reach the listing, while b.lib is echoed with a
  // blank before each line. The names differ so that one search cannot find the text of the other
  // file.
  EXPECT_EQ(listing.find("HIDDEN"), std::string::npos);
  EXPECT_NE(listing.find(" SHOWN=1;"), std::string::npos);
  EXPECT_NE(listing.find(" $LIB:"), std::string::npos);
}

TEST_F(InputDriver, TheFileReportNeverGrowsPastItsRows) {
  WriteFile("a.lib", kLib);
  // Two subsections of 25 names load fifty files without passing the limit of one $LIB, which a
  // single longer list would do.
  std::string lib = "$LIB:\n" + Files(25) + ";\nEND;\n";
  EXPECT_EQ(DecodeMessage("$$DES\n" + lib + lib + "$NET:\nEND;\n$$STOP\n"), 0);
  int rows = 0;
  for (int r = 1; r <= kFileReportRows; ++r)
    if (FILRPT(r).Trimmed().rfind("Library-file:", 0) == 0) ++rows;
  // The right side counts the rows from fileReportCount to kFileReportRows, both included, hence
  // the added 1. Library entries must fill that stretch exactly and stop at the last row.
  EXPECT_EQ(rows, kFileReportRows - RUNCOM.fileReportCount + 1);
}

TEST_F(InputDriver, FailedLoadsOfTheDescription) {
  StartSession();
  PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
  // The count and status are set after PutDescription, so that the decoder sees a failed load
  // although the text itself is well formed.
  SetStoredLineCount(0);
  SetLoadStatus(kLoadStatusCannotOpen);
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 455);
  EXPECT_EQ(Extra(), "during inputfile loading");
  EXPECT_EQ(Context(), "[" + (dir_ / "test.trx").string() + "]");

  StartSession();
  PutDescription("no section head here\n$$DES\n$NET:\nEND;\n$$STOP\n");
  // A stored count of -1 stands for a file with too many lines. It must win over the text, whose
  // first line is a harmless title.
  SetStoredLineCount(-1);
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 265);
  EXPECT_EQ(Context(), "[Max 25000 lines]");

  StartSession();
  PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
  // Any text here must be reported as error 705 with that text as its context, even though the
  // description would decode.
  std::strcpy(ERRCOM.libraryText, "library failed");
  Decode();
  EXPECT_EQ(ERRCOM.messageNumber, 705);
  EXPECT_EQ(Context(), "[library failed]");
}

TEST_F(InputDriver, AConfirmedCloseEndsTheDecoding) {
  std::string description = "$$DES\n$NET:\n";
  // Forty component lines keep the reader going long enough for the third poll to come before
  // $$STOP.
  for (int i = 0; i < 40; ++i) description += "R" + std::to_string(i) + "(A,0)=1;\n";
  description += "END;\n$$STOP\n";
  UseStatusWindowHost();
  StartSession({"-noecho"});
  PutDescription(description);
  ClickStatusCloseBoxAtPoll(3);
  EXPECT_FALSE(Decode());
  EXPECT_EQ(RUNCOM.KSTAT, kAbortRequested);
  // A close is an abort and no error, so decoding fails without a message number.
  EXPECT_EQ(ERRCOM.messageNumber, 0);
}

TEST_F(InputDriver, AConfirmedCloseOfTheStatusWindowEndsTheSession) {
  std::string description = "$$DES\n$NET:\n";
  for (int i = 0; i < 40; ++i) description += "R" + std::to_string(i) + "(A,0)=1;\n";
  WriteFile("test.trx", description + "END;\n$$STOP\n");
  // This test runs the whole program through TIRMEX instead of StartSession, so it clears the
  // options and the poll script itself before it sets its own.
  ResetOptionFlags();
  ClearPollScript();
  UseStatusWindowHost();
  ClickStatusCloseBoxAtPoll(2);
  words_ = {"tirmex", "-noecho", (dir_ / "test.trx").string()};
  argv_.clear();
  // The pointers lead into the strings of words_, so that list must be complete first and stay
  // unchanged until TIRMEX has returned.
  for (auto& w : words_) argv_.push_back(w.data());
  SetProgramArguments(static_cast<int>(argv_.size()), argv_.data());
  char command[81] = {};
  TIRMEX(command);
  EXPECT_EQ(SessionExitStatus(), 1);
  std::string listing = Listing();
  // Lines 1 to 10 were read; the poll before line 11 saw the close.
  EXPECT_NE(listing.find(" R7(A,0)=1;"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(" R8(A,0)=1;"), std::string::npos);
  EXPECT_EQ(listing.find("*********"), std::string::npos);
}

TEST_F(InputDriver, ProceduresAreToldFromTheirHeadWord) {
  StartSession();
  PutDescription("$$DES\n$NET:\nEND;\n$$STOP\n");
  ASSERT_TRUE(Decode());
  // Numbers up to NSTF belong to the built-in functions, so this is the first one a description
  // could define.
  int f = RUNCOM.NSTF + 1;
  KFADR(f) = 10;
  // The sign of the closing word makes the difference: -14 marks a procedure, 14 a function.
  FunctionHead(KF, 10).ClosingWord() = -14;
  EXPECT_TRUE(CompiledFunctionIsProcedure(f));
  FunctionHead(KF, 10).ClosingWord() = 14;
  EXPECT_FALSE(CompiledFunctionIsProcedure(f));
  KFADR(f) = kFunctionCodeWords + 5;  // a damaged head position is not followed
  EXPECT_FALSE(CompiledFunctionIsProcedure(f));
  EXPECT_FALSE(CompiledFunctionIsProcedure(1));  // a built-in function
  // Neither the damaged position nor the built-in number may raise an error; the question is
  // simply answered with false.
  EXPECT_EQ(RUNCOM.KSTAT, kRunning);
}

// What a decoding leaves in the compiler's stores.
struct Stores {
  std::vector<int> kf, kfadr, ii, list;
  std::vector<double> pool;
  std::vector<std::string> names;
  int kftop = 0, listCount = 0, registerCount = 0, ipjw = 0;
  std::vector<int> tops;
  // The defaulted comparison takes in every member, so a new field is compared as soon as Snapshot
  // fills it.
  bool operator==(const Stores&) const = default;
};

// The function code, the heads, II and the list store are copied at full size, not up to their
// counts, so that leftovers beyond a count show up too. The literals and names are copied just up
// to their present tops.
Stores Snapshot() {
  Stores s;
  for (int i = 1; i <= kFunctionCodeWords; ++i) s.kf.push_back(KF(i));
  for (int i = 1; i <= kFunctionHeads; ++i) s.kfadr.push_back(KFADR(i));
  for (int i = 1; i <= NWWCOF; ++i) s.ii.push_back(II(i));
  for (int i = 1; i <= kListStoreWords; ++i) s.list.push_back(ListStore.word(i));
  for (int i = kLiteralPoolStart; i <= RUNCOM.registerCount; ++i) s.pool.push_back(VV(i));
  for (int r = 1; r <= 6; ++r) {
    s.tops.push_back(RUNCOM.rangeTop(r));
    // A range whose top lies below its start is empty and adds no names, but its top is still
    // recorded above.
    for (int k = RUNCOM.rangeStart(r); k <= RUNCOM.rangeTop(r); ++k) {
      // The buffer is cleared for each name, so a short one cannot keep the tail of the one
      // before.
      char buffer[40] = {};
      GetStringSlot(k, buffer);
      s.names.push_back(buffer);
    }
  }
  s.kftop = KFTOP;
  s.listCount = ListStore.count;
  s.registerCount = RUNCOM.registerCount;
  s.ipjw = RUNCOM.IPJW;
  return s;
}

TEST_F(InputDriver, ARestartLeavesIdenticalStores) {
  const std::string description = "$$DES\n$CON:\nA=1;\nEND;\n$NET:\nR1(A,0)=1k;\nEND;\n$$TRA\n$OUT:\nEND;\n$$STOP\n";
  StartSession();
  PutDescription(description);
  ASSERT_TRUE(Decode());
  Stores first = Snapshot();

  // What the decoders of a run leave behind: names, literals, lists, function code, aliases.
  int top = RUNCOM.rangeTop(3);
  int position = 0;
  SYMSRC("R9", RUNCOM.rangeStart(3), top, position, kForward, kAdd);
  // SYMSRC moves the local top when it adds R9. Without this line the new name would lie outside
  // the range and leave nothing for the restart to clear.
  RUNCOM.rangeTop(3) = top;
  II(position) = 1234;
  int reg = 0;
  INSCON(4.5, reg);
  // Word 7 and the count are both changed. Resetting the count alone would leave the 99 behind,
  // and the snapshot of the full store would differ.
  ListStore.word(7) = 99;
  ListStore.count = 7;
  KF(3) = -5;
  KFTOP = 3;
  KFADR(RUNCOM.NSTF + 1) = 1;
  Aliases.names(1) = "VIN";
  // The alias VIN points at the slot of R9, so after the restart it would refer to a component
  // that is no longer there.
  Aliases.slots(1) = position;

  // A Restart: the run ends without its report, the per-run reset, the next run decodes again.
  RUNCOM.KSTAT = kRestartRequested;
  // NEWRUN ends the old run and NXTRUN prepares the next. CopyDescriptionLines then supplies the
  // text again, which Decode needs.
  ASSERT_TRUE(NEWRUN());
  ASSERT_TRUE(NXTRUN());
  CopyDescriptionLines();
  ASSERT_TRUE(Decode());
  EXPECT_TRUE(Snapshot() == first);
  int found = 0;
  top = RUNCOM.rangeTop(3);
  // The aliases are not part of the snapshot, so they need this search of their own. The result 0
  // means that VIN is not found.
  EXPECT_EQ(SYMSRC("VIN", RUNCOM.rangeStart(3), top, found, kForward, kSearch), 0);
}

TEST_F(InputDriver, ARunFromTheEditorAfterAFailedLoadReportsItsOwnText) {
  StartSession();
  // The line of 81 characters is one too long, which makes the load itself fail before any section
  // is decoded.
  PutDescription("$$DES\n" + std::string(81, 'A') + "\n$$STOP\n");
  EXPECT_FALSE(Decode());
  EXPECT_EQ(ERRCOM.messageNumber, 266);  // a line of the file too long

  // The user corrects the text in the editor and runs it from there: a text without a section
  // head, which is its own fault and not the earlier file's.
  RUNCOM.KSTAT = kRestartRequested;
  ASSERT_TRUE(NEWRUN());
  ASSERT_TRUE(NXTRUN());
  ASSERT_EQ(LoadTextGridFromMemory(*GetInputText(), (dir_ / "test.trx").c_str(), "R1(A,0)=1;\n"), kGridLoaded);
  // The switch to the editor text must be set before CopyDescriptionLines, which otherwise would
  // not take its lines from the grid loaded above.
  Windows().SetUseEditorText(1);
  CopyDescriptionLines();
  // The failed status of the first load must be replaced here, or the next decoding would report
  // 266 again instead of error 1 for the missing section head.
  EXPECT_EQ(GetLoadStatus(), kLoadStatusLoaded);
  EXPECT_FALSE(Decode());
  EXPECT_EQ(ERRCOM.messageNumber, 1);
}

}  // namespace
}  // namespace tirmex
