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
// multiplied as integers by GMP (Kronecker substitution, polynomial_mod.h).
// Primes lie just above 2^57; with enough of them, the mixed-radix digits
// (Garner, prime_work.h) give each value exactly, and comparing digits from
// the top compares values.
#ifndef LEXCOUNT_ENGINE_MODULAR_COUNTS_H_
#define LEXCOUNT_ENGINE_MODULAR_COUNTS_H_

#include <gmp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/prime_work.h"
#include "engine/slot_graph.h"

namespace lexcount::engine {

inline constexpr int MaxPrimes = 12;  // 12 * 57 bits: n times the square of the capacity
// The dead state's window is worked through in chunks of this many lengths;
// its whole length is bounded by work, WindowWork length-slots.
inline constexpr int64_t WindowChunk = 4096;
inline constexpr int64_t WindowWork = int64_t{1} << 24;
// Lengths that RunLengths works on at once: per prime and length, the power
// of x, the counts' weighted sums in 128 bits and the window's first power,
// in the rows of a batch of first-cycle classes.
inline constexpr int LengthBatch = 4;

// A value given by its mixed-radix digits over the primes in use.
using TDigits = TPrimes<MaxPrimes>::TDigits;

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

  // A length and the window ending at it, for RunLengths.
  struct TLength {
    int64_t Length;
    int64_t Window;
  };
  // As Run at each of `count` (1..LengthBatch) increasing lengths, each with
  // its window, for one window slot and number of primes: the counts below
  // the slot count stepped once for all of them, and x^length mod chi along
  // one chain of products, continued from the previous call's last length
  // when `more` (same graph, window slot and primes; lengths still
  // increasing). Select(j) then makes the j-th the run's length. The
  // classes work in the rows of the lengths: FirstCycleClasses is asked for
  // a batch of one length only, and no later length has a window.
  void RunLengths(const TSlotGraph& graph, const TLength* lengths, int count, int32_t window_slot,
                  int primes, bool more);
  void Select(int j);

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
  TDigits DigitsOf(mpz_srcptr v) const { return Basis_.DigitsOf(v); }
  static bool Less(const TDigits& a, const TDigits& b) { return TPrimes<MaxPrimes>::Less(a, b); }
  void ToMpz(const TDigits& d, mpz_ptr out) const { Basis_.ToMpz(d, out); }

 private:
  void RunPrime(int index);
  void LengthsPrime(int index);
  void WeightedCounts(int index, const uint64_t* const* weights, int count, TWide* sums,
                      uint64_t* const* results);
  void WindowChunkPrime(int index, int64_t lengths);
  void ClassesPrime(int index);
  void ProbePrime(int index);

  struct TWork;
  std::unique_ptr<TWork> Work_;  // the counts and rows per prime, the in-edges they share
  const TSlotGraph* Graph_ = nullptr;
  int64_t Length_ = 0;
  int32_t WindowSlot_ = 0;  // set by Run
  int64_t Window_ = 0;
  TPrimes<MaxPrimes> Basis_;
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
  // RunLengths: its lengths, and per prime the exponents of its chain of
  // powers (-1: not started; the stride 0: none).
  std::array<TLength, LengthBatch> Lengths_{};
  int LengthCount_ = 0;
  std::array<int64_t, MaxPrimes> PowerAt_{};
  std::array<int64_t, MaxPrimes> OffsetAt_{};
  std::array<int64_t, MaxPrimes> StrideOf_{};
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_MODULAR_COUNTS_H_
