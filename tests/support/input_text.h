// An automaton as the text of an input file of the program.
//
// Reading the text back gives the same automaton: the alphabet line (letters a to z,
// repeated), the counts, the accepting states (each once, in increasing order), the
// targets and the pass flags row by row, and the word length. For tests that print a
// failing case so that it can be replayed with the executable, and for the benchmark
// workloads.
#ifndef LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_
#define LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_

#include <cstdint>
#include <string>

#include "automaton.h"

namespace lexcount::testing {

// Every number is spelled with leading zeros to at least spelled_width bytes. The rows
// of states 1..StateCount and letters 1..LetterCount must lie in the tables.
std::string InputText(const TAutomaton& automaton, int32_t spelled_width = 0);

}  // namespace lexcount::testing

#endif  // LEXCOUNT_TESTS_SUPPORT_INPUT_TEXT_H_
