// The start of a series of steps: the values just after it from two short steps, and the start
// point that takes them.
#include "engine/analyses/series_start.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "engine/analyses/integration.hpp"
#include "engine/analyses/integration_work.hpp"
#include "engine/analyses/run_as_found.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/sparse/sparse_jacobian.hpp"

namespace tirmex {

bool ShortStep(int N, const ShortStepSettings& settings, View1<const double> start, View1<const double> weights,
               ShortStepValues& values) {
  values.first.clear();
  values.second.clear();
  IntegrationWork& d = IntegrationData;
  const double TS = settings.TS, eps = 0.01 * settings.h;
  if (N <= 0 || N > d.N || start.Size() < N || weights.Size() < N || d.historySum.Size() < N ||
      d.predictor.Size() < N || !(TS + eps > TS))
    return true;
  const std::size_t size = static_cast<std::size_t>(N);
  double* sum = d.historySum.Data();
  double* predicted = d.predictor.Data();
  const std::vector<double> keptSum(sum, sum + size), keptPrediction(predicted, predicted + size);
  std::vector<double> first(start.Data(), start.Data() + size), second(size);
  bool solved = true;
  int status = 0;
  {
    const RunAsFound restore;
    for (int k = 1; k <= 2 && solved && status == 0; ++k) {
      std::vector<double>& x = k == 1 ? first : second;
      const double* from = k == 1 ? start.Data() : first.data();
      for (std::size_t i = 0; i < size; ++i) {
        sum[i] = from[i] / eps;
        predicted[i] = from[i];
        x[i] = from[i];
      }
      VV(kTimeRegister) = TS + k * eps;
      double scale = 0.0, radius = settings.trustRadius;
      int pivots = 0;
      solved = solver(View1<double>(x.data(), N), weights, 1.0 / eps, scale, radius, settings.TOL, status,
                      settings.blocCount, k - 1, pivots);
    }
  }
  std::copy(keptSum.begin(), keptSum.end(), sum);
  std::copy(keptPrediction.begin(), keptPrediction.end(), predicted);
  if (!solved) return false;
  if (status == 0) {
    values.first = std::move(first);
    values.second = std::move(second);
  }
  return true;
}

namespace {

// A first short step that moves a state more than this many times as far as the second: a jump.
constexpr double kForcedJump = 10.0;
// Short steps that ring or grow by this share of a variable's weight: the values after the start
// cannot be read from them.
constexpr double kRingingShare = 1e-3;

}  // namespace

StartTaken ConsistentStart(int N, View1<double> start, const ShortStepValues& values, View1<const double> weights,
                           StateColumnTest isState, const FloatingParts& parts, double TOL, bool* jumped) {
  if (jumped != nullptr) *jumped = false;
  if (N <= 0 || start.Size() < N || weights.Size() < N || !values.Found(N)) return StartTaken::kNothing;
  const std::size_t size = static_cast<std::size_t>(N);
  double* x = start.Data();
  const double *first = values.first.data(), *second = values.second.data();
  const double* w = weights.Data();
  // The values after the jump, at the start time; the weights of the error test.
  std::vector<double> move(size), weight(size);
  bool atOnce = false;
  for (std::size_t i = 0; i < size; ++i) {
    move[i] = 2.0 * first[i] - second[i] - x[i];
    weight[i] = std::max({w[i], std::fabs(x[i]), std::fabs(x[i] + move[i])});
    atOnce = atOnce || std::fabs(move[i]) > TOL * weight[i];
  }
  if (jumped != nullptr) *jumped = atOnce;
  // The second short step goes on ten times as far as the first went (a smooth start goes on at most
  // a few times as far): the short steps grow in a mode the method does not damp at their length, and
  // say nothing of the values after the start. One that turns back farther rings: the values that no
  // state holds and the levels are read as ever (a level that inductors hold rings so at the start of
  // a jump and the first steps find it), but no state is forced to jump on that. A turn back that
  // ends within ERROR of the start, as the error test weighs it, is the impulse of a state's jump
  // (L dI/dt back at 0 once I stands, a rounding either side of 0), no ringing.
  bool rings = false;
  for (std::size_t i = 0; i < size; ++i) {
    const double went = first[i] - x[i], on = second[i] - first[i];
    if (!(std::fabs(on) > std::max(std::fabs(went), kRingingShare * w[i]))) continue;
    if (std::fabs(on) > kForcedJump * std::fabs(went) && went * on >= 0.0) return StartTaken::kRinging;
    rings = rings || (went * on < 0.0 && std::fabs(second[i] - x[i]) > TOL * weight[i]);
  }
  // Each floating set's level: the shift that fits its states' moves best, as the error test weighs them.
  const int sets = parts.part.size() > size ? parts.count : 0;
  auto setOf = [&](int i) { return sets > 0 && isState(i) != 0 ? parts.part[static_cast<std::size_t>(i)] : 0; };
  std::vector<double> shift(static_cast<std::size_t>(sets + 1), 0.0), total(shift);
  for (int i = 1; i <= N; ++i) {
    if (const int g = setOf(i); g != 0) {
      const std::size_t k = static_cast<std::size_t>(i - 1);
      const double inverse = 1.0 / (weight[k] * weight[k]);
      shift[static_cast<std::size_t>(g)] += move[k] * inverse;
      total[static_cast<std::size_t>(g)] += inverse;
    }
  }
  for (std::size_t g = 1; g < shift.size(); ++g)
    if (total[g] > 0.0) shift[g] /= total[g];
  // A state moves with its set's level; what its first short step moves it beyond that, more than ten
  // times as far as the second, is a jump the network forces.
  double jump = 0.0;
  bool statesMoved = false;
  for (int i = 1; i <= N; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    if (isState(i) != 0) {
      const int g = setOf(i);
      const double level = g != 0 ? shift[static_cast<std::size_t>(g)] : 0.0;
      const double own = first[k] - x[k] - level, next = second[k] - first[k];
      const bool forced = std::fabs(own) > kForcedJump * std::fabs(next) && std::fabs(move[k] - level) > TOL * weight[k];
      if (!forced) move[k] = level;
      statesMoved = statesMoved || forced;
    }
    const double e = move[k] / weight[k];
    jump += e * e;
  }
  if (statesMoved && rings) return StartTaken::kRinging;
  if (!(std::sqrt(jump) > TOL)) return StartTaken::kNothing;
  for (std::size_t k = 0; k < size; ++k) x[k] += move[k];
  return statesMoved ? StartTaken::kStates : StartTaken::kValues;
}

}  // namespace tirmex
