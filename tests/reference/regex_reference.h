// A test-only reference for lexcount-regex: random expressions, printed in
// lexcount-regex's syntax and (without `&` and `~`) as an ECMAScript pattern,
// with lazy and greedy repeats, and a plain recursive matcher on their own
// syntax tree.
//
// Nothing here shares code with the compiler under test: the tree is built by
// the generator, never by the parser, so a parser that misreads precedence or
// a bracket shows up as a disagreement. Letters are the bytes 'a', 'b', ...
#ifndef LEXCOUNT_TESTS_REFERENCE_REGEX_REFERENCE_H_
#define LEXCOUNT_TESTS_REFERENCE_REGEX_REFERENCE_H_

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lexcount::testing {

struct TRefNode {
  enum TKind { Letters, Empty, Concat, Union, Intersection, Complement, Repeat };
  TKind Kind = Empty;
  std::string Set;       // Letters: the letters it matches
  std::string Spelling;  // Letters: how it is written ("a", ".", "[^b]", "[a-c]")
  int32_t Min = 0;       // Repeat
  int32_t Max = 0;       // Repeat; -1 for no upper bound
  bool Lazy = false;     // Repeat: written with the lazy mark, which matches the same words
  std::vector<TRefNode> Children;
};

// A random tree over the first letter_count letters, at most depth deep; with
// extensions, `&` and `~` may appear.
TRefNode RandomExpression(std::mt19937_64& rng, int32_t letter_count, int32_t depth,
                          bool extensions);

// The expression in lexcount-regex's syntax, with parentheses only where
// precedence needs them.
std::string ToRegex(const TRefNode& node);

// The same language as an ECMAScript pattern (no `&` or `~` in node).
std::string ToEcmaScript(const TRefNode& node);

// Whether node matches the whole of word, at most 15 letters long.
bool Matches(const TRefNode& node, std::string_view word);

// Every word over the first letter_count letters of length 0..max_length, in
// order of length.
std::vector<std::string> AllWords(int32_t letter_count, int32_t max_length);

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_REFERENCE_REGEX_REFERENCE_H_
