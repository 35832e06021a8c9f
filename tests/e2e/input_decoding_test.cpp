// Input decoding as a user sees it: the echo of the description in the listing, included and
// library files, and the report block of each numbered error of the description's structure and
// of the routines with a single error of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// The lines of a listing from its first line equal to `first`, `count` lines at most.
std::vector<std::string> LinesFrom(const std::string& listing, const std::string& first, std::size_t count) {
  // An empty result means the line was never found and a shorter one means the listing ended
  // early. Either way a comparison with the expected lines fails, so callers need no check of
  // their own unless they index into the result.
  std::vector<std::string> all = Lines(listing);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == first)
      return std::vector<std::string>(all.begin() + static_cast<long>(i),
                                      all.begin() + static_cast<long>(std::min(all.size(), i + count)));
  return {};
}

// Compares the echo as a block of whole lines, then the console text and the closing line, so a
// lost, added or shifted line in the echo shows up as well as a changed one.
TEST(InputDecoding, TheListingEchoesTheDescription) {
  // The load line ends in three blanks after its comment. The listing keeps the comment but drops
  // those blanks, while the console shows neither.
  auto r = RunTirmex("title line\n$$DES\n$NET:\nR1(A,0)=1k; R2(A,0)=2k;  # the load   \nEND;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  auto lines = Lines(r.listing);
  // The range taken below reaches to begin() + 10, so a shorter listing must stop the test here
  // instead of running past the end of the vector.
  ASSERT_GE(lines.size(), 10u);
  // Each input line comes back with one blank in front of it, after an empty line.
  const std::vector<std::string> echo = {
      "", " title line", " $$DES", " $NET:", " R1(A,0)=1k; R2(A,0)=2k;  # the load", " END;", " $$STOP"};
  // The first three lines of the listing are skipped unchecked; entries 3 to 9 are the seven lines
  // of the echo.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 10), echo);
  // Each statement reaches the console, blanks and comments dropped.
  EXPECT_NE(r.console.find("\nR1(A,0)=1k\nR2(A,0)=2k\nEND\n"), std::string::npos) << r.console;
  EXPECT_EQ(lines.back(), " EXECUTION OF TIRMEX TERMINATED");
}

// The INCLUDE statement shares its line with R4, so the test also shows what becomes of the rest
// of a line once the included file has been read.
TEST(InputDecoding, IncludeFilesAreEchoedBetweenBanners) {
  RunOptions o;
  // Files are given as name and content, and the description refers to them by the bare name.
  o.files = {{"part.inc", "R2(B,0)=2k;\nR3(B,A)=1;\n"}};
  auto r = RunTirmex("$$DES\n$NET:\nR1(A,0)=1k;\nINCLUDE=<part.inc>; R4(C,0)=1;\nEND;\n$$STOP\n", o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  // R4 keeps its column after the END INCLUDE banner: the listing's leading blank, the 19
  // characters of "INCLUDE=<part.inc>;" and the blank behind them make 21 blanks in front of it.
  // The included lines are echoed like the description's own, with one blank ahead.
  const std::vector<std::string> expected = {
      " INCLUDE=<part.inc>;",
      " ******************************* START INCLUDE **",
      "",
      " R2(B,0)=2k;",
      " R3(B,A)=1;",
      " ******************************* END INCLUDE ****",
      "                     R4(C,0)=1;",
      " END;",
  };
  EXPECT_EQ(LinesFrom(r.listing, " INCLUDE=<part.inc>;", expected.size()), expected) << r.listing;
}

// A library file next to the program, removed again when the test ends.
struct ProgramDirectoryFile {
  // Kept so that the destructor removes exactly the file the constructor wrote, and so that the
  // test can compare the full path with the console.
  std::filesystem::path path;
  explicit ProgramDirectoryFile(const std::string& name)
      : path(std::filesystem::path(TIRMEX_BINARY).parent_path() / name) {
    // The stream is a temporary, closed at the end of this statement. The content is therefore on
    // disk before the constructor returns and the program can look for it.
    std::ofstream(path) << "$CON:\nB=2;\nEND;\n";
  }
  ~ProgramDirectoryFile() {
    // The overload with an error code does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// PATH with one directory in front for the length of a test.
struct PathInFront {
  // The value to put back. It is a copy, because setenv may overwrite or release the storage that
  // getenv pointed to.
  std::string saved;
  explicit PathInFront(const std::string& dir) {
    const char* p = std::getenv("PATH");
    // A null pointer means PATH is not set; building a string from it would be undefined, so an
    // empty one is saved.
    saved = p != nullptr ? p : "";
    // The new directory goes first, ahead of the entries already there, and the final 1 makes
    // setenv replace the existing value. The environment belongs to the whole process, hence the
    // need to restore it for the tests that follow.
    setenv("PATH", (dir + ":" + saved).c_str(), 1);
  }
  ~PathInFront() { setenv("PATH", saved.c_str(), 1); }
};

// Three libraries exist in one place each, so finding them proves that the place is searched. The
// fourth, both.lib, exists in two places and proves an order: the copy in the input directory wins
// over the one on PATH.
TEST(InputDecoding, LibraryFilesAreSearchedInTheInputDirectoryTheProgramDirectoryAndPath) {
  // This has to be a writable array, since mkdtemp replaces the six X characters in place. A
  // pointer to the string literal would not do.
  char pattern[] = "/tmp/tirmex_path_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // Taken after mkdtemp, when the pattern holds the name of the directory actually created.
  std::filesystem::path pathDir = pattern;
  std::ofstream(pathDir / "onpath.lib") << "$CON:\nC=3;\nEND;\n";
  // The copy that must not be chosen. It defines D where the one in the input directory defines E,
  // but the test tells them apart by the path on the console.
  std::ofstream(pathDir / "both.lib") << "$CON:\nD=4;\nEND;\n";
  // The program's directory is shared by test processes running at the same time. The process
  // number in the name keeps one from overwriting or removing the library of another.
  std::string programLib = "tirmex_e2e_" + std::to_string(getpid()) + ".lib";
  // Both guards must exist before RunTirmex is called and stay alive until it returns. They are
  // locals of the test, so they are undone however it ends, PATH first and then the file.
  ProgramDirectoryFile nextToProgram(programLib);
  PathInFront inFront(pathDir.string());

  RunOptions o;
  o.args = {"-B", "-show", "dir"};
  o.files = {{"local.lib", "$CON:\nA=1;\nEND;\n"}, {"both.lib", "$CON:\nE=5;\nEND;\n"}};
  auto r = RunTirmex("$$DES\n$LIB:\n<local.lib>, <" + programLib +
                         ">, <onpath.lib>, <both.lib>;\nEND;\n"
                         "$NET:\nEND;\n$$STOP\n",
                     o);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  // The full path is expected in each line, not just the file name, because the directory is what
  // shows where the search succeeded.
  for (const std::string& expected :
       {"Library-file:    [" + (std::filesystem::path(r.dir) / "local.lib").string() + "]",
        "Library-file:    [" + nextToProgram.path.string() + "]",
        "Library-file:    [" + (pathDir / "onpath.lib").string() + "]",
        "Library-file:    [" + (std::filesystem::path(r.dir) / "both.lib").string() + "]"})
    EXPECT_NE(r.console.find(expected), std::string::npos) << expected << "\n" << r.console;
  // The checks above are EXPECT, which carry on after a failure, so the temporary directory is
  // removed for a failing comparison too.
  std::filesystem::remove_all(pathDir);
}

// One failing run: the input, the files it refers to, and the exact lines the listing must then
// hold. The trace is kept apart from the block because its first lines are common to the cases.
struct ErrorBlock {
  // Shown with a failure, since all cases run inside one test.
  const char* what;
  std::string description;
  // Name and content of each file the description refers to; empty when it needs none.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> block;  // from the " *********" line to the first trace line
  // Expected directly below the block, in this order, with no line in between.
  std::vector<std::string> trace;
};

// Called with 25001, one more than the 25000 lines the message allows. The content of the lines
// plays no part, as loading stops first.
std::string ManyLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "$$DES\n";
  return text;
}

// 201 lines of 80 characters give 16080, past the limit of 16000, while each line stays at the 80
// the input file may have. The semicolon needs a line of its own: behind the last A it would make
// 81 and bring the error for long lines instead.
std::string LongStatement() {
  std::string text;
  for (int i = 0; i < 201; ++i) text += std::string(80, 'A') + "\n";
  return text + ";\n";
}

// The same file is named n times, so one file on disk is enough to reach the limit on library
// files. A line break after each comma keeps the lines short; 26 names in a row would take more
// than 80 characters.
std::string ManyFiles(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += i > 0 ? ",\n<a.lib>" : "<a.lib>";
  return list;
}

std::string Repeat(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A statement in lines of 78 characters.
std::string Wrapped(const std::string& statement) {
  // Lines of 78 stay below the input's limit of 80, and the closing line break leaves the caller's
  // semicolon on its own line. The lengths are chosen to the character: the AMP1 and V(A,B)
  // statements have 15998 and fit until they are rewritten, and the E1 of the loop nest has 16001.
  // E[I] has 13037, but each of its 297 I's grows from 1 to 11 characters, which takes it past
  // 16000.
  std::string text;
  for (std::size_t at = 0; at < statement.size(); at += 78) text += statement.substr(at, 78) + "\n";
  return text;
}

// A network of n resistors from nodes N1 ... Nn to ground, with `events` time events.
std::string Resistors(int n, int events = 0) {
  // The text ends with the network's END, so the caller adds the analysis sections and $$STOP. The
  // number of nodes matters for V(*,*), whose node pairs grow with the square of n: 130 nodes
  // overfill the list store at the outputs, whereas 118 get past them and leave the 100 events to
  // fail.
  std::string text = "$$DES\n$NET:\nE1(N1,0)=1;\n";
  for (int i = 1; i <= n; ++i) text += "R" + std::to_string(i) + "(N" + std::to_string(i) + ",0)=1;\n";
  // Event e lies at e + 1 microseconds, so J1 switches at 2u and J100 at 101u. The times are all
  // different and lie within the run of 1m that the caller asks for.
  for (int e = 1; e <= events; ++e)
    text += "J" + std::to_string(e) + "(N1,0)=ZEROREF(TIME-" + std::to_string(e + 1) + "u);\n";
  return text + "END;\n";
}

// Outermost routine first. Errors raised by the third of these have this trace and nothing more.
const std::vector<std::string> kDriverTrace = {" [TIRMEX]", " [trxwrk]", " [inpdat]"};

// Puts the routines below the driver in calling order, so the last name is the one that reported
// the error. The common vector is copied, not changed.
std::vector<std::string> Trace(std::vector<std::string> more) {
  std::vector<std::string> t = kDriverTrace;
  t.insert(t.end(), more.begin(), more.end());
  return t;
}

// The table of failing runs. It is built on the first call, from a running test, when kDriverTrace
// has long been initialised. Texts are compared whole, so spelling and inner blanks must match the
// program's output. An @ stands for the run's directory, which is not known until the program has
// run.
const std::vector<ErrorBlock>& ErrorBlocks() {
  // Many cases lie just past a limit. Files may nest three deep, so the reference to a fourth
  // fails, and the report names the third file, which holds it. For components, E1, 22498
  // resistors and the two added by END make 22501, one more than the 22500 that fit; for branches,
  // E1, 12487 resistors and two more make 12490 against 12489. When changing a count, check that
  // no other limit is reached first.
  static const std::vector<ErrorBlock> blocks = {
      {"no dollar",
       "R1(A,0)=1k;\n",
       {},
       {" *********", " Error   1  (during input decoding)",
        " Start-characters of first description section must be $$", "", "", " Error code:   1  in suboutine level:"},
       kDriverTrace},
      {"no $$STOP",
       "$$DES\n$NET:\nEND;\n",
       {},
       {" *********", " Error 101  (during input decoding, section/subsection $$DES)",
        " Out of data before correct termination", "", "", " Error code:   3  in suboutine level:"},
       kDriverTrace},
      // A "$" in the title starts the description there: a title that speaks of $$STOP ends it, and
      // the report says where.
      {"a title that speaks of $$STOP",
       "A description without $$STOP\n$$DES\n$NET:\nR1(A,0)=1k;\nEND;\n$$D.C\n$OUT: V(A); END;\n",
       {},
       {" *********", " Error 106  (after input decoding)", " No problem description (subsection $NET missing)",
        " [no $NETWORK before the $$STOP of line 1]", "", "", " Error code:   8  in suboutine level:"},
       kDriverTrace},
      // A value past the largest double would only spread through the solution: its element is named.
      {"a source past the largest double",
       "$$DES\n$NET:\nE1(IN,0)=1E99*1E99*1E99*1E99;\nR1(IN,0)=1k;\nEND;\n$$D.C\n$OUT: V(IN); END;\n$$STOP\n",
       {},
       {" *********", " Error 515  (after input decoding)", " Function evaluation error:",
        " [Value not a finite number]", " referenced in specification of branch:", " $NETWORK: E1", "", "",
        " Error code:   2  in suboutine level:"},
       Trace({" [INTERM]", " [MODCOM]", " [CONCOM]"})},
      {"out of order",
       "$$DES\n$OUT:\nEND;\n$NET:\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 104  (during input decoding, section/subsection $$DES $NET)",
        " Subsections specified in wrong order", "", "", " Error code:   6  in suboutine level:"},
       kDriverTrace},
      // A library name without its ">" takes the rest of the description into its statement: the end
      // of the input names it, as an INCLUDE statement's does.
      {"a library name without its >",
       "$$DES\n$LIB:\n<parts.lib;\nEND;\n$NET:\nR1(A,0)=1k;\nEND;\n$$STOP\n",
       {{"parts.lib", "$CON:\nA=1;\nEND;\n"}},
       {" *********", " Error 101  (during input decoding, section/subsection $$DES)",
        " Out of data before correct termination", " [<parts.lib]", "", "", " Error code:   3  in suboutine level:"},
       kDriverTrace},
      {"$NET twice",
       "$$DES\n$NET:\nEND;\n$NET:\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 105  (during input decoding, section/subsection $$DES $NET)",
        " Subsection $NET should be called only once", "", "", " Error code:   7  in suboutine level:"},
       kDriverTrace},
      {"section head in a library file",
       "$$DES\n$LIB:\n<bad.lib>;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"bad.lib", "$CON:\nA=1;\nEND;\n$$TRA\n"}},
       {" *********", " Error   2  (during input decoding, section/subsection $$DES)", " Wrong delimiter",
        " [In file: @/bad.lib]", "", "", " Error code:   2  in suboutine level:"},
       kDriverTrace},
      {"statement too long",
       "$$DES\n$NET:\n" + LongStatement() + "END;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $NET)",
        " Statement too long (missing delimiter ?)", " [Max.length: 16000 chars]", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]"})},
      {"include nested too deeply",
       "$$DES\n$CON:\nINCLUDE=<n1.inc>;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"n1.inc", "INCLUDE=<n2.inc>;\n"},
        {"n2.inc", "INCLUDE=<n3.inc>;\n"},
        {"n3.inc", "INCLUDE=<n4.inc>;\n"},
        {"n4.inc", "A=1;\n"}},
       {" *********", " Error 217  (during input decoding, section/subsection $$DES $CON)",
        " Files nested too deeply (max level 3)", " [In file: @/n3.inc]", "", "",
        " Error code:   2  in suboutine level:"},
       Trace({" [CONDAT]", " [NEXTA1]"})},
      {"libraries nested too deeply",
       "$$DES\n$LIB:\n<l1.lib>;\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"l1.lib", "$LIB:\n<l2.lib>;\nEND;\n"},
        {"l2.lib", "$LIB:\n<l3.lib>;\nEND;\n"},
        {"l3.lib", "$LIB:\n<l4.lib>;\nEND;\n"},
        {"l4.lib", "$CON:\nEND;\n"}},
       {" *********", " Error 217  (during input decoding, section/subsection $$DES $LIB)",
        " Files nested too deeply (max level 3)", " [In file: @/l3.lib]", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [INCLUD]"})},
      {"too many library files",
       "$$DES\n$LIB:\n" + ManyFiles(26) + ";\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"a.lib", "$CON:\nEND;\n"}},
       {" *********", " Error 218  (during input decoding, section/subsection $$DES $LIB)", " Too many library files",
        "", "", " Error code:   5  in suboutine level:"},
       Trace({" [INCLUD]"})},
      {"a line too long",
       "$$DES\n$NET:\n" + std::string(81, 'A') + ";\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 266  (during inputfile loading)",
        " The inputfile contains lines longer than 80 characters", "", "", " Error code:  17  in suboutine level:"},
       kDriverTrace},
      {"too many lines",
       ManyLines(25001),
       {},
       {" *********", " Error 265  (during inputfile loading)", " Too many lines in inputfile", " [Max 25000 lines]",
        "", "", " Error code:  15  in suboutine level:"},
       kDriverTrace},
      // Routines with a single error: each keeps its own code under the message.
      {"a table element too long",
       "$$DES\n$TAB: T1:\n0,1,\n" + LongStatement() + "END;\n$NET:\nEND;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $TAB)",
        " Statement too long (missing delimiter ?)", " [T1]", "", "", " Error code:   1  in suboutine level:"},
       Trace({" [TABLE]", " [TCODE]", " [TBL11]"})},
      {"a model reference too long once the model's name is written in",
       "$$DES\n$MOD:\nMODEL(X,Y):G;\nPREFIX=AMP;\nDEF(G=1);\nR1(X,Y)=G;\nEND;\n$NET:\n" +
           Wrapped("AMP1(A,0)=(" + Repeat("1,", 7992) + "11)") + ";\nEND;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $NET)",
        " Statement too long (missing delimiter ?)", "", "", " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [DEKOD]", " [TOKEDT]"})},
      {"a loop statement too long once the index values are written in",
       "$$DES\n$NET:\nR1(A,0)=1;\nFOR(I=-2000000000,-2000000000)DO\n" +
           Wrapped("E[I](A,0)=I" + Repeat("+I", 295) + Repeat("+0", 6218)) + ";\nENDDO;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $NET)",
        " Statement too long (missing delimiter ?)", " [Max.length: 16000 chars]", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [FORDO]", " [DOLOOP]", " [NETSTM]"})},
      {"a statement of a loop nest too long as it stands",
       "$$DES\n$NET:\nR1(A,0)=1;\nFOR(I=1,2)DO R2(A,0)=1;\n" + Wrapped("E1(A,0)=1" + Repeat("+0", 7996)) +
           ";\nENDDO;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $NET)",
        " Statement too long (missing delimiter ?)", "", "", " Error code:  14  in suboutine level:"},
       Trace({" [NETWRK]", " [FORDO]"})},
      {"a statement too long once a voltage pair is written as a difference",
       "$$DES\n$NET:\nR1(A,0)=1;\nR2(B,0)=1;\nR3(C,0)=1;\n" + Wrapped("E1(C,0)=V(A,B)" + Repeat("+0", 7992)) +
           ";\nEND;\n$$STOP\n",
       {},
       {" *********", " Error   3  (during input decoding, section/subsection $$DES $NET)",
        " Statement too long (missing delimiter ?)", " [Max.length: 16000 chars]", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [DEKOD]", " [PRESCN]"})},
      // The network's END adds two components of the program's own: when they find no room, the
      // report names the description's last component, one past what fits with them.
      {"one component too many for the network's END",
       "$$DES\n$NET:\nE1(A,0)=1;\nFOR(I=1,22498)DO R[I](A,0)=1MG; ENDDO;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 228  (during input decoding, section/subsection $$DES $NET)", " Too many components",
        " [R22498]", "", "", " Error code:  13  in suboutine level:"},
       Trace({" [NETWRK]"})},
      {"one branch too many",
       "$$DES\n$NET:\nE1(A,0)=1;\nFOR(I=1,12487)DO R[I](A,0)=1MG; ENDDO;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 244  (during input decoding, section/subsection $$DES)", " Too many branches", "", "",
        " Error code:   5  in suboutine level:"},
       Trace({" [XPAND]"})},
      {"a loop of too many passes",
       "$$DES\n$NET:\nR1(A,0)=1;\nFOR(I=1,2000000000)DO FOR(J=1,0)DO R[J](A,0)=1; ENDDO; ENDDO;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 239  (during input decoding, section/subsection $$DES $NET)",
        " Too many data inside DO-loops", "", "", " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [FORDO]", " [DOLOOP]"})},
      {"a delay of one argument",
       "$$DES\n$NET:\nR1(A,0)=1k;\nR2(B,0)=1k;\nJ1(A,B)=DEL(V(C));\nEND;\n$$STOP\n",
       {},
       {" *********", " Error  76  (during input decoding, section/subsection $$DES $NET)",
        " Wrong number of arguments in delay function", "", "", " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [DEKOD]", " [DECOMP]", " [SIMFUN]"})},
      {"an AC selector whose bracket closes early",
       "$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1k;\nC1(OUT,0)=1u;\nEND;\n$$A.C\n$PAR:\nFREQ=1,1k,10;\nEND;\n"
       "$DUM:\nFILENAME=<out.dmp>;\nDB(V(OUT))A;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error  15  (during input decoding, section/subsection $$A.C $DUM)",
        " Commas not allowed as delimiters between statements", " - or -", " non-matching parantheses", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [FILDAT]", " [KOLUMN]"})},
      {"a matrix file with a word",
       "$$DES\n$NET:\nMAT(F)(2,2)=<m.dat>;\nR1(A,0)=F.(1,1);\nEND;\n$$STOP\n",
       {{"m.dat", "1 2\n3 x4\n"}},
       {" *********", " Error 272  (during input decoding, section/subsection $$DES $NET)",
        " Wrong format in matrix file", "", "", " Error code:   1  in suboutine level:"},
       Trace({" [NETWRK]", " [DEKOD]", " [MATDEF]", " [MATFIL]"})},
      {"more output records than the list store holds",
       Resistors(130) + "$$TRA\n$PAR:\nTIME=0,1m,0.1m;\nEND;\n$OUT:\nV(*,*);\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 213  (during input decoding, section/subsection $$TRA $OUT)",
        " Temporary stack full (problem too complex for this TIRMEX version)", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [OUTDAT]", " [WLDOUT]"})},
      // The table store's own checks when a table is closed.
      {"a table of one point",
       "$$DES\n$TAB: T1:\n0,0;\nEND;\n$NET:\nJ1(A,0)=T1(V(A));\nR1(A,0)=1;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n",
       {},
       {" *********", " Error 759  (during input decoding, section/subsection $$DES $TAB)",
        " Table must contain at least 2 points", "", "", " Error code:   2  in suboutine level:"},
       Trace({" [TABLE]", " [TCODE]", " [TBL11]", " [termtab]"})},
      {"a curve family with one parameter twice",
       "$$DES\n$TAB: P2:\n((Y=0):(0,1),(1,2),(Y=0):(0,3),(2,4));\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 436  (during input decoding, section/subsection $$DES $TAB)",
        " Value of independant variable in table should be greater than the", " previous one.", "", "",
        " Error code:   3  in suboutine level:"},
       Trace({" [TABLE]", " [TCODE]", " [TBL22]", " [termtab]"})},
      // The D.C outputs leave less room in the list store than the event records need.
      {"event records past the list store",
       Resistors(118, 100) + "$$D.C\n$OUT:\nV(*,*);\n" + Repeat("V(N1);\n", 324) +
           "END;\n$$TRA\n$PAR:\nTIME=0,1m,0.1m;\nEND;\n$OUT:\nV(N1);\nEND;\n$$STOP\n",
       {},
       {" *********", " Error 283  (during input decoding, section/subsection $$TRA $OUT)", " Too many events", "", "",
        " Error code:   1  in suboutine level:"},
       Trace({" [EVTGEN]"})},
  };
  // The vector is static, so the reference stays valid for the loop that walks over it.
  return blocks;
}

