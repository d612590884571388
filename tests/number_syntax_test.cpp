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
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lexcount::rt {
namespace {

using namespace std::string_view_literals;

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
    // Long spellings, up to the 32 bytes a token holds: leading zeros after the
    // sign and prefix, then 8 significant digits, or 9, which do not convert.
    {"$000000000000000000000000000001F", 31},
    {"0x0000000000000000000000FFFFFFFF", -1},
    {"-X000000000000000000000080000000", INT32_MIN},
    {"+0x0000000000000000000007fffffff", 2147483647},
    {"x0000000000000000000000123456789", Fails},
    {"0X000000000000000000000100000000", Fails},
    {"$000000000000000000000000000000g", Fails},
    {"-0000000000000000000000000000001", -1},
    {"+0000000000000000000000000000012", 12},
    {"0x0000000a", 10},
    {"+x0", 0},
    {"-0x0", 0},
    {"-1000000000", -1000000000},
    {"-9999999999", Fails},
    {"+2147483648", Fails},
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
    {"-$", Fails},
    {"+0x", Fails},
    {"0x$1", Fails},
    {"$0x1", Fails},
    {"0xx1", Fails},
    {"x-1", Fails},
    {"-0x-1", Fails},
    {"-+$1", Fails},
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

// Whether both scans of 32 bytes in place (SIMD where built with it, and
// word-wise) agree with ParseNumber: the token is the run of bytes from 33 up
// at the front, cut after 32, and it converts, with ParseNumber's value,
// exactly when ParseNumber converts it; and whether both ways to find the
// masks of the 32 bytes agree. The 32 bytes end a heap block of their own, so
// that a sanitizer build catches any read past them.
::testing::AssertionResult ScansAgree(std::string_view bytes) {
  const auto block = std::make_unique<unsigned char[]>(32);
  std::memcpy(block.get(), bytes.data(), 32);
  const auto ends = [](char c) { return static_cast<unsigned char>(c) < TokenByteMin; };
  const std::string_view token =
      bytes.substr(0, std::find_if(bytes.begin(), bytes.begin() + 32, ends) - bytes.begin());
  int32_t value = 0;
  const bool converts = ParseNumber(token, value);
  for (const auto& [name, scan] :
       {std::pair{"ScanToken", &ScanToken}, std::pair{"ScanTokenWordWise", &ScanTokenWordWise}}) {
    const TTokenInPlace got = scan(block.get());
    if (got.Size != token.size() || got.Converts != converts || got.Value != (converts ? value : 0))
      return ::testing::AssertionFailure()
             << name << " on \"" << bytes << "\": size " << got.Size << " converts " << got.Converts
             << " value " << got.Value << "; expected size " << token.size() << " converts "
             << converts << " value " << value;
  }
  const TByteMasks masks = ByteMasks(block.get());
  const TByteMasks word_wise = ByteMasksWordWise(block.get());
  if (masks.Digits != word_wise.Digits || masks.HexDigits != word_wise.HexDigits ||
      masks.Zeros != word_wise.Zeros)
    return ::testing::AssertionFailure() << "the masks differ on \"" << bytes << "\"";
  return ::testing::AssertionSuccess();
}

// The token, then `after` up to 32 bytes.
std::string Padded(std::string_view token, char after) {
  std::string bytes(token);
  bytes.resize(32, after);
  return bytes;
}

TEST(NumberSyntaxTest, ScansInPlaceAgreeWithTheFullSyntax) {
  // Every token of the table that can lie in place, ended by each byte that
  // ends one, or running on into digits past the 32-byte cut.
  for (const TNumberCase& c : NumberCases) {
    if (c.Token.empty() || c.Token.size() > 32 ||
        static_cast<unsigned char>(c.Token[0]) < TokenByteMin)
      continue;
    for (char after : {' ', '\n', '\x1a', '\0', '0', '9'})
      EXPECT_TRUE(ScansAgree(Padded(c.Token, after)));
  }
  // Every length, with runs of leading zeros across the word boundaries, the
  // largest values and one past them, a stray byte at every place, and the
  // token ending anywhere in the 32 bytes, at their end, or cut there.
  std::mt19937_64 rng(20261219);  // NOLINT(cert-msc51-cpp): fixed, reproducible tokens
  const std::string_view bytes = "0000000123456789+-x$a/:\x80";
  const std::string_view afters =
      " \n\t\x1a\0"
      "0123456789"sv;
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
    ASSERT_TRUE(ScansAgree(Padded(token, afters[rng() % afters.size()])));
  }
  // The signed and prefixed forms: a sign or none, a prefix or none, a run of
  // zeros, 0 to 9 significant digits of either case (letters also where the
  // form is decimal), now and then a byte that does not belong in place of
  // one, and the 32-byte cut anywhere in them.
  const std::string_view signs[] = {"", "", "+", "-"};
  const std::string_view prefixes[] = {"", "$", "x", "X", "0x", "0X"};
  const std::string_view digits = "0123456789abcdefABCDEF";
  const std::string_view strays = "$xX+-g/:@`G \x80\xff";
  for (int round = 0; round < 200000; ++round) {
    std::string token(signs[rng() % std::size(signs)]);
    const std::string_view prefix = prefixes[rng() % std::size(prefixes)];
    token += prefix;
    token.append(rng() % 31, '0');
    const std::size_t kinds = prefix.empty() && rng() % 4 != 0 ? 10 : digits.size();
    for (auto significant = rng() % 10; significant > 0; --significant)
      token += digits[rng() % kinds];
    if (token.empty()) continue;
    if (rng() % 8 == 0) token[rng() % token.size()] = strays[rng() % strays.size()];
    token.resize(std::min<std::size_t>(token.size(), 32));
    if (static_cast<unsigned char>(token[0]) < TokenByteMin) continue;
    ASSERT_TRUE(ScansAgree(Padded(token, afters[rng() % afters.size()])));
  }
}

// What ScanTokenBlock must give, found byte by byte: the tokens from the
// block's front, as number reads take them, while each is 1 to 8 digits and
// ends in the block before any byte 26, up to max of them; none where bytes 1
// to 8 are all from 33 up.
TTokenBlock BlockByteByByte(std::string_view block, std::size_t max, std::vector<int32_t>& values) {
  const auto separator = [&](std::size_t at) {
    return static_cast<unsigned char>(block[at]) < TokenByteMin;
  };
  TTokenBlock taken{0, 0};
  std::size_t at = 0;
  bool long_first = true;
  for (std::size_t k = 1; k <= 8; ++k) long_first = long_first && !separator(k);
  if (long_first) return taken;
  while (taken.Taken < max) {
    while (at < block.size() && separator(at) && block[at] != '\x1a') ++at;
    const std::size_t start = at;
    while (at < block.size() && !separator(at)) ++at;
    const std::string_view token = block.substr(start, at - start);
    if (at == block.size() || token.empty() || token.size() > 8 ||
        token.find_first_not_of("0123456789") != std::string_view::npos)
      break;
    values.push_back(std::stoi(std::string(token)));
    ++taken.Taken;
    taken.Consumed = at;
  }
  return taken;
}

// Whether ScanTokenBlock, and the two ways to find a block's masks, agree with
// the byte-by-byte reading. The block is followed by 8 bytes of its own heap
// block, so that a sanitizer build catches any read past them.
::testing::AssertionResult BlockScanAgrees(std::string_view block, std::size_t max) {
  const auto bytes = std::make_unique<unsigned char[]>(TokenBlockSize + 8);
  std::memcpy(bytes.get(), block.data(), TokenBlockSize);
  std::memset(bytes.get() + TokenBlockSize, '7', 8);
  const TBlockMasks masks = BlockMasks(bytes.get());
  const TBlockMasks word_wise = BlockMasksWordWise(bytes.get());
  if (masks.Separators != word_wise.Separators || masks.Stops != word_wise.Stops)
    return ::testing::AssertionFailure() << "the masks differ on \"" << block << "\"";
  std::vector<int32_t> expected;
  const TTokenBlock want = BlockByteByByte(block, max, expected);
  std::array<int32_t, 32> values{};
  const TTokenBlock got = ScanTokenBlock(bytes.get(), std::span(values).first(max));
  if (got.Taken != want.Taken || got.Consumed != want.Consumed ||
      !std::equal(expected.begin(), expected.end(), values.begin()))
    return ::testing::AssertionFailure()
           << "on \"" << block << "\", max " << max << ": took " << got.Taken << " to "
           << got.Consumed << "; expected " << want.Taken << " to " << want.Consumed;
  return ::testing::AssertionSuccess();
}

TEST(NumberSyntaxTest, BlockScanAgreesWithByteByByte) {
  // A block of 64 bytes from a start, filled up with more of the same.
  const auto block = [](std::string text, std::string_view fill = " 1") {
    while (text.size() < TokenBlockSize) text += fill;
    return text.substr(0, TokenBlockSize);
  };
  const std::string cases[] = {
      block("1 22 333 4444 55555 666666 7777777 88888888 0 00000000 01"),
      block(" 9 8 7"),
      block("1 2 3" + std::string(58, ' ') + "4"),   // the last token reaches the block's end
      block("1 2 3" + std::string(57, ' ') + "4 "),  // it ends at the last byte
      block("1 2 123456789 3"),                      // 9 digits
      block("1 2 -3 4"),
      block("1 2 +3 4"),
      block("1 2 $3 4"),
      block("1 2 0x3 4"),
      block("1 2 3a 4"),
      block("1 2 a3 4"),
      block("1 2 \x80 4"),
      block("1 2 \x7f 4"),
      block("1 2\x1a 4"),  // byte 26 ends the input
      block("1 2 \x1a"
            "4"),
      block("\x1a 1 2"),
      block(std::string("1\0"
                        "2\t3\r\n4\x1f"
                        "5\x1b"
                        "6\x19"
                        "7 8"sv)),  // every byte up to 32 separates
      block("\n\n\n\n\n\n\n\n\n\n1"),
      block("7", " "),
      block(" 12345678 1"),
      block(" 123456789 1"),  // a long first token: the block is left whole
      block("123456781 2"),
      block("12345678 1"),
      block(std::string(40, '0') + " 1"),
      block(std::string(33, '1') + " 1"),
      block(std::string(64, ' ')),
      block(std::string(64, '1')),
  };
  for (const std::string& c : cases)
    for (std::size_t max : {1, 3, 26, 32}) EXPECT_TRUE(BlockScanAgrees(c, max));
  // Seeded soups of short tokens, separators, digits and other bytes.
  std::mt19937_64 rng(64);  // NOLINT(cert-msc51-cpp): fixed, reproducible blocks
  const std::string_view bytes = "0123456789     \n\n\t\r\0\x1a\x1f\x20\x21+-$x/:\x7f\x80\xff"sv;
  for (int round = 0; round < 200000; ++round) {
    std::string text(TokenBlockSize, ' ');
    const std::size_t kinds = round % 4 == 0 ? bytes.size() : 15;
    for (char& c : text) c = bytes[rng() % kinds];
    ASSERT_TRUE(BlockScanAgrees(text, 1 + rng() % 32));
  }
}

}  // namespace
}  // namespace lexcount::rt
