#include "compile.h"

#include <cstddef>
#include <memory>

#include "input_writer.h"
#include "types.h"

namespace lexcount::regex {

namespace {

// dfa's language repeated exactly times times, by repeated squaring.
TDfa Power(const TDfa& dfa, int32_t times, TWorkBudget& budget) {
  TDfa result = EmptyWordDfa(dfa.Letters);
  TDfa square = dfa;
  for (int32_t left = times; left > 0; left >>= 1) {
    if ((left & 1) != 0) result = Minimize(Concatenate(result, square, budget), budget);
    if (left > 1) square = Minimize(Concatenate(square, square, budget), budget);
  }
  return result;
}

TDfa Repeat(const TDfa& dfa, int32_t min, int32_t max, TWorkBudget& budget) {
  const TDfa required = Power(dfa, min, budget);
  if (max == Unbounded)
    return Minimize(Concatenate(required, Minimize(Star(dfa, budget), budget), budget), budget);
  const TDfa optional = Minimize(Unite(EmptyWordDfa(dfa.Letters), dfa, budget), budget);
  return Minimize(Concatenate(required, Power(optional, max - min, budget), budget), budget);
}

}  // namespace

TDfa CompileRegex(const TNode& node, int32_t letter_count, TWorkBudget& budget) {
  switch (node.Kind) {
    case TNodeKind::Empty: return EmptyWordDfa(letter_count);
    case TNodeKind::Set: return Minimize(LetterDfa(letter_count, node.Letters), budget);
    case TNodeKind::Complement:
      return Complement(CompileRegex(node.Children.front(), letter_count, budget));
    case TNodeKind::Repeat:
      return Repeat(CompileRegex(node.Children.front(), letter_count, budget), node.Min, node.Max,
                    budget);
    case TNodeKind::Concat:
    case TNodeKind::Union:
    case TNodeKind::Intersection: break;
  }
  TDfa result = CompileRegex(node.Children.front(), letter_count, budget);
  for (std::size_t i = 1; i < node.Children.size(); ++i) {
    const TDfa next = CompileRegex(node.Children[i], letter_count, budget);
    switch (node.Kind) {
      case TNodeKind::Concat: result = Concatenate(result, next, budget); break;
      case TNodeKind::Union: result = Unite(result, next, budget); break;
      default: result = Intersect(result, next, budget); break;
    }
    result = Minimize(result, budget);
  }
  return result;
}

TDfa CompileToCanonical(const TAlphabet& alphabet, std::string_view text, TWorkBudget& budget) {
  const TNode tree = ParseRegex(alphabet, text);
  TDfa canonical = Canonical(CompileRegex(tree, alphabet.LetterCount(), budget));
  const int32_t states = canonical.Size() - 1;  // without the rejecting sink
  if (states > MaxStates)
    throw ERegexError("the minimal automaton has " + std::to_string(states) +
                      " states; lexcount reads at most " + std::to_string(MaxStates));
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
  return InputText(*automaton, alphabet.Bytes());
}

}  // namespace lexcount::regex
