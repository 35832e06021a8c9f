// The stamps: the records of the last evaluation entered into the linear-coefficient store (the
// fixed part of the equations, once per run), into the Jacobian (every iteration) or into a
// residual vector. An element enters its incidence values at the pattern positions the hand-over
// looked up, and one entry per connection and row; a connection to an explicit variable is spread
// over the implicit variables it depends on.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/frame/component_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"
#include "engine/sparse/linear_coefficients.hpp"
#include "engine/sparse/sparse_jacobian.hpp"
#include "engine/sparse/sparse_pattern.hpp"

namespace tirmex {

namespace {

constexpr int kGPart = 1, kCPart = 2;

EngineDescription& S() { return Description; }

// Where a stamp goes.
enum class Target { kLinear, kJacobian, kAC };

// One evaluated record with what every stamp reads of it.
struct Element {
  const EngineDescription::ComponentRecord* R = nullptr;
  double v = 0.0;
  int type = 0;
  int t0 = 0, t1 = 0, t2 = 0;
};

// The records of one pass, taken as stretches once: the evaluated indexes (as far as both the count
// and the array reach), the component records and the register records that give kind and nodes.
struct RecordSource {
  std::span<const int> order;
  std::span<const EngineDescription::ComponentRecord> records;
  std::span<const RegisterRecord> registers;
};

RecordSource EvaluatedRecords() {
  const EngineDescription& s = S();
  RecordSource t;
  t.order = s.evaluated.Stretch(0, std::min<long>(s.evaluatedCount, s.evaluated.Size()));
  t.records = s.records.Stretch(0, s.records.Size());
  t.registers = RegisterRecords();
  return t;
}

// Record r as an element; false when r lies outside the records.
bool ElementAt(const RecordSource& t, int r, Element& e) {
  if (r < 0 || static_cast<std::size_t>(r) >= t.records.size()) return false;
  const EngineDescription::ComponentRecord& R = t.records[static_cast<std::size_t>(r)];
  e = Element{};
  e.R = &R;
  e.v = R.value;
  // The register's record gives its kind and its nodes (none: kind 0, nodes 0).
  const long i = static_cast<long>(R.registerAddress) - kRegisterAddressOffset - 1;
  if (i >= 0 && static_cast<std::size_t>(i) < t.registers.size()) {
    const RegisterRecord& g = t.registers[static_cast<std::size_t>(i)];
    e.type = g.type;
    e.t0 = g.n0;
    e.t1 = g.n1;
    e.t2 = g.n2;
  }
  return true;
}

// The bound vectors, with x(0) = x'(0) = 0.
double X(int v) { return v >= 1 ? BoundVariableValue(v) : 0.0; }
double Xdot(int v) { return v >= 1 ? BoundVariableValue(v + kDerivativeCodeOffset) : 0.0; }

double Derivative(const EngineDescription::ComponentRecord& R, int k) {
  const long at = R.derivatives + k;
  return S().derivativePool.InRange(at) ? S().derivativePool(at) : 0.0;
}
int Code(const EngineDescription::ComponentRecord& R, int k) {
  const long at = R.connectionCodes + k;
  return S().codePool.InRange(at) ? S().codePool(at) : 0;
}
bool ByDerivative(const EngineDescription::ComponentRecord& R, int k) {
  const long at = R.connectionFlags + k;
  return S().flagPool.InRange(at) && S().flagPool(at) != 0;
}

// The pattern positions of a record's connection entries, consumed in the order the hand-over
// stored them.
class Positions {
 public:
  explicit Positions(const EngineDescription::ComponentRecord& R) : at_(R.connectionPositions) {}
  int Next() { return S().positionPool.InRange(at_) ? S().positionPool(at_++) : (++at_, 0); }

