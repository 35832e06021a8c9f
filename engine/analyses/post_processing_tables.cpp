// The branch currents that the post-processing statements of each analysis read: per analysis
// kind the pairs (target register, register of the element whose current is wanted), built once per
// run, and the iterator that the post-processing pass walks before every evaluation.
#include <algorithm>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_arrays.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

namespace {

constexpr int kIppostWords = 5;      // per analysis kind
constexpr int kReferenceHeadAt = 4;  // the word of the branch-current pairs
constexpr int kPostKinds = kAcKind;
// PostProc's error by local index.
enum PostProcError { kNoRoomForPairs = 1 };  // 830: a kind's pairs
constexpr int kNoRoomForPostMessage = 830;

struct PostProcessingPair {
  int target = 0;            // the register code that receives the current
  int componentAddress = 0;  // the register of the element whose current it is
};

struct PostProcessingTables {
  int count[kPostKinds] = {};
  RunArray<PostProcessingPair> pairs[kPostKinds];
  int cursor = 0;  // one for all kinds: a pass reads its table to the end
  RunArray<double> currentPartials;
};
PostProcessingTables gP;

}  // namespace

bool PostProc(const int* ippostRows, const int& ipcomp) {
  TraceEnter("PostProc");
  FreePostProcessingTables();
  const ComponentList components(WordStore::Quiet(KK), ipcomp);
  const int n = components.Exists() ? std::max(components.Count(), 0) : 0;
  for (int k = 0; k < kPostKinds && ippostRows != nullptr; ++k) {
    const int p = ippostRows[kIppostWords * k + kReferenceHeadAt - 1];
    if (p <= 0 || !Table1<int, NWWCOD>::InRange(p)) continue;
    // An odd word count leaves its last word without a partner.
    const int m = std::max(KK(p), 0) / 2;
    if (m == 0) continue;
    if (!gP.pairs[k].Allocate(m)) return TraceErrorExit("PostProc", kNoRoomForPairs, kNoRoomForPostMessage);
    for (int i = 0; i < m; ++i) {
      const long at = static_cast<long>(p) + 1 + 2L * i;
      const int a = Table1<int, NWWCOD>::InRange(at) ? KK(at) : 0;
      const int b = Table1<int, NWWCOD>::InRange(at + 1) ? KK(at + 1) : 0;
      // A pair that names no component of the list gets no current.
      const int address = a >= 1 && a <= n ? components.LastWord(a) : 0;
      gP.pairs[k](i) = PostProcessingPair{b, address};
    }
    gP.count[k] = m;
  }
  TraceEnter("PostProc");
  return true;
}

bool NextPostValue(int kind, double& value, double* derivatives) {
  value = 0.0;
  const int k = kind - 1;
  if (k < 0 || k >= kPostKinds || gP.cursor >= gP.count[k]) {
    gP.cursor = 0;
    return false;
  }
  const PostProcessingPair& pair = gP.pairs[k](gP.cursor++);
  if (pair.componentAddress == 0) return true;
  // The current's derivatives by every parameter the kind solves for, and the register's partials
  // by every parameter of the run, come into buffers wide enough for them.
  const int slot = k;
  const int wanted = std::clamp(SensitivityColumns(kind), 0, kSensitivityParameterEntries);
  const long width = std::max<long>({wanted, Description.P, 1});
  if (gP.currentPartials.Size() < width && !gP.currentPartials.Allocate(width)) return true;
  gP.currentPartials.Fill(0.0);
  double registerValue = 0.0;
  value = ComputeBranchQuantities(registerValue, GetSensValueBuffer(), gP.currentPartials.Data(), pair.componentAddress,
                                  slot);
  for (int j = 0; j < wanted && derivatives != nullptr; ++j)
    derivatives[j] = j < gP.currentPartials.Size() ? gP.currentPartials(j) : 0.0;
  return true;
}

void FreePostProcessingTables() { gP = PostProcessingTables{}; }

}  // namespace tirmex
