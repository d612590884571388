// The dead state's largest count over all lengths up to the word length, when
// its period is too long to look at every length of it.
//
// Every walk of length L >= n (the slot count) into the dead state meets a
// cycle; split by the length c of its first cycle, the class's count D_c
// never decreases from L to L + c (one more turn there). So at any L in n..W,
// D_c(L) is at most its value at the last length up to W congruent to L
// modulo c, and the dead state's count is at most the sum over the classes of
// these values: a sum of parts periodic in L, exact at every length when each
// walk meets only one cycle. Only the primes that two lengths share tie the
// parts' residues together: the classes modulo their powers are listed, each
// part taking its best value on the class, and decide when no class reaches
// the capacity, or when one does with the sum exact and every class of
// lengths met up to W. Otherwise whether some L in n..W reaches the capacity
// is a search over residues that agree modulo the gcds of their lengths
// (Chinese remaindering), best residues first, pruned by the best values the
// parts still to choose can take on the residues left to them. A combination of
// every part is one class of lengths modulo the lcm Q of the lengths, along
// which the dead state's count never decreases: only its last length up to W
// needs an exact look. Past a budget of choices the last min(Q, W - n + 1)
// lengths, which stand for all, are gone through one by one
// (engine/dead_sweep.h). docs/counting-engine.md, section 2.6.
#ifndef LEXCOUNT_ENGINE_DEAD_PEAKS_H_
#define LEXCOUNT_ENGINE_DEAD_PEAKS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "engine/dead_sweep.h"
#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/table.h"
#include "engine/wide_count.h"

namespace lexcount::engine {

// x = a mod m, x = b mod n with a = b mod g (g = gcd(m, n)): x mod lcm.
inline int64_t Combine(int64_t a, int64_t m, int64_t b, int64_t n, int64_t g, int64_t lcm) {
  // x = a + m * t with m * t = b - a (mod n): t = ((b - a) / g) * (m / g)^-1 mod n / g.
  const int64_t ng = n / g;
  const int64_t t = ((b - a) / g % ng + ng) % ng * InverseMod((m / g) % ng, ng) % ng;
  return ((a + m % lcm * t) % lcm + lcm) % lcm;
}

template <std::size_t Limbs>
class TDeadPeaks {
 public:
  using TCount = TWideCount<Limbs>;
  using TValue = typename TCount::TValue;

  // Room for parts whose lengths, each at most MaxSlots, add up to at most
  // `values`: the first cycles' lengths are distinct and add up to at most
  // the slot count, the entry classes' of a growing graph to a few times it.
  explicit TDeadPeaks(std::size_t values = MaxSlots)
      : Part_(MaxParts), Values_(values), Best_(4 * values) {}

  // Starts a decision for `slots` slots and the word length; the classes of
  // the shared primes are listed one by one while their number times the
  // parts' stays within `class_work`, and the search makes at most
  // `search_work` choices before the lengths are gone through instead.
  void Reset(int64_t slots, int64_t word_length, int64_t class_work, int64_t search_work) {
    N_ = slots;
    W_ = word_length;
    ClassWork_ = class_work;
    SearchWork_ = search_work;
    Swept_ = false;
    Parts_ = 0;
    Used_ = 0;
    Listed_ = 0;
    Nodes_ = 0;
  }
  // A part of cycle length `length`: its values by length modulo `length`,
  // for the caller to fill (each below the capacity).
  TValue* AddPart(int32_t length) {
    TPart& part = Part_[static_cast<std::size_t>(Parts_++)];
    part.Length = length;
    part.Values = &Values_[Used_];
    Used_ += static_cast<std::size_t>(length);
    return part.Values;
  }

