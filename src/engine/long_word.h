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
// W where the bound guarantees that they are exact. Past it, no count up to a
// length H reaching the capacity puts every count up to 2H - n + 1 below n
// times its square: the length doubles, with primes for that, up to W.
// Undecided only where the dead state's largest count needs more exact looks
// than it affords (engine/dead_peaks.h).
#ifndef LEXCOUNT_ENGINE_LONG_WORD_H_
#define LEXCOUNT_ENGINE_LONG_WORD_H_

#include <gmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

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
// -1 when not even SlotCount - 1 qualifies. The bound, computed for w on
// entry (and for the last length tried on return), is non-decreasing in the
// length. One that folded its degrees with w is smaller computed for a
// shorter length as its word length, and non-decreasing in that length too
// (every coefficient grows with it): it is computed again for the lengths
// tried past the last one that w's bound admits, from SlotCount - 1 on when
// w's bound admits none.
inline int64_t ExactLength(const TSlotGraph& g, TGrowthBound& bound, int64_t w,
                           long double product) {
  const auto below = [&](int64_t length) {
    return TGrowthBound::Below(bound.MaxSlotBound(length), product);
  };
  if (below(w)) return w;
  int64_t lo = g.SlotCount - 1;
  int64_t hi = w;
  const auto below_as_word = [&](int64_t length) {
    bound.Compute(g, length);
    return below(length);
  };
  if (below(lo)) {
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      (below(mid) ? lo : hi) = mid;
    }
    if (!bound.Folded()) return lo;
  } else if (!bound.Folded() || !below_as_word(lo)) {
    return -1;
  }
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

// The most lengths that SteppedLargest steps. Each length adds at most
// MaxFanIn < 2^15 products into a count, each rounded once, by at most 2^-53,
// so 2^20 lengths stay within (1 + 2^-53)^(2^35 + 2^20) - 1 < 2^-17 of the
// true counts; stopped at the first length past the capacity, every value is
// below MaxFanIn times it, far inside a double's range.
inline constexpr int64_t MaxStepped = int64_t{1} << 20;
inline constexpr double SteppedError = 1.0 / 65536.0;  // 2^-16

// The lengths that the doubling decides past `at` (at least n - 1, with no
// count up to it reaching the capacity) up to w: each the largest of one
// more, 2H - n + 1 and the bound's length for the wider primes `at_wide`, up
// to w. From H_0 = at, H - (n - 1) is at least 1 at the first and at least
// doubles at each but the last, so the one before the last is past 2^30 by
// the 32nd: word lengths are below 2^31.
inline constexpr int MaxLengthDoublings = 32;
using TDoublingLengths = std::array<int64_t, MaxLengthDoublings>;

inline int DoublingLengths(int64_t at, int64_t at_wide, int64_t n, int64_t w,
                           TDoublingLengths& lengths) {
  int count = 0;
  for (int64_t h = at; h < w; h = lengths[static_cast<std::size_t>(count++)])
    lengths[static_cast<std::size_t>(count)] =
        std::min(w, std::max({h + 1, 2 * h - n + 1, at_wide}));
  return count;
}

// Two rows of counts in floating point.
using TSteppedRows = std::array<double, std::size_t{2} * MaxSlots>;

// The largest count of any slot at the lengths 0..length, stepped in double,
// within SteppedError of it; it stops at the first that reaches `stop`.
inline double SteppedLargest(const TSlotGraph& g, int64_t length, double stop, TSteppedRows& work) {
  const auto n = static_cast<std::size_t>(g.SlotCount);
  double* cur = work.data();
  double* next = work.data() + MaxSlots;
  std::fill_n(cur, n, 0.0);
  cur[0] = 1;
  double largest = 1;
  for (int64_t l = 0; l < length && largest < stop; ++l) {
    std::fill_n(next, n, 0.0);
    for (std::size_t s = 0; s < n; ++s)
      for (auto e = static_cast<std::size_t>(g.EdgeBegin[s]);
           e < static_cast<std::size_t>(g.EdgeBegin[s + 1]); ++e)
        next[static_cast<std::size_t>(g.EdgeTarget[e])] += g.EdgeWeight[e] * cur[s];
    std::swap(cur, next);
    largest = std::max(largest, *std::max_element(cur, cur + n));
  }
  return largest;
}

