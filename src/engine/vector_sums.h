// The stepping kernel's code for the processor's vectors, and the one test of
// whether it runs: x86-64 with AVX2, asked once, at run time. Elsewhere the
// same operations are plain loops, which compile everywhere and are never
// chosen.
//
// A count is summed in 256-bit vectors, four 64-bit lanes each, one lane per
// 32-bit digit, every lane below 2^47. The count is sum over k of lane_k *
// 2^(32k). Its digit k is the low half of lane k plus the high half of lane
// k - 1, plus the carry of that addition. The high halves are below 2^15, so
// the addition carries only where a low half lies within 2^15 of 2^32: all the
// digits are then found at once, in vectors, and the rare count where one
// carries is normalised digit by digit.
#ifndef LEXCOUNT_ENGINE_VECTOR_SUMS_H_
#define LEXCOUNT_ENGINE_VECTOR_SUMS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
// Code that may use the vectors: only a function compiled for them may take
// their operations in.
#define LEXCOUNT_VECTOR_CODE __attribute__((target("avx2")))
#else
#define LEXCOUNT_VECTOR_CODE
#endif

namespace lexcount::engine {

// Whether the processor has the vectors. Asked once, at the first use, by
// three cpuid (which a virtual machine traps): the compiler's own test linked
// a constructor that asked about every feature at every start, stepping or
// not.
inline bool HasVectorKernel() {
#if defined(__x86_64__)
  static const bool has = [] {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    // The system must save the 256-bit registers (XCR0 bits 1 and 2).
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned xcr0 = 0;
    unsigned xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    if ((xcr0 & 6) != 6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
  }();
  return has;
#else
  return false;
#endif
}

// The or of counts' digits, two to a word: its highest bit is the widest
// count's. Where the processor has 16-byte vectors, each count is read back
// as it was stored, 16 bytes at a time: 8-byte reads of a 16-byte store may
// wait for it to reach the cache.
template <std::size_t Words>
class TDigitsOr {
 public:
  // Or-s in digits 0..2 Words - 1 (rounded up to whole groups of four where
  // the vectors are used: the caller's counts are stored so).
  [[gnu::always_inline]] void Add(const uint32_t* digits) {
#if defined(__x86_64__)
#pragma GCC unroll 4
    for (std::size_t q = 0; q < Quads; ++q)
      Quad_[q] =
          _mm_or_si128(Quad_[q], _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 4 * q)));
#else
#pragma GCC unroll 8
    for (std::size_t w = 0; w < Words; ++w) {
      uint64_t pair = 0;
      std::memcpy(&pair, digits + 2 * w, sizeof pair);
      Word_[w] |= pair;
    }
#endif
  }
  std::array<uint64_t, Words> Get() const {
    std::array<uint64_t, Words> words{};
#if defined(__x86_64__)
    for (std::size_t w = 0; w < Words; ++w) {
      std::array<uint64_t, 2> halves;
      std::memcpy(halves.data(), &Quad_[w / 2], sizeof halves);
      words[w] = halves[w % 2];
    }
#else
    words = Word_;
#endif
    return words;
  }
  // Digits read per count.
  static constexpr std::size_t DigitsRead() {
#if defined(__x86_64__)
    return 4 * Quads;
#else
    return 2 * Words;
#endif
  }

 private:
#if defined(__x86_64__)
  static constexpr std::size_t Quads = (Words + 1) / 2;  // groups of four digits
  __m128i Quad_[Quads] = {};  // a plain array keeps the vector type's alignment
#else
  std::array<uint64_t, Words> Word_{};
#endif
};

// One count's digit sums: lane k holds digit k's.
template <std::size_t Groups>
struct TLanes {
#if defined(__x86_64__)
  __m256i Lane[Groups] = {};  // a plain array keeps the vector type's alignment
#else
  std::array<uint64_t, 4 * Groups> Lane{};
#endif
};

// Adds the digits 0..4 Groups - 1 of src, widened to 64 bits, to the sums.
template <std::size_t Groups>
[[gnu::always_inline]] LEXCOUNT_VECTOR_CODE inline void AddDigits(TLanes<Groups>& acc,
                                                                  const uint32_t* src) {
#if defined(__x86_64__)
#pragma GCC unroll 4
  for (std::size_t g = 0; g < Groups; ++g) {
    const __m256i digits =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * g)));
    acc.Lane[g] = _mm256_add_epi64(acc.Lane[g], digits);
  }
#else
  // cppcheck-suppress constStatement
  for (std::size_t k = 0; k < 4 * Groups; ++k) acc.Lane[k] += src[k];
#endif
}

// Adds the same digits times *weight.
template <std::size_t Groups>
[[gnu::always_inline]] LEXCOUNT_VECTOR_CODE inline void AddDigitsTimes(TLanes<Groups>& acc,
                                                                       const uint32_t* src,
                                                                       const uint8_t* weight) {
#if defined(__x86_64__)
  // The weight in every byte (one load), kept in the low byte of each half
  // of each lane: the multiplication reads the low half.
  const __m256i w =
      _mm256_and_si256(_mm256_set1_epi8(static_cast<char>(*weight)), _mm256_set1_epi32(0xFF));
#pragma GCC unroll 4
  for (std::size_t g = 0; g < Groups; ++g) {
    const __m256i digits =
        _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * g)));
    acc.Lane[g] = _mm256_add_epi64(acc.Lane[g], _mm256_mul_epu32(digits, w));
  }
#else
  // cppcheck-suppress constStatement
  for (std::size_t k = 0; k < 4 * Groups; ++k) acc.Lane[k] += uint64_t{*weight} * src[k];
#endif
}

#if defined(__x86_64__)

// Writes digits 0..max(OutWidth, 4 * Groups) - 1 of the count held in
// lanes[0..Groups) to out, the count taken modulo 2^32 to that many digits.
template <std::size_t OutWidth, std::size_t Groups>
LEXCOUNT_VECTOR_CODE inline void NormaliseLanes(const __m256i* lanes, uint32_t* out) {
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

#endif  // defined(__x86_64__)

// Writes digits 0..max(OutWidth, 4 * Groups) - 1 of the summed count to out,
// the count taken modulo 2^32 to that many digits.
template <std::size_t OutWidth, std::size_t Groups>
LEXCOUNT_VECTOR_CODE inline void Normalise(const TLanes<Groups>& acc, uint32_t* out) {
#if defined(__x86_64__)
  NormaliseLanes<OutWidth, Groups>(acc.Lane, out);
#else
  uint64_t carry = 0;
  for (std::size_t k = 0; k < std::max(OutWidth, 4 * Groups); ++k) {
    const uint64_t x = (k < 4 * Groups ? acc.Lane[k] : 0) + carry;
    out[k] = static_cast<uint32_t>(x);
    carry = x >> 32;
  }
#endif
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_VECTOR_SUMS_H_
