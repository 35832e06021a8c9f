#pragma once
// Record views: the records that the compiler writes and the model processing, the solvers and the
// analyses read, named word by word. A view is a small value: the store the record lives in (the
// code register KK, the function code KF, or the compiler's list store) and the record's position.
// Every word is read and written through the store's own checked index, so a damaged position
// records the store's limit message and touches a scratch word, never memory outside the store.
// Nobody outside this header counts offsets into these records.
#include <algorithm>
#include <cstdlib>

#include "engine/frame/component_types.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/function_code.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// One store of 1-based integer words. A quiet store reads 0 outside the table and records nothing:
// the error report and the output coder read records that an error may have left half written.
class WordStore {
 public:
  template <long Lo, long Hi, int Message>
  WordStore(Table<int, Lo, Hi, Message>& table)  // NOLINT: every table of words is a store
      : table_(&table), word_(&Checked<Lo, Hi, Message>), inside_(&Inside<Lo, Hi, Message>) {}
  template <long Lo, long Hi, int Message>
  static WordStore Quiet(Table<int, Lo, Hi, Message>& table) {
    WordStore store(table);
    store.word_ = &Unreported<Lo, Hi, Message>;
    return store;
  }
  int& operator()(long i) const { return word_(table_, i); }
  bool Holds(long i) const { return inside_(i); }

 private:
  template <long Lo, long Hi, int Message>
  static int& Checked(void* table, long i) {
    return (*static_cast<Table<int, Lo, Hi, Message>*>(table))(i);
  }
  template <long Lo, long Hi, int Message>
  static int& Unreported(void* table, long i) {
    if (!Table<int, Lo, Hi, Message>::InRange(i)) {
      static int scratch;
      scratch = 0;
      return scratch;
    }
    return (*static_cast<Table<int, Lo, Hi, Message>*>(table))(i);
  }
  template <long Lo, long Hi, int Message>
  static bool Inside(long i) {
    return Table<int, Lo, Hi, Message>::InRange(i);
  }
  void* table_;
  int& (*word_)(void*, long);
  bool (*inside_)(long);
};

// What every view shares: its store, its position and word w of the record (word 1 at the position).
class RecordView {
 public:
  RecordView(WordStore store, int position) : store_(store), position_(position) {}
  int Position() const { return position_; }
  int& Word(int w) const { return store_(static_cast<long>(position_) + w - 1); }
  // Whether words 1 to count of the record lie inside the store.
  bool Holds(int count) const {
    return store_.Holds(position_) && store_.Holds(static_cast<long>(position_) + count - 1);
  }

 protected:
  WordStore store_;
  int position_;
};

// ---------------------------------------------------------------------------------------------
// Component records after the model expansion, listed by the component list at IPCOMP.

// A component record: its type word, model path and name, the three connection words (node A,
// node B and the branch-current variable; for "%" the defined variable first), their copies, the
// value word (the register code of the constant factor, 0 for 1.0), and a function part (function
// number, argument count, argument codes). The record's last word, which the component list
// bounds, is the register code that receives the component's value. Kinds 30, 50 and 51 hold their
// variable codes from word 4 on instead (Word).
class ComponentRecord : public RecordView {
 public:
  // Where the words stand, for the model expansion that assembles records before they reach KK.
  static constexpr int kTypeAt = 1, kPathAt = 2, kNameAt = 3, kConnectionAt = 4, kConnections = 3,
                       kValueAt = 10, kFunctionAt = 11, kArgumentCountAt = 12;
  ComponentRecord(WordStore store, int position) : RecordView(store, position) {}
  int& TypeWord() const { return Word(kTypeAt); }
  int Kind() const { return TypeKind(TypeWord()); }
  int& Path() const { return Word(kPathAt); }      // model path index, 0 at the top level
  int& NameSlot() const { return Word(kNameAt); }  // negative: the name of another component of the path
  int& Connection(int k) const { return Word(kConnectionAt - 1 + k); }
  int& ConnectionCopy(int k) const { return Word(kConnectionAt - 1 + kConnections + k); }
  int& ValueWord() const { return Word(kValueAt); }
  int& FunctionNumber() const { return Word(kFunctionAt); }
  int& ArgumentCount() const { return Word(kArgumentCountAt); }
  int& Argument(int i) const { return Word(kArgumentCountAt + i); }
  // Where the value word stands in the store (the analyses step a swept value there).
  int ValueWordPosition() const { return position_ + kValueAt - 1; }
};

