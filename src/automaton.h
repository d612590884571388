// The automaton as read from standard input: the program-level variables and
// tables that every phase works on.
//
// All of it is zero at start, and the phases rely on that for every entry the
// input does not fill: rows above StateCount and letters above LetterCount keep
// target 0 and a clear pass flag. The program holds one instance with static
// storage; tests make fresh ones.
#ifndef LEXCOUNT_AUTOMATON_H_
#define LEXCOUNT_AUTOMATON_H_

#include <cstdint>

#include "rt/checks.h"
#include "types.h"

namespace lexcount {

using TLetterRow = rt::TCheckedArray<int32_t, 1, MaxLetters>;
using TPassRow = rt::TCheckedArray<bool, 1, MaxLetters>;

struct TAutomaton {
  int32_t LetterCount = 0;  // bytes of the alphabet line
  int32_t StateCount = 0;   // states are 1..StateCount
  int32_t StartState = 0;   // as read; checked only when counting
  int32_t FinalCount = 0;   // length of the accepting-state list
  int32_t WordLength = 0;
  rt::TCheckedArray<bool, 1, MaxStates> IsFinal;
  rt::TCheckedArray<TLetterRow, 1, MaxStates> Trans;  // Trans[state][letter]
  rt::TCheckedArray<TPassRow, 1, MaxStates> Pass;
};

}  // namespace lexcount

#endif  // LEXCOUNT_AUTOMATON_H_
