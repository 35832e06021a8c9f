#pragma once
// The names the user reads for the numbers under which a run knows its variables, nodes and
// outputs. The analyses' public names (SVNAME, VNAMES, MakeElementName, GetSystemVariableName) are
// declared in engine/analyses/analyses.hpp; the text of a name slot (VARTXT, GetVariableNameText)
// is the model's, engine/model/name_lists.hpp.

namespace tirmex {

// The display name and the label of a compiled output item w1..w7 (NUL-ended, 255 characters at
// most each; the label empty when the item has none).
void VARNAM(const int* item, char* name, char* label);
// The full name of a node with its model path ("0" for the reference node), NUL-ended.
void NODTXT(int node, char* text, int size);
const char* GetNodeNameText(int node);
// The element name of a matrix element's internal name ("M.(2,2)"), any other name copied; at most
// size - 1 characters and a NUL. Returns the length (0 for an element of no matrix).
int ElementName(const char* name, char* buffer, int size);

}  // namespace tirmex
