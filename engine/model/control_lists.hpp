#pragma once
// The lists of the control code, named word by word: while the description is compiled they live
// in the compiler's list store, after the final code pass in KK behind the compiled description.
// A view holds the store and the list's position and reads every word through the store's checked
// index; the final code pass, the current sensing and the renumbering read the lists only through
// these views.
#include <algorithm>
#include <cstdlib>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// One store of 1-based integer words (KK or the list store).
class WordTable {
 public:
  template <long N, int Message>
  WordTable(Table<int, 1, N, Message>& table)  // NOLINT: every table of words is a store
      : data_(table.Data()), size_(N), message_(Message) {}
  int& operator()(long i) const {
    if (!Holds(i)) {
      ReportTableOverrun(message_);
      static int scratch;
      scratch = 0;
      return scratch;
    }
    return data_[i - 1];
  }
  bool Holds(long i) const { return i >= 1 && i <= size_; }
  long Size() const { return size_; }

 private:
  int* data_;
  long size_;
  int message_;
};

// Where the control code is: in the list store while the description is compiled, in KK once the
// final code pass has moved it (RUNCOM.KKUSED is set from then on).
inline WordTable ControlCodeStore() {
  return RUNCOM.KKUSED > 0 ? WordTable(KK) : WordTable(ListStore.word);
}

// What every list shares: its store, its head position and word w counted from the head (word 1).
class ListView {
 public:
  ListView(WordTable store, int head) : store_(store), head_(head) {}
  int Head() const { return head_; }
  bool Exists() const { return head_ > 0 && store_.Holds(head_); }
  int& Word(long w) const { return store_(head_ + w - 1); }
  int& At(long position) const { return store_(position); }

 protected:
  WordTable store_;
  int head_;
};

// The model paths (IPPATH): the count n, then n + 1 positions of the path records (the last one
// just past the last record). A path record: the name slot of the path's model, then the name
// slots of its model references, outermost first.
class PathListView : public ListView {
 public:
  using ListView::ListView;
  int Count() const { return Word(1); }
  int& Start(int path) const { return Word(1 + path); }  // path 1 .. n + 1
  int Levels(int path) const { return Start(path + 1) - Start(path) - 1; }
  int ModelSlot(int path) const { return At(Start(path)); }
  int ReferenceSlot(int path, int level) const { return At(Start(path) + level); }  // level 1 outermost
};

// The system variables (IPSYS): the count n, then n + 2 positions: the start of the name pairs of
// variable v (v = 0, the reference node, to n) and the end of the last. A name pair: the code
// kind x B + model path (negative where the name is not defined there), then the name slot.
class SystemVariableList : public ListView {
 public:
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& Start(int v) const { return Word(2 + v); }  // v = 0 .. n + 1
  int Pairs(int v) const { return (Start(v + 1) - Start(v)) / 2; }
  int& PairCode(int v, int e) const { return At(Start(v) + 2 * (e - 1)); }
  int& PairSlot(int v, int e) const { return At(Start(v) + 2 * (e - 1) + 1); }
};

// An output-code list (IPOUT of an output slot, a dump file's list, a bloc's list): the count word
// (a dump list carries its dump mode in the ten-thousands), seven reserved words, then the items.
// A bloc's list has no reserved words.
class OutputItems : public ListView {
 public:
  static constexpr int kHeadWords = 8;
  static constexpr int kDumpModeScale = 10000;
  OutputItems(WordTable store, int head, int headWords = kHeadWords) : ListView(store, head), headWords_(headWords) {}
  int& CountWord() const { return Word(1); }
  int Count() const { return CountWord() % kDumpModeScale; }
  void SetCount(int n) const { CountWord() = CountWord() / kDumpModeScale * kDumpModeScale + n; }
  int FirstItem() const { return head_ + headWords_; }

 private:
  int headWords_;
};

// One output item: type word, path word, first and second argument, the code, the second code and
// the flags (256 x sensitivity parameter, 128 SEN, the column mask). A group (type 100 or more)
// keeps three words; a CONNEX item (type 8) holds its count M in word 5 and the codes after it.
class OutputEntryView : public ListView {
 public:
  static constexpr int kWords = 7;
  static constexpr int kGroupWords = 3;
  static constexpr int kGroup = 100;
  static constexpr int kConnex = 8;
  static constexpr int kCurrentSensing = 256;  // flags of a current that an output senses
  using ListView::ListView;
  int& TypeWord() const { return Word(1); }
  // The output type without the display marks (B x marks) and the AC column (1000 x column).
  int Type() const { return std::abs(TypeWord()) % RUNCOM.CodeBoundary % 1000; }
  // The type with the sign of the type word.
  int SignedType() const { return TypeWord() < 0 ? -Type() : Type(); }
  int& PathWord() const { return Word(2); }
  int& NameSlot() const { return Word(3); }
  int& Second() const { return Word(4); }
  int& Code() const { return Word(5); }
  int& SecondCode() const { return Word(6); }
  int& Flags() const { return Word(7); }
  int Length() const {
    const int type = Type();
    if (type >= kGroup) return kGroupWords;
    if (type == kConnex) return 5 + std::max(Code(), 0);
    return kWords;
  }
};

