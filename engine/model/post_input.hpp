#pragma once
// What the routines of the post-input processing share inside engine/model: the type-word flags and
// kinds they name, the reserved registers' dependences, and appending to the code register.
#include <cstdlib>

#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// Kinds of component records besides the type letters'.
constexpr int kTypeReciprocalG = 9;            // a resistor of fixed value, stamped as a conductance
constexpr int kTypeExplicitDefinition = 11;    // a "%" definition computed before the evaluation
constexpr int kTypeStampDerivative = 51;       // coefficient matrix of the time derivatives

// The dependence flags of a type word's thousands; a negative word depends on system variables.
constexpr int kTypeKindModulus = 1000;
constexpr int kTimeFlag = 1000;
constexpr int kFrequencyFlag = 2000;
constexpr int kParameterFlag = 4000;  // an ACCEPT, sweep or display parameter
constexpr int kComeFlag = 8000;       // a parameter of the continuation (IPCOME) list

constexpr int TypeKind(int word) { return (word < 0 ? -word : word) % kTypeKindModulus; }

// Analysis kinds and output slots.
constexpr int kDcKind = 1, kTransientKind = 2, kPeriodicKind = 3, kAcKind = 4;
constexpr int kDescriptionSlot = 5, kSpectrumSlot = 6, kOutputSlots = 6;

// The dependences of the reserved registers 1 to 9 (TIME, FREQ, OMEGA, DCRUNPA#, MODE, DC, TRANS,
// PERSTST, AC): tens digit time, units digit frequency.
constexpr int kReservedDependences[10] = {0, 10, 1, 1, 10, 11, 11, 10, 10, 1};
constexpr int kReservedRegisters = 9;

// Appends a word to KK behind the words in use; false when KK is full (the caller reports 235).
inline bool AppendToCode(int word) {
  if (RUNCOM.KKUSED + 1 > NWWCOD) return false;
  KK(++RUNCOM.KKUSED) = word;
  return true;
}

}  // namespace tirmex
