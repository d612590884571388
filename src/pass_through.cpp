// Pass-through resolution in linear time.
//
// The specified loop follows each state's chain on the table as rewritten so
// far, up to StateCount moves. Its outcome for state i equals following i's
// chain as read to its first ordinary transition (a cycle gives 0, a target
// outside 1..MaxStates fails the flag test), because every chain stays within
// the states i..StateCount until it meets an already resolved state, whose
// entry then holds the same outcome, so the budget is only ever exhausted on a
// cycle (docs/counting-engine.md, "Pass-through resolution"). Here each chain
// is followed once: the states it passes are stacked until an ordinary entry,
// a state already on the stack (a cycle) or a failing flag test ends it, and
// all of them are resolved at once. A resolved entry is ordinary, so a later
// chain stops there, as it would in the specified loop. Every state is stacked
// at most once per letter: LetterCount x StateCount flag tests at most twice.
#include "pass_through.h"

#include <array>
#include <cstdint>

namespace lexcount {

void ResolvePassThrough(TAutomaton& automaton) {
  TAutomaton& a = automaton;
  if (a.StateCount < 1) return;
  std::array<int16_t, MaxStates> chain{};  // states passed by the current chain
  std::array<bool, MaxStates + 1> on_chain{};
  // A letter without any flag keeps its column: found in one pass over the
  // flags row by row, as they lie (a column's walk strides through both
  // tables). Beyond the tables' bounds every column is walked: its checked
  // tests fail.
  std::array<bool, MaxLetters + 1> flagged{};
  const bool in_bounds = a.StateCount <= MaxStates && a.LetterCount <= MaxLetters;
  if (in_bounds) {
    for (int32_t i = 1; i <= a.StateCount; ++i)
      for (int32_t j = 1; j <= a.LetterCount; ++j)
        flagged[static_cast<std::size_t>(j)] |= a.Pass.Unchecked(i).Unchecked(j);
  }
  for (int32_t j = 1; j <= a.LetterCount; ++j) {
    if (in_bounds && !flagged[static_cast<std::size_t>(j)]) continue;
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      // The checked flag tests fail where the specified loop's would: on the
      // first state of the column when the letter is above MaxLetters, on the
      // first out-of-range target otherwise.
      std::size_t size = 0;
      int32_t c = i;
      while (a.Pass[c][j] && !on_chain[static_cast<std::size_t>(c)]) {
        on_chain[static_cast<std::size_t>(c)] = true;
        chain[size++] = static_cast<int16_t>(c);
        c = a.Trans.Unchecked(c).Unchecked(j);
      }
      const int32_t target =
          a.Pass.Unchecked(c).Unchecked(j) ? 0 : a.Trans.Unchecked(c).Unchecked(j);
      for (std::size_t k = 0; k < size; ++k) {
        const int32_t s = chain[k];
        a.Trans.Unchecked(s).Unchecked(j) = target;
        a.Pass.Unchecked(s).Unchecked(j) = false;
        on_chain[static_cast<std::size_t>(s)] = false;
      }
    }
  }
}

}  // namespace lexcount