class StampRecord;

// The component list: a count n, then n + 1 record positions (the last one just past the last
// record); a negative position marks a record that the output coder passes over.
class ComponentList : public RecordView {
 public:
  explicit ComponentList(WordStore store = KK, int head = RUNCOM.IPCOMP) : RecordView(store, head) {}
  bool Exists() const { return position_ > 0 && store_.Holds(position_); }
  int& Count() const { return Word(1); }
  int& Entry(int i) const { return Word(1 + i); }
  bool Skipped(int i) const { return Entry(i) < 0; }
  int RecordPosition(int i) const { return std::abs(Entry(i)); }
  ComponentRecord Record(int i) const { return ComponentRecord(store_, RecordPosition(i)); }
  // The position after record i: its last word, the value code, is the word before.
  int RecordEnd(int i) const { return std::abs(Entry(i + 1)); }
  int& LastWord(int i) const { return store_(static_cast<long>(RecordEnd(i)) - 1); }
  // Whether record i goes on past its value word with a function part.
  bool HasFunctionPart(int i) const { return RecordEnd(i) - 1 > RecordPosition(i) + ComponentRecord::kValueAt; }
  // Record i read as a matrix stamp (kinds 50 and 51).
  inline StampRecord Stamp(int i) const;
};

// A parameter that $CON computes from an expression (in the parameter statement register KQ while
// the description is compiled, in the $CON list at IPCON after the model expansion): two reserved
// words, the parameter's name slot, the register code that receives its value, the code of a
// register that scales it (DOWN for a negated matrix element; 0 for none), the function number,
// its argument count and the argument codes.
class ParameterStatement : public RecordView {
 public:
  static constexpr int kHeadWords = 7;
  ParameterStatement(WordStore store, int position) : RecordView(store, position) {}
  int& NameSlot() const { return Word(3); }
  int& Target() const { return Word(4); }
  int& Scale() const { return Word(5); }
  int& FunctionNumber() const { return Word(6); }
  int& ArgumentCount() const { return Word(7); }
  int& Argument(int i) const { return Word(7 + i); }
};

// The $CON list at IPCON: the count n, then n + 1 record positions (the last one just past the last
// record), then the records.
class ParameterStatementList : public RecordView {
 public:
  explicit ParameterStatementList(WordStore store = KK, int head = RUNCOM.IPCON) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  int& RecordPosition(int i) const { return Word(1 + i); }
  ParameterStatement Record(int i) const { return ParameterStatement(store_, RecordPosition(i)); }
};

// ---------------------------------------------------------------------------------------------
// Branch records as the network decoders leave them for the model expansion (one per entry of the
// component-name range, at the position its II word holds).

// A component branch: the type word, its nodes (the kind tells how many, NodesOf), the value
// word, the function number, its argument count and the argument codes. The decoders follow a
// record of a kind below 22 with its component code, the word after the last argument.
class BranchRecord : public RecordView {
 public:
  BranchRecord(WordStore store, int position, int nodes) : RecordView(store, position), nodes_(nodes) {}
  // Nodes before the value word by kind (-1: the words up to the first register code, counted).
  static constexpr int NodesOf(int kind) {
    if (kind == kTypeVariable || kind == kTypeAssignment || kind == kTypeCondition) return 1;
    if ((kind >= kTypeR && kind <= kTypeE) || kind == kTypeReciprocalG ||
        (kind >= kTypeExplicitDefinition && kind < kTypeCondition))
      return 3;
    if (kind == kTypeM) return 2;
    if (kind == kTypeUserBloc || kind == kTypeStamp || kind == kTypeStampDerivative) return -1;
    return 0;
  }
  int Nodes() const { return nodes_; }
  int& TypeWord() const { return Word(1); }
  int& Node(int k) const { return Word(1 + k); }
  int& ValueWord() const { return Word(nodes_ + 2); }
  int& FunctionNumber() const { return Word(nodes_ + 3); }
  int& ArgumentCount() const { return Word(nodes_ + 4); }
  int& Argument(int i) const { return Word(nodes_ + 4 + i); }
  // Words of the record without a function part.
  int PlainLength() const { return nodes_ + 2; }
  // Words of the record with a function part of n arguments.
  int LengthWith(int n) const { return nodes_ + 4 + n; }

