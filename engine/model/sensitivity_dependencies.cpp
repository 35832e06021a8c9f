// The registers every compiled function depends on, through the functions it calls, and from them
// the sensitivity parameters each one depends on: worked out over the run's code at the hand-over,
// kept in the sensitivity store (engine/sparse/sensitivity_data.hpp).
#include "engine/model/sensitivity_dependencies.hpp"

#include <algorithm>
#include <vector>

#include "engine/evaluation/evaluation.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/sensitivity_data.hpp"

namespace tirmex {

namespace {

// A call word of a compiled function inside a body; stores and jumps lie further down.
constexpr int kLowestCallWord = -10000;

SensitivityStoreData& gS = SensitivityData;

int FunctionCount() { return std::max(RUNCOM.rangeTop(1) - RUNCOM.NSTF, 0); }

// The register indices that function f (from 0) refers to directly, the compiled functions it
// calls, and whether its body calls DEL.
void DirectReferences(int f, std::vector<int>& registers, std::vector<int>& callees, bool& delays) {
  registers.clear();
  callees.clear();
  delays = false;
  const int n = RUNCOM.NSTF + f + 1;
  if (!Table1<int, NWWCOD>::InRange(n)) return;
  const int h = KK(n);
  if (h < 0) {  // a table: the codes its entries refer to
    int code = 0, restart = 1;
    while (NextTableReference(-1 - h, code, restart) != 0)
      if (code > kRegisterAddressBase && code - kRegisterAddressBase <= gS.R) registers.push_back(code - kRegisterAddressBase);
    return;
  }
  if (h == 0 || !Table1<int, NWWCOD>::InRange(h)) return;
  const FunctionHead head(WordStore::Quiet(KK), h);
  const int last = std::min(head.End() - 1, NWWCOD);
  for (int p = std::max(head.BodyStart(), 1); p <= last; ++p) {
    const int w = KK(p);
    if (w > kRegisterAddressBase && w - kRegisterAddressBase <= gS.R) {
      registers.push_back(w - kRegisterAddressBase);
    } else if (w < 0 && w > kLowestCallWord && CodeRanges::IsCallWord(w)) {
      const int called = CodeRanges::FunctionOfCallWord(w);
      delays = delays || called == kFunctionDel;
      if (called > RUNCOM.NSTF && called - RUNCOM.NSTF <= gS.F) callees.push_back(called - RUNCOM.NSTF - 1);
    }
  }
}

class HiddenParameterBuilder {
 public:
  bool Run();

 private:
  enum Error { kTables = 1, kPool, kDependencyPool };
  static constexpr int kMessages[] = {0, 800, 801, 802};
  bool Fail(Error e) { return TraceErrorExit("GetHiddenParameters", e, kMessages[e]); }
};

// Every register a function reaches, through all the functions it calls whatever their numbers
// (a call of a later function counts as well), each once, ascending.
bool HiddenParameterBuilder::Run() {
  TraceEnter("GetHiddenParameters");
  const int F = gS.F;
  std::vector<std::vector<int>> direct(static_cast<std::size_t>(F)), calls(static_cast<std::size_t>(F));
  std::vector<char> delaysHere(static_cast<std::size_t>(F), 0);
  for (int f = 0; f < F; ++f) {
    bool delays = false;
    DirectReferences(f, direct[f], calls[f], delays);
    delaysHere[f] = delays ? 1 : 0;
  }
  if (!gS.hiddenCount.Allocate(F + 1L) || !gS.hiddenStart.Allocate(F + 1L) ||
      !gS.dependencyCount.Allocate(F + 1L) || !gS.dependencyStart.Allocate(F + 1L) || !gS.delays.Allocate(F + 1L))
    return Fail(kTables);
  std::vector<std::vector<int>> lists(static_cast<std::size_t>(F));
  std::vector<int> seen(static_cast<std::size_t>(F), -1), pending;
  long total = 0;
  for (int f = 0; f < F; ++f) {
    std::vector<int>& list = lists[f];
    list = direct[f];
    gS.delays(f) = delaysHere[f];
    // Functions call earlier ones, whose lists are complete by now; a later one is walked to its end.
    const bool earlier = std::all_of(calls[f].begin(), calls[f].end(), [f](int c) { return c < f; });
    if (earlier) {
      for (int c : calls[f]) {
        list.insert(list.end(), lists[c].begin(), lists[c].end());
        gS.delays(f) = gS.delays(f) | gS.delays(c);
      }
    } else {
      pending.assign(calls[f].begin(), calls[f].end());
      seen[f] = f;
      for (int c : pending) seen[c] = f;
      while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        list.insert(list.end(), direct[g].begin(), direct[g].end());
        gS.delays(f) = gS.delays(f) | delaysHere[g];
        for (int c : calls[g])
          if (seen[c] != f) {
            seen[c] = f;
            pending.push_back(c);
          }
      }
    }
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    total += static_cast<long>(list.size());
  }
  if (!gS.hiddenPool.Allocate(total + 1)) return Fail(kPool);
  long at = 0, parameters = 0;
  for (int f = 0; f < F; ++f) {
    gS.hiddenStart(f) = static_cast<int>(at);
    gS.hiddenCount(f) = static_cast<int>(lists[f].size());
    for (int r : lists[f]) {
      gS.hiddenPool(at++) = r;
      if (SensParameterIndex(kRegisterAddressBase + r) >= 0) ++parameters;
    }
    if (gS.delays(f) != 0) parameters += gS.P;
  }
  if (!gS.dependencyPool.Allocate(parameters + 1)) return Fail(kDependencyPool);
  TraceEnter("GetHiddenParameters");
  return true;
}

}  // namespace

bool GetHiddenParameters(const int& count) {
  gS.R = std::max(count, 0);
  gS.F = FunctionCount();
  HiddenParameterBuilder builder;
  return builder.Run();
}

// A function that reaches a DEL depends on every sensitivity parameter: its delayed values carry
// their derivatives from the history, whatever registers its own code names.
void BuildSensDependencies(int& longest) {
  longest = gS.P;  // a plain DEL component lists every parameter
  long at = 0;
  for (int f = 0; f < gS.F && gS.hiddenCount.Exists(); ++f) {
    gS.dependencyCount(f) = 0;
    gS.dependencyStart(f) = static_cast<int>(at);
    std::vector<int> list;
    for (int i = 0; i < gS.hiddenCount(f); ++i) {
      const int r = gS.hiddenPool(gS.hiddenStart(f) + i);
      if (r <= gS.R && SensParameterIndex(kRegisterAddressBase + r) >= 0) list.push_back(r);
    }
    if (gS.delays(f) != 0) {
      for (int j = 0; j < gS.P; ++j) list.push_back(gS.parameters(j) - kRegisterAddressBase);
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    for (int r : list) {
      if (!gS.dependencyPool.InRange(at)) break;
      gS.dependencyPool(at++) = r;
      ++gS.dependencyCount(f);
    }
    longest = std::max(longest, gS.dependencyCount(f));
  }
}

std::span<const int> HiddenParameters(int f) {
  const int i = f - RUNCOM.NSTF - 1;
  if (i < 0 || i >= gS.F || !gS.hiddenCount.Exists()) return {};
  return gS.hiddenPool.Stretch(gS.hiddenStart(i), gS.hiddenCount(i));
}

}  // namespace tirmex
