// The matrix components: a component whose value is a matrix computed by a matrix function of the
// description. FUNMAT runs the function's postfix code on a stack of whole matrices, each slot
// holding the values and the derivative blocks (by the system variables the matrix arguments
// consist of, or by the sensitivity parameters), and stores the result into the matrix group, the
// component's registers and their partial derivatives.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/matrix_arithmetic.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/component_evaluation.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

namespace {

constexpr int kMaxBodyWords = 4000;
constexpr int kDepths = 100;  // operand depths whose sizes are kept
constexpr int kNegation = 100, kAssign = 5, kSum = 15, kDifference = 16, kProduct = 17;

// FUNMAT's errors by local index.
enum FunmatError { kStackOverflow = 1, kAssignment, kAddition, kMultiplication, kTooBig };
constexpr int kFunmatMessages[kTooBig + 1] = {0, 562, 575, 576, 577, 583};

// One slot of the matrix stack: rows x cols elements, W + 1 blocks of them (block 0 the values),
// element (i, j) at (j - 1) rows + i within a block.
struct Slot {
  double* words = nullptr;
  int rows = 0, cols = 0;
  double& operator()(int block, int i, int j) const {
    return words[static_cast<long>(block) * rows * cols + static_cast<long>(j - 1) * rows + (i - 1)];
  }
  // Element e counted row by row from 1.
  double& Element(int block, int e) const { return (*this)(block, (e - 1) / cols + 1, (e - 1) % cols + 1); }
};

class MatrixInterpreter {
 public:
  struct Call {
    int g = 0, f = 0;
    std::span<const int> arguments;
    std::span<const double> x, xdot;
    bool firstSetWanted = false;
    int W2 = 0;
    std::span<double> work;
    long S = 0;      // the slot stride
    int depths = 0;  // K operand slots, then the scratch slot
    int registerAddress = 0;
  };
  explicit MatrixInterpreter(const Call& call) : c_(call) {}
  void Run();

 private:
  bool Fail(FunmatError error) {
    error_ = error;
    return false;
  }
  bool Evaluate();
  void BuildFirstSet();
  bool Open(int d, int rows, int cols, int blocks, Slot& slot);
  bool Push(int word);
  bool Operator(int o);
  bool Store(const Slot& result);
  int MatrixOf(int code) const;
  int Rows(int matrix) const;
  int Cols(int matrix) const;
  // The derivative blocks a negation, sum or difference touches, and those of a product.
  int SumBlocks() const { return c_.firstSetWanted ? m_ : c_.W2; }
  int ProductBlocks() const { return m_ > 0 ? m_ : c_.W2; }

