// The dead state's largest count over a range of lengths, decided length by
// length: whether the sum of periodic parts (a value per residue of each
// part's length) reaches the capacity at some length of the range. Its work
// is bounded by the range and the parts, whatever their values.
//
// The sum reaches the capacity exactly where the parts' shortfalls below
// their largest values add up to at most the room, the largest values' sum
// less the capacity. The shortfalls are screened as 64-bit integers, scaled
// down so that the room has at most 52 bits and rounded down (never more
// than the true sum), and parts whose lengths have a small lcm share one
// table. The lengths are taken where the most selective table leaves room,
// or where a pair of tables does (their residues combined into classes
// modulo the lcm of their lengths, whichever costs less), classes
// that the other tables' least entries on them already close left out; the
// other tables' shortfalls are added until they pass the room, and a length
// that stays within it is checked exactly. docs/counting-engine.md, section
// 2.6.
#ifndef LEXCOUNT_ENGINE_DEAD_SWEEP_H_
#define LEXCOUNT_ENGINE_DEAD_SWEEP_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "engine/plan.h"
#include "engine/prime_work.h"
#include "engine/table.h"
#include "engine/wide_count.h"
#include "rt/sys.h"
#include "types.h"

namespace lexcount::engine {

// The entries of all tables together, and of one table (a part's length, or
// the lcm of the lengths that share it): 1 MiB and 256 KiB of shortfalls.
inline constexpr std::size_t SweepEntries = std::size_t{1} << 17;
inline constexpr int64_t SweepTableLimit = int64_t{1} << 15;
// The screen's lengths from which they are split over threads, the most
// threads, and each worker's stack (the screen keeps nothing on it).
inline constexpr int64_t SweepThreadWork = int64_t{1} << 22;
inline constexpr int MaxSweepThreads = 16;
inline constexpr std::size_t SweepWorkerStack = std::size_t{64} << 10;
// The lengths that one class of a pair of tables costs as much as, in the
// choice of the tables that drive (docs/counting-engine.md, section 2.6).
inline constexpr int64_t SweepPairWeight = 4;

// Which tables drive the screen: the cheaper by estimate, or (for the tests
// of each way) one table, or the best pair of tables.
enum class TSweepDriver { Cheapest, OneTable, TwoTables };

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

template <std::size_t Limbs>
class TDeadSweep {
 public:
  using TCount = TWideCount<Limbs>;
  using TValue = typename TCount::TValue;
  struct TPart {
    int32_t Length = 0;
    const TValue* Values = nullptr;  // by residue
    TValue Largest{};
  };

  TDeadSweep()
      : Table_(SweepEntries),
        Minima_(SweepEntries),
        Sorted_(SweepEntries),
        Driver_(static_cast<std::size_t>(SweepTableLimit)),
        Entry_(static_cast<std::size_t>(SweepTableLimit)),
        Follow_(static_cast<std::size_t>(SweepTableLimit)),
        Inner_(static_cast<std::size_t>(SweepTableLimit)),
        InnerBegin_(static_cast<std::size_t>(SweepTableLimit) + 1) {}

