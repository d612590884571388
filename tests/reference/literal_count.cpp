// The literal counting algorithm; see literal_count.h.
#include "reference/literal_count.h"

#include <cstdint>

#include "reference/add_big.h"
#include "rt/checks.h"

namespace lexcount {

template <std::size_t Limbs>
TBigNumOf<Limbs> LiteralCountWords(const TAutomaton& automaton) {
  const TAutomaton& a = automaton;
  using TCounts = rt::TCheckedArray<TBigNumOf<Limbs>, 0, MaxStates>;
  // On the stack, zero on entry: the entries above StateCount that the
  // algorithm never clears start at zero, as the program's global tables do.
  TCounts cur;
  TCounts prev;

  // The loop counters are 64-bit so that a bound of INT32_MAX ends the loop
  // instead of wrapping the counter; every value they take is a 32-bit one.
  for (int64_t x = 0; x <= a.StateCount; ++x) cur[x] = {};
  cur[a.StartState][0] = 1;

  for (int64_t length = 1; length <= a.WordLength; ++length) {
    prev = cur;  // all MaxStates+1 entries
    for (int64_t x = 0; x <= a.StateCount; ++x) cur[x] = {};
    for (int64_t i = 1; i <= a.StateCount; ++i) {
      for (int64_t j = 1; j <= a.LetterCount; ++j) {
        const int32_t t = a.Trans[i][j];
        AddBig(cur[t], prev[i]);
      }
    }
  }

  TBigNumOf<Limbs> total{};
  for (int64_t i = 1; i <= a.StateCount; ++i)
    if (a.IsFinal[i]) AddBig(total, cur[i]);
  return total;
}

template TBigNumOf<1> LiteralCountWords<1>(const TAutomaton&);
template TBigNumOf<2> LiteralCountWords<2>(const TAutomaton&);
template TBigNum LiteralCountWords<TBigNum().size()>(const TAutomaton&);

}  // namespace lexcount
