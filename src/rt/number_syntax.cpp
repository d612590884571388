#include "rt/number_syntax.h"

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

}  // namespace lexcount::rt
