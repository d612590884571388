/*
 * Turns an alphabet and a regular expression, both UTF-8, into a syntax tree whose leaves are bit
 * sets of letters. An alphabet must be built first: its constructor decodes and checks the
 * characters and picks one byte for each. ParseRegex then runs a parser in which one method per
 * binding level calls the next tighter one, all of them moving a shared read position and sharing
 * a nesting count. DecodeUtf8 serves both halves and leaves the position alone on failure, so the
 * error can name the offending byte. Errors are thrown as ERegexError, which abandons the parse
 * without a partial tree.
 */
#include "regex_syntax.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "types.h"

namespace lexcount::regex {

// Both outputs are written only on success. The lead byte fixes the length and its own payload
// bits, and each continuation byte then adds six more. C3 A9 starts with value 3 and becomes 3 <<
// 6 | 0x29 = 0xE9.
bool DecodeUtf8(std::string_view text, std::size_t& at, char32_t& c) {
  if (at >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    c = lead;
    ++at;
    return true;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // below it, the form is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, least = 0x10000;
  } else {
    return false;
  }
  // Comparing with the bytes left keeps the loop below inside the text when a sequence is cut
  // short.
  if (text.size() - at < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return false;
    value = value << 6 | (b & 0x3Fu);
  }
  // The range can be judged only on the finished value: C0 80 has a well-formed shape but decodes
  // to 0, below the least 0x80 for two bytes.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  c = value;
  at += length;
  return true;
}

namespace {

// The reverse of DecodeUtf8, without its checks: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9.
std::string Utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | c >> 6));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | c >> 12));
    text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | c >> 18));
    text.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return text;
}

std::string Hex(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(b));
  return text;
}

// The message for bytes of text at at that are not UTF-8.
std::string NotUtf8(std::string_view where, std::string_view text, std::size_t at) {
  return std::string(where) + " is not valid UTF-8: byte " +
         Hex(static_cast<unsigned char>(text[at])) + " at position " + std::to_string(at + 1);
}

}  // namespace

std::string DescribeChar(char32_t c) {
  if (c == ' ' || (c > ' ' && c < 127) || c >= 0xA0) {
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains
    // of string operator+ at -O3.
    std::string quoted = "'";
    quoted.append(Utf8(c)).push_back('\'');
    return quoted;
  }
  // Only the control characters below the blank and 127 get this far, so the cast loses nothing.
  if (c < 0x80) return Hex(static_cast<unsigned char>(c));
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

TAlphabet::TAlphabet(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    // A failed decode leaves at on the bad character, which is the byte the message shows.
    if (!DecodeUtf8(text, at, c)) throw ERegexError(NotUtf8("the alphabet", text, at));
    Letters_.push_back(c);
  }
  // Counted in characters, not bytes. The limit also keeps the shifts on the 32-bit TLetterSet in
  // range.
  if (Letters_.empty() || Letters_.size() > static_cast<std::size_t>(MaxLetters))
    throw ERegexError("the alphabet must have 1 to 26 letters, not " +
                      std::to_string(Letters_.size()));
  std::array<bool, 128> taken{};  // the bytes of the line so far, and those of ASCII letters
  for (std::size_t k = 0; k < Letters_.size(); ++k) {
    const char32_t c = Letters_[k];
    if (c == '\n' || c == '\r' || c == 26)
      throw ERegexError("the alphabet cannot hold " + DescribeChar(c) +
                        ": lexcount does not read it as a letter");
    // LetterOf finds the first occurrence, so a repeated character yields an earlier number: in
    // "aba" the third letter gives 1, not 3.
    if (LetterOf(c) != static_cast<int32_t>(k) + 1)
      throw ERegexError("the alphabet has " + DescribeChar(c) + " twice");
    if (c < 0x80) taken[c] = true;
  }
  // For the alphabet "éAb", A and b are taken, so é gets B and the line is "BAb". Positions stay
  // aligned with the letter numbers.
  for (const char32_t c : Letters_) {
    if (c < 0x80) {
      Line_.push_back(static_cast<char>(c));
      continue;
    }
    // 26 letters leave a byte of the 52 free for each.
    unsigned char stand_in = 'A';
    while (taken[stand_in]) stand_in = stand_in == 'Z' ? 'a' : stand_in + 1;
    // Marked at once, so that the next non-ASCII letter gets a different byte.
    taken[stand_in] = true;
    Line_.push_back(static_cast<char>(stand_in));
  }
}

