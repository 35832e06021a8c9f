/*
 * Prints the results of the analysis selected by RUNCOM.IMODE, as a listing and as records on
 * output channels. OPDUMP writes the channel headings and calls WRILAB for the labels of the dump
 * lists. For the listing, TABHDR picks a layout and stores it in gPrinters, where OUTTAB finds it
 * at each output point; OUT9 and OUTSPC write the same point to a dump file and to channel 4. In a
 * DC sweep the label from SetSweepLabel must be in place first, since the prefixes and the first
 * dump column are taken from it. Values come from iterators that keep their position between
 * calls, so the loops here read them to the end.
 */
#include "engine/analyses/result_printers.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/integration_sensitivities.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/phase_timer.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/register_store.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

constexpr int kLabelBuffer = 256;
constexpr int kTableWidth = 72;
constexpr int kSpecialChannel = 4;
constexpr int kFftGridChannel = 3;

// TABHDR sets columns and OUTTAB reads it. A sweepLabel that is not empty, together with the DC
// kind, is what marks a sweep point.
struct PrinterState {
  int columns = 0;  // 0 the line layout, else the table outputs side by side
  std::string sweepLabel;
};
PrinterState gPrinters;

using platform::EditE;

std::string E13(double v) { return EditE(v, 13, 6, 1); }
// A printed value: a relative sensitivity of a quantity that is 0 has none, and says so in the
// words of the AC tables rather than as the marker number that stands for it.
std::string Value13(double v) { return v == kNoValueMarker ? "   un-defined" : E13(v); }
// Register 1 holds the independent variable that is printed as TIME.
double Time() { return VV(1); }
bool InDcSweep() { return RUNCOM.IMODE == kDcKind && !gPrinters.sweepLabel.empty(); }
int ListingUnit() { return RUNCOM.OutputUnit(); }

// " NAME=" and the step number, which heads a point of a DC sweep.
std::string SweepPrefix() {
  // Only the label's first word is used; without a blank, find gives npos and substr keeps the
  // whole label. A step register outside 1 to NWWREL prints as 0 rather than being read.
  std::string word = gPrinters.sweepLabel.substr(0, gPrinters.sweepLabel.find(' '));
  const double step = RUNCOM.nstepRegister >= 1 && RUNCOM.nstepRegister <= NWWREL ? VV(RUNCOM.nstepRegister) : 0.0;
  return " " + word + "=" + E13(step) + "    ";
}

void PostProcessing() {
  if (RUNCOM.IMODE >= 1 && RUNCOM.IMODE <= kAnalysisKinds && RUNCOM.IPPOST(1, RUNCOM.IMODE) != 0) EvalPostOutputs();
}

// Writes text into line from column `column` (1-based), cut at the line's end.
void Put(std::string& line, int column, std::string_view text) {
  // Characters that fall outside the line are dropped one by one, so a start column below 1 loses
  // the text's beginning and the line never grows.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const long at = column - 1 + static_cast<long>(i);
    if (at >= 0 && at < static_cast<long>(line.size())) line[static_cast<std::size_t>(at)] = text[i];
  }
}

// The returned length is clamped to 0 to 255, so the string stays within the buffer whatever
// length comes back.
std::string Label(int k, int i) {
  char buffer[kLabelBuffer] = {};
  int type = 0, adr1 = 0, adr2 = 0, sensitivity = 0;
  const int n = std::clamp(GetTableOutputLabel(k, i, type, adr1, adr2, sensitivity, buffer), 0, kLabelBuffer - 1);
  return std::string(buffer, static_cast<std::size_t>(n));
}

