#pragma once
// The rows of the two rolling tables whose lines live outside their windows: the Values table shows
// the plot's stored samples and the Numerical Integration table shows the step log, one record per
// accepted integration step. Both windows only count lines and ask for each shown row here.
#include <cstdint>

namespace tirmex {

// One accepted step as the engine hands it over. The log keeps the step length and the truncation
// error as the table shows them (five significant digits), so a record read back carries those.
struct StepLogRecord {
  double time = 0;
  double stepLength = 0;
  double truncationError = 0;
  std::int32_t step = 0;
  std::int32_t substitutions = 0;
  std::int32_t factorizations = 0;
  std::uint8_t diagonalModifications = 0;
  std::uint8_t order = 0;
};

// The log is kept in blocks of this many records that never move once taken: a step costs the
// same at the millionth record as at the first.
constexpr int kStepLogBlockRecords = 4096;

// ---- Engine-callable ----
// One accepted step: stored and counted as one more line of the Numerical Integration table. 0 when
// the log could not grow (nothing stored, no line added).
int AppendStepLog(const std::int32_t& step, const std::int32_t& substitutions, const std::int32_t& factorizations,
                  const std::uint8_t& diagonalModifications, const std::uint8_t& order, const double& time,
                  const double& stepLength, const double& truncationError);

// ---- Window side ----
// The row texts of line `line` (0 the first): an empty row for a line with no record or sample.
const char* ValuesRowText(int line);
const char* StepLogRowText(int line);
// The tables' row callbacks (the window asks with the visible width, which the rows ignore).
const char* ValuesRowCallback(int line, int width);
const char* StepLogRowCallback(int line, int width);
// The log's records are counted apart from the plot's samples and cleared with their table.
int StepLogCount();
// Records the log has room for without taking another block.
int StepLogCapacity();
// Record `line` (0 the first) as stored; an all-zero record for a line with none.
StepLogRecord StepLogAt(int line);
void ClearStepLog();
// Frees the log's records.
void FreeStepLog();
// A new program run: no records.
void ResetStepLog();

// A real number as "%.4e" writes it, in 32 bits: sign, decimal exponent and the five digits. The
// step log's narrow form of the step length and the truncation error.
std::uint32_t ShownDigitsOf(double value);
double ValueOfShownDigits(std::uint32_t digits);

}  // namespace tirmex
