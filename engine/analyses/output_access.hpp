#pragma once
// The output accessors that the printers and the dump files read, until the output lists of the run
// are built: every list is empty (the stand-ins in output_access_standins.cpp). The table outputs'
// count and labels are the stand-ins of analyses.hpp.
namespace tirmex {

int DumpOutputCount(const int& k, const int& j);
int DumpOutputLabel(const int& k, const int& j, const int& i, int& column, char* buffer);
int NextTableOutputValue(const int& k, double& value);
int NextTableConnection(const int& k, int& id, int* lengths, char* t1, char* t2, char* t3, char* t4);
void EvaluateAvailableOutputs(const int& k);
void WriteDumpValues(const int& channel, const int& k, const int& j, const double& first);
void WriteDumpLabel(int channel, const char* label);

}  // namespace tirmex