 private:
  long at_;
};

// v added at a signed position of the target (subtracted at a negative one).
void AddAtPosition(Target target, bool toC, int position, double v) {
  if (target == Target::kJacobian)
    AddJacobianEntryAt(toC, position, v);
  else if (target == Target::kAC)
    AddComplexCoefficientAt(toC, position, v);
  else
    AddLinearCoefficientAt(toC, position, v);
}

// An entry of the value `entry` at a signed position: the adders subtract at a negative position,
// so the value handed over there has its sign changed and the matrix receives `entry` itself.
void AddAt(Target target, bool toC, int position, double entry) {
  if (position == 0) return;
  const double handed = position < 0 ? -entry : entry;
  AddAtPosition(target, toC, position, handed);
}

// An entry by an explicit variable c spread over the codes it depends on: by a variable into the G
// part, by a time derivative into the C part.
void AddExplicit(Target target, int c, int row, double d) {
  EngineDescription& s = S();
  const int k = c - s.N;
  if (k < 1 || !s.expansionValues.Exists() || !s.expansionCodes.Exists()) return;
  EXPDEP(k, s.expansionValues.Stretch(0, s.expansionValues.Size()), s.expansionCodes.Stretch(0, s.expansionCodes.Size()));
  for (long j = 0; j < s.expansionCodes.Size() && s.expansionCodes(j) != 0; ++j) {
    const int y = s.expansionCodes(j);
    const int part = y > kDerivativeCodeOffset ? kCPart : kGPart;
    const int column = VariableOfCode(y);
    const double v = d * s.expansionValues(j);
    if (target == Target::kJacobian)
      AddJacobianEntry(v, row, column, part);
    else if (target == Target::kAC)
      AddComplexCoefficient(v, row, column, part);
    else
      AddLinearCoefficient(v, row, column, part);
  }
}

// One connection entry (row, c, entry): at its position when c is implicit (and, where asked, the
// row as well), else through the explicit expansion.
void AddEntry(Target target, int row, int c, bool toC, int position, double entry, bool rowChecked) {
  const int N = S().N;
  if (c <= N && (!rowChecked || row <= N))
    AddAt(target, toC, position, entry);
  else if (c > N)
    AddExplicit(target, c, row, entry);
}

// The incidence entries of an element's value (a conductance, capacitance, source or resistance),
// each handed to add(toC, position, value) at its signed position.
template <class Add>
void ForEachIncidence(const Element& e, Add add) {
  const int type = e.type;
  if (type != 2 && type != 3 && type != 4 && type != 5 && type != 8 && type != 9) return;
  double s = type == 9 ? 1.0 / e.v : e.v;
  if (type == 2 || type == 3 || type == 8) s = -s;
  const bool toC = type == 3 || type == 4 || type == 8;
  const EngineDescription::ComponentRecord& R = *e.R;
  for (int k = 0; k < R.incidenceCount; ++k) {
    const long at = R.incidencePositions + k;
    const int position = S().incidencePool.InRange(at) ? S().incidencePool(at) : 0;
    if (position == 0) continue;
    add(toC, position, s);
  }
}

void IncidenceValues(Target target, const Element& e) {
  ForEachIncidence(e, [target](bool toC, int position, double s) { AddAtPosition(target, toC, position, s); });
}

// The outputs of a matrix-valued auxiliary variable: per output e and connection j of its group the
// derivative, at a position looked up now.
void MatrixEntries(Target target, const Element& e) {
  EngineDescription& s = S();
  if (e.R->matrixGroup < 0 || e.R->matrixGroup >= s.matrixGroupCount) return;
  const auto& G = s.matrixGroups(e.R->matrixGroup);
  const int K = G.connectionCount;
  for (int out = 0; out < G.rows * G.cols; ++out) {
    const int row = e.t1 + out;
    for (int j = 0; j < K; ++j) {
      const int c = G.connectionCodes.InRange(j) ? G.connectionCodes(j) : 0;
      const bool toC = G.connectionFlags.InRange(j) && G.connectionFlags(j) != 0;
      const long at = static_cast<long>(out) * K + j;
      const double d = G.derivatives.InRange(at) ? G.derivatives(at) : 0.0;
      const int position = c <= s.N && row <= s.N ? FindPatternPosition(row, c) : 0;
      AddEntry(target, row, c, toC, position, d, true);
    }
  }
}

bool InMatrixGroup(const Element& e) { return e.R->matrixGroup >= 0; }

// The factor of a stamp as it stands: it may follow time or a parameter.
double StampFactor(const EngineDescription::CoefficientMatrix& C) {
  const long f = static_cast<long>(C.factorAddress) - kRegisterAddressOffset;
  return C.factorAddress == 0 ? 1.0 : Table1<double, NWWREL>::InRange(f) ? VV(f) : 0.0;
}
// The variable of row or column i (from 0) of a stamp.
int StampCode(const EngineDescription::CoefficientMatrix& C, int i) {
  const EngineDescription& s = S();
  return s.coefficientCodePool.InRange(C.codes + i) ? s.coefficientCodePool(C.codes + i) : 0;
}

void StampCoefficientMatrix(const Element& e) {
  EngineDescription& s = S();
  const int m = e.R->coefficientMatrix;
  if (!s.coefficientMatrices.InRange(m)) return;
  EngineDescription::CoefficientMatrix& C = s.coefficientMatrices(m);
  const int part = C.kind == kTypeStamp ? kGPart : kCPart;
  // The stamp adds to what the other elements entered at its positions; entered again, it adds only
  // the change of its factor, so that the store holds its coefficients once.
  const double change = StampFactor(C) - C.entered;
  if (change == 0.0) return;
  C.entered += change;
  for (int i = 0; i < C.n; ++i)
    for (int j = 0; j < C.n; ++j) {
      const long at = C.coefficients + static_cast<long>(i) * C.n + j;
      const double a = s.coefficientPool.InRange(at) ? s.coefficientPool(at) : 0.0;
      if (a == 0.0) continue;
      AddLinearCoefficient(a * change, StampCode(C, i), StampCode(C, j), part);
    }
}

// A residual evaluated while the store holds a stamp times an earlier factor gets the change of the
// factor itself, and the store takes it for the Jacobian.
void AddStampChangeResidual(const Element& e, std::span<double> f) {
  EngineDescription& s = S();
  const int m = e.R->coefficientMatrix;
  if (!s.coefficientMatrices.InRange(m)) return;
  const EngineDescription::CoefficientMatrix& C = s.coefficientMatrices(m);
  const double change = StampFactor(C) - C.entered;
  if (change == 0.0) return;
  for (int i = 0; i < C.n; ++i) {
    const int row = StampCode(C, i);
    if (row < 1 || static_cast<std::size_t>(row) > f.size()) continue;
    double sum = 0.0;
    for (int j = 0; j < C.n; ++j) {
      const long at = C.coefficients + static_cast<long>(i) * C.n + j;
      const double a = s.coefficientPool.InRange(at) ? s.coefficientPool(at) : 0.0;
      const int column = StampCode(C, j);
      sum += a * (C.kind == kTypeStamp ? X(column) : Xdot(column));
    }
    f[static_cast<std::size_t>(row - 1)] += change * sum;
  }
  StampCoefficientMatrix(e);
}

// A record's connections read one by one through the checked pools.
class CheckedConnections {
 public:
  explicit CheckedConnections(const EngineDescription::ComponentRecord& R) : R_(R), positions_(R) {}
  int Code(int k) const { return tirmex::Code(R_, k); }
  bool ByDerivative(int k) const { return tirmex::ByDerivative(R_, k); }
  double Derivative(int k) const { return tirmex::Derivative(R_, k); }
  int NextPosition() { return positions_.Next(); }

