#pragma once
// The control code's store and the lists of it that only the model processing reads. While the
// description is compiled the control code lives in the compiler's list store, after the final
// code pass in KK behind the compiled description. The records that the compiler writes for the
// analyses (component records, output lists, events, initial values, AC sources, blocs,
// post-processing blocks) are named in engine/frame/record_views.hpp; the lists here name the
// model paths, the system variables, the display rows and the spectrum outputs. Every view reads
// through the store's checked index.
#include <algorithm>
#include <cstdlib>

#include "engine/compiler/compiler.hpp"
#include "engine/frame/fixed_types.hpp"
#include "engine/frame/record_views.hpp"
#include "engine/frame/runcom.hpp"

namespace tirmex {

// One store of 1-based integer words (KK or the list store): the record views' store.
using WordTable = WordStore;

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

// The real-time display of an output slot (IPVDO): the row count, then rows of 13 words (row 1 the
// independent variable, the curves after it), each an output item in its first seven words.
class VideoRecord : public ListView {
 public:
  static constexpr int kRowWords = 13;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  int Row(int r) const { return head_ + 1 + kRowWords * (r - 1); }
};

// The spectrum outputs (IPFFT): the count, then output records of 7 words (word 1 the signed kind).
class SpectrumList : public ListView {
 public:
  static constexpr int kWords = OutputEntry::kWords;
  using ListView::ListView;
  int& Count() const { return Word(1); }
  OutputEntry Record(int e) const { return OutputEntry(store_, head_ + 1 + kWords * (e - 1)); }
};

}  // namespace tirmex
