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
#include <cstdint>
#include <memory>

#include "engine/slot_graph.h"

namespace lexcount::engine {

inline constexpr int MaxPrimes = 8;      // 8 * 57 bits: the capacity of 99 digits with room
inline constexpr int BitsPerPrime = 57;  // primes lie in 2^57..2^58
// The dead state's window is worked through in chunks of this many lengths;
// its whole length is bounded by work, WindowWork length-slots.
inline constexpr int64_t WindowChunk = 4096;
inline constexpr int64_t WindowWork = int64_t{1} << 24;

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

  // The digits of v < the product of the primes, and comparison of digits.
  TDigits DigitsOf(mpz_srcptr v) const;
  static bool Less(const TDigits& a, const TDigits& b);
  void ToMpz(const TDigits& d, mpz_ptr out) const;

 private:
  void RunPrime(int index);
  void WindowChunkPrime(int index, int64_t lengths);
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
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_MODULAR_COUNTS_H_
