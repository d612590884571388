// From a regular expression to the input that lexcount reads.
//
// CompileRegex builds the minimal automaton of a syntax tree bottom-up,
// minimising after every step so that each intermediate automaton stays as
// small as its language allows. ToAutomaton turns a canonical automaton (see
// Canonical in dfa.h) into lexcount's tables, which --count counts and
// WriteLexcountInput writes in lexcount's input format.
#ifndef LEXCOUNT_TOOLS_REGEX_COMPILE_H_
#define LEXCOUNT_TOOLS_REGEX_COMPILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automaton.h"
#include "dfa.h"
#include "regex_syntax.h"

namespace lexcount::regex {

// A part of an expression that matches no word, and the node it is a child of
// (none for the whole expression).
struct TEmptyPart {
  const TNode* Part;
  const TNode* Parent;
};

// The minimal complete automaton of node's language over letter_count
// letters. empty_parts, if given, receives the parts below node that match no
// word where that starts: `~.*` in `~.*a`, not `~.*a` too.
TDfa CompileRegex(const TNode& node, int32_t letter_count, TWorkBudget& budget,
                  std::vector<TEmptyPart>* empty_parts = nullptr);

// What a compilation has to tell besides its result.
struct TCompileNotes {
  std::vector<std::string> Warnings;  // one for each part that matches no word
  std::string Reversal;  // why the automaton is that of the reversed language, if it is
};

// Parses, compiles and numbers canonically. Where the expression's automaton
// passes a limit or MaxStates states, that of the reversed expression is
// taken if it fits, with a fresh budget of the same limits: it has as many
// words of each length. Raises ERegexError for a syntax error, or the
// expression's own error when the reversal does not fit either.
TDfa CompileToCanonical(const TAlphabet& alphabet, std::string_view text, TWorkBudget& budget,
                        TCompileNotes* notes = nullptr);

// canonical as lexcount's tables: states 1..Size()-1 with start
// canonical.Start, its accepting states, its targets (0 for the rejecting
// sink), no pass-through moves, and word_length. automaton must be all zero
// on entry.
void ToAutomaton(const TDfa& canonical, int32_t word_length, TAutomaton& automaton);

// lexcount's input for canonical over alphabet: ToAutomaton's tables, written
// with the alphabet's line.
std::string WriteLexcountInput(const TAlphabet& alphabet, const TDfa& canonical,
                               int32_t word_length);

}  // namespace lexcount::regex

#endif  // LEXCOUNT_TOOLS_REGEX_COMPILE_H_
