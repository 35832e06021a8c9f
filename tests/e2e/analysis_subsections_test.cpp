// The subsections of the analysis sections as a user meets them: initial values (with a saved
// solution), AC sources, event detection and post-processing decode; a wrong statement stops the
// run with its numbered error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::RunOptions;
using tirmex_test::RunTirmex;

namespace {

// The tests append analysis sections straight to this text, so it must end with a complete line.
// Their statements depend on its names: LEVEL is a $CON parameter, so assigning it in $POS is an
// error, and R1 is a resistor, so SET(V(R1)=1) is refused while SET(V(C1)=1) decodes.
constexpr const char* kNetwork =
    "Analysis subsections\n"
    "$$DES\n"
    "$CON: LEVEL=2; END;\n"
    "$NET:\n"
    "E1(N1,0)=1; R1(N1,N2)=1K; C1(N2,0)=1U; L1(N2,N3)=1M; R2(N3,0)=50;\n"
    "END;\n";

// Frames one text as a Fortran unformatted sequential record: a 4-byte length, the data, then the
// same length again. Each call returns 4 + 80 + 4 = 88 bytes, and records are joined by plain
// concatenation.
std::string SavedRecord(const std::string& text) {
  std::string record = text;
  // Blanks fill the text up to the length that both marks state; "V(N1)= 1.000000000E+00" has 22
  // characters and gets 58 of them. A text longer than 80 would be cut without notice.
  record.resize(80, ' ');
  const std::int32_t n = 80;
  // The raw bytes of the integer are copied, so the mark has the byte order of the machine that
  // runs the test.
  std::string bytes(reinterpret_cast<const char*>(&n), 4);
  bytes += record;
  bytes.append(reinterpret_cast<const char*>(&n), 4);
  return bytes;
}

// $$D.C has to stand in this description, and before $$TRA: DC_SOLUTION in the transient's $INI is
// refused with error 157 when no DC analysis has been specified.
TEST(AnalysisSubsections, ADescriptionWithEverySubsectionDecodes) {
  const std::string description = std::string(kNetwork) +
                                  "$$D.C\n"
                                  "$INI: V*ALL=0; SET(V(C1)=1); END;\n"
                                  "$POS: IF(V(N2).GT.LEVEL)THEN HIGH=1; ELSE HIGH=0; ENDIF; P=V(N1,N2)*I(L1);\n"
                                  "MAT(M)(1,2)=(LEVEL,P); MAT(N)(1,2)=M+M; END;\n"
                                  "$OUT: V(N2); END;\n"
                                  "$$TRA\n"
                                  "$INI: DC_SOLUTION; LASTOUT=<OLD.DAT>; V(N*)=0; END;\n"
                                  "$DET: H=1N; V(N2)=LEVEL; JUMP((RATE(V(N3))=0,H=1P)); MOD(TIME,1M)=0.5M; END;\n"
                                  "$OUT: V(N2); END;\n"
                                  "$$A.C\n"
                                  "$SOU: E1=POL(1,90); END;\n"
                                  "$POS: G=V(N2)/V(N1); END;\n"
                                  "$OUT: V(N2); END;\n"
                                  "$$STOP\n";
  RunOptions options;
  // The key must match the name inside LASTOUT=<OLD.DAT>. The file holds two records, one saved
  // value in each.
  options.files["OLD.DAT"] = SavedRecord("V(N1)= 1.000000000E+00") + SavedRecord("V(N2)=-5.000000000E-01");
  auto r = RunTirmex(description, options);
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  // The word is searched for in the whole listing, echoed statements included, so the description
  // itself must not contain it.
  EXPECT_EQ(r.listing.find("Error"), std::string::npos) << r.listing;
}

// A group start value gives every variable of its group the value: V(B) of the RC and I(L1) of the
// RL branch (both with the time constant 1 ms) start at it and decay as exp(-t / 1m); SYSVAR*ALL
// starts both.
TEST(AnalysisSubsections, AGroupStartValueSetsEveryVariableOfItsGroup) {
  // v0 and i0 are the values expected of V(B) and I(L1) at TIME=0.
  struct Case {
    const char* statement;
    double v0, i0;
  };
  // A start value of 0 is a check too: under V*ALL=1 the current of the RL branch has to stay at 0
  // in every row, which shows that the statement did not reach beyond its group.
  const Case cases[] = {{"V*ALL=1;", 1.0, 0.0}, {"I*ALL=1;", 0.0, 1.0}, {"SYSVAR*ALL=1;", 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    auto r = RunTirmex(std::string("Start values\n$$DES\n$NET:\nR1(B,0)=1k;\nC1(B,0)=1u;\nL1(C,0)=1m;\nR2(C,0)=1;\nEND;\n"
                                   "$$TRA\n$INI: ") +
                       c.statement + " END;\n$PAR: TIME=0,2m,0.5m; ERROR=1E-6; END;\n$OUT: V(B); I(L1); END;\n$$STOP\n");
    ASSERT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::vector<double>> rows = tirmex_test::ListingRows(r.listing);
    // TIME=0,2m,0.5m gives rows at 0, 0.5, 1, 1.5 and 2 ms.
    ASSERT_EQ(rows.size(), 5u) << r.listing;
    for (const std::vector<double>& row : rows) {
      // The columns are TIME and then the $OUT variables in the order written. The assertion
      // guards the indexing of row[1] and row[2] below.
      ASSERT_EQ(row.size(), 3u);
      // The factor is 1 at TIME=0, about 0.368 at 1 ms and 0.135 at 2 ms. The tolerance of 1e-4 is
      // absolute, so it also suits the variable that stays at 0.
      const double decay = std::exp(-row[0] / 1e-3);
      EXPECT_NEAR(row[1], c.v0 * decay, 1e-4) << "TIME=" << row[0];
      EXPECT_NEAR(row[2], c.i0 * decay, 1e-4) << "TIME=" << row[0];
    }
  }
}

TEST(AnalysisSubsections, AWrongStatementIsReportedWithItsMessage) {
  struct Case {
    const char* sections;
    // Lines looked for one by one; neither their order nor their being adjacent is checked.
    std::vector<std::string> block;
  };
  // The first two cases hold the same two statements, and their order decides between 121 and 122.
  // A line ending in a hyphen is the first part of a message that the listing continues on the
  // next line. Error numbers are right-justified in three columns, hence the two blanks before 66
  // and 30.
  const Case cases[] = {
      {"$$A.C\n$SOU: PORT(1)=NODE(N1); E1=1; END;\n",
       {" Error 121  (during input decoding, section/subsection $$A.C $SOU)",
        " Source specification not compatible with previous port specifica-"}},
      {"$$A.C\n$SOU: E1=1; PORT(1)=NODE(N1); END;\n",
       {" Error 122  (during input decoding, section/subsection $$A.C $SOU)",
        " Port specification not compatible with previous source specifica-"}},
      {"$$TRA\n$DET: V(N1)=1,V(N2)=2; END;\n",
       {" Error 410  (during input decoding, section/subsection $$TRA $DET)",
        " Multi-specification statements not allowed here"}},
      {"$$D.C\n$POS: IF(V(N1).GT.0)THEN X=1; END;\n",
       {" Error  66  (during input decoding, section/subsection $$D.C $POS)", " Non-matching IF-THEN-ELSE"}},
      {"$$D.C\n$POS: MAT(M)(1,2)=(1); END;\n",
       {" Error 481  (during input decoding, section/subsection $$D.C $POS)",
        " Number of matrix elements not in accordance with dimension-"}},
      {"$$D.C\n$INI: SET(V(R1)=1); END;\n",
       {" Error 371  (during input decoding, section/subsection $$D.C $INI)",
        " Only capacitor-voltages and inductor currents can be 'frozen' using"}},
      // The statement is named, not a component of the network before it.
      {"$$TRA\n$INI: DC_SOLUTION; V(N1)=1; END;\n",
       {" Error 157  (during input decoding, section/subsection $$TRA $INI)",
        " Illegal statement as no DC-analysis has been specified", " [DC_SOLUTION]"}},
      {"$$TRA\n$INI: V(N2); END;\n",
       {" Error  30  (during input decoding, section/subsection $$TRA $INI)", " Missing equal sign", " [V(N2)]"}},
      {"$$TRA\n$INI: LASTOUT=<BAD.DAT>; END;\n",
       {" Error 114  (during input decoding, section/subsection $$TRA $INI)",
        " Unable to read next input record. Probably end of file before new"}},
  };
  RunOptions options;
  // The length mark promises 80 bytes (hex 50) but only the 7 of "V(N1)=1" follow, with no closing
  // mark, so the read meets the end of the file. The explicit count of 11 is needed because the
  // zero bytes would otherwise end the string after its first character. The last hex escape stops
  // at V, which is no hex digit; a text starting with A to F would be absorbed into it.
  options.files["BAD.DAT"] = std::string("\x50\x00\x00\x00V(N1)=1", 11);
  for (const Case& c : cases) {
    auto r = RunTirmex(std::string(kNetwork) + c.sections + "$$STOP\n", options);
    EXPECT_EQ(r.exitStatus, 1) << c.sections;
    // The added newline requires the listing's line to end where the expected one does.
    for (const std::string& line : c.block)
      EXPECT_NE(r.listing.find(line + "\n"), std::string::npos) << c.sections << "\n" << line << "\n" << r.listing;
  }
}

// A post-processing statement's error carries the code of the routine that met it in its own list,
// and the trace down to that routine: POSTFX for the statement, ADDR and VARCHK below it for an
// operand and a variable reference, PSTMAT for a matrix definition.
TEST(AnalysisSubsections, APostProcessingErrorNamesTheRoutineThatMetIt) {
  struct Case {
    const char* statements;
    std::vector<std::string> block;  // from the message to the end of the trace
  };
  // The trace shared by all cases, from the outermost routine inwards.
  const std::vector<std::string> postfx = {" [TIRMEX]", " [trxwrk]", " [inpdat]", " [POST]", " [POSTFX]"};
  // Takes the message lines by value and completes them with the trace; pstmat adds the one deeper
  // level that a matrix definition reaches.
  auto block = [&](std::vector<std::string> head, bool pstmat) {
    head.insert(head.end(), postfx.begin(), postfx.end());
    if (pstmat) head.push_back(" [PSTMAT]");
    return head;
  };
  // A code alone does not identify an error: 7 goes with both the full stack and the surplus
  // arguments, so message, code and trace are compared together. An undefined name also reads
  // differently by place: XYZ in an expression gives code 6, QQ among matrix elements gives code 2
  // one level deeper. MAT(M)(1,2)=(1) fails because a 1 by 2 matrix needs two elements.
  const Case cases[] = {
      {"IF(V(N1).GT.0)THEN X=1;",
       block({" Non-matching IF-THEN-ELSE", "", "", " Error code:   1  in suboutine level:"}, false)},
      {"P=((((((((((((((((((((((V(N1)))))))))))))))))))))));",
       block({" Temporary stack full (problem too complex for this TIRMEX version)", "", "",
              " Error code:   7  in suboutine level:"},
             false)},
      {"P=XYZ+1;",
       block({" Argument or operand not defined", " [XYZ]", "", "", " Error code:   6  in suboutine level:"}, false)},
      {"LEVEL=3;", block({" Left-hand identifier already defined as common parameter", " [LEVEL]", "", "",
                          " Error code:   2  in suboutine level:"},
                         false)},
      {"P=V(N1,N2,N3);", block({" Too many arguments", "", "", " Error code:   7  in suboutine level:"}, false)},
      {"MAT(M)(1,2)=(1);", block({" Number of matrix elements not in accordance with dimension-", " declarations",
                                  " [M]", "", "", " Error code:   3  in suboutine level:"},
                                 true)},
      {"MAT(M)(1,2)=(LEVEL,QQ);",
       block({" Parameter has not been defined", " [QQ]", "", "", " Error code:   2  in suboutine level:"}, true)},
  };
  for (const Case& c : cases) {
    auto r = RunTirmex(std::string(kNetwork) + "$$D.C\n$POS:\n" + c.statements + "\nEND;\n$$STOP\n");
    EXPECT_EQ(r.exitStatus, 1) << c.statements;
    // Joins the block into one text, so here the lines must follow each other exactly. The empty
    // line added at the end closes the trace: a listing with a further routine below the last one
    // named would not match.
    const std::string expected = [&] {
      std::string text;
      for (const std::string& line : c.block) text += line + "\n";
      return text + "\n";
    }();
    EXPECT_NE(r.listing.find(expected), std::string::npos) << c.statements << "\n" << expected << "\n" << r.listing;
  }
}

}  // namespace
