/*
 * Reads a command line, word by word, into the option record that the engine receives, and settles
 * which description file the session runs on. PromptInputFile drives it: it takes the words of the
 * process or of a typed text, CheckCommandLine sorts them into options and a file name, and
 * ApplyOption stores an option and hands the whole record to the engine. A refusal travels back as
 * a message text, and the line is then asked for again in a prompt window, or reported on the
 * error stream when no window is wanted. The results stay in variables of this unit that the
 * getters read, so ResetOptionFlags has to come before the line of a new run is read.
 */
#include "gui/app/options.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/frame/bridge.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/units.hpp"
#include "gui/app/display_state.hpp"
#include "gui/display/bilingual.hpp"
#include "gui/display/settings.hpp"
#include "gui/xlayer/diagnostics.hpp"
#include "gui/xlayer/program_entry.hpp"
#include "gui/xlayer/xlayer.hpp"
#include "platform/paths.hpp"

#include <sys/stat.h>

namespace tirmex {

// A row's position is its option number: LookupOption returns the index and ApplyOption switches
// on it, so rows and the Option enum must keep the same order. "-pivot" is row 18 and kPivot is
// 18. The flag says whether the following word belongs to the option.
const OptionTableRow OptionTable[kOptionCount + 1] = {
    {"-batch", false}, {"-b", false},       {"-db", true},      {"-dmp", true},   {"-display", true},
    {"-echo", false},  {"-e", false},       {"-geometry", true}, {"-geom", true},  {"-help", false},
    {"-h", false},     {"-iconic", false},  {"-j", true},       {"-noecho", false}, {"-noe", false},
    {"-o", true},      {"-pp", false},      {"-piv", false},    {"-pivot", true}, {"-show", true},
    {"-stop", false},  {"-B", false},       {"-tst", false},    {"END", false},
};

namespace {

// Long and short spellings have numbers of their own and meet again in the case labels of
// ApplyOption. Case matters: "-b" is kB (1), while "-B" is kNoWindows (21).
enum Option {
  kBatch = 0, kB, kDb, kDmp, kDisplay, kEcho, kE, kGeometry, kGeom, kHelp, kH, kIconic, kJ, kNoecho, kNoe, kO, kPp,
  kPiv, kPivot, kShow, kStop, kNoWindows, kTst
};

// The options of the command line, handed to the engine whole.
OptionRecord gFlags;
// Kept beside gFlags.pivoting because SetPivoting and ForcePivoting raise it without an option.
// While it is set, ApplyOption hands over a jacobianCount of 0.
int gPivotingState = 0;
std::string gDisplayName, gGeometry;
// The "-dmp" names as typed, not resolved; gDumpCount is the next slot to fill.
std::string gDumpSlots[3];
int gDumpCount = 0;
int gInputFileGiven = 0;
std::string gInputFileName;
// "-o" named the listing (resolved then, against the directory of that line).
bool gOutputGiven = false;


// ReportWithoutPrompt cuts the endings " Retype" and " Retapez" by exact comparison, so a message
// that asks for another line must keep one of them as its last word.
constexpr Bilingual kIllegalOption = {"Illegal option [%s]. Retype", "Option illégale [%s]. Retapez"};
constexpr Bilingual kRequiresValue = {"Option [%s] requires value. Retype", "L'option [%s] demande une valeur. Retapez"};
constexpr Bilingual kAsteriskValue = {"Asterisk not allowed in command line [%s]. Retype",
                                      "Astérisque n'est pas permis dans la ligne de commande [%s]. Retapez"};
constexpr Bilingual kAsterisk = {"Asterisk (*) not allowed in command line. Retype",
                                 "Astérisque (*) n'est pas permis dans la ligne de commande. Retapez"};
constexpr Bilingual kIllegalFile = {"Illegal filename or option [%s]. Retype",
                                    "Nom illégal de fichier ou d'option [%s]. Retapez"};
constexpr Bilingual kOnlyOne = {"Only one value allowed for options [%s]. Retype",
                                "Seule une valeur permise pour l'option [%s]. Retapez"};
constexpr Bilingual kNotFound = {"File [%s] not found. Retype", "Fichier [%s] non-existant. Retapez"};
constexpr Bilingual kOrAbort = {", or abort (cr)", ", ou quittez (cr)"};
constexpr Bilingual kSpecify = {"Specify Input Filename:", "Spécifiez un fichier"};
constexpr Bilingual kOverwritesInput = {"Outputfile [%s] is the input file. Retype",
                                        "Le fichier de sortie [%s] est le fichier d'entrée. Retapez"};
constexpr const char* kCommandLineOnly = "Option [%s] for commandline invokation only. Retype";

// The format must hold exactly one %s. The result is at most kMessageSize - 1 bytes long, whatever
// the length of the value, which leaves room for an ending zero in a buffer of kMessageSize.
std::string Format(const char* format, const std::string& value) {
  char buf[kMessageSize * 2];
  std::snprintf(buf, sizeof buf, format, value.c_str());
  std::string s = buf;
  if (s.size() >= kMessageSize) s.resize(kMessageSize - 1);
  return s;
}

void HandOver() {
  PassRunOptions(gFlags);
}

// Further numbers in the list are ignored. Without a number the result is 0.0 and ok is false, so
// callers must test ok to tell this from a typed 0.
double FirstNumber(const char* value, bool& ok) {
  double values[10];
  int n = ParseNumberList(value, values);
  ok = n >= 1;
  return ok ? values[0] : 0.0;
}


// A listing or dump file that would be the description itself is refused: writing it would
// destroy the input.
bool OutputsSpareInput(const std::string& input, std::string& message) {
  // The listing goes back to tirmex.out before the line is asked for again; otherwise a retyped
  // line without "-o" would be refused for the same listing. That fallback is skipped when
  // tirmex.out is itself the input.
  if (platform::SameFile(GetOutputFile(), input)) {
    message = Format(Pick(kOverwritesInput), GetOutputFile());
    std::string full;
    int status = 0;
    if (ResolveFilePath("tirmex.out", full, status) && !platform::SameFile(full, input)) SetOutputFile(full);
    return false;
  }
  // Slots hold names as typed, so each is resolved before it is compared. The offending slot is
  // emptied, so that the next line is not refused for a name it no longer contains.
  for (int i = 0; i < 3; ++i) {
    if (gDumpSlots[i].empty()) continue;
    std::string full;
    int status = 0;
    if (ResolveFilePath(gDumpSlots[i], full, status) && platform::SameFile(full, input)) {
      message = Format(Pick(kOverwritesInput), full);
      gDumpSlots[i].clear();
      return false;
    }
  }
  return true;
}

}  // namespace

// Clears this unit's state only: the emptied record is not handed to the engine here, and the
// listing's name set through SetOutputFile is left alone.
void ResetOptionFlags() {
  gFlags = OptionRecord{};
  gPivotingState = 0;
  gDisplayName.clear();
  gGeometry.clear();
  for (auto& s : gDumpSlots) s.clear();
  gDumpCount = 0;
  gInputFileGiven = 0;
  gInputFileName.clear();
  gOutputGiven = false;
}

// A lone "-" counts as an option too, and is then refused because LookupOption does not find it.
int IsOptionWord(const char* word) { return word != nullptr && word[0] == '-' ? 1 : 0; }

// The whole word must match, with its case; abbreviations are not completed. An unknown word gives
// -1 with takesValue false.
int LookupOption(const char* word, bool& takesValue) {
  for (int i = 0; i < kOptionCount; ++i) {
    if (std::strcmp(OptionTable[i].text, word) == 0) {
      takesValue = OptionTable[i].takesValue;
      return i;
    }
  }
  takesValue = false;
  return -1;
}

// The status is the one ResolveFilePath sets when it fails; a value other than 1 or 2 is reported
// as a file that cannot be written.
void FormatFilespecError(int status, std::string& message, const char* fileSpec) {
  const char* format = status == 1   ? "Filespec [%s] does not belong to a valid path. Retype"
                       : status == 2 ? "Filespec [%s] is a directory, Retype"
                                     : "Outputfile [%s] is not write-accessible. Retype";
  message = Format(format, fileSpec);
}

// An option without a value gets its own word as value, which the command-line-only message below
// prints. The message is written only on a refusal, so the caller must pass it in empty. Options
// take effect one by one: those before a refused word stay applied when the line is typed again.
void ApplyOption(int option, const char* value, std::string& message) {
  std::string v = value != nullptr ? value : "";
  switch (option) {
    case kBatch:
    case kB:
      gFlags.batch = 1;
      break;
    case kNoWindows:
      gFlags.batch = 1;
      gFlags.noWindows = 1;
      break;
    case kDb: {
      static constexpr const char* kLetters[6] = {"i", "r", "d", "a", "t", "p"};
      // Paired by index with kLetters: "t" is found at 4 and sets debugT. A new letter needs its
      // flag at the same place.
      int* const flags[6] = {&gFlags.debugI, &gFlags.debugR, &gFlags.debugD,
                             &gFlags.debugA, &gFlags.debugT, &gFlags.debugP};
      int found = -1;
      for (int i = 0; i < 6; ++i)
        if (v == kLetters[i]) found = i;
      if (found >= 0)
        *flags[found] = 1;
      else
        message = Format(kIllegalOption.english, v);
      break;
    }
    case kDmp: {
      // A first name ending in a point serves for all three dumps until another is given. "-dmp
      // run." leaves run. in every slot; a following "-dmp b" empties the last slot and fills the
      // second, which gives run., b and nothing.
      if (!v.empty() && v.back() == '.' && gDumpCount == 0) {
        gDumpSlots[1] = v;
        gDumpSlots[2] = v;
      }
      if (gDumpCount == 1) gDumpSlots[2].clear();
      std::string full;
      int status = 0;
      if (!ResolveFilePath(v, full, status)) {
        FormatFilespecError(status, message, v.c_str());
      } else if (gDumpCount < 3) {
        // a fourth "-dmp" has no slot: it is ignored
        gDumpSlots[gDumpCount++] = v;
      }
      break;
    }
    case kDisplay:
      gDisplayName = v;
      break;
    case kEcho:
    case kE:
      gFlags.echo = 1;
      break;
    case kGeometry:
    case kGeom:
      gGeometry = v;
      break;
    case kHelp:
    case kH:
      gFlags.help = 1;
      break;
    case kIconic:
    case kPp:
      break;
    case kJ: {
      bool ok = false;
      double d = FirstNumber(v.c_str(), ok);
      // Converting a double outside the range of int is undefined, hence the tests for finite and
      // for size. The fraction is dropped, so 12.9 gives 12; a value that fails the tests leaves
      // the count as it was.
      if (ok && std::isfinite(d) && std::fabs(d) < 2147483647.0) gFlags.jacobianCount = static_cast<int>(d);
      break;
    }
    case kNoecho:
    case kNoe:
      gFlags.noecho = 1;
      break;
    case kO: {
      std::string full;
      int status = 0;
      if (!ResolveFilePath(v, full, status)) {
        FormatFilespecError(status, message, v.c_str());
      } else {
        SetOutputFile(full);
        gOutputGiven = true;
      }
      break;
    }
    case kPiv:
      gFlags.pivoting = 1;
      gPivotingState = 1;
      break;
    case kPivot: {
      bool ok = false;
      double d = FirstNumber(v.c_str(), ok);
      // Pivoting is switched on even when no number could be read; the pivot value then keeps what
      // it had.
      if (ok) gFlags.pivotValue = d;
      gFlags.pivoting = 1;
      gPivotingState = 1;
      break;
    }
    case kShow:
      if (v == "dir")
        gFlags.showDir = 1;
      else if (v == "var")
        gFlags.showVar = 1;
      else if (v == "blocit")
        gFlags.showBlocit = 1;
      else
        message = Format(kIllegalOption.english, v);
      break;
    case kStop:
      gFlags.stop = 1;
      break;
    case kTst:
      gFlags.tst = 1;
      break;
    default:
      break;
  }
  // Once the display runs, a session can no longer become a batch or silent one. The flags are
  // taken back and the function returns before HandOver, so the engine does not see them.
  if ((gFlags.noecho != 0 || gFlags.batch != 0) && DisplayStarted() != 0) {
    gFlags.noecho = 0;
    gFlags.batch = 0;
    gFlags.noWindows = 0;
    message = Format(kCommandLineOnly, v);
    return;
  }
  // Done after each option so that the order on the line does not matter: "-j 5 -piv" and "-piv -j
  // 5" both end with a count of 0.
  if (gPivotingState != 0) gFlags.jacobianCount = 0;
  HandOver();
}

// Word 0 is the program's name and is skipped. The file name may be the first or the last word,
// and the scan stops at the first refusal. A line without a file name still returns 1, with
// fileName empty; the caller decides what that means.
int CheckCommandLine(int count, const char** words, std::string& fileName, std::string& message) {
  message.clear();
  fileName.clear();
  for (int i = 1; i < count && message.empty(); ++i) {
    const char* word = words[i];
    if (IsOptionWord(word)) {
      bool takesValue = false;
      int option = LookupOption(word, takesValue);
      if (std::strchr(word, '*') != nullptr) {
        message = Pick(kAsterisk);
      } else if (option < 0) {
        message = Format(Pick(kIllegalOption), word);
      } else if (takesValue && i == count - 1) {
        message = Format(Pick(kRequiresValue), word);
      } else if (takesValue) {
        // The next word is consumed whatever it looks like, so a negative number after "-pivot" is
        // not mistaken for an option.
        const char* value = words[++i];
        if (std::strchr(value, '*') != nullptr)
          message = Format(Pick(kAsteriskValue), value);
        else
          ApplyOption(option, value, message);
      } else {
        ApplyOption(option, word, message);
      }
    } else if (i == 1 || i == count - 1) {
      // A name can already be set here only if the first word was taken as one, so the message
      // shows words[1] and not the last word.
      if (!fileName.empty())
        message = Format(Pick(kIllegalFile), words[1]);
      else
        fileName = word;
    } else {
      // A bare word in the middle is taken for a surplus value: in "-o a b c" the listing is a,
      // and b is refused.
      message = Format(Pick(kOnlyOne), word);
    }
  }
  return message.empty() ? 1 : 0;
}

// The name is emptied on failure, so a missing file cannot pass on as the session's input.
int CheckInputFileExists(std::string& fileName, std::string& message) {
  if (TestFileExists(fileName.c_str()) != 0) return 1;
  message = Format(Pick(kNotFound), fileName);
  fileName.clear();
  return 0;
}

// The typed line replaces both count and words. 0 means that the user gave up, and the caller must
// not check the line again.
int PromptRetype(int& count, const char** words, const std::string& message) {
  std::string prompt = message + Pick(kOrAbort);
  SetPromptText(prompt.c_str());
  return PromptCommandLine(count, words);
}

int PromptForInputFile(int& count, const char** words) {
  SetPromptText(Pick(kSpecify));
  return PromptCommandLine(count, words);
}

namespace {

// "-B" anywhere on the line, applied or not yet: the session wants no window at all, not even the
// retype prompt's.
bool NoWindowsAsked(int count, const char** words) {
  if (gFlags.noWindows != 0) return true;
  for (int i = 1; i < count; ++i)
    if (std::strcmp(words[i], "-B") == 0) return true;
  return false;
}

// Without a window there is nothing to retype in: the message goes to the error stream without
// its request to retype, and the session ends.
void ReportWithoutPrompt(const std::string& message) {
  std::string text = message;
  // The abort hint stands last in a prompt, so it is cut before the request; the loop below then
  // removes the punctuation left over. "File [a] not found. Retype" becomes "File [a] not found".
  for (const char* request : {kOrAbort.english, kOrAbort.french, " Retype", " Retapez"}) {
    const std::size_t n = std::strlen(request);
    if (text.size() >= n && text.compare(text.size() - n, n, request) == 0) text.resize(text.size() - n);
  }
  while (!text.empty() && (text.back() == '.' || text.back() == ',')) text.pop_back();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// A session without windows that names no description has nothing to run and nobody to ask for
// one: the usage lines say what it takes.
int EndWithUsage() {
  std::fputs(kUsageText, stderr);
  std::fflush(stderr);
  return 0;
}

}  // namespace

// Returns 1 when the session may go on, possibly without a file name, and 0 when it should end. An
// empty commandText counts as none, and the process's own words are used.
int PromptInputFile(const int& batchWord, const char* commandText) {
  xl::ArgvSlots argv{};
  const char** words = nullptr;
  int count = 0;
  static const char* typed[128];
  bool skipChecks = false;
  const bool fromProcess = commandText == nullptr || commandText[0] == '\0';
  if (fromProcess) {
    xl::BuildArgv(count, argv);
    words = argv.data();
    gInputFileGiven = 0;
    // Giving up at this first prompt is no refusal: the checks are skipped and the result stays 1
    // with no file name. Giving up at a later prompt returns 0.
    if (count <= 1 && batchWord != 0) {
      if (PromptForInputFile(count, typed) == 0) skipChecks = true;
      words = typed;
    }
  } else {
    gInputFileGiven = 1;
    SplitArgumentText(commandText, count, typed);
    words = typed;
  }
  // Looked up in the raw words, since CheckCommandLine may stop at a refusal before it reaches
  // "-B". A line passed as commandText does not count as windowless here, so its refusals go to
  // the prompt.
  const bool noWindows = fromProcess && NoWindowsAsked(count, words);
  // Has to run before the checks, because ApplyOption resolves "-o" and "-dmp" names while it
  // reads the line.
  InitDirectories(count > 0 ? words[0] : "", count > 0 ? words[count - 1] : "");
  std::string fileName, message;
  int result = 1;
  // Asks again, in the prompt window; 0 when the user gave up or no window may be shown.
  auto retype = [&](const std::string& text) {
    if (noWindows) {
      ReportWithoutPrompt(text);
      return 0;
    }
    if (PromptRetype(count, typed, text) == 0) return 0;
    words = typed;
    return 1;
  };
  if (!skipChecks) {
    // Each pass checks a complete line from its start. Every continue follows a successful prompt
    // that replaced the words, so the same line is not checked twice.
    while (true) {
      if (CheckCommandLine(count, words, fileName, message) == 0) {
        if (retype(message) == 0) {
          result = 0;
          break;
        }
        continue;
      }
      // Existence is tested first; a missing file has already filled the message and is not
      // compared with the outputs.
      if (!fileName.empty() &&
          (CheckInputFileExists(fileName, message) == 0 || !OutputsSpareInput(fileName, message))) {
        if (retype(message) == 0) {
          result = 0;
          // The name is still stored after the loop, and a file refused as its own output would
          // otherwise be kept as the input.
          fileName.clear();
          break;
        }
        continue;
      }
      if (fileName.empty() && noWindows) {
        result = EndWithUsage();
        break;
      }
      // A batch session has no hello pane to name the description in: it is asked for here.
      if (fileName.empty() && fromProcess && (gFlags.batch != 0 || gFlags.noecho != 0)) {
        if (PromptForInputFile(count, typed) == 0) {
          result = 0;
          break;
        }
        // The description's directory is now the typed name's; a listing already named keeps
        // the place it was given.
        words = typed;
        // Copied before InitDirectories sets up the directories again for the typed line, and put
        // back only if "-o" had named it.
        const std::string listing = GetOutputFile();
        InitDirectories(words[0], words[count - 1]);
        if (gOutputGiven) SetOutputFile(listing);
        continue;
      }
      break;
    }
  }
  // Only ever raised here: a line passed as commandText already counts as given, even when it
  // names no file.
  if (result == 1 && !fileName.empty()) gInputFileGiven = 1;
  SetInputFileName(fileName.c_str());
  return result;
}

int InputFileGiven() { return gInputFileGiven; }

void SetInputFileName(const char* text) { gInputFileName = text != nullptr ? text : ""; }
const char* GetInputFileName() { return gInputFileName.c_str(); }

// Gives the name as typed, and an empty text for an unused slot or an index outside 0 to 2. The
// pointer holds only until the slot changes.
const char* GetDumpFileName(int i) { return i >= 0 && i < 3 ? gDumpSlots[i].c_str() : ""; }

// Tells the engine directly, without handing over the record; gFlags is updated too, so that a
// later HandOver does not bring back the old value.
void SetEchoOption(int value) {
  gFlags.echo = value;
  ECHSET(value);
}
int GetEchoOption() { return gFlags.echo; }
int GetBatchOption() { return gFlags.batch; }
// Marks the state on this side only, whereas ForcePivoting also tells the engine at once. Neither
// touches jacobianCount, which drops to 0 at the next option applied.
void SetPivoting() { gPivotingState = 1; }
void ForcePivoting() {
  gPivotingState = 1;
  SetEnginePivoting(1);
}
int GetPivoting() { return gPivotingState; }
int GetJOption() { return gFlags.jacobianCount; }

// Does not return when help is asked for: the process ends with status 0.
void HandleHelpOption(int count, const char** words) {
  if (xl::GetArgOption(count, words, "-help") != nullptr || xl::GetArgOption(count, words, "-h") != nullptr) {
    // "-B" leaves no diagnostic console or log behind: the usage asked for is its output.
    if (NoWindowsAsked(count, words)) {
      std::fputs(kUsageText, stdout);
      std::fflush(stdout);
    } else {
      SpyPrintf("%s", kUsageText);
    }
    std::exit(0);
  }
}

// Returns only with an open display: a request for help ends the process with 0, a failed
// connection with 1. The display name comes from the words passed in, not from the one ApplyOption
// stored. A null usage stands for the general usage text.
xl::Display OpenAppDisplay(int count, const char** words, int& screen, xl::Window& root, xl::Pixel& black,
                           xl::Pixel& white, const char* usage) {
  if (xl::GetArgOption(count, words, "-help") != nullptr || xl::GetArgOption(count, words, "-h") != nullptr) {
    SpyPrintf("%s", usage != nullptr ? usage : kUsageText);
    std::exit(0);
  }
  const char* name = xl::GetArgOption(count, words, "-disp");
  xl::Display display = xl::XOpenDisplay(name);
  if (display == 0) {
    std::fprintf(stderr, "Cannot connect to X server [%s]\n", xl::XDisplayName(name));
    std::fflush(stderr);
    std::exit(1);
  }
  screen = xl::DefaultScreen(display);
  root = xl::RootWindow(display, screen);
  xl::InstallXErrorHandlers();
  black = xl::BlackPixel(display, screen);
  white = xl::WhitePixel(display, screen);
  // The windows are placed by the screen's size and the caption's.
  SetScreenSize(xl::DisplayWidth(display, screen), xl::DisplayHeight(display, screen), xl::HasLargeCaption());
  return display;
}

}  // namespace tirmex
