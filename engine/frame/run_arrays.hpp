#pragma once
// Arrays whose size is known only once a run has set up its data: allocated per run, released at its
// end. An allocation that fails answers false (the caller reports its numbered message) instead of
// throwing. Element 0 is the spare of the 1-based tables and every access is checked: an index
// outside the array records the table-overrun message and reaches a scratch element, never memory
// that is not the array's.
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/frame/fixed_types.hpp"

namespace tirmex {

template <class T>
class RunArray {
 public:
  RunArray() = default;
  RunArray(RunArray&&) noexcept = default;
  RunArray& operator=(RunArray&&) noexcept = default;

  // A fresh array of `size` zeroed elements (indexes 0 .. size - 1). On failure the old contents
  // are gone and the array is empty.
  bool Allocate(long size) {
    Release();
    if (size < 0) return false;
    if (size == 0) return true;
    data_.reset(new (std::nothrow) T[static_cast<std::size_t>(size)]());
    if (!data_) return false;
    size_ = size;
    return true;
  }
  // Grows or shrinks to `size` elements, keeping the common part and zeroing the rest. On failure
  // the array stays as it was.
  bool Resize(long size) {
    if (size < 0) return false;
    if (size == size_) return true;
    std::unique_ptr<T[]> grown(size == 0 ? nullptr : new (std::nothrow) T[static_cast<std::size_t>(size)]());
    if (size > 0 && !grown) return false;
    const long common = size < size_ ? size : size_;
    for (long i = 0; i < common; ++i) grown[i] = std::move(data_[i]);
    data_ = std::move(grown);
    size_ = size;
    return true;
  }
  void Release() {
    data_.reset();
    size_ = 0;
  }

  long Size() const { return size_; }
  bool Exists() const { return data_ != nullptr; }
  bool InRange(long i) const { return i >= 0 && i < size_; }

  T& operator()(long i) {
    if (i < 0 || i >= size_) return Overrun();
    return data_[i];
  }
  const T& operator()(long i) const {
    if (i < 0 || i >= size_) return Overrun();
    return data_[i];
  }
  // Elements first .. first + count - 1 as one stretch (empty when any of them is outside).
  std::span<T> Stretch(long first, long count) {
    if (first < 0 || count <= 0 || first + count > size_) return {};
    return std::span<T>(data_.get() + first, static_cast<std::size_t>(count));
  }
  std::span<const T> Stretch(long first, long count) const {
    if (first < 0 || count <= 0 || first + count > size_) return {};
    return std::span<const T>(data_.get() + first, static_cast<std::size_t>(count));
  }
  void Fill(const T& v) {
    for (long i = 0; i < size_; ++i) data_[i] = v;
  }
  T* Data() { return data_.get(); }
  const T* Data() const { return data_.get(); }

 private:
  static T& Overrun() {
    ReportTableOverrun(kTableOverrunMessage);
    static T scratch{};
    scratch = T{};
    return scratch;
  }
  std::unique_ptr<T[]> data_;
  long size_ = 0;
};

// Element i of a caller's array; an index outside it reaches a spare element, zeroed at each such
// call, so a stray index never writes into a neighbour.
template <class T>
T& SpanAt(std::span<T> a, long i) {
  static std::remove_const_t<T> spare{};
  if (i < 0 || static_cast<std::size_t>(i) >= a.size()) {
    spare = {};
    return spare;
  }
  return a[static_cast<std::size_t>(i)];
}

}  // namespace tirmex