int32_t TAlphabet::LetterOf(char32_t c) const {
  for (std::size_t k = 0; k < Letters_.size(); ++k)
    if (Letters_[k] == c) return static_cast<int32_t>(k) + 1;
  return 0;
}

namespace {

bool IsAsciiLetterOrDigit(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
}

// Recursive descent over the grammar in regex_syntax.h; Pos_ is a 0-based index
// into the text, and every message shows it 1-based.
class TParser {
 public:
  // Keeps a reference to the alphabet and a view of the text, so both must outlive the parser.
  TParser(const TAlphabet& alphabet, std::string_view text) : Alphabet_(alphabet), Text_(text) {}

  TNode Parse() {
    TNode node = ParseUnion();
    if (!AtEnd()) {
      // ParseUnion stops only at the end or at a ')' that closes nothing.
      Fail("unmatched ')'", Pos_);
    }
    return node;
  }

 private:
  static std::string At(std::size_t at) { return " at position " + std::to_string(at + 1); }

  [[noreturn]] static void Fail(const std::string& what, std::size_t at) {
    throw ERegexError(what + At(at));
  }

  // What other dialects mean by `\` and b, which is refused here by name.
  [[noreturn]] static void FailEscape(unsigned char b, std::size_t at) {
    const char* whole_words = "leave it out: the expression always matches whole words";
    const char* what = "an escape";
    const char* instead = "write the letter without '\\', or a set such as [a-z]";
    switch (b) {
      case 'd': what = "a digit", instead = "write a set of letters such as [0-9]"; break;
      case 'D': what = "anything but a digit", instead = "write a set such as [^0-9]"; break;
      case 'w': what = "a word character", instead = "write a set such as [a-z0-9_]"; break;
      case 'W':
        what = "anything but a word character", instead = "write a set such as [^a-z]";
        break;
      case 's': what = "a blank", instead = "write a set of letters such as [ ]"; break;
      case 'S': what = "anything but a blank", instead = "write a set such as [^ ]"; break;
      case 'b':
      case 'B': what = "a word boundary", instead = whole_words; break;
      case 'A':
      case 'z':
      case 'Z':
      case 'G': what = "an anchor", instead = whole_words; break;
      case 'n':
      case 't':
      case 'r':
      case 'f':
      case 'v':
      case 'e':
      case 'a':
      case '0': what = "a control character", instead = "write the character itself"; break;
      default:
        // Digits other than 0 reach the default branch, and letters without a case of their own
        // keep the general wording set above.
        if (b >= '1' && b <= '9') what = "a back-reference", instead = "write the group out again";
        break;
    }
    throw ERegexError("'\\" + std::string(1, static_cast<char>(b)) + "'" + At(at) + " (" + what +
                      " in other dialects) is not supported: " + instead);
  }

  bool AtEnd() const { return Pos_ >= Text_.size(); }
  // Must not be called at the end of the text; callers test AtEnd first or are entered with a byte
  // known to be there.
  unsigned char Peek() const { return static_cast<unsigned char>(Text_[Pos_]); }

  // A single part is passed through unchanged, so a union, intersection or concatenation node has
  // at least two children. The parts must not be empty.
  static TNode Combine(TNodeKind kind, std::vector<TNode> parts) {
    if (parts.size() == 1) return std::move(parts.front());
    TNode node;
    node.Kind = kind;
    // The span is read from the parts before they are moved into the node.
    node.Begin = parts.front().Begin;
    node.End = parts.back().End;
    node.Children = std::move(parts);
    return node;
  }

