// SPICE library references of a $LIB subsection: the reference statement, the conversion file
// "spice.trx", the passes over the SPICE library, and the temporary model files that the next
// include level then reads like any library file. The temporary files live in a private directory
// made for the run and removed when decoding ends, so that nothing is left behind in the working
// directory and no later run or other user can meet them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/include_files.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/spice_conversion.hpp"
#include "engine/compiler/statement_reader.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/file_units.hpp"

namespace tirmex {

ConversionTable SpiceConversion;

namespace {

// The run's private directory of temporary model files, with one subdirectory per $LIB subsection
// that holds SPICE references (their files are numbered from 01 in each subsection).
struct ModelDirectory {
  std::string path;
  std::string subsection;
  int subsections = 0;
  bool removalRegistered = false;
};
ModelDirectory gModels;

void RemoveAtExit() { RemoveSpiceModelFiles(); }

bool OpenSubsectionDirectory(std::string& failed) {
  if (gModels.path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tirmex-spice-XXXXXX";
    std::string buffer = pattern;
    if (mkdtemp(buffer.data()) == nullptr) {
      failed = pattern;
      return false;
    }
    gModels.path = buffer;
    if (!gModels.removalRegistered) {
      std::atexit(RemoveAtExit);
      gModels.removalRegistered = true;
    }
  }
  ++gModels.subsections;
  gModels.subsection = gModels.path + "/lib" + std::to_string(gModels.subsections);
  if (mkdir(gModels.subsection.c_str(), 0700) != 0) {
    failed = gModels.subsection;
    return false;
  }
  return true;
}

using spice::Contains;
using spice::Failure;
using spice::StartsWith;

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", (n + 100) % 100);
  return text;
}

// A subcircuit that calls itself, directly or through others: the name of one on the cycle.
bool FindRecursion(const std::vector<std::pair<std::string, std::string>>& calls, std::string& where) {
  std::map<std::string, int> state;  // 1 on the current path, 2 done
  std::function<bool(const std::string&)> visit = [&](const std::string& name) {
    state[name] = 1;
    for (const auto& [caller, called] : calls) {
      if (caller != name) continue;
      int s = state.count(called) != 0 ? state[called] : 0;
      if (s == 1) {
        where = called;
        return true;
      }
      if (s == 0 && visit(called)) return true;
    }
    state[name] = 2;
    return false;
  };
  for (const auto& call : calls)
    if (state.count(call.first) == 0 && visit(call.first)) return true;
  return false;
}

// Whether a file is already one of the include levels' files (levels 2 to `upTo`).
bool IsLevelFile(const std::string& path, int upTo) {
  for (int level = 2; level <= upTo && level <= kMaxIncludeLevel; ++level)
    for (int f = 1; f <= Includes.fileCount(level) && f <= kLibraryFilesPerLevel; ++f) {
      std::string_view name = Includes.fileNames(f, level).View();
      std::size_t nul = name.find('\0');
      if (TrimRight(nul == std::string_view::npos ? name : name.substr(0, nul)) == path) return true;
    }
  return false;
}

}  // namespace

std::string SpiceModelDirectory() { return gModels.path; }

void RemoveSpiceModelFiles() {
  if (!gModels.path.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gModels.path, ec);
  }
  gModels.path.clear();
  gModels.subsection.clear();
  gModels.subsections = 0;
}

void ResetSpiceRecords() {
  RemoveSpiceModelFiles();
  SpiceConversion = ConversionTable{};
}

std::string FindSpiceFile(std::string_view name) {
  std::string path;
  if (ResolveLibraryPath(name, path, 3)) return path;
  return std::string(name);
}

namespace {

// A model file that opened but could not be read is reported as one that could not be opened.
enum ReadFileError {
  kUnreadable = 2  // 147
};
constexpr int kUnreadableMessage = 147;

}  // namespace

bool ReadTextFile(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  for (int k = 0; k < kWorkUnits; ++k) {
    if (UNITAB.status[k] == ' ' || UNITAB.names[k] != path) continue;
    // Opening it again on a work unit would close the unit that reads it.
    std::ifstream in(path);
    if (!in) break;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return true;
  }
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::Old, UnitForm::Formatted, UnitKeep::Permanent)) {
    CLOSUN(unit);
    return false;
  }
  std::string line;
  int status = 0;
  while ((status = platform::ReadRecord(unit, line)) == 0) lines.push_back(line);
  CLOSUN(unit);
  if (status != platform::kEndOfFile) {
    ERRMSG(kUnreadable, kUnreadableMessage, path);
    return false;
  }
  return true;
}

