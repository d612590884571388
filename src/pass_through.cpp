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
// A letter whose passing targets all lie in 1..StateCount, where no test can
// fail, is walked on a copy of its column; one without flags is left as it is.
#include "pass_through.h"

#include <array>
#include <cstdint>

namespace lexcount {
namespace {

// The states passed by the chain being followed, and whether each is.
struct TChain {
  std::array<int16_t, MaxStates> States{};
  std::array<bool, MaxStates + 1> On{};
};

// Letter j on the tables themselves, each flag test checked: it fails where
// the specified loop's would, on the first state of the column when the
// letter is above MaxLetters, on the first out-of-range target otherwise.
void WalkColumn(TAutomaton& a, int32_t j, TChain& chain) {
  for (int32_t i = 1; i <= a.StateCount; ++i) {
    std::size_t size = 0;
    int32_t c = i;
    while (a.Pass[c][j] && !chain.On[static_cast<std::size_t>(c)]) {
      chain.On[static_cast<std::size_t>(c)] = true;
      chain.States[size++] = static_cast<int16_t>(c);
      c = a.Trans.Unchecked(c).Unchecked(j);
    }
    const int32_t target = a.Pass.Unchecked(c).Unchecked(j) ? 0 : a.Trans.Unchecked(c).Unchecked(j);
    for (std::size_t k = 0; k < size; ++k) {
      const int32_t s = chain.States[k];
      a.Trans.Unchecked(s).Unchecked(j) = target;
      a.Pass.Unchecked(s).Unchecked(j) = false;
      chain.On[static_cast<std::size_t>(s)] = false;
    }
  }
}

// The same on a copy of the column, where every passing target lies in
// 1..StateCount (false, with nothing written, where one does not: only the
// checked walk may meet it). In the tables, rows lie 104 and 26 bytes apart
// and a chain's every move missed the cache; the copy is read once, in
// order, and the walks start only from passing states (a test of every
// state's flag was mispredicted as often as flags are set at random).
bool WalkCopiedColumn(TAutomaton& a, int32_t j, TChain& chain) {
  const int32_t n = a.StateCount;
  std::array<int32_t, MaxStates + 1> target;  // as rewritten so far
  std::array<bool, MaxStates + 1> passes;
  std::array<int16_t, MaxStates> passing;  // the states passing as read, in order
  std::size_t count = 0;
  bool outside = false;
  for (int32_t i = 1; i <= n; ++i) {
    const auto ii = static_cast<std::size_t>(i);
    const int32_t t = a.Trans.Unchecked(i).Unchecked(j);
    const bool pass = a.Pass.Unchecked(i).Unchecked(j);
    target[ii] = t;
    passes[ii] = pass;
    const bool leaves = static_cast<uint32_t>(t) - 1 >= static_cast<uint32_t>(n);
    outside = outside || (pass && leaves);
    passing[count] = static_cast<int16_t>(i);
    count += pass ? 1 : 0;
  }
  if (outside) return false;
  for (std::size_t k = 0; k < count; ++k) {
    const int32_t i = passing[k];
    std::size_t size = 0;
    int32_t c = i;
    while (passes[static_cast<std::size_t>(c)] && !chain.On[static_cast<std::size_t>(c)]) {
      chain.On[static_cast<std::size_t>(c)] = true;
      chain.States[size++] = static_cast<int16_t>(c);
      c = target[static_cast<std::size_t>(c)];
    }
    const int32_t end =
        passes[static_cast<std::size_t>(c)] ? 0 : target[static_cast<std::size_t>(c)];
    for (std::size_t m = 0; m < size; ++m) {
      const int32_t s = chain.States[m];
      target[static_cast<std::size_t>(s)] = end;
      passes[static_cast<std::size_t>(s)] = false;
      chain.On[static_cast<std::size_t>(s)] = false;
      a.Trans.Unchecked(s).Unchecked(j) = end;
      a.Pass.Unchecked(s).Unchecked(j) = false;
    }
  }
  return true;
}

}  // namespace

void ResolvePassThrough(TAutomaton& automaton) {
  TAutomaton& a = automaton;
  if (a.StateCount < 1) return;
  TChain chain;
  // Beyond the tables' bounds every column is walked checked: its tests
  // fail. Within them, a letter without any flag keeps its column (found in
  // one pass over the flags as they lie, row by row).
  const bool in_bounds = a.StateCount <= MaxStates && a.LetterCount <= MaxLetters;
  std::array<bool, MaxLetters + 1> flagged{};
  if (in_bounds) {
    for (int32_t i = 1; i <= a.StateCount; ++i)
      for (int32_t j = 1; j <= a.LetterCount; ++j)
        flagged[static_cast<std::size_t>(j)] |= a.Pass.Unchecked(i).Unchecked(j);
  }
  for (int32_t j = 1; j <= a.LetterCount; ++j) {
    if (in_bounds && (!flagged[static_cast<std::size_t>(j)] || WalkCopiedColumn(a, j, chain)))
      continue;
    WalkColumn(a, j, chain);
  }
}

}  // namespace lexcount
