// Matrix evaluation: a compiled matrix expression (operands are the codes of the matrices' first
// elements, operators the ordinary add, subtract and multiply words) is checked for compatible
// sizes and evaluated over whole matrices, each element carrying its derivative columns. The
// interpreter's value stack is the matrix stack, its slot area the product work area.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/items_and_numbers.hpp"
#include "engine/compiler/matrix_arithmetic.hpp"
#include "engine/compiler/matrices.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/evaluation/evaluation.hpp"

namespace tirmex {
namespace {

constexpr int kAssign = 5, kAdd = 15, kSubtract = 16, kMultiply = 17;
constexpr int kMaxMatrixVariables = 100;  // variables whose derivative blocks are followed

bool InKK(long i) { return Table1<int, NWWCOD>::InRange(i); }

// The record position of component `at` of the component list, 0 when there is none.
int ComponentEntry(long at) {
  const int ip = RUNCOM.IPCOMP;
  if (ip <= 0 || !InKK(ip + at)) return 0;
  const int r = ComponentList(KK, ip).RecordPosition(static_cast<int>(at));
  return InKK(r) ? r : 0;
}

// The variable that the "%" element record at r defines (its first connection word), 0 when the
// record lies outside the register.
int DefinedVariable(int r) {
  const ComponentRecord record(KK, r);
  return r > 0 && InKK(r + ComponentRecord::kConnectionAt - 1) ? record.Connection(1) : 0;
}

int Elements(int k) { return k > 0 ? MatrixTable.MATROW(k) * MatrixTable.MATCOL(k) : 0; }

int NamesInRegisterRange() { return RUNCOM.rangeTop(5) - RUNCOM.rangeStart(5) + 1; }

// The matrix of an operand code of the code itself (a time derivative names its variable's matrix).
int MatrixOfOperand(int code) { return MATLOC(IsBelowRegisters(code) ? VariableOfCode(code) : code); }

// The sizes and derivative-block flags of the matrix stack's entries.
struct MatrixStack {
  int rows[kInterpreterWords + 1];
  int cols[kInterpreterWords + 1];
  unsigned char flag[kMaxMatrixVariables + 1][kMaxMatrixVariables + 1];  // (entry, variable), entries 1..100
  int offset[kMaxMatrixVariables + 2];                                   // first column of each variable
};
MatrixStack gStack;

// The matrix interpreter over the prepared code (ending with -2B). m: the width of an entry in
// elements; nr x nc: the size that the result must have.
class MatrixInterpreter {
 public:
  MatrixInterpreter(int m, std::span<const double> x, std::span<const double> xd, int nd, int nvm, int ndmax,
                    std::span<const int> list, int nr, int nc)
      : m_(m),
        x_(x),
        xd_(xd),
        nd_(nd),
        nvm_(nvm),
        ndmax_(ndmax),
        list_(list),
        nr_(nr),
        nc_(nc),
        S_(ndmax + 1),
        width_(static_cast<long>(m) * S_) {}
  // 1 when the result is in the stack's first entry, 0 after an error.
  int Run(const std::vector<int>& w);

 private:
  // MATF's errors by local index; kMessages gives their message numbers.
  enum Error {
    kResultSize = 1,   // 575: the result does not have the size assigned to
    kAddedSizes,       // 576
    kMultipliedSizes,  // 577
    kOperator,         // 484
    kStackFull,        // 562: the stack or an entry too small
    kUndefinedMatrix,  // 264
    kTooManyColumns    // 583: more derivative columns than the entries hold
  };
  static constexpr int kMessages[kTooManyColumns + 1] = {0, 575, 576, 577, 484, 562, 264, 583};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  double& At(int entry, int element, int column) {
    return ValueStack((entry - 1) * width_ + static_cast<long>(element - 1) * S_ + column + 1);
  }
  double& Work(int element, int column) { return SlotArea(static_cast<long>(element - 1) * S_ + column + 1); }
  int Listed(int v) const { return list_[static_cast<std::size_t>(v - 1)]; }
  bool Columns();
  bool Operand(int word);
  bool Assign();
  bool Operation(long op);
  bool Evaluate(const std::vector<int>& w);

