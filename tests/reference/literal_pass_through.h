// The literal pass-through resolution, kept as the reference for the linear one.
//
// LiteralResolvePassThrough is the loop as specified: letters outer, states
// inner, each chain followed on the table as rewritten so far for at most
// StateCount moves, every flag test index-checked. It costs up to
// LetterCount x StateCount^2 moves. Used only by the tests and the benchmarks.
#ifndef LEXCOUNT_TESTS_REFERENCE_LITERAL_PASS_THROUGH_H_
#define LEXCOUNT_TESTS_REFERENCE_LITERAL_PASS_THROUGH_H_

#include "automaton.h"

namespace lexcount {

void LiteralResolvePassThrough(TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_REFERENCE_LITERAL_PASS_THROUGH_H_
