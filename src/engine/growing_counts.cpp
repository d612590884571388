// Counts modulo primes at far lengths of any slot graph; see growing_counts.h.
#include "engine/growing_counts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

#include "engine/polynomial_mod.h"
#include "engine/table.h"

namespace lexcount::engine {
namespace {

// Projections tried per prime before it gives up (each fails with a
// probability below n / p, about 2^-47).
constexpr int Attempts = 2;

// The working rows of one prime; each is written before it is read.
struct TRows {
  uint64_t* Q;        // the recurrence, monic of degree D
  uint64_t* Inverse;  // 1 / (q reversed), to D - 1 terms
  uint64_t* Power;    // x^t mod q along the doublings
  uint64_t* Cursor;   // x^l mod q along the window
  uint64_t* Spare;
  uint64_t* Wide;  // a product, 2 D - 1 terms
  uint64_t* Product;
  uint64_t* Quotient;
  // Berlekamp-Massey's three rows of 2 n + 1 terms, in rows of the products,
  // which come after it.
  uint64_t* Bm;
  uint64_t* BmPrev;
  uint64_t* BmSave;
  uint64_t* Projection;  // u, per slot
  uint64_t* Projected;   // u . c(k), k < 2n
  uint64_t* All;         // 1 . c(k), k < 2n
  uint64_t* Window;      // F(k), k < D
  uint64_t* History;     // the window slot's c(k), k < n
  uint64_t* SlotAt;      // every slot at the length
  uint64_t* Doubled;     // F(t0 2^i), i <= MaxDoublings
  uint64_t* Chunk;       // the window slot along the window: D values, then a chunk's
  uint64_t* Step;        // -q_k, k < D: each value of the window from the D before it
  uint64_t* Entries;     // the dead state and each entry class at their last lengths, then
                         // each class at its last lengths before the dead state's window
  uint64_t* Sequences;   // each entry class at 2 n lengths, 2 n words apart
  mp_limb_t* PackA;
  mp_limb_t* PackB;
  mp_limb_t* PackOut;
  std::size_t D;
};

std::size_t Even(std::size_t words) { return (words + 1) / 2 * 2; }

// What a prime keeps after its run, what a worker uses for one prime at a
// time, and what each lane of a worker's group of primes uses.
std::size_t KeptPerPrime(std::size_t slots) {
  return 4 * Even(slots + 2) + (2 + 2 * MaxEntryClasses + 1) * Even(slots) +
         Even(MaxDoublings + 1) + static_cast<std::size_t>(GrowthChunk);
}
std::size_t UsedPerWorker(std::size_t slots) { return 15 * Even(slots + 2) + 2 * Even(slots); }
std::size_t UsedPerLane(std::size_t slots) {
  return Even(slots + 2) + (6 + 3 * MaxEntryClasses) * Even(slots);
}

// The rows of a group's lanes: the counts of slot s in lane j at s G + j, for
// G lanes, and each lane's terms, its power of x and its classes' terms.
struct TLaneRows {
  uint64_t* Count;
  uint64_t* Next;
  uint64_t* Sums;  // per lane u . c(k) and 1 . c(k), k < 2n; the check's sums; layers
  uint64_t* Power;
  uint64_t* Layers;  // the entry classes' layers past four, MaxEntryClasses n words per lane
  uint64_t* Sequences;
  std::size_t S;  // a lane's row, n words and even
  uint64_t* Projected(std::size_t j) const { return Sums + 4 * S * j; }
  uint64_t* All(std::size_t j) const { return Sums + 4 * S * j + 2 * S; }
  // Per slot and lane sum_k q_k c(k) (G n of them), then sum_k r_k c(k), in
  // the words of the terms, which the check comes after.
  TWide* SumQ() const { return reinterpret_cast<TWide*>(Sums); }
  uint64_t* PowerOf(std::size_t j) const { return Power + (S + 2) * j; }
  uint64_t* SequencesOf(std::size_t j) const { return Sequences + S * j * 2 * MaxEntryClasses; }
};

// wide[j] += the sum over the edges e in [e, stop) of from[G other[e] + j],
// for fewer than 64 edges (in 64 bits, below 63 * 2^58 < 2^64): two lanes at
// once, in the 128-bit vectors every x86-64 processor has, for a group of two
// or four, else lane by lane.
using TTwoLanes [[gnu::vector_size(16)]] = uint64_t;

template <std::size_t G>
void SumOnes(const uint64_t* from, const int16_t* other, std::size_t e, std::size_t stop,
             std::array<TWide, G>& wide) {
  if constexpr (G % 2 == 0) {
    TTwoLanes low{};
    TTwoLanes high{};  // lanes 2 and 3, of four
    for (; e < stop; ++e) {
      const uint64_t* residues = from + G * Index(other[e]);
      TTwoLanes r;
      std::memcpy(&r, residues, sizeof(r));
      low += r;
      if constexpr (G == 4) {
        std::memcpy(&r, residues + 2, sizeof(r));
        high += r;
      }
    }
    for (std::size_t j = 0; j < G; ++j) wide[j] += j < 2 ? low[j] : high[j - 2];
  } else {
    std::array<uint64_t, G> sum{};
    for (; e < stop; ++e)
      for (std::size_t j = 0; j < G; ++j) sum[j] += from[G * Index(other[e]) + j];
    for (std::size_t j = 0; j < G; ++j) wide[j] += sum[j];
  }
}

// The fields of a group's primes.
template <std::size_t... J>
std::array<TField, sizeof...(J)> FieldsOf(const TPrimes<MaxGrowthPrimes>& basis, const int* primes,
                                          std::index_sequence<J...> /*lanes*/) {
  return {TField(basis.P(Index(primes[J])))...};
}

// A pseudo-random projection coordinate (splitmix64).
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The reduction modulo q in a prime's rows.
TReduction ModQ(const TRows& w) {
  return {w.Q, w.Inverse, w.D, {w.PackA, w.PackB, w.PackOut}, w.Wide, w.Quotient, w.Product};
}

// The shortest connection polynomial C (C[0] = 1) of s[0..len): s_i + sum_{j
// = 1..L} C_j s_{i-j} = 0 for L <= i < len. Returns L; rows of len + 1 terms.
std::size_t BerlekampMassey(const uint64_t* s, std::size_t len, const TField& f, uint64_t* c,
                            uint64_t* prev, uint64_t* save) {
  std::fill_n(c, len + 1, 0);
  std::fill_n(prev, len + 1, 0);
  c[0] = prev[0] = 1;
  std::size_t l = 0;
  std::size_t prev_degree = 0;  // prev's degree is at most the length it had
  std::size_t shift = 1;
  uint64_t last = 1;  // the discrepancy when prev was current
  for (std::size_t i = 0; i < len; ++i) {
    TWide sum = s[i];
    for (std::size_t j = 1; j <= l; ++j) sum += TWide{c[j]} * s[i - j];
    const uint64_t delta = f.Reduce(sum);
    if (delta == 0) {
      ++shift;
      continue;
    }
    const uint64_t coef = f.Mul(delta, f.Inverse(last));
    const uint64_t scaled = f.Scaled(coef);
    const bool grows = 2 * l <= i;
    if (grows) std::copy_n(c, l + 1, save);
    for (std::size_t j = 0; j <= prev_degree && j + shift <= len; ++j)
      c[j + shift] = f.Sub(c[j + shift], f.MulScaled(prev[j], coef, scaled));
    if (grows) {
      std::fill_n(prev, prev_degree + 1, 0);
      std::copy_n(save, l + 1, prev);
      prev_degree = l;
      l = i + 1 - l;
      last = delta;
      shift = 1;
    } else {
      ++shift;
    }
  }
  return l;
}

// The inverse series of C (C[0] = 1), the reversal of a monic q of degree d,
// to d - 1 terms: the general series, O(d^2), as q has no known factors
// (chi's in modular_counts.cpp is running sums).
void InverseSeries(const uint64_t* c, std::size_t d, const TField& f, uint64_t* inverse) {
  inverse[0] = 1;
  for (std::size_t k = 1; k + 1 < d; ++k) {
    TWide sum = 0;
    for (std::size_t j = 1; j <= k; ++j) sum += TWide{c[j]} * inverse[k - j];
    inverse[k] = f.Sub(0, f.Reduce(sum));
  }
}

// Marks the slots of groups with a closed walk (two slots or more, or a
// self-loop), then calls f(entry, l) for every entry, a slot of such a group
// reached from the start through slots of none, with l its shortest closed
// walk inside its group, breadth first; stops when f returns false.
template <typename F>
void ForEachEntry(const TSlotGraph& g, std::array<bool, MaxSlots>& closed_slot, const F& f) {
  const auto n = Index(g.SlotCount);
  const auto group = [&](std::size_t s) { return g.Group[s]; };
  std::array<bool, MaxSlots> closed{};
  for (std::size_t s = 0; s < n; ++s)
    for (auto e = Index(g.EdgeBegin[s]); e < Index(g.EdgeBegin[s + 1]); ++e)
      if (group(Index(g.EdgeTarget[e])) == group(s)) closed[Index(group(s))] = true;
  for (std::size_t s = 0; s < n; ++s) closed_slot[s] = closed[Index(group(s))];
  // Slots reached through slots without a closed walk, in topological order.
  std::array<bool, MaxSlots> reached{};
  std::array<int32_t, MaxSlots> distance{};
  std::array<int16_t, MaxSlots> queue{};
  reached[0] = true;
  for (std::size_t k = 0; k < n; ++k) {
    const auto s = Index(g.ByGroup[k]);
    if (!reached[s]) continue;
    if (!closed_slot[s]) {
      for (auto e = Index(g.EdgeBegin[s]); e < Index(g.EdgeBegin[s + 1]); ++e)
        reached[Index(g.EdgeTarget[e])] = true;
      continue;
    }
    std::fill_n(distance.begin(), n, -1);
    std::size_t head = 0;
    std::size_t tail = 0;
    queue[tail++] = static_cast<int16_t>(s);
    distance[s] = 0;
    int64_t shortest = 0;
    while (head < tail && shortest == 0) {
      const auto x = Index(queue[head++]);
      for (auto e = Index(g.EdgeBegin[x]); e < Index(g.EdgeBegin[x + 1]); ++e) {
        const auto y = Index(g.EdgeTarget[e]);
        if (group(y) != group(s)) continue;
        if (y == s) {
          shortest = distance[x] + 1;
          break;
        }
        if (distance[y] < 0) {
          distance[y] = distance[x] + 1;
          queue[tail++] = static_cast<int16_t>(y);
        }
      }
    }
    if (!f(s, shortest)) return;
  }
}

}  // namespace

// Per prime the rows it keeps, per worker the rows it works in (lent to the
// prime of its group it works on), per lane of the workers' groups its rows,
// and the in-edges that every prime shares.
struct TGrowingCounts::TWork {
  TWork(std::size_t slots, std::size_t edges)
      : InBegin(slots + 1),
        InSource(edges),
        InWeight(edges),
        InWeighted(slots),
        OutTarget(edges),
        OutWeight(edges),
        OutWeighted(slots),
        Words(std::size_t{MaxGrowthPrimes} * KeptPerPrime(slots) +
              std::size_t{MaxGrowthWorkers} * UsedPerWorker(slots) +
              std::size_t{LanesAtOnce} * UsedPerLane(slots)) {
    const std::size_t t = Even(slots + 2);
    const std::size_t s = Even(slots);
    uint64_t* next = Words.Data();
    const auto take = [&next](std::size_t words) { return std::exchange(next, next + words); };
    for (TRows& w : Rows) {
      w.Q = take(t);
      w.Cursor = take(t);
      w.History = take(s);
      w.SlotAt = take(s);
      w.Doubled = take(Even(MaxDoublings + 1));
      w.Chunk = take(t + static_cast<std::size_t>(GrowthChunk));
      w.Step = take(t);
      w.Entries = take((2 * MaxEntryClasses + 1) * s);
      w.D = 0;
    }
    for (TRows& w : Workers) {
      w.Inverse = take(t);
      w.Spare = take(t);
      w.Quotient = take(t);
      w.Wide = take(2 * t);
      w.Product = take(2 * t);
      w.PackA = take(2 * t);
      w.PackB = take(2 * t);
      w.PackOut = take(4 * t);
      w.Projection = take(s);
      w.Window = take(s);
      w.Bm = w.PackOut;
      w.BmPrev = w.Wide;
      w.BmSave = w.Product;
    }
    const auto lanes = std::size_t{LanesAtOnce};
    Lanes.Count = take(lanes * s);
    Lanes.Next = take(lanes * s);
    Lanes.Sums = take(lanes * 4 * s);
    Lanes.Power = take(lanes * t);
    Lanes.Layers = take(lanes * MaxEntryClasses * s);
    Lanes.Sequences = take(lanes * 2 * MaxEntryClasses * s);
    Lanes.S = s;
  }