  const int m_;
  const std::span<const double> x_, xd_;
  const int nd_, nvm_, ndmax_;
  const std::span<const int> list_;
  const int nr_, nc_;
  const int S_;
  const long width_;
  MatrixStack& st_ = gStack;
  int columns_ = 0;
  int depth_ = 0;
  int error_ = 0;
};

// The derivative columns: nd of the listed codes, or with nvm matrix variables a block of each
// variable's elements.
bool MatrixInterpreter::Columns() {
  columns_ = nd_;
  if (nvm_ > 0) {
    if (nvm_ > kMaxMatrixVariables || nvm_ > static_cast<int>(list_.size())) return Fail(kTooManyColumns);
    st_.offset[1] = 1;
    for (int v = 1; v <= nvm_; ++v) st_.offset[v + 1] = st_.offset[v] + Elements(MatrixOfOperand(Listed(v)));
    columns_ = st_.offset[nvm_ + 1] - 1;
  }
  if (columns_ < 0 || columns_ > ndmax_ || (nvm_ == 0 && static_cast<int>(list_.size()) < nd_))
    return Fail(kTooManyColumns);
  return true;
}

// Pushes the matrix of an operand code with its derivative columns.
bool MatrixInterpreter::Operand(int word) {
  const int depth = ++depth_;
  if (depth * width_ >= kInterpreterWords) return Fail(kStackFull);
  const int k = MatrixOfOperand(word);
  if (k == 0) return Fail(kUndefinedMatrix);
  const int rows = MatrixTable.MATROW(k), cols = MatrixTable.MATCOL(k);
  const int count = rows * cols;
  if (count > m_) return Fail(kStackFull);
  st_.rows[depth] = rows;
  st_.cols[depth] = cols;
  const bool everySecond = !IsBelowRegisters(word) && RegisterOfCode(word) > NamesInRegisterRange();
  for (int i = 1; i <= count; ++i) {
    double value = 0;
    int own = everySecond ? word + 2 * (i - 1) : word + i - 1;
    if (IsBelowRegisters(word)) {
      const int variable = DefinedVariable(ComponentEntry(MatrixTable.MATADR(k) + i - 1));
      const std::span<const double> values = IsTimeDerivativeCode(word) ? xd_ : x_;
      if (variable >= 1 && variable <= static_cast<int>(values.size()))
        value = values[static_cast<std::size_t>(variable - 1)];
    } else {
      value = VV(RegisterOfCode(own));
    }
    At(depth, i, 0) = value;
    for (int c = 1; c <= columns_; ++c) At(depth, i, c) = 0.0;
    if (nvm_ == 0) {
      for (int d = 1; d <= nd_; ++d)
        if (Listed(d) == own) At(depth, i, d) = 1.0;
    }
  }
  if (nvm_ > 0) {
    for (int v = 1; v <= nvm_; ++v) {
      const bool itself = Listed(v) == word;
      if (itself)
        for (int j = 1; j <= count && st_.offset[v] + j - 1 <= columns_; ++j) At(depth, j, st_.offset[v] + j - 1) = 1.0;
      if (depth <= kMaxMatrixVariables) st_.flag[depth][v] = itself ? 1 : 0;
    }
  }
  return true;
}

// The top entry goes to the one below it (or is the result), which must have its size.
bool MatrixInterpreter::Assign() {
  const int depth = depth_;
  const int rows = depth >= 2 ? st_.rows[depth - 1] : nr_, cols = depth >= 2 ? st_.cols[depth - 1] : nc_;
  if (depth < 1 || st_.rows[depth] != rows || st_.cols[depth] != cols) return Fail(kResultSize);
  if (depth >= 2) {
    for (int i = 1; i <= rows * cols; ++i)
      for (int c = 0; c <= columns_; ++c) At(depth - 1, i, c) = At(depth, i, c);
  }
  return true;
}

// The two top entries combined into the lower one.
bool MatrixInterpreter::Operation(long op) {
  if (op != kAdd && op != kSubtract && op != kMultiply) return Fail(kOperator);
  if (depth_ < 2) return Fail(kOperator);
  const int a = depth_ - 1, b = depth_;
  const int ra = st_.rows[a], ca = st_.cols[a], rb = st_.rows[b], cb = st_.cols[b];
  const bool blocks = nvm_ > 0 && b <= kMaxMatrixVariables;
  if (op == kAdd || op == kSubtract) {
    if (ra != rb || ca != cb) return Fail(kAddedSizes);
    matrix_arithmetic::AddMatrices(
        ra * ca, columns_, op == kAdd ? 1.0 : -1.0, [&](int i, int c) -> double& { return At(a, i, c); },
        [&](int i, int c) { return At(b, i, c); });
    if (blocks)
      for (int v = 1; v <= nvm_; ++v) st_.flag[a][v] = std::max(st_.flag[a][v], st_.flag[b][v]);
  } else {
    if (ca != rb) return Fail(kMultipliedSizes);
    if (blocks) {
      for (int v = 1; v <= nvm_; ++v) {
        const bool survives =
            (st_.flag[a][v] == 0 && st_.flag[b][v] == 1) || (st_.flag[a][v] == 1 && st_.flag[b][v] == 0);
        st_.flag[a][v] = survives ? 2 : 0;
      }
    }
    const int productLimit = kInterpreterWords / std::max(S_, 1);
    if (ra * cb > productLimit) return Fail(kTooManyColumns);
    matrix_arithmetic::MultiplyMatrices(
        ra, ca, cb, columns_, [&](int i, int l, int c) { return At(a, (i - 1) * ca + l, c); },
        [&](int l, int j, int c) { return At(b, (l - 1) * cb + j, c); },
        [&](int i, int j, int c) -> double& { return Work((i - 1) * cb + j, c); });
    if (ra * cb > m_) return Fail(kStackFull);
    for (int k = 1; k <= ra * cb; ++k)
      for (int c = 0; c <= columns_; ++c) At(a, k, c) = Work(k, c);
    st_.rows[a] = ra;
    st_.cols[a] = cb;
  }
  --depth_;
  return true;
}

bool MatrixInterpreter::Evaluate(const std::vector<int>& w) {
  if (S_ < 1 || m_ < 1) return Fail(kStackFull);
  if (!Columns()) return false;
  for (int word : w) {
    if (word >= 0) {
      if (!Operand(word)) return false;
    } else if (word == OutermostEndWord()) {
      if (depth_ < 1 || st_.rows[1] != nr_ || st_.cols[1] != nc_) return Fail(kResultSize);
      return true;
    } else if (-static_cast<long>(word) == kAssign) {
      return Assign();
    } else if (!Operation(-static_cast<long>(word))) {
      return false;
    }
  }
  return Fail(kResultSize);
}

int MatrixInterpreter::Run(const std::vector<int>& w) {
  if (Evaluate(w)) return RUNCOM.KSTAT > 0 ? 1 : 0;
  if (error_ != 0) ERRMSG(error_, kMessages[error_], " ");
  return 0;
}

int MATF(const std::vector<int>& w, int m, std::span<const double> x, std::span<const double> xd, int nd, int nvm,
         int ndmax, std::span<const int> list, int nr, int nc) {
  TraceScope trace("MATF");
  MatrixInterpreter interpreter(m, x, xd, nd, nvm, ndmax, list, nr, nc);
  return interpreter.Run(w);
}

}  // namespace

int MATLOC(int code) {
  const MatrixTableRecord& T = MatrixTable;
  for (int k = 1; k <= T.NMAT; ++k) {
    const int kind = T.MATKND(k);
    if (kind == kMatrixInternalCopy && IsBelowRegisters(code)) {
      const int r = ComponentEntry(T.MATADR(k));
      if (r > 0 && InKK(r + ComponentRecord::kConnectionAt - 1) && VariableOfCode(code) == DefinedVariable(r))
        return k;
    } else if (kind == kMatrixPlain) {
      if (code == T.MATADR(k)) return k;
    } else {
      // The value code, the last word of the matrix's record, ends where the next record begins.
      const int r = ComponentEntry(static_cast<long>(T.MATADR(k)) + 1);
      if (r > 1 && code == ComponentList(KK, RUNCOM.IPCOMP).LastWord(T.MATADR(k))) return k;
    }
  }
  return 0;
}

int MATFND(int kind, std::string_view name, int& row, int& col) {
  const MatrixTableRecord& T = MatrixTable;
  if (T.NMAT <= 0) return 0;
  const int L = LastNonBlank(name);
  if (L != (kind == kMatrixInternalCopy ? 7 : 8) || name.substr(0, 2) != "__") return 0;
  long e = 0;
  for (int i = 2; i < L; ++i) {
    const int d = DIGVAL(name[static_cast<std::size_t>(i)]);
    if (d < 0) return 0;
    e = e * 10 + d;
  }
  for (int k = 1; k <= T.NMAT; ++k) {
    if (T.MATKND(k) != kind || T.MATCOL(k) <= 0) continue;
    const long e1 = FirstElementNumber(k);
    if (e >= e1 && e <= e1 + Elements(k) - 1) {
      row = static_cast<int>((e - e1) / T.MATCOL(k)) + 1;
      col = static_cast<int>((e - e1) % T.MATCOL(k)) + 1;
      return k;
    }
  }
  return 0;
}

namespace {

// The checks of a matrix expression's code before it runs: only operands and the operators of
// matrix arithmetic, on matrices whose sizes fit; the largest entry and the stack's depth found.
class MatrixCodeCheck {
 public:
  MatrixCodeCheck(int fno, std::span<const int> operands, const FunctionCodeView& code)
      : fno_(fno),
        operands_(operands),
        code_(code),
        // Store words are -(100000 + k), or -(1000 + k) while B is not above 10000; the same scale
        // packs an operand's rows and columns.
        scale_(RUNCOM.CodeBoundary <= 10000 ? 1000 : kStoreOffset) {}
  // 0 when the code passes, 1 after an error.
  int Run(int& maxElements, int& depth);

