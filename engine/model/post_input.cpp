// The post-input processing: the last step of input decoding. The compiler's stores are joined into
// their places, every model copy gets value registers of its own, the display and spectrum lists
// are built, the components are checked and classified (with the constant components, the branch
// currents, the renumbering and the elimination of explicit variables), and then what needs the
// final layout is checked and completed: outputs present, sensitivity output names, matrix
// reference sizes, AC sources and the bloc of every implicit variable.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/line_output.hpp"
#include "engine/frame/run_environment.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/stop_poll.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/frame/window_port.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_input.hpp"
#include "engine/model/post_statements.hpp"

namespace tirmex {

PostInputRecord PostInput;

std::span<const int> BlocPartition() {
  const int n = std::clamp(RUNCOM.NSYSV, 0, kMaxSystemVariables);
  return std::span<const int>(&PostInput.IBLOC(0), static_cast<std::size_t>(n) + 1);
}

namespace {

constexpr int kRowWords = VideoRecord::kRowWords;
constexpr int kMaxCurves = 4;
// Entries of the spectrum list: every output of the spectrum slot once.
constexpr int kSpectrumEntries = NWWSYS;
// Where the blocs' missing names must end: the context of the message is cut before column 77.
constexpr int kBlocNameColumn = 77;

// INTERM's errors, each with its local index and message.
enum PostInputError {
  kNoPostInputError = 0,
  kFifthCurve,         // 1, 434: a video record would hold a fifth curve
  kNoOutput,           // 1, 193
  kMissingBlocs,       // 1, 594
  kSensitivitiesFull,  // 2, 279: the DC slot cannot take the carried sensitivity outputs
  kCodeFull,           // 3, 235: no room in KK for the video or spectrum records
  kSpectrumFull,       // 4, 213: the spectrum list holds every item once, up to its capacity
  kValuesFull          // 5, 201: no VV room for the value registers of the model copies
};
// Several errors share a local index, so each has its index and its message.
constexpr int kPostInputIndexes[kValuesFull + 1] = {0, 1, 1, 1, 2, 3, 4, 5};
constexpr int kPostInputMessages[kValuesFull + 1] = {0, 434, 193, 594, 279, 235, 213, 201};

void ReportPostInput(PostInputError error, std::string_view context) {
  ERRMSG(kPostInputIndexes[error], kPostInputMessages[error], context);
}

std::string BlankedOutputFile() {
  std::string name = GetOutputFile();
  return name.empty() ? std::string(" ") : name;
}

// ---------------------------------------------------------------------------------------------
// LOCBND.

class ValueBinding {
 public:
  ValueBinding() : components_(KK, RUNCOM.IPCOMP) {}
  // False when VV is full.
  bool Run();

 private:
  using Chain = std::vector<int>;
  void CollectPaths();
  bool BindPath(int p);
  void RewriteRecords(int p, const std::unordered_map<int, int>& renamed);
  void RewriteInitialValues(int p, const std::unordered_map<int, int>& renamed);
  // Whether path q is path p or a copy made inside it (every path for p = 0).
  bool Within(int q, int p) const {
    if (p == 0) return true;
    if (q < 0 || q >= static_cast<int>(chains_.size()) || q == 0) return false;
    const Chain& P = chains_[static_cast<std::size_t>(p)];
    const Chain& Q = chains_[static_cast<std::size_t>(q)];
    return Q.size() >= P.size() && std::equal(P.begin(), P.end(), Q.begin());
  }
  void PostReferences();
  void RenumberPostSlots(const PostProcessingBlock& block, int f);

