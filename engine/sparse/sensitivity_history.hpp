#pragma once
// The parameter sensitivities of the system variables while an integration runs: the state array
// (history sums during a step, then the sensitivities of the time derivatives), nine history levels
// (level 0 the current point) and the sensitivities that the post-processing pass stores. Variables
// k count from 0 (an absent variable, which reads as 0.0), parameters p from 1. The analyses size
// and clear it (integration_sensitivities.hpp); the solvers and the model's evaluation read and
// write it.
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

constexpr int kSensitivityHistoryLevels = 9;

struct IntegSensArrays {
  int N = 0;
  int P = 0;
  bool allocated = false;
  RunArray<double> state;    // P (k) + p - 1, k = 0 .. N
  RunArray<double> history;  // P (9 k + level) + p - 1
  RunArray<double> post;     // P (k - 1) + p - 1, k = 1 .. N + 1

  // The positions of the three arrays, -1 outside them: callers pass the codes they hold, and a code
  // beyond the run's variables must not reach past the arrays.
  long StateAt(int k, int p) const { return k >= 1 && k <= N && p >= 1 && p <= P ? long(P) * k + p - 1 : -1; }
  long HistoryAt(int k, int level, int p) const {
    return k >= 1 && k <= N && level >= 0 && level < kSensitivityHistoryLevels && p >= 1 && p <= P
               ? long(P) * (long(kSensitivityHistoryLevels) * k + level) + p - 1
               : -1;
  }
  long PostAt(int k, int p) const { return k >= 1 && k <= N + 1 && p >= 1 && p <= P ? long(P) * (k - 1) + p - 1 : -1; }
};
extern IntegSensArrays SensitivityHistory;

void PutSensHistory(double value, int k, int level, int p);
void PutStateSens(double value, int k, int p);
// dx/dp of a system variable at a history level (0 the current one); of its time derivative.
double GetSensHistory(int code, int level, int p);
double GetSensHistoryV(int v, int p);
double GetStateSens(int code, int p);
double GetStateSensV(int v, int p);
// The derivative that the post-processing pass stores, and reads back, for quantity k (from 1) and
// parameter p.
void PutPostSens(int quantity, int p, double value);
double GetPostSens(int k, int p);

}  // namespace tirmex
