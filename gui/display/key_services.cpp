/*
 * Reduces a key event to its keysym and first character, and offers a key hook that declines every
 * key.
 */
#include "gui/display/key_services.hpp"

#include "gui/xlayer/xlayer.hpp"

namespace tirmex {

int LookupKeyEvent(xl::XEvent* event, xl::KeySym* keysym, char* text) {
  *keysym = 0;
  text[0] = '\0';
  if (event->type != xl::KeyPress && event->type != xl::KeyRelease) return 0;
  char buffer[2] = {};
  int status = 0;
  // A key that yields no character leaves the text empty.
  const int n = xl::XLookupString(&event->xkey, buffer, 1, keysym, &status);
  text[0] = n > 0 ? buffer[0] : '\0';
  text[1] = '\0';
  return 0;
}

int KeyEventHook(xl::XEvent*, xl::KeySym) { return 0; }

}  // namespace tirmex
