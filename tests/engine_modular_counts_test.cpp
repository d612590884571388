// Arithmetic modulo primes and residues, powers of x modulo a polynomial, and
// the threads of the counts modulo primes under refused starts.
//
// The field of one prime is checked against GMP at the first primes above
// 2^57 (those the evaluation uses) and the last one below 2^58, on the
// operands at the edges of its corrections: 0, 1, p - 1, p, the largest sums
// of products. The combination of two residues modulo lengths that share
// factors is checked against the one solution found by search on small
// moduli, and by its congruences at far ones. Powers of x modulo a monic
// polynomial agree with products by x one at a time. The primes of one evaluation
// are independent and handed out to this thread and its workers one at a
// time, so whichever thread start the system refuses (the first, a later
// one, every one) the residues, and so every digit, are those of one thread
// alone, and the run goes on. The workers' stacks are checked against what
// they use on the largest graph. The threads also run under ThreadSanitizer
// (preset tsan).
#include <gmp.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/dead_peaks.h"
#include "engine/modular_counts.h"
#include "engine/polynomial_mod.h"
#include "engine/slot_graph.h"
#include "support/fake_sys.h"
#include "support/polynomial_families.h"

namespace lexcount::engine {
namespace {

using testing::TFakeSys;

constexpr int64_t Longest = 2147483647;

// The eight primes of an evaluation, and the largest prime below 2^58.
std::vector<uint64_t> FieldPrimes() {
  std::vector<uint64_t> primes;
  TMpz p;
  mpz_setbit(p.Get(), BitsPerPrime);
  for (int i = 0; i < MaxPrimes; ++i) {
    mpz_nextprime(p.Get(), p.Get());
    primes.push_back(mpz_get_ui(p.Get()));
  }
  uint64_t top = (uint64_t{1} << (BitsPerPrime + 1)) - 1;
  while (mpz_set_ui(p.Get(), top), mpz_probab_prime_p(p.Get(), 30) == 0) top -= 2;
  primes.push_back(top);
  return primes;
}

// x mod p by GMP, for any 128-bit x.
uint64_t GmpMod(TWide x, uint64_t p) {
  TMpz v;
  mpz_set_ui(v.Get(), High(x));
  mpz_mul_2exp(v.Get(), v.Get(), 64);
  mpz_add_ui(v.Get(), v.Get(), static_cast<uint64_t>(x));
  return mpz_fdiv_ui(v.Get(), p);
}

TEST(PrimeFieldTest, AgreesWithGmpAtTheEdges) {
  for (const uint64_t p : FieldPrimes()) {
    SCOPED_TRACE(p);
    const TField f(p);
    const uint64_t big = p - 1;
    const std::vector<uint64_t> operands = {0, 1, 2, p / 2, p - 2, p - 1};
    const TWide square = TWide{big} * big;
    // Reduce: around p and its square, the most products a sum adds (2^12),
    // the largest 128-bit value, and dividends just below (p - 1) * 2^64,
    // which need the rarest of the reduction's corrections.
    const std::vector<TWide> wide = {0,
                                     1,
                                     big,
                                     p,
                                     p + 1,
                                     TWide{p} * p,
                                     square,
                                     square + big,
                                     square << 12,
                                     ~TWide{0},
                                     Join(p, 0),
                                     Join(big, ~uint64_t{0}),
                                     Join(p - 2, ~uint64_t{0}),
                                     Join(p - 3, ~uint64_t{0})};
    for (const TWide x : wide)
      EXPECT_EQ(f.Reduce(x), GmpMod(x, p)) << High(x) << ":" << static_cast<uint64_t>(x);
    for (const uint64_t a : operands) {
      for (const uint64_t b : operands) {
        const uint64_t product = GmpMod(TWide{a} * b, p);
        EXPECT_EQ(f.Mul(a, b), product) << a << " * " << b;
        EXPECT_EQ(f.MulScaled(a, b, f.Scaled(b)), product) << a << " * " << b;
      }
      if (a != 0) {
        EXPECT_EQ(f.Mul(a, f.Inverse(a)), 1u) << a;
      }
    }
    // MulScaled takes any 64-bit multiplicand.
    for (const uint64_t w : operands)
      EXPECT_EQ(f.MulScaled(~uint64_t{0}, w, f.Scaled(w)), GmpMod(TWide{~uint64_t{0}} * w, p)) << w;
  }
}

// x^e mod a monic q of degree d, for every e up to past 3d by e products by
// x from 1, the literal way, and at far e by x^a x^(e - a), for degrees down
// to 1: the power starts from the monomial of its exponent's longest head
// below d.
TEST(PolynomialModTest, PowersOfXAgreeWithProductsByX) {
  const uint64_t p = FieldPrimes().front();
  const TField f(p);
  for (const std::size_t d : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{40}}) {
    SCOPED_TRACE(d);
    std::vector<uint64_t> q(d + 1);
    for (std::size_t k = 0; k < d; ++k) q[k] = (k * 0x9e3779b97f4a7c15ULL + 12345) % p;
    q[d] = 1;
    // The inverse series of the reversal of q, to d - 1 terms.
    std::vector<uint64_t> inverse(d, 0);
    inverse[0] = 1;
    for (std::size_t k = 1; k + 1 < d; ++k) {
      uint64_t sum = 0;
      for (std::size_t j = 1; j <= k; ++j) sum = f.Add(sum, f.Mul(q[d - j], inverse[k - j]));
      inverse[k] = f.Sub(0, sum);
    }
    std::vector<mp_limb_t> pack_a(4 * d + 4);
    std::vector<mp_limb_t> pack_b(4 * d + 4);
    std::vector<mp_limb_t> pack_out(8 * d + 8);
    std::vector<uint64_t> wide(2 * d + 2);
    std::vector<uint64_t> quotient(d + 1);
    std::vector<uint64_t> product(2 * d + 2);
    const TReduction mod_q{q.data(),
                           inverse.data(),
                           d,
                           {pack_a.data(), pack_b.data(), pack_out.data()},
                           wide.data(),
                           quotient.data(),
                           product.data()};
    std::vector<uint64_t> literal(d, 0);
    literal[0] = 1;
    std::vector<uint64_t> power(d);
    for (uint64_t e = 0; e <= 3 * d + 5; ++e) {
      PowerOfX(mod_q, f, e, power.data());
      EXPECT_EQ(power, literal) << e;
      TimesX(q.data(), d, f, literal.data());
    }
    std::vector<uint64_t> left(d);
    std::vector<uint64_t> right(d);
    for (const uint64_t e :
         {uint64_t{1} << 20 | 123, (uint64_t{1} << 33) - 1, (uint64_t{1} << 63) + 5}) {
      for (const uint64_t a : {uint64_t{7}, e / 3, e - d}) {
        PowerOfX(mod_q, f, a, left.data());
        PowerOfX(mod_q, f, e - a, right.data());
        MultiplyMod(mod_q, f, left.data(), right.data(), left.data());
        PowerOfX(mod_q, f, e, power.data());
        EXPECT_EQ(power, left) << e << " = " << a << " + " << e - a;
      }
    }
  }
}

// x with x = a (mod m) and x = b (mod n), 0 <= x < lcm(m, n), or -1.
int64_t SearchedCombination(int64_t a, int64_t m, int64_t b, int64_t n) {
  const int64_t lcm = std::lcm(m, n);
  for (int64_t x = a; x < lcm; x += m)
    if (x % n == b) return x;
  return -1;
}

TEST(ResidueCombinationTest, MatchesTheOneSolutionForModuliWithCommonFactors) {
  // Every pair of moduli up to 24 (coprime, sharing a factor, one dividing
  // the other, equal) and every pair of residues that agree modulo their gcd.
  for (int64_t m = 1; m <= 24; ++m) {
    for (int64_t n = 1; n <= 24; ++n) {
      const int64_t g = std::gcd(m, n);
      for (int64_t a = 0; a < m; ++a) {
        for (int64_t b = a % g; b < n; b += g) {
          ASSERT_EQ(Combine(a, m, b, n, g, std::lcm(m, n)), SearchedCombination(a, m, b, n))
              << a << " mod " << m << ", " << b << " mod " << n;
        }
      }
    }
  }
  // Far moduli, as the search meets them once the combined period passes
  // the word length: products of cycle lengths up to 2^40 with a cycle
  // length that shares a factor with them, at the largest residues.
  struct TFar {
    int64_t M;
    int64_t N;
  };
  const TFar far[] = {{int64_t{211} * 221 * 223 * 227, 442},
                      {int64_t{1} << 40, 1000},
                      {int64_t{997} * 991 * 983 * 977, 1994}};
  for (const TFar& c : far) {
    const int64_t g = std::gcd(c.M, c.N);
    const int64_t lcm = c.M / g * c.N;
    for (const int64_t a : {int64_t{0}, c.M - 1, c.M / 3}) {
      for (const int64_t b : {a % g, c.N - g + a % g}) {
        const int64_t x = Combine(a, c.M, b, c.N, g, lcm);
        EXPECT_TRUE(x >= 0 && x < lcm && x % c.M == a && x % c.N == b)
            << x << " for " << a << " mod " << c.M << ", " << b << " mod " << c.N;
      }
    }
  }
}

// Every slot's digits at the length, its history below SlotCount, and the total.
std::vector<TDigits> AllDigits(const TModularCounts& counts, const TSlotGraph& g) {
  std::vector<TDigits> all;
  all.reserve(2 * static_cast<std::size_t>(g.SlotCount) + 1);
  for (int32_t s = 0; s < g.SlotCount; ++s) all.push_back(counts.Slot(s));
  for (int64_t k = 0; k < g.SlotCount; ++k) all.push_back(counts.History(k));
  all.push_back(counts.Total());
  return all;
}

// Several lengths at once, alone and in batches continued one from the other, against
// one length at a time: the same digits of every slot, of the dead state
// below the slot count and of the total, and windows that reach the same largest value. The
// lengths' steps repeat, double and change; the windows start right after the
// length before, or later (on a chain of their own), or are empty.
TEST(ModularCountsTest, LengthsAtOnceAgreeWithOneAtATime) {
  static TSlotGraph g;
  BuildSlotGraph(SimpleChain({3, 4, 5}, 3), g);
  const int32_t dead = DeadSlot(g);
  ASSERT_GE(dead, 0);
  const std::vector<TModularCounts::TLength> lengths = {
      {20, 2},  {21, 1}, {22, 0},    {24, 2},      {28, 3},   {36, 3},
      {52, 16}, {84, 3}, {4000, 40}, {7916, 3916}, {7917, 1}, {Longest, 5}};
  const auto one = std::make_unique<TModularCounts>();
  const auto many = std::make_unique<TModularCounts>();
  // The first alone, as the doubling takes it, then full batches.
  for (std::size_t done = 0, batch = 1; done < lengths.size();
       done += batch, batch = std::min<std::size_t>(LengthBatch, lengths.size() - done)) {
    many->RunLengths(g, &lengths[done], static_cast<int>(batch), dead, MaxPrimes, done > 0);
    for (int j = 0; j < static_cast<int>(batch); ++j) {
      const TModularCounts::TLength& l = lengths[done + static_cast<std::size_t>(j)];
      SCOPED_TRACE(l.Length);
      one->Run(g, l.Length, dead, l.Window, MaxPrimes);
      many->Select(j);
      EXPECT_EQ(AllDigits(*many, g), AllDigits(*one, g));
      // The window's largest value, from the dead state's count at each of
      // its lengths, is reached, and one more is not.
      TMpz largest;
      TMpz value;
      for (int64_t at = l.Length - l.Window + 1; at <= l.Length; ++at) {
        one->ToMpz(one->WindowSlotAt(at), value.Get());
        if (mpz_cmp(value.Get(), largest.Get()) > 0) mpz_set(largest.Get(), value.Get());
      }
      const TDigits reached = many->DigitsOf(largest.Get());
      mpz_add_ui(largest.Get(), largest.Get(), 1);
      const TDigits above = many->DigitsOf(largest.Get());
      // Each look goes through the window once: the run is made again.
      const auto one_reaches = [&](const TDigits& bound) {
        one->Run(g, l.Length, dead, l.Window, MaxPrimes);
        return one->WindowReaches(bound);
      };
      const auto many_reach = [&](const TDigits& bound) {
        many->Select(j);
        return many->WindowReaches(bound);
      };
      EXPECT_EQ(one_reaches(reached), l.Window > 0);
      EXPECT_EQ(many_reach(reached), l.Window > 0);
      EXPECT_FALSE(one_reaches(above));
      EXPECT_FALSE(many_reach(above));
    }
  }
}

// A chain of cycles of 13 and 64..77 states, 1000 states in all, eight primes.
struct TChainRun {
  TChainRun() {
    std::vector<int32_t> lengths = {13};
    for (int32_t c = 64; c <= 77; ++c) lengths.push_back(c);
    BuildSlotGraph(SimpleChain(lengths), *Graph);
  }
  std::vector<TDigits> Run() const {
    Counts->Run(*Graph, Longest, DeadSlot(*Graph), 1, MaxPrimes);
    return AllDigits(*Counts, *Graph);
  }
  std::unique_ptr<TSlotGraph> Graph = std::make_unique<TSlotGraph>();
  std::unique_ptr<TModularCounts> Counts = std::make_unique<TModularCounts>();
};

TEST(ModularCountsThreadsTest, RefusedStartsLeaveTheSameDigits) {
  TChainRun chain;
  std::vector<TDigits> alone;
  {
    TFakeSys sys;
    sys.SetUsableCpus(1);
    alone = chain.Run();
    EXPECT_EQ(sys.ThreadStartCalls(), 0);
  }
  struct TCase {
    const char* Name;
    int Refused;  // the start refused (1-based), 0: none, -1: every one
    int Asked;    // the starts asked for: none after a refusal
  };
  const TCase cases[] = {
      {"none refused", 0, MaxPrimes - 1}, {"the first refused", 1, 1},
      {"the second refused", 2, 2},       {"the last refused", MaxPrimes - 1, MaxPrimes - 1},
      {"every one refused", -1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeSys sys;
    sys.SetUsableCpus(MaxPrimes);
    if (c.Refused > 0) sys.ScriptThreadStart(c.Refused, EAGAIN);
    if (c.Refused < 0) sys.FailThreadStarts(EAGAIN);
    EXPECT_EQ(chain.Run(), alone);
    EXPECT_EQ(sys.ThreadStartCalls(), c.Asked);
    if (c.Refused == 0) {
      std::printf("prime workers: at most %zu of %zu stack bytes used\n", sys.MostStackUsed(),
                  PrimeWorkerStack);
      EXPECT_GT(sys.MostStackUsed(), 0u);
      // Room for another compiler's frames, or a sanitizer's.
      EXPECT_LE(sys.MostStackUsed(), PrimeWorkerStack / 2);
    }
  }
}

// Several lengths at once on as many threads as primes leave the digits of
// one thread.
TEST(ModularCountsThreadsTest, LengthsAtOnceOnThreadsLeaveTheDigitsOfOneThread) {
  TChainRun chain;
  const std::array<TModularCounts::TLength, 2> lengths = {{{Longest - 9, 4}, {Longest, 3}}};
  const auto digits = [&](int cpus) {
    TFakeSys sys;
    sys.SetUsableCpus(cpus);
    chain.Counts->RunLengths(*chain.Graph, lengths.data(), 2, DeadSlot(*chain.Graph), MaxPrimes,
                             false);
    std::vector<TDigits> all;
    for (int j = 0; j < 2; ++j) {
      chain.Counts->Select(j);
      const std::vector<TDigits> at = AllDigits(*chain.Counts, *chain.Graph);
      all.insert(all.end(), at.begin(), at.end());
    }
    return all;
  };
  EXPECT_EQ(digits(MaxPrimes), digits(1));
}

}  // namespace
}  // namespace lexcount::engine
