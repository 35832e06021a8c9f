// What a failed solve's last evaluation left not a finite number. No evaluation tests its own
// product of factor and function: a value past the largest double spreads through the solution
// until the solver gives up, and only then is the description searched, once, for where it arose.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "platform/edit_descriptors.hpp"

namespace tirmex {

namespace {

constexpr std::string_view kNetwork = "$NETWORK: ";
constexpr int kExplicitNotFinite = 1, kNotFiniteMessage = 515;

EngineDescription& S() { return Description; }

// Variable code c (a time derivative from 801) is finite in the bound vectors.
bool VariableFinite(int c) { return std::isfinite(BoundVariableValue(c)); }

// The value and the derivatives that record r holds are finite.
bool RecordFinite(const EngineDescription::ComponentRecord& r) {
  const EngineDescription& d = S();
  if (!std::isfinite(r.value)) return false;
  for (int k = 0; k < r.connectionCount; ++k)
    if (d.derivativePool.InRange(r.derivatives + k) && !std::isfinite(d.derivativePool(r.derivatives + k)))
      return false;
  return true;
}

// The variables record r reads are finite: what it holds is then its own.
bool InputsFinite(const EngineDescription::ComponentRecord& r) {
  const EngineDescription& d = S();
  for (int k = 0; k < r.connectionCount; ++k) {
    if (!d.codePool.InRange(r.connectionCodes + k)) continue;
    const int v = d.codePool(r.connectionCodes + k);
    const bool derivative = d.flagPool.InRange(r.connectionFlags + k) && d.flagPool(r.connectionFlags + k) != 0;
    if (!VariableFinite(derivative ? TimeDerivativeCode(v) : v)) return false;
  }
  return true;
}

// The explicit variable that the k-th definition (in evaluation order) computes, 0 for none.
int ExplicitVariableOf(int k) {
  const int i = ExplicitVariables.IEXLST(k);
  const ComponentList components;
  return i > 0 ? components.Record(i).Connection(1) : 0;
}

// The value explicit variable v holds (0 for none).
double ExplicitValue(int v) {
  const int index = v - RUNCOM.NSYSV;
  if (index < 1 || index > kMaxSystemVariables) return 0.0;
  const int e = ExplicitVariables.IEXIDX(index);
  return e >= 1 && e <= ExplicitVariables.NEXPL ? ExplicitVariables.EXVAL(e) : 0.0;
}

bool ExplicitFinite(int v) {
  if (!std::isfinite(ExplicitValue(v))) return false;
  for (const double d : ExplicitVariableDerivatives(v))
    if (!std::isfinite(d)) return false;
  return true;
}

bool ExplicitInputsFinite(int v) {
  for (const int c : ExplicitVariableDependencies(v))
    if (!VariableFinite(c)) return false;
  return true;
}

std::string VariableText(int v) {
  char name[kSystemVariableNameWidth + 1] = {};
  const int n = SystemVariableName(v, name);
  return std::string(kNetwork) + std::string(name, static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string RecordText(const EngineDescription::ComponentRecord& r) {
  return std::string(kNetwork) + RegisterElementText(r.registerAddress);
}

// Where the analysis has a time, the time of the last evaluation.
std::string AtTime() {
  return IsTimeDomain(RUNCOM.IMODE) ? " at TIME=" + platform::EditE(VV(kTimeRegister), 12, 5, 1) : std::string();
}

}  // namespace

std::string NonFiniteElement() {
  // The explicit variables are computed first, in their order, then the components.
  int firstVariable = 0;
  for (int k = 1; k <= ExplicitVariables.NEXPL; ++k) {
    const int v = ExplicitVariableOf(k);
    if (v == 0 || ExplicitFinite(v)) continue;
    if (ExplicitInputsFinite(v)) return VariableText(v);
    if (firstVariable == 0) firstVariable = v;
  }
  const EngineDescription& d = S();
  const EngineDescription::ComponentRecord* firstRecord = nullptr;
  for (int g = 1; g <= d.groupCount && d.groups.InRange(g); ++g) {
    const EngineDescription::ComponentGroup& G = d.groups(g);
    for (int j = 0; j < G.recordCount && d.records.InRange(G.records + j); ++j) {
      const EngineDescription::ComponentRecord& r = d.records(G.records + j);
      // A stamp's register is its factor's, a matrix's values are its group's.
      if (r.coefficientMatrix > 0 || r.matrixGroup >= 0 || RecordFinite(r)) continue;
      if (InputsFinite(r)) return RecordText(r);
      if (firstRecord == nullptr) firstRecord = &r;
    }
  }
  if (firstVariable != 0) return VariableText(firstVariable);
  return firstRecord != nullptr ? RecordText(*firstRecord) : std::string();
}

std::string NonFiniteContext() {
  const std::string element = NonFiniteElement();
  return element.empty() ? std::string(" ") : element + " not a finite number" + AtTime();
}

bool ExplicitValuesFinite() {
  for (int k = 1; k <= ExplicitVariables.NEXPL; ++k) {
    if (std::isfinite(ExplicitValue(ExplicitVariableOf(k)))) continue;
    ERRMSG(kExplicitNotFinite, kNotFiniteMessage, "Value not a finite number" + AtTime());
    ERRCOM.statementReference = ComponentList().RecordPosition(ExplicitVariables.IEXLST(k));
    return false;
  }
  return true;
}

}  // namespace tirmex
