// Index and overflow checks.
//
// TCheckedArray is a fixed table with declared bounds Lo..Hi; operator[] compares
// every index with those bounds and raises ERangeError outside them, as every
// table access of the program's own code must. Unchecked() is for hot loops whose
// indexes were proven in range beforehand. The Checked* helpers test signed
// 32-bit arithmetic before it could wrap and raise EIntOverflow instead.
#ifndef LEXCOUNT_RT_CHECKS_H_
#define LEXCOUNT_RT_CHECKS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "rt/errors.h"

namespace lexcount::rt {

inline void CheckIndex(int64_t index, int64_t lo, int64_t hi) {
  if (index < lo || index > hi) [[unlikely]]
    RaiseRangeError();
}

inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) [[unlikely]]
    RaiseIntOverflow();
  return r;
}

inline int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) [[unlikely]]
    RaiseIntOverflow();
  return r;
}

inline int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) [[unlikely]]
    RaiseIntOverflow();
  return r;
}

// Narrows a 64-bit intermediate to 32 bits, with a range check.
inline int32_t CheckedNarrow(int64_t v) {
  CheckIndex(v, INT32_MIN, INT32_MAX);
  return static_cast<int32_t>(v);
}

template <typename T, int32_t Lo, int32_t Hi>
class TCheckedArray {
  static_assert(Lo <= Hi);

 public:
  static constexpr std::size_t Size = std::size_t{Hi - Lo} + 1;

  T& operator[](int64_t i) {
    CheckIndex(i, Lo, Hi);
    return Data_[static_cast<std::size_t>(i - Lo)];
  }
  const T& operator[](int64_t i) const {
    CheckIndex(i, Lo, Hi);
    return Data_[static_cast<std::size_t>(i - Lo)];
  }

  T& Unchecked(int64_t i) { return Data_[static_cast<std::size_t>(i - Lo)]; }
  const T& Unchecked(int64_t i) const { return Data_[static_cast<std::size_t>(i - Lo)]; }

  std::array<T, Size>& Raw() { return Data_; }
  const std::array<T, Size>& Raw() const { return Data_; }

 private:
  std::array<T, Size> Data_{};
};

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_CHECKS_H_
