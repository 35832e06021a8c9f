// The renumbering of the system variables after short circuits: every node class keeps one
// variable, the variables are numbered again without gaps, the short circuits leave the component
// list, and every list of KK that holds a variable number follows.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/compiler/output_files.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

namespace {

class Renumbering {
 public:
  Renumbering(NodeMergeLists& lists, Table1<int, kNodeClasses>& R)
      : L_(lists), R_(R), components_(KK, RUNCOM.IPCOMP), oldCount_(RUNCOM.NSYSV) {}
  void Run();

 private:
  // The new number of variable v's class (0 for the reference node and its class).
  int NewNumber(int v) const { return v >= 1 && v <= kNodeClasses ? std::abs(L_.NODCLS(v)) : 0; }
  // A variable code renumbered, a time derivative kept one.
  int NewCode(int code) const {
    const int n = NewNumber(VariableOfCode(code));
    return IsTimeDerivativeCode(code) ? TimeDerivativeCode(n) : n;
  }
  // NODCLS of a variable: the new number of a class's own node, its negative for a merged one.
  int Signed(int v) const { return v >= 1 && v <= kNodeClasses ? L_.NODCLS(v) : 0; }
  void Mapping();
  void Components();
  void PostStatements();
  void NameList();
  void Outputs(int head);
  void NoteRemovedOutput(int type, int m);
  void VideoRows(int head);
  void Blocs();
  void Spectrum();
  void InitialValuePairsOf(int head);
  void Events(int head);
  void AcSources();
  void InitialValueTriplesOf(int head);

  NodeMergeLists& L_;
  Table1<int, kNodeClasses>& R_;
  ComponentList components_;
  int oldCount_;
  int newCount_ = 0;
  std::vector<bool> removed_;  // by component number: the short circuits
  std::vector<std::string> noted_;
};

// NODCLS becomes the new number of each class, negative for the nodes merged into another.
void Renumbering::Mapping() {
  for (int v = 1; v <= kNodeClasses; ++v) R_(v) = 0;
  for (int v = 1; v <= kNodeClasses; ++v)
    if (L_.NODCLS(v) >= 1 && L_.NODCLS(v) <= kNodeClasses) R_(L_.NODCLS(v)) = 1;
  int gone = 0;
  for (int v = 1; v <= kNodeClasses; ++v) {
    if (R_(v) == 0) ++gone;
    R_(v) = gone;
  }
  for (int v = 1; v <= kNodeClasses; ++v) {
    const int c = L_.NODCLS(v);
    if (c < 1 || c > kNodeClasses) continue;
    L_.NODCLS(v) = v == c ? c - R_(c) : -(c - R_(c));
  }
  newCount_ = 0;
  for (int v = 1; v <= oldCount_ && v <= kNodeClasses; ++v)
    if (L_.NODCLS(v) > 0) ++newCount_;
  const int n = components_.Exists() ? components_.Count() : 0;
  removed_.assign(static_cast<std::size_t>(n) + 1, false);
  for (int s = 1; s <= L_.count; ++s)
    if (L_.SHORTL(s) >= 1 && L_.SHORTL(s) <= n) removed_[static_cast<std::size_t>(L_.SHORTL(s))] = true;
}

void Renumbering::Components() {
  if (!components_.Exists()) return;
  for (int i = 1; i <= components_.Count(); ++i) {
    const ComponentRecord r = components_.Record(i);
    if (removed_[static_cast<std::size_t>(i)]) r.TypeWord() = 0;
    const int kind = r.Kind();
    // The words before the record's last one, the register of its value.
    const int words = components_.RecordEnd(i) - 1 - r.Position();
    // A stamp's or a bloc's variable codes from word 4 on: its nodes, then as many words more.
    auto variableWords = [&] {
      int n = 0;
      while (ComponentRecord::kConnectionAt - 1 + n < words &&
             IsVariableCodeOrZero(r.Word(ComponentRecord::kConnectionAt + n)))
        ++n;
      return n;
    };
    if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      const int n = variableWords();
      for (int w = ComponentRecord::kConnectionAt; w < ComponentRecord::kConnectionAt + n / 2; ++w)
        r.Word(w) = NewNumber(r.Word(w));
      continue;
    }
    if (kind == 0 || kind == kTypeAssignment || (kind >= kTypeJump && kind != kTypeUserBloc)) continue;
    auto map = [&](int& w) {
      if (IsVariableCode(w)) w = NewCode(w);
    };
    int valueAt = ComponentRecord::kValueAt;
    if (kind == kTypeUserBloc) {
      const int n = variableWords();
      for (int w = ComponentRecord::kConnectionAt; w < ComponentRecord::kConnectionAt + n / 2; ++w) map(r.Word(w));
      valueAt = ComponentRecord::kConnectionAt + n;
    } else if (kind != kTypeCondition) {
      for (int k = 1; k <= ComponentRecord::kConnections; ++k) map(r.Connection(k));
    }
    // The arguments of the function part (function number and argument count after the value word).
    if (words > valueAt) {
      const int n = r.Word(valueAt + 2);
      for (int a = 1; a <= n && valueAt + 1 + a < words; ++a) map(r.Word(valueAt + 2 + a));
    }
  }
}

