// Reading the automaton description from standard input.
//
// The first line is the alphabet: only its length in bytes matters. Then come
// whitespace-separated numbers: state count, start state, accepting-state count,
// the accepting states, the transition targets and the pass flags (row by row),
// and the word length. Missing numbers read as 0. The order of the checks below
// is part of the program's behaviour: it decides which failure a bad input
// reports (see ReadAutomaton).
#ifndef LEXCOUNT_READER_H_
#define LEXCOUNT_READER_H_

#include "automaton.h"
#include "rt/console.h"

namespace lexcount {

// Fills automaton from console.Input. Raises ERangeError for a state count
// above MaxStates (before any accepting state is read), for an accepting state
// outside 1..MaxStates, for more than MaxLetters letters once a row of targets
// is read, and for an alphabet line longer than the signed 32-bit range;
// EInOutError for a read failure or a number that does not convert. A target
// row's index checks come before its input/output check, so an unconvertible
// 27th number still leaves its I/O error pending for the failure report.
void ReadAutomaton(rt::TConsole& console, TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_READER_H_
