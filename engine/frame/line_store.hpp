#pragma once
// The line store: the character grid in which the description lines of a run lie, shared in place
// with the editor's input text.
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

constexpr int kLoadStatusLoaded = 4;
constexpr int kLoadStatusCannotOpen = 1;
constexpr int kLoadStatusTooManyLines = 5;
constexpr int kLoadStatusLineTooLong = 6;

// Allocates lines x width characters and sets the shared input text up over them. False when the
// allocation failed (the store is then empty).
bool InitLineStore(int lines, int width);
int GetStoredLineCount();
void SetStoredLineCount(int count);
// Copies description line i (from 0, in editor order) into line; an i outside the run's lines
// gives a blank line.
void GetStoredLine(int i, FixedText<80>& line);
char* GetLineStoreBuffer();
int GetLineStoreCapacity();
int GetLineStoreWidth();
int GetLoadStatus();
void SetLoadStatus(int status);
void ReleaseLineStore();

}  // namespace tirmex
