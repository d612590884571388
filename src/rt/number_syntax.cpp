#include "rt/number_syntax.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstring>

namespace lexcount::rt {

using namespace digit_words;

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view digits, bool negative, int32_t& value) {
  if (digits.empty()) return false;
  uint32_t pattern = 0;
  int significant = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return false;
    if (significant > 0 || d != 0) ++significant;
    if (significant > 8) return false;
    pattern = (pattern << 4) | static_cast<uint32_t>(d);
  }
  if (negative) pattern = 0u - pattern;
  value = static_cast<int32_t>(pattern);
  return true;
}

bool ParseDecimal(std::string_view digits, bool negative, int32_t& value) {
  if (digits.empty()) return false;
  // Leading zeros, eight at a time (a token holds up to 32 bytes). Past them,
  // more than 10 bytes are either not all digits or a value above 2^31:
  // neither converts.
  std::size_t k = 0;
  for (uint64_t word = 0; k + 8 <= digits.size(); k += 8) {
    std::memcpy(&word, digits.data() + k, 8);
    if (word != EightZeros) break;
  }
  while (k < digits.size() && digits[k] == '0') ++k;
  if (digits.size() - k > 10) return false;
  uint64_t magnitude = 0;  // at most 10 digits: below 2^34
  for (; k < digits.size(); ++k) {
    const auto d = static_cast<uint64_t>(static_cast<unsigned char>(digits[k])) - uint64_t{'0'};
    if (d > 9) return false;
    magnitude = magnitude * 10 + d;
  }
  if (magnitude > (negative ? LargestValue + 1 : LargestValue)) return false;
  value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

constexpr uint64_t Highs = 0x8080808080808080;
constexpr uint64_t Lows = 0x7F7F7F7F7F7F7F7F;
constexpr uint64_t EachByte = 0x0101010101010101;

// The high bit of each byte of x that is at least min (1..128): the low 7
// bits plus 128 - min carry into it, or it is set already. No carry leaves
// the byte.
constexpr uint64_t AtLeast(uint64_t x, unsigned min) {
  return (((x & Lows) + EachByte * (128 - min)) | x) & Highs;
}

// The high bit of each byte of x that is below min (1..128).
constexpr uint64_t Below(uint64_t x, unsigned min) { return ~AtLeast(x, min) & Highs; }

// The 8 high bits, one for each byte, gathered into the top byte, then down.
constexpr uint64_t Gather(uint64_t highs) { return ((highs >> 7) * 0x0102040810204080) >> 56; }

// What the bytes before a token's digits say: its sign and prefix.
struct TTokenForm {
  bool Negative;
  bool Hexadecimal;
  std::size_t Digits;  // where the digits start: after the sign and prefix
};

// The form of the token at the front of TokenMax readable bytes. The two
// bytes after a sign lie in the token or end it: neither '$' nor 'x' nor 'X'
// ends a token.
TTokenForm TokenForm(const unsigned char* bytes) {
  const bool negative = bytes[0] == '-';
  const std::size_t sign = negative || bytes[0] == '+' ? 1 : 0;
  const unsigned char lead = bytes[sign];
  const bool short_prefix = lead == '$' || (lead | 0x20) == 'x';
  const bool long_prefix = lead == '0' && (bytes[sign + 1] | 0x20) == 'x';
  return {negative, short_prefix || long_prefix,
          sign + (short_prefix ? 1 : 0) + (long_prefix ? 2 : 0)};
}

// The token of that form at the front of TokenMax readable bytes, the first
// of them 33 or more, found and converted where it lies; digits has a bit for
// each byte that is a digit of the form, zeros for each '0'. Always inline: a
// caller that knows the form has its tests of the form folded away.
[[gnu::always_inline]] inline TTokenInPlace ConvertDigits(const unsigned char* bytes,
                                                          const TTokenForm& form, uint32_t digits,
                                                          uint32_t zeros) {
  const std::size_t first = form.Digits;
  // The digits run to the token's end, TokenMax bytes at most.
  std::size_t size = first + LowOnes(digits >> first);
  if (size == first || (size < TokenMax && bytes[size] >= TokenByteMin)) {
    // No digit, or another byte after them: it does not convert.
    while (size < TokenMax && bytes[size] >= TokenByteMin) ++size;
    return {size, false, 0};
  }
  // The leading zeros are not significant.
  const std::size_t significant = size - first - LowOnes(zeros >> first);
  // The last 8 bytes of the token, or all of it, at the top of a word, with
  // the bytes before the digits cleared: they are worth nothing as digits.
  uint64_t last = size >= 8 ? Load8(bytes + size - 8) : FrontBytes(bytes, size);
  if (size - first < 8) last &= ~uint64_t{0} << (64 - 8 * (size - first));
  if (form.Hexadecimal) {
    if (significant > 8) return {size, false, 0};
    const uint32_t pattern = EightHexDigitsValue(last);
    return {size, true, static_cast<int32_t>(form.Negative ? 0u - pattern : pattern)};
  }
  // 11 significant digits are 10^10 or more, past any value.
  if (significant > 10) return {size, false, 0};
  uint64_t magnitude = EightDigitsValue(last);
  if (significant > 8) {
    const auto digit = [bytes](std::size_t at) { return uint64_t{bytes[at]} - '0'; };
    magnitude += (digit(size - 9) + (significant == 10 ? 10 * digit(size - 10) : 0)) * 100000000;
  }
  if (magnitude > (form.Negative ? LargestValue + 1 : LargestValue)) return {size, false, 0};
  return {size, true, static_cast<int32_t>(form.Negative ? 0 - magnitude : magnitude)};
}

// The same for a token of any form, whose bytes have these masks.
TTokenInPlace ConvertToken(const unsigned char* bytes, const TByteMasks& masks) {
  const TTokenForm form = TokenForm(bytes);
  return ConvertDigits(bytes, form, form.Hexadecimal ? masks.HexDigits : masks.Digits, masks.Zeros);
}

// The token with a hexadecimal prefix of the given size and no sign, the
// common one of those that are not decimal digits alone: of its masks only
// those it needs.
TTokenInPlace ScanHexToken(const unsigned char* bytes, std::size_t prefix) {
#if defined(__x86_64__)
  if (TTokenInPlace token{}; ScanPaddedHexToken(bytes, prefix, token)) return token;
#endif
  const TByteMasks masks = ByteMasks(bytes);
  return ConvertDigits(bytes, {false, true, prefix}, masks.HexDigits, masks.Zeros);
}

#if defined(__x86_64__)
// The long tokens' scan: AVX2, and the bit counts of BMI1.
#define LEXCOUNT_LONG_TOKENS [[gnu::target("avx2,bmi")]]

LEXCOUNT_LONG_TOKENS inline __m256i Load32(const unsigned char* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// One bit for each of 32 bytes, the first byte the lowest.
LEXCOUNT_LONG_TOKENS inline uint32_t Bits32(__m256i flags) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(flags));
}

