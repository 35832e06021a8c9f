// Inputs on which the input decoding once failed (the fuzz targets keep them as files in
// fuzz/regressions/): each is decoded in-process and must end cleanly or with a numbered error that
// both catalogues hold, and leave the listing open and whole.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compiler_session.hpp"
#include "engine/frame/error_report.hpp"
#include "engine/frame/line_output.hpp"

namespace tirmex {
namespace {

struct Regression {
  const char* what;
  std::string description;
  std::vector<std::pair<std::string, std::string>> files;  // in the description's directory
  int message;                                             // 0: decoded cleanly
};

class DecodingRegressions : public CompilerSession {};

TEST_F(DecodingRegressions, EndCleanlyOrWithACataloguedError) {
  const std::vector<Regression> cases = {
      // The run's own listing named as a file to read took the listing's unit and wrote over it.
      {"the listing as an include file", "$$DES\n$NET:\nINCLUDE=<tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
      {"the listing by another name", "$$DES\n$NET:\nINCLUDE=<./tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
      {"the listing as a library file", "$$DES\n$LIB:\n<tirmex.out>;\nEND;\n$NET:\nEND;\n$$STOP\n", {}, 147},
      {"the listing as a table file", "$$DES\n$TAB: T=<tirmex.out>;\nEND;\n$$STOP\n", {}, 147},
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