 private:
  const EngineDescription::ComponentRecord& R_;
  Positions positions_;
};

// The connection pools whole, taken once per pass.
struct ConnectionPools {
  std::span<const int> codes;
  std::span<const std::uint8_t> flags;
  std::span<const double> derivatives;
  std::span<const int> positions;
};

ConnectionPools TakeConnectionPools() {
  const EngineDescription& s = S();
  return {s.codePool.Stretch(0, s.codePool.Size()), s.flagPool.Stretch(0, s.flagPool.Size()),
          s.derivativePool.Stretch(0, s.derivativePool.Size()), s.positionPool.Stretch(0, s.positionPool.Size())};
}

// Elements at .. at + count - 1 of a pool; false when any lies outside it.
template <class T>
bool Slice(std::span<const T> pool, long at, long count, std::span<const T>& slice) {
  if (at < 0 || count < 0 || at > static_cast<long>(pool.size()) - count) return false;
  slice = pool.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count));
  return true;
}

// A record's connections as slices of the pools, taken once; the positions are those the stamp
// consumes, and a read past them gives 0 as a position outside the pool does.
class StretchedConnections {
 public:
  int Code(int k) const { return codes_[static_cast<std::size_t>(k)]; }
  bool ByDerivative(int k) const { return flags_[static_cast<std::size_t>(k)] != 0; }
  double Derivative(int k) const { return derivatives_[static_cast<std::size_t>(k)]; }
  int NextPosition() { return next_ < positions_.size() ? positions_[next_++] : 0; }

  // False when a slice lies partly outside its pool: the record then takes the checked reads.
  // Without connections the stamps read none.
  bool Take(const ConnectionPools& pools, const EngineDescription::ComponentRecord& R, long positions) {
    const long count = R.connectionCount;
    if (count <= 0) return true;
    return Slice(pools.codes, R.connectionCodes, count, codes_) && Slice(pools.flags, R.connectionFlags, count, flags_) &&
           Slice(pools.derivatives, R.derivatives, count, derivatives_) &&
           Slice(pools.positions, R.connectionPositions, positions > 0 ? positions : 0, positions_);
  }

 private:
  std::span<const int> codes_;
  std::span<const std::uint8_t> flags_;
  std::span<const double> derivatives_;
  std::span<const int> positions_;
  std::size_t next_ = 0;
};

