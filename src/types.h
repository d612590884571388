// Shared bounds and the fixed-width decimal number.
//
// Every table of the program has a fixed size given by these bounds, and every
// count is a TBigNum: an unsigned decimal integer held in limbs of base 10^9,
// least significant first. The limb count is a template parameter so that tests
// can run the counting code with a tiny capacity and reach its overflow at small
// word lengths; the program itself always uses TBigNum (11 limbs, 99 digits).
#ifndef LEXCOUNT_TYPES_H_
#define LEXCOUNT_TYPES_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace lexcount {

inline constexpr int32_t MaxStates = 1000;
inline constexpr int32_t MaxLetters = 26;

inline constexpr int32_t BigBase = 1000000000;  // 10^9
inline constexpr int32_t BigHigh = 10;          // index of the top limb
inline constexpr int32_t BigDigits = 9;         // digits in one lower limb

// Limbs are signed 32-bit values in 0..BigBase-1; there is no sign and no
// length field, so zero is every limb 0 and the value is sum(Limb[i]*BigBase^i).
template <std::size_t Limbs>
using TBigNumOf = std::array<int32_t, Limbs>;

using TBigNum = TBigNumOf<BigHigh + 1>;

}  // namespace lexcount

#endif  // LEXCOUNT_TYPES_H_
