// The literal pass-through resolution; see literal_pass_through.h.
#include "reference/literal_pass_through.h"

#include <cstdint>

#include "rt/checks.h"

namespace lexcount {

void LiteralResolvePassThrough(TAutomaton& automaton) {
  TAutomaton& a = automaton;
  if (a.StateCount < 1) return;  // no flag is tested, whatever LetterCount is
  for (int32_t j = 1; j <= a.LetterCount; ++j) {
    for (int32_t i = 1; i <= a.StateCount; ++i) {
      int32_t chain = i;
      int32_t budget = a.StateCount;
      while (a.Pass[chain][j] && budget > 0) {
        chain = a.Trans[chain][j];
        budget = rt::CheckedSub(budget, 1);
      }
      a.Trans[i][j] = a.Pass[chain][j] ? 0 : a.Trans[chain][j];
      a.Pass[i][j] = false;
    }
  }
}

}  // namespace lexcount
