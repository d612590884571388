// The arithmetic the engine builds on: the capacity constants, the stepper's
// exact threshold, the certain-overflow length, and the fact about polynomial
// growth that the evaluation of long words relies on (checked by stepping
// small graphs).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "automaton_from_rows.h"
#include "count_words.h"
#include "engine/modular_counts.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "engine/wide_count.h"
#include "rt/errors.h"

namespace lexcount::engine {
namespace {

void ImportDigits(const uint32_t* digits, std::size_t count, mpz_ptr out) {
  mpz_import(out, count, -1, sizeof(uint32_t), 0, 0, digits);
}

template <std::size_t Limbs>
std::string Decimal(const typename TStepper<Limbs>::TValue& v) {
  TMpz m;
  ImportDigits(v.data(), v.size(), m.Get());
  std::string text(mpz_sizeinbase(m.Get(), 10) + 2, '\0');
  mpz_get_str(text.data(), 10, m.Get());
  text.resize(text.find('\0'));
  return text;
}

TEST(CapacityTest, IsBigBaseToTheLimbCount) {
  EXPECT_EQ(TCapacity<1>::Digits, 1u);
  EXPECT_EQ(TCapacity<1>::Raw[0], 1000000000u);
  EXPECT_EQ(TCapacity<1>::Bits(), 30);
  EXPECT_EQ(TCapacity<2>::Bits(), 60);    // 10^18 < 2^60
  EXPECT_EQ(TCapacity<11>::Bits(), 329);  // 10^99 < 2^329
  EXPECT_EQ(TCapacity<11>::Digits, 11u);
  TMpz cap;
  ImportDigits(TCapacity<11>::Raw.data(), TCapacity<11>::Digits, cap.Get());
  TMpz expected;
  mpz_ui_pow_ui(expected.Get(), 10, 99);
  EXPECT_EQ(mpz_cmp(cap.Get(), expected.Get()), 0);
  TMpz derived;
  TCapacity<11>::ToMpz(derived.Get());
  EXPECT_EQ(mpz_cmp(derived.Get(), expected.Get()), 0);
  EXPECT_EQ(TCapacity<2>::LongDouble(), 1e18L);
}

// The operations on counts at the capacity's edge: one below it is the largest
// count that converts, the capacity itself is not below it.
TEST(CapacityTest, CountsAtTheEdgeOfTheCapacity) {
  using TCount = TWideCount<11>;
  TCount::TValue cap{};
  std::copy_n(TCapacity<11>::Raw.begin(), TCapacity<11>::Digits, cap.begin());
  TCount::TValue below = cap;  // 10^99 - 1: its three lowest digits are 2^32 - 1
  for (std::size_t k = 0; below[k]-- == 0; ++k) {
  }
  TCount::TValue one{};
  one[0] = 1;
  EXPECT_TRUE(TCount::BelowCapacity(below));
  EXPECT_FALSE(TCount::BelowCapacity(cap));
  EXPECT_TRUE(TCount::Less(below, cap));
  EXPECT_FALSE(TCount::Less(cap, cap));
  EXPECT_EQ(TCount::BitLength(cap), 329);
  EXPECT_EQ(TCount::BitLength(TCount::TValue{}), 0);
  TCount::TValue sum = below;
  TCount::Add(sum, one);
  EXPECT_EQ(sum, cap);
  TBigNumOf<11> nines{};
  nines.fill(999999999);
  EXPECT_EQ(TCount::ToBigNum(below), nines);
}

// A doubling slot crosses each capacity between two known powers of two; the
// dead slot beside it, fed 24 letters per count, crosses first.
TEST(StepperTest, ReportsTheFirstLengthAtWhichACountReachesTheCapacity) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{1, 1}}), g);
  static TStepper<1> one(g);
  one.Reset();
  for (int l = 1; l <= 29; ++l) ASSERT_TRUE(one.Step()) << l;  // 2^29 < 10^9
  EXPECT_FALSE(one.Step());                                    // 2^30 >= 10^9

  static TStepper<11> eleven(g);
  eleven.Reset();
  for (int l = 1; l <= 328; ++l) ASSERT_TRUE(eleven.Step()) << l;
  EXPECT_EQ(TWideCount<11>::ToBigNum(eleven.Value(0)),
            (TBigNum{255763456, 805878294, 799843980, 602488249, 106442651, 723303109, 338292357,
                     779405341, 93125556, 195752981, 546812681}));
  EXPECT_FALSE(eleven.Step());

  std::vector<int32_t> row(26, 0);
  row[0] = row[1] = 1;
  BuildSlotGraph(AutomatonFromRows({row}), g);
  eleven.Reset();
  for (int l = 1; l <= 325; ++l) ASSERT_TRUE(eleven.Step()) << l;
  EXPECT_FALSE(eleven.Step());  // 24 * 2^325 has 100 digits
}

