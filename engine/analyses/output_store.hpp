#pragma once
// The run's output lists as the analyses' own routines hold them (the list builder, the accessors,
// the variable names): other subsystems read them through engine/analyses/output_lists.hpp.
#include <string>
#include <vector>

#include "engine/analyses/output_lists.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

constexpr int kDumpFiles = 3;

// A growable list of presentations: the capacity is the array's size.
struct RecordList {
  RunArray<OutputRecord> records;
  int count = 0;
};

struct SlotLists {
  RunArray<AvailableOutput> available;
  int availableCount = 0;
  RecordList table, dump[kDumpFiles], video, events;
  int currentDump = 0;
};

// A matrix of the description as the element names read it.
struct MatrixNames {
  int rows = 0, cols = 0;
  std::string user, internal;  // 32 characters each
};

struct ACTableStore {
  bool allocated = false;
  int R = 0;
  int row = 0;
  RunArray<double> adjointRe, adjointIm;
  RunArray<RunArray<double>> rows;       // per AC table output, R x m doubles
  RunArray<RunArray<int>> columnLists;   // per AC table output, its m columns
  // Per AC table output the magnitude of each row, whatever its columns: a zero output's group
  // delay shows as undefined also without the MAGN column.
  RunArray<RunArray<double>> magnitudes;
  int filled = 0;  // rows stored since the block was prepared
};

struct PoleZeroEntry {
  double re = 0.0, im = 0.0;
  int exponent = 0;
};
struct PoleZeroStore {
  int n = 0;
  int T = -1;
  RunArray<RunArray<PoleZeroEntry>> rows;
};

struct OutputListStore {
  SlotLists slot[kOutputSlots];
  RecordList fft;
  RunArray<int> fftIndex;
  RunArray<double> dumpValues, dumpPrevious;
  RunArray<char> dumpLabels;  // 51 characters per entry
  RunArray<int> dumpLengths;
  // The run arrays the output code reads.
  double* vv = nullptr;
  double* x = nullptr;     // system variable 1 first
  double* xdot = nullptr;
  int D = 800;
  std::vector<MatrixNames> matrices;
  // Build state.
  int currentSlot = 0;
  int currentKind = 0;
  // Iteration cursors, one of each for the program.
  int tableCursor = 0, videoCursor = 0, dumpCursor[kDumpFiles] = {}, fftCursor = 0, connectionCursor = 0;
  ACTableStore acTable;
  PoleZeroStore poleZero;
};
extern OutputListStore OutputLists;

}  // namespace tirmex