// 0xFF in each of 32 bytes that is at most max.
LEXCOUNT_LONG_TOKENS inline __m256i AtMost(__m256i x, __m256i max) {
  return _mm256_cmpeq_epi8(_mm256_min_epu8(x, max), x);
}

// A vector made once and hidden from the compiler as a constant: else GCC
// builds each anew in the loop from an immediate, two or three instructions,
// instead of keeping it in a register.
LEXCOUNT_LONG_TOKENS inline __m256i Kept(__m256i x) {
  asm("" : "+x"(x));
  return x;
}

LEXCOUNT_LONG_TOKENS inline __m256i KeptBytes(int byte) {
  return Kept(_mm256_set1_epi8(static_cast<char>(byte)));
}

// 0xFF in the bytes from first on.
LEXCOUNT_LONG_TOKENS inline __m256i KeptBytesFrom(int first) {
  return Kept(_mm256_cmpgt_epi8(
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                       22, 23, 24, 25, 26, 27, 28, 29, 30, 31),
      _mm256_set1_epi8(static_cast<char>(first - 1))));
}

// Disjoint masks: whether bits holds the highest bit of both.
inline bool HoldsHighest(uint32_t bits, uint32_t others) { return bits > others; }

// A token spelled long, as the scan takes it, is 16 to 31 bytes before a
// separator: its last 16 bytes are its digits (a hexadecimal one's first 8
// of them zeros), and before them, from the last byte that is not a zero
// down, come a separator or, in hexadecimal, a prefix and a separator. Each
// form's Convert looks at the 32 bytes before the token's end, which are
// readable: true, with its value, where the token is spelled so and converts.
// Its tests are branches, each taken as predicted, on short chains from the
// bytes: no token waits for another.
class TLongDecimal {
 public:
  LEXCOUNT_LONG_TOKENS TLongDecimal()
      : Separator_(KeptBytes(TokenByteMin - 1)),
        Zero_(KeptBytes('0')),
        Nine_(KeptBytes(9)),
        Digits_(KeptBytesFrom(16)),
        Pairs_(_mm256_castsi256_si128(Kept(_mm256_set1_epi16(0x010A)))),
        Fours_(_mm256_castsi256_si128(Kept(_mm256_set1_epi32(100 + (1 << 16))))),
        Eights_(_mm256_castsi256_si128(Kept(_mm256_set1_epi32(10000 + (1 << 16))))) {}

