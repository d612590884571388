// The evaluation of a long word in polynomial growth: whether any count up to
// the word length reaches the capacity, and the exact total, without stepping
// to the word length.
//
// Two facts make single lengths enough (docs/counting-engine.md, section 2):
//   - every slot but the dead state has an edge out, and a count passes along
//     an edge undiminished: count_x(L + 1) >= count_y(L) for every edge y -> x.
//     So a count at a length below W is at most some count at W, or the dead
//     state's at a length up to W: only the counts at W and the dead state's
//     largest count need checking;
//   - from the slot count on, the dead state's count does not decrease over
//     the lcm P of the cycles that a walk into it can meet first (one more
//     turn there), so its largest count lies below the slot count or in the
//     last P lengths.
// First a growth bound (engine/growth_bound.h) may prove every count small;
// then only the total is computed, modulo as many primes as its bound needs.
// Otherwise the counts at W are computed exactly (engine/modular_counts.h)
// with primes for the capacity and 64 bits more, at the longest length up to
// W where the bound guarantees that they are exact. Undecided when that length
// is short of W without an overflow there, or when the dead state's period
// does not fit its window.
#ifndef LEXCOUNT_ENGINE_LONG_WORD_H_
#define LEXCOUNT_ENGINE_LONG_WORD_H_

#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/dead_peaks.h"
#include "engine/growth_bound.h"
#include "engine/modular_counts.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/wide_count.h"
#include "types.h"

namespace lexcount::engine {

// Primes whose product exceeds 2^bits.
inline int PrimesFor(int64_t bits) {
  return static_cast<int>(
      std::clamp<int64_t>((bits + BitsPerPrime - 1) / BitsPerPrime, 1, MaxPrimes));
}

// A length up to w at which every count up to it is below `product` by the
// bound: w itself, or else the longest such length, to within 1/1024 of it, or
// -1 when not even SlotCount - 1 qualifies. The bound (computed for w) is
// non-decreasing in the length. One that folded its degrees with w is smaller
// computed for a shorter length as its word length, and non-decreasing in that
// length too (every coefficient grows with it): it is computed again for the
// lengths tried past the last one that w's bound admits.
inline int64_t ExactLength(const TSlotGraph& g, TGrowthBound& bound, int64_t w,
                           long double product) {
  const auto below = [&](int64_t length) {
    return TGrowthBound::Below(bound.MaxSlotBound(length), product);
  };
  if (below(w)) return w;
  int64_t lo = g.SlotCount - 1;
  int64_t hi = w;
  if (!below(lo)) return -1;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    (below(mid) ? lo : hi) = mid;
  }
  if (!bound.Folded()) return lo;
  const auto below_as_word = [&](int64_t length) {
    bound.Compute(g, length);
    return below(length);
  };
  hi = std::min(w, 2 * lo + 1);  // doubling, then bisection
  while (below_as_word(hi)) {
    lo = hi;
    if (lo == w) return w;
    hi = std::min(w, 2 * lo + 1);
  }
  while (hi - lo > std::max<int64_t>(1, lo / 1024)) {
    const int64_t mid = lo + (hi - lo) / 2;
    (below_as_word(mid) ? lo : hi) = mid;
  }
  return lo;
}

// What the evaluation works in, besides the graph.
template <std::size_t Limbs>
struct TLongWordTables {
  // For graphs of up to `slots` slots and `edges` edges.
  TLongWordTables(int32_t slots, int32_t edges) : Bound(slots), Counts(slots, edges) {}
  TGrowthBound Bound;
  TModularCounts Counts;
  TDeadPeaks<Limbs> Peaks;
};