namespace {

// The reference statement "spice:<file>(name,...)" of a $LIB subsection.
class ReferenceStatement {
 public:
  ReferenceStatement(int length, std::vector<std::string>& names, std::string& file)
      : length_(length),
        names_(names),
        file_(file),
        statement_(StatementBuffer.View().substr(0, static_cast<std::size_t>(std::clamp(length, 0, kStatementChars)))),
        buffer_(static_cast<std::size_t>(kStatementChars)) {}
  // The number of names; 0 when the statement is no SPICE reference, -1 after an error.
  int Run();

 private:
  // NAMESP's errors by local index; kMessages gives their message numbers.
  enum Error {
    kMissingGreater = 1,  // 466
    kEmptyName,           // 467
    kNoParentheses,       // 468
    kTooManyNames,        // 469
    kMissingClose,        // 470
    kTextAfterList,       // 471
    kNotAName,            // 5
    kNameTooLong          // 206
  };
  static constexpr int kMessages[kNameTooLong + 1] = {0, 466, 467, 468, 469, 470, 471, 5, 206};

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  std::string Item(std::string_view delimiters);
  bool Names();

  int length_;
  std::vector<std::string>& names_;
  std::string& file_;
  std::string_view statement_;
  std::vector<char> buffer_;
  int position_ = 1;
  int itemLength_ = 0;
  int delimiter_ = 0;
  Failure failure_;
};

std::string ReferenceStatement::Item(std::string_view delimiters) {
  ITEM(statement_, length_, position_, std::span<char>(buffer_), itemLength_, delimiter_, delimiters, "");
  return std::string(buffer_.data(), static_cast<std::size_t>(itemLength_));
}

// The file, then the names in parentheses.
bool ReferenceStatement::Names() {
  file_ = Item(">(");
  if (delimiter_ != 1) return Fail(kMissingGreater, file_);
  // Text between ">" and "(" is no list of names in parentheses.
  const std::string before = Item("(");
  if (delimiter_ != 1 || !before.empty()) return Fail(kNoParentheses, file_);
  for (;;) {
    const std::string name = Item(",)");
    if (delimiter_ != 1 && delimiter_ != 2) return Fail(kMissingClose, file_);
    if (name.empty()) return Fail(kEmptyName, file_);
    if (static_cast<int>(names_.size()) >= kSpiceNames) return Fail(kTooManyNames, "max 25");
    if (!SpiceNameIsSafe(name)) return Fail(kNotAName, name);
    if (static_cast<int>(name.size()) > kSpiceRequestedWidth) return Fail(kNameTooLong, name);
    // A name asked for twice is translated once.
    if (!Contains(names_, name)) names_.push_back(name);
    if (delimiter_ == 2) break;
  }
  if (position_ <= length_) return Fail(kTextAfterList, file_);
  return true;
}

int ReferenceStatement::Run() {
  names_.clear();
  file_.clear();
  const std::string head = Item("<");
  if (delimiter_ != 1 || (head != "spice:" && head != "SPICE:")) return 0;
  if (Names()) return static_cast<int>(names_.size());
  ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  return -1;
}

// The conversion file "spice.trx": blocks "spice_type=name{...}" of statements ended by ";".
class ConversionFileReader {
 public:
  bool Run();

 private:
  // SPCCFG's errors by local index; kMessages gives their message numbers.
  enum Error {
    kBlockHead = 1,     // 472: text before a block that is no "spice_type=name"
    kTypeTooLong,       // 473
    kNodeList,          // 474
    kUnknownStatement,  // 475
    kTooManyBlocks      // 469
  };
  static constexpr int kMessages[kTooManyBlocks + 1] = {0, 472, 473, 474, 475, 469};
  static constexpr std::size_t kStatementLimit = 1000;

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool Read(const std::vector<std::string>& lines);
  bool Statement(const std::string& text, ConversionBlock& block);
  bool NodeList(const std::string& text, std::string list, ConversionBlock& block);

