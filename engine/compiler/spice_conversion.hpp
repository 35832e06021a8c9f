#pragma once
// The SPICE conversion shared by the library references (spice_references.cpp) and the model
// translation (spice_translation.cpp): the conversion table read from "spice.trx", the cards of a
// SPICE library, and the record of one reference with its name lists and output lines.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tirmex {

constexpr int kSpiceNames = 25;           // requested, found and needed names of one reference
constexpr int kSpiceRequestedWidth = 20;  // a name of the reference statement
constexpr int kConversionBlocks = 25;
constexpr int kConversionNodes = 10;
constexpr int kSpiceTypeWidth = 9;
constexpr int kTirmexNameWidth = 10;  // "tirmex_type=" and "tirmex_model="
constexpr int kTirmexFileWidth = 79;
constexpr int kSpiceOutputLines = 200;
constexpr int kSpiceWrapColumn = 70;  // a piece that would end beyond it starts a new line
constexpr int kSpiceWrittenColumns = 72;
constexpr int kSpiceBlockCards = 200;
constexpr int kSpiceElementTokens = 40;
constexpr int kSpiceCardWidth = 255;
constexpr int kSpiceCopiedWidth = 30;  // names and values copied into the description
constexpr int kSpicePasses = 200;

// One block of the conversion file: how SPICE models of one type become models of the system's
// own library.
struct ConversionBlock {
  std::string spiceType;
  std::string tirmexType;  // may be empty
  std::string modelName;
  std::string modelFile;  // as written in the conversion file
  int nodeCount = 0;
  std::array<int, kConversionNodes> nodes{};  // SPICE node i becomes node nodes[i - 1] of the model
};
struct ConversionTable {
  int count = 0;
  std::array<ConversionBlock, kConversionBlocks> blocks;
};
extern ConversionTable SpiceConversion;

// A card of the library: its text (leading blanks dropped, TABs as blanks) and its line number.
struct SpiceCard {
  std::string text;
  int line = 0;
};
using SpiceCards = std::vector<SpiceCard>;

// One SPICE reference of a $LIB subsection while its library is translated.
struct SpiceReference {
  std::string library;  // the library file as found
  std::vector<std::string> requested, found, needed;
  int conversionNumber = 0;  // subcircuits translated so far; gives the suffix of their local models
  int pass = 0;
  // Output lines of 80 characters at most; column is where the next piece goes on the last line.
  std::vector<std::string> lines;
  int column = 1;
  // Each translated model with its output lines, so that a model translated again in a later pass
  // (which is written first) is written once.
  struct Translation {
    std::string name;
    int pass = 0;
    int firstLine = 0;  // 0-based, inclusive
    int lastLine = -1;
  };
  std::vector<Translation> translations;
  // Subcircuit calls met in the translated subcircuits: a cycle is a recursive subcircuit.
  std::vector<std::pair<std::string, std::string>> calls;
};

// Library references (spice_references.cpp).
int NAMESP(int length, std::vector<std::string>& names, std::string& file);
bool SPCCFG();
bool GETLIB(SpiceReference& reference, const SpiceCards& library);
// Reads a text file line by line on a work unit (a file that a work unit already holds is read
// beside it, so that the driver's reading of it is not disturbed). False after message 147.
bool ReadTextFile(const std::string& path, std::vector<std::string>& lines);
// The full path of a library or model file: the library search, else the name as given.
std::string FindSpiceFile(std::string_view name);
// The run's directory of temporary model files (empty when none), and its removal with the files.
std::string SpiceModelDirectory();
void RemoveSpiceModelFiles();
void ResetSpiceRecords();

// Model translation (spice_translation.cpp). Each returns false after a numbered error.
int CHKSUB(SpiceReference& reference, const SpiceCards& block, bool& ok);
bool CHKMOD(SpiceReference& reference, const SpiceCards& cards, std::string_view suffix);
bool TRXMOD(const ConversionBlock& block, std::vector<std::string>& parameters, int& nodeCount);
bool SP2TRX(SpiceReference& reference, const std::vector<std::string>& tokens, std::string_view suffix,
            std::string_view subcircuit);
int SPIPLY(std::string_view token);
// The next token of a card group from position (column) of card; position 81 or beyond the card
// moves to the next card. 1 while a further token follows.
int SPITOK(int& position, int& card, int& first, int& last, const SpiceCards& cards);
std::vector<std::string> SpiceTokens(const SpiceCards& cards);
void SPIUPC(std::string& text);
bool SPIOUT(SpiceReference& reference, std::string_view piece);
// The next piece begins a new output line.
bool SpiceNewLine(SpiceReference& reference);

// Checks of what a library hands to the description: a name of letters, digits and "_", and a
// number turned into the description's number syntax (the SPICE scale suffixes, which read "M" as
// milli and "MEG" as mega, become the description's; unit letters after them are dropped).
bool SpiceNameIsSafe(std::string_view token);
bool SpiceNumberText(std::string_view token, std::string& text);

// Small helpers of the SPICE reader and translator.
namespace spice {

// What a routine reports from its one exit: the local error index and the context text.
struct Failure {
  int index = 0;
  std::string text = " ";
  bool Set(int i, std::string_view t) {
    index = i;
    text = t.empty() ? std::string(" ") : std::string(t);
    return false;
  }
};

inline bool StartsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

inline bool Contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace spice

}  // namespace tirmex
