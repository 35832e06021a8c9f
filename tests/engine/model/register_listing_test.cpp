// The printable names of system variables and the register listing of "-db i": the listing shows
// what the end of input made of a description (classification, short circuits, sensing,
// renumbering, elimination), on the console and in the listing, the same in a second run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/driver/session_resets.hpp"
#include "engine/frame/string_slots.hpp"
#include "platform/edit_descriptors.hpp"
#include "post_input_session.hpp"

namespace tirmex {
namespace {

class RegisterListing : public PostInputSession {
 protected:
  static std::string Name(int v, std::size_t size = 81) {
    std::vector<char> text(size, 'x');
    const int length = ABSNAM(v, text);
    EXPECT_EQ(text[static_cast<std::size_t>(length)], '\0');
    for (std::size_t i = static_cast<std::size_t>(length) + 1; i < size; ++i) EXPECT_EQ(text[i], ' ') << i;
    return std::string(text.data(), static_cast<std::size_t>(length));
  }
  // The lines of a text from the first line that begins with `from` (after its leading blank in the
  // listing) to the end.
  static std::vector<std::string> From(const std::string& text, const std::string& from) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool on = false;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.front() == ' ' && line.rfind(" " + from, 0) == 0) line.erase(0, 1);
      on = on || line.rfind(from, 0) == 0;
      if (on) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
      if (l == line || l == " " + line) return true;
    return false;
  }
  // The listing line of word p of KK.
  static std::string Word(int p) { return "KK" + platform::EditI(p, 7) + platform::EditI(KK(p), 12); }
};

constexpr const char* kDescription =
    "$$DES\n$NET:\nE1(N1,0)=1; R1(N1,N2)=1K; RS(N2,N3)=SHORTCIR;\n"
    "R2(N3,0)=1K*(1+TIME); %X=2*V(N1); R3(N1,0)=1K*(1+%X);\nEND;\n"
    "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n$$STOP\n";