  Failure failure_;
};

// "tirmex_nodes=(n1,n2,...)": the model's node of each SPICE node.
bool ConversionFileReader::NodeList(const std::string& text, std::string list, ConversionBlock& block) {
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') return Fail(kNodeList, text);
  list = list.substr(1, list.size() - 2);
  block.nodeCount = 0;
  std::size_t p = 0;
  while (!list.empty()) {
    const std::size_t comma = list.find(',', p);
    const std::string number = list.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
    double real = 0;
    float shortReal = 0;
    int integer = 0;
    if (number.empty() || number.size() > 5 ||
        NUMVAL(number, static_cast<int>(number.size()), real, shortReal, integer) != kIntegerNumber || integer < 0 ||
        block.nodeCount >= kConversionNodes)
      return Fail(kNodeList, text);
    block.nodes[static_cast<std::size_t>(block.nodeCount++)] = integer;
    if (comma == std::string::npos) break;
    p = comma + 1;
  }
  return true;
}

bool ConversionFileReader::Statement(const std::string& text, ConversionBlock& block) {
  auto value = [&](std::string_view key) { return text.substr(key.size()); };
  if (StartsWith(text, "tirmex_type=")) {
    block.tirmexType = value("tirmex_type=");
    if (static_cast<int>(block.tirmexType.size()) > kTirmexNameWidth ||
        (!block.tirmexType.empty() && !SpiceNameIsSafe(block.tirmexType)))
      return Fail(kUnknownStatement, text);
  } else if (StartsWith(text, "tirmex_model=")) {
    block.modelName = value("tirmex_model=");
    if (static_cast<int>(block.modelName.size()) > kTirmexNameWidth || !SpiceNameIsSafe(block.modelName))
      return Fail(kUnknownStatement, text);
  } else if (StartsWith(text, "tirmex_file=")) {
    block.modelFile = value("tirmex_file=");
    if (block.modelFile.empty() || static_cast<int>(block.modelFile.size()) > kTirmexFileWidth)
      return Fail(kUnknownStatement, text);
  } else if (StartsWith(text, "tirmex_nodes=")) {
    return NodeList(text, value("tirmex_nodes="), block);
  } else {
    return Fail(kUnknownStatement, text);
  }
  return true;
}

// The file's characters without blanks, split into block heads, statements and block ends.
bool ConversionFileReader::Read(const std::vector<std::string>& lines) {
  std::string text;
  ConversionBlock* block = nullptr;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t") == std::string::npos) continue;
    for (char c : line) {
      if (c == ' ' || c == '\t') continue;
      if (block == nullptr && c == '{') {
        if (!StartsWith(text, "spice_type=") || text.size() == 11) return Fail(kBlockHead, text);
        const std::string type = text.substr(11);
        if (static_cast<int>(type.size()) > kSpiceTypeWidth) return Fail(kTypeTooLong, type);
        if (SpiceConversion.count >= kConversionBlocks) return Fail(kTooManyBlocks, "max 25");
        block = &SpiceConversion.blocks[static_cast<std::size_t>(SpiceConversion.count++)];
        *block = ConversionBlock{};
        block->spiceType = type;
        text.clear();
      } else if (block != nullptr && c == '}') {
        block = nullptr;
        text.clear();
      } else if (block != nullptr && c == ';') {
        if (!Statement(text, *block)) return false;
        text.clear();
      } else {
        if (text.size() >= kStatementLimit)
          return Fail(block != nullptr ? kUnknownStatement : kBlockHead, text.substr(0, 60));
        text += c;
      }
    }
  }
  return true;
}

bool ConversionFileReader::Run() {
  SpiceConversion = ConversionTable{};
  std::vector<std::string> lines;
  if (!ReadTextFile("spice.trx", lines)) return false;
  if (Read(lines)) return true;
  ERRMSG(failure_.index, kMessages[failure_.index], failure_.text.substr(0, 73));
  return false;
}

// One pass over the SPICE library: the requested subcircuits and models translated.
class LibraryPass {
 public:
  LibraryPass(SpiceReference& reference, const SpiceCards& library) : reference_(reference), library_(library) {}
  bool Run();

 private:
  // GETLIB's errors by local index; kMessages gives their message numbers.
  enum Error {
    kNotInLibrary = 1,  // 476
    kTooLarge           // 213: a model card of too many lines, subcircuits nested too deeply
  };
  static constexpr int kMessages[kTooLarge + 1] = {0, 476, 213};
  static constexpr std::size_t kNestedSubcircuits = 25;

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool AllFound() const;
  bool Model(const SpiceCards& cards);
  bool Scan();

  SpiceReference& reference_;
  const SpiceCards& library_;
  Failure failure_;
};

bool LibraryPass::AllFound() const {
  for (const std::string& name : reference_.requested)
    if (!Contains(reference_.found, name)) return false;
  return true;
}

