#pragma once
// The fuzz targets' session: a batch session without console ("-B", "-noecho") started in-process on
// a description held in memory, decoded twice, the second time after the per-run reset that a
// Restart makes, with the checks that every decoding must pass. The process works in private
// directories: "work" is the working directory (it holds the SPICE conversion file "spice.trx"),
// "input" the description's directory (the listing and every file a description names) and "tmp"
// is TMPDIR. Nothing may appear in them but the files the target put there and the listing.
#include <map>
#include <string>
#include <string_view>

namespace tirmex_fuzz {

// Files by name, with their contents.
using FileSet = std::map<std::string, std::string>;

// The description's file name in the input directory (it exists; its text comes from memory).
constexpr const char* kDescriptionName = "fuzz.trx";
constexpr const char* kListingName = "tirmex.out";

// Files every session finds: in the input directory, and in the working directory.
const FileSet& DefaultInputFiles();
const FileSet& DefaultWorkFiles();

// Makes the private directories (once) and enters the working directory.
void SetUpDirectories();
std::string InputDirectory();
std::string WorkDirectory();

// Writes the files of a session (the defaults with the given replacements); these and the listing
// are all that the directories may hold afterwards, with the contents written.
void PutFiles(const FileSet& input, const FileSet& work);

// Runs one session on the description and checks it. A broken check aborts with a message, so the
// fuzzer reports the input.
void DecodeTwice(std::string_view description);

// Numbers the engine reports although the catalogue has no text for them (the report prints
// " error code not found").
bool IsUncataloguedNumber(int number);

}  // namespace tirmex_fuzz
