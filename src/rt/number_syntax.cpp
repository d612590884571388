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

// Whether all 8 bytes of a word are '0'..'9': the high half of each is 3, and
// adding 6 to its low half does not carry out of it.
bool EightDigits(uint64_t word) {
  constexpr uint64_t Highs = 0xF0F0F0F0F0F0F0F0;
  return ((word & Highs) | (((word + 0x0606060606060606) & Highs) >> 4)) == 0x3333333333333333;
}

// 1 to 8 digit bytes, in the low bytes of word, as the digits of a number:
// false if one is not a digit.
bool FewDigitsValue(uint64_t word, std::size_t count, uint64_t& value) {
  word = PadWithZeros(word, count);
  if (!EightDigits(word)) return false;
  value = EightDigitsValue(word);
  return true;
}

// The common token, decimal digits alone with a value up to 2^31 - 1, converted
// 8 bytes at a time: for such a token, returns true and the value ParseNumber
// gives it, else false. The token is 1 to 32 bytes, and at least 8 bytes at its
// start are readable even when it is shorter.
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
  if (magnitude > LargestValue) return false;
  value = static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

std::size_t TokenSizeWordWise(const unsigned char* bytes) {
  std::size_t size = 0;
  while (size < TokenMax) {
    const std::size_t end = TokenEndInWord(Load8(bytes + size));
    size += end;
    if (end < 8) break;
  }
  return size;
}

TBlockMasks BlockMasksWordWise(const unsigned char* bytes) {
  constexpr uint64_t Highs = 0x8080808080808080;
  constexpr uint64_t Lows = 0x7F7F7F7F7F7F7F7F;
  constexpr uint64_t EachByte = 0x0101010101010101;
  // The high bit of each byte of x that is at least min (1..128): the low 7
  // bits plus 128 - min carry into it, or it is set already. No carry leaves
  // the byte.
  const auto at_least = [](uint64_t x, unsigned min) {
    return (((x & Lows) + EachByte * (128 - min)) | x) & Highs;
  };
  // The 8 high bits, one for each byte, gathered into the top byte, then down.
  const auto gather = [](uint64_t highs) { return ((highs >> 7) * 0x0102040810204080) >> 56; };
  TBlockMasks masks{0, 0};
  for (std::size_t at = 0; at < TokenBlockSize; at += 8) {
    const uint64_t word = Load8(bytes + at);
    const uint64_t separator = ~at_least(word, TokenByteMin) & Highs;
    const uint64_t digit = ~at_least(word ^ EightZeros, 10) & Highs;
    const uint64_t end = ~at_least(word ^ (EachByte * 26), 1) & Highs;
    masks.Separators |= gather(separator) << at;
    masks.Stops |= gather(~((separator & ~end) | digit) & Highs) << at;
  }
  return masks;
}

TTokenInPlace ScanTokenWordWise(const unsigned char* bytes) {
  TTokenInPlace token{TokenSizeWordWise(bytes), false, 0};
  token.Plain = ParsePlainDecimal(bytes, token.Size, token.Value);
  return token;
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