  ComponentList components_;
  int paths_ = 0;
  // Per path its chain of model references (the reference slots, outermost first): a copy made
  // inside path p extends p's chain.
  std::vector<Chain> chains_;
  // The components of each path, in list order.
  std::vector<std::vector<int>> byPath_;
  // For each path, the paths within it (itself included).
  std::vector<std::vector<int>> within_;
};

void ValueBinding::CollectPaths() {
  const PathListView paths(KK, RUNCOM.IPPATH);
  paths_ = paths.Exists() ? std::max(paths.Count(), 0) : 0;
  chains_.assign(static_cast<std::size_t>(paths_) + 1, {});
  for (int p = 1; p <= paths_; ++p)
    for (int level = 1; level <= paths.Levels(p); ++level)
      chains_[static_cast<std::size_t>(p)].push_back(paths.ReferenceSlot(p, level));
  byPath_.assign(static_cast<std::size_t>(paths_) + 1, {});
  const int n = components_.Exists() ? components_.Count() : 0;
  for (int i = 1; i <= n; ++i) {
    const int path = components_.Record(i).Word(ComponentRecord::kPathAt);
    if (path >= 0 && path <= paths_) byPath_[static_cast<std::size_t>(path)].push_back(i);
  }
  // A copy's chain extends the chains of the copies it was made in: look them up by prefix.
  std::map<Chain, std::vector<int>> byChain;
  for (int p = 1; p <= paths_; ++p) byChain[chains_[static_cast<std::size_t>(p)]].push_back(p);
  within_.assign(static_cast<std::size_t>(paths_) + 1, {});
  for (int q = 1; q <= paths_; ++q) {
    const Chain& Q = chains_[static_cast<std::size_t>(q)];
    for (std::size_t length = 1; length <= Q.size(); ++length) {
      auto found = byChain.find(Chain(Q.begin(), Q.begin() + static_cast<long>(length)));
      if (found == byChain.end()) continue;
      for (int p : found->second) within_[static_cast<std::size_t>(p)].push_back(q);
    }
  }
  for (auto& list : within_) std::sort(list.begin(), list.end());
}

// The words of the records of path p and of the copies made inside it that hold an old value code
// of path p (a local code of the compiler) take its new code.
void ValueBinding::RewriteRecords(int p, const std::unordered_map<int, int>& renamed) {
  const int B = RUNCOM.CodeBoundary;
  const long localTop = static_cast<long>(2) * B + (RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1);
  auto rewrite = [&](int i) {
    const ComponentRecord r = components_.Record(i);
    const int last = components_.RecordEnd(i) - 1;
    // A user bloc's value word may be a reference too, and so may a stamp's factor, its last word.
    const int kind = TypeKind(r.Word(1));
    const bool lastIsReference = kind == kTypeUserBloc || kind == kTypeStamp || kind == kTypeStampDerivative;
    const int upTo = lastIsReference ? last : last - 1;
    for (int k = 1; k <= upTo - r.Position() + 1; ++k) {
      const int w = r.Word(k);
      if (w <= 2 * B || w > localTop) continue;
      auto found = renamed.find(w);
      if (found != renamed.end()) r.Word(k) = found->second;
    }
  };
  if (p == 0) {
    for (int i = 1; i <= components_.Count(); ++i) rewrite(i);
    return;
  }
  for (int q : within_[static_cast<std::size_t>(p)])
    for (int i : byPath_[static_cast<std::size_t>(q)]) rewrite(i);
}

void ValueBinding::RewriteInitialValues(int p, const std::unordered_map<int, int>& renamed) {
  const int B = RUNCOM.CodeBoundary;
  const long localTop = static_cast<long>(2) * B + (RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1);
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPINIT(k) == 0) continue;
    const ExpandedInitialValues values(KK, RUNCOM.IPINIT(k));
    for (int e = 1; e <= values.Count(); ++e) {
      if (!Within(values.Path(e), p)) continue;
      const int w = values.ValueCode(e);
      if (w <= 2 * B || w > localTop) continue;
      auto found = renamed.find(w);
      if (found != renamed.end()) values.ValueCode(e) = found->second;
    }
  }
}

