// The dead state's largest count over all lengths up to the word length, when
// at most one cycle lies on any chain of groups and the period is too long to
// look at every length of it.
//
// Every walk of length L >= n (the slot count) into the dead state passes
// through exactly one cycle group, and its other slots form a walk that visits
// no slot twice, at most n - 1 long. So from n on the dead state's count is
// the sum over the distinct cycle lengths c of a part F_c(L mod c): the walks
// through cycles of length c, counted in the graph where every other cycle is
// opened (its internal edges weigh 0 for the stepper). Each part is stepped over one
// period. Whether some L in n..W has sum_c F_c(L mod c) >= capacity is then a
// search over residues that agree modulo the gcds of their lengths (Chinese
// remaindering), best residues first, pruned by the largest values of the
// parts still to choose and, once the combined modulus passes W - n, by the
// one length left in range. The search visits at most MaxNodes residue
// choices; beyond that it is undecided. docs/counting-engine.md, section 2.6.
#ifndef LEXCOUNT_ENGINE_DEAD_PEAKS_H_
#define LEXCOUNT_ENGINE_DEAD_PEAKS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>

#include "engine/plan.h"
#include "engine/slot_graph.h"
#include "engine/stepper.h"
#include "engine/table.h"
#include "engine/wide_count.h"

namespace lexcount::engine {

inline constexpr int64_t MaxSearchNodes = 1'000'000;

// a^-1 mod m for gcd(a, m) = 1 (extended Euclid).
inline int64_t InverseMod(int64_t a, int64_t m) {
  int64_t r0 = a;
  int64_t r1 = m;
  int64_t s0 = 1;
  int64_t s1 = 0;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    r0 = std::exchange(r1, r0 - q * r1);
    s0 = std::exchange(s1, s0 - q * s1);
  }
  return (s0 % m + m) % m;
}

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

  // For graphs of up to `edges` edges.
  explicit TDeadPeaks(int32_t edges = MaxEdges) : Opened_(static_cast<std::size_t>(edges)) {}

  // Overflow when the dead state's count reaches the capacity at some length
  // in n..word_length, Fits when it provably does not, else Undecided. The
  // graph must be polynomial with Depth <= 1, word_length >= n + its longest
  // cycle, and `stepper` must step `graph`.
  TOutcome Decide(const TSlotGraph& graph, TStepper<Limbs>& stepper, int32_t dead,
                  int64_t word_length) {
    const TSlotGraph& g = graph;
    N_ = g.SlotCount;
    W_ = word_length;
    Parts_ = 0;
    std::array<bool, MaxSlots + 1> seen{};
    std::size_t used = 0;
    for (int32_t c = 0; c < g.GroupCount; ++c) {
      const int32_t len = g.CycleLength[static_cast<std::size_t>(c)];
      if (len == 0 || seen[static_cast<std::size_t>(len)]) continue;
      seen[static_cast<std::size_t>(len)] = true;
      TPart& part = Part_[static_cast<std::size_t>(Parts_++)];
      part.Length = len;
      part.Values = &Values_[used];
      used += static_cast<std::size_t>(len);
      OpenOtherCycles(g, len);
      stepper.Reset(Opened_.Data());
      bool fits = true;
      while (fits && stepper.Length() < N_ + len - 1) {
        // A part is at most the whole count, and every length of its period
        // recurs up to the word length: an overflow here is a real one.
        fits = stepper.Step();
        const int64_t l = stepper.Length();
        if (l < N_) continue;
        stepper.FollowTail();  // read at every length from here on
        part.Values[static_cast<std::size_t>(l % len)] = stepper.Value(dead);
      }
      if (!fits) return TOutcome::Overflow;
      part.Largest = *std::max_element(part.Values, part.Values + len, TCount::Less);
      for (int32_t r = 0; r < len; ++r)
        part.Order[static_cast<std::size_t>(r)] = static_cast<int16_t>(r);
      std::sort(part.Order.begin(), part.Order.begin() + len, [&](int16_t a, int16_t b) {
        return TCount::Less(part.Values[static_cast<std::size_t>(b)],
                            part.Values[static_cast<std::size_t>(a)]);
      });
    }
    // Parts with the largest peaks first: they prune the most.
    std::sort(Part_.begin(), Part_.begin() + Parts_,
              [](const TPart& a, const TPart& b) { return TCount::Less(b.Largest, a.Largest); });
    Rest_[static_cast<std::size_t>(Parts_)] = TValue{};
    for (int32_t i = Parts_; i-- > 0;) {
      Rest_[static_cast<std::size_t>(i)] = Rest_[static_cast<std::size_t>(i) + 1];
      TCount::Add(Rest_[static_cast<std::size_t>(i)], Part_[static_cast<std::size_t>(i)].Largest);
    }
    if (TCount::BelowCapacity(Rest_[0])) return TOutcome::Fits;
    Nodes_ = 0;
    const TOutcome found = Search(0, 1, 0, TValue{});
    return found == TOutcome::Overflow ? found
           : Nodes_ > MaxSearchNodes   ? TOutcome::Undecided
                                       : TOutcome::Fits;
  }

 private:
  // Written whole by Decide before it is read, so left uninitialised.
  struct TPart {
    int32_t Length;
    TValue* Values;  // by residue, in Values_
    TValue Largest;
    std::array<int16_t, MaxSlots> Order;  // residues, largest value first
  };

  // The graph's weights with every cycle of another length than `length`
  // opened: its internal edges weigh 0.
  void OpenOtherCycles(const TSlotGraph& g, int32_t length) {
    std::copy_n(g.EdgeWeight.begin(), g.EdgeCount, Opened_.Data());
    for (int32_t s = 0; s < g.SlotCount; ++s) {
      const auto si = static_cast<std::size_t>(s);
      const int32_t other = g.CycleLength[static_cast<std::size_t>(g.Group[si])];
      if (other == 0 || other == length) continue;
      for (int32_t e = g.EdgeBegin[si]; e < g.EdgeBegin[si + 1]; ++e) {
        const auto ei = static_cast<std::size_t>(e);
        if (g.Group[static_cast<std::size_t>(g.EdgeTarget[ei])] == g.Group[si]) Opened_[ei] = 0;
      }
    }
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
  TOutcome Search(int32_t i, int64_t modulus, int64_t residue, const TValue& sum) {
    if (++Nodes_ > MaxSearchNodes) return TOutcome::Undecided;
    TValue most = sum;
    TCount::Add(most, Rest_[static_cast<std::size_t>(i)]);
    if (TCount::BelowCapacity(most)) return TOutcome::Fits;
    // The first length from n on that agrees; past W - n only it is in range.
    const int64_t first = N_ + ((residue - N_) % modulus + modulus) % modulus;
    if (first > W_) return TOutcome::Fits;
    if (modulus > W_ - N_ || i == Parts_)
      return TCount::BelowCapacity(SumAt(first)) ? TOutcome::Fits : TOutcome::Overflow;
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
      const TOutcome o = Search(i + 1, next_modulus, combined, with);
      if (o != TOutcome::Fits) return o;
    }
    return TOutcome::Fits;
  }

  int64_t N_ = 0;
  int64_t W_ = 0;
  int32_t Parts_ = 0;
  int64_t Nodes_ = 0;
  // Written before they are read (see TPart).
  std::array<TPart, 45> Part_;   // 1 + 2 + ... + 45 > 1001: at most 44 distinct lengths
  std::array<TValue, 46> Rest_;  // sum of the largest values of parts i..
  std::array<TValue, MaxSlots> Values_;
  TTable<uint8_t> Opened_;  // the edges' weights for the part being stepped
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_DEAD_PEAKS_H_
