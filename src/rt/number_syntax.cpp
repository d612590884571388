#include "rt/number_syntax.h"

#include <cstddef>
#include <cstring>

namespace lexcount::rt {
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
  constexpr uint64_t EightZeros = 0x3030303030303030;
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

}  // namespace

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