// The components of path p with a value (kinds below 21) get new value registers, one pair per
// distinct old value code.
bool ValueBinding::BindPath(int p) {
  std::unordered_map<int, int> renamed;
  for (int i : byPath_[static_cast<std::size_t>(p)]) {
    const int type = components_.Record(i).Word(1);
    if (std::abs(type) >= kTypeJump) continue;
    int& v = components_.LastWord(i);
    auto [at, added] = renamed.try_emplace(v, 0);
    if (added) {
      if (RUNCOM.registerCount + 2 > NWWREL) return false;
      at->second = RegisterCode(RUNCOM.registerCount + 1);
      RUNCOM.registerCount += 2;
    }
    v = at->second;
  }
  if (renamed.empty()) return true;
  RewriteRecords(p, renamed);
  RewriteInitialValues(p, renamed);
  return true;
}

// The post-processing statements name model-local components by a 0 word (the compiler's list of
// their numbers, in order) or by component-list entries above 3B: they take the components' value
// codes.
void ValueBinding::PostReferences() {
  const int n = components_.Exists() ? components_.Count() : 0;
  int next = 0;
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPPOST(1, k) == 0) continue;
    const PostProcessingBlock block(KK, k);
    for (int i = 1; i <= block.CodeLength(); ++i) {
      int& word = block.Code(i);
      if (word == 0) {
        if (next >= std::min(PostModelReferences.count, kPostModelReferences)) continue;
        const int m = PostModelReferences.position(++next);
        if (m >= 1 && m <= n) word = components_.LastWord(m);
      } else if (word > ComponentEntryCode(0) && n > 0) {
        const int m = word - ComponentEntryCode(0);
        word = components_.LastWord((m - 1) % n + 1) + (m > n ? 100000 : 0);
      }
    }
    if (k != kAcKind && RUNCOM.IPPOST(5, k) > 0) RenumberPostSlots(block, RUNCOM.IPPOST(5, k));
  }
}

// The final code pass gave each distinct word of a statement one argument slot of its function, when
// every model-local reference was still the word 0: references to two model copies shared a slot.
// Bound, the words are the values themselves; the slots follow them again.
void ValueBinding::RenumberPostSlots(const PostProcessingBlock& block, int f) {
  for (const PostUnit& u : PostStatementUnits([&](int i) { return block.Code(i); }, block.CodeLength())) {
    if (u.kind == PostUnitKind::kSkip) continue;
    const int h = f >= 1 && f <= RUNCOM.rangeTop(1) ? KK(f) : 0;
    ++f;
    if (h <= 0 || !Table1<int, NWWCOD>::InRange(h + 2)) return;
    const int end = std::min(std::abs(KK(h)), NWWCOD);
    std::unordered_map<int, int> slots;
    for (int i = u.bodyFirst, p = h + 3; i <= u.bodyLast && p <= end; ++i, ++p) {
      const int word = block.Code(i);
      if (word < 0) continue;
      auto [at, added] = slots.try_emplace(word, static_cast<int>(slots.size()) + 2);
      KK(p) = at->second;
    }
    KK(h + 1) = static_cast<int>(slots.size());
  }
}

bool ValueBinding::Run() {
  CollectPaths();
  if (RUNCOM.IECHO != 0) {
    char value[16], text[128];
    std::snprintf(value, sizeof value, "%5d", paths_);
    Windows().FormatEchoMessage(0, 7, value, text);
    Windows().SetEchoCounter(1, 39, text);
  }
  if (components_.Exists()) {
    for (int p = 0; p <= paths_; ++p) {
      if (!BindPath(p)) return false;
      if (RUNCOM.IECHO != 0 && REQSTC(p)) return true;
    }
  }
  PostReferences();
  return true;
}

// ---------------------------------------------------------------------------------------------
// INTERM.

class PostInputProcessing {
 public:
  PostInputProcessing(std::span<const double> xreals, std::span<int> work, const Table1<int, 6>& videoCounts,
                      RealTimeDisplayTable& videoItems)
      : xreals_(xreals), work_(work), videoCounts_(videoCounts), videoItems_(videoItems) {}
  void Run();