  // Overflow when the parts' sum at some length in from..to (to < 2^31)
  // reaches the capacity and, unless `exact`, reaches(length) says the count
  // there does too; Fits when no length does; Undecided when more than
  // `looks` (at most MaxLooks) lengths would need reaches(). Each part's
  // largest value is below the capacity. The lengths are split over threads
  // when the screen's lengths are at least `thread_work`.
  template <typename F>
  TOutcome Decide(std::span<const TPart> parts, int64_t from, int64_t to, bool exact, int64_t looks,
                  int64_t thread_work, const F& reaches) {
    return Decide(parts, from, to, exact, looks, thread_work, TSweepDriver::Cheapest, reaches);
  }
  // The same with the tables that drive chosen by `driver`.
  template <typename F>
  TOutcome Decide(std::span<const TPart> parts, int64_t from, int64_t to, bool exact, int64_t looks,
                  int64_t thread_work, TSweepDriver driver, const F& reaches) {
    Parts_ = parts;
    Looked_ = 0;
    Tried_.store(0);
    Groups_ = 0;
    Drivers_ = 1;
    Threads_ = 1;
    TValue sum{};
    for (const TPart& p : parts) TCount::Add(sum, p.Largest);
    if (TCount::BelowCapacity(sum) || from > to) return TOutcome::Fits;
    // The room, scaled: sum - cap, shifted right by Shift_ bits.
    TValue room = sum;
    Subtract(room, Capacity());
    Shift_ = std::max(0, TCount::BitLength(room) - 52);
    Room_ = Bits(room, Shift_);
    Group(parts);
    Least_ = 0;  // the groups' smallest shortfalls, together
    for (std::size_t g = 0; g < Groups_; ++g) Least_ += Group_[g].Least;
    if (Least_ > Room_) return TOutcome::Fits;
    // Each group's residues within the room that the others' least entries
    // leave it, by entry; the most selective group first.
    std::size_t sorted = 0;
    for (std::size_t g = 0; g < Groups_; ++g) {
      TGroup& group = Group_[g];
      const uint64_t* table = &Table_[group.Begin];
      const uint64_t within = Within(group);
      group.SortedBegin = sorted;
      for (int64_t x = 0; x < group.Length; ++x)
        if (table[x] <= within) Sorted_[sorted++] = static_cast<uint16_t>(x);
      group.Passing = static_cast<int64_t>(sorted - group.SortedBegin);
      std::sort(&Sorted_[group.SortedBegin], &Sorted_[sorted],
                [table](uint16_t a, uint16_t b) { return table[a] < table[b]; });
    }
    std::sort(Group_.begin(), Group_.begin() + static_cast<std::ptrdiff_t>(Groups_),
              [](const TGroup& a, const TGroup& b) {
                return a.Passing * b.Length < b.Passing * a.Length;
              });
    From_ = from;
    To_ = to;
    Exact_ = exact;
    Looks_ = std::min(looks, MaxLooks);
    const double work = Drive(driver);
    if (work == 0) return TOutcome::Fits;

    Threads_ = work < static_cast<double>(thread_work)
                   ? 1
                   : std::clamp(rt::SysUsableCpus(), 1, MaxSweepThreads);
    if (Drivers_ == 2) {
      // A pair's items: each residue of its first table, its classes'
      // lengths split into segments where the residues are too few to keep
      // every thread busy.
      Segments_ = std::clamp<int64_t>(int64_t{8} * (Threads_ - 1) / Group_[0].Passing + 1, 1,
                                      ClassLengths());
      Items_ = Group_[0].Passing * Segments_;
    }
    const int64_t units = Drivers_ == 1 ? Blocks_ : Items_;
    ChunkUnits_ = std::max<int64_t>(1, units / (int64_t{8} * Threads_));
    NextChunk_.store(0);
    Found_.store(0);
    Stop_.store(false);
    {
      // Joined as the block ends; a worker the system refuses leaves its
      // chunks to the others.
      std::array<rt::TSysThread, MaxSweepThreads - 1> workers;
      for (int k = 1; k < Threads_; ++k) {
        const auto body = [](void* self) { static_cast<TDeadSweep*>(self)->Screen(); };
        if (workers[static_cast<std::size_t>(k - 1)].Start(body, this, SweepWorkerStack) != 0)
          break;
      }
      Screen();
    }
    const int64_t found = Found_.load();
    if (found == 0) return TOutcome::Fits;
    if (exact) return TOutcome::Overflow;
    if (found > Looks_) return TOutcome::Undecided;
    for (int64_t k = 0; k < found; ++k) {
      ++Looked_;
      if (reaches(Candidate_[static_cast<std::size_t>(k)])) return TOutcome::Overflow;
    }
    return TOutcome::Fits;
  }

