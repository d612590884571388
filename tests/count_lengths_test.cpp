// CountLengths: a range of lengths in one pass gives, length by length, what
// CountWords gives for each, and fails where CountWords first fails, with the
// same failure, after the lengths before it.
//
// Each automaton is run at 1, 2 and 11 limbs up to lengths where the small
// capacities overflow: in a counted state, in the total only, in the dead
// state, in an entry above the state count that accumulates, and not at all
// (polynomial growth); besides the start states that count nothing and a
// target out of range, which fails at length 1 but not at length 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "automaton.h"
#include "automaton_from_rows.h"
#include "count_words.h"
#include "support/outcome.h"
#include "types.h"

namespace lexcount {
namespace {

using lexcount::testing::Decimal;
using lexcount::testing::FailureOf;

// "LENGTH COUNT" for each length from..to, up to and including the first
// failure, as CountWordsWith gives them one length at a time.
template <std::size_t Limbs>
std::vector<std::string> OneByOne(const TAutomaton& automaton, int32_t from, int32_t to) {
  auto a = std::make_unique<TAutomaton>(automaton);
  std::vector<std::string> lines;
  for (int32_t length = from; length <= to; ++length) {
    a->WordLength = length;
    std::string count;
    const std::string failure = FailureOf([&] { count = Decimal(CountWordsWith<Limbs>(*a)); });
    if (failure != "no failure") {
      lines.push_back(failure);
      break;
    }
    lines.push_back(std::to_string(length) + " " + count);
  }
  return lines;
}

template <std::size_t Limbs>
std::vector<std::string> InOnePass(const TAutomaton& automaton, int32_t from, int32_t to) {
  std::vector<std::string> lines;
  const std::string failure = FailureOf([&] {
    CountLengthsWith<Limbs>(automaton, from, to,
                            [&lines](int32_t length, const TBigNumOf<Limbs>& count) {
                              lines.push_back(std::to_string(length) + " " + Decimal(count));
                            });
  });
  if (failure != "no failure") lines.push_back(failure);
  return lines;
}

template <std::size_t Limbs>
void ExpectSameAtEveryLength(const TAutomaton& a, int32_t to) {
  SCOPED_TRACE(std::to_string(Limbs) + " limb(s)");
  EXPECT_EQ(InOnePass<Limbs>(a, 0, to), OneByOne<Limbs>(a, 0, to));
  // A range that starts later steps the lengths before it all the same.
  EXPECT_EQ(InOnePass<Limbs>(a, to / 2, to), OneByOne<Limbs>(a, to / 2, to));
  EXPECT_EQ(InOnePass<Limbs>(a, to, to), OneByOne<Limbs>(a, to, to));
}

struct TSequenceCase {
  const char* Name;
  std::vector<std::vector<int32_t>> Rows;
  std::vector<int32_t> Accepting;
  int32_t To;
  int32_t Start = 1;
};

const std::vector<TSequenceCase> Cases = {
    {"contains ab", {{2, 1}, {2, 3}, {3, 3}}, {3}, 80},
    {"avoids aa: the dead state collects", {{2, 1}, {0, 1}}, {1, 2}, 160},
    {"two accepting states: the total overflows first", {{1, 2}, {1, 2}}, {1, 2}, 80},
    {"24 of 26 letters die: the dead state overflows first",
     {{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
     {1},
     80},
    {"an entry above the state count accumulates", {{1, 2, 2, 2}}, {1}, 80},
    {"polynomial growth", {{1, 2}, {0, 2}}, {2}, 300},
    {"start 0", {{1, 1}}, {1}, 5, 0},
    {"start above the state count", {{1, 1}}, {1}, 5, 2},
    {"no letters", {{}}, {1}, 5},
    {"a target out of range fails at length 1", {{1, 1}, {1001, 1}}, {1}, 5},
};

TEST(CountLengthsTest, GivesEveryLengthAsCountWordsDoes) {
  for (const TSequenceCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto a = std::make_unique<TAutomaton>(AutomatonFromRows(c.Rows));
    a->StartState = c.Start;
    for (int32_t s : c.Accepting) a->IsFinal[s] = true;
    ExpectSameAtEveryLength<1>(*a, c.To);
    ExpectSameAtEveryLength<2>(*a, c.To);
    ExpectSameAtEveryLength<TBigNum().size()>(*a, c.To);
  }
}

TEST(CountLengthsTest, RandomAutomataNearTheCapacity) {
  std::mt19937_64 rng(20270102);  // NOLINT(cert-msc51-cpp): fixed, reproducible automata
  for (int n = 0; n < 40; ++n) {
    const auto states = static_cast<int32_t>(1 + rng() % 6);
    const auto letters = static_cast<int32_t>(1 + rng() % 3);
    std::vector<std::vector<int32_t>> rows(static_cast<std::size_t>(states));
    for (auto& row : rows)
      for (int32_t j = 0; j < letters; ++j)
        row.push_back(static_cast<int32_t>(rng() % static_cast<uint64_t>(states + 2)));
    auto a = std::make_unique<TAutomaton>(AutomatonFromRows(rows));
    for (int32_t s = 1; s <= states; ++s) a->IsFinal[s] = rng() % 2 == 0;
    SCOPED_TRACE("case " + std::to_string(n));
    ExpectSameAtEveryLength<1>(*a, 60);
    ExpectSameAtEveryLength<2>(*a, 120);
  }
}

TEST(CountLengthsTest, AFewLengthsFarOutAreCountedAtOnce) {
  auto a = std::make_unique<TAutomaton>(AutomatonFromRows({{1, 2}, {0, 2}}));  // a*b+
  a->IsFinal[2] = true;
  EXPECT_EQ(InOnePass<TBigNum().size()>(*a, 2147483645, 2147483647),
            (std::vector<std::string>{"2147483645 2147483645", "2147483646 2147483646",
                                      "2147483647 2147483647"}));
}

}  // namespace
}  // namespace lexcount
