/*
 * Answers output queries as empty lists would: counts and results are 0, and the column, label,
 * value, id and lengths are cleared, while the four connection texts stay untouched.
 */
#include "engine/analyses/output_access.hpp"

namespace tirmex {

int DumpOutputCount(const int&, const int&) { return 0; }
int DumpOutputLabel(const int&, const int&, const int&, int& column, char* buffer) {
  column = 0;
  buffer[0] = '\0';
  return 0;
}
int NextTableOutputValue(const int&, double& value) {
  value = 0.0;
  return 0;
}
int NextTableConnection(const int&, int& id, int* lengths, char*, char*, char*, char*) {
  id = 0;
  for (int i = 0; i < 4; ++i) lengths[i] = 0;
  return 0;
}
void EvaluateAvailableOutputs(const int&) {}
void WriteDumpValues(const int&, const int&, const int&, const double&) {}
void WriteDumpLabel(int, const char*) {}

}  // namespace tirmex
