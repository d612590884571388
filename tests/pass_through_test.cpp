// ResolvePassThrough on small hand-made tables.
//
// Each case gives the entries that differ from zero before resolution and those
// that change; the test compares the whole of Trans and Pass afterwards, so an
// entry outside 1..StateCount by 1..LetterCount that the resolution touched shows
// up as well. Cases: chains, chains through states already resolved, cycles and
// what passes into them, a chain just short of the step budget, out-of-range
// pass-through targets, and targets above StateCount. Then the resolution
// against the literal loop: on every column of up to four states, every table
// of two states over two letters, and seeded random tables up to the bounds.
#include "pass_through.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "automaton.h"
#include "reference/literal_pass_through.h"
#include "support/outcome.h"
#include "support/run_settings.h"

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
    {"pass targets at the ends of the integers",
     3,
     2,
     {{1, 1, INT32_MIN, P}, {2, 2, INT32_MAX, P}},
     {},
     RangeError},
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

// ---------------------------------------------------------------------------
// Against the literal loop.

// Runs both resolutions on copies of one table (rows 1..StateCount as given,
// everything above zero, as reading leaves it) and compares the failure, or
// every entry of Trans and Pass that either could have written.
class TAgainstLiteral {
 public:
  TAgainstLiteral()
      : Fast_(std::make_unique<TAutomaton>()), Literal_(std::make_unique<TAutomaton>()) {}

  // Trans and Pass of rows 1..states, letters 1..letters, row by row.
  bool Agree(int32_t states, int32_t letters, const std::vector<int32_t>& trans,
             const std::vector<bool>& pass) {
    for (TAutomaton* a : {Fast_.get(), Literal_.get()}) {
      a->StateCount = states;
      a->LetterCount = letters;
      for (int32_t i = states + 1; i <= Filled_; ++i) {
        a->Trans[i] = {};
        a->Pass[i] = {};
      }
      for (int32_t i = 1; i <= states; ++i) {
        for (int32_t j = 1; j <= letters; ++j) {
          const auto k = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(letters) +
                         static_cast<std::size_t>(j - 1);
          a->Trans[i][j] = trans[k];
          a->Pass[i][j] = pass[k];
        }
      }
    }
    Filled_ = states;
    const std::string fast = FailureOf([&] { ResolvePassThrough(*Fast_); });
    const std::string literal = FailureOf([&] { LiteralResolvePassThrough(*Literal_); });
    if (fast != literal) return false;
    if (fast != "no failure") return true;
    for (int32_t i = 1; i <= states; ++i) {
      for (int32_t j = 1; j <= letters; ++j) {
        if (Fast_->Trans[i][j] != Literal_->Trans[i][j] ||
            Fast_->Pass[i][j] != Literal_->Pass[i][j])
          return false;
      }
    }
    return true;
  }

 private:
  std::unique_ptr<TAutomaton> Fast_;
  std::unique_ptr<TAutomaton> Literal_;
  int32_t Filled_ = 0;  // rows written by the last comparison
};

// Prints a table as the input's rows of targets and flags.
std::string Show(int32_t states, int32_t letters, const std::vector<int32_t>& trans,
                 const std::vector<bool>& pass) {
  std::string text = std::to_string(states) + " states, " + std::to_string(letters) + " letters:";
  for (std::size_t k = 0; k < trans.size(); ++k)
    text += " " + std::to_string(trans[k]) + (pass[k] ? "p" : "");
  return text;
}

// Every table whose entries each take a target in -1..states+1 and either flag.
void CheckEveryTable(TAgainstLiteral& check, int32_t states, int32_t letters) {
  const auto entries = static_cast<std::size_t>(states) * static_cast<std::size_t>(letters);
  const int64_t choices = int64_t{2} * (states + 3);
  int64_t tables = 1;
  for (std::size_t k = 0; k < entries; ++k) tables *= choices;
  std::vector<int32_t> trans(entries);
  std::vector<bool> pass(entries);
  int mismatches = 0;
  for (int64_t code = 0; code < tables; ++code) {
    int64_t rest = code;
    for (std::size_t k = 0; k < entries; ++k) {
      trans[k] = static_cast<int32_t>(rest % (states + 3)) - 1;
      rest /= states + 3;
      pass[k] = rest % 2 != 0;
      rest /= 2;
    }
    if (!check.Agree(states, letters, trans, pass) && ++mismatches <= 5)
      ADD_FAILURE() << Show(states, letters, trans, pass);
  }
}

TEST(ResolvePassThroughTest, AgreesWithTheLiteralLoopOnEverySmallTable) {
  TAgainstLiteral check;
  for (int32_t states = 1; states <= 4; ++states) CheckEveryTable(check, states, 1);
  CheckEveryTable(check, 2, 2);
}

// Random tables: long chains (each state passing to a near one), cycles of any
// length, trees of chains into them, and now and then a target out of range.
TEST(ResolvePassThroughTest, AgreesWithTheLiteralLoopOnRandomTables) {
  const uint64_t seed = EnvNumber("LEXCOUNT_SEED", DefaultSeed);
  std::printf("pass-through: LEXCOUNT_SEED=%" PRIu64 "\n", seed);
  std::mt19937_64 rng(seed);
  auto rand = [&](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  TAgainstLiteral check;
  int mismatches = 0;
  for (int round = 0; round < 300; ++round) {
    const int32_t states = rand(0, 3) == 0 ? rand(500, MaxStates) : rand(1, 60);
    const int32_t letters = rand(1, 4) == 1 ? rand(5, MaxLetters) : rand(1, 3);
    const int32_t pass_per_mille =
        std::array{300, 900, 990, 1000}[static_cast<std::size_t>(rand(0, 3))];
    const int32_t spread = rand(1, states);  // how far a target lies from its state
    const bool bad_targets = rand(0, 3) == 0;
    const auto entries = static_cast<std::size_t>(states) * static_cast<std::size_t>(letters);
    std::vector<int32_t> trans(entries);
    std::vector<bool> pass(entries);
    for (std::size_t k = 0; k < entries; ++k) {
      const auto state = static_cast<int32_t>(k) / letters + 1;
      const int32_t r = rand(0, 999);
      if (bad_targets && r < 2)
        trans[k] = std::array{-1, 0, MaxStates + 1}[static_cast<std::size_t>(rand(0, 2))];
      else if (r < 10)
        trans[k] = rand(states + 1, MaxStates);
      else
        trans[k] = (state - 1 + rand(-spread, spread) + 2 * states) % states + 1;
      pass[k] = rand(0, 999) < pass_per_mille;
    }
    if (!check.Agree(states, letters, trans, pass) && ++mismatches <= 3)
      ADD_FAILURE() << "round " << round << ": " << Show(states, letters, trans, pass);
  }
}

}  // namespace
}  // namespace lexcount