  // The rows of worker `k`'s lanes, when each worker has `lanes` of them.
  TLaneRows LanesOf(int k, int lanes) const {
    const auto first = Index(k) * Index(lanes);
    const std::size_t s = Lanes.S;
    return {Lanes.Count + first * s,
            Lanes.Next + first * s,
            Lanes.Sums + first * 4 * s,
            Lanes.Power + first * (s + 2),
            Lanes.Layers + first * MaxEntryClasses * s,
            Lanes.Sequences + first * 2 * MaxEntryClasses * s,
            s};
  }

  // Lends worker `k`'s rows, with lane k's power of x (each worker has a lane
  // of its own), to a prime it runs alone.
  void Lend(int k, TRows& rows) const { Lend(k, LanesOf(k, 1), 0, rows); }
  static_assert(MaxGrowthWorkers <= LanesAtOnce);

  // Lends worker `k`'s rows, and those of its lane `j`, to `rows`.
  void Lend(int k, const TLaneRows& lanes, std::size_t j, TRows& rows) const {
    const TRows& w = Workers[Index(k)];
    rows.Inverse = w.Inverse;
    rows.Power = lanes.PowerOf(j);
    rows.Spare = w.Spare;
    rows.Quotient = w.Quotient;
    rows.Wide = w.Wide;
    rows.Product = w.Product;
    rows.PackA = w.PackA;
    rows.PackB = w.PackB;
    rows.PackOut = w.PackOut;
    rows.Projected = lanes.Projected(j);
    rows.All = lanes.All(j);
    rows.Window = w.Window;
    rows.Sequences = lanes.SequencesOf(j);
    rows.Bm = w.Bm;
    rows.BmPrev = w.BmPrev;
    rows.BmSave = w.BmSave;
  }

