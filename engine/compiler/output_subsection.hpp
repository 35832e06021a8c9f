#pragma once
// Output specifications: the "$OUT" subsection (OUTDAT) and its statement wrappers, which the dump
// and real-time display subsections share: labels (LBL, LBLPUT), sensitivities and derivatives
// (ISDAT), AC column lists (OUTFOR) and selectors (KOLUMN), and the display marks (OUTEXC).
#include <span>
#include <string_view>

#include "engine/compiler/decoders.hpp"
#include "engine/compiler/output_codes.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// Output labels: the label table (entry l is label number l, up to 31 characters ended by NUL,
// blank when free) and the pool of all labels one after the other, each ended by NUL, the used
// part by a second NUL.
constexpr int kLabelEntries = 500;
constexpr int kLabelPoolChars = NWWLBL;
struct OutputLabelRecords {
  Table1<FixedText<32>, kLabelEntries, 256> table;
  FixedText<kLabelPoolChars> pool;
};
extern OutputLabelRecords OutputLabels;

// The sensitivity parameter lists of the analysis kinds and of the description: pairs (output type,
// code), each stored once; the count of kind k is RUNCOM.MSENS(k). An output's flags
// word names its parameter by the pair's number (flags div 256). The code is a register code or a
// component number; the post-input processing completes each pair of the four analyses with the
// code whose value is the parameter, its model path and the name slot of its name.
constexpr int kSensitivityPairs = 400;
struct SensitivityParameterLists {
  Table2<int, kSensitivityPairs, kSensitivityKinds, 254> type, code;  // (pair, kind)
  Table2<int, kSensitivityPairs, kSensitivityKinds, 254> valueCode, path, nameSlot;
};
extern SensitivityParameterLists SensitivityLists;

// The real-time display table, owned by the input decoding driver: for each display kind 1 to 6,
// entries 0 to 5 of 13 words and a count of the entries 1 to 5 in use. Entry 0 is the independent
// variable; word 9 of an entry is its role (2 the independent variable, 1 a plotted output, 0
// entry 0 after an output marked "!!" took its place).
constexpr int kDisplayEntryWords = 13;
constexpr int kDisplayEntries = 5;
constexpr int kDisplayKinds = kOutputSlots;
struct RealTimeDisplayTable {
  Table1<int, kDisplayKinds> count;
  Table2<int, kDisplayEntryWords, (kDisplayEntries + 1) * kDisplayKinds> words;
  // Word w of entry e (0 to 5) of kind k (1 to 6).
  int& Word(int w, int e, int k) {
    bool inside = e >= 0 && e <= kDisplayEntries && k >= 1 && k <= kDisplayKinds;
    return words(w, inside ? (k - 1) * (kDisplayEntries + 1) + e + 1 : 0);
  }
};
extern RealTimeDisplayTable DisplayTable;

// The output-code lists of $OUT: one subsection of an analysis kind or of the description section
// (kDescriptionSlot); "MODE=FFT" in a periodic section makes it the spectrum's (kSpectrumSlot).
void OUTDAT(int kind, MatchTable& match, SubOutputTable& subOutputs, int& outputsGiven, RealTimeDisplayTable& display,
            Table1<int, kOutputSlots>& videoMarks);
// The driver's entry: the output slot is call.form.
void OutputSubsection(DecoderCall& call);

// The display marks "!" or "!!" at the end of StatementBuffer[pos..last]: 0, 1 or 2; last moves in
// front of them.
int OUTEXC(int& pos, int& last);
// The label wrapper "(" inner "," "LABEL='" text "')": the label's position in the pool (0 when
// the statement has none) and its number; pos and last move to the inner text.
int LBL(int& pos, int& last, int& labelNumber);
// Puts a label into the pool: its position, or -1 when the pool is full.
int LBLPUT(std::string_view text);
// The wrapper "(" inner "," "SEN(" or "DER(" parameters "))": the number of parameters, their
// numbers in the kind's sensitivity parameter list, mode 1 DER, 2 SEN, 0 none.
int ISDAT(SubOutputTable& subOutputs, int& pos, int& last, int kind, std::span<int> parameters, int& mode);
// The wrapper "(" inner "," "FOR=" columns ")": the column mask (REAL 1, IMAG 2, MAGN 4, ANGLE 8,
// DB 16, DELAY 32), 0 without the wrapper, -1 for a wrong column list.
int OUTFOR(int& pos, int& last);
// The column selector REAL( ... ) to DELAY( ... ): 1 to 6, 0 when the text starts with none.
int KOLUMN(int& pos, int& last);

// The DC sweep parameter that the analysis parameters recorded (false when there is none).
bool DcSweepParameter(int& type, int& code);
// Makes the DC sweep parameter the independent variable (entry 0) of display kind k: its type and
// code, and the register slot or the component's two nodes.
void PutDcSweepAxis(RealTimeDisplayTable& display, int k);

// Empties the labels, the sensitivity lists and the display table for a new decoding.
void ResetOutputSpecifications();

}  // namespace tirmex
