#pragma once
// The compiler's side of matrices: the head of a matrix definition MAT(name)(rows,columns)=...,
// matrix files, the rewriting of a matrix expression over element names, the element statements of
// the network and the parameters of $CON, element references name.(i,j), and the matrix stamps of
// the subsection MAT. Used inside engine/compiler only; the shared tables are in compiler.hpp.
#include <span>
#include <string>
#include <string_view>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/decoders.hpp"
#include "engine/compiler/expression_compiler.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// The delimiters of a matrix statement, numbered 1 to 9; 10 is the end of the statement.
constexpr std::string_view kMatrixDelimiters = "()+-*/,=:";

// One item of a matrix statement or stamp as ITEM takes it; tooLong when the excess was dropped.
struct MatrixItem {
  char text[kTokenItemChars];
  int length = 0;
  int delimiter = 0;
  bool tooLong = false;
  std::string_view View() const { return std::string_view(text, static_cast<std::size_t>(length)); }
};
// The next item of text(position..last) over delimiters.
void NextMatrixItem(std::string_view text, int last, int& position, MatrixItem& item,
                    std::string_view delimiters = kMatrixDelimiters);

// The values of one matrix, row-major: the most a definition may hold.
constexpr int kMatrixValues = 4000;
using MatrixValues = Table1<double, kMatrixValues, 278>;

// The name of element number e: "__" and its last 6 digits, or for an internal matrix "%__" and
// its last 5 digits (the internal matrix's system variable is that name without the "%").
std::string MatrixElementName(int e, bool internal);
// The number of element (1,1) of matrix k, read back from the digits of MATFST(k).
int FirstElementNumber(int k);

// The head of a matrix definition in StatementBuffer(1..last): 0 when the statement is no matrix
// definition, or after an error; 1 when matrix NMAT was defined. nel := rows x columns, internal :=
// the name began with "%", rhs := 1 when a right side follows that is neither a file nor absent,
// with pos just after "=". values(1..nel) hold zeros or the file's values.
int MATDEF(MatrixValues& values, int ctx, int& pos, int last, int& nel, int& internal, int& rhs);
// Reads the matrix file `name` (relative to the input directory) into values(1...): 1, or 0 after
// an error. Reading stops after limit + 1 values, so count > limit tells a file that is too long.
int MATFIL(std::string_view name, int limit, int& count, MatrixValues& values);
// Rewrites the matrix expression StatementBuffer(pos..last) into "element-1 name of matrix NMAT" =
// the expression over the element-1 names of its operands; 1 with newLength, or 0 after an error.
// base: the first local system-variable slot of the section or model (internal matrices).
int MATCOD(int last, int pos, int base, int& newLength, int internal);
// Element references name.(i,j) of text(from..last), the left side included: 1 when some were
// replaced (newLast the new last position), 0 when none, or after an error.
int MATELE(StatementText& text, int from, int last, int& newLast, int ctx);
// A matrix statement of $CON: 1 when the statement was one (adr := MATADR of the new matrix);
// newLength > 0 when it was rewritten into a matrix expression that the caller compiles.
int PARMAT(int last, int& newLength, int& adr);

// Appends a record to the parameter statement register KQ of $CON; false when the register would
// pass its 50000 words.
bool AppendParameterStatement(std::span<const int> record);

// The subsection MAT: one matrix stamp.
void MATDAT();
void MatrixStampSubsection(DecoderCall& call);

// Empties the matrix table, the coefficient store and the compiler's matrix work records.
void ResetMatrixRecords();
void ResetMatrixStatementRecords();

}  // namespace tirmex
