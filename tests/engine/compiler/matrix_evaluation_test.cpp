// Compiled matrix expressions: the static size check, the evaluation over whole matrices with
// their derivative columns (checked against finite differences), and the matrix lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/compiler/expression_compiler.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/model/model.hpp"
#include "matrix_session.hpp"

namespace tirmex {
namespace {

// Drives the matrix side of the expression compiler in four steps: register matrices, compile an
// expression over their first-element names, let MATERR check shapes and report the space needed,
// then let MATFUN evaluate. Compile and Codes take the same matrix list, so the operand slots and
// the address codes stay in step. Evaluate joins the steps and stores MATERR's element count in
// the target's MATMEL before MATFUN runs. Results are read from the shared value stack through
// Result, so they must be taken before the next evaluation overwrites them.
class MatrixEvaluation : public MatrixSession {
 protected:
  void SetUp() override {
    MatrixSession::SetUp();
    Start();
  }

  // Compiles `expression` as $CON compiles a matrix statement: slot 1 the left side, then one slot
  // per operand (the first-element names of the matrices).
  int Compile(const std::string& expression, const std::vector<int>& matrices) {
    // The slots lie just above the top of range 5 and the top is not advanced here, so they are
    // scratch names: the next Compile or RegisterMatrix writes over them.
    const int first = RUNCOM.rangeTop(5) + 1;
    Name(first, "LEFT#SIDE");
    for (std::size_t i = 0; i < matrices.size(); ++i)
      Name(first + 1 + static_cast<int>(i), MatrixTable.MATFST(matrices[i]).Str());
    // The type passed in counts the left side as well as the operands, so two matrices give 3.
    int position = 1, function = 0, type = static_cast<int>(matrices.size()) + 1;
    MACODE(expression, static_cast<int>(expression.size()), position, first, first + static_cast<int>(matrices.size()),
           function, type);
    EXPECT_EQ(RUNCOM.KSTAT, kRunning) << expression;
    return function;
  }
  static std::vector<int> Codes(const std::vector<int>& matrices) {
    std::vector<int> codes;
    for (int k : matrices) codes.push_back(MatrixTable.MATADR(k));
    return codes;
  }
  static std::string First(int k) { return MatrixTable.MATFST(k).Str(); }

