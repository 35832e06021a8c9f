#pragma once
// The codes that the compiler writes and the model processing and the interpreter read, each in
// one place: the built-in function numbers, the words of compiled function code and the ranges of
// operand codes that CodeBoundary (B) cuts. B is a run-time value (RUNCOM.CodeBoundary), so the
// ranges are small inline routines rather than constants; keeping them here means a range cannot
// drift between the writer and its readers.
#include "engine/frame/runcom.hpp"

namespace tirmex {

// ---------------------------------------------------------------------------------------------
// Built-in functions: their numbers are their positions in the built-in function table, and the
// user-library functions follow them.
enum BuiltinFunctionNumber : int {
  kFunctionSinh = 1,
  kFunctionCosh,
  kFunctionTanh,
  kFunctionQuant,
  kFunctionSign,
  kFunctionIpower,
  kFunctionExp,
  kFunctionLog,
  kFunctionLog10,
  kFunctionSin,
  kFunctionCos,
  kFunctionTan,
  kFunctionSqrt,
  kFunctionAbs,
  kFunctionAtan,
  kFunctionMax,
  kFunctionMin,
  kFunctionDif,
  kFunctionIdentity,  // "#Z"
  kFunctionRad,
  kFunctionOld,
  kFunctionIfgt,
  kFunctionIflt,
  kFunctionIfeq,
  kFunctionDel,
  kFunctionInv,
  kFunctionMod,
  kFunctionRandom,
  kFunctionZeroref,
  kFunctionTabl,  // "TABL#"
  kFunctionPwl,   // "PWL#"
  kFunctionReal,
  kFunctionImag,
  kFunctionArg,
  kFunctionConjug,
  kFunctionComplex,
  kFunctionLaplace,
  kFunctionIntegral,
  kFunctionIpow,
  kFunctionSteps,
  kFunctionSpline,
};
constexpr int kBuiltinFunctions = kFunctionSpline;

// ---------------------------------------------------------------------------------------------
// Words of compiled function code besides the operands.
enum FunctionCodeOperator : int {
  kOrWord = -6,
  kAndWord = -7,
  kStopWord = -8,  // stops the interpretation with an undefined result
  kGtWord = -9,
  kGeWord = -10,
  kLtWord = -11,
  kLeWord = -12,
  kEqWord = -13,
  kNeWord = -14,
  kAddWord = -15,
  kSubtractWord = -16,
  kMultiplyWord = -17,
  kDivideWord = -18,
  kPowerWord = -19,
  kSkipWord = -20,  // pops a truth value and skips the next word when it is true
  kNegationWord = -100,
  // Words of post-processing code only.
  kAssignWord = -5,   // stores the top into the variable pushed below it
  kIfSkipWord = -40,  // the skip of an IF block
  kNotWord = -99,     // the logical negation, which turns a truth value as the negation does
};

constexpr int kCallOffset = 100;      // -(100 + n) calls function n
constexpr int kStoreOffset = 100000;  // -(100000 + k) stores the top entry into slot k
constexpr int kDerivativeCodeOffset = 800;
// The first registers: "TIME", "FREQ" and "OMEGA".
constexpr int kTimeRegister = 1, kFreqRegister = 2, kOmegaRegister = 3;

// State slots left for the code reorganisation, by kind: 1 the delay number of DEL, 2 the state of
// OLD or ZEROREF, 3 the state of RANDOM.
constexpr int kDelaySlotKind = 1, kStateSlotKind = 2, kRandomSlotKind = 3;

// The ranges that one boundary B cuts, both for the words of function code and for the operand codes
// of argument lists and records. The routines below read B from RUNCOM; a loop that decodes many
// words (the interpreter) holds one CodeRanges instead, so that B stays in a register.
//
// Function code: a word from 1 to B - 1 pushes a slot of the frame, from B a register entry;
// -(100 + n) calls function n, -(100000 + k) stores into slot k, -(B + j) jumps j words on from the
// jump word, and -2B, -2B - 1 are the end markers that the interpreter plants over the closing word
// of the outermost and of a nested body while it runs.
//
// Operand codes: 0 absent; 1 to B - 1 a system variable of the scope (a slot of the frame inside a
// function body), 800 + v the time derivative of variable v; B + i the register VV(i); 2B + k
// component k (2B + 22500 + j formal argument j of a model, and in post-processing and initial values
// entry k of the coefficient store); from 3B the state slots that the code reorganisation fills
// (3B + 0 a delay, 3B + 1000 OLD or ZEROREF, 3B + 2000 RANDOM) and, in post-processing,
// component-list entries 3B + i.
struct CodeRanges {
  int B;

  static constexpr int CallWord(int function) { return -(kCallOffset + function); }
  static constexpr bool IsCallWord(int word) { return word < -kCallOffset && word > -kStoreOffset; }
  static constexpr int FunctionOfCallWord(int word) { return -word - kCallOffset; }
  static constexpr int StoreWord(int slot) { return -(kStoreOffset + slot); }
  constexpr bool IsStoreWord(int word) const { return word <= -kStoreOffset && word > -B; }
  static constexpr int SlotOfStoreWord(int word) { return -word - kStoreOffset; }
  constexpr int JumpWord(int length) const { return -(B + length); }
  constexpr bool IsJumpWord(int word) const { return word <= -B && word > -2 * B; }
  constexpr int JumpLength(int word) const { return -word - B; }
  constexpr int OutermostEndWord() const { return -2 * B; }
  constexpr int NestedEndWord() const { return -2 * B - 1; }

  constexpr int PlaceholderCode() const { return B; }
  constexpr int CountWord(int count) const { return -(B + count); }
  constexpr int CountOfWord(int word) const { return -word - B; }
  constexpr bool IsCountWord(int word) const { return word <= -B; }