  // Overflow when the dead state's count reaches the capacity at some length
  // in n..word_length, Fits when it provably does not, else (only where the
  // sum is a bound and too many lengths need an exact look) Undecided. With
  // `periodic` the parts' sum is the dead state's count at every length from n
  // on; otherwise it is an upper bound and reaches(length) tells whether the
  // count at that length reaches the capacity. word_length >= n + the longest
  // part.
  template <typename F>
  TOutcome Decide(bool periodic, const F& reaches) {
    int32_t kept = 0;
    for (int32_t i = 0; i < Parts_; ++i) {
      TPart& part = Part_[static_cast<std::size_t>(i)];
      const int32_t len = part.Length;
      part.Largest = *std::max_element(part.Values, part.Values + len, TCount::Less);
      // A class that is 0 at its last lengths is 0 at every length from n on.
      if (part.Largest == TValue{}) continue;
      for (int32_t r = 0; r < len; ++r)
        part.Order[static_cast<std::size_t>(r)] = static_cast<int16_t>(r);
      std::sort(part.Order.begin(), part.Order.begin() + len, [&](int16_t a, int16_t b) {
        return TCount::Less(part.Values[static_cast<std::size_t>(b)],
                            part.Values[static_cast<std::size_t>(a)]);
      });
      Part_[static_cast<std::size_t>(kept++)] = part;
    }
    Parts_ = kept;
    // The classes modulo Shared: every length's sum is at most its class's
    // sum of the parts' largest values on it.
    const int64_t shared = FindShared();
    // Parts that share a prime first, then by the largest peaks: they prune
    // the most, and the others can take any residue.
    std::sort(Part_.Data(), Part_.Data() + Parts_, [](const TPart& a, const TPart& b) {
      if ((a.Shared > 1) != (b.Shared > 1)) return a.Shared > 1;
      return TCount::Less(b.Largest, a.Largest);
    });
    Rest_[static_cast<std::size_t>(Parts_)] = TValue{};
    for (int32_t i = Parts_; i-- > 0;) {
      Rest_[static_cast<std::size_t>(i)] = Rest_[static_cast<std::size_t>(i) + 1];
      TCount::Add(Rest_[static_cast<std::size_t>(i)], Part_[static_cast<std::size_t>(i)].Largest);
    }
    if (TCount::BelowCapacity(Rest_[0])) return TOutcome::Fits;
    BuildBest();
    Nodes_ = 0;
    Periodic_ = periodic;
    Listed_ = shared;
    if (shared == 0) return Searched(Search(0, 1, 0, TValue{}, reaches), reaches);
    // Every class whose sum reaches the capacity; with every length's sum
    // exact and every class modulo the lcm of the lengths met in n..W, the
    // first is an overflow, else each is searched.
    const bool realized = periodic && LcmWithin(W_ - N_ + 1);
    for (int64_t residue = 0; residue < shared; ++residue) {
      if (TCount::BelowCapacity(ClassSum(residue))) continue;
      if (realized) return TOutcome::Overflow;
      const TOutcome o = Search(0, shared, residue, TValue{}, reaches);
      if (o != TOutcome::Fits) return Searched(o, reaches);
    }
    return TOutcome::Fits;
  }

  // What the last decision did, for the tests of each way: the classes it
  // listed (0: none), the residues it chose in its search, whether it went
  // through the lengths, the lengths it screened there, and those it looked
  // at exactly.
  int64_t Listed() const { return Listed_; }
  int64_t Nodes() const { return Nodes_; }
  bool Swept() const { return Swept_; }
  int64_t Tried() const { return Sweep_.Tried(); }
  int64_t Looked() const { return Sweep_.Looked(); }

 private:
  // Each field is written before it is read: AddPart, Decide, FindShared,
  // BuildBest.
  struct TPart {
    int32_t Length;
    TValue* Values;  // by residue, in Values_
    TValue Largest;
    std::array<int16_t, MaxSlots> Order;  // residues, largest value first
    // Per divisor d of Length (Divisor[k]), the largest value on each residue
    // modulo d, from Best_[BestBegin[k]] on.
    int32_t Divisors;
    std::array<int16_t, 32> Divisor;  // a number up to 1001 has at most 32 divisors
    std::array<int32_t, 32> BestBegin;
    // The part of Length made of the primes that another part's length has,
    // each to its power in Length, and where its largest values start.
    int64_t Shared;
    std::size_t SharedBegin;
  };