TEST(StepperTest, TotalSumsTheCountedSlotsAndChecksTheCapacity) {
  TAutomaton a = AutomatonFromRows({{2, 1}, {2, 1}});
  a.IsFinal[1] = a.IsFinal[2] = true;
  static TSlotGraph g;
  BuildSlotGraph(a, g);
  static TStepper<11> s(g);
  s.Reset();
  for (int l = 1; l <= 329; ++l) ASSERT_TRUE(s.Step());  // each holds 2^328
  TStepper<11>::TValue total;
  EXPECT_FALSE(s.Total(total));  // but their sum 2^329 does not fit
  s.Reset();
  for (int l = 1; l <= 328; ++l) ASSERT_TRUE(s.Step());
  ASSERT_TRUE(s.Total(total));
  EXPECT_EQ(Decimal<11>(total),
            "54681268119575298109312555677940534133829235772330310910644265160248824979984398080"
            "5878294255763456");
}

// Every slot's count at every length, and the first length at which one
// reaches the capacity, against plain stepping of the slot graph (64-bit
// counts, far from overflowing at one limb). Each length is asked of a fresh
// run, so that the tail and the sums are rebuilt there, after being left
// alone up to it, whatever the length. Returns the number of sums.
int ExpectCountsOfPlainStepping(const TAutomaton& a,
                                std::size_t prefix_bytes = TStepper<1>::PrefixBytes) {
  static TSlotGraph g;
  static TStepper<1> stepper(g);
  stepper.SetPrefixBytes(prefix_bytes);
  constexpr uint64_t Capacity = 1000000000;
  BuildSlotGraph(a, g);
  std::vector<std::vector<uint64_t>> plain(1, std::vector<uint64_t>(g.SlotCount));
  plain[0][0] = 1;
  int64_t first_overflow = -1;
  while (first_overflow < 0 && plain.size() < 400) {
    std::vector<uint64_t> next(g.SlotCount);
    for (int32_t s = 0; s < g.SlotCount; ++s)
      for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e)
        next[g.EdgeTarget[e]] += uint64_t(g.EdgeWeight[e]) * plain.back()[s];
    for (uint64_t v : next)
      if (v >= Capacity) first_overflow = static_cast<int64_t>(plain.size());
    plain.push_back(next);
  }
  for (int64_t length = 0; length < static_cast<int64_t>(plain.size()); ++length) {
    stepper.Reset();
    bool fits = true;
    while (stepper.Length() < length) fits = stepper.Step();
    if (fits != (length != first_overflow)) {
      ADD_FAILURE() << "capacity test at length " << length;
      return -1;
    }
    if (!fits) break;
    stepper.FollowTail();  // the tail rebuilt once, from the sums' prefix sums
    for (int32_t s = 0; s < g.SlotCount; ++s) {
      const TStepper<1>::TValue v = stepper.Value(s);
      if (v[0] + (uint64_t{v[1]} << 32) != plain[length][s]) {
        ADD_FAILURE() << "slot " << s << " at length " << length;
        return -1;
      }
    }
  }
  return static_cast<int>(stepper.Sums());
}

