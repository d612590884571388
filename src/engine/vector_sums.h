// Normalising a count summed in 256-bit vectors: four 64-bit lanes each, one
// lane per 32-bit digit, every lane below 2^47.
//
// The count is sum over k of lane_k * 2^(32k). Its digit k is the low half of
// lane k plus the high half of lane k - 1, plus the carry of that addition.
// The high halves are below 2^15, so the addition carries only where a low
// half lies within 2^15 of 2^32: all the digits are then found at once, in
// vectors, and the rare count where one carries is normalised digit by digit.
#ifndef LEXCOUNT_ENGINE_VECTOR_SUMS_H_
#define LEXCOUNT_ENGINE_VECTOR_SUMS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace lexcount::engine {

// Writes digits 0..max(OutWidth, 4 * Groups) - 1 of the count held in
// lanes[0..Groups) to out, the count taken modulo 2^32 to that many digits.
template <std::size_t OutWidth, std::size_t Groups>
__attribute__((target("avx2"))) inline void NormaliseLanes(const __m256i* lanes, uint32_t* out) {
  constexpr std::size_t Written = std::max(OutWidth, 4 * Groups);
  const __m256i zero = _mm256_setzero_si256();
  __m256i digits[Groups];
  __m256i carried = zero;  // any digit's addition that carried, in its high half
  __m256i before = zero;   // the previous group's high halves, one lane up
  for (std::size_t g = 0; g < Groups; ++g) {
    // Lanes 3, 0, 1, 2 of the high halves: lane 0 then takes the previous
    // group's lane 3.
    const __m256i up = _mm256_permute4x64_epi64(_mm256_srli_epi64(lanes[g], 32), 0x93);
    const __m256i low = _mm256_blend_epi32(lanes[g], zero, 0xAA);
    digits[g] = _mm256_add_epi64(low, _mm256_blend_epi32(up, before, 0x03));
    carried = _mm256_or_si256(carried, digits[g]);
    before = up;
  }
  if (_mm256_testz_si256(carried, _mm256_set1_epi64x(int64_t{-1} << 32))) [[likely]] {
    const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
    for (std::size_t g = 0; g < Groups; ++g)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g),
                       _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(digits[g], even)));
    // The high half of the last lane, below 2^15: a digit of its own.
    if constexpr (Written > 4 * Groups)
      out[4 * Groups] = static_cast<uint32_t>(_mm256_extract_epi64(before, 0));
    return;
  }
  std::array<uint64_t, 4 * Groups> sums;
  for (std::size_t g = 0; g < Groups; ++g)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums.data() + 4 * g), lanes[g]);
  uint64_t carry = 0;
  for (std::size_t k = 0; k < Written; ++k) {
    const uint64_t x = (k < 4 * Groups ? sums[k] : 0) + carry;
    out[k] = static_cast<uint32_t>(x);
    carry = x >> 32;
  }
}

}  // namespace lexcount::engine

#endif  // defined(__x86_64__)

#endif  // LEXCOUNT_ENGINE_VECTOR_SUMS_H_