// The outcome for a polynomial graph and word_length >= SlotCount; on Fits,
// `total` holds the total at word_length.
template <std::size_t Limbs>
TOutcome EvaluateLongWord(const TSlotGraph& g, TLongWordTables<Limbs>& tables, int64_t word_length,
                          const TThresholds& thresholds, TBigNumOf<Limbs>& total) {
  const int64_t w = word_length;
  const int64_t n = g.SlotCount;
  TGrowthBound& bound = tables.Bound;
  TModularCounts& counts = tables.Counts;
  bound.Compute(g, w);

  using TCap = TCapacity<Limbs>;
  constexpr int64_t CapBits = TCap::Bits();
  TMpz cap;
  TMpz value;
  TCap::ToMpz(cap.Get());
  const long double cap_ld = TCap::LongDouble();
  auto to_total = [&](mpz_ptr v) {
    for (std::size_t l = 0; l < Limbs; ++l)
      total[l] = static_cast<int32_t>(mpz_fdiv_q_ui(v, v, static_cast<unsigned long>(BigBase)));
  };

  const long double total_bound = bound.TotalBound(w);
  if (TGrowthBound::Below(bound.MaxSlotBound(w), cap_ld) &&
      TGrowthBound::Below(total_bound, cap_ld)) {
    // Nothing reaches the capacity: the total is below its bound, and primes
    // whose product passes the bound give it exactly.
    const int64_t bits = total_bound < 1 ? 1 : std::ilogb(total_bound) + 2;
    counts.Run(g, w, -1, 0, PrimesFor(std::min(bits, CapBits)));
    counts.ToMpz(counts.Total(), value.Get());
    to_total(value.Get());
    return TOutcome::Fits;
  }

  // The dead state needs looking at unless its bound for w excludes it.
  const int32_t dead = DeadSlot(g);
  const bool dead_open = dead >= 0 && !TGrowthBound::Below(bound.SlotBound(dead, w), cap_ld);

  // Exact counts need their bound below the primes' product; the 64 bits above
  // the capacity leave room for the bound's slack, so that a count past the
  // capacity shows before the length has to be shortened.
  const int primes = PrimesFor(CapBits + 64);
  const long double product = std::ldexp(1.0L, primes * BitsPerPrime);
  const int64_t at = ExactLength(g, bound, w, product);
  if (at < 0) return TOutcome::Undecided;

  // The dead state: its counts below the slot count and over a window ending
  // at `at`; the window decides when it spans the dead state's period.
  const int64_t limit = thresholds.DeadWindow > 0 ? thresholds.DeadWindow : WindowWork / n;
  const int64_t tail = at - n + 1;  // lengths n..at
  const int64_t period = dead_open ? FirstCyclePeriod(g, dead, limit) : 0;
  // With a period past the window, the search over the first cycles' residues
  // decides instead (engine/dead_peaks.h).
  const int32_t longest =
      *std::max_element(g.CycleLength.begin(), g.CycleLength.begin() + g.GroupCount);
  const bool search = dead_open && period == 0 && at == w && w >= n + longest;
  int64_t window = 0;
  bool dead_decided = !dead_open;
  if (dead_open && tail > 0 && !search) {
    window = std::min(tail, period > 0 ? period : limit);
    window = std::clamp<int64_t>(window, 0, limit);
    dead_decided = at == w && (window == tail || (period > 0 && window >= period));
  }
  counts.Run(g, at, dead_open ? dead : -1, window, primes);

  const TDigits cap_digits = counts.DigitsOf(cap.Get());
  for (int32_t s = 0; s < n; ++s)
    if (!TModularCounts::Less(counts.Slot(s), cap_digits)) return TOutcome::Overflow;
  if (dead_open) {
    for (int64_t k = 1; k < n; ++k)
      if (!TModularCounts::Less(counts.History(k), cap_digits)) return TOutcome::Overflow;
    if (counts.WindowReaches(cap_digits)) return TOutcome::Overflow;
  }
  if (at < w) return TOutcome::Undecided;

  // Every count at w is exact and below the capacity: their sum is the total,
  // and a total past the capacity is an overflow whatever the dead state does.
  TMpz sum;
  for (int32_t s = 0; s < n; ++s) {
    if (!g.Counted[static_cast<std::size_t>(s)]) continue;
    counts.ToMpz(counts.Slot(s), value.Get());
    mpz_add(sum.Get(), sum.Get(), value.Get());
  }
  if (mpz_cmp(sum.Get(), cap.Get()) >= 0) return TOutcome::Overflow;
  if (search) {
    TDeadPeaks<Limbs>& peaks = tables.Peaks;
    peaks.Reset(n, w);
    const int32_t classes = counts.FirstCycleClasses();
    TMpz class_value;
    for (int32_t k = 0; k < classes; ++k) {
      const int32_t c = counts.ClassLength(k);
      auto* values = peaks.AddPart(c);
      for (int32_t i = 0; i < c; ++i) {
        const TDigits d = counts.ClassValue(k, i);
        // A class's count is at most the dead state's: this length overflows.
        if (!TModularCounts::Less(d, cap_digits)) return TOutcome::Overflow;
        counts.ToMpz(d, class_value.Get());
        auto& v = values[static_cast<std::size_t>((w - c + 1 + i) % c)];
        v = {};
        mpz_export(v.data(), nullptr, -1, sizeof(v[0]), 0, 0, class_value.Get());
      }
    }
    const auto reaches = [&](int64_t length) {
      return !TModularCounts::Less(counts.WindowSlotAt(length), cap_digits);
    };
    const TOutcome o = peaks.Decide(g.Depth <= 1, reaches);
    if (o != TOutcome::Fits) return o;
    dead_decided = true;
  }
  if (!dead_decided) return TOutcome::Undecided;
  to_total(sum.Get());
  return TOutcome::Fits;
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_LONG_WORD_H_
