// The final code pass: the compiler's stores joined into their places in KK and VV. The statements
// of post-processing become functions, the gap between the named registers and the literal pool
// closes, the function table and its code go to the start of KK, the compiled description follows
// them and the control code comes last; every position and every code that points into a moved
// store moves with it. PSTBND later binds the variables of post-processing to the VV entries that
// the pass reserved for them.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/compiler/compiler.hpp"
#include "engine/compiler/compiler_stores.hpp"
#include "engine/compiler/output_files.hpp"
#include "engine/compiler/output_subsection.hpp"
#include "engine/frame/analysis_kinds.hpp"
#include "engine/frame/component_types.hpp"
#include "engine/frame/errors.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"
#include "engine/frame/string_slots.hpp"
#include "engine/frame/trace.hpp"
#include "engine/compiler/control_lists.hpp"
#include "engine/model/model.hpp"
#include "engine/model/post_statements.hpp"

namespace tirmex {

PostVariableTable PostVariables;
DisplaySettingsRecord VDOSET;

namespace {

enum FinalCodeError {
  kShiftedCode = 1,     // the compiled description moved behind the function code passes KK
  kFunctionCode = 2,    // the function table and code pass KK
  kControlCode = 3,     // the control code does not fit below word 299999
  kExtraReals = 6,      // the extra reals do not fit in VV
  kRunReals = 7,        // the reals handed over by the caller do not fit in VV
  kPostRegisters = 8,   // the named registers and the post-processing entries reach the pool
  kPostTable = 9,       // the post-processing variable table is full
  kFunctionTable = 10,  // no function number left for a post-processing statement
  kFunctionWords = 11,  // no room in the function code for a post-processing statement
};
constexpr int kFinalCodeMessages[kFunctionWords + 1] = {0, 235, 235, 235, 0, 0, 201, 201, 201, 213, 219, 232};

// Name slots of the register range: VV(1) is named by FSTREG, the literal pool begins at FSTCON.
int FSTREG() { return RUNCOM.rangeStart(5); }
int FSTCON() { return RUNCOM.rangeStart(5) + kLiteralPoolStart - 1; }

// Whether a statement head names a declared matrix by its first component or register.
bool IsMatrixHead(int head) {
  for (int m = 1; m <= std::min(MatrixTable.NMAT, NWWMAT); ++m)
    if (MatrixTable.MATADR(m) == head) return true;
  return false;
}

// The first matrix of kind 1 whose first element is variable `code` (the first connection word of
// the component record of its first element), 0 when none.
int MatrixOfFirstElement(int code) {
  const ComponentList components(KK, RUNCOM.IPCOMP);
  if (!components.Exists()) return 0;
  for (int m = 1; m <= std::min(MatrixTable.NMAT, NWWMAT); ++m) {
    if (MatrixTable.MATKND(m) != kMatrixInternalCopy) continue;
    const int i = MatrixTable.MATADR(m);
    if (i >= 1 && i <= components.Count() && components.Record(i).Connection(1) == code) return m;
  }
  return 0;
}

// The post-processing variable table: every system-variable code of the statement lists of a slot
// gets an entry (two VV entries behind the named registers, the second holding its value); with
// rewrite, each code becomes the code of that entry. An assignment's head is its target, not an
// operand; an IF condition has none. False when the table is full.
bool BindPostVariables(WordTable store, int base, bool rewrite) {
  PostVariableTable& T = PostVariables;
  int reservation = 0;
  for (int k = 1; k <= kOutputSlots; ++k) {
    if (IsAc(k)) continue;  // AC keeps its post-processing values apart
    T.PPSTRT(k) = reservation + 1;
    T.PPCNT(k) = 0;
    if (!IsAnalysisKind(k) || RUNCOM.IPPOST(1, k) == 0) continue;
    const PostProcessingBlock block(store, k);
    bool matrix = false;
    for (const PostUnit& u : PostStatementUnits([&](int i) { return block.Code(i); }, block.CodeLength())) {
      if (u.kind == PostUnitKind::kSkip) continue;
      if (u.kind == PostUnitKind::kAssignment && block.Code(u.first) > 0) matrix = IsMatrixHead(block.Code(u.first));
      for (int i = u.bodyFirst; i <= u.bodyLast; ++i) {
        int& word = block.Code(i);
        const int c = word;
        if (!IsVariableCode(c)) continue;
        int found = 0;
        for (int e = T.PPSTRT(k); e < T.PPSTRT(k) + T.PPCNT(k) && found == 0; ++e)
          if (T.PPCODE(e) == c) found = e;
        if (found == 0) {
          // A matrix referred to whole by its first element brings all its elements.
          const int m = matrix ? MatrixOfFirstElement(c) : 0;
          const int elements = m > 0 ? std::max(MatrixTable.MATROW(m) * MatrixTable.MATCOL(m), 1) : 1;
          const int first = T.PPSTRT(k) + T.PPCNT(k);
          if (first + elements - 1 > kPostVariables) return false;
          for (int j = 0; j < elements; ++j) {
            reservation += 2;
            T.PPCODE(first + j) = c + j;
            T.PPPOS(first + j) = reservation + base - FSTREG() + 1;
            T.PPMAT(first + j) = j == 0 ? m : 0;
          }
          T.PPCNT(k) += elements;
          found = first;
        }
        if (rewrite) word = RegisterCode(T.PPPOS(found));
      }
    }
  }
  T.reservation = reservation;
  return true;
}

// Every post-processing slot with a statement list, in slot order.
template <class F>
void ForEachPostList(F f) {
  for (int k = 1; k <= kAnalysisKinds; ++k)
    if (RUNCOM.IPPOST(1, k) != 0) f(k);
}

class FinalCodePass {
 public:
  explicit FinalCodePass(std::span<const double> xreals) : xreals_(xreals) {}
  void Run(int& regbase);

