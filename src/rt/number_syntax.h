// The syntax of one number token of the input.
//
// A token converts when it is, with nothing before or after: an optional single
// sign (+ or -), then either decimal digits with a value in the signed 32-bit
// range, or a hexadecimal prefix ($, x, X, 0x, 0X) and 1 or more hexadecimal
// digits with at most 8 significant ones. A hexadecimal value is a 32-bit
// two's-complement pattern, and a minus sign negates it modulo 2^32, so $FFFFFFFF
// is -1 and both $80000000 and -$80000000 are -2147483648. Leading zeros are
// allowed in both forms.
//
// ParseNumber decides every token, byte by byte. A token that lies whole in
// the input buffer is also found and converted there, whatever its form, by
// ScanToken; the short decimal ones of a block of the buffer are found and
// converted together by ScanTokenBlock, and in a row spelled in hexadecimal a
// long hexadecimal one is found by ScanLongHexToken, without ScanToken's try
// of it as decimal digits. All are inline: they run once for every number
// read. Rows of tokens spelled long, as where numbers are padded to one width,
// are taken by ScanLongTokens, out of line, a row at a time.
#ifndef LEXCOUNT_RT_NUMBER_SYNTAX_H_
#define LEXCOUNT_RT_NUMBER_SYNTAX_H_

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace lexcount::rt {

// Returns false when the token does not convert; value is then left unchanged.
bool ParseNumber(std::string_view token, int32_t& value);

// Every byte 0..32 ends a token: the bytes of a token are those from 33 up.
inline constexpr unsigned char TokenByteMin = 33;

// A longer run of such bytes is cut here and read as further tokens.
inline constexpr std::size_t TokenMax = 32;

// The largest value a token may give, 2^31 - 1; a negative one may reach
// -2^31.
inline constexpr uint64_t LargestValue = INT32_MAX;

// Where in a word of 8 input bytes (the first byte the lowest) the first byte
// that ends a token lies, or 8 if none does: the lowest byte flagged by
// (x - 0x21..21) & ~x & 0x80..80 (a borrow only runs upward from a flagged
// byte).
constexpr std::size_t TokenEndInWord(uint64_t word) {
  constexpr uint64_t EachByteMin = 0x0101010101010101 * TokenByteMin;
  const uint64_t ends = (word - EachByteMin) & ~word & 0x8080808080808080;
  return ends == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(ends)) / 8;
}

// A token found and converted where it lies in the input buffer.
struct TTokenInPlace {
  std::size_t Size;  // 1 to TokenMax: the bytes from 33 up at the front, cut after TokenMax
  bool Converts;     // whether the token converts, with the value ParseNumber gives it
  int32_t Value;     // that value, else 0
};

// The token at the front of TokenMax readable bytes, the first of them 33 or
// more, found and converted where it lies: 16 bytes at a time on x86-64
// (SSE2), else as ScanTokenWordWise.
inline TTokenInPlace ScanToken(const unsigned char* bytes);

// The same, 8 bytes at a time, on any target.
TTokenInPlace ScanTokenWordWise(const unsigned char* bytes);

// The same, out of line, where the token is not decimal digits alone.
// ScanToken leaves these to it.
TTokenInPlace ScanMixedToken(const unsigned char* bytes);

// The size of the hexadecimal prefix that the bytes start with, with no sign
// before it: 1 for $, x or X, 2 for 0x or 0X, 0 for none. Two bytes are
// readable.
inline std::size_t HexPrefixSize(const unsigned char* bytes) {
  const std::size_t short_prefix = bytes[0] == '$' || (bytes[0] | 0x20) == 'x' ? 1 : 0;
  const std::size_t long_prefix = bytes[0] == '0' && (bytes[1] | 0x20) == 'x' ? 2 : 0;
  return short_prefix + long_prefix;
}

// What TokenMax bytes hold, one bit per byte, the first byte the lowest.
struct TByteMasks {
  uint32_t Digits;     // '0'..'9'
  uint32_t HexDigits;  // '0'..'9', 'a'..'f', 'A'..'F'
  uint32_t Zeros;      // '0'
};

// The masks of TokenMax bytes, 16 at a time on x86-64 (SSE2), else as
// ByteMasksWordWise.
inline TByteMasks ByteMasks(const unsigned char* bytes);

// The same, 8 bytes at a time, on any target.
TByteMasks ByteMasksWordWise(const unsigned char* bytes);

// The bytes that ScanTokenBlock looks at, one bit for each in a word.
inline constexpr std::size_t TokenBlockSize = 64;

// What a block of TokenBlockSize bytes holds, one bit per byte, the first byte
// the lowest.
struct TBlockMasks {
  uint64_t Separators;  // the bytes 0..32, which end a token
  uint64_t Stops;       // a byte 26, which ends the input, and the bytes from 33 up but digits
};

