// The evaluation of a word in exponential growth below the certain-overflow
// length: whether any count up to the word length reaches the capacity, and
// the exact total, stepping only a short prefix (docs/counting-engine.md,
// section 2.8).
//
//   - As in polynomial growth, a count passes along an edge undiminished and
//     every slot but the dead state has an edge out, so only the counts at W,
//     the total and the dead state's largest count up to W need checking; from
//     the slot count on the dead state's count never decreases over the lcm P
//     of the shortest closed walks where walks first enter a group with one.
//   - Stepping to B = W - t0 2^k checks every length up to B exactly.
//   - F(t) = sum over the slots and over j < n of the counts at t + j is
//     submultiplicative; F(t0) < n^2 cap after the prefix, and each doubling
//     is below the square of the one before, so primes for n^4 cap^2 give
//     every F(t0 2^i) exactly: F at least n^2 cap means a count at least cap
//     at a length up to W.
//   - Below that, every count at W, and the dead state's at the last P
//     lengths, is below cap F(t0 2^k) < n^2 cap^2: exact.
//   - With P past the window, the dead state's walks split by the slot where
//     they first enter a group with a closed walk: each class never
//     decreases over its own length (at most n), so the classes' largest
//     counts over their last lengths bound the dead state's, and its own
//     counts there, exact, may reach the capacity. Where the classes peak
//     apart, their counts at their last lengths before a window of the dead
//     state's are periodic parts whose sum bounds it at every length from
//     the slot count to there: engine/dead_peaks.h decides them, with the
//     dead state's exact count at single lengths.
#ifndef LEXCOUNT_ENGINE_GROWING_WORD_H_
#define LEXCOUNT_ENGINE_GROWING_WORD_H_

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dead_peaks.h"
#include "engine/growing_counts.h"
#include "engine/modular_counts.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "engine/wide_count.h"
#include "types.h"