 private:
  int nodes_;
};

// A model instance (type word 100 + m, or a C or G naming stamp m, StampReference): the actual codes
// of the model's local variables follow in order, the external nodes first.
class InstanceRecord : public RecordView {
 public:
  InstanceRecord(WordStore store, int position) : RecordView(store, position) {}
  int& TypeWord() const { return Word(1); }
  int Model() const { return ReferencedModel(TypeWord()); }
  int& Actual(int k) const { return Word(1 + k); }
};

// The jump record of an IF construct (kind 21, three words): the jump word receives -(B + the
// number of components it jumps over) once the construct's next part is known; the third word
// stays 0.
class JumpRecord : public RecordView {
 public:
  static constexpr int kWords = 3;
  JumpRecord(WordStore store, int position) : RecordView(store, position) {}
  int& TypeWord() const { return Word(1); }
  int& JumpWord() const { return Word(2); }
  int& Spare() const { return Word(3); }
  int Jump() const { return tirmex::JumpLength(JumpWord()); }
  void SetJump(int components) const { JumpWord() = tirmex::JumpWord(components); }
};

// The INIT_ statements of a body: type word 90 + the analysis kind, then triples (target kind,
// variable, value code); a target kind below 4 (1 a node, 2 a branch current, 3 a "%" variable)
// comes with a local variable code, any other value is the target itself (a component).
class InitialValuesRecord : public RecordView {
 public:
  static constexpr int kEntryWords = 3;
  InitialValuesRecord(WordStore store, int position) : RecordView(store, position) {}
  int& TypeWord() const { return Word(1); }
  int AnalysisKind() const { return InitialValuesKind(TypeWord()); }
  int& Target(int e) const { return Word(2 + kEntryWords * (e - 1)); }
  int& Variable(int e) const { return Word(3 + kEntryWords * (e - 1)); }
  int& ValueCode(int e) const { return Word(4 + kEntryWords * (e - 1)); }
};

// The header block of a model body, or of a matrix stamp (a model of one coefficient matrix), where
// the body's last component-name entry points. Its first words are held below -B (so that the
// expansion knows the block from a branch): the parameter count, the external nodes, the local
// variables of an instance, the first slot of the parameter defaults (0: none), the variables that
// every copy creates anew, the threshold references of the body; from word 7 the parameters'
// kinds, 2 bits each, seven to a word, lowest first.
class ModelHeader : public RecordView {
 public:
  static constexpr int kParametersAt = 1, kNodesAt = 2, kLocalsAt = 3, kDefaultsAt = 4, kCopiesAt = 5,
                       kThresholdsAt = 6, kFirstKindWord = 7;
  static constexpr int kCountWords = 6;
  ModelHeader(WordStore store, int position) : RecordView(store, position) {}
  static bool IsHeader(WordStore store, int position) {
    return position >= 1 && store.Holds(position) && store.Holds(position + 1) && IsCountWord(store(position)) &&
           IsCountWord(store(position + 1));
  }
  int ParameterCount() const { return CountOfWord(Word(kParametersAt)); }
  int ExternalNodes() const { return CountOfWord(Word(kNodesAt)); }
  int LocalVariables() const { return CountOfWord(Word(kLocalsAt)); }
  int DefaultSlot() const { return Word(kDefaultsAt) == 0 ? 0 : CountOfWord(Word(kDefaultsAt)); }
  int CopyVariables() const { return CountOfWord(Word(kCopiesAt)); }
  // The threshold references of the body; a stamp's header leaves the word 0.
  int ThresholdReferences() const {
    return IsCountWord(Word(kThresholdsAt)) ? CountOfWord(Word(kThresholdsAt)) : 0;
  }
  int ArgumentKind(int k) const { return (Word(kFirstKindWord + (k - 1) / 7) >> (2 * ((k - 1) % 7))) & 3; }
  void SetParameterCount(int n) const { Word(kParametersAt) = CountWord(n); }
  void SetExternalNodes(int n) const { Word(kNodesAt) = CountWord(n); }
  void SetLocalVariables(int n) const { Word(kLocalsAt) = CountWord(n); }
  void SetDefaultSlot(int slot) const { Word(kDefaultsAt) = CountWord(slot); }
  void SetCopyVariables(int n) const { Word(kCopiesAt) = CountWord(n); }
  void SetThresholdReferences(int n) const { Word(kThresholdsAt) = CountWord(n); }
};