 private:
  bool Fail(FinalCodeError e) {
    error_ = e;
    return false;
  }
  bool ReservePostVariables(int& regbase);
  bool PostFunctions();
  bool PostFunction(const PostProcessingBlock& block, const PostUnit& u);
  void CloseRegisterGap();
  void ExtraRealReferences();
  bool AppendExtraReals();
  bool MoveDescription();
  bool FunctionTable();
  void RelocateControlCode();
  bool AppendControlCode();
  void FirstRealsRecord();
  void SweepsAndDcTime();
  bool AppendRunReals();
  void DisplaySettings();
  void CompleteComponents();
  bool Steps(int& regbase);

  std::span<const double> xreals_;
  FinalCodeError error_{};
  int oldFill_ = 0;
  int nvv0_ = 0;
};

// Post-processing variables, and the named registers grow by their reservation and by one register
// per IF condition, which receives the condition's value when the walk evaluates it.
bool FinalCodePass::ReservePostVariables(int& regbase) {
  PostVariables.PPMAT.Fill(0);
  PostVariables.conditionRegister.Fill(0);
  if (!BindPostVariables(ListStore.word, RUNCOM.rangeTop(5), false)) return Fail(kPostTable);
  regbase = RUNCOM.rangeTop(5);
  RUNCOM.rangeTop(5) += PostVariables.reservation;
  ForEachPostList([&](int k) {
    if (IsAc(k)) return;
    const PostProcessingBlock block(ListStore.word, k);
    int conditions = 0;
    for (const PostUnit& u : PostStatementUnits([&](int i) { return block.Code(i); }, block.CodeLength()))
      conditions += u.kind == PostUnitKind::kCondition ? 1 : 0;
    if (conditions == 0) return;
    PostVariables.conditionRegister(k) = RUNCOM.rangeTop(5) - FSTREG() + 2;
    RUNCOM.rangeTop(5) += conditions;
  });
  // The gap below the literal pool must hold them.
  if (RUNCOM.rangeTop(5) >= FSTCON()) return Fail(kPostRegisters);
  return true;
}

// One unit of a statement list becomes function LSTFUN + 1: a head of three words (the position of
// its last word, its argument count, 0 for the statement's head word), then the words of its body
// with every operand replaced by an argument slot (the distinct operands in order of first
// appearance take slots 2, 3, ...), closed by the separator.
bool FinalCodePass::PostFunction(const PostProcessingBlock& block, const PostUnit& u) {
  int& lstfun = RUNCOM.rangeTop(1);
  if (lstfun + 1 > std::min(kFunctionHeads, RUNCOM.rangeStart(2) - 1)) return Fail(kFunctionTable);
  const int n = ++lstfun;
  // The function has no name; a name an earlier run left in its slot must not be read as its own.
  char none[] = "";
  PutStringSlot(n, none);
  const int head = KFTOP + 1;
  if (head + FunctionHead::kHeadWords - 1 > kFunctionCodeWords) return Fail(kFunctionWords);
  KFADR(n) = head;
  KFTOP += FunctionHead::kHeadWords;
  std::unordered_map<int, int> slots;
  for (int i = u.bodyFirst; i <= u.bodyLast; ++i) {
    const int word = block.Code(i);
    if (KFTOP + 1 > kFunctionCodeWords) return Fail(kFunctionWords);
    if (word < 0) {
      KF(++KFTOP) = word;
      continue;
    }
    auto [at, added] = slots.try_emplace(word, static_cast<int>(slots.size()) + 2);
    KF(++KFTOP) = at->second;
  }
  if (KFTOP + 1 > kFunctionCodeWords) return Fail(kFunctionWords);
  KF(++KFTOP) = kAssignWord;
  const FunctionHead function(KF, head);
  function.ClosingWord() = KFTOP;
  function.TypeWord() = static_cast<int>(slots.size());
  function.SlotKinds() = 0;
  return true;
}

bool FinalCodePass::PostFunctions() {
  bool ok = true;
  ForEachPostList([&](int k) {
    if (!ok || IsAc(k)) return;
    RUNCOM.IPPOST(5, k) = RUNCOM.rangeTop(1) + 1;
    const PostProcessingBlock block(ListStore.word, k);
    for (const PostUnit& u : PostStatementUnits([&](int i) { return block.Code(i); }, block.CodeLength()))
      if (ok && u.kind != PostUnitKind::kSkip) ok = PostFunction(block, u);
  });
  return ok;
}

// Codes of the literal pool move down to the named registers: in the compiled description (not
// the positions of the component list), the function code, the event lists and the value codes of
// the expanded initial values. Then the pool itself moves.
void FinalCodePass::CloseRegisterGap() {
  const int gap = FSTCON() - RUNCOM.rangeTop(5) - 1;
  if (gap == 0) return;
  const int pool = FSTCON() - FSTREG();
  auto lower = [&](int& c) {
    if (IsRegisterCode(c) && RegisterOfCode(c) > pool) c -= gap;
  };
  const ComponentList components(KK, RUNCOM.IPCOMP);
  const int listFirst = components.Exists() ? components.Position() : 0;
  const int listLast = components.Exists() ? components.Position() + components.Count() + 1 : -1;
  for (int p = 3; p <= oldFill_; ++p)
    if (p < listFirst || p > listLast) lower(KK(p));
  for (int p = 1; p <= KFTOP; ++p) lower(KF(p));
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPDET(k) != 0) {
      const EventList events(ListStore.word, RUNCOM.IPDET(k));
      const int count = events.Count();
      lower(events.Count());
      for (int e = 1; e <= count; ++e)
        for (int w = 1; w <= EventRecord::kWords; ++w) lower(events.Record(e).Word(w));
    }
    if (RUNCOM.IPINIT(k) != 0) {
      const ExpandedInitialValues values(ListStore.word, RUNCOM.IPINIT(k));
      for (int e = 1; e <= values.Count(); ++e) lower(values.ValueCode(e));
    }
  }
  const int first = FSTCON() - FSTREG() + 1;
  for (int r = first; r <= RUNCOM.registerCount; ++r) VV(r - gap) = VV(r);
  for (int r = std::max(RUNCOM.registerCount - gap + 1, first - gap); r <= RUNCOM.registerCount; ++r) VV(r) = 0.0;
  RUNCOM.registerCount -= gap;
}

