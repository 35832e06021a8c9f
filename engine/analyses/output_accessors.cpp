/*
 * Gives access by number to the output lists held in the shared OutputLists, and fills the values
 * behind them. An evaluation pass first computes a slot's available outputs from the solution, the
 * sensitivities and the registers; list records refer to those by out_id. The Next functions then
 * walk a list through a stored cursor, so a pass has to be read to its closing 0. AC tables are
 * gathered in blocks: InitACTableStore opens a block, StoreACTableRow adds one row per call, and
 * GetACTableRow reads the rows back. Slots and records count from 1 in the calls and from 0 in the
 * store.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_lists.hpp"
#include "engine/analyses/output_store.hpp"
#include "engine/analyses/dump_writer.hpp"
#include "engine/analyses/sensitivity_store.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/evaluation/model_links.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"
#include "engine/sparse/complex_matrix.hpp"

namespace tirmex {

namespace {

constexpr int kLabelBuffer = 256;

// Slot numbers come in from 1. One out of range gives null, which the accessors turn into a count
// of 0, a null record or an empty label.
SlotLists* Slot(int k) { return k >= 1 && k <= kOutputSlots ? &OutputLists.slot[k - 1] : nullptr; }

const OutputRecord* At(const RecordList& list, int i) {
  return i >= 1 && i <= list.count ? &list.records(i - 1) : nullptr;
}

const RecordList* DumpList(int k, int j) {
  SlotLists* s = Slot(k);
  return s != nullptr && j >= 1 && j <= kDumpFiles ? &s->dump[j - 1] : nullptr;
}

int Label(const OutputRecord* r, int k, int& column, char* buffer) {
  column = 0;
  if (r == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  return BuildOutputLabel(*r, k - 1, buffer, kLabelBuffer, column);
}

// One pass of a list: each value once, then 0 with the value 0.0 and the cursor back at the start.
int NextListValue(int& cursor, int slot, const RecordList& list, double& value) {
  // The call that finds the list used up is also the one that rewinds it. Two records give 1, 1, 0
  // and then 1 again from the first; a caller that stops before the 0 makes the next pass start in
  // the middle.
  if (cursor >= list.count) {
    cursor = 0;
    value = 0.0;
    return 0;
  }
  value = OutputRecordValue(list.records(cursor++), slot);
  return 1;
}

// A system-variable quantity of the run arrays: 0 for no address, x or x' of the variable.
double VariableValue(int a) {
  const OutputListStore& o = OutputLists;
  if (a <= 0) return 0.0;
  if (a <= kSystemVariableCapacity) return o.x != nullptr ? o.x[a - 1] : 0.0;
  // Addresses above the capacity stand for time derivatives: capacity + 5 reads xdot[4]. The upper
  // bound on v keeps a still larger address from reading past the vector.
  const int v = a - kSystemVariableCapacity;
  return o.xdot != nullptr && v >= 1 && v <= kSystemVariableCapacity ? o.xdot[v - 1] : 0.0;
}

// The sensitivity history holds system variables only: a time-derivative address reads none.
// Outputs count parameters from 0, the history from 1.
double VariableSensitivity(int a, int j) {
  if (a <= 0 || a > kSystemVariableCapacity) return 0.0;
  return GetSensHistory(a, 0, j + 1);
}

// The AC solution of variable n (columns 1 and 2 of the AC vector, variable n at n - 1): read from
// the description each time, since the AC analysis may give the vector new storage.
std::complex<double> ACValue(int n) {
  const RunArray<double>& ac = Description.acResults;
  const long NN = Description.N + 1L;
  // The imaginary part lies NN elements after the real one, so testing its index covers both. With
  // N = 4 and n = 2 the parts are elements 1 and 6. Variable 0, the absent node, gives zero, which
  // lets callers form differences without testing for it.
  if (n <= 0 || n > Description.N || !ac.InRange(NN + n - 1)) return {};
  return {ac(n - 1L), ac(NN + n - 1)};
}

// The smallest c whose bit 2^(c-1) is not below the mask, capped at kACColumns: a mask of 4 gives
// 3, and a mask of 0 or 1 gives 1.
int ColumnCountOf(int mask) {
  int c = 1;
  while (c < kACColumns && (1 << (c - 1)) < mask) ++c;
  return c;
}

// An output without an entry in fftIndex still takes its place, with index 0, so that position i
// keeps matching record i + 1 of the list. The caller's arrays need room for list.count entries;
// columnCounts may be null when the counts are not wanted.
int IndicesOf(const RecordList& list, int* indices, int* columnCounts) {
  const OutputListStore& o = OutputLists;
  for (int i = 0; i < list.count; ++i) {
    const int id = list.records(i).out_id;
    indices[i] = o.fftIndex.InRange(id) ? o.fftIndex(id) : 0;
    if (columnCounts != nullptr) columnCounts[i] = ColumnCountOf(list.records(i).columns);
  }
  return list.count;
}

}  // namespace

int AvailableOutputCount(int k) {
  const SlotLists* s = Slot(k);
  return s != nullptr ? s->availableCount : 0;
}
// The pointer leads into the slot's own store, so a write through it changes what the lists read.
// The index i counts from 1 while a record's out_id counts from 0, which is why a lookup by out_id
// adds 1.
AvailableOutput* GetAvailableOutput(int k, int i) {
  SlotLists* s = Slot(k);
  return s != nullptr && i >= 1 && i <= s->availableCount ? &s->available(i - 1) : nullptr;
}
const OutputRecord* GetTableOutput(int k, int i) { return Slot(k) != nullptr ? At(Slot(k)->table, i) : nullptr; }
const OutputRecord* GetVideoOutput(int k, int i) { return Slot(k) != nullptr ? At(Slot(k)->video, i) : nullptr; }
const OutputRecord* GetDumpOutput(int k, int j, int i) {
  const RecordList* d = DumpList(k, j);
  return d != nullptr ? At(*d, i) : nullptr;
}
const OutputRecord* GetEventOutput(int k, int i) { return Slot(k) != nullptr ? At(Slot(k)->events, i) : nullptr; }
int FFTOutputCount() { return OutputLists.fft.count; }
const OutputRecord* GetFFTOutput(int i) { return At(OutputLists.fft, i); }

int TableOutputCount(int k) { return Slot(k) != nullptr ? Slot(k)->table.count : 0; }

// The printers' label field: 80 characters, blank-padded.
int GetTableOutputLabel(int k, int i, int& type, int& adr1, int& adr2, int& sensitivity, char* label80) {
  const OutputRecord* r = GetTableOutput(k, i);
  type = adr1 = adr2 = sensitivity = 0;
  int column = 0;
  char text[kLabelBuffer];
  // A longer label is cut to the 80 characters of the field. No terminating zero is written, so
  // label80 has to be handled by its width and not as a C string.
  const int n = std::min(Label(r, k, column, text), 80);
  std::memset(label80, ' ', 80);
  std::memcpy(label80, text, static_cast<std::size_t>(n));
  if (r == nullptr) return 0;
  type = r->type;
  // A record whose out_id matches no available output keeps both addresses at 0, though its type
  // and label are still returned.
  if (const AvailableOutput* a = GetAvailableOutput(k, r->out_id + 1)) {
    adr1 = a->adr1;
    adr2 = a->adr2;
  }
  sensitivity = r->sens_id != 0 ? 1 : 0;
  return n;
}

int VideoOutputCount(int k) { return Slot(k) != nullptr ? Slot(k)->video.count : 0; }
int VideoOutputLabel(int k, int i, int& column, char* buffer) {
  return Label(GetVideoOutput(k, i), k, column, buffer);
}
int DumpOutputCount(int k, int j) {
  const RecordList* d = DumpList(k, j);
  return d != nullptr ? d->count : 0;
}
int DumpOutputLabel(int k, int j, int i, int& column, char* buffer) {
  return Label(GetDumpOutput(k, j, i), k, column, buffer);
}

int EventOutputName(int k, int e, int h, char* buffer) {
  // The event list holds two records per event: sides h = 1 and h = 2 of event e are records 2e -
  // 1 and 2e, so event 3 owns records 5 and 6. Another h finds no record and gives an empty name.
  const OutputRecord* r = h == 1 || h == 2 ? GetEventOutput(k, 2 * e - 2 + h) : nullptr;
  buffer[0] = '\0';
  if (r == nullptr) return 0;
  // A label that is not empty takes precedence over the name. The copy stops one short of
  // kLabelBuffer to leave room for the closing zero, so the caller's buffer needs kLabelBuffer
  // characters.
  const RunArray<char>& text = r->lab.Exists() && r->lab.Data()[0] != '\0' ? r->lab : r->name;
  if (!text.Exists()) return 0;
  const int n = static_cast<int>(strnlen(text.Data(), kLabelBuffer - 1));
  std::memcpy(buffer, text.Data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

int NextTableOutputValue(int k, double& value) {
  const SlotLists* s = Slot(k);
  if (s == nullptr) {
    value = 0.0;
    return 0;
  }
  // One cursor serves the tables of all slots, so a pass over one slot must finish before that of
  // another begins. After a value has been returned, the cursor equals the 1-based number of its
  // record, and NextTableConnection relies on that.
  return NextListValue(OutputLists.tableCursor, k - 1, s->table, value);
}
int NextVideoOutputValue(int k, double& value) {
  const SlotLists* s = Slot(k);
  if (s == nullptr) {
    value = 0.0;
    return 0;
  }
  return NextListValue(OutputLists.videoCursor, k - 1, s->video, value);
}
int NextDumpOutputValue(int k, int j, double& value) {
  const RecordList* d = DumpList(k, j);
  if (d == nullptr) {
    value = 0.0;
    return 0;
  }
  // The cursor belongs to dump file j and not to the slot, so passes over different files may
  // interleave, but two slots writing to the same file may not.
  return NextListValue(OutputLists.dumpCursor[j - 1], k - 1, *d, value);
}
int NextFFTOutputValue(double& value) {
  return NextListValue(OutputLists.fftCursor, kPeriodicKind - 1, OutputLists.fft, value);
}

int NextTableConnection(int k, int& id, int* lengths, char* t1, char* t2, char* t3, char* t4) {
  char* texts[4] = {t1, t2, t3, t4};
  for (int i = 0; i < 4; ++i) {
    texts[i][0] = '\0';
    lengths[i] = 0;
  }
  id = 0;
  OutputListStore& o = OutputLists;
  const SlotLists* s = Slot(k);
  // The connections are those of the record whose value NextTableOutputValue returned last. Before
  // the first value, and again after the closing 0, the cursor is 0 and there is no such record.
  if (s == nullptr || o.tableCursor < 1 || o.tableCursor > s->table.count) return 0;
  const OutputRecord& r = s->table.records(o.tableCursor - 1);
  if (!r.connections.Exists()) return 0;
  const ConnectionList& c = r.connections(0);
  // The closing 0 rewinds the connection cursor for the next table record. If a walk is left
  // early, the next record's connections start at the place where this one stopped.
  if (o.connectionCursor >= c.count) {
    o.connectionCursor = 0;
    return 0;
  }
  const int at = o.connectionCursor++;
  id = c.ids(at);
  const RunArray<char>* sources[4] = {&c.names(at), &c.texts1(at), &c.texts2(at), &c.nodes(at)};
  for (int i = 0; i < 4; ++i) {
    if (!sources[i]->Exists()) continue;
    lengths[i] = static_cast<int>(strnlen(sources[i]->Data(), kLabelBuffer - 1));
    std::memcpy(texts[i], sources[i]->Data(), static_cast<std::size_t>(lengths[i]));
    texts[i][lengths[i]] = '\0';
  }
  return 1;
}

int ACColumnList(int k, int i, int* columns) {
  const OutputRecord* r = GetTableOutput(k, i);
  if (r == nullptr) return 0;
  int mask = r->columns;
  // A record that names no columns gets a default by its type: 63 selects columns 1 to 6 and 3
  // selects columns 1 and 2. Bit b stands for column b + 1, so a mask of 5 yields the list 1, 3.
  // The caller's array needs kACColumns entries.
  if (mask == 0) {
    const int t = r->type;
    mask = (t >= 1 && t <= 6) || t == -2 || t == -5 ? 63 : 3;
  }
  int n = 0;
  for (int b = 0; b < kACColumns; ++b)
    if ((mask & (1 << b)) != 0) columns[n++] = b + 1;
  return n;
}

int FFTTableIndices(int* indices) { return IndicesOf(OutputLists.slot[kSpectrumSlot - 1].table, indices, nullptr); }
int FFTVideoIndices(int* indices, int* columnCounts) {
  return IndicesOf(OutputLists.slot[kSpectrumSlot - 1].video, indices, columnCounts);
}
int FFTDumpIndices(int j, int* indices, int* columnCounts) {
  const RecordList* d = DumpList(kSpectrumSlot, j);
  return d != nullptr ? IndicesOf(*d, indices, columnCounts) : 0;
}

void EvaluateAvailableOutputs(int k) {
  SlotLists* s = Slot(k);
  if (s == nullptr) return;
  // Entry j of the slot reads the derivatives of its own parameter.
  const int P = GetSensOutputCount(k - 1);
  // The partials are indexed by sensitivity column and not by the slot's entry number, so they
  // must cover the largest column count in use, even when the slot itself has fewer entries. At
  // least one element keeps the allocation valid without parameters.
  const int columns = std::max({SensitivityColumns(k), Description.P, 1});
  RunArray<double> partials, currentPartials;
  for (int i = 0; i < s->availableCount; ++i) {
    AvailableOutput& a = s->available(i);
    if (a.adr1 < kRegisterAddressBase) {
      // An output over system variables is the difference of two addresses. An adr2 of 0 reads as
      // 0.0, which makes it the plain value of adr1; value2 is used by register outputs only.
      a.value = VariableValue(a.adr1) - VariableValue(a.adr2);
      a.value2 = 0.0;
      if (a.sens.Exists())
        for (int j = 0; j < std::min<long>(P, a.sens.Size()); ++j) {
          // Entry j of this slot maps to a column of the shared history. A negative column means
          // that nothing was computed for the entry, and its sensitivity becomes 0.0.
          const int c = SensColumnOfEntry(k - 1, j);
          a.sens(j) = c < 0 ? 0.0 : VariableSensitivity(a.adr1, c) - VariableSensitivity(a.adr2, c);
        }
      continue;
    }
    // The work vectors are allocated at the first register output and reused for the later ones,
    // so a slot with system variables only needs none.
    if (!partials.Exists() && (!partials.Allocate(columns) || !currentPartials.Allocate(columns))) return;
    double value = 0.0;
    a.value2 = ComputeBranchQuantities(value, partials.Data(), currentPartials.Data(), a.adr1, k - 1);
    a.value = value;
    if (a.sens.Exists() && a.sens2.Exists())
      for (int j = 0; j < std::min<long>(P, a.sens.Size()); ++j) {
        const int c = SensColumnOfEntry(k - 1, j);
        a.sens(j) = partials.InRange(c) ? partials(c) : 0.0;
        a.sens2(j) = currentPartials.InRange(c) ? currentPartials(c) : 0.0;
      }
  }
}

// Flattens a slot into one vector, output by output: value, value2, then the elements of sens and
// of sens2 where these exist. No sizes are stored, so RestoreAvailableOutputs can only match the
// numbers up if the slot's outputs and their arrays have kept their shape in between.
void SaveAvailableOutputs(int k, std::vector<double>& values) {
  values.clear();
  const SlotLists* s = Slot(k);
  if (s == nullptr) return;
  for (int i = 0; i < s->availableCount; ++i) {
    const AvailableOutput& a = s->available(i);
    values.push_back(a.value);
    values.push_back(a.value2);
    for (const RunArray<double>* d : {&a.sens, &a.sens2})
      if (d->Exists()) values.insert(values.end(), d->Data(), d->Data() + d->Size());
  }
}

void RestoreAvailableOutputs(int k, const std::vector<double>& values) {
  SlotLists* s = Slot(k);
  if (s == nullptr) return;
  std::size_t at = 0;
  // A vector that runs out supplies 0.0 from there on, so restoring from an empty one clears the
  // slot's values and sensitivities.
  auto next = [&]() { return at < values.size() ? values[at++] : 0.0; };
  for (int i = 0; i < s->availableCount; ++i) {
    AvailableOutput& a = s->available(i);
    a.value = next();
    a.value2 = next();
    for (RunArray<double>* d : {&a.sens, &a.sens2})
      if (d->Exists())
        for (long j = 0; j < d->Size(); ++j) (*d)(j) = next();
  }
}

// Forms the complex branch current at frequency s as the element's own term plus one term per
// controlling variable. Where it returns false, re and im have already been set to 0.
bool ACBranchCurrent(int a, double& re, double& im) {
  re = im = 0.0;
  std::uint8_t kind = 0;
  int count = 0;
  int triple[3] = {};
  const int capacity = std::max(Description.maxConnectionCount, 1);
  RunArray<int> codes;
  RunArray<double> coefficients, third;
  if (!codes.Allocate(capacity) || !coefficients.Allocate(capacity) ||
      !third.Allocate(std::max(Description.P, 1))) return false;
  const double w = GetRegisterComponent(a, kind, triple, count, codes.Data(), coefficients.Data(), third.Data());
  const int type = kind;
  constexpr int kCapacitor = 4, kConductance = 5, kSource = 6, kResistor = 9;
  if (type != kCapacitor && type != kConductance && type != kSource && type != kResistor) return false;
  double omega = 0.0, sigma = 0.0;
  GetComplexFrequency(omega, sigma);
  const std::complex<double> s(sigma, omega);
  std::complex<double> I;
  double x = 0.0;
  if (type != kSource) {
    // The element lies between its nodes t1 and t2 (t0 is a branch equation of its own).
    const std::complex<double> V = ACValue(triple[1]) - ACValue(triple[2]);
    // V is the AC voltage across the element, x the voltage in the solution vector. The controlled
    // terms below need x because they linearize the element's law around that point.
    x = VariableValue(triple[1]) - VariableValue(triple[2]);
    // A resistor's w is a resistance and divides; for the other two it multiplies, and a
    // capacitor's current takes the factor s as well. A resistance of 0 gives no current instead
    // of a division by zero.
    if (type == kResistor) {
      I = w != 0.0 ? V / w : std::complex<double>();
    } else {
      I = V * w;
      if (type == kCapacitor) I *= s;
    }
  }
  count = std::clamp(count, 0, capacity);
  for (int i = 0; i < count; ++i) {
    // The sign of a code tells what controls the element: a positive code is the variable itself,
    // a negative one its time derivative, which at complex frequency s is the variable times s.
    const int u = std::abs(codes(i));
    const std::complex<double> F = codes(i) > 0 ? std::complex<double>(1.0) : s;
    const double g = coefficients(i);
    // With g the derivative of the element's value to the controlling variable, a current w * x
    // changes by g * x, and a current x / w by -g * x / w^2. For a resistor with w = 2, x = 10 and
    // g = 1, each unit of the controlling variable adds -2.5.
    if (type == kConductance) I += g * x * F * ACValue(u);
    if (type == kSource) I += g * F * ACValue(u);
    if (type == kResistor && w != 0.0) I -= g * x * F * ACValue(u) / (w * w);
  }
  re = I.real();
  im = I.imag();
  return true;
}

void EvaluateACAvailableOutputs() {
  SlotLists& s = OutputLists.slot[kAcKind - 1];
  for (int i = 0; i < s.availableCount; ++i) {
    AvailableOutput& a = s.available(i);
    double re = 0.0, im = 0.0;
    if (a.adr1 < kRegisterAddressBase) {
      const std::complex<double> v = ACValue(a.adr1) - ACValue(a.adr2);
      re = v.real();
      im = v.imag();
    } else {
      // The result needs no test: on failure re and im are 0, and the output is stored as 0.
      ACBranchCurrent(a.adr1, re, im);
    }
    a.ac.column[0] = re;
    a.ac.column[1] = im;
    // The remaining columns are cleared so that values derived from an earlier frequency do not
    // stand beside the new real and imaginary parts.
    for (int c = 2; c < kACColumns; ++c) a.ac.column[c] = 0.0;
  }
}

int InitACTableStore(int R, int N) {
  ACTableStore& t = OutputLists.acTable;
  const SlotLists& ac = OutputLists.slot[kAcKind - 1];
  t.R = std::max(R, 0);
  // The adjoint columns are allocated once and their addresses handed to AllocateACOutputWork, so
  // a later call must not allocate them anew.
  if (!t.allocated) {
    if (!t.adjointRe.Allocate(N + 1L) || !t.adjointIm.Allocate(N + 1L)) return -1;
    t.allocated = true;
    if (AllocateACOutputWork(N, t.adjointRe.Data(), t.adjointIm.Data(), OutputLists.x) == 0) return -1;
  }
  // The column lists are built at the first call that finds AC table records and are kept for the
  // later blocks; only the row areas are sized again for each R.
  if (ac.table.count > 0 && !t.columnLists.Exists()) {
    if (!t.columnLists.Allocate(ac.table.count) || !t.rows.Allocate(ac.table.count) ||
        !t.magnitudes.Allocate(ac.table.count))
      return -1;
    for (int i = 0; i < ac.table.count; ++i) {
      int columns[kACColumns];
      const int m = ACColumnList(kAcKind, i + 1, columns);
      if (!t.columnLists(i).Allocate(m)) return -1;
      for (int c = 0; c < m; ++c) t.columnLists(i)(c) = columns[c];
    }
  }
  // Each block of R rows starts on fresh row areas.
  t.filled = 0;
  t.row = 0;
  for (int i = 0; i < ac.table.count && t.rows.Exists(); ++i)
    if (!t.rows(i).Allocate(static_cast<long>(t.R) * t.columnLists(i).Size()) ||
        !t.magnitudes(i).Allocate(std::max(t.R, 1)))
      return -1;
  return ac.table.count;
}

void StoreACTableRow() {
  ACTableStore& t = OutputLists.acTable;
  const SlotLists& ac = OutputLists.slot[kAcKind - 1];
  // Without an open block, that is before InitACTableStore, after a call with R of 0 or once the
  // block is full, the row is dropped.
  if (!t.rows.Exists() || t.R <= 0) return;
  for (int i = 0; i < ac.table.count; ++i) {
    const OutputRecord& r = ac.table.records(i);
    if (r.out_id < 0 || r.out_id >= ac.availableCount) continue;
    const ACOutputRecord& record = ac.available(r.out_id).ac;
    const long m = t.columnLists(i).Size();
    for (long q = 0; q < m; ++q) {
      const int c = t.columnLists(i)(q);
      double v = 0.0;
      if (r.sens_id == 0) {
        v = record.column[c - 1];
      } else {
        // The size of sens_id is the parameter number from 1 and its sign selects the form: 3 is
        // the plain sensitivity to parameter 3, -3 the scaled one, both with j = 2. The element
        // array holds kACColumns values per parameter, parameter after parameter.
        const int j = std::abs(r.sens_id) - 1;
        const long at = static_cast<long>(kACColumns) * j + c - 1;
        const double element = record.sens.InRange(at) ? record.sens(at) : 0.0;
        if (r.sens_id > 0) {
          v = element;
        } else {
          const bool phase = c == 4 || c == 5;
          // Columns 4 and 5 scale against a fixed 100, provided the phase is defined; the other
          // columns scale against their own base. A reference of 0 leaves nothing to relate to, so
          // the entry gets the no-value marker, which GetACTableRow turns into a flag.
          const double reference = !phase ? ACRelativeBase(record, c - 1) : ACPhaseDefined(record) ? 100.0 : 0.0;
          const double factor = reference == 0.0 ? kNoValueMarker : GetSensScaleFactor(reference, kAcKind - 1, j);
          v = factor == kNoValueMarker || element == kNoValueMarker ? kNoValueMarker : element * factor;
        }
      }
      // Rows lie one after another, m values each: with m = 3, value q = 1 of row 2 goes to
      // element 7.
      t.rows(i)(static_cast<long>(t.row) * m + q) = v;
    }
    // The third column is kept separately, so ACTableRowMagnitude can return it even when the
    // table does not list that column.
    if (t.magnitudes(i).InRange(t.row)) t.magnitudes(i)(t.row) = record.column[2];
  }
  ++t.filled;
  // The last row of a block also sets R to 0, which closes the store until InitACTableStore opens
  // the next block. With R = 2, a third call stores nothing, while filled stays at 2 for the
  // readers.
  if (++t.row >= t.R) t.row = t.R = 0;
}

int GetACTableRow(int i, int r, int* flags, double* values) {
  const ACTableStore& t = OutputLists.acTable;
  if (!t.rows.Exists() || i < 1 || i > t.rows.Size()) return 0;
  const long m = t.columnLists(i - 1).Size();
  for (long q = 0; q < m; ++q) {
    // Output i counts from 1 but row r from 0. A row outside the block reads as 0.0 without a
    // flag, so the caller has to keep r below ACTableRowsStored.
    const long at = static_cast<long>(r) * m + q;
    const double v = t.rows(i - 1).InRange(at) ? t.rows(i - 1)(at) : 0.0;
    flags[q] = v == kNoValueMarker ? 1 : 0;
    values[q] = v == kNoValueMarker ? 0.0 : v;
  }
  return static_cast<int>(m);
}

int ACTableRowsStored() { return OutputLists.acTable.filled; }

double ACTableRowMagnitude(int i, int r) {
  const ACTableStore& t = OutputLists.acTable;
  if (!t.magnitudes.InRange(i - 1) || !t.magnitudes(i - 1).InRange(r)) return 0.0;
  return t.magnitudes(i - 1)(r);
}

double* ACAdjointColumn(int part) {
  ACTableStore& t = OutputLists.acTable;
  RunArray<double>& column = part == 0 ? t.adjointRe : t.adjointIm;
  return column.Data();
}

int InitPoleZeroStore(int n) {
  PoleZeroStore& p = OutputLists.poleZero;
  const int T = OutputLists.slot[kAcKind - 1].table.count;
  p = PoleZeroStore{};
  if (!p.rows.Allocate(T + 1L)) return -1;
  // The rows run from 0 to T, one more than there are AC table outputs, and each has n places.
  // Replacing the whole store beforehand drops the roots of an earlier analysis.
  for (int r = 0; r <= T; ++r)
    if (!p.rows(r).Allocate(std::max(n, 0))) return -1;
  p.n = std::max(n, 0);
  p.T = T;
  return T;
}

void GetACOutputPair(int i, double* pair) {
  const OutputRecord* r = GetTableOutput(kAcKind, i);
  pair[0] = r != nullptr ? ACRecordValue(*r, 0) : 0.0;
  pair[1] = r != nullptr ? ACRecordValue(*r, 1) : 0.0;
}

void PutPoleZeroRoot(int row, int position, int exponent, double re, double im) {
  PoleZeroStore& p = OutputLists.poleZero;
  if (!p.rows.InRange(row) || !p.rows(row).InRange(position)) return;
  p.rows(row)(position) = PoleZeroEntry{re, im, exponent};
}

void GetPoleZeroRoot(int row, int position, int& exponent, double& re, double& im) {
  const PoleZeroStore& p = OutputLists.poleZero;
  const bool inside = p.rows.InRange(row) && p.rows(row).InRange(position);
  const PoleZeroEntry e = inside ? p.rows(row)(position) : PoleZeroEntry{};
  exponent = e.exponent;
  re = e.re;
  im = e.im;
}

void WriteDumpValues(int channel, int k, int j, double first) {
  OutputListStore& o = OutputLists;
  if (!o.dumpValues.Exists()) return;
  o.dumpValues(0) = first;
  long at = 1;
  double value = 0.0;
  // The loop goes on after the buffer is full, because only the closing 0 rewinds the file's
  // cursor. The counter at runs on with it, so the number written is cut to the buffer size below.
  while (NextDumpOutputValue(k, j, value) != 0) {
    if (o.dumpValues.InRange(at)) o.dumpValues(at) = value;
    ++at;
  }
  // With at still 1 the list had no outputs, and no record is written for the leading value alone.
  if (at > 1) {
    const long n = std::min(at, o.dumpValues.Size());
    SPECOU(channel, std::span<const double>(o.dumpValues.Data(), static_cast<std::size_t>(n)),
           o.dumpPrevious.Stretch(0, o.dumpPrevious.Size()), {}, " ", {});
  }
}

void WriteDumpLabel(int channel, const char* label) {
  OutputListStore& o = OutputLists;
  if (!o.dumpLabels.Exists()) return;
  SPECOU(channel, {}, {}, o.dumpLengths.Stretch(0, o.dumpLengths.Size()), label,
         o.dumpLabels.Stretch(0, o.dumpLabels.Size()));
}

void Showout() {
  const OutputListStore& o = OutputLists;
  char line[1024];
  auto show = [&](const char* text) { Windows().SpyPrint(text); };
  // An absent text prints as an empty string, since a null pointer must not reach %s.
  auto text = [](const RunArray<char>& t) { return t.Exists() ? t.Data() : ""; };
  for (int k = 0; k < kOutputSlots; ++k) {
    const SlotLists& s = o.slot[k];
    for (int i = 0; i < s.availableCount; ++i) {
      std::snprintf(line, sizeof line, "Available Ouputs: k, i,adr1,adr2 %d %d %d %d\n", k, i, s.available(i).adr1,
                    s.available(i).adr2);
      show(line);
    }
    for (int i = 0; i < s.table.count; ++i) {
      const OutputRecord& r = s.table.records(i);
      std::snprintf(line, sizeof line, "Table Ouputs: k,i,type,name,path,lab,out_id,sens_id,columns %d %d %d [%s] %d [%s] %d %d %d\n",
                    k, i, r.type, text(r.name), r.path, text(r.lab), r.out_id, r.sens_id, r.columns);
      show(line);
      if (!r.connections.Exists()) continue;
      const ConnectionList& c = r.connections(0);
      for (int e = 0; e < c.count; ++e) {
        std::snprintf(line, sizeof line, "              %d %d [%s] [%s] [%s]\n", e, c.ids(e), text(c.names(e)),
                      text(c.texts1(e)), text(c.texts2(e)));
        show(line);
      }
    }
    for (int j = 0; j < kDumpFiles; ++j)
      for (int i = 0; i < s.dump[j].count; ++i) {
        const OutputRecord& r = s.dump[j].records(i);
        std::snprintf(line, sizeof line,
                      "Dump Ouputs:k,j,i,type,name,path,lab,out_id,sens_id,columns %d %d %d %d [%s] %d [%s] %d %d %d\n", k,
                      j, i, r.type, text(r.name), r.path, text(r.lab), r.out_id, r.sens_id, r.columns);
        show(line);
      }
    for (int i = 0; i < s.video.count; ++i) {
      const OutputRecord& r = s.video.records(i);
      std::snprintf(line, sizeof line, "Video Ouputs: k,i,type,name,path,lab,out_id,sens_id,columns %d %d %d [%s] %d [%s] %d %d %d\n",
                    k, i, r.type, text(r.name), r.path, text(r.lab), r.out_id, r.sens_id, r.columns);
      show(line);
    }
    // The FFT list belongs to no slot, so it is printed once, with the slot of the periodic
    // analysis.
    if (k == kPeriodicKind - 1)
      for (int i = 0; i < o.fft.count; ++i) {
        const OutputRecord& r = o.fft.records(i);
        std::snprintf(line, sizeof line, "FFT Ouputs:i,type,name,path,lab,out_id,sens_id,columns %d %d [%s] %d [%s] %d %d %d\n",
                      i, r.type, text(r.name), r.path, text(r.lab), r.out_id, r.sens_id, r.columns);
        show(line);
      }
    for (int i = 0; i < s.events.count; ++i) {
      const OutputRecord& r = s.events.records(i);
      std::snprintf(line, sizeof line, "Event-detects: k, i,name,path,lab,out_id,sens_id,columns %d %d [%s] %d [%s] %d %d %d\n",
                    k, i, text(r.name), r.path, text(r.lab), r.out_id, r.sens_id, r.columns);
      show(line);
    }
  }
  show("Showout end\n");
}

}  // namespace tirmex
