/*
 * Checks an alphabet and turns the text of an expression into a syntax tree. The parser has a
 * method for each level of binding, each calling the next tighter one, and a parenthesis leads
 * back to the loosest. They share the cursor Pos_ and the nesting count Depth_. Literals and
 * brackets become letter masks while parsing, so the tree holds no bytes of the text. The first
 * error throws with its position, and no partial tree is returned.
 */
#include "regex_syntax.h"

#include <cstdio>
#include <string>
#include <utility>

#include "types.h"

namespace lexcount::regex {

// A visible byte is shown in quotes and others as hexadecimal, so a newline appears as \x0A and
// does not break the message into two lines.
std::string DescribeByte(unsigned char b) {
  if (b > ' ' && b < 127) return std::string{'\'', static_cast<char>(b), '\''};
  if (b == ' ') return "' '";
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(b));
  return text;
}

TAlphabet::TAlphabet(std::string_view bytes) : Bytes_(bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(MaxLetters))
    throw ERegexError("the alphabet must have 1 to 26 bytes, not " + std::to_string(bytes.size()));
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    // The cast keeps bytes above 127 from becoming negative indexes.
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (b == '\n' || b == '\r' || b == 26)
      throw ERegexError("the alphabet cannot hold " + DescribeByte(b) +
                        ": lexcount does not read it as a letter");
    // Letters count from 1, which leaves 0 to mean that a byte is not in the alphabet. The number
    // is the position and not the byte's order: in the alphabet ba, b is letter 1 and a is letter
    // 2.
    if (LetterOf_[b] != 0) throw ERegexError("the alphabet has " + DescribeByte(b) + " twice");
    LetterOf_[b] = static_cast<int32_t>(k) + 1;
  }
}

namespace {

// Recursive descent over the grammar in regex_syntax.h; Pos_ is a 0-based index
// into the text, and every message shows it 1-based.
class TParser {
 public:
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
  [[noreturn]] static void Fail(const std::string& what, std::size_t at) {
    throw ERegexError(what + " at position " + std::to_string(at + 1));
  }

  bool AtEnd() const { return Pos_ >= Text_.size(); }
  unsigned char Peek() const { return static_cast<unsigned char>(Text_[Pos_]); }

  static TNode Combine(TNodeKind kind, std::vector<TNode> parts) {
    // A single part passes through without a wrapper, so a plain letter gains no nodes on its way
    // up, while a|b|c becomes one node with three children.
    if (parts.size() == 1) return std::move(parts.front());
    TNode node;
    node.Kind = kind;
    node.Children = std::move(parts);
    return node;
  }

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

  TNode ParseConcat() {
    std::vector<TNode> parts;
    // The stopping byte is left unread for the caller, which knows whether it separates parts or
    // closes a group.
    while (!AtEnd() && Peek() != '|' && Peek() != '&' && Peek() != ')')
      parts.push_back(ParseUnary());
    // Nothing was read, as in () or after the bar in a|, and the default node stands for the empty
    // expression.
    if (parts.empty()) return TNode{};
    return Combine(TNodeKind::Concat, std::move(parts));
  }

  static bool IsRepeat(unsigned char b) { return b == '*' || b == '+' || b == '?' || b == '{'; }

  TNode ParseUnary() {
    if (Peek() != '~') return ParseRepeat();
    const std::size_t at = Pos_++;
    if (AtEnd() || Peek() == '|' || Peek() == '&' || Peek() == ')')
      Fail("nothing to complement after '~'", at);
    Enter(at);
    TNode node;
    node.Kind = TNodeKind::Complement;
    // The recursion accepts ~~a, and since it reaches ParseRepeat before returning, the complement
    // in ~a* covers a* and not just a.
    node.Children.push_back(ParseUnary());
    --Depth_;
    return node;
  }

  TNode ParseRepeat() {
    if (IsRepeat(Peek())) Fail("nothing to repeat before " + DescribeByte(Peek()), Pos_);
    TNode node = ParseAtom();
    int32_t stacked = 0;  // each repeat of a repeat is one more level of the tree
    while (!AtEnd() && IsRepeat(Peek())) {
      // These levels are given back only after the loop, because each repeat wraps the node before
      // it: a*?+ is three levels deep.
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
      // Steps over the operator. ParseBounds leaves Pos_ on the closing brace, so the same step
      // serves all four forms.
      ++Pos_;
      repeat.Children.push_back(std::move(node));
      node = std::move(repeat);
    }
    Depth_ -= stacked;
    return node;
  }

