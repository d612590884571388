// Exact counts of a polynomially growing slot graph at single far lengths,
// modulo a few primes.
//
// In polynomial growth the slot matrix M is block triangular with blocks [0]
// (a single slot) and cycle permutations, so its characteristic polynomial is
// chi(x) = x^t * prod over cycle groups (x^c - 1), of degree SlotCount, and
// chi(M) = 0 (Cayley-Hamilton). With x^L mod chi = sum_k r_k x^k, every count
// at L is sum_k r_k count(k): the powers of x by squaring, the counts below
// SlotCount from stepping modulo the prime, and the counts of one slot at
// consecutive lengths from multiplying by x once more. Polynomials are
// multiplied as integers by GMP (Kronecker substitution). Primes lie just
// above 2^57; with enough of them, the mixed-radix digits (Garner) give each value
// exactly, and comparing digits from the top compares values.
#ifndef LEXCOUNT_ENGINE_MODULAR_COUNTS_H_
#define LEXCOUNT_ENGINE_MODULAR_COUNTS_H_

#include <gmp.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/slot_graph.h"

namespace lexcount::engine {

inline constexpr int MaxPrimes = 12;     // 12 * 57 bits: n times the square of the capacity
inline constexpr int BitsPerPrime = 57;  // primes lie in 2^57..2^58
// The dead state's window is worked through in chunks of this many lengths;
// its whole length is bounded by work, WindowWork length-slots.
inline constexpr int64_t WindowChunk = 4096;
inline constexpr int64_t WindowWork = int64_t{1} << 24;
// The stack of a thread that works through primes: the polynomial reduction
// keeps two rows of coefficients on it, and GMP's multiplication its scratch.
// At the most slots the workers used at most 36 KiB in the Debug, Release and
// sanitizer builds, which engine_modular_counts_test measures and holds below
// half of this; GMP built with other thresholds may take more.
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

// A value given by its mixed-radix digits over the primes in use.
using TDigits = std::array<uint64_t, MaxPrimes>;

class TModularCounts {
 public:
  // For graphs of up to `slots` slots and `edges` edges.
  explicit TModularCounts(int32_t slots = MaxSlots, int32_t edges = MaxEdges);
  ~TModularCounts();
  TModularCounts(const TModularCounts&) = delete;
  TModularCounts& operator=(const TModularCounts&) = delete;

  // Counts of every slot at `length` (>= 0), and of `window_slot` (or -1) at
  // the lengths below SlotCount, modulo `primes` (<= MaxPrimes) primes; the
  // `window` (<= length + 1) lengths ending at `length` are left to
  // WindowReaches. The graph must be polynomial.
  void Run(const TSlotGraph& graph, int64_t length, int32_t window_slot, int64_t window,
           int primes);

  // The values, exact when below the product of the primes.
  TDigits Slot(int32_t slot) const;
  TDigits History(int64_t k) const;  // window_slot at length k < SlotCount
  TDigits Total() const;             // the counted slots at `length`
  // Whether window_slot's count at some length of the window is at least
  // `bound` (all of them exact). Goes through the window once.
  bool WindowReaches(const TDigits& bound);

  // After a Run with the dead state as window_slot and length >= SlotCount -
  // 1 + every cycle's length: the dead state's count split by the length c of
  // the first cycle on its walks (the walks of length L >= SlotCount into the
  // dead state each meet a cycle, and the walks whose first cycle has length c
  // never become fewer c lengths later), at the last c lengths up to `length`.
  // Classes are numbered 0..FirstCycleClasses() - 1.
  int32_t FirstCycleClasses();
  int32_t ClassLength(int32_t k) const { return ClassLength_[static_cast<std::size_t>(k)]; }
  // The class's count at `length` - c + 1 + i, i < c.
  TDigits ClassValue(int32_t k, int32_t i) const;
  // The window slot's count at any length >= 0 (after Run).
  TDigits WindowSlotAt(int64_t length);

  // The digits of v < the product of the primes, and comparison of digits.
  TDigits DigitsOf(mpz_srcptr v) const;
  static bool Less(const TDigits& a, const TDigits& b);
  void ToMpz(const TDigits& d, mpz_ptr out) const;

 private:
  void RunPrime(int index);
  void WindowChunkPrime(int index, int64_t lengths);
  void ClassesPrime(int index);
  void ProbePrime(int index);
  template <typename F>
  void ForEachPrime(const F& f) const;
  TDigits Garner(const std::array<uint64_t, MaxPrimes>& residues) const;

  struct TWork;
  std::unique_ptr<TWork> Work_;  // the counts and rows per prime, the in-edges they share
  const TSlotGraph* Graph_ = nullptr;
  int64_t Length_ = 0;
  int32_t WindowSlot_ = 0;  // set by Run
  int64_t Window_ = 0;
  int Primes_ = 0;
  std::array<uint64_t, MaxPrimes> Prime_{};
  std::array<uint64_t, MaxPrimes> Inverse_{};  // (p_0 ... p_{i-1})^-1 mod p_i
  // The first-cycle classes: per class its cycle length and where its values
  // start in a prime's row of ClassAt_.
  // 1 + 2 + ... + 45 > MaxSlots: at most 44 distinct cycle lengths.
  std::array<int32_t, 45> ClassLength_{};
  std::array<int32_t, 45> ClassBegin_{};
  std::size_t Classes_ = 0;
  std::array<bool, MaxSlots> Before_{};  // slot -> single slot reached from the start with no
                                         // cycle before it
  int64_t ClassStart_ = 0;  // the length by which every walk has entered its first cycle
  std::array<uint64_t, MaxPrimes> Probe_{};  // per prime: WindowSlotAt's residue
  int64_t ProbeLength_ = 0;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_MODULAR_COUNTS_H_
