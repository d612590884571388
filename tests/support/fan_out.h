// A cycle of states with a chord whose other letters fan out to the states
// above it: slow exponential growth over 24 weighted edges per cycle state.
// Shared by the tests and the benchmarks, which give the fanned-out states
// rows of their own (left all 0, they die).
#ifndef LEXCOUNT_TESTS_SUPPORT_FAN_OUT_H_
#define LEXCOUNT_TESTS_SUPPORT_FAN_OUT_H_

#include <cstdint>

#include "automaton.h"
#include "types.h"

namespace lexcount {

// 1000 states over 26 letters from state 1, all of them accepting.
inline void AllStatesAccepting(TAutomaton& a) {
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) a.IsFinal[i] = true;
  a.FinalCount = MaxStates;
}

// States 1..cycle go round on letter 1, state `cycle` also back to state 2 on
// letter 2, and letters 3..26 of each go to the states above the cycle; all
// 1000 states accept. `a` must be all zero.
inline void FanOutCycle(TAutomaton& a, int32_t cycle) {
  const int32_t spread = MaxStates - cycle;
  AllStatesAccepting(a);
  for (int32_t i = 1; i <= cycle; ++i) {
    a.Trans[i][1] = i % cycle + 1;
    for (int32_t j = 3; j <= MaxLetters; ++j) a.Trans[i][j] = cycle + 1 + (i * 24 + j) % spread;
  }
  a.Trans[cycle][2] = 2;
}

// Heavy fan-in: a cycle of FanInCycle states on letter 1 with a chord from
// its last state back to state 2 on letter 2, whose letters 3..26 go to the
// 24 collectors after it, one letter to each (so that each collector reads
// every cycle state alike), or, with `distinct`, letter j of state i to
// collector (i + j) mod 24, but letter 26 as letter 3 (so that collector k
// reads the states i = k - 3 mod 24 twice, those of k - 2 not at all, and no
// two collectors read alike: 22,333 edges into slots that hold different
// counts); every collector goes on letter 1 to the state after them, which
// leads along a chain of four more states to the dead state, or, with
// `heavy`, is reached on letters 1..4 and loops. All 1000 states accept. The
// longest words that fit, with `distinct` or not, found by stepping every
// length (the first overflow is one length later):
inline constexpr int32_t FanInCycle = 971;
inline constexpr int32_t FanInFits = 308606;
inline constexpr int32_t FanInHeavyFits = 298573;

inline void FanInCollectors(TAutomaton& a, bool heavy, bool distinct = false) {
  constexpr int32_t Collectors = 24;
  constexpr int32_t Sink = FanInCycle + Collectors + 1;
  AllStatesAccepting(a);
  for (int32_t i = 1; i <= FanInCycle; ++i) {
    a.Trans[i][1] = i % FanInCycle + 1;
    for (int32_t j = 3; j <= MaxLetters; ++j)
      a.Trans[i][j] =
          FanInCycle + 1 + (distinct ? (i + (j == MaxLetters ? 3 : j)) % Collectors : j - 3);
  }
  a.Trans[FanInCycle][2] = 2;
  for (int32_t k = FanInCycle + 1; k < Sink; ++k)
    for (int32_t j = 1; j <= (heavy ? 4 : 1); ++j) a.Trans[k][j] = Sink;
  if (heavy) {
    a.Trans[Sink][1] = Sink;
  } else {
    for (int32_t s = Sink; s < MaxStates; ++s) a.Trans[s][1] = s + 1;
  }
}

// Entries of coprime periods beside slow growth: from the start, letter 1
// into a cycle of EntryGrowthCycle states (2..601) with a chord from its last
// state back to its second on letter 2, whose letters 3..26 go to 25
// collectors in 25 patterns (letter j of the k-th state to collector
// (j - 3 + k) mod 25), and letters 2..4 into cycles of 101, 103 and 107
// states that send their other letters to the dead state; the collectors go
// on letter 1 along a chain of five states to the dead state. The shortest
// closed walks where walks first enter a cycle have an lcm of 667,872,600.
// All 1000 states accept. The longest word that fits, found by stepping every
// length (the first overflow is one length later):
inline constexpr int32_t EntryGrowthCycle = 600;
inline constexpr int32_t EntryCyclesFits = 190629;

inline void EntryCycles(TAutomaton& a) {
  constexpr int32_t First = 2;
  constexpr int32_t Collectors = 25;
  constexpr int32_t Collector = First + EntryGrowthCycle;
  AllStatesAccepting(a);
  a.Trans[1][1] = First;
  for (int32_t k = 0; k < EntryGrowthCycle; ++k) {
    a.Trans[First + k][1] = First + (k + 1) % EntryGrowthCycle;
    for (int32_t j = 3; j <= MaxLetters; ++j)
      a.Trans[First + k][j] = Collector + (j - 3 + k) % Collectors;
  }
  a.Trans[First + EntryGrowthCycle - 1][2] = First + 1;
  int32_t start = Collector + Collectors;
  for (int32_t j = 2; const int32_t cycle : {101, 103, 107}) {
    a.Trans[1][j++] = start;
    for (int32_t k = 0; k < cycle; ++k) a.Trans[start + k][1] = start + (k + 1) % cycle;
    start += cycle;
  }
  for (int32_t c = Collector; c < Collector + Collectors; ++c) a.Trans[c][1] = start;
  for (int32_t s = start; s < start + 4; ++s) a.Trans[s][1] = s + 1;
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_SUPPORT_FAN_OUT_H_
