// Exact counts of any slot graph at one far length, modulo a few primes, with
// a chain of doublings that bounds how large they can be.
//
// Per prime p, the counts c(L) = M^L c(0) satisfy one recurrence: a monic q
// with q(M) c(0) = 0 mod p, the minimal polynomial of a random projection of
// them (Berlekamp-Massey on 2n terms), checked on every slot by stepping
// sum_k q_k c(k). Then every count at L, and every sequence taken from them
// by a fixed linear map, is sum_k r_k (its value at k) with x^L mod q =
// sum_k r_k x^k. Besides the counts at the length, this gives the dead
// state's counts over a window ending there, and the chain F(t0 2^i) of
// F(t) = sum over the slots and over j < n of the counts at t + j, which is
// submultiplicative (docs/counting-engine.md, section 2.8), or instead of the
// window the dead state's entry classes at their last lengths, from a
// recurrence of their own, checked on each. The primes are stepped side by
// side in groups, one pass over the edges for a group, each residue the one
// a prime alone gives. Products of polynomials and their reduction are
// polynomial_mod.h's.
#ifndef LEXCOUNT_ENGINE_GROWING_COUNTS_H_
#define LEXCOUNT_ENGINE_GROWING_COUNTS_H_

#include <gmp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/prime_work.h"
#include "engine/slot_graph.h"

namespace lexcount::engine {

// 13 primes above 2^57 hold n^4 cap^2 for n <= 1001 slots and 99 digits.
inline constexpr int MaxGrowthPrimes = 13;
inline constexpr int MaxDoublings = 40;
// Threads that run groups of primes at once: each works in rows of about 17 n
// words, and steps its group in the group's lanes.
inline constexpr int MaxGrowthWorkers = 7;
// The dead state's window is worked through in chunks of this many lengths.
inline constexpr int64_t GrowthChunk = 1024;
// Classes of the dead state's walks by where they first enter a group with a
// closed walk, when the lcm of those groups' shortest closed walks is past
// the window: at most this many (each takes 2 n words per lane and 2 n per
// prime).
inline constexpr int MaxEntryClasses = 8;
// Past that many, the classes whose lengths have the least lcm (up to the
// slot count) merge, from at most this many.
inline constexpr std::size_t MaxSplitClasses = 64;
// Threads that run primes at once with the entry classes.
inline constexpr int MaxEntryWorkers = 5;
static_assert(MaxEntryWorkers <= MaxGrowthWorkers);
// A worker steps a group of up to MaxLanes primes side by side, one pass over
// the edges for all of them; the groups of all workers at once hold at most
// LanesAtOnce primes, each lane taking about 31 n words.
inline constexpr int MaxLanes = 4;
inline constexpr int LanesAtOnce = 8;
static_assert(LanesAtOnce >= MaxLanes);

using TGrowthDigits = TPrimes<MaxGrowthPrimes>::TDigits;

// What the entry classes tell of the dead state's counts from the slot count
// up to the word length.
enum class TDeadVerdict {
  Reaches,  // one of them, among the last lengths, is at least the bound
  Below,    // every one is below the bound
  Open,     // neither is shown
};

// The walks into the dead state split by the slot where they first enter a
// group with a closed walk (an entry), the entries whose shortest closed walk
// l divides a class's length L put in that class: from the slot count on, a
// class's count never decreases over L lengths.
struct TEntryClasses {
  int Count = 0;
  std::array<int64_t, MaxEntryClasses> Length{};
  int64_t Longest = 0;  // the largest Length
  int64_t Spread = 0;   // the sum of the Lengths
  // The length from which every walk from the start has met an entry.
  int64_t Arrived = 0;
  int32_t Dead = -1;
  std::array<int8_t, MaxSlots> ClassOf{};  // per slot: its class if an entry, else -1
  std::array<bool, MaxSlots> Closed{};     // per slot: in a group with a closed walk
};

// Primes whose product passes n^4 2^(2 capacity_bits), for n slots
// (bit_width(n) bits each).
constexpr int GrowthPrimes(int capacity_bits, int64_t slots) {
  const int64_t bits = 2 * int64_t{capacity_bits} +
                       4 * static_cast<int64_t>(std::bit_width(static_cast<uint64_t>(slots)));
  return static_cast<int>((bits + BitsPerPrime - 1) / BitsPerPrime);
}

class TGrowingCounts {
 public:
  // For graphs of up to `slots` slots and `edges` edges.
  TGrowingCounts(int32_t slots, int32_t edges);
  ~TGrowingCounts();
  TGrowingCounts(const TGrowingCounts&) = delete;
  TGrowingCounts& operator=(const TGrowingCounts&) = delete;

  // Splits the walks into `dead` by their entries (TEntryClasses); false when
  // there are more than MaxEntryClasses classes and no two more merge.
  bool SplitByEntries(const TSlotGraph& graph, int32_t dead);
  const TEntryClasses& Classes() const { return Classes_; }

