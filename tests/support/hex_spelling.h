// An input text of lexcount with its numbers written in hexadecimal, long.
//
// For the benchmark workload and the tests that read the hexadecimal forms at
// length: the same automaton as the text, with every number after the first
// line spelled with a prefix, each of $, x, 0x, X and 0X in turn, its digits
// upper- and lowercase by turns, and leading zeros up to a width; every third
// blank between two numbers becomes a tab.
#ifndef LEXCOUNT_TESTS_SUPPORT_HEX_SPELLING_H_
#define LEXCOUNT_TESTS_SUPPORT_HEX_SPELLING_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lexcount::testing {

// text is an input as the input writer makes it: numbers in decimal, a minus
// sign before the negative ones. Every number from 0 up is padded with zeros
// to at least width bytes, its prefix included.
std::string HexSpelled(std::string_view text, int32_t width);

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_SUPPORT_HEX_SPELLING_H_