// The dump files of an output slot (IPDUMP): the number of dump lists, then the positions of up to
// three.
class DumpRecord : public ListView {
 public:
  static constexpr int kLists = 3;
  using ListView::ListView;
  int Count() const { return Word(1); }
  int& List(int f) const { return Word(1 + f); }
};

// The real-time display of an output slot (IPVDO): the row count, then rows of 13 words (row 1 the
// independent variable, the curves after it), each an output item in its first seven words.
class VideoRecord : public ListView {
 public:
  static constexpr int kRowWords = 13;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int Row(int r) const { return head_ + 1 + kRowWords * (r - 1); }
};

// The events of a transient or periodic section (IPDET): the count, then records of 16 words; the
// variables of the two sides stand in words 8, 9, 15 and 16.
class EventEntries : public ListView {
 public:
  static constexpr int kWords = 16;
  static constexpr int kVariableWords[4] = {8, 9, 15, 16};
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& EntryWord(int e, int w) const { return Word(1 + kWords * (e - 1) + w); }
};

// The initial values that $INI gives an analysis (INITL): the count, then pairs (variable code,
// value code).
class InitialValuePairs : public ListView {
 public:
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& Variable(int e) const { return Word(2 * e); }
  int& ValueCode(int e) const { return Word(2 * e + 1); }
};

// The initial values of the networks' INIT_ statements after the model expansion (IPINIT): the
// count, then triples (model path, variable number or name slot, value code).
class InitialValueTriples : public ListView {
 public:
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& Path(int e) const { return Word(2 + 3 * (e - 1)); }
  int& Variable(int e) const { return Word(3 + 3 * (e - 1)); }
  int& ValueCode(int e) const { return Word(4 + 3 * (e - 1)); }
};

// The AC sources (NAC): the count, then entries of 7 words; words 3 to 5 variables or nodes,
// words 6 and 7 component numbers or extra-real references.
class AcSourceEntries : public ListView {
 public:
  static constexpr int kWords = 7;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& EntryWord(int e, int w) const { return Word(1 + kWords * (e - 1) + w); }
};

// A bloc's list (IPBLOC): the count, then entries of 7 words (word 1 the kind: positive, or -2 / -5
// for a component's current; word 5 the variable or the component).
class BlocEntries : public ListView {
 public:
  static constexpr int kWords = 7;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& EntryWord(int e, int w) const { return Word(1 + kWords * (e - 1) + w); }
};

// The spectrum outputs (IPFFT): the count, then entries of 7 words (word 1 the signed kind).
class SpectrumList : public ListView {
 public:
  static constexpr int kWords = 7;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& EntryWord(int e, int w) const { return Word(1 + kWords * (e - 1) + w); }
};

// A post-processing statement list (IPPOST(1, k)): the count n, then n words; statements end with
// -5 and begin with their head word.
class PostStatementList : public ListView {
 public:
  static constexpr int kSeparator = -5;
  using ListView::ListView;
  int Count() const { return Word(1); }
  int& Statement(int i) const { return Word(1 + i); }  // i = 1 .. n
};

// The post-processing branch references (IPPOST(4, k)): the number of words, then pairs
// (component number, statement word).
class PostReferenceList : public ListView {
 public:
  using ListView::ListView;
  int Words() const { return Word(1); }
  int& Component(int e) const { return Word(2 * e); }
  int& StatementWord(int e) const { return Word(2 * e + 1); }
};

// The component list (IPCOMP): the count n, then n + 1 record positions (the last one just past
// the last record; a negative position marks a secondary record). Record i spans the words from
// its position to the next one; its last word is the code of the register that takes its value.
class ComponentListView : public ListView {
 public:
  // Words of a component record: type word, model path, name slot, the three connection words
  // (nodes A and B and the branch current; for "%" the defined variable first), their copies, the
  // value word (the register of the constant factor, 0 for 1.0), and a function part: function
  // number, argument count, the argument codes.
  static constexpr int kTypeAt = 1, kPathAt = 2, kNameAt = 3, kValueAt = 10, kFunctionAt = 11,
                       kArgumentCountAt = 12;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int& Entry(int i) const { return Word(1 + i); }  // i = 1 .. n + 1
  int Start(int i) const { return std::abs(Entry(i)); }
  int End(int i) const { return std::abs(Entry(i + 1)); }  // just past the record
  ListView Record(int i) const { return ListView(store_, Start(i)); }
  int& LastWord(int i) const { return At(End(i) - 1); }
  bool HasFunctionPart(int i) const { return End(i) - 1 > Start(i) + kValueAt; }
};

}  // namespace tirmex