// The masks of a block, 16 bytes at a time on x86-64 (SSE2), else as
// BlockMasksWordWise.
inline TBlockMasks BlockMasks(const unsigned char* bytes);

// The same, 8 bytes at a time, on any target.
TBlockMasks BlockMasksWordWise(const unsigned char* bytes);

// The tokens that ScanTokenBlock took from a block, and where the last of them
// ends.
struct TTokenBlock {
  std::size_t Taken;     // values written
  std::size_t Consumed;  // bytes at the front of the block, up to the end of the last of them
};

// The tokens at the front of a block, read as successive number reads would
// read them, into values, for as long as they are short and plain: each ends
// in the block, is 1 to 8 decimal digits, and lies before any byte 26. The
// first token that is not, and any after it, are left unread, as are those
// past values.size(); so is the whole block where its bytes 1 to 8 are all
// from 33 up. The block's first byte is not inside a token already begun, and
// 8 readable bytes follow it.
inline TTokenBlock ScanTokenBlock(const unsigned char* bytes, std::span<int32_t> values);

// The bytes whose separators ScanLongTokens finds together, one bit for each
// in a word.
inline constexpr std::size_t LongTokenWindowSize = 64;

// The tokens at the front of size bytes, read as successive number reads
// would read them, into values, for as long as each is spelled long and
// converts: 16 to 31 bytes before a separator, whose last 16 bytes are its
// digits and the bytes before them zeros; decimal digits where hexadecimal is
// false, else a hexadecimal prefix first and, of the last 16 bytes, 8 zeros
// and 8 hexadecimal digits. The first token that is not, any after it, those
// past values.size() and those from the first window of LongTokenWindowSize
// bytes on that holds a byte 26 or passes size are left unread, as is all
// where LongTokensScanned is false. The first byte is a separator, and the 32
// bytes before it are readable. Each token is found and converted apart from
// the others: their ends from one mask of separators per window, and each
// from the 32 bytes before its end.
TTokenBlock ScanLongTokens(const unsigned char* bytes, std::size_t size, std::span<int32_t> values,
                           bool hexadecimal);

// Whether this processor runs ScanLongTokens: it needs AVX2 and BMI1. The
// processor is asked at the first call.
bool LongTokensScanned();

// Arithmetic on words of 8 input bytes, the first byte the lowest.
namespace digit_words {

static_assert(std::endian::native == std::endian::little);
inline constexpr uint64_t EightZeros = 0x3030303030303030;

inline uint64_t Load8(const unsigned char* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

// The value of 8 digit bytes, the first the most significant: pairs, then
// fours, then all eight, each by one multiplication.
constexpr uint64_t EightDigitsValue(uint64_t word) {
  word = ((word & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// The value of 8 hexadecimal digit bytes, the first the most significant. A
// byte's digit is its low half, plus 9 for a letter (bit 6 set, which no
// decimal digit has); then pairs, fours and all eight as EightDigitsValue
// forms them, with 16, 256 and 65536 for 10, 100 and 10000.
constexpr uint32_t EightHexDigitsValue(uint64_t word) {
  word = (word & 0x0F0F0F0F0F0F0F0F) + ((word >> 6) & 0x0101010101010101) * 9;
  word = ((word * ((16 << 8) + 1)) >> 8) & 0x00FF00FF00FF00FF;
  word = ((word * ((256 << 16) + 1)) >> 16) & 0x0000FFFF0000FFFF;
  return static_cast<uint32_t>((word * ((uint64_t{65536} << 32) + 1)) >> 32);
}

// How many of the lowest bits are set. The complement taken in 64 bits is
// never 0, so the count needs no test for 0, which std::countr_one makes
// where the target's count of trailing zeros leaves 0 undefined.
inline std::size_t LowOnes(uint32_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(~uint64_t{bits}));
}

inline uint32_t Load4(const unsigned char* bytes) {
  uint32_t word = 0;
  std::memcpy(&word, bytes, 4);
  return word;
}

// The value of 4 digit bytes, the first the most significant, in the same way.
constexpr uint32_t FourDigitsValue(uint32_t word) {
  word = ((word & 0x0F0F0F0F) * 2561) >> 8;
  return ((word & 0x00FF00FF) * 6553601) >> 16;
}

// The first count bytes (1 to 8) moved to the end of a word, behind bytes 0,
// which as digits (the low half of a byte) are worth nothing: for
// EightDigitsValue. FourDigitsValue takes up to 4 in the same way.
inline uint64_t FrontBytes(const unsigned char* bytes, std::size_t count) {
  return Load8(bytes) << (64 - 8 * count);
}

#if defined(__x86_64__)
// 0xFF in each byte of 16 that is a digit: adding 0x50 moves '0'..'9' to the
// 10 lowest signed bytes.
inline __m128i DigitBytes(__m128i bytes) {
  return _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x50)), _mm_set1_epi8(-128 + 10));
}

// 0xFF in each byte of 16 that is a letter 'a'..'f' or 'A'..'F': setting bit 5
// makes the letters lowercase, and adding 0x1F then moves 'a'..'f' to the 6
// lowest signed bytes.
inline __m128i HexLetterBytes(__m128i bytes) {
  const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  return _mm_cmplt_epi8(_mm_add_epi8(lower, _mm_set1_epi8(0x80 - 'a')), _mm_set1_epi8(-128 + 6));
}

// The value of 16 digit bytes, the first the most significant, as
// EightDigitsValue forms it, in the lanes of one vector: pairs by one
// multiplication, then fours and eights by multiplying pairs of lanes with
// (100, 1) and (10000, 1) and adding them.
inline uint64_t SixteenDigitsValue(__m128i bytes) {
  const __m128i digits = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
  const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(digits, _mm_set1_epi16(2561)), 8);
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 + (1 << 16)));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(10000 + (1 << 16)));
  const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
  return (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
}
#endif

}  // namespace digit_words

