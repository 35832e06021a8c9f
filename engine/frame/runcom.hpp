#pragma once
// The engine's session-wide records of run control: the run status and mode words, the units, the
// pointer words into the code register, the analysis parameter rows and the fixed registers KK, VV
// and II. One definition each (runcom.cpp); reset only through CLRCOM and the per-run reset.
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/resets.hpp"

namespace tirmex {

// Fixed capacities of the engine.
constexpr int NWWPAG = -1;
constexpr int NWWDOU = 7;
constexpr int NWWDTI = 5;
constexpr int NWWDTO = 6;
constexpr int NWWIO = 11;
constexpr int NWWINL = 25000;
constexpr int NWWINF = 40;
constexpr int NWWSYS = 400;
constexpr int NWWCOD = 300000;
constexpr int NWWREL = 100000;
constexpr int NWWCOF = 50000;
constexpr int NWWSEN = 25;
constexpr int NWWMST = 25;
constexpr int NWWXPA = 20000;
constexpr int NWWITP = 12;
constexpr int NWWHLT = 1000;
constexpr int NWWCH = 255;
constexpr int NWWSTL = 200;
constexpr int NWWINC = 25;
constexpr int NWWWRK = 4000;
constexpr int NWWFAR = 500;
constexpr int NWWSAR = 20;
constexpr int NWWPRF = 25;
constexpr int NWWALI = 100;
constexpr int NWWLBL = 500;
constexpr int NWWMAT = 100;
// System variables that one run may have (implicit and explicit); the engine's solution vectors
// hold one value each.
constexpr int kSystemVariableCapacity = 800;

// Run status values.
constexpr int kRunning = 1;
constexpr int kStopped = 0;
constexpr int kErrorStatus = -1;
constexpr int kAnotherRun = 2;
constexpr int kRestartRequested = -1000;
constexpr int kAbortRequested = -2000;

// The code register, the real-number register and the attribute word of each name-store slot.
extern Table1<int, NWWCOD, 209> KK;
extern Table1<double, NWWREL, 201> VV;
// The code of VV(i) is kRegisterAddressBase + i; codes below it name system variables.
constexpr int kRegisterAddressBase = 100000000;
extern Table1<int, NWWCOF, 216> II;

// The run options as the engine keeps them.
struct OptionRecord {
  double pivotValue = 0;
  int debugI = 0, debugR = 0, debugD = 0, debugA = 0, debugT = 0, debugP = 0;
  int batch = 0;
  int noWindows = 0;  // "-B"
  int echo = 0;
  int help = 0;
  int noecho = 0;
  int showDir = 0, showVar = 0, showBlocit = 0;
  int stop = 0;
  int pivoting = 0;
  int jacobianCount = 0;
  int tst = 0;
};
extern OptionRecord OPTCOM;

constexpr int kParameterSlots = 50;
// The least ERROR of any analysis: a few units of the last place of double, below which no solve
// resolves the tolerance.
constexpr double kLeastError = 1e-15;

// The DC methods of $PAR: NEWTON, GRADIE, HYBRID, CONTIN (continuation over the IPCOME parameters)
// and TRANSI (the DC solution reached by a transient run).
constexpr int kNoDcMethod = 0, kNewtonMethod = 1, kGradientMethod = 2, kHybridMethod = 3, kContinuationMethod = 4,
              kTransientMethod = 5;

struct RunControl {
  int KSTAT = 0;
  int IMODE = 0;
  int IECHO = 0;
  // The unit variables: 5 input, 6 console, 7 output-file unit; 1 the unit shared by the input
  // decoding and the readers that test or include a file, 2 the saved-solution reader, 4 the
  // Jacobian dump.
  Table1<int, 10> UNIT;
  int& InputUnit() { return UNIT(5); }
  int& ConsoleUnit() { return UNIT(6); }
  int& OutputUnit() { return UNIT(7); }

  int CodeBoundary = 10000;
  int NSTF = 0;
  int NSTF0 = 0;
  int reservedNameCount = 0;
  int parameterCount = 0;
  int stringRegisterCount = 0;
  int analysisMask = 0;
  double BIG = 1e38;   // the largest value
  double smallestValue = 1e-38;  // its reciprocal
  double shortcirValue = 0;
  int registerLimit = NWWREL;
  int registerCount = 0;
  int namedRegisterCount = 0;  // names of the register-name range after the last $CON subsection
  int startupFillMark = 0;

  int IPCON = 0, IPSYS = 0, IPCOMP = 0, IPPATH = 0;
  int KKUSED = 0;  // the last word of KK in use after the final code pass
  int NDELCL = 0;  // "DEL" calls met by the dependence classes in a run without an AC section
  int NFL = 0, NAC = 0, NINTVL = 0, IPFFT = 0, KONTIN = 0;
  Table1<int, kOutputSlots> IPOUT, IPDUMP, IPDET, IPVDO;  // by output slot
  Table2<int, 5, kAnalysisKinds> IPPOST;  // IPPOST(word, kind) of the post-processing block
  Table2<int, 3, kAnalysisKinds> IPSWEP, IPACC;  // IPSWEP(word, kind), IPACC(word, kind)
  Table1<int, kAnalysisKinds> KOMAND, INITL, IPINIT;
  Table1<int, 3> IPCOME;
  Table1<int, 2> IPPORT;  // the port count of $SOU and the register index of Y11
  Table1<int, kAnalysisKinds> dcSolutionFlags;  // $INI of the kind holds DC_SOLUTION
  int frozenValuesFlag = 0;                     // a SET statement of $INI froze a component
  int IPJW = 0;
  int updownCode = 0;  // the code of UPDOWN that direct ZEROREF calls received as their last argument
  Table1<int, kParameterSlots> parameterBindings;  // kept across runs
  int parameterBindingFlag = 0;                    // kept across runs
  int varListingFlag = 0;
  // The DC method of $PAR (kNoDcMethod ... kTransientMethod) and the TRANSI argument.
  int dcMethod = 0;
  double transiArgument = 0;
  // The sensitivity-parameter count of each analysis kind and of the description.
  Table1<int, kSensitivityKinds> MSENS;
  int evaluationSwitch = 1;
  int sessionWindowsFlag = 0;
  int runMadeFlag = 0;
  int fileReportCount = 0;
  int outputLineCount = 0;

