// The user-function library interface with a library of its own in place of the shipped one: the
// listing and its attribute words, the functions as functions of the language after the session
// start, the request word, the text lines and the error text of the word buffer, and calls from
// $CON, from compiled code and a failing call in the error report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../compiler/network_fixture.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/model/model.hpp"
#include "engine/evaluation/user_library.hpp"
#include "library_probe.hpp"

namespace tirmex {
namespace {

// Words per listing row: one attribute word, then 31 words holding one name character each.
constexpr int kRow = 32;

// Rows count from 1, so row 6 starts at word 160. The blanks that pad a short name are kept, which
// is why GAIN is compared with 27 blanks behind it.
std::string RowName(const std::vector<int>& words, int row) {
  std::string name;
  for (int w = 1; w < kRow; ++w) name.push_back(static_cast<char>(words[static_cast<std::size_t>(kRow * (row - 1) + w)]));
  return name;
}

// Calls library function c directly through the entry point.
int Call(int c, std::vector<double>& x, std::vector<double>& y, std::vector<int>& words, int request) {
  // Distinct values, so that a test can tell which element reached the library's context.
  double values[4] = {1.5, 2.5, 3.5, 4.5};
  int integers[4] = {7, 8, 9, 10};
  // The buffer works both ways: its first word carries the request in, and a failing call brings
  // its error text back in it. It must therefore hold at least one word, and enough for the text
  // where a failure is expected.
  words[0] = request;
  int status = -1, command = c;
  UserFunctionDataTransfer_(x.data(), y.data(), values, integers, words.data(), &status, &command);
  return status;
}

TEST(UserFunctionLibrary, ListingRowsCarryTheAttributeWordAndTheName) {
  // Room for eight rows filled with -1, though the library registers six functions; the fill shows
  // where writing stopped.
  std::vector<int> words(kRow * 8, -1);
  double x[4] = {}, y[4] = {}, values[4] = {};
  int integers[4] = {}, status = 0, command = 0;
  UserFunctionDataTransfer_(x, y, values, integers, words.data(), &status, &command);
  ASSERT_EQ(integers[0], 6);
  // The argument count times 256 plus the attribute flags.
  EXPECT_EQ(words[0], 2 * 256 + 2);  // GAIN: n 2, B
  EXPECT_EQ(words[0], 514);
  EXPECT_EQ(RowName(words, 1), "GAIN" + std::string(27, ' '));
  EXPECT_EQ(words[kRow * 4], 3 * 256 + 5);  // WIDE: A and C
  // A 32-character name keeps its first 31 characters and no blank.
  EXPECT_EQ(RowName(words, 6), "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345");
  EXPECT_EQ(words[kRow * 6], -1);  // nothing written past the last row
}

// Tests that need a started session or a decoding; the plain tests above and below call the entry
// point directly.
class LibrarySession : public NetworkFixture {};

TEST_F(LibrarySession, TheSessionStartMakesThemFunctionsOfTheLanguage) {
  StartSession();
  EXPECT_EQ(RUNCOM.NSTF0, 41);
  EXPECT_EQ(RUNCOM.NSTF, 47);
  EXPECT_EQ(RUNCOM.rangeTop(1), 47);
  struct Case {
    int function;
    const char* name;
    int arguments;
    int kind;
  };
  // The expected kind follows the registered flags: PROD has none and gets 0, GAIN has only the
  // second and gets 1, WIDE has the first and third and gets -3.
  const Case cases[] = {{kGain, "GAIN", 2, 1},    {kProduct, "PROD", 2, 0}, {kFails, "FAILS", 1, 0},
                        {kWide, "WIDE", 3, -3},   {kLongName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SlotText(c.function), c.name);
    EXPECT_EQ(RUNCOM.functionArgCount(c.function), c.arguments);
    EXPECT_EQ(RUNCOM.libraryFunctionKind(c.function), c.kind);
  }
}

TEST(UserFunctionLibrary, TheRequestWordGivesTheSignOfXZeroAndTheContextIsHandedOver) {
  // Word 0 of x is left for the request, so the arguments 3 and 4 start at x[1]. GAIN answers with
  // the product in y[0] and the derivatives by each argument behind it.
  std::vector<double> x = {0, 3, 4}, y(3, 0);
  std::vector<int> words(kRow * 8, 0);
  std::vector<int> listing(kRow * 8, 0);
  double v[4] = {}, xs[4] = {}, ys[4] = {};
  int integers[4] = {}, status = 0, command = 0;
  // No session is started here, so the test itself gives the listing command 0 before it calls a
  // function by number.
  UserFunctionDataTransfer_(xs, ys, v, integers, listing.data(), &status, &command);
  // The entry point counts library functions from 1, behind the 41 built-in ones: GAIN, 42 in the
  // language, is command 1.
  ASSERT_EQ(Call(kGain - 41, x, y, words, 0), 0);
  EXPECT_EQ(Probe.request, -1.0);
  EXPECT_EQ(y[0], 12.0);
  EXPECT_EQ(y[1], 4.0);
  EXPECT_EQ(y[2], 3.0);
  ASSERT_EQ(Call(kGain - 41, x, y, words, 1), 0);
  EXPECT_EQ(Probe.request, 1.0);
  EXPECT_EQ(Probe.contextValues[1], 2.5);
  EXPECT_EQ(UserFunctionContext.integers[3], 10);
  EXPECT_EQ(UserFunctionContext.integers[4], 0);
  EXPECT_EQ(UserFunctionContext.integers[5], 0);
  // A number the library never registered fails.
  EXPECT_NE(Call(99, x, y, words, 0), 0);
}

TEST(UserFunctionLibrary, TextLinesAreKeptByNumberAndCutTo79) {
  struct Case {
    int line;
    std::string given;
    std::string kept;
  };
  const std::string s79(79, 'a'), s85 = std::string(79, 'b') + "cdefgh";
  const Case cases[] = {{1, "first", "first"}, {3, s79, s79}, {2, s85, std::string(79, 'b')}, {1, "again", "again"}};
  for (const Case& c : cases) {
    std::vector<int> words;
    for (char ch : c.given) words.push_back(ch);
    words.push_back(0);
    double x[2] = {}, y[2] = {}, v[4] = {};
    int integers[4] = {}, status = 0, command = -c.line;
    UserFunctionDataTransfer_(x, y, v, integers, words.data(), &status, &command);
    const double code = 200000000.0 - c.line;
    char text[80];
    EXPECT_EQ(GetUserFunctionText(&code, text), static_cast<int>(c.kept.size())) << c.line;
    EXPECT_EQ(std::string(text), c.kept);
    EXPECT_EQ(std::string(GetUserFunctionTextByValue(code)), c.kept);
  }
  const double never = 200000000.0 - 9;
  // Filled beforehand, so that the empty result proves the call wrote the terminator.
  char text[80] = "x";
  EXPECT_EQ(GetUserFunctionText(&never, text), 0);
  EXPECT_EQ(text[0], '\0');
}

TEST(UserFunctionLibrary, AnErrorTextOf79CharactersComesBackWhole) {
  std::vector<int> listing(kRow * 8, 0);
  double v[4] = {}, xs[4] = {}, ys[4] = {};
  int integers[4] = {}, status = 0, command = 0;
  UserFunctionDataTransfer_(xs, ys, v, integers, listing.data(), &status, &command);
  // 81 characters, two more than are kept.
  Probe.errorText = std::string(79, 'e') + "fg";
  std::vector<double> x = {0, -1}, y(2, 0);
  // The fill of 55 shows that the zeros expected behind the text were really written.
  std::vector<int> words(100, 55);
  EXPECT_EQ(Call(kFails - 41, x, y, words, 0), 3);
  for (int k = 0; k < 79; ++k) EXPECT_EQ(words[static_cast<std::size_t>(k)], 'e') << k;
  EXPECT_EQ(words[79], 0);
  EXPECT_EQ(words[80], 0);
  // The probe is shared by all tests of the program, and the error report test expects this text.
  Probe.errorText = "negative argument";
}

TEST_F(LibrarySession, CallsFromConFromCompiledCodeAndTheQuotedTexts) {
  ASSERT_EQ(DecodeMessage("$$DES\n$CON:\nK=PROD(3,4);\nL=TXTLEN('hello');\nEND;\n$NET:\n"
                          "R1(A,0)=GAIN(K,TIME);\nEND;\n$$D.C\n$OUT:\nV(A);\nEND;\n$$STOP\n"),
            0)
      << ERRCOM.messageNumber;
  const int k = Reg("K");
  EXPECT_EQ(VV(k - B), 12.0);
  // $CON is evaluated before the texts reach the library.
  EXPECT_EQ(VV(Reg("L") - B), 0.0);
  EXPECT_EQ(std::string(GetUserFunctionTextByValue(200000000.0 - 1)), "hello");

  // Sets TIME directly, so GAIN(K,TIME) is 12 * 2 = 24.
  VV(1) = 2.0;  // TIME
  const std::vector<double> none;
  EXPECT_EQ(FUNVAL(kGain, std::vector<int>{k, B + 1}, RunFunctionCode(), none, none, 0, 0, 0), 24.0);
  // Asks for the first derivatives by arguments 1 and 2; the call with 1 in place of the first 0
  // then leaves them on the value stack behind the value.
  DerivativeRequest.firstRequest(1) = 1;
  DerivativeRequest.firstRequest(2) = 2;
  DerivativeRequest.secondRequest(1) = DerivativeRequest.secondRequest(2) = 0;
  DerivativeRequest.extraCount = 0;
  EXPECT_EQ(FUNVAL(kGain, std::vector<int>{k, B + 1}, RunFunctionCode(), none, none, 1, 0, 0), 24.0);
  EXPECT_EQ(ValueStack(2), 2.0);   // d/dK = TIME
  EXPECT_EQ(ValueStack(3), 12.0);  // d/dTIME = K
  EXPECT_EQ(Probe.request, 1.0);
  VV(9000) = 200000000.0 - 1;
  EXPECT_EQ(FUNVAL(kTextLength, std::vector<int>{B + 9000}, RunFunctionCode(), none, none, 0, 0, 0), 5.0);
  EXPECT_EQ(Probe.text, "hello");
}

TEST_F(LibrarySession, AFailingCallEndsWith523AndTheLibrarysTextInTheReport) {
  EXPECT_EQ(DecodeMessage("$$DES\n$CON:\nK=FAILS(-2);\nEND;\n$NET:\nR1(A,0)=K;\nEND;\n$$STOP\n"), 523);
  EXPECT_EQ(SESTXT.libraryErrorFlag, 1);
  int aborted = 0;
  ERRLST(RUNCOM.OutputUnit(), aborted);
  const std::string listing = Listing();
  const std::size_t message = listing.find("Error in user-written function");
  ASSERT_NE(message, std::string::npos) << listing;
  // The search starts at the message, so the library's text must come behind it and end its line.
  EXPECT_NE(listing.find(" negative argument\n", message), std::string::npos) << listing;
  // The next run starts without the library's text.
  ResetForNextRun();
  EXPECT_EQ(SESTXT.libraryErrorFlag, 0);
  EXPECT_TRUE(SESTXT.libraryErrorLines(1).IsEmptyText());
}

}  // namespace
}  // namespace tirmex