  // One slot's sums modulo G primes over its edges e in [begin, end) to the
  // slots other[e], of weight 1 before `weighted` and weight[e] from there,
  // into to[0..G), each prime's residues in its lane: at most MaxEdges terms
  // below 2^66 (a weight below 2^8, past 64 on a lumped graph, times a
  // residue below 2^58) in 128 bits. The edges of weight 1 are summed 63 at a
  // time in 64 bits, below 63 * 2^58 < 2^64.
  template <std::size_t G>
  static void SumAlong(const std::array<TField, G>& f, std::size_t e, std::size_t weighted,
                       std::size_t end, const int16_t* other, const uint8_t* weight,
                       const uint64_t* from, uint64_t* to) {
    std::array<TWide, G> wide{};
    for (; e < weighted; e += 63) SumOnes(from, other, e, std::min(weighted, e + 63), wide);
    for (e = weighted; e < end; ++e) {
      const uint64_t* r = from + G * Index(other[e]);
      // cppcheck-suppress constStatement
      for (std::size_t j = 0; j < G; ++j) wide[j] += TWide{weight[e]} * r[j];
    }
    for (std::size_t j = 0; j < G; ++j) to[j] = f[j].Reduce(wide[j]);
  }

  // One length modulo G primes, `to` from `from`, along the edges into each
  // slot; a slot that reads one edge of weight 1 alone copies its residues.
  template <std::size_t G>
  void Pull(const std::array<TField, G>& f, std::size_t n, const uint64_t* from,
            uint64_t* to) const {
    for (std::size_t t = 0; t < n; ++t) {
      const auto e = Index(InBegin[t]);
      const auto end = Index(InBegin[t + 1]);
      const auto weighted = Index(InWeighted[t]);
      if (end == e + 1 && weighted == end) {
        std::memcpy(to + G * t, from + G * Index(InSource[e]), G * sizeof(uint64_t));
      } else {
        SumAlong(f, e, weighted, end, InSource.Data(), InWeight.Data(), from, to + G * t);
      }
    }
  }

  // One length of the rows e^T M^m backwards modulo G primes, along the edges
  // out of each slot: to[y] = sum over y -> x of weight * from[x].
  template <std::size_t G>
  void PullBack(const TSlotGraph& g, const std::array<TField, G>& f, const uint64_t* from,
                uint64_t* to) const {
    for (std::size_t y = 0; y < Index(g.SlotCount); ++y)
      SumAlong(f, Index(g.EdgeBegin[y]), Index(OutWeighted[y]), Index(g.EdgeBegin[y + 1]),
               OutTarget.Data(), OutWeight.Data(), from, to + G * y);
  }