// A growing pair of states feeding a chain of looping states: a chain of
// up to the highest order is as many sums (of orders 1, 2, ...), one longer
// is none (the last one's order is too high, so it is pulled, and then so
// are the others, which it reads).
TEST(StepperTest, SumsOfSumsUpToTheHighestOrder) {
  constexpr auto Highest = static_cast<int32_t>(TStepper<1>::MaxSumOrder);
  for (int32_t chain = 1; chain <= Highest + 1; ++chain) {
    SCOPED_TRACE(::testing::Message() << "chain of " << chain);
    std::vector<std::vector<int32_t>> rows = {{2, 1, 3}, {1, 0, 3}};
    for (int32_t k = 0; k < chain; ++k) {
      const int32_t state = 3 + k;
      rows.push_back({state, k + 1 < chain ? state + 1 : 0, 0});
    }
    EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(rows)), chain <= Highest ? chain : 0);
  }
}

// With room for fewer prefix rings, fewer slots are sums, and the counts
// stay exact: with no room for the rings of a chain of six looping states
// (orders 1 to 6), none is a sum (ring 0 alone allows no Q); with ring 0
// alone only one of two cycles on the same junction is a sum (here the
// 2-cycle).
TEST(StepperTest, FewerPrefixRingsWhereTheyWouldTakeTooMuchMemory) {
  std::vector<std::vector<int32_t>> loops = {{2, 1, 3}, {1, 0, 3}};
  for (int32_t k = 0; k < 6; ++k) loops.push_back({3 + k, k + 1 < 6 ? 4 + k : 0, 0});
  const std::vector<std::vector<int32_t>> cycles = {{2, 1, 3, 5}, {1, 0, 0, 0}, {4, 0, 0, 0},
                                                    {3, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 0},
                                                    {5, 0, 0, 0}};
  constexpr std::size_t Room = TStepper<1>::PrefixBytes;
  EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(loops), Room), 6);
  EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(loops), 1), 0);
  EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(cycles), Room), 5);
  EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(cycles), 0), 2);
}

// A growing pair of states feeding a chain of looping states ('l') and
// relays ('r': no loop, fed by the pair too, so not a delay), each passing
// on to the next: all sums while the chain is at most MaxSumDepth long;
// else none (the last is pulled, and then so are the others, which send to
// it).
TEST(StepperTest, RelaysAreSumsWithinTheHighestOrderAndDepth) {
  constexpr auto Depth = static_cast<int>(TStepper<1>::MaxSumDepth);
  const std::string relays(Depth - 1, 'r');
  const std::vector<std::pair<std::string, int>> cases = {
      {"rl", 2},     {"lrl", 3}, {relays + "l", Depth}, {relays + "rl", 0}, {"lrlrl", 5},
      {"llllll", 6}, {"rr", 0},  // dying: the tail
  };
  for (const auto& [chain, expected] : cases) {
    SCOPED_TRACE(chain);
    const auto size = static_cast<int32_t>(chain.size());
    std::vector<std::vector<int32_t>> rows(2, std::vector<int32_t>(2 + chain.size()));
    rows[0][0] = 2;
    rows[0][1] = rows[1][0] = 1;
    for (int32_t k = 0; k < size; ++k) {
      const int32_t state = 3 + k;
      const std::size_t letter = 2 + static_cast<std::size_t>(k);
      rows[0][letter] = rows[1][letter] = state;
      rows.emplace_back(2 + chain.size());
      const int32_t next = k + 1 < size ? state + 1 : 0;
      if (chain[static_cast<std::size_t>(k)] == 'l') {
        rows.back()[0] = state;
        rows.back()[1] = next;
      } else {
        rows.back()[0] = next;
      }
    }
    EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(rows)), expected);
  }
}