  LEXCOUNT_LONG_TOKENS bool Convert(const unsigned char* end, int32_t& value) const {
    const __m256i bytes = Load32(end - 32);
    const __m256i digits = _mm256_sub_epi8(bytes, Zero_);
    // Zeros in the front, digits in the back.
    const uint32_t fits =
        Bits32(_mm256_blendv_epi8(_mm256_cmpeq_epi8(bytes, Zero_), AtMost(digits, Nine_), Digits_));
    if (fits < 0xFFFF0000) return false;
    const uint32_t lead = ~fits & 0xFFFF;  // the front's bytes that are not zeros
    const uint32_t separators = Bits32(AtMost(bytes, Separator_));
    if (!HoldsHighest(lead & separators, lead & ~separators)) return false;
    // Pairs, fours and eights by multiplying neighbours with (10, 1), (100, 1)
    // and (10000, 1) and adding them.
    const __m128i fours =
        _mm_madd_epi16(_mm_maddubs_epi16(_mm256_extracti128_si256(digits, 1), Pairs_), Fours_);
    const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), Eights_);
    const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
    const uint64_t magnitude = (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
    if (magnitude > LargestValue) return false;
    value = static_cast<int32_t>(magnitude);
    return true;
  }

 private:
  __m256i Separator_;
  __m256i Zero_;
  __m256i Nine_;
  __m256i Digits_;  // the back 16 bytes
  __m128i Pairs_;
  __m128i Fours_;
  __m128i Eights_;
};

class TLongHexadecimal {
 public:
  // TokenByteMin - 1 is also the bit that makes a letter lowercase.
  static_assert(TokenByteMin - 1 == 0x20);

