/*
 * Checks how a keysym and the Shift state become a virtual key, a plain character or nothing, one
 * table row per case. For digits and punctuation a virtual key is expected only if that key, under
 * the given Shift state, produces the keysym's character; otherwise the character itself is
 * expected. Letters map to their key in either case, so Z without Shift is still the key 'Z'.
 * Latin-1 characters with no key arrive as characters, while control ranges and characters beyond
 * Latin-1 are ignored.
 */
#include "platform/xhost/key_mapping.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

using xhost::KeyInput;
using xhost::KeyInputOfKeysym;
using Kind = KeyInput::Kind;

// The keysym X looks up for a key, the stand-in's Shift at that moment, and what the stand-in gets.
TEST(XKeyMapping, KeysymsBecomeTheKeysWhoseCharacterTheStandInGives) {
  // A row pairs the input, keysym and shift, with the expected kind and code. XK_exclam appears
  // twice: with Shift down it is the key '1', but with Shift up that key would give '1' instead of
  // '!', so the character is expected.
  struct Case {
    const char* what;
    unsigned long keysym;
    bool shift;
    Kind kind;
    // Read according to kind: a virtual-key number or a character code. The keysym 0x10000E0 is
    // 0x1000000 plus the code point, which leaves the character 0xE0.
    int code;
  } cases[] = {
      {"small letter", XK_a, false, Kind::VirtualKey, 'A'},
      {"capital under Shift", XK_Q, true, Kind::VirtualKey, 'Q'},
      {"capital under Caps Lock", XK_Z, false, Kind::VirtualKey, 'Z'},
      {"digit", XK_7, false, Kind::VirtualKey, '7'},
      {"digit under Shift (another layout)", XK_1, true, Kind::Character, '1'},
      {"shifted digit key", XK_exclam, true, Kind::VirtualKey, '1'},
      {"shifted digit character, Shift up", XK_exclam, false, Kind::Character, '!'},
      {"punctuation key", XK_semicolon, false, Kind::VirtualKey, 0xBA},
      {"punctuation under Shift", XK_colon, true, Kind::VirtualKey, 0xBA},
      {"tilde", XK_asciitilde, true, Kind::VirtualKey, 0xC0},
      {"Latin-1 letter with no key", XK_eacute, false, Kind::Character, 0xE9},
      {"Latin-1 sign", XK_section, true, Kind::Character, 0xA7},
      {"last Latin-1 character", XK_ydiaeresis, false, Kind::Character, 0xFF},
      {"Unicode keysym of a Latin-1 character", 0x10000E0, false, Kind::Character, 0xE0},
      {"Unicode keysym beyond Latin-1", 0x1000100, false, Kind::Ignored, 0},
      {"euro sign", XK_EuroSign, false, Kind::Ignored, 0},
      {"space under Shift", XK_space, true, Kind::VirtualKey, 0x20},
      {"return", XK_Return, false, Kind::VirtualKey, 0x0D},
      {"keypad enter", XK_KP_Enter, false, Kind::VirtualKey, 0x0D},
      {"backspace", XK_BackSpace, false, Kind::VirtualKey, 0x08},
      {"Shift-Tab", XK_ISO_Left_Tab, true, Kind::VirtualKey, 0x09},
      {"keypad digit under Num Lock", XK_KP_0, false, Kind::VirtualKey, 0x60},
      {"keypad nine", XK_KP_9, false, Kind::VirtualKey, 0x69},
      {"keypad seven without Num Lock", XK_KP_Home, false, Kind::VirtualKey, 0x24},
      {"keypad five without Num Lock", XK_KP_Begin, false, Kind::VirtualKey, 0x0C},
      {"keypad decimal", XK_KP_Decimal, false, Kind::VirtualKey, 0x6E},
      {"keypad delete", XK_KP_Delete, false, Kind::VirtualKey, 0x2E},
      {"keypad divide", XK_KP_Divide, false, Kind::VirtualKey, 0x6F},
      {"F1", XK_F1, false, Kind::VirtualKey, 0x70},
      {"F24", XK_F24, false, Kind::VirtualKey, 0x87},
      {"page up", XK_Prior, false, Kind::VirtualKey, 0x21},
      {"left arrow", XK_Left, false, Kind::VirtualKey, 0x25},
      {"left Alt", XK_Alt_L, false, Kind::VirtualKey, 0x12},
      {"right Control", XK_Control_R, false, Kind::VirtualKey, 0x11},
      {"right Shift", XK_Shift_R, true, Kind::VirtualKey, 0x10},
      {"Caps Lock", XK_Caps_Lock, false, Kind::VirtualKey, 0x14},
      {"Num Lock", XK_Num_Lock, false, Kind::VirtualKey, 0x90},
      {"Scroll Lock", XK_Scroll_Lock, false, Kind::VirtualKey, 0x91},
      {"Escape", XK_Escape, false, Kind::VirtualKey, 0x1B},
      {"AltGr level shift", XK_ISO_Level3_Shift, false, Kind::Ignored, 0},
      {"no symbol", 0, false, Kind::Ignored, 0},
      {"control range", 0x1F, false, Kind::Ignored, 0},
      {"delete character", 0x7F, false, Kind::Ignored, 0},
      {"C1 range", 0x9F, false, Kind::Ignored, 0},
  };
  for (const Case& c : cases) {
    // Puts the row's label into a failure message; EXPECT checks do not end the loop, so later
    // rows still run.
    SCOPED_TRACE(c.what);
    KeyInput in = KeyInputOfKeysym(c.keysym, c.shift);
    EXPECT_EQ(in.kind, c.kind);
    // For an ignored key only the kind counts; the 0 in those rows is never compared.
    if (c.kind != Kind::Ignored) EXPECT_EQ(in.code, c.code);
  }
}

}  // namespace