// A growing pair of states feeding cycles of states, each on a letter of its
// own: cycles are sums (each slot rebuilt from its junctions' counts summed
// every c lengths), and so is a looping state that a cycle sends to (its
// prefix sums of those); but a cycle is pulled that sends to a state that is
// neither tail nor sum (here a delay into a doubling state), or whose c
// would need a seventeenth prefix ring of a junction (then one cycle of 2 to
// 18 is pulled), and a chain of two looping states, which needs two rings,
// loses one to cycles of 2 to 16.
TEST(StepperTest, CyclesOfSumsHoldTheCountsOfPlainStepping) {
  struct TCase {
    std::vector<int32_t> Cycles;  // lengths, each fed by states 1 and 2
    int32_t SendsOn;  // the first cycle's last state also goes: 1 to a looping state, 2 to a
                      // delay into a doubling state
    int32_t Loops;    // a chain of looping states fed by state 1
    int Sums;
  };
  // Cycles of 2, 3, ..., last.
  auto lengths = [](int32_t last) {
    std::vector<int32_t> out;
    for (int32_t c = 2; c <= last; ++c) out.push_back(c);
    return out;
  };
  const std::vector<TCase> cases = {
      {{2}, 0, 0, 2},
      {{3}, 0, 0, 3},
      {{9}, 0, 0, 9},
      {{40}, 0, 0, 40},
      {{2}, 1, 0, 3},
      {{2}, 2, 0, 0},
      {{2, 2}, 0, 0, 4},
      {{2, 3}, 0, 0, 5},
      {lengths(17), 0, 0, 152},       // 16 values of c: a ring each
      {lengths(18), 0, 0, 170 - 18},  // 17: the 18-cycle pulled
      {{2, 3}, 0, 2, 7},              // two orders, two c
      {lengths(16), 0, 2, 1 + 135},   // two Q's and 15 c: one looping state pulled
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "cycles " << ::testing::PrintToString(c.Cycles) << ", sending on " << c.SendsOn
                 << ", " << c.Loops << " looping");
    const std::size_t letters = 3 + c.Cycles.size();
    std::vector<std::vector<int32_t>> rows = {std::vector<int32_t>(letters),
                                              std::vector<int32_t>(letters)};
    rows[0][0] = 2;
    rows[0][1] = rows[1][0] = 1;
    for (std::size_t k = 0; k < c.Cycles.size(); ++k) {
      const auto first = static_cast<int32_t>(rows.size()) + 1;
      rows[0][2 + k] = first;                    // state 1 feeds the cycle's first state
      rows[1][2 + k] = first + c.Cycles[k] / 2;  // state 2 another one
      for (int32_t i = 0; i < c.Cycles[k]; ++i) {
        rows.emplace_back(letters);
        rows.back()[0] = i + 1 < c.Cycles[k] ? first + i + 1 : first;
      }
    }
    if (c.SendsOn != 0) {
      const auto next = static_cast<int32_t>(rows.size()) + 1;
      const auto last =
          static_cast<std::size_t>(c.Cycles[0]) + 1;  // row of the first cycle's last state
      rows[last][1] = next;
      rows.emplace_back(letters);
      rows.back()[0] = c.SendsOn == 1 ? next : next + 1;
      if (c.SendsOn == 2) {
        rows.emplace_back(letters);
        rows.back()[0] = rows.back()[1] = next + 1;
      }
    }
    for (int32_t k = 0; k < c.Loops; ++k) {
      const auto state = static_cast<int32_t>(rows.size()) + 1;
      if (k == 0) rows[0][letters - 1] = state;
      rows.emplace_back(letters);
      rows.back()[0] = state;
      if (k + 1 < c.Loops) rows.back()[1] = state + 1;
    }
    EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(rows)), c.Sums);
  }
}

