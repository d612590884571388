// The choice of counting path: a pure function of the slot graph, the word
// length, the capacity and the thresholds, so that tests can force and check
// every path.
//
// Every path answers with one TOutcome. Stepping is exact and always decides;
// the evaluation of a long word decides from proven bounds and exact counts at
// single lengths (engine/long_word.h), and when it cannot, it says Undecided and
// the plan's step length is stepped instead. docs/counting-engine.md, section 3,
// has the rules and why each is sound.
#ifndef LEXCOUNT_ENGINE_PLAN_H_
#define LEXCOUNT_ENGINE_PLAN_H_

#include <cstdint>

#include "engine/slot_graph.h"

namespace lexcount::engine {

enum class TOutcome {
  Fits,       // no count at any length up to the word length, nor the total, reaches the capacity
  Overflow,   // some count or the total reaches it
  Undecided,  // this path could not tell; nothing is known
};

enum class TPath {
  CertainOverflow,  // exponential growth, word length at or past the certain-overflow length
  Step,             // step every length up to StepLength
  Evaluate,         // polynomial growth: bounds and exact counts at single lengths
  Grow,             // exponential growth below that length: a stepped prefix, then exact
                    // counts at single lengths with doublings that bound them
};

struct TThresholds {
  // Edge-lengths (stepped lengths times weighted edges) up to which stepping is
  // preferred to the evaluation: stepping costs about a nanosecond per edge and
  // digit, one evaluation a few tens of milliseconds.
  int64_t StepWork = 20'000'000;
  // Most lengths whose dead-state count the evaluation computes one by one, to
  // find its largest count over a period (engine/long_word.h); 0: as many as
  // WindowWork length-slots allow (engine/modular_counts.h).
  int64_t DeadWindow = 0;
  // Edge-lengths of stepping from which the slots that hold equal counts are
  // stepped as one (engine/lumping.h): finding them takes one pass over the
  // edges, about as long as stepping a few dozen lengths (0.4 ms for 25,000).
  int64_t LumpWork = int64_t{1} << 24;
  // Most residue classes times parts that the dead state's search lists one
  // by one, over the primes that its first cycles' lengths share
  // (engine/dead_peaks.h); beyond, it searches them by branches.
  int64_t ClassWork = int64_t{1} << 22;
  // Residue choices that the dead state's search makes before it goes
  // through the lengths instead (engine/dead_sweep.h); 0: always the latter
  // where the search would decide.
  int64_t SearchWork = 100'000;
  // Bits above the capacity that the evaluation's first primes give the
  // growth bound's slack (at least 1); past the length where the bound stays
  // below their product, it doubles the length with more primes.
  int64_t PrimeMargin = 64;
  // Edge-lengths past the slot count that the evaluation steps in floating
  // point where the growth bound fails below the slot count, before it
  // doubles the length.
  int64_t SteppedWork = int64_t{1} << 24;
  // Edges pulled in stepping that one unit of the growing evaluation's work
  // (GrowingWork) costs as much as, measured (docs/counting-engine.md,
  // section 3); 0: that evaluation wherever it applies.
  int64_t GrowWeight = 2;
};

struct TPlan {
  TPath Path = TPath::Step;
  // The length stepping goes to: for Step, and for Evaluate or Grow when it
  // is undecided. With at most one cycle on a chain and a known period it may be
  // shorter than the word length (section 2.3).
  int64_t StepLength = 0;
  // Whether the paths Step and Grow work on the lumped graph.
  bool Lump = false;
};

// What the engine did for one count, for the tests that check each path.
struct TTrace {
  TPath Path = TPath::Step;
  TOutcome Evaluated = TOutcome::Undecided;  // the evaluation's outcome, on those paths
  bool Swept = false;  // the evaluation went through the dead state's lengths (engine/dead_sweep.h)
};

// The work of the evaluation in exponential growth on a graph of `slots`
// slots and `edges` edges, with `primes` primes: per prime three passes of
// stepping over 2n and n lengths, and the products of polynomials, about
// 40 n^2 (engine/growing_counts.h).
inline int64_t GrowingWork(int64_t slots, int64_t edges, int64_t primes) {
  return primes * (3 * slots * (slots + edges) + 40 * slots * slots);
}

// Preconditions: the graph is built and analysed, word_length >= 1.
TPlan ChoosePath(const TSlotGraph& graph, int64_t word_length, int capacity_bits,
                 const TThresholds& thresholds);

// Whether the plan's Grow path is worth it over stepping the graph that
// stepping works on (the lumped one, where slots merge), whose layout pulls
// `step_work` edges a length: else it steps.
bool GrowingPays(const TSlotGraph& stepped, int64_t step_work, int64_t word_length,
                 int capacity_bits, const TThresholds& thresholds);

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_PLAN_H_