 private:
  // MATERR's errors by local index; kMessages gives their message numbers.
  enum Error {
    kFunctionCall = 1,  // 485: a function call, or code that is no function of the expression
    kTableReference,    // 487
    kAddedSizes,        // 482
    kMultipliedSizes,   // 483
    kOperator,          // 484
    kFunctionEnd        // 485: an end word of another function
  };
  static constexpr int kMessages[kFunctionEnd + 1] = {0, 485, 487, 482, 483, 484, 485};

  bool Fail(Error error) {
    error_ = error;
    return false;
  }
  int& Word(long p) {
    static int outside = 0;
    return p >= 1 && p <= code_.size ? code_.words[p - 1] : (outside = 0);
  }
  int Count(long d) const { return static_cast<int>((d / scale_) * (d % scale_)); }
  bool Check(int& maxElements, int& depth);

  int fno_;
  std::span<const int> operands_;
  const FunctionCodeView& code_;
  long scale_;
  int error_ = 0;
};

bool MatrixCodeCheck::Check(int& maxElements, int& depth) {
  if (fno_ <= RUNCOM.NSTF || fno_ > code_.headCount) return Fail(kFunctionCall);
  const int head = code_.heads[fno_ - 1];
  if (head < 0) return Fail(kTableReference);
  if (head == 0 || head + 3 > code_.size || Word(head) <= 0) return Fail(kFunctionCall);
  const int end = Word(head);
  if (end > code_.size) return Fail(kFunctionCall);
  Word(end) = OutermostEndWord();

  // Operand slot w + 1 of operand w holds its dimensions scale x rows + columns.
  std::vector<long> dims(operands_.size() + 2, 0);
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    const int k = MatrixOfOperand(operands_[i]);
    dims[i + 2] = k > 0 ? scale_ * MatrixTable.MATROW(k) + MatrixTable.MATCOL(k) : 0;
    maxElements = std::max(maxElements, Elements(k));
  }
  std::vector<long> stack;
  for (long p = head + 3; p <= end; ++p) {
    const int w = Word(p);
    if (w >= 0) {
      const bool operand = IsBelowRegisters(w) && w < static_cast<int>(dims.size());
      stack.push_back(operand ? dims[static_cast<std::size_t>(w)] : 0);
      depth = std::max(depth, static_cast<int>(stack.size()));
      continue;
    }
    if (IsJumpWord(w) || w == kNegationWord) continue;
    if (w < -100 && w > -scale_) return Fail(kFunctionCall);
    if (w <= -scale_) return w == OutermostEndWord() || Fail(kFunctionEnd);
    if (stack.size() < 2) return Fail(kOperator);
    const long b = stack.back();
    const long a = stack[stack.size() - 2];
    maxElements = std::max({maxElements, Count(a), Count(b)});
    if (w == -kAssign) return true;
    long result = a;
    if (w == -kAdd || w == -kSubtract) {
      if (a != b) return Fail(kAddedSizes);
    } else if (w == -kMultiply) {
      if (a % scale_ != b / scale_) return Fail(kMultipliedSizes);
      result = (a / scale_) * scale_ + b % scale_;
      // The product is an entry of the stack too: its width must hold it.
      maxElements = std::max(maxElements, Count(result));
    } else {
      return Fail(kOperator);
    }
    stack.pop_back();
    stack.back() = result;
  }
  return true;
}

int MatrixCodeCheck::Run(int& maxElements, int& depth) {
  maxElements = 0;
  depth = 0;
  Check(maxElements, depth);
  if (error_ == 0) return 0;
  ERRMSG(error_, kMessages[error_], " ");
  return 1;
}

// MATFUN's error by local index.
enum MatfunError { kCodeTooLong = 1 };  // 521: the function's code does not fit the interpreter
constexpr int kCodeTooLongMessage = 521;

}  // namespace

