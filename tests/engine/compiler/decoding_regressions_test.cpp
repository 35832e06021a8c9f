// Inputs on which the input decoding once failed (the fuzz targets keep them as files in
// fuzz/regressions/): each is decoded in-process and must end cleanly or with a numbered error that
// both catalogues hold, and leave the listing open and whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiler_session.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/line_output.hpp"

namespace tirmex {
namespace {

const char* const kConversion = "spice_type=D{ tirmex_model=DIODE; tirmex_file=models.lib; tirmex_nodes=(1,2); }\n";

struct Regression {
  const char* what;
  std::string description;
  std::vector<std::pair<std::string, std::string>> files;  // in the description's directory
  int message;                                             // 0: decoded cleanly
};

// The SPICE conversion file is read from the working directory: the cases run in their own.
class DecodingRegressions : public CompilerSession {
 protected:
  void SetUp() override {
    CompilerSession::SetUp();
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    CompilerSession::TearDown();
  }
  std::filesystem::path saved_;
};

TEST_F(DecodingRegressions, EndCleanlyOrWithACataloguedError) {
  const std::vector<Regression> cases = {
      // The run's own listing named as a file to read took the listing's unit and wrote over it.
      {"the listing as an include file", "$$DES\n$NET:\nINCLUDE=<tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
      {"the listing by another name", "$$DES\n$NET:\nINCLUDE=<./tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
      {"the listing as a library file", "$$DES\n$LIB:\n<tirmex.out>;\nEND;\n$NET:\nEND;\n$$STOP\n", {}, 147},
      {"the listing as a table file", "$$DES\n$TAB: T=<tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
      // A device named as a file to read was read for ever (/dev/zero holds one endless line).
      {"a device as an include file", "$$DES\n$NET:\nINCLUDE=</dev/zero>;\nEND;\n$$STOP\n", {}, 147},
      {"a device as a library file", "$$DES\n$LIB:\n</dev/zero>;\nEND;\n$NET:\nEND;\n$$STOP\n", {}, 147},
      {"a device as a table file", "$$DES\n$TAB: T=</dev/zero>;\nEND;\n$$STOP\n", {}, 147},
      {"a device as a SPICE library",
       "$$DES\n$LIB:\nspice:</dev/zero>(X1);\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"spice.trx", kConversion}},
       147},
      {"a device as the model library of a SPICE type",
       "$$DES\n$LIB:\nspice:<lib.sp>(D1);\nEND;\n$NET:\nEND;\n$$STOP\n",
       {{"spice.trx", "spice_type=D{ tirmex_model=DIODE; tirmex_file=/dev/zero; tirmex_nodes=(1,2); }\n"},
        {"lib.sp", ".model D1 D(IS=1)\n"}},
       147},
      // A procedure call in $CON that is not a direct call (D% is no register yet) kept the codes
      // of its first arguments, and the operands read past the end of their marks.
      {"a procedure call with a new parameter",
       "$$DES\n$PRO:\nP(X,Y,Z);\nY=X+1;\nZ=X*2;\nEND;\n$CON:\nA=1;\nP(A,C,D%);\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n",
       {},
       0},
  };
  for (const Regression& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.files) WriteFile(name, text);
    int message = DecodeMessage(c.description);
    EXPECT_EQ(message, c.message) << ERRCOM.context.Str();
    if (message == 0) {
      EXPECT_GT(RUNCOM.KSTAT, 0);
    } else {
      EXPECT_NE(MessageText(message, 0), "");
      EXPECT_NE(MessageText(message, 1), "");
    }
    // The listing still takes lines and still begins with the session's banner.
    DWRITE(RUNCOM.OutputUnit(), 1, "LAST LINE");
    std::string listing = Listing();
    EXPECT_NE(listing.find("TIRMEX 4.15"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" LAST LINE\n"), std::string::npos) << listing;
    CloseAllWorkUnits();
  }
}

}  // namespace
}  // namespace tirmex