  LEXCOUNT_LONG_TOKENS TLongHexadecimal()
      : Space_(KeptBytes(0x20)),
        Zero_(KeptBytes('0')),
        Nine_(KeptBytes(9)),
        LetterA_(KeptBytes('a')),
        Five_(KeptBytes(5)),
        Ten_(KeptBytes(10)),
        Ex_(KeptBytes('x')),
        Dollar_(KeptBytes('$')),
        Digits_(KeptBytesFrom(24)),
        Pairs_(Kept(_mm256_set1_epi16(0x0110))),
        Gather_(Kept(_mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1, 14, 12, 10, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1))) {}

  LEXCOUNT_LONG_TOKENS bool Convert(const unsigned char* end, int32_t& value) const {
    const __m256i bytes = Load32(end - 32);
    const __m256i lower = _mm256_or_si256(bytes, Space_);
    const __m256i digits = _mm256_sub_epi8(bytes, Zero_);
    const __m256i letters = _mm256_sub_epi8(lower, LetterA_);
    const __m256i is_letter = AtMost(letters, Five_);
    // Zeros in the front and the 8 bytes after it, digits in the last 8.
    const uint32_t fits =
        Bits32(_mm256_blendv_epi8(_mm256_cmpeq_epi8(bytes, Zero_),
                                  _mm256_or_si256(AtMost(digits, Nine_), is_letter), Digits_));
    if (fits < 0xFFFF0000) return false;
    const uint32_t lead = ~fits & 0xFFFF;  // the front's bytes that are not zeros
    // The last of them ends a prefix: $, x or X after a separator, or x or X
    // after a zero after a separator.
    const __m256i ex = _mm256_cmpeq_epi8(lower, Ex_);
    const uint32_t exes = Bits32(ex);
    const uint32_t prefix_ends = Bits32(_mm256_or_si256(ex, _mm256_cmpeq_epi8(bytes, Dollar_)));
    const uint32_t separators = Bits32(AtMost(bytes, Space_));
    const uint32_t prefixed =
        lead & ((prefix_ends & (separators << 1)) | (exes & (fits << 1) & (separators << 2)));
    if (!HoldsHighest(prefixed, lead & ~prefixed)) return false;
    // The digits' values; pairs by multiplying neighbours with (16, 1) and
    // adding them, and the low bytes of the last 4, first the most
    // significant, gathered into one word.
    const __m256i pairs = _mm256_maddubs_epi16(
        _mm256_blendv_epi8(digits, _mm256_add_epi8(letters, Ten_), is_letter), Pairs_);
    value = _mm_cvtsi128_si32(_mm256_extracti128_si256(_mm256_shuffle_epi8(pairs, Gather_), 1));
    return true;
  }

 private:
  __m256i Space_;
  __m256i Zero_;
  __m256i Nine_;
  __m256i LetterA_;  // 'a'..'f', lowercase, less 'a' are at most Five_
  __m256i Five_;
  __m256i Ten_;
  __m256i Ex_;
  __m256i Dollar_;
  __m256i Digits_;  // the last 8 bytes
  __m256i Pairs_;
  __m256i Gather_;
};

template <typename TForm>
LEXCOUNT_LONG_TOKENS TTokenBlock ScanLongTokensWide(const unsigned char* bytes, std::size_t size,
                                                    std::span<int32_t> values) {
  const TForm form;
  const __m256i space = KeptBytes(TokenByteMin - 1);
  const __m256i end_of_text = KeptBytes(26);
  int32_t* out = values.data();
  int32_t* const out_end = out + values.size();
  std::size_t consumed = 0;
  std::size_t at = 0 - LongTokenWindowSize;  // the window that ends are taken from
  uint64_t ends = 0;                         // where its tokens end, those not yet taken
  uint64_t inside_before = 0;                // the window's first byte follows a token byte
  for (;;) {
    while (ends == 0) {
      at += LongTokenWindowSize;
      if (at + LongTokenWindowSize > size) goto done;
      const __m256i low = Load32(bytes + at);
      const __m256i high = Load32(bytes + at + 32);
      const __m256i ending = _mm256_or_si256(_mm256_cmpeq_epi8(low, end_of_text),
                                             _mm256_cmpeq_epi8(high, end_of_text));
      if (!_mm256_testz_si256(ending, ending)) goto done;
      const uint64_t separators = Bits32(AtMost(low, space)) | uint64_t{Bits32(AtMost(high, space))}
                                                                   << 32;
      const uint64_t inside = ~separators;
      // A token ends at the separator after its last byte.
      ends = separators & ((inside << 1) | inside_before);
      inside_before = inside >> 63;
    }
    const std::size_t end = at + static_cast<std::size_t>(std::countr_zero(ends));
    ends &= ends - 1;
    if (!form.Convert(bytes + end, *out)) break;
    consumed = end;
    if (++out == out_end) break;
  }
done:
  return {static_cast<std::size_t>(out - values.data()), consumed};
}