TEST_F(RegisterListing, NamesShowTheModelPathTheKindAndTheName) {
  ASSERT_EQ(DecodeMessage("$$DES\n$MOD:\nQ(A);\nR1(A,B)=1; R2(B,0)=1K*(1+TIME);\nEND;\n"
                          "$MOD:\nAMP(P);\nXQ(P)=Q;\nEND;\n"
                          "$NET:\nE1(N1,0)=1; X1(N1)=AMP; %X=2*V(N1); R3(N1,0)=1K*(1+%X);\nEND;\n"
                          "$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  std::vector<std::string> names;
  for (int v = 1; v <= RUNCOM.NSYSTO; ++v) names.push_back(Name(v));
  EXPECT_EQ(names, (std::vector<std::string>{"V(N1)", "I(E1)", "X1(XQ(V(B)))", "X1(XQ(I(R2)))", "I(R3)", "%X"}));
  // An internal variable shows no name of its own.
  PutSlotName(KK(SystemVariableList(KK, RUNCOM.IPSYS).Start(3) + 1), "####7");
  EXPECT_EQ(Name(3), "X1(XQ((*INTVAR*)))");
  // A variable beyond the list has no name.
  EXPECT_EQ(Name(RUNCOM.NSYSTO + 1), "");
}

// Ten levels of references of 30 characters do not fit 80 characters: the name is cut.
TEST_F(RegisterListing, ALongNameIsCutToTheBuffer) {
  std::string models = "$MOD:\nM0(A);\nR1(A,B)=1; R2(B,0)=1;\nEND;\n";
  const std::string prefix(29, 'Q');
  for (int m = 1; m <= 9; ++m)
    models += "$MOD:\nM" + std::to_string(m) + "(A);\nX" + prefix + "(A)=M" + std::to_string(m - 1) + ";\nEND;\n";
  ASSERT_EQ(DecodeMessage("$$DES\n" + models + "$NET:\nE1(N1,0)=1; X" + prefix +
                          "(N1)=M9;\nEND;\n$$TRA\n$PAR:\nTIME=0,1m;\nEND;\n$OUT:\nV(N1);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber << " " << ERRCOM.context.Trimmed();
  std::string whole;
  for (int level = 0; level < 10; ++level) whole += "X" + prefix + "(";
  whole += "V(B)" + std::string(10, ')');
  EXPECT_EQ(Name(3, 400), whole);
  EXPECT_EQ(Name(3), whole.substr(0, 80));
  EXPECT_EQ(Name(3, 1), "");
}

TEST_F(RegisterListing, TheListingShowsWhatTheEndOfInputMadeOfTheDescription) {
  testing::internal::CaptureStdout();
  StartSession({"-B", "-db", "i"});
  PutDescription(kDescription);
  const bool decoded = Decode();
  const std::string console = testing::internal::GetCapturedStdout();
  // The run ends after input decoding without an error of its own.
  EXPECT_FALSE(decoded);
  EXPECT_EQ(RUNCOM.KSTAT, kErrorStatus);
  EXPECT_EQ(ERRCOM.messageNumber, 0);
  const std::vector<std::string> lines = From(console, "NWWPAG=");
  ASSERT_FALSE(lines.empty()) << console;
  EXPECT_EQ(lines.front(), "NWWPAG=      -1");
  EXPECT_EQ(lines[25], "NWWMAT=     100");
  // The short circuit RS is gone, the fixed R1 a conductance, R2 on TIME evaluated at every
  // iteration, %X's definition an explicit one.
  const struct {
    const char* name;
    int word;
  } types[] = {{"RS", 0}, {"R1", 9}, {"R2", -1002}, {"X", 11}, {"R3", -2}, {"E1", 7}};
  for (const auto& t : types) {
    const int p = Components().RecordPosition(Number(t.name));
    EXPECT_EQ(KK(p), t.word) << t.name;
    EXPECT_TRUE(Has(lines, Word(p))) << Word(p);
  }
  // N3 joined the reference node, R2 and R3 have currents, %X is computed.
  for (const char* line : {"    1 Impl:  V(N1)", "    2 Impl:  I(E1)", "    3 Impl:  V(N2)", "    4 Impl:  I(R2)",
                           "    5 Impl:  I(R3)", "    6 Expl:  %X", "KOMAND(I),I=1,4:       0      1      0      0",
                           "MSENS(5):   0", "NSTF,NSTF0,IPJW:      41     41     24"})
    EXPECT_TRUE(Has(lines, line)) << line;
  EXPECT_EQ(lines.back(), "    6 Expl:  %X");
  EXPECT_TRUE(Has(lines, "IPOUT,IPDUMP,IPDET,IPVDO     2" + platform::EditI(RUNCOM.IPOUT(2), 5) + "    0    0    0"));
  EXPECT_TRUE(Has(lines, "    1 I,II,VV,CON" + platform::EditI(RUNCOM.rangeStart(5), 7) + "    0 0.000000000E+00  TIME"));
  // The listing holds it a second time, line for line (behind the listing's leading blank).
  const std::vector<std::string> listed = From(Listing(), "NWWPAG=");
  ASSERT_EQ(listed.size(), lines.size());
  auto bare = [](std::string line, bool listing) {
    if (listing && !line.empty()) line.erase(0, 1);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  };
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(bare(listed[i], true), bare(lines[i], false)) << i;
}

TEST_F(RegisterListing, ASecondRunListsTheSame) {
  StartSession({"-B", "-db", "i"});
  std::vector<std::string> listings[2];
  for (std::vector<std::string>& listing : listings) {
    // Between runs, the reset that a Restart goes through.
    if (&listing != &listings[0]) ResetForNextRun();
    PutDescription(kDescription);
    testing::internal::CaptureStdout();
    Decode();
    listing = From(testing::internal::GetCapturedStdout(), "NWWPAG=");
  }
  ASSERT_GT(listings[0].size(), 100u);
  ASSERT_EQ(listings[1].size(), listings[0].size());
  for (std::size_t i = 0; i < listings[0].size(); ++i) EXPECT_EQ(listings[1][i], listings[0][i]) << i;
}

}  // namespace
}  // namespace tirmex
