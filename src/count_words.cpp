// The counting engine behind CountWords.
//
// It gives the result of following the counts length by length, or fails the
// same way, without doing that work. First come the checks the length-by-length
// algorithm makes before any count can be large (state count and start state
// before any length, every target at length 1); then the reachable slots are
// analysed (engine/slot_graph.h) and one of three ways is taken:
//   - exponential growth somewhere: an overflow is certain within a few
//     hundred thousand lengths (engine/slot_graph.h, CertainOverflowLength);
//     a word length at or beyond that fails at once, a shorter one is stepped
//     (engine/stepper.h), stopping at the first overflow;
//   - polynomial growth with at most one cycle on any chain: the counts repeat
//     with the period P from the slot count L0 on, so stepping to the length
//     congruent to the word length in L0+P..L0+2P-1 decides everything; when
//     P is large, the counts are split by cycle length instead
//     (engine/split.h), each part periodic with its own short period;
//   - polynomial growth with longer chains: the jump (engine/jump.h), when it
//     costs fewer lengths than stepping all the way; else, for long words, the
//     recurrence (engine/recurrence.h) when a bound proves that nothing
//     overflows.
// Anything else steps to the word length. docs/counting-engine.md has the
// proofs and the costs.
#include "count_words.h"

#include <algorithm>

#include "bignum.h"
#include "engine/jump.h"
#include "engine/recurrence.h"
#include "engine/slot_graph.h"
#include "engine/split.h"
#include "engine/stepper.h"
#include "rt/errors.h"

namespace lexcount {
namespace {

// Slot-lengths of stepping (about 5 ns each on small graphs) above which the
// recurrence is tried first.
constexpr int64_t RecurrenceThreshold = 20'000'000;

// The checks of the length-by-length algorithm that can fail before any
// count is large: clearing the counts of 0..StateCount, setting the start
// count, and visiting every state and letter at length 1.
void CheckIndexes(const TAutomaton& a) {
  if (a.StateCount > MaxStates) rt::RaiseRangeError();
  if (a.StartState < 0 || a.StartState > MaxStates) rt::RaiseRangeError();
  if (a.WordLength < 1 || a.StateCount < 1 || a.LetterCount < 1) return;
  if (a.LetterCount > MaxLetters) rt::RaiseRangeError();
  for (int32_t i = 1; i <= a.StateCount; ++i) {
    for (int32_t j = 1; j <= a.LetterCount; ++j) {
      const int32_t t = a.Trans.Unchecked(i).Unchecked(j);
      if (t < 0 || t > MaxStates) rt::RaiseRangeError();
    }
  }
}

template <std::size_t Limbs>
TBigNumOf<Limbs> StepAndTotal(engine::TStepper<Limbs>& stepper, int64_t length) {
  stepper.Reset();
  while (stepper.Length() < length)
    if (!stepper.Step()) RaiseBigOverflow();
  typename engine::TStepper<Limbs>::TValue total;
  if (!stepper.Total(total)) RaiseBigOverflow();
  return engine::TStepper<Limbs>::ToBigNum(total);
}

}  // namespace

template <std::size_t Limbs>
TBigNumOf<Limbs> CountWordsWith(const TAutomaton& automaton) {
  const TAutomaton& a = automaton;
  CheckIndexes(a);
  TBigNumOf<Limbs> none{};
  // A start outside 1..StateCount never sends: at most its own entry holds 1.
  if (a.StartState < 1 || a.StartState > a.StateCount) return none;
  if (a.WordLength < 1) {
    none[0] = a.IsFinal.Unchecked(a.StartState) ? 1 : 0;
    return none;
  }

  static engine::TSlotGraph graph;  // static: fixed memory, off the stack
  engine::BuildSlotGraph(a, graph);
  static engine::TStepper<Limbs> stepper(graph);
  const engine::TSlotGraph& g = graph;
  const int64_t w = a.WordLength;
  const int64_t l0 = g.SlotCount;
  const int64_t p = g.Period;
  if (g.Exponential) {
    // Only whether a count overflows is observable, not when.
    if (w >= engine::CertainOverflowLength(g, engine::TCapacity<Limbs>::Bits())) RaiseBigOverflow();
    return StepAndTotal(stepper, w);
  }

  if (g.Depth <= 1) {
    // Periodic from l0 on: the length congruent to w in l0+p..l0+2p-1 has
    // w's counts, and stepping to it passes every value any length takes.
    const int64_t periodic =
        p != engine::PeriodTooLarge && w > l0 + 2 * p ? w - p * ((w - l0 - p) / p) : w;
    const int64_t split = engine::SplitCost(g, w);
    if (split > 0 && split < periodic) {
      TBigNumOf<Limbs> total{};
      switch (engine::SplitCount(graph, stepper, w, total)) {
        case engine::TSplitResult::Fits: return total;
        case engine::TSplitResult::Overflow: RaiseBigOverflow();
        case engine::TSplitResult::Undecided: break;
      }
    }
    return StepAndTotal(stepper, periodic);
  }

  if (p != engine::PeriodTooLarge && w > l0 + int64_t{g.Depth} * p) {
    const int64_t batch = engine::JumpBatch(g, engine::TCapacity<Limbs>::Digits);
    if (batch > 0 && engine::JumpCost(g, batch) < w) {
      TBigNumOf<Limbs> total{};
      if (!engine::JumpCount(g, stepper, w, total)) RaiseBigOverflow();
      return total;
    }
  }
  // Stepping would be long: try the recurrence, which needs a proof that
  // nothing overflows; without one, step as before.
  if (w > l0 && w * std::max<int64_t>(1, l0) > RecurrenceThreshold) {
    TBigNumOf<Limbs> total{};
    if (engine::RecurrenceCount(graph, stepper, w, total) == engine::TRecurrenceResult::Fits)
      return total;
  }
  return StepAndTotal(stepper, w);
}

template TBigNumOf<1> CountWordsWith<1>(const TAutomaton&);
template TBigNumOf<2> CountWordsWith<2>(const TAutomaton&);
template TBigNum CountWordsWith<TBigNum().size()>(const TAutomaton&);

}  // namespace lexcount