  TTable<int32_t> InBegin;
  TTable<int16_t> InSource;
  TTable<uint8_t> InWeight;
  TTable<int32_t> InWeighted;  // per slot: its first in-edge of weight above 1
  // The edges out of each slot (from EdgeBegin), those of weight 1 first, and
  // per slot its first of weight above 1.
  TTable<int16_t> OutTarget;
  TTable<uint8_t> OutWeight;
  TTable<int32_t> OutWeighted;
  TTable<uint64_t> Words;
  std::array<TRows, MaxGrowthPrimes> Rows;
  std::array<TRows, MaxGrowthWorkers> Workers;
  TLaneRows Lanes{};  // the rows of all lanes, LanesAtOnce of each
};

TGrowingCounts::TGrowingCounts(int32_t slots, int32_t edges)
    : Work_(std::make_unique<TWork>(Index(slots), Index(edges))) {}
TGrowingCounts::~TGrowingCounts() = default;

bool TGrowingCounts::SplitByEntries(const TSlotGraph& graph, int32_t dead) {
  const TSlotGraph& g = graph;
  TEntryClasses& c = Classes_;
  c = TEntryClasses{};
  c.Dead = dead;
  std::fill(c.ClassOf.begin(), c.ClassOf.end(), -1);
  std::array<int16_t, MaxSlots> shortest{};
  std::array<int64_t, MaxSlots> lengths{};
  std::size_t distinct = 0;
  ForEachEntry(g, c.Closed, [&](std::size_t s, int64_t l) {
    shortest[s] = static_cast<int16_t>(l);
    lengths[distinct++] = l;
    return true;
  });
  // Longest first, each length in the first class whose length it divides.
  std::sort(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(distinct),
            std::greater<>());
  std::array<int64_t, MaxSplitClasses> found{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < distinct; ++k) {
    const auto* in = std::find_if(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(count),
                                  [&](int64_t l) { return l % lengths[k] == 0; });
    if (in != found.begin() + static_cast<std::ptrdiff_t>(count)) continue;
    if (count == MaxSplitClasses) return false;
    found[count++] = lengths[k];
  }
  // Past MaxEntryClasses, the two classes whose lengths have the least lcm, up
  // to the slot count, become one of that length: each entry's shortest
  // closed walk divides its class's length, all that the classes need.
  while (count > Index(MaxEntryClasses)) {
    std::size_t a = 0;
    std::size_t b = 0;
    int64_t least = g.SlotCount + 1;
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = i + 1; j < count; ++j)
        if (const int64_t l = std::lcm(found[i], found[j]); l < least) {
          least = l;
          a = i;
          b = j;
        }
    if (least > g.SlotCount) return false;
    found[a] = least;
    found[b] = found[--count];
  }
  c.Count = static_cast<int>(count);
  std::copy_n(found.begin(), count, c.Length.begin());
  c.Longest = count > 0 ? *std::max_element(found.begin(),
                                            found.begin() + static_cast<std::ptrdiff_t>(count))
                        : 0;
  c.Spread = std::accumulate(c.Length.begin(), c.Length.begin() + c.Count, int64_t{0});
  for (std::size_t s = 0; s < Index(g.SlotCount); ++s) {
    if (shortest[s] == 0) continue;
    const auto* in = std::find_if(c.Length.begin(), c.Length.begin() + c.Count,
                                  [&](int64_t l) { return l % shortest[s] == 0; });
    c.ClassOf[s] = static_cast<int8_t>(in - c.Length.begin());
  }
  // The walks through slots of no closed walk end within the longest such
  // walk: one length after it every walk has met its entry.
  if (!c.Closed[0]) {
    std::array<int32_t, MaxSlots> depth{};
    std::fill_n(depth.begin(), g.SlotCount, -1);
    depth[0] = 0;
    for (std::size_t k = 0; k < Index(g.SlotCount); ++k) {
      const auto y = Index(g.ByGroup[k]);
      if (depth[y] < 0 || c.Closed[y]) continue;
      c.Arrived = std::max<int64_t>(c.Arrived, depth[y] + 1);
      for (auto e = Index(g.EdgeBegin[y]); e < Index(g.EdgeBegin[y + 1]); ++e) {
        const auto x = Index(g.EdgeTarget[e]);
        if (!c.Closed[x]) depth[x] = std::max(depth[x], depth[y] + 1);
      }
    }
  }
  return true;
}

bool TGrowingCounts::Run(const TSlotGraph& graph, int64_t t0, int doublings, int64_t length,
                         int32_t window_slot, int64_t window, int primes, bool by_entries) {
  Graph_ = &graph;
  ByEntries_ = by_entries && Classes_.Dead >= 0;
  if (ByEntries_) {
    // The dead state exactly over `window` lengths ending at the length, or
    // over all from the slot count on when that is not much more.
    const int64_t longest = Classes_.Longest;
    const int64_t all = length - graph.SlotCount + 1;
    EntryWindow_ = std::max(window, longest);
    EntryCovers_ = all <= EntryWindow_ + longest;
    if (EntryCovers_) EntryWindow_ = all;
    window = 0;
  }
  T0_ = t0;
  Doublings_ = std::clamp(doublings, 0, MaxDoublings);
  Length_ = length;
  WindowSlot_ = window_slot;
  Window_ = window_slot < 0 ? 0 : window;
  Basis_.Choose(std::clamp(primes, 1, MaxGrowthPrimes));
  BuildInEdges(graph, Work_->InBegin.Data(), Work_->InSource.Data(), Work_->InWeight.Data(),
               Work_->InWeighted.Data());
  if (ByEntries_) {
    TWork& out = *Work_;
    for (std::size_t y = 0; y < Index(graph.SlotCount); ++y) {
      auto next = Index(graph.EdgeBegin[y]);
      const auto end = Index(graph.EdgeBegin[y + 1]);
      for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) out.OutWeighted[y] = static_cast<int32_t>(next);
        for (auto e = Index(graph.EdgeBegin[y]); e < end; ++e) {
          if ((graph.EdgeWeight[e] == 1) != (pass == 0)) continue;
          out.OutTarget[next] = graph.EdgeTarget[e];
          out.OutWeight[next++] = graph.EdgeWeight[e];
        }
      }
    }
  }
  // The workers' rows are the most memory of a run: at most MaxGrowthWorkers,
  // fewer with the entry classes, whose terms each lane keeps too. The primes
  // go in groups that a worker steps side by side, as many in a group as
  // keep the lanes of all workers within LanesAtOnce, full groups first (a
  // group of two or four adds its lanes in pairs).
  const int count = Basis_.Count();
  const int threads = ByEntries_ ? PrimeThreads<MaxEntryWorkers>(graph, count)
                                 : PrimeThreads<MaxGrowthWorkers>(graph, count);
  Lanes_ = std::clamp(LanesAtOnce / threads, 1, MostLanes_);
  const int groups = (count + Lanes_ - 1) / Lanes_;
  const auto run = [this, count](int k, int worker) {
    const int first = k * Lanes_;
    RunGroup(first, std::min(Lanes_, count - first), worker);
  };
  // No more threads than the lanes were planned for: the CPUs that the
  // process may use can change between two looks.
  if (ByEntries_) {
    ForEachPrime<MaxGrowthPrimes, MaxEntryWorkers>(graph, groups, run, threads);
  } else {
    ForEachPrime<MaxGrowthPrimes, MaxGrowthWorkers>(graph, groups, run, threads);
  }
  return std::all_of(Found_.begin(), Found_.begin() + Basis_.Count(), [](bool b) { return b; });
}