  // The search's outcome; where it gave up, the lengths decide: every
  // length of n..W has the sum of the last one up to W in its class modulo
  // the lcm Q of the lengths, and along that class the count never
  // decreases, so the last min(Q, W - n + 1) lengths stand for all.
  template <typename F>
  TOutcome Searched(TOutcome found, const F& reaches) {
    if (found != TOutcome::Undecided) return found;
    Swept_ = true;
    std::array<typename TDeadSweep<Limbs>::TPart, MaxParts> parts{};
    for (int32_t i = 0; i < Parts_; ++i) {
      const TPart& p = Part_[static_cast<std::size_t>(i)];
      parts[static_cast<std::size_t>(i)] = {p.Length, p.Values, p.Largest};
    }
    const int64_t from = LcmWithin(W_ - N_ + 1) ? W_ - Lcm() + 1 : N_;
    return Sweep_.Decide(std::span(parts.data(), static_cast<std::size_t>(Parts_)), from, W_,
                         Periodic_, TDeadSweep<Limbs>::MaxLooks, SweepThreadWork, reaches);
  }

  // Sets each part's Shared, and returns the lcm of them, or 0 when listing
  // its classes would take more than ClassWork_.
  int64_t FindShared() {
    for (int32_t i = 0; i < Parts_; ++i) {
      TPart& p = Part_[static_cast<std::size_t>(i)];
      p.Shared = 1;
      int64_t rest = p.Length;
      for (int64_t q = 2; q <= rest; ++q) {
        if (rest % q != 0) continue;
        int64_t power = 1;
        while (rest % q == 0) {
          rest /= q;
          power *= q;
        }
        for (int32_t j = 0; j < Parts_; ++j)
          if (j != i && Part_[static_cast<std::size_t>(j)].Length % q == 0) {
            p.Shared *= power;
            break;
          }
      }
    }
    int64_t lcm = 1;
    for (int32_t i = 0; i < Parts_; ++i) {
      const int64_t s = Part_[static_cast<std::size_t>(i)].Shared;
      lcm = lcm / std::gcd(lcm, s) * s;
      if (lcm * Parts_ > ClassWork_) return 0;
    }
    return lcm;
  }

  // The lcm of the parts' lengths, when LcmWithin some limit.
  int64_t Lcm() const {
    int64_t lcm = 1;
    for (int32_t i = 0; i < Parts_; ++i)
      lcm = std::lcm(lcm, int64_t{Part_[static_cast<std::size_t>(i)].Length});
    return lcm;
  }

  // Whether the lcm of the parts' lengths is at most `limit`.
  bool LcmWithin(int64_t limit) const {
    int64_t lcm = 1;
    for (int32_t i = 0; i < Parts_; ++i) {
      const int64_t c = Part_[static_cast<std::size_t>(i)].Length;
      lcm = lcm / std::gcd(lcm, c) * c;
      if (lcm > limit) return false;
    }
    return true;
  }

  // The sum over the parts of their largest values on the lengths congruent
  // to `residue` modulo their Shared.
  TValue ClassSum(int64_t residue) const {
    TValue sum{};
    for (int32_t i = 0; i < Parts_; ++i) {
      const TPart& p = Part_[static_cast<std::size_t>(i)];
      TCount::Add(sum, Best_[p.SharedBegin + static_cast<std::size_t>(residue % p.Shared)]);
    }
    return sum;
  }

  void BuildBest() {
    std::size_t used = 0;
    for (int32_t i = 0; i < Parts_; ++i) {
      TPart& p = Part_[static_cast<std::size_t>(i)];
      p.Divisors = 0;
      for (int32_t d = 1; d <= p.Length; ++d) {
        if (p.Length % d != 0) continue;
        const auto k = static_cast<std::size_t>(p.Divisors++);
        p.Divisor[k] = static_cast<int16_t>(d);
        p.BestBegin[k] = static_cast<int32_t>(used);
        if (d == p.Shared) p.SharedBegin = used;
        std::fill_n(&Best_[used], d, TValue{});
        for (int32_t r = 0; r < p.Length; ++r) {
          TValue& best = Best_[used + static_cast<std::size_t>(r % d)];
          if (TCount::Less(best, p.Values[static_cast<std::size_t>(r)]))
            best = p.Values[static_cast<std::size_t>(r)];
        }
        used += static_cast<std::size_t>(d);
      }
    }
  }