// The Jacobian reached through the link, one entry per call.
struct LinkedJacobian {
  void AddSigned(bool toC, int position, double v) const { AddAtPosition(Target::kJacobian, toC, position, v); }
  void AddEntry(bool toC, int position, double entry) const { AddAt(Target::kJacobian, toC, position, entry); }
};

// The Jacobian's parts taken whole once per pass. The adds are the link's: nothing at position 0
// or past nnz, subtraction at a negative position; an entry handed negated there is the entry.
struct JacobianParts {
  std::span<double> G, C;
  bool Whole() const { return !G.empty() && G.size() == C.size(); }
  void AddSigned(bool toC, int position, double v) const {
    if (position == 0) return;
    const std::size_t p = position < 0 ? static_cast<std::size_t>(-static_cast<long>(position)) : static_cast<std::size_t>(position);
    if (p > G.size()) return;
    (toC ? C : G)[p - 1] += position < 0 ? -v : v;
  }
  void AddEntry(bool toC, int position, double entry) const {
    if (position == 0) return;
    const std::size_t p = position < 0 ? static_cast<std::size_t>(-static_cast<long>(position)) : static_cast<std::size_t>(position);
    if (p > G.size()) return;
    (toC ? C : G)[p - 1] += entry;
  }
};

template <class Jacobian>
void JacobianIncidence(const Jacobian& jacobian, const Element& e) {
  ForEachIncidence(e, [&jacobian](bool toC, int position, double s) { jacobian.AddSigned(toC, position, s); });
}

// One connection entry of the Jacobian, as AddEntry places it.
template <class Jacobian>
void JacobianEntry(const Jacobian& jacobian, int row, int c, bool toC, int position, double entry, bool rowChecked) {
  const int N = S().N;
  if (c <= N && (!rowChecked || row <= N))
    jacobian.AddEntry(toC, position, entry);
  else if (c > N)
    AddExplicit(Target::kJacobian, c, row, entry);
}

template <class Jacobian, class Connections>
void StampComponentJacobian(const Jacobian& jacobian, Connections connections, const Element& e) {
  JacobianIncidence(jacobian, e);
  const EngineDescription::ComponentRecord& R = *e.R;
  const int type = e.type;
  if (type == 2 || type == 3 || type == 7) {
    if (e.t0 <= 0) return;
    const double b = type == 2 ? X(e.t0) : type == 3 ? Xdot(e.t0) : 1.0;
    for (int k = 0; k < R.connectionCount; ++k)
      JacobianEntry(jacobian, e.t0, connections.Code(k), connections.ByDerivative(k), connections.NextPosition(),
                    -b * connections.Derivative(k), false);
    return;
  }
  if (e.t1 > S().N) return;
  if (type == 1 && InMatrixGroup(e)) {
    MatrixEntries(Target::kJacobian, e);
    return;
  }
  double b = 1.0;
  if (type == 4) b = Xdot(e.t1) - Xdot(e.t2);
  if (type == 5 || type == 9) b = X(e.t1) - X(e.t2);
  const int nodes[3] = {e.t0, e.t1, e.t2};
  for (int k = 0; k < R.connectionCount; ++k) {
    const int c = connections.Code(k);
    const bool toC = connections.ByDerivative(k);
    const double d = connections.Derivative(k);
    for (int n = 0; n < 3; ++n) {
      if (nodes[n] <= 0) continue;
      const int position = connections.NextPosition();
      double entry = b * d;
      // A mutual inductance couples each current's row with the other current's time derivative.
      if (type == 8) entry = n == 1 ? -Xdot(e.t2) * d : n == 2 ? -Xdot(e.t1) * d : 0.0;
      else if (n == 2) entry = -entry;
      JacobianEntry(jacobian, nodes[n], c, toC, position, entry, true);
    }
  }
}

// The positions the Jacobian stamp of e consumes; -1 where it takes none of the record's own.
long JacobianPositions(const Element& e) {
  const long count = e.R->connectionCount;
  if (e.type == 2 || e.type == 3 || e.type == 7) return e.t0 > 0 ? count : -1;
  if (e.t1 > S().N || (e.type == 1 && InMatrixGroup(e))) return -1;
  const long nodes = (e.t0 > 0 ? 1 : 0) + (e.t1 > 0 ? 1 : 0) + (e.t2 > 0 ? 1 : 0);
  return count * nodes;
}

// Every Jacobian of every iteration passes here: the parts are taken once per pass and each
// record's connections once, the same entries added in the same order as through the link.
void StampComponentJacobian(const JacobianParts& parts, const ConnectionPools& pools, const Element& e) {
  const long positions = JacobianPositions(e);
  StretchedConnections stretched;
  if (parts.Whole() && stretched.Take(pools, *e.R, positions)) {
    StampComponentJacobian(parts, stretched, e);
    return;
  }
  StampComponentJacobian(LinkedJacobian{}, CheckedConnections(*e.R), e);
}