// The connection block of the output just read, when it has one; false when it has none.
bool Connections(int k, const std::string& label, bool& blankDue) {
  // The heading is written at the first connection only, so an output without connections leaves
  // the listing untouched. The loop runs until the iterator returns 0, and blankDue tells whether
  // a blank line must still separate the block from what precedes it.
  int id = 0, lengths[4] = {};
  char t1[kLabelBuffer] = {}, t2[kLabelBuffer] = {}, t3[kLabelBuffer] = {}, t4[kLabelBuffer] = {};
  int c = 0;
  const int out = ListingUnit();
  while (NextTableConnection(k, id, lengths, t1, t2, t3, t4) != 0) {
    auto text = [](const char* t, int n) { return std::string(t, static_cast<std::size_t>(std::clamp(n, 0, kLabelBuffer - 1))); };
    if (++c == 1) {
      if (blankDue) DWRITE(out, 1, " ");
      DWRITE(out, 1, " TIME=" + E13(Time()) + "    ");
      DWRITE(out, 1, " Connections to node: " + label);
    }
    DWRITE(out, 1, platform::EditI(c, 4) + ": from node: " + text(t4, lengths[3]));
    std::string register_ = text(t1, lengths[0]);
    // The connection names its register by address: the register's value is VV of its number.
    const long k = static_cast<long>(id) - kRegisterAddressBase;
    DWRITE(out, 1, "      through " + register_ + "=" + E13(k >= 1 && k <= NWWREL ? VV(static_cast<int>(k)) : 0.0));
    std::string statement = "      Statement: " + text(t2, lengths[1]);
    if (lengths[2] > 0) statement += " in model " + text(t3, lengths[2]);
    DWRITE(out, 1, statement);
  }
  return c > 0;
}

// The dump list j (1 to 3) of analysis slot k, null when there is none.
std::unique_ptr<OutputList> DumpList(int k, int j) {
  // Each test guards the next read: the slot and its IPDUMP entry, then word 1 + j that locates
  // list j, then the list's own first two words. Callers must expect null.
  if (k < 1 || k > kOutputSlots || RUNCOM.IPDUMP(k) <= 0) return nullptr;
  const WordStore store = ControlCodeStore();
  const DumpLists lists(store, RUNCOM.IPDUMP(k));
  if (!lists.Holds(1 + j) || lists.ListPosition(j) <= 0) return nullptr;
  auto list = std::make_unique<OutputList>(lists.List(j));
  if (!list->Holds(2)) return nullptr;
  return list;
}

// The dump list of slot k that writes channel c, and its number j.
std::unique_ptr<OutputList> DumpFileOfChannel(int k, int c, int& j) {
  // On success j is left at the matching list; when no list matches it ends at kDumpSlots + 1, so
  // it may be used only if the result is not null.
  for (j = 1; j <= kDumpSlots; ++j)
    if (auto list = DumpList(k, j); list != nullptr && list->IntervalType() == c) return list;
  return nullptr;
}

}  // namespace

// The text is copied, cut to 80 characters, so the caller's view need not outlive the call.
void SetSweepLabel(std::string_view label) { gPrinters.sweepLabel = std::string(label.substr(0, 80)); }
void ResetResultPrinters() { gPrinters = PrinterState{}; }

void TABHDR() {
  // Clearing columns first makes each early return below select the line layout; the table is
  // chosen only at the last statement, once the heading is written.
  gPrinters.columns = 0;
  std::string heading(kTableWidth, ' ');
  const int k = RUNCOM.IMODE;
  const int n = TableOutputCount(k);
  if (n == 0 || n > 4) return;
  int maxcol = 4;
  std::vector<std::string> labels;
  for (int i = 1; i <= n; ++i) {
    labels.push_back(Label(k, i));
    // Labels of up to 11 characters leave maxcol as it was. With a first label of 16 characters
    // and short ones after it, maxcol stays 2 and the third output falls back to the line layout.
    const std::size_t L = labels.back().size();
    // Each long label sets the room anew.
    if (L > 21) maxcol = 1;
    else if (L > 15) maxcol = 2;
    else if (L > 11) maxcol = 3;
    if (i > maxcol) return;
  }
  // The width is shared by TIME and the n outputs, and p is the centre of the current column. For
  // n = 2, w is 24 and the centres are 13, 37 and 61; an 8-character label then starts at column
  // 33.
  const int w = kTableWidth / (n + 1);
  int p = w / 2 + 1;
  Put(heading, p - 2, "TIME");
  for (int i = 1; i <= n; ++i) {
    p += w;
    const std::string& L = labels[static_cast<std::size_t>(i - 1)];
    Put(heading, p - static_cast<int>(L.size()) / 2, L);
  }
  DWRITE(ListingUnit(), 2, heading);
  DWRITE(ListingUnit(), 1, " ");
  gPrinters.columns = n;
}