// Extra-real references 2B + j become the codes of the entries that the extra reals take behind
// the pool.
void FinalCodePass::ExtraRealReferences() {
  nvv0_ = RUNCOM.registerCount;
  // Entry j of the coefficient store is coded 2B + j; an AC source's word takes any code above 2B.
  const int firstCoefficient = CoefficientCode(1), firstState = StateSlotCode(kDelaySlotKind);
  auto move = [&](int& c, bool aboveOnly) {
    if (c >= firstCoefficient && (aboveOnly || c < firstState)) c = RegisterCode(nvv0_ + c - CoefficientCode(0));
  };
  if (RUNCOM.NAC > 0) {
    const AcSourceList sources(ListStore.word, RUNCOM.NAC);
    for (int e = 1; e <= sources.Count(); ++e) {
      move(sources.Entry(e).Value(1), true);
      move(sources.Entry(e).Value(2), true);
    }
  }
  ForEachPostList([&](int k) {
    const PostProcessingBlock block(ListStore.word, k);
    for (int i = 1; i <= block.CodeLength(); ++i) move(block.Code(i), false);
  });
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.INITL(k) == 0) continue;
    const InitialValueList values(ListStore.word, RUNCOM.INITL(k));
    for (int e = 1; e <= values.Count(); ++e) move(values.ValueCode(e), false);
  }
}

