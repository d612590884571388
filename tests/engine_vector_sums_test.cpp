// The normalisation of counts summed in vectors, against the same sums added
// up by GMP: both its paths, the one where no digit carries and the one where
// some does, at the widths the vector pull uses.
#include <gmp.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/vector_sums.h"

#if defined(__x86_64__)

namespace lexcount::engine {
namespace {

constexpr uint64_t LaneLimit = uint64_t{1} << 47;

template <std::size_t OutWidth, std::size_t Groups>
struct TShape {
  static constexpr std::size_t Out = OutWidth;
  static constexpr std::size_t G = Groups;
  static constexpr std::size_t Lanes = 4 * Groups;
  static constexpr std::size_t Written = OutWidth > 4 * Groups ? OutWidth : 4 * Groups;
};

template <typename TS>
__attribute__((target("avx2"))) std::vector<uint32_t> Normalised(
    const std::array<uint64_t, TS::Lanes>& sums) {
  __m256i lanes[TS::G];
  for (std::size_t g = 0; g < TS::G; ++g)
    lanes[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums.data() + 4 * g));
  std::vector<uint32_t> out(TS::Written + 1, 0xA5A5A5A5);  // one guard digit
  NormaliseLanes<TS::Out, TS::G>(lanes, out.data());
  return out;
}

// sum over k of sums[k] 2^(32k), modulo 2^(32 Written), digit by digit,
// then the guard digit untouched.
template <typename TS>
std::vector<uint32_t> Expected(const std::array<uint64_t, TS::Lanes>& sums) {
  mpz_t total;
  mpz_t lane;
  mpz_init(total);
  mpz_init(lane);
  for (std::size_t k = 0; k < TS::Lanes; ++k) {
    mpz_set_ui(lane, sums[k]);
    mpz_mul_2exp(lane, lane, 32 * k);
    mpz_add(total, total, lane);
  }
  std::vector<uint32_t> out(TS::Written + 1, 0xA5A5A5A5);
  for (std::size_t k = 0; k < TS::Written; ++k) {
    out[k] = static_cast<uint32_t>(mpz_get_ui(total) & 0xFFFFFFFF);
    mpz_fdiv_q_2exp(total, total, 32);
  }
  mpz_clear(lane);
  mpz_clear(total);
  return out;
}

template <typename TS>
class VectorSumsTest : public testing::Test {};

// Widths of the vector pull: a group of four lanes with a digit above it,
// two and three groups, and full width (no digit above the last group).
using TShapes = testing::Types<TShape<2, 1>, TShape<5, 1>, TShape<8, 2>, TShape<9, 2>,
                               TShape<11, 3>, TShape<12, 3>>;
TYPED_TEST_SUITE(VectorSumsTest, TShapes);

TYPED_TEST(VectorSumsTest, AgreeWithTheSumsAddedUp) {
  using TS = TypeParam;
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no 256-bit integer vectors";
  constexpr uint64_t Ones = 0xFFFFFFFF;
  std::vector<std::array<uint64_t, TS::Lanes>> cases;
  std::array<uint64_t, TS::Lanes> lanes{};
  cases.push_back(lanes);  // zero
  lanes.fill(LaneLimit - 1);
  cases.push_back(lanes);  // every lane at its largest
  // A carry that runs through every digit, across the groups: low halves
  // all ones, and one high half below them.
  lanes.fill(Ones);
  lanes[0] = uint64_t{1} << 32 | Ones;
  cases.push_back(lanes);
  // Carries that stop: a low half just below 2^32 meets the largest high
  // half, at the first lane and at each group's first and last.
  for (std::size_t k = 1; k < TS::Lanes; ++k) {
    lanes.fill(0);
    lanes[k - 1] = (LaneLimit - 1) & ~Ones;
    lanes[k] = Ones - 100;
    cases.push_back(lanes);
  }
  // The last lane's high half: the digit above the groups, or dropped.
  lanes.fill(0);
  lanes[TS::Lanes - 1] = LaneLimit - 1;
  cases.push_back(lanes);
  // Seeded lanes, their low halves often close to 2^32 so that both paths run.
  std::mt19937_64 random(20261219);  // NOLINT(cert-msc51-cpp): fixed, reproducible lanes
  for (int n = 0; n < 20000; ++n) {
    for (auto& lane : lanes) {
      lane = random() % LaneLimit;
      if (random() % 4 == 0) lane |= Ones - random() % (uint64_t{1} << 16);
    }
    cases.push_back(lanes);
  }
  for (const auto& sums : cases) {
    ASSERT_EQ(Normalised<TS>(sums), Expected<TS>(sums))
        << "lanes " << ::testing::PrintToString(sums);
  }
}

}  // namespace
}  // namespace lexcount::engine

#endif  // defined(__x86_64__)