void OUTTAB() {
  const int k = RUNCOM.IMODE;
  const int out = ListingUnit();
  if (InDcSweep()) DWRITE(RUNCOM.ConsoleUnit(), 1, SweepPrefix());
  if (out <= 0) {
    // The values are still stepped through, so the next pass starts at the first.
    double v = 0.0;
    while (NextTableOutputValue(k, v) != 0) {
    }
    return;
  }
  if (gPrinters.columns > 0) {
    std::string line(kTableWidth, ' ');
    const int w = kTableWidth / (gPrinters.columns + 1);
    // This must match the centres in TABHDR: a value is 13 characters wide and starts 6 before its
    // centre. With two outputs w is 24, so the time fills columns 7 to 19 around 13 and the first
    // value 31 to 43 around 37.
    int p = w / 2 - 5;
    Put(line, p, E13(Time()));
    double v = 0.0;
    while (NextTableOutputValue(k, v) != 0) {
      p += w;
      Put(line, p, Value13(v));
    }
    DWRITE(out, 1, line);
    return;
  }
  // The line layout: the point's time or sweep step before the first label, every later label in
  // the same column.
  const std::string first = InDcSweep() ? SweepPrefix() : " TIME=" + E13(Time()) + "    ";
  // The indent equals the length of the first prefix: the name, plus a blank, an equals sign, 13
  // characters of number and 4 blanks, which make 19. For TIME that is 23.
  const int indent = (InDcSweep() ? static_cast<int>(gPrinters.sweepLabel.find(' ') == std::string::npos
                                                         ? gPrinters.sweepLabel.size()
                                                         : gPrinters.sweepLabel.find(' '))
                                  : 4) + 19;
  bool blankDue = true;
  // i numbers the outputs and selects the label, so it must advance with each value read. j counts
  // lines since the last connection block; its reset makes the next plain line repeat the time or
  // sweep prefix.
  int i = 0, j = 0;
  double v = 0.0;
  while (NextTableOutputValue(k, v) != 0) {
    ++i;
    ++j;
    const std::string label = Label(k, i);
    std::string line(80, ' ');
    Put(line, 1, label);
    Put(line, static_cast<int>(label.size()) + 1, ":");
    // The value fills columns 29 to 41, which is why the line is cut at 41 below. It is put last
    // and overwrites a label or colon reaching column 29, so labels up to 27 characters show whole
    // with their colon.
    Put(line, 29, Value13(v));
    if (i == 1) DWRITE(out, 1, " ");
    if (Connections(k, label, blankDue)) {
      DWRITE(out, 1, " ");
      j = 0;
      blankDue = false;
      continue;
    }
    DWRITE(out, 1, (j == 1 ? first : std::string(static_cast<std::size_t>(indent), ' ')) + line.substr(0, 41));
    blankDue = true;
  }
}

void OUT9(int kind) {
  TraceScope trace("OUT9");
  // Post-processing runs before the dump list is looked up, so it takes place even when no list
  // writes this channel. AC is left out here.
  if (RUNCOM.IMODE != kAcKind) PostProcessing();
  const int k = RUNCOM.IMODE;
  int j = 0;
  // Lists are matched by the channel number without its sign, while WriteDumpValues receives kind
  // with the sign.
  if (DumpFileOfChannel(k, std::abs(kind), j) == nullptr) return;
  if (InDcSweep()) DWRITE(RUNCOM.ConsoleUnit(), 1, SweepPrefix());
  WriteDumpValues(kind, k, j, Time());
}