  // What the last decision did, for the tests: its tables, how many of them
  // drove, the threads that it would have screened on, the lengths it
  // screened, and those it looked at with reaches().
  std::size_t Groups() const { return Groups_; }
  int Drivers() const { return Drivers_; }
  int Threads() const { return Threads_; }
  int64_t Tried() const { return Tried_.load(); }
  int64_t Looked() const { return Looked_; }

  // The most lengths looked at with reaches(), a few milliseconds each
  // (docs/counting-engine.md, section 4).
  static constexpr int64_t MaxLooks = 64;

 private:
  struct TGroup {
    int64_t Length = 0;  // the lcm of its parts' lengths
    std::size_t Begin = 0;
    uint64_t Least = 0;           // its smallest entry
    int64_t Passing = 0;          // its entries within the room, by entry
    std::size_t SortedBegin = 0;  // from Sorted_[SortedBegin] on
    uint64_t Reciprocal = 0;      // 2^64 / Length, rounded up: length mod Length by two products
    // Its least entry on each residue modulo Divisor, the gcd of its length
    // and the drivers' modulus.
    int64_t Divisor = 1;
    const uint32_t* Minima = nullptr;
  };

  static TValue Capacity() {
    TValue cap{};
    for (std::size_t k = 0; k < TCount::TCap::Digits; ++k) cap[k] = TCount::TCap::Raw[k];
    return cap;
  }

  // a -= b for a >= b.
  static void Subtract(TValue& a, const TValue& b) {
    int64_t borrow = 0;
    for (std::size_t k = 0; k < TCount::Digits; ++k) {
      const int64_t x = int64_t{a[k]} - b[k] - borrow;
      borrow = x < 0 ? 1 : 0;
      a[k] = static_cast<uint32_t>(x + (borrow << 32));
    }
  }

  // The 64 bits of v from bit `from` on, or all ones when v has more.
  static uint64_t Bits(const TValue& v, int from) {
    if (TCount::BitLength(v) > from + 64) return ~uint64_t{0};
    uint64_t out = 0;
    for (int b = 0; b < 64; b += 32) {
      const int bit = from + b;
      const auto k = static_cast<std::size_t>(bit / 32);
      if (k >= TCount::Digits) break;
      uint64_t word = v[k];
      if (k + 1 < TCount::Digits) word |= uint64_t{v[k + 1]} << 32;
      out |= ((word >> (bit % 32)) & 0xffffffffU) << b;
    }
    return out;
  }

