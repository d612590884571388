// The recurrence of the counting engine: against the literal algorithm where
// that is affordable, against the jump and against stepping at far lengths, and
// the bound that leaves a possible overflow to stepping.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "count_words.h"
#include "engine/jump.h"
#include "engine/recurrence.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "reference/literal_count.h"
#include "rt/errors.h"

namespace lexcount::engine {
namespace {

constexpr int32_t Longest = 2147483647;

// Cycles of the given lengths one after the other over three letters: letter 1
// turns, letter 2 leaves from one slot of each cycle into the next (elsewhere
// it dies), letter 3 dies, except from the last cycle where it feeds an
// accumulating state above StateCount. The start enters the first cycle at two
// slots, once on two letters; later cycles are entered at their second slot.
// Each cycle accepts at its first slot, the last one everywhere.
TAutomaton CycleChain(const std::vector<int32_t>& lengths) {
  TAutomaton a{};
  a.LetterCount = 3;
  a.StartState = 1;
  std::vector<int32_t> base;
  int32_t next = 2;
  for (int32_t c : lengths) {
    base.push_back(next);
    next += c;
  }
  a.StateCount = next - 1;
  const int32_t accumulator = a.StateCount + 3;
  a.Trans[1][1] = a.Trans[1][2] = base[0];
  a.Trans[1][3] = base[0] + (lengths[0] > 1 ? 1 : 0);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const int32_t c = lengths[i];
    const int32_t b = base[i];
    const bool last = i + 1 == lengths.size();
    a.IsFinal[b] = true;
    for (int32_t k = 0; k < c; ++k) {
      a.Trans[b + k][1] = b + (k + 1) % c;
      a.Trans[b + k][2] = 0;
      a.Trans[b + k][3] = last ? accumulator : 0;
      if (last) a.IsFinal[b + k] = true;
    }
    if (!last) a.Trans[b + static_cast<int32_t>(i) % c][2] = base[i + 1] + 1 % lengths[i + 1];
  }
  return a;
}

struct TChainCase {
  std::string Name;
  std::vector<int32_t> Lengths;
};

void PrintTo(const TChainCase& c, std::ostream* os) { *os << c.Name; }

class RecurrenceTest : public testing::TestWithParam<TChainCase> {};

// Wherever the bound proves that nothing overflows, the recurrence must give
// the literal algorithm's count; the literal must then not fail.
template <std::size_t Limbs>
int CompareWithLiteral(const std::vector<int32_t>& lengths) {
  static TSlotGraph g;
  static TStepper<Limbs> stepper(g);
  TAutomaton a = CycleChain(lengths);
  BuildSlotGraph(a, g);
  EXPECT_FALSE(g.Exponential);
  EXPECT_EQ(g.Depth, static_cast<int32_t>(lengths.size()) + 1);  // and the accumulator
  int decided = 0;
  const int32_t n = g.SlotCount;
  for (int32_t w : {1, 2, 3, n - 2, n - 1, n, n + 1, 2 * n + 7, 97, 210, 400}) {
    if (w < 1) continue;
    a.WordLength = w;
    TBigNumOf<Limbs> total{};
    if (RecurrenceCount(g, stepper, w, total) != TRecurrenceResult::Fits) continue;
    ++decided;
    TBigNumOf<Limbs> literal{};
    EXPECT_NO_THROW(literal = LiteralCountWords<Limbs>(a)) << Limbs << " limbs, w " << w;
    EXPECT_EQ(total, literal) << Limbs << " limbs, w " << w;
  }
  return decided;
}

TEST_P(RecurrenceTest, AgreesWithTheLiteralCountWhereverItDecides) {
  const auto& lengths = GetParam().Lengths;
  EXPECT_GT(CompareWithLiteral<1>(lengths), 0);
  EXPECT_GT(CompareWithLiteral<2>(lengths), 0);
  EXPECT_EQ(CompareWithLiteral<11>(lengths), 11);  // nothing comes near 10^99 here
}

INSTANTIATE_TEST_SUITE_P(Chains, RecurrenceTest,
                         testing::Values(TChainCase{"TwoAndThree", {2, 3}},
                                         TChainCase{"OneAndFive", {1, 5}},
                                         TChainCase{"ThreeFourFive", {3, 4, 5}},
                                         TChainCase{"SevenTwoNineFive", {7, 2, 9, 5}},
                                         TChainCase{"FiveSevenElevenThirteen", {5, 7, 11, 13}}),
                         [](const testing::TestParamInfo<TChainCase>& info) {
                           return info.param.Name;
                         });

// At the longest word the recurrence and the jump (feasible for a short period)
// must agree; with a huge period the recurrence must agree with plain stepping
// far beyond the slot count.
TEST(RecurrenceLongWordTest, AgreesWithTheJumpAndWithStepping) {
  static TSlotGraph g;
  static TStepper<11> stepper(g);
  for (const auto& lengths : std::vector<std::vector<int32_t>>{{3, 4, 5}, {2, 3, 5, 7}}) {
    BuildSlotGraph(CycleChain(lengths), g);
    ASSERT_NE(g.Period, PeriodTooLarge);
    ASSERT_GT(JumpBatch(g, TCapacity<11>::Digits), 0);
    TBigNum jumped{};
    ASSERT_TRUE(JumpCount(g, stepper, Longest, jumped));
    TBigNum total{};
    ASSERT_EQ(RecurrenceCount(g, stepper, Longest, total), TRecurrenceResult::Fits);
    EXPECT_EQ(total, jumped);
    TAutomaton a = CycleChain(lengths);
    a.WordLength = Longest;
    EXPECT_EQ(CountWords(a), jumped);
  }

  BuildSlotGraph(CycleChain({16, 27, 25, 7, 11, 13}), g);
  EXPECT_EQ(g.Period, 10810800);
  constexpr int64_t Far = 150000;
  stepper.Reset();
  while (stepper.Length() < Far) ASSERT_TRUE(stepper.Step());
  TStepper<11>::TValue stepped{};
  ASSERT_TRUE(stepper.Total(stepped));
  TBigNum total{};
  ASSERT_EQ(RecurrenceCount(g, stepper, Far, total), TRecurrenceResult::Fits);
  EXPECT_EQ(total, TStepper<11>::ToBigNum(stepped));
}

// Bounds that reach the capacity leave the answer to stepping, which then
// finds the overflow; a bound just below it decides.
TEST(RecurrenceBoundTest, LeavesAPossibleOverflowUndecided) {
  static TSlotGraph g;
  static TStepper<1> one(g);
  static TStepper<2> two(g);
  TAutomaton a = CycleChain({16, 27, 25, 7, 11, 13});
  a.WordLength = Longest;
  BuildSlotGraph(a, g);
  TBigNumOf<1> total1{};
  EXPECT_EQ(RecurrenceCount(g, one, Longest, total1), TRecurrenceResult::Undecided);
  EXPECT_THROW(CountWordsWith<1>(a), rt::EAssertionFailed);
  TBigNumOf<2> total2{};
  EXPECT_EQ(RecurrenceCount(g, two, Longest, total2), TRecurrenceResult::Undecided);

  // CycleChain({2, 3}): three routes into the first cycle (two letters to one
  // entry, one to the other), so 3 into every slot of both cycles; the four
  // counted slots, two cycles and the accumulator give 4 * 3 * C(w + 3, 3) + 1.
  BuildSlotGraph(CycleChain({2, 3}), g);
  TMpz bound;
  ASSERT_TRUE(
      BoundBelowCapacity(g, 10, TCapacity<1>::Raw.data(), TCapacity<1>::Digits, bound.Get()));
  EXPECT_EQ(mpz_get_ui(bound.Get()), 4u * 3u * 286u + 1u);

  // a*b*: the count of the second state at length L is L, its bound
  // 1 * C(L + 2, 2); the first state's bound is the same. Undecided exactly
  // from the first L with 2 * C(L + 2, 2) + 1 > 10^9 (the total bound).
  TAutomaton ab{};
  ab.StateCount = ab.LetterCount = 2;
  ab.StartState = 1;
  ab.Trans[1][1] = 1;
  ab.Trans[1][2] = 2;
  ab.Trans[2][2] = 2;
  ab.IsFinal[1] = ab.IsFinal[2] = true;
  BuildSlotGraph(ab, g);
  ASSERT_EQ(g.Depth, 2);
  int64_t first_undecided = 1;
  while (2 * ((first_undecided + 2) * (first_undecided + 1) / 2) + 1 <= 1000000000)
    ++first_undecided;
  EXPECT_EQ(RecurrenceCount(g, one, first_undecided - 1, total1), TRecurrenceResult::Fits);
  // L + 1 words of length L.
  EXPECT_EQ(total1, (TBigNumOf<1>{static_cast<int32_t>(first_undecided)}));
  EXPECT_EQ(RecurrenceCount(g, one, first_undecided, total1), TRecurrenceResult::Undecided);
}

}  // namespace
}  // namespace lexcount::engine