#if defined(__x86_64__)
inline TByteMasks ByteMasks(const unsigned char* bytes) {
  static_assert(TokenMax == 32, "two vectors of 16 bytes");
  TByteMasks masks{0, 0, 0};
  for (std::size_t at = 0; at < TokenMax; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i digit = digit_words::DigitBytes(x);
    const auto bits = [at](__m128i flags) {
      return static_cast<uint32_t>(static_cast<uint16_t>(_mm_movemask_epi8(flags))) << at;
    };
    masks.Digits |= bits(digit);
    masks.HexDigits |= bits(_mm_or_si128(digit, digit_words::HexLetterBytes(x)));
    masks.Zeros |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('0')));
  }
  return masks;
}
#else
inline TByteMasks ByteMasks(const unsigned char* bytes) { return ByteMasksWordWise(bytes); }
#endif

#if defined(__x86_64__)
inline TBlockMasks BlockMasks(const unsigned char* bytes) {
  static_assert(TokenBlockSize == 64, "four vectors of 16 bytes");
  uint64_t separators = 0;
  uint64_t passes = 0;  // separators but byte 26, and digits
  for (std::size_t at = 0; at < TokenBlockSize; at += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i separator = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(TokenByteMin - 1)), x);
    const __m128i digit = digit_words::DigitBytes(x);
    const __m128i end = _mm_cmpeq_epi8(x, _mm_set1_epi8(26));
    const __m128i pass = _mm_or_si128(_mm_andnot_si128(end, separator), digit);
    separators |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(separator))} << at;
    passes |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(pass))} << at;
  }
  return {separators, ~passes};
}
#else
inline TBlockMasks BlockMasks(const unsigned char* bytes) { return BlockMasksWordWise(bytes); }
#endif

inline TTokenBlock ScanTokenBlock(const unsigned char* bytes, std::span<int32_t> values) {
  using namespace digit_words;
  // Where none of bytes 1 to 8 ends a token, the block holds few tokens, the
  // first of them long: it is left at once, to spare its masks.
  if (TokenEndInWord(Load8(bytes + 1)) == 8) return {0, 0};
  const TBlockMasks masks = BlockMasks(bytes);
  const uint64_t inside = ~masks.Separators;
  // A token starts where a byte from 33 up follows a separator, or at the
  // block's first byte; it ends at the separator that follows it. A token
  // with a stop in it, or past a byte 26, ends after the first stop: a token
  // may end at a byte 26, never at another stop. Those ends are dropped.
  uint64_t starts = inside & ~(inside << 1);
  const auto stop = static_cast<unsigned>(std::countr_zero(masks.Stops));
  uint64_t ends = masks.Separators & (inside << 1) & (~uint64_t{0} >> (63 - std::min(stop, 63u)));
  TTokenBlock block{0, 0};
  // Each end has a start before it; neither word is 0 in the loop.
  while (ends != 0 && block.Taken < values.size()) {
    const auto start = static_cast<unsigned>(__builtin_ctzll(starts));
    const auto end = static_cast<unsigned>(__builtin_ctzll(ends));
    const unsigned size = end - start;
    uint32_t value = 0;
    if (size == 1)  // as a pass flag is, as a rule
      value = bytes[start] - uint32_t{'0'};
    else if (size <= 4)
      value = FourDigitsValue(Load4(bytes + start) << (32 - 8 * size));
    else if (size <= 8)
      value = static_cast<uint32_t>(EightDigitsValue(FrontBytes(bytes + start, size)));
    else
      break;
    values[block.Taken++] = static_cast<int32_t>(value);
    block.Consumed = end;
    starts &= starts - 1;
    ends &= ends - 1;
  }
  return block;
}

