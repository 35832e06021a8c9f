#pragma once
// What the routines of the post-input processing share inside engine/model: the reserved registers'
// dependences, and appending to the code register.
#include <cstdlib>

#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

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