  // Modulo `primes` (<= MaxGrowthPrimes) primes: the counts of every slot at
  // `length`, F(t0 2^i) for i = 1..doublings (<= MaxDoublings), and the
  // `window` lengths ending at `length` of `window_slot` (or -1), left to
  // WindowReaches; with `by_entries`, instead, the classes of the last
  // SplitByEntries at their last lengths up to `length` and before the
  // dead state's `window` lengths (at least the longest class) ending there,
  // left to EntriesReach. False when some prime found no checked recurrence.
  bool Run(const TSlotGraph& graph, int64_t t0, int doublings, int64_t length, int32_t window_slot,
           int64_t window, int primes, bool by_entries = false);

  // The values, exact when below the product of the primes.
  TGrowthDigits Slot(int32_t slot) const;
  TGrowthDigits Doubled(int i) const;  // F(t0 2^i), 1 <= i <= doublings
  // Whether the window slot's count at some length of the window is at least
  // `bound` (all of them exact).
  bool WindowReaches(const TGrowthDigits& bound);
  // Whether the dead state's count at some length from the slot count up to
  // the length reaches `bound` (below the product of the primes), from the
  // exact counts of the classes at their last Length lengths: Reaches when
  // the dead state's does at one of the last Longest lengths, Below when the
  // classes' largest counts there add up to less than `bound`; otherwise
  // from the dead state's exact counts over the window of Run (Reaches), and
  // before it the classes' largest counts at their last lengths before it
  // (Below when they add up to less than `bound`, or when the window holds
  // every length from the slot count).
  TDeadVerdict EntriesReach(mpz_srcptr bound);
  // Whether the last EntriesReach looked past the classes' last lengths.
  bool LookedBack() const { return LookedBack_; }
  // At most `lanes` (1..MaxLanes) primes in a group from the next Run on,
  // for the tests that reach every group's size; the results are the same.
  void SetMostLanes(int lanes) { MostLanes_ = std::clamp(lanes, 1, MaxLanes); }
  // Where EntriesReach leaves it Open: the last length before the dead
  // state's window, and class k's count at its i-th of the last Length[k]
  // lengths up to it (i < Length[k], at EarlierEnd() - Length[k] + 1 + i).
  int64_t EarlierEnd() const { return Length_ - EntryWindow_; }
  TGrowthDigits EarlierClass(int k, int64_t i) const;
  // The dead state's count at `length`, from Arrived on, from the classes'
  // recurrence: x^(length - Arrived) mod it, dotted with the dead state's
  // first terms, per prime. Exact when below the product of the primes.
  TGrowthDigits DeadAt(int64_t length);

  // The digits of v < the product of the primes, and comparison of digits.
  TGrowthDigits DigitsOf(mpz_srcptr v) const { return Basis_.DigitsOf(v); }
  static bool Less(const TGrowthDigits& a, const TGrowthDigits& b) {
    return TPrimes<MaxGrowthPrimes>::Less(a, b);
  }
  void ToMpz(const TGrowthDigits& d, mpz_ptr out) const { Basis_.ToMpz(d, out); }

 private:
  // A worker's group of `count` primes from `first`, side by side: the
  // counts' stepping for each projection of `attempt`, then the entry
  // classes' stepping; each prime's recurrences and powers of x one prime at
  // a time.
  void RunGroup(int first, int count, int worker);
  template <std::size_t G>
  void ForwardLanes(const int* primes, int attempt, int worker);
  template <std::size_t G>
  void EntriesLanes(const int* primes, int worker);
  bool Recurrence(int index, const TField& f);
  bool EntriesRecurrence(int index);
  bool Streams(const TGrowthDigits& bound, int64_t window);
  void WindowChunkPrime(int index, int64_t done, int64_t lengths);
  TGrowthDigits EntryValue(std::size_t at) const;
  void DeadAtPrime(int index, int worker, int64_t length);

  struct TWork;
  std::unique_ptr<TWork> Work_;
  const TSlotGraph* Graph_ = nullptr;
  int64_t T0_ = 0;
  int Doublings_ = 0;
  int64_t Length_ = 0;
  int32_t WindowSlot_ = -1;
  int64_t Window_ = 0;
  bool ByEntries_ = false;
  int Lanes_ = 1;  // the most primes in a group
  int MostLanes_ = MaxLanes;
  int64_t EntryWindow_ = 0;
  bool EntryCovers_ = false;
  bool LookedBack_ = false;  // the window holds every length from the slot count
  TEntryClasses Classes_;
  TPrimes<MaxGrowthPrimes> Basis_;
  std::array<bool, MaxGrowthPrimes> Found_{};      // per prime: a checked recurrence
  std::array<uint64_t, MaxGrowthPrimes> Probe_{};  // per prime: DeadAt's residue
};

// The lcm P of the shortest closed walks, inside their group, through the
// slots where a walk from the start first enters a group that has a closed
// walk (reached through slots of no closed walk only); 1 if there are none,
// 0 when P is above `limit`. From the slot count on, every count of the dead
// state is at most its count P lengths later.
int64_t EntryPeriod(const TSlotGraph& graph, int64_t limit);

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_GROWING_COUNTS_H_
