#include "engine/analyses/dump_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/analyses/display_data.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/units.hpp"
#include "platform/edit_descriptors.hpp"
#include "platform/file_units.hpp"

namespace tirmex {
namespace {

constexpr int kLabelRecord = 1, kValueRecord = 2;
constexpr int kLabelTooLong = 701, kValueTooLong = 702;
// SPECOU's errors by local index: the kind of record that did not go out.
enum SpecouError {
  kLabelRecordFailed = kLabelRecord,  // 701
  kValueRecordFailed = kValueRecord   // 702: also a value record lost when the file is flushed
};
// A record is written only when some output moved by more than this, relatively.
constexpr double kChangeFilter = 1e-10;

// What the writer keeps of one dump file between its calls. The previous record and the first-record
// flag are the file's own: a record written to another file, or a value that fell to 0, must not
// make this file drop a change.
struct DumpFileState {
  int columns = 0;    // E: column positions announced at the open call
  int collected = 0;  // labels collected so far
  int recordLength = 1024;
  bool firstRecord = true;
  std::vector<double> previous;     // positions 1 .. E at 0 .. E - 1
  std::vector<std::string> labels;  // positions 1 .. E + 1 at 0 .. E
};
Table1<DumpFileState, kDumpSlots> gFiles;

std::string gParameterSetLine;

class DumpWriter {
 public:
  DumpWriter(int channel, std::span<const double> values, std::span<double> previous, std::span<int> lengths,
             std::string_view text, std::span<char> labels)
      : channel_(channel), d_(channel - kFirstDumpChannel + 1), values_(values), previous_(previous),
        lengths_(lengths), text_(text), labels_(labels) {}

  void Run() {
    if (d_ < 1 || d_ > kDumpSlots) return;
    int& unit = RUNCOM.UNIT(channel_);
    if (unit < 0) unit = -d_;
    DumpFileState& file = gFiles(d_);
    if (unit < 0) {
      Open(file);
    } else if (file.collected < file.columns) {
      Label(file);
    } else {
      Values(file);
    }
  }

 private:
  void Open(DumpFileState& file) {
    std::string_view name = text_;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    const double announced = values_.empty() ? 0.0 : values_[0];
    if (!(announced >= 1.0 && announced <= kDumpColumns)) {
      Fail(kLabelRecord);
      return;
    }
    file = DumpFileState{};
    file.columns = static_cast<int>(std::lround(announced));
    file.previous.assign(static_cast<std::size_t>(file.columns), 0.0);
    file.labels.assign(static_cast<std::size_t>(file.columns) + 1, std::string());
    // Room for 15 characters a column: 6001 columns need 7 doublings (at 6 a file of 6000 outputs
    // refused its own default records).
    for (int doubled = 0; file.recordLength <= 15 * file.columns && doubled < 7; ++doubled) file.recordLength *= 2;
    UNITAB.recordLength = file.recordLength;
    int unit = -1;
    if (!OPFILE(unit, name, UnitOpen::Unknown, UnitForm::Formatted, UnitKeep::Permanent)) {
      RUNCOM.UNIT(channel_) = -1;
      return;
    }
    RUNCOM.UNIT(channel_) = unit;
    const DumpSlotRecord& slot = DumpSlots(d_);
    if (!slot.prolog.IsEmptyText() && !slot.prolog.Trimmed().empty() && !Line(slot.prolog.Trimmed(), kLabelRecord))
      return;
    if (slot.headerFlag == 0) return;
    // The banner, the description's title, and the line whose columns 53 on hold the start's date and time.
    const std::string_view banner = SESTXT.titleLine.View(), title = SESTXT.dateLine.View();
    const std::string first =
        std::string(banner.substr(0, 60)) + std::string(title.substr(52, 11)) + " " + std::string(title.substr(64, 8));
    if (!Line(first, kLabelRecord) || !Line(SESTXT.descriptionTitle.View(), kLabelRecord)) return;
    if (!gParameterSetLine.empty() && !Line(FixedText<80>(gParameterSetLine).View(), kLabelRecord)) return;
    Line(std::string(1, '\0'), kLabelRecord);
  }

  void Label(DumpFileState& file) {
    const int c = ++file.collected;
    std::string_view text = text_.substr(0, std::min<std::size_t>(text_.size(), kDumpLabelChars));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    std::string label(text);
    for (char& ch : label)
      if (ch == ' ') ch = '_';
    Keep(file, c, label);
    if (c == file.columns) {
      int index = 0;
      std::string name;
      int count = file.columns;
      if (DumpSweepParameter(RUNCOM.IMODE, index, name)) {
        count = file.columns + 1;
        Keep(file, count, ("#" + name + "#").substr(0, kDumpLabelSlot));
      }
      const FixedText<kDumpFormatText>& format = DumpSlots(d_).formatText(kLabelRecord);
      if (!format.IsEmptyText()) {
        std::vector<platform::FormatItem> items;
        const std::string separators = Separators(kLabelRecord, count);
        for (int p = 2; p <= count; ++p) {
          items.push_back({true, 0.0, file.labels[static_cast<std::size_t>(p - 1)]});
          if (p < count) items.push_back({true, 0.0, std::string_view(&separators[static_cast<std::size_t>(p - 2)], 1)});
        }
        if (!Record(items, kLabelRecord)) return;
      }
      if (!Line(std::string(1, '\0'), kLabelRecord)) return;
    }
    file.firstRecord = true;
  }

