#pragma once
// What solves of the start of a series outside the counted steps change of the run, given back when
// they end: the TIME register, the corrector's switches, the counts the listing reports and the way
// the run factorises.
#include <array>

#include "engine/analyses/integration_work.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

class RunAsFound {
 public:
  RunAsFound() : time_(VV(kTimeRegister)), way_(CurrentFactorisationWay()) {
    const IntegrationWork& d = IntegrationData;
    nextNewtonStep_ = d.nextNewtonStep;
    newIntegration_ = d.newIntegration;
    for (int k = 1; k <= kDcByTransientKind; ++k) {
      factorizations_[static_cast<std::size_t>(k)] = RUNCOM.factorizations(k);
      substitutions_[static_cast<std::size_t>(k)] = RUNCOM.substitutions(k);
    }
  }
  RunAsFound(const RunAsFound&) = delete;
  RunAsFound& operator=(const RunAsFound&) = delete;
  // A pivot of a short step (an inductor's L/h many times larger) can refuse the correction and
  // switch the run to dynamic pivoting: that switch is the short steps' alone, and the run goes on
  // as it would have without them.
  ~RunAsFound() {
    VV(kTimeRegister) = time_;
    IntegrationWork& d = IntegrationData;
    d.nextNewtonStep = nextNewtonStep_;
    d.newIntegration = newIntegration_;
    for (int k = 1; k <= kDcByTransientKind; ++k) {
      RUNCOM.factorizations(k) = factorizations_[static_cast<std::size_t>(k)];
      RUNCOM.substitutions(k) = substitutions_[static_cast<std::size_t>(k)];
    }
    RestoreFactorisationWay(way_);
  }

 private:
  double time_;
  FactorisationWay way_;
  int nextNewtonStep_ = 0, newIntegration_ = 0;
  std::array<int, kDcByTransientKind + 1> factorizations_{}, substitutions_{};
};

}  // namespace tirmex
