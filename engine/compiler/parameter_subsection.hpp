#pragma once
// What the decoder of $PAR shares with its SWEEP, ACCEPT and METHOD statements:
// the state of one subsection and PARAM's local error indexes, which the
// statements report through PARAM's list.
#include <vector>

namespace tirmex {

// PARAM's local error indexes; kParamMessages gives their message numbers.
enum ParamError {
  kParamNone = 0,
  kParamTooLong,        // 3
  kParamCommas,         // 15
  kParamParentheses,    // 78
  kParamLabel,          // 377
  kParamSlash,          // 73
  kParamFileOption,     // 74
  kParamUnknown,        // 399
  kParamNeedsValue,     // 400
  kParamIllegalMode,    // 401
  kParamLogFormat,      // 402
  kParamTooManyValues,  // 230
  kParamFileName,       // 403
  kParamNoValue,        // 404
  kParamNotNumber,      // 14
  kParamValueTooLong,   // 299
  kParamRegisterFull,   // 201
  kParamConstantOnly,   // 229
  kParamElock,          // 261
  kParamEventin,        // 140
  kParamLogIndices,     // 431
  kParamNoTimeSweep,    // 194
  kParamDumpName,       // 35
  kParamSecondDump,     // 420
  kParamNamePoolFull,   // 231
  kParamMissingEnd,     // 112
  kParamIllegal,        // 4
  kParamNoPeriod,       // 405
  kParamPeriodZero,     // 406
  kParamNoSweep,        // 407
  kParamPeriods,        // 242
  kParamTotalPeriods,   // 243
  kSweepMode,           // 426
  kSweepNesting,        // 396
  kSweepOneLevel,       // 429
  kSweepTerminated,     // 36
  kSweepConstants,      // 227
  kSweepPerDecade,      // 430
  kSweepOuterSteps,     // 432
  kSweepTwice,          // 433
  kAcceptMode,          // 425
  kAcceptCount,         // 234
  kAcceptBatch,         // 427
  kMethodMode,          // 39
  kMethodTwice,         // 45
  kMethodUnknown,       // 40
  kMethodParameters,    // 43
  kMethodClose,         // 44
  kMethodFormat,        // 756
  kMethodNumber,        // 757
  kParamTableFull,      // 213
  kParamOutOfRange,     // 629
  kParamStepLimits,     // 631: HMIN above HMAX
  kParamReported        // the error has been reported already (by GETPAR)
};

// One $PAR subsection.
struct ParameterSubsection {
  int kind = 0;
  std::vector<int> named;  // codes of the references named in SWEEP and ACCEPT statements
  int acceptCount = 0;
  int outerLevels = 0;
  int methodGiven = 0;
};

// The statements of StatementBuffer (positions 1 to length) that begin with
// "SWEEP(", "ACCEPT(" or "METHOD=": kParamNone, or the error to report.
ParamError SweepStatement(ParameterSubsection &subsection, int length);
ParamError AcceptStatement(ParameterSubsection &subsection, int length);
ParamError MethodStatement(ParameterSubsection &subsection, int length);
// At END: the header words of the outer sweep and the ACCEPT lists receive
// their counts.
void CloseParameterLists(const ParameterSubsection &subsection);

}  // namespace tirmex
