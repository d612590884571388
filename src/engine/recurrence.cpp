// The bound, the polynomial power and the Chinese remaindering of the
// recurrence; see recurrence.h.
#include "engine/recurrence.h"

#include <algorithm>
#include <numeric>

namespace lexcount::engine {
namespace {

__extension__ using TWide = unsigned __int128;  // products of two residues below 2^62

// Sums of products modulo p, reduced every 15 terms: 15 products below 2^124
// plus a residue stay below 2^128.
class TAccumulator {
 public:
  explicit TAccumulator(uint64_t prime) : Prime_(prime) {}
  void Add(uint64_t a, uint64_t b) {
    Sum_ += TWide{a} * b;
    if (++Terms_ == 15) {
      Sum_ %= Prime_;
      Terms_ = 0;
    }
  }
  uint64_t Value() const { return static_cast<uint64_t>(Sum_ % Prime_); }

 private:
  uint64_t Prime_;
  TWide Sum_ = 0;
  int Terms_ = 0;
};

constexpr std::size_t PolySize = 2 * static_cast<std::size_t>(MaxSlots);

// a (degree h) mod the monic polynomial of degree n whose lower coefficients,
// negated mod p, are neg[0..n-1]: out[0..n-1]. out may not alias a.
void Reduce(const uint64_t* a, std::size_t h, const uint64_t* neg, std::size_t n, uint64_t p,
            uint64_t* out) {
  if (h < n) {
    std::copy_n(a, h + 1, out);
    std::fill(out + h + 1, out + n, 0);
    return;
  }
  // a = q * chi + r: the quotient from the top, each coefficient a dot product
  // of the ones above it with chi.
  static std::array<uint64_t, PolySize> q;
  const std::size_t qdeg = h - n;
  for (std::size_t m = qdeg + 1; m-- > 0;) {
    TAccumulator acc(p);
    acc.Add(a[m + n], 1);
    for (std::size_t i = m + 1; i <= qdeg; ++i) acc.Add(q[i], neg[m + n - i]);
    q[m] = acc.Value();
  }
  for (std::size_t k = 0; k < n; ++k) {
    TAccumulator acc(p);
    acc.Add(a[k], 1);
    for (std::size_t i = 0; i <= std::min(qdeg, k); ++i) acc.Add(q[i], neg[k - i]);
    out[k] = acc.Value();
  }
}

// Cycle lengths and the trivial groups, as factors of chi.
std::size_t NegatedCharacteristic(const TSlotGraph& g, uint64_t p, uint64_t* neg) {
  static std::array<uint64_t, PolySize> chi;
  std::size_t deg = 0;
  chi[0] = 1;
  int64_t trivial = 0;
  for (int32_t c = 0; c < g.GroupCount; ++c) {
    const auto len = static_cast<std::size_t>(g.CycleLength[static_cast<std::size_t>(c)]);
    if (len == 0) {
      ++trivial;
      continue;
    }
    // chi *= x^len - 1, in place from the top.
    for (std::size_t k = deg + len + 1; k-- > 0;) {
      const uint64_t up = k >= len ? chi[k - len] : 0;
      const uint64_t down = k <= deg ? chi[k] : 0;
      chi[k] = up >= down ? up - down : up + (p - down);
    }
    deg += len;
  }
  // chi *= x^trivial.
  const auto t = static_cast<std::size_t>(trivial);
  for (std::size_t k = deg + t + 1; k-- > 0;) chi[k] = k >= t ? chi[k - t] : 0;
  deg += t;
  for (std::size_t k = 0; k < deg; ++k) neg[k] = chi[k] == 0 ? 0 : p - chi[k];
  return deg;
}

}  // namespace

bool BoundBelowCapacity(const TSlotGraph& g, int64_t word_length, const uint32_t* capacity,
                        std::size_t capacity_digits, mpz_ptr total_bound) {
  const auto n = static_cast<std::size_t>(g.SlotCount);
  // Routes: in[x] counts (with letter weights) the routes that enter x's group
  // at x; reach[x] those that can end at x. In a cycle every entry reaches
  // every slot, the turns being left to the length.
  static std::array<TMpz, MaxSlots> in;
  static std::array<TMpz, MaxSlots> reach;
  std::array<int16_t, MaxSlots> by_group{};
  std::iota(by_group.begin(), by_group.begin() + static_cast<std::ptrdiff_t>(n), int16_t{0});
  std::stable_sort(by_group.begin(), by_group.begin() + static_cast<std::ptrdiff_t>(n),
                   [&](int16_t a, int16_t b) {
                     return g.Group[static_cast<std::size_t>(a)] <
                            g.Group[static_cast<std::size_t>(b)];
                   });
  for (std::size_t s = 0; s < n; ++s) mpz_set_ui(in[s].Get(), 0);
  mpz_set_ui(in[0].Get(), 1);
  TMpz entered;
  for (std::size_t k = 0; k < n;) {
    const int16_t group = g.Group[static_cast<std::size_t>(by_group[k])];
    std::size_t end = k;
    while (end < n && g.Group[static_cast<std::size_t>(by_group[end])] == group) ++end;
    const bool cycle = g.CycleLength[static_cast<std::size_t>(group)] > 0;
    mpz_set_ui(entered.Get(), 0);
    for (std::size_t i = k; i < end; ++i)
      mpz_add(entered.Get(), entered.Get(), in[static_cast<std::size_t>(by_group[i])].Get());
    for (std::size_t i = k; i < end; ++i) {
      const auto s = static_cast<std::size_t>(by_group[i]);
      mpz_set(reach[s].Get(), cycle ? entered.Get() : in[s].Get());
    }
    // Groups are numbered topologically: every edge leaving the group goes to
    // a group not yet processed.
    for (std::size_t i = k; i < end; ++i) {
      const auto s = static_cast<std::size_t>(by_group[i]);
      for (int32_t e = g.EdgeBegin[s]; e < g.EdgeBegin[s + 1]; ++e) {
        const auto t = static_cast<std::size_t>(g.EdgeTarget[static_cast<std::size_t>(e)]);
        if (g.Group[t] == group) continue;
        mpz_addmul_ui(in[t].Get(), reach[s].Get(),
                      static_cast<unsigned long>(g.EdgeWeight[static_cast<std::size_t>(e)]));
      }
    }
    k = end;
  }

  TMpz binomial;
  mpz_bin_uiui(binomial.Get(), static_cast<unsigned long>(word_length + g.Depth),
               static_cast<unsigned long>(g.Depth));
  TMpz cap;
  ImportDigits(capacity, capacity_digits, cap.Get());
  TMpz slot_bound;
  mpz_set_ui(total_bound, 0);
  for (std::size_t s = 0; s < n; ++s) {
    mpz_mul(slot_bound.Get(), reach[s].Get(), binomial.Get());
    if (mpz_cmp(slot_bound.Get(), cap.Get()) >= 0) return false;
    if (g.Counted[s]) mpz_add(total_bound, total_bound, slot_bound.Get());
  }
  // Strictly above every total: the CRT range must exceed the value itself.
  mpz_add_ui(total_bound, total_bound, 1);
  return mpz_cmp(total_bound, cap.Get()) <= 0;
}

void PowerModCharacteristic(const TSlotGraph& g, uint64_t power, uint64_t prime, uint64_t* coef) {
  static std::array<uint64_t, PolySize> neg;
  static std::array<uint64_t, PolySize> square;
  const std::size_t n = NegatedCharacteristic(g, prime, neg.data());
  std::fill(coef, coef + n, 0);
  coef[0] = 1;
  for (int bit = 63; bit >= 0; --bit) {
    if (power >> bit == 0) continue;
    // coef = coef^2 mod chi
    const std::size_t h = 2 * n - 2;
    for (std::size_t k = 0; k <= h; ++k) {
      TAccumulator acc(prime);
      const std::size_t lo = k >= n ? k - n + 1 : 0;
      const std::size_t hi = std::min(k, n - 1);
      for (std::size_t i = lo; i <= hi; ++i) acc.Add(coef[i], coef[k - i]);
      square[k] = acc.Value();
    }
    Reduce(square.data(), h, neg.data(), n, prime, coef);
    if ((power >> bit & 1) != 0) {
      // coef = coef * x mod chi
      square[0] = 0;
      std::copy_n(coef, n, square.data() + 1);
      Reduce(square.data(), n, neg.data(), n, prime, coef);
    }
  }
}

bool TotalFromRecurrence(const TSlotGraph& g, int64_t word_length, const TMpz* totals,
                         mpz_srcptr total_bound, mpz_ptr out) {
  const auto n = static_cast<std::size_t>(g.SlotCount);
  static std::array<uint64_t, PolySize> coef;
  TMpz modulus;
  TMpz prime;
  TMpz step;
  mpz_set_ui(modulus.Get(), 1);
  mpz_set_ui(out, 0);
  // Primes just above 2^61, until their product exceeds the bound.
  mpz_setbit(prime.Get(), 61);
  while (mpz_cmp(modulus.Get(), total_bound) < 0) {
    mpz_nextprime(prime.Get(), prime.Get());
    const uint64_t p = mpz_get_ui(prime.Get());
    PowerModCharacteristic(g, static_cast<uint64_t>(word_length), p, coef.data());
    TAccumulator acc(p);
    for (std::size_t k = 0; k < n; ++k) acc.Add(coef[k], mpz_fdiv_ui(totals[k].Get(), p));
    const uint64_t residue = acc.Value();
    // Garner: out += modulus * ((residue - out) / modulus mod p).
    const uint64_t have = mpz_fdiv_ui(out, p);
    const uint64_t diff = residue >= have ? residue - have : residue + (p - have);
    mpz_set_ui(step.Get(), mpz_fdiv_ui(modulus.Get(), p));
    mpz_invert(step.Get(), step.Get(), prime.Get());
    mpz_mul_ui(step.Get(), step.Get(), diff);
    mpz_fdiv_r(step.Get(), step.Get(), prime.Get());
    mpz_addmul(out, modulus.Get(), step.Get());
    mpz_mul(modulus.Get(), modulus.Get(), prime.Get());
  }
  return mpz_cmp(out, total_bound) < 0;
}

}  // namespace lexcount::engine
