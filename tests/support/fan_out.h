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

// Slow growth for the entry classes below: from the start, letter 1 into a
// cycle of EntryGrowthCycle states (2..601) with a chord from its last state
// back to its second on letter 2, whose letters 3..26 go to 25 collectors in
// 25 patterns (letter j of the k-th state to collector (j - 3 + k) mod 25).
// All 1000 states accept. Returns the first state after the collectors; the
// caller lays out its own states from there, then EntryGrowthChain leads the
// collectors to the dead state.
inline constexpr int32_t EntryGrowthCycle = 600;

inline int32_t EntryGrowth(TAutomaton& a) {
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
  return Collector + Collectors;
}

// The collectors of EntryGrowth along a chain of five states from `start` to
// the dead state.
inline void EntryGrowthChain(TAutomaton& a, int32_t start) {
  constexpr int32_t Collector = 2 + EntryGrowthCycle;
  for (int32_t c = Collector; c < Collector + 25; ++c) a.Trans[c][1] = start;
  for (int32_t s = start; s < start + 4; ++s) a.Trans[s][1] = s + 1;
}

// Entries of coprime periods beside slow growth (EntryGrowth): letters 2..4
// of the start into cycles of 101, 103 and 107 states that send their other
// letters to the dead state. The shortest closed walks where walks first
// enter a cycle have an lcm of 667,872,600. The longest word that fits, found
// by stepping every length (the first overflow is one length later):
inline constexpr int32_t EntryCyclesFits = 190629;

inline void EntryCycles(TAutomaton& a) {
  int32_t start = EntryGrowth(a);
  for (int32_t j = 2; const int32_t cycle : {101, 103, 107}) {
    a.Trans[1][j++] = start;
    for (int32_t k = 0; k < cycle; ++k) a.Trans[start + k][1] = start + (k + 1) % cycle;
    start += cycle;
  }
  EntryGrowthChain(a, start);
}

// Entry classes that peak apart beside slow growth (EntryGrowth). Letter 2 of
// the start into a chain of states that pass all 26 letters on: after 48 of
// them, 26^48 walks, one sends 14 letters into a 21-cycle and
// 12 on, and 7 more later one sends its 26^55 12 walks into a 14-cycle on
// letter 1 (its other letters die). In a c-cycle letter 1 turns, and letters
// 2..26 of its slot i go into a chain of c - 1 states that pass all letters
// on to the dead state, at its (i + 1)-th state (the last slot's straight to
// the dead state): every slot's walks reach the dead state at one length
// modulo c, 26^c - 1 times the cycle's walks, 0.60 of 10^99 for the 21-cycle
// and 0.52 for the 14-cycle. The two share the prime 7, and their peaks come
// on residues modulo 7 that never meet, though they add up past 10^99 (the
// 21-cycle entered 6 slots on, they would). Letter 3 of the start enters a cycle of 11 that sends
// its other letters to the dead state. The shortest closed walks where walks first enter a cycle
// have an lcm of 46,200, past the window of 21,845 lengths at 768 slots.
inline void EntryPeaks(TAutomaton& a) {
  int32_t next = EntryGrowth(a);
  // A c-cycle from `cycle`, its delay chain after it.
  const auto peaked = [&a](int32_t cycle, int32_t c) {
    const int32_t delay = cycle + c;
    for (int32_t i = 0; i < c; ++i) {
      a.Trans[cycle + i][1] = cycle + (i + 1) % c;
      for (int32_t j = 2; j <= MaxLetters; ++j) a.Trans[cycle + i][j] = i + 1 < c ? delay + i : 0;
    }
    for (int32_t i = 0; i + 1 < c; ++i)
      for (int32_t j = 1; j <= MaxLetters; ++j)
        a.Trans[delay + i][j] = i + 2 < c ? delay + i + 1 : 0;
    return delay + c - 1;
  };
  const int32_t chain = next;
  a.Trans[1][2] = chain;
  const int32_t fork21 = chain + 48;
  const int32_t fork14 = fork21 + 8;
  for (int32_t s = chain; s < fork14; ++s)
    for (int32_t j = 1; j <= MaxLetters; ++j) a.Trans[s][j] = s + 1;
  const int32_t cycle21 = fork14 + 1;
  const int32_t cycle14 = peaked(cycle21, 21);
  next = peaked(cycle14, 14);
  for (int32_t j = 1; j <= 14; ++j) a.Trans[fork21][j] = cycle21;
  a.Trans[fork14][1] = cycle14;
  for (int32_t j = 2; j <= MaxLetters; ++j) a.Trans[fork14][j] = 0;
  a.Trans[1][3] = next;
  for (int32_t k = 0; k < 11; ++k) a.Trans[next + k][1] = next + (k + 1) % 11;
  EntryGrowthChain(a, next + 11);
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_SUPPORT_FAN_OUT_H_