// A ".model" card with its continuations; a translated one is recorded with its output lines.
bool LibraryPass::Model(const SpiceCards& cards) {
  const std::size_t found = reference_.found.size();
  int first = static_cast<int>(reference_.lines.size());
  if (!reference_.lines.empty() && reference_.lines.back().empty()) --first;
  if (!CHKMOD(reference_, cards, "")) return false;
  if (reference_.found.size() > found)
    reference_.translations.push_back(
        {reference_.found.back(), reference_.pass, first, static_cast<int>(reference_.lines.size()) - 1});
  return true;
}

bool LibraryPass::Scan() {
  SpiceCards pending;            // a ".model" card with its continuations
  std::vector<SpiceCards> open;  // subcircuits being collected, the innermost last
  for (const SpiceCard& card : library_) {
    const std::string& text = card.text;
    if (!pending.empty()) {
      if (text[0] == '+') {
        if (pending.size() > static_cast<std::size_t>(kSpiceBlockCards)) return Fail(kTooLarge, pending[0].text);
        pending.push_back(card);
        continue;
      }
      SpiceCards cards = std::move(pending);
      pending.clear();
      if (!Model(cards)) return false;
      if (AllFound()) return true;
    }
    if (!open.empty()) {
      if (StartsWith(text, ".subckt")) {
        // A subcircuit defined inside another is translated on its own, before the outer one.
        if (open.size() >= kNestedSubcircuits) return Fail(kTooLarge, text.substr(0, 60));
        open.push_back(SpiceCards{card});
        continue;
      }
      open.back().push_back(card);
      if (!StartsWith(text, ".ends")) continue;
      SpiceCards block = std::move(open.back());
      open.pop_back();
      bool ok = true;
      CHKSUB(reference_, block, ok);
      if (!ok) return false;
      if (AllFound()) return true;
      continue;
    }
    if (StartsWith(text, ".model"))
      pending.push_back(card);
    else if (StartsWith(text, ".subckt"))
      open.push_back(SpiceCards{card});
  }
  if (!pending.empty() && !Model(pending)) return false;
  for (const std::string& name : reference_.requested)
    if (!Contains(reference_.found, name)) return Fail(kNotInLibrary, name);
  return true;
}

bool LibraryPass::Run() {
  reference_.found.clear();
  reference_.needed.clear();
  const bool ok = Scan();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text);
  return ok && RUNCOM.KSTAT > 0;
}

// A SPICE reference: the library translated pass by pass into a model file of the run's private
// directory, which the next include level reads after the conversion's own model files.
class ReferenceTranslation {
 public:
  ReferenceTranslation(int spiceCount, int showAll, const std::vector<std::string>& names, const std::string& file)
      : spiceCount_(spiceCount),
        showAll_(showAll),
        names_(names),
        file_(file),
        next_(std::clamp(Reading.level, 1, kMaxIncludeLevel - 1) + 1) {}
  bool Run();

 private:
  // SPITRX's errors by local index; kMessages gives their message numbers.
  enum Error {
    kTooManyFiles = 1,  // 477
    kModelFile,         // 147: a model file cannot be made or written
    kRecursive,         // 210: a recursive subcircuit
    kLineTooLong        // 3: a library line
  };
  static constexpr int kMessages[kLineTooLong + 1] = {0, 477, 147, 210, 3};

  bool Fail(Error error, std::string_view context) { return failure_.Set(error, context); }
  bool AddFile(const std::string& path);
  bool ReadLibrary(const std::string& path, SpiceCards& library);
  bool Passes(SpiceReference& reference, const SpiceCards& library);
  bool WriteModels(const SpiceReference& reference, const std::string& path);
  bool Convert();

  int spiceCount_;
  int showAll_;
  const std::vector<std::string>& names_;
  const std::string& file_;
  int next_;  // the include level that reads the model files
  Failure failure_;
};

bool ReferenceTranslation::AddFile(const std::string& path) {
  if (Includes.fileCount(next_) >= kLibraryFilesPerLevel) return Fail(kTooManyFiles, path);
  const int f = ++Includes.fileCount(next_);
  Includes.fileNames(f, next_) = path + '\0';
  Includes.showFlags(f, next_) = showAll_ != 0 ? 1 : 0;
  return true;
}

