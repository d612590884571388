/*
 * Draws random expression trees, prints them in two regex syntaxes and decides by brute force
 * which words they match. RandomExpression builds a tree top-down from the caller's generator,
 * with RandomLetters filling the leaves. ToRegex and ToEcmaScript walk the tree, adding
 * parentheses where a child binds more weakly than its place allows. Matches works on the tree
 * itself, not on the printed text: Spans computes, for each node, the parts of the word it covers,
 * as bit masks combined bottom-up.
 */
#include "reference/regex_reference.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace lexcount::testing {

namespace {

// Both ends are inclusive and lo must not exceed hi, so the callers that pass letter_count - 1
// need at least one letter.
int32_t Uniform(std::mt19937_64& rng, int32_t lo, int32_t hi) {
  return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

std::string Letter(int32_t k) { return {static_cast<char>('a' + k)}; }

TRefNode RandomLetters(std::mt19937_64& rng, int32_t letter_count) {
  TRefNode node;
  node.Kind = TRefNode::Letters;
  // Values 3 to 5 share the default arm, so half of the leaves are single letters.
  switch (Uniform(rng, 0, 5)) {
    case 0:
      for (int32_t k = 0; k < letter_count; ++k) node.Set += Letter(k);
      node.Spelling = ".";
      break;
    case 1: {  // a range
      const int32_t lo = Uniform(rng, 0, letter_count - 1);
      const int32_t hi = Uniform(rng, lo, letter_count - 1);
      for (int32_t k = lo; k <= hi; ++k) node.Set += Letter(k);
      node.Spelling = "[" + Letter(lo) + "-" + Letter(hi) + "]";
      break;
    }
    case 2: {  // a negated list
      // With a one-letter alphabet the set stays empty, and the leaf matches no word.
      const int32_t out = Uniform(rng, 0, letter_count - 1);
      for (int32_t k = 0; k < letter_count; ++k)
        if (k != out) node.Set += Letter(k);
      node.Spelling = "[^" + Letter(out) + "]";
      break;
    }
    default:
      node.Set = Letter(Uniform(rng, 0, letter_count - 1));
      node.Spelling = Uniform(rng, 0, 3) == 0 ? "[" + node.Set + "]" : node.Set;
      break;
  }
  return node;
}

// Binding strength: a child weaker than its parent needs parentheses.
int Strength(const TRefNode& node) {
  switch (node.Kind) {
    case TRefNode::Union: return 0;
    case TRefNode::Intersection: return 1;
    case TRefNode::Concat: return 2;
    case TRefNode::Complement: return 3;
    case TRefNode::Repeat: return 4;
    default: return 5;
  }
}

// The shorthands are tested first, so {0,-1} prints as "*" and {1,-1} as "+", while {2,-1} prints
// as "{2,}" and {0,0} as "{0}".
std::string Bounds(const TRefNode& node) {
  if (node.Min == 0 && node.Max == -1) return "*";
  if (node.Min == 1 && node.Max == -1) return "+";
  if (node.Min == 0 && node.Max == 1) return "?";
  if (node.Max == -1) return "{" + std::to_string(node.Min) + ",}";
  if (node.Min == node.Max) return "{" + std::to_string(node.Min) + "}";
  return "{" + std::to_string(node.Min) + "," + std::to_string(node.Max) + "}";
}

// Children get this node's own strength as parent, so a union directly inside a union prints flat,
// which leaves the language unchanged.
template <typename TPrint>
std::string Joined(const TRefNode& node, const char* separator, TPrint print) {
  std::string text;
  for (std::size_t i = 0; i < node.Children.size(); ++i) {
    if (i > 0) text += separator;
    text += print(node.Children[i], Strength(node));
  }
  return text;
}

// parent is the lowest strength that may stand here without parentheses. Under a complement it is
// 3, so "~~a" stays bare but a concatenation becomes "~(ab)".
std::string Regex(const TRefNode& node, int parent) {
  std::string text;
  switch (node.Kind) {
    case TRefNode::Letters: text = node.Spelling; break;
    case TRefNode::Empty: text = "()"; break;
    case TRefNode::Concat: text = Joined(node, "", Regex); break;
    case TRefNode::Union: text = Joined(node, "|", Regex); break;
    case TRefNode::Intersection: text = Joined(node, "&", Regex); break;
    case TRefNode::Complement: text = "~" + Regex(node.Children[0], 3); break;
    case TRefNode::Repeat:
      // Passing 5 wraps even a nested repeat: an optional star prints as "(a*)?", because "a*?"
      // would read as a lazy star.
      text = Regex(node.Children[0], 5) + Bounds(node) + (node.Lazy ? "?" : "");
      break;
  }
  return Strength(node) < parent ? "(" + text + ")" : text;
}

std::string Ecma(const TRefNode& node, int parent) {
  std::string text;
  switch (node.Kind) {
    // Spells out Set instead of reusing Spelling, since "." and "[^b]" would also match characters
    // outside the alphabet.
    case TRefNode::Letters: text = "[" + node.Set + "]"; break;
    case TRefNode::Empty: text = "(?:)"; break;
    case TRefNode::Concat: text = Joined(node, "", Ecma); break;
    case TRefNode::Union: text = Joined(node, "|", Ecma); break;
    default: text = Ecma(node.Children[0], 5) + Bounds(node) + (node.Lazy ? "?" : ""); break;
  }
  return Strength(node) < parent ? "(?:" + text + ")" : text;
}

// Bit j of spans[i]: the node matches word[i, j). Built bottom-up over the
// tree, so every node costs a few passes over the word's spans.
constexpr std::size_t MaxWord = 15;
using TSpans = std::array<uint16_t, MaxWord + 1>;

// Concatenation: word[i, j) is covered if some k splits it so that a covers word[i, k) and b
// covers word[k, j). k starts at i because no span ends before it starts.
TSpans Product(const TSpans& a, const TSpans& b, std::size_t n) {
  TSpans c{};
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = i; k < n; ++k)
      if ((a[i] >> k & 1) != 0) c[i] |= b[k];
  return c;
}

// A word of L letters has n = L + 1 boundaries, at most 16, which fit the 16 bits of a mask. For
// "ab" and the letter a, entry 0 is binary 010: the span from 0 to 1.
TSpans Spans(const TRefNode& node, std::string_view word) {
  const std::size_t n = word.size() + 1;
  TSpans empty{};
  for (std::size_t i = 0; i < n; ++i) empty[i] = static_cast<uint16_t>(1u << i);
  // Spans that start at i and end at or after i.
  auto forward = [](std::size_t i) { return static_cast<uint16_t>(0xFFFFu << i); };
  switch (node.Kind) {
    case TRefNode::Letters: {
      TSpans one{};
      for (std::size_t i = 0; i + 1 < n; ++i)
        if (node.Set.find(word[i]) != std::string::npos)
          one[i] = static_cast<uint16_t>(1u << (i + 1));
      return one;
    }
    case TRefNode::Empty: return empty;
    case TRefNode::Concat: {
      TSpans all = empty;
      for (const TRefNode& child : node.Children) all = Product(all, Spans(child, word), n);
      return all;
    }
    case TRefNode::Union:
    case TRefNode::Intersection: {
      TSpans all = Spans(node.Children[0], word);
      for (std::size_t c = 1; c < node.Children.size(); ++c) {
        const TSpans next = Spans(node.Children[c], word);
        for (std::size_t i = 0; i < n; ++i)
          all[i] = static_cast<uint16_t>(node.Kind == TRefNode::Union ? all[i] | next[i]
                                                                      : all[i] & next[i]);
      }
      return all;
    }
    case TRefNode::Complement: {
      TSpans all = Spans(node.Children[0], word);
      // The mask drops ends before i, which negation would otherwise turn on. Bits from n upwards
      // may stay set; they do no harm, as Product and Matches look only at boundaries below n.
      for (std::size_t i = 0; i < n; ++i) all[i] = static_cast<uint16_t>(~all[i] & forward(i));
      return all;
    }
    case TRefNode::Repeat: break;
  }
  // Min copies, then up to Max - Min optional ones (a word of length L needs at
  // most L non-empty ones, so an unbounded repeat stops there).
  const TSpans one = Spans(node.Children[0], word);
  TSpans all = empty;
  for (int32_t k = 0; k < node.Min; ++k) all = Product(all, one, n);
  const auto extra = node.Max < 0 ? static_cast<int32_t>(n) : node.Max - node.Min;
  TSpans optional = one;
  // Adding the empty span lets a round add nothing, so spans found with fewer copies survive. For
  // {1,3}, one required round and two optional ones cover 1, 2 and 3 copies.
  for (std::size_t i = 0; i < n; ++i) optional[i] = static_cast<uint16_t>(optional[i] | empty[i]);
  for (int32_t k = 0; k < extra; ++k) all = Product(all, optional, n);
  return all;
}

}  // namespace