void Renumbering::PostStatements() {
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPPOST(1, k) == 0) continue;
    const PostProcessingBlock block(KK, k);
    for (int i = 1; i <= block.CodeLength(); ++i) {
      int& w = block.Code(i);
      if (w > 0 && w < 2 * kDerivativeCodeOffset + 1) w = NewCode(w);
    }
  }
}

// The names of each class: its own node's pairs and those of the nodes merged into it, by model
// path, each with the level of the class's first pair.
void Renumbering::NameList() {
  if (RUNCOM.IPSYS <= 0) return;
  const SystemVariableList list(KK, RUNCOM.IPSYS);
  const int count = list.Count();
  const int b = RUNCOM.CodeBoundary;
  struct Pair {
    int code, slot;
  };
  std::vector<std::vector<Pair>> classes(static_cast<std::size_t>(newCount_) + 1);
  auto gather = [&](int v, std::vector<Pair>& to) {
    for (int e = 1; e <= list.Pairs(v); ++e) to.push_back({list.PairCode(v, e), list.PairSlot(v, e)});
  };
  gather(0, classes[0]);
  for (int v = 1; v <= count; ++v)
    if (Signed(v) == 0) gather(v, classes[0]);
  for (int v = 1; v <= count; ++v) {
    if (Signed(v) <= 0 || Signed(v) > newCount_) continue;
    std::vector<Pair>& to = classes[static_cast<std::size_t>(Signed(v))];
    gather(v, to);
    for (int u = 1; u <= count; ++u)
      if (Signed(u) == -Signed(v)) gather(u, to);
  }
  int position = list.Start(0);
  for (int n = 0; n <= newCount_; ++n) {
    std::vector<Pair>& pairs = classes[static_cast<std::size_t>(n)];
    const int level = pairs.empty() ? 0 : NameKind(std::abs(pairs.front().code));
    std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair& x, const Pair& y) {
      return NamePath(std::abs(x.code)) < NamePath(std::abs(y.code));
    });
    list.Start(n) = position;
    for (const Pair& p : pairs) {
      const int code = level * b + NamePath(std::abs(p.code));
      KK(position++) = p.code < 0 ? -code : code;
      KK(position++) = p.slot;
    }
  }
  list.Start(newCount_ + 1) = position;
  for (int v = newCount_ + 2; v <= count + 1; ++v) list.Start(v) = 0;
  list.Count() = newCount_;
}

