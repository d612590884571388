// The syntax of a number token: which tokens convert, and to what value.
//
// One table of tokens with the value they read as, or "does not convert". The
// boundaries are where such parsers go wrong: the ends of the signed 32-bit range
// and one past them, the eighth and ninth significant hexadecimal digit, leading
// zeros that must not count as significant, and the two's-complement reading of
// hexadecimal patterns with and without a minus sign.
#include "rt/number_syntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

}  // namespace
}  // namespace lexcount::rt