// A cycle of 990 states fed by doubling junctions (each reached on two
// letters from a doubling start): the ring of each junction grows by 990
// entries, which fits the budget for eight junctions, not for nine.
TEST(StepperTest, CyclesOfSumsWithinTheRingBudget) {
  constexpr int32_t Cycle = 990;
  static_assert(8 * Cycle <= static_cast<int32_t>(TStepper<1>::SumRingBudget) &&
                9 * Cycle > static_cast<int32_t>(TStepper<1>::SumRingBudget));
  for (const int32_t junctions : {8, 9}) {
    SCOPED_TRACE(::testing::Message() << junctions << " junctions");
    std::vector<std::vector<int32_t>> rows(1, std::vector<int32_t>(26));
    rows[0][0] = rows[0][1] = 1;
    const int32_t first = 2 + junctions;
    for (int32_t j = 0; j < junctions; ++j) {
      rows[0][2 + 2 * j] = rows[0][3 + 2 * j] = 2 + j;
      rows.emplace_back(26);
      rows.back()[0] = first + j * (Cycle / junctions);
      rows.back()[1] = rows.back()[2] = 2 + j;  // doubling: a junction of its own, never a sum
    }
    for (int32_t i = 0; i < Cycle; ++i) {
      rows.emplace_back(26);
      rows.back()[0] = i + 1 < Cycle ? first + i + 1 : first;
    }
    EXPECT_EQ(ExpectCountsOfPlainStepping(AutomatonFromRows(rows)), junctions == 8 ? Cycle : 0);
  }
}

// Small near-cycles whose other letters fan out to states that loop (sums:
// fed from one ring or from several, some also read by others, in chains),
// go round in cycles of two or three (sometimes read by the next state),
// die at once or after a run of such states (the tail), or pass on to
// states above StateCount.
TEST(StepperTest, SumsAndTailHoldTheCountsOfPlainStepping) {
  std::mt19937_64 rng(20261218);  // NOLINT(cert-msc51-cpp): a fixed, reproducible table
  auto pick = [&rng](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  int sums = 0;
  for (int round = 0; round < 80; ++round) {
    auto a = std::make_unique<TAutomaton>();
    const int32_t cycles = pick(1, 2);
    const int32_t cycle = pick(1, 6);
    const int32_t fans = pick(1, 8);
    a->StateCount = cycles * cycle + fans;
    a->LetterCount = pick(3, 5);
    a->StartState = 1;
    const int32_t fan0 = cycles * cycle + 1;
    for (int32_t c = 0; c < cycles; ++c) {
      for (int32_t i = 1; i <= cycle; ++i) {
        const int32_t state = c * cycle + i;
        a->Trans[state][1] = c * cycle + i % cycle + 1;
        for (int32_t j = 3; j <= a->LetterCount; ++j)
          a->Trans[state][j] = pick(0, 3) == 0 ? 0 : pick(fan0, a->StateCount);
      }
      a->Trans[c * cycle + pick(1, cycle)][2] = c * cycle + pick(1, cycle);
    }
    if (cycles == 2) a->Trans[cycle][a->LetterCount] = cycle + 1;  // into the second cycle
    for (int32_t f = fan0; f <= a->StateCount; ++f) {
      const int32_t kind = pick(0, 5);
      if (kind <= 2) a->Trans[f][1] = f;                           // loops (a sum, or read)
      if (kind == 1 && f < a->StateCount) a->Trans[f][2] = f + 1;  // and passes on
      if (kind == 3 && f < a->StateCount) a->Trans[f][1] = f + 1;  // dies later
      if (kind == 4) a->Trans[f][2] = a->StateCount + pick(1, 3);  // keeps it above
      const int32_t size = pick(2, 3);
      if (kind == 5 && f + size - 1 <= a->StateCount) {  // goes round with the next ones
        for (int32_t k = 0; k < size; ++k) a->Trans[f + k][1] = f + (k + 1) % size;
        // and sometimes on to the one after (a cycle read by whatever that is)
        if (f + size <= a->StateCount && pick(0, 1) == 1) a->Trans[f + size - 1][2] = f + size;
        f += size - 1;
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const int found = ExpectCountsOfPlainStepping(*a);
    ASSERT_GE(found, 0);
    sums += found;
  }
  EXPECT_GT(sums, 80);  // the table reaches them
}

// The certain-overflow length is an upper bound on the first overflow: a
// word length at or past it may fail without stepping.
template <std::size_t Limbs>
void ExpectOverflowBy(const std::vector<std::vector<int32_t>>& rows) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows(rows), g);
  ASSERT_TRUE(g.Exponential);
  const int64_t bound = CertainOverflowLength(g, TCapacity<Limbs>::Bits());
  static TStepper<Limbs> s(g);
  s.Reset();
  while (s.Step()) ASSERT_LT(s.Length(), bound);
  EXPECT_LE(s.Length(), bound);
}

TEST(CertainOverflowTest, OverflowComesNoLaterThanTheCertainLength) {
  const std::vector<std::vector<std::vector<int32_t>>> graphs = {
      {{1, 1}},                                  // doubling: 2^30 >= 10^9 at 30, bound 31
      {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {1, 3}},  // 5-cycle with a chord back to 3
      {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {1, 1}},  // 9-cycle, 1 -> 1
      {{2, 0}, {3, 0}, {4, 0}, {4, 4}},  // reached only at length 3
  };
  for (const auto& rows : graphs) {
    ExpectOverflowBy<1>(rows);
    ExpectOverflowBy<2>(rows);
  }
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows({{2, 0}, {1, 0}}), g);
  EXPECT_EQ(CertainOverflowLength(g, 30), INT64_MAX);
}

