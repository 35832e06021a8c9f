#pragma once
// The engine's fixed records are tables indexed from 1 (or from a given lower bound) and
// blank-padded texts of fixed width. Indexes reach the tables from outside input, so every access is
// checked: an index out of range records the table's limit message and reads or writes a scratch
// element instead of memory that is not the table's.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/zeroed_storage.hpp"

namespace tirmex {

// Records the limit message of a table whose index ran out of range (once per run, while the run
// is still going: the first fault is the one the user needs to see).
void ReportTableOverrun(int message);
// The limit message of a table that names no other: the temporary stack is full.
constexpr int kTableOverrunMessage = 213;

// Sets every element of a table's storage to v. Filling with zeros costs only the pages that were
// used since the last clearing: the registers are large and a small run touches little of them.
template <class T, std::size_t N>
void FillStorage(std::array<T, N>& data, const T& v) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    static constexpr unsigned char kZeros[sizeof(T)] = {};
    if (std::memcmp(&v, kZeros, sizeof(T)) == 0) {
      platform::ClearStorage(data.data(), sizeof data);
      return;
    }
  }
  data.fill(v);
}

template <class T, long Lo, long Hi, int Message = kTableOverrunMessage>
class Table {
 public:
  static constexpr long kLow = Lo;
  static constexpr long kHigh = Hi;
  static constexpr long kSize = Hi - Lo + 1;

  T& operator()(long i) {
    if (i < Lo || i > Hi) return Overrun();
    return data_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator()(long i) const {
    if (i < Lo || i > Hi) return Overrun();
    return data_[static_cast<std::size_t>(i - Lo)];
  }
  static constexpr bool InRange(long i) { return i >= Lo && i <= Hi; }
  void Fill(const T& v) { FillStorage(data_, v); }
  T* Data() { return data_.data(); }
  const T* Data() const { return data_.data(); }

 private:
  static T& Overrun() {
    ReportTableOverrun(Message);
    static T scratch{};
    scratch = T{};
    return scratch;
  }
  std::array<T, static_cast<std::size_t>(kSize)> data_{};
};

template <class T, long N, int Message = kTableOverrunMessage>
using Table1 = Table<T, 1, N, Message>;

// Two indexes, both from 1, the first running fastest (so a column is contiguous).
template <class T, long N1, long N2, int Message = kTableOverrunMessage>
class Table2 {
 public:
  T& operator()(long i, long j) {
    if (i < 1 || i > N1 || j < 1 || j > N2) return Overrun();
    return data_[static_cast<std::size_t>((j - 1) * N1 + (i - 1))];
  }
  const T& operator()(long i, long j) const {
    if (i < 1 || i > N1 || j < 1 || j > N2) return Overrun();
    return data_[static_cast<std::size_t>((j - 1) * N1 + (i - 1))];
  }
  void Fill(const T& v) { FillStorage(data_, v); }
  T* Data() { return data_.data(); }

 private:
  static T& Overrun() {
    ReportTableOverrun(Message);
    static T scratch{};
    scratch = T{};
    return scratch;
  }
  std::array<T, static_cast<std::size_t>(N1 * N2)> data_{};
};

// A 1-based view of storage that a caller hands to a routine (a work array, a vector of the run):
// n elements from 1. It owns nothing; an index out of range records the message and reaches a
// scratch element, as the tables do, so a routine can never write past what it was given.
template <class T, int Message = kTableOverrunMessage>
class View1 {
 public:
  View1() = default;
  View1(T* data, long n) : data_(data), n_(data == nullptr || n < 0 ? 0 : n) {}

  T& operator()(long i) const {
    if (i < 1 || i > n_) return Overrun();
    return data_[i - 1];
  }
  long Size() const { return n_; }
  T* Data() const { return data_; }

 private:
  static T& Overrun() {
    ReportTableOverrun(Message);
    static std::remove_const_t<T> scratch{};
    scratch = std::remove_const_t<T>{};
    return scratch;
  }
  T* data_ = nullptr;
  long n_ = 0;
};

// A blank-padded text of N characters. An empty text has NUL as its first character.
template <int N>
class FixedText {
 public:
  static constexpr int kWidth = N;
  FixedText() { Blank(); }
  FixedText(std::string_view s) { Set(s); }  // NOLINT: texts convert freely, as in the design

  void Blank() { std::memset(c_, ' ', N); }
  void SetEmpty() {
    Blank();
    c_[0] = '\0';
  }
  // Cut to N characters or blank-padded.
  void Set(std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), N);
    std::memcpy(c_, s.data(), n);
    std::memset(c_ + n, ' ', N - n);
  }
  FixedText& operator=(std::string_view s) {
    Set(s);
    return *this;
  }
  // Characters from 1, as the design counts them; a position outside the text reads a blank.
  char& operator()(int i) {
    if (i < 1 || i > N) {
      ReportTableOverrun(kTableOverrunMessage);
      static char scratch;
      scratch = ' ';
      return scratch;
    }
    return c_[i - 1];
  }
  char operator()(int i) const { return (i < 1 || i > N) ? ' ' : c_[i - 1]; }

  bool IsEmptyText() const { return c_[0] == '\0'; }
  std::string_view View() const { return std::string_view(c_, N); }
  // Up to the first NUL, trailing blanks removed.
  std::string_view Trimmed() const {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(N) && c_[n] != '\0') ++n;
    while (n > 0 && c_[n - 1] == ' ') --n;
    return std::string_view(c_, n);
  }
  // Position of the last character that is neither blank nor NUL (0 when none).
  int LastNonBlank() const {
    int n = N;
    while (n > 0 && (c_[n - 1] == ' ' || c_[n - 1] == '\0')) --n;
    return n;
  }
  std::string Str() const { return std::string(Trimmed()); }
  char* Data() { return c_; }
  const char* Data() const { return c_; }
  bool operator==(const FixedText& o) const { return std::memcmp(c_, o.c_, N) == 0; }
  bool operator==(std::string_view s) const { return *this == FixedText(s); }

 private:
  char c_[N];
};

// The last non-blank position of a text (0 for an all-blank text).
inline int LastNonBlank(std::string_view s) {
  int n = static_cast<int>(s.size());
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return n;
}
inline std::string_view TrimRight(std::string_view s) { return s.substr(0, static_cast<std::size_t>(LastNonBlank(s))); }

}  // namespace tirmex