  // An operand may be empty: "a|" is the union of a and the empty word, because ParseConcat
  // returns an Empty node at the end of the text.
  TNode ParseUnion() {
    std::vector<TNode> parts;
    parts.push_back(ParseIntersection());
    while (!AtEnd() && Peek() == '|') {
      ++Pos_;
      parts.push_back(ParseIntersection());
    }
    return Combine(TNodeKind::Union, std::move(parts));
  }

  TNode ParseIntersection() {
    std::vector<TNode> parts;
    parts.push_back(ParseConcat());
    while (!AtEnd() && Peek() == '&') {
      ++Pos_;
      parts.push_back(ParseConcat());
    }
    return Combine(TNodeKind::Intersection, std::move(parts));
  }

  // Stops in front of '|', '&' or ')' without consuming it, leaving the byte to the caller that
  // knows what it closes or joins.
  TNode ParseConcat() {
    std::vector<TNode> parts;
    while (!AtEnd() && Peek() != '|' && Peek() != '&' && Peek() != ')')
      parts.push_back(ParseUnary());
    if (parts.empty()) {
      TNode empty;
      empty.Begin = empty.End = Pos_;
      return empty;
    }
    return Combine(TNodeKind::Concat, std::move(parts));
  }

  static bool IsRepeat(unsigned char b) { return b == '*' || b == '+' || b == '?' || b == '{'; }

  TNode ParseUnary() {
    if (Peek() != '~') return ParseRepeat();
    const std::size_t at = Pos_++;
    // An empty operand is refused here although a union accepts one; the complement of the empty
    // word is written "~()".
    if (AtEnd() || Peek() == '|' || Peek() == '&' || Peek() == ')')
      Fail("nothing to complement after '~'", at);
    // Counted before the recursive call, so a long run of '~' meets the limit instead of growing
    // the stack.
    Enter(at);
    TNode node;
    node.Kind = TNodeKind::Complement;
    node.Children.push_back(ParseUnary());
    node.Begin = at;
    node.End = node.Children.front().End;
    // Undone only on success; after a throw the parser is not used again.
    --Depth_;
    return node;
  }

  TNode ParseRepeat() {
    if (IsRepeat(Peek())) Fail("nothing to repeat before " + DescribeChar(Peek()), Pos_);
    TNode node = ParseAtom();
    int32_t stacked = 0;  // each repeat of a repeat is one more level of the tree
    while (!AtEnd() && IsRepeat(Peek())) {
      // The loop does not recurse, but in "a**" each repeat wraps the previous node, and code that
      // walks the tree would recurse that deep.
      Enter(Pos_);
      ++stacked;
      TNode repeat;
      repeat.Kind = TNodeKind::Repeat;
      switch (Peek()) {
        case '*': repeat.Max = Unbounded; break;
        case '+':
          repeat.Min = 1;
          repeat.Max = Unbounded;
          break;
        case '?': repeat.Max = 1; break;
        default: ParseBounds(repeat); break;
      }
      ++Pos_;
      // The lazy mark: the same words.
      if (!AtEnd() && Peek() == '?') ++Pos_;
      // Must be read before node is moved into the children below.
      repeat.Begin = node.Begin;
      repeat.End = Pos_;
      repeat.Children.push_back(std::move(node));
      node = std::move(repeat);
    }
    Depth_ -= stacked;
    return node;
  }