  // The largest value of part i on the lengths congruent to residue modulo
  // modulus.
  const TValue& BestOn(int32_t i, int64_t modulus, int64_t residue) const {
    const TPart& p = Part_[static_cast<std::size_t>(i)];
    const int64_t d = std::gcd(modulus, int64_t{p.Length});
    int32_t k = 0;
    while (p.Divisor[static_cast<std::size_t>(k)] != d) ++k;
    return Best_[static_cast<std::size_t>(p.BestBegin[static_cast<std::size_t>(k)] + residue % d)];
  }

  // The sum of every part at length l.
  TValue SumAt(int64_t l) const {
    TValue sum{};
    for (int32_t i = 0; i < Parts_; ++i) {
      const TPart& p = Part_[static_cast<std::size_t>(i)];
      TCount::Add(sum, p.Values[static_cast<std::size_t>(l % p.Length)]);
    }
    return sum;
  }

  // Parts 0..i-1 are chosen: lengths congruent to residue modulo modulus, with
  // `sum` their values. Overflow if some length in n..W both agrees and
  // reaches the capacity; Undecided once the node budget is spent.
  template <typename F>
  TOutcome Search(int32_t i, int64_t modulus, int64_t residue, const TValue& sum,
                  const F& reaches) {
    if (++Nodes_ > SearchWork_) return TOutcome::Undecided;
    TValue most = sum;
    for (int32_t j = i; j < Parts_; ++j) TCount::Add(most, BestOn(j, modulus, residue));
    if (TCount::BelowCapacity(most)) return TOutcome::Fits;
    // The first length from n on that agrees; past W - n only it is in range.
    const int64_t first = N_ + ((residue - N_) % modulus + modulus) % modulus;
    if (first > W_) return TOutcome::Fits;
    if (modulus > W_ - N_ || i == Parts_) {
      // The lengths that agree are one class modulo a multiple of every part's
      // length (or only `first`): the count never decreases along it, so its
      // last length up to W has its largest count.
      const int64_t last = first + (W_ - first) / modulus * modulus;
      if (TCount::BelowCapacity(SumAt(last))) return TOutcome::Fits;
      return Periodic_ || reaches(last) ? TOutcome::Overflow : TOutcome::Fits;
    }
    const TPart& p = Part_[static_cast<std::size_t>(i)];
    const int64_t g = std::gcd(modulus, int64_t{p.Length});
    const int64_t next_modulus = modulus / g * p.Length;
    for (int32_t k = 0; k < p.Length; ++k) {
      const int64_t r = p.Order[static_cast<std::size_t>(k)];
      if (r % g != residue % g) continue;
      TValue with = sum;
      TCount::Add(with, p.Values[static_cast<std::size_t>(r)]);
      TValue bound = with;
      TCount::Add(bound, Rest_[static_cast<std::size_t>(i) + 1]);
      if (TCount::BelowCapacity(bound)) break;  // the rest are no larger
      // The length congruent to residue mod modulus and to r mod p.Length.
      const int64_t combined = Combine(residue, modulus, r, p.Length, g, next_modulus);
      const TOutcome o = Search(i + 1, next_modulus, combined, with, reaches);
      if (o != TOutcome::Fits) return o;
    }
    return TOutcome::Fits;
  }

  int64_t N_ = 0;
  int64_t W_ = 0;
  int32_t Parts_ = 0;
  std::size_t Used_ = 0;
  int64_t ClassWork_ = 0;
  int64_t Listed_ = 0;
  int64_t Nodes_ = 0;
  int64_t SearchWork_ = 0;
  bool Periodic_ = false;
  bool Swept_ = false;
  TDeadSweep<Limbs> Sweep_;
  // 1 + 2 + ... + 45 > 1001: at most 44 distinct first cycles' lengths (and
  // the entry classes of a growing graph, at most 8).
  static constexpr std::size_t MaxParts = 45;
  TTable<TPart> Part_;
  std::array<TValue, MaxParts + 1> Rest_{};  // sum of the largest values of parts i..
  TTable<TValue> Values_;
  // Sum over the divisors d of a length c of d: below 4 c for c <= 1001.
  TTable<TValue> Best_;
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_DEAD_PEAKS_H_