// The record of a matrix stamp (kinds 50 and 51) of the given length: its m variable codes, then the
// coefficient word (the first coefficient of the m x m matrix, stored by rows: B + its entry of
// the coefficient store as the compiler leaves it, the VV code after the end of input) and the last
// word. Before the expansion the codes follow the type word and the last word holds m + 1
// (length m + 3); after it the record has its path and name words before the codes and m reserved
// words after them. The coefficient word is the one before the last in both.
class StampRecord : public RecordView {
 public:
  StampRecord(WordStore store, int position, int length) : RecordView(store, position), length_(length) {}
  int& TypeWord() const { return Word(1); }
  int& Variable(int i) const { return Word(1 + i); }  // before the expansion
  int& CoefficientWord() const { return Word(length_ - 1); }
  int& LastWord() const { return Word(length_); }
  int Length() const { return length_; }

 private:
  int length_;
};

StampRecord ComponentList::Stamp(int i) const {
  return StampRecord(store_, RecordPosition(i), RecordEnd(i) - RecordPosition(i));
}

// ---------------------------------------------------------------------------------------------
// Compiled functions (in KF while the description is compiled, in KK after the post-input
// processing): the head at the position the function table holds.

// A function head: the position of the body's closing word (negative for a procedure with output
// arguments), the type word (argument count + the dependence flags), the packed base-4 kinds of the
// further argument slots (state slots, placeholders), and for a procedure one kind word per slot
// from slot 0 (100 or more: an output argument). The body follows.
class FunctionHead : public RecordView {
 public:
  static constexpr int kHeadWords = 3;
  static constexpr int kOutputArgument = 100;  // a slot kind word from here on: an output argument
  FunctionHead(WordStore store, int position) : RecordView(store, position) {}
  // The further argument slots that packed kinds describe: their base-4 digits (8 at most).
  static constexpr int SlotDigits(int kinds) {
    if (kinds <= 0) return 0;
    long limit = 4;
    for (int j = 1; j <= 8; ++j, limit *= 4)
      if (kinds < limit) return j;
    return 8;
  }
  int& ClosingWord() const { return Word(1); }
  int& TypeWord() const { return Word(2); }
  int& SlotKinds() const { return Word(3); }
  int& SlotKind(int s) const { return Word(4 + s); }
  bool Returns(int s) const { return SlotKind(s) >= kOutputArgument; }
  bool IsProcedure() const { return ClosingWord() < 0; }
  int End() const { return std::abs(ClosingWord()); }
  int SlotCount() const { return ArgumentCount() + SlotDigits(SlotKinds()); }
  // The first word of the body, after a procedure's kind words (one per slot, and one more).
  int BodyStart() const { return position_ + kHeadWords + (IsProcedure() ? SlotCount() + 1 : 0); }
  int ArgumentCount() const { return TypeWord() % kTypeKindModulus; }
  int Dependence() const { return TypeWord() / kTypeKindModulus; }  // 1 time, 2 frequency, 3 both
  bool DependsOnTime() const { return Dependence() % 2 == 1; }
  bool DependsOnFrequency() const { return Dependence() > 1; }
};

// ---------------------------------------------------------------------------------------------
// The lists of the analysis sections, in the compiler's list store.

// Output types of an output record's type word.
constexpr int kOutVoltage = 1, kOutCurrent = 2, kOutPercent = 3, kOutT = 4, kOutQ = 5;
constexpr int kOutComponent = 0, kOutBranch = 7, kOutConnex = 8, kOutRegister = 9, kOutGroup = 100;

