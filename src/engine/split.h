// Counting by cycle length when no chain of groups holds two cycles.
//
// With at most one cycle on any chain, a walk of length L >= L0 (the slot
// count) passes through exactly one cycle group, and through no other cycle's
// slots. So the count of a slot at such a length is the sum, over the distinct
// cycle lengths c, of the count in the graph where only the cycles of length c
// keep their edges; that count is periodic in L with period c from L0 on.
// Each part is stepped over one period: the sum of the parts at the lengths
// congruent to the word length is the exact count there, and the sum of their
// largest values bounds every count at every length from L0 on. This replaces
// the period lcm(c), which can be astronomically large, by the sum of the
// distinct lengths. When the bound reaches the capacity but no length proves
// an overflow, the answer is left to stepping (TSplitResult::Undecided).
#ifndef LEXCOUNT_ENGINE_SPLIT_H_
#define LEXCOUNT_ENGINE_SPLIT_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "types.h"

namespace lexcount::engine {

enum class TSplitResult { Fits, Overflow, Undecided };

// Lengths the split steps: up to L0 once, then L0 + c for each distinct cycle
// length c. 0 if the split does not apply (a chain with two cycles, no cycle,
// or a word length shorter than L0 plus the longest cycle).
inline int64_t SplitCost(const TSlotGraph& g, int64_t word_length) {
  if (g.Exponential || g.Depth != 1) return 0;
  std::array<bool, MaxSlots + 1> seen{};
  int64_t cost = g.SlotCount;
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const int32_t len = g.CycleLength[static_cast<std::size_t>(c)];
    if (len == 0 || seen[static_cast<std::size_t>(len)]) continue;
    seen[static_cast<std::size_t>(len)] = true;
    if (word_length < g.SlotCount + len) return 0;
    cost += g.SlotCount + len;
  }
  return cost;
}

// Precondition: SplitCost(graph, word_length) > 0, and `stepper` steps `graph`.
// The graph's edge weights are changed while it runs and restored before it
// returns.
template <std::size_t Limbs>
TSplitResult SplitCount(TSlotGraph& graph, TStepper<Limbs>& stepper, int64_t word_length,
                        TBigNumOf<Limbs>& total) {
  using TStep = TStepper<Limbs>;
  using TValue = typename TStep::TValue;
  TSlotGraph& g = graph;
  const int32_t n = g.SlotCount;
  const int64_t l0 = n;

  // Lengths below l0, in the whole graph.
  stepper.Reset();
  while (stepper.Length() < l0 - 1)
    if (!stepper.Step()) return TSplitResult::Overflow;

  std::array<TValue, MaxSlots> at_w{};
  std::array<TValue, MaxSlots> bound{};
  std::array<bool, MaxSlots + 1> done{};
  bool overflow = false;
  for (int32_t c = 0; c < g.GroupCount && !overflow; ++c) {
    const int32_t len = g.CycleLength[static_cast<std::size_t>(c)];
    if (len == 0 || done[static_cast<std::size_t>(len)]) continue;
    done[static_cast<std::size_t>(len)] = true;
    // Open the cycles of every other length: their internal edges (weight 1
    // in this growth class) get weight 0.
    auto set_others = [&](int32_t weight) {
      for (int32_t s = 0; s < n; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const int32_t other = g.CycleLength[static_cast<std::size_t>(g.Group[si])];
        if (other == 0 || other == len) continue;
        for (int32_t e = g.EdgeBegin[si]; e < g.EdgeBegin[si + 1]; ++e) {
          const auto ei = static_cast<std::size_t>(e);
          if (g.Group[static_cast<std::size_t>(g.EdgeTarget[ei])] == g.Group[si])
            g.EdgeWeight[ei] = weight;
        }
      }
    };
    set_others(0);
    stepper.Reset();
    const int64_t w_c = l0 + (word_length - l0) % len;
    std::array<TValue, MaxSlots> largest{};
    while (stepper.Length() < l0 + len - 1) {
      // A part's count is at most the whole count at the same length, and
      // every length of its period recurs up to word_length: an overflow
      // here is one of the whole count.
      if (!stepper.Step()) {
        overflow = true;
        break;
      }
      if (stepper.Length() < l0) continue;
      for (int32_t s = 0; s < n; ++s) {
        const auto si = static_cast<std::size_t>(s);
        const TValue& v = stepper.Value(s);
        if (TStep::Less(largest[si], v)) largest[si] = v;
        if (stepper.Length() == w_c) TStep::Add(at_w[si], v);
      }
    }
    set_others(1);
    // At most 44 distinct cycle lengths fit 1001 slots (1 + 2 + ... + 45 > 1001),
    // far below the 2^15 sums of values under the capacity that a working
    // value holds.
    for (int32_t s = 0; s < n; ++s)
      TStep::Add(bound[static_cast<std::size_t>(s)], largest[static_cast<std::size_t>(s)]);
  }
  if (overflow) return TSplitResult::Overflow;

  bool bounded = true;
  TValue sum{};
  for (int32_t s = 0; s < n; ++s) {
    const auto si = static_cast<std::size_t>(s);
    if (!TStep::BelowCapacity(at_w[si])) return TSplitResult::Overflow;
    if (!TStep::BelowCapacity(bound[si])) bounded = false;
    if (g.Counted[si]) TStep::Add(sum, at_w[si]);
  }
  if (!bounded) return TSplitResult::Undecided;
  if (!TStep::BelowCapacity(sum)) return TSplitResult::Overflow;
  total = TStep::ToBigNum(sum);
  return TSplitResult::Fits;
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_SPLIT_H_
