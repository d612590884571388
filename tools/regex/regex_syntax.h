// The regular expressions of lexcount-regex: their syntax tree and the parser.
//
// An expression describes a set of words over an alphabet of 1 to 26 distinct
// bytes, letter j being the alphabet's j-th byte; it matches whole words only.
// From the loosest binding: `|` (union), `&` (intersection), concatenation,
// prefix `~` (complement within all words over the alphabet; `~a*` is
// `~(a*)`), postfix repeats `*`, `+`, `?`, `{m}`, `{m,}`, `{m,n}` with
// 0 <= m <= n <= MaxRepeat. Atoms: a letter, `\` and any byte (a literal that
// must still be a letter), `.` (any letter), a bracket `[...]` or `[^...]` of
// letters and byte ranges `x-y` (only the letters of the alphabet in the range
// count), and a group `( )`. The empty expression and `()` match the empty word.
//
// Every syntax error is an ERegexError whose message names the 1-based byte
// position in the expression. Nesting of groups, complements and repeats of
// repeats is bounded by MaxNesting, so that neither parsing nor compiling nor
// destroying the tree can exhaust the stack.
#ifndef LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_
#define LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_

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
};

// The alphabet as given: 1 to 26 distinct bytes, none of them a line feed, a
// carriage return or a byte 26 (it becomes lexcount's alphabet line). Raises
// ERegexError otherwise.
class TAlphabet {
 public:
  explicit TAlphabet(std::string_view bytes);

  const std::string& Bytes() const { return Bytes_; }
  int32_t LetterCount() const { return static_cast<int32_t>(Bytes_.size()); }
  TLetterSet All() const { return (TLetterSet{1} << Bytes_.size()) - 1; }
  // The letter number (1-based) of byte b, or 0 when b is not a letter.
  int32_t LetterOf(unsigned char b) const { return LetterOf_[b]; }

 private:
  std::string Bytes_;
  int32_t LetterOf_[256] = {};
};

// The byte as a message shows it: 'c' when printable, else \xNN.
std::string DescribeByte(unsigned char b);

TNode ParseRegex(const TAlphabet& alphabet, std::string_view text);

}  // namespace lexcount::regex

#endif  // LEXCOUNT_TOOLS_REGEX_REGEX_SYNTAX_H_
