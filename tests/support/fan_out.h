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

// States 1..cycle go round on letter 1, state `cycle` also back to state 2 on
// letter 2, and letters 3..26 of each go to the states above the cycle; all
// 1000 states accept. `a` must be all zero.
inline void FanOutCycle(TAutomaton& a, int32_t cycle) {
  const int32_t spread = MaxStates - cycle;
  a.LetterCount = MaxLetters;
  a.StateCount = MaxStates;
  a.StartState = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) a.IsFinal[i] = true;
  a.FinalCount = MaxStates;
  for (int32_t i = 1; i <= cycle; ++i) {
    a.Trans[i][1] = i % cycle + 1;
    for (int32_t j = 3; j <= MaxLetters; ++j) a.Trans[i][j] = cycle + 1 + (i * 24 + j) % spread;
  }
  a.Trans[cycle][2] = 2;
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_SUPPORT_FAN_OUT_H_