 private:
  bool Fail(PostInputError e, std::string context = " ") {
    error_ = e;
    context_ = std::move(context);
    return false;
  }
  bool Report() {
    ReportPostInput(error_, context_);
    return false;
  }
  bool CarrySensitivities();
  bool VideoRecords();
  using SpectrumEntry = std::array<int, SpectrumList::kWords>;
  bool TakeSpectrumEntry(std::vector<SpectrumEntry>& entries, int position);
  bool TakeSpectrumList(std::vector<SpectrumEntry>& entries, int head);
  bool BuildSpectrumList();
  void OutputPresence();
  void SensitivityOutputNames();
  void MatrixReferenceSizes();
  void AcSources();
  void Blocs();
  void ShowBlocs();
  void ReportLines();
  bool Steps();

  std::span<const double> xreals_;
  std::span<int> work_;
  const Table1<int, 6>& videoCounts_;
  RealTimeDisplayTable& videoItems_;
  PostInputError error_ = kNoPostInputError;
  std::string context_ = " ";
};

// The sensitivity outputs of the transient (else of AC) apply to the DC operating point as well.
bool PostInputProcessing::CarrySensitivities() {
  const int from = RUNCOM.KOMAND(kTransientKind) != 0 ? kTransientKind : RUNCOM.KOMAND(kAcKind) != 0 ? kAcKind : 0;
  if (from == 0) return true;
  SensitivityParameterLists& S = SensitivityLists;
  int& count = RUNCOM.MSENS(kDcKind);
  const int n = std::min(RUNCOM.MSENS(from), kSensitivityPairs);
  for (int e = 1; e <= n; ++e) {
    bool present = false;
    for (int d = 1; d <= std::min(count, kSensitivityPairs) && !present; ++d)
      present = S.type(d, kDcKind) == S.type(e, from) && S.code(d, kDcKind) == S.code(e, from);
    if (present) continue;
    if (count >= kSensitivityPairs) return Fail(kSensitivitiesFull, "in D.C. analysis");
    ++count;
    S.type(count, kDcKind) = S.type(e, from);
    S.code(count, kDcKind) = S.code(e, from);
  }
  return true;
}

// The video record of each display slot: the independent variable's row, then the curves. An item
// equal to that row replaces it (in the spectrum also one on HARMONIC or FREQ); any other item, the
// one chosen as the horizontal axis among them, is a curve of its own, so that the plot can draw the
// others against it while the independent variable still drives the progress bar.
bool PostInputProcessing::VideoRecords() {
  RealTimeDisplayTable& items = videoItems_;
  const int harmonic = OutputIntervals.harmonicRegister > 0 ? RegisterCode(OutputIntervals.harmonicRegister) : 0;
  for (int k = 1; k <= kOutputSlots; ++k) {
    const int n = std::min(videoCounts_(k), kDisplayEntries);
    if (n <= 0) continue;
    if (!AppendToCode(0)) return Fail(kCodeFull);
    const int head = RUNCOM.KKUSED;
    RUNCOM.IPVDO(k) = head;
    for (int w = 1; w <= kRowWords; ++w)
      if (!AppendToCode(items.Word(w, 0, k))) return Fail(kCodeFull);
    int curves = 0;
    for (int i = 1; i <= n; ++i) {
      const int type = items.Word(1, i, k);
      const int reduced = type < 0 ? -(-type % 1000) : type % 1000;
      const int row = head + 1;
      bool axis = reduced == KK(row) && items.Word(2, i, k) == KK(row + 1) && items.Word(3, i, k) == KK(row + 2) &&
                  items.Word(5, i, k) == KK(row + 4);
      if (k == kSpectrumSlot && ((harmonic != 0 && items.Word(5, i, k) == harmonic) ||
                                 items.Word(5, i, k) == RegisterCode(kFreqRegister)))
        axis = true;
      if (axis) {
        for (int w = 1; w <= kRowWords; ++w) KK(row + w - 1) = items.Word(w, i, k);
        continue;
      }
      for (int w = 1; w <= kRowWords; ++w)
        if (!AppendToCode(items.Word(w, i, k))) return Fail(kCodeFull);
      if (++curves > kMaxCurves) return Fail(kFifthCurve);
    }
    KK(head) = 1 + curves;
  }
  return true;
}

