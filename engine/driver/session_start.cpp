/*
 * Brings a session from empty records to the point where the run loop can start. STARTU fills the
 * shared run record from the constant tables, lays out the name store, enters the reserved names
 * and built-in functions, and takes the start-up copies. Only then does it handle the command
 * line, the windows, the banner and the output listing. The order matters: names need their ranges
 * and slots first, and the copies must hold the finished defaults.
 */
#include "engine/driver/session_start.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compiler/compiler.hpp"
#include "engine/driver/main_routine.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/units.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/model.hpp"
#include "platform/clocks.hpp"

#ifndef TIRMEX_VERSION_DATE
#define TIRMEX_VERSION_DATE "000000"
#endif

namespace tirmex {

// Row order is register order: STARTU gives the rows VV(1), VV(2) and so on, so TIME is VV(1) and
// NSTEP VV(10). Inserting a row shifts every register after it. The SHORTCIR value is repeated in
// RUNCOM.shortcirValue, and the two must stay equal.
const ReservedName ReservedNameTable[kReservedNames] = {
    {"TIME", 0},     {"FREQ", 0},     {"OMEGA", 0},    {"DCRUNPA#", 0},  {"MODE", 0},
    {"DC", 1},       {"TRANS", 2},    {"PERSTST", 3},  {"AC", 4},        {"NSTEP", 0},
    {"PNP", -1},     {"PI", 3.14159265358979}, {"NJFET", 1}, {"PJFET", -1}, {"NMOS", 1},
    {"PMOS", -1},    {"SHORTCIR", 1.234542247616e-32}, {"LASTSTEP", 0}, {"UP", 1}, {"UPDOWN", 0},
    {"DOWN", -1},    {"Start#T", 0},  {"Stop#T", 0},   {"s", 0},         {"Y11", 0},
    {"Y11#1", 0},    {"Y11#2", 0},    {"Y11#3", 0},    {"Y12", 0},       {"Y12#1", 0},
    {"Y12#2", 0},    {"Y12#3", 0},    {"Y21", 0},      {"Y21#1", 0},     {"Y21#2", 0},
    {"Y21#3", 0},    {"Y22", 0},      {"Y22#1", 0},    {"Y22#2", 0},     {"Y22#3", 0},
    {"NPN", 1},      {"PERIOD", 0},   {"IPER", 0},     {"?", 1e200},     {"@0", 0},
};

// The last value of a row is the argument count, which STARTU copies to functionArgCount.
constexpr BuiltinFunction BuiltinFunctionTable[kBuiltinFunctions] = {
    {kFunctionSinh, "SINH", 1},          {kFunctionCosh, "COSH", 1},       {kFunctionTanh, "TANH", 1},
    {kFunctionQuant, "QUANT", 4},        {kFunctionSign, "SIGN", 1},       {kFunctionIpower, "IPOWER", 2},
    {kFunctionExp, "EXP", 1},            {kFunctionLog, "LOG", 1},         {kFunctionLog10, "LOG10", 1},
    {kFunctionSin, "SIN", 1},            {kFunctionCos, "COS", 1},         {kFunctionTan, "TAN", 1},
    {kFunctionSqrt, "SQRT", 1},          {kFunctionAbs, "ABS", 1},         {kFunctionAtan, "ATAN", 1},
    {kFunctionMax, "MAX", 2},            {kFunctionMin, "MIN", 2},         {kFunctionDif, "DIF", 2},
    {kFunctionIdentity, "#Z", 1},        {kFunctionRad, "RAD", 2},         {kFunctionOld, "OLD", 1},
    {kFunctionIfgt, "IFGT", 4},          {kFunctionIflt, "IFLT", 4},       {kFunctionIfeq, "IFEQ", 4},
    {kFunctionDel, "DEL", 3},            {kFunctionInv, "INV", 1},         {kFunctionMod, "MOD", 2},
    {kFunctionRandom, "RANDOM", 0},      {kFunctionZeroref, "ZEROREF", 3}, {kFunctionTabl, "TABL#", 3},
    {kFunctionPwl, "PWL#", 2},           {kFunctionReal, "REAL", 1},       {kFunctionImag, "IMAG", 1},
    {kFunctionArg, "ARG", 1},            {kFunctionConjug, "CONJUG", 1},   {kFunctionComplex, "COMPLEX", 2},
    {kFunctionLaplace, "LAPLACE", 2},    {kFunctionIntegral, "INTEGRAL", 4}, {kFunctionIpow, "IPOW", 2},
    {kFunctionSteps, "STEPS", 3},        {kFunctionSpline, "SPLINE", 4},
};
// A function's number is its position in the table: the table and the numbers cannot part.
constexpr bool BuiltinTableInNumberOrder() {
  for (int f = 1; f <= kBuiltinFunctions; ++f)
    if (BuiltinFunctionTable[f - 1].number != f) return false;
  return true;
}
// A row out of place stops the build. STARTU relies on this, because it uses the position as both
// function number and name slot.
static_assert(BuiltinTableInNumberOrder());

namespace {

struct ParameterRow {
  const char* name;  // eight characters exactly
  double value;
  int flag;
};
// Indexes -3 to 25 of the analysis parameter names; defaults and flags from index 1.
constexpr const char* kLeadingNames[4] = {"OMEGA   ", "FREQ    ", "TIME    ", "LASTDUMP"};
// The blank name ends the table. Its row is still counted, so the parameter count is 25, and its
// name and flag are stored, but its value is not. It must lie within kParameterSlots, or the count
// stays 0 and no names from this table are stored.
constexpr ParameterRow kParameters[25] = {
    {"ERROR   ", 0.01, 1}, {"NEXTRAP ", 3, 0},  {"PERIOD  ", 0, 0},    {"M       ", 1, 0},   {"NPER    ", 1, 0},
    {"HMIN    ", 0, 1},    {"HMAX    ", 1e38, 1}, {"MNL     ", 2, 1},  {"MAXIT   ", 500, 1}, {"MAXORD  ", 3, 1},
    {"DUMP   N", 0, 0},    {"FFT    N", 0, 0},  {"POLZER M", 0, 0},    {"HFIRST  ", 0, 0},   {"Q       ", 1, 0},
    {"MISC    ", 0, 0},    {"SMALLDI ", 0, 1},  {"CONDNUM ", 0, 1},    {"GCMAT  N", 0, 0},   {"IMPULSEN", 0, 0},
    {"ELOCK  N", 0, 0},    {"NOEXPLIN", 0, 0},  {"SHOWVARN", 0, 0},    {"EVENTINN", 0, 0},   {"        ", 0, 0},
};
// Per-kind defaults (DC, transient, periodic, AC) that override the common one.
struct KindDefault {
  // Counts from 1 as in kParameters, so the four entries below reach ERROR, MAXIT, SMALLDI and
  // CONDNUM. Moving a parameter row means changing these numbers and kSmalldiParameter too.
  int index;
  double value[kAnalysisKinds];
};
constexpr KindDefault kKindDefaults[4] = {
    {1, {1e-8, 0.01, 1e-4, 0.01}},
    {9, {500, -2, -2, 500}},
    {17, {1e-7, 1e-6, 1e-6, 1e-6}},
    {18, {1e6, 1e6, 1e6, 1e6}},
};

// The fixed ranges take 5 + 1 + 10 + 4 + 2 = 22 times this, 27500 slots. NWWCOF must be larger, or
// nothing is left for range 3.
constexpr int kRangeBase = 1250;

// "-pivot" sets SMALLDI of the analyses that factorise real Jacobians.
constexpr int kSmalldiParameter = 17;
// The AC row keeps its default from kKindDefaults. Call this after the parameter rows are filled,
// since filling them overwrites the value.
void SetPivotThreshold(double value) {
  for (int k : {kDcKind, kTransientKind, kPeriodicKind}) RUNCOM.PAR(kSmalldiParameter, k) = value;
}

// Cuts the name at its first blank, so padded names lose their padding. The terminator is set by
// hand because strncpy writes none when the name fills the buffer.
void StoreName(int slot, const char* name) {
  char buf[40];
  std::strncpy(buf, name, sizeof buf - 1);
  buf[sizeof buf - 1] = '\0';
  char* blank = std::strchr(buf, ' ');
  if (blank != nullptr) *blank = '\0';
  PutStringSlot(slot, buf);
}

}  // namespace

const char* VersionDate() { return TIRMEX_VERSION_DATE; }

// The result has exactly 20 characters, padded or cut, with the date before the time.
std::string CDATE() {
  char timeText[16] = {}, dateText[16] = {};
  Windows().GetDateTimeStamp(timeText, dateText);
  std::string stamp = std::string(dateText) + " " + timeText;
  stamp.resize(20, ' ');
  return stamp;
}

// For "123456" the seed is 10 * 56 + 10000 * 34 + 10000000 * 12 + 1000000001 = 1120340561. The
// other terms are even, so the seed is always odd, and even three fields of 99 stay below the
// limit of a 32-bit int.
int RandomSeedOfTime(const std::string& hhmmss) {
  auto field = [&hhmmss](std::size_t at) {
    // The length is tested first, so a short text is not read past its end. A field that is
    // missing or not two digits counts as 0.
    const bool digits = hhmmss.size() >= at + 2 && hhmmss[at] >= '0' && hhmmss[at] <= '9' && hhmmss[at + 1] >= '0' &&
                        hhmmss[at + 1] <= '9';
    return digits ? (hhmmss[at] - '0') * 10 + (hhmmss[at + 1] - '0') : 0;
  };
  return 10 * field(4) + 10000 * field(2) + 10000000 * field(0) + 1000000001;
}

// Every return is preceded by ELTIME, so the initialization time is recorded on the early exits
// too. The caller learns the outcome from KSTAT and the output unit, which NXTRUN examines next.
void STARTU(const char* commandText) {
  // The words that every run relies on.
  TIMCOM.idleAccumulator = 0;
  RUNCOM.IMODE = kReadingDescription;
  SetReaderLineCounter(-1);
  RUNCOM.BIG = 1e38;
  RUNCOM.smallestValue = 1e-38;
  RUNCOM.stringRegisterCount = kStringRegisters;
  RUNCOM.sessionWindowsFlag = 0;
  RUNCOM.KSTAT = kRunning;
  RUNCOM.RandomSeed = RandomSeedOfTime(platform::FormatLocalTime("%H%M%S"));

  // The banner lines.
  SESTXT.titleLine = std::string("TIRMEX ") + kVersion + " ";
  SESTXT.versionDateLine = std::string("Version date: ") + VersionDate();
  SESTXT.dateLine.Blank();
  std::string stamp = CDATE();
  // The 20 characters of the stamp land in columns 53 to 72, so the listing's cut at 72 columns
  // still shows all of it.
  for (int i = 0; i < 28; ++i) SESTXT.dateLine(53 + i) = i < static_cast<int>(stamp.size()) ? stamp[i] : ' ';

  // Counts and the short-circuit marker.
  RUNCOM.reservedNameCount = kReservedNames;
  RUNCOM.NSTF = kBuiltinFunctions;
  RUNCOM.shortcirValue = 1.234542247616e-32;

  // The analysis parameter rows.
  int count = 0;
  for (int i = 1; i <= kParameterSlots && i <= 25; ++i) {
    if (kParameters[i - 1].name[0] == ' ') {
      count = i;
      break;
    }
    for (int k = 1; k <= kAnalysisKinds; ++k) RUNCOM.PAR(i, k) = kParameters[i - 1].value;
  }
  RUNCOM.parameterCount = count;
  // Must follow the loop above, which gives all four kinds the common value. MAXIT, for example,
  // goes from 500 to -2 for the transient and periodic kinds.
  for (const KindDefault& d : kKindDefaults)
    for (int k = 1; k <= kAnalysisKinds; ++k) RUNCOM.PAR(d.index, k) = d.value[k - 1];
  for (int i = -3; i <= 0; ++i) RUNCOM.parameterNames(i) = kLeadingNames[i + 3];
  for (int i = 1; i <= count; ++i) {
    RUNCOM.parameterNames(i) = kParameters[i - 1].name;
    RUNCOM.parameterFlags(i) = kParameters[i - 1].flag;
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    const AnalysisInterval record(k);
    record.Start() = record.Stop() = record.Step() = 0;
  }

  // The name-store ranges: sizes 5, 1, the rest, 10, 4 and 2 times the base.
  const int sizes[6] = {5 * kRangeBase, kRangeBase, 0, 10 * kRangeBase, 4 * kRangeBase, 2 * kRangeBase};
  int rest = NWWCOF;
  for (int r = 0; r < 6; ++r) rest -= sizes[r];
  int start = 1;
  for (int r = 1; r <= 6; ++r) {
    RUNCOM.rangeStart(r) = start;
    // A top one below the start marks an empty range, and addRegister raises the top before it
    // stores. Range 1 starts at 1 with top 0, range 2 at 6251 and range 3 at 7501.
    RUNCOM.rangeTop(r) = start - 1;
    start += r == 3 ? rest : sizes[r - 1];
  }
  // Range 7 has no slots: its start, NWWCOF + 1, marks the end of range 6.
  RUNCOM.rangeStart(7) = start;
  RUNCOM.rangeTop(7) = start - 1;
  RUNCOM.range2Start = RUNCOM.rangeStart(2);
  RUNCOM.range3Start = RUNCOM.rangeStart(3);
  RUNCOM.range4Start = RUNCOM.rangeStart(4);
  RUNCOM.range4StartCopy = RUNCOM.rangeStart(4);
  RUNCOM.CodeBoundary = 100000000;

  // The default listing name and the string slots.
  SetDefaultOutputName("tirmex.out");
  AllocStringSlots(NWWCOF);

  // Reserved register names, the string registers and "@0" in range 5.
  auto addRegister = [](const char* name, double value) {
    int slot = ++RUNCOM.rangeTop(5);
    // The register number is the position within range 5, counted from 1, so names and values stay
    // in step only while both are added here.
    int k = slot - RUNCOM.rangeStart(5) + 1;
    StoreName(slot, name);
    VV(k) = value;
    return k;
  };
  for (const ReservedName& r : ReservedNameTable) {
    int k = addRegister(r.name, r.value);
    if (std::strcmp(r.name, "NSTEP") == 0) RUNCOM.nstepRegister = k;
    if (std::strcmp(r.name, "PERIOD") == 0) RUNCOM.periodRegister = k;
    if (std::strcmp(r.name, "IPER") == 0) RUNCOM.iperRegister = k;
  }
  for (int k = 1; k <= kStringRegisters; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "STR#%04d", k);
    addRegister(name, 200000000.0 - k);
  }
  addRegister("@0", 0);
  // This covers the table rows and the string registers, but not the "@0" just added after them.
  RUNCOM.reservedNameCount += kStringRegisters;

