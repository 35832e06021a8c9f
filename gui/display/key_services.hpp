#pragma once
// The key services that the toolkit and the display's dispatcher share: a key event's keysym and
// character, and the key hook that every key is offered.
#include "gui/xlayer/x_types.hpp"

namespace tirmex {

// For a key press or release: the keysym and at most one character (text holds 2 bytes at least);
// for any other event keysym 0 and an empty text. Returns 0.
int LookupKeyEvent(xl::XEvent* event, xl::KeySym* keysym, char* text);
// Consumes no key: 0.
int KeyEventHook(xl::XEvent* event, xl::KeySym keysym);

}  // namespace tirmex