void StampComponentLinear(const Element& e) {
  IncidenceValues(Target::kLinear, e);
  const EngineDescription::ComponentRecord& R = *e.R;
  Positions positions(R);
  const int type = e.type;
  const int nodes[3] = {e.t0, e.t1, e.t2};
  if (type == 7) {
    AddLinearSource(e.v, e.t0);
    if (e.t0 <= 0) return;
    for (int k = 0; k < R.connectionCount; ++k)
      AddEntry(Target::kLinear, e.t0, Code(R, k), ByDerivative(R, k), positions.Next(), -Derivative(R, k), false);
  } else if (type == 1 && InMatrixGroup(e)) {
    EngineDescription& s = S();
    if (R.matrixGroup < s.matrixGroupCount) {
      const auto& G = s.matrixGroups(R.matrixGroup);
      for (int out = 0; out < G.rows * G.cols; ++out)
        AddLinearSource(G.values.InRange(out) ? -G.values(out) : 0.0, e.t1 + out);
    }
    MatrixEntries(Target::kLinear, e);
  } else if (type == 1 || type == 6) {
    for (int n = 0; n < 3; ++n)
      if (nodes[n] > 0) AddLinearSource(n == 2 ? e.v : -e.v, nodes[n]);
    if (e.t1 > S().N) return;
    for (int k = 0; k < R.connectionCount; ++k)
      for (int n = 0; n < 3; ++n) {
        if (nodes[n] <= 0) continue;
        const double d = n == 2 ? -Derivative(R, k) : Derivative(R, k);
        AddEntry(Target::kLinear, nodes[n], Code(R, k), ByDerivative(R, k), positions.Next(), d, false);
      }
  }
}

// The frequency list's records at the current frequency: what they add to G and C beside the
// Jacobian already loaded.
void StampComponentAC(const Element& e) {
  IncidenceValues(Target::kAC, e);
  const EngineDescription::ComponentRecord& R = *e.R;
  Positions positions(R);
  const int type = e.type;
  const int nodes[3] = {e.t0, e.t1, e.t2};
  if (type == 7) {
    if (e.t0 <= 0) return;
    for (int k = 0; k < R.connectionCount; ++k)
      AddEntry(Target::kAC, e.t0, Code(R, k), ByDerivative(R, k), positions.Next(), -Derivative(R, k), false);
  } else if (type == 1 && InMatrixGroup(e)) {
    if (e.t1 <= S().N) MatrixEntries(Target::kAC, e);
  } else if ((type == 1 || type == 6) && e.t1 <= S().N) {
    for (int k = 0; k < R.connectionCount; ++k)
      for (int n = 0; n < 3; ++n) {
        if (nodes[n] <= 0) continue;
        const double d = n == 2 ? -Derivative(R, k) : Derivative(R, k);
        AddEntry(Target::kAC, nodes[n], Code(R, k), ByDerivative(R, k), positions.Next(), d, false);
      }
  }
}

// Most records of a network carry no incidence value, matrix or branch-current row (sources,
// auxiliary variables, value components): their stamp is d at each connection's first nodes and -d
// at the second, entered here as StampComponentJacobian enters it, without its general set-up.
// False, having entered nothing, for any other record.
// What a pass of plain records entered, in order: enough to enter it again from new derivative
// values while nothing it was read from has changed (PlainStampPlan).
struct PlainEntry {
  long derivative;     // in the derivative pool
  std::size_t at;      // element of the part (position - 1)
  bool toC, negated;
};