  // The built-in functions in range 1.
  for (int f = 1; f <= kBuiltinFunctions; ++f) {
    StoreName(f, BuiltinFunctionTable[f - 1].name);
    RUNCOM.functionArgCount(f) = BuiltinFunctionTable[f - 1].args;
  }
  RUNCOM.splineFunction = kFunctionSpline;
  RUNCOM.stepsFunction = kFunctionSteps;
  // StoreName does not move the top of a range, so it is set here, before USRINI runs.
  RUNCOM.rangeTop(1) = kBuiltinFunctions;

  // The user-library functions.
  KK(1) = 0;
  // Keeps the number of built-in functions apart from NSTF, as it stood before the user library's
  // set-up.
  RUNCOM.NSTF0 = RUNCOM.NSTF;
  USRINI();
  KK(1) = NWWCOD - 1;
  KK(2) = 2;

  // The hello-pane texts: version, version date and start stamp, each NUL-terminated.
  {
    // The NULs are added as single characters because appending a C string would drop them. The
    // hello pane code below finds the second and third text by stepping over them.
    std::string hello = std::string(kVersion) + '\0' + VersionDate() + '\0' + stamp + '\0';
    SESTXT.helloTexts = hello;
  }

  // The pivot threshold of the options, and the copies of the start-up state.
  if (OPTCOM.pivotValue > 0)
    SetPivotThreshold(OPTCOM.pivotValue);
  // What is set after this point is not in the copies, so a further run would not get it back.
  // That is why a pivot value from the command line needs them taken again.
  TakeStartupCopies();