void OUTSPC(int kind) {
  PostProcessing();
  if (InDcSweep()) DWRITE(RUNCOM.ConsoleUnit(), 1, SweepPrefix());
  std::vector<double> buffer;
  buffer.push_back(Time());
  double v = 0.0;
  // The record holds TIME and every value the heading names: a fixed buffer of 400 would either
  // overrun or leave the records shorter than the label list that readers pair them with.
  while (NextTableOutputValue(RUNCOM.IMODE, v) != 0) buffer.push_back(v);
  // A buffer holding only the time means there are no table outputs, and no record is written.
  if (buffer.size() < 2) return;
  const int unit = RUNCOM.UNIT(kSpecialChannel);
  // A positive kind writes the point as one binary record of raw doubles, marker values included.
  // Otherwise it becomes text with six values a line: TIME and 7 outputs give lines of 6 and 2.
  if (kind > 0) {
    platform::WriteUnformatted(unit, buffer.data(), buffer.size() * sizeof(double));
    return;
  }
  for (std::size_t at = 0; at < buffer.size(); at += 6) {
    std::string line = " ";
    for (std::size_t q = at; q < std::min(buffer.size(), at + 6); ++q) line += Value13(buffer[q]);
    platform::WriteRecord(unit, line);
  }
}

}  // namespace tirmex