// Every output of the spectrum slot once (its table list, its dump lists and its display rows),
// without the independent variables.
// The output at position into the spectrum list, unless it is an independent variable or listed.
bool PostInputProcessing::TakeSpectrumEntry(std::vector<SpectrumEntry>& entries, int position) {
  const OutputEntry item(KK, position);
  if (item.Type() == kOutRegister) {
    const std::string name = SlotText(item.First());
    if (name == "HARMONIC" || name == "FREQ" || name == "TIME") return true;
  }
  SpectrumEntry e{};
  e[0] = item.SignedType();
  for (int w = 2; w <= SpectrumList::kWords; ++w) e[static_cast<std::size_t>(w - 1)] = item.Word(w);
  if (std::find(entries.begin(), entries.end(), e) != entries.end()) return true;
  if (static_cast<int>(entries.size()) >= kSpectrumEntries) return Fail(kSpectrumFull);
  entries.push_back(e);
  return true;
}

bool PostInputProcessing::TakeSpectrumList(std::vector<SpectrumEntry>& entries, int head) {
  const OutputList items(KK, head);
  OutputEntry item = items.First();
  for (int e = 1; e <= items.Count(); ++e, item = item.Next())
    if (!TakeSpectrumEntry(entries, item.Position())) return false;
  return true;
}

bool PostInputProcessing::BuildSpectrumList() {
  std::vector<SpectrumEntry> entries;
  if (RUNCOM.IPOUT(kSpectrumSlot) != 0 && !TakeSpectrumList(entries, RUNCOM.IPOUT(kSpectrumSlot))) return false;
  if (RUNCOM.IPDUMP(kSpectrumSlot) != 0) {
    const DumpLists dumps(KK, RUNCOM.IPDUMP(kSpectrumSlot));
    for (int f = 1; f <= std::min(dumps.Count(), DumpLists::kFiles); ++f)
      if (dumps.ListPosition(f) != 0 && !TakeSpectrumList(entries, dumps.ListPosition(f))) return false;
  }
  if (RUNCOM.IPVDO(kSpectrumSlot) != 0) {
    const VideoRecord video(KK, RUNCOM.IPVDO(kSpectrumSlot));
    for (int r = 1; r <= video.Count(); ++r)
      if (!TakeSpectrumEntry(entries, video.Row(r))) return false;
  }
  RUNCOM.IPFFT = 0;
  if (entries.empty()) return true;
  if (!AppendToCode(static_cast<int>(entries.size()))) return Fail(kCodeFull);
  const int head = RUNCOM.KKUSED;
  for (const SpectrumEntry& e : entries)
    for (int w : e)
      if (!AppendToCode(w)) return Fail(kCodeFull);
  RUNCOM.IPFFT = head;
  return true;
}

bool NoOutput(int slot) { return RUNCOM.IPOUT(slot) == 0 && RUNCOM.IPDUMP(slot) == 0 && RUNCOM.IPVDO(slot) == 0; }

// An analysis without any output of its own, when the description section names none either.
void PostInputProcessing::OutputPresence() {
  if (!NoOutput(kDescriptionSlot) || !NoOutput(kSpectrumSlot)) return;
  const bool onlyDc = RUNCOM.KOMAND(kDcKind) != 0 && RUNCOM.KOMAND(kTransientKind) == 0 &&
                      RUNCOM.KOMAND(kPeriodicKind) == 0 && RUNCOM.KOMAND(kAcKind) == 0;
  if (onlyDc) {
    if (NoOutput(kDcKind)) ReportPostInput(kNoOutput, "in D.C. analysis");
    return;
  }
  constexpr std::array<std::pair<int, const char*>, 3> kLater = {{{kTransientKind, "in transient analysis"},
                                                                  {kPeriodicKind, "in periodic steady state analysis"},
                                                                  {kAcKind, "in A.C. analysis"}}};
  for (const auto& [kind, context] : kLater) {
    if (RUNCOM.KOMAND(kind) != 0 && NoOutput(kind)) {
      ReportPostInput(kNoOutput, context);
      return;
    }
  }
}

