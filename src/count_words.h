// Counting the accepted words of the requested length.
//
// The count of every state is followed length by length from the start state:
// at each length every state i in 1..StateCount sends its count along each of
// its letters to Trans[i][j]. The dead state 0 collects but never sends, and an
// entry above StateCount collects over all lengths. The result is the sum over
// the accepting states. Every count, and the sum, must fit the number type:
// the first one that does not fails the AddBig assertion.
#ifndef LEXCOUNT_COUNT_WORDS_H_
#define LEXCOUNT_COUNT_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "automaton.h"
#include "engine/plan.h"
#include "types.h"

namespace lexcount {

// The count with numbers of Limbs limbs; the capacity is a parameter so tests
// reach the overflow at small lengths, and so are the engine's thresholds, so
// tests reach each of its paths (`trace`, if given, says which was taken).
// Raises ERangeError for a start state outside 0..MaxStates (at any word
// length) and, at word lengths of 1 or more, for a target outside
// 0..MaxStates; EAssertionFailed when a count overflows.
template <std::size_t Limbs>
TBigNumOf<Limbs> CountWordsWith(const TAutomaton& automaton,
                                const engine::TThresholds& thresholds = {},
                                engine::TTrace* trace = nullptr);

inline TBigNum CountWords(const TAutomaton& automaton) {
  return CountWordsWith<TBigNum().size()>(automaton);
}

// The checks that CountWords makes before it counts anything, for automaton's
// word length: it raises what they raise.
void CheckCountIndexes(const TAutomaton& automaton);

// The counts of a range of lengths, from count_lengths.cpp: sink(length,
// count) for each length from..to in increasing order (0 <= from <= to),
// from one pass of stepping up to `to` (or, for a few lengths far out, one
// CountWordsWith per length); automaton's WordLength is ignored. At
// the first length whose count CountWordsWith fails on, it raises what that
// raises, after the lengths before it were reported.
template <std::size_t Limbs>
using TLengthSink = std::function<void(int32_t length, const TBigNumOf<Limbs>& count)>;

template <std::size_t Limbs>
void CountLengthsWith(const TAutomaton& automaton, int32_t from, int32_t to,
                      const TLengthSink<Limbs>& sink);

inline void CountLengths(const TAutomaton& automaton, int32_t from, int32_t to,
                         const TLengthSink<TBigNum().size()>& sink) {
  CountLengthsWith<TBigNum().size()>(automaton, from, to, sink);
}

}  // namespace lexcount

#endif  // LEXCOUNT_COUNT_WORDS_H_