  // Checks and evaluates the expression into matrix `target`; 0 or the message of the error.
  int Evaluate(int target, const std::string& expression, const std::vector<int>& matrices, int ndmax = 0,
               const std::vector<int>& list = {}, int matrixVariables = 0) {
    // Clears the message of an earlier call, since Message() would otherwise report that one for
    // this expression.
    ERRMSG(0, 0, " ");
    const int f = Compile(expression, matrices);
    int elements = 0, depth = 0;
    if (MATERR(f, Codes(matrices), DecodingFunctionCode(), elements, depth) != 0) return Message();
    MatrixTable.MATMEL(target) = elements;
    // In matrix mode `list` holds matrix address codes and its size is no count of scalar
    // derivatives, so nd is 0 and matrixVariables carries the number of matrices instead.
    const int nd = matrixVariables > 0 ? 0 : static_cast<int>(list.size());
    MATFUN(target, KFADR(f), Codes(matrices), DecodingFunctionCode(), {}, {}, nd, matrixVariables, ndmax, list);
    return Message();
  }
  // Element i, column c of the result.
  static double Result(int i, int c = 0, int ndmax = 0) { return ValueStack((i - 1) * (ndmax + 1) + c + 1); }
};

TEST_F(MatrixEvaluation, StaticChecksOfSizesAndOperators) {
  const int A = RegisterMatrix("A", 2, 3, {});
  const int B34 = RegisterMatrix("B", 3, 4, {});
  const int B24 = RegisterMatrix("D", 2, 4, {});
  const int A2 = RegisterMatrix("E", 2, 3, {});
  struct Case {
    std::string expression;
    std::vector<int> matrices;
    // `elements` is the size of the largest matrix met, not of the result: a 2x3 times a 3x4 gives
    // 8 elements but needs 12 for the second operand. `depth` is the number of stack entries in
    // use at once.
    int result, elements, depth, message;
  };
  const Case cases[] = {
      {First(A) + "*" + First(B34), {A, B34}, 0, 12, 2, 0},
      {First(A) + "+" + First(A2) + "*" + First(B34), {A, A2, B34}, 1, 12, 3, 482},
      {First(A) + "*" + First(B24), {A, B24}, 1, 0, 0, 483},
      {First(A) + "+" + First(B24), {A, B24}, 1, 0, 0, 482},
      {First(A) + "-" + First(A2), {A, A2}, 0, 6, 2, 0},
      {"SIN(" + First(A) + ")", {A}, 1, 0, 0, 485},
      {First(A) + "/" + First(A2), {A, A2}, 1, 0, 0, 484},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    ERRMSG(0, 0, " ");
    const int f = Compile(c.expression, c.matrices);
    int elements = -1, depth = -1;
    EXPECT_EQ(MATERR(f, Codes(c.matrices), DecodingFunctionCode(), elements, depth), c.result);
    EXPECT_EQ(Message(), c.message);
    // After an error the two outputs are not compared, so the numbers in those rows of the table
    // have no effect.
    if (c.message != 0) continue;
    EXPECT_EQ(elements, c.elements);
    EXPECT_EQ(depth, c.depth);
    // The function now ends with the matrix interpreter's end mark.
    EXPECT_EQ(KF(std::abs(KF(KFADR(f)))), -2 * B);
  }
  // Not a compiled function, or a table.
  ERRMSG(0, 0, " ");
  int elements = 0, depth = 0;
  EXPECT_EQ(MATERR(3, {}, DecodingFunctionCode(), elements, depth), 1);
  EXPECT_EQ(Message(), 485);
  ERRMSG(0, 0, " ");
  const int f = Compile(First(A), {A});
  const int head = KFADR(f);
  // Overwrites the function's head so that it no longer points to compiled code; the saved value
  // is put back below to leave the function store consistent.
  KFADR(f) = -1;
  EXPECT_EQ(MATERR(f, Codes({A}), DecodingFunctionCode(), elements, depth), 1);
  EXPECT_EQ(Message(), 487);
  KFADR(f) = head;
}

TEST_F(MatrixEvaluation, ProductsSumsAndTheirErrors) {
  const int A = RegisterMatrix("A", 2, 3, {1, 2, 3, 4, 5, 6});
  const int Bm = RegisterMatrix("B", 3, 2, {7, 8, 9, 10, 11, 12});
  const int C = RegisterMatrix("C", 2, 2, {});
  ASSERT_EQ(Evaluate(C, First(A) + "*" + First(Bm), {A, Bm}), 0);
  // Elements come row by row: the first is 1*7 + 2*9 + 3*11 = 58.
  EXPECT_EQ((std::vector<double>{Result(1), Result(2), Result(3), Result(4)}), (std::vector<double>{58, 64, 139, 154}));
  // The product above was left on the value stack and never copied to C's registers, so C still
  // holds zeros here and element 4 is 0 - 154.
  ASSERT_EQ(Evaluate(C, First(C) + "-(" + First(A) + "*" + First(Bm) + ")", {C, A, Bm}), 0);
  EXPECT_EQ(Result(4), 0.0 - 154);
  const int C3 = RegisterMatrix("C3", 3, 3, {});
  // The operands fit each other, so MATERR accepts the product; it is the 2x2 result that does not
  // match the 3x3 target.
  EXPECT_EQ(Evaluate(C3, First(A) + "*" + First(Bm), {A, Bm}), 575);
  // Without the static check the interpreter refuses what does not fit.
  auto direct = [&](int target, const std::string& expression, const std::vector<int>& matrices, int m, int ndmax) {
    ERRMSG(0, 0, " ");
    const int f = Compile(expression, matrices);
    // `m` takes the place of MATERR's element count and sets how many elements a stack entry can
    // hold, which lets the cases below choose it too small on purpose.
    MatrixTable.MATMEL(target) = m;
    const int ok = MATFUN(target, KFADR(f), Codes(matrices), DecodingFunctionCode(), {}, {}, 0, 0, ndmax, {});
    EXPECT_EQ(ok, Message() == 0 ? 1 : 0);
    return Message();
  };
  // Both operands have 6 elements, so only a comparison of rows and columns, 2x3 against 3x2, can
  // tell them apart.
  EXPECT_EQ(direct(C, First(A) + "+" + First(Bm), {A, Bm}, 6, 0), 576);
  EXPECT_EQ(direct(C, First(A) + "*" + First(A), {A, A}, 6, 0), 577);
  EXPECT_EQ(direct(C, First(A) + "*" + First(Bm), {A, Bm}, 6, 0), 0);
  // Four operands of 100 elements with nine derivative columns fill the 4000 reals.
  std::vector<int> big;
  for (int i = 0; i < 4; ++i) big.push_back(RegisterMatrix("D" + std::to_string(i), 10, 10, {}));
  // Nesting to the right keeps all four operands on the stack before the first addition is carried
  // out.
  const std::string nested = First(big[0]) + "+(" + First(big[1]) + "+(" + First(big[2]) + "+" + First(big[3]) + "))";
  // An entry takes 100 * (ndmax + 1) reals: four entries need 3600 with ndmax 8, which is
  // accepted, and 4000 with ndmax 9, which is answered with 562.
  EXPECT_EQ(direct(big[0], nested, big, 100, 8), 0);
  EXPECT_EQ(direct(big[0], nested, big, 100, 9), 562);
  // A product of more elements than the work area takes for the derivative columns.
  const int R = RegisterMatrix("R", 4, 1, {});
  const int S = RegisterMatrix("S", 1, 4, {});
  const int T = RegisterMatrix("T", 4, 4, {});
  // The two operands need only 2 * 4 * 300 = 2400 reals of the stack, so its size is not what
  // stops this case; the 4x4 product with its columns would need 16 * 300 = 4800.
  EXPECT_EQ(direct(T, First(R) + "*" + First(S), {R, S}, 4, 299), 583);
  // A product wider than the stack's entries is refused, never written past them.
  EXPECT_EQ(direct(T, First(R) + "*" + First(S), {R, S}, 4, 0), 562);
  // An operand that is no matrix.
  ERRMSG(0, 0, " ");
  const int f = Compile(First(A), {A});
  // The code of A's second element lies inside the matrix but is not its address, and only the
  // first element's code identifies a matrix.
  std::vector<int> codes = {MatrixTable.MATADR(A) + 1};
  MatrixTable.MATMEL(C) = 6;
  EXPECT_EQ(MATFUN(C, KFADR(f), codes, DecodingFunctionCode(), {}, {}, 0, 0, 0, {}), 0);
  EXPECT_EQ(Message(), 264);
}

TEST_F(MatrixEvaluation, ScalarDerivativeColumns) {
  const int A = RegisterMatrix("A", 1, 3, {1, 2, 3});
  const int Bm = RegisterMatrix("B", 3, 2, {7, 8, 9, 10, 11, 12});
  const int C = RegisterMatrix("C", 1, 2, {});
  // By element 2 of the row vector A, the product's element j changes as B(2, j).
  const std::vector<int> list = {B + Register(A, 1, 2)};
  ASSERT_EQ(Evaluate(C, First(A) + "*" + First(Bm), {A, Bm}, 1, list), 0);
  EXPECT_EQ(Result(1, 1, 1), 9.0);
  EXPECT_EQ(Result(2, 1, 1), 10.0);
  // Asking for derivatives leaves the value in column 0 unchanged; ndmax is still passed because
  // it sets the stride.
  EXPECT_EQ(Result(1, 0, 1), 1 * 7 + 2 * 9 + 3 * 11.0);
}

TEST_F(MatrixEvaluation, DerivativesAgreeWithFiniteDifferences) {
  const int A = RegisterMatrix("A", 2, 3, {1.5, -2, 0.5, 3, 1, -1});
  const int Bm = RegisterMatrix("B", 3, 2, {0.7, 2, -1.1, 0.4, 2.5, 1});
  const int Cm = RegisterMatrix("C", 2, 2, {0.3, -0.2, 1.7, 2});
  const int D = RegisterMatrix("D", 2, 1, {1.2, -0.8});
  const int E = RegisterMatrix("E", 2, 1, {});
  // D appears both as a factor and as a subtrahend, so its derivatives combine two contributions.
  // For D(1,1) the first result changes by (A*B + C)(1,1) - 1 = 4.8 - 1 = 3.8.
  const std::string expression = "(" + First(A) + "*" + First(Bm) + "+" + First(Cm) + ")*" + First(D) + "-" + First(D);
  const std::vector<int> operands = {A, Bm, Cm, D};

  // Scalar mode: by single elements of every operand.
  const std::vector<int> list = {B + Register(A, 1, 2), B + Register(Bm, 3, 1), B + Register(Cm, 2, 2),
                                 B + Register(D, 1, 1), B + Register(D, 2, 1)};
  const int ndmax = static_cast<int>(list.size());
  ASSERT_EQ(Evaluate(E, expression, operands, ndmax, list), 0);
  // The analytic columns are copied out now because the evaluations in the loop below reuse the
  // value stack.
  std::vector<std::vector<double>> analytic(2, std::vector<double>(list.size()));
  for (int i = 1; i <= 2; ++i)
    for (int d = 1; d <= ndmax; ++d) analytic[i - 1][d - 1] = Result(i, d, ndmax);
  // The expression is linear in any single element, so the central difference has no truncation
  // error and only rounding remains, far below the tolerance of 1e-6 at this step.
  const double h = 1e-6;
  for (std::size_t d = 0; d < list.size(); ++d) {
    SCOPED_TRACE(d);
    // The list holds register codes, B plus the register number, while VV is indexed by the bare
    // number.
    const int reg = list[d] - B;
    const double saved = VV(reg);
    VV(reg) = saved + h;
    ASSERT_EQ(Evaluate(E, expression, operands), 0);
    const double up[2] = {Result(1), Result(2)};
    VV(reg) = saved - h;
    ASSERT_EQ(Evaluate(E, expression, operands), 0);
    const double down[2] = {Result(1), Result(2)};
    // Restores the stored value instead of adding h back, which could leave a rounding error in
    // the operand for the following columns.
    VV(reg) = saved;
    for (int i = 0; i < 2; ++i)
      EXPECT_NEAR(analytic[static_cast<std::size_t>(i)][d], (up[i] - down[i]) / (2 * h), 1e-6);
  }

  // Matrix mode: by every element of A and of D, A's block first.
  const int columns = 6 + 2;
  // The list now names whole matrices by address. Columns 1 to 6 belong to A row by row and 7 and
  // 8 to D, so column 7 is the derivative by D(1,1).
  ASSERT_EQ(Evaluate(E, expression, operands, columns, {MatrixTable.MATADR(A), MatrixTable.MATADR(D)}, 2), 0);
  std::vector<std::vector<double>> blocks(2, std::vector<double>(columns));
  for (int i = 1; i <= 2; ++i)
    for (int c = 1; c <= columns; ++c) blocks[i - 1][c - 1] = Result(i, c, columns);
  // Must follow the column order of the blocks, since both are indexed by the same c below.
  const std::vector<int> registers = {Register(A, 1, 1), Register(A, 1, 2), Register(A, 1, 3), Register(A, 2, 1),
                                      Register(A, 2, 2), Register(A, 2, 3), Register(D, 1, 1), Register(D, 2, 1)};
  for (std::size_t c = 0; c < registers.size(); ++c) {
    SCOPED_TRACE(c);
    const double saved = VV(registers[c]);
    VV(registers[c]) = saved + h;
    ASSERT_EQ(Evaluate(E, expression, operands), 0);
    const double up[2] = {Result(1), Result(2)};
    VV(registers[c]) = saved - h;
    ASSERT_EQ(Evaluate(E, expression, operands), 0);
    const double down[2] = {Result(1), Result(2)};
    VV(registers[c]) = saved;
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(blocks[static_cast<std::size_t>(i)][c], (up[i] - down[i]) / (2 * h), 1e-6);
  }
}

TEST_F(MatrixEvaluation, MatrixLookups) {
  const int A = RegisterMatrix("A", 2, 3, {});
  EXPECT_EQ(MATLOC(MatrixTable.MATADR(A)), A);
  EXPECT_EQ(MATLOC(MatrixTable.MATADR(A) + 1), 0);
  int row = 0, col = 0;
  // Offset 5 is the sixth element: 5 = 1 * 3 + 2 with three columns, hence row 2, column 3. Offset
  // 6 is the first one past the matrix.
  EXPECT_EQ(MATFND(kMatrixPlain, MatrixElementName(FirstElementNumber(A) + 5, false), row, col), A);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 3);
  EXPECT_EQ(MATFND(kMatrixPlain, MatrixElementName(FirstElementNumber(A) + 6, false), row, col), 0);
  // A plain element name has six digits after the underscores; five digits is the form of internal
  // matrices. The next two names fail on the prefix and on a character that is no digit.
  EXPECT_EQ(MATFND(kMatrixPlain, "__00001", row, col), 0);
  EXPECT_EQ(MATFND(kMatrixPlain, "X_000001", row, col), 0);
  EXPECT_EQ(MATFND(kMatrixPlain, "__00000A", row, col), 0);