// For every slot, from length SlotCount on: count(L + P) >= count(L). Stepped
// exactly over several periods.
struct TGraphCase {
  std::string Name;
  std::vector<std::vector<int32_t>> Rows;
};

void PrintTo(const TGraphCase& c, std::ostream* os) { *os << c.Name; }

class PolynomialFactsTest : public testing::TestWithParam<TGraphCase> {};

TEST_P(PolynomialFactsTest, MonotoneOverAPeriod) {
  static TSlotGraph g;
  BuildSlotGraph(AutomatonFromRows(GetParam().Rows), g);
  ASSERT_FALSE(g.Exponential);
  ASSERT_NE(g.Period, PeriodTooLarge);
  const int64_t l0 = g.SlotCount;
  const int64_t p = g.Period;
  const int64_t d = g.Depth;
  const int64_t lengths = l0 + (d + 2) * p;
  static TStepper<11> s(g);
  s.Reset();
  std::vector<std::vector<std::string>> counts;  // counts[L][slot], decimal
  for (int64_t l = 0; l <= lengths; ++l) {
    if (l > 0) {
      ASSERT_TRUE(s.Step());
    }
    std::vector<std::string>& row = counts.emplace_back(static_cast<std::size_t>(g.SlotCount));
    for (int32_t slot = 0; slot < g.SlotCount; ++slot)
      row[static_cast<std::size_t>(slot)] = Decimal<11>(s.Value(slot));
  }
  auto at = [&](int64_t l, int32_t slot, mpz_ptr out) {
    mpz_set_str(out, counts[static_cast<std::size_t>(l)][static_cast<std::size_t>(slot)].c_str(),
                10);
  };
  TMpz a;
  TMpz b;
  for (int32_t slot = 0; slot < g.SlotCount; ++slot) {
    for (int64_t l = l0; l + p <= lengths; ++l) {
      at(l, slot, a.Get());
      at(l + p, slot, b.Get());
      EXPECT_LE(mpz_cmp(a.Get(), b.Get()), 0) << "slot " << slot << " length " << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PolynomialFactsTest,
    testing::Values(
        TGraphCase{"SelfLoopChainWithDeadTraffic",
                   {{1, 2, 0, 0}, {0, 2, 3, 0}, {0, 0, 3, 4}, {0, 0, 0, 4}}},
        TGraphCase{"Cycles3And5IntoAnAccumulator",
                   {{2, 0}, {3, 0}, {1, 4}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {4, 20}}},
        // Routes of two lengths into a 4-cycle, one of them through a 2-cycle.
        TGraphCase{
            "TwoCycleFeedingAFourCycle",
            {{2, 3}, {4, 9}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {4, 0}, {0, 0}, {10, 4}, {9, 0}}},
        TGraphCase{"EverythingDies", {{2, 3}, {0, 3}, {0, 0}}}),
    [](const testing::TestParamInfo<TGraphCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace lexcount::engine
