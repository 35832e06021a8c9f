#pragma once
// What an X key becomes in the window stand-in: the virtual key whose press the stand-in turns into
// the same character as X did, or the character itself (a VK_PACKET key) when no key of the United
// States layout types it with the Shift state of the moment. Keysyms travel as plain numbers here,
// so that no X header reaches the includers.
#include "platform/win32/win32_types.hpp"

namespace xhost {

struct KeyInput {
  enum class Kind { Ignored, VirtualKey, Character };
  Kind kind = Kind::Ignored;
  w32::BYTE code = 0;  // the virtual key, or the Latin-1 character
};

// `keysym` as X looks it up for the event's modifiers (keypad digits under Num Lock, capitals under
// Shift or Caps Lock); `shiftHeld` whether the stand-in's Shift is down. Keys the stand-in has no
// use for, and characters beyond Latin-1, give Kind::Ignored.
KeyInput KeyInputOfKeysym(unsigned long keysym, bool shiftHeld);

}  // namespace xhost
