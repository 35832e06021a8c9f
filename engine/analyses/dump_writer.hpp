#pragma once
// The one writer of the dump files: an open call, one label call per column, then one value call
// per output point, channel by channel (8, 9, 10 are dump files 1, 2, 3).
#include <span>
#include <string>
#include <string_view>

namespace tirmex {

constexpr int kFirstDumpChannel = 8;
constexpr int kDumpLabelChars = 50;
constexpr int kDumpLabelSlot = 51;
// The most column positions of a file: the independent variable and 6000 outputs.
constexpr int kDumpColumns = 6001;

// The phase is chosen by the channel's state. Open (UNIT(channel) negative): values[0] holds the
// number of column positions E (position 1, the independent variable, is never written) and text
// the file name. Label: text is the next label. Value: values[0 .. E - 1] are positions 1 .. E.
// previous, lengths and labels are the caller's copies (51 characters per position) of what the
// writer keeps per file: the record last written to this file, and the labels collected; they are
// filled as far as they reach. Failures are messages 701 (labels) and 702 (values), 147 (open).
void SPECOU(int channel, std::span<const double> values, std::span<double> previous, std::span<int> lengths,
            std::string_view text, std::span<char> labels);

// The parameter that a SWEEP of analysis kind k steps (its keyed display record), as its dump files
// show it in a last column: its register index and name. False when the analysis sweeps nothing.
bool DumpSweepParameter(int kind, int& registerIndex, std::string& name);

// The parameter-set line of the dump headings (empty when none).
void SetParameterSetLine(std::string_view line);

// Sends what the open dump files hold to the disk at the end of the run's analyses: false after
// message 702 (with the file's name) when a file did not take it, as a write that failed at once.
bool FlushDumpFiles();

// Every dump file of the run forgotten (the run's units are closed by the frame).
void ResetDumpWriter();

}  // namespace tirmex
