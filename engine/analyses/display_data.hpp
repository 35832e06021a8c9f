#pragma once
// The engine's data of the real-time display: the keyed display store that equation generation
// fills with the run's sweep and ACCEPT definitions, and the data of the five display windows (1 DC
// sweep, 2 transient, 3 periodic steady state, 4 AC, 5 spectrum) that the window side reads and
// changes through the bridge's wrappers.
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// ---------------------------------------------------------------------------------------------
// Keyed display store (one run's records; emptied when equation generation starts storing).
constexpr int kDisplayNameBytes = 256;
constexpr int kDisplayKeys = 4;

void ClearDisplayStore();
void StoreDefaultRecord(const double* values, const int& integer, const char* name);
void StoreKeyedRecord(const double* values, const int& integer, const int& key, const char* name);
void AddKeyedListEntry(const int& capacity, const int& integer, const int& key, const char* name);
int KeyedListCount(const int& key);
// name receives at most kDisplayNameBytes bytes.
void GetKeyedListEntry(const int& key, const int& j, int& integer, char* name);
int GetDefaultRecord(double* values, int& integer, char* name);
int GetKeyedRecord(const int& key, double* values, int& integer, char* name);
int StoreChanged();

// ---------------------------------------------------------------------------------------------
// Display data.
constexpr int kDisplayWindows = 5;
constexpr int kDisplayCurves = 5;  // entry 1 the x-axis, 2 .. 5 the curves
constexpr int kDisplayParameters = 10;
constexpr int kDisplayNameChars = 25;  // 24 characters and a NUL
constexpr int kDisplayLabelChars = 50;
constexpr float kNoLimit = 1e37f;

struct DisplayWindowData {
  int NC = 0;
  Table1<float, kDisplayCurves> LO, HI;
  int XAXIS = 0, LOGX = 0;
  Table1<int, 6> flags;
  Table1<FixedText<kDisplayLabelChars>, kDisplayCurves> LABEL;
};

struct DisplayAnalysisData {
  int NPAR = 0;
  Table1<int, kDisplayParameters> IDX;
  Table1<double, kDisplayParameters> VAL;
  Table1<FixedText<kDisplayNameChars>, kDisplayParameters> PNAME;  // NUL-ended when shorter
  double start = 0, stop = 0, step = 0, factor = 0;
  int count = 0;
  double SWVAL = 0;
  int SWIDX = 0;
  int stepNumber = 0;
  FixedText<kDisplayNameChars> SNAME;
};

struct DisplayDataRecord {
  int cw = 0;
  float period = 1e38f;
  Table1<DisplayWindowData, kDisplayWindows> window;
  Table1<DisplayAnalysisData, kDisplayKeys> analysis;
  int parameterSetFlag = 0;
  Table1<FixedText<80>, 3> titles;  // the heading lines copied by RUNHED
};
extern DisplayDataRecord DisplayData;

void CVIDEO();
void DSPWIN(int& xaxis, int& logx, int* flags);
void DSPRNG(char* name, int& count, double* sweep);
void DSPPAR(char* names, int size, int& count, double* values);
void DSPCRV(char* labels, int size, int& count, float* lo, float* hi, float& period);
void DSPPST(const double* values, const int& flag);
void DSPSTX(const int& step, const double& value);
void COLHED();
void AXRANG(const int& n, const double& xmin, const double& xmax, double& lo, double& hi);
// The decades of a logarithmic axis over xmin..xmax; false when the range is not on the positive side.
bool AXSCAL(const double& xmin, const double& xmax, int& loExp, int& hiExp);

}  // namespace tirmex
