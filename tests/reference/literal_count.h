// The literal counting algorithm, kept as the reference for the counting engine.
//
// LiteralCountWords follows the counts length by length exactly as the program
// did before it had an engine: one copy of all MaxStates+1 counts per length, one
// clear, and one AddBig per state and letter, every index checked. It is slow on
// long words (about 26,000 additions per length at the bounds) and that is the
// point: it is simple enough to be obviously right, and the engine must agree
// with it on every automaton, in its result or in the class and message of its
// failure. Used only by the tests and the benchmarks; never linked into the
// program.
#ifndef LEXCOUNT_TESTS_REFERENCE_LITERAL_COUNT_H_
#define LEXCOUNT_TESTS_REFERENCE_LITERAL_COUNT_H_

#include <cstddef>

#include "automaton.h"
#include "types.h"

namespace lexcount {

// Raises ERangeError for a start state outside 0..MaxStates (at any word
// length), for a state count above MaxStates, and at length 1 for a target
// outside 0..MaxStates; EAssertionFailed from AddBig when a count or the total
// needs more than Limbs limbs. Instantiated for 1, 2 and 11 limbs.
template <std::size_t Limbs>
TBigNumOf<Limbs> LiteralCountWords(const TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_REFERENCE_LITERAL_COUNT_H_