// A table or dump list: variables renumbered, items of removed components and merged CONNEX nodes
// dropped, the rest packed.
void Renumbering::Outputs(int head) {
  const OutputList list(KK, head);
  // A CONNEX node merged into another class is marked to be left out.
  const int dropped = 3 * RUNCOM.CodeBoundary;
  int from = list.First().Position(), to = list.First().Position(), kept = 0;
  const int items = list.Count();
  for (int e = 1; e <= items; ++e) {
    const OutputEntry item(KK, from);
    const int length = item.Length();
    const int type = item.SignedType();
    bool keep = true;
    // The item's words, changed here and then moved down behind the items kept.
    std::vector<int> words;
    for (int w = 1; w <= length; ++w) words.push_back(item.Word(w));
    auto word = [&](int w) -> int& { return words[static_cast<std::size_t>(w - 1)]; };
    if (type >= kOutVoltage && type <= kOutQ) {
      for (int w : {OutputEntry::kCodeAt, OutputEntry::kSecondCodeAt})
        if (word(w) != 0) word(w) = NewCode(word(w));
    } else if (type == kOutConnex) {
      // The count of nodes, then their codes.
      std::vector<int> codes;
      for (int w = OutputEntry::kCodeAt + 1; w <= length; ++w) {
        int c = word(w);
        if (IsVariableCode(c)) c = Signed(c) >= 0 ? Signed(c) : dropped;
        if (c != dropped) codes.push_back(c);
      }
      words.resize(OutputEntry::kCodeAt);
      word(OutputEntry::kCodeAt) = static_cast<int>(codes.size());
      words.insert(words.end(), codes.begin(), codes.end());
      keep = !codes.empty();
    } else if (type == -kOutCurrent || type == -kOutQ || type == kOutBranch) {
      // A component's quantity: the code word holds the component's number.
      const int m = word(OutputEntry::kCodeAt);
      keep = !(m >= 1 && m < static_cast<int>(removed_.size()) && removed_[static_cast<std::size_t>(m)]);
      if (!keep) NoteRemovedOutput(type, m);
    }
    from += length;
    if (!keep) continue;
    for (int w : words) KK(to++) = w;
    ++kept;
  }
  list.SetCount(kept);
}

// An output of a short circuit's current or value has nothing to print: the component has left
// the equations with its nodes merged. The user is told, once per output, on the console and in the
// listing, instead of finding the column missing.
void Renumbering::NoteRemovedOutput(int type, int m) {
  const ComponentRecord r = components_.Record(m);
  const char* quantity = type == -kOutQ ? "Q(" : type == kOutBranch ? "BRANCH(" : "I(";
  const std::string component = SlotText(r.NameSlot());
  std::string name;
  int levels = 0;
  const PathListView paths(KK, RUNCOM.IPPATH);
  if (const int p = r.Path(); p > 0 && paths.Exists() && p <= paths.Count()) {
    levels = std::max(paths.Levels(p), 0);
    for (int level = 1; level <= levels; ++level) name += SlotText(paths.ReferenceSlot(p, level)) + "(";
  }
  name += quantity + component + ")" + std::string(static_cast<std::size_t>(levels), ')');
  const std::string note =
      "*** " + name + " left out: " + component + " is a short circuit (SHORTCIR), removed from the equations";
  if (std::find(noted_.begin(), noted_.end(), note) != noted_.end()) return;
  noted_.push_back(note);
  DWRITE(RUNCOM.ConsoleUnit(), 1, note);
  if (RUNCOM.OutputUnit() != RUNCOM.ConsoleUnit()) DWRITE(RUNCOM.OutputUnit(), 1, note);
}

void Renumbering::VideoRows(int head) {
  const VideoRecord video(KK, head);
  for (int row = 1; row <= video.Count(); ++row) {
    const OutputEntry item(KK, video.Row(row));
    const int type = item.SignedType();
    if (type < kOutVoltage || type > kOutQ) continue;
    if (item.Code() != 0) item.Code() = NewCode(item.Code());
    if (item.SecondCode() != 0) item.SecondCode() = NewCode(item.SecondCode());
  }
}

void Renumbering::Blocs() {
  for (int b = 1; b <= std::min(BlocTable.count, kMaxBlocs); ++b) {
    if (BlocTable.listPosition(b) == 0) continue;
    const BlocList bloc(KK, BlocTable.listPosition(b));
    for (int e = 1; e <= bloc.Count(); ++e) {
      const OutputEntry item = bloc.Record(e);
      if (item.TypeWord() >= kOutVoltage && item.TypeWord() <= kOutQ && item.Code() != 0)
        item.Code() = NewCode(item.Code());
    }
  }
}