void TGrowingCounts::RunGroup(int first, int count, int worker) {
  // The group's primes that have no checked recurrence yet, stepped again
  // with another projection, then those that have one by their entries.
  std::array<int, MaxLanes> lanes{};
  int left = 0;
  for (int k = 0; k < count; ++k) lanes[Index(left++)] = first + k;
  // The kernels for groups of 1..MaxLanes primes.
  static constexpr std::array Forward{
      &TGrowingCounts::ForwardLanes<1>, &TGrowingCounts::ForwardLanes<2>,
      &TGrowingCounts::ForwardLanes<3>, &TGrowingCounts::ForwardLanes<4>};
  static constexpr std::array Entries{
      &TGrowingCounts::EntriesLanes<1>, &TGrowingCounts::EntriesLanes<2>,
      &TGrowingCounts::EntriesLanes<3>, &TGrowingCounts::EntriesLanes<4>};
  static_assert(Forward.size() == MaxLanes);
  for (int attempt = 0; attempt < Attempts && left > 0; ++attempt) {
    (this->*Forward[Index(left - 1)])(lanes.data(), attempt, worker);
    int still = 0;
    for (int k = 0; k < left; ++k)
      if (!Found_[Index(lanes[Index(k)])]) lanes[Index(still++)] = lanes[Index(k)];
    left = still;
  }
  if (!ByEntries_) return;
  left = 0;
  for (int k = 0; k < count; ++k)
    if (Found_[Index(first + k)]) lanes[Index(left++)] = first + k;
  if (left > 0) (this->*Entries[Index(left - 1)])(lanes.data(), worker);
}

template <std::size_t G>
void TGrowingCounts::ForwardLanes(const int* primes, int attempt, int worker) {
  const TSlotGraph& g = *Graph_;
  TWork& work = *Work_;
  const auto f = FieldsOf(Basis_, primes, std::make_index_sequence<G>{});
  const TLaneRows lanes = work.LanesOf(worker, Lanes_);
  const auto n = Index(g.SlotCount);
  uint64_t* count = lanes.Count;
  uint64_t* next = lanes.Next;
  const auto step = [&] {
    work.Pull(f, n, count, next);
    std::swap(count, next);
  };
  const auto restart = [&] {
    std::fill_n(count, G * n, 0);
    std::fill_n(count, G, 1);
  };
  const auto rows = [&](std::size_t j) -> TRows& { return work.Rows[Index(primes[j])]; };

  // 2n terms of a projection, of the sum over all slots and of the window
  // slot, in every lane; the projection's coordinates, below 2^54, are
  // residues of every prime (at most 1001 products below 2^112 each).
  uint64_t* projection = work.Workers[Index(worker)].Projection;
  const uint64_t seed = Mix(Mix(static_cast<uint64_t>(attempt)));
  for (std::size_t s = 0; s < n; ++s) projection[s] = Mix(seed + s) >> 10;
  restart();
  for (std::size_t k = 0; k < 2 * n; ++k) {
    std::array<TWide, G> projected{};
    std::array<TWide, G> all{};
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t j = 0; j < G; ++j) {
        // cppcheck-suppress constStatement
        projected[j] += TWide{projection[s]} * count[G * s + j];
        all[j] += count[G * s + j];
      }
    }
    for (std::size_t j = 0; j < G; ++j) {
      lanes.Projected(j)[k] = f[j].Reduce(projected[j]);
      lanes.All(j)[k] = f[j].Reduce(all[j]);
      if (k < n && WindowSlot_ >= 0) rows(j).History[k] = count[G * Index(WindowSlot_) + j];
    }
    if (k + 1 < 2 * n) step();
  }

  // Per lane its recurrence and x^length modulo it.
  std::array<bool, G> found{};
  std::size_t most = 0;
  for (std::size_t j = 0; j < G; ++j) {
    work.Lend(worker, lanes, j, rows(j));
    found[j] = Recurrence(primes[j], f[j]);
    if (found[j]) most = std::max(most, rows(j).D);
  }

  // The check q(M) c(0) = 0 on every slot, and the counts at the length,
  // sum_k r_k c(k), in one more pass of d lengths, in every lane.
  TWide* sum_q = lanes.SumQ();
  TWide* sum_r = sum_q + G * n;
  std::fill_n(sum_q, 2 * G * n, TWide{0});
  restart();
  for (std::size_t k = 0; k <= most; ++k) {
    std::array<uint64_t, G> qk{};
    std::array<uint64_t, G> rk{};
    for (std::size_t j = 0; j < G; ++j) {
      const TRows& w = rows(j);
      qk[j] = found[j] && k <= w.D ? w.Q[k] : 0;
      rk[j] = found[j] && k < w.D ? w.Power[k] : 0;
    }
    for (std::size_t s = 0; s < n; ++s) {
      for (std::size_t j = 0; j < G; ++j) {
        // cppcheck-suppress constStatement
        sum_q[G * s + j] += TWide{qk[j]} * count[G * s + j];
        // cppcheck-suppress constStatement
        sum_r[G * s + j] += TWide{rk[j]} * count[G * s + j];
      }
    }
    if (k < most) step();
  }
  for (std::size_t j = 0; j < G; ++j) {
    TRows& w = rows(j);
    bool annihilates = found[j];
    for (std::size_t s = 0; s < n && annihilates; ++s) {
      annihilates = f[j].Reduce(sum_q[G * s + j]) == 0;
      w.SlotAt[s] = f[j].Reduce(sum_r[G * s + j]);
    }
    Found_[Index(primes[j])] = annihilates;
  }
}

