// The regular expressions of lexcount-regex: their syntax tree and the parser.
//
// An expression describes a set of words over an alphabet of 1 to 26 distinct
// characters, letter j being the alphabet's j-th character; the alphabet and
// the expression are read as UTF-8, one character being one letter. The
// expression matches whole words only. From the loosest binding: `|` (union),
// `&` (intersection), concatenation, prefix `~` (complement within all words
// over the alphabet; `~a*` is `~(a*)`), postfix repeats `*`, `+`, `?`, `{m}`,
// `{m,}`, `{m,n}` with 0 <= m <= n <= MaxRepeat, each of them optionally
// followed by the lazy mark `?`, which changes nothing (a whole word matches
// or not, however a match is searched for). Atoms: a letter, `\` and any
// character but an ASCII letter or digit (a literal that must still be a
// letter), `.` (any letter), a bracket `[...]` or `[^...]` of letters and
// ranges `x-y` by code point (only the letters of the alphabet in the range
// count), and a group `( )`. The empty expression and `()` match the empty
// word.
//
// What common dialects write with a meaning of their own is refused by name,
// so that it is never read as something else: `\` before an ASCII letter or
// digit (`\w`, `\d`, `\b`, `\1`, ...), `(?`, and, where they are not letters,
// `^`, `$` and blanks.
//
// Every syntax error is an ERegexError whose message names the 1-based byte
// position in the expression. Nesting of groups, complements and repeats of
// repeats is bounded by MaxNesting, so that neither parsing nor compiling nor
// destroying the tree can exhaust the stack.
#ifndef LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_
#define LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lexcount::regex {

inline constexpr int32_t MaxRepeat = 1000;
inline constexpr int32_t MaxNesting = 1000;
inline constexpr int32_t Unbounded = -1;  // the upper bound of `*`, `+` and `{m,}`

// A set of letters: bit j-1 stands for letter j.
using TLetterSet = uint32_t;

// What the user asked for cannot be done: a syntax error, a bad alphabet or a
// limit. The message is complete and meant for the user as it stands.
class ERegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TNodeKind {
  Empty,   // the empty word
  Set,     // one letter out of Letters
  Concat,  // Children in order
  Union,
  Intersection,
  Complement,  // one child
  Repeat,      // one child, Min to Max times (Max may be Unbounded)
};

struct TNode {
  TNodeKind Kind = TNodeKind::Empty;
  TLetterSet Letters = 0;
  int32_t Min = 0;
  int32_t Max = 0;
  std::vector<TNode> Children;
  // Where it is written: the bytes Begin..End-1 of the expression, a group
  // with its parentheses.
  std::size_t Begin = 0;
  std::size_t End = 0;
};

// The alphabet as given: 1 to 26 distinct characters in UTF-8, none of them
// a line feed, a carriage return or a byte 26. Raises ERegexError otherwise.
class TAlphabet {
 public:
  explicit TAlphabet(std::string_view text);

  // lexcount's alphabet line: one byte per letter, the letter itself where it
  // is one byte, else the first of A..Z, a..z that no letter of the line is.
  const std::string& Line() const { return Line_; }
  int32_t LetterCount() const { return static_cast<int32_t>(Letters_.size()); }
  TLetterSet All() const { return (TLetterSet{1} << Letters_.size()) - 1; }
  // The letter number (1-based) of character c, or 0 when c is not a letter.
  int32_t LetterOf(char32_t c) const;
  // The character of letter 1..LetterCount().
  char32_t Char(int32_t letter) const { return Letters_[static_cast<std::size_t>(letter - 1)]; }

 private:
  std::vector<char32_t> Letters_;
  std::string Line_;
};

// The next character of text at at, which moves past it; false, with at
// unchanged, when the bytes there are not a UTF-8 character (overlong forms,
// surrogates and values above U+10FFFF are not).
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& c);

// A character as a message shows it: 'c' when printable ASCII, ' ' for a
// blank, \xNN for other ASCII, the character itself from U+00A0 up, and U+NNNN
// in between.
std::string DescribeChar(char32_t c);

TNode ParseRegex(const TAlphabet& alphabet, std::string_view text);

}  // namespace lexcount::regex

#endif  // LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_
