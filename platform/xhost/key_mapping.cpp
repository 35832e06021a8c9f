#include "platform/xhost/key_mapping.hpp"

#include <X11/keysym.h>

#include "platform/win32/window_manager.hpp"

namespace xhost {
namespace {

using w32::BYTE;

struct FixedKey {
  unsigned long keysym;
  BYTE vk;
};

// Keys whose virtual key does not depend on the layout: editing and cursor keys, the keypad's keys
// (digits only under Num Lock, which X already looked up), the modifiers and the locks. Space, tab,
// return and backspace type the same character whatever Shift says.
constexpr FixedKey kFixedKeys[] = {
    {XK_BackSpace, w32::VK_BACK},    {XK_Tab, w32::VK_TAB},          {XK_ISO_Left_Tab, w32::VK_TAB},
    {XK_KP_Tab, w32::VK_TAB},        {XK_Clear, w32::VK_CLEAR},      {XK_KP_Begin, w32::VK_CLEAR},
    {XK_Return, w32::VK_RETURN},     {XK_KP_Enter, w32::VK_RETURN},  {XK_Pause, w32::VK_PAUSE},
    {XK_Break, w32::VK_CANCEL},      {XK_Cancel, w32::VK_CANCEL},    {XK_Scroll_Lock, w32::VK_SCROLL},
    {XK_Escape, w32::VK_ESCAPE},     {XK_space, w32::VK_SPACE},      {XK_KP_Space, w32::VK_SPACE},
    {XK_Prior, w32::VK_PRIOR},       {XK_KP_Prior, w32::VK_PRIOR},   {XK_Next, w32::VK_NEXT},
    {XK_KP_Next, w32::VK_NEXT},      {XK_End, w32::VK_END},          {XK_KP_End, w32::VK_END},
    {XK_Home, w32::VK_HOME},         {XK_KP_Home, w32::VK_HOME},     {XK_Left, w32::VK_LEFT},
    {XK_KP_Left, w32::VK_LEFT},      {XK_Up, w32::VK_UP},            {XK_KP_Up, w32::VK_UP},
    {XK_Right, w32::VK_RIGHT},       {XK_KP_Right, w32::VK_RIGHT},   {XK_Down, w32::VK_DOWN},
    {XK_KP_Down, w32::VK_DOWN},      {XK_Select, w32::VK_SELECT},    {XK_Print, w32::VK_SNAPSHOT},
    {XK_Execute, w32::VK_EXECUTE},   {XK_Insert, w32::VK_INSERT},    {XK_KP_Insert, w32::VK_INSERT},
    {XK_Delete, w32::VK_DELETE},     {XK_KP_Delete, w32::VK_DELETE}, {XK_Help, w32::VK_HELP},
    {XK_Menu, w32::VK_APPS},         {XK_Super_L, w32::VK_LWIN},     {XK_Super_R, w32::VK_RWIN},
    {XK_KP_Multiply, w32::VK_MULTIPLY}, {XK_KP_Add, w32::VK_ADD},    {XK_KP_Separator, w32::VK_SEPARATOR},
    {XK_KP_Subtract, w32::VK_SUBTRACT}, {XK_KP_Decimal, w32::VK_DECIMAL}, {XK_KP_Divide, w32::VK_DIVIDE},
    {XK_Num_Lock, w32::VK_NUMLOCK},  {XK_Shift_L, w32::VK_SHIFT},    {XK_Shift_R, w32::VK_SHIFT},
    {XK_Control_L, w32::VK_CONTROL}, {XK_Control_R, w32::VK_CONTROL}, {XK_Caps_Lock, w32::VK_CAPITAL},
    {XK_Shift_Lock, w32::VK_CAPITAL}, {XK_Meta_L, w32::VK_MENU},     {XK_Meta_R, w32::VK_MENU},
    {XK_Alt_L, w32::VK_MENU},        {XK_Alt_R, w32::VK_MENU},
};

KeyInput VirtualKey(BYTE vk) { return KeyInput{KeyInput::Kind::VirtualKey, vk}; }

// The Latin-1 character of a keysym, -1 for none: the Latin-1 keysyms are their characters, and the
// Unicode keysyms (0x1000000 + code point) of the same characters count too.
int Latin1OfKeysym(unsigned long keysym) {
  if (keysym >= 0x1000000 && keysym <= 0x10000FF) keysym -= 0x1000000;
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return static_cast<int>(keysym);
  return -1;
}

}  // namespace

KeyInput KeyInputOfKeysym(unsigned long keysym, bool shiftHeld) {
  for (const FixedKey& k : kFixedKeys)
    if (k.keysym == keysym) return VirtualKey(k.vk);
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VirtualKey(static_cast<BYTE>(w32::VK_NUMPAD0 + (keysym - XK_KP_0)));
  if (keysym >= XK_F1 && keysym <= XK_F24) return VirtualKey(static_cast<BYTE>(w32::VK_F1 + (keysym - XK_F1)));
  int c = Latin1OfKeysym(keysym);
  if (c < 0) return KeyInput{};
  // Letters are their keys: the stand-in's Shift and Caps Lock follow X's, so they make the same case.
  if (c >= 'a' && c <= 'z') return VirtualKey(static_cast<BYTE>(c - 32));
  if (c >= 'A' && c <= 'Z') return VirtualKey(static_cast<BYTE>(c));
  BYTE vk = 0;
  bool shift = false;
  if (w32::KeyOfCharacter(static_cast<BYTE>(c), &vk, &shift) && shift == shiftHeld) return VirtualKey(vk);
  return KeyInput{KeyInput::Kind::Character, static_cast<BYTE>(c)};
}

}  // namespace xhost
