// Building and classifying the slot graph; see slot_graph.h.
#include "engine/slot_graph.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <numeric>

namespace lexcount::engine {
namespace {

constexpr int16_t NoSlot = -1;

// Tarjan's algorithm without recursion (a 1000-slot chain would otherwise nest
// 1000 frames deep). Groups come out sinks first; they are renumbered so that
// every edge between groups goes from a lower to a higher number.
void FindGroups(TSlotGraph& g) {
  const int32_t n = g.SlotCount;
  std::array<int32_t, MaxSlots> order{};  // discovery index, 0 = not yet visited
  std::array<int32_t, MaxSlots> low{};
  std::array<int32_t, MaxSlots> next_edge{};
  std::array<int16_t, MaxSlots> stack{};
  std::array<int16_t, MaxSlots> call{};
  std::array<bool, MaxSlots> on_stack{};
  int32_t stack_size = 0;
  int32_t counter = 0;
  int32_t groups = 0;

  for (int32_t root = 0; root < n; ++root) {
    if (order[static_cast<std::size_t>(root)] != 0) continue;
    int32_t depth = 0;
    call[0] = static_cast<int16_t>(root);
    auto visit = [&](int32_t v) {
      const auto vi = static_cast<std::size_t>(v);
      order[vi] = low[vi] = ++counter;
      next_edge[vi] = g.EdgeBegin[vi];
      stack[static_cast<std::size_t>(stack_size++)] = static_cast<int16_t>(v);
      on_stack[vi] = true;
    };
    visit(root);
    while (depth >= 0) {
      const int32_t v = call[static_cast<std::size_t>(depth)];
      const auto vi = static_cast<std::size_t>(v);
      // The edges to visited slots in one run, its position and low link
      // held in registers; the first edge to a new slot descends.
      auto e = static_cast<std::size_t>(next_edge[vi]);
      const auto end = static_cast<std::size_t>(g.EdgeBegin[vi + 1]);
      int32_t lowest = low[vi];
      int32_t unvisited = -1;
      while (e < end) {
        const auto wi = static_cast<std::size_t>(g.EdgeTarget[e++]);
        if (order[wi] == 0) {
          unvisited = static_cast<int32_t>(wi);
          break;
        }
        if (on_stack[wi]) lowest = std::min(lowest, order[wi]);
      }
      next_edge[vi] = static_cast<int32_t>(e);
      low[vi] = lowest;
      if (unvisited >= 0) {
        visit(unvisited);
        call[static_cast<std::size_t>(++depth)] = static_cast<int16_t>(unvisited);
        continue;
      }
      if (low[vi] == order[vi]) {
        int32_t w;
        do {
          w = stack[static_cast<std::size_t>(--stack_size)];
          on_stack[static_cast<std::size_t>(w)] = false;
          g.Group[static_cast<std::size_t>(w)] = static_cast<int16_t>(groups);
        } while (w != v);
        ++groups;
      }
      --depth;
      if (depth >= 0) {
        const auto pi = static_cast<std::size_t>(call[static_cast<std::size_t>(depth)]);
        low[pi] = std::min(low[pi], low[vi]);
      }
    }
  }
  g.GroupCount = groups;
  // The slots by group, in slot order within one: a counting sort.
  std::array<int32_t, MaxSlots + 1> place{};  // where the next slot of each group goes
  for (int32_t s = 0; s < n; ++s) {
    auto& group = g.Group[static_cast<std::size_t>(s)];
    group = static_cast<int16_t>(groups - 1 - group);
    ++place[static_cast<std::size_t>(group) + 1];
  }
  std::partial_sum(place.begin(), place.begin() + groups, place.begin());
  for (int32_t s = 0; s < n; ++s) {
    const auto group = static_cast<std::size_t>(g.Group[static_cast<std::size_t>(s)]);
    g.ByGroup[static_cast<std::size_t>(place[group]++)] = static_cast<int16_t>(s);
  }
}

// Growth class, period and chain depth from the groups.
void Classify(TSlotGraph& g, const std::array<int32_t, MaxSlots>& distance) {
  const int32_t n = g.SlotCount;
  std::array<int32_t, MaxSlots> size{};
  std::array<int64_t, MaxSlots> internal{};  // letter-edges inside the group
  for (int32_t s = 0; s < n; ++s) {
    const auto si = static_cast<std::size_t>(s);
    const auto gs = static_cast<std::size_t>(g.Group[si]);
    ++size[gs];
    for (int32_t e = g.EdgeBegin[si]; e < g.EdgeBegin[si + 1]; ++e) {
      const auto ei = static_cast<std::size_t>(e);
      if (g.Group[static_cast<std::size_t>(g.EdgeTarget[ei])] == g.Group[si])
        internal[gs] += g.EdgeWeight[ei];
    }
  }

  g.Exponential = false;
  g.Period = 1;
  g.CycleCount = 0;
  std::array<bool, MaxSlots> is_cycle{};
  // The groups in use only: a small graph touches no more of the tables.
  const auto groups = static_cast<std::size_t>(g.GroupCount);
  std::fill_n(g.CycleLength.begin(), groups, 0);
  std::fill_n(g.GroupGrows.begin(), groups, false);
  std::fill_n(g.GroupDistance.begin(), groups, INT32_MAX);
  for (int32_t s = 0; s < n; ++s) {
    auto& d = g.GroupDistance[static_cast<std::size_t>(g.Group[static_cast<std::size_t>(s)])];
    d = std::min(d, distance[static_cast<std::size_t>(s)]);
  }
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    // A group of two or more slots has at least one internal edge per slot; with
    // exactly one each it is a simple cycle. A single slot has its self-loop
    // weight as internal count: 0 (no cycle), 1 (cycle of length 1) or more.
    g.GroupSize[ci] = size[ci];
    if (internal[ci] > size[ci]) {
      g.Exponential = true;
      g.GroupGrows[ci] = true;
    } else if (internal[ci] == size[ci]) {
      is_cycle[ci] = true;
      g.CycleLength[ci] = size[ci];
      ++g.CycleCount;
      if (g.Period != PeriodTooLarge) {
        const int64_t l = std::lcm(g.Period, int64_t{size[ci]});
        g.Period = l > MaxPeriod ? PeriodTooLarge : l;
      }
    }
  }
  if (g.Exponential) {
    g.Period = PeriodTooLarge;
    g.Depth = 0;
    return;
  }

