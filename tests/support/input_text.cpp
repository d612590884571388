/*
 * Writes an automaton's tables in the order of the input format, each number through one lambda
 * that spells it and appends its separator. In hexadecimal the lambda's running count selects
 * prefix, digit case and tabs, so the order of the calls decides the spelling.
 */
#include "support/input_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lexcount::testing {

namespace {

// The digits of a magnitude in hexadecimal, upper- or lowercase.
std::string HexDigits(uint64_t magnitude, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[magnitude % 16]);
    magnitude /= 16;
  } while (magnitude != 0);
  return text;
}

}  // namespace

std::string InputText(const TAutomaton& automaton, int32_t spelled_width, TSpelling spelling) {
  const TAutomaton& a = automaton;
  std::string text;
  int64_t written = 0;
  // Appends piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of
  // string operator+ at -O3.
  auto put = [&](int64_t number, char after) {
    const bool negative = number < 0;
    // Negated as unsigned, since the lowest int64_t has no positive counterpart: -5 converts to
    // 2^64 - 5, and 0 minus that wraps to 5.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    std::string prefix = negative ? "-" : "";
    std::string digits = std::to_string(magnitude);
    if (spelling == TSpelling::Hexadecimal) {
      constexpr std::array<std::string_view, 5> Prefixes = {"$", "x", "0x", "X", "0X"};
      prefix.append(Prefixes[static_cast<std::size_t>(written % 5)]);
      digits = HexDigits(magnitude, written % 2 == 0);
      // The count is raised only below, so remainder 2 marks the third, sixth and ninth number.
      if (after == ' ' && written % 3 == 2) after = '\t';
    }
    ++written;
    text.append(prefix);
    const std::size_t width = prefix.size() + digits.size();
    if (!negative && static_cast<int64_t>(width) < spelled_width)
      text.append(static_cast<std::size_t>(spelled_width) - width, '0');
    text.append(digits);
    text.push_back(after);
  };
  for (int32_t j = 0; j < a.LetterCount; ++j) text.push_back(static_cast<char>('a' + j % 26));
  text.push_back('\n');
  int32_t finals = 0;
  // Counted from the flags over the same range as the list below, so that count and list agree
  // whatever FinalCount holds.
  for (int32_t i = 1; i <= MaxStates; ++i) finals += a.IsFinal[i] ? 1 : 0;
  put(a.StateCount, ' ');
  put(a.StartState, ' ');
  put(finals, '\n');
  int32_t listed = 0;
  for (int32_t i = 1; i <= MaxStates; ++i)
    if (a.IsFinal[i]) put(i, ++listed % 20 == 0 ? '\n' : ' ');
  // Ends a partly filled line; after no accepting states, or a multiple of 20, it leaves an empty
  // line.
  text.push_back('\n');
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      for (int32_t j = 1; j <= a.LetterCount; ++j)
        put(pass == 0 ? a.Trans[i][j] : (a.Pass[i][j] ? 1 : 0), j < a.LetterCount ? ' ' : '\n');
    }
  }
  put(a.WordLength, '\n');
  return text;
}

}  // namespace lexcount::testing
