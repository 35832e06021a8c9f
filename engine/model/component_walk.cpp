// jaceval: the walk over one evaluation list of the engine-side description. Each group is
// evaluated by the function evaluator (the AC form in an AC analysis, the matrix evaluator for a
// computed matrix), its values and derivatives go into its records, and the records evaluated are
// listed for the stamping that follows. Conditions skip the next group, jump groups move the walk.
#include <algorithm>
#include <cstdio>

#include "engine/evaluation/evaluation.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/model.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/sensitivity_history.hpp"

namespace tirmex {

namespace {

constexpr int kEchoStep = 50;
constexpr int kListFull = 213;  // the evaluated-record list, or a walk that never ends

EngineDescription& S() { return Description; }
int IndexOfAddress(int a) { return a - kRegisterAddressOffset - 1; }

// The echo count of the last class list (the post-processing lists leave it as it was).
int gEchoCount = 0;

}  // namespace

// The bound vectors live in the description, so that its release forgets them with the rest.
std::span<double> BoundSolution() {
  if (S().x == nullptr) return {};
  return {S().x, static_cast<std::size_t>(S().xCount > 0 ? S().xCount : kSystemVariableCapacity)};
}
std::span<double> BoundSolutionDerivatives() {
  if (S().xdot == nullptr) return {};
  return {S().xdot, static_cast<std::size_t>(S().xdotCount > 0 ? S().xdotCount : kSystemVariableCapacity)};
}

namespace {

double Element(std::span<const double> v, int i) {
  return i >= 1 && static_cast<std::size_t>(i) <= v.size() ? v[static_cast<std::size_t>(i - 1)] : 0.0;
}

// The branch condition group g takes in this walk.
void NoteConditionBranch(int g, signed char branch) {
  EngineDescription& d = S();
  if (g < 0) return;
  const std::size_t at = static_cast<std::size_t>(g);
  if (at >= d.conditionBranch.size()) {
    d.conditionBranch.resize(at + 1, 0);
    d.conditionWalk.resize(at + 1, 0);
  }
  d.conditionBranch[at] = branch;
  d.conditionWalk[at] = d.walkCount;
}

// The analysis kind the engine runs (the word the hand-over recorded).
int AnalysisKind() { return S().analysisKindWord != nullptr ? *S().analysisKindWord : RUNCOM.IMODE; }

class ListWalk {
 public:
  ListWalk(int mode, int derivativesFlag, int parametersFlag)
      : mode_(mode), derivatives_(derivativesFlag), parameters_(parametersFlag) {}
  bool Run();

 private:
  enum WalkError { kEvaluation = 0, kRecordListFull = 1, kEndlessWalk = 2 };
  bool Fail(WalkError error) {
    Replay();
    TraceErrorExit("jaceval", error, error == kEvaluation ? 0 : kListFull);
    return false;
  }
  bool Append(int record);
  bool Evaluate(long& i, int g);
  bool EvaluateFunction(long& i, int g, int type);
  bool EvaluateAgain(long& i, int g, int type);
  bool ListEvaluated(long& i, int g, int type, double value, int m, int ncols);
  bool EvaluateMatrix(int g, int type);
  bool CopyMembers(int r, int group);
  void PassOver(int g);
  void Replay();