  // `{m}`, `{m,}` or `{m,n}` at Pos_.
  void ParseBounds(TNode& repeat) {
    // Leaves Pos_ on the closing brace, not past it, since ParseRepeat advances by one for every
    // kind of repeat.
    const std::size_t open = Pos_;
    const std::size_t close = Text_.find('}', open);
    if (close == std::string_view::npos) Fail("unterminated '{'", open);
    const std::string_view inside = Text_.substr(open + 1, close - open - 1);
    const std::size_t comma = inside.find(',');
    const std::string_view low = inside.substr(0, comma);
    // Without a comma the upper bound is the lower one: "{3}" gives Min = Max = 3. "{2,}" has an
    // empty high part and becomes Unbounded, while "{,3}" and "{}" fail in Bound on the empty low
    // part.
    const std::string_view high = comma == std::string_view::npos ? low : inside.substr(comma + 1);
    std::string shown = "{";
    shown.append(inside).push_back('}');
    repeat.Min = Bound(low, shown, open);
    repeat.Max =
        comma != std::string_view::npos && high.empty() ? Unbounded : Bound(high, shown, open);
    // Unbounded is -1 and would otherwise compare as less than Min.
    if (repeat.Max != Unbounded && repeat.Max < repeat.Min)
      Fail("bad repeat bounds " + shown, open);
    Pos_ = close;
  }

  static int32_t Bound(std::string_view digits, const std::string& shown, std::size_t at) {
    if (digits.empty()) Fail("bad repeat bounds " + shown, at);
    int32_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') Fail("bad repeat bounds " + shown, at);
      value = value * 10 + (c - '0');
      // Tested after every digit, so value never exceeds 1000 * 10 + 9 and cannot overflow however
      // many digits follow. Leading zeros are accepted.
      if (value > MaxRepeat)
        Fail("repeat bound above " + std::to_string(MaxRepeat) + " in " + shown, at);
    }
    return value;
  }

  // Each successful call must be matched by a decrement of Depth_ once the level is finished, or
  // siblings would add up as if nested.
  void Enter(std::size_t at) {
    if (++Depth_ > MaxNesting)
      Fail("nesting deeper than " + std::to_string(MaxNesting) + " levels", at);
  }

  static TNode SetOf(TLetterSet letters, std::size_t begin, std::size_t end) {
    TNode node;
    node.Kind = TNodeKind::Set;
    node.Letters = letters;
    node.Begin = begin;
    node.End = end;
    return node;
  }

  // A literal character at Pos_, after a backslash if there is one.
  struct TLiteral {
    char32_t Char;
    std::size_t At;  // where it is written, its backslash included
    bool Escaped;
  };

  TLiteral Literal() {
    TLiteral literal{0, Pos_, Peek() == '\\'};
    if (literal.Escaped) {
      if (Pos_ + 1 >= Text_.size()) Fail("nothing after '\\'", Pos_);
      const auto next = static_cast<unsigned char>(Text_[Pos_ + 1]);
      // Tested before decoding, so an escaped ASCII letter or digit is refused even when it is in
      // the alphabet.
      if (IsAsciiLetterOrDigit(next)) FailEscape(next, Pos_);
      ++Pos_;
    }
    // Pos_ is past the backslash here, so the error points at the bad byte itself, while
    // literal.At still points at the backslash.
    if (!DecodeUtf8(Text_, Pos_, literal.Char))
      throw ERegexError(NotUtf8("the expression", Text_, Pos_));
    return literal;
  }

  // The letter of a literal, which must be in the alphabet; outside brackets
  // an anchor of other dialects is told apart.
  TLetterSet Letter(const TLiteral& literal, bool in_bracket) const {
    // The alphabet is asked first, so '^', '$' or a blank that is a letter works as one. The
    // special messages are only for characters that are not. Letter 3 gives bit 2, the value 4.
    const int32_t letter = Alphabet_.LetterOf(literal.Char);
    if (letter != 0) return TLetterSet{1} << (letter - 1);
    const std::string what = DescribeChar(literal.Char) + At(literal.At);
    if (!literal.Escaped && !in_bracket && (literal.Char == '^' || literal.Char == '$'))
      throw ERegexError(what +
                        " is not a letter of the alphabet, and no anchor is needed: the "
                        "expression always matches whole words");
    if (literal.Char == ' ' || literal.Char == '\t')
      throw ERegexError(what +
                        " is not a letter of the alphabet: blanks are letters in an expression, "
                        "never spacing (leave it out, or add it to the alphabet)");
    throw ERegexError(DescribeChar(literal.Char) + " is not a letter of the alphabet" +
                      At(literal.At));
  }