bool FinalCodePass::AppendExtraReals() {
  const int n = CoefficientStore.count;
  // The three reals of the first-reals record come behind them in any case.
  if (RUNCOM.registerCount + std::max(n, 0) + 3 > NWWREL) return Fail(kExtraReals);
  for (int j = 1; j <= n; ++j) VV(RUNCOM.registerCount + j) = CoefficientStore.value(j);
  RUNCOM.registerCount += std::max(n, 0);
  return true;
}

// The compiled description (words 3 to the old fill position) moves behind the function code.
bool FinalCodePass::MoveDescription() {
  const int shift = RUNCOM.rangeTop(1) + KFTOP - 2;
  auto grow = [&](int& position) { position += position < 0 ? -shift : shift; };
  if (RUNCOM.IPCON > 0) {
    const ParameterStatementList parameters(KK, RUNCOM.IPCON);
    for (int e = 1; e <= parameters.Count() + 1; ++e) grow(parameters.RecordPosition(e));
  }
  if (RUNCOM.IPCOMP > 0) {
    const ComponentList components(KK, RUNCOM.IPCOMP);
    for (int e = 1; e <= components.Count() + 1; ++e) grow(components.Entry(e));
  }
  if (static_cast<long>(shift) + oldFill_ >= NWWCOD) return Fail(kShiftedCode);
  if (RUNCOM.IPCON > 0) RUNCOM.IPCON += shift;
  if (RUNCOM.IPCOMP > 0) RUNCOM.IPCOMP += shift;
  for (int p = oldFill_; p >= 3; --p) KK(p + shift) = KK(p);
  RUNCOM.KKUSED = shift + oldFill_;
  return true;
}

// The function table at the start of KK and the function code behind it; a compiled function's
// entry and the first word of its head (its closing position, sign kept) move with the code.
bool FinalCodePass::FunctionTable() {
  const int lstfun = RUNCOM.rangeTop(1);
  if (static_cast<long>(KFTOP) + lstfun >= NWWCOD) return Fail(kFunctionCode);
  for (int j = 1; j <= KFTOP; ++j) KK(lstfun + j) = KF(j);
  std::vector<bool> moved(static_cast<std::size_t>(KFTOP) + 1, false);
  for (int i = 1; i <= lstfun; ++i) {
    int entry = KFADR(i);
    if (i > RUNCOM.NSTF && entry > 0 && entry <= KFTOP) {
      if (!moved[static_cast<std::size_t>(entry)]) {
        int& closing = FunctionHead(KK, lstfun + entry).ClosingWord();
        closing += closing < 0 ? -lstfun : lstfun;
        moved[static_cast<std::size_t>(entry)] = true;
      }
      entry += lstfun;
    }
    KK(i) = entry;
  }
  return true;
}