  // Filled by the session start for the compiler and the analyses.
  int nstepRegister = 0, periodRegister = 0, iperRegister = 0;
  int splineFunction = 0, stepsFunction = 0;
  Table1<int, NWWWRK> functionArgCount;     // argument count per function number
  Table1<int, NWWWRK> libraryFunctionKind;  // user-library functions: odd = time, >= 2 = frequency
  Table<FixedText<8>, -3, kParameterSlots> parameterNames;
  Table1<int, kParameterSlots> parameterFlags;
  Table2<double, kParameterSlots, kAnalysisKinds> PAR;  // PAR(i, kind)
  Table2<double, 4, kAnalysisKinds> intervalRecords;     // four doubles per analysis kind
  Table2<double, 10, 7> OUTIME;                   // the interval table, indexed (interval, word)
  Table1<int, 10> intervalTypes;                         // 7 plain, 4 / -4 to a file, 3 the FFT grid
  Table1<int, 10> INTVAL;                                // the analysis kind of each interval
  FixedText<80> intervalFileName;                        // the one file of the file-bound intervals
  // The last-solution dump request (kind x CodeBoundary + 1, negative for ASCII) and the pool of its
  // NUL-ended file names.
  int lastDumpRequest = 0;
  FixedText<240> dumpNamePool;
  int dumpNamePoolUsed = 0;
  int dcIndependentGiven = 0;  // a TIME, FREQ or OMEGA value was given in the DC section
  int laststepRegister = 0;    // the register index of "LASTSTEP"
  // The DC sweep (innermost level in DC): the swept reference and start, stop, step, logarithmic flag.
  int dcSweepKind = 0, dcSweepCode = 0;
  Table1<double, 4> dcSweepValues;
  // Name-store ranges 1 to 6 (a seventh start closes range 6), and the copies the compiler reads.
  Table1<int, 7> rangeStart, rangeTop;
  int range2Start = 0, range3Start = 0, range4Start = 0, range4StartCopy = 0;

  // Written by the code reorganisation of a run: the positions in KK of the delay list (the number
  // of delay references, then per reference its number and the code of the delayed expression) and of
  // the state-reference list of OLD and ZEROREF (0 while there is none), and the RANDOM references.
  int DelayListPosition = 0, StateRefListPosition = 0, RandomRefCount = 0;
  // The generator state of RANDOM (a whole number): drawn from the clock at the session start and
  // kept from run to run, so that each run's references draw new states.
  double RandomSeed = 0;
  // Set by the AC frequency loop around its first evaluation; cleared by the equation set-up.
  int acEvaluationFlag = 0;
  // The engine's solution vector of the system variables and its time-derivative vector (1-based).
  Table1<double, kSystemVariableCapacity> XVEC, XD;

  // Counts of the equation set-up and the numerical phases, printed by the statistics.
  // NSYSV: the system variables (after the elimination of explicit variables the implicit ones,
  // numbered first); NSYSTO: all of them, the explicit ones numbered NSYSV + 1 to NSYSTO.
  int NSYSV = 0, NSYSTO = 0, nNodes = 0;
  int nonzerosBefore = 0, nonzerosWithFill = 0, factorOperations = 0, substOperations = 0;
  // Factorizations and substitutions per analysis kind, and of the transient run that reaches a DC
  // solution (kDcByTransientKind).
  Table1<int, kDcByTransientKind> factorizations, substitutions;
  int transientSteps = 0, preDcTransientSteps = 0;
  int periodsLowPass = 0, periodsPerIteration = 0, periodicIterations = 0, periodicSteps = 0;
  // Event units per analysis kind (transient and periodic); 0 when no event information was asked for.
  Table1<int, kOutputSlots> eventUnits;
  // Close mode of the current real-time display window and of window 1.
  int closeModeCurrent = 0, closeModeWindow1 = 0;
};
extern RunControl RUNCOM;

// Blank-padded session texts: the banner and the end-of-run lines read by the window side.
struct SessionTexts {
  FixedText<80> dateLine;
  FixedText<80> afterDateLine;  // empty text
  FixedText<80> titleLine;
  FixedText<38> versionDateLine;
  FixedText<80> helloTexts;     // version, version date and start stamp, each NUL-terminated
  Table1<FixedText<80>, 3> runHeading;
  Table1<FixedText<80>, 10> reportLines;   // end-of-run report lines
  Table1<FixedText<80>, 5> libraryErrorLines;
  int libraryErrorFlag = 0;
  FixedText<80> descriptionTitle;  // the description's title line
  FixedText<80> parameterSetLine;  // the parameter set the display applied, repeated by the dump files
};
extern SessionTexts SESTXT;

// File report: the list ends at the first row whose first character is NUL.
constexpr int kFileReportRows = 50;
extern Table1<FixedText<255>, kFileReportRows> FILRPT;

// The run-control records' part of the resets (CLRCOM and the per-run reset reach it through
// ResetFrameRecords): the session reset empties them; before a further run, what belongs to one run
// is cleared and the start-up copies are restored.
void ResetRunControlRecords(ResetKind kind);
// Takes the copies of the start-up state that the per-run reset restores.
void TakeStartupCopies();

}  // namespace tirmex