  // Each part's shortfall at each residue, scaled and at most Room_ + 1, in
  // the tables of its group: parts merged while the lcm of their lengths
  // stays within a table and the tables within the entries, the pair with
  // the smallest lcm first.
  void Group(std::span<const TPart> parts) {
    Groups_ = parts.size();
    std::array<std::array<bool, MaxParts>, MaxParts> member{};
    for (std::size_t i = 0; i < Groups_; ++i) {
      Group_[i] = {.Length = parts[i].Length};
      member[i] = {};
      member[i][i] = true;
    }
    int64_t entries = std::accumulate(parts.begin(), parts.end(), int64_t{0},
                                      [](int64_t sum, const TPart& p) { return sum + p.Length; });
    for (;;) {
      std::size_t best_a = 0;
      std::size_t best_b = 0;
      int64_t best = SweepTableLimit + 1;
      for (std::size_t a = 0; a < Groups_; ++a)
        for (std::size_t b = a + 1; b < Groups_; ++b) {
          const int64_t l = std::lcm(Group_[a].Length, Group_[b].Length);
          if (l < best && entries + l - Group_[a].Length - Group_[b].Length <=
                              static_cast<int64_t>(SweepEntries)) {
            best = l;
            best_a = a;
            best_b = b;
          }
        }
      if (best > SweepTableLimit) break;
      entries += best - Group_[best_a].Length - Group_[best_b].Length;
      Group_[best_a].Length = best;
      for (std::size_t i = 0; i < MaxParts; ++i)
        member[best_a][i] = member[best_a][i] || member[best_b][i];
      --Groups_;
      Group_[best_b] = Group_[Groups_];
      member[best_b] = member[Groups_];
    }
    std::size_t used = 0;
    for (std::size_t g = 0; g < Groups_; ++g) {
      TGroup& group = Group_[g];
      group.Begin = used;
      group.Reciprocal = ~uint64_t{0} / static_cast<uint64_t>(group.Length) + 1;
      uint64_t* table = &Table_[used];
      std::fill_n(table, group.Length, 0);
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!member[g][i]) continue;
        const TPart& p = parts[i];
        for (int32_t r = 0; r < p.Length; ++r) {
          TValue shortfall = p.Largest;
          Subtract(shortfall, p.Values[r]);
          const uint64_t e = std::min(Bits(shortfall, Shift_), Room_ + 1);
          for (int64_t x = r; x < group.Length; x += p.Length)
            table[x] = std::min(table[x] + e, Room_ + 1);
        }
      }
      group.Least = *std::min_element(table, table + group.Length);
      used += static_cast<std::size_t>(group.Length);
    }
  }

  // Chooses the tables that drive and makes their residues ready; returns
  // the work by estimate: one table's lengths tried, or a pair's classes (a
  // class costing as much as SweepPairWeight lengths) and their lengths.
  double Drive(TSweepDriver driver) {
    // One table: its residues that the others' least entries on them leave
    // within the room, block after block of its length.
    const TGroup& first = Group_[0];
    Modulus_ = first.Length;
    BuildMinima(1);
    Passing_ = 0;
    const int64_t next = Groups_ > 1 ? Group_[1].Length : 1;
    for (int64_t x = 0; x < first.Length; ++x) {
      const uint64_t e = Table_[first.Begin + static_cast<std::size_t>(x)];
      if (e > Within(first) || e + LeastOn(x, 1) > Room_) continue;
      Driver_[Passing_] = static_cast<int32_t>(x);
      Entry_[Passing_] = e;
      Follow_[Passing_++] = static_cast<uint16_t>(x % next);
    }
    First_ = From_ - From_ % first.Length;
    Blocks_ = (To_ - First_) / first.Length + 1;
    const double work = static_cast<double>(Blocks_) * static_cast<double>(Passing_);
    if (driver == TSweepDriver::OneTable || Groups_ < 2) return work;
    // The pair whose classes and their lengths cost least, the first of
    // each pair the one with fewer residues within the room.
    std::size_t best_a = 0;
    std::size_t best_b = 0;
    double best =
        driver == TSweepDriver::TwoTables ? std::numeric_limits<double>::infinity() : work;
    for (std::size_t i = 0; i < Groups_; ++i)
      for (std::size_t j = i + 1; j < Groups_; ++j) {
        const bool fewer = Group_[j].Passing < Group_[i].Passing;
        const std::size_t a = fewer ? j : i;
        const std::size_t b = fewer ? i : j;
        const auto pairs = static_cast<double>(Pairs(Group_[a], Group_[b]));
        const double cost = pairs * static_cast<double>(SweepPairWeight + ClassLengths());
        if (cost < best) {
          best = cost;
          best_a = a;
          best_b = b;
        }
      }
    if (best_a == best_b) return work;
    // The pair first, the others after them by selectivity.
    std::size_t kept = 2;
    for (std::size_t g = 0; g < Groups_; ++g)
      if (g != best_a && g != best_b) Others_[kept++] = Group_[g];
    Others_[0] = Group_[best_a];
    Others_[1] = Group_[best_b];
    std::copy_n(Others_.begin(), Groups_, Group_.begin());
    Pairs(Group_[0], Group_[1]);
    BuildMinima(2);
    Drivers_ = 2;
    return best;
  }

  // The most a group's entry can be where a length passes: the room less
  // the other groups' least entries.
  uint64_t Within(const TGroup& group) const { return Room_ - Least_ + group.Least; }

  // The least entry of each group from `from_group` on over the residues
  // that a class modulo Modulus_ leaves it, per residue modulo the gcd of its
  // length and the modulus (at most its length: within the entries). They
  // are kept shifted right by MinimaShift_ bits, below 2^31: shifted back,
  // at most the least entries, and past the room where those are (one
  // more than the room shifted, for an entry that fails alone).
  void BuildMinima(std::size_t from_group) {
    MinimaShift_ = std::max(0, static_cast<int>(std::bit_width(Room_ + 1)) - 31);
    const auto past = static_cast<uint32_t>((Room_ >> MinimaShift_) + 1);
    std::size_t used = 0;
    for (std::size_t g = from_group; g < Groups_; ++g) {
      TGroup& group = Group_[g];
      const uint64_t* table = &Table_[group.Begin];
      group.Divisor = std::gcd(Modulus_, group.Length);
      uint32_t* minima = &Minima_[used];
      std::fill_n(minima, group.Divisor, ~uint32_t{0});
      for (int64_t x = 0; x < group.Length; ++x) {
        uint32_t& least = minima[x % group.Divisor];
        least = std::min(least,
                         table[x] > Room_ ? past : static_cast<uint32_t>(table[x] >> MinimaShift_));
      }
      group.Minima = minima;
      used += static_cast<std::size_t>(group.Divisor);
    }
  }

  // The least entries of the groups from `from_group` on at the lengths
  // congruent to z modulo Modulus_, or less.
  uint64_t LeastOn(int64_t z, std::size_t from_group) const {
    uint64_t total = 0;
    for (std::size_t g = from_group; g < Groups_; ++g)
      total += uint64_t{Group_[g].Minima[z % Group_[g].Divisor]} << MinimaShift_;
    return total;
  }

  // The pairs of residues of groups a and b that agree modulo the gcd of
  // their lengths and whose entries together stay within the room that the
  // other groups' least entries leave; b's residues within the room are
  // kept by residue modulo the gcd (InnerBegin_ for each), by entry, for
  // going through them, and the lcm of the lengths in Modulus_.
  int64_t Pairs(const TGroup& a, const TGroup& b) {
    G_ = std::gcd(a.Length, b.Length);
    Modulus_ = a.Length / G_ * b.Length;
    InnerModulus_ = b.Length / G_;
    Inverse_ = InverseMod(a.Length / G_ % InnerModulus_, InnerModulus_);
    WithinPair_ = Room_ - Least_ + a.Least + b.Least;
    uint32_t* begin = &InnerBegin_[0];
    std::fill_n(begin, G_ + 1, 0);
    const auto inner = std::span(&Sorted_[b.SortedBegin], static_cast<std::size_t>(b.Passing));
    for (const uint16_t y : inner) ++begin[y % G_ + 1];
    std::partial_sum(begin, begin + G_ + 1, begin);
    for (const uint16_t y : inner) Inner_[begin[y % G_]++] = y;
    // Each begin[c] is now where class c ends, that is where c + 1 begins.
    std::copy_backward(begin, begin + G_, begin + G_ + 1);
    begin[0] = 0;
    const uint64_t* table = &Table_[b.Begin];
    int64_t pairs = 0;
    for (const uint16_t x :
         std::span(&Sorted_[a.SortedBegin], static_cast<std::size_t>(a.Passing))) {
      const uint64_t budget = WithinPair_ - Table_[a.Begin + x];
      const auto c = static_cast<std::size_t>(x % G_);
      const uint16_t* end =
          std::upper_bound(&Inner_[begin[c]], &Inner_[begin[c + 1]], budget,
                           [table](uint64_t room, uint16_t y) { return room < table[y]; });
      pairs += end - &Inner_[begin[c]];
    }
    return pairs;
  }

  // The most lengths of from..to in one class modulo Modulus_.
  int64_t ClassLengths() const { return (To_ - From_) / Modulus_ + 1; }

  // Takes chunks of the drivers' work until none is left or the decision is
  // known.
  void Screen() {
    Tried_.fetch_add(Drivers_ == 1 ? ScreenBlocks() : ScreenPairs(), std::memory_order_relaxed);
  }

  // One table drives: chunks of its blocks of lengths.
  int64_t ScreenBlocks() {
    const TGroup& driver = Group_[0];
    int64_t tried = 0;
    // The next table, or with none a table of one 0.
    const bool follows = Groups_ > 1;
    const auto next_length = follows ? static_cast<uint32_t>(Group_[1].Length) : uint32_t{1};
    const uint64_t* next_table = follows ? &Table_[Group_[1].Begin] : Zero_.data();
    for (int64_t chunk = NextChunk_.fetch_add(1); chunk * ChunkUnits_ < Blocks_;
         chunk = NextChunk_.fetch_add(1)) {
      const int64_t end = std::min(Blocks_, (chunk + 1) * ChunkUnits_);
      for (int64_t block = chunk * ChunkUnits_; block < end; ++block) {
        if (Stop_.load(std::memory_order_relaxed)) return tried;
        const int64_t base = First_ + block * driver.Length;
        // The next table's residue at each length: the block's, plus the
        // driver residue's, less its length once when past it.
        const auto next_base = static_cast<uint32_t>(base % next_length);
        for (std::size_t k = 0; k < Passing_; ++k) {
          const int64_t length = base + Driver_[k];
          if (length < From_ || length > To_) continue;
          ++tried;
          uint32_t r = next_base + Follow_[k];
          r -= r >= next_length ? next_length : 0;
          const uint64_t total = Entry_[k] + next_table[r];
          if (total <= Room_ && Screened(length, total, 2) && Reached(length)) return tried;
        }
      }
    }
    return tried;
  }

  // A pair of tables drives: each item is a residue x of the first within
  // the room and a segment of the lengths of each class it makes with the
  // second's residues y; the pairs come by y's entry, so the first that
  // leaves no room ends x's.
  int64_t ScreenPairs() {
    const TGroup& a = Group_[0];
    const TGroup& b = Group_[1];
    const int64_t steps = ClassLengths();
    int64_t tried = 0;
    for (int64_t chunk = NextChunk_.fetch_add(1); chunk * ChunkUnits_ < Items_;
         chunk = NextChunk_.fetch_add(1)) {
      const int64_t end = std::min(Items_, (chunk + 1) * ChunkUnits_);
      for (int64_t item = chunk * ChunkUnits_; item < end; ++item) {
        if (Stop_.load(std::memory_order_relaxed)) return tried;
        const int64_t x = Sorted_[a.SortedBegin + static_cast<std::size_t>(item / Segments_)];
        const int64_t segment = item % Segments_;
        const int64_t step_from = steps * segment / Segments_;
        const int64_t step_to = steps * (segment + 1) / Segments_;
        const uint64_t ea = Table_[a.Begin + static_cast<std::size_t>(x)];
        const uint64_t budget = WithinPair_ - ea;
        const auto c = static_cast<std::size_t>(x % G_);
        for (uint32_t k = InnerBegin_[c]; k < InnerBegin_[c + 1]; ++k) {
          const int64_t y = Inner_[k];
          const uint64_t eb = Table_[b.Begin + static_cast<std::size_t>(y)];
          if (eb > budget) break;
          // The class z modulo Modulus_ of x modulo a's length and y modulo b's.
          const int64_t t = ((y - x) / G_ % InnerModulus_ + InnerModulus_) % InnerModulus_ *
                            Inverse_ % InnerModulus_;
          const int64_t z = x + a.Length * t;
          const uint64_t e = ea + eb;
          if (e + LeastOn(z, 2) > Room_) continue;
          const int64_t first = From_ + ((z - From_) % Modulus_ + Modulus_) % Modulus_;
          for (int64_t step = step_from; step < step_to; ++step) {
            const int64_t length = first + step * Modulus_;
            if (length > To_) break;
            ++tried;
            if (Screened(length, e, 2) && Reached(length)) return tried;
          }
        }
      }
    }
    return tried;
  }

  // Whether the groups' shortfalls at `length` stay within the room, the
  // driving groups' (those before `from_group`) adding up to `first`.
  bool Screened(int64_t length, uint64_t first, std::size_t from_group) const {
    uint64_t total = first;
    const auto l = static_cast<uint64_t>(length);
    for (std::size_t g = from_group; g < Groups_; ++g) {
      const TGroup& group = Group_[g];
      // l mod Length for l < 2^32 (Lemire, Kaser and Kurz 2019).
      const auto x = static_cast<std::size_t>(
          High(TWide{group.Reciprocal * l} * static_cast<uint64_t>(group.Length)));
      total += Table_[group.Begin + x];
      if (total > Room_) return false;
    }
    return true;
  }

  // Whether the screen is over at a length that passed it: records it when
  // its sum reaches the capacity, and ends the screen in `exact` decisions
  // at the first, otherwise at one more than can be looked at.
  bool Reached(int64_t length) {
    if (TCount::BelowCapacity(SumAt(length))) return false;
    const int64_t found = Found_.fetch_add(1);
    if (found < Looks_) Candidate_[static_cast<std::size_t>(found)] = length;
    if (!Exact_ && found < Looks_) return false;
    Stop_.store(true, std::memory_order_relaxed);
    return true;
  }

  // The parts' sum at `length`, exactly.
  TValue SumAt(int64_t length) const {
    TValue sum{};
    for (const TPart& p : Parts_)
      TCount::Add(sum, p.Values[static_cast<std::size_t>(length % p.Length)]);
    return sum;
  }

  static constexpr std::size_t MaxParts = 45;

  std::span<const TPart> Parts_;
  int Shift_ = 0;
  uint64_t Room_ = 0;
  uint64_t Least_ = 0;  // the groups' least entries, together
  int64_t Looked_ = 0;
  std::size_t Groups_ = 0;
  std::array<TGroup, MaxParts> Group_{};
  std::array<TGroup, MaxParts> Others_{};  // for reordering them
  TTable<uint64_t> Table_;
  TTable<uint32_t> Minima_;  // the groups' least entries per residue, where they do not drive
  int MinimaShift_ = 0;
  TTable<uint16_t> Sorted_;  // each group's residues within the room, by entry
  // One driving table's residues within the room, their entries, and their
  // residues modulo the next table's length (0 with no other table).
  TTable<int32_t> Driver_;
  TTable<uint64_t> Entry_;
  TTable<uint16_t> Follow_;
  std::array<uint64_t, 1> Zero_{};
  std::size_t Passing_ = 0;      // their number
  TTable<uint16_t> Inner_;       // the pair's second table's residues by class, by entry
  TTable<uint32_t> InnerBegin_;  // where each class modulo G_ begins in Inner_
  int Drivers_ = 1;
  // The drivers' modulus: one table's length, or the pair's lcm, with the
  // gcd G_ of the pair's lengths, the second's length / G_, the first's
  // length / G_ inverted modulo that, and the room the pair's entries share.
  int64_t Modulus_ = 1;
  int64_t G_ = 1;
  int64_t InnerModulus_ = 1;
  int64_t Inverse_ = 0;
  uint64_t WithinPair_ = 0;
  // The screen's lengths: from..to; one table's in blocks of its length from
  // First_ on, a pair's in items (a residue of the first and a segment of
  // its classes' lengths); taken ChunkUnits_ at a time.
  int64_t From_ = 0;
  int64_t To_ = 0;
  int64_t First_ = 0;
  int64_t Blocks_ = 0;
  int64_t Segments_ = 1;
  int64_t Items_ = 0;
  int64_t ChunkUnits_ = 1;
  bool Exact_ = false;
  int64_t Looks_ = 0;
  int Threads_ = 1;
  std::atomic<int64_t> NextChunk_{0};
  std::atomic<int64_t> Found_{0};
  std::atomic<int64_t> Tried_{0};
  std::atomic<bool> Stop_{false};
  std::array<int64_t, MaxLooks> Candidate_{};
};

}  // namespace lexcount::engine

#endif  // LEXCOUNT_ENGINE_DEAD_SWEEP_H_
