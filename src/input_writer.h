// The one writer of lexcount's input format: an automaton as the text that
// lexcount reads back into the same automaton.
//
// The text is the alphabet line; the state count, the start state and the
// number of accepting states on one line; the accepting states, each once in
// increasing order, on the next (left out when there are none); one row of
// targets per state, then one row of pass flags per state; and the word
// length. lexcount-regex writes its output with it, and the tests and the
// benchmarks their input files.
#ifndef LEXCOUNT_INPUT_WRITER_H_
#define LEXCOUNT_INPUT_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "automaton.h"

namespace lexcount {

// alphabet_line must be automaton.LetterCount bytes without a line end, and
// the rows of states 1..StateCount and letters 1..LetterCount must lie in the
// tables. Every number that is not negative is spelled with leading zeros to
// at least spelled_width bytes.
std::string InputText(const TAutomaton& automaton, std::string_view alphabet_line,
                      int32_t spelled_width = 0);

// The same with the letters a to z, repeated, as the alphabet line.
std::string InputText(const TAutomaton& automaton, int32_t spelled_width = 0);

}  // namespace lexcount

#endif  // LEXCOUNT_INPUT_WRITER_H_
