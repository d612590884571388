// Addition and decimal output of TBigNum values.
//
// AddBig is the inner operation of counting. It always runs through every limb,
// checks each step as the program's checked arithmetic demands, and fails the
// assertion when a carry leaves the top limb: the target then holds the sum
// reduced modulo BigBase^Limbs. The assertion message names the program and the
// line it has always reported, so that reports stay stable across builds.
#ifndef LEXCOUNT_BIGNUM_H_
#define LEXCOUNT_BIGNUM_H_

#include <cstddef>
#include <cstdint>

#include "rt/checks.h"
#include "rt/errors.h"
#include "types.h"

namespace lexcount {

namespace rt {
struct TConsole;
}

inline constexpr const char* AddBigAssertText = "Assertion failure";
inline constexpr const char* AddBigAssertModule = "lexcount";
inline constexpr int AddBigAssertLine = 49;

[[noreturn]] inline void RaiseBigOverflow() {
  rt::RaiseAssertionFailed(AddBigAssertText, AddBigAssertModule, AddBigAssertLine);
}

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

// Writes the decimal digits of value: the top non-zero limb plainly, then every
// lower limb as exactly BigDigits digits, each as its own write statement (a
// character device receives them piece by piece). No line break follows.
void WriteBig(rt::TConsole& console, const TBigNum& value);

}  // namespace lexcount

#endif  // LEXCOUNT_BIGNUM_H_
