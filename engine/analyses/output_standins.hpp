#pragma once
// Stand-in table outputs until the output lists are built from the descriptions' $OUT: the
// pole-zero analysis and the state equations read them through TableOutputCount,
// GetTableOutputLabel and GetACOutputPair. Each is a voltage between two system variables (0 for
// ground) or, with the sensitivity flag, a sensitivity output that the listings skip.
#include <string>
#include <vector>

namespace tirmex {

struct StandInTableOutput {
  std::string label;
  int first = 0, second = 0;
  int sensitivity = 0;
};
// The table outputs of analysis kind k (1 to 4); the pole-zero store is emptied.
void SetStandInTableOutputs(int k, std::vector<StandInTableOutput> outputs);

}  // namespace tirmex
