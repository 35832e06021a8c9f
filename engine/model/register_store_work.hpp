#pragma once
// The register store's own data, shared by its records and its frequency-derivative part only.
#include <memory>

#include "engine/model/register_store.hpp"

namespace tirmex {

struct RegisterStoreData {
  double* vv = nullptr;  // VV(1)
  int n = 0;             // registers
  int S = 0;             // system variables
  int parameterCount = 0;
  int sensitivityCount = 0;
  std::unique_ptr<RegisterRecord[]> records;
  std::unique_ptr<std::unique_ptr<double[]>[]> partialRows;  // owned by record
  std::unique_ptr<int[]> groupWords;                          // S + 1, word v for variable v
  std::unique_ptr<unsigned[]> bits;                           // n rows of bitWords
  int bitWords = 0;
  std::unique_ptr<int[]> dependencePool;
  std::unique_ptr<int[]> listed;
  int listedCount = 0, listedCursor = 0;
  std::unique_ptr<int[]> components;
  int componentCount = 0, componentCursor = 0;
  std::unique_ptr<int[]> branchCounts, branchStarts, oppositeStarts, branchPool, oppositePool;
  // d/dOMEGA slots: (k + 1) slots of sensitivityCount + 1 doubles.
  std::unique_ptr<double[]> omegaSlots;
  int omegaSlotCount = 0, omegaUsed = 0;
  // The AC sensitivity store: rows of parameterCount doubles for VV indices first to last.
  int acFirst = 0, acLast = 0, acWidth = 0;
  std::unique_ptr<double[]> acRows;
};
extern RegisterStoreData RegisterStore;

// The record of an address, nullptr outside the store.
RegisterRecord* RecordOfAddress(int a);
// An array of n elements, value-initialised; empty when memory is short.
template <class T>
std::unique_ptr<T[]> AllocateArray(long n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(n > 0 ? n : 1)]());
}

}  // namespace tirmex
