// The engine's counts: unsigned binary numbers of 32-bit digits, wide enough
// for one length's sums into a slot, compared with the capacity BigBase^Limbs,
// the first value that 99-digit (Limbs-limb) decimal addition cannot hold.
//
// The capacity is named once here, as digits, and every other form of it (its
// bit length, a GMP integer, a long double) is derived from those digits. So
// is the fan-in bound, the most counts that one length adds into one slot,
// on which the carry-free sums of the stepping kernel rely.
#ifndef LEXCOUNT_ENGINE_WIDE_COUNT_H_
#define LEXCOUNT_ENGINE_WIDE_COUNT_H_

#include <gmp.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "types.h"

namespace lexcount::engine {

// One length adds into one slot at most MaxStates * MaxLetters counts along
// letters, and 1 more along an accumulating slot's self-loop: fewer than
// 2^FanInBits, so that 32-bit digits times those weights add up in 64 bits
// below 2^(32 + FanInBits) without a carry.
inline constexpr int FanInBits = 15;
inline constexpr int64_t MaxFanIn = int64_t{MaxStates} * MaxLetters + 1;
static_assert(MaxFanIn < int64_t{1} << FanInBits);
static_assert(32 + FanInBits < 64);

// The capacity BigBase^Limbs as base-2^32 digits, least significant first.
template <std::size_t Limbs>
struct TCapacity {
  static constexpr std::size_t MaxDigits = (30 * Limbs + 31) / 32 + 1;  // BigBase < 2^30
  static constexpr std::array<uint32_t, MaxDigits> Compute() {
    std::array<uint32_t, MaxDigits> d{};
    d[0] = 1;
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t carry = 0;
      for (auto& digit : d) {
        const uint64_t v = uint64_t{digit} * uint64_t{BigBase} + carry;
        digit = static_cast<uint32_t>(v);
        carry = v >> 32;
      }
    }
    return d;
  }
  static constexpr std::array<uint32_t, MaxDigits> Raw = Compute();
  static constexpr std::size_t CountDigits() {
    std::size_t n = MaxDigits;
    while (n > 0 && Raw[n - 1] == 0) --n;
    return n;
  }
  // Digits of the capacity itself; every count below it fits in these.
  static constexpr std::size_t Digits = CountDigits();
  // Its bit length: every count below it is below 2^Bits().
  static constexpr int Bits() {
    int b = 0;
    for (uint32_t top = Raw[Digits - 1]; top != 0; top >>= 1) ++b;
    return 32 * static_cast<int>(Digits - 1) + b;
  }
  // The capacity as a GMP integer (out must be initialised).
  static void ToMpz(mpz_ptr out) {
    mpz_import(out, Digits, -1, sizeof(uint32_t), 0, 0, Raw.data());
  }
  // The capacity as a long double: exact up to 3 limbs (5^27 has fewer bits
  // than the mantissa), else rounded, which the relative margin of every
  // bound's test (TGrowthBound::Below) covers.
  static long double LongDouble() {
    return std::pow(static_cast<long double>(BigBase), static_cast<long double>(Limbs));
  }
  static_assert(Bits() < 30 * static_cast<int>(Limbs) + 1);
};

// Counts below the capacity, and the operations the engine needs on them.
// One length's sum into a slot is below 2^FanInBits times the capacity, and a
// sum slot rebuilt from prefix sums adds as many values below twice the
// capacity: the working width of Digits digits holds both.
template <std::size_t Limbs>
struct TWideCount {
  using TCap = TCapacity<Limbs>;
  static constexpr std::size_t Digits =
      static_cast<std::size_t>((TCap::Bits() + FanInBits + 1 + 31) / 32);
  // Stored in whole groups of four, the digits above Digits always 0, so that
  // the vector kernel reads four digits at a time.
  static constexpr std::size_t StoredDigits = (Digits + 3) / 4 * 4;
  using TValue = std::array<uint32_t, StoredDigits>;  // normalised base-2^32 digits

  // a += b; the sum must fit the working width.
  static void Add(TValue& a, const TValue& b) {
    uint64_t carry = 0;
    for (std::size_t k = 0; k < Digits; ++k) {
      const uint64_t x = uint64_t{a[k]} + b[k] + carry;
      a[k] = static_cast<uint32_t>(x);
      carry = x >> 32;
    }
  }

  static bool Less(const TValue& a, const TValue& b) {
    for (std::size_t k = Digits; k-- > 0;)
      if (a[k] != b[k]) return a[k] < b[k];
    return false;
  }

  static bool BelowCapacity(const TValue& v) {
    for (std::size_t k = Digits; k-- > 0;) {
      const uint32_t c = k < TCap::Digits ? TCap::Raw[k] : 0;
      if (v[k] != c) return v[k] < c;
    }
    return false;  // equal
  }

  // A value below the capacity, from GMP's.
  static TValue FromMpz(mpz_srcptr v) {
    TValue out{};
    mpz_export(out.data(), nullptr, -1, sizeof(out[0]), 0, 0, v);
    return out;
  }

  // The number of bits of v (0 for 0).
  static int BitLength(const TValue& v) {
    for (std::size_t k = Digits; k-- > 0;)
      if (v[k] != 0) return 32 * static_cast<int>(k) + (32 - __builtin_clz(v[k]));
    return 0;
  }

  // A value below the capacity, as decimal limbs.
  static TBigNumOf<Limbs> ToBigNum(TValue v) {
    TBigNumOf<Limbs> out{};
    for (std::size_t l = 0; l < Limbs; ++l) {
      uint64_t rem = 0;
      for (std::size_t k = Digits; k-- > 0;) {
        const uint64_t x = (rem << 32) | v[k];
        v[k] = static_cast<uint32_t>(x / uint64_t{BigBase});
        rem = x % uint64_t{BigBase};
      }
      out[l] = static_cast<int32_t>(rem);
    }
    return out;
  }
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_WIDE_COUNT_H_
