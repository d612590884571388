// The syntax of one number token of the input.
//
// A token converts when it is, with nothing before or after: an optional single
// sign (+ or -), then either decimal digits with a value in the signed 32-bit
// range, or a hexadecimal prefix ($, x, X, 0x, 0X) and 1 or more hexadecimal
// digits with at most 8 significant ones. A hexadecimal value is a 32-bit
// two's-complement pattern, and a minus sign negates it modulo 2^32, so $FFFFFFFF
// is -1 and both $80000000 and -$80000000 are -2147483648. Leading zeros are
// allowed in both forms.
#ifndef LEXCOUNT_RT_NUMBER_SYNTAX_H_
#define LEXCOUNT_RT_NUMBER_SYNTAX_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lexcount::rt {

// Returns false when the token does not convert; value is then left unchanged.
bool ParseNumber(std::string_view token, int32_t& value);

// The common token, decimal digits alone (leading zeros allowed) with a value
// up to 2^31 - 1, converted 8 bytes at a time: for such a token, returns true
// and the value ParseNumber gives it. Returns false for every other token (a
// sign, a prefix, any other byte, a larger value), which ParseNumber then
// decides. The token is 1 to 32 bytes, and at least 8 bytes at its start are
// readable even when it is shorter.
bool ParsePlainDecimal(const unsigned char* token, std::size_t size, int32_t& value);

// Where in a word of 8 input bytes (the first byte the lowest) the first byte
// that ends a token (one of 0..32) lies, or 8 if none does: the lowest byte
// flagged by (x - 0x21..21) & ~x & 0x80..80 (a borrow only runs upward from a
// flagged byte).
constexpr std::size_t TokenEndInWord(uint64_t word) {
  const uint64_t ends = (word - 0x2121212121212121) & ~word & 0x8080808080808080;
  return ends == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(ends)) / 8;
}

// The commonest token, a few digits: where the 8 readable bytes at `bytes`
// hold a token of 1 to 7 decimal digits and the byte that ends it (one of
// 0..32), returns its size and sets its value, which ParseNumber gives it;
// else returns 0.
std::size_t ParseShortDecimal(const unsigned char* bytes, int32_t& value);

}  // namespace lexcount::rt

#endif  // LEXCOUNT_RT_NUMBER_SYNTAX_H_
