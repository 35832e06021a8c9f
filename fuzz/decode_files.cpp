// Fuzz target: the files that a description names. The first byte chooses a small fixed description
// and the file it reads; the rest of the input is that file's contents.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_session.hpp"

namespace {

struct Case {
  const char* file;  // the file that gets the input
  bool work;         // in the working directory (else in the input directory)
  const char* description;
};

// The network statement refers to what the file defines, for the decoders that read it. New cases
// go at the end: the seeds choose theirs by index.
constexpr Case kCases[] = {
    {"tab.txt", false, "$$DES\n$TAB: T=<tab.txt>;\nEND;\n$NET:\nR1(A,0)=T(TIME);\nEND;\n$$STOP\n"},
    {"lib.sp", false, "$$DES\n$LIB:\nSHOW;\nspice:<lib.sp>(X1);\nEND;\n$NET:\nX1(A,0)=X1;\nEND;\n$$STOP\n"},
    {"lib.sp", false,
     "$$DES\n$LIB:\nspice:<lib.sp>(D1,Q1);\nEND;\n$NET:\nX1(A,0)=D1;\nX2(A,B,0)=Q1;\nEND;\n$$STOP\n"},
    {"spice.trx", true, "$$DES\n$LIB:\nSHOW;\nspice:<lib.sp>(X1,Q1);\nEND;\n$NET:\nX1(A,0)=X1;\nEND;\n$$STOP\n"},
    {"models.lib", false, "$$DES\n$LIB:\nSHOW;\nspice:<lib.sp>(D1,Q1);\nEND;\n$NET:\nX1(A,0)=D1;\nEND;\n$$STOP\n"},
    {"inc.trx", false, "$$DES\n$NET:\nINCLUDE=<inc.trx>;\nEND;\n$$STOP\n"},
    {"lib.trx", false, "$$DES\n$LIB:\n<lib.trx>/SHOW;\nEND;\n$NET:\nR1(A,0)=1;\nEND;\n$$STOP\n"},
    {"mat.txt", false, "$$DES\n$NET:\nMAT(M)(2,2)=<mat.txt>;\nR1(A,0)=M.(1,2);\nEND;\n$$STOP\n"},
    // The names that the library itself defines first: every library gets translated.
    {"lib.sp", false, "$$DES\n$LIB:\nSHOW;\nspice:<lib.sp>(%NAMES%);\nEND;\n$NET:\nEND;\n$$STOP\n"},
};
constexpr std::size_t kCaseCount = sizeof kCases / sizeof kCases[0];

// The names of the first subcircuits and models of a SPICE library, as a reference lists them.
std::string DefinedNames(const std::string& library) {
  std::istringstream lines(library);
  std::string line, names;
  int count = 0;
  while (count < 4 && std::getline(lines, line)) {
    std::istringstream words(line);
    std::string head, name;
    if (!(words >> head >> name) || (head != ".subckt" && head != ".model")) continue;
    names += (count++ > 0 ? "," : "") + name;
  }
  return count > 0 ? names : "X1";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Case& c = kCases[data[0] % kCaseCount];
  tirmex_fuzz::SetUpDirectories();
  std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
  if (c.work)
    tirmex_fuzz::PutFiles({}, {{c.file, contents}});
  else
    tirmex_fuzz::PutFiles({{c.file, contents}}, {});
  std::string description = c.description;
  std::size_t names = description.find("%NAMES%");
  if (names != std::string::npos) description.replace(names, 7, DefinedNames(contents));
  tirmex_fuzz::DecodeTwice(description);
  return 0;
}