  constexpr bool IsBelowRegisters(int code) const { return code < B; }
  constexpr bool IsVariableCode(int code) const { return code >= 1 && code < B; }
  constexpr bool IsVariableCodeOrZero(int code) const { return code >= 0 && code < B; }
  constexpr bool IsTimeDerivativeCode(int code) const { return code > kDerivativeCodeOffset && code < B; }
  constexpr bool IsRegisterCode(int code) const { return code >= B && code < 2 * B; }
  constexpr int RegisterCode(int index) const { return B + index; }
  constexpr int RegisterOfCode(int code) const { return code - B; }
  constexpr bool IsComponentCode(int code) const { return code >= 2 * B && code < 3 * B; }
  constexpr int ComponentCode(int number) const { return 2 * B + number; }
  constexpr int ComponentOfCode(int code) const { return code - 2 * B; }
  constexpr int CoefficientCode(int entry) const { return 2 * B + entry; }
  constexpr int StateSlotCode(int kind) const { return 3 * B + (kind - 1) * 1000; }
  constexpr int ComponentEntryCode(int entry) const { return 3 * B + entry; }
  constexpr int NameKind(int code) const { return code / B; }
  constexpr int NamePath(int code) const { return code % B; }
};
inline CodeRanges CurrentCodeRanges() { return {RUNCOM.CodeBoundary}; }

inline int CallWord(int function) { return CodeRanges::CallWord(function); }
inline bool IsCallWord(int word) { return CodeRanges::IsCallWord(word); }
inline int FunctionOfCallWord(int word) { return CodeRanges::FunctionOfCallWord(word); }
inline int StoreWord(int slot) { return CodeRanges::StoreWord(slot); }
inline bool IsStoreWord(int word) { return CurrentCodeRanges().IsStoreWord(word); }
inline int SlotOfStoreWord(int word) { return CodeRanges::SlotOfStoreWord(word); }
inline int JumpWord(int length) { return CurrentCodeRanges().JumpWord(length); }
inline bool IsJumpWord(int word) { return CurrentCodeRanges().IsJumpWord(word); }
inline int JumpLength(int word) { return CurrentCodeRanges().JumpLength(word); }
inline int OutermostEndWord() { return CurrentCodeRanges().OutermostEndWord(); }
inline int NestedEndWord() { return CurrentCodeRanges().NestedEndWord(); }

// B itself names no register: the compiler marks with it a word that is numbered later (a copy
// variable of a model body, a hidden argument slot of a function) or a value word without factor.
inline int PlaceholderCode() { return CurrentCodeRanges().PlaceholderCode(); }
// A count kept among the codes of a record (the head block of a model body): -(B + n), below every
// code and operator word.
inline int CountWord(int count) { return CurrentCodeRanges().CountWord(count); }
inline int CountOfWord(int word) { return CurrentCodeRanges().CountOfWord(word); }
inline bool IsCountWord(int word) { return CurrentCodeRanges().IsCountWord(word); }

// Below B: a variable, or whatever the record keeps there instead of a code (a position, a count).
inline bool IsBelowRegisters(int code) { return CurrentCodeRanges().IsBelowRegisters(code); }
inline bool IsVariableCode(int code) { return CurrentCodeRanges().IsVariableCode(code); }
// A variable, or 0: an absent operand or the reference node.
inline bool IsVariableCodeOrZero(int code) { return CurrentCodeRanges().IsVariableCodeOrZero(code); }
inline bool IsTimeDerivativeCode(int code) { return CurrentCodeRanges().IsTimeDerivativeCode(code); }
inline int TimeDerivativeCode(int variable) { return variable + kDerivativeCodeOffset; }
// The variable of a code below B, a time derivative taken as its variable: 1 to 800 name variable c,
// 801 to 1600 the time derivative of variable c - 800. Up to 800 variables exist, so code 800 is
// variable 800 and never reads as 0, as c mod 800 would.
inline int VariableOfCode(int code) { return code > kDerivativeCodeOffset ? code - kDerivativeCodeOffset : code; }
inline bool IsRegisterCode(int code) { return CurrentCodeRanges().IsRegisterCode(code); }
inline int RegisterCode(int index) { return CurrentCodeRanges().RegisterCode(index); }
// The register index of a code at or above CodeBoundary.
inline int RegisterOfCode(int code) { return CurrentCodeRanges().RegisterOfCode(code); }
// The same for a code held in a real (a state argument, a table entry), which may lie beyond an int.
inline double RegisterOfCode(double code) { return code - RUNCOM.CodeBoundary; }
inline bool IsComponentCode(int code) { return CurrentCodeRanges().IsComponentCode(code); }
inline int ComponentCode(int number) { return CurrentCodeRanges().ComponentCode(number); }
inline int ComponentOfCode(int code) { return CurrentCodeRanges().ComponentOfCode(code); }
// Entry k of the coefficient store, in post-processing, initial values and AC sources.
inline int CoefficientCode(int entry) { return CurrentCodeRanges().CoefficientCode(entry); }
inline int StateSlotCode(int kind) { return CurrentCodeRanges().StateSlotCode(kind); }
// Component-list entry i of a post-processing statement.
inline int ComponentEntryCode(int entry) { return CurrentCodeRanges().ComponentEntryCode(entry); }

// The names of the system-variable list carry the model path plus B times the name's kind (1 a node,
// 2 a current, 0 any other).
inline int NameKind(int code) { return CurrentCodeRanges().NameKind(code); }
inline int NamePath(int code) { return CurrentCodeRanges().NamePath(code); }

}  // namespace tirmex
