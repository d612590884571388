// The arithmetic the engine builds on: the capacity constants, the stepper's
// exact threshold, the interpolation weights, and the two facts about
// polynomial growth that the jump relies on, checked by stepping small graphs.
#include "engine/jump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slot_graph.h"
#include "engine/stepper.h"

namespace lexcount::engine {
namespace {

TAutomaton Make(const std::vector<std::vector<int32_t>>& rows) {
  TAutomaton a{};
  a.StateCount = static_cast<int32_t>(rows.size());
  a.LetterCount = static_cast<int32_t>(rows[0].size());
  a.StartState = 1;
  a.WordLength = 1;
  for (int32_t i = 1; i <= a.StateCount; ++i)
    for (int32_t j = 1; j <= a.LetterCount; ++j)
      a.Trans[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
  return a;
}

template <std::size_t Limbs>
std::string Decimal(const typename TStepper<Limbs>::TValue& v) {
  TMpz m;
  ImportDigits(v.data(), v.size(), m.get());
  std::string text(mpz_sizeinbase(m.get(), 10) + 2, '\0');
  mpz_get_str(text.data(), 10, m.get());
  text.resize(text.find('\0'));
  return text;
}

TEST(CapacityTest, IsBigBaseToTheLimbCount) {
  EXPECT_EQ(TCapacity<1>::Digits, 1u);
  EXPECT_EQ(TCapacity<1>::Raw[0], 1000000000u);
  EXPECT_EQ(TCapacity<1>::Bits(), 30);
  EXPECT_EQ(TCapacity<2>::Bits(), 60);   // 10^18 < 2^60
  EXPECT_EQ(TCapacity<11>::Bits(), 329);  // 10^99 < 2^329
  EXPECT_EQ(TCapacity<11>::Digits, 11u);
  TMpz cap;
  ImportDigits(TCapacity<11>::Raw.data(), TCapacity<11>::Digits, cap.get());
  TMpz expected;
  mpz_ui_pow_ui(expected.get(), 10, 99);
  EXPECT_EQ(mpz_cmp(cap.get(), expected.get()), 0);
}

// A doubling slot crosses each capacity between two known powers of two; the
// dead slot beside it, fed 24 letters per count, crosses first.
TEST(StepperTest, ReportsTheFirstLengthAtWhichACountReachesTheCapacity) {
  static TSlotGraph g;
  BuildSlotGraph(Make({{1, 1}}), g);
  static TStepper<1> one(g);
  one.Reset();
  for (int l = 1; l <= 29; ++l) ASSERT_TRUE(one.Step()) << l;  // 2^29 < 10^9
  EXPECT_FALSE(one.Step());                                      // 2^30 >= 10^9

  static TStepper<11> eleven(g);
  eleven.Reset();
  for (int l = 1; l <= 328; ++l) ASSERT_TRUE(eleven.Step()) << l;
  EXPECT_EQ(TStepper<11>::ToBigNum(eleven.Value(0)),
            (TBigNum{255763456, 805878294, 799843980, 602488249, 106442651, 723303109,
                     338292357, 779405341, 93125556, 195752981, 546812681}));
  EXPECT_FALSE(eleven.Step());

  std::vector<int32_t> row(26, 0);
  row[0] = row[1] = 1;
  BuildSlotGraph(Make({row}), g);
  eleven.Reset();
  for (int l = 1; l <= 325; ++l) ASSERT_TRUE(eleven.Step()) << l;
  EXPECT_FALSE(eleven.Step());  // 24 * 2^325 has 100 digits
}

TEST(StepperTest, TotalSumsTheCountedSlotsAndChecksTheCapacity) {
  TAutomaton a = Make({{2, 1}, {2, 1}});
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
      std::vector<TMpz> values(static_cast<std::size_t>(points));
      // Samples as 4-digit base-2^32 numbers; these polynomials are non-negative there.
      for (int32_t i = 0; i < points; ++i) {
        TMpz v;
        Evaluate(p, static_cast<uint64_t>(i), v.get());
        std::vector<uint32_t> digits(4, 0);
        mpz_export(digits.data(), nullptr, -1, sizeof(uint32_t), 0, 0, v.get());
        samples.insert(samples.end(), digits.begin(), digits.end());
      }
      TMpz got;
      Interpolate(w, samples.data(), 4, got.get());
      TMpz want;
      Evaluate(p, k, want.get());
      EXPECT_EQ(mpz_cmp(got.get(), want.get()), 0) << "degree " << points - 1 << " at " << k;
    }
  }
}

// For every slot, from length SlotCount on: count(L + P) >= count(L), and along
// each residue class mod P the Depth-th difference vanishes (a polynomial of
// degree below Depth). Stepped exactly over several periods.
class PolynomialFactsTest : public testing::TestWithParam<std::vector<std::vector<int32_t>>> {};

TEST_P(PolynomialFactsTest, MonotoneOverAPeriodAndPolynomialPerResidue) {
  static TSlotGraph g;
  BuildSlotGraph(Make(GetParam()), g);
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
    std::vector<std::string> row;
    for (int32_t slot = 0; slot < g.SlotCount; ++slot) row.push_back(Decimal<11>(s.Value(slot)));
    counts.push_back(row);
  }
  auto at = [&](int64_t l, int32_t slot, mpz_ptr out) {
    mpz_set_str(out, counts[static_cast<std::size_t>(l)][static_cast<std::size_t>(slot)].c_str(),
                10);
  };
  TMpz a;
  TMpz b;
  for (int32_t slot = 0; slot < g.SlotCount; ++slot) {
    for (int64_t l = l0; l + p <= lengths; ++l) {
      at(l, slot, a.get());
      at(l + p, slot, b.get());
      EXPECT_LE(mpz_cmp(a.get(), b.get()), 0) << "slot " << slot << " length " << l;
    }
    for (int64_t r = 0; r < p; ++r) {
      // The d-th forward difference over k = 0..d along l0 + r + k*p.
      TMpz diff;
      TMpz term;
      TMpz binom;
      for (int64_t i = 0; i <= d; ++i) {
        at(l0 + r + i * p, slot, term.get());
        mpz_bin_uiui(binom.get(), static_cast<unsigned long>(d), static_cast<unsigned long>(i));
        mpz_mul(term.get(), term.get(), binom.get());
        if ((d - i) % 2 == 0)
          mpz_add(diff.get(), diff.get(), term.get());
        else
          mpz_sub(diff.get(), diff.get(), term.get());
      }
      EXPECT_EQ(mpz_sgn(diff.get()), 0) << "slot " << slot << " residue " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, PolynomialFactsTest,
    testing::Values(
        // a*b*c*d* with dead traffic.
        std::vector<std::vector<int32_t>>{
            {1, 2, 0, 0}, {0, 2, 3, 0}, {0, 0, 3, 4}, {0, 0, 0, 4}},
        // Cycles of 3 and 5 in a chain, then into an accumulator.
        std::vector<std::vector<int32_t>>{
            {2, 0}, {3, 0}, {1, 4}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {4, 20}},
        // Two routes of different lengths into a cycle of 4, and a 2-cycle beside it.
        std::vector<std::vector<int32_t>>{
            {2, 3}, {4, 9}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {4, 0}, {0, 0}, {10, 4}, {9, 0}},
        // Everything dies: a tree into the dead state.
        std::vector<std::vector<int32_t>>{{2, 3}, {0, 3}, {0, 0}}));

}  // namespace
}  // namespace lexcount::engine