  // Groups are numbered topologically, so one pass in group order sees every
  // predecessor of a group before the group itself.
  std::array<int32_t, MaxSlots> depth_in{};
  std::array<int32_t, MaxSlots> depth{};
  g.Depth = 0;
  for (int32_t k = 0; k < n; ++k) {
    const auto s = static_cast<std::size_t>(g.ByGroup[static_cast<std::size_t>(k)]);
    const auto gs = static_cast<std::size_t>(g.Group[s]);
    depth[gs] = depth_in[gs] + (is_cycle[gs] ? 1 : 0);
    g.Depth = std::max(g.Depth, depth[gs]);
    for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e) {
      const auto gt = static_cast<std::size_t>(
          g.Group[static_cast<std::size_t>(g.EdgeTarget[static_cast<std::size_t>(e)])]);
      if (gt != gs) depth_in[gt] = std::max(depth_in[gt], depth[gs]);
    }
  }
}

}  // namespace

void BuildSlotGraph(const TAutomaton& automaton, TSlotGraph& graph) {
  const TAutomaton& a = automaton;
  TSlotGraph& g = graph;
  std::array<int16_t, MaxSlots> slot_of{};  // state -> slot
  slot_of.fill(NoSlot);
  std::array<int32_t, MaxSlots> weight_to{};  // per target state, while grouping one row
  std::array<int16_t, MaxLetters> targets{};
  std::array<int32_t, MaxSlots> distance{};  // breadth first: the shortest length to each slot

  g.SlotCount = 1;
  g.EdgeCount = 0;
  g.State[0] = static_cast<int16_t>(a.StartState);
  slot_of[static_cast<std::size_t>(a.StartState)] = 0;
  // Breadth first: slots are numbered as they are found, and a slot's edges
  // are complete once it is dequeued, which keeps the edge table in slot order.
  for (int32_t s = 0; s < g.SlotCount; ++s) {
    const auto si = static_cast<std::size_t>(s);
    const int32_t x = g.State[si];
    g.EdgeBegin[si] = g.EdgeCount;
    int32_t target_count = 0;
    if (x >= 1 && x <= a.StateCount) {
      for (int32_t j = 1; j <= a.LetterCount; ++j) {
        const int32_t t = a.Trans.Unchecked(x).Unchecked(j);
        if (weight_to[static_cast<std::size_t>(t)]++ == 0)
          targets[static_cast<std::size_t>(target_count++)] = static_cast<int16_t>(t);
      }
    } else if (x > a.StateCount) {
      targets[0] = static_cast<int16_t>(x);
      weight_to[static_cast<std::size_t>(x)] = 1;
      target_count = 1;
    }
    for (int32_t k = 0; k < target_count; ++k) {
      const auto t = static_cast<std::size_t>(targets[static_cast<std::size_t>(k)]);
      if (slot_of[t] == NoSlot) {
        slot_of[t] = static_cast<int16_t>(g.SlotCount);
        distance[static_cast<std::size_t>(g.SlotCount)] = distance[si] + 1;
        g.State[static_cast<std::size_t>(g.SlotCount++)] = static_cast<int16_t>(t);
      }
      const auto e = static_cast<std::size_t>(g.EdgeCount++);
      g.EdgeTarget[e] = slot_of[t];
      g.EdgeWeight[e] = static_cast<uint8_t>(weight_to[t]);
      weight_to[t] = 0;
    }
  }
  g.EdgeBegin[static_cast<std::size_t>(g.SlotCount)] = g.EdgeCount;
  for (int32_t s = 0; s < g.SlotCount; ++s) {
    const int32_t x = g.State[static_cast<std::size_t>(s)];
    const bool counted = x >= 1 && x <= a.StateCount && a.IsFinal.Unchecked(x);
    g.Counted[static_cast<std::size_t>(s)] = counted;
    g.CountedMembers[static_cast<std::size_t>(s)] = counted ? 1 : 0;
  }
  FindGroups(g);
  Classify(g, distance);
}