int MATERR(int fno, std::span<const int> operands, const FunctionCodeView& code, int& maxElements, int& depth) {
  TraceScope trace("MATERR");
  MatrixCodeCheck check(fno, operands, code);
  return check.Run(maxElements, depth);
}

int MATFUN(int k, int head, std::span<const int> operands, const FunctionCodeView& code, std::span<const double> x,
           std::span<const double> xd, int nd, int matrixVariables, int ndmax, std::span<const int> list) {
  TraceScope trace("MATFUN");
  const int end = head >= 1 && head <= code.size ? std::abs(code.words[head - 1]) : 0;
  if (head < 1 || end > code.size || end < head + 3 || end - (head + 3) + 1 > kInterpreterWords) {
    ERRMSG(kCodeTooLong, kCodeTooLongMessage, " ");
    return 0;
  }
  std::vector<int> w;
  w.reserve(static_cast<std::size_t>(end - head - 1));
  for (int p = head + 3; p <= end; ++p) {
    const int word = code.words[p - 1];
    // Slot s of the function is operand s - 1 of the call (slot 1 is the left side).
    if (IsVariableCode(word) && word - 2 < static_cast<int>(operands.size()) && word >= 2)
      w.push_back(operands[static_cast<std::size_t>(word - 2)]);
    else
      w.push_back(word);
  }
  w.push_back(OutermostEndWord());
  const int result = MATF(w, std::max(MatrixTable.MATMEL(k), 1), x, xd, nd, matrixVariables, ndmax, list,
                          MatrixTable.MATROW(k), MatrixTable.MATCOL(k));
  return result == 1 && RUNCOM.KSTAT > 0 ? 1 : 0;
}

}  // namespace tirmex
