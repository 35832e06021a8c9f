#pragma once
// The set-up of a run's equation system, between input decoding and the sparse Jacobian: the
// impedance branches enter the branch graph (a loop of them is refused), the Jacobian's pattern is
// marked and ordered, the code is reorganised, and the system is handed over to the engine-side
// description. It calls the model processing, the solvers and the analyses alike, so it lives with
// the run driver, which may call every layer.
#include <span>

namespace tirmex {

// noDescription: 1 while input decoding has not met the description section. True when the run
// may go on; false after an error, and after the set-up when "-stop" was given.
bool matri(int& noDescription);
// The branch graph and its loop check, the pattern marks, the ordering and its statistics.
void MATRIX();

// The hand-over of the equation system to the engine-side description: the words the set-up
// passes, in the order the description reads them.
struct HandOverArguments {
  double* registers = nullptr;              // 1: VV(1)
  double* x = nullptr;                      // 2: the engine's variable values, element 1 first
  double* xdot = nullptr;                   // 3: their time derivatives
  const double* acParameters = nullptr;     // 4: the AC analysis parameter row
  const double* intervalRecords = nullptr;  // 5: the output channels, 7 words each
  int* analysisKind = nullptr;              // 8: IMODE
  int dcMethod = 0;                         // 9: the DC integration set-up only for 5
  const int* analysisRequests = nullptr;    // 10: KOMAND(1 .. 4)
  const int* sensitivityCounts = nullptr;   // 11: four counts
  const int* sensitivitySpecifications = nullptr;  // 12
  int registerCount = 0;                    // 13: VV entries in use
  int N = 0;                                // 14: the order of the equation system
  int delayList = 0;                        // 15: position of the delay list in KK, 0 for none
  int matrixGroups = 0;                     // 17
  int V = 0;                                // 18: named variables, the explicit ones included
  int namedRegisters = 0;                   // 19
  int capacity = 400;                       // 20
  int D = 800;                              // 21: the derivative code offset
  int firstRegisterName = 0;                // 22
  int IPCOMP = 0;                           // 23
  int outputWords[4] = {};                  // 27, 25, 31, 24: handed to GetOutputs in this order
  int IPFFT = 0;                            // 26
  int IPPATH = 0;                           // 28
  const int* IPPOST = nullptr;              // 29: four rows of 5 words (DC, transient, periodic, AC)
  int IPSYS = 0;                            // 30
  std::span<const int> matrixStart;         // 32: per group the starting component, or a register address
  std::span<const int> matrixCols;          // 33
  std::span<const int> matrixRows;          // 34
  std::span<const int> matrixComputed;      // 35
  std::span<const int> matrixConnections;   // 36: K
  std::span<const int> matrixPostMark;      // 37: negative for a matrix computed by post-processing
  int largestElementCount = 0;              // 38: E
  int largestStackDepth = 0;                // 39
  int integrationCount = 0;                 // 40
  int acCountA = 0, acCountB = 0;           // 41, 42
  int maximumOrder = 0;                     // 43
  int NINTVL = 0;                           // 44
  const char* matrixNames = nullptr;        // 45: 32 characters per matrix
  const char* matrixSecondNames = nullptr;  // 46
};
// Hands the system over; a failure has recorded its message and left the run status negative.
void data2c(const HandOverArguments& a);
// The AC analysis's point count from the two element counts (arguments 41 and 42): 1 for none,
// else 2^(t + 1) + 5 with t the integer part of log2 of their sum + 0.1.
int HandOverAcSize(int a, int b);

}  // namespace tirmex
