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

// What successive number reads make of a row: each token's value, if it
// converts, and where it ends.
struct TRowToken {
  std::optional<int32_t> Value;
  std::size_t End;
};

std::vector<TRowToken> ReadRow(std::string_view row) {
  std::vector<TRowToken> tokens;
  std::size_t at = 0;
  for (;;) {
    while (at < row.size() && static_cast<unsigned char>(row[at]) < TokenByteMin) {
      if (row[at] == '\x1a') return tokens;
      ++at;
    }
    if (at == row.size()) return tokens;
    const std::size_t start = at;
    while (at < row.size() && at - start < TokenMax &&
           static_cast<unsigned char>(row[at]) >= TokenByteMin)
      ++at;
    int32_t value = 0;
    const bool converts = ParseNumber(row.substr(start, at - start), value);
    tokens.push_back({converts ? std::optional<int32_t>(value) : std::nullopt, at});
  }
}

// Whether ScanLongTokens takes from a row (a separator first) only tokens
// that successive reads convert, to their values, and stops where it says;
// with whole, all that end in its whole windows, as many as are wanted.
::testing::AssertionResult LongScanAgrees(std::string_view row, bool hexadecimal,
                                          std::size_t wanted, bool whole) {
  // 32 readable bytes before the row, which look like a token to trip on.
  const std::string text = std::string(32, '7') + std::string(row);
  const auto bytes = std::make_unique<unsigned char[]>(text.size());
  std::memcpy(bytes.get(), text.data(), text.size());
  std::vector<int32_t> values(wanted, -7);
  const TTokenBlock got = ScanLongTokens(bytes.get() + 32, row.size(), values, hexadecimal);
  const std::vector<TRowToken> tokens = ReadRow(row);
  const std::size_t windows_end = row.size() / LongTokenWindowSize * LongTokenWindowSize;
  std::size_t in_windows = 0;
  while (in_windows < tokens.size() && tokens[in_windows].End < windows_end) ++in_windows;
  const auto fail = [&]() {
    return ::testing::AssertionFailure() << "on \"" << row << "\", wanted " << wanted << ": took "
                                         << got.Taken << " to " << got.Consumed;
  };
  if (got.Taken > std::min(wanted, in_windows)) return fail();
  for (std::size_t k = 0; k < got.Taken; ++k)
    if (tokens[k].Value != values[k]) return fail() << ", token " << k << " read as " << values[k];
  if (got.Consumed != (got.Taken == 0 ? 0 : tokens[got.Taken - 1].End)) return fail();
  if (std::any_of(values.begin() + static_cast<std::ptrdiff_t>(got.Taken), values.end(),
                  [](int32_t v) { return v != -7; }))
    return fail() << ", and wrote past them";
  if (whole && LongTokensScanned() && got.Taken != std::min(wanted, in_windows))
    return fail() << " of " << std::min(wanted, in_windows);
  return ::testing::AssertionSuccess();
}

// Rows of tokens spelled long, as a writer that pads the numbers to one width
// writes them, in decimal and in hexadecimal (every prefix), then the same
// rows with one token spelled otherwise (those the long scan leaves, and
// those that do not convert) or a byte 26 before it, and each row taken as
// the other form. It must take the whole of the first, and of the others at
// most the tokens before that one, all as single reads read them.
TEST(NumberSyntaxTest, LongTokenScanAgreesWithSuccessiveReads) {
  std::mt19937_64 rng(27);  // NOLINT(cert-msc51-cpp): fixed, reproducible rows
  const auto pick = [&](uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::string_view separators = " \t\n\r\0\x1f "sv;
  const auto padded = [](const std::string& digits, std::size_t width) {
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
  };
  const auto hex = [](uint32_t value) {
    std::string digits;
    for (; value != 0; value >>= 4)
      digits.insert(digits.begin(), "0123456789abcdefABCDEF"[value & 15]);
    return digits.empty() ? "0" : digits;
  };
  const std::string_view prefixes[] = {"$", "x", "0x", "X", "0X"};
  // Tokens the long scan leaves where they stand: a sign, other bytes, too
  // short or as long as a token may be, too many digits.
  // Tokens the long scan leaves where they stand: a sign, another byte (at
  // the last byte before the last 16, the first of them, or elsewhere), too
  // short or as long as a token may be, or too many digits.
  const std::string_view odd_decimals[] = {"-0000000000000000000000000001",
                                           "+0000000000000000000000000001",
                                           "0000000000000000000000000001a",
                                           "00000000000a000000000000001",
                                           "0000000000a0000000000000001",
                                           "0000000000000000000000000:1",
                                           "0000000000$01",
                                           "00000000000000000000000000\2001",
                                           "0000000000002147483648",
                                           "0000000000009999999999",
                                           "00000000000000000000099999999999",
                                           "1234567",
                                           "000000000000001",
                                           "00000000000000000000000000000001",
                                           "000000000000000000000000000000012",
                                           "000000000000000000000000000000000000000001"};
  const std::string_view odd_hexadecimals[] = {"-$0000000000000000000000001",
                                               "$00000000000000000000000001g",
                                               "$00000000000g000000000000001",
                                               "$0000000000g0000000000000001",
                                               "$00000000000000001000000001",
                                               "$0000000000000000000123456789",
                                               "0$000000000000000000000001",
                                               "00x000000000000000000000001",
                                               "$$00000000000000000000000001",
                                               "xx00000000000000000000000001",
                                               "x0x0000000000000000000000001",
                                               "0x",
                                               "$1F",
                                               "0x000000000000000000000000000001",
                                               "00000000000000000000000001",
                                               "$0000000000000000000000000000000001"};
  for (int round = 0; round < 4000; ++round) {
    const bool hexadecimal = round % 2 == 1;
    // Padded to 16..31 bytes, at least 16 of them digits.
    const std::size_t width = hexadecimal ? 18 + pick(14) : 16 + pick(16);
    std::vector<std::string> tokens;
    for (std::size_t k = 0, count = 1 + pick(40); k < count; ++k) {
      const auto value = static_cast<uint32_t>(rng());
      if (!hexadecimal) {
        tokens.push_back(padded(std::to_string(value % (uint32_t{INT32_MAX} + 1)), width));
      } else {
        const std::string_view prefix = prefixes[k % std::size(prefixes)];
        tokens.push_back(std::string(prefix) + padded(hex(value), width - prefix.size()));
      }
    }
    // Every third row has one token spelled otherwise, or a byte 26 before it.
    const bool odd = round % 3 == 2;
    const std::size_t odd_at = pick(tokens.size());
    if (odd) {
      if (pick(8) == 0)
        tokens[odd_at].insert(0, "\x1a ");
      else if (hexadecimal)
        tokens[odd_at] = odd_hexadecimals[pick(std::size(odd_hexadecimals))];
      else
        tokens[odd_at] = odd_decimals[pick(std::size(odd_decimals))];
    }
    std::string row;
    for (const std::string& token : tokens) {
      row += separators[pick(separators.size())];
      if (pick(10) == 0) row += std::string(1 + pick(40), ' ');
      row += token;
    }
    row += ' ';
    for (std::size_t wanted : {std::size_t{1}, std::size_t{26}, tokens.size() + 1})
      ASSERT_TRUE(LongScanAgrees(row, hexadecimal, wanted, !odd)) << "round " << round;
    // Taken as the other form, it is spelled otherwise from its first token.
    ASSERT_TRUE(LongScanAgrees(row, !hexadecimal, 26, false)) << "round " << round;
  }
}

}  // namespace
}  // namespace lexcount::rt