// What the evaluation works in, besides the graph.
template <std::size_t Limbs>
struct TLongWordTables {
  // For graphs of up to `slots` slots and `edges` edges.
  TLongWordTables(int32_t slots, int32_t edges) : Bound(slots), Counts(slots, edges) {}
  TGrowthBound Bound;
  TModularCounts Counts;
  TDeadPeaks<Limbs> Peaks;
  TSteppedRows Stepped;
  // What the last evaluation did past the bound, for the tests of each path:
  // whether it stepped the counts in floating point, how many lengths it
  // looked at with the wider primes, and whether the dead state's search gave
  // up and its lengths were gone through.
  bool SteppedBelow = false;
  int Doublings = 0;
  bool Swept = false;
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
  tables.SteppedBelow = false;
  tables.Doublings = 0;
  tables.Swept = false;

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
  const int64_t limit = thresholds.DeadWindow > 0 ? thresholds.DeadWindow : WindowWork / n;
  const int64_t period = dead_open ? FirstCyclePeriod(g, dead, limit) : 0;
  const int32_t longest =
      *std::max_element(g.CycleLength.begin(), g.CycleLength.begin() + g.GroupCount);

  // The dead state's lengths to look at one by one for `length`, when every
  // count up to `checked` (at least n - 1) is known below the capacity: all
  // of checked + 1..length, or the last period of them (Fact M), unless the
  // search over the first cycles' residues decides (engine/dead_peaks.h).
  const auto searched = [&](int64_t length) {
    return dead_open && period == 0 && length >= n + longest;
  };
  const auto window_for = [&](int64_t length, int64_t checked) -> int64_t {
    if (!dead_open || searched(length)) return 0;
    const int64_t fresh = length - std::max(checked, n - 1);
    return period > 0 ? std::min(fresh, period) : fresh;
  };
  // Whether some count at a length up to `length` reaches the capacity, from
  // the counts of the last run at `length`, modulo primes whose product every
  // such count is below: the counts of every slot at `length` and, by Fact
  // D, the dead state's up to it: below the slot count (`history`), over the
  // run's window, or, with a period past the window, by the search over the
  // first cycles' residues (engine/dead_peaks.h).
  TMpz class_value;
  const auto reaches_capacity = [&](int64_t length, bool history) {
    const TDigits cap_digits = counts.DigitsOf(cap.Get());
    for (int32_t s = 0; s < n; ++s)
      if (!TModularCounts::Less(counts.Slot(s), cap_digits)) return TOutcome::Overflow;
    if (!dead_open) return TOutcome::Fits;
    for (int64_t k = 1; history && k < std::min(n, length + 1); ++k)
      if (!TModularCounts::Less(counts.History(k), cap_digits)) return TOutcome::Overflow;
    if (counts.WindowReaches(cap_digits)) return TOutcome::Overflow;
    if (!searched(length)) return TOutcome::Fits;
    TDeadPeaks<Limbs>& peaks = tables.Peaks;
    peaks.Reset(n, length, thresholds.ClassWork, thresholds.SearchWork);
    const int32_t classes = counts.FirstCycleClasses();
    for (int32_t k = 0; k < classes; ++k) {
      const int32_t c = counts.ClassLength(k);
      auto* values = peaks.AddPart(c);
      for (int32_t i = 0; i < c; ++i) {
        const TDigits d = counts.ClassValue(k, i);
        // A class's count is at most the dead state's: this length overflows.
        if (!TModularCounts::Less(d, cap_digits)) return TOutcome::Overflow;
        counts.ToMpz(d, class_value.Get());
        values[static_cast<std::size_t>((length - c + 1 + i) % c)] =
            TWideCount<Limbs>::FromMpz(class_value.Get());
      }
    }
    const auto reaches = [&](int64_t l) {
      return !TModularCounts::Less(counts.WindowSlotAt(l), cap_digits);
    };
    const TOutcome decided = peaks.Decide(g.Depth <= 1, reaches);
    tables.Swept = tables.Swept || peaks.Swept();
    return decided;
  };
  const auto decide_length = [&](int64_t length, int primes) {
    counts.Run(g, length, dead_open ? dead : -1, window_for(length, n - 1), primes);
    return reaches_capacity(length, true);
  };

