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

#include "automaton.h"
#include "dfa.h"
#include "regex_syntax.h"

namespace lexcount::regex {

// The minimal complete automaton of node's language over letter_count letters.
TDfa CompileRegex(const TNode& node, int32_t letter_count, TWorkBudget& budget);

// Parses, compiles and numbers canonically; raises ERegexError for a syntax
// error, an exceeded budget, or a result of more than MaxStates states.
TDfa CompileToCanonical(const TAlphabet& alphabet, std::string_view text, TWorkBudget& budget);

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