  void Values(DumpFileState& file) {
    const int e = file.columns;
    if (static_cast<int>(values_.size()) < e || e < 2) return;
    int index = 0;
    std::string name;
    const bool swept = DumpSweepParameter(RUNCOM.IMODE, index, name);
    // A spectrum record is one harmonic: each is a row of its own, however alike its values.
    if (!swept && !file.firstRecord && RUNCOM.IMODE != -kPeriodicKind) {
      bool changed = false;
      for (int p = 2; p <= e && !changed; ++p) {
        const double v = values_[static_cast<std::size_t>(p - 1)], before = file.previous[static_cast<std::size_t>(p - 1)];
        changed = v != 0.0 ? std::fabs((before - v) / v) > kChangeFilter : before != 0.0;
      }
      if (!changed) return;
    }
    const std::string separators = Separators(kValueRecord, swept ? e + 1 : e);
    std::vector<platform::FormatItem> items;
    for (int p = 2; p <= e; ++p) {
      items.push_back({false, values_[static_cast<std::size_t>(p - 1)], {}});
      if (p < e || swept) items.push_back({true, 0.0, std::string_view(&separators[static_cast<std::size_t>(p - 2)], 1)});
    }
    if (swept) items.push_back({false, index >= 1 && index <= NWWREL ? VV(index) : 0.0, {}});
    if (!Record(items, kValueRecord)) return;
    file.firstRecord = false;
    for (int p = 2; p <= e; ++p) {
      const double v = values_[static_cast<std::size_t>(p - 1)];
      file.previous[static_cast<std::size_t>(p - 1)] = v;
      if (static_cast<std::size_t>(p - 1) < previous_.size()) previous_[static_cast<std::size_t>(p - 1)] = v;
    }
  }

  // Label position c, kept and copied to the caller's buffers as far as they reach.
  void Keep(DumpFileState& file, int c, const std::string& label) {
    file.labels[static_cast<std::size_t>(c - 1)] = label;
    if (static_cast<std::size_t>(c) <= lengths_.size()) lengths_[static_cast<std::size_t>(c - 1)] = static_cast<int>(label.size());
    const std::size_t at = static_cast<std::size_t>(c - 1) * kDumpLabelSlot;
    if (at + kDumpLabelSlot <= labels_.size()) {
      std::fill_n(labels_.begin() + static_cast<long>(at), kDumpLabelSlot, ' ');
      std::copy(label.begin(), label.end(), labels_.begin() + static_cast<long>(at));
    }
  }

  // The separators after outputs 1 .. count - 1 (TAB past the table's end).
  std::string Separators(int kind, int count) const {
    const FixedText<kDumpSeparators>& table = DumpSlots(d_).separators(kind);
    std::string s;
    for (int j = 1; j < count; ++j) s += j <= kDumpSeparators ? table(j) : '\t';
    return s;
  }

  bool Record(const std::vector<platform::FormatItem>& items, int kind) {
    const FixedText<kDumpFormatText>& slot = DumpSlots(d_).formatText(kind);
    std::string_view format = slot.View();
    format = format.substr(0, std::min(format.find('\0'), format.size()));
    // A slot that no $DUM filled holds blanks: the default formats then apply.
    if (format.find_first_not_of(' ') == std::string_view::npos)
      format = kind == kLabelRecord ? kDefaultLabelFormat : kDefaultValueFormat;
    std::vector<std::string> lines;
    if (platform::WriteFormatList("(" + std::string(format) + ")", items, lines) != 0) return Fail(kind);
    for (const std::string& line : lines)
      if (!Line(line, kind)) return false;
    return true;
  }

  bool Line(std::string_view line, int kind) {
    if (static_cast<int>(line.size()) > gFiles(d_).recordLength) return Fail(kind);
    if (platform::WriteRecord(RUNCOM.UNIT(channel_), line) != 0) return Fail(kind);
    return true;
  }

  bool Fail(int kind) {
    PROCNM("SPECOU");
    if (kind == kLabelRecord)
      ERRMSG(kLabelRecordFailed, kLabelTooLong, " ");
    else
      ERRMSG(kValueRecordFailed, kValueTooLong, " ");
    PROCNM("SPECOU");
    return false;
  }

  int channel_;
  int d_;
  std::span<const double> values_;
  std::span<double> previous_;
  std::span<int> lengths_;
  std::string_view text_;
  std::span<char> labels_;
};

}  // namespace

void SPECOU(int channel, std::span<const double> values, std::span<double> previous, std::span<int> lengths,
            std::string_view text, std::span<char> labels) {
  DumpWriter(channel, values, previous, lengths, text, labels).Run();
}

bool DumpSweepParameter(int kind, int& registerIndex, std::string& name) {
  if (kind < 1 || kind > kDisplayKeys) return false;
  double values[4] = {};
  char text[kDisplayNameBytes + 1] = {};
  if (GetKeyedRecord(kind, values, registerIndex, text) == 0) return false;
  name.assign(text, strnlen(text, kDisplayNameBytes));
  return true;
}

void SetParameterSetLine(std::string_view line) { gParameterSetLine = std::string(line.substr(0, 80)); }

bool FlushDumpFiles() {
  for (int channel = kFirstDumpChannel; channel < kFirstDumpChannel + kDumpSlots; ++channel) {
    const int unit = RUNCOM.UNIT(channel);
    if (unit <= 0 || !platform::UnitIsOpen(unit) || platform::FlushUnit(unit) == 0) continue;
    // A full disk shows at the latest here: the file must not pass for written.
    PROCNM("SPECOU");
    ERRMSG(kValueRecordFailed, kValueTooLong, platform::UnitPath(unit));
    PROCNM("SPECOU");
    return false;
  }
  return true;
}

void ResetDumpWriter() {
  for (int d = 1; d <= kDumpSlots; ++d) gFiles(d) = DumpFileState{};
  gParameterSetLine.clear();
}

}  // namespace tirmex
