#pragma once
// Check boxes bound to a caller's integer: a small sunken square that a click turns on or off. They
// share the text fields' event filter, which hands them their events. Numbered in creation order,
// never freed; a hidden one is taken again by the next creator with the same parent.
#include <array>

#include "gui/xlayer/x_types.hpp"

namespace tirmex {

constexpr int kMaxCheckBoxes = 99;

struct CheckBoxRecord;
// Called with the new value before the bound integer takes it.
using CheckBoxProc = void (*)(int value, CheckBoxRecord* record);

struct CheckBoxRecord {
  xl::Window window = 0;
  xl::Window parent = 0;
  int active = 0;
  int value = 0;  // 0 or 1
  int x = 0, y = 0, width = 0, height = 0;
  int focusSlot = 0;
  int inRing = 0;
  int* bound = nullptr;
  CheckBoxProc callback = nullptr;
};

const CheckBoxRecord* FindCheckBoxRecord(int box);
// -1 when 99 check boxes exist and none is reusable.
int CreateCheckBox(xl::Display display, xl::Visual* visual, xl::Window parent, int x, int y, int size, int focusSlot,
                   int inRing, int* bound, CheckBoxProc callback);
int CheckBoxAt(const xl::XEvent* event);
void CheckBoxEvent(xl::XEvent* event);
void ToggleCheckBox(int box, int eventType);
void HideCheckBox(int box);
void DrawCheckBoxFrame(int box);
void DrawCheckBoxFace(int box, int pressed);

// A new window session: no check boxes.
void ResetCheckBoxes();

}  // namespace tirmex