  // Copies made by the model expansion live in the component list.
  const int list = 250000;
  RUNCOM.IPCOMP = list;
  const ComponentList components(KK, list);
  components.Count() = 3;
  const int records[4] = {250100, 250110, 250120, 250130};
  for (int i = 0; i < 4; ++i) components.Entry(1 + i) = records[i];
  components.Record(1).TypeWord() = kTypeVariable;
  components.Record(1).Connection(1) = 17;  // the variable of the internal copy's element (1,1)
  components.LastWord(2) = 2 * B + 9;       // the value code of the plain copy's element (1,1), component 2
  MatrixTable.NMAT = 3;
  MatrixTable.MATKND(2) = kMatrixInternalCopy;
  // For the copies MATADR holds a component number, not an element code, so a lookup by code has
  // to go through that component's record: 17 is found in component 1's connection.
  MatrixTable.MATADR(2) = 1;
  MatrixTable.MATROW(2) = MatrixTable.MATCOL(2) = 1;
  MatrixTable.MATFST(2) = "__00042";
  MatrixTable.MATKND(3) = kMatrixPlainCopy;
  MatrixTable.MATADR(3) = 2;
  EXPECT_EQ(MATLOC(17), 2);
  // 817 is 17 + 800, the code of the time derivative of variable 17, and it leads to the same
  // matrix.
  EXPECT_EQ(MATLOC(817), 2);
  EXPECT_EQ(MATLOC(2 * B + 9), 3);
  EXPECT_EQ(MATLOC(18), 0);
  EXPECT_EQ(MATFND(kMatrixInternalCopy, "__00042", row, col), 2);
}

}  // namespace
}  // namespace tirmex