  // The command line, with its retype prompt.
  RUNCOM.ConsoleUnit() = kConsoleUnit;
  RUNCOM.IECHO = 0;
  if (Windows().PromptInputFile(OPTCOM.batch, commandText) == 0) {
    // A command line that was never put right ends the session as a failure.
    SetSessionExitStatus(1);
    RUNCOM.KSTAT = kStopped;
    ELTIME("Initialization");
    return;
  }
  // The pivot value comes with the command line, after the copies were first taken.
  if (OPTCOM.pivotValue > 0) {
    SetPivotThreshold(OPTCOM.pivotValue);
    TakeStartupCopies();
  }

  // Batch (a status window unless -B) or interactive (the real-time display and the hello pane).
  if (OPTCOM.noecho != 0) {
    // Without echo the session is always batch, so IECHO stays 0 and the console unit keeps this 0
    // through the banner.
    OPTCOM.batch = 1;
    RUNCOM.ConsoleUnit() = 0;
  }
  if (OPTCOM.batch != 0) {
    if (OPTCOM.noWindows == 0) {
      Windows().CreateStatusWindow();
      RUNCOM.sessionWindowsFlag = 1;
    }
  } else {
    Windows().InitRealTimeDisplay(&TIMCOM.idleAccumulator);
    const char* h = SESTXT.helloTexts.Data();
    const char* versionDate = h + std::strlen(h) + 1;
    const char* startStamp = versionDate + std::strlen(versionDate) + 1;
    if (Windows().RunHelloPane(h, versionDate, startStamp) == 0) {
      // Unlike a failed command line, leaving the hello pane does not set the exit status to 1.
      RUNCOM.KSTAT = kStopped;
      ELTIME("Initialization");
      return;
    }
    RUNCOM.sessionWindowsFlag = 1;
    RUNCOM.IECHO = 1;
  }

