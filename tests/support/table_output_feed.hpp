#pragma once
// Table outputs fed to an analysis slot without a description's $OUT, for the tests of the printers
// that read them (the pole-zero listing from closed forms): each a voltage between two system
// variables (0 for ground) or, with the sensitivity flag, a sensitivity output that the listings
// skip. The pole-zero store is emptied.
#include <string>
#include <vector>

namespace tirmex {

struct StandInTableOutput {
  std::string label;
  int first = 0, second = 0;
  int sensitivity = 0;
};
void SetStandInTableOutputs(int k, std::vector<StandInTableOutput> outputs);

}  // namespace tirmex