  // Exact counts need their bound below the primes' product; the margin above
  // the capacity leaves room for the bound's slack, so that a count past the
  // capacity shows at the length where the bound holds.
  const int primes = PrimesFor(CapBits + std::max<int64_t>(1, thresholds.PrimeMargin));
  const long double product = std::ldexp(1.0L, primes * BitsPerPrime);
  int64_t at = ExactLength(g, bound, w, product);
  // Where the bound stops short of w, and of the lengths that stepping in
  // floating point affords (below the slot count, too), the counts stepped
  // in floating point, within SteppedError of the true ones, show an
  // overflow, or that none reaches the capacity, or, near it, that every
  // count is below twice the capacity, which the primes' product exceeds:
  // exact counts decide then, and at w.
  const int64_t stepped = std::clamp<int64_t>(
      n + thresholds.SteppedWork / std::max<int64_t>(1, g.EdgeCount), n, std::min(w, MaxStepped));
  TOutcome o = TOutcome::Fits;
  tables.SteppedBelow = at < w && at < stepped;
  if (tables.SteppedBelow) {
    at = stepped;
    const auto cap_d = static_cast<double>(cap_ld);  // the capacity rounded: within 2^-53
    const double largest = SteppedLargest(g, at, cap_d / (1 - SteppedError), tables.Stepped);
    if (largest * (1 - SteppedError) >= cap_d) return TOutcome::Overflow;
    o = largest * (1 + SteppedError) < cap_d && at < w ? TOutcome::Fits : decide_length(at, primes);
  } else {
    o = decide_length(at, primes);
  }
  // Past `at` the bound may be too slack. But when no count up to H reaches
  // the capacity, every count up to 2H - n + 1 is below n cap^2 (section
  // 2.5): the length doubles, H - (n - 1) at least, with primes for that.
  // The bound, computed for w again (ExactLength left it computed for the
  // lengths it tried), may also hold further below the wider primes' product.
  // The lengths depend on no count: they are worked through LengthBatch at a
  // time, sharing the counts below the slot count and the powers of x, each
  // decided in turn over the dead state's lengths past the one before. The
  // first goes alone: the doubling often ends there, and the others' work
  // would be lost; so does each length that the search over the first
  // cycles' residues decides, whose classes take the batch's rows.
  if (o == TOutcome::Fits && at < w) {
    const int wide = PrimesFor(2 * CapBits + 11);
    bound.Compute(g, w);
    const int64_t at_wide = ExactLength(g, bound, w, std::ldexp(1.0L, wide * BitsPerPrime));
    TDoublingLengths doubled{};
    const int count = DoublingLengths(at, at_wide, n, w, doubled);
    std::array<TModularCounts::TLength, MaxLengthDoublings> lengths{};
    for (std::size_t k = 0; k < Index(count); ++k)
      lengths[k] = {doubled[k], window_for(doubled[k], k > 0 ? doubled[k - 1] : at)};
    for (int done = 0, batch = 1; o == TOutcome::Fits && done < count; done += batch) {
      // Up to LengthBatch lengths, but the first alone, and so are the
      // searched ones (from one on, every later one is).
      batch = 1;
      while (done > 0 && batch < std::min(LengthBatch, count - done) &&
             !searched(lengths[Index(done + batch)].Length))
        ++batch;
      counts.RunLengths(g, &lengths[Index(done)], batch, dead_open ? dead : -1, wide, done > 0);
      for (int j = 0; j < batch && o == TOutcome::Fits; ++j) {
        counts.Select(j);
        o = reaches_capacity(lengths[Index(done + j)].Length, false);
        ++tables.Doublings;
      }
    }
  }
  if (o != TOutcome::Fits) return o;

  // Every count at w is exact and below the capacity: their sum is the total,
  // and a total past the capacity is an overflow.
  TMpz sum;
  for (int32_t s = 0; s < n; ++s) {
    if (!g.Counted[static_cast<std::size_t>(s)]) continue;
    counts.ToMpz(counts.Slot(s), value.Get());
    mpz_add(sum.Get(), sum.Get(), value.Get());
  }
  if (mpz_cmp(sum.Get(), cap.Get()) >= 0) return TOutcome::Overflow;
  to_total(sum.Get());
  return TOutcome::Fits;
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_LONG_WORD_H_
