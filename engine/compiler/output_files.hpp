#pragma once
// What the dump files, the blocs and the real-time display subsections leave for the run: the dump
// slots, the bloc table and the harmonic register. Their decoders as the input decoding driver
// calls them.
#include "engine/compiler/decoders.hpp"
#include "engine/frame/fixed_types.hpp"

namespace tirmex {

// The dump slots 1 to 3 that $DUM fills and the analyses write: the file name (NUL-ended), the
// FORMAT tag, the prolog line, the header flag and, per record kind (1 labels, 2 values), the
// format text (NUL-ended; a label format that begins with NUL means no label record) and the
// separator written after each column.
constexpr int kDumpSlots = 3;
constexpr int kDumpFormatText = 80;
constexpr int kDumpSeparators = 6000;
// The default label and value formats. Their repeat covers every column a file can have (6000
// outputs and the sweep column): a format list that ran out of repeats would start a new line in
// the middle of a label or value record, and a reader would take the file for garbage.
constexpr const char* kDefaultLabelFormat = "6001(A,A)";
constexpr const char* kDefaultValueFormat = "1P,6001(E11.4,A)";
struct DumpSlotRecord {
  FixedText<255> fileName;
  FixedText<10> formatTag;
  FixedText<80> prolog;
  int headerFlag = 1;
  Table1<FixedText<kDumpFormatText>, 2> formatText;
  Table1<FixedText<kDumpSeparators>, 2> separators;
};
extern Table1<DumpSlotRecord, kDumpSlots> DumpSlots;

// The register number of HARMONIC when a spectrum output or display names it.
struct IntervalWords {
  int harmonicRegister = 0;
};
extern IntervalWords OutputIntervals;

// The bloc partition of $BLO: the number of blocs, the list-store position of each bloc's
// variable list, and the text after TYPE= of each bloc.
constexpr int kMaxBlocs = 100;
struct BlocTableRecord {
  int count = 0;
  Table1<int, kMaxBlocs> listPosition;
  Table1<FixedText<32>, kMaxBlocs> type;
};
extern BlocTableRecord BlocTable;

// The driver's names of the description's dump files (entry n the n-th file, blank when none yet).
extern Table1<FixedText<255>, 3> DumpFileNames;

// Blocs: one $BLO subsection.
void BLODAT(DecoderCall& call);
// Dump files: one $DUM subsection.
void FILDAT(DecoderCall& call);
// The real-time display: one $PLO subsection.
void PLODAT(DecoderCall& call);

// The records of one run, empty.
void ResetOutputFileRecords();

}  // namespace tirmex
