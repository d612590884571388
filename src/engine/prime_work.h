// Work modulo a few primes: arithmetic modulo one prime, the primes just above
// 2^57 and the exact values from their residues (Garner's mixed-radix digits,
// which compare from the top as the values do), and the driver that runs the
// primes side by side on threads.
#ifndef LEXCOUNT_ENGINE_PRIME_WORK_H_
#define LEXCOUNT_ENGINE_PRIME_WORK_H_

#include <gmp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/slot_graph.h"
#include "rt/sys.h"

namespace lexcount::engine {

inline constexpr int BitsPerPrime = 57;  // primes lie in 2^57..2^58

// The stack of a thread that works through primes: modular_counts.cpp's
// reduction keeps two rows of coefficients on it, and GMP's multiplication
// its scratch. At the most slots the workers used at most 36 KiB in the
// Debug, Release and sanitizer builds, which engine_modular_counts_test
// measures and holds below half of this; GMP built with other thresholds may
// take more.
inline constexpr std::size_t PrimeWorkerStack = std::size_t{256} << 10;

__extension__ using TWide = unsigned __int128;

// The halves of a 128-bit value, and one from its halves (cppcheck takes the
// type for 64 bits wide).
inline uint64_t High(TWide x) {
  // cppcheck-suppress shiftTooManyBits
  return static_cast<uint64_t>(x >> 64);
}
inline TWide Join(uint64_t high, uint64_t low) {
  // cppcheck-suppress shiftTooManyBits
  return TWide{high} << 64 | low;
}

// Arithmetic modulo one prime below 2^58: a product of two residues is below
// 2^116, so sums of up to 2^12 of them stay inside 128 bits. Reduction
// divides by the normalised prime with a precomputed reciprocal (Moller and
// Granlund, "Improved division by invariant integers", 2011, algorithm 4);
// Reduce takes any 128-bit value, MulScaled a b below 2^64 and a w below p.
class TField {
 public:
  explicit TField(uint64_t p)
      : P_(p),
        Shift_(std::countl_zero(p)),
        D_(p << Shift_),
        V_(static_cast<uint64_t>(~TWide{0} / D_)) {}
  uint64_t P() const { return P_; }
  uint64_t Reduce(TWide a) const {
    uint64_t hi = High(a);
    const auto lo = static_cast<uint64_t>(a);
    if (hi >= P_) hi = Step(hi >> (64 - Shift_), hi << Shift_) >> Shift_;
    return Step(hi << Shift_ | lo >> (64 - Shift_), lo << Shift_) >> Shift_;
  }
  uint64_t Mul(uint64_t a, uint64_t b) const { return Reduce(TWide{a} * b); }
  uint64_t Add(uint64_t a, uint64_t b) const { return a + b >= P_ ? a + b - P_ : a + b; }
  uint64_t Sub(uint64_t a, uint64_t b) const { return a >= b ? a - b : a + (P_ - b); }
  uint64_t Inverse(uint64_t a) const {
    uint64_t result = 1;
    for (uint64_t e = P_ - 2; e != 0; e >>= 1, a = Mul(a, a))
      if ((e & 1) != 0) result = Mul(result, a);
    return result;
  }
  // b * w mod p for a fixed w, with Shoup's precomputed floor(w * 2^64 / p).
  uint64_t Scaled(uint64_t w) const { return static_cast<uint64_t>(Join(w, 0) / P_); }
  uint64_t MulScaled(uint64_t b, uint64_t w, uint64_t scaled) const {
    const uint64_t q = High(TWide{scaled} * b);
    const uint64_t r = b * w - q * P_;
    return r >= P_ ? r - P_ : r;
  }

 private:
  // (u1:u0) mod D_ for u1 < D_, both normalised.
  uint64_t Step(uint64_t u1, uint64_t u0) const {
    const TWide q = TWide{V_} * u1 + Join(u1, u0);
    uint64_t q1 = High(q) + 1;
    uint64_t r = u0 - q1 * D_;
    if (r > static_cast<uint64_t>(q)) r += D_;
    if (r >= D_) r -= D_;
    return r;
  }

  uint64_t P_;
  int Shift_;
  uint64_t D_;
  uint64_t V_;  // floor((2^128 - 1) / D_) - 2^64
};

// A GMP integer with a lifetime.
class TMpz {
 public:
  TMpz() { mpz_init(V_); }
  ~TMpz() { mpz_clear(V_); }
  TMpz(const TMpz&) = delete;
  TMpz& operator=(const TMpz&) = delete;
  mpz_ptr Get() { return V_; }
  mpz_srcptr Get() const { return V_; }

 private:
  mpz_t V_;
};

// The first primes above 2^(BitsPerPrime), up to N of them, and the values
// whose residues modulo them are given, as their mixed-radix digits.
template <std::size_t N>
class TPrimes {
 public:
  using TDigits = std::array<uint64_t, N>;

