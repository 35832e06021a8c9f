#pragma once
// The output lists of a run: per analysis slot the distinct quantities computed once per output
// point (the available outputs) and the presentations that name them (table, dump, video and
// event-detection records, and the spectrum's list), built once per run by the hand-over of the
// equation system and read by the analyses, their printers and the dump and display writers only
// through the accessors below. Slots are named by the analysis kind k = slot + 1 (1 DC, 2
// transient, 3 periodic, 4 AC, 5 description, 6 spectrum); positions count from 1.
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The six AC columns of an AC output: real part, imaginary part, magnitude, angle, dB, group delay.
constexpr int kACColumns = 6;

struct ACOutputRecord {
  double column[kACColumns] = {};
  RunArray<double> sens;  // 6 x P: column c (from 0) of parameter j (from 0) at 6 j + c
  double rounding = 0.0;  // a real part, imaginary part or magnitude this small is 0 but for the solve's rounding
};

// What a relative sensitivity of column c (from 0) of a real part, imaginary part or magnitude is
// taken against: the column's value, or 0 (no relative sensitivity) when that value is 0 up to
// rounding; a resonance's imaginary part of 2.7E-16 would otherwise give one of -7E+15.
inline double ACRelativeBase(const ACOutputRecord& r, int c) {
  const double v = r.column[c];
  return c <= 2 && v >= -r.rounding && v <= r.rounding ? 0.0 : v;
}
// Whether the angle and the level (columns 3 and 4 from 0) of an output are defined: not where its
// magnitude is 0 up to rounding, where a relative sensitivity of either has no meaning.
inline bool ACPhaseDefined(const ACOutputRecord& r) { return ACRelativeBase(r, 2) != 0.0; }

struct AvailableOutput {
  double value = 0.0;
  double value2 = 0.0;   // the branch current behind a register quantity
  RunArray<double> sens, sens2;
  int adr1 = 0, adr2 = 0;
  ACOutputRecord ac;     // the AC slot's only
};

struct ConnectionList {
  int count = 0;
  RunArray<int> ids;
  RunArray<RunArray<char>> nodes, names, texts1, texts2;
};

struct OutputRecord {
  int out_id = 0;
  int sens_id = 0;
  int path = 0;
  int columns = 0;
  int type = 0;
  RunArray<char> name, lab;  // NUL-ended
  RunArray<ConnectionList> connections;  // one element for an output of all connections of a node
};

// Read access for the analyses' own tests and diagnostics.
int AvailableOutputCount(int k);
AvailableOutput* GetAvailableOutput(int k, int i);  // i from 1; null outside
const OutputRecord* GetTableOutput(int k, int i);
const OutputRecord* GetVideoOutput(int k, int i);
const OutputRecord* GetDumpOutput(int k, int j, int i);
const OutputRecord* GetEventOutput(int k, int i);  // pair e at 2e - 1 and 2e
int FFTOutputCount();
const OutputRecord* GetFFTOutput(int i);

// The label of a record: the user's label, or the name with its sensitivity and AC column
// decorations; column := the single selected AC column (1 to 6) or 0. Returns the length.
int BuildOutputLabel(const OutputRecord& record, int slot, char* buffer, int size, int& column);
double OutputRecordValue(const OutputRecord& record, int slot);
double ACRecordValue(const OutputRecord& record, int c);

// Counts, labels and iterators of the analyses (TableOutputCount, GetTableOutputLabel and the AC
// and pole-zero accessors of the pole-zero analysis are in engine/analyses/analyses.hpp). Label
// buffers hold at least 256 bytes and receive NUL-ended texts.
int VideoOutputCount(int k);
int VideoOutputLabel(int k, int i, int& column, char* buffer);
int DumpOutputCount(int k, int j);
int DumpOutputLabel(int k, int j, int i, int& column, char* buffer);
int EventOutputName(int k, int e, int h, char* buffer);
int NextTableOutputValue(int k, double& value);
int NextVideoOutputValue(int k, double& value);
int NextDumpOutputValue(int k, int j, double& value);
int NextFFTOutputValue(double& value);
// The connection record of the table output just read: id, the lengths and texts of its register
// name, branch text, path text and opposite node; 1, or 0 at the end of its connections.
int NextTableConnection(int k, int& id, int* lengths, char* t1, char* t2, char* t3, char* t4);
int ACColumnList(int k, int i, int* columns);
int FFTTableIndices(int* indices);
int FFTVideoIndices(int* indices, int* columnCounts);
int FFTDumpIndices(int j, int* indices, int* columnCounts);

// Evaluation at an output point.
void EvaluateAvailableOutputs(int k);
// The evaluated outputs of slot k (values and parameter derivatives) into one vector, and back: a
// point written later than it was evaluated writes what it held.
void SaveAvailableOutputs(int k, std::vector<double>& values);
void RestoreAvailableOutputs(int k, const std::vector<double>& values);
bool ACBranchCurrent(int a, double& re, double& im);

// The AC table rows of a block of R frequencies for N equations: the count of AC table outputs, -1
// when memory fails.
int InitACTableStore(int R, int N);
void StoreACTableRow();
int GetACTableRow(int i, int r, int* flags, double* values);
// The rows stored since InitACTableStore, and the magnitude of output i in row r (from 0).
int ACTableRowsStored();
double ACTableRowMagnitude(int i, int r);
// The adjoint columns handed to the AC output code (N + 1 doubles each; null before the store).
double* ACAdjointColumn(int part);

// Hands one value record of dump file j of kind k (first value first) to the dump writer.
void WriteDumpValues(int channel, int k, int j, double first);
void WriteDumpLabel(int channel, const char* label);
// A dump of every list through the diagnostic sink.
void Showout();

}  // namespace tirmex
