// Resolution of pass-through transitions.
//
// A pass-through transition moves to its target without consuming the letter,
// which is then read again there. ResolvePassThrough replaces every such entry
// of Trans by the target of the first ordinary transition its chain reaches,
// and clears its flag, so that counting sees ordinary transitions only. A chain
// still passing after StateCount moves runs in a cycle: its letter can never be
// consumed, and the entry goes to the dead state 0.
#ifndef LEXCOUNT_PASS_THROUGH_H_
#define LEXCOUNT_PASS_THROUGH_H_

#include "automaton.h"

namespace lexcount {

// Rewrites Trans and Pass exactly as the specified loop does (letters outer,
// states inner, in place, a budget of StateCount moves per chain), in
// LetterCount x StateCount time. Every flag test is index-checked, so a
// pass-through target outside 1..MaxStates raises ERangeError, reachable from
// the start state or not. Precondition, as reading leaves the tables: no flag
// is set in the rows above StateCount.
void ResolvePassThrough(TAutomaton& automaton);

}  // namespace lexcount

#endif  // LEXCOUNT_PASS_THROUGH_H_
