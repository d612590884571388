// The arithmetic the engine builds on: the capacity constants, the stepper's
// exact threshold, the certain-overflow length, the interpolation weights, the
// two facts about polynomial growth that the jump relies on (checked by
// stepping small graphs), the split by cycle length, and closed forms at the
// longest word length.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "automaton_from_rows.h"
#include "count_words.h"
#include "engine/jump.h"
#include "engine/slot_graph.h"
#include "engine/split.h"
#include "engine/stepper.h"
#include "rt/errors.h"

namespace lexcount::engine {
namespace {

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
  EXPECT_EQ(TStepper<11>::ToBigNum(eleven.Value(0)),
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

TEST(GrowthBoundTest, OverflowComesNoLaterThanTheCertainLength) {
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

// p(k) for the polynomial with the given coefficients (lowest first).
void Evaluate(const std::vector<long>& coefficients, uint64_t k, mpz_ptr out) {
  mpz_set_ui(out, 0);
  for (std::size_t i = coefficients.size(); i-- > 0;) {
    mpz_mul_ui(out, out, k);
    if (coefficients[i] >= 0)
      mpz_add_ui(out, out, static_cast<unsigned long>(coefficients[i]));
    else
      mpz_sub_ui(out, out, static_cast<unsigned long>(-coefficients[i]));
  }
}

TEST(LagrangeWeightsTest, ReproducePolynomialsBelowTheirPointCount) {
  const std::vector<std::vector<long>> polynomials = {
      {7}, {3, 1}, {0, 0, 1}, {5, -4, 0, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
  for (const auto& p : polynomials) {
    const auto points = static_cast<int32_t>(p.size());
    for (uint64_t k : {uint64_t{0}, uint64_t{1}, static_cast<uint64_t>(points), uint64_t{1000},
                       uint64_t{2147483647}}) {
      TLagrangeWeights w;
      w.Compute(points, k);
      std::vector<uint32_t> samples;
      // Samples as 4-digit base-2^32 numbers; these polynomials are non-negative there.
      for (int32_t i = 0; i < points; ++i) {
        TMpz v;
        Evaluate(p, static_cast<uint64_t>(i), v.Get());
        std::vector<uint32_t> digits(4, 0);
        mpz_export(digits.data(), nullptr, -1, sizeof(uint32_t), 0, 0, v.Get());
        samples.insert(samples.end(), digits.begin(), digits.end());
      }
      TMpz got;
      Interpolate(w, samples.data(), 4, got.Get());
      TMpz want;
      Evaluate(p, k, want.Get());
      EXPECT_EQ(mpz_cmp(got.Get(), want.Get()), 0) << "degree " << points - 1 << " at " << k;
    }
  }
}

// For every slot, from length SlotCount on: count(L + P) >= count(L), and along
// each residue class mod P the Depth-th difference vanishes (a polynomial of
// degree below Depth). Stepped exactly over several periods.
struct TGraphCase {
  std::string Name;
  std::vector<std::vector<int32_t>> Rows;
};

void PrintTo(const TGraphCase& c, std::ostream* os) { *os << c.Name; }

class PolynomialFactsTest : public testing::TestWithParam<TGraphCase> {};

TEST_P(PolynomialFactsTest, MonotoneOverAPeriodAndPolynomialPerResidue) {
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
    for (int64_t r = 0; r < p; ++r) {
      // The d-th forward difference over k = 0..d along l0 + r + k*p.
      TMpz diff;
      TMpz term;
      TMpz binom;
      for (int64_t i = 0; i <= d; ++i) {
        at(l0 + r + i * p, slot, term.Get());
        mpz_bin_uiui(binom.Get(), static_cast<unsigned long>(d), static_cast<unsigned long>(i));
        mpz_mul(term.Get(), term.Get(), binom.Get());
        if ((d - i) % 2 == 0)
          mpz_add(diff.Get(), diff.Get(), term.Get());
        else
          mpz_sub(diff.Get(), diff.Get(), term.Get());
      }
      EXPECT_EQ(mpz_sgn(diff.Get()), 0) << "slot " << slot << " residue " << r;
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

// Cycles of 29 and 31 states side by side, entered at different offsets; each
// sends a spike of 2^(9+t) through a chain of t doubling states into the dead
// state once per turn. The spikes first coincide at length 10 + 870 + t + 1.
TAutomaton Spikes(int32_t t) {
  const int32_t m = 10;
  const int32_t la = 29;
  const int32_t lb = 31;
  const int32_t a0 = m + 1;
  const int32_t b0 = a0 + la;
  const int32_t za = b0 + lb;
  const int32_t zb = za + t;
  TAutomaton a{};
  a.StateCount = zb + t - 1;
  a.LetterCount = 2;
  a.StartState = 1;
  for (int32_t i = 1; i < m; ++i) a.Trans[i][1] = a.Trans[i][2] = i + 1;
  a.Trans[m][1] = a0;
  a.Trans[m][2] = b0 + 29;
  for (int32_t x = 0; x < la; ++x) a.Trans[a0 + x][1] = a0 + (x + 1) % la;
  for (int32_t x = 0; x < lb; ++x) a.Trans[b0 + x][1] = b0 + (x + 1) % lb;
  a.Trans[a0][2] = za;
  a.Trans[b0][2] = zb;
  for (int32_t i = 0; i < t; ++i) {
    a.Trans[za + i][1] = a.Trans[za + i][2] = i + 1 < t ? za + i + 1 : 0;
    a.Trans[zb + i][1] = a.Trans[zb + i][2] = i + 1 < t ? zb + i + 1 : 0;
  }
  a.IsFinal[za + t - 1] = a.IsFinal[b0] = true;
  return a;
}

// The split agrees with stepping whenever it decides, and leaves to stepping
// exactly the lengths where only coinciding peaks could overflow.
TEST(SplitTest, AgreesWithSteppingOrLeavesItUndecided) {
  static TSlotGraph g;
  static TStepper<1> split(g);
  static TStepper<1> step(g);
  int undecided = 0;
  for (int32_t t : {18, 20}) {
    BuildSlotGraph(Spikes(t), g);
    ASSERT_EQ(g.Depth, 1);
    const int64_t coincidence = 10 + 870 + t + 1;
    step.Reset();
    bool stepped_fits = true;
    for (int64_t w = 1; w <= 1200; ++w) {
      stepped_fits = stepped_fits && step.Step();
      if (w % 9 != 0 || SplitCost(g, w) == 0) continue;
      TStepper<1>::TValue total{};
      const bool total_fits = stepped_fits && step.Total(total);
      TBigNumOf<1> result{};
      switch (SplitCount(g, split, w, result)) {
        case TSplitResult::Fits:
          ASSERT_TRUE(total_fits) << t << " " << w;
          EXPECT_EQ(result, TStepper<1>::ToBigNum(total)) << t << " " << w;
          break;
        case TSplitResult::Overflow: EXPECT_FALSE(total_fits) << t << " " << w; break;
        case TSplitResult::Undecided:
          ++undecided;
          EXPECT_EQ(t, 20);  // 2^29 per spike: only two together reach 10^9
          EXPECT_EQ(stepped_fits, w < coincidence) << w;
          break;
      }
    }
  }
  EXPECT_GT(undecided, 0);
}

// The far word lengths that only the jump and the split reach, against closed
// forms.
TEST(LongWordTest, JumpAndSplitMatchClosedForms) {
  constexpr int32_t Longest = 2147483647;
  auto as_big = [](mpz_srcptr v) {
    TMpz rest;
    mpz_set(rest.Get(), v);
    TBigNum out{};
    for (auto& limb : out)
      limb = static_cast<int32_t>(mpz_fdiv_q_ui(rest.Get(), rest.Get(), 1000000000));
    return out;
  };
  // a*b*c*... over k letters, every state accepting: a word picks how many of
  // the k states it reaches, so there are sum_{j<k} C(Longest, j) of them.
  auto chain = [](int32_t k) {
    TAutomaton a{};
    a.StateCount = a.LetterCount = k;
    a.StartState = 1;
    a.WordLength = Longest;
    for (int32_t i = 1; i <= k; ++i) {
      a.IsFinal[i] = true;
      a.Trans[i][i] = i;
      if (i < k) a.Trans[i][i + 1] = i + 1;
    }
    return a;
  };
  TMpz sum;
  TMpz term;
  for (unsigned long j = 0; j < 12; ++j) {
    mpz_bin_uiui(term.Get(), Longest, j);
    mpz_add(sum.Get(), sum.Get(), term.Get());
  }
  EXPECT_EQ(CountWords(chain(12)), as_big(sum.Get()));
  // With 13 letters C(Longest, 12) alone has 104 digits.
  EXPECT_THROW(CountWords(chain(13)), rt::EAssertionFailed);

  // Cycles of the first twelve primes side by side (period beyond 2^40),
  // entered on letter c and accepting at the entry: a word of length Longest ends on
  // the entry of cycle p iff p divides Longest - 1.
  const std::vector<int32_t> primes = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};
  TAutomaton a{};
  a.LetterCount = 12;
  a.StartState = 1;
  a.WordLength = Longest;
  int32_t next = 2;
  int32_t expected = 0;
  for (std::size_t c = 0; c < primes.size(); ++c) {
    a.Trans[1][static_cast<int32_t>(c) + 1] = next;
    a.IsFinal[next] = true;
    for (int32_t k = 0; k < primes[c]; ++k)
      a.Trans[next + k][1] = k + 1 < primes[c] ? next + k + 1 : next;
    next += primes[c];
    if ((Longest - 1) % primes[c] == 0) ++expected;
  }
  a.StateCount = next - 1;
  EXPECT_EQ(CountWords(a), (TBigNum{expected}));
}

}  // namespace
}  // namespace lexcount::engine