inline bool StampPlainJacobian(const JacobianParts& parts, const ConnectionPools& pools,
                               const EngineDescription::ComponentRecord& R, int type, const int (&nodes)[3], int N,
                               std::vector<PlainEntry>* noted, bool& notable) {
  const bool incidence = type == 2 || type == 3 || type == 4 || type == 5 || type == 8 || type == 9;
  const long count = R.connectionCount;
  // Without incidence values, matrix or connections a record enters nothing.
  if (count <= 0 && !incidence && !(type == 1 && R.matrixGroup >= 0)) return true;
  if ((type >= 2 && type <= 5) || (type >= 7 && type <= 9) || (type == 1 && R.matrixGroup >= 0)) return false;
  if (nodes[1] > N || count <= 0) return true;
  const long positions = count * ((nodes[0] > 0 ? 1 : 0) + (nodes[1] > 0 ? 1 : 0) + (nodes[2] > 0 ? 1 : 0));
  std::span<const int> codes, at;
  std::span<const std::uint8_t> flags;
  std::span<const double> derivatives;
  if (!Slice(pools.codes, R.connectionCodes, count, codes) || !Slice(pools.flags, R.connectionFlags, count, flags) ||
      !Slice(pools.derivatives, R.derivatives, count, derivatives) ||
      !Slice(pools.positions, R.connectionPositions, positions, at))
    return false;
  const double b = 1.0;
  std::size_t next = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const int c = codes[k];
    const bool toC = flags[k] != 0;
    const double d = derivatives[k];
    for (int n = 0; n < 3; ++n) {
      const int row = nodes[n];
      if (row <= 0) continue;
      const int position = at[next++];
      double entry = b * d;
      if (n == 2) entry = -entry;
      if (c <= N && row <= N) {
        parts.AddEntry(toC, position, entry);
        const std::size_t p = position < 0 ? static_cast<std::size_t>(-static_cast<long>(position)) : static_cast<std::size_t>(position);
        if (noted != nullptr && position != 0 && p <= parts.G.size())
          noted->push_back({R.derivatives + static_cast<long>(k), p - 1, toC, n == 2});
      } else if (c > N) {
        AddExplicit(Target::kJacobian, c, row, entry);
        notable = false;
      }
    }
  }
  return true;
}

// The records of the last evaluation in order, each to the coefficient stamp or the driver's own.
template <class Stamp>
void StampEvaluated(Stamp stamp) {
  const RecordSource t = EvaluatedRecords();
  for (const int r : t.order) {
    Element e;
    if (!ElementAt(t, r, e)) continue;
    if (e.R->coefficientMatrix > 0)
      StampCoefficientMatrix(e);
    else
      stamp(e);
  }
}

// The branches the last walk left out: each branch row, which the fixed incidence entries make
// V(t1) - V(t2), reads -I = 0 once their entries are taken back out, so the rest of the network
// sees an open circuit. Each entry goes to add(position, value) at a pattern position.
template <class Add>
void ForEachAbsentEntry(Add add) {
  const EngineDescription& s = S();
  for (int k = 0; k < s.absentCount; ++k) {
    const int index = s.absent.InRange(k) ? s.absent(k) : -1;
    if (!s.switchedElements.InRange(index)) continue;
    const EngineDescription::SwitchedElement& b = s.switchedElements(index);
    if (b.diagonal > 0) add(b.diagonal, -1.0);
    if (b.first > 0) add(b.first, -1.0);
    if (b.second > 0) add(b.second, 1.0);
  }
}

void AbsentBranches(Target target) {
  ForEachAbsentEntry([target](int position, double v) { AddAtPosition(target, false, position, v); });
}

// The rows of the branches left out, as the linear part and their entries give them together: -I.
void AddAbsentResiduals(std::span<double> f) {
  const EngineDescription& s = S();
  for (int k = 0; k < s.absentCount; ++k) {
    const int index = s.absent.InRange(k) ? s.absent(k) : -1;
    if (!s.switchedElements.InRange(index)) continue;
    const EngineDescription::SwitchedElement& b = s.switchedElements(index);
    if (b.row < 1 || static_cast<std::size_t>(b.row) > f.size()) continue;
    f[static_cast<std::size_t>(b.row - 1)] += -X(b.row) - X(b.node1) + X(b.node2);
  }
}

}  // namespace

bool StampIncidenceEntries() {
  EngineDescription& s = S();
  auto set = [](double v, int row, int column) {
    if (row != 0 && column != 0) SetLinearCoefficient(v, row, column, kGPart);
  };
  const RecordSource t = EvaluatedRecords();
  for (int r = 0; r < s.recordCount && s.records.InRange(r); ++r) {
    Element e;
    if (!ElementAt(t, r, e)) continue;
    if (e.type == 1 && InMatrixGroup(e)) {
      if (e.R->matrixGroup >= s.matrixGroupCount) continue;
      const auto& G = s.matrixGroups(e.R->matrixGroup);
      for (int out = 0; out < G.rows * G.cols && G.outputCodes.InRange(out); ++out)
        set(-1.0, G.outputCodes(out), G.outputCodes(out));
    } else if (e.type == 1) {
      set(-1.0, e.t1, e.t1);
    } else if ((e.type == 4 || e.type == 5 || e.type == 6 || e.type == 9) && e.t0 != 0) {
      set(-1.0, e.t0, e.t0);
    } else if ((e.type == 2 || e.type == 3 || e.type == 7) && e.t0 != 0) {
      set(1.0, e.t1, e.t0);
      set(1.0, e.t0, e.t1);
      set(-1.0, e.t2, e.t0);
      set(-1.0, e.t0, e.t2);
    }
  }
  return true;
}

