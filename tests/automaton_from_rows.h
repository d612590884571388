// Builds a test automaton from a table of transition targets.
#ifndef LEXCOUNT_TESTS_AUTOMATON_FROM_ROWS_H_
#define LEXCOUNT_TESTS_AUTOMATON_FROM_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "automaton.h"

namespace lexcount {

// rows[i-1][j-1] is the target of state i on letter j; state 1 starts, nothing
// accepts, and the word length is 1.
inline TAutomaton AutomatonFromRows(const std::vector<std::vector<int32_t>>& rows) {
  TAutomaton a{};
  a.StateCount = static_cast<int32_t>(rows.size());
  a.LetterCount = rows.empty() ? 0 : static_cast<int32_t>(rows[0].size());
  a.StartState = 1;
  a.WordLength = 1;
  for (int32_t i = 1; i <= a.StateCount; ++i)
    for (int32_t j = 1; j <= a.LetterCount; ++j)
      a.Trans[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return a;
}

}  // namespace lexcount

#endif  // LEXCOUNT_TESTS_AUTOMATON_FROM_ROWS_H_