// Runs each case by itself and compares block and trace as one unbroken stretch of the listing.
// The checks are EXPECT, so a case that fails does not hide the ones after it.
TEST(InputDecoding, NumberedErrorsOfTheStructureAreReported) {
  for (const ErrorBlock& e : ErrorBlocks()) {
    RunOptions o;
    o.files.insert(e.files.begin(), e.files.end());
    auto r = RunTirmex(e.description, o);
    EXPECT_EQ(r.exitStatus, 1) << e.what;
    // A copy, because the table is constant and its @ has to be filled in for this run.
    std::vector<std::string> expected = e.block;
    for (std::string& line : expected) {
      std::size_t at = line.find('@');
      // Only the first @ of a line is replaced, so an expected line can name the directory once.
      if (at != std::string::npos) line.replace(at, 1, r.dir.string());
    }
    for (const std::string& t : e.trace) expected.push_back(t);
    // The search takes the first line of stars, and the length is that of the expectation. A
    // missing or extra line inside the stretch fails; what follows the trace is not looked at.
    EXPECT_EQ(LinesFrom(r.listing, " *********", expected.size()), expected) << e.what << "\n" << r.listing;
  }
}

// The sides of the two limits that run on: E1 and 12486 resistors are 12489 branches with the
// network's two, the most there are; E1 and 22497 resistors leave the END its two components, and stop
// at the branches instead.
TEST(InputDecoding, TheLastComponentsAndBranchesThatFitAreTaken) {
  // The expected outcome depends on the number of resistors alone, as the description is otherwise
  // the same.
  struct Case {
    int resistors;
    const char* error;  // nullptr: the run ends normally
  };
  for (const Case& c :
       {Case{12486, nullptr}, Case{22497, " Error 244  (during input decoding, section/subsection $$DES)"}}) {
    // Adds the number of resistors to each failure message below, which would otherwise not tell
    // the two runs apart.
    SCOPED_TRACE(c.resistors);
    // All resistors lie in parallel across E1, so V(A) is 1 whatever their number and the expected
    // output needs no calculation.
    auto r = RunTirmex("$$DES\n$NET:\nE1(A,0)=1;\nFOR(I=1," + std::to_string(c.resistors) +
                       ")DO R[I](A,0)=1MG; ENDDO;\nEND;\n$$D.C\n$OUT: V(A); END;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, c.error == nullptr ? 0 : 1) << r.listing;
    // Must hold for both runs: with 22497 resistors the components still fit, and the error has to
    // come from the branches.
    EXPECT_EQ(r.listing.find("Error 228"), std::string::npos);
    if (c.error == nullptr) {
      EXPECT_NE(r.listing.find("V(A):                        1.000000E+00"), std::string::npos);
    } else {
      // Two lines are enough to tell which error it is; the full block of Error 244 is compared in
      // the table of cases.
      EXPECT_EQ(LinesFrom(r.listing, " *********", 2), (std::vector<std::string>{" *********", c.error}));
    }
  }
}

// French errors need the language setting, which "-B" does not load: batch_windows_test.cpp runs
// them with "-batch" on an X server.

TEST(InputDecoding, TheFailingStatementLineIsShownBeforeTheBlock) {
  // The second $NET is the error. Its two blanks set it apart from the first: with the listing's
  // own blank it is echoed with three in front, so the search below cannot stop at the correct
  // one.
  auto r = RunTirmex("$$DES\n$NET:\nEND;\n  $NET:\nEND;\n$$STOP\n");
  auto lines = LinesFrom(r.listing, "   $NET:", 2);
  // Guards the access to lines[1], as the result is empty when the failing line was not echoed.
  ASSERT_EQ(lines.size(), 2u) << r.listing;
  // An empty line follows where the echo of END; would stand, so the listing stops echoing at the
  // statement that failed.
  EXPECT_EQ(lines[1], "");
}

}  // namespace