// Positions into the control code become positions in KK, where it goes behind the description.
void FinalCodePass::RelocateControlCode() {
  const int by = RUNCOM.KKUSED;
  WordTable store = ListStore.word;
  auto move = [&](int& position) {
    if (position != 0) position += by;
  };
  if (RUNCOM.IPPATH > 0) {
    const PathListView paths(store, RUNCOM.IPPATH);
    for (int i = 1; i <= paths.Count() + 1; ++i) move(paths.Start(i));
    move(RUNCOM.IPPATH);
  }
  if (RUNCOM.IPSYS > 0) {
    const SystemVariableList variables(store, RUNCOM.IPSYS);
    for (int v = 0; v <= variables.Count() + 1; ++v) move(variables.Start(v));
    move(RUNCOM.IPSYS);
  }
  if (RUNCOM.NAC > 0) move(RUNCOM.NAC);
  for (int k = 1; k <= kOutputSlots; ++k) {
    move(RUNCOM.IPOUT(k));
    if (RUNCOM.IPDUMP(k) != 0) {
      const DumpLists dumps(store, RUNCOM.IPDUMP(k));
      for (int f = 1; f <= DumpLists::kFiles; ++f) move(dumps.ListPosition(f));
      move(RUNCOM.IPDUMP(k));
    }
    move(RUNCOM.IPDET(k));
    if (k <= kAnalysisKinds) {
      move(RUNCOM.IPPOST(1, k));
      move(RUNCOM.IPPOST(4, k));
    }
  }
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    move(RUNCOM.IPINIT(k));
    move(RUNCOM.INITL(k));
    move(RUNCOM.IPSWEP(1, k));
    move(RUNCOM.IPACC(1, k));
  }
  move(RUNCOM.IPCOME(1));
  for (int b = 1; b <= std::min(BlocTable.count, kMaxBlocs); ++b) move(BlocTable.listPosition(b));
}

bool FinalCodePass::AppendControlCode() {
  const int n = ListStore.count;
  if (n > NWWCOD - 2 - RUNCOM.KKUSED) return Fail(kControlCode);
  for (int j = 1; j <= n; ++j) KK(RUNCOM.KKUSED + j) = ListStore.word(j);
  RUNCOM.KKUSED += n;
  return true;
}

// The NFL record: where the three first reals of the transient interval record stand in VV.
void FinalCodePass::FirstRealsRecord() {
  RUNCOM.NFL = RUNCOM.KKUSED + 1;
  const int first = ++RUNCOM.registerCount;
  KK(RUNCOM.NFL) = first;
  KK(RUNCOM.NFL + 1) = 1;
  RUNCOM.KKUSED += 2;
  for (int j = 0; j < 3; ++j) VV(first + j) = AnalysisInterval(kTransientKind).Word(1 + j);
  RUNCOM.registerCount += 2;
}

void FinalCodePass::SweepsAndDcTime() {
  for (int k = 1; k <= kAnalysisKinds; ++k) {
    if (RUNCOM.IPSWEP(1, k) != 0) RUNCOM.IPSWEP(3, k) += RUNCOM.registerCount;
    // Without a TIME of its own, DC evaluates at the start of the analyses that follow it; an AC
    // range holds frequencies, no time, so an operating point before it stays at its own TIME.
    if (RUNCOM.dcIndependentGiven == 0 && RUNCOM.KOMAND(k) > 0 && k != kAcKind)
      AnalysisInterval(kDcKind).Start() = AnalysisInterval(k).Start();
  }
}