namespace tirmex {

// Writes the labels of each dump list to the channels that the caller names. A channel listed
// twice would get its labels twice, so the entries must be distinct. labels restarts at each list
// and returns the count of the last one handled.
void WRILAB(int n, const int* channels, int& labels) {
  const int k = RUNCOM.IMODE;
  for (int j = 1; j <= kDumpSlots; ++j) {
    const int m = DumpOutputCount(k, j);
    const auto list = DumpList(k, j);
    if (m <= 0 || list == nullptr) continue;
    const int c = list->IntervalType(), mode = list->DumpMode();
    labels = 0;
    for (int i = 1; i <= m; ++i) {
      char buffer[kLabelBuffer] = {};
      int column = 0;
      const int length = std::clamp(DumpOutputLabel(k, j, i, column, buffer), 0, kLabelBuffer - 1);
      std::string label(buffer, static_cast<std::size_t>(length));
      label.resize(std::max<std::size_t>(label.size(), 80), ' ');
      ++labels;
      // The sign and size of c choose the form: below 1 a text record, up to kIntervalPlain a
      // binary record of 80 bytes, above it a dump file. kIntervalPlain itself gets no labels.
      for (int e = 0; e < n; ++e) {
        if (channels[e] != c || c == kIntervalPlain) continue;
        if (c < 1) {
          platform::WriteRecord(RUNCOM.UNIT(-c), label.substr(0, 80));
        } else if (c <= kIntervalPlain) {
          platform::WriteUnformatted(RUNCOM.UNIT(c), label.data(), 80);
        } else {
          // The dump file is opened at the list's first label, before anything is written to it.
          // It is declared with m + 1 columns because the independent variable comes ahead of the
          // m outputs.
          if (i == 1) {
            const DumpSlotRecord& slot = DumpSlots(c - kIntervalDumpBase);
            std::string_view name = slot.fileName.View();
            name = name.substr(0, std::min(name.find('\0'), name.size()));
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            // A full report keeps its ten lines; the file is opened all the same.
            AddReportLine("DumpFile: " + std::string(name.substr(0, 70)), true);
            const double columns[1] = {static_cast<double>(m + 1)};
            SPECOU(c, columns, {}, {}, name, {});
            if (RUNCOM.KSTAT <= 0) return;
            // The first column's label depends on the analysis: after the DC kind it is TIME, FREQ
            // or blank by dump mode, otherwise the sweep label. It must be written before the
            // first output's label to keep labels and columns in step.
            std::string first;
            if (k > kDcKind) first = mode <= 1 ? "TIME" : mode == 2 ? "FREQ" : "";
            else first = gPrinters.sweepLabel.substr(0, kDumpLabelChars);
            first.resize(80, ' ');
            WriteDumpLabel(c, first.c_str());
          }
          WriteDumpLabel(c, label.c_str());
          if (RUNCOM.KSTAT <= 0) return;
        }
      }
    }
  }
}

// Prepares the run's output channels in a fixed order: collect the distinct channels, write each
// heading, add the dump labels, then the closing records. It returns false as soon as the interval
// file cannot be opened, leaving the later steps undone.
bool OPDUMP() {
  // Channel 7 and at most four more: further channels of the intervals are not files of this run.
  std::vector<int> channels{kIntervalPlain};
  constexpr std::size_t kChannels = 5;
  const std::string heading[3] = {std::string(SESTXT.titleLine.View()), std::string(SESTXT.descriptionTitle.View()),
                                  std::string(SESTXT.dateLine.View())};
  for (int i = 1; i <= RUNCOM.NINTVL && i <= 10; ++i) {
    const int c = OutputInterval(i).Type();
    if (c == kIntervalPlain || std::find(channels.begin(), channels.end(), c) != channels.end()) continue;
    if (channels.size() >= kChannels) continue;
    if (c == kFftGridChannel && RUNCOM.IMODE == kPeriodicKind) continue;
    channels.push_back(c);
    // The file is opened before the heading is written to its unit below; the channel's sign
    // decides between binary and text.
    if (c == kIntervalFile || c == -kIntervalFile) {
      int& unit = RUNCOM.UNIT(kIntervalFile);
      std::string name(RUNCOM.intervalFileName.Trimmed());
      if (!OPFILE(unit, GetInputDirPath() + name, UnitOpen::Unknown, c > 0 ? UnitForm::Unformatted : UnitForm::Formatted,
                  UnitKeep::Permanent))
        return false;
    }
    if (c >= 1 && c <= kIntervalPlain) {
      const int unit = RUNCOM.UNIT(c);
      auto record = [unit](std::string text) {
        text.resize(80, ' ');
        platform::WriteUnformatted(unit, text.data(), 80);
      };
      // The FFT grid channel gets neither the leading -1 nor the three title records, just TIME
      // and an integer zero.
      if (c != kFftGridChannel) {
        const float minusOne = -1.0f;
        platform::WriteUnformatted(unit, &minusOne, sizeof minusOne);
        for (const std::string& h : heading) record(h);
      }
      record("TIME");
      if (c == kIntervalFile)
        for (int t = 1; t <= TableOutputCount(RUNCOM.IMODE); ++t) record(Label(RUNCOM.IMODE, t));
      if (c == kFftGridChannel) {
        const int zero = 0;
        platform::WriteUnformatted(unit, &zero, sizeof zero);
      }
    } else if (c < 0) {
      // The text heading has an empty line where the binary one has the date, and lists the table
      // labels for each negative channel.
      const int unit = RUNCOM.UNIT(-c);
      auto line = [unit](std::string text) {
        text.resize(80, ' ');
        platform::WriteRecord(unit, text);
      };
      line(platform::EditF(-1.0, 3, 0));
      line(heading[0]);
      line(heading[1]);
      line("");
      line("TIME");
      for (int t = 1; t <= TableOutputCount(RUNCOM.IMODE); ++t) line(Label(RUNCOM.IMODE, t));
    }
  }
  int labels = 0;
  WRILAB(static_cast<int>(channels.size()), channels.data(), labels);
  // Starts at 1 to pass over the plain channel put in first. The record beginning with a NUL
  // follows the labels, so this loop must stay after WRILAB; the FFT grid channel and dump files
  // get none.
  for (std::size_t e = 1; e < channels.size(); ++e) {
    const int c = std::abs(channels[e]);
    if (c < 1 || c > 6 || c == kFftGridChannel) continue;
    std::string text(80, ' ');
    text[0] = '\0';
    if (channels[e] > 0)
      platform::WriteUnformatted(RUNCOM.UNIT(c), text.data(), 80);
    else
      platform::WriteRecord(RUNCOM.UNIT(c), text);
  }
  return true;
}

}  // namespace tirmex