// One output record: type word, path word (+ 1000000 x label number), first and second argument,
// then the items: code, second code, flags (128 SEN, 256 x sensitivity parameter, the column mask).
// A group (type of 100 or more) keeps three words: type, path and column mask; a CONNEX record
// holds its count in word 5 and the codes after it.
class OutputEntry : public RecordView {
 public:
  static constexpr int kWords = 7;
  static constexpr int kGroupWords = 3;
  static constexpr int kLabelScale = 1000000;  // of the path word
  static constexpr int kColumnScale = 1000;    // of the type word
  static constexpr int kParameterScale = 256;  // of the flags word
  static constexpr int kSenFlag = 128;
  // Where the codes stand, for the lists that move records word by word.
  static constexpr int kCodeAt = 5, kSecondCodeAt = 6;
  OutputEntry(WordStore store, int position) : RecordView(store, position) {}
  // The output type of a type word without its AC column.
  static int TypeWithoutColumn(int word) { return std::abs(word) % kColumnScale; }
  int& TypeWord() const { return Word(1); }
  // The output type, without the display marks (B x marks) and the AC column (1000 x column).
  int Type() const { return TypeWithoutColumn(std::abs(TypeWord()) % RUNCOM.CodeBoundary); }
  // The type with the sign of the type word (a component's current is -kOutCurrent).
  int SignedType() const { return TypeWord() < 0 ? -Type() : Type(); }
  int& PathWord() const { return Word(2); }
  int& First() const { return Word(3); }
  int& Second() const { return Word(4); }
  int& Code() const { return Word(kCodeAt); }
  int& SecondCode() const { return Word(kSecondCodeAt); }
  int& Flags() const { return Word(7); }
  int SensitivityParameter() const { return std::abs(Flags()) / kParameterScale; }
  int& ColumnMask() const { return Word(3); }  // of a group
  int& ConnexCount() const { return Word(kCodeAt); }
  int& ConnexCode(int i) const { return Word(kCodeAt + i); }
  int Length() const {
    const int type = Type();
    if (type >= kOutGroup) return kGroupWords;
    return type == kOutConnex ? kCodeAt + std::max(ConnexCount(), 0) : kWords;
  }
  OutputEntry Next() const { return OutputEntry(store_, position_ + Length()); }
};

// An output-code list (IPOUT of an output slot, or a dump file's list): the count word (a dump list
// carries its dump mode in the ten-thousands), seven reserved words (a dump list's second word is
// its interval type), then the records one after the other.
class OutputList : public RecordView {
 public:
  static constexpr int kHeadWords = 8;
  static constexpr int kDumpModeScale = 10000;
  OutputList(WordStore store, int head) : RecordView(store, head) {}
  int& CountWord() const { return Word(1); }
  int Count() const { return CountWord() % kDumpModeScale; }
  int DumpMode() const { return CountWord() / kDumpModeScale; }
  void SetCount(int n) const { CountWord() = DumpMode() * kDumpModeScale + n; }
  int& IntervalType() const { return Word(2); }
  OutputEntry First() const { return OutputEntry(store_, position_ + kHeadWords); }
  // Record k, found by walking the records before it.
  OutputEntry Record(int k) const {
    OutputEntry entry = First();
    for (int i = 1; i < k; ++i) entry = entry.Next();
    return entry;
  }
};

