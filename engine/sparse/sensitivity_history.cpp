/*
 * Writes and reads parameter sensitivities in one shared record, where an index outside the arrays
 * drops the write and reads as 0.0.
 */
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

IntegSensArrays SensitivityHistory;

namespace {

IntegSensArrays& gSens = SensitivityHistory;

}  // namespace

void PutSensHistory(double value, int k, int level, int p) {
  // With P = 2, k = 1, level 3 and p = 2 this is 2 (9 + 3) + 1 = 25.
  const long at = gSens.HistoryAt(k, level, p);
  if (at >= 0) gSens.history(at) = value;
}
void PutStateSens(double value, int k, int p) {
  const long at = gSens.StateAt(k, p);
  if (at >= 0) gSens.state(at) = value;
}
double GetSensHistory(int k, int level, int p) {
  const long at = gSens.HistoryAt(k, level, p);
  return at >= 0 ? gSens.history(at) : 0.0;
}
double GetStateSens(int k, int p) {
  const long at = gSens.StateAt(k, p);
  return at >= 0 ? gSens.state(at) : 0.0;
}
double GetSensHistoryV(int k, int p) { return GetSensHistory(k, 0, p); }
double GetStateSensV(int k, int p) { return GetStateSens(k, p); }

void PutPostSens(int k, int p, double value) {
  // Here k = 1 sits at the very start and N + 1 is still accepted, unlike in the other two arrays.
  const long at = gSens.PostAt(k, p);
  if (at >= 0) gSens.post(at) = value;
}
double GetPostSens(int k, int p) {
  const long at = gSens.PostAt(k, p);
  return at >= 0 ? gSens.post(at) : 0.0;
}

}  // namespace tirmex