void AnalyseSlotGraph(TSlotGraph& graph) {
  TSlotGraph& g = graph;
  // Breadth first from the start: the shortest length to each slot.
  std::array<int32_t, MaxSlots> distance{};
  std::array<bool, MaxSlots> seen{};
  std::array<int16_t, MaxSlots> queue{};
  std::size_t size = 1;
  seen[0] = true;
  for (std::size_t k = 0; k < size; ++k) {
    const auto s = static_cast<std::size_t>(queue[k]);
    for (auto e = static_cast<std::size_t>(g.EdgeBegin[s]);
         e < static_cast<std::size_t>(g.EdgeBegin[s + 1]); ++e) {
      const auto t = static_cast<std::size_t>(g.EdgeTarget[e]);
      if (seen[t]) continue;
      seen[t] = true;
      distance[t] = distance[s] + 1;
      queue[size++] = static_cast<int16_t>(t);
    }
  }
  FindGroups(g);
  Classify(g, distance);
}

int64_t CertainOverflowLength(const TSlotGraph& graph, int capacity_bits) {
  int64_t best = INT64_MAX;
  for (int32_t c = 0; c < graph.GroupCount; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    if (!graph.GroupGrows[ci]) continue;
    const int64_t m = graph.GroupSize[ci];
    const int64_t doublings =
        capacity_bits + static_cast<int64_t>(std::bit_width(static_cast<uint64_t>(m)));
    best = std::min(best, int64_t{graph.GroupDistance[ci]} + m * doublings);
  }
  return best;
}

void BuildInEdges(const TSlotGraph& graph, int32_t* begin, int16_t* source, uint8_t* weight,
                  int32_t* weighted) {
  const TSlotGraph& g = graph;
  const auto n = static_cast<std::size_t>(g.SlotCount);
  // Per target: where its next edge of weight 1 goes, and its next other one.
  std::array<int32_t, MaxSlots + 1> ones{};
  std::array<int32_t, MaxSlots> others{};
  for (std::size_t e = 0; e < static_cast<std::size_t>(g.EdgeCount); ++e) {
    const auto t = static_cast<std::size_t>(g.EdgeTarget[e]);
    ++ones[t + 1];
    if (g.EdgeWeight[e] != 1) ++others[t];
  }
  for (std::size_t s = 0; s < n; ++s) ones[s + 1] += ones[s];
  std::copy_n(ones.begin(), n + 1, begin);
  for (std::size_t s = 0; s < n; ++s) others[s] = ones[s + 1] - others[s];
  if (weighted != nullptr) std::copy_n(others.begin(), n, weighted);
  // The bounds and weight in locals: a store through the byte pointer
  // weight might change the graph, for all the compiler knows.
  for (std::size_t s = 0; s < n; ++s) {
    const auto end = static_cast<std::size_t>(g.EdgeBegin[s + 1]);
    for (auto e = static_cast<std::size_t>(g.EdgeBegin[s]); e < end; ++e) {
      const auto t = static_cast<std::size_t>(g.EdgeTarget[e]);
      const uint8_t w = g.EdgeWeight[e];
      const auto at = static_cast<std::size_t>(w == 1 ? ones[t]++ : others[t]++);
      source[at] = static_cast<int16_t>(s);
      weight[at] = w;
    }
  }
}

int32_t DeadSlot(const TSlotGraph& graph) {
  for (int32_t s = 0; s < graph.SlotCount; ++s)
    if (graph.State[static_cast<std::size_t>(s)] == 0) return s;
  return -1;
}

int64_t FirstCyclePeriod(const TSlotGraph& graph, int32_t slot, int64_t limit) {
  const TSlotGraph& g = graph;
  const auto at = [](int32_t i) { return static_cast<std::size_t>(i); };
  // Groups are numbered topologically. Backwards from the slot's group: the
  // groups that reach it; forwards from the start's: the groups reached with
  // no cycle before them.
  std::array<bool, MaxSlots> reaches{};
  std::array<bool, MaxSlots> first{};
  reaches[at(g.Group[at(slot)])] = true;
  first[at(g.Group[0])] = true;
  for (int32_t k = g.SlotCount; k-- > 0;) {
    const auto s = at(g.ByGroup[at(k)]);
    for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e)
      if (reaches[at(g.Group[at(g.EdgeTarget[at(e)])])]) reaches[at(g.Group[s])] = true;
  }
  for (int32_t k = 0; k < g.SlotCount; ++k) {
    const auto s = at(g.ByGroup[at(k)]);
    if (!first[at(g.Group[s])] || g.CycleLength[at(g.Group[s])] > 0) continue;
    for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e)
      first[at(g.Group[at(g.EdgeTarget[at(e)])])] = true;
  }
  int64_t period = 1;
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const int64_t len = g.CycleLength[at(c)];
    if (len == 0 || !reaches[at(c)] || !first[at(c)]) continue;
    period = std::lcm(period, len);
    if (period > limit) return 0;
  }
  return period;
}

}  // namespace lexcount::engine