  TNode ParseAtom() {
    const std::size_t at = Pos_;
    switch (Peek()) {
      case '(': {
        // Caught before the group is parsed, where '?' would be reported as having nothing to
        // repeat.
        if (Pos_ + 1 < Text_.size() && Text_[Pos_ + 1] == '?')
          throw ERegexError("'(?'" + At(at) +
                            " (a group with options, or a lookaround, in other dialects) is not "
                            "supported: write a plain group ( )");
        ++Pos_;
        Enter(at);
        // Returns at the end of the text or on a ')', so anything but the end means the group is
        // closed.
        TNode inner = ParseUnion();
        if (AtEnd()) Fail("missing ')' for the '('", at);
        ++Pos_;
        --Depth_;
        // A group adds no node of its own; it only widens the span of what it holds. "(ab)" is the
        // Concat with Begin 0 and End 4.
        inner.Begin = at;
        inner.End = Pos_;
        return inner;
      }
      case '.': ++Pos_; return SetOf(Alphabet_.All(), at, Pos_);
      case '[': return ParseBracket();
      case ']':
      case '}': Fail("unmatched " + DescribeChar(Peek()), at);
      default: {
        const TLiteral literal = Literal();
        return SetOf(Letter(literal, false), at, Pos_);
      }
    }
  }

  TNode ParseBracket() {
    const std::size_t open = Pos_++;
    const bool negated = !AtEnd() && Peek() == '^';
    if (negated) ++Pos_;
    TLetterSet letters = 0;
    // Kept apart from letters being 0, since a range may validly select no letter at all.
    bool empty = true;
    for (;;) {
      if (AtEnd()) Fail("unterminated '['", open);
      if (Peek() == ']') break;
      empty = false;
      const TLiteral first = Literal();
      // A '-' makes a range only between two characters: in "[-a]" and "[a-]" it is a literal and
      // must be in the alphabet.
      if (Pos_ + 1 < Text_.size() && Peek() == '-' && Text_[Pos_ + 1] != ']') {
        ++Pos_;
        const TLiteral last = Literal();
        if (last.Char < first.Char)
          Fail("reversed range " + DescribeChar(first.Char) + "-" + DescribeChar(last.Char),
               first.At);
        // The ends of a range need not be letters, unlike a character on its own: over the
        // alphabet "a1b", "[0-9]" selects just letter 2.
        letters |= Range(first.Char, last.Char);
      } else {
        letters |= Letter(first, true);
      }
    }
    ++Pos_;
    if (empty) Fail("empty bracket", open);
    // The mask drops the bits above the last letter that ~ sets: with three letters, excluding the
    // first gives 7 & ~1 = 6. The result may be an empty set.
    return SetOf(negated ? Alphabet_.All() & ~letters : letters, open, Pos_);
  }

  // The letters of the alphabet from first to last, by code point.
  TLetterSet Range(char32_t first, char32_t last) const {
    TLetterSet letters = 0;
    // Walks the letters rather than the code points, so the cost does not depend on how wide the
    // range is.
    for (int32_t letter = 1; letter <= Alphabet_.LetterCount(); ++letter) {
      const char32_t c = Alphabet_.Char(letter);
      if (c >= first && c <= last) letters |= TLetterSet{1} << (letter - 1);
    }
    return letters;
  }

  const TAlphabet& Alphabet_;
  std::string_view Text_;
  std::size_t Pos_ = 0;
  // Levels open at the moment: groups, complements and stacked repeats together.
  int32_t Depth_ = 0;
};

}  // namespace

// The tree holds byte offsets and no views, so it may outlive both the text and the alphabet.
TNode ParseRegex(const TAlphabet& alphabet, std::string_view text) {
  return TParser(alphabet, text).Parse();
}

}  // namespace lexcount::regex
