// ResolvePassThrough on small hand-made tables.
//
// Each case gives the entries that differ from zero before resolution and those
// that change; the test compares the whole of Trans and Pass afterwards, so an
// entry outside 1..StateCount by 1..LetterCount that the resolution touched shows
// up as well. Cases: chains, chains through states already resolved, cycles and
// what passes into them, a chain just short of the step budget, out-of-range
// pass-through targets, and targets above StateCount.
#include "pass_through.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automaton.h"
#include "unit_stdio.h"

namespace lexcount {
namespace {

using lexcount::testing::FailureOf;

struct TEntry {
  int32_t State;
  int32_t Letter;
  int32_t Target;
  bool Pass = false;
};

struct TPassCase {
  const char* Name;
  int32_t StateCount;
  int32_t LetterCount;
  std::vector<TEntry> Before;
  std::vector<TEntry> Changed;  // resolved targets; their flags end clear
  const char* Failure = "no failure";
};

constexpr bool P = true;  // a pass-through entry
constexpr const char* RangeError = "ERangeError: Range check error";

const std::vector<TPassCase> PassCases = {
    {"no flags leave the table as it is",
     3,
     2,
     {{1, 1, 2}, {1, 2, 0}, {2, 1, 3}, {2, 2, 1001}, {3, 1, -4}},
     {}},
    {"chain to an ordinary transition", 3, 1, {{1, 1, 2, P}, {2, 1, 3}}, {{1, 1, 3}}},
    {"chain through a resolved state",
     3,
     1,
     {{1, 1, 3, P}, {3, 1, 1}, {2, 1, 1, P}},
     {{1, 1, 1}, {2, 1, 1}}},
    {"chain of three moves",
     4,
     1,
     {{1, 1, 2, P}, {2, 1, 3, P}, {3, 1, 4, P}, {4, 1, 2}},
     {{1, 1, 2}, {2, 1, 2}, {3, 1, 2}}},
    {"pass to itself goes to the dead state",
     2,
     1,
     {{1, 1, 1, P}, {2, 1, 1}},
     {{1, 1, 0}, {2, 1, 1}}},
    {"two-cycle and a state passing into it",
     3,
     1,
     {{1, 1, 2, P}, {2, 1, 1, P}, {3, 1, 1, P}},
     {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}},
    {"state passing into a later cycle",
     3,
     1,
     {{1, 1, 2, P}, {2, 1, 3, P}, {3, 1, 2, P}},
     {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}}},
    {"letters resolve independently",
     2,
     2,
     {{1, 1, 2, P}, {2, 1, 2}, {1, 2, 2, P}, {2, 2, 1, P}},
     {{1, 1, 2}, {1, 2, 0}, {2, 2, 0}}},
    {"pass to a state above the state count",
     3,
     1,
     {{1, 1, 5, P}, {2, 1, 1000, P}},
     {{1, 1, 0}, {2, 1, 0}}},
    {"ordinary targets are not examined", 2, 1, {{1, 1, 0}, {2, 1, 1001}}, {}},
    {"pass target 0", 3, 1, {{1, 1, 2}, {3, 1, 0, P}}, {}, RangeError},
    {"pass target -1", 3, 1, {{2, 1, -1, P}}, {}, RangeError},
    {"pass target 1001", 3, 1, {{2, 1, 1001, P}}, {}, RangeError},
    {"bad target at the end of a chain", 2, 1, {{1, 1, 2, P}, {2, 1, 0, P}}, {}, RangeError},
    {"entries outside the counts stay as they are",
     2,
     1,
     {{1, 1, 2, P}, {2, 1, 1}, {1, 2, 2, P}, {1, 26, 1, P}, {3, 1, 3, P}, {1000, 1, 0, P}},
     {{1, 1, 1}}},
    {"no states: more than 26 letters test no flag", 0, 27, {{1, 1, 1, P}}, {}},
};

std::unique_ptr<TAutomaton> Build(int32_t state_count, int32_t letter_count,
                                  const std::vector<TEntry>& entries) {
  auto a = std::make_unique<TAutomaton>();
  a->StateCount = state_count;
  a->LetterCount = letter_count;
  for (const TEntry& e : entries) {
    a->Trans[e.State][e.Letter] = e.Target;
    a->Pass[e.State][e.Letter] = e.Pass;
  }
  return a;
}

TEST(ResolvePassThroughTest, ResolvesEveryChainInPlace) {
  for (const TPassCase& c : PassCases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<TAutomaton> a = Build(c.StateCount, c.LetterCount, c.Before);
    ASSERT_EQ(FailureOf([&] { ResolvePassThrough(*a); }), c.Failure);
    if (c.Failure != std::string("no failure")) continue;

    std::unique_ptr<TAutomaton> expected = Build(c.StateCount, c.LetterCount, c.Before);
    for (int32_t i = 1; i <= c.StateCount; ++i)
      for (int32_t j = 1; j <= c.LetterCount && j <= MaxLetters; ++j) expected->Pass[i][j] = false;
    for (const TEntry& e : c.Changed) expected->Trans[e.State][e.Letter] = e.Target;

    for (int32_t i = 1; i <= MaxStates; ++i) {
      for (int32_t j = 1; j <= MaxLetters; ++j) {
        EXPECT_EQ(a->Trans[i][j], expected->Trans[i][j]) << "Trans[" << i << "][" << j << "]";
        EXPECT_EQ(a->Pass[i][j], expected->Pass[i][j]) << "Pass[" << i << "][" << j << "]";
      }
    }
  }
}

TEST(ResolvePassThroughTest, ChainOfStateCountMinusOneMovesKeepsItsTarget) {
  // Every state passes to the next; only the last one consumes the letter. The
  // first chain makes 999 moves on a budget of 1000 and must not run out.
  auto a = std::make_unique<TAutomaton>();
  a->StateCount = MaxStates;
  a->LetterCount = 1;
  for (int32_t i = 1; i < MaxStates; ++i) {
    a->Trans[i][1] = i + 1;
    a->Pass[i][1] = true;
  }
  a->Trans[MaxStates][1] = 7;
  ResolvePassThrough(*a);
  for (int32_t i = 1; i <= MaxStates; ++i) {
    ASSERT_EQ(a->Trans[i][1], 7) << "state " << i;
    ASSERT_FALSE(a->Pass[i][1]) << "state " << i;
  }

  // The same chain closed into a cycle of all 1000 states exhausts every budget.
  a = std::make_unique<TAutomaton>();
  a->StateCount = MaxStates;
  a->LetterCount = 1;
  for (int32_t i = 1; i <= MaxStates; ++i) {
    a->Trans[i][1] = i % MaxStates + 1;
    a->Pass[i][1] = true;
  }
  ResolvePassThrough(*a);
  for (int32_t i = 1; i <= MaxStates; ++i) ASSERT_EQ(a->Trans[i][1], 0) << "state " << i;
}

}  // namespace
}  // namespace lexcount
