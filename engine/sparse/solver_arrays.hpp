#pragma once
// The bloc lists that the pattern and the Jacobian store both keep.
#include <cstddef>
#include <span>

#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// Lists of variables, one per bloc, in one store: list b begins with its count c and holds the
// variables of bloc b in increasing index order behind it. List 0 is one word: the bloc count.
struct BlocLists {
  RunArray<int> words;  // all lists one behind the other
  RunArray<int> start;  // 0 .. blocCount: the word where list b begins
  int blocCount = 0;

  // List b (count first); an empty list for a bloc that does not exist.
  std::span<const int> List(int b) const {
    static const int kEmpty[1] = {0};
    if (b < 0 || b > blocCount || !start.Exists()) return std::span<const int>(kEmpty, 1);
    const int first = start(b);
    std::span<const int> list = words.Stretch(first, b == 0 ? 1 : static_cast<long>(words(first)) + 1);
    return list.empty() ? std::span<const int>(kEmpty, 1) : list;
  }
  int Count(int b) const { return List(b)[0]; }
  void Release() {
    words.Release();
    start.Release();
    blocCount = 0;
  }
};

// Builds the bloc lists from a bloc array (element 0 the bloc count, element i the bloc of variable
// i, for i = 1 .. n); a variable outside 1 .. count belongs to no list, and empty blocs behind the
// last one in use are not kept (a bloc count beyond any variable's bloc cannot size the store).
// List 0 holds the bloc count. False when memory is short.
bool BuildBlocLists(BlocLists& lists, std::span<const int> blocOf, int n);

// The bloc of variable i in a bloc array (0 when the array does not reach i).
inline int BlocOfVariable(std::span<const int> blocOf, long i) {
  return i >= 0 && static_cast<std::size_t>(i) < blocOf.size() ? blocOf[static_cast<std::size_t>(i)] : 0;
}

}  // namespace tirmex
