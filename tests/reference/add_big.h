// AddBig: the literal addition of two TBigNum values, the inner operation of the
// literal counting algorithm (literal_count.h).
//
// It always runs through every limb, checks each step as the program's checked
// arithmetic demands, and fails the assertion of bignum.h when a carry leaves the
// top limb: the target then holds the sum reduced modulo BigBase^Limbs. Used only
// by the tests and the benchmarks; the program's engine adds in its own way.
#ifndef LEXCOUNT_TESTS_REFERENCE_ADD_BIG_H_
#define LEXCOUNT_TESTS_REFERENCE_ADD_BIG_H_

#include <cstddef>
#include <cstdint>

#include "bignum.h"
#include "rt/checks.h"
#include "types.h"

namespace lexcount {

template <std::size_t Limbs>
void AddBig(TBigNumOf<Limbs>& target, const TBigNumOf<Limbs>& addend) {
  int32_t carry = 0;
  for (std::size_t i = 0; i < Limbs; ++i) {
    int32_t s = rt::CheckedAdd(target[i], carry);
    s = rt::CheckedAdd(s, addend[i]);
    if (static_cast<int64_t>(s) >= BigBase) {
      int64_t reduced;
      if (__builtin_sub_overflow(static_cast<int64_t>(s), int64_t{BigBase}, &reduced))
        rt::RaiseIntOverflow();
      target[i] = rt::CheckedNarrow(reduced);
      carry = 1;
    } else {
      target[i] = s;
      carry = 0;
    }
  }
  if (carry != 0) RaiseBigOverflow();
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_REFERENCE_ADD_BIG_H_