bool TGrowingCounts::Recurrence(int index, const TField& f) {
  TRows& w = Work_->Rows[Index(index)];
  const auto n = Index(Graph_->SlotCount);
  const std::size_t d = BerlekampMassey(w.Projected, 2 * n, f, w.Bm, w.BmPrev, w.BmSave);
  if (d == 0 || d > n) return false;
  w.D = d;
  // q = x^d C(1/x); the reversal of q is C, whose inverse series gives the
  // quotients of the reduction: the general series, O(d^2) once a prime, as
  // q has no known factors (chi's in modular_counts.cpp is running sums).
  for (std::size_t k = 0; k <= d; ++k) w.Q[d - k] = w.Bm[k];
  InverseSeries(w.Bm, d, f, w.Inverse);
  // F(k) = sum_{j<n} 1 . c(k + j) for k < d (k + j <= 2n - 2), then
  // F(t0 2^i) from x^(t0 2^i) mod q, one squaring a doubling.
  uint64_t window = 0;
  for (std::size_t j = 0; j < n; ++j) window = f.Add(window, w.All[j]);
  for (std::size_t k = 0; k < d; ++k) {
    w.Window[k] = window;
    window = f.Add(f.Sub(window, w.All[k]), w.All[k + n]);
  }
  PowerOfX(ModQ(w), f, static_cast<uint64_t>(T0_), w.Power);
  for (int k = 1; k <= Doublings_; ++k) {
    Square(ModQ(w), f, w.Power);
    w.Doubled[Index(k)] = Dot(w.Power, w.Window, d, f);
  }
  // x^(length - tail) = x^(t0 2^k) x^(prefix - tail), where the window
  // starts, then x^length from it.
  const int64_t tail = Window_ > 0 ? Window_ - 1 : 0;
  PowerOfX(ModQ(w), f, static_cast<uint64_t>(Length_ - tail - (T0_ << Doublings_)), w.Spare);
  MultiplyMod(ModQ(w), f, w.Power, w.Spare, w.Cursor);
  std::copy_n(w.Cursor, d, w.Power);
  if (tail <= 64) {
    for (int64_t l = 0; l < tail; ++l) TimesX(w.Q, w.D, f, w.Power);
  } else {
    PowerOfX(ModQ(w), f, static_cast<uint64_t>(tail), w.Spare);
    MultiplyMod(ModQ(w), f, w.Power, w.Spare, w.Power);
  }
  return true;
}

template <std::size_t G>
void TGrowingCounts::EntriesLanes(const int* primes, int worker) {
  const TSlotGraph& g = *Graph_;
  TWork& work = *Work_;
  const auto f = FieldsOf(Basis_, primes, std::make_index_sequence<G>{});
  const TLaneRows lanes = work.LanesOf(worker, Lanes_);
  const TEntryClasses& c = Classes_;
  const auto n = Index(g.SlotCount);
  const auto classes = Index(c.Count);
  const std::size_t row = G * n;
  // The walks that have met no entry yet and each class's, stepped to the
  // length Arrived, in every lane: in the rows of the counts, which the rows
  // backwards take after it, and of the counts' terms, free since the check,
  // where the classes fit them (four), else in rows of their own.
  uint64_t* before = lanes.Count;
  uint64_t* inflow = lanes.Next;
  uint64_t* layers = classes <= 4 ? lanes.Sums : lanes.Layers;
  const auto layer = [&](std::size_t k) { return layers + k * row; };
  std::fill_n(before, row, 0);
  std::fill_n(layers, classes * row, 0);
  std::fill_n(c.Closed[0] ? layer(Index(c.ClassOf[0])) : before, G, 1);
  for (int64_t l = 0; l < c.Arrived; ++l) {
    for (std::size_t k = 0; k < classes; ++k) {
      work.Pull(f, n, layer(k), inflow);
      std::copy_n(inflow, row, layer(k));
    }
    work.Pull(f, n, before, inflow);
    for (std::size_t x = 0; x < n; ++x) {
      if (!c.Closed[x]) {
        std::copy_n(inflow + G * x, G, before + G * x);
        continue;
      }
      // A slot of a closed group that those walks reach is an entry: nothing
      // flows from them into the others.
      if (c.ClassOf[x] < 0) continue;
      uint64_t* into = layer(Index(c.ClassOf[x])) + G * x;
      for (std::size_t j = 0; j < G; ++j) into[j] = f[j].Add(into[j], inflow[G * x + j]);
      std::fill_n(before + G * x, G, 0);
    }
  }
  // Class k at Arrived + m, m < 2n: e_dead^T M^m dotted with its counts at
  // Arrived, the rows stepped backwards.
  const auto sequence = [&](std::size_t j, std::size_t k) {
    return lanes.SequencesOf(j) + 2 * k * lanes.S;
  };
  // The slots where a class's counts are not 0 in some lane (few: b is
  // short), listed when they fit a row, so that the dot products take only
  // those.
  uint64_t* list = work.Workers[Index(worker)].Window;
  std::array<std::size_t, MaxEntryClasses + 1> listed{};
  bool sparse = true;
  for (std::size_t k = 0; k < classes && sparse; ++k) {
    listed[k + 1] = listed[k];
    for (std::size_t x = 0; x < n && sparse; ++x) {
      const uint64_t* at = layer(k) + G * x;
      if (std::all_of(at, at + G, [](uint64_t v) { return v == 0; })) continue;
      sparse = listed[k + 1] < n;
      if (sparse) list[listed[k + 1]++] = x;
    }
  }
  uint64_t* count = lanes.Count;
  uint64_t* next = lanes.Next;
  std::fill_n(count, row, 0);
  std::fill_n(count + G * Index(c.Dead), G, 1);
  for (std::size_t m = 0; m < 2 * n; ++m) {
    for (std::size_t k = 0; k < classes; ++k) {
      std::array<TWide, G> sum{};
      const auto add = [&](std::size_t x) {
        // cppcheck-suppress constStatement
        for (std::size_t j = 0; j < G; ++j) sum[j] += TWide{count[G * x + j]} * layer(k)[G * x + j];
      };
      if (sparse) {
        for (std::size_t e = listed[k]; e < listed[k + 1]; ++e) add(list[e]);
      } else {
        for (std::size_t x = 0; x < n; ++x) add(x);
      }
      for (std::size_t j = 0; j < G; ++j) sequence(j, k)[m] = f[j].Reduce(sum[j]);
    }
    if (m + 1 < 2 * n) {
      work.PullBack(g, f, count, next);
      std::swap(count, next);
    }
  }
  for (std::size_t j = 0; j < G; ++j) {
    work.Lend(worker, lanes, j, work.Rows[Index(primes[j])]);
    Found_[Index(primes[j])] = EntriesRecurrence(primes[j]);
  }
}

