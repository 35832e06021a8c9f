// Model expansion: the network and, depth first, the body of every model it refers to become one
// flat list of component records in which each copy's local codes are replaced by the copy's
// variables. Every model copy gets a path (its chain of references), and every system variable the
// names under which the copies know it.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/network_decoders.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/model/model.hpp"

namespace tirmex {

ExpansionCounts XPNCNT;

namespace {

// XPAND's errors by local index.
enum XpandError {
  kTooManyComponents = 1,
  kCodeFull,
  kTooDeep,
  kTooManyVariables,
  kTooManyBranches,
  kTooManyPaths,
  kUndefined,
  kTooManyNodes,
  kTooManyMatrices  // the copies of model-local matrices would pass the matrix table
};
constexpr int kXpandMessages[kTooManyMatrices + 1] = {0, 208, 209, 210, 233, 244, 245, 330, 500, 278};

constexpr int kConList = 3;  // IPCON: the new code begins here
constexpr int kNewCodeWords = 299990;
constexpr int kComponentLimit = 50000;
constexpr int kPathStoreWords = 100000;
constexpr int kLevels = 10;
constexpr int kAliasPairs = 19999;
constexpr int kMaxVariables = 800;
constexpr int kMaxNodes = 400;
constexpr int kBranchLimit = 12490;

bool HasName(int slot) {
  const std::string name = SlotText(slot);
  return name.find_first_not_of(' ') != std::string::npos;
}

// A context that begins with a blank counts as none: the count's padding goes.
std::string Unpadded(const char* text) {
  std::string s(text);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

bool TwoTerminal(int kind) { return (kind >= kTypeR && kind <= kTypeE) || kind == kTypeDN || kind == kTypeBN; }

struct Pair {
  long code;  // path + B x kind; negative where the name is not defined at that place
  int slot;
};

// A matrix of a model body as one model copy (or the network) carries it.
struct MatrixCopy {
  int source;     // its entry of the matrix table on entry
  int component;  // the component-list number of the record of element (1,1)
  int path;
  int kind;      // kMatrixInternalCopy or kMatrixPlainCopy
  int nameSlot;  // the name slot of that record
  int member;    // the record's last word, which matched the matrix
};

struct Level {
  int referenceSlot = 0;
  int path = 0;
  int returnBranch = 0;
  int model = 0;
  std::vector<int> map;  // the copy's codes for the model's local codes 1, 2, ...
};

class ModelExpansion {
 public:
  // The one exit of XPAND's errors, reported as errors of input decoding.
  void Run(int& order, int& dcPath, int& connection) {
    if (Expand(order, dcPath, connection) || error_ == 0) return;
    RUNCOM.IMODE = kReadingDescription;
    ERRMSG(error_, kXpandMessages[error_], context_);
    RUNCOM.IMODE = kNoAnalysis;
  }

 private:
  bool Fail(XpandError error, std::string context = " ") {
    error_ = error;
    context_ = std::move(context);
    return false;
  }
  int Slot(int branch) const { return RUNCOM.rangeStart(3) + branch - 1; }
  int RecordStart(int branch) const { return std::abs(II(Slot(branch))); }
  int RecordEnd(int branch) const { return branch == nBranches_ ? codeTop_ + 1 : std::abs(II(Slot(branch) + 1)); }
  // A model body ends with its header block.
  bool IsEndRecord(int branch) const { return ModelHeader::IsHeader(KK, RecordStart(branch)); }
  int Map(int code) const;
  bool Append(int word) {
    if (static_cast<int>(code_.size()) > kNewCodeWords) return Fail(kCodeFull);
    code_.push_back(word);
    return true;
  }
  bool ConList();
  void TopLevelNames();
  bool Reference(int branch, int position, int end, int type);
  bool Component(int branch, int position, int end, int type);
  void InitialValues(int position, int end, int analysis);
  bool Walk();
  bool WriteCode();
  bool WriteControlStore();
  void LocalMatrix(const std::vector<int>& r, int kind);
  bool MatrixDescriptors();
  std::string UndefinedName(int v) const;
  bool Expand(int& order, int& dcPath, int& connection);

  const int B_ = RUNCOM.CodeBoundary;
  int error_ = 0;
  std::string context_ = " ";
  int nModels_ = 0, nBranches_ = 0, nsysv_ = 0, sysfst_ = 0, nodes_ = 0;
  int codeTop_ = 0;        // KK(2) on entry: the last branch's record ends there
  std::vector<int> code_;  // the new code by KK position (from kConList)
  int firstRecord_ = 0;    // where the component records begin (IPCOMP)
  std::vector<int> componentStarts_;
  std::vector<std::vector<int>> paths_;  // per path: the model's slot, then the reference slots
  long pathWords_ = 0;
  std::vector<std::vector<Pair>> segments_;  // per system variable 1 to NSYSV
  std::vector<Pair> ground_;
  long pairs_ = 0;
  std::array<std::vector<std::array<int, ExpandedInitialValues::kEntryWords>>, kAnalysisKinds + 1> initial_;
  std::array<Level, kLevels + 1> levels_;
  int level_ = 0;
  bool request51_ = false;
  int capacitive_ = 0, inductive_ = 0, stampOrders_ = 0;
  bool connecting_ = false;
  int dcFlag_ = 0, referenceFlag_ = 0;
  int thresholds_ = 0;
  int matricesOnEntry_ = 0;
  std::vector<MatrixCopy> matrixCopies_;
};

// A local code of the current model copy as the copy's code: the variable of the code is mapped and
// a time derivative keeps its offset; at the top level the codes stay.
int ModelExpansion::Map(int code) const {
  if (level_ == 0 || !IsVariableCode(code)) return code;
  const int v = VariableOfCode(code);
  const std::vector<int>& map = levels_[static_cast<std::size_t>(level_)].map;
  int mapped = v >= 1 && v <= static_cast<int>(map.size()) ? map[static_cast<std::size_t>(v - 1)] : 0;
  // The reference node's derivative is 0, as the node itself.
  if (code > kDerivativeCodeOffset && IsVariableCode(mapped)) mapped = TimeDerivativeCode(VariableOfCode(mapped));
  return mapped;
}

bool ModelExpansion::ConList() {
  code_.assign(kConList, 0);
  if (!Append(NKQ)) return false;
  for (int j = 1; j <= NKQ + 1; ++j)
    if (!Append(KQPOS(j) + kConList + NKQ + 1)) return false;
  for (int k = 1; k <= KQTOP; ++k)
    if (!Append(KQ(k))) return false;
  firstRecord_ = static_cast<int>(code_.size());
  return true;
}

void ModelExpansion::TopLevelNames() {
  segments_.assign(static_cast<std::size_t>(nsysv_) + 1, {});
  for (int v = 1; v <= nsysv_; ++v) {
    const int slot = sysfst_ + v - 1;
    if (!HasName(slot)) continue;
    segments_[static_cast<std::size_t>(v)].push_back({II(slot) < 3 ? static_cast<long>(B_) * II(slot) : 0, slot});
    ++pairs_;
  }
}

bool ModelExpansion::Reference(int branch, int position, int end, int type) {
  const InstanceRecord instance(KK, position);
  const int m = instance.Model();
  if (IsDerivativeStampReference(type)) request51_ = true;
  // A model can only use models defined before it; a copy of a model inside itself could only
  // come from a damaged description and would never end.
  if (m < 1 || m > nModels_ || level_ >= kLevels) return Fail(kTooDeep);
  for (int l = 1; l <= level_; ++l)
    if (levels_[static_cast<std::size_t>(l)].model == m) return Fail(kTooDeep);

  std::vector<int> map;
  for (int k = 1; position + k < end; ++k) map.push_back(Map(instance.Actual(k)));
  ++level_;
  Level& level = levels_[static_cast<std::size_t>(level_)];
  level.referenceSlot = Slot(branch);
  level.path = static_cast<int>(paths_.size()) + 1;
  level.returnBranch = branch + 1;
  level.model = m;
  level.map = std::move(map);

  std::vector<int> path{RUNCOM.rangeStart(2) + m - 1};
  for (int l = 1; l <= level_; ++l) path.push_back(levels_[static_cast<std::size_t>(l)].referenceSlot);
  pathWords_ += static_cast<long>(path.size());
  if (pathWords_ > kPathStoreWords) return Fail(kTooDeep);
  paths_.push_back(std::move(path));

  // The formal names of the copy become names of the variables the reference ties them to.
  const int first = ModelVariableLimits(m - 1);
  const int limit = ModelVariableLimits(m);
  for (int k = 1; k <= static_cast<int>(level.map.size()); ++k) {
    int c = level.map[static_cast<std::size_t>(k - 1)];
    const int f = first + k - 1;
    if (!IsVariableCodeOrZero(c) || f < first || f >= limit || first <= 0) continue;
    c = VariableOfCode(c);
    if (!HasName(f)) continue;
    const int attribute = II(f);
    long alias = attribute < 0 ? -level.path : level.path;
    if (std::abs(attribute) < 3) alias += static_cast<long>(B_) * attribute;
    if (c == 0) {
      ground_.push_back({alias, f});
      continue;
    }
    if (c > nsysv_) continue;
    if (++pairs_ > kAliasPairs) return Fail(kTooManyPaths);
    segments_[static_cast<std::size_t>(c)].push_back({alias, f});
  }
  return true;
}

void ModelExpansion::InitialValues(int position, int end, int analysis) {
  const int path = level_ > 0 ? levels_[static_cast<std::size_t>(level_)].path : 0;
  const InitialValuesRecord record(KK, position);
  for (int e = 1; position + InitialValuesRecord::kEntryWords * e < end; ++e) {
    const int a = record.Target(e), x = record.Variable(e), v = record.ValueCode(e);
    initial_[static_cast<std::size_t>(analysis)].push_back({path, a < 4 ? Map(x) : a, Map(v)});
  }
}

bool ModelExpansion::Component(int branch, int position, int end, int type) {
  if (static_cast<int>(componentStarts_.size()) + 1 + 2 >= kComponentLimit) return Fail(kTooManyComponents);
  int kind = TypeKind(type);
  int written = type;
  if (kind == kTypeStamp && request51_) {
    written = kTypeStampDerivative;
    kind = kTypeStampDerivative;
    request51_ = false;
  }
  using Words = ComponentRecord;
  const int slot = Slot(branch);
  std::vector<int> r(Words::kNameAt + 1, 0);  // the new record's words from 1
  r[Words::kTypeAt] = written;
  r[Words::kPathAt] = level_ > 0 ? levels_[static_cast<std::size_t>(level_)].path : 0;
  r[Words::kNameAt] = II(slot) < 0 ? -slot : slot;

  const int length = end - position;  // words of the branch record, its component code included
  int nodes = BranchRecord::NodesOf(kind);
  const bool counted = nodes < 0;
  if (counted) {
    const BranchRecord codes(KK, position, 0);
    nodes = 0;
    while (nodes + 1 < length && IsVariableCodeOrZero(codes.Node(nodes + 1))) ++nodes;
  }
  const BranchRecord source(KK, position, nodes);
  for (int k = 1; k <= nodes; ++k) {
    const int word = 1 + k <= length ? source.Node(k) : 0;
    r.push_back(kind == kTypeAssignment || kind == kTypeCondition ? 0 : Map(word));
  }
  if (counted)
    r.resize(r.size() + static_cast<std::size_t>(nodes), 0);
  else
    r.resize(Words::kValueAt, 0);
  r.push_back(nodes + 2 <= length ? source.ValueWord() : 0);
  int next = nodes + 3;
  if (nodes + 4 <= length) {  // the function number and its argument count
    r.push_back(source.FunctionNumber());
    r.push_back(source.ArgumentCount());
    next += 2;
  }

  if (kind == kTypeC) ++capacitive_;
  if (kind == kTypeL) ++inductive_;
  if (kind == kTypeStampDerivative) stampOrders_ += nodes;
  bool currentSource = false;
  const auto node = [&r](int k) { return r[static_cast<std::size_t>(Words::kConnectionAt - 1 + k)]; };
  if (TwoTerminal(kind) && node(1) != node(2)) {
    connecting_ = true;
    if (node(1) == 0 || node(2) == 0) {
      referenceFlag_ = 1;
      if (kind == kTypeJ)
        currentSource = true;
      else if (kind != kTypeC && kind != kTypeDN)
        dcFlag_ = 1;
    }
  }
  for (int w = next; w <= length; ++w) {
    const int copied = Map(source.Word(w));
    r.push_back(copied);
    if (IsTimeDerivativeCode(copied)) {
      if (kind == kTypeVariable || kind == kTypeJ) ++capacitive_;
      if (kind == kTypeE) ++inductive_;
      if (currentSource) referenceFlag_ = 1;
    } else if (copied >= 0 && copied <= kDerivativeCodeOffset && currentSource) {
      dcFlag_ = 1;
    }
  }
  // A jump's count of components moves to the first connection word.
  if (kind == kTypeJump) {
    r[Words::kConnectionAt] = r[Words::kValueAt];
    r[Words::kValueAt] = 0;
  }
  componentStarts_.push_back(static_cast<int>(code_.size()));
  for (std::size_t i = 1; i < r.size(); ++i)
    if (!Append(r[i])) return false;
  LocalMatrix(r, kind);
  return true;
}

// A record of element (1,1) of a matrix of the network or a model body (its last word is the
// matrix's member code): the copy it belongs to gets a matrix of its own. Matrices of $CON and
// $POS live in registers and are never copied.
void ModelExpansion::LocalMatrix(const std::vector<int>& r, int kind) {
  using Words = ComponentRecord;
  if (matricesOnEntry_ <= 0 || r.size() <= Words::kNameAt || r[Words::kNameAt] <= 0 ||
      (kind != kTypeVariable && kind != kTypeAssignment))
    return;
  const int member = r.back();
  const MatrixTableRecord& T = MatrixTable;
  for (int k = 1; k <= matricesOnEntry_; ++k) {
    const bool inRegisters = IsRegisterCode(T.MATADR(k));
    if (inRegisters || T.MATEXP(k) != member) continue;
    // An element record of a "%" matrix defines a variable: its copy is an internal matrix.
    const int copyKind = kind == kTypeVariable ? kMatrixInternalCopy : kMatrixPlainCopy;
    matrixCopies_.push_back(
        {k, static_cast<int>(componentStarts_.size()), r[Words::kPathAt], copyKind, r[Words::kNameAt], member});
    return;
  }
}

// The matrix table after the expansion: the register matrices stay, in their order, followed by one
// entry per copy of every other matrix.
bool ModelExpansion::MatrixDescriptors() {
  if (matricesOnEntry_ <= 0) return true;
  MatrixTableRecord& T = MatrixTable;
  const MatrixTableRecord old = T;
  int n = 0;
  auto copyRow = [&](int from, int to) {
    T.MATNAM(to) = old.MATNAM(from);
    T.MATFST(to) = old.MATFST(from);
    T.MATROW(to) = old.MATROW(from);
    T.MATCOL(to) = old.MATCOL(from);
    T.MATADR(to) = old.MATADR(from);
    T.MATKND(to) = old.MATKND(from);
    T.MATCTX(to) = old.MATCTX(from);
    T.MATRHS(to) = old.MATRHS(from);
    T.MATINF(to) = old.MATINF(from);
    T.MATOK(to) = old.MATOK(from);
    T.MATEXP(to) = old.MATEXP(from);
    T.MATMEL(to) = old.MATMEL(from);
    T.MATDEP(to) = old.MATDEP(from);
    T.MATINS(to) = old.MATINS(from);
    T.MATPTH(to) = old.MATPTH(from);
  };
  for (int k = 1; k <= matricesOnEntry_; ++k)
    if (IsRegisterCode(old.MATADR(k))) copyRow(k, ++n);
  if (n + static_cast<long>(matrixCopies_.size()) > NWWMAT) {
    T = old;
    return Fail(kTooManyMatrices, old.MATNAM(matrixCopies_.back().source).Str());
  }
  for (const MatrixCopy& c : matrixCopies_) {
    copyRow(c.source, ++n);
    T.MATADR(n) = c.component;
    T.MATKND(n) = c.kind;
    T.MATPTH(n) = c.path;
    T.MATINS(n) = c.member;
    // The element names of a copy are its own components' names.
    const std::string name = SlotText(c.nameSlot);
    if (name.rfind("__", 0) == 0) T.MATFST(n) = name;
  }
  T.NMAT = n;
  return true;
}

bool ModelExpansion::Walk() {
  int branch = nModels_ > 0 ? II(RUNCOM.rangeStart(2) + nModels_) : 1;
  branch = std::max(branch, 1);
  for (;;) {
    // The end record of a model body closes its copy; an empty body ends at once.
    while (level_ > 0 && branch <= nBranches_ && IsEndRecord(branch)) {
      thresholds_ += ModelHeader(KK, RecordStart(branch)).ThresholdReferences();
      branch = levels_[static_cast<std::size_t>(level_)].returnBranch;
      --level_;
    }
    if (branch > nBranches_) break;
    if (branch >= kBranchLimit) return Fail(kTooManyBranches);
    const int position = RecordStart(branch);
    const int end = RecordEnd(branch);
    if (position < 1 || end <= position || end > NWWCOD + 1 || IsEndRecord(branch)) {
      ++branch;
      continue;
    }
    const int type = KK(position);
    if (IsInitialValuesType(type)) {
      InitialValues(position, end, InitialValuesKind(type));
    } else if (type > kTypeModel && type < B_) {
      if (!Reference(branch, position, end, type)) return false;
      const int first = II(RUNCOM.rangeStart(2) + levels_[static_cast<std::size_t>(level_)].model - 1);
      branch = std::max(first, 1);
      continue;
    } else if (!Component(branch, position, end, type)) {
      return false;
    }
    ++branch;
  }
  return true;
}

bool ModelExpansion::WriteCode() {
  const int n = static_cast<int>(componentStarts_.size());
  const int last = static_cast<int>(code_.size()) - 1;
  if (last + n + 2 > kNewCodeWords) return Fail(kCodeFull);
  const int oldTop = KK(2);
  for (int p = kConList; p < firstRecord_; ++p) KK(p) = code_[static_cast<std::size_t>(p)];
  const int ipcomp = firstRecord_;
  const ComponentList list(KK, ipcomp);
  list.Count() = n;
  for (int i = 1; i <= n; ++i) list.Entry(i) = componentStarts_[static_cast<std::size_t>(i - 1)] + n + 2;
  list.Entry(n + 1) = last + 1 + n + 2;
  for (int p = firstRecord_; p <= last; ++p) KK(p + n + 2) = code_[static_cast<std::size_t>(p)];
  KK(2) = last + n + 2;
  for (int p = KK(2) + 1; p <= std::min(oldTop, NWWCOD); ++p) KK(p) = 0;
  RUNCOM.IPCON = kConList;
  RUNCOM.IPCOMP = ipcomp;
  return true;
}

std::string ModelExpansion::UndefinedName(int v) const {
  const Pair* best = nullptr;
  std::size_t bestLevels = 0;
  for (const Pair& p : segments_[static_cast<std::size_t>(v)]) {
    const long path = std::labs(p.code) % (3L * B_) % B_;
    const std::size_t levels = path > 0 && path <= static_cast<long>(paths_.size())
                                   ? paths_[static_cast<std::size_t>(path - 1)].size() - 1
                                   : 0;
    if (best == nullptr || levels < bestLevels) {
      best = &p;
      bestLevels = levels;
    }
  }
  if (best == nullptr) return "%";
  const long kind = std::labs(best->code) % (3L * B_) / B_;
  const std::string name = SlotText(best->slot);
  std::string text = kind == 1 ? "V(" + name + ")" : kind == 2 ? "I(" + name + ")" : "%" + name;
  const long path = std::labs(best->code) % (3L * B_) % B_;
  if (path > 0 && path <= static_cast<long>(paths_.size()))
    text += " in model: " + SlotText(paths_[static_cast<std::size_t>(path - 1)][0]);
  return text;
}

bool ModelExpansion::WriteControlStore() {
  for (int v = 1; v <= nsysv_; ++v) {
    bool defined = false;
    for (const Pair& p : segments_[static_cast<std::size_t>(v)]) defined = defined || p.code >= 0;
    if (!defined) return Fail(kUndefined, UndefinedName(v));
  }
  int top = ListStore.count;
  bool full = false;
  auto put = [&](long word) {
    if (top >= kListStoreWords) {
      full = true;
      return;
    }
    ListStore.word(++top) = static_cast<int>(word);
  };
  // The model paths.
  const int nPaths = static_cast<int>(paths_.size());
  RUNCOM.IPPATH = top + 1;
  put(nPaths);
  long position = RUNCOM.IPPATH + nPaths + 2;
  for (int p = 0; p <= nPaths; ++p) {
    put(position);
    if (p < nPaths) position += static_cast<long>(paths_[static_cast<std::size_t>(p)].size());
  }
  for (const std::vector<int>& path : paths_)
    for (int word : path) put(word);
  // The system variables: the names tied to the reference node, then each variable's names.
  RUNCOM.IPSYS = top + 1;
  put(nsysv_);
  position = RUNCOM.IPSYS + nsysv_ + 3;
  put(position);
  position += 2L * static_cast<long>(ground_.size());
  for (int v = 1; v <= nsysv_; ++v) {
    put(position);
    position += 2L * static_cast<long>(segments_[static_cast<std::size_t>(v)].size());
  }
  put(position);
  for (const Pair& p : ground_) {
    put(p.code);
    put(p.slot);
  }
  for (int v = 1; v <= nsysv_; ++v)
    for (const Pair& p : segments_[static_cast<std::size_t>(v)]) {
      put(std::labs(p.code) % (3L * B_));
      put(p.slot);
    }
  // The initial values of every analysis, in the layout of ExpandedInitialValues.
  for (int a = 1; a <= kAnalysisKinds; ++a) {
    const auto& values = initial_[static_cast<std::size_t>(a)];
    if (values.empty()) continue;
    RUNCOM.IPINIT(a) = top + 1;
    put(static_cast<long>(values.size()));
    for (const auto& entry : values)
      for (int word : entry) put(word);
  }
  if (full) return Fail(kCodeFull);
  ListStore.count = top;
  return true;
}

bool ModelExpansion::Expand(int& order, int& dcPath, int& connection) {
  order = 3;
  dcPath = 0;
  connection = 0;
  nModels_ = std::max(RUNCOM.rangeTop(2) - RUNCOM.rangeStart(2) + 1, 0);
  nBranches_ = std::max(RUNCOM.rangeTop(3) - RUNCOM.rangeStart(3) + 1, 0);
  codeTop_ = KK(2);
  // The word after the last branch slot marks the end of its record, unless the component-name
  // range is full and that slot is the first system variable's.
  if (RUNCOM.rangeTop(3) + 1 < RUNCOM.rangeStart(4)) II(RUNCOM.rangeTop(3) + 1) = KK(2) + 1;
  // The network's own variables follow those of the models.
  const int modelsEnd = nModels_ > 0 ? ModelVariableLimits(std::min(nModels_, kModelNames)) : RUNCOM.rangeStart(4);
  sysfst_ = std::max(RUNCOM.range4Start, modelsEnd);
  nsysv_ = std::max(RUNCOM.rangeTop(4) - sysfst_ + 1, 0);
  for (int v = 1; v <= nsysv_; ++v) nodes_ += II(sysfst_ + v - 1) == 1 ? 1 : 0;
  char text[64];
  if (nsysv_ > kMaxVariables) {
    std::snprintf(text, sizeof text, "%4d variables (max %4d)", nsysv_, kMaxVariables);
    return Fail(kTooManyVariables, Unpadded(text));
  }
  if (nodes_ > kMaxNodes) {
    std::snprintf(text, sizeof text, "%4d nodes (max %4d)", nodes_, kMaxNodes);
    return Fail(kTooManyNodes, Unpadded(text));
  }
  RUNCOM.NSYSV = nsysv_;
  RUNCOM.nNodes = nodes_;
  if (!ConList()) return false;
  TopLevelNames();
  matricesOnEntry_ = std::min(MatrixTable.NMAT, NWWMAT);
  if (!Walk() || !WriteCode() || !MatrixDescriptors() || !WriteControlStore()) return false;

  if (!connecting_) dcFlag_ = referenceFlag_ = 1;
  if (capacitive_ > 0 && inductive_ > 0) order = 2;
  dcPath = dcFlag_;
  connection = referenceFlag_;
  XPNCNT.first = capacitive_;
  XPNCNT.second = inductive_;
  XPNCNT.stampOrders = stampOrders_;
  XPNCNT.models = nModels_;
  XPNCNT.branches = nBranches_;
  XPNCNT.paths = static_cast<int>(paths_.size());
  ThresholdReferenceCount() += thresholds_;
  return true;
}

}  // namespace

void XPAND(int& order, int& dcPath, int& connection) {
  TraceScope trace("XPAND");
  ModelExpansion expansion;
  expansion.Run(order, dcPath, connection);
}

}  // namespace tirmex