void StampComponentsFixedPart() {
  // The store is new: no stamp has entered its coefficients yet.
  EngineDescription& s = S();
  for (int m = 1; m <= s.coefficientMatrixCount; ++m)
    if (s.coefficientMatrices.InRange(m)) s.coefficientMatrices(m).entered = 0.0;
  StampEvaluated(StampComponentLinear);
  AbsentBranches(Target::kLinear);
}

namespace {

// The walk a kept pass was read from: the description's generation and the list of a straight walk
// (see EngineDescription::straightWalk). Two straight walks of one list in one generation list the
// same records in the same order, with the same kinds, nodes and connections: a pass over them
// enters the same entries at the same places.
struct WalkKey {
  long generation = -1;
  int list = 0;

  bool Holds() const { return list != 0 && list == S().straightWalk && generation == DescriptionStructureCount(); }
  void Take() {
    generation = DescriptionStructureCount();
    list = S().straightWalk;
  }
  void Drop() { list = 0; }
};

// The entries of the last pass whose records were all plain, and everything they were read from
// besides the key: the parts and the derivative pool. The pass takes them from here with the
// derivatives of this evaluation, in the same order.
struct PlainStampPlan {
  WalkKey key;
  const double* G = nullptr;
  const double* C = nullptr;
  std::size_t partSize = 0;
  const double* derivatives = nullptr;
  std::size_t derivativeCount = 0;
  int linear = 1;
  std::vector<PlainEntry> entries;

  bool Holds(const JacobianParts& parts, const ConnectionPools& pools) const {
    return key.Holds() && G == parts.G.data() && C == parts.C.data() && partSize == parts.G.size() &&
           derivatives == pools.derivatives.data() && derivativeCount == pools.derivatives.size();
  }
  void Take(const JacobianParts& parts, const ConnectionPools& pools, int linearWord) {
    key.Take();
    G = parts.G.data();
    C = parts.C.data();
    partSize = parts.G.size();
    derivatives = pools.derivatives.data();
    derivativeCount = pools.derivatives.size();
    linear = linearWord;
  }
  void Drop() { key.Drop(); }
};
PlainStampPlan gPlainPlan;
bool gWholeParts = true;

}  // namespace

void StampIntoWholeParts(bool whole) { gWholeParts = whole; }

void StampComponentsJacobian(int& linear) {
  linear = S().conditionsOnUnknowns > 0 ? kBranchedLinearSystem : kLinearSystem;
  const JacobianParts parts = gWholeParts ? JacobianParts{JacobianPartStretch(false), JacobianPartStretch(true)}
                                          : JacobianParts{std::span<double>(), std::span<double>()};
  const ConnectionPools pools = TakeConnectionPools();
  const RecordSource t = EvaluatedRecords();
  const int N = S().N;
  const bool whole = parts.Whole();
  if (S().absentCount > 0) AbsentBranches(Target::kJacobian);
  PlainStampPlan& plan = gPlainPlan;
  if (whole && plan.Holds(parts, pools)) {
    const double b = 1.0;
    const double* d = pools.derivatives.data();
    double* G = parts.G.data();
    double* C = parts.C.data();
    for (const PlainEntry& e : plan.entries) {
      double entry = b * d[e.derivative];
      if (e.negated) entry = -entry;
      (e.toC ? C : G)[e.at] += entry;
    }
    linear = plan.linear;
    return;
  }
  plan.Drop();
  plan.entries.clear();
  bool notable = whole;
  for (const int r : t.order) {
    if (r < 0 || static_cast<std::size_t>(r) >= t.records.size()) {
      notable = false;
      continue;
    }
    const EngineDescription::ComponentRecord& R = t.records[static_cast<std::size_t>(r)];
    if (R.coefficientMatrix <= 0) {
      if (R.connectionCount > 0) linear = kNonlinearSystem;
      // The register's kind and nodes, read here so that a plain record needs nothing more.
      int type = 0;
      int nodes[3] = {};
      const long i = static_cast<long>(R.registerAddress) - kRegisterAddressOffset - 1;
      if (i >= 0 && static_cast<std::size_t>(i) < t.registers.size()) {
        const RegisterRecord& g = t.registers[static_cast<std::size_t>(i)];
        type = g.type;
        nodes[0] = g.n0;
        nodes[1] = g.n1;
        nodes[2] = g.n2;
      }
      if (whole && StampPlainJacobian(parts, pools, R, type, nodes, N, notable ? &plan.entries : nullptr, notable))
        continue;
    }
    notable = false;
    Element e;
    ElementAt(t, r, e);
    if (e.R->coefficientMatrix > 0)
      StampCoefficientMatrix(e);
    else
      StampComponentJacobian(parts, pools, e);
  }
  if (notable) plan.Take(parts, pools, linear);
}