// The library's cards: TABs as blanks, leading blanks, blank lines and comments dropped.
bool ReferenceTranslation::ReadLibrary(const std::string& path, SpiceCards& library) {
  std::vector<std::string> lines;
  if (!ReadTextFile(path, lines)) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i];
    for (char& c : text)
      if (c == '\t') c = ' ';
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos || text[start] == '*') continue;
    text = std::string(TrimRight(std::string_view(text).substr(start)));
    if (static_cast<int>(text.size()) > kSpiceCardWidth) {
      char where[16];
      std::snprintf(where, sizeof where, " line%5d", static_cast<int>(i + 1));
      return Fail(kLineTooLong, "File: " + file_ + where);
    }
    library.push_back({text, static_cast<int>(i + 1)});
  }
  return true;
}

// Pass 0 translates the names asked for; each further pass the subcircuits and models that the
// previous pass called but had not translated.
bool ReferenceTranslation::Passes(SpiceReference& reference, const SpiceCards& library) {
  reference.requested = names_;
  for (reference.pass = 0;; ++reference.pass) {
    if (!GETLIB(reference, library)) return false;
    std::string where;
    if (FindRecursion(reference.calls, where)) return Fail(kRecursive, where);
    if (reference.needed.empty()) return true;
    if (reference.pass + 1 >= kSpicePasses) return Fail(kRecursive, reference.needed[0]);
    reference.requested = reference.needed;
  }
}

// The last pass first, so that every model is defined before the models that call it; a model
// translated in several passes is written where its last pass puts it.
bool ReferenceTranslation::WriteModels(const SpiceReference& reference, const std::string& path) {
  std::map<std::string, int> lastPass;
  for (const auto& t : reference.translations) lastPass[t.name] = std::max(lastPass[t.name], t.pass);
  int unit = -1;
  if (!OPFILE(unit, path, UnitOpen::New, UnitForm::Formatted, UnitKeep::Permanent)) {
    CLOSUN(unit);
    return false;
  }
  int status = 0;
  for (int pass = reference.pass; pass >= 0 && status == 0; --pass)
    for (const auto& t : reference.translations) {
      if (t.pass != pass || lastPass[t.name] != pass) continue;
      for (int l = t.firstLine; l <= t.lastLine && status == 0; ++l) {
        std::string_view text = reference.lines[static_cast<std::size_t>(l)];
        status = platform::WriteRecord(unit, text.substr(0, std::min<std::size_t>(text.size(), kSpiceWrittenColumns)));
      }
    }
  CLOSUN(unit);
  if (status != 0) return Fail(kModelFile, path);
  return true;
}

bool ReferenceTranslation::Convert() {
  if (spiceCount_ == 1) {
    if (!SPCCFG()) return false;
    std::string failed;
    if (!OpenSubsectionDirectory(failed)) return Fail(kModelFile, failed);
  }
  SpiceReference reference;
  reference.library = FindSpiceFile(file_);
  SpiceCards library;
  if (!ReadLibrary(reference.library, library) || !Passes(reference, library)) return false;
  for (int b = 0; b < SpiceConversion.count; ++b) {
    const std::string& name = SpiceConversion.blocks[static_cast<std::size_t>(b)].modelFile;
    if (name.empty()) continue;
    const std::string path = FindSpiceFile(name);
    if (!IsLevelFile(path, next_) && !AddFile(path)) return false;
  }
  const std::string path = gModels.subsection + "/spice#" + TwoDigits(spiceCount_) + ".lib";
  return AddFile(path) && WriteModels(reference, path);
}

bool ReferenceTranslation::Run() {
  const bool ok = Convert();
  if (failure_.index != 0) ERRMSG(failure_.index, kMessages[failure_.index], failure_.text.substr(0, 73));
  return ok && RUNCOM.KSTAT > 0;
}

}  // namespace

int NAMESP(int length, std::vector<std::string>& names, std::string& file) {
  TraceScope trace("NAMESP");
  ReferenceStatement statement(length, names, file);
  return statement.Run();
}

bool SPCCFG() {
  TraceScope trace("SPCCFG");
  ConversionFileReader reader;
  return reader.Run();
}

bool GETLIB(SpiceReference& reference, const SpiceCards& library) {
  TraceScope trace("GETLIB");
  LibraryPass pass(reference, library);
  return pass.Run();
}

int SPITRX(int& spiceCount, int length, int showAll) {
  TraceScope trace("SPITRX");
  std::vector<std::string> names;
  std::string file;
  if (NAMESP(length, names, file) <= 0) return 0;
  ++spiceCount;
  ReferenceTranslation translation(spiceCount, showAll, names, file);
  return translation.Run() ? 1 : 0;
}

}  // namespace tirmex