TRefNode RandomExpression(std::mt19937_64& rng, int32_t letter_count, int32_t depth,
                          bool extensions) {
  // At depth 0 only a leaf is possible, which ends the recursion. Without extensions the draw
  // stops at 7, so cases 8 and 9 cannot occur.
  const int32_t choice = depth <= 0 ? 0 : Uniform(rng, 0, extensions ? 9 : 7);
  TRefNode node;
  switch (choice) {
    case 0:
    case 1: return RandomLetters(rng, letter_count);
    case 2: return node;  // the empty word
    case 3:
    case 4:
      node.Kind = choice == 3 ? TRefNode::Concat : TRefNode::Union;
      for (int32_t k = Uniform(rng, 2, 3); k > 0; --k)
        node.Children.push_back(RandomExpression(rng, letter_count, depth - 1, extensions));
      return node;
    case 5:
    case 6:
    case 7: {
      node.Kind = TRefNode::Repeat;
      // Pairs of Min and Max, with -1 for no upper bound; {0, 0} matches only the empty word.
      constexpr int32_t Shapes[][2] = {{0, -1}, {1, -1}, {0, 1}, {2, 2}, {1, 3}, {2, -1}, {0, 0}};
      const auto& shape = Shapes[Uniform(rng, 0, 6)];
      node.Min = shape[0];
      node.Max = shape[1];
      node.Lazy = Uniform(rng, 0, 3) == 0;
      node.Children.push_back(RandomExpression(rng, letter_count, depth - 1, extensions));
      return node;
    }
    case 8:
      node.Kind = TRefNode::Intersection;
      for (int32_t k = Uniform(rng, 2, 3); k > 0; --k)
        node.Children.push_back(RandomExpression(rng, letter_count, depth - 1, extensions));
      return node;
    default:
      node.Kind = TRefNode::Complement;
      node.Children.push_back(RandomExpression(rng, letter_count, depth - 1, extensions));
      return node;
  }
}

std::string ToRegex(const TRefNode& node) { return Regex(node, 0); }

std::string ToEcmaScript(const TRefNode& node) { return Ecma(node, 0); }

bool Matches(const TRefNode& node, std::string_view word) {
  // The length test must come first: a longer word would make Spans write past its array. Such a
  // word counts as no match, whatever the node. The bit tested is the span from 0 to the word's
  // end.
  return word.size() <= MaxWord && (Spans(node, word)[0] >> word.size() & 1) != 0;
}

std::vector<std::string> AllWords(int32_t letter_count, int32_t max_length) {
  std::vector<std::string> words = {""};
  // Each round extends the words of the last length, held in [from, to), by one letter. With two
  // letters and max_length 2, from goes 0, 1, 3 and the result has 1 + 2 + 4 = 7 words. Fixing to
  // beforehand keeps words added in this round from being extended too early.
  for (std::size_t from = 0; words.back().size() < static_cast<std::size_t>(max_length);) {
    const std::size_t to = words.size();
    for (std::size_t i = from; i < to; ++i)
      for (int32_t k = 0; k < letter_count; ++k) words.push_back(words[i] + Letter(k));
    from = to;
  }
  return words;
}

}  // namespace lexcount::testing