void StampComponentsAC() {
  StampEvaluated(StampComponentAC);
  AbsentBranches(Target::kAC);
}

namespace {

// The residual entries of the last pass over each list whose records all add their value alone
// (sources, auxiliary variables, value components), with the walk they were read from; entered
// again from the new values after another straight walk of the list, into an f of the same length.
struct ValueEntry {
  std::size_t record;  // in the records
  std::size_t row;     // element of f
  bool negated;
};
struct ResidualPlan {
  WalkKey key;
  std::size_t rows = 0;
  std::vector<ValueEntry> entries;

  bool Holds(std::size_t fRows) const { return rows == fRows && key.Holds(); }
  void Take(std::size_t fRows) {
    key.Take();
    rows = fRows;
  }
};
ResidualPlan gResidualPlans[kDescriptionLists + 1];  // by list

}  // namespace

void AddComponentResiduals(std::span<double> f) {
  EngineDescription& s = S();
  const RecordSource t = EvaluatedRecords();
  // A walk that was not straight is passed over without a plan (list 0's is never kept).
  const int list = s.straightWalk >= 1 && s.straightWalk <= kDescriptionLists ? s.straightWalk : 0;
  ResidualPlan& plan = gResidualPlans[list];
  if (s.absentCount > 0) AddAbsentResiduals(f);
  if (plan.Holds(f.size())) {
    for (const ValueEntry& e : plan.entries) {
      const double v = t.records[e.record].value;
      f[e.row] += e.negated ? -v : v;
    }
    return;
  }
  plan.key.Drop();
  plan.entries.clear();
  bool notable = list != 0;
  // Every residual passes here: the rows are checked against f, the records read as stretches.
  const auto add = [f](int row, double value) {
    if (row >= 1 && static_cast<std::size_t>(row) <= f.size()) f[static_cast<std::size_t>(row - 1)] += value;
  };
  // A value added alone, noted for the plan.
  const auto addValue = [f, &plan](int row, std::size_t record, bool negated, double v) {
    if (row < 1 || static_cast<std::size_t>(row) > f.size()) return;
    f[static_cast<std::size_t>(row - 1)] += negated ? -v : v;
    plan.entries.push_back({record, static_cast<std::size_t>(row - 1), negated});
  };
  for (const int r : t.order) {
    Element e;
    if (!ElementAt(t, r, e)) {
      notable = false;
      continue;
    }
    if (e.R->coefficientMatrix > 0) {
      AddStampChangeResidual(e, f);
      notable = false;
      continue;
    }
    const double v = e.v;
    const std::size_t record = static_cast<std::size_t>(r);
    switch (e.type) {
      case 8:
        add(e.t1, -v * Xdot(e.t2));
        add(e.t2, -v * Xdot(e.t1));
        notable = false;
        break;
      case 2:
        add(e.t0, -v * X(e.t0));
        notable = false;
        break;
      case 3:
        add(e.t0, -v * Xdot(e.t0));
        notable = false;
        break;
      case 7: addValue(e.t0, record, true, v); break;
      case 1:
        if (InMatrixGroup(e)) {
          notable = false;
          if (e.R->matrixGroup >= s.matrixGroupCount) break;
          const auto& G = s.matrixGroups(e.R->matrixGroup);
          for (int out = 0; out < G.rows * G.cols && G.values.InRange(out); ++out)
            if (e.t1 + out <= s.N) add(e.t1 + out, G.values(out));
        } else if (e.t1 <= s.N) {
          addValue(e.t1, record, false, v);
        }
        break;
      case 6:
        addValue(e.t1, record, false, v);
        addValue(e.t2, record, true, v);
        addValue(e.t0, record, false, v);
        break;
      case 4:
      case 5:
      case 9: {
        const double g = e.type == 9 ? 1.0 / v : v;
        const double b = e.type == 4 ? Xdot(e.t1) - Xdot(e.t2) : X(e.t1) - X(e.t2);
        add(e.t1, b * g);
        add(e.t2, -b * g);
        add(e.t0, b * g);
        notable = false;
        break;
      }
      default: break;
    }
  }
  if (notable) plan.Take(f.size());
}

void ReleaseStampPlans() {
  gPlainPlan = PlainStampPlan{};
  for (ResidualPlan& plan : gResidualPlans) plan = ResidualPlan{};
}

}  // namespace tirmex
