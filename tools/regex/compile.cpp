#include "compile.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "input_writer.h"
#include "types.h"

namespace lexcount::regex {

namespace {

// dfa's language repeated exactly times times, by repeated squaring.
TDfa Power(const TDfa& dfa, int32_t times, TWorkBudget& budget) {
  TDfa result = EmptyWordDfa(dfa.Letters);
  TDfa square = dfa;
  // Goes through the bits of times from the lowest: for 5, binary 101, the first and third rounds
  // append the powers 1 and 4. Zero rounds leave the empty word, and the last round skips a
  // squaring that would go unused.
  for (int32_t left = times; left > 0; left >>= 1) {
    if ((left & 1) != 0) result = Minimize(Concatenate(result, square, budget), budget);
    if (left > 1) square = Minimize(Concatenate(square, square, budget), budget);
  }
  return result;
}

// The length of the longest word of dfa's language, or -1 when there is none
// (the language is empty or infinite). The states that can still accept
// (the live ones) must then form no cycle: they are taken in topological
// order, longest path first.
int64_t LongestWord(const TDfa& dfa) {
  const auto n = static_cast<std::size_t>(dfa.Size());
  const auto letters = static_cast<std::size_t>(dfa.Letters);
  std::vector<std::vector<int32_t>> into(n);
  for (std::size_t p = 0; p < n; ++p)
    for (std::size_t x = 0; x < letters; ++x)
      into[static_cast<std::size_t>(dfa.Next[p][x])].push_back(static_cast<int32_t>(p));
  std::vector<uint8_t> live(n, 0);
  std::vector<int32_t> work;
  for (std::size_t p = 0; p < n; ++p)
    if (dfa.Accepting[p] != 0) live[p] = 1, work.push_back(static_cast<int32_t>(p));
  while (!work.empty()) {
    const auto q = static_cast<std::size_t>(work.back());
    work.pop_back();
    for (int32_t p : into[q])
      if (live[static_cast<std::size_t>(p)] == 0)
        live[static_cast<std::size_t>(p)] = 1, work.push_back(p);
  }
  const auto start = static_cast<std::size_t>(dfa.Start);
  if (live[start] == 0) return -1;
  std::vector<int32_t> waiting(n, 0);  // live predecessors not yet taken
  for (std::size_t p = 0; p < n; ++p)
    if (live[p] != 0)
      for (std::size_t x = 0; x < letters; ++x)
        if (live[static_cast<std::size_t>(dfa.Next[p][x])] != 0)
          ++waiting[static_cast<std::size_t>(dfa.Next[p][x])];
  std::vector<int64_t> longest(n, -1);  // from the start, over live states
  std::size_t taken = 0;
  std::size_t live_count = 0;
  for (std::size_t p = 0; p < n; ++p) {
    live_count += live[p];
    if (live[p] != 0 && waiting[p] == 0) work.push_back(static_cast<int32_t>(p));
  }
  longest[start] = 0;
  int64_t best = -1;
  while (!work.empty()) {
    const auto p = static_cast<std::size_t>(work.back());
    work.pop_back();
    ++taken;
    if (longest[p] >= 0 && dfa.Accepting[p] != 0) best = std::max(best, longest[p]);
    for (std::size_t x = 0; x < letters; ++x) {
      const auto q = static_cast<std::size_t>(dfa.Next[p][x]);
      if (live[q] == 0) continue;
      if (longest[p] >= 0) longest[q] = std::max(longest[q], longest[p] + 1);
      if (--waiting[q] == 0) work.push_back(static_cast<int32_t>(q));
    }
  }
  return taken == live_count ? best : -1;
}

TDfa Repeat(const TDfa& dfa, int32_t min, int32_t max, TWorkBudget& budget) {
  // A finite language repeated: the longest word grows max times, and an
  // automaton has a state for each letter of its longest word and one more,
  // besides the sink. Where that already passes the limit, nothing is built.
  if (max != Unbounded) {
    const int64_t longest = LongestWord(dfa);
    if (longest > 0) budget.CheckStates(longest * max + 2);
  }
  const TDfa required = Power(dfa, min, budget);
  if (max == Unbounded)
    return Minimize(Concatenate(required, Minimize(Star(dfa, budget), budget), budget), budget);
  const TDfa optional = Minimize(Unite(EmptyWordDfa(dfa.Letters), dfa, budget), budget);
  return Minimize(Concatenate(required, Power(optional, max - min, budget), budget), budget);
}

bool MatchesNothing(const TDfa& dfa) {
  return std::none_of(dfa.Accepting.begin(), dfa.Accepting.end(),
                      [](uint8_t accepting) { return accepting != 0; });
}

TDfa Compile(const TNode& node, const TNode* parent, int32_t letter_count, TWorkBudget& budget,
             std::vector<TEmptyPart>* empty_parts) {
  const std::size_t found = empty_parts != nullptr ? empty_parts->size() : 0;
  auto child = [&](std::size_t i) {
    return Compile(node.Children[i], &node, letter_count, budget, empty_parts);
  };
  TDfa result;
  switch (node.Kind) {
    case TNodeKind::Empty: result = EmptyWordDfa(letter_count); break;
    case TNodeKind::Set: result = Minimize(LetterDfa(letter_count, node.Letters), budget); break;
    case TNodeKind::Complement: result = Complement(child(0)); break;
    case TNodeKind::Repeat: result = Repeat(child(0), node.Min, node.Max, budget); break;
    case TNodeKind::Concat:
    case TNodeKind::Union:
    case TNodeKind::Intersection:
      result = child(0);
      for (std::size_t i = 1; i < node.Children.size(); ++i) {
        const TDfa next = child(i);
        switch (node.Kind) {
          case TNodeKind::Concat: result = Concatenate(result, next, budget); break;
          case TNodeKind::Union: result = Unite(result, next, budget); break;
          default: result = Intersect(result, next, budget); break;
        }
        result = Minimize(result, budget);
      }
      break;
  }
  // Every automaton here is minimal: it matches nothing when no state accepts.
  // A part is named only where the emptiness starts, not in all that hold it.
  if (empty_parts != nullptr && empty_parts->size() == found && MatchesNothing(result))
    empty_parts->push_back({&node, parent});
  return result;
}

// The tree of the reversed language: every concatenation in reverse order.
TNode Reversed(const TNode& node) {
  TNode reversed = node;
  if (node.Kind == TNodeKind::Concat)
    std::reverse(reversed.Children.begin(), reversed.Children.end());
  for (TNode& child : reversed.Children) child = Reversed(child);
  return reversed;
}

// Whether two trees are written alike, positions aside: a tree that is its
// own reversal has nothing to gain from it.
bool SameTree(const TNode& a, const TNode& b) {
  if (a.Kind != b.Kind || a.Letters != b.Letters || a.Min != b.Min || a.Max != b.Max ||
      a.Children.size() != b.Children.size())
    return false;
  for (std::size_t i = 0; i < a.Children.size(); ++i)
    if (!SameTree(a.Children[i], b.Children[i])) return false;
  return true;
}

// The warning for a part that matches no word, with the grouping probably
// meant for a '~' that binds to less than it seems to: in `~.*cc.*` it is `.*`
// alone that is complemented.
std::string EmptyPartWarning(std::string_view text, const TEmptyPart& empty) {
  const TNode& part = *empty.Part;
  const std::string_view written = text.substr(part.Begin, part.End - part.Begin);
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on chains of
  // string operator+ at -O3.
  std::string warning = "'";
  warning.append(written).append("' at position ");
  warning.append(std::to_string(part.Begin + 1)).append(" matches no word");
  const TNode* parent = empty.Parent;
  if (part.Kind == TNodeKind::Complement && text[part.Begin] == '~' && parent != nullptr &&
      parent->Kind == TNodeKind::Concat && part.End < parent->End) {
    const std::size_t from = part.Children.front().Begin;
    warning += "; '~' applies to '" + std::string(written.substr(1)) + "' alone: did you mean '~(" +
               std::string(text.substr(from, parent->End - from)) + ")'?";
  }
  return warning;
}

// The canonical automaton of tree, or ERegexError for a limit or a result of
// more than MaxStates states.
TDfa CanonicalOf(const TNode& tree, int32_t letter_count, TWorkBudget& budget,
                 std::vector<TEmptyPart>& empty_parts) {
  TDfa canonical = Canonical(CompileRegex(tree, letter_count, budget, &empty_parts));
  const int32_t states = canonical.Size() - 1;  // without the rejecting sink
  if (states > MaxStates)
    throw ERegexError("the minimal automaton has " + std::to_string(states) +
                      " states; lexcount reads at most " + std::to_string(MaxStates));
  return canonical;
}

}  // namespace

TDfa CompileRegex(const TNode& node, int32_t letter_count, TWorkBudget& budget,
                  std::vector<TEmptyPart>* empty_parts) {
  std::vector<TEmptyPart> parts;
  TDfa dfa = Compile(node, nullptr, letter_count, budget, &parts);
  // The whole expression may match nothing: that is its meaning, not a slip.
  if (!parts.empty() && parts.back().Part == &node) parts.pop_back();
  if (empty_parts != nullptr) *empty_parts = std::move(parts);
  return dfa;
}

TDfa CompileToCanonical(const TAlphabet& alphabet, std::string_view text, TWorkBudget& budget,
                        TCompileNotes* notes) {
  const TNode tree = ParseRegex(alphabet, text);
  std::vector<TEmptyPart> empty_parts;
  TDfa canonical;
  std::unique_ptr<TNode> reversed_tree;  // what empty_parts may point into
  try {
    canonical = CanonicalOf(tree, alphabet.LetterCount(), budget, empty_parts);
  } catch (const ERegexError& refused) {
    // The reversed language has as many words of each length, and its
    // automaton may be far smaller: (a|b)*a(a|b){9} needs 1024 states, its
    // reversal 11.
    reversed_tree = std::make_unique<TNode>(Reversed(tree));
    if (SameTree(*reversed_tree, tree)) throw;
    TWorkBudget again = budget.Fresh();
    try {
      canonical = CanonicalOf(*reversed_tree, alphabet.LetterCount(), again, empty_parts);
    } catch (const ERegexError&) {
      throw refused;
    }
    if (notes != nullptr)
      notes->Reversal = std::string(refused.what()) + ", so the automaton is that of the " +
                        "reversed language (" + std::to_string(canonical.Size() - 1) +
                        " states), which has as many words of each length";
  }
  if (notes != nullptr)
    for (const TEmptyPart& part : empty_parts)
      notes->Warnings.push_back(EmptyPartWarning(text, part));
  return canonical;
}

void ToAutomaton(const TDfa& canonical, int32_t word_length, TAutomaton& automaton) {
  TAutomaton& a = automaton;
  a.LetterCount = canonical.Letters;
  a.StateCount = canonical.Size() - 1;
  a.StartState = canonical.Start;
  a.WordLength = word_length;
  for (int32_t p = 1; p <= a.StateCount; ++p) {
    const auto row = static_cast<std::size_t>(p);
    a.IsFinal[p] = canonical.Accepting[row] != 0;
    a.FinalCount += a.IsFinal[p] ? 1 : 0;
    for (int32_t x = 1; x <= a.LetterCount; ++x)
      a.Trans[p][x] = canonical.Next[row][static_cast<std::size_t>(x - 1)];
  }
}

std::string WriteLexcountInput(const TAlphabet& alphabet, const TDfa& canonical,
                               int32_t word_length) {
  const auto automaton = std::make_unique<TAutomaton>();  // large: off the stack
  ToAutomaton(canonical, word_length, *automaton);
  return InputText(*automaton, alphabet.Line());
}

}  // namespace lexcount::regex
