#pragma once
// Runs the real tirmex binary in a fresh temporary directory on a small description and returns its
// listing, exit status, console output and the files it wrote.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tirmex_test {

struct RunResult {
  int exitStatus = -1;
  std::string console;  // standard output
  std::string errors;   // standard error
  std::string listing;  // tirmex.out (or the -o file), empty when none
  std::filesystem::path dir;  // removed when the last copy goes, unless TIRMEX_KEEP_E2E is set
  std::shared_ptr<void> cleanup;
  bool HasFile(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::string File(const std::string& name) const;
};

struct RunOptions {
  std::vector<std::string> args = {"-B"};        // options before the description name
  std::string descriptionName = "test.trx";
  std::map<std::string, std::string> files;      // further files written into the directory first
  std::map<std::string, std::string> links;      // symbolic links (name -> target) made there first
  std::string input;                             // standard input (answers to prompts)
  std::string listingName = "tirmex.out";
  bool appendDescription = true;                 // the description's name as the last word
  std::vector<std::string> readOnly;             // directories made read-only for the run
  // Runs the binary as user "nobody" when the tests run as root, for whom no permission binds.
  bool unprivileged = false;
  // DISPLAY for the run: a test's own Xvfb (tests/support/xvfb.hpp); empty removes it, so that no
  // run opens a window on a developer's screen or waits for one there.
  std::string display;
  // Standard error into standard output, as "2>&1" does: r.console then holds both, in the order
  // in which the two streams reached it.
  bool mergeStreams = false;
  // Ends a run that takes longer (exit status 124); 0 for no limit.
  int timeoutSeconds = 0;
};

// Whether a run with `unprivileged` set is subject to file permissions (false when the tests run as
// root and the user cannot be changed).
bool PermissionsBind();

// Writes `description` as options.descriptionName and runs tirmex there.
RunResult RunTirmex(const std::string& description, const RunOptions& options = {});

// Lines of a text, without their LF.
std::vector<std::string> Lines(const std::string& text);
// The rows of numbers (TIME and its values) of a listing's result tables.
std::vector<std::vector<double>> ListingRows(const std::string& listing);

// The first count lines of the listing's error block (after its " *********" line); fewer when
// the listing has no block or ends before.
std::vector<std::string> ErrorBlock(const std::string& listing, std::size_t count);

// The value records of a dump file (the lines after its second NUL line), split at TABs.
std::vector<std::vector<double>> DumpRows(const std::string& text);

// The rows of numbers of an ngspice wrdata file: the scale, then one or two columns per vector.
std::vector<std::vector<double>> WrdataRows(const std::filesystem::path& file);

// The count lines of the error block (after its " *********" line) that follows the echo of
// statement in a listing; empty when the echo or the block is missing.
std::vector<std::string> ErrorBlockAfter(const std::string& listing, const std::string& statement, std::size_t count);

}  // namespace tirmex_test