// The dump files of an output slot (IPDUMP): the count of files, then the positions of up to three
// output lists, one per file.
class DumpLists : public RecordView {
 public:
  static constexpr int kFiles = 3;
  DumpLists(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  int& ListPosition(int f) const { return Word(1 + f); }
  OutputList List(int f) const { return OutputList(store_, ListPosition(f)); }
};

// The variable list of a bloc (IPBLOC): the count, then output records of seven words without
// reserved head words.
class BlocList : public RecordView {
 public:
  BlocList(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  OutputEntry Record(int k) const { return OutputEntry(store_, position_ + 1 + OutputEntry::kWords * (k - 1)); }
};

// The event list of a transient or periodic section (IPDET): the count of records, then records
// of 16 words.
class EventRecord;
class EventList : public RecordView {
 public:
  EventList(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  inline EventRecord Record(int e) const;
};

// One side of an event: the time-derivative flag, the quantity kind (1 V, 2 I, 3 "%", 4 T, 5 Q; 0
// for a fixed value), the model path, the name slots of the two arguments and their variables
// (group numbers); a fixed value, MOD(TIME,p) or PERIOD(x):TIME holds its two codes in the words of
// the variables.
class EventSide : public RecordView {
 public:
  static constexpr int kWords = 7;
  EventSide(WordStore store, int position) : RecordView(store, position) {}
  int& Derivative() const { return Word(1); }
  int& QuantityKind() const { return Word(2); }
  int& Path() const { return Word(3); }
  int& NameSlot(int a) const { return Word(3 + a); }
  int& Variable(int a) const { return Word(5 + a); }
  int& Code(int a) const { return Word(5 + a); }
};

// An event record: the JUMP flag, the code of the step-size hint (0 none), the side before "=" and
// the side after it.
class EventRecord : public RecordView {
 public:
  static constexpr int kWords = 2 + 2 * EventSide::kWords;
  EventRecord(WordStore store, int position) : RecordView(store, position) {}
  int& Jump() const { return Word(1); }
  int& Hint() const { return Word(2); }
  EventSide Side(int s) const { return EventSide(store_, position_ + 2 + EventSide::kWords * (s - 1)); }
  // A time event of ZEROREF(TIME+x) or ZEROREF(TIME-x): TIME is the first side's code; the event
  // time's code stands in the second side's first word for TIME+x and x+TIME, and in the second
  // side's code for TIME-x and x-TIME.
  int& AddedTimeCode() const { return Side(2).Derivative(); }
  int& SubtractedTimeCode() const { return Side(2).Code(1); }
};

EventRecord EventList::Record(int e) const { return EventRecord(store_, position_ + 1 + EventRecord::kWords * (e - 1)); }

// The sources of the $SOU subsection of an AC section (NAC): the count, then 7-word entries: the
// component's number (a port: minus the port's number), its kind (J or E; negative when the two
// values are magnitude and angle), its three connection words (a port: its nodes), and the codes
// of the two values (real and imaginary part, or magnitude and angle).
class AcSource : public RecordView {
 public:
  static constexpr int kWords = 7;
  static constexpr int kConnections = 3;
  AcSource(WordStore store, int position) : RecordView(store, position) {}
  int& Component() const { return Word(1); }
  int& Kind() const { return Word(2); }
  int& Connection(int k) const { return Word(2 + k); }
  int& Value(int i) const { return Word(5 + i); }
};
class AcSourceList : public RecordView {
 public:
  AcSourceList(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  AcSource Entry(int e) const { return AcSource(store_, position_ + 1 + AcSource::kWords * (e - 1)); }
};

// A parameter list of $PAR (IPACC(1, k) of ACCEPT, IPSWEP(1, k) of the outer sweep levels, IPCOME(1)
// of the continuation): the count of (kind, code) pairs, then the pairs; kind 9 names a register
// entry by its code, any other kind a component by its number. An outer sweep level takes three
// pairs: its reference and two reserved.
class ParameterList : public RecordView {
 public:
  static constexpr int kSweepLevelPairs = 3;
  static constexpr int kRegisterEntry = 9;  // the kind of a pair that names a register entry
  ParameterList(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  int& Kind(int i) const { return Word(2 * i); }
  int& Code(int i) const { return Word(2 * i + 1); }
};

// The initial values that $INI gives one analysis kind (INITL): the count, then pairs (variable
// code, value code). A variable code of B + g names a group of variables: g = 1 to 5 for V*ALL,
// I*ALL, %*ALL, T*ALL and Q*ALL, kEveryVariableGroup for SYSVAR*ALL.
class InitialValueList : public RecordView {
 public:
  static constexpr int kEveryVariableGroup = 6;
  InitialValueList(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  int& Variable(int e) const { return Word(2 * e); }
  int& ValueCode(int e) const { return Word(2 * e + 1); }
};

// The initial values of the networks' INIT_ statements after the expansion (IPINIT): the count,
// then triples (model path, variable number or target, value code).
class ExpandedInitialValues : public RecordView {
 public:
  static constexpr int kEntryWords = 3;
  ExpandedInitialValues(WordStore store, int head) : RecordView(store, head) {}
  int& Count() const { return Word(1); }
  int& Path(int e) const { return Word(2 + kEntryWords * (e - 1)); }
  int& Variable(int e) const { return Word(3 + kEntryWords * (e - 1)); }
  int& ValueCode(int e) const { return Word(4 + kEntryWords * (e - 1)); }
};

// The post-processing block of an analysis kind, located by IPPOST: at its start S the number L of
// code words, the code, the end word -2B, then the reference list (its length R and R words: pairs
// of a branch and a parameter code). IPPOST also holds the register indexes of the first and the
// last variable that the subsection defined.
class PostProcessingBlock {
 public:
  // The block that IPPOST locates; the compiler names the start of the block it is writing.
  PostProcessingBlock(WordStore store, int kind) : PostProcessingBlock(store, kind, RUNCOM.IPPOST(1, kind)) {}
  PostProcessingBlock(WordStore store, int kind, int start) : store_(store), kind_(kind), start_(start) {}
  bool Exists() const { return start_ != 0; }
  int& Start() const { return RUNCOM.IPPOST(1, kind_); }
  int& FirstVariable() const { return RUNCOM.IPPOST(2, kind_); }
  int& LastVariable() const { return RUNCOM.IPPOST(3, kind_); }
  int& ReferenceHead() const { return RUNCOM.IPPOST(4, kind_); }
  int& CodeLength() const { return store_(start_); }
  int& Code(int i) const { return store_(static_cast<long>(start_) + i); }
  int& EndWord() const { return store_(static_cast<long>(start_) + CodeLength() + 1); }
  int& ReferenceWords() const { return store_(ReferenceHead()); }
  int& Reference(int i) const { return store_(static_cast<long>(ReferenceHead()) + i); }