bool TGrowingCounts::EntriesRecurrence(int index) {
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TRows& w = Work_->Rows[i];
  const TEntryClasses& c = Classes_;
  const auto n = Index(Graph_->SlotCount);
  const auto classes = Index(c.Count);
  const std::size_t s = Even(n);
  const auto sequence = [&](std::size_t k) { return w.Sequences + 2 * k * s; };
  // Each sequence is e^T M^m y: the characteristic polynomial of M, of degree
  // n, annihilates it and any sum of its shifts. So a q of degree d <= n with
  // sum_j q_j a(m + j) = 0 for m < n annihilates it: that sum of shifts is 0
  // at its first n terms, hence everywhere. q: the shortest recurrence of a
  // random combination of the classes, checked on each.
  uint64_t* q = w.Q;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    const uint64_t seed = Mix(~Basis_.P(i) ^ Mix(static_cast<uint64_t>(attempt)));
    for (std::size_t m = 0; m < 2 * n; ++m) {
      TWide sum = 0;
      for (std::size_t k = 0; k < classes; ++k)
        sum += TWide{Mix(seed + k) % f.P()} * sequence(k)[m];
      w.All[m] = f.Reduce(sum);
    }
    std::size_t d = BerlekampMassey(w.All, 2 * n, f, w.Bm, w.BmPrev, w.BmSave);
    if (d > n) continue;
    for (std::size_t k = 0; k <= d; ++k) q[d - k] = w.Bm[k];
    bool annihilates = true;
    for (std::size_t k = 0; k < classes && annihilates; ++k) {
      for (std::size_t m = 0; m < n && annihilates; ++m) {
        TWide sum = 0;
        for (std::size_t j = 0; j <= d; ++j) sum += TWide{q[j]} * sequence(k)[m + j];
        annihilates = f.Reduce(sum) == 0;
      }
    }
    if (!annihilates) continue;
    // All classes 0: q = x does as well, and keeps a term to multiply.
    if (d == 0) {
      d = 1;
      q[0] = 0;
      q[1] = 1;
    }
    InverseSeries(w.Bm, d, f, w.Inverse);
    const TReduction mod_q{q,      w.Inverse,  d,        {w.PackA, w.PackB, w.PackOut},
                           w.Wide, w.Quotient, w.Product};
    for (std::size_t j = 0; j < d; ++j) {
      TWide sum = 0;
      for (std::size_t k = 0; k < classes; ++k) sum += sequence(k)[j];
      w.History[j] = f.Reduce(sum);
    }
    w.D = d;
    // The dead state, then each class, at its last lengths up to L, from
    // x^(L - Longest + 1 - Arrived) mod q, times x a length; first for L the
    // length, then for L before the dead state's window, after which the
    // cursor is where the window starts.
    const auto longest = Index(c.Longest);
    const auto values = [&](int64_t last, uint64_t* out, uint64_t* cursor, bool dead) {
      PowerOfX(mod_q, f, static_cast<uint64_t>(last - c.Longest + 1 - c.Arrived), cursor);
      for (std::size_t l = 0; l < longest; ++l) {
        if (dead) out[l] = Dot(cursor, w.History, d, f);
        std::size_t at = dead ? longest : 0;
        for (std::size_t k = 0; k < classes; ++k) {
          const auto length = Index(c.Length[k]);
          if (l + length >= longest)
            out[at + l + length - longest] = Dot(cursor, sequence(k), d, f);
          at += length;
        }
        TimesX(q, d, f, cursor);
      }
    };
    values(Length_, w.Entries, w.Power, true);
    const int64_t earlier = Length_ - EntryWindow_;
    if (EntryCovers_) {
      PowerOfX(mod_q, f, static_cast<uint64_t>(earlier + 1 - c.Arrived), w.Cursor);
    } else {
      values(earlier, w.Entries + longest + Index(c.Spread), w.Cursor, false);
    }
    return true;
  }
  return false;
}

TGrowthDigits TGrowingCounts::EntryValue(std::size_t at) const {
  std::array<uint64_t, MaxGrowthPrimes> r{};
  for (int p = 0; p < Basis_.Count(); ++p) r[Index(p)] = Work_->Rows[Index(p)].Entries[at];
  return Basis_.Garner(r);
}

TGrowthDigits TGrowingCounts::EarlierClass(int k, int64_t i) const {
  const TEntryClasses& c = Classes_;
  std::size_t at = Index(c.Longest + c.Spread);
  for (int j = 0; j < k; ++j) at += Index(c.Length[Index(j)]);
  return EntryValue(at + Index(i));
}