void Renumbering::Spectrum() {
  if (RUNCOM.IPFFT <= 0) return;
  const SpectrumList list(KK, RUNCOM.IPFFT);
  for (int e = 1; e <= list.Count(); ++e) {
    const OutputEntry item = list.Record(e);
    if (item.TypeWord() < kOutVoltage || item.TypeWord() > kOutQ) continue;
    if (item.Code() != 0) item.Code() = NewCode(item.Code());
    if (item.SecondCode() != 0) item.SecondCode() = NewCode(item.SecondCode());
  }
}

void Renumbering::InitialValuePairsOf(int head) {
  const InitialValueList list(KK, head);
  for (int e = 1; e <= list.Count(); ++e)
    if (IsVariableCode(list.Variable(e))) list.Variable(e) = NewCode(list.Variable(e));
}

// Events watch the class of their nodes; an event left watching the reference node alone goes.
void Renumbering::Events(int head) {
  const EventList list(KK, head);
  const int count = list.Count();
  int kept = 0;
  for (int e = 1; e <= count; ++e) {
    const EventRecord event = list.Record(e);
    for (int side = 1; side <= 2; ++side)
      for (int a = 1; a <= 2; ++a) {
        int& v = event.Side(side).Variable(a);
        if (IsVariableCode(v)) v = NewCode(v);
      }
    if (event.Side(1).Variable(1) == 0 && event.Side(1).Variable(2) == 0) continue;
    ++kept;
    if (kept != e)
      for (int w = 1; w <= EventRecord::kWords; ++w) list.Record(kept).Word(w) = event.Word(w);
  }
  list.Count() = kept;
}

void Renumbering::AcSources() {
  if (RUNCOM.NAC <= 0) return;
  const AcSourceList list(KK, RUNCOM.NAC);
  for (int e = 1; e <= list.Count(); ++e)
    for (int k = 1; k <= AcSource::kConnections; ++k) {
      int& v = list.Entry(e).Connection(k);
      if (IsVariableCode(v)) v = NewCode(v);
    }
}

// An initial value of a node merged into another class is dropped with it: its class keeps its own.
void Renumbering::InitialValueTriplesOf(int head) {
  const ExpandedInitialValues list(KK, head);
  for (int e = 1; e <= list.Count(); ++e) {
    const int v = list.Variable(e);
    if (v >= 1 && v <= oldCount_) list.Variable(e) = std::max(Signed(v), 0);
  }
}

void Renumbering::Run() {
  TraceScope trace("RENUMB");
  Mapping();
  Components();
  PostStatements();
  NameList();
  for (int k = 1; k <= kOutputSlots; ++k) {
    if (RUNCOM.IPOUT(k) != 0) Outputs(RUNCOM.IPOUT(k));
    if (RUNCOM.IPDUMP(k) != 0) {
      const DumpLists dumps(KK, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f)
        if (dumps.ListPosition(f) != 0) Outputs(dumps.ListPosition(f));
    }
    if (RUNCOM.IPVDO(k) != 0) VideoRows(RUNCOM.IPVDO(k));
  }
  Blocs();
  Spectrum();
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.INITL(k) != 0) InitialValuePairsOf(RUNCOM.INITL(k));
    if (RUNCOM.IPDET(k) != 0) Events(RUNCOM.IPDET(k));
  }
  AcSources();
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (RUNCOM.IPINIT(k) != 0) InitialValueTriplesOf(RUNCOM.IPINIT(k));
  // Only nodes disappear.
  RUNCOM.nNodes -= oldCount_ - newCount_;
  RUNCOM.NSYSV = newCount_;
}

}  // namespace

void RENUMB(NodeMergeLists& lists, Table1<int, kNodeClasses>& R) {
  Renumbering renumbering(lists, R);
  renumbering.Run();
}

}  // namespace tirmex
