#pragma once
// The row chains of dynamic pivoting, shared by the real Jacobian and the complex AC matrix: each row
// is a chain of positions sorted by column (rowHead, link, columnIndex), with the pivot and row order
// beside it. Only the values differ between the two, so the walks over the structure live here once.
#include "engine/frame/run_arrays.hpp"

namespace tirmex {

// The position of column c in row r's chain, 0 when absent.
template <class Chains>
int FindInChain(const Chains& s, int r, int c) {
  for (int p = s.rowHead(r); p != 0; p = s.link(p)) {
    const int column = s.columnIndex(p);
    if (column == c) return p;
    if (column > c) break;
  }
  return 0;
}

// Links a zero-valued position (row, column) into the row's chain: 1 when added, 0 when it is there
// already or outside the order, -1 when the store could not grow. One deferral may need more
// positions than the room tested before it: grow(), then, rather than write past the store.
template <class Chains, class Grow, class Zero>
int InsertChainEntry(Chains& s, int row, int column, Grow grow, Zero zero) {
  if (row < 1 || row > s.order || column < 1 || column > s.order) return 0;
  int previous = 0, p = s.rowHead(row);
  while (p != 0 && s.columnIndex(p) < column) previous = p, p = s.link(p);
  if (p != 0 && s.columnIndex(p) == column) return 0;
  if (s.nextFree >= s.capacity && grow() < 0) return -1;
  const int at = s.nextFree++;
  s.columnIndex(at) = column;
  zero(at);
  s.link(at) = p;
  if (previous == 0)
    s.rowHead(row) = at;
  else
    s.link(previous) = at;
  return 1;
}

// Moves column c from step k to the end of the order and links in every position its later
// elimination needs: the columns that the eliminations before it will bring into its row and column,
// and the other deferred columns. mark: -1 for eliminated columns; second is work space.
// deferredCount counts c in. False when a position could not be inserted.
template <class Chains, class Insert>
bool DeferColumn(Chains& s, RunArray<int>& mark, RunArray<int>& second, int n, int k, int c, int& deferredCount,
                 Insert insert) {
  for (int m = k; m < n; ++m) {
    s.pivotOrder(m) = s.pivotOrder(m + 1);
    s.rowOrder(m) = s.rowOrder(m + 1);
  }
  s.pivotOrder(n) = c;
  s.rowOrder(n) = c;
  mark(c) = 0;
  for (int v = 1; v <= n; ++v) second(v) = mark(v) == -1 ? -1 : 0;
  for (int p = s.rowHead(c); p != 0; p = s.link(p))
    if (second(s.columnIndex(p)) == 0) second(s.columnIndex(p)) = 1;
  for (int m = k; m <= n - 1; ++m) {
    const int r = s.pivotOrder(m);
    if (second(r) == 1) {
      for (int p = s.rowHead(r); p != 0; p = s.link(p)) {
        const int j = s.columnIndex(p);
        if (j == c || second(j) <= 0) continue;
        for (int q = s.rowHead(j); q != 0; q = s.link(q)) {
          const int x = s.columnIndex(q);
          if (second(x) != 0) continue;
          if (insert(c, x) < 0 || insert(x, c) < 0) return false;
          second(x) = 1;
        }
      }
    }
    second(r) = -1;
  }
  ++deferredCount;
  for (int m = 1; m <= deferredCount - 1; ++m) {
    const int other = s.pivotOrder(n - m);
    if (insert(c, other) < 0 || insert(other, c) < 0) return false;
  }
  return true;
}

}  // namespace tirmex