TGrowthDigits TGrowingCounts::DeadAt(int64_t length) {
  ForEachPrime<MaxGrowthPrimes, MaxEntryWorkers>(
      *Graph_, Basis_.Count(), [&](int i, int worker) { DeadAtPrime(i, worker, length); });
  return Basis_.Garner(Probe_);
}

void TGrowingCounts::DeadAtPrime(int index, int worker, int64_t length) {
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TRows& w = Work_->Rows[i];
  Work_->Lend(worker, w);
  // The classes' recurrence q is kept, the inverse series of its reversal
  // was in the rows of a worker: computed again, O(d^2), about as much as
  // the powers of x.
  const std::size_t d = w.D;
  for (std::size_t k = 0; k <= d; ++k) w.Spare[k] = w.Q[d - k];
  InverseSeries(w.Spare, d, f, w.Inverse);
  PowerOfX(ModQ(w), f, static_cast<uint64_t>(length - Classes_.Arrived), w.Power);
  Probe_[i] = Dot(w.Power, w.History, d, f);
}

TDeadVerdict TGrowingCounts::EntriesReach(mpz_srcptr bound) {
  const TEntryClasses& c = Classes_;
  const TGrowthDigits b = DigitsOf(bound);
  const auto longest = Index(c.Longest);
  LookedBack_ = false;
  for (std::size_t l = 0; l < longest; ++l)
    if (!Less(EntryValue(l), b)) return TDeadVerdict::Reaches;
  // The classes' largest counts, over their last lengths from `at` on, add
  // up to less than the bound.
  const auto below = [&](std::size_t at) {
    TMpz sum;
    TMpz largest;
    for (std::size_t k = 0; k < Index(c.Count); ++k) {
      TGrowthDigits most{};
      for (std::size_t l = 0; l < Index(c.Length[k]); ++l) {
        const TGrowthDigits v = EntryValue(at + l);
        if (Less(most, v)) most = v;
      }
      at += Index(c.Length[k]);
      ToMpz(most, largest.Get());
      mpz_add(sum.Get(), sum.Get(), largest.Get());
    }
    return mpz_cmp(sum.Get(), bound) < 0;
  };
  if (below(longest)) return TDeadVerdict::Below;
  LookedBack_ = true;
  // Each dead-state count from the slot count on is at most the sum of those
  // largest counts, below the product of the primes: the window's are exact,
  // and before it the classes' largest counts before it bound them.
  if (Streams(b, EntryWindow_)) return TDeadVerdict::Reaches;
  if (EntryCovers_ || below(longest + Index(c.Spread))) return TDeadVerdict::Below;
  return TDeadVerdict::Open;
}

// The window's values from the `done` before them: the first D from the
// cursor, x^l mod q dotted with the first terms; each later one from the D
// before it by the recurrence itself, one dot product where the cursor takes
// a product by x as well.
void TGrowingCounts::WindowChunkPrime(int index, int64_t done, int64_t lengths) {
  const auto i = Index(index);
  const TField f(Basis_.P(i));
  TRows& w = Work_->Rows[i];
  const std::size_t d = w.D;
  uint64_t* values = w.Chunk;
  if (done == 0) {
    for (std::size_t k = 0; k < d; ++k) w.Step[k] = f.Sub(0, w.Q[k]);
  } else {
    // The last D values of the chunk before, which was GrowthChunk long.
    std::copy_n(values + Index(GrowthChunk), d, values);
  }
  for (std::size_t l = 0; l < Index(lengths); ++l) {
    if (done + static_cast<int64_t>(l) < static_cast<int64_t>(d)) {
      values[d + l] = Dot(w.Cursor, w.History, d, f);
      TimesX(w.Q, d, f, w.Cursor);
    } else {
      values[d + l] = Dot(w.Step, values + l, d, f);
    }
  }
}

bool TGrowingCounts::WindowReaches(const TGrowthDigits& bound) { return Streams(bound, Window_); }

bool TGrowingCounts::Streams(const TGrowthDigits& bound, int64_t window) {
  for (int64_t done = 0; done < window; done += GrowthChunk) {
    const int64_t lengths = std::min(GrowthChunk, window - done);
    ForEachPrime<MaxGrowthPrimes, MaxGrowthWorkers>(
        *Graph_, Basis_.Count(), [&](int i, int) { WindowChunkPrime(i, done, lengths); });
    for (int64_t l = 0; l < lengths; ++l) {
      std::array<uint64_t, MaxGrowthPrimes> r{};
      for (int p = 0; p < Basis_.Count(); ++p) {
        const TRows& w = Work_->Rows[Index(p)];
        r[Index(p)] = w.Chunk[w.D + Index(l)];
      }
      if (!Less(Basis_.Garner(r), bound)) return true;
    }
  }
  return false;
}

TGrowthDigits TGrowingCounts::Slot(int32_t slot) const {
  std::array<uint64_t, MaxGrowthPrimes> r{};
  for (int i = 0; i < Basis_.Count(); ++i) r[Index(i)] = Work_->Rows[Index(i)].SlotAt[Index(slot)];
  return Basis_.Garner(r);
}

TGrowthDigits TGrowingCounts::Doubled(int i) const {
  std::array<uint64_t, MaxGrowthPrimes> r{};
  for (int p = 0; p < Basis_.Count(); ++p) r[Index(p)] = Work_->Rows[Index(p)].Doubled[Index(i)];
  return Basis_.Garner(r);
}

int64_t EntryPeriod(const TSlotGraph& graph, int64_t limit) {
  std::array<bool, MaxSlots> closed{};
  int64_t period = 1;
  ForEachEntry(graph, closed, [&](std::size_t, int64_t shortest) {
    period = std::lcm(period, shortest);
    return period <= limit;
  });
  return period <= limit ? period : 0;
}

}  // namespace lexcount::engine