  // Takes the first `count` (1..N) primes.
  void Choose(int count) {
    Count_ = count;
    TMpz p;
    mpz_setbit(p.Get(), BitsPerPrime);
    for (int i = 0; i < count; ++i) {
      mpz_nextprime(p.Get(), p.Get());
      Prime_[Index(i)] = mpz_get_ui(p.Get());
      const TField f(Prime_[Index(i)]);
      uint64_t product = 1;
      for (int j = 0; j < i; ++j) product = f.Mul(product, Prime_[Index(j)]);
      Inverse_[Index(i)] = f.Inverse(product);
    }
  }
  int Count() const { return Count_; }
  uint64_t P(std::size_t i) const { return Prime_[i]; }

  // The digits of the value below the product of the primes with these residues.
  TDigits Garner(const std::array<uint64_t, N>& residues) const {
    TDigits d{};
    for (int i = 0; i < Count_; ++i) {
      const TField f(Prime_[Index(i)]);
      uint64_t have = 0;  // the digits so far, as a value modulo p
      for (int j = i; j-- > 0;)
        have = f.Add(f.Mul(have, Prime_[Index(j)] % f.P()), d[Index(j)] % f.P());
      d[Index(i)] = f.Mul(f.Sub(residues[Index(i)], have), Inverse_[Index(i)]);
    }
    return d;
  }
  // The digits of v < the product of the primes, and comparison of digits.
  TDigits DigitsOf(mpz_srcptr v) const {
    TDigits d{};
    TMpz rest;
    mpz_set(rest.Get(), v);
    for (int i = 0; i < Count_; ++i)
      d[Index(i)] =
          mpz_fdiv_q_ui(rest.Get(), rest.Get(), static_cast<unsigned long>(Prime_[Index(i)]));
    return d;
  }
  static bool Less(const TDigits& a, const TDigits& b) {
    for (std::size_t k = N; k-- > 0;)
      if (a[k] != b[k]) return a[k] < b[k];
    return false;
  }
  void ToMpz(const TDigits& d, mpz_ptr out) const {
    mpz_set_ui(out, 0);
    for (int i = Count_; i-- > 0;) {
      mpz_mul_ui(out, out, static_cast<unsigned long>(Prime_[Index(i)]));
      mpz_add_ui(out, out, static_cast<unsigned long>(d[Index(i)]));
    }
  }

 private:
  int Count_ = 0;
  std::array<uint64_t, N> Prime_{};
  std::array<uint64_t, N> Inverse_{};  // (p_0 ... p_{i-1})^-1 mod p_i
};

// A prime's work, in n (n + edges) steps, from which it gets a thread.
inline constexpr int64_t PrimeThreadWork = int64_t{1} << 16;

// The threads ForEachPrime<N, MaxThreads> takes for `primes` primes of a run
// on `graph`: one when a prime's work is not worth a thread's start.
template <std::size_t MaxThreads>
int PrimeThreads(const TSlotGraph& graph, int primes) {
  const int64_t work = graph.SlotCount * (int64_t{graph.SlotCount} + graph.EdgeCount);
  return work < PrimeThreadWork
             ? 1
             : std::clamp(rt::SysUsableCpus(), 1, std::min(primes, static_cast<int>(MaxThreads)));
}

// Runs f(prime, thread) for each of `primes` (<= N) primes of a run on
// `graph`, which are independent: this thread and, when a prime's work (a few
// times n (n + edges) steps) is worth a thread's start, up to one worker per
// further prime, at most MaxThreads threads in
// all (and at most `most`), take them one at a time. `thread` numbers the
// threads from 0, for rows of their own. A worker the system does not start
// leaves its primes to the others, with the same results; what a prime throws
// is thrown once all are done.
template <std::size_t N, std::size_t MaxThreads, typename F>
void ForEachPrime(const TSlotGraph& graph, int primes, const F& f,
                  int most = static_cast<int>(MaxThreads)) {
  std::array<std::exception_ptr, N> failed{};
  std::atomic<int> next{0};
  std::atomic<int> threads_in{0};
  auto take_primes = [&] {
    const int thread = threads_in.fetch_add(1);
    for (int k = next.fetch_add(1); k < primes; k = next.fetch_add(1)) {
      try {
        f(k, thread);
      } catch (...) {
        failed[Index(k)] = std::current_exception();
      }
    }
  };
  using TTake = decltype(take_primes);
  {
    const int threads = std::min(PrimeThreads<MaxThreads>(graph, primes), most);
    // Joined as the block ends.
    std::array<rt::TSysThread, MaxThreads - 1> workers;
    for (int k = 1; k < threads; ++k) {
      const auto body = [](void* take) { (*static_cast<TTake*>(take))(); };
      if (workers[Index(k - 1)].Start(body, &take_primes, PrimeWorkerStack) != 0) break;
    }
    take_primes();
  }
  for (const auto& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_PRIME_WORK_H_
