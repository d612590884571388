// The choice of counting path; see plan.h.
#include "engine/plan.h"

#include <algorithm>

#include "engine/growing_counts.h"

namespace lexcount::engine {

TPlan ChoosePath(const TSlotGraph& graph, int64_t word_length, int capacity_bits,
                 const TThresholds& thresholds) {
  const TSlotGraph& g = graph;
  const int64_t w = word_length;
  const int64_t edges = std::max<int64_t>(1, g.EdgeCount);
  if (g.Exponential) {
    // Only whether a count overflows is observable, not when.
    if (w >= CertainOverflowLength(g, capacity_bits)) return {TPath::CertainOverflow, 0};
    const int64_t work = w * edges;
    return {work <= thresholds.StepWork ? TPath::Step : TPath::Grow, w,
            work >= thresholds.LumpWork};
  }
  // With at most one cycle on any chain the counts are periodic from the slot
  // count n on: the length congruent to w in n+P..n+2P-1 has w's counts, and
  // stepping to it passes every value that any length up to w takes.
  const int64_t n = g.SlotCount;
  const int64_t p = g.Period;
  const int64_t step_length =
      g.Depth <= 1 && p != PeriodTooLarge && w > n + 2 * p ? w - p * ((w - n - p) / p) : w;
  const int64_t work = step_length * edges;
  if (w < n || work <= thresholds.StepWork)
    return {TPath::Step, step_length, work >= thresholds.LumpWork};
  // The stepping after an undecided evaluation keeps the graph: the lumping
  // would cost every evaluation its time for the few that step.
  return {TPath::Evaluate, step_length};
}

bool GrowingPays(const TSlotGraph& stepped, int64_t step_work, int64_t word_length,
                 int capacity_bits, const TThresholds& thresholds) {
  if (thresholds.GrowWeight == 0) return true;
  const int64_t n = stepped.SlotCount;
  const int64_t pulled = std::max<int64_t>(1, step_work);
  const int64_t work = GrowingWork(n, stepped.EdgeCount, GrowthPrimes(capacity_bits, n));
  return word_length / thresholds.GrowWeight > work / pulled;
}

}  // namespace lexcount::engine