// What the sensitivity outputs of the four analyses are: a register, or a component's value.
void PostInputProcessing::SensitivityOutputNames() {
  SensitivityParameterLists& S = SensitivityLists;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  const int n = components.Exists() ? components.Count() : 0;
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    for (int e = 1; e <= std::min(RUNCOM.MSENS(k), kSensitivityPairs); ++e) {
      const int reference = S.code(e, k);
      if (IsRegisterCode(reference) || reference >= 2 * RUNCOM.CodeBoundary) {
        S.valueCode(e, k) = reference;
        S.path(e, k) = 0;
        S.nameSlot(e, k) = RUNCOM.rangeStart(5) + RegisterOfCode(reference) - 1;
      } else if (reference >= 1 && reference <= n) {
        const ComponentRecord r = components.Record(reference);
        S.valueCode(e, k) = components.LastWord(reference);
        S.path(e, k) = r.Word(ComponentRecord::kPathAt);
        S.nameSlot(e, k) = r.Word(ComponentRecord::kNameAt);
      }
    }
  }
}

// Per matrix kept in elements, how many elements the matrices that its statement names hold.
void PostInputProcessing::MatrixReferenceSizes() {
  MatrixTableRecord& T = MatrixTable;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  if (!components.Exists()) return;
  const int n = components.Count();
  const int matrices = std::min(T.NMAT, NWWMAT);
  auto firstWithBase = [&](int variable) {
    for (int e = 1; e <= matrices; ++e) {
      if (T.MATKND(e) != kMatrixInternalCopy || T.MATADR(e) < 1 || T.MATADR(e) > n) continue;
      if (components.Record(T.MATADR(e)).Word(4) == variable) return e;
    }
    return 0;
  };
  for (int m = 1; m <= matrices; ++m) {
    if (T.MATKND(m) != kMatrixInternalCopy) continue;
    T.MATREF(m) = 0;
    const int i = T.MATADR(m);
    if (i < 1 || i > n || components.RecordEnd(i) - components.RecordPosition(i) <= ComponentRecord::kFunctionAt) continue;
    const ComponentRecord r = components.Record(i);
    const int count = r.Word(ComponentRecord::kArgumentCountAt);
    for (int a = 1; a <= count && r.Position() + 11 + a < components.RecordEnd(i); ++a) {
      const int c = r.Word(ComponentRecord::kArgumentCountAt + a);
      if (!IsVariableCode(c)) continue;
      const int e = firstWithBase(VariableOfCode(c));
      if (e != 0) T.MATREF(m) += T.MATROW(e) * T.MATCOL(e);
    }
  }
}

// An AC source whose value or phase is a component's takes the component's value code.
void PostInputProcessing::AcSources() {
  if (RUNCOM.NAC <= 0) return;
  const ComponentList components(KK, RUNCOM.IPCOMP);
  const int n = components.Exists() ? components.Count() : 0;
  const AcSourceList sources(KK, RUNCOM.NAC);
  for (int e = 1; e <= sources.Count(); ++e) {
    for (int i = 1; i <= 2; ++i) {
      int& word = sources.Entry(e).Value(i);
      if (word <= 0 || word >= RUNCOM.CodeBoundary) continue;
      if (word <= n) word = components.LastWord(word);
      PostInput.acReference = 1;
    }
  }
}