#undef LEXCOUNT_LONG_TOKENS
#endif

}  // namespace

TByteMasks ByteMasksWordWise(const unsigned char* bytes) {
  TByteMasks masks{0, 0, 0};
  for (std::size_t at = 0; at < TokenMax; at += 8) {
    const uint64_t word = Load8(bytes + at);
    const uint64_t digit = Below(word ^ EightZeros, 10);
    // Lowercase, a letter lies in 'a'..'f'.
    const uint64_t lower = word | (EachByte * 0x20);
    const uint64_t letter = AtLeast(lower, 'a') & Below(lower, 'f' + 1);
    const auto bits = [at](uint64_t highs) { return static_cast<uint32_t>(Gather(highs) << at); };
    masks.Digits |= bits(digit);
    masks.HexDigits |= bits(digit | letter);
    masks.Zeros |= bits(Below(word ^ EightZeros, 1));
  }
  return masks;
}

TBlockMasks BlockMasksWordWise(const unsigned char* bytes) {
  TBlockMasks masks{0, 0};
  for (std::size_t at = 0; at < TokenBlockSize; at += 8) {
    const uint64_t word = Load8(bytes + at);
    const uint64_t separator = Below(word, TokenByteMin);
    const uint64_t digit = Below(word ^ EightZeros, 10);
    const uint64_t end = Below(word ^ (EachByte * 26), 1);
    masks.Separators |= Gather(separator) << at;
    masks.Stops |= Gather(~((separator & ~end) | digit) & Highs) << at;
  }
  return masks;
}

TTokenInPlace ScanMixedToken(const unsigned char* bytes) {
  // A prefix alone is the common case, and its form is plain from here.
  if (const std::size_t prefix = HexPrefixSize(bytes); prefix != 0)
    return ScanHexToken(bytes, prefix);
  return ConvertToken(bytes, ByteMasks(bytes));
}

TTokenInPlace ScanTokenWordWise(const unsigned char* bytes) {
  return ConvertToken(bytes, ByteMasksWordWise(bytes));
}

bool ParseNumber(std::string_view token, int32_t& value) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (!token.empty() && (token[0] == '$' || token[0] == 'x' || token[0] == 'X'))
    return ParseHex(token.substr(1), negative, value);
  if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X'))
    return ParseHex(token.substr(2), negative, value);
  return ParseDecimal(token, negative, value);
}

bool LongTokensScanned() {
#if defined(__x86_64__)
  // Asked of the processor at the first row of long tokens, not as every run
  // starts (as __builtin_cpu_supports does, in a constructor): in a virtual
  // machine each CPUID costs microseconds.
  static const bool runs = [] {
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
      return false;
    // The system keeps the vector registers whole (XCR0 bits 1 and 2).
    unsigned low = 0;
    unsigned high = 0;
    asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 6) != 6) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0 &&
           (b & bit_BMI) != 0;
  }();
  return runs;
#else
  return false;
#endif
}

TTokenBlock ScanLongTokens(const unsigned char* bytes, std::size_t size, std::span<int32_t> values,
                           bool hexadecimal) {
#if defined(__x86_64__)
  if (LongTokensScanned()) {
    return hexadecimal ? ScanLongTokensWide<TLongHexadecimal>(bytes, size, values)
                       : ScanLongTokensWide<TLongDecimal>(bytes, size, values);
  }
#endif
  (void)bytes;
  (void)size;
  (void)values;
  (void)hexadecimal;
  return {0, 0};
}

}  // namespace lexcount::rt
