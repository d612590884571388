#include "rt/number_syntax.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace lexcount::rt {
namespace {

// Tokens are read 8 bytes to a word, the first byte the lowest.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t EightZeros = 0x3030303030303030;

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
  // The limit is 2^31 for a negative number.
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

uint64_t Load8(const unsigned char* bytes) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  return word;
}

// Whether all 8 bytes of a word are '0'..'9': the high half of each is 3, and
// adding 6 to its low half does not carry out of it.
bool EightDigits(uint64_t word) {
  constexpr uint64_t Highs = 0xF0F0F0F0F0F0F0F0;
  return ((word & Highs) | (((word + 0x0606060606060606) & Highs) >> 4)) == 0x3333333333333333;
}

// The value of 8 digit bytes, the first the most significant: pairs, then
// fours, then all eight, each by one multiplication.
uint64_t EightDigitsValue(uint64_t word) {
  word = ((word & 0x0F0F0F0F0F0F0F0F) * 2561) >> 8;
  word = ((word & 0x00FF00FF00FF00FF) * 6553601) >> 16;
  return ((word & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
}

// 1 to 8 digit bytes, in the low bytes of word (the rest ignored), as the
// digits of a number: false if one is not a digit. The word is shifted so
// that they come last, the first bytes filled with '0'.
bool FewDigitsValue(uint64_t word, std::size_t count, uint64_t& value) {
  if (count < 8) {
    const auto shift = static_cast<unsigned>(8 * (8 - count));
    word = (word << shift) | (EightZeros >> (64 - shift));
  }
  if (!EightDigits(word)) return false;
  value = EightDigitsValue(word);
  return true;
}

}  // namespace

bool ParsePlainDecimal(const unsigned char* token, std::size_t size, int32_t& value) {
  // Leading zeros, whole words while more than 8 bytes are left, then single
  // bytes while more than 16 are: the 1 to 16 bytes left hold every value
  // below 2^31 that the token can have.
  std::size_t k = 0;
  while (size - k > 8 && Load8(token + k) == EightZeros) k += 8;
  while (size - k > 16 && token[k] == '0') ++k;
  const std::size_t rest = size - k;
  uint64_t magnitude = 0;
  if (rest <= 8) {
    if (!FewDigitsValue(Load8(token + k), rest, magnitude)) return false;
  } else {
    if (rest > 16) return false;
    uint64_t high = 0;
    const uint64_t low = Load8(token + size - 8);
    if (!FewDigitsValue(Load8(token + k), rest - 8, high) || !EightDigits(low)) return false;
    magnitude = high * 100000000 + EightDigitsValue(low);  // below 10^16
  }
  if (magnitude > 2147483647u) return false;
  value = static_cast<int32_t>(magnitude);
  return true;
}

std::size_t ParseShortDecimal(const unsigned char* bytes, int32_t& value) {
  const uint64_t word = Load8(bytes);
  const std::size_t size = TokenEndInWord(word);
  uint64_t magnitude = 0;  // at most 7 digits
  if (size == 0 || size == 8 || !FewDigitsValue(word, size, magnitude)) return 0;
  value = static_cast<int32_t>(magnitude);
  return size;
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
