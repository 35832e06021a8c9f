// The three heading lines over every analysis part of the listing and over a dump file: the
// banner's title line, the description's own title (its card before the first "$"), and the
// analysis title over the session's date and time. The date and time are masked: they must be the
// banner's stamp, in its shape, whatever the clock said.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/e2e_helper.hpp"

using tirmex_test::Lines;
using tirmex_test::RunTirmex;

namespace {

const std::regex kStamp("[0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}");

// The session's start stamp from the banner's date line (columns 53 to 72 of the text).
std::string BannerStamp(const std::vector<std::string>& lines) {
  return lines.empty() || lines[0].size() < 73 ? std::string() : lines[0].substr(53, 20);
}

TEST(ListingHeadings, EachAnalysisPartRepeatsTheBannerTheDescriptionsTitleAndTheSessionStamp) {
  const std::string network = "$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nC1(OUT,0)=1u;\nEND;\n";
  struct Case {
    const char* name;
    std::string description;
    std::string analysis;  // the analysis title of line 3
    std::string title;     // line 2 as listed (cut to 72 columns)
  };
  const std::string longTitle = "A title long enough to run past the seventy-two columns of a listing line.";
  const Case cases[] = {
      {"DC sweep", "Swept divider\n$$DES\n$CON:\nRL=1K;\nEND;\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nR2(OUT,0)=RL;\nEND;\n"
                   "$$D.C\n$PAR:\nSWEEP(RL=1K,2K,1K);\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
       "D.C. ANALYSIS", "Swept divider"},
      {"transient, long title", longTitle + "\n$$DES\n" + network +
           "$$TRA\n$PAR:\nTIME=0,1m,0.5m;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
       "TRANSIENT ANALYSIS", longTitle.substr(0, 72)},
      {"transient, text over two cards", "Short title\nits second card\n$$DES\n" + network +
           "$$TRA\n$PAR:\nTIME=0,1m,0.5m;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
       "TRANSIENT ANALYSIS", "Short title"},
      {"AC, no title", "$$DES\n" + network + "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
       "A.C. ANALYSIS", ""},
      {"indented title", "   Indented title   \n$$DES\n" + network +
           "$$A.C\n$SOU:\nE1=1;\nEND;\n$PAR:\nFREQ=1,10;\nEND;\n$OUT:\nV(OUT);\nEND;\n$$STOP\n",
       "A.C. ANALYSIS", "Indented title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::string> lines = Lines(r.listing);
    const std::string stamp = BannerStamp(lines);
    ASSERT_TRUE(std::regex_match(stamp, kStamp)) << r.listing;
    // Title in columns 1 to 50, date in 53 to 63, time in 65 to 72 (the listing line starts with
    // its carriage-control blank).
    const std::string heading = " " + c.analysis + std::string(52 - c.analysis.size(), ' ') + stamp;
    const auto at = std::find(lines.begin(), lines.end(), heading);
    ASSERT_NE(at, lines.end()) << heading << "\n" << r.listing;
    ASSERT_GE(at - lines.begin(), 3);
    EXPECT_EQ(*(at - 3), "\f");
    EXPECT_EQ(*(at - 2), " TIRMEX 4.15");
    EXPECT_EQ(*(at - 1), c.title.empty() ? "" : " " + c.title);
  }
}

// A dump file's heading: banner with the date and time, then the title in its 80 columns.
TEST(ListingHeadings, ADumpFileRepeatsTheTitleInFull) {
  const std::string title = "A title long enough to run past the seventy-two columns of a listing line.";
  const auto r = RunTirmex(title + "\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nC1(OUT,0)=1u;\nEND;\n$$TRA\n$PAR:\n"
                                   "TIME=0,1m,0.5m;\nEND;\n$DUM:\nFILENAME=<wave.dmp>;\nTIME=0,1m,0.5m;\nV(OUT);\nEND;\n"
                                   "$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> dump = Lines(r.File("wave.dmp"));
  ASSERT_GE(dump.size(), 3u);
  const std::string stamp = BannerStamp(Lines(r.listing));
  ASSERT_TRUE(std::regex_match(stamp, kStamp)) << r.listing;
  EXPECT_EQ(dump[0], "TIRMEX 4.15" + std::string(49, ' ') + stamp);
  EXPECT_EQ(dump[1], title + std::string(80 - title.size(), ' '));
  EXPECT_EQ(dump[2], std::string(1, '\0'));
}

// The description is listed as it was read, every input line echoed, those after "$$STOP" too (a
// final line feed leaves one empty line), and the first page of results starts right after it: an
// analysis heading, or the statistics when there is no analysis. Only a description with LAPLACE
// values has more there, a blank line and its notes.
TEST(ListingHeadings, TheDescriptionsEchoEndsRightBeforeTheFirstPage) {
  const std::string network = "Echo\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nC1(OUT,0)=1u;\nEND;\n";
  const std::string transient = "$$TRA\n$PAR: TIME=0,1m,0.5m; END;\n$OUT: V(OUT); END;\n";
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> after;  // the lines after the echo of $$STOP, up to the first page's break
    std::string first;               // the first line of that page
  };
  const Case cases[] = {
      {"a transient", network + transient + "$$STOP\n", {"", "\f"}, " TIRMEX 4.15"},
      {"an AC sweep", network + "$$A.C\n$SOU: E1=1; END;\n$PAR: FREQ=1,10; END;\n$OUT: V(OUT); END;\n$$STOP\n",
       {"", "\f"}, " TIRMEX 4.15"},
      {"an operating point", network + "$$D.C\n$OUT: V(OUT); END;\n$$STOP\n", {"", "\f"}, " TIRMEX 4.15"},
      {"no analysis", network + "$$STOP\n", {"", "\f"}, ""},
      {"text after $$STOP", network + transient + "$$STOP\nnot read\n\n", {" not read", "", "", "\f"},
       " TIRMEX 4.15"},
      {"no final line feed", network + transient + "$$STOP", {"\f"}, " TIRMEX 4.15"},
      {"a LAPLACE value", "Echo\n$$DES\n$NET:\nE1(IN,0)=1;\nR1(IN,OUT)=1K;\nE2(OUT,0)=2*LAPLACE(1,1+s);\nEND;\n" + transient +
           "$$STOP\n",
       {"", "", " *** E2 = 2: LAPLACE gives its gain only; no transfer function is simulated", "\f"}, " TIRMEX 4.15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunTirmex(c.description);
    EXPECT_EQ(r.exitStatus, 0) << r.listing;
    const std::vector<std::string> lines = Lines(r.listing);
    const auto stop = std::find(lines.begin(), lines.end(), " $$STOP");
    ASSERT_NE(stop, lines.end()) << r.listing;
    const auto page = std::find(stop, lines.end(), "\f");
    ASSERT_NE(page, lines.end()) << r.listing;
    EXPECT_EQ(std::vector<std::string>(stop + 1, page + 1), c.after) << r.listing;
    ASSERT_NE(page + 1, lines.end());
    EXPECT_EQ(*(page + 1), c.first) << r.listing;
  }
}

// The event report at the end of the listing opens with the same two title lines.
TEST(ListingHeadings, TheEventReportRepeatsTheTitle) {
  const auto r = RunTirmex("Event run\n$$DES\n$NET:\nE1(IN,0)=SIN(1000*TIME);\nR1(IN,0)=1K;\nEND;\n$$TRA\n$PAR:\n"
                           "TIME=0,2m,0.5m;\nEVENTIN;\nEND;\n$DET:\nV(IN)=0.5;\nEND;\n$OUT:\nV(IN);\nEND;\n$$STOP\n");
  EXPECT_EQ(r.exitStatus, 0) << r.listing;
  const std::vector<std::string> lines = Lines(r.listing);
  const auto events = std::find(lines.begin(), lines.end(), " INFORMATION ABOUT EVENTS");
  ASSERT_NE(events, lines.end()) << r.listing;
  EXPECT_EQ(*(events - 1), " Event run");
  EXPECT_EQ(*(events - 2), " TIRMEX 4.15");
}

}  // namespace