// The bloc of every implicit variable: all in bloc 1 without blocs, else as the bloc records give
// them, and the variables left out are named.
void PostInputProcessing::Blocs() {
  const int nsysv = std::clamp(RUNCOM.NSYSV, 0, kMaxSystemVariables);
  auto& IBLOC = PostInput.IBLOC;
  IBLOC.Fill(0);
  const int blocs = std::min(BlocTable.count, kMaxBlocs);
  if (blocs < 1) {
    for (int v = 1; v <= nsysv; ++v) IBLOC(v) = 1;
    IBLOC(0) = 1;
  } else {
    IBLOC(0) = blocs;
    for (int b = 1; b <= blocs; ++b) {
      if (BlocTable.listPosition(b) <= 0) continue;
      const BlocList entries(KK, BlocTable.listPosition(b));
      for (int e = 1; e <= entries.Count(); ++e) {
        const int v = entries.Record(e).Code();
        if (entries.Record(e).TypeWord() > 0 && v >= 1 && v <= nsysv) IBLOC(v) = b;
      }
    }
    std::string names;
    int pos = 1;
    bool any = false;
    for (int v = 1; v <= nsysv; ++v) {
      if (IBLOC(v) != 0) continue;
      char text[81];
      const int length = ABSNAM(v, text);
      if (pos + length + 1 >= kBlocNameColumn) break;
      names += std::string(text, static_cast<std::size_t>(length)) + " ";
      pos += length + 1;
      any = true;
    }
    if (any) ReportPostInput(kMissingBlocs, names.substr(0, static_cast<std::size_t>(pos - 1)));
  }
  if (OPTCOM.showBlocit != 0) ShowBlocs();
}

void PostInputProcessing::ShowBlocs() {
  DWRITE(kConsoleUnit, 2, "List of implicit variables, (numbering,bloc)");
  DWRITE(kConsoleUnit, 1, " ");
  for (int v = 1; v <= std::clamp(RUNCOM.NSYSV, 0, kMaxSystemVariables); ++v) {
    char text[81];
    const int length = ABSNAM(v, text);
    char head[32];
    if (PostInput.IBLOC(v) != 0)
      std::snprintf(head, sizeof head, "%5d,%4d: ", v, PostInput.IBLOC(v));
    else
      std::snprintf(head, sizeof head, "%5d,none: ", v);
    DWRITE(kConsoleUnit, 1, std::string(head) + std::string(text, static_cast<std::size_t>(length)));
  }
}

// The first lines of the end-of-run report.
void PostInputProcessing::ReportLines() {
  SESTXT.reportLines(1) = "TIRMEX-run terminated. No video output was generated";
  bool tables = false;
  for (int k = 1; k <= kOutputSlots; ++k) tables = tables || RUNCOM.IPOUT(k) != 0;
  if (tables) {
    SESTXT.reportLines(2) = "OutFile: " + BlankedOutputFile();
    SESTXT.reportLines(3).SetEmpty();
  } else {
    SESTXT.reportLines(2).SetEmpty();
  }
}

bool PostInputProcessing::Steps() {
  RUNCOM.NDELCL = 0;
  PostInput.acReference = 0;
  if (!CarrySensitivities()) return Report();
  int regbase = 0;
  TERMIN(xreals_, regbase);
  if (RUNCOM.KSTAT <= 0) return false;
  LOCBND();
  if (RUNCOM.KSTAT <= 0) return false;
  if (!VideoRecords() || !BuildSpectrumList()) return Report();
  MODCOM(work_);
  if (RUNCOM.KSTAT <= 0) return false;
  PSTBND(regbase);
  // The checks that follow report and go on: the run ends at the caller's test.
  OutputPresence();
  SensitivityOutputNames();
  MatrixReferenceSizes();
  AcSources();
  Blocs();
  RUNCOM.MSENS(kDescriptionSlot) = 0;
  if (OPTCOM.debugI != 0) ABDUMP();
  if (RUNCOM.KSTAT > 0) ReportLines();
  return true;
}

void PostInputProcessing::Run() {
  TraceScope trace("INTERM");
  Steps();
}

}  // namespace

void LOCBND() {
  TraceScope trace("LOCBND");
  ValueBinding binding;
  if (!binding.Run()) ReportPostInput(kValuesFull, " ");
}

void INTERM(std::span<const double> xreals, std::span<int> work, const Table1<int, 6>& videoCounts,
            RealTimeDisplayTable& videoItems) {
  PostInputProcessing processing(xreals, work, videoCounts, videoItems);
  processing.Run();
}

}  // namespace tirmex
