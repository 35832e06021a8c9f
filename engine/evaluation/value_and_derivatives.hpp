#pragma once
// A value with its derivative columns: one entry of the interpreter's value stack or slot area.
// With N1 columns requested for the first set of variables and N2 for the second, an entry is
// W = (N1 + 1)(N2 + 1) consecutive doubles, column (i, j) at offset i + (N1 + 1) j: (0, 0) the value,
// (i, 0) the derivative by first-set variable i, (0, j) by second-set variable j, (i, j) the mixed
// second derivative. Every operation of the interpreter and of the built-in functions carries the
// columns along with the value, so one pass gives the value and every derivative asked for.
//
// The entry is a view: it owns no storage and costs a pointer and two counts, so the innermost
// loop of every analysis allocates nothing. The interpreter checks that an entry lies inside its
// area before it makes the view; the view itself does not check its columns.

namespace tirmex {

// The shape of the entries of one evaluation.
struct EntryColumns {
  int n1 = 0;  // N1: first-set columns
  int n2 = 0;  // N2: second-set columns
  constexpr int Width() const { return (n1 + 1) * (n2 + 1); }
};

class ValueAndDerivatives {
 public:
  constexpr ValueAndDerivatives(double* words, EntryColumns columns) : words_(words), columns_(columns) {}

  double& Value() const { return words_[0]; }
  double& First(int i) const { return words_[i]; }                          // (i, 0), i from 1 to N1
  double& Second(int j) const { return words_[(columns_.n1 + 1) * j]; }     // (0, j), j from 1 to N2
  // (i, j); with i or j 0 it names the value or a column of one set as well.
  double& Mixed(int i, int j) const { return words_[i + (columns_.n1 + 1) * j]; }
  // Column c of the W in storage order (0 the value), for the rules that treat every column alike.
  double& Column(int c) const { return words_[c]; }

  constexpr int FirstCount() const { return columns_.n1; }
  constexpr int SecondCount() const { return columns_.n2; }
  constexpr int Width() const { return columns_.Width(); }
  constexpr EntryColumns Columns() const { return columns_; }
  double* Words() const { return words_; }

  // Every column but the value to 0. An entry of one derivative column is the commonest (a
  // component of one variable): it is set directly rather than through a library fill.
  void ClearDerivatives() const {
    const int w = Width();
    if (w == 2) {
      words_[1] = 0.0;
      return;
    }
    for (int c = 1; c < w; ++c) words_[c] = 0.0;
  }
  // A value that depends on none of the variables.
  void SetConstant(double value) const {
    words_[0] = value;
    ClearDerivatives();
  }
  // The value and every column of another entry of the same shape (entries never partly overlap).
  void CopyFrom(ValueAndDerivatives from) const {
    const int w = Width();
    if (w <= 2) {
      words_[0] = from.words_[0];
      if (w == 2) words_[1] = from.words_[1];
      return;
    }
    for (int c = 0; c < w; ++c) words_[c] = from.words_[c];
  }

 private:
  double* words_;
  EntryColumns columns_;
};

// The partial derivatives of a result f(a, b) by its operands at the point of evaluation; the
// second-order ones are read only where mixed columns exist.
struct Partials {
  double fa = 0, fb = 0;
  double faa = 0, fab = 0, fbb = 0;
};

namespace chain_rule {

// fa x + fb y, a product with a partial of exactly 0 left out (it would only add rounding, or turn
// an infinite column into a NaN).
inline double Combine(double fa, double x, double fb, double y) {
  if (fa == 0.0) return fb * y;
  if (fb == 0.0) return fa * x;
  return fa * x + fb * y;
}

// One pass over the columns of the result, which replaces a: every read uses the operands' columns
// as they were before the pass (a mixed column is formed before the first-set column it reads).
template <bool kTwoOperands>
inline void Apply(ValueAndDerivatives a, const ValueAndDerivatives* b, const Partials& f) {
  const int n1 = a.FirstCount(), n2 = a.SecondCount();
  // The commonest entry has first-set columns alone: no mixed or second-set column to form.
  if (n2 == 0) {
    for (int i = 1; i <= n1; ++i) {
      if constexpr (kTwoOperands)
        a.First(i) = Combine(f.fa, a.First(i), f.fb, b->First(i));
      else
        a.First(i) *= f.fa;
    }
    return;
  }
  // The tests of the counts keep the loops' set-up out of the common entry with one set.
  if (n1 > 0) {
    for (int i = 1; i <= n1; ++i) {
      if (n2 > 0) {
        for (int j = 1; j <= n2; ++j) {
          if constexpr (kTwoOperands) {
            const double r = (f.fbb * b->First(i) + f.fab * a.First(i)) * b->Second(j) +
                             (f.fab * b->First(i) + f.faa * a.First(i)) * a.Second(j);
            a.Mixed(i, j) = r + Combine(f.fa, a.Mixed(i, j), f.fb, b->Mixed(i, j));
          } else {
            a.Mixed(i, j) = f.faa * a.First(i) * a.Second(j) + f.fa * a.Mixed(i, j);
          }
        }
      }
      if constexpr (kTwoOperands)
        a.First(i) = Combine(f.fa, a.First(i), f.fb, b->First(i));
      else
        a.First(i) *= f.fa;
    }
  }
  if (n2 > 0) {
    for (int j = 1; j <= n2; ++j) {
      if constexpr (kTwoOperands)
        a.Second(j) = Combine(f.fa, a.Second(j), f.fb, b->Second(j));
      else
        a.Second(j) *= f.fa;
    }
  }
}

}  // namespace chain_rule

// The chain rule of a result f(a, b) that replaces the entry a: with a_i, b_i the first-set, a_j, b_j
// the second-set and a_ij, b_ij the mixed columns of the operands,
//   result_ij = (fbb b_i + fab a_i) b_j + (fab b_i + faa a_i) a_j + fa a_ij + fb b_ij,
//   result_i = fa a_i + fb b_i,  result_j = fa a_j + fb b_j.
// The value itself is the caller's to set.
inline void ApplyChainRule(ValueAndDerivatives a, ValueAndDerivatives b, const Partials& f) {
  chain_rule::Apply<true>(a, &b, f);
}
// The same for a function of a alone (f' = fa, f'' = faa): result_ij = f'' a_i a_j + f' a_ij,
// result_i = f' a_i, result_j = f' a_j.
inline void ApplyChainRule(ValueAndDerivatives a, const Partials& f) { chain_rule::Apply<false>(a, nullptr, f); }

}  // namespace tirmex
