#include "count_words.h"

#include "bignum.h"
#include "rt/checks.h"

namespace lexcount {

template <std::size_t Limbs>
TBigNumOf<Limbs> CountWordsWith(const TAutomaton& automaton) {
  const TAutomaton& a = automaton;
  using TCounts = rt::TCheckedArray<TBigNumOf<Limbs>, 0, MaxStates>;
  TCounts cur;
  TCounts prev;
  cur[a.StartState][0] = 1;
  for (int32_t length = 1; length <= a.WordLength; ++length) {
    prev = cur;
    for (int32_t x = 0; x <= a.StateCount; ++x) cur[x] = {};
    for (int32_t i = 1; i <= a.StateCount; ++i)
      for (int32_t j = 1; j <= a.LetterCount; ++j) AddBig(cur[a.Trans[i][j]], prev[i]);
  }
  TBigNumOf<Limbs> total{};
  for (int32_t i = 1; i <= a.StateCount; ++i)
    if (a.IsFinal[i]) AddBig(total, cur[i]);
  return total;
}

template TBigNumOf<1> CountWordsWith<1>(const TAutomaton&);
template TBigNumOf<2> CountWordsWith<2>(const TAutomaton&);
template TBigNum CountWordsWith<TBigNum().size()>(const TAutomaton&);

}  // namespace lexcount