  int mode_, derivatives_, parameters_;
  // The group of the last evaluation when it went the quick way: the walk's end evaluates it again
  // the ordinary way, so that the evaluator's records are left as after every walk.
  int quickGroup_ = -1;
  // The bound vectors and the analysis kind, which no evaluation changes: taken once per walk.
  std::span<double> x_, xdot_;
  bool ac_ = false;
  // Groups of one record are evaluated through FXAgain (no AC form, no sensitivity parameter, a
  // class list), with these vectors.
  bool again_ = false;
  WalkVectors vectors_;
  int nsens_ = 0;
  // The evaluators' work and result arrays, which no evaluation reallocates: taken once per walk.
  EvaluatorWork work_;
  std::span<double> resultValues_, resultDerivatives_, resultParameterDerivatives_;
};

bool ListWalk::Append(int record) {
  EngineDescription& d = S();
  if (!d.evaluated.InRange(d.evaluatedCount)) return Fail(kRecordListFull);
  d.evaluated(d.evaluatedCount++) = record;
  return true;
}

bool ListWalk::Run() {
  EngineDescription& d = S();
  nsens_ = parameters_ == 1 ? d.P : 0;
  std::span<const int> list;
  if (mode_ >= 1 && mode_ <= kDescriptionLists && d.lists[mode_].Exists()) {
    if (mode_ <= kClassLists) {
      gEchoCount = d.listCounts[mode_];
      if (d.listCounts[mode_] == 0) d.lists[mode_](0) = 0;
    }
    list = d.lists[mode_].Stretch(0, d.listCounts[mode_]);
  }
  d.evaluatedCount = 0;
  d.absentCount = 0;
  ++d.walkCount;
  if (mode_ >= 1 && mode_ <= kDescriptionLists) d.listWalks[mode_] = d.walkCount;
  x_ = BoundSolution();
  xdot_ = BoundSolutionDerivatives();
  ac_ = AnalysisKind() == kAcKind;
  work_ = EvaluatorWork{d.sensitivityValues.Stretch(0, d.sensitivityValues.Size()),
                        d.mixedDerivatives.Stretch(0, d.mixedDerivatives.Size()),
                        d.variableList.Stretch(0, d.variableList.Size()),
                        d.sensitivityList.Stretch(0, d.sensitivityList.Size()),
                        d.extraList.Stretch(0, d.extraList.Size())};
  resultValues_ = d.resultValues.Stretch(0, d.resultValues.Size());
  resultDerivatives_ = d.resultDerivatives.Stretch(0, d.resultDerivatives.Size());
  resultParameterDerivatives_ = d.resultParameterDerivatives.Stretch(0, d.resultParameterDerivatives.Size());
  again_ = !ac_ && nsens_ == 0 && mode_ >= 1 && mode_ <= kClassLists && d.resultRegisters.Size() >= 1 &&
           !resultValues_.empty();
  vectors_ = WalkVectors{x_, xdot_, resultValues_, resultDerivatives_, &work_, derivatives_, parameters_};
  if (d.echoMessage >= 0) {
    char count[16], line[256] = {};
    std::snprintf(count, sizeof count, "%d", gEchoCount);
    Windows().FormatEchoMessage(0, d.echoMessage, count, line);
    Windows().SetEchoCounter(1, kEchoStep, line);
  }
  // No list goes back (the compiler makes no backward jump): a walk longer than the list and the
  // record list together can only be a loop.
  const long limit = static_cast<long>(list.size()) + d.evaluated.Size() + 1;
  long visits = 0;
  bool straight = !list.empty();
  for (long i = 0; i >= 0 && i < static_cast<long>(list.size()) && list[static_cast<std::size_t>(i)] != 0; ++i) {
    if (++visits > limit) return Fail(kEndlessWalk);
    const int g = list[static_cast<std::size_t>(i)];
    if (!d.groups.InRange(g)) continue;
    const EngineDescription::ComponentGroup& G = d.groups(g);
    // A jump group has no record and is never evaluated: it only moves the walk.
    if (G.recordCount == 0) {
      if (G.jump > 0 && d.switchedElementCount > 0) PassOver(g);
      i = std::max(i + G.jump, -1L);
      continue;
    }
    const long at = i;
    if (!Evaluate(i, g)) return false;
    if (i != at) straight = false;  // a condition skipped the next group
    if (d.echoMessage >= 0 && REQSTC(static_cast<int>(std::min(i + 1, 2147483647L)))) {
      straight = false;
      break;
    }
  }
  Replay();
  d.straightWalk = straight ? mode_ : 0;
  d.evaluatingGroup = -1;
  d.evaluatingRegister = 0;
  TraceEnter("jaceval");
  return true;
}

// Jump group g passes over its part: a switched element whose every record this walk has passed
// over is left out.
void ListWalk::PassOver(int g) {
  EngineDescription& d = S();
  if (!d.passStart.InRange(g + 1)) return;
  for (long k = d.passStart(g); k < d.passStart(g + 1) && d.passElements.InRange(k); ++k) {
    const int index = d.passElements(k);
    if (!d.switchedElements.InRange(index)) continue;
    EngineDescription::SwitchedElement& e = d.switchedElements(index);
    if (e.walk != d.walkCount) {
      e.walk = d.walkCount;
      e.passed = 0;
    }
    if (++e.passed != e.definitions) continue;
    e.leftOutBy = d.walkCount;
    if (e.row > 0 && d.absent.InRange(d.absentCount)) d.absent(d.absentCount++) = index;
  }
}

void ListWalk::Replay() {
  if (quickGroup_ < 0) return;
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(quickGroup_);
  const EngineDescription::ComponentRecord& R0 = d.records(G.records);
  quickGroup_ = -1;
  d.resultRegisters(0) = R0.registerAddress;
  FX(G.functionNumber, d.argumentPool.Stretch(G.arguments, G.argumentCount), G.valueCode, BoundSolution(),
     BoundSolutionDerivatives(), 1, d.resultRegisters.Stretch(0, 1), resultValues_,
     derivatives_ != 0 ? R0.connectionCount : 0, resultDerivatives_, 0, derivatives_, parameters_, work_);
}

bool ListWalk::Evaluate(long& i, int g) {
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(g);
  if (!d.records.InRange(G.records)) return true;
  const EngineDescription::ComponentRecord& R0 = d.records(G.records);
  const int r = R0.registerAddress;
  d.evaluatingGroup = g;
  d.evaluatingRegister = r;
  // A stamp is only listed for its stamping; its register is its factor's, which a value statement
  // or a literal owns.
  if (R0.coefficientMatrix > 0) return Append(G.records);
  // One look-up of the register's record gives its kind and its nodes (none: kind 0, nodes 0).
  const RegisterRecord* record = RegisterRecordAt(IndexOfAddress(r));
  const int type = record != nullptr ? record->type : 0;
  d.registerType = type;
  d.nodeTriple[0] = record != nullptr ? record->n0 : 0;
  d.nodeTriple[1] = record != nullptr ? record->n1 : 0;
  d.nodeTriple[2] = record != nullptr ? record->n2 : 0;
  SetRegisterComponent(IndexOfAddress(r), g, 0);
  if (R0.matrixGroup >= 0) return EvaluateMatrix(g, type);
  if (again_ && G.recordCount == 1 && G.functionNumber != 0) return EvaluateAgain(i, g, type);
  return EvaluateFunction(i, g, type);
}

// EvaluateFunction for a group of one record evaluated by FX without sensitivity parameters, the
// commonest: the group is the call's site, so that its body runs alone while the call stays the same.
bool ListWalk::EvaluateAgain(long& i, int g, int type) {
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(g);
  EngineDescription::ComponentRecord& R = d.records(G.records);
  d.resultRegisters(0) = R.registerAddress;
  const int ncols = derivatives_ != 0 ? R.connectionCount : 0;
  bool quick = false;
  const double value = FXAgain(vectors_, g, G.functionNumber, d.argumentPool.Stretch(G.arguments, G.argumentCount),
                               G.valueCode, d.resultRegisters.Stretch(0, 1), ncols, quick);
  quickGroup_ = quick ? g : -1;
  if (RUNCOM.KSTAT <= 0) return Fail(kEvaluation);
  return ListEvaluated(i, g, type, value, 1, ncols);
}

bool ListWalk::EvaluateFunction(long& i, int g, int type) {
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(g);
  const int m = std::min<long>(G.recordCount, d.resultRegisters.Size());
  // Evaluate has named the first record's register already.
  for (int j = 0; j < m; ++j) {
    const int r = d.records.InRange(G.records + j) ? d.records(G.records + j).registerAddress : 0;
    if (j > 0) SetRegisterComponent(IndexOfAddress(r), g, j);
    d.resultRegisters(j) = r;
  }
  const EngineDescription::ComponentRecord& R0 = d.records(G.records);
  const int ncols = derivatives_ != 0 ? R0.connectionCount : 0;
  std::span<const int> arguments = d.argumentPool.Stretch(G.arguments, G.argumentCount);
  // A post-processing statement's group lists its own register first; the statement's function
  // takes the codes it reads, which follow.
  if (mode_ >= kPostDcList && !arguments.empty()) arguments = arguments.subspan(1);
  const std::span<double> x = x_, xdot = xdot_;
  double value = 0.0;
  if (ac_) {
    value = ModelLink.ACFX(G.functionNumber, arguments, G.valueCode, x, xdot, m, d.resultRegisters.Stretch(0, m),
                           resultValues_, ncols, resultDerivatives_, resultParameterDerivatives_, nsens_, parameters_);
  } else {
    value = FX(G.functionNumber, arguments, G.valueCode, x, xdot, m, d.resultRegisters.Stretch(0, m), resultValues_,
               ncols, resultDerivatives_, nsens_, derivatives_, parameters_, work_);
  }
  quickGroup_ = -1;
  if (RUNCOM.KSTAT <= 0) return Fail(kEvaluation);
  return ListEvaluated(i, g, type, value, m, ncols);
}

// After the evaluation of group g's m records: a condition skips the next group when its value is
// positive and a jump is done; any other group's records are listed with their values and their
// derivatives (ncols a record, from the evaluator's result stores), and in AC their d/dOMEGA.
[[gnu::always_inline]] inline bool ListWalk::ListEvaluated(long& i, int g, int type, double value, int m, int ncols) {
  if (type == kTypeCondition) {
    const EngineDescription& d = S();
    if (static_cast<std::size_t>(g) < d.heldParts.size() && d.heldParts[static_cast<std::size_t>(g)] != 0)
      value = d.heldParts[static_cast<std::size_t>(g)];
    NoteConditionBranch(g, value > 0 ? 1 : -1);
    if (value > 0) ++i;
    return true;
  }
  if (type == kTypeJump) return true;
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(g);
  for (int j = 0; j < m; ++j) {
    if (!Append(G.records + j)) return false;
    EngineDescription::ComponentRecord& R = d.records(G.records + j);
    R.value = d.resultValues(j);
    const int count = std::min(ncols, R.connectionCount);
    if (count <= 0) continue;
    const long from = static_cast<long>(j) * ncols;
    const std::span<double> to = d.derivativePool.Stretch(R.derivatives, count);
    const std::span<const double> source = std::as_const(d.resultDerivatives).Stretch(from, count);
    if (static_cast<int>(to.size()) == count && static_cast<int>(source.size()) == count) {
      for (int k = 0; k < count; ++k) to[static_cast<std::size_t>(k)] = source[static_cast<std::size_t>(k)];
    } else {
      for (int k = 0; k < count; ++k)
        if (d.derivativePool.InRange(R.derivatives + k) && d.resultDerivatives.InRange(from + k))
          d.derivativePool(R.derivatives + k) = d.resultDerivatives(from + k);
    }
    for (int k = 0; k < count && ac_; ++k) {
      const long omega = static_cast<long>(k + 1) * m + j;
      if (d.frequencyPool.InRange(R.freqDerivatives + k) && d.resultParameterDerivatives.InRange(omega))
        d.frequencyPool(R.freqDerivatives + k) = d.resultParameterDerivatives(omega);
    }
  }
  return true;
}

// The members of a matrix that copies another: each register (every second entry from r) takes the
// value of the member it copies, and its partial derivatives when sensitivities are asked for.
bool ListWalk::CopyMembers(int r, int group) {
  EngineDescription& d = S();
  if (group < 0 || group >= d.matrixGroupCount) return true;
  const auto& G = d.matrixGroups(group);
  const int members = G.rows * G.cols;
  for (int e = 1; e <= members && G.memberCodes.InRange(e); ++e) {
    const int from = G.memberCodes(e);
    const int to = r + 2 * (e - 1);
    if (from <= kRegisterAddressOffset || !Table1<double, NWWREL>::InRange(IndexOfAddress(to) + 1) ||
        !Table1<double, NWWREL>::InRange(IndexOfAddress(from) + 1))
      continue;
    VV(IndexOfAddress(to) + 1) = VV(IndexOfAddress(from) + 1);
    const int s = GetRegisterSensIndex(IndexOfAddress(from));
    for (int j = 0; j < nsens_ && s >= 0; ++j) {
      const double partial = s == kHasPartials ? GetPartialDerivative(IndexOfAddress(from), j) : (j == s ? 1.0 : 0.0);
      if (SetPartialDerivative(IndexOfAddress(to), j, partial) == 0) return Fail(kEvaluation);
    }
  }
  return true;
}

bool ListWalk::EvaluateMatrix(int g, int type) {
  EngineDescription& d = S();
  const EngineDescription::ComponentGroup& G = d.groups(g);
  const EngineDescription::ComponentRecord& R0 = d.records(G.records);
  const int r = R0.registerAddress;
  const int read = type == kTypeVariable ? d.nodeTriple[1] : r;
  const int group = GetModelInfo(read);
  const bool copy = group >= 0 && group < d.matrixGroupCount && d.matrixGroups(group).memberCodes.InRange(1) &&
                    d.matrixGroups(group).memberCodes(1) > 0;
  if (G.functionNumber == 0 || copy) {
    if (type == kTypeAssignment && !CopyMembers(r, group)) return false;
  } else {
    std::span<const int> arguments = d.argumentPool.Stretch(G.arguments, G.argumentCount);
    // A post-processing statement's register leads its list: the function's slots are the operands.
    if (mode_ >= kPostDcList && !arguments.empty()) arguments = arguments.subspan(1);
    quickGroup_ = -1;
    MFX(R0.matrixGroup, G.functionNumber, arguments, BoundSolution(), BoundSolutionDerivatives(), derivatives_, parameters_, nsens_, r,
        d.maxMatrixConnectionCount, d.matrixWork.Stretch(0, d.matrixWork.Size()));
    if (RUNCOM.KSTAT <= 0) return Fail(kEvaluation);
  }
  return Append(G.records);
}

}  // namespace

void SetSolutionVectors(std::span<double> x, std::span<double> xdot) {
  S().x = x.empty() ? nullptr : x.data();
  S().xdot = xdot.empty() ? nullptr : xdot.data();
  S().xCount = static_cast<long>(x.size());
  S().xdotCount = static_cast<long>(xdot.size());
}

double BoundVariableValue(int code) {
  if (code > kDerivativeCodeOffset) return Element(BoundSolutionDerivatives(), code - kDerivativeCodeOffset);
  return Element(BoundSolution(), code);
}

void SetEvaluationEcho(const int& message) { S().echoMessage = message; }

void HoldConditionParts(std::span<const signed char> parts) { S().heldParts.assign(parts.begin(), parts.end()); }

void HoldConditionPart(int group, int branch) {
  std::vector<signed char>& parts = S().heldParts;
  if (group < 0) return;
  if (static_cast<std::size_t>(group) >= parts.size()) parts.resize(static_cast<std::size_t>(group) + 1, 0);
  parts[static_cast<std::size_t>(group)] = static_cast<signed char>(branch > 0 ? 1 : branch < 0 ? -1 : 0);
}

int HeldConditionPart(int group) {
  const std::vector<signed char>& parts = S().heldParts;
  return group >= 0 && static_cast<std::size_t>(group) < parts.size() ? parts[static_cast<std::size_t>(group)] : 0;
}

std::span<const int> ConditionsOnUnknowns() { return S().unknownConditions; }

bool ConditionMargin(int group, double& margin) {
  EngineDescription& d = S();
  margin = 0.0;
  if (!d.groups.InRange(group) || d.groups(group).recordCount != 1 || !d.records.InRange(d.groups(group).records) ||
      d.resultRegisters.Size() < 1)
    return false;
  const EngineDescription::ComponentGroup& G = d.groups(group);
  const int r = d.records(G.records).registerAddress;
  const int v = IndexOfAddress(r) + 1;
  // The condition's register keeps its truth value: the margin is the caller's alone.
  const double truth = Table1<double, NWWREL>::InRange(v) ? VV(v) : 0.0;
  const EvaluatorWork work{d.sensitivityValues.Stretch(0, d.sensitivityValues.Size()),
                           d.mixedDerivatives.Stretch(0, d.mixedDerivatives.Size()),
                           d.variableList.Stretch(0, d.variableList.Size()),
                           d.sensitivityList.Stretch(0, d.sensitivityList.Size()),
                           d.extraList.Stretch(0, d.extraList.Size())};
  d.evaluatingGroup = group;
  d.evaluatingRegister = r;
  d.resultRegisters(0) = r;
  AskTruthMargins(true);
  margin = FX(G.functionNumber, d.argumentPool.Stretch(G.arguments, G.argumentCount), G.valueCode, BoundSolution(),
              BoundSolutionDerivatives(), 1, d.resultRegisters.Stretch(0, 1),
              d.resultValues.Stretch(0, d.resultValues.Size()), 0,
              d.resultDerivatives.Stretch(0, d.resultDerivatives.Size()), 0, 0, 0, work);
  AskTruthMargins(false);
  if (Table1<double, NWWREL>::InRange(v)) VV(v) = truth;
  d.evaluatingGroup = -1;
  d.evaluatingRegister = 0;
  return RUNCOM.KSTAT > 0;
}

long WalkCount() { return S().walkCount; }

int ConditionBranch(int group, long since) {
  const EngineDescription& d = S();
  const std::size_t at = static_cast<std::size_t>(group);
  if (group < 0 || at >= d.conditionBranch.size() || d.conditionWalk[at] <= since) return 0;
  return d.conditionBranch[at];
}

bool jaceval(const int& mode, const int& derivativesFlag, const int& parametersFlag) {
  TraceEnter("jaceval");
  S().recordsHeld = false;
  S().straightWalk = 0;
  return ListWalk(mode, derivativesFlag, parametersFlag).Run();
}

// The mark lives in the description, so that its release forgets it with the records.
void HoldEvaluatedRecords() { S().recordsHeld = true; }

bool TakeEvaluatedRecords() {
  const bool held = S().recordsHeld;
  S().recordsHeld = false;
  return held;
}

// ---------------------------------------------------------------------------------------------
// The parameter-derivative stores of the group being evaluated.

namespace {

EngineDescription::ComponentRecord* CurrentRecord(int i) {
  EngineDescription& d = S();
  if (d.evaluatingGroup < 0 || !d.groups.InRange(d.evaluatingGroup)) return nullptr;
  const int r = d.groups(d.evaluatingGroup).records + i - 1;
  return i >= 1 && d.records.InRange(r) ? &d.records(r) : nullptr;
}

void StoreSensDerivative(EngineDescription::ComponentRecord& R, int k, int j, double value) {
  EngineDescription& d = S();
  if (R.sensDerivatives < 0 || k < 1 || k > R.connectionCount || j < 1 || j > d.W) return;
  const long at = R.sensDerivatives + static_cast<long>(j - 1) * R.connectionCount + (k - 1);
  if (d.parameterPool.InRange(at)) d.parameterPool(at) = value;
}

}  // namespace

void SetComponentDerivative(const int& i, const int& k, const int& j, const double& value) {
  if (EngineDescription::ComponentRecord* R = CurrentRecord(i)) StoreSensDerivative(*R, k, j, value);
}

void SetComponentSensDerivative(const int& i, const int& k, const int& j, const double& v, const double& s) {
  EngineDescription& d = S();
  EngineDescription::ComponentRecord* R = CurrentRecord(i);
  if (R == nullptr || k < 1 || k > R->connectionCount) return;
  const int index = IndexOfAddress(R->registerAddress);
  int t[3] = {};
  GetRegisterNodeTriple(index, t);
  const double dk = d.derivativePool.InRange(R->derivatives + k - 1) ? d.derivativePool(R->derivatives + k - 1) : 0.0;
  const int ck = d.codePool.InRange(R->connectionCodes + k - 1) ? d.codePool(R->connectionCodes + k - 1) : 0;
  auto h = [j](int y) { return y > 0 ? GetSensHistory(y, 0, j) : 0.0; };
  const std::span<const double> x = BoundSolution();
  const double b = Element(x, t[1]) - Element(x, t[2]);
  const double bh = h(t[1]) - h(t[2]);
  switch (GetRegisterType(index)) {
    case 1:
    case 6: StoreSensDerivative(*R, k, j, s); break;
    case 7: StoreSensDerivative(*R, k, j, -s); break;
    case 2: StoreSensDerivative(*R, k, j, -s * Element(x, t[0]) - h(ck) * dk); break;
    case 5: StoreSensDerivative(*R, k, j, s * b + bh * dk); break;
    case 9: {
      const double g = 1.0 / v;
      StoreSensDerivative(*R, k, j, -(g * g) * (s * b + bh * dk - 2.0 * g * bh * dk));
      break;
    }
    default: break;
  }
}

void ResetPostProcMatrixGroup(const int& a, const int& g) {
  EngineDescription& d = S();
  if (g < 1 || g > d.matrixGroupCount) return;
  auto& group = d.matrixGroups(g - 1);
  SetGroupInfo(g - 1, a, group.rows, group.cols);
  for (int e = 1; e <= group.rows * group.cols && group.memberCodes.InRange(e); ++e) group.memberCodes(e) = -1;
}

}  // namespace tirmex