#if defined(__x86_64__)
// The token at the front of TokenMax readable bytes with a hexadecimal prefix
// of prefix bytes and no sign, where it is spelled long, as where the numbers
// are padded to one width: the prefix and zeros fill its first 16 bytes, and
// the next 16 hold its significant digits and its end (a byte that ends it,
// or the cut). Only those are looked at closely: true, with the token found
// and converted. False for any other shape, which ScanMixedToken decides.
[[gnu::always_inline]] inline bool ScanPaddedHexToken(const unsigned char* bytes,
                                                      std::size_t prefix, TTokenInPlace& token) {
  using namespace digit_words;
  const auto load = [bytes](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
  };
  const auto bits = [](__m128i flags) {
    return static_cast<uint32_t>(static_cast<uint16_t>(_mm_movemask_epi8(flags)));
  };
  const __m128i zero = _mm_set1_epi8('0');
  if ((bits(_mm_cmpeq_epi8(load(0), zero)) >> prefix) != (0xFFFFu >> prefix)) return false;
  const __m128i back = load(16);
  const std::size_t size = 16 + LowOnes(bits(_mm_or_si128(DigitBytes(back), HexLetterBytes(back))));
  if (size < TokenMax && bytes[size] >= TokenByteMin) return false;
  // Its last 8 bytes are digits or zeros.
  if (size - 16 - LowOnes(bits(_mm_cmpeq_epi8(back, zero))) > 8)
    token = {size, false, 0};
  else
    token = {size, true, static_cast<int32_t>(EightHexDigitsValue(Load8(bytes + size - 8)))};
  return true;
}

#endif

// A token with a hexadecimal prefix and no sign at the front of TokenMax
// readable bytes, spelled long as ScanPaddedHexToken takes it: true, with the
// token found and converted. False for any other token, and on targets other
// than x86-64, which ScanToken is left to scan.
[[gnu::always_inline]] inline bool ScanLongHexToken(const unsigned char* bytes,
                                                    TTokenInPlace& token) {
#if defined(__x86_64__)
  const std::size_t prefix = HexPrefixSize(bytes);
  return prefix != 0 && ScanPaddedHexToken(bytes, prefix, token);
#else
  (void)bytes;
  (void)token;
  return false;
#endif
}

#if defined(__x86_64__)
// Always inline: in the loop of a row's reads, a call would cost as much as
// the scan of a short token.
[[gnu::always_inline]] inline TTokenInPlace ScanToken(const unsigned char* bytes) {
  using namespace digit_words;
  static_assert(TokenMax == 32, "two vectors of 16 bytes");
  const auto load = [bytes](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
  };
  // One bit per byte of 16, the first byte the lowest.
  const auto bits = [](__m128i flags) { return static_cast<uint16_t>(_mm_movemask_epi8(flags)); };
  // How many bytes at the front have their flag set.
  const auto leading = [](auto flags) { return static_cast<std::size_t>(std::countr_one(flags)); };
  const auto digits = [&bits](__m128i x) { return bits(DigitBytes(x)); };
  // Most tokens end within their first 16 bytes: the next 16 are looked at
  // only when those are all digits.
  std::size_t size = leading(digits(load(0)));
  uint64_t magnitude = 0;
  if (size < 16) {
    if (bytes[size] >= TokenByteMin) return ScanMixedToken(bytes);
    if (size == 1) return {1, true, bytes[0] - '0'};  // as a pass flag is, as a rule
    if (size <= 4)
      return {size, true, static_cast<int32_t>(FourDigitsValue(Load4(bytes) << (32 - 8 * size)))};
    if (size <= 8)
      return {size, true, static_cast<int32_t>(EightDigitsValue(FrontBytes(bytes, size)))};
    // The value of 9 to 15 digits is below 10^16, and above 2^31 - 1 where
    // more than 10 of them follow the leading zeros.
    magnitude = EightDigitsValue(FrontBytes(bytes, size - 8)) * 100000000 +
                EightDigitsValue(Load8(bytes + size - 8));
  } else {
    size += leading(digits(load(16)));
    if (size < TokenMax && bytes[size] >= TokenByteMin) return ScanMixedToken(bytes);
    // Of 16 digits or more, those before the last 16 must be zeros; the last
    // 16 give the value, as above.
    const auto zeros = [&bits](__m128i x) { return bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('0'))); };
    if (leading(zeros(load(0))) + 16 < size) return {size, false, 0};
    magnitude = SixteenDigitsValue(load(size - 16));
  }
  if (magnitude > LargestValue) return {size, false, 0};
  return {size, true, static_cast<int32_t>(magnitude)};
}
#else
inline TTokenInPlace ScanToken(const unsigned char* bytes) { return ScanTokenWordWise(bytes); }
#endif

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_NUMBER_SYNTAX_H_