  // `{m}`, `{m,}` or `{m,n}` at Pos_.
  void ParseBounds(TNode& repeat) {
    const std::size_t open = Pos_;
    const std::size_t close = Text_.find('}', open);
    if (close == std::string_view::npos) Fail("unterminated '{'", open);
    const std::string_view inside = Text_.substr(open + 1, close - open - 1);
    // Without a comma, low is the whole inside and high equals it, so {3} gives 3 and 3. {2,} has
    // an empty high and becomes unbounded, while {,5} fails in Bound because low is empty.
    const std::size_t comma = inside.find(',');
    const std::string_view low = inside.substr(0, comma);
    const std::string_view high = comma == std::string_view::npos ? low : inside.substr(comma + 1);
    std::string shown = "{";
    shown.append(inside).push_back('}');
    repeat.Min = Bound(low, shown, open);
    repeat.Max =
        comma != std::string_view::npos && high.empty() ? Unbounded : Bound(high, shown, open);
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
      // Testing after each digit keeps value at or below 10 * MaxRepeat + 9, so a long run of
      // digits cannot overflow it.
      if (value > MaxRepeat)
        Fail("repeat bound above " + std::to_string(MaxRepeat) + " in " + shown, at);
    }
    return value;
  }

  void Enter(std::size_t at) {
    // Limits the parser's own recursion as well as the depth of the tree. A caller that succeeds
    // must lower Depth_ again.
    if (++Depth_ > MaxNesting)
      Fail("nesting deeper than " + std::to_string(MaxNesting) + " levels", at);
  }

  static TNode SetOf(TLetterSet letters) {
    TNode node;
    node.Kind = TNodeKind::Set;
    node.Letters = letters;
    return node;
  }

  // The letter of byte b at position at, which must be in the alphabet.
  TLetterSet Letter(unsigned char b, std::size_t at) const {
    const int32_t letter = Alphabet_.LetterOf(b);
    if (letter == 0) Fail(DescribeByte(b) + " is not a letter of the alphabet", at);
    // Letter 3 sets the bit of value 4, the layout that LetterDfa reads.
    return TLetterSet{1} << (letter - 1);
  }

  // A literal byte at Pos_, after a backslash if there is one.
  unsigned char Literal(std::size_t& at) {
    // Recorded before the backslash is skipped, so a message about an escaped byte points at its
    // backslash.
    at = Pos_;
    if (Peek() == '\\') {
      if (Pos_ + 1 >= Text_.size()) Fail("nothing after '\\'", Pos_);
      ++Pos_;
    }
    return static_cast<unsigned char>(Text_[Pos_++]);
  }

  TNode ParseAtom() {
    const std::size_t at = Pos_;
    switch (Peek()) {
      case '(': {
        ++Pos_;
        Enter(at);
        TNode inner = ParseUnion();
        if (AtEnd()) Fail("missing ')' for the '('", at);
        // ParseUnion stops only at the end or at a closing parenthesis, so the byte skipped here
        // must be the latter.
        ++Pos_;
        --Depth_;
        return inner;
      }
      case '.': ++Pos_; return SetOf(Alphabet_.All());
      case '[': return ParseBracket();
      case ']':
      case '}': Fail("unmatched " + DescribeByte(Peek()), at);
      default: {
        std::size_t literal_at = 0;
        const unsigned char b = Literal(literal_at);
        return SetOf(Letter(b, literal_at));
      }
    }
  }

  TNode ParseBracket() {
    const std::size_t open = Pos_++;
    const bool negated = !AtEnd() && Peek() == '^';
    if (negated) ++Pos_;
    TLetterSet letters = 0;
    bool empty = true;
    for (;;) {
      if (AtEnd()) Fail("unterminated '['", open);
      if (Peek() == ']') break;
      empty = false;
      std::size_t first_at = 0;
      const unsigned char first = Literal(first_at);
      // A hyphen makes a range only between two items: [a-] and [-a] both hold the hyphen itself,
      // which must then be in the alphabet.
      if (Pos_ + 1 < Text_.size() && Peek() == '-' && Text_[Pos_ + 1] != ']') {
        ++Pos_;
        std::size_t last_at = 0;
        const unsigned char last = Literal(last_at);
        if (last < first)
          Fail("reversed range " + DescribeByte(first) + "-" + DescribeByte(last), first_at);
        // The range follows byte values, not alphabet order, and skips bytes outside the alphabet:
        // over ac, [a-c] is both letters, although [b] is an error. The int counter lets the loop
        // end when last is 255.
        for (int b = first; b <= last; ++b) {
          const int32_t letter = Alphabet_.LetterOf(static_cast<unsigned char>(b));
          if (letter != 0) letters |= TLetterSet{1} << (letter - 1);
        }
      } else {
        letters |= Letter(first, first_at);
      }
    }
    ++Pos_;
    // Only a bracket with no items fails; a range that meets no letter is accepted as an empty
    // set.
    if (empty) Fail("empty bracket", open);
    return SetOf(negated ? Alphabet_.All() & ~letters : letters);
  }

  const TAlphabet& Alphabet_;
  std::string_view Text_;
  std::size_t Pos_ = 0;
  int32_t Depth_ = 0;
};

}  // namespace

TNode ParseRegex(const TAlphabet& alphabet, std::string_view text) {
  return TParser(alphabet, text).Parse();
}

}  // namespace lexcount::regex