  // The banner on the console.
  std::string output = GetOutputFile();
  if (RUNCOM.IECHO != 0) RUNCOM.ConsoleUnit() = -kConsoleUnit;
  DWRITE(RUNCOM.ConsoleUnit(), 1, SESTXT.dateLine.View().substr(0, 79));
  DWRITE(RUNCOM.ConsoleUnit(), 1, SESTXT.titleLine.View().substr(0, 79));
  DWRITE(RUNCOM.ConsoleUnit(), 1, SESTXT.versionDateLine.View());

  // The output listing.
  RUNCOM.OutputUnit() = -1;
  int unit = -1;
  if (!OPFILE(unit, output, UnitOpen::Unknown, UnitForm::Formatted, UnitKeep::Permanent)) {
    // NXTRUN tests for this 0: when the session cannot go on and has no listing, it calls ETERM
    // itself and sets the exit status if an error was recorded.
    RUNCOM.OutputUnit() = 0;
    ELTIME("Initialization");
    return;
  }
  RUNCOM.OutputUnit() = unit;

  // The banner in the listing.
  DWRITE(unit, 1, SESTXT.dateLine.View().substr(0, 72));
  DWRITE(unit, 1, SESTXT.titleLine.View().substr(0, 72));
  DWRITE(unit, 1, SESTXT.versionDateLine.View());

  // The start-up rows of the file report.
  int r = 1;
  while (r <= kFileReportRows) {
    std::string line;
    if (!ReportDirectories(line)) break;
    FILRPT(r) = line;
    if (OPTCOM.showDir != 0) DWRITE(kConsoleUnit, 1, FILRPT(r).Trimmed().substr(0, 79));
    ++r;
    if (r <= kFileReportRows) FILRPT(r).SetEmpty();
  }
  // One past the last row filled: three directory lines give 4. NXTRUN empties that row before
  // each run, and skips this when the table is full and the count is kFileReportRows + 1.
  RUNCOM.fileReportCount = r;
  // NXTRUN writes this mark back to KK(2) at the start of each run.
  RUNCOM.startupFillMark = KK(2);
  RUNCOM.KOMAND(kDcKind) = 0;

  // The time spent so far is the initialization's.
  ELTIME("Initialization");
}

}  // namespace tirmex