namespace lexcount::engine {

// What decided an evaluation, for the tests that reach each way.
enum class TGrowthReason {
  None,
  Prefix,    // a count reached the capacity in the stepped prefix
  Doubling,  // F(t0 2^i) reached n^2 cap
  Count,     // a count at the word length
  Total,     // the total at the word length
  Dead,      // the dead state in its last period up to the word length
};

// Where the evaluation splits the word: the prefix stepped, t0 and the
// doublings k, with prefix + t0 2^k = the word length; Prefix < 0 when the
// word is too short for it.
struct TGrowthSplit {
  int64_t Prefix = -1;
  int64_t T0 = 0;
  int Doublings = 0;
};

// For n slots and the dead state's period P: the prefix at least max(2n - 1,
// P - 1), t0 at most n - 1 (or 1), the prefix past that below 2^k.
inline TGrowthSplit SplitGrowingWord(int64_t slots, int64_t period, int64_t word_length) {
  const int64_t n = slots;
  const int64_t base = std::max(2 * n - 1, period - 1);
  const int64_t rest = word_length - base;
  if (rest < 1) return {};
  const int64_t half = std::max<int64_t>(1, n / 2);
  int k = 0;
  while (k < MaxDoublings && (rest >> (k + 1)) >= half) ++k;
  const int64_t t0 = rest >> k;
  const int64_t prefix = word_length - (t0 << k);
  if (t0 + n - 1 > prefix) return {};
  return {prefix, t0, k};
}

// The slot without an edge out (the dead state, or in a lumped graph the
// class that holds it alone), or -1: every other slot has one.
inline int32_t SinkSlot(const TSlotGraph& g) {
  for (int32_t s = 0; s < g.SlotCount; ++s)
    if (g.EdgeBegin[Index(s)] == g.EdgeBegin[Index(s) + 1]) return s;
  return -1;
}

// Whether the dead state's count reaches the capacity at some length from the
// slot count n up to E, the last length before the dead state's window, where
// the entry classes' largest counts over their last lengths up to E add up to
// the capacity (EntriesReach is Open). At L in n..E a class's count is at most
// its count at the last length up to E congruent to L modulo its length, so
// the dead state's is at most the sum of these periodic parts: the search
// over their residues and lengths of engine/dead_peaks.h decides it, looking
// at the dead state's count itself, exact, where the sum reaches the capacity.
template <std::size_t Limbs>
TOutcome EntriesPeak(const TSlotGraph& g, TGrowingCounts& counts, TDeadPeaks<Limbs>& peaks,
                     const TThresholds& thresholds, const TGrowthDigits& cap_digits) {
  const TEntryClasses& c = counts.Classes();
  const int64_t end = counts.EarlierEnd();
  peaks.Reset(g.SlotCount, end, thresholds.ClassWork, thresholds.SearchWork);
  TMpz value;
  for (int k = 0; k < c.Count; ++k) {
    const int64_t length = c.Length[Index(k)];
    auto* values = peaks.AddPart(static_cast<int32_t>(length));
    for (int64_t i = 0; i < length; ++i) {
      const TGrowthDigits d = counts.EarlierClass(k, i);
      // A class's count is at most the dead state's: this length overflows.
      if (!TGrowingCounts::Less(d, cap_digits)) return TOutcome::Overflow;
      counts.ToMpz(d, value.Get());
      values[Index((end - length + 1 + i) % length)] = TWideCount<Limbs>::FromMpz(value.Get());
    }
  }
  return peaks.Decide(false, [&](int64_t length) {
    return !TGrowingCounts::Less(counts.DeadAt(length), cap_digits);
  });
}

// The outcome for word_length >= 1; on Fits, `total` holds the total at
// word_length. `g` is the graph that `stepper` steps, the slot graph or the
// lumped one: either is a non-negative linear map whose counts are the
// counts of the slots (a lumped slot's those of each of its class), and the
// argument holds for any such map.
template <std::size_t Limbs>
TOutcome EvaluateGrowingWord(const TSlotGraph& g, TStepper<Limbs>& stepper, TGrowingCounts& counts,
                             TDeadPeaks<Limbs>& peaks, int64_t word_length,
                             const TThresholds& thresholds, TBigNumOf<Limbs>& total,
                             TGrowthReason* reason = nullptr) {
  const auto decided = [&](TGrowthReason r) {
    if (reason != nullptr) *reason = r;
    return r == TGrowthReason::None ? TOutcome::Fits : TOutcome::Overflow;
  };
  const int64_t w = word_length;
  const int64_t n = g.SlotCount;
  const int32_t dead = SinkSlot(g);
  const int64_t limit = thresholds.DeadWindow > 0 ? thresholds.DeadWindow : WindowWork / n;
  const int64_t period = dead >= 0 ? EntryPeriod(g, limit) : 1;
  // The period past the window: the dead state by its entry classes, each
  // over its own last lengths.
  const bool by_entries = period == 0;
  if (by_entries && !counts.SplitByEntries(g, dead)) return TOutcome::Undecided;
  const TGrowthSplit split = SplitGrowingWord(n, by_entries ? counts.Classes().Longest : period, w);
  if (split.Prefix < 0) return TOutcome::Undecided;

  stepper.Reset();
  while (stepper.Length() < split.Prefix)
    if (!stepper.Step()) return decided(TGrowthReason::Prefix);

  using TCap = TCapacity<Limbs>;
  const int primes = GrowthPrimes(TCap::Bits(), n);
  static_assert(GrowthPrimes(TCapacity<11>::Bits(), MaxSlots) <= MaxGrowthPrimes);
  if (!counts.Run(g, split.T0, split.Doublings, w, dead, by_entries ? limit : period, primes,
                  by_entries))
    return TOutcome::Undecided;

  TMpz cap;
  TMpz value;
  TCap::ToMpz(cap.Get());
  mpz_mul_ui(value.Get(), cap.Get(), static_cast<unsigned long>(n * n));
  const TGrowthDigits cap_digits = counts.DigitsOf(cap.Get());
  const TGrowthDigits doubling_bound = counts.DigitsOf(value.Get());
  for (int k = 1; k <= split.Doublings; ++k)
    if (!TGrowingCounts::Less(counts.Doubled(k), doubling_bound))
      return decided(TGrowthReason::Doubling);
  TMpz sum;
  for (int32_t s = 0; s < n; ++s) {
    const TGrowthDigits d = counts.Slot(s);
    if (!TGrowingCounts::Less(d, cap_digits)) return decided(TGrowthReason::Count);
    const auto members = static_cast<unsigned long>(g.CountedMembers[Index(s)]);
    if (members == 0) continue;
    counts.ToMpz(d, value.Get());
    mpz_addmul_ui(sum.Get(), value.Get(), members);
  }
  if (mpz_cmp(sum.Get(), cap.Get()) >= 0) return decided(TGrowthReason::Total);
  if (by_entries) {
    const TDeadVerdict verdict = counts.EntriesReach(cap.Get());
    if (verdict == TDeadVerdict::Reaches) return decided(TGrowthReason::Dead);
    if (verdict == TDeadVerdict::Open) {
      const TOutcome o = EntriesPeak(g, counts, peaks, thresholds, cap_digits);
      if (o == TOutcome::Overflow) return decided(TGrowthReason::Dead);
      if (o == TOutcome::Undecided) return o;
    }
  } else if (dead >= 0 && counts.WindowReaches(cap_digits)) {
    return decided(TGrowthReason::Dead);
  }
  for (std::size_t l = 0; l < Limbs; ++l)
    total[l] = static_cast<int32_t>(
        mpz_fdiv_q_ui(sum.Get(), sum.Get(), static_cast<unsigned long>(BigBase)));
  return decided(TGrowthReason::None);
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_GROWING_WORD_H_