 private:
  WordStore store_;
  int kind_;
  int start_;
};

// ---------------------------------------------------------------------------------------------
// The interval table of the run (OUTIME), by interval: start, stop, step, the logarithmic flag (a
// dump file: its points per decade), a word not written, the first and last period of a periodic
// output range (-2 when not given), with the interval type and the analysis kind.
constexpr int kIntervalFftGrid = 3;   // the spectrum's time grid of a periodic steady state
constexpr int kIntervalFile = 4;      // written to the interval file (negative: in ASCII)
constexpr int kIntervalPlain = 7;     // an output interval
constexpr int kIntervalDumpBase = 7;  // + dump slot 1 to 3: a dump file's interval
constexpr int kIntervals = 10;
constexpr double kEveryPeriod = -2.0;  // first/last period of an interval not bound to a period range
class OutputInterval {
 public:
  static constexpr int kStartAt = 1, kStopAt = 2, kStepAt = 3, kLogarithmicAt = 4, kFirstPeriodAt = 6,
                       kLastPeriodAt = 7;
  explicit OutputInterval(int n) : n_(n) {}
  int Number() const { return n_; }
  double& Start() const { return RUNCOM.OUTIME(n_, kStartAt); }
  double& Stop() const { return RUNCOM.OUTIME(n_, kStopAt); }
  double& Step() const { return RUNCOM.OUTIME(n_, kStepAt); }
  double& Logarithmic() const { return RUNCOM.OUTIME(n_, kLogarithmicAt); }
  double& FirstPeriod() const { return RUNCOM.OUTIME(n_, kFirstPeriodAt); }
  double& LastPeriod() const { return RUNCOM.OUTIME(n_, kLastPeriodAt); }
  int& Type() const { return RUNCOM.intervalTypes(n_); }
  int& Kind() const { return RUNCOM.INTVAL(n_); }

 private:
  int n_;
};

// The interval record of an analysis kind: the last TIME, FREQ or OMEGA statement of its $PAR
// (start, stop, step and the logarithmic flag; an OMEGA range is kept as its frequencies). A
// transient or periodic record moves on into the interval table; AC keeps its own.
class AnalysisInterval {
 public:
  explicit AnalysisInterval(int kind) : kind_(kind) {}
  double& Word(int w) const { return RUNCOM.intervalRecords(w, kind_); }
  double& Start() const { return Word(OutputInterval::kStartAt); }
  double& Stop() const { return Word(OutputInterval::kStopAt); }
  double& Step() const { return Word(OutputInterval::kStepAt); }
  double& Logarithmic() const { return Word(OutputInterval::kLogarithmicAt); }
  static constexpr int kWords = 4;

 private:
  int kind_;
};

}  // namespace tirmex
