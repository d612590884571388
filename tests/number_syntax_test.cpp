// The syntax of a number token: which tokens convert, and to what value.
//
// One table of tokens with the value they read as, or "does not convert". The
// boundaries are where such parsers go wrong: the ends of the signed 32-bit range
// and one past them, the eighth and ninth significant hexadecimal digit, leading
// zeros that must not count as significant, and the two's-complement reading of
// hexadecimal patterns with and without a minus sign.
#include "rt/number_syntax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace lexcount::rt {
namespace {

struct TNumberCase {
  std::string_view Token;
  std::optional<int32_t> Value;  // nullopt: does not convert
};

constexpr std::optional<int32_t> Fails = std::nullopt;

const TNumberCase NumberCases[] = {
    // Decimal, signs, leading zeros.
    {"0", 0},
    {"7", 7},
    {"+12", 12},
    {"-12", -12},
    {"0012", 12},
    {"-0", 0},
    {"+0", 0},
    {"00000000000000000000000000000012", 12},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"+2147483647", 2147483647},
    {"0002147483647", 2147483647},
    {"2147483648", Fails},
    {"-2147483649", Fails},
    {"4294967296", Fails},
    {"99999999999999999999", Fails},
    // Leading zeros are skipped eight at a time: runs of 7, 8, 9 and 22, and
    // the longest tokens the input gives (32 bytes).
    {"00000001", 1},
    {"000000001", 1},
    {"0000000012", 12},
    {"00000000", 0},
    {"0000000000000000", 0},
    {"00000000000000000000002147483647", 2147483647},
    {"00000000000000000000002147483648", Fails},
    {"-0000000000000000000002147483648", INT32_MIN},
    {"-0000000000000000000002147483649", Fails},
    {"00000000000000000000009999999999", Fails},
    {"0000000000000000000012345678901", Fails},  // 11 significant digits
    {"0000000a", Fails},
    {"00000000a", Fails},
    {"00000000000000000000000000000a", Fails},
    {"0000000\x80", Fails},
    // Hexadecimal prefixes and digits of either case.
    {"$1f", 31},
    {"x1F", 31},
    {"X1f", 31},
    {"0x1F", 31},
    {"0X1f", 31},
    {"$0", 0},
    {"$aBcDeF", 0xABCDEF},
    {"+$10", 16},
    {"-$10", -16},
    {"-0x10", -16},
    {"-x1", -1},
    // Two's complement: eight significant digits are a 32-bit pattern.
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"-$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"-$FFFFFFFF", 1},
    {"-$1", -1},
    {"$00000000FFFFFFFF", -1},
    {"0x000000001", 1},
    {"$100000000", Fails},
    {"$123456789", Fails},
    // Forms that do not convert.
    {"", Fails},
    {"+", Fails},
    {"-", Fails},
    {"$", Fails},
    {"0x", Fails},
    {"-0X", Fails},
    {"x", Fails},
    {"+-1", Fails},
    {"--1", Fails},
    {"++1", Fails},
    {"1,2", Fails},
    {"12a", Fails},
    {"1.5", Fails},
    {"a", Fails},
    {"$g", Fails},
    {"0x1g", Fails},
    {"$-1", Fails},
    {"$+1", Fails},
    {"$$1", Fails},
    {"0$1", Fails},
    {"00x1", Fails},
    {"1x", Fails},
    {"h10", Fails},
    {"0b101", Fails},
    {"1e3", Fails},
    {"1 2", Fails},
    {std::string_view("1\0", 2), Fails},
};

TEST(NumberSyntaxTest, ConvertsExactlyTheNumberTokens) {
  for (const TNumberCase& c : NumberCases) {
    SCOPED_TRACE(::testing::Message() << "token \"" << c.Token << "\"");
    constexpr int32_t Untouched = 424242;
    int32_t value = Untouched;
    bool converted = ParseNumber(c.Token, value);
    ASSERT_EQ(converted, c.Value.has_value());
    // A failed conversion leaves the value as it was.
    EXPECT_EQ(value, c.Value.value_or(Untouched));
  }
}

// Whether the word-wise conversions of a token (1 to 32 bytes, followed by
// other bytes, as in the input buffer) agree with ParseNumber: each converts
// exactly the tokens of decimal digits alone that ParseNumber converts, to
// the same value, the short one those of up to 7 bytes, followed by a byte
// that ends them.
::testing::AssertionResult PlainDecimalAgrees(std::string_view token, char after) {
  std::array<unsigned char, 40> buffer{};
  buffer.fill(static_cast<unsigned char>(after));
  std::memcpy(buffer.data(), token.data(), token.size());
  int32_t plain = 0;
  const bool plain_converts = ParsePlainDecimal(buffer.data(), token.size(), plain);
  int32_t value = 0;
  const bool digits_only = token.find_first_not_of("0123456789") == std::string_view::npos;
  const bool converts = ParseNumber(token, value) && digits_only;
  if (plain_converts != converts || (converts && plain != value))
    return ::testing::AssertionFailure()
           << "token \"" << token << "\": word-wise " << plain_converts << " " << plain
           << ", ParseNumber " << converts << " " << value;
  // A token as the reader cuts it: none of its bytes ends it, the one after does.
  const auto ends = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (!ends(after) || std::any_of(token.begin(), token.end(), ends))
    return ::testing::AssertionSuccess();
  int32_t short_value = 0;
  const std::size_t short_size = ParseShortDecimal(buffer.data(), short_value);
  const bool short_converts = converts && token.size() <= 7;
  if (short_size != (short_converts ? token.size() : 0) || (short_converts && short_value != value))
    return ::testing::AssertionFailure()
           << "token \"" << token << "\": short " << short_size << " " << short_value
           << ", ParseNumber " << converts << " " << value;
  return ::testing::AssertionSuccess();
}

TEST(NumberSyntaxTest, WordWiseDecimalsAgreeWithTheFullSyntax) {
  // No token at all where the first byte ends one.
  int32_t value = 0;
  EXPECT_EQ(ParseShortDecimal(reinterpret_cast<const unsigned char*>(" 12     "), value), 0U);
  for (const TNumberCase& c : NumberCases) {
    if (c.Token.empty() || c.Token.size() > 32) continue;
    for (char after : {' ', '\n', '\x1a', '\0', '0', '9'})
      EXPECT_TRUE(PlainDecimalAgrees(c.Token, after));
  }
  // Every length, with runs of leading zeros across the word boundaries, the
  // largest values and one past them, and a stray byte at every place.
  std::mt19937_64 rng(20261219);  // NOLINT(cert-msc51-cpp): fixed, reproducible tokens
  const std::string_view bytes = "0000000123456789+-x$a/:\x80";
  for (int round = 0; round < 200000; ++round) {
    std::string token;
    const auto size = static_cast<std::size_t>(rng() % 32 + 1);
    const auto zeros = static_cast<std::size_t>(rng() % (size + 1));
    token.assign(zeros, '0');
    const bool plain = rng() % 4 != 0;
    while (token.size() < size) {
      const std::size_t pick = rng() % (plain ? 16 : bytes.size());
      token += bytes[pick];
    }
    if (rng() % 8 == 0)
      token.replace(token.size() - std::min<std::size_t>(token.size(), 10), 10, "2147483647");
    if (rng() % 16 == 0)
      token.replace(token.size() - std::min<std::size_t>(token.size(), 10), 10, "2147483648");
    token.resize(std::min<std::size_t>(token.size(), 32));
    ASSERT_TRUE(PlainDecimalAgrees(token, ' '));
  }
}

}  // namespace
}  // namespace lexcount::rt
