// The slot graph: the linear map that counting applies once per word length.
//
// A slot is an entry of the count table that can ever hold a non-zero count:
// a state reachable from the start state. States 1..StateCount propagate their
// count along their letters, grouped here by target into weighted edges; the
// dead state 0 receives but never sends (it is cleared every length); a state
// above StateCount is never cleared, so it keeps what it had and adds what it
// receives: a slot with a self-loop of weight 1 and no other edge. With that
// model every count at length L is the number of weighted walks of length L
// from the start slot, which is what the analysis below reasons about.
//
// The analysis classifies the strongly connected groups of slots. A group with
// more internal letter-edges than slots makes counts grow exponentially; if
// there is none, every group is a single slot or a simple cycle of weight-1
// edges, and the counts are quasi-polynomials in the length (see
// docs/counting-engine.md for the proofs). All storage is fixed-size.
#ifndef LEXCOUNT_ENGINE_SLOT_GRAPH_H_
#define LEXCOUNT_ENGINE_SLOT_GRAPH_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "automaton.h"
#include "types.h"

namespace lexcount::engine {

inline constexpr int32_t MaxSlots = MaxStates + 1;  // states 0..MaxStates

// A table index from a count or a number that is never negative.
inline std::size_t Index(int64_t i) { return static_cast<std::size_t>(i); }
// Every propagating state has at most MaxLetters edges; an accumulating slot has one.
inline constexpr int32_t MaxEdges = MaxStates * MaxLetters + MaxSlots;
// An edge's weight counts letters: a byte holds it.
static_assert(MaxLetters <= UINT8_MAX);
// A period above this is reported as PeriodTooLarge: no path that steps a
// multiple of the period is then tried.
inline constexpr int64_t MaxPeriod = int64_t{1} << 40;
inline constexpr int64_t PeriodTooLarge = -1;

struct TSlotGraph {
  int32_t SlotCount = 0;  // reachable slots; slot 0 is the start state
  int32_t EdgeCount = 0;
  std::array<int16_t, MaxSlots> State{};          // slot -> state number
  std::array<int32_t, MaxSlots + 1> EdgeBegin{};  // edges of slot s: EdgeBegin[s]..EdgeBegin[s+1]
  // Written for the edges there are (uninitialised beyond, so that a small
  // graph maps few pages).
  std::array<int16_t, MaxEdges> EdgeTarget;  // target slot
  std::array<uint8_t, MaxEdges> EdgeWeight;  // letters that lead there (1 for a self-loop
                                             // of an accumulating slot)
  std::array<bool, MaxSlots> Counted{};      // propagating and accepting: summed into Total
  // The counted states the slot stands for: 1 or 0, more in a lumped graph
  // (engine/lumping.h), whose slots stand for classes of slots.
  std::array<int16_t, MaxSlots> CountedMembers{};

  // Analysis.
  int32_t GroupCount = 0;                   // strongly connected groups
  std::array<int16_t, MaxSlots> Group{};    // slot -> group, numbered in topological order
  std::array<int16_t, MaxSlots> ByGroup{};  // the slots in group order (by slot within a group)
  bool Exponential = false;                 // some group has more internal letter-edges than slots
  int64_t Period = 0;      // lcm of the cycle lengths (polynomial case), or PeriodTooLarge
  int32_t Depth = 0;       // most cycles on one chain of groups (polynomial case)
  int32_t CycleCount = 0;  // groups that are cycles (polynomial case)
  std::array<int32_t, MaxSlots> CycleLength{};  // per group: its length if a cycle, else 0
  std::array<int32_t, MaxSlots> GroupSize{};
  std::array<bool, MaxSlots> GroupGrows{};        // more internal letter-edges than slots
  std::array<int32_t, MaxSlots> GroupDistance{};  // shortest length at which it is reached
};

// A length by which some count has certainly reached 2^capacity_bits, if the
// graph grows exponentially (else INT64_MAX): from the length d at which a
// growing group of m slots is first reached, the sum of its counts at least
// doubles every m lengths, so its largest count exceeds 2^capacity_bits by
// d + m * (capacity_bits + bit length of m).
int64_t CertainOverflowLength(const TSlotGraph& graph, int capacity_bits);

// The edges by target: those into slot t are begin[t]..begin[t+1]-1, with their
// sources and weights, those of weight 1 first, which a sum can add without
// multiplying. begin holds SlotCount + 1 entries, source and weight
// EdgeCount; weighted, if given, SlotCount: the first edge into each slot of
// weight above 1 (its end if none).
void BuildInEdges(const TSlotGraph& graph, int32_t* begin, int16_t* source, uint8_t* weight,
                  int32_t* weighted = nullptr);

// The slot of the dead state, or -1 when it cannot be reached.
int32_t DeadSlot(const TSlotGraph& graph);

// The lcm of the lengths of the cycles that can be the first cycle on a walk
// from the start to `slot` (1 if none), or 0 when it is above `limit`.
int64_t FirstCyclePeriod(const TSlotGraph& graph, int32_t slot, int64_t limit);

// Calls f(group, begin, end) for every group in the groups' order (sources
// first): its slots are ByGroup[begin..end).
template <typename TVisit>
void ForEachGroup(const TSlotGraph& g, TVisit f) {
  for (std::size_t k = 0; k < static_cast<std::size_t>(g.SlotCount);) {
    const auto group = static_cast<std::size_t>(g.Group[static_cast<std::size_t>(g.ByGroup[k])]);
    const std::size_t end = k + static_cast<std::size_t>(g.GroupSize[group]);
    f(group, k, end);
    k = end;
  }
}

// Builds and analyses the graph of the slots reachable from StartState.
// Preconditions (checked by the caller, in the order the counting checks
// them): 1 <= StartState <= StateCount <= MaxStates, LetterCount <=
// MaxLetters, every target of states 1..StateCount in 0..MaxStates.
void BuildSlotGraph(const TAutomaton& automaton, TSlotGraph& graph);

// The analysis above (groups, growth class, period, depth, distances) of a
// graph whose slots and edges are set, slot 0 the start, every slot reachable.
void AnalyseSlotGraph(TSlotGraph& graph);

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_SLOT_GRAPH_H_