bool FinalCodePass::AppendRunReals() {
  if (xreals_.empty()) return true;
  const int n = static_cast<int>(std::lround(xreals_[0]));
  if (n <= 0) return true;
  if (RUNCOM.registerCount + n >= NWWREL || n >= static_cast<int>(xreals_.size())) return Fail(kRunReals);
  for (int j = 1; j <= n; ++j) VV(RUNCOM.registerCount + j) = xreals_[static_cast<std::size_t>(j)];
  RUNCOM.registerCount += n;
  return true;
}

// Words 8 to 13 of the display items 1 to 5 of every slot are the display's settings. The display
// table itself stays: the video records are built from it afterwards.
void FinalCodePass::DisplaySettings() {
  for (int slot = 1; slot <= kOutputSlots; ++slot)
    for (int r = 1; r <= kDisplayEntries; ++r)
      for (int a = 8; a <= kDisplayEntryWords; ++a) VDOSET(a - 7, r, slot) = DisplayTable.Word(a, r, slot);
}

// The coefficient word of a stamp becomes its VV code, every user bloc names its number, and a
// component that names another one of its path takes that one's branch current.
void FinalCodePass::CompleteComponents() {
  const ComponentList components(KK, RUNCOM.IPCOMP);
  if (!components.Exists()) return;
  const int n = components.Count();
  int blocs = 0;
  for (int i = 1; i <= n; ++i) {
    const ComponentRecord r = components.Record(i);
    const int kind = r.Kind();
    if (kind == kTypeStamp || kind == kTypeStampDerivative) {
      components.Stamp(i).CoefficientWord() += nvv0_;
    } else if (kind == kTypeUserBloc) {
      // The bloc's words after its variable codes: the first register code is its number.
      ++blocs;
      const int words = components.RecordEnd(i) - r.Position();
      for (int w = ComponentRecord::kConnectionAt; w <= words; ++w)
        if (!IsBelowRegisters(r.Word(w))) {
          r.Word(w) = RegisterCode(blocs);
          break;
        }
    }
  }
  // The first component of each (path, name) with a name of its own.
  std::unordered_map<std::string, int> byText;
  for (int i = 1; i <= n; ++i) {
    const ComponentRecord r = components.Record(i);
    if (r.NameSlot() <= 0) continue;
    byText.try_emplace(std::to_string(r.Path()) + ":" + SlotText(r.NameSlot()), i);
  }
  for (int i = 1; i <= n; ++i) {
    const ComponentRecord r = components.Record(i);
    const int kind = r.Kind();
    if (kind < kTypeL || kind > kTypeE || r.NameSlot() >= 0) continue;
    auto found = byText.find(std::to_string(r.Path()) + ":" + SlotText(-r.NameSlot()));
    if (found != byText.end()) r.Connection(3) = components.Record(found->second).Connection(3);
  }
}

bool FinalCodePass::Steps(int& regbase) {
  oldFill_ = std::clamp(KK(2), 2, NWWCOD);
  if (!ReservePostVariables(regbase) || !PostFunctions()) return false;
  CloseRegisterGap();
  ExtraRealReferences();
  if (!AppendExtraReals() || !MoveDescription() || !FunctionTable()) return false;
  RelocateControlCode();
  if (!AppendControlCode()) return false;
  FirstRealsRecord();
  SweepsAndDcTime();
  if (!AppendRunReals()) return false;
  DisplaySettings();
  CompleteComponents();
  return true;
}

void FinalCodePass::Run(int& regbase) {
  TraceScope trace("TERMIN");
  if (!Steps(regbase)) ERRMSG(error_, kFinalCodeMessages[error_], " ");
}

}  // namespace

void TERMIN(std::span<const double> xreals, int& regbase) {
  FinalCodePass pass(xreals);
  pass.Run(regbase);
}

void PSTBND(int regbase) {
  TraceScope trace("PSTBND");
  if (!BindPostVariables(KK, regbase, true)) ERRMSG(kPostTable, kFinalCodeMessages[kPostTable], " ");
}

}  // namespace tirmex
