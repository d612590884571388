/*
 * Goes through the text once from left to right, copying the first line and what lies between the
 * numbers, and respelling each decimal number in hexadecimal. One count of the numbers written so
 * far picks prefix, digit case and tabs, so a spelling depends on the number's position in the
 * whole text.
 */
#include "support/hex_spelling.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lexcount::testing {

std::string HexSpelled(std::string_view text, int32_t width) {
  constexpr std::array<std::string_view, 5> Prefixes = {"$", "x", "0x", "X", "0X"};
  const std::size_t line_end = text.find('\n');
  std::string out(text.substr(0, line_end));
  if (line_end == std::string_view::npos) return out;
  int64_t written = 0;
  // Starts on the line break itself, which the copy above left out.
  for (std::size_t at = line_end; at < text.size();) {
    const char c = text[at];
    if (c != '-' && (c < '0' || c > '9')) {
      out.push_back(c == ' ' && written % 3 == 0 ? '\t' : c);
      ++at;
      continue;
    }
    const bool negative = c == '-';
    uint64_t magnitude = 0;
    for (at += negative ? 1 : 0; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
    const char* digits = written % 2 == 0 ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    do {
      hex.insert(hex.begin(), digits[magnitude % 16]);
      magnitude /= 16;
    } while (magnitude != 0);
    std::string prefix = negative ? "-" : "";
    prefix.append(Prefixes[static_cast<std::size_t>(written % 5)]);
    ++written;
    out.append(prefix);
    const std::size_t size = prefix.size() + hex.size();
    // A third number of 26 at width 6 has prefix 0x and digits 1A, so two zeros make it 0x001A.
    if (!negative && static_cast<int64_t>(size) < width)
      out.append(static_cast<std::size_t>(width) - size, '0');
    out.append(hex);
  }
  return out;
}

}  // namespace lexcount::testing
