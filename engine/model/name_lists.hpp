#pragma once
// The names of a run's system variables and model paths: the path list (one record per chain of
// model references in which components and variables were expanded) and the variable list (per
// variable its kind and the (path, name) pairs under which it is known), built by the hand-over of
// the equation system from the lists the model expansion left in KK and released with the run's
// storage. The printable names of variables, the expansion of outputs over every variable of a
// kind and the branch quantities of elements rest on them.
#include <span>
#include <string_view>

#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// One model path: its reference names, outermost first, each followed by "(" (X1(X2( for reference
// X2 within reference X1), the name of its model, and its number of levels. The two texts are
// NUL-ended and live in the list's buffers.
struct PathRecord {
  long name = 0;  // offset in the name buffer
  long text = 0;  // offset in the text buffer
  int count = 0;
};

// One variable: its kind (1 node voltage "V(", 2 branch current "I(", 3 auxiliary "%", 4 "T(",
// 5 "Q(") and its members (path index, name index), the first one its own name.
struct VariableGroupRecord {
  int kind = 0;
  int count = 0;
  long keys = 0;    // offset of its first member in the key and value arrays
};

struct NameListStore {
  RunArray<PathRecord> paths;  // 1 .. pathCount
  int pathCount = 0;
  RunArray<char> textBuffer, nameBuffer;
  RunArray<VariableGroupRecord> groups;  // 0 .. V
  int V = 0;
  RunArray<int> keys, values;
  // Scratch of the branch quantities: the codes and derivatives of one element's connections.
  RunArray<int> scratchCodes;
  RunArray<double> scratchValues;
  double* vv = nullptr;    // VV(1)
  double* x = nullptr;     // the engine's variable values, element 1 first
  double* xdot = nullptr;  // their time derivatives
  int registerCount = 0;
  int D = 800;
};
extern NameListStore NameLists;

// Builds the path list from the list at ippath in KK. False after message 810, 811 or 812.
bool PathList(double* vv, double* x, double* xdot, const int& ippath);
// Builds the variable list of the V + 1 groups of the list at ipsys in KK. False after 813 or 814.
bool VariableList(const int& ipsys, const int& V, const int& D, const int& registerCount);
void FreeNameLists();

// The first path (1 .. n) whose name is exactly text, 0 when none.
int FindPathByName(const char* text);
// The name of the model of path p; the empty text for a path outside the list.
const char* GetPathTextPtr(int p);
// Copies path p's name into buffer (at most size - 1 characters and a NUL) and returns its number
// of levels; 0, with the buffer untouched, for a path outside the list.
int GetPathName(int p, char* buffer, int size);
// The name index of the member of group g whose path is key; when none, key becomes the first
// member's path and its name index is returned.
int LookupVariableMember(int g, int& key);
// Turns an output request for every variable of a kind into single output items: kinds 2, 5 and 7
// over the elements' registers, the others over the variable groups (6: all kinds). pathFilter 0
// takes every path.
void ExpandAllOutputs(int kind, int pathFilter, int extra);
// The current of the element behind register address a (0 for none); value := the register's value,
// partials its parameter partials, currentPartials the current's sensitivities for analysis slot s.
double ComputeBranchQuantities(double& value, double* partials, double* currentPartials, int a, int slot);
// A name of the compiler's name store that an internal variable carries ("####..."), which the
// listings show as kInternalVariableName.
constexpr const char* kInternalVariableName = "*INTVAR*";
bool IsInternalName(std::string_view text);
// The text of name slot `slot` as the listings show it: "0" for slot 0, kInternalVariableName for
// an internal variable, NUL-ended, at most size - 1 characters; GetVariableNameText the same in a
// text of its own (at most 255 characters, overwritten by the next call).
void VARTXT(int slot, char* text, int size);
const char* GetVariableNameText(int slot);
// The display name of an element for messages: a register (kind 9) or a component; the result is
// the register index, the text is NUL-ended after length characters.
int INSNAM(int code, int kind, std::span<char> text, int& length);

}  // namespace tirmex
