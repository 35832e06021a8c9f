#include "engine/analyses/output_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/analyses/analyses.hpp"
#include "engine/analyses/output_store.hpp"
#include "engine/analyses/variable_names.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/engine_description.hpp"
#include "engine/model/name_lists.hpp"
#include "engine/model/register_store.hpp"

namespace tirmex {

OutputListStore OutputLists;

namespace {

constexpr int kGrowthStep = 10;
constexpr int kTableKind = 0, kDumpKind = 1, kVideoKind = 2, kEventKind = 3;
constexpr int kItemWords = 7, kVideoWords = 13, kEventWords = 16, kAllWords = 3;
constexpr int kAllRequest = 100;
constexpr int kColumnSelectorScale = 1000;
constexpr int kPathScale = 1000000;
// NodeConnections' errors by local index, with their messages.
enum NodeConnectionsError {
  kNoRoomForConnections = 1,  // 867: the node's connection record
  kNoRoomForBranchLists,      // 866: its lists of branches
  kNoRoomForBranchTexts       // 868: a branch's names and texts
};
constexpr int kNodeConnectionsMessages[] = {0, 867, 866, 868};
bool NodeConnectionsFail(NodeConnectionsError e) {
  return TraceErrorExit("NodeConnections", e, kNodeConnectionsMessages[e]);
}
// GetOutputId's errors by local index, with their messages.
enum GetOutputIdError {
  kNoRoomForOutput = 1,     // 869: the available outputs cannot grow
  kNoRoomForSensitivities,  // 870: the output's sensitivity columns
  kRegisterUnnamed          // 383: the output names no register
};
constexpr int kGetOutputIdMessages[] = {0, 869, 870, 383};
// UpdateOutputDataEntry's errors by local index, with their messages.
enum UpdateOutputDataEntryError {
  kNoRoomForName = 1,  // 864
  kNoRoomForLabel      // 865
};
constexpr int kUpdateOutputDataEntryMessages[] = {0, 864, 865};
bool UpdateOutputDataEntryFail(UpdateOutputDataEntryError e) {
  return TraceErrorExit("UpdateOutputDataEntry", e, kUpdateOutputDataEntryMessages[e]);
}
// OutEntry's error by local index.
enum OutEntryError { kNoRoomForRecord = 1 };  // 863: the list of records cannot grow
constexpr int kListFullMessage = 863;
// GetOutputs' errors by local index, with their messages.
enum GetOutputsError {
  kNoRoomForSpectrum = 1,    // 860: the spectrum's records or their names
  kNoRoomForSpectrumIndex,   // 861
  kNoRoomForPeriodicOutput,  // 862: the periodic list cannot grow
  kNoRoomForDumpBuffers      // 862
};
constexpr int kGetOutputsMessages[] = {0, 860, 861, 862, 862};
bool GetOutputsFail(GetOutputsError e) { return TraceErrorExit("GetOutputs", e, kGetOutputsMessages[e]); }

// The kind of an item's code word as the lists read it.
int ItemKind(int w1) { return (std::abs(w1) % kRegisterAddressBase) % 1000; }

// An event side of the compiler's event records as an output item: the derivative mark moves its
// variables to their time derivatives, as the output coder does for a marked item.
void EventSideItem(const EventSide& side, int* item) {
  // A fixed value (kind 0 without a name) is the register its code names.
  item[0] = side.QuantityKind() == 0 && side.NameSlot(1) == 0 ? kOutRegister : side.QuantityKind();
  item[1] = side.Path();
  item[2] = side.NameSlot(1);
  item[3] = side.NameSlot(2);
  for (int a = 1; a <= 2; ++a) {
    int code = side.Variable(a);
    if (side.Derivative() != 0 && code > 0 && code <= kSystemVariableCapacity) code += kSystemVariableCapacity;
    item[3 + a] = code;
  }
  item[6] = 0;
}

bool CopyText(RunArray<char>& to, const char* text) {
  const std::size_t n = std::strlen(text);
  if (!to.Allocate(static_cast<long>(n) + 1)) return false;
  std::memcpy(to.Data(), text, n + 1);
  return true;
}

// The records of the list being built.
RecordList& CurrentList() {
  OutputListStore& s = OutputLists;
  SlotLists& lists = s.slot[s.currentSlot];
  switch (s.currentKind) {
    case kDumpKind: return lists.dump[std::clamp(lists.currentDump, 0, kDumpFiles - 1)];
    case kVideoKind: return lists.video;
    case kEventKind: return lists.events;
    default: return lists.table;
  }
}

bool NodeConnections(int node, OutputRecord& record) {
  TraceEnter("NodeConnections");
  int count = 0;
  const int* opposite = nullptr;
  const int* branches = GetNodeBranches(node, count, opposite);
  if (!record.connections.Allocate(1)) return NodeConnectionsFail(kNoRoomForConnections);
  ConnectionList& c = record.connections(0);
  if (branches == nullptr || opposite == nullptr) count = 0;
  if (count > 0 && (!c.ids.Allocate(count) || !c.nodes.Allocate(count) || !c.names.Allocate(count) ||
                    !c.texts1.Allocate(count) || !c.texts2.Allocate(count)))
    return NodeConnectionsFail(kNoRoomForBranchLists);
  c.count = count;
  for (int i = 0; i < count; ++i) {
    const int a = branches[i];
    c.ids(i) = std::abs(a);
    char text[kSystemVariableNameChars + 1] = {};
    char pathText[kSystemVariableNameChars + 1] = {};
    FormatBranchText(a, text, pathText);
    if (!CopyText(c.nodes(i), GetNodeNameText(opposite[i])) || !CopyText(c.names(i), RegisterName(std::abs(a))) ||
        !CopyText(c.texts1(i), text) || !CopyText(c.texts2(i), pathText))
      return NodeConnectionsFail(kNoRoomForBranchTexts);
  }
  TraceEnter("NodeConnections");
  return true;
}

// The index of the available output of the item in the current slot, appended when new; -1 after
// a recorded error. A register output that names no register is refused here, so that no
// evaluation ever reads a value through it.
int GetOutputId(const int* w) {
  TraceEnter("GetOutputId");
  OutputListStore& s = OutputLists;
  SlotLists& lists = s.slot[s.currentSlot];
  int kind = ItemKind(w[0]);
  if (w[0] < 0) kind = -kind;
  int adr1 = w[4];
  const int adr2 = w[5];
  if (kind == kOutComponent || kind == -kOutCurrent || kind == -kOutQ || kind == kOutBranch) {
    // Without a name there is nothing to find: unnamed registers must not match.
    adr1 = w[2] != 0 ? FindRegisterByName(w[2], w[1] % kPathScale) : -1;
    // A component whose register keeps no record of its own (an element of a matrix of values
    // that nothing else reads, say) is still named by its component: its value register.
    const ComponentList components;
    if (adr1 < 0 && components.Exists() && w[4] >= 1 && w[4] <= components.Count() &&
        std::abs(components.Record(w[4]).NameSlot()) == w[2] && components.LastWord(w[4]) > kRegisterAddressBase)
      adr1 = components.LastWord(w[4]);
    if (adr1 < 0) {
      char name[kSystemVariableNameChars + 1] = {}, label[kSystemVariableNameChars + 1] = {};
      VARNAM(w, name, label);
      ERRMSG(kRegisterUnnamed, kGetOutputIdMessages[kRegisterUnnamed], name);
      TraceErrorExit("GetOutputId", 0, 0);
      return -1;
    }
  }
  int found = -1;
  for (int i = 0; i < lists.availableCount; ++i)
    if (lists.available(i).adr1 == adr1 && lists.available(i).adr2 == adr2) {
      found = i;
      break;
    }
  if (found < 0) {
    if (lists.availableCount >= lists.available.Size() &&
        !lists.available.Resize(lists.available.Size() + kGrowthStep)) {
      TraceErrorExit("GetOutputId", kNoRoomForOutput, kGetOutputIdMessages[kNoRoomForOutput]);
      return -1;
    }
    found = lists.availableCount++;
    AvailableOutput& entry = lists.available(found);
    entry = AvailableOutput{};
    entry.adr1 = adr1;
    entry.adr2 = adr2;
  }
  const int P = GetSensOutputCount(s.currentSlot);
  AvailableOutput& entry = lists.available(found);
  if (P > 0 && w[6] != 0) {
    const bool ac = s.currentSlot == kAcKind - 1;
    const bool ok = ac ? entry.ac.sens.Exists() || entry.ac.sens.Allocate(static_cast<long>(kACColumns) * P)
                       : (entry.sens.Exists() || entry.sens.Allocate(P)) && (entry.sens2.Exists() || entry.sens2.Allocate(P));
    if (!ok) {
      TraceErrorExit("GetOutputId", kNoRoomForSensitivities, kGetOutputIdMessages[kNoRoomForSensitivities]);
      return -1;
    }
  }
  TraceEnter("GetOutputId");
  return found;
}

bool UpdateOutputDataEntry(const int* w, OutputRecord& record) {
  TraceEnter("UpdateOutputDataEntry");
  char name[kSystemVariableNameChars + 1] = {}, label[kSystemVariableNameChars + 1] = {};
  GetSystemVariableName(w, name, label);
  const int id = GetOutputId(w);
  if (id < 0) return TraceErrorExit("UpdateOutputDataEntry", 0, 0);
  record.out_id = id;
  if (!record.name.Exists() && !CopyText(record.name, name)) return UpdateOutputDataEntryFail(kNoRoomForName);
  if (!record.lab.Exists() && !CopyText(record.lab, label)) return UpdateOutputDataEntryFail(kNoRoomForLabel);
  record.sens_id = w[6] / 256;
  if (w[6] % 256 >= 128) record.sens_id = -record.sens_id;
  const int c = (std::abs(w[0]) % kRegisterAddressBase) / kColumnSelectorScale;
  record.columns = c > 0 && c <= kACColumns ? 1 << (c - 1) : w[6] % 128;
  record.type = std::abs(w[0]) % 1000;
  if (w[0] < 0) record.type = -record.type;
  record.path = w[1];
  if (ItemKind(w[0]) == kOutConnex) NodeConnections(w[4], record);
  TraceEnter("UpdateOutputDataEntry");
  return true;
}

bool OutEntry(const int* item, RecordList& list) {
  TraceEnter("OutEntry");
  if (list.count >= list.records.Size() && !list.records.Resize(list.records.Size() + kGrowthStep))
    return TraceErrorExit("OutEntry", kNoRoomForRecord, kListFullMessage);
  if (!UpdateOutputDataEntry(item, list.records(list.count))) return TraceErrorExit("OutEntry", 0, 0);
  ++list.count;
  TraceEnter("OutEntry");
  return true;
}

bool AddItem(const int* item) {
  RecordList& list = CurrentList();
  if (OutputLists.currentKind != kEventKind) return OutEntry(item, list);
  return OutEntry(item, list) && OutEntry(item + kItemWords, list);
}

// A connection item: one output per member, named as the member is known under the item's path.
int ExpandConnectionOutputs(const OutputEntry& item, bool& failed) {
  int g = item.PathWord();
  const int m = std::max(item.ConnexCount(), 0);
  for (int e = 1; e <= m; ++e) {
    const int u = item.ConnexCode(e);
    const int v = LookupVariableMember(u, g);
    const int member[kItemWords] = {kOutConnex, g, v, 0, u, 0, 0};
    if (!AddItem(member)) {
      failed = true;
      return 0;
    }
  }
  return m + 5;
}

bool OutputTables(int head) {
  OutputListStore& s = OutputLists;
  const WordStore store(KK);
  const OutputList list(store, head);
  int count = list.CountWord();
  int position = head + 1;
  if (s.currentKind == kTableKind || s.currentKind == kDumpKind) {
    count = s.currentKind == kDumpKind ? count % 10000 : count;
    position = head + OutputList::kHeadWords;
  } else if (s.currentKind == kVideoKind) {
    count %= 1000;
  }
  // An event list's count word is its plain record count: the $DET subsection takes 1000 events
  // and the ZEROREF time events come on top, so it is never reduced.
  for (int n = 1; n <= count; ++n) {
    if (!store.Holds(position)) break;
    const OutputEntry item(store, position);
    const int w1 = item.TypeWord();
    const int k = ItemKind(w1);
    if (s.currentKind == kEventKind) {
      // Event records: the two sides of the condition after its two leading words.
      const EventRecord event(store, position);
      int pair[2 * kItemWords];
      EventSideItem(event.Side(1), pair);
      EventSideItem(event.Side(2), pair + kItemWords);
      if (!OutEntry(pair, CurrentList()) || !OutEntry(pair + kItemWords, CurrentList())) return false;
      position += kEventWords;
    } else if (k >= kAllRequest) {
      int kind = w1 % 100;
      ExpandAllOutputs(kind, item.PathWord(), item.First());
      if (RUNCOM.KSTAT <= 0) return false;
      position += kAllWords;
    } else if (k == kOutConnex) {
      bool failed = false;
      position += ExpandConnectionOutputs(item, failed);
      if (failed) return false;
    } else {
      int words[kItemWords];
      for (int w = 1; w <= kItemWords; ++w) words[w - 1] = item.Word(w);
      if (!AddItem(words)) return false;
      position += s.currentKind == kVideoKind ? kVideoWords : kItemWords;
    }
    if (s.currentKind == kTableKind && !ECHCN2(0, 0)) return false;
  }
  return true;
}

// Reports the item count to the echo pane, then adds the output statement's presentations.
bool AddOutputStatement(int head) {
  if (!ECHCN2(KK(head), 0)) return false;
  return OutputTables(head);
}

bool SlotPresent(int s) {
  if (s == kSpectrumSlot - 1) return RUNCOM.IPFFT > 0;
  return GetDescriptionFlag(s) != 0;
}

bool BuildSlot(int s) {
  OutputListStore& o = OutputLists;
  o.currentSlot = s;
  if (s != kDescriptionSlot - 1) {
    o.currentKind = kTableKind;
    if (SlotPresent(s) && RUNCOM.IPOUT(kDescriptionSlot) != 0 && s != kSpectrumSlot - 1 &&
        !AddOutputStatement(RUNCOM.IPOUT(kDescriptionSlot)))
      return false;
    if (RUNCOM.IPOUT(s + 1) != 0 && !AddOutputStatement(RUNCOM.IPOUT(s + 1))) return false;
  }
  if (RUNCOM.IPDUMP(s + 1) != 0) {
    o.currentKind = kDumpKind;
    const DumpLists dumps(KK, RUNCOM.IPDUMP(s + 1));
    const int n = std::clamp(dumps.Count(), 0, kDumpFiles);
    for (int j = 0; j < n; ++j) {
      o.slot[s].currentDump = j;
      if (dumps.ListPosition(j + 1) > 0 && !OutputTables(dumps.ListPosition(j + 1))) return false;
    }
  }
  if (RUNCOM.IPVDO(s + 1) != 0) {
    o.currentKind = kVideoKind;
    if (!OutputTables(RUNCOM.IPVDO(s + 1))) return false;
  }
  if (RUNCOM.IPDET(s + 1) != 0) {
    o.currentKind = kEventKind;
    if (!OutputTables(RUNCOM.IPDET(s + 1))) return false;
  }
  return true;
}

bool NameIs(const OutputRecord& r, const char* text) { return r.name.Exists() && std::strcmp(r.name.Data(), text) == 0; }

// The presentation that names available output i of the spectrum slot.
const OutputRecord* PresentationOf(int i) {
  const SlotLists& f = OutputLists.slot[kSpectrumSlot - 1];
  const RecordList* lists[] = {&f.table, &f.video, &f.dump[0], &f.dump[1], &f.dump[2]};
  for (const RecordList* list : lists)
    for (int r = 0; r < list->count; ++r)
      if (list->records(r).out_id == i) return &list->records(r);
  return nullptr;
}

// The spectrum's list over the periodic slot's available outputs and its index table.
bool BuildSpectrumList() {
  OutputListStore& o = OutputLists;
  SlotLists& fft = o.slot[kSpectrumSlot - 1];
  SlotLists& periodic = o.slot[kPeriodicKind - 1];
  const int F = fft.availableCount;
  if (F == 0) return true;
  if (!o.fft.records.Allocate(F)) return GetOutputsFail(kNoRoomForSpectrum);
  o.fft.count = 0;
  if (!o.fftIndex.Allocate(F)) return GetOutputsFail(kNoRoomForSpectrumIndex);
  bool haveFreq = false, haveHarmonic = false;
  int freq = 0, harmonic = 0;
  for (int i = 0; i < F; ++i) {
    const AvailableOutput& a = fft.available(i);
    int q = -1;
    for (int p = 0; p < periodic.availableCount; ++p)
      if (periodic.available(p).adr1 == a.adr1 && periodic.available(p).adr2 == a.adr2) q = p;
    if (q < 0) {
      if (periodic.availableCount >= periodic.available.Size() &&
          !periodic.available.Resize(periodic.available.Size() + kGrowthStep))
        return GetOutputsFail(kNoRoomForPeriodicOutput);
      q = periodic.availableCount++;
      periodic.available(q) = AvailableOutput{};
      periodic.available(q).adr1 = a.adr1;
      periodic.available(q).adr2 = a.adr2;
    }
    const OutputRecord* r = PresentationOf(i);
    if (r == nullptr) continue;
    if (NameIs(*r, "FREQ")) {
      haveFreq = true;
      freq = a.adr1;
    } else if (NameIs(*r, "HARMONIC")) {
      haveHarmonic = true;
      harmonic = a.adr1;
    } else {
      OutputRecord& copy = o.fft.records(o.fft.count++);
      copy.out_id = q;
      copy.sens_id = r->sens_id;
      copy.path = r->path;
      copy.columns = r->columns;
      copy.type = r->type;
      if (!CopyText(copy.name, r->name.Exists() ? r->name.Data() : "") ||
          !CopyText(copy.lab, r->lab.Exists() ? r->lab.Data() : ""))
        return GetOutputsFail(kNoRoomForSpectrum);
    }
  }
  int running = 0;
  for (int i = 0; i < F; ++i) {
    const int adr1 = fft.available(i).adr1;
    o.fftIndex(i) = haveHarmonic && adr1 == harmonic ? -1 : haveFreq && adr1 == freq ? -2 : ++running;
  }
  return true;
}

bool AllocateDumpBuffers() {
  OutputListStore& o = OutputLists;
  int m = 0;
  for (const SlotLists& lists : o.slot)
    for (const RecordList& d : lists.dump) m = std::max(m, d.count);
  const long n = m + 2L;
  if (o.dumpValues.Exists()) return true;
  if (!o.dumpValues.Allocate(n) || !o.dumpPrevious.Allocate(n) || !o.dumpLabels.Allocate(51 * n) ||
      !o.dumpLengths.Allocate(n))
    return GetOutputsFail(kNoRoomForDumpBuffers);
  return true;
}

}  // namespace

void InitOutputLists(double* vv, double* x, double* xdot, double* acResults, double* acResultsAfterV, const int& D,
                     const int& matrixGroups, const int* cols, const int* rows, const char* names,
                     const char* secondNames) {
  OutputListStore& o = OutputLists;
  o.vv = vv;
  o.x = x;
  o.xdot = xdot;
  // The AC vector is read from the description itself: the AC analysis may give it new storage.
  (void)acResults;
  (void)acResultsAfterV;
  o.D = D;
  // The matrix tables are copied: the hand-over's own copies do not outlive it.
  o.matrices.clear();
  for (int m = 0; m < std::max(matrixGroups, 0) && cols != nullptr && rows != nullptr; ++m) {
    MatrixNames entry;
    entry.rows = rows[m];
    entry.cols = cols[m];
    if (names != nullptr) entry.user.assign(names + 32L * m, 32);
    if (secondNames != nullptr) entry.internal.assign(secondNames + 32L * m, 32);
    o.matrices.push_back(entry);
  }
  for (SlotLists& lists : o.slot) {
    lists.availableCount = 0;
    lists.table.count = lists.video.count = lists.events.count = 0;
    for (RecordList& d : lists.dump) d.count = 0;
    lists.currentDump = 0;
  }
  o.fft.count = 0;
}

void GetOutputs(const int&, const int&, const int&, const int&) {
  TraceEnter("GetOutputs");
  for (int s = 0; s < kOutputSlots; ++s)
    if (!BuildSlot(s)) {
      TraceErrorExit("GetOutputs", 0, 0);
      return;
    }
  if (!BuildSpectrumList() || !AllocateDumpBuffers()) return;
  TraceEnter("GetOutputs");
}

// The expansion of an output over every variable of a kind hands its items with word 1 at item[1].
void UpdateOutputData(const int* item) { AddItem(item + 1); }

void FreeOutputLists() {
  FreeACOutputWork();
  OutputListStore& o = OutputLists;
  for (SlotLists& lists : o.slot) lists = SlotLists{};
  o.fft = RecordList{};
  o.fftIndex.Release();
  o.dumpValues.Release();
  o.dumpPrevious.Release();
  o.dumpLabels.Release();
  o.dumpLengths.Release();
  o.acTable = ACTableStore{};
  o.poleZero = PoleZeroStore{};
  for (int& c : o.dumpCursor) c = 0;
  o.tableCursor = o.videoCursor = o.fftCursor = o.connectionCursor = 0;
}

int BuildOutputLabel(const OutputRecord& record, int slot, char* buffer, int size, int& column) {
  column = 0;
  std::string text;
  if (record.lab.Exists() && record.lab.Data()[0] != '\0') {
    text = record.lab.Data();
    // A labelled AC output keeps the column its mask selects.
    for (int b = 0; b < kACColumns; ++b)
      if (record.columns == (1 << b)) column = b + 1;
  } else {
    text = record.name.Exists() ? record.name.Data() : "";
    if (record.sens_id != 0) {
      const char* entry = GetSensEntryName(slot, std::abs(record.sens_id));
      const std::string parameter = entry != nullptr ? entry : "";
      text = record.sens_id > 0 ? "d(" + text + ")/d(" + parameter + ")" : "SENS(" + text + "," + parameter + ")";
    }
    static constexpr const char* kPrefixes[kACColumns] = {"real(", "imag(", "abs(", "angle(", "dB(", "delay("};
    for (int b = 0; b < kACColumns; ++b)
      if ((record.columns & 63) == (1 << b)) {
        text = kPrefixes[b] + text + ")";
        column = b + 1;
      }
  }
  const int n = std::min(static_cast<int>(text.size()), size - 1);
  if (n < 0) return 0;
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

double ACRecordValue(const OutputRecord& record, int c) {
  const SlotLists& ac = OutputLists.slot[kAcKind - 1];
  if (record.out_id < 0 || record.out_id >= ac.availableCount || c < 0 || c >= kACColumns) return 0.0;
  const AvailableOutput& a = ac.available(record.out_id);
  if (record.sens_id == 0) return a.ac.column[c];
  const int j = std::abs(record.sens_id) - 1;
  const long at = static_cast<long>(kACColumns) * j + c;
  const double element = a.ac.sens.InRange(at) ? a.ac.sens(at) : 0.0;
  if (record.sens_id > 0) return element;
  if ((c == 3 || c == 4) && !ACPhaseDefined(a.ac)) return kNoValueMarker;
  const double factor = GetSensScaleFactor(ACRelativeBase(a.ac, c), kAcKind - 1, j);
  return factor == kNoValueMarker ? kNoValueMarker : element * factor;
}

double OutputRecordValue(const OutputRecord& record, int slot) {
  if (slot == kAcKind - 1) {
    int c = 0;
    while (c < kACColumns - 1 && record.columns != 0 && (record.columns & (1 << c)) == 0) ++c;
    return ACRecordValue(record, c);
  }
  const SlotLists& lists = OutputLists.slot[std::clamp(slot, 0, kOutputSlots - 1)];
  if (record.out_id < 0 || record.out_id >= lists.availableCount) return 0.0;
  const AvailableOutput& a = lists.available(record.out_id);
  const double value = record.type < 0 ? a.value2 : a.value;
  if (record.sens_id == 0) return value;
  const int j = std::abs(record.sens_id) - 1;
  const RunArray<double>& sens = record.type < 0 ? a.sens2 : a.sens;
  const double derivative = sens.InRange(j) ? sens(j) : 0.0;
  if (record.sens_id > 0) return derivative;
  const double factor = GetSensScaleFactor(value, slot, j);
  return factor == kNoValueMarker ? kNoValueMarker : derivative * factor;
}

}  // namespace tirmex
