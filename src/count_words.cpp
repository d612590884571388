// The counting engine behind CountWords.
//
// It gives the result of following the counts length by length, or fails the
// same way, without doing that work. First come the checks the length-by-length
// algorithm makes before any count can be large (state count and start state
// before any length, every target at length 1); then the reachable slots are
// analysed (engine/slot_graph.h) and the plan (engine/plan.h) picks the path:
//   - exponential growth with a word length past the length by which an
//     overflow is certain: fail at once;
//   - stepping (engine/stepper.h) to the word length, or with at most one
//     cycle on a chain to the shorter length congruent to it over a period,
//     stopping at the first overflow;
//   - polynomial growth with a long word: bounds and exact counts at single
//     lengths (engine/long_word.h); when they cannot decide, stepping;
//   - exponential growth with a long word below that length: a stepped
//     prefix, then exact counts at single lengths (engine/growing_word.h);
//     when they cannot decide, stepping.
// docs/counting-engine.md has the proofs and the costs.
#include "count_words.h"

#include <algorithm>

#include "bignum.h"
#include "engine/growing_word.h"
#include "engine/plan.h"
#include "engine/stepper.h"
#include "engine/workspace.h"
#include "rt/errors.h"

namespace lexcount {
namespace {

// The checks of the length-by-length algorithm that can fail before any
// count is large: clearing the counts of 0..StateCount, setting the start
// count, and visiting every state and letter at length 1.
void CheckIndexes(const TAutomaton& a) {
  if (a.StateCount > MaxStates) rt::RaiseRangeError();
  if (a.StartState < 0 || a.StartState > MaxStates) rt::RaiseRangeError();
  if (a.WordLength < 1 || a.StateCount < 1 || a.LetterCount < 1) return;
  if (a.LetterCount > MaxLetters) rt::RaiseRangeError();
  // Any target out of range fails the same way, so a row is tested whole, by
  // its largest target, without a branch per target.
  const auto letters = static_cast<std::size_t>(a.LetterCount);
  for (int32_t i = 1; i <= a.StateCount; ++i) {
    const int32_t* targets = &a.Trans.Unchecked(i).Unchecked(1);
    uint32_t largest = 0;  // a negative target, as unsigned, is above the bound too
    for (std::size_t j = 0; j < letters; ++j)
      largest = std::max(largest, static_cast<uint32_t>(targets[j]));
    if (largest > uint32_t{MaxStates}) rt::RaiseRangeError();
  }
}

template <std::size_t Limbs>
TBigNumOf<Limbs> StepAndTotal(engine::TStepper<Limbs>& stepper, int64_t length) {
  stepper.Reset();
  while (stepper.Length() < length)
    if (!stepper.Step()) RaiseBigOverflow();
  typename engine::TWideCount<Limbs>::TValue total;
  if (!stepper.Total(total)) RaiseBigOverflow();
  return engine::TWideCount<Limbs>::ToBigNum(total);
}

}  // namespace

void CheckCountIndexes(const TAutomaton& automaton) { CheckIndexes(automaton); }

template <std::size_t Limbs>
TBigNumOf<Limbs> CountWordsWith(const TAutomaton& automaton, const engine::TThresholds& thresholds,
                                engine::TTrace* trace) {
  const TAutomaton& a = automaton;
  CheckIndexes(a);
  TBigNumOf<Limbs> none{};
  // A start outside 1..StateCount never sends: at most its own entry holds 1.
  if (a.StartState < 1 || a.StartState > a.StateCount) return none;
  if (a.WordLength < 1) {
    none[0] = a.IsFinal.Unchecked(a.StartState) ? 1 : 0;
    return none;
  }

  engine::TEngineWorkspace<Limbs> work(a, thresholds);
  const engine::TPlan& plan = work.Plan();
  engine::TTrace taken{plan.Path, engine::TOutcome::Undecided};
  if (trace != nullptr) *trace = taken;
  switch (plan.Path) {
    case engine::TPath::CertainOverflow: RaiseBigOverflow();
    case engine::TPath::Step: break;
    case engine::TPath::Evaluate: {
      TBigNumOf<Limbs> total{};
      taken.Evaluated = engine::EvaluateLongWord<Limbs>(work.Graph(), work.LongWord(), a.WordLength,
                                                        thresholds, total);
      taken.Swept = work.LongWord().Swept;
      if (trace != nullptr) *trace = taken;
      if (taken.Evaluated == engine::TOutcome::Fits) return total;
      if (taken.Evaluated == engine::TOutcome::Overflow) RaiseBigOverflow();
      break;
    }
    case engine::TPath::Grow: {
      TBigNumOf<Limbs> total{};
      taken.Evaluated =
          engine::EvaluateGrowingWord<Limbs>(work.Stepped(), work.Stepper(), work.Growing(),
                                             work.GrowingPeaks(), a.WordLength, thresholds, total);
      if (trace != nullptr) *trace = taken;
      if (taken.Evaluated == engine::TOutcome::Fits) return total;
      if (taken.Evaluated == engine::TOutcome::Overflow) RaiseBigOverflow();
      break;
    }
  }
  return StepAndTotal(work.Stepper(), plan.StepLength);
}

template TBigNumOf<1> CountWordsWith<1>(const TAutomaton&, const engine::TThresholds&,
                                        engine::TTrace*);
template TBigNumOf<2> CountWordsWith<2>(const TAutomaton&, const engine::TThresholds&,
                                        engine::TTrace*);
template TBigNum CountWordsWith<TBigNum().size()>(const TAutomaton&, const engine::TThresholds&,
                                                  engine::TTrace*);

}  // namespace lexcount
