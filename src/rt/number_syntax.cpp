#include "rt/number_syntax.h"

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
  // Accumulate the magnitude; the limit is 2^31 for a negative number.
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (magnitude > limit) return false;
  }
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