  Call c_;
  int error_ = 0;
  int m_ = 0;                  // the first-set width
  std::vector<int>* firstSet_ = nullptr;  // the variable codes of the first set
  int depth_ = 0;
  Slot slots_[kDepths + 1];
};

int MatrixInterpreter::MatrixOf(int code) const {
  return GetModelGroupNumber(code < RUNCOM.CodeBoundary ? VariableOfCode(code) : code);
}
int MatrixInterpreter::Rows(int matrix) const {
  return matrix >= 1 && matrix <= Description.matrixGroupCount ? Description.matrixGroups(matrix - 1).rows : 0;
}
int MatrixInterpreter::Cols(int matrix) const {
  return matrix >= 1 && matrix <= Description.matrixGroupCount ? Description.matrixGroups(matrix - 1).cols : 0;
}

void MatrixInterpreter::BuildFirstSet() {
  // Kept from call to call: the evaluation of a run allocates nothing once it has its room.
  static std::vector<int> codes;
  codes.clear();
  firstSet_ = &codes;
  if (c_.firstSetWanted)
    for (int code : c_.arguments) {
      if (code < 1 || code >= RUNCOM.CodeBoundary) continue;
      const int matrix = MatrixOf(code);
      for (int e = 0; e < Rows(matrix) * Cols(matrix); ++e) codes.push_back(code + e);
    }
  m_ = static_cast<int>(codes.size());
}

// Slot d (from 1; 0 the scratch slot behind the K operand slots) for a matrix of rows x cols with
// `blocks` derivative blocks: an operand deeper than the stack, or a matrix whose blocks do not fit
// a slot, is refused instead of written past it.
bool MatrixInterpreter::Open(int d, int rows, int cols, int blocks, Slot& slot) {
  if (d > c_.depths || d > kDepths) return Fail(kStackOverflow);
  if (static_cast<long>(rows) * cols * (blocks + 1L) > c_.S) return Fail(kTooBig);
  const long base = (d == 0 ? c_.depths : d - 1) * c_.S;
  slot = Slot{c_.work.data() + base, rows, cols};
  return true;
}

// An operand: the matrix of argument word - 1 into the next slot, its elements row by row.
bool MatrixInterpreter::Push(int word) {
  const int d = ++depth_;
  const int a = word - 1;
  const int code = a >= 1 && a <= static_cast<int>(c_.arguments.size()) ? c_.arguments[static_cast<std::size_t>(a - 1)] : 0;
  const int matrix = MatrixOf(code);
  Slot& s = slots_[std::min(d, kDepths)];
  if (!Open(d, Rows(matrix), Cols(matrix), std::max(m_, c_.W2), s)) return false;
  const bool variables = code < RUNCOM.CodeBoundary;
  const bool consecutive = !variables && GetRegisterMatrixFlag(code) != 0;
  for (int e = 1; e <= s.rows * s.cols; ++e) {
    double value = 0.0;
    int own = code + e - 1;
    if (variables) {
      const int v = VariableOfCode(code) + e - 1;
      const std::span<const double> values = code > kDerivativeCodeOffset ? c_.xdot : c_.x;
      value = v >= 1 && static_cast<std::size_t>(v) <= values.size() ? values[static_cast<std::size_t>(v - 1)] : 0.0;
    } else {
      own = consecutive ? code + e - 1 : code + 2 * (e - 1);
      const int k = RegisterOfCode(own);
      value = Table1<double, NWWREL>::InRange(k) ? VV(k) : 0.0;
    }
    s.Element(0, e) = value;
    for (int j = 1; j <= m_; ++j) s.Element(j, e) = variables && (*firstSet_)[static_cast<std::size_t>(j - 1)] == own ? 1.0 : 0.0;
    for (int k = 1; k <= c_.W2 && m_ == 0; ++k)
      s.Element(k, e) = variables ? 0.0 : ModelLink.GetRegisterSensDerivative(own, k);
  }
  return true;
}

bool MatrixInterpreter::Operator(int o) {
  using namespace matrix_arithmetic;
  if (o == kNegation) {
    if (depth_ < 1) return Fail(kStackOverflow);
    const Slot& s = slots_[depth_];
    for (int k = 0; k <= SumBlocks(); ++k)
      for (int e = 1; e <= s.rows * s.cols; ++e) s.Element(k, e) = -s.Element(k, e);
    return true;
  }
  const int d = --depth_;
  if (d < 0 || d + 1 > kDepths) return Fail(kStackOverflow);
  const Slot& right = slots_[d + 1];
  // The assignment, and the end mark that closes a bare matrix expression: either way the result is
  // the component's matrix and must have its size.
  if (o == kAssign || o == 2 * RUNCOM.CodeBoundary) {
    if (right.rows != Rows(c_.g + 1) || right.cols != Cols(c_.g + 1)) return Fail(kAssignment);
    return Store(right);
  }
  if (o != kSum && o != kDifference && o != kProduct) return Fail(kTooBig);
  if (d < 1) return Fail(kStackOverflow);
  Slot& left = slots_[d];
  if (o == kSum || o == kDifference) {
    if (left.rows != right.rows || left.cols != right.cols) return Fail(kAddition);
    AddMatrices(left.rows * left.cols, SumBlocks(), o == kSum ? 1.0 : -1.0,
                [&](int e, int q) -> double& { return left.Element(q, e); },
                [&](int e, int q) { return right.Element(q, e); });
    return true;
  }
  if (left.cols != right.rows) return Fail(kMultiplication);
  Slot product;
  if (!Open(0, left.rows, right.cols, ProductBlocks(), product)) return false;
  MultiplyMatrices(left.rows, left.cols, right.cols, ProductBlocks(),
                   [&](int i, int l, int q) { return left(q, i, l); }, [&](int l, int j, int q) { return right(q, l, j); },
                   [&](int i, int j, int q) -> double& { return product(q, i, j); });
  if (!Open(d, product.rows, product.cols, ProductBlocks(), left)) return false;
  for (int q = 0; q <= ProductBlocks(); ++q)
    for (int e = 1; e <= product.rows * product.cols; ++e) left.Element(q, e) = product.Element(q, e);
  return true;
}

// The result into the registers' partials, the group's derivative table, the group's values and
// the registers (element e counted row by row from 1; the registers every second entry, or one after
// the other for a matrix of post-processing, whose operands are read that way too).
bool MatrixInterpreter::Store(const Slot& result) {
  const int elements = result.rows * result.cols;
  const int kind = std::max(RUNCOM.IMODE, 1);
  const int stride = GetRegisterMatrixFlag(c_.registerAddress) != 0 ? 1 : 2;
  for (int k = 1; k <= c_.W2 && m_ == 0; ++k)
    for (int e = 1; e <= elements; ++e)
      updatesens(ModelLink.SensitivityParameterCode(kind, k), c_.registerAddress + stride * (e - 1), result.Element(k, e));
  const int K = c_.g >= 0 && c_.g < Description.matrixGroupCount ? Description.matrixGroups(c_.g).connectionCount : 0;
  for (int j = 1; j <= std::min(m_, K); ++j)
    for (int e = 1; e <= elements; ++e) SetMatrixGroupDerivative(c_.g, e, j, result.Element(j, e));
  for (int e = 1; e <= elements; ++e) {
    const double value = result.Element(0, e);
    SetMatrixGroupValue(c_.g, e, value);
    const int k = RegisterOfCode(c_.registerAddress + stride * (e - 1));
    if (Table1<double, NWWREL>::InRange(k)) VV(k) = value;
  }
  return true;
}

bool MatrixInterpreter::Evaluate() {
  BuildFirstSet();
  if ((c_.depths + 1L) * c_.S > static_cast<long>(c_.work.size()) || c_.S <= 0) return Fail(kStackOverflow);
  const int p = c_.f >= 1 && Table1<int, NWWCOD>::InRange(c_.f) ? KK(c_.f) : 0;
  if (p < 1 || !Table1<int, NWWCOD>::InRange(p)) return Fail(kTooBig);
  const FunctionHead head(WordStore::Quiet(KK), p);
  const int end = head.End(), body = p + FunctionHead::kHeadWords;
  if (end - body + 1 > kMaxBodyWords) return Fail(kStackOverflow);
  for (int at = body; at <= end && Table1<int, NWWCOD>::InRange(at); ++at) {
    const int word = KK(at);
    if (word > 0) {
      if (!Push(word)) return false;
      continue;
    }
    const long o = -static_cast<long>(word);
    if (o > 2L * RUNCOM.CodeBoundary) return Fail(kTooBig);
    if (!Operator(static_cast<int>(o))) return false;
    if (o == kAssign || o == 2L * RUNCOM.CodeBoundary) return true;
  }
  return Fail(kTooBig);
}

void MatrixInterpreter::Run() {
  TraceScope trace("FUNMAT");
  if (!Evaluate()) ERRMSG(error_, kFunmatMessages[error_], " ");
}

}  // namespace

void MFX(int g, int f, std::span<const int> arguments, std::span<const double> x, std::span<const double> xdot,
         int derivativeFlag, int parameterFlag, int P, int registerAddress, int maxConnections,
         std::span<double> work) {
  TraceScope trace("MFX");
  MatrixInterpreter::Call call;
  const long E = std::max(MatrixTable.MAXMEL, 0);
  call.S = E;
  if (parameterFlag != 0 && P > 0) {
    call.W2 = P;
    call.S = E * (P + 1L);
  } else if (derivativeFlag != 0) {
    call.S = E * (maxConnections + 1L);
  }
  call.g = g;
  call.f = f;
  call.arguments = arguments;
  call.x = x;
  call.xdot = xdot;
  call.firstSetWanted = derivativeFlag != 0;
  call.work = work;
  call.depths = std::max(MatrixTable.MAXDEP, 0);
  call.registerAddress = registerAddress;
  const double savedTime = VV(kTimeRegister);
  if (RUNCOM.IMODE == kDcKind) VV(kTimeRegister) = RUNCOM.intervalRecords(1, kDcKind);
  MatrixInterpreter(call).Run();
  VV(kTimeRegister) = savedTime;
}

}  // namespace tirmex
